// The driver's main routine: classification of the inputs, the report of
// unknown switches, the exit status, the end of a run, and the clean-up at
// exit and on signals (the last ones with the built program in a child).
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testlib/capture.h"
#include "vorn-command-fixture.h"

namespace {

// Takes the driver through the stages of a run: the words are processed, the inputs are classified
// into files to compile and files to link, unknown switches are reported, the exit status is
// computed and the temporary files are removed. The stages share global state such as the input
// table, the diagnostic counts and the two delete queues, which the tests set by hand to reach one
// stage at a time. Whatever ends the process or changes its signals runs in a child, and the
// parent checks the files and the status left behind.
class DriverRunTest : public CommandLineTest {
 protected:
  // Processes WORDS and classifies the inputs; true when the run stops.
  bool classify(const std::vector<std::string> &words) {
    process(words);
    return driver.classify_input_files();
  }

  driver_context driver{false, false};
};

TEST_F(DriverRunTest, NoInputFilesIsFatal) {
  expect_fatal({{"", "no input files"}, {"-x c++", "no input files"}, {"-v", "no input files"}},
               [this](const char *line) {
                 // The empty line stands for no words at all, and "-x c++" has to become two
                 // words; anything else is passed on as one.
                 std::vector<std::string> words;
                 if (line[0] == '-' && line[1] == 'x') words = {"-x", "c++"};
                 else if (line[0]) words = {line};
                 classify(words);
               });
}

TEST_F(DriverRunTest, AUserLibraryIsAnInput) {
  EXPECT_FALSE(classify({"-lm"}));
  // '-lm' alone does not make the hook add libraries.
  ASSERT_EQ(input_count, 1);
  // The library is flagged for the linker and has no compiler, so there is nothing to compile for
  // it.
  EXPECT_EQ(driver.explicit_link_files[0], 1);
  EXPECT_EQ(input_table[0].compiler, nullptr);
}

TEST_F(DriverRunTest, InputsGetTheirCompilers) {
  EXPECT_FALSE(classify({"-c", "a.cc", "b.o"}));
  ASSERT_NE(input_table[0].compiler, nullptr);
  EXPECT_STREQ(input_table[0].compiler->suffix, "@c++");
  EXPECT_EQ(driver.explicit_link_files[0], 0);
  // An object file has no row in the compiler table; it is left to the linker even under '-c'.
  EXPECT_EQ(input_table[1].compiler, nullptr);
  EXPECT_EQ(driver.explicit_link_files[1], 1);
  ASSERT_NE(output_files, nullptr);
}

TEST_F(DriverRunTest, OneOutputForSeveralCompiledFilesIsFatal) {
  const char *message = "cannot specify '-o' with '-c', '-S' or '-E' with multiple files";
  auto run = [this](const char *line) { classify(split_words(line)); };
  expect_fatal({{"-o out.o -c a.cc b.cc", message},
                {"-o out.s -S a.cc b.cc", message},
                // Inputs of different languages would write the same file
                // one after the other.
                {"-o out.o -c -x c a.c -x c++ b.cc", message},
                {"-o out.o -c -x c++ a.cc -x c b.c", message}},
               run);
}

TEST_F(DriverRunTest, OneOutputForALink) {
  // Without '-c', '-S' or '-E' the name belongs to the linked program, so several sources may
  // share it.
  EXPECT_FALSE(classify({"-o", "prog", "a.cc", "b.cc"}));
}

TEST_F(DriverRunTest, OneOutputForOneCompiledFile) {
  // Only a.cc is compiled here. The object file writes no output of its own and does not count as
  // a second file.
  EXPECT_FALSE(classify({"-o", "a.o", "-c", "a.cc", "b.o"}));
}

TEST_F(DriverRunTest, EarlierErrorsStopTheRun) {
  process({"-c", "a.cc"});
  // An error counted before the classification makes it return true, and it stops before
  // output_files is allocated.
  error_at(UNKNOWN_LOCATION, "earlier");
  EXPECT_TRUE(driver.classify_input_files());
  EXPECT_EQ(output_files, nullptr);
}

TEST_F(DriverRunTest, UnknownSwitchesAreReportedWithAProposal) {
  process({"-c", "a.cc", "-fsanitze=address", "-frobnicate", "-O2"});
  // The validation has to come before the report: '-c' and '-O2' are then known and stay out of
  // it. '-frobnicate' resembles no option closely enough to get a proposal.
  validate_all_switches();
  driver.report_unknown_switches();
  EXPECT_EQ(diagnostics(),
            "vorn++: error: unrecognized command-line option '-fsanitze=address'; did you mean "
            "'-fsanitize=address'?\n"
            "vorn++: error: unrecognized command-line option '-frobnicate'\n");
  EXPECT_TRUE(any_errors_seen());
}

TEST_F(DriverRunTest, ExitStatus) {
  EXPECT_EQ(driver.compute_exit_status(), 0);
  global_opts.opt_pass_exit_codes = 1;
  // A child's status does not make the run fail by itself. The result stays 0 until an error is
  // counted; then it is 3 with opt_pass_exit_codes on and 1 with it off.
  greatest_child_status = 3;
  EXPECT_EQ(driver.compute_exit_status(), 0);
  ++engine->counts[DK_ERROR];
  EXPECT_EQ(driver.compute_exit_status(), 3);
  global_opts.opt_pass_exit_codes = 0;
  EXPECT_EQ(driver.compute_exit_status(), 1);
  // A child lost to SIGPIPE takes precedence over the plain error status: 2 instead of 1.
  ++sigpipe_children;
  EXPECT_EQ(driver.compute_exit_status(), 2);
}

TEST_F(DriverRunTest, WarningsAsErrorsLeaveTheStatusAlone) {
  // The count of warnings turned into errors is separate from DK_ERROR and is not looked at for
  // the status.
  ++engine->counts[DK_WERROR];
  EXPECT_EQ(driver.compute_exit_status(), 0);
}

// Only regular files of the queues are removed.
class TempQueueTest : public DriverRunTest {
 protected:
  // The first flag of queue_temp_file() puts a name on the always-delete queue, the second on the
  // failure queue. The directory and the missing file are on both, so that whichever queue is
  // worked off meets them.
  void SetUp() override {
    DriverRunTest::SetUp();
    always = dir.write("always.s", "s");
    failure = dir.write("failure.o", "o");
    subdir = dir.path() + "/sub";
    mkdir(subdir.c_str(), 0755);
    queue_temp_file(always.c_str(), true, false);
    queue_temp_file(subdir.c_str(), true, true);
    queue_temp_file(failure.c_str(), false, true);
    // The buffer of this name dies with the statement, so the queue has to keep a copy of its own.
    queue_temp_file((dir.path() + "/missing").c_str(), true, true);
  }

  TempDir dir;
  std::string always, failure, subdir;
};

TEST_F(TempQueueTest, FinishKeepsTheFailureFilesOfASuccessfulRun) {
  driver.finish_run();
  EXPECT_FALSE(file_exists(always));
  EXPECT_TRUE(file_exists(failure));
  EXPECT_TRUE(file_exists(subdir));
  EXPECT_EQ(always_delete_queue, nullptr);
  EXPECT_EQ(diagnostics(), "");
}

TEST_F(TempQueueTest, FinishAfterAnErrorDeletesBoth) {
  // With an error counted, finish_run() works off the failure queue as well.
  ++engine->counts[DK_ERROR];
  driver.finish_run();
  EXPECT_FALSE(file_exists(always));
  EXPECT_FALSE(file_exists(failure));
  EXPECT_TRUE(file_exists(subdir));
}

TEST_F(TempQueueTest, ExitHandlerDeletesTheAlwaysDeleteQueue) {
  // The exit handler leaves the failure queue alone; that one is for errors and fatal signals.
  purge_temp_files_at_exit();
  EXPECT_FALSE(file_exists(always));
  EXPECT_TRUE(file_exists(failure));
  EXPECT_TRUE(file_exists(subdir));
  EXPECT_EQ(always_delete_queue, nullptr);
}

TEST_F(TempQueueTest, SignalHandlerDeletesBothQueuesAndDiesOfTheSignal) {
  child_outcome outcome = in_child([] {
    // The child works on its own copy of the queues, but the files are the same ones, so the
    // parent can see what was deleted.
    signal(SIGTERM, handle_fatal_signal);
    raise(SIGTERM);
    // Reached only if raise() returns. The handler must let the signal take its default action
    // after the clean-up, or the parent would see an exit instead of SIGTERM.
    _exit(0);
  });
  EXPECT_FALSE(outcome.exited);
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_FALSE(file_exists(always));
  EXPECT_FALSE(file_exists(failure));
  EXPECT_TRUE(file_exists(subdir));
}

TEST_F(DriverRunTest, HelpEndsWithTheBugReportAddress) {
  help_requested = 1;
  std::string out = capture([this](FILE *stream) {
    FILE *saved = stdout;
    // Assigning to stdout works where the C library makes it a variable, as glibc does.
    stdout = stream;
    driver.finish_run();
    // The flush has to come before stdout is put back, while the name still refers to the captured
    // stream.
    fflush(stdout);
    stdout = saved;
  });
  EXPECT_EQ(out, "\nFor bug reporting instructions, please see:\n<https://bugs.vorn.example/bugs/>\n");
}

// The set-up of the process, in a child: signal dispositions and the
// stack limit.  (The exit handler's work after a fatal error is seen end
// to end.)
TEST_F(DriverRunTest, ProcessSetUp) {
  child_outcome outcome = in_child([this] {
    // The dispositions of a parent that ignores SIGHUP only (this process
    // may have inherited others).
    for (int sig : {SIGINT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
    // An ignored SIGHUP must stay ignored, as under nohup, although the other fatal signals get
    // the handler.
    signal(SIGHUP, SIG_IGN);
    // While SIGCHLD is ignored, children are reaped by the system and their exit status is lost to
    // wait(); the set-up has to restore the default.
    signal(SIGCHLD, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_STACK, &limit);
    // A soft limit of 1 MiB makes sure that there is something to raise; the hard limit stays as
    // inherited.
    limit.rlim_cur = 1024 * 1024;
    setrlimit(RLIMIT_STACK, &limit);
    driver.init_driver_globals();
    struct sigaction action;
    auto handler_of = [&](int sig) {
      // A null new action only reads the current one.
      sigaction(sig, nullptr, &action);
      return action.sa_handler;
    };
    bool ok = handler_of(SIGHUP) == SIG_IGN && handler_of(SIGINT) == handle_fatal_signal &&
              handler_of(SIGTERM) == handle_fatal_signal && handler_of(SIGPIPE) == handle_fatal_signal &&
              handler_of(SIGCHLD) == SIG_DFL;
    getrlimit(RLIMIT_STACK, &limit);
    // The hard limit may be below 64 MiB, so reaching it counts as raised too.
    bool raised = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 64 * 1024 * 1024 ||
                  limit.rlim_cur == limit.rlim_max;
    // Names the half that failed, which the parent prints with its own check.
    fprintf(stderr, "%s%s", ok ? "" : "dispositions ", raised ? "" : "stack ");
    fflush(stderr);
    _exit(ok && raised ? 0 : 1);
  });
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

}  // namespace
