// Multilib selection: the configured strings, matches, defaults,
// exclusions, reused lines and 'DIR:OS:ARCH' entries.
#include <string>
#include <vector>

#include "testlib/vorn-fixture.h"

namespace {

class MultilibTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    assemble_multilib_tables();
  }

  void TearDown() override {
    reset_multilib();
    DriverTest::TearDown();
  }

  struct strings {
    const char *select = ". ;";
    const char *matches = "";
    const char *exclusions = "";
    const char *reuse = "";
    const char *defaults = "";
    const char *options = "";
  };

  void configure(const strings &s) {
    set_static_spec(&multilib_spec, s.select, false);
    set_static_spec(&multilib_matches_spec, s.matches, false);
    set_static_spec(&multilib_exclusions_spec, s.exclusions, false);
    set_static_spec(&multilib_reuse_spec, s.reuse, false);
    set_static_spec(&multilib_defaults_spec, s.defaults, false);
    set_static_spec(&multilib_options_spec, s.options, false);
  }

  // The three directories after selection, "-" for none.
  std::string select() {
    release_multilib_option_cache(&multilib_options_in_use);
    select_multilib();
    return std::string(multilib_dir ? multilib_dir : "-") + " " + (multilib_os_dir ? multilib_os_dir : "-") +
           " " + (multiarch_dir ? multiarch_dir : "-");
  }

  void switches(std::initializer_list<const char *> texts) {
    clear_switch_table();
    for (const char *text : texts) add_switch(text);
  }
};

TEST_F(MultilibTest, TheBuiltInStringsSelectNothing) {
  EXPECT_STREQ(multilib_spec, ". ;");
  EXPECT_STREQ(multilib_matches_spec, "");
  EXPECT_EQ(select(), "- - -");
  switches({"mfloat-abi=hard", "mthumb", "O2"});
  EXPECT_EQ(select(), "- - -");
}

// A switch counts through multilib_matches: the configurations below map
// each multilib option to itself, as a configuration with multilibs does.
TEST_F(MultilibTest, FirstHoldingLineNamesTheDirectory) {
  strings s;
  s.select = ". !m1;\nm1 m1;";
  s.matches = "m1 m1";
  configure(s);
  EXPECT_EQ(select(), "- - -");
  switches({"m1"});
  EXPECT_EQ(select(), "m1 m1 -");
  // "." matched first: no directory, and no ':' gives no OS directory.
  s.select = ". ;\nm1 m1;";
  configure(s);
  EXPECT_EQ(select(), "- - -");
}

TEST_F(MultilibTest, OsAndMultiarchDirectories) {
  struct {
    const char *select;
    std::vector<const char *> switches;
    const char *defaults;
    std::string expected;
  } cases[] = {
      {"a:os mfoo;", {"mfoo"}, "", "a os -"},
      // Held by a default only: the OS directory follows the directory.
      {"a:os mfoo;", {}, "mfoo", "a a -"},
      {"a:os:arm-kolu mfoo;", {"mfoo"}, "", "a os arm-kolu"},
      {"a: mfoo;", {"mfoo"}, "", "a . -"},
      // A default line with an OS directory of its own: only PATH "."
      // itself names no directory.
      {".:lib32 ;\nb:lib64 mbar;", {}, "", ". lib32 -"},
      {". ;\nb:lib64 mbar;", {}, "", "- - -"},
      // A later line may still name the OS directory.
      {"a mfoo;\nb:os mfoo;", {"mfoo"}, "", "a os -"},
      // Negated options.
      {"a !mfoo;\nb mfoo;", {"mfoo"}, "", "b b -"},
      {"a !mfoo;\nb mfoo;", {}, "", "a a -"},
      // A negated option whose name is a default holds.
      {"a !mfoo;\nb mfoo;", {}, "mfoo", "a a -"},
      {"\n\nx mx my;\n\ny mx;\n", {"mx"}, "", "y y -"},
  };
  for (const auto &c : cases) {
    strings s;
    s.select = c.select;
    s.matches = "mfoo mfoo;mbar mbar;mx mx;my my";
    s.defaults = c.defaults;
    configure(s);
    clear_switch_table();
    for (const char *text : c.switches) add_switch(text);
    EXPECT_EQ(select(), c.expected) << c.select;
  }
}

TEST_F(MultilibTest, MatchesTurnSwitchesIntoMultilibOptions) {
  strings s;
  s.select = ". !mfloat-abi=hard;\nhf mfloat-abi=hard;";
  s.matches = "mhard-float mfloat-abi=hard;mfpu=vfp mfloat-abi=hard";
  configure(s);
  switches({"mhard-float"});
  EXPECT_EQ(select(), "hf hf -");
  switches({"mfpu=vfp"});
  EXPECT_EQ(select(), "hf hf -");
  // A switch counts only through a match.
  switches({"mfloat-abi=hard"});
  EXPECT_EQ(select(), "- - -");
  // Ignored switches (%<) do not count.
  switches({"mhard-float"});
  switch_table[0].live |= SWITCH_IGNORE;
  EXPECT_EQ(select(), "- - -");
}

TEST_F(MultilibTest, OneSwitchMatchingSeveralPairs) {
  strings s;
  s.select = "x ma mb mc;";
  s.matches = "mall ma;mall mb;mall mc";
  configure(s);
  switches({"mall"});
  EXPECT_EQ(select(), "x x -");
  EXPECT_EQ(multilib_options_in_use.count, 3);
}

TEST_F(MultilibTest, DefaultsCountUnlessTheirGroupIsInUse) {
  strings s;
  s.select = "be mbig;\n. !mbig;";
  s.matches = "mbig mbig;mlittle mlittle";
  s.options = "mbig/mlittle mfpu";
  s.defaults = "mlittle mnotanoption little";
  configure(s);
  EXPECT_EQ(select(), "- - -");
  EXPECT_TRUE(multilib_option_in_use(&multilib_options_in_use, "mlittle", 7));
  // Named in the defaults but in no group of multilib_options.
  EXPECT_FALSE(multilib_option_in_use(&multilib_options_in_use, "mnotanoption", 12));
  EXPECT_FALSE(multilib_option_in_use(&multilib_options_in_use, "mlit", 4));
  // A default must be a whole alternative, not a part of one.
  EXPECT_FALSE(multilib_option_in_use(&multilib_options_in_use, "little", 6));
  EXPECT_TRUE(is_multilib_default("mnotanoption", 12));
  EXPECT_FALSE(is_multilib_default("mlittle ", 8));

  switches({"mbig"});
  EXPECT_EQ(select(), "be be -");
  EXPECT_FALSE(multilib_option_in_use(&multilib_options_in_use, "mlittle", 7));
}

TEST_F(MultilibTest, ExclusionsForbidEveryMultilib) {
  strings s;
  s.select = "a mfoo;";
  s.matches = "mfoo mfoo;mbar mbar";
  s.exclusions = "\nmfoo !mbar;\nmbaz;";
  configure(s);
  switches({"mfoo"});
  EXPECT_EQ(select(), "- - -");
  switches({"mfoo", "mbar"});
  EXPECT_EQ(select(), "a a -");
}

TEST_F(MultilibTest, ReusedLinesFollowTheSelectLines) {
  strings s;
  s.select = "a mfoo;";
  s.reuse = "\nb:osb mbar;";
  s.matches = "mfoo mfoo;mbar mbar";
  configure(s);
  switches({"mbar"});
  EXPECT_EQ(select(), "b osb -");
}

TEST_F(MultilibTest, MalformedStringsAreFatal) {
  struct {
    strings s;
    std::string message;
  } cases[] = {
      {{"a mfoo", "", "", "", "", ""}, "multilib select 'a mfoo' '' is invalid"},
      {{"a", "", "", "", "", ""}, "multilib select 'a' '' is invalid"},
      {{"a mfoo;", "", "", "\nb mbar", "", ""}, "multilib select 'a mfoo;\\x0ab mbar' '\\x0ab mbar' is invalid"},
      {{". ;", "", "mfoo", "", "", ""}, "multilib exclusions 'mfoo' is invalid"},
      {{"a mx;", "mfoo;", "", "", "", ""}, "multilib spec 'mfoo;' is invalid"},
      {{"a mx;", "mfoo m bar;", "", "", "", ""}, "multilib spec 'mfoo m bar;' is invalid"},
  };
  // (Quoted texts show a newline as "\x0a".)
  for (const auto &c : cases) {
    configure(c.s);
    child_outcome outcome = in_child([&] { select_multilib(); });
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_EQ(outcome.err, fatal_text(c.message));
  }
}

// The words of a multilib string: blanks are spaces and tabs only, and
// END (';' in the lines of multilib, '\0' in the plain lists) ends the
// words as the end of the string does, without being read.
TEST(MultilibWordTest, WordsUpToTheEnd) {
  struct {
    const char *text;
    char end;
    std::vector<std::string> words;
    std::string rest;  // where the reading stopped
  } cases[] = {
      {"", '\0', {}, ""},
      {" \t ", '\0', {}, ""},
      {"a bc\td", '\0', {"a", "bc", "d"}, ""},
      {"\t a/b  ", '\0', {"a/b"}, ""},
      {"a;b c", '\0', {"a;b", "c"}, ""},
      {"a\nb", '\0', {"a\nb"}, ""},
      {"!a b;c d;", ';', {"!a", "b"}, ";c d;"},
      {"a;", ';', {"a"}, ";"},
      {" ;a", ';', {}, ";a"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> words;
    const char *p = c.text;
    multilib_option word;
    while (next_multilib_word(p, c.end, &word))
      words.emplace_back(word.text, static_cast<size_t>(word.length));
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(p, std::string(c.rest)) << c.text;
  }
}

TEST_F(MultilibTest, ReleasingACacheNeverBuilt) {
  multilib_option_cache cache = {};
  release_multilib_option_cache(&cache);
  EXPECT_EQ(cache.entries, nullptr);
  EXPECT_EQ(cache.count, 0);
  EXPECT_FALSE(multilib_option_in_use(&cache, "mfoo", 4));
  EXPECT_NE(cache.entries, nullptr);
  release_multilib_option_cache(&cache);
  EXPECT_EQ(cache.entries, nullptr);
}

}  // namespace
