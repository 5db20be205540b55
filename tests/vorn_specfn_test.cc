// Spec-function calls and the functions getenv, if-exists, gt and
// pass-through-libs.
#include <cstdlib>
#include <string>

#include "vorn-fixture.h"

namespace {

// Runs specs holding %:name(args) calls and compares the words of the resulting command. Calls
// that must end the program run in a child process, so that the test survives to check the error
// text or exit status.
class SpecFunctionTest : public DriverTest {
 protected:
  TempDir dir;
};

TEST_F(SpecFunctionTest, GetenvEscapesTheValue) {
  setenv("VORN_TEST_HOME", "/h me", 1);
  // The blank in the value must not split the word: "/h me" and "/x" join into the one argument
  // "/h me/x".
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_HOME /x)"), (words{"p", "/h me/x"}));
  EXPECT_EQ(command_of("p -I%:getenv(VORN_TEST_HOME /inc) next"), (words{"p", "-I/h me/inc", "next"}));
  // Only two arguments make a call.
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_HOME)"), (words{"p"}));
  unsetenv("VORN_TEST_HOME");
}

TEST_F(SpecFunctionTest, GetenvOfAnUnsetVariable) {
  unsetenv("VORN_TEST_UNSET");
  child_outcome outcome = in_child([&] { run_spec_string("p %:getenv(VORN_TEST_UNSET /x)"); });
  EXPECT_EQ(outcome.err, fatal_text("environment variable 'VORN_TEST_UNSET' not defined"));
  undefined_env_allowed = 1;
  // With undefined variables allowed, the name after a '/' replaces the value and the second
  // argument /x is dropped.
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_UNSET /x)"), (words{"p", "/VORN_TEST_UNSET"}));
}

TEST_F(SpecFunctionTest, IfExists) {
  std::string file = dir.write("here", "");
  // Only the full path yields a word; the bare name "here" gives nothing, although dir holds a
  // file so named.
  std::string spec = "p %:if-exists(" + file + ") %:if-exists(/nonexistent) %:if-exists(here)";
  EXPECT_EQ(command_of(spec.c_str()), (words{"p", file}));
  // As an atom the call holds, and its result is interpreted too.
  spec = "p %{%:if-exists(" + file + "):yes}";
  EXPECT_EQ(command_of(spec.c_str()), (words{"p", file, "yes"}));
}

TEST_F(SpecFunctionTest, GreaterThan) {
  // The last two arguments are compared: "x 5 -1" tests 5 > -1 and never needs x as a number. A
  // single argument is simply false.
  EXPECT_EQ(command_of("p %{%:gt(3 2):a} %{%:gt(2 3):b} %{%:gt(x 5 -1):c} %{%:gt(1):d}"),
            (words{"p", "a", "c"}));
  add_switch("ftree-parallelize-loops=4");
  EXPECT_EQ(command_of("p %{%:gt(%{ftree-parallelize-loops=*:%*} 1):-pthread}"), (words{"p", "-pthread"}));
}

TEST_F(SpecFunctionTest, GreaterThanOfNonNumbersIsAnInternalError) {
  child_outcome outcome = in_child([&] { run_spec_string("p %:gt(a b)"); });
  EXPECT_EQ(outcome.status, 4);
  EXPECT_NE(outcome.err.find("internal compiler error"), std::string::npos);
  // Unlike one argument, an empty list is an internal error.
  outcome = in_child([&] { run_spec_string("p %:gt()"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, PassThroughLibs) {
  // "-l c" is joined to -lc, while y.o and the final -l, which has no name after it, are dropped.
  EXPECT_EQ(command_of("p %:pass-through-libs(-lm x.a y.o -l c .a -l)"),
            (words{"p", "-plugin-opt=-pass-through=-lm", "-plugin-opt=-pass-through=x.a",
                   "-plugin-opt=-pass-through=-lc", "-plugin-opt=-pass-through=.a"}));
}

TEST_F(SpecFunctionTest, ArgumentsAreSeparateWordsAndTheArgumentInProgressContinues) {
  collect_linker_option("-lfoo", 5);
  collect_linker_option("b a r.a", 7);
  // "b a r.a" reaches the function as one argument ending in .a, so it gets one prefix; the blanks
  // split it only when the result is interpreted.
  EXPECT_EQ(command_of("p pre%:pass-through-libs(%X)post"),
            (words{"p", "pre", "-plugin-opt=-pass-through=-lfoo", "-plugin-opt=-pass-through=b",
                   "a", "r.a", "post"}));
}

TEST_F(SpecFunctionTest, CallRestoresTheResponseVector) {
  add_switch("L", {"dir"});
  at_file_given = 1;
  // The call inside the response-file construct must not lose the
  // arguments collected before it.
  words command = command_of("ld %@{L*:-x %:if-exists(/) %*}");
  ASSERT_EQ(command.size(), 2u);
  // The second word is '@' plus the response file's name, so substr(1) gives the path.
  std::string content = read_file(command[1].substr(1));
  EXPECT_EQ(content, "-x\n/\ndir\n");
}

TEST_F(SpecFunctionTest, TheTargetAssemblerSpecCallsTheArmFunctions) {
  init_builtin_specs();
  add_switch("mcpu=cortex-a9");
  EXPECT_EQ(command_of("as %(asm_cpu_spec)"), (words{"as", "-mcpu=cortex-a9"}));
  // Without this the first -mcpu switch would still be in the table for the second command.
  clear_switch_table();
  add_switch("mcpu=generic-armv7-a");
  EXPECT_EQ(command_of("as %(asm_cpu_spec)"), (words{"as", "-march=armv7-a"}));
}

TEST_F(SpecFunctionTest, MalformedCallsAreFatal) {
  // In "gt(1 (2)" the only ')' closes the inner parenthesis, leaving the call open.
  expect_fatal_specs({
      {"p %:gt", "no arguments for spec function"},
      {"p %:g+t(1)", "malformed spec function name"},
      {"p %:gt(1 (2)", "malformed spec function arguments"},
      {"p %:frobnicate(1)", "unknown spec function 'frobnicate'"},
      {"p %:gt(%ebad)", "error in arguments to spec function 'gt'"},
  });
}

}  // namespace
