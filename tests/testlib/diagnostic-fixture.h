// The diagnostic engine under test.
//
// Each test gets a freshly initialised global engine named "prog" whose
// printer writes into a memory stream, a line table with temporary source
// files (from InputFixture), and a clean classification history.  Endings
// that leave the process run in a child: run_child gives the child's exit
// status or signal and everything it wrote on standard error.
#ifndef VORN_TESTS_TESTLIB_DIAGNOSTIC_FIXTURE_H
#define VORN_TESTS_TESTLIB_DIAGNOSTIC_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "diagnostic.h"
#include "pretty-print.h"
#include "testlib/engine-capture.h"
#include "testlib/input-fixture.h"
#include "testlib/terminal.h"
#include "vec.h"

// How a child ended and what it wrote on standard error.
struct child_outcome {
  bool exited;  // else killed by SIGNAL
  int status;
  int signal;
  std::string err;
};

// Runs BODY in a child with standard error on a file and CHANGES applied to
// its environment; the child exits with BODY's result unless BODY ends it.
inline child_outcome run_child(const std::function<int()> &body,
                               const env_changes &changes = {}) {
  child_outcome outcome = {false, -1, 0, ""};
  FILE *capture = tmpfile();
  if (!capture) return outcome;
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    apply_env_changes(changes);
    if (dup2(fileno(capture), STDERR_FILENO) != STDERR_FILENO) _exit(STDERR_SETUP_FAILED);
    int code = body();
    fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  rewind(capture);
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, capture)) > 0) outcome.err.append(block, got);
  fclose(capture);
  return outcome;
}

// Runs BODY in a child whose ENGINE prints on standard error; the child
// ends with the drivers' status unless BODY ends it.
inline child_outcome run_child_on_stderr(diagnostic_engine *engine,
                                         const std::function<void()> &body,
                                         const env_changes &changes = {}) {
  return run_child(
      [&] {
        engine->printer->buffer->stream = stderr;
        body();
        return any_errors_seen() ? 1 : 0;
      },
      changes);
}

class EngineTest : public InputFixture, protected engine_capture {
 protected:
  const backtrace_provider *previous_provider = nullptr;

  void SetUp() override {
    InputFixture::SetUp();
    program_base_name = "prog";
    current_input_location = UNKNOWN_LOCATION;
    start_capture(OPTION_COUNT);
    // The endings are compared as whole texts; backtraces have tests of
    // their own.
    previous_provider = set_backtrace_provider(nullptr);
  }

  void TearDown() override {
    finish_capture();
    set_backtrace_provider(previous_provider);
    engine->print_path = nullptr;
    engine->set_locations = nullptr;
    InputFixture::TearDown();
  }

  // What the engine's printer has written so far.
  std::string text() {
    return captured_text();
  }

  // Runs BODY in a child whose engine prints on standard error; the child
  // ends with the drivers' status unless BODY ends it.
  child_outcome run(const std::function<void()> &body, const env_changes &changes = {}) {
    return run_child_on_stderr(engine, body, changes);
  }

  static constexpr int OPTION_COUNT = 8;
};

inline void expect_exit(const child_outcome &outcome, int status, const std::string &err) {
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, status);
  EXPECT_EQ(outcome.err, err);
}

// OUTCOME is the engine's report of a broken invariant in FUNCTION of
// FILE (its path below the source directory).
inline void expect_internal_abort(const child_outcome &outcome, const std::string &function,
                                  const std::string &file) {
  EXPECT_EQ(outcome.status, 4);
  std::string start = "prog: internal compiler error: in " + function + ", at " + file + ":";
  EXPECT_EQ(outcome.err.compare(0, start.size(), start), 0) << outcome.err;
}

const char BUG_REPORT_TAIL[] =
    "Please submit a full bug report, with preprocessed source (by using -freport-bug).\n"
    "See <https://bugs.vorn.example/bugs/> for instructions.\n";

#endif
