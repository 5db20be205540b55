// A pattern compiled by regex_build_program for a test, freed with the
// record: its program, and the loop table a search may have made.
#ifndef VORN_TESTS_SUPPORT_REGEX_BUILT_H
#define VORN_TESTS_SUPPORT_REGEX_BUILT_H

#include <cstdlib>
#include <string>

#include "support/regex.h"

struct BuiltPattern {
  regex_pattern pattern{};
  char fastmap[256];
  int code;
  // TEXT under SYNTAX; with WITH_FASTMAP the program is compiled with a
  // fastmap, which searches then consult.
  BuiltPattern(unsigned long syntax, const std::string &text, bool with_fastmap = false) {
    if (with_fastmap) pattern.fastmap = fastmap;
    code = regex_build_program(text.data(), text.size(), syntax, &pattern);
  }
  ~BuiltPattern() {
    free(pattern.program);
    regex_free_loops(&pattern);
  }
  BuiltPattern(const BuiltPattern &) = delete;
  BuiltPattern &operator=(const BuiltPattern &) = delete;
};

#endif
