// Processing decoded options: error reports, storing values into an options
// record and its set twin, generated options and warning control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"

namespace {

// Runs option words through decoding and processing, then compares the diagnostic text, the
// options record and its set twin with exact values. Many tests call process() with words and a
// class mask and afterwards read text(), global_opts and global_opts_set; others skip the decoder
// and call the storing, generating or warning-control functions directly on the same records,
// handlers and engine. Calls within one test build on each other, so a later expectation can
// depend on what an earlier call stored. The table of reports starts afresh for each row instead.
const unsigned driver = OPTION_CLASS_DRIVER;
// A language mask includes the common class, so rows of either class meet it. The driver mask is a
// single class, which is why C options count as being of the wrong language there.
const unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON;
const unsigned lang_cxx = OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON;

class OptionProcess : public OptionFixture {};

// ---- Reports ----

struct report_case {
  // A failing row is labelled with words[0], so no row may have an empty list.
  std::vector<const char *> words;
  unsigned mask;
  // Compared as a whole, so an empty string demands silence; it does not skip the check.
  const char *expected;
};

// The mask is part of a case: -ftemplate-depth= needs the C++ mask to get as far as its limit
// check, where 3000000000 is greater than 2147483647. A "did you mean" hint appears only when a
// valid argument is close enough: 'hiden' gets 'hidden', while 'zzzzzzzz' gets the plain list.
TEST_F(OptionProcess, ReportsDecodingErrorsInOrderAndWithTheRightText) {
  const report_case cases[] = {
      // A removed option warns in its positive form only.
      {{"-fptrwatch"}, lang_c, "prog: warning: switch '-fptrwatch' is no longer supported\n"},
      {{"-fno-ptrwatch"}, lang_c, ""},
      {{"-o"}, driver, "prog: error: missing filename after '-o'\n"},
      {{"--param=max-combine-insns=9"}, lang_c,
       "prog: error: argument to '--param=max-combine-insns=' is not between 2 and 4\n"},
      {{"-ftabstop=x"}, lang_c, "prog: error: argument to '-ftabstop=' should be a non-negative integer\n"},
      {{"-Wlarger-than=5XB"}, lang_c,
       "prog: error: argument to '-Wlarger-than=' should be a non-negative integer optionally followed by a size "
       "unit\n"},
      // Missing before range: the first error bit wins.
      {{"--param=max-combine-insns="}, lang_c, "prog: error: missing argument to '--param=max-combine-insns='\n"},
      {{"-fvisibility=hiden"}, driver,
       "prog: error: unrecognized visibility value 'hiden'\n"
       "prog: note: valid arguments to '-fvisibility=' are: default hidden internal protected; did you mean "
       "'hidden'?\n"},
      {{"-fvisibility=zzzzzzzz"}, lang_c,
       "prog: error: unrecognized visibility value 'zzzzzzzz'\n"
       "prog: note: valid arguments to '-fvisibility=' are: default hidden internal protected\n"},
      // An enumeration without its own message names the option as typed.
      {{"-fsanitize-coverage=trace-pc,trace-cpm"}, lang_c,
       "prog: error: unrecognized argument in option '-fsanitize-coverage=trace-pc,trace-cpm'\n"
       "prog: note: valid arguments to '-fsanitize-coverage=' are: trace-cmp trace-pc; did you mean "
       "'trace-cmp'?\n"},
      {{"-fsanitize-coverage=trace-pc,"}, lang_c,
       "prog: error: unrecognized argument in option '-fsanitize-coverage=trace-pc,'\n"
       "prog: note: valid arguments to '-fsanitize-coverage=' are: trace-cmp trace-pc\n"},
      {{"-Wbidi-chars=ucn,any,none"}, lang_c,
       "prog: error: invalid argument in option '-Wbidi-chars=ucn,any,none'\n"
       "prog: note: 'any' is mutually exclusive with 'none' and cannot be specified together\n"},
      {{"-Wbidi-chars=any,any"}, lang_c,
       "prog: error: invalid argument in option '-Wbidi-chars=any,any'\n"
       "prog: note: 'any' specified multiple times in the same option\n"},
      {{"-Wbidi-chars=any,bogus"}, lang_c,
       "prog: error: argument 'bogus' to '-Wbidi-chars' not recognized\n"
       "prog: note: valid arguments to '-Wbidi-chars=' are: any none ucn unpaired\n"},
      {{"-ftemplate-depth=3000000000"}, lang_cxx, "prog: error: argument to '-ftemplate-depth=' is bigger than 2147483647\n"},
      {{"-fnot-an-option"}, lang_c, "prog: error: unrecognized command-line option '-fnot-an-option'\n"},
  };
  for (const report_case &c : cases) {
    // Rows must not see each other's messages: text() is compared whole, and a row that expects
    // silence would fail after any row that reports.
    restart();
    process(c.words, c.mask);
    EXPECT_EQ(text(), c.expected) << c.words[0];
  }
}

// Under the driver mask a C option goes to the wrong-language callback, which records it. A bad
// argument takes precedence: its error is reported and the callback is not reached, so the list is
// still empty after the first call.
TEST_F(OptionProcess, AWrongLanguageOptionWithAnotherErrorIsReportedNotHandedOver) {
  process({"-fvisibility=hiden"}, driver);
  EXPECT_TRUE(wrong_language_seen.empty());
  process({"-fvisibility=hidden", "-Wall"}, driver);
  // The callback sees the words as typed and in command-line order. The misspelt word of the first
  // call must still be absent.
  EXPECT_EQ(wrong_language_seen, (std::vector<std::string>{"-fvisibility=hidden", "-Wall"}));
  // Handed over, not stored.
  EXPECT_EQ(global_opts.flag_visibility, 0);
}

// The callback records the word even when no error follows; unknown_reported decides whether the
// error text is written. An unknown negative keeps its spelling, so '-fno-bogus' is reported with
// its "no-".
TEST_F(OptionProcess, UnknownOptionsAreReportedOnlyWhenTheCallbackSaysSo) {
  unknown_reported = false;
  process({"-fbogus-thing"});
  EXPECT_EQ(unknown_seen, (std::vector<std::string>{"-fbogus-thing"}));
  EXPECT_EQ(text(), "");
  unknown_reported = true;
  process({"-fno-bogus"});
  EXPECT_EQ(text(), "prog: error: unrecognized command-line option '-fno-bogus'\n");
}

// The warning does not end the processing: the old name still leads to -fexceptions, whose
// variable becomes 1. A maintainer who returns early after the warning would break the second
// expectation.
TEST_F(OptionProcess, AnOptionsWarningIsGivenBeforeItIsHandled) {
  process({"-fhandle-exceptions"}, lang_cxx);
  EXPECT_EQ(text(), "prog: warning: '-fhandle-exceptions' has been renamed '-fexceptions' (and is now on by default)\n");
  EXPECT_EQ(global_opts.flag_exceptions, 1);
}

// The record is built valid first and then given one impossible error value, so nothing but the
// errors field can cause the internal error.
TEST_F(OptionProcess, ABrokenInvariantEndsWithAnInternalError) {
  decoded_option decoded;
  generate_option(OPT_fvisibility_eq, "hidden", 2, lang_c, &decoded);
  decoded.errors = OPTION_ERROR_NEGATIVE_REJECTED;  // no decoder leaves this on a known row
  // The internal error ends the process, so it has to happen in a child. The 0 is returned only if
  // read_cmdline_option comes back, which is the failure this test looks for.
  child_outcome outcome = run_child([&] {
    // Sends the engine's output to the child's stderr, as the fixture's own buffer would be lost
    // with the child.
    engine->printer->buffer->stream = stderr;
    read_cmdline_option(&global_opts, &global_opts_set, &decoded, UNKNOWN_LOCATION, lang_c, &handlers, engine);
    return 0;
  });
  expect_internal_abort(outcome, "read_cmdline_option", "opts-process.cc");
}

// ---- Storing ----

TEST_F(OptionProcess, StoresEachKindAndMarksTheSetTwin) {
  // One command line covers the storage kinds: integer, enumeration, size, fixed value, target
  // bits, deferred list and string. The target class is added to the mask for the two -m words.
  // The size 2kB is 2 * 1000 = 2000, not 2048.
  process({"-Wformat=2", "-fvisibility=hidden", "-Wlarger-than=2kB", "-fpic", "-mthumb", "-mno-thumb-interwork",
           "-fdbg-cnt=a:1", "-fdbg-cnt=b:2", "-fprofile-dir=d"},
          lang_c | OPTION_CLASS_TARGET);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(global_opts.warn_format, 2);
  // The twin gets the mark 1 here, not the value 2. The enumeration below is marked the same way.
  EXPECT_EQ(global_opts_set.warn_format, 1);
  EXPECT_EQ(global_opts.flag_visibility, 2);
  EXPECT_EQ(global_opts_set.flag_visibility, 1);
  // Size rows mark the twin with the value itself.
  EXPECT_EQ(global_opts.warn_larger_than, 2000);
  EXPECT_EQ(global_opts_set.warn_larger_than, 2000);
  EXPECT_EQ(global_opts.flag_pic, 1);
  EXPECT_EQ(global_opts_set.flag_pic, 1);
  // -mthumb sets its bit and -mno-thumb-interwork clears one that is on by default. No word names
  // the sched-prolog bit, so it is there from the defaults and must survive both changes.
  EXPECT_EQ(global_opts.target_flags, TARGET_MASK_THUMB | TARGET_MASK_SCHED_PROLOG);
  // The twin marks the bits that were named, whichever way they were switched. The interwork bit
  // is therefore 0 in the record but 1 here, which tells "turned off" from "not mentioned";
  // sched-prolog stays unmarked.
  EXPECT_EQ(global_opts_set.target_flags, TARGET_MASK_THUMB | TARGET_MASK_INTERWORK);
  ASSERT_NE(global_opts.common_deferred_options, nullptr);
  // The twin points to the same list and has no copy of its own, so releasing the list through
  // both records would free it twice.
  EXPECT_EQ(global_opts_set.common_deferred_options, global_opts.common_deferred_options);
  const vec<deferred_option> *deferred = global_opts.common_deferred_options->options;
  // Deferred options accumulate in command-line order instead of overwriting each other, so index
  // 1 is the second -fdbg-cnt word. The length must hold before that index is used.
  ASSERT_EQ(vec_length(deferred), 2u);
  EXPECT_STREQ((*deferred)[1].argument, "b:2");
  EXPECT_EQ((*deferred)[1].identifier, static_cast<unsigned>(OPT_fdbg_cnt_eq));
  EXPECT_STREQ(global_opts.flag_profile_dir, "d");
  EXPECT_NE(global_opts_set.flag_profile_dir, nullptr);
}

// -fpic and -fPIC share flag_pic and store 1 and 2 in it. The negative form stores the logical
// negation of the row's value, !2 = 0.
TEST_F(OptionProcess, EqualRowsStoreTheirValueOrItsNegation) {
  process({"-fPIC"});
  EXPECT_EQ(global_opts.flag_pic, 2);
  process({"-fno-PIC"});
  EXPECT_EQ(global_opts.flag_pic, 0);
}

// 3000000000 does not fit the limit of 2147483647, so neither record is touched: 900 is the value
// from before, and the 0 in the twin says that the option does not count as given.
TEST_F(OptionProcess, ABigIntegerKeepsTheOldValue) {
  process({"-ftemplate-depth=3000000000"}, lang_cxx);
  EXPECT_EQ(global_opts.flag_template_depth, 900);
  EXPECT_EQ(global_opts_set.flag_template_depth, 0);
}

// The last argument is a mask of the bits to replace. Starting from 0, the first call stores 1;
// the second replaces bit 2 only, giving 1 | 2 = 3; the third clears bit 1 and leaves 3 & ~1 = 2.
TEST_F(OptionProcess, AnEnumerationMaskKeepsTheOtherBits) {
  store_option_value(&global_opts, &global_opts_set, OPT_fsanitize_coverage_eq, 1, "trace-pc", DK_UNSPECIFIED,
                     UNKNOWN_LOCATION, engine, 0);
  store_option_value(&global_opts, &global_opts_set, OPT_fsanitize_coverage_eq, 2, "trace-cmp", DK_UNSPECIFIED,
                     UNKNOWN_LOCATION, engine, 2);
  EXPECT_EQ(global_opts.flag_sanitize_coverage, 3);
  // A null twin is allowed; the value then goes to the record alone.
  store_option_value(&global_opts, nullptr, OPT_fsanitize_coverage_eq, 0, "", DK_UNSPECIFIED, UNKNOWN_LOCATION,
                     engine, 1);
  EXPECT_EQ(global_opts.flag_sanitize_coverage, 2);
  // Nothing without a record or a variable.
  store_option_value(nullptr, nullptr, OPT_fsanitize_coverage_eq, 1, "", DK_UNSPECIFIED, UNKNOWN_LOCATION, engine, 0);
  // No expectation follows, since the point of these two calls is that they return.
  store_option_value(&global_opts, &global_opts_set, OPT_c, 1, nullptr, DK_UNSPECIFIED, UNKNOWN_LOCATION, engine, 0);
}

// One call has two effects: the kind goes to the engine's table and the value to the record. Tests
// that want only the value pass DK_UNSPECIFIED.
TEST_F(OptionProcess, AKindClassifiesTheOptionBeforeStoring) {
  store_option_value(&global_opts, &global_opts_set, OPT_Wshadow, 1, nullptr, DK_ERROR, UNKNOWN_LOCATION, engine, 0);
  EXPECT_EQ(engine->option_kinds[OPT_Wshadow], DK_ERROR);
  EXPECT_EQ(global_opts.warn_shadow, 1);
}

// The result has three values: 1 for on, 0 for off and -1 for cannot tell. It must not be used as
// a plain condition, because -1 counts as true.
TEST_F(OptionProcess, EnabledStateByKind) {
  EXPECT_EQ(option_enabled_state(OPT_Wshadow, lang_c, &global_opts), 0);
  process({"-Wshadow", "-fpic"});
  EXPECT_EQ(option_enabled_state(OPT_Wshadow, lang_c, &global_opts), 1);
  // -Wunused-parameter starts unknown (-1).
  EXPECT_EQ(option_enabled_state(OPT_Wunused_parameter, lang_c, &global_opts), -1);
  // Both rows read flag_pic, now 1, and each compares it with its own value: 1 matches for -fpic,
  // 2 does not for -fPIC. A nonzero variable alone is not enough.
  EXPECT_EQ(option_enabled_state(OPT_fpic, lang_c, &global_opts), 1);
  EXPECT_EQ(option_enabled_state(OPT_fPIC, lang_c, &global_opts), 0);
  // -mthumb-interwork is on by default; -marm is on while -mthumb is off.
  EXPECT_EQ(option_enabled_state(OPT_mthumb_interwork, OPTION_CLASS_TARGET, &global_opts), 1);
  EXPECT_EQ(option_enabled_state(OPT_marm, OPTION_CLASS_TARGET, &global_opts), 1);
  EXPECT_EQ(option_enabled_state(OPT_mthumb, OPTION_CLASS_TARGET, &global_opts), 0);
  // No word above set a size, so the initial value of this variable already counts as on.
  EXPECT_EQ(option_enabled_state(OPT_Wlarger_than_eq, lang_c, &global_opts), 1);
  // C++-only options are off for C; options without variables cannot tell.
  EXPECT_EQ(option_enabled_state(OPT_ftemplate_depth_eq, lang_c, &global_opts), 0);
  EXPECT_EQ(option_enabled_state(OPT_c, driver, &global_opts), -1);
  // Without a record there is nothing to read, so the answer is -1 even though the same option was
  // 1 above.
  EXPECT_EQ(option_enabled_state(OPT_Wshadow, lang_c, nullptr), -1);
  // An enumeration has a variable but no reading as on or off.
  EXPECT_EQ(option_enabled_state(OPT_fvisibility_eq, lang_c, &global_opts), -1);
}

// The state is a pointer and a size in bytes. For strings the size includes the terminator: "abc"
// gives 3 + 1 = 4.
TEST_F(OptionProcess, ValueStateGivesWhereAndHowBig) {
  process({"-fprofile-dir=abc", "-Wlarger-than=7"});
  option_value_state state;
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_fprofile_dir_eq, &state));
  EXPECT_STREQ(static_cast<const char *>(state.data), "abc");
  EXPECT_EQ(state.size, 4u);
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_fprofile_info_section_eq, &state));
  // This option was not given, yet its state is a readable empty string of size 1, so callers need
  // no null check for it.
  EXPECT_STREQ(static_cast<const char *>(state.data), "");
  EXPECT_EQ(state.size, 1u);
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_Wlarger_than_eq, &state));
  // Size options are kept in 64 bits, hence 8 bytes here and the int64_t read below; the plain
  // flag -Wshadow takes 4.
  EXPECT_EQ(state.size, 8u);
  EXPECT_EQ(*static_cast<const int64_t *>(state.data), 7);
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_Wshadow, &state));
  EXPECT_EQ(state.size, 4u);
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_mthumb_interwork, &state));
  // A single bit of target_flags has no address, so its state is one byte holding 0 or 1. It is 1
  // here because interwork is on by default.
  EXPECT_EQ(state.size, 1u);
  EXPECT_EQ(*static_cast<const uint8_t *>(state.data), 1);
  ASSERT_TRUE(get_option_value_state(&global_opts, OPT_fvisibility_eq, &state));
  EXPECT_EQ(state.size, sizeof(int32_t));
  // Deferred options and options without a variable have no state to point at. The false result
  // means that the state must not be read.
  EXPECT_FALSE(get_option_value_state(&global_opts, OPT_fdbg_cnt_eq, &state));
  EXPECT_FALSE(get_option_value_state(&global_opts, OPT_c, &state));
}

// ---- Generated options ----

TEST_F(OptionProcess, GeneratedRecordsHaveTheCanonicalSpelling) {
  // One record is reused, so each call must overwrite what the call before left, such as
  // canonical_count going from 1 to 2.
  decoded_option d;
  // Value 0 without an argument gives the negative form, with "no-" put after the first letter of
  // the name.
  generate_option(OPT_fshow_column, nullptr, 0, lang_c, &d);
  EXPECT_STREQ(d.original_text, "-fno-show-column");
  EXPECT_EQ(d.canonical_count, 1u);
  EXPECT_EQ(d.errors, 0u);
  generate_option(OPT_o, "x", 1, driver, &d);
  // A separate argument is a canonical element of its own, while original_text joins the two with
  // a space.
  EXPECT_EQ(d.canonical_count, 2u);
  EXPECT_STREQ(d.canonical[0], "-o");
  EXPECT_STREQ(d.canonical[1], "x");
  EXPECT_STREQ(d.original_text, "-o x");
  generate_option(OPT_gsplit_dwarf, nullptr, 0, driver, &d);
  EXPECT_STREQ(d.original_text, "-gno-split-dwarf");
  // The decoder's language rule: a C option is of the wrong language for
  // the driver.
  generate_option(OPT_Wshadow, nullptr, 1, driver, &d);
  EXPECT_EQ(d.errors, static_cast<uint32_t>(OPTION_ERROR_WRONG_LANGUAGE));
  // A joined argument stays in the option's word. The text comes from the argument "hidden"; the
  // value 2 does not show in it.
  generate_option(OPT_fvisibility_eq, "hidden", 2, lang_c, &d);
  EXPECT_STREQ(d.original_text, "-fvisibility=hidden");
}

// Matches the handler signature and declines whatever it is given without touching the records, so
// a failure can come only from its result.
bool refuse(options_struct *, options_struct *, const decoded_option *, unsigned, diagnostic_kind, location_t,
            const option_handlers *, diagnostic_engine *, target_override_fn) {
  return false;
}

// The flag before the engine says whether the value is generated. With true the record changes and
// the twin stays 0; with false the twin is marked too, even though the value stored is 0.
TEST_F(OptionProcess, AGeneratedValueDoesNotCountAsGiven) {
  EXPECT_TRUE(apply_generated_option(&global_opts, &global_opts_set, OPT_Wshadow, nullptr, 1, lang_c, DK_UNSPECIFIED,
                                     UNKNOWN_LOCATION, &handlers, true, engine));
  EXPECT_EQ(global_opts.warn_shadow, 1);
  EXPECT_EQ(global_opts_set.warn_shadow, 0);
  // Must come second: the twin is still 0 at this point, so the 1 checked below can only come from
  // this call.
  EXPECT_TRUE(apply_generated_option(&global_opts, &global_opts_set, OPT_Wshadow, nullptr, 0, lang_c, DK_UNSPECIFIED,
                                     UNKNOWN_LOCATION, &handlers, false, engine));
  EXPECT_EQ(global_opts.warn_shadow, 0);
  EXPECT_EQ(global_opts_set.warn_shadow, 1);
}

TEST_F(OptionProcess, ARefusingHandlerFailsTheGeneratedOptionSilently) {
  // Replaces the first handler for the common class, which lang_c includes, so -fshow-column
  // reaches the refusing function.
  handlers.handlers[0] = {refuse, OPTION_CLASS_COMMON};
  // The refusal comes back only as the false result; the caller decides what to say about it.
  EXPECT_FALSE(apply_generated_option(&global_opts, &global_opts_set, OPT_fshow_column, nullptr, 0, lang_c,
                                      DK_UNSPECIFIED, UNKNOWN_LOCATION, &handlers, false, engine));
  EXPECT_EQ(text(), "");
  // On the command line the refusal is reported with the text as typed.
  process({"-fno-show-column"});
  EXPECT_EQ(text(), "prog: error: unrecognized command-line option '-fno-show-column'\n");
}

// ---- Warning control ----

TEST_F(OptionProcess, WarningControlReclassifiesAndEnables) {
  // The true asks for the option to be enabled as well as reclassified, so both the engine's kind
  // and the record must change.
  control_warning_option(OPT_Wshadow, DK_ERROR, nullptr, true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  EXPECT_EQ(engine->option_kinds[OPT_Wshadow], DK_ERROR);
  EXPECT_EQ(global_opts.warn_shadow, 1);
  // Through it the implications run: -Wshadow turns on -Wshadow=local.
  EXPECT_EQ(global_opts.warn_shadow_local, 1);
  // The argument is passed as text and converted on the way, so "2" has to arrive as the number 2.
  control_warning_option(OPT_Wformat_eq, DK_ERROR, "2", true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  EXPECT_EQ(global_opts.warn_format, 2);
  // Disabling only reclassifies.
  control_warning_option(OPT_Wunused, DK_WARNING, nullptr, false, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  EXPECT_EQ(engine->option_kinds[OPT_Wunused], DK_WARNING);
  EXPECT_EQ(global_opts.warn_unused, 0);
  EXPECT_EQ(text(), "");
}

// The three calls fail in different ways: not a number, an empty argument, and a word outside the
// enumeration. Their messages collect in call order, so a single comparison covers them.
TEST_F(OptionProcess, WarningControlChecksTheArgument) {
  control_warning_option(OPT_Wformat_eq, DK_ERROR, "x", true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  control_warning_option(OPT_Wformat_eq, DK_ERROR, "", true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  control_warning_option(OPT_Wnormalized_eq, DK_ERROR, "nfx", true, UNKNOWN_LOCATION, lang_c, &handlers,
                         &global_opts, &global_opts_set, engine);
  EXPECT_EQ(text(),
            "prog: error: argument to '-Wformat=' should be a non-negative integer\n"
            "prog: error: missing argument to '-Wformat='\n"
            "prog: error: argument 'nfx' to '-Wnormalized' not recognized\n"
            "prog: note: valid arguments to '-Wnormalized=' are: id nfc nfkc none; did you mean 'nfc'?\n");
  // Rejected arguments must not reach the record.
  EXPECT_EQ(global_opts.warn_format, 0);
  control_warning_option(OPT_Wnormalized_eq, DK_ERROR, "nfkc", true, UNKNOWN_LOCATION, lang_c, &handlers,
                         &global_opts, &global_opts_set, engine);
  EXPECT_EQ(global_opts.warn_normalized, 0);
}

// The caller passes no argument; the alias supplies "any", which is stored as 2. The kind must be
// set on the option the alias stands for, since that is the row looked at here.
TEST_F(OptionProcess, WarningControlFollowsAnAliasWithItsArgument) {
  // -Wbidi-chars stands for -Wbidi-chars=any.
  control_warning_option(OPT_Wbidi_chars, DK_ERROR, nullptr, true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  EXPECT_EQ(engine->option_kinds[OPT_Wbidi_chars_eq], DK_ERROR);
  EXPECT_EQ(global_opts.warn_bidi_chars, 2);
  // A removed warning ends quietly.
  control_warning_option(OPT_Wptrwatch, DK_ERROR, nullptr, true, UNKNOWN_LOCATION, lang_c, &handlers, &global_opts,
                         &global_opts_set, engine);
  // Covers both calls: neither following the alias nor dropping the removed warning may write
  // anything.
  EXPECT_EQ(text(), "");
}

}  // namespace
