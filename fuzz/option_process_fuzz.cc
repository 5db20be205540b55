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

#include "diagnostic.h"
#include "fuzz-words.h"
#include "hooks.h"
#include "options.h"
#include "opts.h"
#include "prefix.h"
#include "testlib/option-lists.h"

namespace {

const unsigned masks[] = {
    OPTION_CLASS_DRIVER,
    OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON,
    OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
};

bool keep_quiet(const decoded_option *) { return true; }
void ignore_other_language(const decoded_option *, unsigned) {}

bool ends_or_floods(size_t identifier) {
  return identifier == OPT_Wfatal_errors || identifier == OPT_fmax_errors_eq || identifier == OPT_d ||
         identifier == OPT_fdiagnostics_format_eq ||
         identifier == OPT__help || identifier == OPT__target_help || identifier == OPT_fhelp ||
         identifier == OPT_ftarget_help;
}

void set_up_once() {
  static bool done;
  if (done) return;
  done = true;
  begin_option_obstack();
  program_base_name = "vorn";
  diagnostic_engine_init(global_diagnostic_engine, static_cast<int>(option_count));
  FILE *sink = fopen("/dev/null", "w");
  if (sink) global_diagnostic_engine->printer->buffer->stream = sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  set_up_once();
  unsigned mask = masks[data[0] % (sizeof masks / sizeof masks[0])];
  fuzz_words input;
  split_fuzz_words(data + 1, size - 1, 64, input);

  init_options_struct(&global_opts, &global_opts_set);
  option_handlers handlers = {};
  handlers.unknown_option = keep_quiet;
  handlers.wrong_language = ignore_other_language;
  handlers.handler_count = 2;
  handlers.handlers[0] = {common_handle_option, OPTION_CLASS_COMMON};
  handlers.handlers[1] = {target_handle_option, OPTION_CLASS_TARGET};
  void *mark = obstack_alloc(&option_string_obstack, 0);
  decoded_option *decoded;
  unsigned count;
  decode_options_to_array(static_cast<unsigned>(input.words.size()), input.argv.data(), mask, &decoded, &count);
  for (unsigned i = 1; i < count; ++i) {
    // Input files go to the driver's input table, not through the handlers.
    if (decoded[i].identifier == option_input_file) continue;
    if (mask != OPTION_CLASS_DRIVER && ends_or_floods(decoded[i].identifier)) continue;
    read_cmdline_option(&global_opts, &global_opts_set, &decoded[i], 0, mask, &handlers, global_diagnostic_engine);
  }
  free(decoded);
  release_option_lists(&global_opts);
  free(relocate_path(input.words.back().c_str(), "VORN"));
  obstack_free(&option_string_obstack, mark);
  return 0;
}
