// The driver core under test.
//
// Each test starts from the driver's start-up state: empty switch and input
// tables, the built-in spec values, no search prefixes, a fresh global
// diagnostic engine named "vorn++" whose printer writes into a memory
// stream, and the option variables at their initial values.  Finished
// commands are recorded instead of run (set `spec_command_runner` back to
// `execute` to run them).  Temporary files the interpreter made are deleted
// after each test.
#ifndef VORN_TESTS_TESTLIB_VORN_FIXTURE_H
#define VORN_TESTS_TESTLIB_VORN_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "options.h"
#include "prefix.h"
#include "testlib/diagnostic-fixture.h"
#include "testlib/engine-capture.h"
#include "testlib/test-files.h"
#include "vorn.h"

typedef std::vector<std::string> words;

// The commands the interpreter finished, in order.
inline std::vector<words> &recorded_commands() {
  static std::vector<words> commands;
  return commands;
}

inline int record_command() {
  words command;
  for (uint32_t i = 0; i < vec_length(command_args); ++i) command.push_back((*command_args)[i]);
  recorded_commands().push_back(command);
  return 0;
}

inline void reset_driver_core() {
  release_compare_debug_switch_sets();
  reset_spec_interpreter();
  reset_spec_functions();
  reset_spec_store();
  reset_compiler_table();
  reset_temp_file_queues();
  reset_search_paths();
  reset_shared_driver_state();
  reset_multilib();
  restore_install_prefix();
  self_spec_option_handler = nullptr;
  internal_error_reproducer = nullptr;
}

// The fatal ending of a driver run with MESSAGE.
inline std::string fatal_text(const std::string &message) {
  return "vorn++: fatal error: " + message + "\ncompilation terminated.\n";
}

class DriverTest : public ::testing::Test, protected engine_capture {
 protected:
  void SetUp() override {
    program_base_name = "vorn++";
    start_capture(0);
    begin_option_obstack();
    init_options_struct(&global_opts, &global_opts_set);
    reset_driver_core();
    init_spec_interpreter();
    spec_command_runner = record_command;
    recorded_commands().clear();
  }

  void TearDown() override {
    delete_queue_files(always_delete_queue, false);
    delete_queue_files(failure_delete_queue, false);
    reset_driver_core();
    spec_command_runner = execute;
    finish_capture();
  }

  // The diagnostics printed so far.
  std::string diagnostics() {
    return captured_text();
  }

  // Records the switch "-TEXT" with ARGS (known, not validated).
  void add_switch(const char *text, std::vector<const char *> args = {}, bool known = true) {
    option_texts.push_back(std::string("-") + text);
    record_switch(option_texts.back().c_str(), static_cast<int>(args.size()), args.data(), false,
                  known);
  }

  // Runs SPEC and returns every command it finished.
  std::vector<words> commands_of(const char *spec) {
    recorded_commands().clear();
    EXPECT_EQ(run_spec_string(spec), 0) << spec;
    return recorded_commands();
  }

  // The words of the single command SPEC produces.
  words command_of(const char *spec) {
    std::vector<words> commands = commands_of(spec);
    return commands.empty() ? words() : commands.back();
  }

  // Runs BODY in a child whose diagnostics go to standard error.
  child_outcome in_child(const std::function<void()> &body, const env_changes &changes = {}) {
    return run_child_on_stderr(engine, body, changes);
  }

  // Each case's text, given to RUN in a child, ends the run with the fatal
  // error of the case's message.
  void expect_fatal(const std::vector<std::pair<std::string, std::string>> &cases,
                    const std::function<void(const char *)> &run) {
    for (const auto &c : cases) {
      child_outcome outcome = in_child([&] { run(c.first.c_str()); });
      EXPECT_EQ(outcome.status, 1) << c.first;
      std::string tail = fatal_text(c.second);
      EXPECT_TRUE(outcome.err.size() >= tail.size() &&
                  outcome.err.compare(outcome.err.size() - tail.size(), tail.size(), tail) == 0)
          << c.first << "\n" << outcome.err;
    }
  }

  void expect_fatal_specs(const std::vector<std::pair<std::string, std::string>> &cases) {
    expect_fatal(cases, [](const char *spec) { run_spec_string(spec); });
  }

  std::deque<std::string> option_texts;  // the switch texts point into these
};

inline bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

#endif
