// Option processing under test.
//
// Each test gets fresh global options records, the global diagnostic engine
// (named "prog") printing into a memory stream, and a handler list of the
// drivers' shape without the driver's own handler: the common handler for
// the common class and the target handler for the target class.  The
// unknown-option and wrong-language callbacks record what they get.
// process() decodes a command line and reads every option as a driver run
// does.
#ifndef VORN_TESTS_TESTLIB_OPTION_FIXTURE_H
#define VORN_TESTS_TESTLIB_OPTION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "hooks.h"
#include "options.h"
#include "opts.h"
#include "testlib/engine-capture.h"
#include "testlib/option-lists.h"
#include "vec.h"

class OptionFixture : public ::testing::Test, protected engine_capture {
 protected:
  void SetUp() override {
    begin_option_obstack();
    program_base_name = "prog";
    current_input_location = UNKNOWN_LOCATION;
    start_capture(static_cast<int>(option_count));
    init_options_struct(&global_opts, &global_opts_set);
    unknown_seen.clear();
    wrong_language_seen.clear();
    unknown_reported = true;
    handlers.unknown_option = record_unknown;
    handlers.wrong_language = record_wrong_language;
    handlers.target_override = nullptr;
    handlers.handler_count = 2;
    handlers.handlers[0] = {common_handle_option, OPTION_CLASS_COMMON};
    handlers.handlers[1] = {target_handle_option, OPTION_CLASS_TARGET};
  }

  void TearDown() override {
    release_option_lists(&global_opts);
    finish_capture();
  }

  // Starts over with fresh records and an empty engine output, as the next
  // test would (a derived fixture's own set-up and tear-down included).
  void restart() {
    TearDown();
    SetUp();
  }

  // What the engine has printed so far.
  std::string text() {
    return captured_text();
  }

  // Decodes WORDS (after a program name) under CLASS_MASK and reads every
  // option with the fixture's handlers; input files are left out, as the
  // driver puts them in its input table.
  void process(std::vector<const char *> words, unsigned class_mask = OPTION_CLASS_COMMON) {
    decoded_option *decoded;
    unsigned decoded_count;
    decode(words, class_mask, &decoded, &decoded_count);
    for (unsigned i = 1; i < decoded_count; ++i)
      if (decoded[i].identifier != option_input_file)
        read_cmdline_option(&global_opts, &global_opts_set, &decoded[i], UNKNOWN_LOCATION, class_mask, &handlers,
                          engine);
    free(decoded);
  }

  // Decodes WORDS (after a program name) under CLASS_MASK into a new array.
  static void decode(std::vector<const char *> words, unsigned class_mask, decoded_option **decoded,
                     unsigned *count) {
    words.insert(words.begin(), "prog");
    unsigned word_count = static_cast<unsigned>(words.size());
    words.push_back(nullptr);
    decode_options_to_array(word_count, words.data(), class_mask, decoded, count);
  }

  static bool record_unknown(const decoded_option *decoded) {
    unknown_seen.push_back(decoded->original_text);
    return unknown_reported;
  }

  static void record_wrong_language(const decoded_option *decoded, unsigned) {
    wrong_language_seen.push_back(decoded->original_text);
  }

  static inline std::vector<std::string> unknown_seen;
  static inline std::vector<std::string> wrong_language_seen;
  static inline bool unknown_reported = true;

  option_handlers handlers = {};
};

#endif
