// Runs a language hook's rewriting on a command line given as words and
// shows the result as the records' texts.
#ifndef VORN_TESTS_TESTLIB_HOOK_REWRITE_H
#define VORN_TESTS_TESTLIB_HOOK_REWRITE_H

#include <cstdlib>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"

struct rewrite_result {
  std::string command;  // every record's text, blank-separated
  bool replaced;        // a new array was stored
};

// Decodes PROGRAM and WORDS as a driver's command line, hands the array to
// REWRITE and collects what it leaves.
inline rewrite_result rewrite_words(
    const char *program, const std::vector<std::string> &words,
    const std::function<void(decoded_option **, unsigned *)> &rewrite) {
  begin_option_obstack();
  std::deque<std::string> storage = {program};
  for (const std::string &w : words) storage.push_back(w);
  std::vector<const char *> argv;
  for (const std::string &s : storage) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  decoded_option *decoded = nullptr;
  unsigned count = 0;
  decode_options_to_array(static_cast<unsigned>(storage.size()), argv.data(), OPTION_CLASS_DRIVER,
                          &decoded, &count);
  unsigned decoded_count = count;
  decoded_option *options = decoded;
  rewrite(&options, &count);
  std::ostringstream out;
  for (unsigned i = 0; i < count; ++i) out << (i ? " " : "") << options[i].original_text;
  bool replaced = options != decoded;
  if (!replaced) out << (count == decoded_count ? "" : " (count changed)");
  if (replaced) free(options);
  free(decoded);
  return {out.str(), replaced};
}

// The words as one line, for failure messages.
inline std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += "'" + w + "' ";
  return text;
}

#endif
