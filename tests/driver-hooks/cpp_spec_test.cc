// The preprocessor-only driver's hook: every command line becomes a
// preprocessing run.
#include <gtest/gtest.h>

#include "driver-hooks/driver-hooks.h"
#include "testlib/hook-rewrite.h"
#include "testlib/vorn-fixture.h"

namespace {

// The hook turns on the preprocessor-only mode of the driver core, which
// the other programs' hooks find off.
class CppHookTest : public ::testing::Test {
 protected:
  void TearDown() override { cpp_driver_mode = 0; }
};

rewrite_result rewrite(const std::vector<std::string> &words) {
  return rewrite_words("vorn-cpp", words, rewrite_for_preprocessor);
}

struct cpp_case {
  std::vector<std::string> given;
  std::string expected;
};

TEST_F(CppHookTest, RewritesTheCommandLine) {
  const cpp_case cases[] = {
      // Nothing named: preprocess standard input to standard output.
      {{}, "vorn-cpp -E -"},
      {{"-dD"}, "vorn-cpp -E -dD -"},
      // An input and an output operand.
      {{"foo.txt", "out.i"}, "vorn-cpp -E -x c foo.txt -o out.i"},
      {{"-E", "a.c", "out.i"}, "vorn-cpp -E a.c -o out.i"},
      // The suffixes the preprocessor knows are left alone; ".s" is
      // assembler with preprocessing; anything else is C.
      {{"foo.s"}, "vorn-cpp -E -x assembler-with-cpp foo.s"},
      {{"foo.S"}, "vorn-cpp -E foo.S"},
      {{"foo.sx"}, "vorn-cpp -E foo.sx"},
      {{"a.C"}, "vorn-cpp -E a.C"},
      {{"a.m"}, "vorn-cpp -E a.m"},
      {{"a.cc"}, "vorn-cpp -E a.cc"},
      {{"a.cxx"}, "vorn-cpp -E a.cxx"},
      {{"a.cpp"}, "vorn-cpp -E a.cpp"},
      {{"a.cp"}, "vorn-cpp -E a.cp"},
      {{"a.c++"}, "vorn-cpp -E a.c++"},
      {{"foo.h"}, "vorn-cpp -E -x c foo.h"},
      {{"foo.i"}, "vorn-cpp -E -x c foo.i"},
      {{"foo.txt"}, "vorn-cpp -E -x c foo.txt"},
      {{"Makefile"}, "vorn-cpp -E -x c Makefile"},
      // A name no longer than a suffix: ".c" is one, "c" and "" are not.
      {{".c"}, "vorn-cpp -E .c"},
      {{"c"}, "vorn-cpp -E -x c c"},
      {{""}, "vorn-cpp -E -x c "},
      // An -x before the first input: its language stands, and no later
      // operand is judged by its suffix either.
      {{"-x", "c++", "foo.h"}, "vorn-cpp -E -x c++ foo.h"},
      {{"-x", "c++", "foo.h", "out.txt"}, "vorn-cpp -E -x c++ foo.h -o out.txt"},
      // An -x after the first input does not undo its "-x c".
      {{"foo.h", "-x", "c++"}, "vorn-cpp -E -x c foo.h -x c++"},
      // Only the first input is judged: the output keeps its name.
      {{"a.c", "b.h"}, "vorn-cpp -E a.c -o b.h"},
      // "-" is standard input and takes no operand position.
      {{"-"}, "vorn-cpp -E -"},
      {{"-", "out.i"}, "vorn-cpp -E - -x c out.i"},
      {{"a.c", "-", "out.i"}, "vorn-cpp -E a.c - -o out.i"},
      // The second operand becomes -o where it stands.
      {{"a.c", "b.i", "-DX"}, "vorn-cpp -E a.c -o b.i -DX"},
  };
  for (const cpp_case &c : cases)
    EXPECT_EQ(rewrite(c.given).command, c.expected) << joined(c.given);
}

TEST_F(CppHookTest, LeavesACompleteCommandLineAlone) {
  const cpp_case cases[] = {
      {{"-E", "foo.c"}, "vorn-cpp -E foo.c"},
      {{"-E", "-"}, "vorn-cpp -E -"},
      {{"-E", "-x", "c", "a.h"}, "vorn-cpp -E -x c a.h"},
  };
  for (const cpp_case &c : cases) {
    rewrite_result result = rewrite(c.given);
    EXPECT_FALSE(result.replaced) << joined(c.given);
    EXPECT_EQ(result.command, c.expected) << joined(c.given);
  }
}

TEST_F(CppHookTest, AddedRecordsAreWellFormed) {
  begin_option_obstack();
  const char *argv[] = {"vorn-cpp", "in.txt", "out.i", nullptr};
  decoded_option *decoded = nullptr;
  unsigned count = 0;
  decode_options_to_array(3, argv, OPTION_CLASS_DRIVER, &decoded, &count);
  decoded_option *options = decoded;
  cpp_driver_mode = 0;
  int added = 7;
  lang_specific_driver(&options, &count, &added);
  EXPECT_EQ(cpp_driver_mode, 1);
  EXPECT_EQ(added, 7);
  EXPECT_EQ(pre_link_hook(), 0);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(options[1].identifier, static_cast<uint64_t>(OPT_E));
  EXPECT_EQ(options[2].identifier, static_cast<uint64_t>(OPT_x));
  EXPECT_STREQ(options[2].argument, "c");
  EXPECT_EQ(options[3].identifier, static_cast<uint64_t>(option_input_file));
  EXPECT_EQ(options[4].identifier, static_cast<uint64_t>(OPT_o));
  EXPECT_STREQ(options[4].argument, "out.i");
  for (unsigned i = 1; i < count; ++i) EXPECT_EQ(options[i].errors, 0u) << i;
  // The old array is as it was.
  EXPECT_EQ(decoded[2].identifier, static_cast<uint64_t>(option_input_file));
  EXPECT_STREQ(decoded[2].argument, "out.i");
  free(options);

  // Standard input is an input-file record of its own.
  const char *bare[] = {"vorn-cpp", nullptr};
  decoded_option *bare_decoded = nullptr;
  unsigned bare_count = 0;
  decode_options_to_array(1, bare, OPTION_CLASS_DRIVER, &bare_decoded, &bare_count);
  options = bare_decoded;
  lang_specific_driver(&options, &bare_count, &added);
  ASSERT_EQ(bare_count, 3u);
  EXPECT_EQ(options[2].identifier, static_cast<uint64_t>(option_input_file));
  EXPECT_STREQ(options[2].argument, "-");
  free(options);
  free(bare_decoded);
  free(decoded);
}

class CppHookFatalTest : public DriverTest {
 protected:
  void TearDown() override {
    cpp_driver_mode = 0;
    DriverTest::TearDown();
  }
};

TEST_F(CppHookFatalTest, RefusesWhatIsNoPreprocessing) {
  program_base_name = "vorn-cpp";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-c", "a.c"}, "'-c' is not a valid option to the preprocessor"},
      {{"a.c", "-S"}, "'-S' is not a valid option to the preprocessor"},
      {{"a.c", "b.c", "c.c"}, "too many input files"},
      // Whichever comes first is reported.
      {{"a.c", "b.c", "c.c", "-c"}, "too many input files"},
      {{"a.c", "-S", "b.c", "c.c"}, "'-S' is not a valid option to the preprocessor"},
  };
  for (const auto &c : cases) {
    child_outcome outcome = in_child([&] { rewrite(c.first); });
    EXPECT_TRUE(outcome.exited) << joined(c.first);
    EXPECT_EQ(outcome.status, 1) << joined(c.first);
    EXPECT_EQ(outcome.err, "vorn-cpp: fatal error: " + c.second + "\ncompilation terminated.\n")
        << joined(c.first);
  }
  // "-" is no operand: two files and standard input are fine.
  EXPECT_EQ(rewrite({"-", "a.c", "-", "b.i"}).command, "vorn-cpp -E - a.c - -o b.i");
}

}  // namespace
