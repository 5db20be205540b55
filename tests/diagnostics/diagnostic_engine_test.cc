// The engine's reporting path and its endings, in the drivers' situation:
// every location 0, the program name as location text.
#include <climits>
#include <csignal>
#include <cstring>

#include "diagnostic-color.h"
#include "testlib/diagnostic-fixture.h"

namespace {

// An alias is enough here: the tests get a group name of their own while using the shared fixture
// unchanged.
typedef EngineTest EngineEndings;

TEST_F(EngineEndings, FatalErrorEndsWithStatusOne) {
  // A fatal error ends the process, so run() carries the report out in a child, and expect_exit()
  // compares the child's exit status and everything it wrote to standard error.
  expect_exit(run([] { fatal_error(UNKNOWN_LOCATION, "no input files"); }), 1,
              "prog: fatal error: no input files\ncompilation terminated.\n");
}

TEST_F(EngineEndings, ErrorLimitIsCheckedBeforePrinting) {
  struct Case {
    const char *name;
    // The report made once the limit has been reached. Its kind must not matter.
    std::function<void()> third;
  };
  for (const Case &c : {Case{"error", [] { error_at(UNKNOWN_LOCATION, "three"); }},
                        Case{"warning", [] { warning_at(UNKNOWN_LOCATION, 0, "three"); }},
                        Case{"sorry", [] { sorry_at_input("three"); }}}) {
    child_outcome outcome = run([&] {
      // With a limit of 2, "one" and "two" are printed in full. The third report finds two errors
      // already counted and ends the run before "three" appears. The warning in between passes
      // because only one error has been counted by then, but as the third report a warning is
      // stopped like an error.
      engine->max_errors = 2;
      error_at(UNKNOWN_LOCATION, "one");
      warning_at(UNKNOWN_LOCATION, 0, "a warning below the limit");
      error_at(UNKNOWN_LOCATION, "two");
      c.third();
    });
    SCOPED_TRACE(c.name);
    expect_exit(outcome, 1,
                "prog: error: one\nprog: warning: a warning below the limit\nprog: error: two\n"
                "compilation terminated due to -fmax-errors=2.\n");
  }
}

TEST_F(EngineEndings, NotesFatalAndInternalErrorsAreExemptFromTheLimit) {
  // The error has used up the limit, yet the fatal error prints its own text and ending instead of
  // the -fmax-errors line.
  expect_exit(run([] {
                global_diagnostic_engine->max_errors = 1;
                error_at(UNKNOWN_LOCATION, "one");
                fatal_error(UNKNOWN_LOCATION, "no input files");
              }),
              1, "prog: error: one\nprog: fatal error: no input files\ncompilation terminated.\n");
  // The note gets through as well. The internal error is not stopped by the limit either, but it
  // follows an error, so it bails out with status 4 and "boom" is not shown.
  expect_exit(run([] {
                global_diagnostic_engine->max_errors = 1;
                error_at(UNKNOWN_LOCATION, "one");
                inform(UNKNOWN_LOCATION, "still shown");
                internal_error("boom");
              }),
              4,
              "prog: error: one\nprog: note: still shown\n"
              "prog:0: confused by earlier errors, bailing out\n");
  // The first warning is issued before promotion is switched on and stays a warning. The promoted
  // one is not counted under DK_ERROR, so the internal error does not see it as an earlier error
  // and is printed in full instead of bailing out.
  expect_exit(run([] {
                global_diagnostic_engine->max_errors = 1;
                warning_at(UNKNOWN_LOCATION, 0, "w");
                global_diagnostic_engine->warnings_are_errors = true;
                warning_at(UNKNOWN_LOCATION, 0, "promoted");
                internal_error_no_backtrace("after a promoted warning");
              }),
              4,
              std::string("prog: warning: w\nprog: error: promoted\n"
                          "prog: internal compiler error: after a promoted warning\n") +
                  BUG_REPORT_TAIL + "prog: all warnings being treated as errors\n");
}

TEST_F(EngineEndings, ReachingTheLimitFinishesTheEngine) {
  // A promoted warning uses up the limit just as an error does: "one" fills it and "two" ends the
  // run. The last expected line comes from finishing the engine, and here it follows the
  // termination message.
  expect_exit(run([] {
                global_diagnostic_engine->max_errors = 1;
                global_diagnostic_engine->warnings_are_errors = true;
                warning_at(UNKNOWN_LOCATION, 0, "one");
                warning_at(UNKNOWN_LOCATION, 0, "two");
              }),
              1,
              "prog: error: one\ncompilation terminated due to -fmax-errors=1.\n"
              "prog: all warnings being treated as errors\n");
}

TEST_F(EngineEndings, FatalErrorsStopAfterTheFirstErrorOrSorry) {
  for (bool sorry : {false, true}) {
    child_outcome outcome = run([&] {
      // Unlike the error limit, this setting acts right after the first error has been printed and
      // does not wait for the next report. Warnings do not trigger it.
      engine->fatal_errors = true;
      warning_at(UNKNOWN_LOCATION, 0, "a warning goes on");
      if (sorry)
        sorry_at_location(UNKNOWN_LOCATION, "first");
      else
        error_at(UNKNOWN_LOCATION, "first");
      // Reached only if the process survived the report above; its text is missing from the
      // expected output.
      error_at(UNKNOWN_LOCATION, "never printed");
    });
    expect_exit(outcome, 1,
                std::string("prog: warning: a warning goes on\nprog: ") +
                    (sorry ? "sorry, unimplemented: " : "error: ") +
                    "first\ncompilation terminated due to -Wfatal-errors.\n");
  }
}

TEST_F(EngineEndings, PromotedWarningsCountApartAndAreNamedOnlyAtTheEnd) {
  child_outcome normal = run([&] {
    // The warning is printed as "error: w" but counted under DK_WERROR, so any_errors_seen() stays
    // false and the child still ends with status 0.
    engine->warnings_are_errors = true;
    warning_at(UNKNOWN_LOCATION, 0, "w");
    EXPECT_EQ(engine->counts[DK_WERROR], 1);
    EXPECT_EQ(engine->counts[DK_ERROR], 0);
    EXPECT_FALSE(any_errors_seen());
  });
  // A driver run that ends normally never finishes the engine.
  expect_exit(normal, 0, "prog: error: w\n");
  // A fatal error does finish the engine, and the line about promoted warnings comes before
  // "compilation terminated.", the reverse of the order at the error limit.
  expect_exit(run([] {
                global_diagnostic_engine->warnings_are_errors = true;
                warning_at(UNKNOWN_LOCATION, 0, "w");
                fatal_error(UNKNOWN_LOCATION, "stop");
              }),
              1,
              "prog: error: w\nprog: fatal error: stop\n"
              "prog: all warnings being treated as errors\ncompilation terminated.\n");
}

TEST_F(EngineEndings, InternalErrorAfterErrorsBailsOut) {
  for (bool sorry : {false, true}) {
    // Once an error or a sorry has been counted, the text of the internal error is dropped: "boom
    // 3" appears nowhere in the expected output, though the status is still 4.
    child_outcome outcome = run([&] {
      if (sorry)
        sorry_at_input("s");
      else
        error_at(UNKNOWN_LOCATION, "e");
      internal_error("boom %d", 3);
    });
    expect_exit(outcome, 4,
                std::string(sorry ? "prog: sorry, unimplemented: s\n" : "prog: error: e\n") +
                    "prog:0: confused by earlier errors, bailing out\n");
  }
  // The raised error count of a failed input counts too.
  expect_exit(run([] {
                // Nothing has been printed at this point, so the decision to bail out rests on the
                // counter and not on what was shown.
                ++global_diagnostic_engine->counts[DK_ERROR];
                internal_error_no_backtrace("x");
              }),
              4, "prog:0: confused by earlier errors, bailing out\n");
}

TEST_F(EngineEndings, InternalErrorEndsWithTheBugReportRequest) {
  expect_exit(run([] { internal_error("boom %qs", "x"); }), 4,
              std::string("prog: internal compiler error: boom 'x'\n") + BUG_REPORT_TAIL);
  expect_exit(run([] {
                global_diagnostic_engine->report_bug = true;
                internal_error_no_backtrace("boom");
              }),
              4,
              "prog: internal compiler error: boom\n"
              "Please submit a full bug report, with preprocessed source.\n"
              "See <https://bugs.vorn.example/bugs/> for instructions.\n");
}

TEST_F(EngineEndings, InternalErrorCallbackIsToldFirst) {
  expect_exit(run([] {
                // The hook receives the format string rather than the finished text. It returns
                // here, and the report then goes on as usual.
                global_diagnostic_engine->internal_error_hook = [](diagnostic_engine *,
                                                                   const char *format, va_list *) {
                  fprintf(stderr, "told: %s\n", format);
                };
                internal_error("boom");
              }),
              4,
              std::string("told: boom\nprog: internal compiler error: boom\n") + BUG_REPORT_TAIL);
}

TEST_F(EngineEndings, ReentryEndsAsAnInternalError) {
  child_outcome outcome = run([&] {
    // The end callback runs while "outer" is still being reported, so a report made from it counts
    // as re-entry. By then the text of "outer" is out. "inner" is never printed, and the message
    // about re-entry carries no program name.
    engine->end = [](diagnostic_engine *, diagnostic_record *, diagnostic_kind) {
      error_at(UNKNOWN_LOCATION, "inner");
    };
    error_at(UNKNOWN_LOCATION, "outer");
  });
  expect_exit(outcome, 4,
              std::string("prog: error: outer\n"
                          "internal compiler error: error reporting routines re-entered.\n") +
                  BUG_REPORT_TAIL);
}

TEST_F(EngineEndings, InternalAbortWhileFormattingIsReportedWithItsPrefix) {
  // The formatter has no way to handle %y and aborts in the middle of the message, while the
  // warning is still being put together.
  child_outcome outcome = run([] { warning_at(UNKNOWN_LOCATION, 0, "%s %y", "arg"); });
  EXPECT_EQ(outcome.status, 4);
  // Position 0 means that the output begins with a line break and that none of the unfinished
  // warning, not even "arg", comes before it. The function name and line number are left open.
  EXPECT_EQ(outcome.err.find("\nprog: internal compiler error: in "), 0u) << outcome.err;
  EXPECT_NE(outcome.err.find(", at pretty-print-format.cc:"), std::string::npos) << outcome.err;
}

TEST_F(EngineEndings, AbortOnErrorAborts) {
  // The unary plus turns each lambda into a plain function pointer. The list needs this, because
  // every lambda has a type of its own and auto must deduce a single one.
  for (auto report : {+[] { error_at(UNKNOWN_LOCATION, "e"); }, +[] { sorry_at_input("s"); },
                      +[] { fatal_error(UNKNOWN_LOCATION, "f"); }, +[] { internal_error("i"); },
                      +[] { internal_error_no_backtrace("n"); }}) {
    child_outcome outcome = run([&] {
      engine->abort_on_error = true;
      warning_at(UNKNOWN_LOCATION, 0, "a warning goes on");
      report();
    });
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGABRT);
    // The wording after the second "prog: " differs between the five kinds, so only the common
    // start is compared.
    EXPECT_EQ(outcome.err.find("prog: warning: a warning goes on\nprog: "), 0u) << outcome.err;
  }
  // Abort on error does not bail out of an internal error after errors.
  child_outcome outcome = run([&] {
    engine->abort_on_error = true;
    // In the bail-out test above, the same raised counter suppresses the text of the internal
    // error; with abort_on_error the text must be printed.
    ++engine->counts[DK_ERROR];
    internal_error("i");
  });
  EXPECT_EQ(outcome.signal, SIGABRT);
  // The process aborts right after the message, so no bug report request follows it.
  EXPECT_EQ(outcome.err, "prog: internal compiler error: i\n");
}

TEST_F(EngineEndings, ColoursWhenForced) {
  child_outcome outcome = run([&] {
    // The location prefix, the kind and the quoted text are each wrapped in a start and a stop
    // sequence. The quotation marks stay outside the colour, and both kinds of error use the same
    // red.
    diagnostic_color_setup(engine, DIAGNOSTICS_COLOR_YES);
    error_at(UNKNOWN_LOCATION, "%<quoted%> and %qs", "x");
    fatal_error(UNKNOWN_LOCATION, "no input files");
  });
  expect_exit(outcome, 1,
              "\033[01m\033[Kprog:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[K"
              "'\033[01m\033[Kquoted\033[m\033[K' and '\033[01m\033[Kx\033[m\033[K'\n"
              "\033[01m\033[Kprog:\033[m\033[K \033[01;31m\033[Kfatal error: \033[m\033[K"
              "no input files\ncompilation terminated.\n");
}

TEST_F(EngineEndings, ReportsAfterFinishingGoPlainlyToStandardError) {
  expect_exit(run([&] {
                diagnostic_color_setup(engine, DIAGNOSTICS_COLOR_YES);
                // Colour is switched on first, so the absence of escape sequences in the expected
                // text shows that later reports no longer go through the engine's printer.
                diagnostic_engine_finish(engine);
                warning_at(UNKNOWN_LOCATION, 0, "quoted %qs", "x");
                error_at(UNKNOWN_LOCATION, "counted");
              }),
              1, "prog: warning: quoted 'x'\nprog: error: counted\n");
  // From an exit handler after a fatal error: printed, and the process
  // keeps the status of the first end.
  expect_exit(run([] {
                // The handler runs during exit, after the fatal error has finished the engine, so
                // the late report takes the plain path.
                atexit([] { error_at(UNKNOWN_LOCATION, "late %d", 1); });
                fatal_error(UNKNOWN_LOCATION, "first");
              }),
              1, "prog: fatal error: first\ncompilation terminated.\nprog: error: late 1\n");
  expect_exit(run([] {
                // A fatal error on its own ends with status 1. Here it comes while the process is
                // already exiting with 4, and 4 stands.
                atexit([] { fatal_error(UNKNOWN_LOCATION, "again"); });
                internal_error_no_backtrace("first");
              }),
              4,
              std::string("prog: internal compiler error: first\n") + BUG_REPORT_TAIL +
                  "prog: fatal error: again\ncompilation terminated.\n");
}

TEST_F(EngineEndings, ReportsBeforeSetUpGoPlainlyToo) {
  child_outcome outcome = run([&] {
    // Finishing the engine leaves it without a printer, which serves as the state before set-up.
    // The final callback is cleared so that it cannot run as part of this preparation.
    engine->final = nullptr;
    diagnostic_engine_finish(engine);
    fatal_error(UNKNOWN_LOCATION, "early");
  });
  expect_exit(outcome, 1, "prog: fatal error: early\ncompilation terminated.\n");
}

TEST_F(EngineEndings, InternalAbortReportsThroughTheEngine) {
  // The macro expands inside the lambda, so the report names operator() and this file's path below
  // the source root.
  expect_internal_abort(run([] { VORN_UNREACHABLE("the test reaches it to break it"); }),
                        "operator()", "tests/diagnostics/diagnostic_engine_test.cc");
}

TEST_F(EngineEndings, NullAnnotatedLocationNamesTheEntryPoint) {
  // The name is the function that the abort message must mention, so each case shows where the
  // null pointer is caught.
  struct Case {
    const char *name;
    void (*report)();
  };
  // The casts select the overloads that take an annotated location. Most entry points check the
  // pointer themselves and are named in the message, whereas emit_diagnostic_rich() passes it on
  // and the abort comes from diagnostic_set_info().
  for (const Case &c : {
           Case{"inform", [] { inform(static_cast<annotated_location *>(nullptr), "x"); }},
           Case{"warning_at",
                [] { warning_at(static_cast<annotated_location *>(nullptr), 0, "x"); }},
           Case{"warning_meta", [] { warning_meta(nullptr, nullptr, 0, "x"); }},
           Case{"warning_n",
                [] { warning_n(static_cast<annotated_location *>(nullptr), 0, 1, "x", "y"); }},
           Case{"pedwarn", [] { pedwarn(static_cast<annotated_location *>(nullptr), 0, "x"); }},
           Case{"permerror", [] { permerror(static_cast<annotated_location *>(nullptr), "x"); }},
           Case{"error_at", [] { error_at(static_cast<annotated_location *>(nullptr), "x"); }},
           Case{"diagnostic_set_info", [] { emit_diagnostic_rich(DK_ERROR, nullptr, 0, "x"); }},
       }) {
    expect_internal_abort(run(c.report), c.name, "diagnostic.cc");
  }
}

TEST_F(EngineEndings, AKindOutsideTheTableIsAnInternalError) {
  // The kind gets through emit_diagnostic_at() and is refused only in report_one_diagnostic(),
  // which is why that name is expected.
  expect_internal_abort(
      run([] { emit_diagnostic_at(DK_LAST_DIAGNOSTIC_KIND, UNKNOWN_LOCATION, 0, "x"); }),
      "report_one_diagnostic", "diagnostic.cc");
}

// Settings.

typedef EngineTest EngineSettings;

TEST_F(EngineSettings, InitialisationDefaults) {
  EXPECT_EQ(engine->option_count, OPTION_COUNT);
  for (int i = 0; i < OPTION_COUNT; ++i) EXPECT_EQ(engine->option_kinds[i], DK_UNSPECIFIED);
  for (int count : engine->counts) EXPECT_EQ(count, 0);
  // The length is given explicitly, so the comparison does not rely on a terminating null after
  // the three characters.
  EXPECT_EQ(std::string(engine->caret_chars, 3), "^^^");
  EXPECT_EQ(engine->column_origin, 1);
  EXPECT_EQ(engine->tab_stop, 8);
  EXPECT_EQ(engine->column_unit, COLUMN_UNIT_DISPLAY);
  EXPECT_EQ(engine->begin, default_diagnostic_begin);
  EXPECT_EQ(engine->end, default_diagnostic_end);
  EXPECT_EQ(engine->start_span, default_span_heading_callback);
  EXPECT_EQ(engine->final, default_diagnostic_final);
  // 0 means no limit, not a limit of zero errors: the tests that leave it alone can report errors
  // without being cut off.
  EXPECT_EQ(engine->max_errors, 0u);
  EXPECT_FALSE(engine->show_caret || engine->show_option || engine->show_cwe ||
               engine->warnings_are_errors || engine->report_bug);
  EXPECT_EQ(engine->printer->max_line_length, 0);
}

// The caret width a fresh engine gets, or -1 when the child failed.
int initial_caret_width(stderr_kind kind, const char *columns) {
  // The width has to come back as a small status number, so it is coded: 1 for INT_MAX, 2 for
  // INT_MAX - 1, and 10 + width for other widths below 100. A width of 79 travels as 89 and is
  // turned back into 79 below.
  int result = run_with_stderr(kind, {{"COLUMNS", columns}}, [] {
    diagnostic_engine probe = {};
    diagnostic_engine_init(&probe, 0);
    int width = probe.caret_width;
    // Without the final callback, finishing the probe only releases what it holds.
    probe.final = nullptr;
    diagnostic_engine_finish(&probe);
    switch (width) {
      case INT_MAX:
        return 1;
      case INT_MAX - 1:
        return 2;
      default:
        // A width of 100 or more becomes 0 and is read back as -1, so a case with a wider terminal
        // needs another coding.
        return width < 100 ? 10 + width : 0;
    }
  });
  // Must mirror the coding in the lambda above: a value changed in one place has to change in the
  // other.
  switch (result) {
    case 1:
      return INT_MAX;
    case 2:
      return INT_MAX - 1;
    default:
      return result >= 10 ? result - 10 : -1;
  }
}

TEST_F(EngineSettings, CaretWidthFromTheTerminal) {
  struct Case {
    stderr_kind kind;
    const char *columns;
    int width;
  };
  // On a terminal one column is kept free, so 80 gives 79. A width of 1 would leave nothing and
  // becomes INT_MAX, meaning no limit. An unusable COLUMNS counts as INT_MAX columns, and the same
  // subtraction makes that INT_MAX - 1. For a file COLUMNS is ignored and nothing is subtracted,
  // which is why the two unlimited results differ by one.
  for (const Case &c :
       {Case{stderr_kind::terminal, nullptr, INT_MAX - 1}, Case{stderr_kind::terminal, "80", 79},
        Case{stderr_kind::terminal, "2", 1}, Case{stderr_kind::terminal, "1", INT_MAX},
        Case{stderr_kind::terminal, "0", INT_MAX - 1},
        Case{stderr_kind::terminal, "-5", INT_MAX - 1},
        Case{stderr_kind::terminal, "junk", INT_MAX - 1}, Case{stderr_kind::file, "80", INT_MAX},
        Case{stderr_kind::file, nullptr, INT_MAX}}) {
    EXPECT_EQ(initial_caret_width(c.kind, c.columns), c.width)
        << (c.kind == stderr_kind::terminal ? "terminal " : "file ")
        << (c.columns ? c.columns : "unset");
  }
}

TEST_F(EngineSettings, CaretWidthFromMessageLength) {
  // An explicit length loses one column too: 100 gives 99 and 2 gives 1. For 1 nothing would be
  // left, so it ends up unlimited, as does a negative length.
  for (auto c : {std::make_pair(100, 99), std::make_pair(2, 1), std::make_pair(1, INT_MAX),
                 std::make_pair(-3, INT_MAX)}) {
    diagnostic_set_caret_width(engine, c.first);
    EXPECT_EQ(engine->caret_width, c.second) << c.first;
  }
  // 0 asks the terminal; the test's printer writes to a memory stream.
  diagnostic_set_caret_width(engine, 0);
  EXPECT_EQ(engine->caret_width, INT_MAX);
  int on_terminal = run_with_stderr(stderr_kind::terminal, {{"COLUMNS", "50"}}, [&] {
    // The terminal check looks at the printer's own stream, so that has to be standard error here;
    // otherwise COLUMNS would be ignored as it was just above.
    engine->printer->buffer->stream = stderr;
    diagnostic_set_caret_width(engine, 0);
    // The lambda reports success as 0. 50 columns less the free one make 49.
    return engine->caret_width == 49 ? 0 : 1;
  });
  EXPECT_EQ(on_terminal, 0);
}

TEST_F(EngineSettings, TerminalWidthFromEnvironment) {
  struct Case {
    const char *columns;
    int width;
  };
  for (const Case &c :
       {Case{"132", 132}, Case{"0", INT_MAX}, Case{nullptr, INT_MAX}, Case{"-1", INT_MAX}}) {
    // The comparison is made inside the run because INT_MAX would not fit into a status; 0 stands
    // for a match.
    int result = run_with_stderr(stderr_kind::file, {{"COLUMNS", c.columns}},
                                 [&] { return terminal_width_from_env() == c.width ? 0 : 1; });
    EXPECT_EQ(result, 0) << (c.columns ? c.columns : "unset");
  }
}

TEST_F(EngineSettings, ExtraOutputFromEnvironment) {
  struct Case {
    const char *value;
    int extra;
  };
  // The value is compared as a whole and by case, so "FIXITS-V1" and "fixits-v1 " with a trailing
  // blank both give 0, like an unset variable.
  for (const Case &c :
       {Case{"fixits-v1", 1}, Case{"fixits-v2", 2}, Case{"fixits-v3", 0}, Case{"FIXITS-V1", 0},
        Case{"fixits-v1 ", 0}, Case{"", 0}, Case{nullptr, 0}}) {
    int result =
        run_with_stderr(stderr_kind::file, {{"VORN_EXTRA_DIAGNOSTIC_OUTPUT", c.value}}, [] {
          // The variable is read during initialisation, so the fixture's engine, set up earlier,
          // would not see it; a fresh one is needed.
          diagnostic_engine probe = {};
          diagnostic_engine_init(&probe, 0);
          return probe.extra_output;
        });
    EXPECT_EQ(result, c.extra) << (c.value ? c.value : "unset");
  }
}

TEST_F(EngineSettings, ColourAndUrlModes) {
  diagnostic_color_setup(engine, DIAGNOSTICS_COLOR_YES);
  EXPECT_TRUE(engine->printer->colour_on);
  diagnostic_color_setup(engine, DIAGNOSTICS_COLOR_NO);
  EXPECT_FALSE(engine->printer->colour_on);
  diagnostic_urls_setup(engine, DIAGNOSTICS_COLOR_NO);
  EXPECT_EQ(engine->printer->link_format, URL_FORMAT_NONE);
  // A negative mode is automatic: off when standard error is no terminal.
  int automatic = run_with_stderr(stderr_kind::file, {{"TERM", "xterm"}}, [&] {
    diagnostic_color_setup(engine, -1);
    diagnostic_urls_setup(engine, -1);
    // Gives 1 if either colour or links came on, so 0 shows that both stayed off.
    return engine->printer->colour_on || engine->printer->link_format != 0;
  });
  EXPECT_EQ(automatic, 0);
  int on_terminal =
      run_with_stderr(stderr_kind::terminal, {{"TERM", "xterm"}, {"VORN_URLS", "st"}}, [&] {
        diagnostic_color_setup(engine, -1);
        diagnostic_urls_setup(engine, -1);
        return engine->printer->colour_on && engine->printer->link_format == URL_FORMAT_ST ? 0 : 1;
      });
  EXPECT_EQ(on_terminal, 0);
}

TEST_F(EngineSettings, FinishFreesAndRunsTheFinalCallbackOnce) {
  // Static, so that the lambda can reach it without a capture. It is set to 0 separately because
  // its value would survive into a repeated run of the test.
  static int finals;
  finals = 0;
  engine->final = [](diagnostic_engine *) { ++finals; };
  // Reading a line brings the global file cache into being, so that finishing has one to destroy.
  read_source_line(add_source("a.c", "x\n"), 1);
  ASSERT_NE(diagnostic_file_cache, nullptr);
  diagnostic_engine_finish(engine);
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(engine->printer, nullptr);
  EXPECT_EQ(engine->option_kinds, nullptr);
  EXPECT_EQ(diagnostic_file_cache, nullptr);
  // Finishing twice is allowed: the second call finds the printer gone and must not run the final
  // callback again.
  diagnostic_engine_finish(engine);
  EXPECT_EQ(finals, 1);
  // TearDown finishes once more; give it a printer again.
  diagnostic_engine_init(engine, OPTION_COUNT);
  // Initialising creates a new printer, which has to be pointed at the fixture's stream again.
  engine->printer->buffer->stream = stream;
}

TEST_F(EngineSettings, InputContextReachesTheSourceCache) {
  auto charset = [](const char *) -> const char * { return "UTF-16LE"; };
  diagnostic_set_input_context(engine, charset, true);
  ASSERT_NE(diagnostic_file_cache, nullptr);
  // The plus converts the lambda to a function pointer, which can be compared with the stored
  // callback.
  EXPECT_EQ(diagnostic_file_cache->charset_callback, +charset);
  EXPECT_TRUE(diagnostic_file_cache->skip_bom);
}

}  // namespace
