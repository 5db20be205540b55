// The corpus of real mangled names (bench/demangle-corpus): every name is
// demangled with the full options and compared byte for byte with its
// recorded output; a name recorded as failing (an empty line) must still
// fail.  Any change in the printed text of real code shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demangle/demangle.h"

namespace {

std::vector<std::string> read_lines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(DemangleCorpus, EveryNameGivesItsRecordedOutput) {
  const std::string dir = DEMANGLE_CORPUS_DIR;
  std::vector<std::string> names = read_lines(dir + "/names.txt");
  std::vector<std::string> expected = read_lines(dir + "/expected.txt");
  ASSERT_GE(names.size(), 20000u);
  ASSERT_EQ(names.size(), expected.size());
  int mismatches = 0;
  int failures = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    char *text = demangle_symbol(names[i].c_str(), DEMANGLE_WITH_PARAMS | 0x2);
    std::string actual = text ? text : "";
    bool same = text ? !actual.empty() && actual == expected[i] : expected[i].empty();
    free(text);
    if (!text) ++failures;
    if (same) continue;
    if (++mismatches <= 20)
      ADD_FAILURE() << names[i] << "\n  expected: "
                    << (expected[i].empty() ? "(null)" : expected[i])
                    << "\n  actual:   " << (text ? actual : "(null)");
  }
  EXPECT_EQ(mismatches, 0);
  // Nearly every real name demangles; a flood of failures means the
  // corpus or the demangler is broken, not that the outputs agree.
  EXPECT_LT(failures, static_cast<int>(names.size() / 100));
}

}  // namespace
