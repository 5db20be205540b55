// The generator's implication step: reading implications.def, resolving
// its options against a small table and emitting sorted rule tables.
#include <gtest/gtest.h>

#include <string>

#include "optgen/optgen.h"

namespace {

// -Wnone is the one row without a var, which the last case of RefusesBadData depends on. Give it a
// variable and that case no longer has anything to refuse.
const char options_text[] =
    "-Wall\n  lang C\n  class warning\n  var warn_all\n"
    "-Wextra\n  class warning common\n  var warn_extra\n"
    "-Wformat=\n  lang C\n  class warning joined\n  attr reject-negative uinteger\n  var warn_format\n"
    "-Wsign-compare\n  class warning common\n  var warn_sign_compare\n"
    "-Wnone\n  class warning common\n"
    "-Wunused\n  class warning common\n  var warn_unused\n";

struct built {
  optgen::input_data data;
  optgen::option_table table;
  optgen::diagnostics diags;
};

// Both readers run even if the first one reports an error, so their messages collect in one list.
// The later steps each check that list again, because build_implications resolves option names
// against the table that build_table has just filled.
void build(built &b, const std::string &implications) {
  optgen::read_options("options", options_text, b.data, b.diags);
  optgen::read_implications("implications", implications, b.data, b.diags);
  if (!b.diags.failed()) optgen::build_table(b.data, b.table, b.diags);
  if (!b.diags.failed()) optgen::build_implications(b.data, b.table, b.diags);
}

std::string all_messages(const built &b) {
  std::string s;
  for (const std::string &m : b.diags.messages) s += m + "\n";
  return s;
}

// The input lists -Wunused before -Wextra, so the order checked below can only come from sorting
// by trigger, not from the order of the text.
TEST(OptgenImplications, RulesAreSortedByTriggerKeepingTheirOrder) {
  built b;
  build(b,
        "# comment\n"
        "common\n"
        "  -Wunused\n"
        "    -Wsign-compare\n"
        "  -Wextra\n"
        "    -Wunused        unused-and-extra\n"
        "    -Wsign-compare\n"
        "lang C\n"
        "  -Wall\n"
        "    -Wformat=       1/0\n"
        "  -Wformat=\n"
        "    -Wsign-compare  format2\n");
  // The checks below index into the rule lists, which stay unfilled after an error, so the test
  // must stop here rather than go on.
  ASSERT_FALSE(b.diags.failed()) << all_messages(b);
  const std::vector<optgen::implication_rule_row> &common = b.table.implications[0];
  ASSERT_EQ(common.size(), 3u);
  // -Wextra sorts before -Wunused; its two rules stay in order.
  EXPECT_EQ(b.table.rows[common[0].trigger].record->text, "-Wextra");
  EXPECT_EQ(b.table.rows[common[0].implied].record->text, "-Wunused");
  // The value word is written in capitals with underscores for its dashes. A rule line without a
  // word gets IMPLIED_VALUE, and 1/0 becomes IMPLIED_1_OR_0.
  EXPECT_EQ(common[0].value, "IMPLIED_UNUSED_AND_EXTRA");
  EXPECT_EQ(b.table.rows[common[1].implied].record->text, "-Wsign-compare");
  EXPECT_EQ(common[1].value, "IMPLIED_VALUE");
  EXPECT_EQ(b.table.rows[common[2].trigger].record->text, "-Wunused");
  // C is the fourth language.
  ASSERT_EQ(b.table.implications[4].size(), 2u);
  EXPECT_EQ(b.table.implications[4][0].value, "IMPLIED_1_OR_0");
  // The number in a list's name is the language's index, so C's two rules are in
  // implication_rules_4. A language without rules gets a null list and a count of 0.
  std::string source = optgen::emit_implications(b.table);
  EXPECT_NE(source.find("{OPT_Wextra, OPT_Wunused, IMPLIED_UNUSED_AND_EXTRA},"), std::string::npos) << source;
  EXPECT_NE(source.find("{implication_rules_4, 2},  // C"), std::string::npos) << source;
  EXPECT_NE(source.find("{nullptr, 0},  // Ada"), std::string::npos) << source;
}

TEST(OptgenImplications, RefusesBadData) {
  struct bad_case {
    const char *text;
    const char *message;
  };
  // Indentation carries the meaning: two spaces begin a trigger, four an implied option. Each
  // message starts with the name given to read_implications and the line at fault.
  const bad_case cases[] = {
      {"lang Klingon\n", "implications:1: unknown language 'Klingon'"},
      {"everything\n", "implications:1: expected 'common' or 'lang NAME'"},
      {"common\n    -Wextra\n", "implications:2: expected a trigger option"},
      {"  -Wextra\n", "implications:1: expected a trigger option"},
      {"common\n  -Wextra\n    -Wunused maybe\n", "implications:3: unknown value 'maybe'"},
      {"common\n  -Wextra\n    -Wnosuch\n", "implications:3: unknown implied option '-Wnosuch'"},
      {"common\n  -Wnosuch\n    -Wunused\n", "implications:3: unknown trigger option '-Wnosuch'"},
      // The set twin of the implied option decides whether a rule applies.
      {"common\n  -Wextra\n    -Wnone\n", "implications:3: implied option '-Wnone' has no variable"},
  };
  for (const bad_case &c : cases) {
    built b;
    build(b, c.text);
    EXPECT_NE(all_messages(b).find(c.message), std::string::npos) << c.text << "\n" << all_messages(b);
  }
}

}  // namespace
