// The compiler table and its lookup.
#include <cstring>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

// Pins down how a file name, with or without a language, picks a row of the compiler table. The
// fixture turns the row found into its suffix, or "null" when there is none, so that the tests
// compare plain strings. Some tests read the built-in rows; others first add rows as a spec file
// would and then look names up again.
class CompilerTableTest : public DriverTest {
 protected:
  // The suffix of the row chosen for NAME, "null" for none.
  std::string row_for(const char *name, const char *language = nullptr) {
    compiler_entry *row = find_compiler_entry(name, strlen(name), language);
    return row ? row->suffix : "null";
  }
};

TEST_F(CompilerTableTest, BuiltinTable) {
  init_compiler_table();
  EXPECT_EQ(compiler_count, 70);
  // Valid indexes run from 0 to 69; the row just past the count ends the table with a null suffix.
  EXPECT_EQ(compiler_table[70].suffix, nullptr);
  EXPECT_STREQ(compiler_table[37].suffix, "@c");
  EXPECT_TRUE(compiler_table[37].needs_preprocessing);
  EXPECT_STREQ(compiler_table[66].suffix, "@c++");
  EXPECT_STREQ(compiler_table[66].cpp_spec, "%(subtarget_cpp_spec)");
  EXPECT_TRUE(compiler_table[69].combinable);
  EXPECT_TRUE(compiler_table[34].combinable);  // ".d"
}

TEST_F(CompilerTableTest, LookupBySuffixAndLanguage) {
  const std::pair<const char *, const char *> cases[] = {
      {"x.cc", "@c++"},      {"dir/x.C", "@c++"},  {"x.c", "@c"},          {"x.ii", "@c++-cpp-output"},
      {"x.m", ".m"},         {"x.hpp", "@c++-header"}, {"x.s", "@assembler"}, {"x.S", "@assembler-with-cpp"},
      {"x.o", "null"},       {".c", "null"},        {"-", "-"},             {"x-", "null"},
      {"libfoo.a", "null"},  {"x.f90", ".f90"},
  };
  // A suffix needs a name before it, so ".c" finds nothing while "x.c" does; "-" must be the whole
  // name, so "x-" finds nothing.
  for (const auto &c : cases) EXPECT_EQ(row_for(c.first), c.second) << c.first;
  EXPECT_STREQ(find_compiler_entry("x.m", 3, nullptr)->spec, "#Objective-C");
  // A given language overrides the suffix: "c++" is looked up as the row "@c++". The language "*"
  // gives no row and, unlike an unknown name, no error.
  EXPECT_EQ(row_for("x.txt", "c++"), "@c++");
  EXPECT_EQ(row_for("x.c", "*"), "null");
  EXPECT_EQ(diagnostics(), "");
}

TEST_F(CompilerTableTest, UnknownLanguage) {
  EXPECT_EQ(row_for("x.p", "pascal"), "null");
  EXPECT_EQ(diagnostics(), "vorn++: error: language pascal not recognized\n");
}

TEST_F(CompilerTableTest, StandardInputAsAPrecompiledHeaderNeedsPreprocessOnly) {
  // The fatal error ends the process, hence the child.
  child_outcome outcome = in_child([&] { find_compiler_entry("-", 1, "c-header"); });
  EXPECT_EQ(outcome.err, fatal_text("cannot use '-' as input filename for a precompiled header"));
  preprocess_only = 1;
  EXPECT_EQ(row_for("-", "c++-header"), "@c++-header");
}

TEST_F(CompilerTableTest, SpecFileRowsWinAndAliasesResolve) {
  // A spec that starts with '@' is an alias: the lookup of "x.foo" goes on to the row "@c" and
  // returns that one.
  add_compiler_entry(checked_strdup(".foo"), checked_strdup("@c"));
  add_compiler_entry(checked_strdup(".bar"), checked_strdup("@nosuch"));
  add_compiler_entry(checked_strdup(".baz"), checked_strdup("@*"));
  EXPECT_EQ(row_for("x.foo"), "@c");
  EXPECT_EQ(row_for("x.baz"), "null");
  EXPECT_EQ(row_for("x.bar"), "null");
  EXPECT_EQ(diagnostics(), "vorn++: error: language nosuch not recognized\n");
  // The added row is found before the built-in one for the same suffix.
  add_compiler_entry(checked_strdup(".cc"), checked_strdup("mycc %i"));
  EXPECT_EQ(row_for("x.cc"), ".cc");
  EXPECT_STREQ(find_compiler_entry("x.cc", 4, nullptr)->spec, "mycc %i");
}

TEST_F(CompilerTableTest, ChosenRowsStayValidWhenSpecFilesAddRows) {
  compiler_entry *row = find_compiler_entry("x.cc", 4, nullptr);
  for (int i = 0; i < 200; ++i) add_compiler_entry(checked_asprintf(".s%d", i), checked_strdup("@c"));
  EXPECT_STREQ(row->suffix, "@c++");
  // Compares the addresses, not the text: growing the table must leave the strings where they are.
  EXPECT_EQ(row->spec, find_compiler_entry("x.cc", 4, nullptr)->spec);
  EXPECT_EQ(row_for("x.s199"), "@c");
}

}  // namespace
