// Option implications: the generated rule tables and their application
// through generated options.
#include <gtest/gtest.h>

#include <algorithm>

#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"

namespace {

// This mask covers the C options and the common ones, as a C compilation would pass it to the
// handlers.
const unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON;
const unsigned lang_fortran = OPTION_CLASS_LANG_FORTRAN | OPTION_CLASS_COMMON;

class Implications : public OptionFixture {
 protected:
  // Runs the rules of LANGUAGE for IDENTIFIER as a language's own handler
  // would after storing VALUE.
  void language_rules(unsigned language, size_t identifier, int64_t value, unsigned class_mask) {
    // The value has to be stored before the rules run, because some rules read it back from
    // global_opts. The -Wformat= rules, for example, look at the stored format level.
    store_option_value(&global_opts, &global_opts_set, identifier, value, nullptr, DK_UNSPECIFIED, UNKNOWN_LOCATION,
                       engine, 0);
    EXPECT_TRUE(lang_handle_option_auto(language, &global_opts, &global_opts_set, identifier, nullptr, value,
                                        class_mask, DK_UNSPECIFIED, UNKNOWN_LOCATION, &handlers, engine));
  }

  // The lookup is by exact, case-sensitive name. An unknown name marks the test as failed but does
  // not stop it; the caller goes on with index 0.
  static unsigned language_index(const char *name) {
    for (unsigned i = 0; i < option_language_count; ++i)
      if (strcmp(option_language_names[i], name) == 0) return i;
    ADD_FAILURE() << name;
    return 0;
  }
};

TEST_F(Implications, TablesAreSortedByTriggerAndCountTheListedRules) {
  // Where a heading of the rule lists and its list disagree, the list holds.
  const size_t counts[1 + option_language_count] = {36, 0, 0, 0, 83, 90, 3, 27, 0, 12, 0, 81, 88};
  // There is one table more than there are languages, hence "<=": set 0 holds the common rules and
  // the others belong to the languages.
  for (unsigned set = 0; set <= option_language_count; ++set) {
    const implication_table &table = implication_tables[set];
    EXPECT_EQ(table.count, counts[set]) << set;
    EXPECT_TRUE(std::is_sorted(table.rules, table.rules + table.count,
                               [](const implication_rule &a, const implication_rule &b) { return a.trigger < b.trigger; }))
        << set;
  }
  // The rules of one trigger keep their written order.
  const implication_rule *extra = implication_tables[0].rules;
  while (extra->trigger != OPT_Wextra) ++extra;
  // Sorting puts the rules of one trigger side by side, so extra[0] to extra[15] can be read as
  // consecutive -Wextra rules once the first is found.
  EXPECT_EQ(extra[0].implied, OPT_Wabsolute_value);
  EXPECT_EQ(extra[15].implied, OPT_Wunused_parameter);
  // This rule's value is not a constant: it is worked out from both -Wunused and -Wextra, as the
  // next two tests show.
  EXPECT_EQ(extra[15].value, IMPLIED_UNUSED_AND_EXTRA);
}

TEST_F(Implications, ExtraAloneLeavesUnusedParameterOff) {
  // -1 means not decided yet. The 0 after -Wextra therefore shows that the rule ran and stored
  // "off", not that the field was left alone.
  EXPECT_EQ(global_opts.warn_unused_parameter, -1);
  process({"-Wextra"}, lang_c);
  EXPECT_EQ(global_opts.warn_unused_parameter, 0);
  EXPECT_EQ(global_opts.warn_unused_but_set_parameter, 0);
  EXPECT_EQ(global_opts.warn_sign_compare, 1);
  EXPECT_EQ(global_opts.warn_absolute_value, 1);
  // Through -Wuninitialized.
  EXPECT_EQ(global_opts.warn_uninitialized, 1);
  EXPECT_EQ(global_opts.warn_maybe_uninitialized, 1);
  // Implied values do not count as given.
  EXPECT_EQ(global_opts_set.warn_sign_compare, 0);
  EXPECT_EQ(global_opts_set.warn_uninitialized, 0);
}

TEST_F(Implications, ExtraWithUnusedTurnsUnusedParameterOn) {
  // -Wextra alone stores 0 here, so the later -Wunused has to compute the combined value again to
  // reach 1.
  process({"-Wextra", "-Wunused"}, lang_c);
  EXPECT_EQ(global_opts.warn_unused_parameter, 1);
  EXPECT_EQ(global_opts.warn_unused_but_set_parameter, 1);
  EXPECT_EQ(global_opts.warn_unused_variable, 1);
}

TEST_F(Implications, AnExplicitOptionWinsInEitherOrder) {
  process({"-Wextra", "-Wno-sign-compare"}, lang_c);
  EXPECT_EQ(global_opts.warn_sign_compare, 0);
  restart();
  // In the first order the explicit 0 simply overwrites the implied 1. In this one the rule must
  // see that the option was given and leave it; -Wtype-limits below shows that the remaining rules
  // still run.
  process({"-Wno-sign-compare", "-Wextra"}, lang_c);
  EXPECT_EQ(global_opts.warn_sign_compare, 0);
  EXPECT_EQ(global_opts.warn_type_limits, 1);
}

TEST_F(Implications, ChainsFollowImpliedOptions) {
  process({"-funroll-all-loops"}, lang_c);
  EXPECT_EQ(global_opts.flag_unroll_loops, 1);
  EXPECT_EQ(global_opts.flag_rename_registers, 1);
  EXPECT_EQ(global_opts.flag_web, 1);
  process({"-Wshadow"}, lang_c);
  EXPECT_EQ(global_opts.warn_shadow_local, 1);
  EXPECT_EQ(global_opts.warn_shadow_compatible_local, 1);
  // A negative form passes 0 down the same chain. The flags can go back because none of them was
  // given explicitly.
  process({"-fno-unroll-all-loops"}, lang_c);
  EXPECT_EQ(global_opts.flag_unroll_loops, 0);
  EXPECT_EQ(global_opts.flag_web, 0);
}

TEST_F(Implications, NothingForAnOptionWithoutRules) {
  options_struct before = global_opts;
  process({"-fshow-column"}, lang_c);
  // The comparison covers the whole structure, so it also relies on -fshow-column being on
  // already; storing a new value would show up as a difference.
  EXPECT_EQ(memcmp(&before, &global_opts, sizeof before), 0);
}

TEST_F(Implications, ARecordOfMoreThanTwoWordsIsABrokenInvariant) {
  decoded_option d;
  generate_option(OPT_Wextra, nullptr, 1, lang_c, &d);
  // The rest of the record is valid, so the count of 3 alone must trigger the abort.
  d.canonical_count = 3;
  child_outcome outcome = run_child([&] {
    engine->printer->buffer->stream = stderr;
    common_handle_option_auto(&global_opts, &global_opts_set, &d, lang_c, DK_UNSPECIFIED, 0, &handlers, engine);
    return 0;
  });
  expect_internal_abort(outcome, "common_handle_option_auto", "options.cc");
}

TEST_F(Implications, LanguageRulesWithDerivedValues) {
  unsigned c = language_index("C");
  // In the notes below, "3/0" means 3 when -Wall is on and 0 when it is off.
  language_rules(c, OPT_Wall, 1, lang_c);
  EXPECT_EQ(global_opts.warn_address, 1);
  EXPECT_EQ(global_opts.warn_array_bounds, 1);       // 1/0
  EXPECT_EQ(global_opts.warn_strict_aliasing, 3);    // 3/0
  EXPECT_EQ(global_opts.warn_main, 2);               // 2/0
  EXPECT_EQ(global_opts.warn_format, 1);             // 1/0
  EXPECT_EQ(global_opts.warn_unused, 1);
  // -Wall's -Wunused runs the common -Wunused rules in turn.
  EXPECT_EQ(global_opts.warn_unused_function, 1);
  // -Wformat= from -Wall is a generated value: its C rules run only in the
  // C handler, which the fixture does not have.
  EXPECT_EQ(global_opts.warn_format_security, 0);
  // There is no restart, so the fields must fall from their earlier values: warn_main from 2 to 0
  // and warn_strict_aliasing from 3 to 0.
  language_rules(c, OPT_Wall, 0, lang_c);
  EXPECT_EQ(global_opts.warn_main, 0);
  EXPECT_EQ(global_opts.warn_strict_aliasing, 0);
}

TEST_F(Implications, FormatValuesReadTheGlobalFormatLevel) {
  unsigned c = language_index("C");
  // The stored level 1 meets the condition "format 1" but not "format 2". With level 2 below, the
  // security and y2k warnings come on as well.
  language_rules(c, OPT_Wformat_eq, 1, lang_c);
  EXPECT_EQ(global_opts.warn_format_zero_length, 1);  // format 1
  EXPECT_EQ(global_opts.warn_format_security, 0);     // format 2
  restart();
  language_rules(c, OPT_Wformat_eq, 2, lang_c);
  EXPECT_EQ(global_opts.warn_format_security, 1);
  EXPECT_EQ(global_opts.warn_format_y2k, 1);
}

TEST_F(Implications, FortranAndLanguagesWithoutRules) {
  language_rules(language_index("Fortran"), OPT_Wextra, 1, lang_fortran);
  EXPECT_EQ(global_opts.warn_compare_reals, 1);
  options_struct before = global_opts;
  language_rules(language_index("Go"), OPT_Wall, 1, OPTION_CLASS_LANG_GO | OPTION_CLASS_COMMON);
  // language_rules stores the -Wall value itself before it runs the rules. Copying that one field
  // leaves the comparison to catch changes made by rules, of which Go has none.
  before.warn_all = global_opts.warn_all;
  EXPECT_EQ(memcmp(&before, &global_opts, sizeof before), 0);
}

}  // namespace
