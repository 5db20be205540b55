// The order of a shuffled test run.  GoogleTest's brief output, which the
// CTest entries ask for, leaves out the seed it shuffled with; this prints
// it first, so that the output of a failing run (CTest shows only those)
// names the order to repeat, even when a case crashed the program.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class ShuffleSeedPrinter : public ::testing::EmptyTestEventListener {
  void OnTestIterationStart(const ::testing::UnitTest &unit_test, int) override {
    if (!GTEST_FLAG_GET(shuffle) || !GTEST_FLAG_GET(brief)) return;
    printf("Tests shuffled with seed %d: --gtest_shuffle --gtest_random_seed=%d repeats the order.\n",
           unit_test.random_seed(), unit_test.random_seed());
    fflush(stdout);
  }
};

// Registered before main() runs; GoogleTest owns the listener from here.
const bool registered = (::testing::UnitTest::GetInstance()->listeners().Append(new ShuffleSeedPrinter), true);

}  // namespace
