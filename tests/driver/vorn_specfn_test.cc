// Spec-function calls and the functions of the driver: the environment,
// file tests and lookups, sanitizers, output files, version comparison,
// spec-file inclusion, the -fcompare-debug options, dump names and numbers.
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "testlib/capture.h"
#include "testlib/vorn-fixture.h"

namespace {

// Runs short spec texts through the driver and checks the words of the resulting command, the
// error a failing run ends with, or the driver globals it leaves changed. A test first sets up
// switches, input files, globals or files in the temporary directory, then runs its spec with
// command_of or line_of. Runs that end the process go through in_child or expect_fatal_specs, so
// the test itself carries on. The driver state is global, so tests with several scenarios clear
// the switch table or reset that state between them, and the order of their statements matters.
class SpecFunctionTest : public DriverTest {
 protected:
  // The command SPEC produces, as one text.
  std::string line_of(const std::string &spec) {
    // Joining with single blanks loses the word boundaries: "a b" may be one word or two. Tests
    // where an argument can hold a blank compare the word vector of command_of instead.
    std::string line;
    for (const std::string &word : command_of(spec.c_str())) line += (line.empty() ? "" : " ") + word;
    return line;
  }

  // The path comes back without a trailing slash, so callers that use it as a search prefix add
  // one. A subdirectory has to be made here before a file such as "lib/libq.a" is written into it.
  std::string make_dir(const std::string &name) {
    std::string path = dir.path() + "/" + name;
    mkdir(path.c_str(), 0777);
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // found by another through this member.
  TempDir dir;
};

// The value holds a blank and must still stay within one word, both as a word of its own and after
// the "-I" already in progress. The second argument is appended to the value: "/h me" and "/x"
// give "/h me/x".
TEST_F(SpecFunctionTest, GetenvEscapesTheValue) {
  setenv("VORN_TEST_HOME", "/h me", 1);
  // The parentheses around the words are needed: the preprocessor does not treat braces as
  // grouping, so the commas would otherwise split the macro's arguments.
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_HOME /x)"), (words{"p", "/h me/x"}));
  EXPECT_EQ(command_of("p -I%:getenv(VORN_TEST_HOME /inc) next"), (words{"p", "-I/h me/inc", "next"}));
  // Only two arguments make a call.
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_HOME)"), (words{"p"}));
  // The environment belongs to the whole process and would outlast this test.
  unsetenv("VORN_TEST_HOME");
}

TEST_F(SpecFunctionTest, GetenvOfAnUnsetVariable) {
  unsetenv("VORN_TEST_UNSET");
  // The fatal run comes first, while undefined variables are still an error, and in a child
  // because it ends the process.
  child_outcome outcome = in_child([&] { run_spec_string("p %:getenv(VORN_TEST_UNSET /x)"); });
  EXPECT_EQ(outcome.err, fatal_text("environment variable 'VORN_TEST_UNSET' not defined"));
  // With this set, a slash and the variable's name stand in for the result, and the second
  // argument "/x" is dropped.
  undefined_env_allowed = 1;
  EXPECT_EQ(command_of("p %:getenv(VORN_TEST_UNSET /x)"), (words{"p", "/VORN_TEST_UNSET"}));
}

TEST_F(SpecFunctionTest, IfExists) {
  std::string file = dir.write("here", "");
  // Of the three calls only the first gives a word. The bare "here" gives none, although a file of
  // that name exists in the temporary directory.
  std::string spec = "p %:if-exists(" + file + ") %:if-exists(/nonexistent) %:if-exists(here)";
  EXPECT_EQ(command_of(spec.c_str()), (words{"p", file}));
  // As an atom the call holds, and its result is interpreted too.
  spec = "p %{%:if-exists(" + file + "):yes}";
  EXPECT_EQ(command_of(spec.c_str()), (words{"p", file, "yes"}));
}

TEST_F(SpecFunctionTest, GreaterThan) {
  // With three arguments the last two are compared: "x" is not read as a number, and 5 > -1 holds.
  // A single argument makes the condition false instead of failing.
  EXPECT_EQ(command_of("p %{%:gt(3 2):a} %{%:gt(2 3):b} %{%:gt(x 5 -1):c} %{%:gt(1):d}"),
            (words{"p", "a", "c"}));
  add_switch("ftree-parallelize-loops=4");
  // The inner braces are replaced by the text matched by the star, so gt receives "4 1" and the
  // condition holds.
  EXPECT_EQ(command_of("p %{%:gt(%{ftree-parallelize-loops=*:%*} 1):-pthread}"), (words{"p", "-pthread"}));
}

// An option's value reaches gt as typed: every form option decoding reads as
// an integer compares by the value decoding gives it.
TEST_F(SpecFunctionTest, GreaterThanReadsNumbersAsOptionDecodingDoes) {
  struct row {
    const char *x, *y;
    bool greater;
  };
  // A leading zero does not mean octal: 010 is ten, so it exceeds 9 but not 10, where octal eight
  // would fail the first of these rows. Numbers too large for 64 bits keep their sign in the
  // comparison, and a hexadecimal value with all 64 bits set does not exceed the largest signed
  // one.
  const row rows[] = {
      {"0x10", "15", true},   {"0x10", "16", false}, {"010", "9", true},
      {"010", "10", false},   {"017", "16", true},   {"0", "0x0", false},
      {"99999999999999999999", "1", true},           {"-99999999999999999999", "-5", false},
      {"0xffffffffffffffff", "9223372036854775807", false},
  };
  for (const row &r : rows) {
    std::string spec = std::string("p %{%:gt(") + r.x + " " + r.y + "):yes}";
    EXPECT_EQ(command_of(spec.c_str()), r.greater ? (words{"p", "yes"}) : (words{"p"}))
        << r.x << " > " << r.y;
  }
}

TEST_F(SpecFunctionTest, GreaterThanOfNonNumbersIsAnInternalError) {
  child_outcome outcome = in_child([&] { run_spec_string("p %:gt(a b)"); });
  // Exit status 4 together with the "internal compiler error" text marks a misuse inside a spec. A
  // bad version number given to compare_version_strings exits with status 1 instead.
  EXPECT_EQ(outcome.status, 4);
  EXPECT_NE(outcome.err.find("internal compiler error"), std::string::npos);
  // An empty argument list is an internal error too, unlike the single argument of gt(1), which is
  // just false.
  outcome = in_child([&] { run_spec_string("p %:gt()"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, PassThroughLibs) {
  // Libraries pass and objects do not: "y.o" disappears. A separate "-l" takes the next argument,
  // so "-l c" becomes "-lc", and a final "-l" with nothing after it is dropped. The bare suffix
  // ".a" is enough to count as an archive.
  EXPECT_EQ(command_of("p %:pass-through-libs(-lm x.a y.o -l c .a -l)"),
            (words{"p", "-plugin-opt=-pass-through=-lm", "-plugin-opt=-pass-through=x.a",
                   "-plugin-opt=-pass-through=-lc", "-plugin-opt=-pass-through=.a"}));
}

TEST_F(SpecFunctionTest, ArgumentsAreSeparateWordsAndTheArgumentInProgressContinues) {
  collect_linker_option("-lfoo", 5);
  // The length covers all seven characters, blanks included, so %X hands this over as one
  // argument. It ends in ".a" and therefore passes; its blanks then split the result into "b", "a"
  // and "r.a". Three separate arguments would have left only "r.a".
  collect_linker_option("b a r.a", 7);
  EXPECT_EQ(command_of("p pre%:pass-through-libs(%X)post"),
            (words{"p", "pre", "-plugin-opt=-pass-through=-lfoo", "-plugin-opt=-pass-through=b",
                   "a", "r.a", "post"}));
}

// The response-file construct collects "-x", then runs a call with arguments of its own, then adds
// "dir" from %*. All three have to end up in the file, in that order and one to a line.
TEST_F(SpecFunctionTest, CallRestoresTheResponseVector) {
  add_switch("L", {"dir"});
  at_file_given = 1;
  // The call inside the response-file construct must not lose the
  // arguments collected before it.
  words command = command_of("ld %@{L*:-x %:if-exists(/) %*}");
  // The command must be "ld" and one "@FILE" word. The assertion stops the test before command[1]
  // is read if that word is absent, and substr(1) below strips the "@".
  ASSERT_EQ(command.size(), 2u);
  std::string content = read_file(command[1].substr(1));
  EXPECT_EQ(content, "-x\n/\ndir\n");
}

TEST_F(SpecFunctionTest, TheTargetAssemblerSpecCallsTheArmFunctions) {
  // Needed first, because asm_cpu_spec is one of the specs that exist only once the built-in ones
  // are installed.
  init_builtin_specs();
  add_switch("mcpu=cortex-a9");
  EXPECT_EQ(command_of("as %(asm_cpu_spec)"), (words{"as", "-mcpu=cortex-a9"}));
  // The second case must see only its own -mcpu. A generic name turns into -march with the
  // architecture part, "generic-armv7-a" giving "armv7-a", while "cortex-a9" is passed on
  // unchanged.
  clear_switch_table();
  add_switch("mcpu=generic-armv7-a");
  EXPECT_EQ(command_of("as %(asm_cpu_spec)"), (words{"as", "-march=armv7-a"}));
}

TEST_F(SpecFunctionTest, MalformedCallsAreFatal) {
  // In "gt(1 (2)" the only closing parenthesis balances the inner one, so the call itself has no
  // end. In the last row the failure arises while the arguments are interpreted, and the message
  // names the function they were meant for.
  expect_fatal_specs({
      {"p %:gt", "no arguments for spec function"},
      {"p %:g+t(1)", "malformed spec function name"},
      {"p %:gt(1 (2)", "malformed spec function arguments"},
      {"p %:frobnicate(1)", "unknown spec function 'frobnicate'"},
      {"p %:gt(%ebad)", "error in arguments to spec function 'gt'"},
  });
}

// The rows rely on /n not existing, so that if-exists-else gives its second argument. In the row
// with "z" the negated test holds for the same reason, and "(a)" is itself a non-empty result, so
// the condition holds, the text is kept and the switch "a" adds "y". In the last row the outer
// call gives nothing, so "pre" and "post" join into one word.
TEST_F(SpecFunctionTest, NestedCallsEndAtTheParenthesisThatBalancesTheirs) {
  // Every parenthesis of the arguments counts (also one after a backslash
  // or in "%(NAME)"); the results of the inner calls are read in place.
  define_spec("nm", "%:if-exists-else(/n q(r))", false);
  add_switch("a");
  const std::pair<const char *, const char *> cases[] = {
      {"p %:if-exists-else(/n %:if-exists-else(/n x))", "p x"},
      {"p %:if-exists-else(/n %:if-exists-else(/n a(b)c))", "p a(b)c"},
      {"p %:if-exists-else(/n a\\(b\\)) %:if-exists-else(/n a\\(\\)b)", "p a(b) a()b"},
      {"p %:if-exists-else(/n %(nm))", "p q(r)"},
      {"p %:if-exists-else(/n %{!%:if-exists(/n):z;:w}) %{%:if-exists-else(/n (a)):%{a:y}}", "p z (a) y"},
      {"p pre%:if-exists-else(/n %:if-exists-else(/n in(n)er)mid)post", "p prepost"},
  };
  for (const auto &c : cases) {
    // The second run reads the calls parsed by the first.
    EXPECT_EQ(line_of(c.first), c.second) << c.first;
    EXPECT_EQ(line_of(c.first), c.second) << c.first;
  }
  // A syntax error of the arguments quotes them alone.
  expect_fatal_specs({
      {"p %:if-exists(a %W) rest", "spec 'a %W' invalid"},
      {"p %:if-exists(%{a:b) c}", "braced spec body 'b' is invalid"},
      {"p %:if-exists-else(/n %:if-exists(x %) y) z", "spec 'x %' invalid"},
      {"p %:if-exists-else(/n %{a&b:x}) y", "braced spec 'a&b:x}' is invalid at ':'"},
      {"p %:if-exists-else(/n %g.x%Ox) y", "spec '/n %g.x%Ox' has invalid '%0x'"},
      {"p %:if-exists-else(/n %:gt(1 (2))", "malformed spec function arguments"},
  });
}

TEST_F(SpecFunctionTest, CallsNestAsDeepAsTheInterpreterRunsTexts) {
  // The spec run is the first level, the arguments of each call one more.
  auto nest = [](int levels) {
    // For two levels this builds "p %:if-exists-else(/n %:if-exists-else(/n X))": each call opens
    // one parenthesis, and the matching number closes them at the end.
    std::string text = "p ";
    for (int i = 0; i < levels; ++i) text += "%:if-exists-else(/n ";
    return text + "X" + std::string(static_cast<size_t>(levels), ')');
  };
  // The run itself and 399 argument texts make 400 levels, the most that are accepted.
  EXPECT_EQ(line_of(nest(399)), "p X");
  // One call more makes the innermost arguments, "/n X", the 401st level, and the message quotes
  // just that text. The huge text has to end in the same error, with the quoted part cut short and
  // closed by "...".
  expect_fatal_specs({
      {nest(400), "spec '/n X' is nested too deeply"},
      {nest(200000),
       "spec '/n %:if-exists-else(/n %:if-exists-else(/n %:if-exists-else(/n %:if-exists-else(/n "
       "%:if-exists-else(...' is nested too deeply"},
  });
}

TEST_F(SpecFunctionTest, IfExistsElseAndThenElse) {
  std::string file = dir.write("here", "");
  // The texts are std::string because the path of the temporary file is only known at run time.
  struct {
    std::string spec;
    std::string expected;
  } cases[] = {
      {"p %:if-exists-else(" + file + " alt)", "p " + file},
      {"p %:if-exists-else(/nonexistent alt)", "p alt"},
      {"p %:if-exists-else(here alt)", "p alt"},  // not absolute
      {"p %:if-exists-else(/nonexistent)", "p"},
      {"p %:if-exists-then-else(" + file + " then else)", "p then"},
      {"p %:if-exists-then-else(/nonexistent a)", "p"},
      {"p %:if-exists-then-else(/nonexistent a b)", "p b"},
      {"p %:if-exists-then-else(/nonexistent a b c)", "p"},
  };
  // if-exists-then-else accepts two or three arguments here: without an "else" a missing file
  // gives nothing, and a fourth argument makes the result empty even though the file test alone
  // would choose "b".
  for (const auto &c : cases) EXPECT_EQ(line_of(c.spec), c.expected) << c.spec;
}

// Each row lists the flag bits and the one kind that then holds. Bit 0x10 gives "leak" only when
// it stands alone: next to the bits of the address or thread rows it adds nothing. Either 0x20 or
// 0x2000000 gives "undefined", and the trap setting takes that away.
TEST_F(SpecFunctionTest, Sanitize) {
  struct {
    uint32_t flags;
    int trap;
    std::string held;  // the kinds that hold
  } cases[] = {
      {0, 0, ""},
      {0x1 | 0x2 | 0x10, 0, "address"},
      {0x1 | 0x4, 0, "kernel-address"},
      {0x20000000, 0, "hwaddress"},
      {0x40000000, 0, "kernel-hwaddress"},
      {0x8 | 0x10, 0, "thread"},
      {0x10, 0, "leak"},
      {0x20, 0, "undefined"},
      {0x2000000, 0, "undefined"},
      {0x20, 1, ""},  // trapping needs no run-time library
  };
  // The last two conditions hold for no row: "memory" is matched by none of the flags used here,
  // and a call with two kinds is false, even for flags that satisfy one of them.
  const char *spec =
      "p %{%:sanitize(address):address} %{%:sanitize(hwaddress):hwaddress} "
      "%{%:sanitize(kernel-address):kernel-address} "
      "%{%:sanitize(kernel-hwaddress):kernel-hwaddress} %{%:sanitize(thread):thread} "
      "%{%:sanitize(undefined):undefined} %{%:sanitize(leak):leak} %{%:sanitize(memory):memory} "
      "%{%:sanitize(address thread):two}";
  for (const auto &c : cases) {
    // Both settings are written for each row, so the trap value of one row cannot leak into the
    // next.
    global_opts.sanitize_flags = c.flags;
    global_opts.flag_sanitize_undefined_trap_on_error = c.trap;
    EXPECT_EQ(line_of(spec), c.held.empty() ? "p" : "p " + c.held) << std::hex << c.flags;
  }
}

TEST_F(SpecFunctionTest, ReplaceAndRemoveOutputFiles) {
  add_input_file("a.c", nullptr);
  add_input_file("b.c", nullptr);
  add_input_file("c.c", nullptr);
  // One slot for each of the three inputs, then a null. The same name appears twice to show that
  // each match is changed, and the null between them must be passed over.
  const char *outputs[] = {"a.o", nullptr, "a.o", nullptr};
  output_files = outputs;
  EXPECT_EQ(command_of("p %:replace-outfile(a.o new.o)"), (words{"p"}));
  EXPECT_STREQ(outputs[0], "new.o");
  EXPECT_EQ(outputs[1], nullptr);
  EXPECT_STREQ(outputs[2], "new.o");
  // Removing a file clears its slot, so the %o that follows in the same run finds no output left
  // to insert. The functions themselves add no words to the command.
  EXPECT_EQ(command_of("p %:remove-outfile(new.o) %o"), (words{"p"}));
  EXPECT_EQ(outputs[0], nullptr);
  EXPECT_EQ(outputs[2], nullptr);
  // The array is local to this test, so the global pointer must not go on referring to it.
  output_files = nullptr;

  // A wrong number of arguments is an internal error for both functions: replace-outfile with one
  // name and remove-outfile with none.
  child_outcome outcome = in_child([&] { run_spec_string("p %:replace-outfile(a.o)"); });
  EXPECT_EQ(outcome.status, 4);
  outcome = in_child([&] { run_spec_string("p %:remove-outfile()"); });
  EXPECT_EQ(outcome.status, 4);
}

// Components compare as numbers, not as text, so 10.10 is above 10.9 and 9 is below 10.2. A
// version that is a prefix of the other is the lower one: 1.2 comes before 1.2.1.
TEST_F(SpecFunctionTest, CompareVersionStrings) {
  struct {
    const char *a;
    const char *b;
    int sign;
  } cases[] = {
      {"10.2", "10.2", 0}, {"10.3", "10.2", 1}, {"9", "10.2", -1},   {"10.10", "10.9", 1},
      {"0", "0.1", -1},    {"1.2", "1.2.1", -1}, {"12", "4.0.1", 1}, {"0", "0", 0},
  };
  for (const auto &c : cases) {
    int result = compare_version_strings(c.a, c.b);
    // Only the sign of the result is tested, so it is reduced to -1, 0 or 1: a result of 7, say,
    // gives 1 - 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
  }
  // Rejected are empty components, leading zeros, letters, blanks and signs. "0" alone is a valid
  // component, but "01" and the "02" of "1.02" are not.
  for (const char *bad : {"1.02", "", "1.", ".1", "1..2", "a", "1.2a", "01", "1 2", "-1"}) {
    child_outcome outcome = in_child([&] { compare_version_strings("1", bad); });
    EXPECT_EQ(outcome.status, 1) << bad;
    EXPECT_EQ(outcome.err, fatal_text("invalid version number '" + std::string(bad) + "'")) << bad;
  }
}

TEST_F(SpecFunctionTest, VersionCompare) {
  const char *ge = "p %:version-compare(>= 10.2 mfoo= -bar)";
  const char *lt = "p %:version-compare(< 10.2 mfoo= -bar)";
  // Before a switch is added, ">=" fails and "<" holds: a missing switch behaves like a version
  // below the bound.
  EXPECT_EQ(line_of(ge), "p");
  EXPECT_EQ(line_of(lt), "p -bar");
  add_switch("mfoo=10.3");
  EXPECT_EQ(line_of(ge), "p -bar");
  EXPECT_EQ(line_of(lt), "p");
  clear_switch_table();
  // As text "9" would sort after "10.2"; as a version it is lower, so the two operators swap their
  // answers.
  add_switch("mfoo=9");
  EXPECT_EQ(line_of(ge), "p");
  EXPECT_EQ(line_of(lt), "p -bar");
  // The last live switch counts.
  add_switch("mfoo=11");
  EXPECT_EQ(line_of(ge), "p -bar");
}

// With bound 1, "!<" holds from 1 upwards and "!>" below it, and both also hold without the
// switch. The two-bound operators take the range from 1 up to but not including 2: "><" holds for
// 1 and not for 2, while "<>" holds outside the range or when the switch is missing.
TEST_F(SpecFunctionTest, VersionCompareOperators) {
  struct {
    const char *op;
    const char *value;  // null: no switch
    bool holds;
  } cases[] = {
      {"!<", "1.5", true},   {"!<", "0.9", false}, {"!<", nullptr, true},
      {"!>", "0.9", true},   {"!>", "1.5", false}, {"!>", nullptr, true},
      {"><", "1.5", true},   {"><", "1", true},    {"><", "2", false},
      {"><", "0.9", false},  {"><", nullptr, false}, {"<>", "1.5", false},
      {"<>", "0.9", true},   {"<>", "2.1", true},  {"<>", nullptr, true},
      {">=xyz", "1", true},  // only two characters are read
  };
  for (const auto &c : cases) {
    clear_switch_table();
    if (c.value) add_switch((std::string("mv=") + c.value).c_str());
    // The range operators need a second version, so their calls read "(>< 1 2 mv= yes)" with five
    // arguments, where the others have four.
    bool two = std::string(c.op) == "><" || std::string(c.op) == "<>";
    std::string spec = std::string("p %:version-compare(") + c.op + " 1 " + (two ? "2 " : "") + "mv= yes)";
    EXPECT_EQ(line_of(spec), c.holds ? "p yes" : "p") << spec << " " << (c.value ? c.value : "-");
  }
}

TEST_F(SpecFunctionTest, VersionCompareErrors) {
  add_switch("mv=1.02");
  // The rows with unknown operators ask for mx=, which no switch matches, so the bad value of mv=
  // plays no part in them. For "><" four arguments are one short, yet the message reported is the
  // one about too many.
  expect_fatal_specs({
      {"p %:version-compare(>= 1)", "too few arguments to %:version-compare"},
      {"p %:version-compare(>= 1 2 mv= x)", "too many arguments to %:version-compare"},
      {"p %:version-compare(>< 1 mv= x)", "too many arguments to %:version-compare"},
      {"p %:version-compare(== 1 mx= x)", "unknown operator '==' in %:version-compare"},
      {"p %:version-compare(<x 1 mx= x)", "unknown operator '<x' in %:version-compare"},
      {"p %:version-compare(>= 1 mv= x)", "invalid version number '1.02'"},
  });
  // The operator comes from a %" escape here, and the run ends as an internal error rather than
  // with the unknown-operator message.
  child_outcome outcome = in_child([&] { run_spec_string("p %:version-compare(%\" 1 mv= x)"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, IncludeReadsASpecFile) {
  std::string file = dir.write("extra.spec", "*extra_opts:\n-fextra\n");
  // The call adds no word, but the spec it reads is already defined when %(extra_opts) is reached
  // later in the same text.
  EXPECT_EQ(command_of(("p %:include(" + file + ")%(extra_opts)").c_str()), (words{"p", "-fextra"}));
  spec_entry *entry = lookup_spec("extra_opts", 10);
  ASSERT_NE(entry, nullptr);
  // Specs that come in through this function are not marked as the user's own.
  EXPECT_FALSE(entry->user_defined);

  // A relative name is looked for along the start-file list.
  dir.write("more.spec", "*more_opts:\n-fmore\n");
  add_search_prefix(&startfile_prefixes, (dir.path() + "/").c_str(), nullptr, 1, 0, 0);
  EXPECT_EQ(command_of("p %:include(more.spec)%(more_opts)"), (words{"p", "-fmore"}));

  // The message gives the name as it was written, not a path made from one of the searched
  // directories.
  expect_fatal_specs({{"p %:include(nowhere.spec)", "cannot read spec file 'nowhere.spec': No such file or directory"}});
  child_outcome outcome = in_child([&] { run_spec_string("p %:include(a b)"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, FindFile) {
  std::string file = dir.write("crtx.o", "");
  make_dir("lib");
  std::string in_lib = dir.write("lib/libq.a", "");
  add_search_prefix(&startfile_prefixes, (dir.path() + "/lib/").c_str(), nullptr, 1, 0, 0);
  // An absolute name comes back as it is, a name found along the start-file list becomes its full
  // path, and a name that is not found is returned unchanged instead of being dropped.
  EXPECT_EQ(command_of(("p %:find-file(" + file + ")").c_str()), (words{"p", file}));
  EXPECT_EQ(command_of("p %:find-file(libq.a)"), (words{"p", in_lib}));
  EXPECT_EQ(command_of("p %:find-file(libnone.a)"), (words{"p", "libnone.a"}));
  // A call inside an argument in progress continues that argument.
  EXPECT_EQ(command_of("p -x%:find-file(libq.a)"), (words{"p", "-x" + in_lib}));
  child_outcome outcome = in_child([&] { run_spec_string("p %:find-file()"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, FindPlugindir) {
  // Run before the search prefix is added, so nothing is found and the plain name "plugin" is
  // used. Once the prefix is there, the same call gives the full path.
  EXPECT_EQ(command_of("p %:find-plugindir()"), (words{"p", "-iplugindir=plugin"}));
  std::string plugin = make_dir("plugin");
  add_search_prefix(&startfile_prefixes, (dir.path() + "/").c_str(), nullptr, 1, 0, 0);
  EXPECT_EQ(command_of("p %:find-plugindir()"), (words{"p", "-iplugindir=" + plugin}));
  child_outcome outcome = in_child([&] { run_spec_string("p %:find-plugindir(x)"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(SpecFunctionTest, FortranPreincludeFile) {
  std::string search = make_dir("search");
  std::string in_dir = dir.write("search/math.f90", "");
  std::string absolute = dir.write("abs.f90", "");
  // The arguments are the option, the file name and a directory, which is passed with its trailing
  // slash. The option and the path found join into one word. An absolute file name needs no
  // search, and a file that is not found gives no word at all, in contrast to find-file.
  EXPECT_EQ(command_of(("p %:fortran-preinclude-file(-fpre= math.f90 " + search + "/)").c_str()),
            (words{"p", "-fpre=" + in_dir}));
  EXPECT_EQ(command_of(("p %:fortran-preinclude-file(-fpre= " + absolute + " /nonexistent/)").c_str()),
            (words{"p", "-fpre=" + absolute}));
  EXPECT_EQ(command_of("p %:fortran-preinclude-file(-fpre= math.f90 /nonexistent/)"), (words{"p"}));
  // The include list comes before DIR.
  std::string include = make_dir("include");
  std::string in_include = dir.write("include/math.f90", "");
  // Both directories now hold math.f90, so the result shows which one is searched first.
  add_search_prefix(&include_prefixes, (include + "/").c_str(), nullptr, 1, 0, 0);
  EXPECT_EQ(command_of(("p %:fortran-preinclude-file(-fpre= math.f90 " + search + "/)").c_str()),
            (words{"p", "-fpre=" + in_include}));
  // Without the directory argument the result is empty, although the include list would find the
  // file.
  EXPECT_EQ(command_of("p %:fortran-preinclude-file(-fpre= math.f90)"), (words{"p"}));
}

TEST_F(SpecFunctionTest, PrintAsmHeader) {
  // The text goes straight to standard output while the command gains no word, so the two are
  // checked separately.
  std::string out = capture_stdout([&] { EXPECT_EQ(command_of("p %:print-asm-header()"), (words{"p"})); });
  EXPECT_EQ(out,
            "Assembler options\n=================\n\n"
            "Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n\n");
}

TEST_F(SpecFunctionTest, NumberTests) {
  global_opts.debug_info_level = 2;
  global_opts.dwarf_version = 4;
  // The comparisons are strict: level 2 is above 1 but not above 2, and version 4 is above 3 but
  // not above 4. A negative bound is accepted.
  EXPECT_EQ(line_of("p %{%:debug-level-gt(1):a} %{%:debug-level-gt(2):b} %{%:dwarf-version-gt(3):c} "
                    "%{%:dwarf-version-gt(4):d} %{%:debug-level-gt(-1):e}"),
            "p a c e");
  expect_fatal_specs({
      {"p %:debug-level-gt()", "wrong number of arguments to %:debug-level-gt"},
      {"p %:debug-level-gt(1 2)", "wrong number of arguments to %:debug-level-gt"},
      {"p %:dwarf-version-gt()", "wrong number of arguments to %:dwarf-version-gt"},
  });
  // A wrong argument count is an ordinary fatal error, but an argument that is not a number is an
  // internal one.
  child_outcome outcome = in_child([&] { run_spec_string("p %:debug-level-gt(x)"); });
  EXPECT_EQ(outcome.status, 4);
}

// ---- Dump names ----

struct dumps_case {
  const char *input;
  const char *dump_dir;
  const char *dump_base;
  const char *dump_base_ext;
  const char *out_base;
  // How much of out_base counts as the base; 0 means no length was recorded.
  int out_base_length;
  // Copied to compare_debug_mode; -1 selects the second compilation, whose names get ".gk" before
  // the extension.
  int compare_debug;
  const char *call;
  // The words after the leading "p", which the loop adds.
  words expected;
};

TEST_F(SpecFunctionTest, Dumps) {
  dumps_case cases[] = {
      {"dir/x.cc", nullptr, nullptr, nullptr, nullptr, 0, 0, "%:dumps()",
       {"-dumpbase", "x.cc", "-dumpbase-ext", ".cc"}},
      {"x", nullptr, nullptr, nullptr, nullptr, 0, 0, "%:dumps()", {"-dumpbase", "x"}},
      {"x.cc", "out/", nullptr, nullptr, nullptr, 0, 0, "%:dumps()",
       {"-dumpdir", "out/", "-dumpbase", "x.cc", "-dumpbase-ext", ".cc"}},
      {"x y.cc", "my dir/", nullptr, nullptr, nullptr, 0, 0, "%:dumps()",
       {"-dumpdir", "my dir/", "-dumpbase", "x y.cc", "-dumpbase-ext", ".cc"}},
      // The second compilation marks its names.
      {"x.cc", nullptr, nullptr, nullptr, nullptr, 0, -1, "%:dumps()",
       {"-dumpbase", "x.gk.cc", "-dumpbase-ext", ".cc"}},
      // The argument replaces the input's suffix.
      {"x.cc", nullptr, nullptr, nullptr, nullptr, 0, 0, "%:dumps(.i)",
       {"-dumpbase", "x.i", "-dumpbase-ext", ".i"}},
      // -dumpbase (with its extension) is used as it is.
      {"x.cc", nullptr, "foo.c", ".c", "foo", 3, 0, "%:dumps(.i)",
       {"-dumpbase", "foo.c", "-dumpbase-ext", ".c"}},
      {"x.cc", nullptr, "foo.c", ".c", "foo", 3, -1, "%:dumps()",
       {"-dumpbase", "foo.gk.c", "-dumpbase-ext", ".c"}},
      {"x.cc", nullptr, "foo", nullptr, "foo", 3, 0, "%:dumps(.i)", {"-dumpbase", "foo"}},
      // The output base gets the extension.
      {"x.cc", nullptr, nullptr, nullptr, "prog", 4, 0, "%:dumps()",
       {"-dumpbase", "prog.cc", "-dumpbase-ext", ".cc"}},
      // An output base without a recorded length is not used (as for %b).
      {"x.cc", nullptr, nullptr, nullptr, "prog", 0, 0, "%:dumps()",
       {"-dumpbase", "x.cc", "-dumpbase-ext", ".cc"}},
  };
  for (const dumps_case &c : cases) {
    // The base loses the directory of the input: "dir/x.cc" gives "x.cc" with the extension ".cc".
    set_current_input(c.input);
    dump_dir = c.dump_dir ? strdup(c.dump_dir) : nullptr;
    dump_base = c.dump_base ? strdup(c.dump_base) : nullptr;
    dump_base_ext = c.dump_base_ext ? strdup(c.dump_base_ext) : nullptr;
    out_base = c.out_base ? strdup(c.out_base) : nullptr;
    out_base_length = c.out_base_length;
    compare_debug_mode = c.compare_debug;
    words expected = c.expected;
    expected.insert(expected.begin(), "p");
    EXPECT_EQ(command_of((std::string("p ") + c.call).c_str()), expected) << c.input << " " << c.call;
    // Keeps one row's names out of the next. After the last row it also leaves no current input,
    // which the checks for a missing input file below depend on.
    reset_shared_driver_state();
  }
  expect_fatal_specs({{"p %:dumps(a b)", "too many arguments for %:dumps"}});
  // Without a current input (a spec run before any input) the input would
  // give the extension or the base.
  expect_fatal_specs({{"p %:dumps()", "%:dumps used without an input file"},
                      {"p %:dumps(.i)", "%:dumps used without an input file"}});
  // A -dumpbase gives both: no input is needed.
  dump_base = strdup("b.c");
  out_base_length = 3;
  EXPECT_EQ(command_of("p %:dumps()"), (words{"p", "-dumpbase", "b.c"}));
  reset_shared_driver_state();
}

TEST_F(SpecFunctionTest, TheBuiltInPreprocessorOptionsNameTheDumps) {
  init_builtin_specs();
  set_current_input("src/x.cc");
  // The switch alone adds no -dumpdir to the result: the global dump_dir is not set in this test,
  // and the base name comes from the current input without "src/".
  add_switch("dumpdir", {"d/"});
  EXPECT_EQ(command_of("p %(cpp_debug_options)"), (words{"p", "-dumpbase", "x.cc", "-dumpbase-ext", ".cc"}));
}

// ---- -fcompare-debug ----

class CompareDebugTest : public SpecFunctionTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so that nothing it does can undo the current input set after it.
    // The dump names expected below, such as "x.cc.gkd", derive from this input.
    SpecFunctionTest::SetUp();
    set_current_input("x.cc");
  }

  // The seed is random, so only its form can be checked. A bare "0" is allowed because the "#"
  // flag of printf writes no "0x" prefix for zero.
  static bool is_seed_option(const std::string &word) {
    return std::regex_match(word, std::regex("-frandom-seed=(0x[0-9a-f]+|0)"));
  }
};

TEST_F(CompareDebugTest, DumpOptionOutsideCompareDebug) {
  EXPECT_EQ(command_of("p %:compare-debug-dump-opt()"), (words{"p"}));
  // Outside -fcompare-debug an explicit dump name needs no extra option, as the switch already
  // says where the dump goes.
  add_switch("fdump-final-insns=f.dump");
  EXPECT_EQ(command_of("p %:compare-debug-dump-opt()"), (words{"p"}));
  clear_switch_table();
  // "." names the dump after the output, and the first compilation gets a
  // random seed.
  add_switch("fdump-final-insns=.");
  words command = command_of("p %:compare-debug-dump-opt()");
  ASSERT_EQ(command.size(), 3u);
  EXPECT_TRUE(is_seed_option(command[1])) << command[1];
  EXPECT_EQ(command[2], "-fdump-final-insns=x.cc.gkd");
  EXPECT_STREQ(compare_debug_dump_names[0], "x.cc.gkd");
  EXPECT_EQ(compare_debug_dump_names[1], nullptr);
  // A seed of the user's own wins.
  add_switch("frandom-seed=7");
  EXPECT_EQ(command_of("p %:compare-debug-dump-opt()"), (words{"p", "-fdump-final-insns=x.cc.gkd"}));
}

// The two runs simulate the two compilations in order, and the second depends on the seed and dump
// name kept by the first. Each pass records its name in its own slot: 0 for the first, 1 for the
// second.
TEST_F(CompareDebugTest, BothPassesShareTheSeed) {
  compare_debug_mode = 1;
  words first = command_of("p %:compare-debug-dump-opt()");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(is_seed_option(first[1])) << first[1];
  ASSERT_NE(compare_debug_dump_names[0], nullptr);
  std::string first_dump = compare_debug_dump_names[0];
  EXPECT_EQ(first[2], "-fdump-final-insns=" + first_dump);
  // Without a name from the user or -save-temps the dump is a temporary file, so its name can only
  // be matched by pattern.
  EXPECT_TRUE(std::regex_match(first_dump, std::regex(".*/cc[^/]*\\.gkd"))) << first_dump;

  compare_debug_mode = -1;
  words second = command_of("p %:compare-debug-dump-opt()");
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[1], first[1]);
  ASSERT_NE(compare_debug_dump_names[1], nullptr);
  std::string second_dump = compare_debug_dump_names[1];
  EXPECT_NE(second_dump, first_dump);
  EXPECT_TRUE(std::regex_match(second_dump, std::regex(".*/cc[^/]*\\.gk\\.gkd"))) << second_dump;
  EXPECT_EQ(second[2], "-fdump-final-insns=" + second_dump);
  // The second pass must leave the first name in place, as the two dumps are a pair.
  EXPECT_STREQ(compare_debug_dump_names[0], first_dump.c_str());
  // The seed was used up by the second compilation.
  EXPECT_EQ(command_of("p %:compare-debug-dump-opt()"), (words{"p", second[2]}));
}

TEST_F(CompareDebugTest, DumpNamesUnderSaveTemps) {
  compare_debug_mode = 1;
  add_switch("save-temps");
  words command = command_of("p %:compare-debug-dump-opt()");
  ASSERT_EQ(command.size(), 3u);
  // With -save-temps the dump is named after the input instead of being a temporary file.
  EXPECT_EQ(command[2], "-fdump-final-insns=x.cc.gkd");
  // A name of the user's own is recorded, with no dump option added.
  clear_switch_table();
  add_switch("fdump-final-insns=my dump");
  command = command_of("p %:compare-debug-dump-opt()");
  ASSERT_EQ(command.size(), 2u);
  EXPECT_TRUE(is_seed_option(command[1]));
  EXPECT_STREQ(compare_debug_dump_names[0], "my dump");
  expect_fatal_specs({{"p %:compare-debug-dump-opt(x)", "too many arguments to %:compare-debug-dump-opt"}});
}

TEST_F(CompareDebugTest, SelfOptionsOfTheSecondPass) {
  compare_debug_switch = "-gtoggle";
  // The order matters: the checks below find these three switches at indexes 0, 1 and 2 of the
  // table.
  add_switch("o", {"x.o"});
  add_switch("MD");
  add_switch("O2");
  // Modes 0 and 1 must leave the command alone; only the second compilation, mode -1, gets extra
  // options.
  EXPECT_EQ(command_of("p %:compare-debug-self-opt()"), (words{"p"}));
  compare_debug_mode = 1;
  EXPECT_EQ(command_of("p %:compare-debug-self-opt()"), (words{"p"}));
  compare_debug_mode = -1;
  // The recorded argument, not a second -fcompare-debug= option.
  words command = command_of("p %:compare-debug-self-opt()");
  EXPECT_EQ(command, (words{"p", "-w", "-S", "-o", "/dev/null", "-fcompare-debug-second", "-gtoggle"}));
  // The options that write files, -o and -MD, are ignored for the second pass, which sends its
  // output to /dev/null. -O2 affects the code and stays live.
  EXPECT_TRUE(switch_table[0].live & SWITCH_IGNORE);
  EXPECT_TRUE(switch_table[1].live & SWITCH_IGNORE);
  EXPECT_FALSE(switch_table[2].live & SWITCH_IGNORE);

  compare_debug_switch = "-O1";
  // With this switch already given, the function does not add it a second time.
  add_switch("fcompare-debug-second");
  command = command_of("p %:compare-debug-self-opt()");
  EXPECT_EQ(command, (words{"p", "-w", "-S", "-o", "/dev/null", "-O1"}));
  expect_fatal_specs({{"p %:compare-debug-self-opt(x)", "too many arguments to %:compare-debug-self-opt"}});
}

TEST_F(SpecFunctionTest, ResultsThatAreArgumentsOutliveTheCall) {
  // A long argument spreads the words over several obstack chunks; the ARM
  // functions return one of them, which is interpreted after the call.
  std::string long_name(20000, 'a');
  add_switch(("mcpu=" + long_name).c_str());
  // The second name differs from the first by its final "b", so a result taken from the wrong call
  // or from reused memory would show up.
  std::string spec = "p -mcpu=%:rewrite_mcpu(x %{mcpu=*:%*}) %:rewrite_march(y " + long_name + "b)";
  EXPECT_EQ(command_of(spec.c_str()), (words{"p", "-mcpu=" + long_name, long_name + "b"}));
}

}  // namespace
