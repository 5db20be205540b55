// Command execution through the pipeline layer, with the fake tools, and
// the temporary-file queues.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

// Runs spec strings all the way to real processes, with small fake tools in place of the compiler,
// assembler and linker. The fixture puts their directory on the program search path and makes
// execute() the command runner; the tools write their arguments to a log that the tests read back.
// Most runs happen in a child, so that fatal errors, signals and output to stderr can be observed
// from outside. The last tests work on the temporary-file queues directly, without any command.
class ExecTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    fakes = std::string(VORN_TEST_TOOLS_DIR) + "/fakes/";
    add_search_prefix(&exec_prefixes, fakes.c_str(), nullptr, 0, 0, 0);
    log = dir.path() + "/log";
    // With this runner the lines of a spec string start programs. A newline ends a command, and a
    // '|' before it pipes the command into the next one.
    spec_command_runner = execute;
  }

  // Runs SPEC in a child with the fake tools logging to the log; ENV adds
  // knobs.
  child_outcome run(const std::string &spec, env_changes env = {}) {
    env["FAKE_TOOL_LOG"] = log.c_str();
    return in_child(
        [&] {
          int result = run_spec_string(spec.c_str());
          // _exit() does not flush stdio, so buffered output would be lost without this.
          fflush(nullptr);
          // Adding 10 keeps the tools' statuses apart from the driver's own: a tool that exits
          // with 3 gives 13, while a fatal error gives 1 and an internal error 4.
          _exit(result == 0 ? 0 : 10 + greatest_child_status);
        },
        env);
  }

  std::string logged() { return read_file(log); }

  std::string fakes;
  std::string log;
  TempDir dir;
};

TEST_F(ExecTest, CompilerAndAssemblerShareTheTemporaryFile) {
  std::string object = dir.path() + "/x.o";
  // Both uses of %g.s within one run have to expand to the same name, or the assembler would not
  // find what the compiler wrote.
  child_outcome outcome = run("compc -quiet x.cc -o %g.s\nas %g.s -o " + object);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::string text = logged();
  size_t compc = text.find("[compc] args: -quiet x.cc -o ");
  ASSERT_NE(compc, std::string::npos) << text;
  // 29 is the length of the text searched for above, so the temporary's name starts here and runs
  // to the end of the line.
  size_t start = compc + 29;
  std::string temp = text.substr(start, text.find('\n', start) - start);
  EXPECT_EQ(temp.substr(temp.size() - 2), ".s");
  EXPECT_NE(text.find("[as] args: " + temp + " -o " + object + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[compc] env COLLECT_VORN_OPTIONS=\n"), std::string::npos);
  EXPECT_EQ(read_file(object), "fake as output\n");
  // The child queued the temporary; it exists until the run ends.
  EXPECT_TRUE(file_exists(temp));
  // run() leaves by _exit(), which skips the exit handlers, and the queue was the child's; the
  // test has to delete the file itself.
  unlink(temp.c_str());
}

TEST_F(ExecTest, DryRunPrintsQuotedCommandsAndRunsNothing) {
  // These two settings together stand for -###: print the commands and start none.
  verbose_only_count = 1;
  global_opts.verbose_flag = 1;
  // The spec gives four arguments: "a b" from the escaped space, an empty one from %", a plain
  // path that needs no quotes, and one whose quote and dollar sign are escaped in the output.
  child_outcome outcome = run("compc a\\ b %\" /x/y-z.o q\"$ \nas -");
  EXPECT_EQ(outcome.status, 0);
  // -### implies -v, which also echoes the exported options.
  EXPECT_EQ(outcome.err, "COLLECT_VORN_OPTIONS=\n " + fakes +
                             "compc \"a b\" \"\" /x/y-z.o \"q\\\"\\$\"\nCOLLECT_VORN_OPTIONS=\n " + fakes +
                             "as -\n");
  // A tool that had run would have created the log.
  EXPECT_FALSE(file_exists(log));
}

TEST_F(ExecTest, ExportedOptionsFollowTheSwitchesOfEachCommand) {
  verbose_only_count = 1;
  global_opts.verbose_flag = 1;
  add_switch("x");
  add_switch("y", {"it's"});
  // The second command's line drops -x: its export no longer holds it, and
  // the third, with the switches as they were for the second, is the same.
  child_outcome outcome = run("compc a\nas %<x -\nas b");
  EXPECT_EQ(outcome.status, 0);
  // The dropped -x leaves its separating space behind, so the later exports start with a blank.
  // The quote in "it's" is closed, escaped and opened again, for a shell.
  EXPECT_EQ(outcome.err, "COLLECT_VORN_OPTIONS='-x' '-y' 'it'\\''s'\n " + fakes +
                             "compc a\nCOLLECT_VORN_OPTIONS= '-y' 'it'\\''s'\n " + fakes +
                             "as -\nCOLLECT_VORN_OPTIONS= '-y' 'it'\\''s'\n " + fakes + "as b\n");
}

TEST_F(ExecTest, DryRunStillMakesTheTemporaryFiles) {
  verbose_only_count = 1;
  global_opts.verbose_flag = 1;
  child_outcome outcome = run("compc -o %g.s");
  size_t start = outcome.err.find(" -o ");
  ASSERT_NE(start, std::string::npos) << outcome.err;
  // Skips the four characters of " -o " and takes the rest of the line as the name.
  std::string temp = outcome.err.substr(start + 4, outcome.err.find('\n', start) - start - 4);
  EXPECT_TRUE(file_exists(temp)) << temp;
  unlink(temp.c_str());
}

TEST_F(ExecTest, VerboseEchoesCommandsAsTheyAre) {
  global_opts.verbose_flag = 1;
  help_requested = 1;
  child_outcome outcome = run("compc a\\ b %\"");
  EXPECT_EQ(outcome.status, 0);
  // Without -### the words are joined as they are: "a b" looks like two arguments, while an empty
  // one is still shown as a pair of quotes.
  EXPECT_NE(outcome.err.find("\n " + fakes + "compc a b \"\"\n"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("COLLECT_VORN_OPTIONS=\n"), std::string::npos);
}

TEST_F(ExecTest, ExitStatusesAreCountedNotReported) {
  child_outcome outcome = run("compc a", {{"FAKE_COMPC_EXIT", "3"}});
  // 10 plus the status 3. The driver adds no message, since a tool that exits by itself is
  // expected to have reported its errors.
  EXPECT_EQ(outcome.status, 13);
  EXPECT_EQ(outcome.err, "");
  global_opts.opt_pipe = 1;
  // Both stages fail, with 2 and 3, and the greater one is kept: 13 again.
  outcome = run("compc a |\nas -", {{"FAKE_COMPC_EXIT", "2"}, {"FAKE_AS_EXIT", "3"}});
  EXPECT_EQ(outcome.status, 13);
}

TEST_F(ExecTest, PipeConnectsTheStages) {
  global_opts.opt_pipe = 1;
  // The fake assembler reads no standard input here: it stays until the
  // compiler has written, which would otherwise die of SIGPIPE.
  child_outcome outcome = run("compc x.cc -o %|.s |\nas %m.s -o " + dir.path() + "/x.o",
                              {{"FAKE_AS_SLEEP", "1"}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::string text = logged();
  // Under -pipe, %|.s becomes "-" and %m.s becomes nothing, so the compiler writes to standard
  // output and the assembler gets no input name.
  EXPECT_NE(text.find("[compc] args: x.cc -o -\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[as] args: -o " + dir.path() + "/x.o\n"), std::string::npos) << text;
  // With "-" the assembler does read its standard input, and the byte count in the log proves that
  // the data went through the pipe.
  outcome = run("compc -o - |\nas -");
  EXPECT_NE(logged().find("[as] stdin: 18 bytes\n"), std::string::npos) << logged();
}

TEST_F(ExecTest, SigpipeIsCountedQuietly) {
  child_outcome outcome = in_child([&] {
    // 13 is SIGPIPE. in_child() is used directly because the return value and the counter exist
    // only in the child.
    setenv("FAKE_COMPC_SIGNAL", "13", 1);
    setenv("FAKE_TOOL_LOG", log.c_str(), 1);
    int result = run_spec_string("compc a");
    _exit(result == -1 && sigpipe_children == 1 ? 0 : 1);
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST_F(ExecTest, FatalSignalsEndTheRunAndDeleteTheFailureQueue) {
  std::string partial = dir.write("partial.o", "half");
  // Queued in the parent and inherited by the child, whose fatal error must delete the
  // half-written file before it exits.
  queue_temp_file(partial.c_str(), false, true);
  child_outcome outcome = run("compc a", {{"FAKE_COMPC_SIGNAL", "15"}});
  EXPECT_EQ(outcome.err, fatal_text("Terminated signal terminated program compc"));
  EXPECT_FALSE(file_exists(partial));
}

TEST_F(ExecTest, OtherSignalsAreInternalErrors) {
  std::string partial = dir.write("partial.o", "half");
  queue_temp_file(partial.c_str(), false, true);
  // 11 is SIGSEGV: a crash of the tool, not a request to stop, so the run ends as an internal
  // error with status 4.
  child_outcome outcome = run("compc a", {{"FAKE_COMPC_SIGNAL", "11"}});
  EXPECT_EQ(outcome.status, 4);
  // rfind() with position 0 tests for a prefix; more text may follow the message.
  EXPECT_EQ(outcome.err.rfind("vorn++: internal compiler error: Segmentation fault signal "
                              "terminated program compc\n",
                              0),
            0u)
      << outcome.err;
  EXPECT_FALSE(file_exists(partial));
}

TEST_F(ExecTest, ProgramsFoundNowhereRunThroughPath) {
  // A name not found under the search prefixes is left to execvp(), which looks through PATH and
  // fails here.
  child_outcome outcome = run("nosuchprogram a", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(outcome.err, fatal_text("cannot execute 'nosuchprogram': execvp: No such file or directory"));
  // Without the prefix, PATH is the only way left to the fake tools.
  free_search_path_list(&exec_prefixes);
  std::string path = fakes.substr(0, fakes.size() - 1);
  outcome = run("compcplus a", {{"PATH", path.c_str()}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(logged().find("[compcplus] args: a\n"), std::string::npos);
}

TEST_F(ExecTest, WrapperRunsInFrontOfTheCommand) {
  // Commas separate the wrapper's words and the empty one is dropped: the log shows --quiet and
  // -x, then the full path of the command.
  global_opts.opt_wrapper = "ld,--quiet,,-x";
  std::string path = fakes.substr(0, fakes.size() - 1);
  child_outcome outcome = run("compc a", {{"PATH", path.c_str()}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(logged().find("[ld] args: --quiet -x " + fakes + "compc a\n"), std::string::npos)
      << logged();
}

TEST_F(ExecTest, TimesAreReported) {
  // This option prints a line beginning with '#' on stderr, while open_times_report() sends the
  // times to a file with the whole command; both are on here.
  global_opts.opt_time = 1;
  std::string report = dir.path() + "/times";
  // The tool uses processor time, so that there is a time to report.
  child_outcome outcome = in_child(
      [&] {
        open_times_report(report.c_str());
        run_spec_string("compc a\\ b plain");
      },
      {{"FAKE_TOOL_LOG", log.c_str()}, {"FAKE_COMPC_BUSY", "20"}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err.compare(0, 8, "# compc "), 0) << outcome.err;
  std::string text = read_file(report);
  std::string words = " " + fakes + "compc \"a b\" plain\n";
  // The subtraction below would wrap around if the text were shorter.
  ASSERT_GT(text.size(), words.size()) << text;
  EXPECT_EQ(text.substr(text.size() - words.size()), words) << text;
  // The first newline is the last character, so the report holds exactly one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// A report that cannot be written (a full device) is an error, said once;
// the report ends there and the commands still run.
TEST_F(ExecTest, TimesReportThatCannotBeWrittenIsAnError) {
  child_outcome outcome = in_child(
      [&] {
        // /dev/full can be opened, but writes to it fail with ENOSPC.
        open_times_report("/dev/full");
        run_spec_string("compc a\ncompc b");
        // The failed write has to close the report and clear the pointer; otherwise the second
        // command would fail on it again and repeat the error.
        if (times_report_file) _exit(20);
      },
      {{"FAKE_TOOL_LOG", log.c_str()}, {"FAKE_COMPC_BUSY", "20"}});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "vorn++: error: error writing to /dev/full: No space left on device\n");
  std::string text = logged();
  EXPECT_NE(text.find("[compc] args: a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[compc] args: b\n"), std::string::npos) << text;
}

TEST_F(ExecTest, UnopenableTimesReportIsAnError) {
  // Not fatal: the error is counted, and the null pointer means that no report is kept.
  open_times_report("/nonexistent/dir/times");
  EXPECT_EQ(times_report_file, nullptr);
  EXPECT_EQ(diagnostics(), "vorn++: error: /nonexistent/dir/times: No such file or directory\n");
}

TEST_F(ExecTest, ExecutingInsideASpecFunctionIsAnInternalError) {
  // The newline inside the arguments would start a command while they are still being expanded,
  // which the driver treats as an internal error.
  child_outcome outcome = in_child([&] { run_spec_string("%:if-exists(a\nb)"); });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(ExecTest, QueuesHoldEachNameOnce) {
  queue_temp_file("x", true, true);
  queue_temp_file("x", true, true);
  queue_temp_file("y", false, true);
  ASSERT_NE(always_delete_queue, nullptr);
  EXPECT_STREQ(always_delete_queue->name, "x");
  EXPECT_EQ(always_delete_queue->next, nullptr);
  ASSERT_NE(failure_delete_queue, nullptr);
  // New names go to the front, so "y" comes before the older "x".
  EXPECT_STREQ(failure_delete_queue->name, "y");
  EXPECT_STREQ(failure_delete_queue->next->name, "x");
  EXPECT_EQ(failure_delete_queue->next->next, nullptr);
  clear_temp_file_queue(&failure_delete_queue);
  EXPECT_EQ(failure_delete_queue, nullptr);
}

// Many names, each queued twice, and one taken off: every name stays
// once, in the order queued; a queue emptied and filled again knows only
// its new names.
TEST_F(ExecTest, QueuesHoldEachOfManyNamesOnce) {
  const int count = 5000;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("/tmp/cc" + std::to_string(i) + ".o");
  // The first round fills only the always-delete queue. The second offers the same names to both,
  // so it is new to the failure queue and a repeat for the other.
  for (int round = 0; round < 2; ++round)
    for (const std::string &name : names) queue_temp_file(name.c_str(), true, round == 1);
  // Takes the name off the always-delete queue only; the failure queue is compared with the full
  // list below. A name that was never queued is ignored.
  unqueue_temp_file(names[17].c_str());
  unqueue_temp_file("/tmp/never-queued");
  std::vector<std::string> always, failure;
  for (temp_file_node *node = always_delete_queue; node; node = node->next) always.push_back(node->name);
  for (temp_file_node *node = failure_delete_queue; node; node = node->next) failure.push_back(node->name);
  std::vector<std::string> expected(names.rbegin(), names.rend());
  EXPECT_EQ(failure, expected);
  // The list is reversed, newest first, so names[i] sits at end() - 1 - i.
  expected.erase(expected.end() - 1 - 17);
  EXPECT_EQ(always, expected);
  // The name taken off can be queued again.
  queue_temp_file(names[17].c_str(), true, false);
  EXPECT_STREQ(always_delete_queue->name, names[17].c_str());

  clear_temp_file_queue(&failure_delete_queue);
  // Emptying the queue must also forget which names it held, or this one would be refused as a
  // repeat.
  queue_temp_file(names[0].c_str(), false, true);
  queue_temp_file(names[0].c_str(), false, true);
  ASSERT_NE(failure_delete_queue, nullptr);
  EXPECT_STREQ(failure_delete_queue->name, names[0].c_str());
  EXPECT_EQ(failure_delete_queue->next, nullptr);
}

TEST_F(ExecTest, OnlyRegularFilesAreDeleted) {
  std::string file = dir.write("file", "x");
  std::string directory = dir.path() + "/sub";
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  queue_temp_file(file.c_str(), true, false);
  queue_temp_file(directory.c_str(), true, false);
  queue_temp_file("/nonexistent/file", true, false);
  global_opts.verbose_flag = 1;
  // The directory and the missing file are passed over without a message, even under -v.
  delete_queue_files(always_delete_queue, true);
  EXPECT_FALSE(file_exists(file));
  EXPECT_TRUE(file_exists(directory));
  EXPECT_EQ(diagnostics(), "");
}

}  // namespace
