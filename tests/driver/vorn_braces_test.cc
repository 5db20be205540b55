// Braced conditionals, switch liveness and the validation walk.
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

class BracesTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    set_current_input("f.s");
  }

  // The switches of a command line given as words without their '-' ("o
  // out" gives the switch "o" with the argument "out").
  void switches(std::vector<std::vector<const char *>> list) {
    for (auto &sw : list) {
      const char *text = sw[0];
      sw.erase(sw.begin());
      add_switch(text, sw);
    }
  }
};

struct brace_case {
  std::vector<std::vector<const char *>> switches;
  const char *spec;
  words expected;
};

TEST_F(BracesTest, Conditionals) {
  const brace_case cases[] = {
      {{}, "p %{!c:X}", {"p", "X"}},
      {{{"c"}}, "p %{!c:X}", {"p"}},
      {{{"S"}}, "p %{c|S:X}", {"p", "X"}},
      {{{"c"}, {"S"}}, "p %{c|S:X}", {"p", "X"}},
      {{{"b"}}, "p %{a:X;b:Y;:Z}", {"p", "Y"}},
      {{{"a"}, {"b"}}, "p %{a:X;b:Y;:Z}", {"p", "X"}},
      {{}, "p %{a:X;b:Y;:Z}", {"p", "Z"}},
      {{}, "p %{.s:X} %{.S:Y}", {"p", "X"}},
      {{{"O2"}, {"O0"}}, "p %{O2:X} %{O0:Y}", {"p", "Y"}},
      {{{"fno-foo"}, {"ffoo"}}, "p %{fno-foo:X} %{ffoo:Y}", {"p", "Y"}},
      {{{"ffoo"}, {"fno-foo"}}, "p %{fno-foo:X} %{ffoo:Y}", {"p", "X"}},
      {{{"ffoo"}, {"fno-foo"}}, "p %{f*}", {"p", "-ffoo", "-fno-foo"}},
      {{{"O2"}, {"O0"}}, "p %{O*}", {"p", "-O2", "-O0"}},
      {{{"O2"}, {"O0"}}, "p %{O2:X} %{O*}", {"p", "-O0"}},
      {{{"DA"}, {"DB"}}, "p %{D*:-D%*}", {"p", "-DA", "-DB"}},
      {{{"D", "B"}}, "p %{D*:-D%*}", {"p", "-D", "B"}},
      {{{"D", "NAME"}}, "p %{DNAME:yes} %{DNA*:prefix}", {"p", "yes", "prefix"}},
      {{{"v"}, {"I", "a"}, {"v"}, {"Ib"}}, "p %{v&I*}", {"p", "-v", "-I", "a", "-v", "-Ib"}},
      {{{"I", "a"}, {"D", "X"}, {"Ib"}}, "p %{I*&D*}", {"p", "-I", "a", "-D", "X", "-Ib"}},
      {{{"o", "x.o"}}, "p %{o*}", {"p", "-o", "x.o"}},
      {{{"c"}}, "p %{c:-a -b %{c:nested}}", {"p", "-a", "-b", "nested"}},
      {{{"g2"}}, "p %{g*:%{g2:two}}", {"p", "two"}},
      {{{"pipe"}}, "p %{ pipe : with blanks }", {"p", "with", "blanks"}},
      {{{"a=b"}}, "p %{a\\=b:esc}", {"p", "esc"}},
      {{{"x"}}, "p %{!x|y:one;!z:two}", {"p", "two"}},
      {{}, "p %{%:gt(3 2):gt} %{%:gt(2 3):no} %{!%:gt(2 3):not}", {"p", "gt", "not"}},
  };
  for (const brace_case &c : cases) {
    reset_driver_core();
    set_current_input("f.s");
    switches(c.switches);
    EXPECT_EQ(command_of(c.spec), c.expected) << c.spec;
  }
}

TEST_F(BracesTest, AConstructMetAgainIsInterpretedAgain) {
  // The same text at the same place, run with other switches, then
  // changed in place: each run gives what that text and those switches give.
  char spec[] = "p %{a:X;b:Y;:Z} %{c:%{d:nested};:none} %{I*&D*}";
  EXPECT_EQ(command_of(spec), (words{"p", "Z", "none"}));
  EXPECT_EQ(command_of(spec), (words{"p", "Z", "none"}));
  switches({{"b"}, {"c"}, {"d"}, {"I", "x"}, {"Dy"}});
  EXPECT_EQ(command_of(spec), (words{"p", "Y", "nested", "-I", "x", "-Dy"}));
  spec[4] = 'b';  // "%{b:X;b:Y;:Z}"
  EXPECT_EQ(command_of(spec), (words{"p", "X", "nested", "-I", "x", "-Dy"}));
  spec[6] = 'W';  // "%{b:W;b:Y;:Z}"
  EXPECT_EQ(command_of(spec), (words{"p", "W", "nested", "-I", "x", "-Dy"}));
}

TEST_F(BracesTest, LanguageAtomsReadTheCurrentCompilerRow) {
  compiler_entry row = {"@c++", "", nullptr, 0, 0};
  input_compiler = &row;
  EXPECT_EQ(command_of("p %{,c++:cxx} %{,c:c}"), (words{"p", "cxx"}));
}

TEST_F(BracesTest, LaterAlternativesAreNotEvaluated) {
  // The function of the second alternative would end the run.
  EXPECT_EQ(command_of("p %{!a:first;%:gt(x y):second}"), (words{"p", "first"}));
}

TEST_F(BracesTest, IgnoredSwitchesAreNeitherEmittedNorGivenUnlessCachedLive) {
  switches({{"S"}, {"T"}});
  EXPECT_EQ(command_of("p %<S %{S} %{S:X}"), (words{"p"}));
  // T's liveness was cached before the %<, so it still counts as given.
  EXPECT_EQ(command_of("p %{T:yes} %<T %{T} %{T:again}"), (words{"p", "yes", "again"}));
}

TEST_F(BracesTest, SubstitutionSuffixIsClearedAfterEachStarRun) {
  switches({{"MF", "a.d"}, {"MT", "b"}});
  EXPECT_EQ(command_of("p %{M*:%.x -M%*}"), (words{"p", "-MF", "a.x", "-MT", "b.x"}));
  EXPECT_EQ(substitution_suffix, nullptr);
}

TEST_F(BracesTest, SyntaxErrorsAreFatal) {
  expect_fatal_specs({
      {"%{a&b:X}", "braced spec 'a&b:X}' is invalid at ':'"},
      {"%{:X}", "braced spec ':X}' is invalid at ':'"},
      {"%{.s*:X}", "braced spec '.s*:X}' is invalid at ':'"},
      {"%{a:X;:Y;b:Z}", "braced spec 'a:X;:Y;b:Z}' is invalid at ';'"},
      {"%{a;X}", "braced spec 'a;X}' is invalid at ';'"},
      {"%{a|b}", "braced spec 'a|b}' is invalid at '}'"},
      {"%{!a}", "braced spec '!a}' is invalid at '}'"},
      {"%{a:X", "braced spec body 'X' is invalid"},
      {"%{a:%{b:X}", "braced spec body '%{b:X}' is invalid"},
      {"%{a:-x%*}", "braced spec body '-x%*' is invalid"},
      {"%{a\\", "braced spec 'a\\' ends in escape"},
      {"%{a|;:X}", "braced spec 'a|;:X}' is invalid at ';'"},
  });
}

TEST_F(BracesTest, FailingBodyAbandonsTheSpec) {
  switches({{"a"}});
  EXPECT_EQ(run_spec_string("p %{a:%ebad} after"), -1);
  EXPECT_EQ(diagnostics(), "vorn++: error: bad\n");
}

TEST_F(BracesTest, LivenessRulesAndValidation) {
  switches({{"O1"}, {"Wno-x"}, {"Wx"}, {"mfoo"}, {"mno-foo"}, {"O2"}});
  switch_table[3].known = 0;
  EXPECT_FALSE(switch_is_live(0, -1));
  EXPECT_TRUE(switch_table[0].validated);  // dead -O switches are accepted
  EXPECT_FALSE(switch_is_live(1, -1));
  EXPECT_TRUE(switch_table[1].validated);
  EXPECT_TRUE(switch_is_live(2, -1));
  EXPECT_FALSE(switch_is_live(3, -1));
  EXPECT_FALSE(switch_table[3].validated);  // an unknown dead switch needs a spec
  EXPECT_TRUE(switch_is_live(5, -1));
  EXPECT_EQ(switch_table[0].live, static_cast<uint32_t>(SWITCH_DEAD));
  EXPECT_EQ(switch_table[2].live, static_cast<uint32_t>(SWITCH_LIVE));
  // A one-letter prefix asks nothing and caches nothing.
  EXPECT_TRUE(switch_is_live(4, 1));
  EXPECT_EQ(switch_table[4].live, 0u);
}

TEST_F(BracesTest, ValidationWalk) {
  switches({{"a"}, {"bee"}, {"c1"}, {"c2"}, {"d"}, {"e"}, {"f"}, {"unk"}, {"z"}});
  switch_table[7].known = 0;
  validate_spec_switches("%{a} %<bee %{c*:%{d|!e:x};f:y} %W{unk} %{.s:z} %{%:gt(1 0):q}", false);
  const bool expected[] = {true, true, true, true, true, true, true, false, false};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<bool>(switch_table[i].validated), expected[i]) << switch_table[i].text;
  validate_spec_switches("%@{unk}", true);
  EXPECT_TRUE(switch_table[7].validated);
}

// The validation of the whole run gathers the names first and looks each
// switch up afterwards: it must accept exactly what walking each spec
// against every switch accepts.  A user's spec validates unknown switches
// too; a starred atom makes the later atoms of its construct prefixes.
TEST_F(BracesTest, ValidationOfAllSpecsAgreesWithTheWalkOfEach) {
  const char *builtin = "%{a} %<bee %{c*:%{d|!e:x};f:y} %W{unk} %{.s:z} %{%:gt(1 0):q} %{gg*|h:w}";
  const char *user = "%{uexact} %{upre*} %{v*&w} %<xx";
  const std::vector<const char *> texts = {"a",  "ab",   "bee",    "be",   "c",     "c1",   "d",    "dd", "e",
                                           "f",  "unk",  "z",     "gg",   "gg1",   "h",    "hh",   "uexact",
                                           "uexactly", "upre", "upretty", "v",  "vv",   "w",    "wide", "xx",
                                           "xxx", "q", "s"};
  auto fill = [&] {
    for (const char *t : texts) add_switch(t);
    // Every other switch unknown.
    for (int i = 0; i < switch_count; i += 2) switch_table[i].known = 0;
  };
  define_spec("vorn_test_builtin", builtin, false);
  define_spec("vorn_test_user", user, true);
  fill();
  // Every spec the run validates against, each walked on its own.
  init_compiler_table();
  for (int i = 0; i < compiler_count; ++i) validate_spec_switches(compiler_table[i].spec, false);
  for (spec_entry *entry = spec_list; entry; entry = entry->next)
    validate_spec_switches(*entry->value_slot, entry->user_defined);
  validate_spec_switches(link_command_spec, false);
  std::vector<bool> walked;
  for (int i = 0; i < switch_count; ++i) walked.push_back(switch_table[i].validated);
  reset_shared_driver_state();

  fill();
  validate_all_switches();
  for (int i = 0; i < switch_count; ++i)
    EXPECT_EQ(static_cast<bool>(switch_table[i].validated), walked[i]) << switch_table[i].text;
  // The cases that matter are there: an unknown switch named by a user's
  // prefix, and one that only a built-in spec names.
  EXPECT_TRUE(walked[18]) << "upre, unknown";
  EXPECT_FALSE(walked[10]) << "unk, unknown";
}

TEST_F(BracesTest, ValidationOfEveryBuiltinSpec) {
  switches({{"frobnicate"}, {"shared"}, {"nostdlib"}, {"fPIC"}, {"mcpu=cortex-a9"}});
  switch_table[0].known = 0;
  init_builtin_specs();
  validate_all_switches();
  EXPECT_FALSE(switch_table[0].validated);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(switch_table[i].validated) << switch_table[i].text;
}

}  // namespace
