// The common option handler: engine settings, flag groups, sanitizer
// lists, debug formats and levels, the argument parsers and the options a
// driver run hands it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostic-color.h"
#include "diagnostic-format-json.h"
#include "pretty-print.h"
#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"

namespace {

// The masks say who is reading the options, and the same word can act differently under each:
// --version sets exit_after_options under lang_c but leaves it 0 under driver.
const unsigned driver = OPTION_CLASS_DRIVER;
// The common class has to be part of this mask, since the options tested here belong to it and not
// to the C language alone.
const unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON;

// The tests share the fixture's engine, global_opts and global_opts_set. Successive process()
// calls in one test build on each other, and restart() is what separates independent cases.
class CommonHandler : public OptionFixture {
 protected:
  // Runs BODY in a child whose engine and standard output are quiet files;
  // the child exits with 0 unless BODY ends it.
  child_outcome in_child(const std::function<void()> &body) {
    // BODY runs in a separate process, so an abort, an exit or a changed process limit does not
    // reach the test program. Changes it makes to global_opts or the engine are lost to the parent
    // as well.
    return run_child([&] {
      // Diagnostics must go to stderr before BODY runs, because the callers look for them in the
      // outcome's err text.
      engine->printer->buffer->stream = stderr;
      // 125 marks a failed setup. It differs from the 0 of a finished BODY and from the 3 used by
      // the -dH test.
      if (!freopen("/dev/null", "w", stdout)) return 125;
      body();
      return 0;
    });
  }
};

// ---- Engine settings ----

struct engine_case {
  // The words are processed in this order as one command line, so a later word can override an
  // earlier one.
  std::vector<const char *> words;
  // Receives the engine after all words have been handled and returns true if the setting arrived.
  std::function<bool(const diagnostic_engine &)> holds;
  // Names the case in a failure message, since a lambda cannot be printed usefully.
  const char *what;
};

TEST_F(CommonHandler, SetsTheEnginesSettings) {
  // Rows with two words first move a setting away and then back, which shows that the second word
  // acts and that the result is not just an untouched default. -fmessage-length=40 sets two
  // fields: the wrap cutoff becomes 40 and the caret width one less, 39. In the out-of-range row,
  // tab stops 0 and 101 are ignored without a message, so the 4 set first remains.
  const engine_case cases[] = {
      {{"-fno-diagnostics-show-caret"}, [](const diagnostic_engine &e) { return !e.show_caret; }, "caret"},
      {{"-fdiagnostics-column-origin=0"}, [](const diagnostic_engine &e) { return e.column_origin == 0; }, "origin"},
      {{"-fdiagnostics-column-unit=byte"}, [](const diagnostic_engine &e) { return e.column_unit == COLUMN_UNIT_BYTE; },
       "unit"},
      {{"-fdiagnostics-column-unit=byte", "-fdiagnostics-column-unit=display"},
       [](const diagnostic_engine &e) { return e.column_unit == COLUMN_UNIT_DISPLAY; }, "unit back"},
      {{"-fdiagnostics-escape-format=bytes"},
       [](const diagnostic_engine &e) { return e.escape_format == ESCAPE_FORMAT_BYTES; }, "escape"},
      {{"-fdiagnostics-escape-format=bytes", "-fdiagnostics-escape-format=unicode"},
       [](const diagnostic_engine &e) { return e.escape_format == ESCAPE_FORMAT_UNICODE; }, "escape back"},
      {{"-fdiagnostics-minimum-margin-width=9"}, [](const diagnostic_engine &e) { return e.min_margin_width == 9; },
       "margin"},
      {{"-fdiagnostics-path-format=none"}, [](const diagnostic_engine &e) { return e.path_format == 0; }, "path"},
      {{"-fno-diagnostics-show-cwe"}, [](const diagnostic_engine &e) { return !e.show_cwe; }, "cwe"},
      {{"-fno-diagnostics-show-labels"}, [](const diagnostic_engine &e) { return !e.show_labels; }, "labels"},
      {{"-fno-diagnostics-show-line-numbers"}, [](const diagnostic_engine &e) { return !e.show_line_numbers; },
       "line numbers"},
      {{"-fno-diagnostics-show-option"}, [](const diagnostic_engine &e) { return !e.show_option; }, "option"},
      {{"-fdiagnostics-show-path-depths"}, [](const diagnostic_engine &e) { return e.show_path_depths; }, "depths"},
      {{"-fno-show-column"}, [](const diagnostic_engine &e) { return !e.show_column; }, "column"},
      {{"-fmax-errors=3"}, [](const diagnostic_engine &e) { return e.max_errors == 3; }, "max errors"},
      {{"-fdiagnostics-parseable-fixits"}, [](const diagnostic_engine &e) { return e.extra_output == EXTRA_OUTPUT_FIXITS_V1; },
       "fixits"},
      {{"-fdiagnostics-parseable-fixits", "-fno-diagnostics-parseable-fixits"},
       [](const diagnostic_engine &e) { return e.extra_output == EXTRA_OUTPUT_NONE; }, "no fixits"},
      {{"-fdiagnostics-show-location=every-line"},
       [](const diagnostic_engine &e) { return e.printer->prefix_rule == PREFIX_EVERY_LINE; }, "prefix rule"},
      {{"-fdiagnostics-show-location=every-line", "-fdiagnostics-show-location=once"},
       [](const diagnostic_engine &e) { return e.printer->prefix_rule == PREFIX_ONCE; }, "prefix rule back"},
      {{"-fmessage-length=40"},
       [](const diagnostic_engine &e) { return e.printer->wrap_cutoff == 40 && e.caret_width == 39; }, "length"},
      {{"-ftabstop=4"}, [](const diagnostic_engine &e) { return e.tab_stop == 4; }, "tab stop"},
      {{"-ftabstop=4", "-ftabstop=0", "-ftabstop=101"}, [](const diagnostic_engine &e) { return e.tab_stop == 4; },
       "tab stop out of range"},
      {{"-freport-bug"}, [](const diagnostic_engine &e) { return e.report_bug; }, "report bug"},
      {{"-Werror"}, [](const diagnostic_engine &e) { return e.warnings_are_errors; }, "werror"},
      {{"-Wfatal-errors"}, [](const diagnostic_engine &e) { return e.fatal_errors; }, "fatal"},
      {{"-Wsystem-headers"}, [](const diagnostic_engine &e) { return e.warn_system_headers; }, "system headers"},
      {{"-w"}, [](const diagnostic_engine &e) { return e.inhibit_warnings; }, "inhibit"},
      {{"-fdiagnostics-color=always"}, [](const diagnostic_engine &e) { return e.printer->colour_on; }, "colour"},
      {{"-fdiagnostics-color=always", "-fdiagnostics-color=never"},
       [](const diagnostic_engine &e) { return !e.printer->colour_on; }, "no colour"},
      {{"-fdiagnostics-urls=always"}, [](const diagnostic_engine &e) { return e.printer->link_format != 0; }, "urls"},
  };
  for (const engine_case &c : cases) {
    // Without a fresh start, a setting such as -w or -Werror from one row would still be in force
    // in the rows after it.
    restart();
    process(c.words, lang_c);
    EXPECT_TRUE(c.holds(*engine)) << c.what;
    // An empty text is part of the expectation even for the ignored tab stops: bad values there
    // are dropped silently.
    EXPECT_EQ(text(), "") << c.what;
  }
}

// Every word of the options whose values the engine holds in C++
// enumerations decodes to the enumerator the engine reads.
TEST_F(CommonHandler, EngineOptionWordsDecodeToTheirEnumerators) {
  // The value type is int64_t so that enumerators of unrelated enumerations fit in one table. The
  // colour and URL options share one set of enumerators, which is why DIAGNOSTICS_COLOR_ names
  // stand beside -fdiagnostics-urls=.
  const std::pair<const char *, int64_t> cases[] = {
      {"-fdiagnostics-color=never", DIAGNOSTICS_COLOR_NO},
      {"-fdiagnostics-color=always", DIAGNOSTICS_COLOR_YES},
      {"-fdiagnostics-color=auto", DIAGNOSTICS_COLOR_AUTO},
      {"-fdiagnostics-urls=never", DIAGNOSTICS_COLOR_NO},
      {"-fdiagnostics-urls=always", DIAGNOSTICS_COLOR_YES},
      {"-fdiagnostics-urls=auto", DIAGNOSTICS_COLOR_AUTO},
      {"-fdiagnostics-format=text", DIAGNOSTICS_OUTPUT_FORMAT_TEXT},
      {"-fdiagnostics-format=json", DIAGNOSTICS_OUTPUT_FORMAT_JSON},
      {"-fdiagnostics-column-unit=display", COLUMN_UNIT_DISPLAY},
      {"-fdiagnostics-column-unit=byte", COLUMN_UNIT_BYTE},
      {"-fdiagnostics-escape-format=unicode", ESCAPE_FORMAT_UNICODE},
      {"-fdiagnostics-escape-format=bytes", ESCAPE_FORMAT_BYTES},
      {"-fdiagnostics-show-location=once", PREFIX_ONCE},
      {"-fdiagnostics-show-location=every-line", PREFIX_EVERY_LINE},
  };
  for (const auto &c : cases) {
    decoded_option *decoded;
    unsigned count;
    decode({c.first}, lang_c, &decoded, &count);
    // The option under test is at index 1, so the test stops here unless there are two entries to
    // read.
    ASSERT_EQ(count, 2u) << c.first;
    // A word missing from the option's enumeration would show up here as an error bit, before its
    // value is compared.
    EXPECT_EQ(decoded[1].errors, 0u) << c.first;
    EXPECT_EQ(decoded[1].value, c.second) << c.first;
    // The array that decode() hands back belongs to the caller, and each pass gets a new one.
    free(decoded);
  }
}

TEST_F(CommonHandler, TheJsonFormatCollectsDiagnosticsIntoOneDocument) {
  // The child keeps the switch to JSON away from the fixture's engine. The parent's engine is
  // still in its text format for the last check of this test.
  child_outcome outcome = in_child([&] {
    process({"-fdiagnostics-format=json", "-fbogus"}, lang_c);
    // The finish call has to be made inside the child, while its engine still holds the collected
    // diagnostics; otherwise there would be no document to inspect.
    diagnostic_engine_finish(engine);
  });
  EXPECT_TRUE(outcome.exited);
  // Nothing as text; the document names the error when the engine finishes.
  EXPECT_EQ(outcome.err.find("prog: error"), std::string::npos) << outcome.err;
  // The document is a JSON array and must be the very first output. Any stray text before the
  // bracket would make it unparsable.
  EXPECT_EQ(outcome.err.compare(0, 1, "["), 0) << outcome.err;
  EXPECT_NE(outcome.err.find("\"kind\": \"error\""), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("unrecognized command-line option '-fbogus'"), std::string::npos) << outcome.err;
  // The text format changes nothing.
  process({"-fdiagnostics-format=text", "-fbogus"}, lang_c);
  EXPECT_EQ(text(), "prog: error: unrecognized command-line option '-fbogus'\n");
}

TEST_F(CommonHandler, PedanticErrorsMakePedanticWarningsErrors) {
  // One word has three effects: the engine's own flag, the kind recorded for -Wpedantic, and
  // -Wpedantic itself being switched on as if it had been given.
  process({"-pedantic-errors"}, lang_c);
  EXPECT_TRUE(engine->pedantic_errors);
  EXPECT_EQ(engine->option_kinds[OPT_Wpedantic], DK_ERROR);
  EXPECT_EQ(global_opts.warn_pedantic, 1);
  // -Wpedantic's own implication followed.
  EXPECT_EQ(global_opts.warn_expansion_to_defined, 1);
}

TEST_F(CommonHandler, ColourIsDecidedBeforeLaterOptionsAreReported) {
  // Decoding moves the last -fdiagnostics-color= to the front.
  process({"-fdiagnostics-color=always", "-fbogus", "-fdiagnostics-color=never"}, driver);
  // Handled strictly in the order given, the error would be printed while colour was still on, and
  // escape sequences would surround parts of this line.
  EXPECT_EQ(text(), "prog: error: unrecognized command-line option '-fbogus'\n");
}

// ---- -Werror= ----

TEST_F(CommonHandler, WerrorMakesOneWarningAnError) {
  // The three words cover three paths. A positive -Werror= both enables the warning and raises it
  // to an error. The negative form sets the kind to warning but does not enable anything, so
  // warn_unused stays 0. In -Werror=format=2 the part after the second equals sign is the
  // warning's own argument, so warn_format becomes 2 and not 1.
  process({"-Werror=shadow", "-Wno-error=unused", "-Werror=format=2"}, lang_c);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(engine->option_kinds[OPT_Wshadow], DK_ERROR);
  EXPECT_EQ(global_opts.warn_shadow, 1);
  EXPECT_EQ(engine->option_kinds[OPT_Wunused], DK_WARNING);
  EXPECT_EQ(global_opts.warn_unused, 0);
  EXPECT_EQ(engine->option_kinds[OPT_Wformat_eq], DK_ERROR);
  EXPECT_EQ(global_opts.warn_format, 2);
}

TEST_F(CommonHandler, WerrorReportsUnknownAndNonWarningOptions) {
  // The names fail in different ways: one is close enough to a real option to get a suggestion,
  // one resembles nothing, and "error" does resolve to an option, -Werror, but one that is not a
  // warning.
  process({"-Werror=shadw", "-Wno-error=zzzzzzzzzzzzzzzz", "-Werror=error"}, lang_c);
  EXPECT_EQ(text(),
            "prog: error: '-Werror=shadw': no option '-Wshadw'; did you mean '-Wshadow'?\n"
            "prog: error: '-Wno-error=zzzzzzzzzzzzzzzz': no option '-Wzzzzzzzzzzzzzzzz'\n"
            "prog: error: '-Werror=error': '-Werror' is not an option that controls warnings\n");
}

TEST_F(CommonHandler, UnderTheDriverMaskWerrorAndAttributesDoNothing) {
  decoded_option d;
  // The misspelt name is deliberate. Under lang_c it produces an error, so silence here shows that
  // the name is not even looked up under the driver mask.
  generate_option(OPT_Werror_eq, "shadw", 1, driver, &d);
  // The handler is called directly to see its return value: true means that the option counts as
  // handled although nothing was done.
  EXPECT_TRUE(common_handle_option(&global_opts, &global_opts_set, &d, driver, DK_UNSPECIFIED, UNKNOWN_LOCATION,
                                   &handlers, engine, nullptr));
  // The positive form is the one that lang_c reports as having its arguments ignored, so it too
  // would leave text behind if it were acted on.
  generate_option(OPT_Wattributes_eq, "x", 1, driver, &d);
  EXPECT_TRUE(common_handle_option(&global_opts, &global_opts_set, &d, driver, DK_UNSPECIFIED, UNKNOWN_LOCATION,
                                   &handlers, engine, nullptr));
  EXPECT_EQ(text(), "");
}

TEST_F(CommonHandler, NoAttributesCollectsNames) {
  // The C++ literal c\\,d reaches the parser as c\,d. The backslash keeps that comma inside the
  // name, so the first word yields two names, a::b and "c,d", and not three.
  process({"-Wno-attributes=a::b,c\\,d", "-Wattributes=x", "-Wno-attributes=y,"}, lang_c);
  EXPECT_EQ(text(),
            "prog: error: arguments ignored for '-Wattributes='; use '-Wno-attributes=' instead\n"
            "prog: error: trailing ',' in arguments for '-Wno-attributes='\n");
  // The list is null until a name has been collected, so this has to hold before items is read.
  ASSERT_NE(global_opts.ignored_attribute_names, nullptr);
  const vec<const char *> *names = global_opts.ignored_attribute_names->items;
  // Two names in total also show that the rejected words added nothing: neither x nor the y before
  // the trailing comma is in the list.
  ASSERT_EQ(vec_length(names), 2u);
  EXPECT_STREQ((*names)[0], "a::b");
  EXPECT_STREQ((*names)[1], "c,d");
}

// ---- Sanitizers ----

TEST_F(CommonHandler, SanitizerListsAddAndRemove) {
  // The three process() calls work on the same flags. Removing address leaves the bits that
  // kernel-address still needs, 0x5, and the next call clears everything.
  process({"-fsanitize=address,kernel-address", "-fno-sanitize=address"}, lang_c);
  EXPECT_EQ(global_opts.sanitize_flags, 0x5u);
  process({"-fno-sanitize=all"}, lang_c);
  EXPECT_EQ(global_opts.sanitize_flags, 0u);
  process({"-fsanitize=undefined,,thread"}, lang_c);
  // The empty item between the two commas is skipped without a message. What remains is 0x37e7fe0
  // for undefined together with 0x8 for thread, which gives 0x37e7fe8.
  EXPECT_EQ(global_opts.sanitize_flags, 0x37e7fe8u);
  EXPECT_EQ(text(), "");
}

TEST_F(CommonHandler, KernelSanitizersTurnOffUserSpaceParameters) {
  // asan-stack is given explicitly and keeps its 1. The parameters nobody gave are switched to 0
  // by the two kernel sanitizers.
  process({"--param=asan-stack=1", "-fsanitize=kernel-address,kernel-hwaddress"}, lang_c);
  EXPECT_EQ(global_opts.param_asan_stack, 1);
  EXPECT_EQ(global_opts.param_asan_globals, 0);
  EXPECT_EQ(global_opts.param_asan_instrumentation_with_call_threshold, 0);
  EXPECT_EQ(global_opts.param_asan_instrument_allocas, 0);
  EXPECT_EQ(global_opts.param_asan_use_after_return, 0);
  EXPECT_EQ(global_opts.param_hwasan_instrument_stack, 0);
  EXPECT_EQ(global_opts.param_hwasan_random_frame_tag, 0);
  EXPECT_EQ(global_opts.param_hwasan_instrument_allocas, 0);
}

TEST_F(CommonHandler, SanitizerRecoverSets) {
  // Taken before any option is processed and compared at the end. If the flags started at 0, the
  // first -fno-sanitize-recover=all would have had nothing to clear.
  const uint32_t initial = global_opts.sanitize_recover_flags;
  process({"-fno-sanitize-recover=all", "-fsanitize-recover=undefined"}, lang_c);
  // These are the bits of undefined, 0x37e7fe0, without 0x900: naming a group enables recovery
  // just for those members that support it.
  EXPECT_EQ(global_opts.sanitize_recover_flags, 0x37e76e0u);
  process({"-fsanitize-recover=all"}, lang_c);
  // All 31 low bits less 0x918. The missing part is the 0x900 already left out above plus 0x18,
  // which includes the 0x8 of thread.
  EXPECT_EQ(global_opts.sanitize_recover_flags, 0x7ffff6e7u);
  process({"-fno-sanitize-recover"}, lang_c);
  // Without an argument the option touches a fixed group and not the whole set, so bits outside
  // 0x3ffffe0 survive. Here 0x7ffff6e7 becomes 0x7c000007.
  EXPECT_EQ(global_opts.sanitize_recover_flags, 0x7ffff6e7u & ~0x3ffffe0u);
  process({"-fsanitize-recover"}, lang_c);
  // The positive form sets a smaller mask than the negative one clears, 0x3fff6e0 against
  // 0x3ffffe0, with the 0x900 that cannot recover left out. From 0x7c000007 this leads back to
  // 0x7ffff6e7.
  EXPECT_EQ(global_opts.sanitize_recover_flags, (0x7ffff6e7u & ~0x3ffffe0u) | 0x3fff6e0u);
  EXPECT_NE(initial, 0u);
}

TEST_F(CommonHandler, UnknownSanitizersAreReportedWithTheClosestAllowedName) {
  // Which names are offered depends on the option and its sign: "all" is suggested for the negated
  // option but not for the positive one, where it gets a message of its own.
  process({"-fsanitize=addres", "-fsanitize=all", "-fno-sanitize=alll", "-fsanitize-recover=thred",
           "-fsanitize=qqqqqqqqqqqq", "-fsanitize=al"},
          lang_c);
  EXPECT_EQ(text(),
            "prog: error: unrecognized argument to '-fsanitize=' option: 'addres'; did you mean 'address'?\n"
            "prog: error: '-fsanitize=all' option is not valid\n"
            "prog: error: unrecognized argument to '-fno-sanitize=' option: 'alll'; did you mean 'all'?\n"
            // "thread" cannot recover, so it is not offered.
            "prog: error: unrecognized argument to '-fsanitize-recover=' option: 'thred'\n"
            "prog: error: unrecognized argument to '-fsanitize=' option: 'qqqqqqqqqqqq'\n"
            // "all" is not offered for a positive -fsanitize=.
            "prog: error: unrecognized argument to '-fsanitize=' option: 'al'\n");
  // A rejected name sets no bits, so six bad words in a row leave the flags untouched.
  EXPECT_EQ(global_opts.sanitize_flags, 0u);
}

TEST_F(CommonHandler, SanitizeExclusionsOfAnAttribute) {
  EXPECT_EQ(parse_sanitize_exclusions("address,undefined"), 0x3u | 0x37e7fe0u | 0x818000u);
  // An unknown name does not spoil the rest of the list: the 0x8 of thread is still returned, and
  // nosuch gets a warning and not an error.
  EXPECT_EQ(parse_sanitize_exclusions("thread,nosuch"), 0x8u);
  EXPECT_EQ(text(), "prog: warning: 'nosuch' attribute directive ignored\n");
}

// ---- Debug formats ----

struct debug_case {
  // Processed in order as one command line, which matters for the rows about conflicting formats.
  std::vector<const char *> words;
  // The bit mask of selected formats. Several bits can be set at once, as in 0x24 for DWARF (0x4)
  // with CTF (0x20).
  uint32_t formats;
  int level;
  // CTF keeps a level of its own beside the general one, so -gdwarf -g1 style levels and -gctf1 do
  // not share a field.
  int ctf_level;
  int extensions;
  // The complete expected text, with "" for rows that must pass silently.
  const char *messages;
};

TEST_F(CommonHandler, DebugFormatsAndLevels) {
  // A plain -g raises the level to 2 but never lowers it, so -g3 -g stays at 3. CTF and BTF can
  // join DWARF, while other pairs conflict: after -gstabs -gdwarf the error is reported and the
  // later format replaces the earlier, 0x2 becoming 0x4. A bad level such as -g4 still selects the
  // format but leaves the level at 0. The ambiguous -gdwarf2 is refused before it changes
  // anything.
  const debug_case cases[] = {
      {{"-g"}, 0x4, 2, 0, 1, ""},
      {{"-g1"}, 0x4, 1, 0, 1, ""},
      {{"-g3", "-g"}, 0x4, 3, 0, 1, ""},
      {{"-g0"}, 0x4, 0, 0, 1, ""},
      {{"-gtdbg"}, 0x4, 2, 0, 2, ""},
      {{"-g4"}, 0x4, 0, 0, 1, "prog: error: debug output level '4' is too high\n"},
      {{"-gx"}, 0x4, 0, 0, 1, "prog: error: unrecognized debug output level 'x'\n"},
      {{"-gstabs+"}, 0x2, 2, 0, 1, ""},
      {{"-gstabs", "-gdwarf"}, 0x4, 2, 0, 0, "prog: error: debug format 'dwarf-2' conflicts with prior selection\n"},
      {{"-gdwarf", "-gctf"}, 0x24, 2, 2, 0, ""},
      // A CTF level above 0 asks for debug information too.
      {{"-gctf1"}, 0x20, 2, 1, 0, ""},
      {{"-gctf0"}, 0x20, 0, 0, 0, ""},
      {{"-gctf", "-g"}, 0x24, 2, 2, 1, ""},
      {{"-gbtf"}, 0x40, 2, 0, 0, ""},
      {{"-gbtf", "-gdwarf"}, 0x44, 2, 0, 0, ""},
      {{"-gbtf2"}, 0x40, 2, 0, 0, "prog: error: unrecognized btf debug output level '2'\n"},
      {{"-gxcoff", "-gvms"}, 0x10, 2, 0, 0, "prog: error: debug format 'vms' conflicts with prior selection\n"},
      {{"-gdwarf-6"}, 0x4, 2, 0, 0, "prog: error: dwarf version 6 is not supported\n"},
      {{"-gdwarf2"}, 0, 0, 0, 0,
       "prog: error: '-gdwarf2' is ambiguous; use '-gdwarf-2' for DWARF version or '-gdwarf' '-g2' for debug "
       "level\n"},
  };
  for (const debug_case &c : cases) {
    // A format left selected by the previous row would make the next one report a conflict.
    restart();
    process(c.words, driver);
    EXPECT_EQ(global_opts.debug_formats, c.formats) << c.words[0];
    EXPECT_EQ(global_opts.debug_info_level, c.level) << c.words[0];
    EXPECT_EQ(global_opts.ctf_debug_info_level, c.ctf_level) << c.words[0];
    EXPECT_EQ(global_opts.debug_extensions, c.extensions) << c.words[0];
    EXPECT_EQ(text(), c.messages) << c.words[0];
  }
}

TEST_F(CommonHandler, DwarfVersions) {
  process({"-gdwarf-3"}, driver);
  EXPECT_EQ(global_opts.dwarf_version, 3);
  // No restart comes between the two calls: -gdwarf without a version must keep the 3 chosen
  // before and not return to the default.
  process({"-gdwarf"}, driver);
  EXPECT_EQ(global_opts.dwarf_version, 3);
  EXPECT_EQ(global_opts.debug_formats, 0x4u);
}

TEST_F(CommonHandler, AFormatOfSeveralBitsIsABrokenInvariant) {
  // The format is named when it conflicts with an explicit one.
  process({"-gstabs"}, driver);
  child_outcome outcome = in_child([&] {
    // The stabs selection made in the parent is what turns this call into a conflict. Composing
    // the message needs the position of a single bit, and a mask with two bits has none, so the
    // check inside debug_set_to_format aborts.
    set_debug_level(DEBUG_FORMAT_DWARF | DEBUG_FORMAT_CTF, 0, "", &global_opts, &global_opts_set, 0);
  });
  expect_internal_abort(outcome, "debug_set_to_format", "opts.cc");
}

TEST_F(CommonHandler, DebugFormatPositions) {
  // The function maps a one-bit mask to the position of its bit: 0x2 gives 1 and 0x40 gives 6. An
  // empty mask is accepted and gives 0.
  EXPECT_EQ(debug_set_to_format(0), 0u);
  EXPECT_EQ(debug_set_to_format(DEBUG_FORMAT_STABS), 1u);
  EXPECT_EQ(debug_set_to_format(DEBUG_FORMAT_BTF), 6u);
}

// ---- Flag groups ----

TEST_F(CommonHandler, FastMathRespectsWhatTheLanguageSet) {
  // This marks math_errno as decided by the language front end. -ffast-math then has to leave the
  // 1 set on the next line alone, although it would otherwise turn the flag off.
  global_opts.language_set_math_errno = 1;
  global_opts.flag_math_errno = 1;
  process({"-ffast-math"}, lang_c);
  EXPECT_EQ(global_opts.flag_unsafe_math_optimizations, 1);
  EXPECT_EQ(global_opts.flag_trapping_math, 0);
  EXPECT_EQ(global_opts.flag_signed_zeros, 0);
  EXPECT_EQ(global_opts.flag_associative_math, 1);
  EXPECT_EQ(global_opts.flag_reciprocal_math, 1);
  EXPECT_EQ(global_opts.flag_finite_math_only, 1);
  EXPECT_EQ(global_opts.flag_math_errno, 1);
  EXPECT_EQ(global_opts.flag_excess_precision, 1);
  EXPECT_EQ(global_opts.flag_cx_limited_range, 1);
  // This continues from the state that -ffast-math left, so the values below show which parts of
  // the group are undone by the negative form.
  process({"-fno-fast-math"}, lang_c);
  EXPECT_EQ(global_opts.flag_unsafe_math_optimizations, 0);
  EXPECT_EQ(global_opts.flag_trapping_math, 1);
  EXPECT_EQ(global_opts.flag_finite_math_only, 0);
  // Only a positive -ffast-math sets these.
  EXPECT_EQ(global_opts.flag_cx_limited_range, 1);
}

TEST_F(CommonHandler, UnsafeMathAlone) {
  // The same kind of mark as for math_errno, here for signed zeros: the flag stays 1, while the
  // unmarked trapping_math still drops to 0.
  global_opts.language_set_signed_zeros = 1;
  process({"-funsafe-math-optimizations"}, lang_c);
  EXPECT_EQ(global_opts.flag_trapping_math, 0);
  EXPECT_EQ(global_opts.flag_signed_zeros, 1);
  EXPECT_EQ(global_opts.flag_associative_math, 1);
}

TEST_F(CommonHandler, ProfileFeedbackLeavesExplicitFlagsAlone) {
  // -fno-tracer comes before the group option and must win over it: the tracer flag stays 0, while
  // flags nobody mentioned, such as loop unrolling, are turned on.
  process({"-fno-tracer", "-fvpt", "-fprofile-use=dir"}, lang_c);
  EXPECT_STREQ(global_opts.flag_profile_dir, "dir");
  EXPECT_EQ(global_opts.flag_profile_use, 1);
  EXPECT_EQ(global_opts.flag_branch_probabilities, 1);
  EXPECT_EQ(global_opts.flag_tracer, 0);
  EXPECT_EQ(global_opts.flag_unroll_loops, 1);
  EXPECT_EQ(global_opts.flag_ipa_cp_clone, 1);
  EXPECT_EQ(global_opts.flag_vect_cost_model, -1);
  EXPECT_EQ(global_opts.flag_profile_reorder_functions, 1);
  EXPECT_EQ(global_opts.flag_devirtualize_speculatively, 0);
  // The group's values do not count as given.
  EXPECT_EQ(global_opts_set.flag_unroll_loops, 0);
}

TEST_F(CommonHandler, ProfileGenerateAndAutoProfile) {
  // The two options are independent and store their arguments in different fields: the directory
  // in flag_profile_dir and the profile's name in str_auto_profile.
  process({"-fprofile-generate=out", "-fauto-profile=prof"}, lang_c);
  EXPECT_STREQ(global_opts.flag_profile_dir, "out");
  EXPECT_EQ(global_opts.flag_profile_arcs, 1);
  EXPECT_EQ(global_opts.flag_profile_values, 1);
  EXPECT_EQ(global_opts.flag_ipa_bit_cp, 1);
  EXPECT_STREQ(global_opts.str_auto_profile, "prof");
  EXPECT_EQ(global_opts.flag_auto_profile, 1);
  EXPECT_EQ(global_opts.flag_profile_correction, 1);
}

struct effect_case {
  std::vector<const char *> words;
  // Looks at the options after all words were handled. Rows that are about the message alone
  // simply return true.
  std::function<bool(const options_struct &)> holds;
  const char *messages;
};

TEST_F(CommonHandler, TableOfOtherEffects) {
  // Some rows depend on derived values. -finline-limit=300 halves its argument to 150 for single
  // functions, while the explicit --param keeps 7 for the automatic limit. -flto alone stores an
  // empty string, not null, and null is what -fno-lto leaves. For job counts the edges of int are
  // tried from both sides: 2147483647 and -2147483648 pass, and one step beyond either is refused.
  // Of -ftrapv and -fwrapv the later one wins and clears the other.
  const effect_case cases[] = {
      {{"-ftabstop=0"}, [](const options_struct &) { return true; }, ""},
      {{"-fpack-struct=8"}, [](const options_struct &o) { return o.pack_struct_value == 8; }, ""},
      {{"-fpack-struct=3"}, [](const options_struct &o) { return o.pack_struct_value == 0; },
       "prog: error: structure alignment must be a small power of two, not 3\n"},
      {{"-fpack-struct=32"}, [](const options_struct &o) { return o.pack_struct_value == 0; },
       "prog: error: structure alignment must be a small power of two, not 32\n"},
      {{"-falign-loops=32:5:64:3:1"}, [](const options_struct &) { return true; },
       "prog: error: invalid number of arguments for '-falign-loops' option: '32:5:64:3:1'\n"},
      {{"-falign-jumps=4:x"}, [](const options_struct &) { return true; },
       "prog: error: invalid arguments for '-falign-jumps' option: '4:x'\n"},
      {{"-falign-labels=65537"}, [](const options_struct &) { return true; },
       "prog: error: '-falign-labels' is not between 0 and 65536\n"},
      {{"-falign-functions=0"},
       [](const options_struct &o) { return o.flag_align_functions == 1 && !o.str_align_functions; }, ""},
      {{"-falign-functions=16:8"},
       [](const options_struct &o) { return o.str_align_functions && !strcmp(o.str_align_functions, "16:8"); }, ""},
      {{"-fpatchable-function-entry=3,4"}, [](const options_struct &) { return true; },
       "prog: error: invalid arguments for '-fpatchable-function-entry'\n"},
      {{"-fpatchable-function-entry=4,3"}, [](const options_struct &) { return true; }, ""},
      {{"-Wstack-usage=100"}, [](const options_struct &o) { return o.stack_usage_info == 1; }, ""},
      {{"-Wstrict-aliasing"}, [](const options_struct &o) { return o.warn_strict_aliasing == 3; }, ""},
      {{"-Wstrict-aliasing", "-Wno-strict-aliasing"}, [](const options_struct &o) { return o.warn_strict_aliasing == 0; },
       ""},
      {{"-Wstrict-overflow"}, [](const options_struct &o) { return o.warn_strict_overflow == 2; }, ""},
      {{"-aux-info", "f"}, [](const options_struct &o) { return o.aux_info_requested == 1; }, ""},
      {{"-dAPax"},
       [](const options_struct &o) {
         // The letters of one -d word are handled one by one, and a letter may set more than one
         // field: four letters account for the five fields here.
         return o.dump_annotate_all && o.dump_insn_notes && o.dump_annotations && o.dump_all_passes && o.dump_rtl_only;
       },
       ""},
      {{"-dDq"}, [](const options_struct &o) { return !o.dump_annotations; },
       "prog: warning: unrecognized vorn debugging option: q\n"},
      {{"-fcallgraph-info=su,da"},
       [](const options_struct &o) { return o.callgraph_info_flags == 6 && o.stack_usage_info == 1; }, ""},
      {{"-fcallgraph-info"}, [](const options_struct &o) { return o.flag_callgraph_info == 1; }, ""},
      {{"-finline-limit=300", "--param=max-inline-insns-auto=7"},
       [](const options_struct &o) { return o.param_max_inline_insns_single == 150 && o.param_max_inline_insns_auto == 7; },
       ""},
      {{"-finstrument-functions-exclude-file-list=a,b", "-finstrument-functions-exclude-function-list=f"},
       [](const options_struct &o) {
         // Each list is split at its commas, giving two files and one function, and the two
         // options fill separate lists.
         return vec_length(o.instrument_exclude_files->items) == 2 && vec_length(o.instrument_exclude_functions->items) == 1;
       },
       ""},
      {{"-fno-ipa-icf"}, [](const options_struct &o) { return !o.flag_ipa_icf_functions && !o.flag_ipa_icf_variables; },
       ""},
      {{"-flto"}, [](const options_struct &o) { return o.flag_lto && !o.flag_lto[0]; }, ""},
      {{"-flto", "-fno-lto"}, [](const options_struct &o) { return !o.flag_lto; }, ""},
      {{"-flto=auto", "-flto=jobserver", "-flto=none", "-flto=4"}, [](const options_struct &) { return true; }, ""},
      {{"-flto=0"}, [](const options_struct &) { return true; },
       "prog: error: unrecognized argument to '-flto=' option: '0'\n"},
      // A job count is read as atoi reads it, but a count beyond int is
      // refused instead of being read as whatever the overflow gives.
      {{"-flto=2147483647", "-flto=-2147483648", "-flto=3jobs"}, [](const options_struct &) { return true; }, ""},
      {{"-flto=2147483648", "-flto=99999999999999999999", "-flto=-2147483649", "-flto=x"},
       [](const options_struct &) { return true; },
       "prog: error: unrecognized argument to '-flto=' option: '2147483648'\n"
       "prog: error: unrecognized argument to '-flto=' option: '99999999999999999999'\n"
       "prog: error: unrecognized argument to '-flto=' option: '-2147483649'\n"
       "prog: error: unrecognized argument to '-flto=' option: 'x'\n"},
      {{"-foffload-abi=lp64"}, [](const options_struct &) { return true; },
       "prog: error: '-foffload-abi' option can be specified only for offload compiler\n"},
      {{"-fprofile-info-section"},
       [](const options_struct &o) { return !strcmp(o.flag_profile_info_section, ".tallyx_info"); }, ""},
      {{"-fsched-stalled-insns=0"}, [](const options_struct &o) { return o.flag_sched_stalled_insns == -1; }, ""},
      {{"-fsched-stalled-insns=5"}, [](const options_struct &o) { return o.flag_sched_stalled_insns == 5; }, ""},
      {{"-fsched-stalled-insns-dep=7"}, [](const options_struct &o) { return o.flag_sched_stalled_insns_dep == 7; }, ""},
      {{"-fstack-check=specific"}, [](const options_struct &o) { return o.stack_check_mode == 1; }, ""},
      {{"-fstack-check=maybe"}, [](const options_struct &o) { return o.stack_check_mode == 0; },
       "prog: warning: unknown stack check parameter 'maybe'\n"},
      {{"-fstack-usage"}, [](const options_struct &o) { return o.flag_stack_usage == 1 && o.stack_usage_info == 1; }, ""},
      {{"-ftrapv", "-fstrict-overflow"},
       [](const options_struct &o) { return o.flag_trapv == 1 && !o.flag_wrapv && !o.flag_wrapv_pointer; }, ""},
      {{"-ftrapv", "-fno-strict-overflow"},
       [](const options_struct &o) { return !o.flag_trapv && o.flag_wrapv && o.flag_wrapv_pointer; }, ""},
      {{"-ftrapv", "-fwrapv"}, [](const options_struct &o) { return !o.flag_trapv && o.flag_wrapv; }, ""},
      {{"-fwrapv", "-ftrapv"}, [](const options_struct &o) { return o.flag_trapv && !o.flag_wrapv; }, ""},
      {{"-fzero-call-used-regs=used-gpr"}, [](const options_struct &o) { return o.zero_call_used_regs_flags == 0x16; },
       ""},
      {{"-fzero-call-used-regs=some"}, [](const options_struct &o) { return o.zero_call_used_regs_flags == 0; },
       "prog: error: unrecognized argument to '-fzero-call-used-regs=': 'some'\n"},
      {{"--help=optimizers", "--help=params"},
       [](const options_struct &o) { return o.exit_after_options == 1 && vec_length(o.help_requests->items) == 2; },
       ""},
      {{"--version"}, [](const options_struct &o) { return o.exit_after_options == 1; }, ""},
      {{"-fno-random-seed", "-fno-stack-limit"}, [](const options_struct &) { return true; }, ""},
      {{"-frandom-seed"}, [](const options_struct &) { return true; },
       "prog: error: unrecognized command-line option '-frandom-seed'\n"},
      {{"-fstack-limit"}, [](const options_struct &) { return true; },
       "prog: error: unrecognized command-line option '-fstack-limit'\n"},
      {{"-fcallgraph-info=su,zz"}, [](const options_struct &) { return true; },
       "prog: error: unrecognized command-line option '-fcallgraph-info=su,zz'\n"},
  };
  for (const effect_case &c : cases) {
    // Without this the rows would see each other's effects, for example the pack_struct_value of 8
    // in the row that expects 0.
    restart();
    process(c.words, lang_c);
    EXPECT_TRUE(c.holds(global_opts)) << c.words[0];
    // The whole text is compared, so an extra message fails a row just as a missing one does.
    EXPECT_EQ(text(), c.messages) << c.words[0];
  }
}

TEST_F(CommonHandler, DebugLetterHEnablesCoreDumpsAndAbortOnError) {
  // Raising the core limit affects the whole process, so it is done where it ends with the child.
  child_outcome outcome = in_child([&] {
    process({"-dH"}, lang_c);
    struct rlimit limit;
    // A failed expectation inside the child would not be recorded in the parent, so the result
    // travels as an exit status, 3 for failure. -dH must raise the soft core limit to the hard
    // one, which makes the two equal.
    if (!engine->abort_on_error || getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != limit.rlim_max) _exit(3);
    _exit(0);
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(CommonHandler, ABrokenAliasingValueIsABrokenInvariant) {
  decoded_option d;
  // The option is a switch that handles 0 and 1, turning them into levels 0 and 3. The value 2 is
  // put into the record directly to reach the check for anything else.
  generate_option(OPT_Wstrict_aliasing, nullptr, 2, lang_c, &d);
  child_outcome outcome = in_child([&] {
    common_handle_option(&global_opts, &global_opts_set, &d, lang_c, DK_UNSPECIFIED, 0, &handlers, engine, nullptr);
  });
  expect_internal_abort(outcome, "set_Wstrict_aliasing", "opts.cc");
}

TEST_F(CommonHandler, MoreThanTwoCanonicalWordsIsABrokenInvariant) {
  decoded_option d;
  generate_option(OPT_Wshadow, nullptr, 1, lang_c, &d);
  // Overwritten after generate_option has filled in the record, so that everything else in it is
  // valid and the count alone triggers the abort.
  d.canonical_count = 3;
  child_outcome outcome = in_child([&] {
    common_handle_option(&global_opts, &global_opts_set, &d, lang_c, DK_UNSPECIFIED, 0, &handlers, engine, nullptr);
  });
  expect_internal_abort(outcome, "common_handle_option", "opts.cc");
}

// ---- What a driver run hands the handler ----

// The argument a generated record of ROW gets.
const char *sample_argument(size_t identifier) {
  const option_row &row = option_table[identifier];
  // An option that takes neither a joined nor a separate argument must get null, not an empty
  // string.
  if (!(row.class_flags & (OPTION_CLASS_JOINED | OPTION_CLASS_SEPARATE))) return nullptr;
  // The first word of the option's own enumeration is sure to be one it knows.
  if (row.kind == OPTION_KIND_ENUM) return option_enum_table[row.enumeration].values[0].text;
  // The numeric test comes before the one for a missing argument, so an option with both
  // attributes gets a number and not an empty string.
  if (row.attributes & (OPTION_ATTR_UINTEGER | OPTION_ATTR_WIDE)) return "1";
  if (row.attributes & OPTION_ATTR_MISSING_OK) return "";
  return "x";
}

// Every row of both the driver and the common class that a driver run
// hands the common handler (aliases arrive as their targets, removed rows
// stop earlier) is accepted without a broken invariant.
TEST_F(CommonHandler, AcceptsEveryDriverAndCommonRow) {
  // Counted in the parent, since a counter changed in the child would not come back. Aliases are
  // included here but skipped below, so 70 is the number of rows in both classes and not the
  // number of calls made.
  unsigned rows = 0;
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    const uint32_t both = OPTION_CLASS_DRIVER | OPTION_CLASS_COMMON;
    if ((row.class_flags & both) == both) ++rows;
  }
  // Giving a row both classes, or taking one away, changes this count and has to be matched here.
  EXPECT_EQ(rows, 70u);
  // One child runs through all the rows without restarting, so each option meets the settings left
  // by those before it. An abort anywhere shows up as an outcome that is not a plain exit with 0.
  child_outcome outcome = in_child([&] {
    for (size_t i = 0; i < option_count; ++i) {
      const option_row &row = option_table[i];
      const uint32_t both = OPTION_CLASS_DRIVER | OPTION_CLASS_COMMON;
      if ((row.class_flags & both) != both || row.alias_target != option_none) continue;
      decoded_option d;
      const char *argument = sample_argument(i);
      generate_option(i, argument, 1, driver, &d);
      // The record was generated with the value 1. For an enumerated option it must be replaced by
      // the value its word stands for, or the handler would see a number unrelated to the
      // argument.
      if (row.kind == OPTION_KIND_ENUM) opt_enum_arg_to_value(i, argument, &d.value, driver);
      read_cmdline_option(&global_opts, &global_opts_set, &d, 0, driver, &handlers, engine);
    }
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(CommonHandler, TheOutputFileReachesTheHandlerWithNothingToDo) {
  // The separate and joined spellings of the short and long forms are mixed here. Repeating the
  // output file is not an error at this level.
  process({"-o", "a.out", "--output=b.out", "--output", "c.out", "-oc"}, driver);
  EXPECT_EQ(text(), "");
  decoded_option d;
  generate_option(OPT_o, "x", 1, driver, &d);
  // The return value is checked with a direct call because process() gives no sign of whether the
  // handler accepted the option.
  EXPECT_TRUE(common_handle_option(&global_opts, &global_opts_set, &d, driver, DK_UNSPECIFIED, UNKNOWN_LOCATION,
                                   &handlers, engine, nullptr));
}

TEST_F(CommonHandler, HelpAndVersionDoNothingUnderTheDriverMask) {
  process({"--help", "--version", "--target-help", "-fhelp"}, driver);
  // Checked before the next call, which sets the same field.
  EXPECT_EQ(global_opts.exit_after_options, 0);
  EXPECT_EQ(text(), "");
  // The form with an argument is not left alone under the driver mask: it requests the exit that
  // the plain --help does not.
  process({"--help=warnings"}, driver);
  EXPECT_EQ(global_opts.exit_after_options, 1);
}

// Every common row under a language's mask, with a plausible argument:
// whatever it reports, no option breaks the handler.
TEST_F(CommonHandler, AcceptsEveryCommonRowWithoutABrokenInvariant) {
  child_outcome outcome = in_child([&] {
    for (size_t i = 0; i < option_count; ++i) {
      const option_row &row = option_table[i];
      // Aliases are skipped because their targets have rows of their own, and rows outside the
      // common class are not this handler's business.
      if (!(row.class_flags & OPTION_CLASS_COMMON) || row.alias_target != option_none) continue;
      // Options that end the run at the first error.
      if (i == OPT_Wfatal_errors || i == OPT_fmax_errors_eq) continue;
      decoded_option d;
      const char *argument = sample_argument(i);
      generate_option(i, argument, 1, lang_c, &d);
      if (row.kind == OPTION_KIND_ENUM) opt_enum_arg_to_value(i, argument, &d.value, lang_c);
      // The made-up argument need not suit the option. Clearing the error bits lets the record go
      // on to the handler, which is what this test is about.
      d.errors = 0;
      read_cmdline_option(&global_opts, &global_opts_set, &d, 0, lang_c, &handlers, engine);
    }
  });
  EXPECT_TRUE(outcome.exited);
  // Many rows report their sample argument, so the captured text can be long. The cut keeps a
  // failure message readable.
  EXPECT_EQ(outcome.status, 0) << outcome.err.substr(0, 2000);
}

}  // namespace
