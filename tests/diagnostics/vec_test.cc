/*
 * Checks a growable array whose handle is a plain pointer, with null standing for an empty vector.
 * Calls that grow or release storage may change the caller's pointer, so the tests go on through
 * that variable. Elements live on the heap or in a buffer inside the owning object, and move to
 * the heap once that buffer is too small.
 */
#include "vec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

namespace {

TEST(CalculateAllocation, GrowthRule) {
  struct Case { uint32_t capacity, wanted, result; };
  // Zero capacity gives at least 4, a capacity below 16 doubles (15 to 30), and from 16 up it
  // grows by half, rounded down (17 to 25). A larger wanted count wins, as in 16, 40.
  for (Case c : {Case{0, 1, 4}, Case{0, 9, 9}, Case{1, 2, 2}, Case{4, 5, 8}, Case{15, 16, 30},
                 Case{16, 17, 24}, Case{16, 40, 40}, Case{17, 18, 25}, Case{100, 101, 150}})
    EXPECT_EQ(calculate_allocation_1(c.capacity, c.wanted), c.result)
        << c.capacity << " " << c.wanted;
}

TEST(CalculateAllocationDeath, CapacityMustBeBelowTheWantedCount) {
  // Equal counts are rejected too. The pattern leaves the line number open so that edits to vec.cc
  // do not break it.
  EXPECT_EXIT(calculate_allocation_1(4, 4), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in calculate_allocation_1, at vec.cc:[0-9]+\n");
}

TEST(Vec, NullVectorIsEmpty) {
  vec<int> *v = nullptr;
  EXPECT_EQ(vec_length(v), 0u);
  EXPECT_EQ(vec_capacity(v), 0u);
  EXPECT_TRUE(vec_space(v, 0));
  EXPECT_FALSE(vec_space(v, 1));
  vec_reserve(v, 0);
  EXPECT_EQ(v, nullptr);
  vec_release(v);
}

TEST(Vec, HeapGrowthFollowsTheRule) {
  vec<int> *v = nullptr;
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 60; ++i) {
    vec_push(v, i);
    // The push comes first because v is null until then. A capacity is recorded only when it
    // changes.
    if (capacities.empty() || capacities.back() != v->capacity())
      capacities.push_back(v->capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 8, 16, 24, 36, 54, 81}));
  EXPECT_FALSE(v->is_inline());
  ASSERT_EQ(vec_length(v), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ((*v)[i], i);
  vec_release(v);
  EXPECT_EQ(v, nullptr);
}

TEST(Vec, FirstReservationTakesAtLeastFour) {
  vec<int> *v = nullptr;
  vec_reserve(v, 2);
  EXPECT_EQ(v->capacity(), 4u);
  vec_release(v);
  // Release has set v to null, so this is a first reservation again.
  vec_reserve(v, 7);
  EXPECT_EQ(v->capacity(), 7u);
  vec_release(v);
}

TEST(Vec, ExactReservation) {
  vec<int> *v = nullptr;
  vec_reserve_exact(v, 3);
  EXPECT_EQ(v->capacity(), 3u);
  for (int i = 0; i < 3; ++i) vec_quick_push(v, i);
  // The argument counts free slots beyond the length, not total capacity: 3 elements plus 2 gives
  // 5.
  vec_reserve_exact(v, 2);
  EXPECT_EQ(v->capacity(), 5u);
  vec_reserve_exact(v, 2);  // room is there: nothing happens
  EXPECT_EQ(v->capacity(), 5u);
  vec_release(v);
}

// While inline, locations points into storage of the same object, so a copied owner would still
// point at the old one.
struct owner {
  vec<uint32_t> *locations;
  vec_storage<uint32_t, 8> storage;
};

TEST(Vec, InlineStorageMovesToTheHeapWhenFull) {
  owner o;
  o.locations = vec_init_inline(o.storage);
  EXPECT_TRUE(o.locations->is_inline());
  // The top bit marks inline storage and the low bits hold the capacity.
  EXPECT_EQ(o.locations->allocation, 8u | 0x80000000u);
  for (uint32_t i = 0; i < 8; ++i) vec_push(o.locations, i * 10);
  EXPECT_EQ(o.locations, &o.storage.head);  // still inline
  vec_push(o.locations, 80u);
  EXPECT_NE(o.locations, &o.storage.head);
  EXPECT_FALSE(o.locations->is_inline());
  // Leaving the buffer takes just the 9 slots needed, not a doubled 16. The usual rule applies
  // from the next growth, 9 to 18.
  EXPECT_EQ(o.locations->capacity(), 9u);
  vec_push(o.locations, 90u);
  EXPECT_EQ(o.locations->capacity(), 18u);
  ASSERT_EQ(vec_length(o.locations), 10u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ((*o.locations)[i], i * 10);
  vec_release(o.locations);
  EXPECT_EQ(o.locations, nullptr);
}

TEST(Vec, ReleasingInlineStorageOnlyEmptiesIt) {
  owner o;
  o.locations = vec_init_inline(o.storage);
  vec_push(o.locations, 5u);
  vec_release(o.locations);
  // The pointer stays on the buffer instead of becoming null, so the vector can be filled again.
  EXPECT_EQ(o.locations, &o.storage.head);
  EXPECT_EQ(vec_length(o.locations), 0u);
  EXPECT_TRUE(o.locations->is_inline());
}

TEST(Vec, InlineExactReservation) {
  owner o;
  o.locations = vec_init_inline(o.storage);
  vec_push(o.locations, 1u);
  vec_reserve(o.locations, 2);  // fits: stays inline
  EXPECT_TRUE(o.locations->is_inline());
  // One element plus 10 exceeds the 8 inline slots, so the element is carried to the heap.
  vec_reserve_exact(o.locations, 10);
  EXPECT_EQ(o.locations->capacity(), 11u);
  EXPECT_EQ((*o.locations)[0], 1u);
  vec_release(o.locations);
}

struct alignas(16) wide {
  double x, y;
};

TEST(Vec, ElementsKeepTheirAlignment) {
  vec<wide> *v = nullptr;
  // The fifth push outgrows the first 4 slots, so alignment is checked after a reallocation.
  for (int i = 0; i < 5; ++i) vec_push(v, wide{double(i), 0});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v->address()) % 16, 0u);
  EXPECT_EQ((*v)[4].x, 4.0);
  vec_release(v);
}

TEST(Vec, LastPopTruncateAndIteration) {
  vec<int> *v = nullptr;
  for (int i = 1; i <= 5; ++i) vec_push(v, i);
  EXPECT_EQ(vec_last(v), 5);
  EXPECT_EQ(vec_pop(v), 5);
  // The pop left 1 to 4; truncating keeps 1 and 2, hence the sum of 3.
  vec_truncate(v, 2);
  int sum = 0;
  for (int x : *v) sum += x;
  EXPECT_EQ(sum, 3);
  vec_release(v);
}

}  // namespace
