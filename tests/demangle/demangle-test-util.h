// Helpers for the demangler's tests: the demangled text as a string.
#ifndef VORN_TESTS_DEMANGLE_DEMANGLE_TEST_UTIL_H
#define VORN_TESTS_DEMANGLE_DEMANGLE_TEST_UTIL_H

#include <cstdlib>
#include <ostream>
#include <string>

#include "demangle/demangle.h"

// What the demangler gives for MANGLED under OPTIONS; "(null)" for a null
// result.
inline std::string demangled(const std::string &mangled, int options) {
  char *text = demangle_symbol(mangled.c_str(), options);
  if (!text) return "(null)";
  std::string result(text);
  free(text);
  return result;
}

// One row of a table: the mangled name, the options, the expected text
// ("(null)" for a failure).
struct demangle_case {
  const char *mangled;
  int options;
  const char *expected;
};

inline std::ostream &operator<<(std::ostream &out, const demangle_case &c) {
  return out << c.mangled << " with 0x" << std::hex << c.options << std::dec;
}

// The options of the internal-error backtrace.
const int BACKTRACE_OPTIONS = 0x400b;

#endif
