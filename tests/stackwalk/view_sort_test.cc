/*
 * Exercises the stackwalk library's file mapping, file opening and in-place sort through their C
 * interfaces. The mapping and opening tests pass record_failure together with a failure_log, so
 * they can check the reported message and errno as well as the return value. The sort tests hand
 * stackwalk_sort comparators in the style of qsort and check the resulting order, that whole
 * elements move, how many comparisons are spent, and that very large ordered input is survived.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stackwalk/internal.h"
#include "stackwalk/test-callbacks.h"
#include "testlib/test-files.h"

namespace {

TEST(FileViewTest, MapsAnUnalignedRange) {
  TempDir dir;
  std::string contents;
  // The letters repeat with period 26, so a view that starts a few bytes off fails the memcmp
  // below. With 4096-byte pages the mapped range ends at 4096 + 7 + 3000 = 7103, inside the 10000
  // bytes written.
  for (int i = 0; i < 10000; i++) contents += static_cast<char>('a' + i % 26);
  std::string path = dir.write("data", contents);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  stackwalk_context context{};
  failure_log log;
  file_view view{};
  size_t page = getpagesize();
  ASSERT_EQ(file_view_map(&context, fd, page + 7, 3000, record_failure, &log, &view), 1);
  // A mapping outlives the descriptor it was made from, so the view stays readable after this
  // close.
  close(fd);
  EXPECT_EQ(memcmp(view.data, contents.data() + page + 7, 3000), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(view.base) % page, 0u);
  // mmap accepts only page-aligned offsets, so the mapping begins at the page boundary and data
  // points 7 bytes into it.
  EXPECT_EQ(static_cast<const char *>(view.data) - static_cast<char *>(view.base), 7);
  EXPECT_EQ(view.length % page, 0u);
  // The 7 leading bytes belong to the mapping too: 7 + 3000 = 3007, rounded up to whole pages.
  EXPECT_GE(view.length, 3007u);
  EXPECT_EQ(view.release, 1);
  file_view_release(&context, &view, record_failure, &log);
  EXPECT_TRUE(log.messages.empty());
}

TEST(FileViewTest, BadDescriptorReportsMmap) {
  stackwalk_context context{};
  failure_log log;
  file_view view{};
  EXPECT_EQ(file_view_map(&context, -1, 0, 100, record_failure, &log, &view), 0);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "mmap");
  EXPECT_EQ(log.errnums[0], EBADF);
  // Rounded up to whole pages, a size this close to UINT64_MAX wraps to 0. The call must still
  // fail and add its own report to the log.
  EXPECT_EQ(file_view_map(&context, 0, 0, UINT64_MAX - 2, record_failure, &log, &view), 0);
  EXPECT_EQ(log.messages.size(), 2u);
}

TEST(OpenFileTest, MissingFileIsSilentOnlyWhenAsked) {
  failure_log log;
  // Starts at the opposite of the expected value, which proves that the call wrote it.
  int missing = 0;
  EXPECT_EQ(stackwalk_open_file("/nonexistent/stackwalk", record_failure, &log, &missing), -1);
  EXPECT_EQ(missing, 1);
  EXPECT_TRUE(log.messages.empty());
  // With no flag to set, a missing file is reported like other failures, with the path itself as
  // the message.
  EXPECT_EQ(stackwalk_open_file("/nonexistent/stackwalk", record_failure, &log, nullptr), -1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "/nonexistent/stackwalk");
  EXPECT_EQ(log.errnums[0], ENOENT);
}

TEST(OpenFileTest, OpensCloseOnExec) {
  failure_log log;
  int missing = 1;
  int fd = stackwalk_open_file("/proc/self/exe", record_failure, &log, &missing);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(stackwalk_close_file(fd, record_failure, &log), 1);
  // The descriptor is already closed and nothing has reused its number, so this close fails with
  // EBADF and is reported.
  EXPECT_EQ(stackwalk_close_file(fd, record_failure, &log), 0);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "close");
  EXPECT_EQ(log.errnums[0], EBADF);
}

int compare_ints(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  // Compares instead of subtracting, because x - y can overflow for ints of opposite sign. The
  // result is -1, 0 or 1.
  return x < y ? -1 : x > y;
}

// The 4 + 13 = 17 bytes are padded to 20 to keep key aligned, an element size that is not a
// multiple of 8.
struct wide {
  uint32_t key;
  char payload[13];
};

int compare_wide(const void *a, const void *b) {
  uint32_t x = static_cast<const wide *>(a)->key, y = static_cast<const wide *>(b)->key;
  return x < y ? -1 : x > y;
}

TEST(SortTest, EmptyAndSingleAreLeftAlone) {
  int one = 5;
  // A null base is allowed as long as the count is 0.
  stackwalk_sort(nullptr, 0, sizeof(int), compare_ints);
  stackwalk_sort(&one, 1, sizeof(int), compare_ints);
  EXPECT_EQ(one, 5);
}

TEST(SortTest, SortsLikeTheStandardSort) {
  std::mt19937 random(12345);
  for (size_t count : {2u, 3u, 7u, 100u, 1001u}) {
    // Range 2 gives almost nothing but duplicates, while 1 << 30 gives almost none.
    for (int range : {2, 50, 1 << 30}) {
      std::vector<int> values(count);
      for (int &v : values) v = static_cast<int>(random() % range);
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      stackwalk_sort(values.data(), values.size(), sizeof(int), compare_ints);
      EXPECT_EQ(values, expected) << count << " " << range;
    }
  }
}

TEST(SortTest, OddSizedElementsMoveWhole) {
  std::vector<wide> values(500);
  for (size_t i = 0; i < values.size(); i++) {
    // 503 is prime and does not divide 7919, so the 500 indices give 500 different keys in
    // scrambled order: 0, 374, 245 and so on.
    values[i].key = static_cast<uint32_t>((i * 7919) % 503);
    // The payload repeats the key, so an element moved only in part no longer matches itself after
    // the sort.
    snprintf(values[i].payload, sizeof values[i].payload, "k%u", values[i].key);
  }
  stackwalk_sort(values.data(), values.size(), sizeof(wide), compare_wide);
  for (size_t i = 0; i < values.size(); i++) {
    if (i) EXPECT_LE(values[i - 1].key, values[i].key);
    EXPECT_EQ(std::string(values[i].payload), "k" + std::to_string(values[i].key));
  }
}

// Counts the comparisons of one sort.
struct counted_compare {
  // Static because the comparator receives no context argument; it must be reset before each sort
  // that is measured.
  static size_t calls;
  static int compare(const void *a, const void *b) {
    calls++;
    return compare_ints(a, b);
  }
};
size_t counted_compare::calls;

// Many equal keys (symbols at one address, units naming one table) are
// gathered in one pass instead of being partitioned one at a time.
TEST(SortTest, EqualKeysCostLinearTime) {
  const size_t count = 20000;
  for (int distinct : {1, 3}) {
    std::vector<int> values(count);
    for (size_t i = 0; i < count; i++) values[i] = static_cast<int>(i * 7 % distinct);
    counted_compare::calls = 0;
    stackwalk_sort(values.data(), values.size(), sizeof(int), counted_compare::compare);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << distinct;
    // Allows 40000 calls for one distinct key and 120000 for three. An n log n sort that ignored
    // duplicates would need about 286000, and a quadratic one far more.
    EXPECT_LE(counted_compare::calls, 2 * count * distinct) << distinct;
  }
}

// A million elements in order or reversed: linear recursion would overflow
// the stack long before the end.
TEST(SortTest, OrderedInputKeepsRecursionShallow) {
  std::vector<int> values(1 << 20);
  for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<int>(i);
  stackwalk_sort(values.data(), values.size(), sizeof(int), compare_ints);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  std::reverse(values.begin(), values.end());
  stackwalk_sort(values.data(), values.size(), sizeof(int), compare_ints);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

}  // namespace
