/*
 * Covers splitting text into a null-terminated argument vector, copying, counting and freeing such
 * vectors, writing them to a file, and replacing "@file" arguments with the contents of the file.
 * as_list turns vectors into string lists for comparison, and Expansion manages the ones handed to
 * expand_response_files. Writing and splitting are tested as inverses. Expansion errors end the
 * process, so they are checked in death tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/argv.h"
#include "testlib/test-files.h"

namespace {

// Copies the strings, so the list outlives the vector; a null vector gives an empty list.
std::vector<std::string> as_list(char **vector) {
  std::vector<std::string> list;
  for (char **p = vector; p && *p; ++p) list.push_back(*p);
  return list;
}

using Args = std::vector<std::string>;

TEST(SplitArgumentString, QuotesEscapesAndBlanks) {
  struct Case { const char *text; Args want; };
  // Empty or blank text yields one empty argument, not zero. Quotes may open in the middle of a
  // word, so ab"cd ef"gh stays one argument; a backslash escapes even inside single quotes, and
  // one at the very end is dropped.
  const Case cases[] = {
      {"a 'b c' \"d e\" f\\ g", {"a", "b c", "d e", "f g"}},
      {"'a\\'b'", {"a'b"}},
      {"  x  ", {"x"}},
      {"", {""}},
      {" \t\n", {""}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"a\nb\r\nc", {"a", "b", "c"}},
      {"ab\"cd ef\"gh", {"abcd efgh"}},
      {"trailing\\", {"trailing"}},
      {"''", {""}},
  };
  for (const Case &c : cases) {
    char **v = split_argument_string(c.text);
    EXPECT_EQ(as_list(v), c.want) << c.text;
    free_argument_vector(v);
  }
  EXPECT_EQ(split_argument_string(nullptr), nullptr);
}

TEST(SplitArgumentString, ManyArgumentsGrowTheVector) {
  std::string text;
  // The text ends in a blank, which must not produce a 101st argument.
  for (int i = 0; i < 100; ++i) text += std::to_string(i) + " ";
  char **v = split_argument_string(text.c_str());
  ASSERT_EQ(count_arguments(v), 100);
  EXPECT_STREQ(v[99], "99");
  EXPECT_EQ(v[100], nullptr);
  free_argument_vector(v);
}

TEST(ArgumentVector, CopyCountFree) {
  char a[] = "one", b[] = "two";
  char *vec[] = {a, b, nullptr};
  char **copy = copy_argument_vector(vec);
  EXPECT_EQ(as_list(copy), (Args{"one", "two"}));
  // The copy needs strings of its own, because free_argument_vector frees them and a and b are
  // local arrays.
  EXPECT_NE(copy[0], a);
  EXPECT_EQ(count_arguments(copy), 2);
  EXPECT_EQ(count_arguments(nullptr), 0);
  EXPECT_EQ(copy_argument_vector(nullptr), nullptr);
  free_argument_vector(copy);
  free_argument_vector(nullptr);
}

TEST(WriteArgumentFile, EscapesAndRoundTrips) {
  TempDir dir;
  std::string path = dir.path() + "/args";
  char a[] = "a b", e[] = "", q[] = "q\"x", t[] = "tab\there", s[] = "back\\sl'ash";
  char *vec[] = {a, e, q, t, s, nullptr};
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_EQ(write_argument_file(vec, f), 0);
  fclose(f);
  // Arguments go one to a line with a backslash before each blank, quote or backslash. The empty
  // one is written as "" because a bare empty line would be skipped as blank when read back.
  EXPECT_EQ(read_file(path), "a\\ b\n\"\"\nq\\\"x\ntab\\\there\nback\\\\sl\\'ash\n");
  // The string from read_file is destroyed at the end of this statement, so the vector must hold
  // copies of its text.
  char **read_back = split_argument_string(read_file(path).c_str());
  EXPECT_EQ(as_list(read_back), as_list(vec));
  free_argument_vector(read_back);
  EXPECT_EQ(write_argument_file(vec, nullptr), 1);
}

TEST(WriteArgumentFile, ReportsAFailedWrite) {
  char a[] = "x";
  char *vec[] = {a, nullptr};
  FILE *full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without a buffer the error from /dev/full shows up during the write itself; otherwise it could
  // stay hidden until fclose, after the result was returned.
  setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(write_argument_file(vec, full), 1);
  fclose(full);
}

// Runs expand_response_files on a heap-allocated vector and keeps both the result and the input.
// The two may be the same pointer, which decides how many vectors there are to free.
struct Expansion {
  int argc;
  char **argv;
  char **original;
  explicit Expansion(Args args) {
    // The extra zeroed slot is the terminating null pointer.
    original = static_cast<char **>(calloc(args.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < args.size(); ++i) original[i] = strdup(args[i].c_str());
    argc = static_cast<int>(args.size());
    argv = original;
    expand_response_files(&argc, &argv);
  }
  ~Expansion() {
    // When nothing was expanded, argv is still original, and freeing both would free one vector
    // twice.
    if (argv != original) free_argument_vector(argv);
    free_argument_vector(original);
  }
  // Takes the length from argc rather than from the null terminator, so a wrong argc shows up in
  // the comparison.
  Args list() const { return Args(argv, argv + argc); }
};

TEST(ExpandResponseFiles, ReplacesInPlaceAndCopiesOnlyWhenNeeded) {
  TempDir dir;
  std::string rsp = dir.write("rsp", "x 'y z'\n");
  std::string empty = dir.write("empty", "");
  std::string blank = dir.write("blank", "  \n\t");

  // An argument naming a file that does not exist stays as typed, '@' included.
  Expansion none({"prog", "a", "@" + dir.path() + "/missing"});
  EXPECT_EQ(none.argv, none.original);  // nothing replaced, nothing copied
  EXPECT_EQ(none.list(), (Args{"prog", "a", "@" + dir.path() + "/missing"}));

  Expansion one({"prog", "a", "@" + rsp, "b"});
  EXPECT_NE(one.argv, one.original);
  EXPECT_EQ(one.list(), (Args{"prog", "a", "x", "y z", "b"}));
  EXPECT_EQ(one.argv[one.argc], nullptr);
  EXPECT_STREQ(one.original[2], ("@" + rsp).c_str());  // caller's vector untouched

  // Files without arguments vanish entirely, although splitting the same text directly gives one
  // empty argument.
  Expansion gone({"prog", "@" + empty, "@" + blank, "c"});
  EXPECT_EQ(gone.list(), (Args{"prog", "c"}));

  // The first argument is the program name and is left alone even when it names an existing
  // response file.
  Expansion only_program({"@" + rsp});
  EXPECT_EQ(only_program.argv, only_program.original);
}

TEST(ExpandResponseFiles, NestedFilesExpandAtTheSamePosition) {
  TempDir dir;
  std::string inner = dir.write("inner", "i1 i2");
  std::string outer = dir.write("outer", "o1 @" + inner + " o2");
  Expansion e({"prog", "@" + outer, "end"});
  EXPECT_EQ(e.list(), (Args{"prog", "o1", "i1", "i2", "o2", "end"}));
}

TEST(ExpandResponseFilesDeath, BudgetAndDirectories) {
  TempDir dir;
  std::string self = dir.path() + "/self";
  // The file names itself, so expansion would never end without the budget. The error is prefixed
  // with the first argument exactly as typed.
  dir.write("self", "@" + self);
  EXPECT_EXIT(Expansion({"./as/typed", "@" + self}), testing::ExitedWithCode(1),
              "^\\./as/typed: error: too many @-files encountered\n$");
  EXPECT_EXIT(Expansion({"prog", "@" + dir.path()}), testing::ExitedWithCode(1),
              "^prog: error: @-file refers to a directory\n$");
}

TEST(ExpandResponseFiles, BudgetCountsEveryAtArgument) {
  // 1999 '@' arguments are within the budget of 2000.
  TempDir dir;
  std::string chain;
  std::string last = dir.write("f0", "done");
  // f1 to f1998 each refer to the file before, so the '@' arguments are @f1998 on the command line
  // and @f1997 down to @f0 inside files: 1999 in total.
  for (int i = 1; i < 1999; ++i)
    last = dir.write("f" + std::to_string(i), "@" + last);
  Expansion e({"prog", "@" + last});
  EXPECT_EQ(e.list(), (Args{"prog", "done"}));
}

}  // namespace
