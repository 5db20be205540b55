// Braced conditionals.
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
      // Only a question whether a switch is given reads "-D X" as "DX": an
      // ordered set, a "%<" and a body with "%*" take the switch's text.
      {{{"D", "X"}, {"DX"}, {"U", "Y"}}, "p %{DX&UY} %{DX:a} %{UY:b} %{UY*:c}", {"p", "-DX", "a", "b", "c"}},
      {{{"D", "X"}, {"DX"}}, "p %<DX %{D*}", {"p", "-D", "X"}},
      {{{"D", "X"}, {"DX"}}, "p %{DX*:[%*]} %{D*:[%*]}", {"p", "[]", "[]", "X", "[X]"}},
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

TEST_F(BracesTest, SwitchesAddedAfterALookUpAreFound) {
  // Each use of the switches finds those added since the last one.
  switches({{"Ia"}, {"Wx"}});
  EXPECT_EQ(command_of("p %{Ib&Ia} %{Ib:b}"), (words{"p", "-Ia"}));
  switches({{"Ib"}, {"Wy"}, {"Ia"}});
  EXPECT_EQ(command_of("p %{Ib&Ia} %{Ib:b} %{W*:[%*]}"),
            (words{"p", "-Ia", "-Ib", "-Ia", "b", "[x]", "[y]"}));
  switches({{"Ic"}});
  EXPECT_EQ(command_of("p %<Ia %{I*}"), (words{"p", "-Ib", "-Ic"}));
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

}  // namespace
