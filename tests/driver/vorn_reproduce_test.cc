// Reproduction of a compiler's internal error under -freport-bug: which
// commands are tried again, how they are rewritten, the attempts' verdicts,
// the report file and its clean-up, with the fake compiler and small
// shell-script compilers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp-file.h"
#include "testlib/capture.h"
#include "testlib/vorn-fixture.h"

namespace {

const char *const NOT_REPRODUCIBLE =
    "The bug is not reproducible, so it is likely a hardware or OS problem.\n";

// The lines of TEXT that begin with PREFIX, without it.
std::vector<std::string> lines_after(const std::string &text, const std::string &prefix) {
  std::vector<std::string> found;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, prefix.size(), prefix) == 0)
      found.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
    at = end + 1;
  }
  return found;
}

class ReproduceTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    compc = std::string(VORN_TEST_TOOLS_DIR) + "/fakes/compc";
    tmp = dir.path() + "/tmp";
    mkdir(tmp.c_str(), 0700);
    log = dir.path() + "/log";
    input_filename = "x.c";
  }

  void TearDown() override {
    input_filename = nullptr;
    DriverTest::TearDown();
  }

  // Runs the reproduction of WORDS in a child whose temporary files go to
  // the test's own directory; ENV adds the fake compiler's knobs.  The
  // child ends with the number of names left on the always-delete queue.
  child_outcome reproduce(const std::vector<std::string> &words, env_changes env = {}) {
    env["FAKE_TOOL_LOG"] = log.c_str();
    env["TMPDIR"] = tmp.c_str();
    return in_child(
        [&] {
          // An earlier case of this process may have chosen the directory.
          forget_temp_directory();
          std::vector<const char *> argv;
          for (const std::string &w : words) argv.push_back(w.c_str());
          argv.push_back(nullptr);
          reproduce_internal_error(argv.data());
          int queued = 0;
          for (temp_file_node *node = always_delete_queue; node; node = node->next) ++queued;
          fflush(nullptr);
          _exit(queued);
        },
        env);
  }

  // The argument lines of every run of the fake compiler.
  std::vector<std::string> runs() { return lines_after(read_file(log), "[compc] args: "); }

  // A compiler made of the shell script BODY.
  std::string script(const std::string &name, const std::string &body) {
    std::string path = dir.write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

  TempDir dir;
  std::string compc;
  std::string tmp;
  std::string log;
};

// The fake compiler fails with an internal error except when preprocessing.
const env_changes FAILS_UNLESS_PREPROCESSING = {{"FAKE_COMPC_EXIT", "4"},
                                                {"FAKE_COMPC_EXIT_UNLESS", "-E"},
                                                {"FAKE_COMPC_STDERR", "x.c:1: internal compiler error"}};

TEST_F(ReproduceTest, LeavesAReportWithTheErrorsTheCommandAndThePreprocessedSource) {
  child_outcome outcome = reproduce({compc, "-quiet", "x.c", "-o", "x.s"}, FAILS_UNLESS_PREPROCESSING);
  EXPECT_EQ(outcome.status, 0) << "names left on the queue";
  // Three attempts with the output on standard output, then "-E".
  std::string attempt = "-quiet x.c -o - -frandom-seed=0 -fdump-noaddr";
  EXPECT_EQ(runs(), (std::vector<std::string>{attempt, attempt, attempt, attempt + " -E"}));

  std::vector<std::string> left = directory_entries(tmp);
  ASSERT_EQ(left.size(), 1u);
  std::string report = tmp + "/" + left[0];
  EXPECT_EQ(report.substr(report.size() - 4), ".out");
  EXPECT_EQ(outcome.err, "Preprocessed source stored into " + report +
                             " file, please attach this to your bugreport.\n");
  std::string banner = capture([](FILE *stream) { print_version_banner(stream); });
  std::string commented;
  for (const std::string &line : lines_after(banner, "")) commented += "// " + line + "\n";
  EXPECT_EQ(read_file(report), commented + "// \n// x.c:1: internal compiler error\n\n// " + compc +
                                   " " + attempt + "\n\nfake compc output\n");
}

TEST_F(ReproduceTest, RedirectsAJoinedOutputOption) {
  child_outcome outcome = reproduce({compc, "-ox.s", "x.c", "-quiet"}, FAILS_UNLESS_PREPROCESSING);
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> got = runs();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "-o- x.c -quiet -frandom-seed=0 -fdump-noaddr");
  EXPECT_EQ(got[3], "-o- x.c -quiet -frandom-seed=0 -fdump-noaddr -E");
  ASSERT_EQ(directory_entries(tmp).size(), 1u);
}

TEST_F(ReproduceTest, LeavesAloneWhatCannotBeReproduced) {
  const std::vector<std::string> cases[] = {
      {compc, "-quiet", "x.c", "-E", "-o", "x.s"},
      {compc, "-quiet", "x.c", "-ftime-report", "-o", "x.s"},
      {compc, "x.c", "-o", "x.s"},                      // no -quiet
      {compc, "-quiet", "x.c"},                         // no output
      {compc, "-quiet", "x.c", "-o", "a.s", "-ob.s"},   // two outputs
      {compc, "-quiet", "x.c", "-o"},                   // an output without its file
      {"compc", "-quiet", "x.c", "-o", "x.s"},          // run by name: no '/'
      {compc},
  };
  for (const std::vector<std::string> &words : cases) {
    child_outcome outcome = reproduce(words, FAILS_UNLESS_PREPROCESSING);
    std::string shown;
    for (const std::string &w : words) shown += w + " ";
    EXPECT_TRUE(outcome.exited) << shown;
    EXPECT_EQ(outcome.status, 0) << shown;
    EXPECT_EQ(outcome.err, "") << shown;
    EXPECT_TRUE(runs().empty()) << shown;
    EXPECT_TRUE(directory_entries(tmp).empty()) << shown;
  }
  // Nor is anything done without an input file, or for standard input.
  for (const char *input : {static_cast<const char *>(nullptr), "-"}) {
    input_filename = input;
    child_outcome outcome = reproduce({compc, "-quiet", "-", "-o", "x.s"}, FAILS_UNLESS_PREPROCESSING);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(runs().empty());
  }
}

TEST_F(ReproduceTest, AFailureThatDoesNotRepeatIsNotReproducible) {
  // The compiler now succeeds: one attempt is enough to tell.
  child_outcome outcome = reproduce({compc, "-quiet", "x.c", "-o", "x.s"});
  EXPECT_EQ(outcome.err, NOT_REPRODUCIBLE);
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_TRUE(directory_entries(tmp).empty());
  EXPECT_EQ(outcome.status, 0);

  // Killed by a signal in every attempt: neither success nor the error.
  unlink(log.c_str());
  outcome = reproduce({compc, "-quiet", "x.c", "-o", "x.s"}, {{"FAKE_COMPC_SIGNAL", "15"}});
  EXPECT_EQ(outcome.err, NOT_REPRODUCIBLE);
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_TRUE(directory_entries(tmp).empty());
}

TEST_F(ReproduceTest, AttemptsThatDisagreeAreNotReproducible) {
  // Each run writes its own process id, on one stream or the other.
  for (const char *stream : {">&2", ""}) {
    std::string compiler = script("compc", std::string("echo $$ ") + stream + "\nexit 4\n");
    child_outcome outcome = reproduce({compiler, "-quiet", "x.c", "-o", "x.s"});
    EXPECT_EQ(outcome.err, NOT_REPRODUCIBLE) << stream;
    EXPECT_EQ(outcome.status, 0) << stream;
    EXPECT_TRUE(directory_entries(tmp).empty()) << stream;
  }
}

TEST_F(ReproduceTest, APreprocessingRunKilledByASignalStoresNothing) {
  env_changes env = FAILS_UNLESS_PREPROCESSING;
  env["FAKE_COMPC_SIGNAL"] = "15";
  env["FAKE_COMPC_SIGNAL_WHEN"] = "-E";
  child_outcome outcome = reproduce({compc, "-quiet", "x.c", "-o", "x.s"}, env);
  EXPECT_EQ(runs().size(), 4u);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(directory_entries(tmp).empty());
}

TEST_F(ReproduceTest, AttemptVerdicts) {
  std::string out = dir.path() + "/out";
  std::string err = dir.path() + "/err";
  const std::pair<std::string, int> cases[] = {
      {"exit 0", REPRO_SUCCEEDED},
      {"exit 4", REPRO_INTERNAL_ERROR},
      {"exit 1", REPRO_FAILED},
      {"kill -TERM $$", REPRO_FAILED},
      {"kill -HUP $$", REPRO_FAILED},
  };
  for (const auto &c : cases) {
    std::string compiler = script("compc", c.first + "\n");
    const char *argv[] = {compiler.c_str(), nullptr};
    child_outcome outcome = in_child([&] { _exit(run_repro_attempt(argv, out.c_str(), err.c_str(), false, false)); });
    EXPECT_EQ(outcome.status, c.second) << c.first;
  }
}

TEST_F(ReproduceTest, AttemptStreamsBannerAndAppending) {
  std::string out = dir.write("out", "old output\n");
  std::string err = dir.write("err", "old errors\n");
  std::string compiler = script("compc", "echo out; echo err >&2; exit 4\n");
  const char *argv[] = {compiler.c_str(), nullptr};
  EXPECT_EQ(run_repro_attempt(argv, out.c_str(), err.c_str(), false, false), REPRO_INTERNAL_ERROR);
  EXPECT_EQ(read_file(out), "out\n");
  EXPECT_EQ(read_file(err), "err\n");
  EXPECT_EQ(run_repro_attempt(argv, out.c_str(), err.c_str(), true, true), REPRO_INTERNAL_ERROR);
  std::string banner = capture([](FILE *stream) { print_version_banner(stream); });
  EXPECT_EQ(read_file(out), "out\nout\n");
  EXPECT_EQ(read_file(err), "err\n" + banner + "\nerr\n");
}

// Writes of the driver's own into a file on a full device (/dev/full
// takes the open and fails every write) are reported, and nothing after
// them is claimed.
TEST_F(ReproduceTest, AFailedWriteIsReportedAndClaimsNothing) {
  const std::string full_error = "vorn++: error: error writing to /dev/full: No space left on device\n";
  std::string source = dir.write("source", "x.c:1: internal compiler error\n");
  EXPECT_FALSE(comment_out_lines(source.c_str(), "/dev/full"));
  EXPECT_EQ(diagnostics(), full_error);

  // The banner of the last attempt: the compiler is not run.
  std::string compiler = script("compc", "echo ran >> " + log + "\nexit 4\n");
  std::string out = dir.path() + "/out";
  const char *argv[] = {compiler.c_str(), nullptr};
  EXPECT_EQ(run_repro_attempt(argv, out.c_str(), "/dev/full", true, true), REPRO_WRITE_FAILED);
  EXPECT_EQ(diagnostics(), full_error + full_error);
  EXPECT_FALSE(file_exists(log));

  // The command-line comment: no preprocessing run, no report handed over.
  const char *words[] = {compiler.c_str(), "-quiet", nullptr, nullptr};
  char *report = strdup("/dev/full");
  char *errors = strdup(out.c_str());
  child_outcome outcome = in_child([&] {
    write_preprocessed_repro(words, 2, &report, &errors);
    _exit(report == nullptr ? 10 : 0);
  });
  EXPECT_EQ(outcome.status, 0) << "the report was handed over";
  EXPECT_EQ(outcome.err, full_error);
  EXPECT_FALSE(file_exists(log));
  free(report);
  free(errors);
}

TEST_F(ReproduceTest, AProgramThatCannotStartIsFatal) {
  std::string out = dir.path() + "/out";
  const char *argv[] = {"/nonexistent/compc", nullptr};
  child_outcome outcome = in_child([&] { run_repro_attempt(argv, out.c_str(), out.c_str(), false, false); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            fatal_text("cannot execute '/nonexistent/compc': execvp: No such file or directory"));
}

TEST_F(ReproduceTest, CommentsOutEveryLine) {
  std::string long_line(600, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"one\ntwo\n", "// one\n// two\n"},
      {"\n\n", "// \n// \n"},
      {"no newline", "// no newline"},
      // A long line stays one comment.
      {long_line + "\nshort\n", "// " + long_line + "\n// short\n"},
      {std::string("nul\0inside\n", 11), std::string("// nul\0inside\n", 14)},
  };
  for (const auto &c : cases) {
    std::string source = dir.write("source", c.first);
    std::string destination = dir.write("destination", "what was there before\n");
    comment_out_lines(source.c_str(), destination.c_str());
    EXPECT_EQ(read_file(destination), c.second) << c.first;
  }
  // A missing source leaves the destination as it is.
  std::string destination = dir.write("destination", "kept\n");
  comment_out_lines((dir.path() + "/missing").c_str(), destination.c_str());
  EXPECT_EQ(read_file(destination), "kept\n");
}

TEST_F(ReproduceTest, ComparesFiles) {
  std::string big(3 * 4096 + 100, 'a');
  std::string big_changed = big;
  big_changed[4096 + 7] = 'b';
  struct comparison {
    std::string a, b;
    bool same;
  };
  const comparison cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "x", false},
      {big, big, true},
      {big, big_changed, false},
  };
  for (const comparison &c : cases) {
    std::string a = dir.write("a", c.a);
    std::string b = dir.write("b", c.b);
    EXPECT_EQ(files_identical(a.c_str(), b.c_str()), c.same) << c.a.size() << " " << c.b.size();
  }
  std::string a = dir.write("a", "");
  EXPECT_FALSE(files_identical(a.c_str(), (dir.path() + "/missing").c_str()));
  EXPECT_FALSE(files_identical((dir.path() + "/missing").c_str(), a.c_str()));
}

// Command execution asks for the reproduction only for a compiler proper
// that was found by its path; one run by name through PATH is passed over.
std::vector<std::string> reproduced_commands;
void record_reproduction(const char **argv) { reproduced_commands.push_back(argv[0]); }

TEST_F(ReproduceTest, ExecutionAsksOnlyForACompilerFoundByPath) {
  std::string fakes = compc.substr(0, compc.size() - 6);
  global_opts.flag_report_bug = 1;
  spec_command_runner = execute;
  internal_error_reproducer = record_reproduction;
  const char *old_path = getenv("PATH");
  std::string saved_path = old_path ? old_path : "";
  setenv("FAKE_COMPC_EXIT", "4", 1);
  setenv("FAKE_COMPCPLUS_EXIT", "4", 1);
  setenv("FAKE_AS_EXIT", "4", 1);
  setenv("FAKE_TOOL_LOG", log.c_str(), 1);
  setenv("PATH", fakes.c_str(), 1);

  std::string out = " -o " + dir.path() + "/x.s";
  std::string compile = "compc -quiet x.c" + out;

  reproduced_commands.clear();
  EXPECT_EQ(run_spec_string(compile.c_str()), -1);
  EXPECT_TRUE(reproduced_commands.empty()) << "run by name";

  add_search_prefix(&exec_prefixes, (fakes + "/").c_str(), nullptr, 0, 0, 0);
  for (const std::string &spec : {compile, "compcplus -quiet x.c" + out}) {
    reproduced_commands.clear();
    EXPECT_EQ(run_spec_string(spec.c_str()), -1);
    EXPECT_EQ(reproduced_commands, std::vector<std::string>{fakes + "/" + spec.substr(0, spec.find(' '))});
  }
  reproduced_commands.clear();
  EXPECT_EQ(run_spec_string(("as" + out).c_str()), -1);
  global_opts.flag_report_bug = 0;
  EXPECT_EQ(run_spec_string(compile.c_str()), -1);
  EXPECT_TRUE(reproduced_commands.empty());

  setenv("PATH", saved_path.c_str(), 1);
  for (const char *knob : {"FAKE_COMPC_EXIT", "FAKE_COMPCPLUS_EXIT", "FAKE_AS_EXIT", "FAKE_TOOL_LOG"})
    unsetenv(knob);
}

}  // namespace
