// Option processing as a compiler proper does it: the optimisation level
// of the command line first, then every option, then the final pass.
#ifndef VORN_TESTS_COMPILER_OPTION_FIXTURE_H
#define VORN_TESTS_COMPILER_OPTION_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "testlib/option-fixture.h"
#include "opts-helpers.h"

class CompilerOptionFixture : public OptionFixture {
 protected:
  static constexpr unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET;

  // Applies the optimisation level of WORDS (after a program name), then
  // reads every option of them under the C compiler's mask.
  void compile(const std::vector<const char *> &words) {
    decoded_option *decoded;
    unsigned decoded_count;
    decode(words, lang_c, &decoded, &decoded_count);
    apply_optimization_level(&global_opts, &global_opts_set, decoded, decoded_count, UNKNOWN_LOCATION, lang_c,
                             &handlers, engine);
    for (unsigned i = 1; i < decoded_count; ++i)
      if (decoded[i].identifier != option_input_file)
        read_cmdline_option(&global_opts, &global_opts_set, &decoded[i], UNKNOWN_LOCATION, lang_c, &handlers,
                            engine);
    free(decoded);
  }

  // As compile, then the final pass; its result.
  int compile_and_finalize(std::vector<const char *> words) {
    compile(words);
    return finalize_options(&global_opts, &global_opts_set, UNKNOWN_LOCATION);
  }

  // The 32-bit value of OPTION's field in the run's options.
  static int32_t field(unsigned option) {
    int32_t value;
    memcpy(&value, option_variable(option, &global_opts), sizeof value);
    return value;
  }
};

#endif
