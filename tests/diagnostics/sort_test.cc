#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <utility>
#include <vector>

#include "sort.h"

namespace {

// Elements of any size of at least 3 bytes: byte 0 is the key, bytes 1-2
// the original position, the rest a pattern derived from the position.
struct element_array {
  size_t size;
  std::vector<unsigned char> bytes;

  element_array(size_t element_size, const std::vector<int> &keys)
      : size(element_size), bytes(keys.size() * element_size) {
    for (size_t i = 0; i < keys.size(); i++) {
      unsigned char *e = at(i);
      e[0] = static_cast<unsigned char>(keys[i]);
      e[1] = static_cast<unsigned char>(i);
      e[2] = static_cast<unsigned char>(i >> 8);
      for (size_t b = 3; b < size; b++) e[b] = static_cast<unsigned char>(i * 31 + b);
    }
  }
  unsigned char *at(size_t i) { return bytes.data() + i * size; }
  size_t count() const { return bytes.size() / size; }
  static int position(const unsigned char *e) { return e[1] | e[2] << 8; }
  std::vector<int> positions() {
    std::vector<int> result;
    for (size_t i = 0; i < count(); i++) result.push_back(position(at(i)));
    return result;
  }
  // Every element still carries the pattern of its position.
  bool intact() {
    for (size_t i = 0; i < count(); i++) {
      unsigned char *e = at(i);
      for (size_t b = 3; b < size; b++)
        if (e[b] != static_cast<unsigned char>(position(e) * 31 + b)) return false;
    }
    return true;
  }
};

int compare_keys(const void *a, const void *b) {
  return *static_cast<const unsigned char *>(a) - *static_cast<const unsigned char *>(b);
}

int compare_keys_counting(const void *a, const void *b, void *calls) {
  ++*static_cast<int *>(calls);
  return compare_keys(a, b);
}

std::vector<int> stable_positions(const std::vector<int> &keys) {
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
  return order;
}

std::vector<int> random_keys(size_t n, unsigned seed) {
  std::vector<int> keys(n);
  for (int &k : keys) {
    seed = seed * 1103515245 + 12345;
    k = (seed >> 16) % 10;
  }
  return keys;
}

enum sort_entry { UNSTABLE, STABLE, COMPLEMENT_UNSTABLE, COMPLEMENT_STABLE };

void run_sort(sort_entry entry, element_array &a) {
  switch (entry) {
    case UNSTABLE: sort_elements(a.bytes.data(), a.count(), a.size, compare_keys); break;
    case STABLE: stable_sort_array(a.bytes.data(), a.count(), a.size, compare_keys); break;
    case COMPLEMENT_STABLE: sort_elements(a.bytes.data(), a.count(), ~a.size, compare_keys); break;
    case COMPLEMENT_UNSTABLE:
      stable_sort_array(a.bytes.data(), a.count(), ~a.size, compare_keys);
      break;
  }
}

TEST(Sort, RandomDataWithManyEqualKeys) {
  for (size_t size : {3, 4, 7, 8, 12, 16, 24, 33}) {
    for (size_t n : {2, 3, 4, 5, 6, 7, 9, 10, 11, 16, 17, 31, 32, 33, 100, 257, 1000, 4099}) {
      std::vector<int> keys = random_keys(n, static_cast<unsigned>(n * 100 + size));
      std::vector<int> want = stable_positions(keys);
      for (sort_entry entry : {UNSTABLE, STABLE, COMPLEMENT_UNSTABLE, COMPLEMENT_STABLE}) {
        element_array a(size, keys);
        run_sort(entry, a);
        ASSERT_TRUE(a.intact()) << size << " " << n << " " << entry;
        std::vector<int> got = a.positions();
        if (entry == STABLE || entry == COMPLEMENT_STABLE) {
          ASSERT_EQ(got, want) << size << " " << n << " " << entry;
        } else {
          for (size_t i = 0; i < n; i++) ASSERT_EQ(keys[got[i]], keys[want[i]]) << i;
          std::sort(got.begin(), got.end());
          std::vector<int> all = stable_positions(std::vector<int>(n, 0));
          ASSERT_EQ(got, all);
        }
      }
    }
  }
}

TEST(Sort, ShortArraysCallNoComparator) {
  int calls = 0;
  unsigned char one = 7;
  sort_array_with_data(nullptr, 0, 1, compare_keys_counting, &calls);
  sort_array_with_data(&one, 1, 1, compare_keys_counting, &calls);
  stable_sort_array_with_data(&one, 1, 1, compare_keys_counting, &calls);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(one, 7);
}

// Records compare(a, b) as the positions of a and b in an array of ints.
struct call_log {
  const int *base;
  std::vector<std::pair<int, int>> calls;
};

int compare_logged(const void *a, const void *b, void *arg) {
  call_log *log = static_cast<call_log *>(arg);
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  log->calls.emplace_back(x, y);
  return (x > y) - (x < y);
}

std::vector<std::pair<int, int>> calls_sorting(std::vector<int> values, bool stable) {
  call_log log{values.data(), {}};
  if (stable)
    stable_sort_array_with_data(values.data(), values.size(), sizeof(int), compare_logged, &log);
  else
    sort_array_with_data(values.data(), values.size(), sizeof(int), compare_logged, &log);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  return log.calls;
}

// On ordered input nothing is exchanged, so each call names the positions
// (j, i) of a network step CMP(i, j).
TEST(Sort, NetworkSteps) {
  using calls = std::vector<std::pair<int, int>>;
  struct Case {
    std::vector<int> values;
    calls want;
  };
  std::vector<Case> cases = {
      {{0, 1}, {{1, 0}}},
      {{0, 1, 2}, {{1, 0}, {2, 1}, {1, 0}}},
      {{0, 1, 2, 3}, {{1, 0}, {3, 2}, {2, 0}, {3, 1}, {2, 1}}},
      {{0, 1, 2, 3, 4},
       {{1, 0}, {4, 3}, {4, 2}, {3, 2}, {3, 0}, {4, 1}, {2, 0}, {3, 1}, {2, 1}}},
  };
  for (const Case &c : cases) EXPECT_EQ(calls_sorting(c.values, false), c.want) << c.values.size();
  EXPECT_EQ(calls_sorting({0, 1, 2}, true), cases[1].want);
  // Limit 3: four elements are two networks of two and the order check.
  EXPECT_EQ(calls_sorting({0, 1, 2, 3}, true), (calls{{3, 2}, {1, 0}, {2, 1}}));
}

TEST(Sort, OrderedHalvesCostOneComparison) {
  using calls = std::vector<std::pair<int, int>>;
  for (bool stable : {false, true}) {
    // Right half first, then left half, then the check of its first element
    // against the left half's last.
    calls want = {{4, 3}, {5, 4}, {4, 3}, {1, 0}, {2, 1}, {1, 0}, {3, 2}};
    EXPECT_EQ(calls_sorting({0, 1, 2, 3, 4, 5}, stable), want) << stable;
    // Reversed: the right half wins every step of the merge.
    std::vector<std::pair<int, int>> reversed = calls_sorting({5, 4, 3, 2, 1, 0}, stable);
    EXPECT_EQ(reversed.size(), 10u);
    calls merge(reversed.end() - 4, reversed.end());
    EXPECT_EQ(merge, (calls{{0, 5}, {0, 3}, {1, 3}, {2, 3}}));
  }
}

TEST(Sort, EqualKeysAndTheNetworkLimit) {
  // Two equal keys: a step exchanges only on a negative result.
  element_array pair(8, {4, 4});
  run_sort(UNSTABLE, pair);
  EXPECT_EQ(pair.positions(), (std::vector<int>{0, 1}));

  // The five-element network exchanges across equal keys: the four zeros
  // come out in the order 1, 4, 2, 3.  The stable entries never use it.
  std::vector<int> keys = {1, 0, 0, 0, 0};
  for (sort_entry entry : {UNSTABLE, COMPLEMENT_UNSTABLE}) {
    element_array a(8, keys);
    run_sort(entry, a);
    EXPECT_EQ(a.positions(), (std::vector<int>{1, 4, 2, 3, 0})) << entry;
  }
  for (sort_entry entry : {STABLE, COMPLEMENT_STABLE}) {
    element_array a(8, keys);
    run_sort(entry, a);
    EXPECT_EQ(a.positions(), (std::vector<int>{1, 2, 3, 4, 0})) << entry;
  }
}

// Where the scratch area lies: the merge compares elements of the left half
// sorted into it, so the comparator sees its addresses.
struct scratch_probe {
  const char *array_start, *array_end;
  const char *stack_low, *stack_high;
  int on_stack = 0, elsewhere = 0;

  void see(const void *p) {
    const char *c = static_cast<const char *>(p);
    if (c >= array_start && c < array_end) return;
    if (c >= stack_low && c < stack_high)
      on_stack++;
    else
      elsewhere++;
  }
};

int compare_probed(const void *a, const void *b, void *arg) {
  scratch_probe *probe = static_cast<scratch_probe *>(arg);
  probe->see(a);
  probe->see(b);
  return compare_keys(a, b);
}

scratch_probe probe_sort(size_t n, size_t size) {
  element_array a(size, random_keys(n, 99));
  scratch_probe probe{reinterpret_cast<char *>(a.at(0)), reinterpret_cast<char *>(a.at(n)),
                      nullptr, nullptr};
  pthread_attr_t attr;
  void *low;
  size_t stack_size;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  EXPECT_EQ(pthread_attr_getstack(&attr, &low, &stack_size), 0);
  pthread_attr_destroy(&attr);
  probe.stack_low = static_cast<char *>(low);
  probe.stack_high = probe.stack_low + stack_size;
  stable_sort_array_with_data(a.bytes.data(), n, size, compare_probed, &probe);
  EXPECT_TRUE(a.intact());
  return probe;
}

TEST(Sort, ScratchOnTheStackUpTo256Bytes) {
  scratch_probe small = probe_sort(32, 16);  // 16 * 16 = 256 bytes
  EXPECT_GT(small.on_stack, 0);
  EXPECT_EQ(small.elsewhere, 0);
  scratch_probe large = probe_sort(40, 16);  // 16 * 20 = 320 bytes
  EXPECT_EQ(large.on_stack, 0);
  EXPECT_GT(large.elsewhere, 0);
}

}  // namespace
