// What a stack-trace test does when a fixture it reads is missing.
//
// The build leaves fixtures out only when a tool they need was not found
// at configuration (llvm-objcopy-14, xz), which CI does not allow:
// STACKWALK_FIXTURES_INCOMPLETE then says which.  A test is skipped,
// saying so, for that reason alone; a fixture missing for any other is a
// failure.
#ifndef VORN_TESTS_STACKWALK_FIXTURE_SKIP_H
#define VORN_TESTS_STACKWALK_FIXTURE_SKIP_H

#include <gtest/gtest.h>

// Ends the test with MESSAGE: skipped when fixtures were left out, else
// failed.
#define STOP_FOR_MISSING_FIXTURE(message)                                          \
  switch (0)                                                                       \
  case 0:                                                                          \
  default:                                                                         \
    if (STACKWALK_FIXTURES_INCOMPLETE[0] != '\0')                                  \
      GTEST_SKIP() << message << " (" STACKWALK_FIXTURES_INCOMPLETE ")";           \
    else                                                                           \
      FAIL() << message

#endif
