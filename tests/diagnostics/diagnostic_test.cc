/*
 * Exercises the path trimming, the abort report, the stack-frame filter and the internal-error
 * exit. Calls that end the process run in a child, whose stderr and exit state are then compared.
 * The filter tests swap in fake_provider, which replays the global fake_frames through the
 * callbacks a real stack walker would use. The installed provider is process-wide: tests that
 * change it in this process put the previous one back, while changes made in a child end with that
 * child. The test of the default provider depends on this.
 */
#include "diagnostic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testlib/diagnostic-fixture.h"

namespace {

// The source tree's root, from this file's own path (…/tests/diagnostics/diagnostic_test.cc).
std::string source_root() {
  // The suffix is cut by its length and not compared, so the literal below must change if this
  // file moves. What remains keeps its trailing slash, and the callers append "src/..." directly.
  std::string self = __FILE__;
  return self.substr(0, self.size() - std::string("tests/diagnostics/diagnostic_test.cc").size());
}

TEST(TrimSourcePath, KeepsThePartBelowTheSharedDirectory) {
  std::string root = source_root();
  // With a relative path from the build, the root would not be a prefix of absolute form and the
  // cases below would test something else, so the test ends here.
  ASSERT_EQ(root.front(), '/');
  struct Case {
    std::string path, want;
  };
  // Files under src lose that directory too, while those under tests keep theirs. Outside the root
  // only the leading "/" or "../" steps go. The name diag.cc starts with the same letters as
  // diagnostic.cc and must still come out whole: the cut falls after a slash, not inside a name.
  for (const Case &c :
       {Case{root + "src/diagnostic.cc", "diagnostic.cc"}, Case{root + "src/vec.h", "vec.h"},
        Case{root + "src/libprep/line-map.cc", "libprep/line-map.cc"},
        Case{root + "src/diag.cc", "diag.cc"}, Case{root + "tests/x_test.cc", "tests/x_test.cc"},
        Case{"/elsewhere/file.c", "elsewhere/file.c"}, Case{"../../lib/file.c", "lib/file.c"},
        Case{"relative/file.c", "relative/file.c"}, Case{"", ""}}) {
    std::string copy = c.path;
    EXPECT_EQ(trim_source_path(copy.c_str()), c.want) << c.path;
  }
  // The result points into the argument.
  std::string path = root + "src/libprep/x.cc";
  // EXPECT_EQ on two char pointers compares addresses, so equal text in a copy would fail. The 4
  // is the length of "src/".
  EXPECT_EQ(trim_source_path(path.c_str()), path.c_str() + root.size() + 4);
}

TEST(NumDigits, CountsDecimalDigits) {
  struct Case {
    int n, digits;
  };
  // The pairs sit on both sides of a power of ten, 9 and 10 or 99 and 100. Zero still takes one
  // digit, and the largest 32-bit int takes ten.
  for (Case c :
       {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{99, 2}, Case{100, 3}, Case{2147483647, 10}})
    EXPECT_EQ(num_digits(c.n), c.digits) << c.n;
}

TEST(InternalAbortDeath, ReportsFunctionTrimmedPathAndLineThenAborts) {
  std::string file = source_root() + "src/libprep/line-map.cc";
  // The pattern is anchored at the start but not at the end, because a backtrace may follow the
  // first line of the report.
  EXPECT_EXIT(internal_abort(file.c_str(), 42, "linemap_begin_line"),
              testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in linemap_begin_line, at libprep/line-map.cc:42\n");
}

TEST(InternalAbortDeath, NegativeDigitCountIsAnInternalError) {
  // The line number is left open so that edits to diagnostic.cc do not break this test.
  EXPECT_EXIT(num_digits(-1), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in num_digits, at diagnostic.cc:[0-9]+\n");
}

// The report names the function, file and line of the check, never its
// condition or reason.
TEST(InternalAbortDeath, AssertionNamesTheCallerAndTheLineOfTheCheck) {
  // The lambda has to stay on the very next line, or the computed number no longer matches the one
  // the macro records.
  const int check_line = __LINE__ + 1;
  auto check = [](int value) { VORN_ASSERT(value > 0, "the test passes 0 to break it"); };
  // A condition that holds must return quietly; an abort here would take down the test process
  // itself. The enclosing function of the check is the lambda's call operator, hence the escaped
  // "operator\(\)" in the pattern.
  check(1);
  EXPECT_EXIT(check(0), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in operator\\(\\), at tests/diagnostics/diagnostic_test.cc:" +
                  std::to_string(check_line) + "\n");
  const int unreachable_line = __LINE__ + 1;
  auto reach = [] { VORN_UNREACHABLE("the test reaches it to break it"); };
  EXPECT_EXIT(reach(), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in operator\\(\\), at tests/diagnostics/diagnostic_test.cc:" +
                  std::to_string(unreachable_line) + "\n");
}

// A report under given names prints them as they are: a module's name for
// the file, a fixed line, the operation's name for the function.
TEST(InternalAbortDeath, UnreachableAtPrintsTheGivenFileLineAndFunction) {
  EXPECT_EXIT(VORN_UNREACHABLE_AT("libprep/files", 1174, "cpp_retrofit_as_include",
                                  "the test reaches it to break it"),
              testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in cpp_retrofit_as_include, at libprep/files:1174\n");
  const int check_line = __LINE__ + 1;
  // A __FILE__ handed over explicitly is still expected without the source root, so given file
  // names go through the same trimming. "libprep/files" above has nothing to trim.
  auto reach = [] { VORN_UNREACHABLE_AT(__FILE__, __LINE__, "named_step", "the test breaks it"); };
  EXPECT_EXIT(reach(), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in named_step, at tests/diagnostics/diagnostic_test.cc:" +
                  std::to_string(check_line) + "\n");
}

// A stand-in for the stack-trace library: it hands out a fixed list of
// frames and demangles a few names.
struct fake_frame {
  uintptr_t pc;
  const char *file;
  int line;
  const char *function;
};

// The data pointer of a walk belongs to the filter, so the frames to replay have to reach
// fake_walk through a global.
std::vector<fake_frame> fake_frames;
int fake_skip;

// Follows the walker's protocol: one callback per frame, innermost first, until the callback
// returns nonzero. That return value is how the filter ends a walk early.
void fake_walk(int skip, backtrace_frame_fn frame, backtrace_error_fn error, void *data) {
  fake_skip = skip;
  // Code -1 is the one backtrace_error_report keeps quiet about. Sending it in each walk shows
  // that such an error neither adds text nor stops the frames.
  error(data, "walk started", -1);
  for (const fake_frame &f : fake_frames)
    if (frame(data, f.pc, f.file, f.line, f.function) != 0) return;
}

// The result comes from strdup, so it is heap memory that passes to the caller. Null means no
// demangled form, and the filter falls back to the raw name, as with "bare". Wrong options also
// give null, which makes a test that expects "foo(int)" fail.
char *fake_demangle(const char *name, int options) {
  if (options != BACKTRACE_DEMANGLE_OPTIONS) return nullptr;
  if (strcmp(name, "_ZN14driver_context3runEiPPc") == 0)
    return strdup("driver_context::run(int, char**)");
  if (strcmp(name, "_Z3fooi") == 0) return strdup("foo(int)");
  return nullptr;
}

const backtrace_provider fake_provider = {fake_walk, fake_demangle};

// What the frame filter writes for FRAMES.
std::string filtered(const std::vector<fake_frame> &frames, int *printed = nullptr) {
  fake_frames = frames;
  // The old provider is kept and restored after the capture, so that a later test finds the one it
  // started with.
  const backtrace_provider *previous = set_backtrace_provider(&fake_provider);
  testing::internal::CaptureStderr();
  int count = print_backtrace();
  std::string text = testing::internal::GetCapturedStderr();
  set_backtrace_provider(previous);
  if (printed) *printed = count;
  return text;
}

TEST(BacktraceFilter, WritesFramesAndTheUnknown) {
  int printed;
  EXPECT_EQ(filtered({{0x10, "a.cc", 3, "_Z3fooi"},
                      {0x20, nullptr, 0, "bare"},
                      {0x30, "b.cc", 9, nullptr},
                      {0x40, nullptr, 0, nullptr},
                      {0x50, "c.cc", 1, "plain_c"}},
                     &printed),
            "0x10 foo(int)\n\ta.cc:3\n0x20 bare\n\t???:0\n0x30 ???\n\tb.cc:9\n"
            "0x50 plain_c\n\tc.cc:1\n");
  EXPECT_EQ(printed, 4);
  // The fake records the skip count without acting on it, which is why the first frame of the list
  // is still printed.
  EXPECT_EQ(fake_skip, 2);
}

TEST(BacktraceFilter, AtMostTwentyFrames) {
  std::vector<fake_frame> frames;
  std::vector<std::string> names;
  // The names are complete before the first c_str() is taken. Growing this vector later could move
  // the strings and leave the frames with dangling pointers.
  for (int i = 0; i < 30; ++i) names.push_back("f" + std::to_string(i));
  for (int i = 0; i < 30; ++i) frames.push_back({uintptr_t(i), "x.cc", i, names[i].c_str()});
  int printed;
  std::string text = filtered(frames, &printed);
  EXPECT_EQ(printed, 20);
  // Frames count from 0, so f19 is the twentieth and last one written; its address 19 prints as
  // 0x13.
  EXPECT_NE(text.find("0x13 f19\n\tx.cc:19\n"), std::string::npos);
  EXPECT_EQ(text.find("f20"), std::string::npos);
}

TEST(BacktraceFilter, SkipsTheEngineOnlyAtTheTop) {
  std::string engine_file = source_root() + "src/diagnostic.cc";
  // The first two frames lie in a diagnostic.cc, in different directories, and both are skipped.
  // Frame 3 ends the skipping, so frame 4 is written although it names the same file as frame 1.
  // Its path is printed in full, not trimmed.
  EXPECT_EQ(filtered({{1, engine_file.c_str(), 10, "report_one_diagnostic"},
                      {2, "/elsewhere/diagnostic.cc", 20, "internal_error"},
                      {3, "user.cc", 30, "caller"},
                      {4, engine_file.c_str(), 40, "deeper"}}),
            "0x3 caller\n\tuser.cc:30\n0x4 deeper\n\t" + engine_file + ":40\n");
}

TEST(BacktraceFilter, StopsAtMainAndTheDriversRun) {
  struct Case {
    const char *name;
    bool stops;
  };
  // The stop name is compared after demangling, with or without a parameter list. The last three
  // names contain a stop name or begin with one, and must not match.
  for (const Case &c :
       {Case{"main", true}, Case{"main(int, char**)", true},
        Case{"_ZN14driver_context3runEiPPc", true}, Case{"driver_context::run", true},
        Case{"mainly", false}, Case{"driver_context::runner", false}, Case{"domain", false}}) {
    std::string text =
        filtered({{1, "a.cc", 1, "first"}, {2, "m.cc", 2, c.name}, {3, "b.cc", 3, "after"}});
    EXPECT_EQ(text.find("after") == std::string::npos, c.stops) << c.name << ": " << text;
  }
}

TEST(BacktraceFilter, ErrorReports) {
  testing::internal::CaptureStderr();
  // The code selects the form: -1 prints nothing, 0 prints the message alone, and an errno value
  // adds the system's text for it.
  backtrace_error_report(nullptr, "quiet", -1);
  backtrace_error_report(nullptr, "no symbols", 0);
  backtrace_error_report(nullptr, "cannot open", ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "no symbols\ncannot open: No such file or directory\n");
}

TEST(BacktraceFilter, NoProviderNoFrames) {
  const backtrace_provider *previous = set_backtrace_provider(nullptr);
  testing::internal::CaptureStderr();
  // EXPECT_EQ does not leave the function on failure, so the provider is put back below in either
  // case.
  EXPECT_EQ(print_backtrace(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  set_backtrace_provider(previous);
}

// The stack-trace library and the demangler: the frames start at the
// caller of print_backtrace, with its demangled name, file and line.
[[gnu::noinline]] int backtrace_from_here() {
  // If this function were inlined or its frame reused, the name the test looks for would be
  // missing from the stack.
  int printed = print_backtrace();
  asm volatile("" ::: "memory");  // no tail call: this frame stays
  return printed;
}

TEST(BacktraceFilter, TheDefaultProviderNamesTheCaller) {
  testing::internal::CaptureStderr();
  int printed = backtrace_from_here();
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_GT(printed, 0);
  // Position 0 means that no error text or other output comes before the first frame. Addresses
  // and line numbers vary between builds, so the rest is searched for and not compared whole.
  EXPECT_EQ(text.find("0x"), 0u) << text;
  EXPECT_NE(text.find(" (anonymous namespace)::backtrace_from_here()\n\t"), std::string::npos) << text;
  EXPECT_NE(text.find("tests/diagnostics/diagnostic_test.cc:"), std::string::npos) << text;
  EXPECT_NE(text.find("BacktraceFilter_TheDefaultProviderNamesTheCaller_Test::TestBody()\n"),
            std::string::npos)
      << text;
}

TEST(InternalAbortDeath, BacktraceFollowsThePlainReport) {
  // The statement sets its globals in the child only. The frame is passed inside the parentheses
  // of assign() because the preprocessor would split a bare braced list at its commas. The closing
  // "$" shows that nothing follows the frames, so no bug-report request either.
  EXPECT_EXIT(
      {
        fake_frames.assign(1, fake_frame{0x1234, "file.c", 7, "frame_one"});
        set_backtrace_provider(&fake_provider);
        internal_abort("/x/y.c", 3, "f");
      },
      testing::KilledBySignal(SIGABRT),
      "^internal compiler error: in f, at x/y.c:3\n0x1234 frame_one\n\tfile.c:7\n$");
}

// An alias is enough to give these tests a suite name of their own on the shared fixture.
typedef EngineTest InternalErrorBacktrace;

TEST_F(InternalErrorBacktrace, FramesComeBeforeTheBugReportRequest) {
  child_outcome outcome = run([] {
    fake_frames = {{0xab, "user.cc", 5, "caller"}, {0xcd, "main.cc", 1, "main"}};
    set_backtrace_provider(&fake_provider);
    internal_error("boom");
  });
  // The frame for main stops the walk and is not written itself. The request for the complete
  // backtrace appears because one frame was written.
  expect_exit(outcome, 4,
              "prog: internal compiler error: boom\n0xab caller\n\tuser.cc:5\n"
              "Please submit a full bug report, with preprocessed source (by using "
              "-freport-bug).\nPlease include the complete backtrace with any bug report.\n"
              "See <https://bugs.vorn.example/bugs/> for instructions.\n");
  // No frame written, no request for it; no backtrace without one asked.
  for (bool with_backtrace : {true, false}) {
    // With main as the only frame nothing is written, so both calls must end in the same text.
    outcome = run([&] {
      fake_frames = {{0xcd, "main.cc", 1, "main"}};
      set_backtrace_provider(&fake_provider);
      if (with_backtrace)
        internal_error("boom");
      else
        internal_error_no_backtrace("boom");
    });
    expect_exit(outcome, 4, std::string("prog: internal compiler error: boom\n") + BUG_REPORT_TAIL);
  }
  // Here the provider does have a printable frame, so its absence from the output shows that no
  // backtrace was attempted.
  outcome = run([] {
    fake_frames = {{0xab, "user.cc", 5, "caller"}};
    set_backtrace_provider(&fake_provider);
    internal_error_no_backtrace("boom");
  });
  expect_exit(outcome, 4, std::string("prog: internal compiler error: boom\n") + BUG_REPORT_TAIL);
}

TEST_F(InternalErrorBacktrace, ABrokenProviderEndsTheReport) {
  // Static storage lets the captureless lambda below use this object. The walk fails before any
  // name is handed out, so no demangler is needed.
  static const backtrace_provider broken = {
      [](int, backtrace_frame_fn, backtrace_error_fn, void *) {
        VORN_UNREACHABLE("the test's provider breaks an invariant to end the report");
      },
      nullptr};
  child_outcome outcome = run([] {
    set_backtrace_provider(&broken);
    internal_error("boom");
  });
  // The failure happens while a report is already under way. The process must still exit with
  // status 4, not die from a signal, and the first message must already be out.
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 4);
  EXPECT_EQ(outcome.err.find("prog: internal compiler error: boom\n"), 0u) << outcome.err;
}

}  // namespace
