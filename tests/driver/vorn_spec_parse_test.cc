// Spec texts parsed once into pieces and run from them: a text run again
// gives what its first run gave, also when the text changed in place (it is
// found by its content), when an escape reads differently under other
// options, and when the switches changed in between; a syntax error is
// reported where the run reaches it.
#include <cstring>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

class SpecParseTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    set_current_input("dir/x.cc");
  }

  // The commands of SPEC run three times (parsed on the first): all three
  // alike, which is returned.
  std::vector<words> commands_thrice(const char *spec) {
    std::vector<words> first = commands_of(spec);
    EXPECT_EQ(commands_of(spec), first) << spec;
    EXPECT_EQ(commands_of(spec), first) << spec;
    return first;
  }
};

struct piece_case {
  const char *spec;
  std::vector<words> expected;
};

TEST_F(SpecParseTest, PiecesGiveWhatTheTextGives) {
  define_spec("part", "mid %{v:verbose} ", false);
  const piece_case cases[] = {
      {"prog  a\t\tb   c", {{"prog", "a", "b", "c"}}},
      {"prog a\\ b \\%x", {{"prog", "a b", "%x"}}},
      {"one\ntwo  x\n\nthree", {{"one"}, {"two", "x"}, {"three"}}},
      {"prog pre%(part)post %(part)", {{"prog", "premid", "post", "mid"}}},
      {"prog %{!c:X%{!S:Y}} %{c:no} Z%{!o*:W}", {{"prog", "XY", "ZW"}}},
      {"prog %%%{!c:a|b}", {{"prog", "%a", "|b"}}},
      {"prog %b.o %{!c:%B}", {{"prog", "x.o", "x.cc"}}},
      {"prog %:gt(3 2)x %{%:gt(2 3):no;:yes}", {{"prog", "x", "yes"}}},
  };
  for (const piece_case &c : cases) {
    std::string text = c.spec;  // a place of the test's own
    EXPECT_EQ(commands_thrice(text.c_str()), c.expected) << c.spec;
  }
}

TEST_F(SpecParseTest, PiecesFollowTheSwitches) {
  char spec[] = "p %{f*:F} %{!g:G} %{O2&f*} %{c:%{!fa:nofa;:fa}}";
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"p", "G"}}));
  add_switch("fa");
  add_switch("O2");
  add_switch("c");
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"p", "F", "G", "-fa", "-O2", "fa"}}));
  add_switch("g");
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"p", "F", "-fa", "-O2", "fa"}}));
}

TEST_F(SpecParseTest, ATextChangedInPlaceIsReadAgain) {
  char spec[] = "prog abc %{!c:X} tail";
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "abc", "X", "tail"}}));
  spec[5] = 'Q';  // "prog Qbc %{!c:X} tail"
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"prog", "Qbc", "X", "tail"}}));
  spec[14] = 'Y';  // "prog Qbc %{!c:Y} tail"
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "Qbc", "Y", "tail"}}));
  spec[16] = '\0';  // "prog Qbc %{!c:Y}"
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"prog", "Qbc", "Y"}}));
  strcpy(spec, "a\nb");  // two commands, a shorter text
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"a"}, {"b"}}));
}

TEST_F(SpecParseTest, AnEscapeReadsItsTextAsTheOptionsSay) {
  // "%j" names /dev/null and leaves its suffix as text, except under
  // -save-temps, where the suffix makes the name.
  char spec[] = "prog %j.x tail %{!c:end}";
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "/dev/null.x", "tail", "end"}}));
  save_temps_mode = 2;
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "x.x", "tail", "end"}}));
  save_temps_mode = 0;
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"prog", "/dev/null.x", "tail", "end"}}));
}

TEST_F(SpecParseTest, AnAbandonedTextRunsTheSameEveryTime) {
  // The error ends the run after the first command, each time.
  char spec[] = "one %{!c:a}\ntwo %e stop here\nthree";
  for (int i = 0; i < 3; ++i) {
    recorded_commands().clear();
    EXPECT_EQ(run_spec_string(spec), -1);
    EXPECT_EQ(recorded_commands(), (std::vector<words>{{"one", "a"}}));
  }
}

TEST_F(SpecParseTest, StarBodiesRunOncePerSwitchFromTheirPieces) {
  add_switch("MF", {"a.d"});
  add_switch("MT", {"b"});
  char spec[] = "p %{M*:%.x -M%* .}";
  EXPECT_EQ(commands_thrice(spec),
            (std::vector<words>{{"p", "-MF", ".", "a.x", "-MT", ".", "b.x"}}));
}

TEST_F(SpecParseTest, NamedSpecsAreFoundAfterEachDefinition) {
  // Look-ups and definitions in turn: the index of the spec list takes in
  // each new entry, and a redefinition found nearer the head.
  define_spec("early", "E", false);
  for (int i = 0; i < 100; ++i) ASSERT_NE(lookup_spec("early", 5), nullptr);
  EXPECT_EQ(lookup_spec("late", 4), nullptr);
  define_spec("late", "L", false);
  define_spec("early", "E2", false);
  EXPECT_EQ(commands_thrice("p %(early) %(late) %(none)"), (std::vector<words>{{"p", "E2", "L"}}));
  EXPECT_EQ(lookup_spec("asm", 3)->name, std::string("asm"));
  EXPECT_EQ(lookup_spec("asm_", 4), nullptr);
  reset_spec_store();
  EXPECT_EQ(lookup_spec("late", 4), nullptr);
  EXPECT_NE(lookup_spec("asm", 3), nullptr);
}

TEST_F(SpecParseTest, ATextIsFoundByItsContent) {
  // Two copies of one text at two places run alike; a construct's body is
  // parsed with the first run that reaches it.
  std::string first = "p %{c:C;:none} %(asm_debug_option)x";
  std::string second = first;
  EXPECT_EQ(commands_of(first.c_str()), (std::vector<words>{{"p", "none", "x"}}));
  add_switch("c");
  EXPECT_EQ(commands_of(second.c_str()), (std::vector<words>{{"p", "C", "x"}}));
  EXPECT_EQ(commands_of(first.c_str()), (std::vector<words>{{"p", "C", "x"}}));
}

TEST_F(SpecParseTest, ASyntaxErrorIsReportedWhereTheRunReachesIt) {
  // Each command finished before the error runs (the runner writes it on
  // standard error in the child); a body with an error that is not run
  // is no error.  (The message shows a newline of the text as "\x0a".)
  EXPECT_EQ(commands_thrice("p %{a:%{&}} q"), (std::vector<words>{{"p", "q"}}));
  add_switch("b");
  const std::pair<const char *, const char *> cases[] = {
      {"one\ntwo %{a:b", "braced spec body 'b' is invalid"},
      {"one %{!a:first\n} two %(x", "spec 'one %{!a:first\\x0a} two %(x' invalid"},
      {"one %{b:first\n;!c:no;&}", "braced spec 'b:first\\x0a;!c:no;&}' is invalid at '&'"},
      {"one\n%{b*:%{&}}", "braced spec '&}' is invalid at '&'"},
      {"one\n%:gt(2", "malformed spec function arguments"},
  };
  spec_command_runner = [] {
    fprintf(stderr, "ran %s\n", (*command_args)[0]);
    return 0;
  };
  for (const auto &c : cases) {
    child_outcome outcome = in_child([&] { run_spec_string(c.first); });
    EXPECT_EQ(outcome.status, 1) << c.first;
    EXPECT_EQ(outcome.err, "ran one\n" + fatal_text(c.second)) << c.first;
  }
}

TEST_F(SpecParseTest, AFunctionAtomBeforeAFaultySeparatorIsCalledFirst) {
  // The call is made (its failing arguments end the run) before the
  // separator is found wrong; after an atom that held it is not made.
  add_switch("a");
  const std::pair<const char *, const char *> cases[] = {
      {"%{%:gt(%e stop)&x}", "error in arguments to spec function 'gt'"},
      {"%{!a:x;%:gt(%e stop)!}", "error in arguments to spec function 'gt'"},
      {"%{a:x;%:gt(%e stop)!}", "braced spec 'a:x;%:gt(%e stop)!}' is invalid at '!'"},
  };
  for (const auto &c : cases) {
    child_outcome outcome = in_child([&] { run_spec_string(c.first); });
    EXPECT_EQ(outcome.status, 1) << c.first;
    std::string tail = fatal_text(c.second);
    EXPECT_TRUE(outcome.err.size() >= tail.size() &&
                outcome.err.compare(outcome.err.size() - tail.size(), tail.size(), tail) == 0)
        << c.first << "\n" << outcome.err;
  }
}

}  // namespace
