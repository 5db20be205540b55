// Runs random command lines through a compiler's option processing from
// end to end: the optimisation level and its defaults, every option, and
// the final consistency pass; the last word is also read as a
// "-femit-struct-debug-detailed=" argument.  The first byte picks the class
// mask.  Whatever the combination, nothing may break an invariant (which
// would end the process).
#include <cstdint>
#include <cstdlib>

#include "fuzz-options.h"
#include "opts-helpers.h"

namespace {

const unsigned masks[] = {
    OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_LANG_FORTRAN | OPTION_CLASS_COMMON,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  fuzz_command_line line;
  fuzz_decode_command_line(data, size, masks, sizeof masks / sizeof masks[0], line);
  apply_optimization_level(&global_opts, &global_opts_set, line.decoded, line.count, 0, line.mask, &line.handlers,
                           global_diagnostic_engine);
  fuzz_read_command_line(line);
  finalize_options(&global_opts, &global_opts_set, 0);
  free(producer_string("C17", line.decoded, line.count));
  parse_struct_debug_detailed(&global_opts, 0, line.input.words.back().c_str());
  for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage)
    struct_debug_ordinary[usage] = struct_debug_generic[usage] = 3;
  fuzz_release_command_line(line);
  return 0;
}
