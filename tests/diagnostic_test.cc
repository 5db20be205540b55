/*
 * Checks how source paths are shortened for messages, how decimal digits are counted, and what an
 * internal abort prints before it raises SIGABRT. Expected paths are built from the root that
 * source_root() cuts out of __FILE__, so the tests do not depend on where the tree was checked
 * out. The abort cases are death tests: the statement runs in a child process, and its standard
 * error must match a pattern.
 */
#include "diagnostic.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// The source tree's root, from this file's own path (…/tests/diagnostic_test.cc).
std::string source_root() {
  // The suffix is cut off by length alone, without being compared, so the literal below must
  // follow this file if it moves. With "/w/tests/diagnostic_test.cc" the result is "/w/", slash
  // included.
  std::string self = __FILE__;
  return self.substr(0, self.size() - std::string("tests/diagnostic_test.cc").size());
}

TEST(TrimSourcePath, KeepsThePartBelowTheSharedDirectory) {
  std::string root = source_root();
  // The cases below need an absolute root; a build that compiles with relative paths stops here.
  ASSERT_EQ(root.front(), '/');
  struct Case { std::string path, want; };
  for (const Case &c : {Case{root + "src/diagnostic.cc", "diagnostic.cc"},
                        Case{root + "src/vec.h", "vec.h"},
                        Case{root + "src/libprep/line-map.cc", "libprep/line-map.cc"},
                        Case{root + "src/diag.cc", "diag.cc"},
                        Case{root + "tests/x_test.cc", "tests/x_test.cc"},
                        Case{"/elsewhere/file.c", "elsewhere/file.c"},
                        Case{"../../lib/file.c", "lib/file.c"},
                        Case{"relative/file.c", "relative/file.c"},
                        Case{"", ""}}) {
    std::string copy = c.path;
    EXPECT_EQ(trim_source_path(copy.c_str()), c.want) << c.path;
  }
  // The result points into the argument.
  std::string path = root + "src/libprep/x.cc";
  // Two char pointers are compared by address, not by text; 4 is the length of "src/", so
  // "libprep/" is kept.
  EXPECT_EQ(trim_source_path(path.c_str()), path.c_str() + root.size() + 4);
}

TEST(NumDigits, CountsDecimalDigits) {
  struct Case { int n, digits; };
  // 9 and 10, 99 and 100 lie on either side of a step in the count; the last value is the largest
  // 32-bit int.
  for (Case c : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{99, 2}, Case{100, 3},
                 Case{2147483647, 10}})
    EXPECT_EQ(num_digits(c.n), c.digits) << c.n;
}

TEST(InternalAbortDeath, ReportsFunctionTrimmedPathAndLineThenAborts) {
  std::string file = source_root() + "src/libprep/line-map.cc";
  EXPECT_EXIT(internal_abort(file.c_str(), 42, "linemap_begin_line"),
              testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in linemap_begin_line, at libprep/line-map.cc:42\n$");
}

TEST(InternalAbortDeath, NegativeDigitCountIsAnInternalError) {
  EXPECT_EXIT(num_digits(-1), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in num_digits, at diagnostic.cc:[0-9]+\n$");
}

TEST(InternalAbortDeath, AssertionNamesTheCaller) {
  auto check = [](int value) { VORN_ASSERT(value > 0); };
  check(1);
  // The assertion sits inside a lambda, whose function name is operator(), hence the escaped
  // parentheses.
  EXPECT_EXIT(check(0), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in operator\\(\\), at tests/diagnostic_test.cc:[0-9]+\n$");
}

}  // namespace
