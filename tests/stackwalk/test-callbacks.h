// Callbacks that record what the library reports, for the tests.
#ifndef VORN_TESTS_STACKWALK_TEST_CALLBACKS_H
#define VORN_TESTS_STACKWALK_TEST_CALLBACKS_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct failure_log {
  std::vector<std::string> messages;
  std::vector<int> errnums;
};

inline void record_failure(void *data, const char *message, int errnum) {
  auto *log = static_cast<failure_log *>(data);
  log->messages.push_back(message ? message : "(null)");
  log->errnums.push_back(errnum);
}

// The frames and failures of one lookup.
struct frame_record {
  std::string file;
  int line;
  std::string function;
};

struct lookup_log {
  std::vector<frame_record> frames;
  failure_log failures;
};

inline int record_frame(void *data, uint64_t, const char *file, int line, const char *function) {
  static_cast<lookup_log *>(data)->frames.push_back({file ? file : "", line, function ? function : ""});
  return 0;
}

inline void record_lookup_failure(void *data, const char *message, int errnum) {
  record_failure(&static_cast<lookup_log *>(data)->failures, message, errnum);
}

// The number of the first line of the file SOURCE that holds MARKER, or -1.
inline int marker_line(const char *source, const char *marker) {
  std::ifstream in(source);
  std::string text;
  for (int line = 1; std::getline(in, text); line++)
    if (text.find(marker) != std::string::npos) return line;
  return -1;
}

#endif
