// Optimisation levels: the -O options, the options each level implies and
// the ones it turns off, the level-dependent parameters and the target's
// rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler-option-fixture.h"
#include "testlib/diagnostic-fixture.h"

namespace {

// Most tests go through compile(), which processes the words and then applies the defaults of the
// resulting level. Those that need a table of their own or a level state the command line cannot
// produce call apply_default_options directly.
class OptimizationLevels : public CompilerOptionFixture {};

TEST_F(OptimizationLevels, TheLastLevelOptionWinsAndClearsTheOthers) {
  // The words and the four fields they must leave. -Os and -Oz both mean level 2 and differ in
  // size, 1 or 2; -Og is level 1 with debug, and -Ofast level 3 with fast. Pairs such as "-Ofast",
  // "-O1" check that the later option resets what the earlier one set. -O300 is capped at 255.
  struct level_case {
    std::vector<const char *> words;
    int level, size, fast, debug;
  } const cases[] = {
      {{}, 0, 0, 0, 0},
      {{"-O"}, 1, 0, 0, 0},
      {{"-O0"}, 0, 0, 0, 0},
      {{"-O2"}, 2, 0, 0, 0},
      {{"-O300"}, 255, 0, 0, 0},
      {{"-O3", "-Os"}, 2, 1, 0, 0},
      {{"-Os", "-O3"}, 3, 0, 0, 0},
      {{"-Oz"}, 2, 2, 0, 0},
      {{"-Og"}, 1, 0, 0, 1},
      {{"-Ofast"}, 3, 0, 1, 0},
      {{"-Ofast", "-O1"}, 1, 0, 0, 0},
      {{"-Og", "-Ofast"}, 3, 0, 1, 0},
      {{"-Os", "-Og"}, 1, 0, 0, 1},
  };
  for (const level_case &c : cases) {
    restart();
    compile(c.words);
    // back() on an empty vector is undefined, so the case without words needs its own label.
    std::string what = c.words.empty() ? "(none)" : c.words.back();
    EXPECT_EQ(global_opts.optimize_level, c.level) << what;
    EXPECT_EQ(global_opts.optimize_size, c.size) << what;
    EXPECT_EQ(global_opts.optimize_fast, c.fast) << what;
    EXPECT_EQ(global_opts.optimize_debug, c.debug) << what;
    // Even the capped -O300 must pass without a diagnostic.
    EXPECT_EQ(text(), "") << what;
  }
}

TEST_F(OptimizationLevels, ABadLevelIsReportedAndTheEarlierLevelStays) {
  // An unknown letter, a negative number, and a number with too many digits for a 64-bit integer.
  // The last one is an error, whereas -O300 is merely capped.
  for (const char *bad : {"-Ox", "-O-1", "-O99999999999999999999999"}) {
    restart();
    // -O2 comes first because level 0 is the default; a surviving 2 shows that the bad word
    // changed nothing.
    compile({"-O2", bad});
    EXPECT_EQ(global_opts.optimize_level, 2) << bad;
    EXPECT_EQ(text(), "prog: error: argument to '-O' should be a non-negative integer, 'g', 's', 'z' or 'fast'\n")
        << bad;
  }
}

// The value each level leaves in a few options of every level code.
TEST_F(OptimizationLevels, EachLevelSetsItsRowsAndUndoesHigherOnes) {
  // One option with its expected value at eight levels. A row for speed, such as
  // -falign-functions, is 1 at -O2 but 0 at -Os and -Oz, although these also count as level 2.
  struct row_case {
    unsigned option;
    int32_t o0, o1, og, o2, os, oz, o3, ofast;
  } const cases[] = {
      {OPT_ftree_ccp, 0, 1, 1, 1, 1, 1, 1, 1},                // -O1 and above
      {OPT_fdse, 0, 1, 0, 1, 1, 1, 1, 1},                     // not -Og
      {OPT_fgcse, 0, 0, 0, 1, 1, 1, 1, 1},                    // -O2 and above
      {OPT_falign_functions, 0, 0, 0, 1, 0, 0, 1, 1},         // not for size
      {OPT_fgcse_after_reload, 0, 0, 0, 0, 0, 0, 1, 1},       // -O3 and above
      {OPT_fallow_store_data_races, 0, 0, 0, 0, 0, 0, 0, 1},  // -Ofast
      {OPT_fsemantic_interposition, 1, 1, 1, 1, 1, 1, 1, 0},  // off only at -Ofast
      // Rows that reject negative forms and parameters are never undone:
      // they keep their initial values below their level.
      {OPT_fvect_cost_model_eq, 1, 1, 1, -3, -3, -3, -1, -1},
      {OPT_freorder_blocks_algorithm_eq, 0, 0, 0, 1, 0, 0, 1, 1},
      {OPT__param_eq_max_inline_insns_auto_eq, 15, 15, 15, 15, 15, 15, 30, 30},
      // The target's rows.
      {OPT_fsection_anchors, 0, 1, 1, 1, 1, 1, 1, 1},
      {OPT_fsched_pressure, 0, 1, 1, 1, 1, 1, 1, 1},
  };
  // The order must match both the fields of row_case and the array built from them below, since
  // the three are joined by index.
  const char *const levels[] = {"-O0", "-O1", "-Og", "-O2", "-Os", "-Oz", "-O3", "-Ofast"};
  for (const row_case &c : cases) {
    const int32_t expected[] = {c.o0, c.o1, c.og, c.o2, c.os, c.oz, c.o3, c.ofast};
    for (size_t i = 0; i < 8; ++i) {
      // A fresh state for each pair keeps values set by one level from being taken for those of
      // the next.
      restart();
      compile({levels[i]});
      EXPECT_EQ(field(c.option), expected[i]) << option_table[c.option].text << " at " << levels[i];
    }
  }
}

TEST_F(OptimizationLevels, FastMathComesThroughItsHandler) {
  compile({"-Ofast"});
  EXPECT_TRUE(fast_math_flags_set(&global_opts));
  EXPECT_EQ(global_opts.flag_unsafe_math_optimizations, 1);
  restart();
  compile({"-O3"});
  EXPECT_FALSE(fast_math_flags_set(&global_opts));
  restart();
  // fast_math_flags_set looks at the group of flags as a whole, so turning one of them back after
  // -ffast-math is enough to make it false.
  compile({"-ffast-math", "-fmath-errno"});
  EXPECT_FALSE(fast_math_flags_set(&global_opts));
  restart();
  compile({"-ffast-math"});
  EXPECT_TRUE(fast_math_flags_set(&global_opts));
}

TEST_F(OptimizationLevels, ImpliedOptionsDoNotCountAsGiven) {
  compile({"-O2"});
  EXPECT_EQ(global_opts.flag_gcse, 1);
  // The level writes the value but not the "given" mark. With the mark set, an implied option
  // could not be told from one the user wrote.
  EXPECT_EQ(global_opts_set.flag_gcse, 0);
  EXPECT_EQ(global_opts_set.flag_strict_aliasing, 0);
}

TEST_F(OptimizationLevels, TheCommandLineOverridesTheLevel) {
  // -fno-gcse stands before -O2 and still wins, so position does not matter. flag_tree_pre shows
  // that the other -O2 rows were applied.
  compile({"-fno-gcse", "-O2", "-fsched-pressure"});
  EXPECT_EQ(global_opts.flag_gcse, 0);
  EXPECT_EQ(global_opts.flag_tree_pre, 1);
  restart();
  // The opposite direction: -O0 turns this row off, but not when the option was given.
  compile({"-O0", "-fsection-anchors"});
  EXPECT_EQ(global_opts.flag_section_anchors, 1);
}

TEST_F(OptimizationLevels, ParametersThatFollowTheLevel) {
  // The words and four values that depend on them. -O2 raises the field limit from 0 to 100, -Os
  // lowers the crossjump minimum from 5 to 1, -Og lowers the combine limit from 4 to 2, and
  // -fopenacc turns on flag_ipa_pta. The cases with a second option check that an explicit setting
  // is kept.
  struct param_case {
    std::vector<const char *> words;
    int32_t fields_for_field_sensitive, min_crossjump, max_combine, ipa_pta;
  } const cases[] = {
      {{"-O1"}, 0, 5, 4, 0},
      {{"-O2"}, 100, 5, 4, 0},
      {{"-O2", "--param=max-fields-for-field-sensitive=7"}, 7, 5, 4, 0},
      {{"-Os"}, 100, 1, 4, 0},
      {{"-Os", "--param=min-crossjump-insns=3"}, 100, 3, 4, 0},
      {{"-Og"}, 0, 5, 2, 0},
      {{"-fopenacc"}, 0, 5, 4, 1},
      {{"-fopenacc", "-fno-ipa-pta"}, 0, 5, 4, 0},
  };
  for (const param_case &c : cases) {
    restart();
    compile(c.words);
    EXPECT_EQ(global_opts.param_max_fields_for_field_sensitive, c.fields_for_field_sensitive) << c.words[0];
    EXPECT_EQ(global_opts.param_min_crossjump_insns, c.min_crossjump) << c.words.back();
    EXPECT_EQ(global_opts.param_max_combine_insns, c.max_combine) << c.words[0];
    EXPECT_EQ(global_opts.flag_ipa_pta, c.ipa_pta) << c.words.back();
  }
}

TEST_F(OptimizationLevels, AnEmptyTableChangesNothing) {
  // The LEVELS_NONE row ends the table. No length is passed, so even an empty table needs it.
  const default_option_row empty[] = {{LEVELS_NONE, option_none, nullptr, 0}};
  options_struct before = global_opts;
  // The numbers are level 2, size 1, fast 0 and debug 0: the state of -Os, which passes the
  // consistency checks.
  apply_default_options(&global_opts, &global_opts_set, empty, 2, 1, 0, 0, lang_c, &handlers, UNKNOWN_LOCATION,
                        engine);
  EXPECT_EQ(memcmp(&before, &global_opts, sizeof before), 0);
}

TEST_F(OptimizationLevels, LevelCodesOnlyAndAlways) {
  // The common table has no rows with these codes, so they are tested on a table made for it. Each
  // code has its own option, and the option's field tells whether the code applied.
  const default_option_row table[] = {
      {LEVELS_ALL, OPT_ftracer, nullptr, 1},
      {LEVELS_0_ONLY, OPT_fgcse_sm, nullptr, 1},
      {LEVELS_1_PLUS_SPEED_ONLY, OPT_fgcse_las, nullptr, 1},
      {LEVELS_3_PLUS_AND_SIZE, OPT_fmodulo_sched, nullptr, 1},
      {LEVELS_SIZE, OPT_fsched_spec_load, nullptr, 1},
      {LEVELS_NONE, option_none, nullptr, 0},
  };
  // Level 2 with size 1 takes the "3 plus and size" row although the level is below 3, and level 3
  // takes it without size. Level 1 loses its speed row once debug is set.
  struct code_case {
    int level, size, debug;
    int32_t tracer, gcse_sm, gcse_las, modulo_sched, spec_load;
  } const cases[] = {
      {0, 0, 0, 1, 1, 0, 0, 0},
      {1, 0, 0, 1, 0, 1, 0, 0},
      {1, 0, 1, 1, 0, 0, 0, 0},
      {2, 1, 0, 1, 0, 0, 1, 1},
      {3, 0, 0, 1, 0, 1, 1, 0},
  };
  for (const code_case &c : cases) {
    restart();
    apply_default_options(&global_opts, &global_opts_set, table, c.level, c.size, 0, c.debug, lang_c, &handlers,
                          UNKNOWN_LOCATION, engine);
    EXPECT_EQ(global_opts.flag_tracer, c.tracer) << c.level;
    EXPECT_EQ(global_opts.flag_gcse_sm, c.gcse_sm) << c.level;
    EXPECT_EQ(global_opts.flag_gcse_las, c.gcse_las) << c.level;
    EXPECT_EQ(global_opts.flag_modulo_sched, c.modulo_sched) << c.level;
    EXPECT_EQ(global_opts.flag_sched_spec_load, c.spec_load) << c.level;
  }
}

TEST_F(OptimizationLevels, InconsistentStatesAndUnknownCodesAreBrokenInvariants) {
  // 12 is not a known level code. The state used with this table is a consistent level 1, so the
  // checks on entry pass and the abort comes from maybe_default_option while it looks at the row.
  const default_option_row odd[] = {{12, OPT_ftracer, nullptr, 1}, {LEVELS_NONE, option_none, nullptr, 0}};
  struct invariant_case {
    const default_option_row *table;
    int level, size, fast, debug;
    const char *function;
  } const cases[] = {
      {default_options_table, 3, 1, 0, 0, "apply_default_options"},  // size needs level 2
      {default_options_table, 2, 0, 1, 0, "apply_default_options"},  // fast needs level 3
      {default_options_table, 2, 0, 0, 1, "apply_default_options"},  // debug needs level 1
      {odd, 1, 0, 0, 0, "maybe_default_option"},
  };
  for (const invariant_case &c : cases) {
    // A broken invariant aborts the process, so each case runs in a child of its own.
    child_outcome outcome = run_child([&] {
      engine->printer->buffer->stream = stderr;
      apply_default_options(&global_opts, &global_opts_set, c.table, c.level, c.size, c.fast, c.debug, lang_c,
                            &handlers, UNKNOWN_LOCATION, engine);
      return 0;
    });
    expect_internal_abort(outcome, c.function, "opts-optimize.cc");
  }
}

TEST_F(OptimizationLevels, TheCommonTableHasItsRowsPerLevelCode) {
  // Indexed by level code, which leaves room for codes 0 to 11.
  int per_code[12] = {};
  size_t rows = 0;
  // The closing LEVELS_NONE row is not counted.
  for (const default_option_row *row = default_options_table; row->level != LEVELS_NONE; ++row, ++rows)
    ++per_code[row->level];
  // The six counts below add up to this: 28 + 13 + 34 + 9 + 18 + 3 = 105. A row added under
  // another code would therefore change the total without changing any of them.
  EXPECT_EQ(rows, 105u);
  EXPECT_EQ(per_code[LEVELS_1_PLUS], 28);
  EXPECT_EQ(per_code[LEVELS_1_PLUS_NOT_DEBUG], 13);
  EXPECT_EQ(per_code[LEVELS_2_PLUS], 34);
  EXPECT_EQ(per_code[LEVELS_2_PLUS_SPEED_ONLY], 9);
  EXPECT_EQ(per_code[LEVELS_3_PLUS], 18);
  EXPECT_EQ(per_code[LEVELS_FAST], 3);
}

}  // namespace
