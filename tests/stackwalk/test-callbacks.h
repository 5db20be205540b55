// Callbacks that record what the library reports, for the tests.
#ifndef VORN_TESTS_STACKWALK_TEST_CALLBACKS_H
#define VORN_TESTS_STACKWALK_TEST_CALLBACKS_H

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

#endif
