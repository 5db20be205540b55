// Runs random command lines through a compiler's option processing from
// end to end: the optimisation level and its defaults, every option, and
// the final consistency pass; the last word is also read as a
// "-femit-struct-debug-detailed=" argument.  The first byte picks the class
// mask.  Whatever the combination, nothing may break an invariant (which
// would end the process).
#include <cstdint>
#include <cstdlib>

#include "fuzz-options.h"
#include "fuzz-words.h"
#include "opts-helpers.h"
#include "testlib/option-lists.h"

namespace {

const unsigned masks[] = {
    OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_LANG_FORTRAN | OPTION_CLASS_COMMON,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  fuzz_set_up_options();
  unsigned mask = masks[data[0] % (sizeof masks / sizeof masks[0])];
  fuzz_words input;
  split_fuzz_words(data + 1, size - 1, 64, input);

  init_options_struct(&global_opts, &global_opts_set);
  option_handlers handlers = fuzz_option_handlers();
  void *mark = obstack_alloc(&option_string_obstack, 0);
  decoded_option *decoded;
  unsigned count;
  decode_options_to_array(static_cast<unsigned>(input.words.size()), input.argv.data(), mask, &decoded, &count);
  apply_optimization_level(&global_opts, &global_opts_set, decoded, count, 0, mask, &handlers,
                           global_diagnostic_engine);
  for (unsigned i = 1; i < count; ++i) {
    if (decoded[i].identifier == option_input_file || fuzz_ends_or_floods(decoded[i].identifier)) continue;
    read_cmdline_option(&global_opts, &global_opts_set, &decoded[i], 0, mask, &handlers, global_diagnostic_engine);
  }
  finalize_options(&global_opts, &global_opts_set, 0);
  free(producer_string("C17", decoded, count));
  free(decoded);
  parse_struct_debug_detailed(&global_opts, 0, input.words.back().c_str());
  for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage)
    struct_debug_ordinary[usage] = struct_debug_generic[usage] = 3;
  release_option_lists(&global_opts);
  obstack_free(&option_string_obstack, mark);
  return 0;
}
