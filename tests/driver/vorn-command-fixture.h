// Command-line processing under test: a command line is decoded as the
// driver decodes it and processed, with the C++ language hook, as if the
// program ran from its configured directory (so nothing is relocated).
#ifndef VORN_TESTS_VORN_COMMAND_FIXTURE_H
#define VORN_TESTS_VORN_COMMAND_FIXTURE_H

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "testlib/option-lists.h"
#include "testlib/vorn-fixture.h"

// The words of TEXT, split at single blanks (two blanks stand for an
// empty word).
inline std::vector<std::string> split_words(const std::string &text) {
  std::vector<std::string> words;
  for (size_t start = 0;;) {
    size_t blank = text.find(' ', start);
    words.push_back(text.substr(start, blank - start));
    if (blank == std::string::npos) return words;
    start = blank + 1;
  }
}

class CommandLineTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    unset_driver_environment();
  }

  void TearDown() override {
    // A test sets these for the driver core in this process; a later test's
    // child driver would inherit them.
    unset_driver_environment();
    reset_command_line_state();
    free(decoded);
    decoded = nullptr;
    argv.clear();
    storage.clear();
    release_option_lists(&global_opts);
    DriverTest::TearDown();
  }

  // The variables command-line processing reads, none set.
  static void unset_driver_environment() {
    for (const char *name : {"VORN_EXEC_PREFIX", "COMPILER_PATH", "VORN_COMPARE_DEBUG",
                             "SOURCE_DATE_EPOCH", "VORN_ROOT", "ASMTOOLS_ROOT"})
      unsetenv(name);
  }

  // Starts over from the driver's start-up state, as the next test would.
  void restart() {
    TearDown();
    SetUp();
  }

  // Decodes PROGRAM followed by WORDS and processes the command line.
  void process(const std::vector<std::string> &words, const char *program = "/usr/local/bin/vorn++") {
    decode(words, program);
    process_command(count, decoded);
  }

  // Decodes PROGRAM followed by WORDS and runs the whole set-up of specs
  // and paths on them.
  void set_up_run(const std::vector<std::string> &words, const char *program = "/usr/local/bin/vorn++") {
    decode(words, program);
    initialize_specs_and_paths(count, decoded);
  }

  void decode(const std::vector<std::string> &words, const char *program) {
    ASSERT_EQ(decoded, nullptr) << "one command line per test";
    storage.push_back(program);
    for (const std::string &w : words) storage.push_back(w);
    for (const std::string &s : storage) argv.push_back(s.c_str());
    argv.push_back(nullptr);
    decode_options_to_array(static_cast<unsigned>(storage.size()), argv.data(), OPTION_CLASS_DRIVER,
                            &decoded, &count);
  }

  // The switch whose text is TEXT, or null.
  const switch_entry *find_switch(const char *text) {
    for (int i = 0; i < switch_count; ++i)
      if (strcmp(switch_table[i].text, text) == 0) return &switch_table[i];
    return nullptr;
  }

  // The input names, each followed by ':' and its language when it has one.
  std::vector<std::string> inputs() {
    std::vector<std::string> names;
    for (int i = 0; i < input_count; ++i)
      names.push_back(std::string(input_table[i].name) +
                      (input_table[i].language ? std::string(":") + input_table[i].language : ""));
    return names;
  }

  std::deque<std::string> storage;
  std::vector<const char *> argv;
  decoded_option *decoded = nullptr;
  unsigned count = 0;
};

#endif
