// Processes random command lines as a driver run and as a compiler run do:
// decoding, error reports, storing into the options records, the common and
// target handlers and the implications.
//
// The first byte picks the class mask; the rest, split at newlines, are
// the words after the program name.  Under the compiler's mask the options
// that end the process at the first error (-Wfatal-errors, -fmax-errors=),
// change it (-d letters), keep every later diagnostic for a document
// written at the end (-fdiagnostics-format=) or print the whole help are
// left out.  Nothing may
// break an invariant (which would end the process), and every list the
// handlers make is released between runs.  The last word also goes
// through install-prefix translation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz-options.h"
#include "prefix.h"

namespace {

const unsigned masks[] = {
    OPTION_CLASS_DRIVER,
    OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON,
    OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  fuzz_command_line line;
  fuzz_decode_command_line(data, size, masks, sizeof masks / sizeof masks[0], line);
  fuzz_read_command_line(line);
  free(relocate_path(line.input.words.back().c_str(), "VORN"));
  fuzz_release_command_line(line);
  return 0;
}
