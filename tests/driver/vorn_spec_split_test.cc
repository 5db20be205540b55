// Spec texts kept split into pieces: a text met again gives what reading it
// gives, also when the text changed in place, when an escape reaches
// elsewhere than it did, and when the switches changed in between.
#include <cstring>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

class SpecSplitTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    set_current_input("dir/x.cc");
  }

  // Every command SPEC finishes.
  std::vector<words> commands_of(const char *spec) {
    recorded_commands().clear();
    EXPECT_EQ(run_spec_string(spec), 0) << spec;
    return recorded_commands();
  }

  // The commands of SPEC read a first time (noted), a second (split) and a
  // third (from its pieces): all three alike, which is returned.
  std::vector<words> commands_thrice(const char *spec) {
    std::vector<words> first = commands_of(spec);
    EXPECT_EQ(commands_of(spec), first) << spec;
    EXPECT_EQ(commands_of(spec), first) << spec;
    return first;
  }
};

struct split_case {
  const char *spec;
  std::vector<words> expected;
};

TEST_F(SpecSplitTest, PiecesGiveWhatTheTextGives) {
  define_spec("part", "mid %{v:verbose} ", false);
  const split_case cases[] = {
      {"prog  a\t\tb   c", {{"prog", "a", "b", "c"}}},
      {"prog a\\ b \\%x", {{"prog", "a b", "%x"}}},
      {"one\ntwo  x\n\nthree", {{"one"}, {"two", "x"}, {"three"}}},
      {"prog pre%(part)post %(part)", {{"prog", "premid", "post", "mid"}}},
      {"prog %{!c:X%{!S:Y}} %{c:no} Z%{!o*:W}", {{"prog", "XY", "ZW"}}},
      {"prog %%%{!c:a|b}", {{"prog", "%a", "|b"}}},
      {"prog %b.o %{!c:%B}", {{"prog", "x.o", "x.cc"}}},
      {"prog %:gt(3 2)x %{%:gt(2 3):no;:yes}", {{"prog", "x", "yes"}}},
  };
  for (const split_case &c : cases) {
    std::string text = c.spec;  // a place of the test's own
    EXPECT_EQ(commands_thrice(text.c_str()), c.expected) << c.spec;
  }
}

TEST_F(SpecSplitTest, PiecesFollowTheSwitches) {
  char spec[] = "p %{f*:F} %{!g:G} %{O2&f*} %{c:%{!fa:nofa;:fa}}";
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"p", "G"}}));
  add_switch("fa");
  add_switch("O2");
  add_switch("c");
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"p", "F", "G", "-fa", "-O2", "fa"}}));
  add_switch("g");
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"p", "F", "-fa", "-O2", "fa"}}));
}

TEST_F(SpecSplitTest, ATextChangedInPlaceIsReadAgain) {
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

TEST_F(SpecSplitTest, AnEscapeReachingElsewhereLeavesTheRestToBeRead) {
  // "%j" takes its suffix only under -save-temps; the kept pieces of the
  // other reading must not be used past it.
  char spec[] = "prog %j.x tail %{!c:end}";
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "/dev/null.x", "tail", "end"}}));
  save_temps_mode = 2;
  EXPECT_EQ(commands_thrice(spec), (std::vector<words>{{"prog", "x.x", "tail", "end"}}));
  save_temps_mode = 0;
  EXPECT_EQ(commands_of(spec), (std::vector<words>{{"prog", "/dev/null.x", "tail", "end"}}));
}

TEST_F(SpecSplitTest, AnAbandonedTextIsKeptOnlyWhenReadToItsEnd) {
  // The error ends the first command; a text never read to its end has no
  // pieces, and reads the same every time.
  char spec[] = "one %{!c:a}\ntwo %e stop here\nthree";
  for (int i = 0; i < 3; ++i) {
    recorded_commands().clear();
    EXPECT_EQ(run_spec_string(spec), -1);
    EXPECT_EQ(recorded_commands(), (std::vector<words>{{"one", "a"}}));
  }
}

TEST_F(SpecSplitTest, StarBodiesRunOncePerSwitchFromTheirPieces) {
  add_switch("MF", {"a.d"});
  add_switch("MT", {"b"});
  char spec[] = "p %{M*:%.x -M%* .}";
  EXPECT_EQ(commands_thrice(spec),
            (std::vector<words>{{"p", "-MF", ".", "a.x", "-MT", ".", "b.x"}}));
}

TEST_F(SpecSplitTest, NamedSpecsAreFoundBeforeAndAfterTheirIndexIsMade) {
  // Enough look-ups that the spec list gets its index, and definitions
  // before and after.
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

}  // namespace
