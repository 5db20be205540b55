/*
 * Checks the prime table, the pointer hash table built on it and the stand-alone hash functions
 * against values that can be worked out by hand or were computed separately. Most table tests use
 * an identity hash, so a value v starts at slot v mod size and moves on by 1 + v mod (size - 2),
 * and expected slots, sizes and counters follow from the numbers inserted. Callbacks that receive
 * no context report through the globals `deleted_entries` and `plain`, so a test that uses one has
 * to reset it before creating its table. The argument-taking allocators keep their counts in a
 * local object instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "support/primes.h"
#include "support/ptr-hash.h"

namespace {

// Entries are small integers stored as pointers; an entry hashes to itself,
// so the slot it lands in can be worked out by hand.
void *entry(uintptr_t value) { return reinterpret_cast<void *>(value); }
// The cast keeps the low 32 bits, which loses nothing for the small values stored here.
uint32_t identity_hash(const void *e) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
}

// `size` is a lower bound that the table rounds up to a prime. No delete callback is set, and the
// caller must destroy the table.
ptr_hash_table *identity_table(size_t size) {
  return ptr_hash_table_create(size, identity_hash, ptr_hash_pointer_equal, nullptr);
}

// A failed ASSERT returns from this helper only, so the calling test carries on after a failed
// insertion.
void insert(ptr_hash_table *table, uintptr_t value) {
  // The 1 asks for a slot even when the key is absent. The element is counted inside this call, so
  // the store that follows must happen or the table counts an entry it does not hold.
  void **slot = ptr_hash_table_slot(table, entry(value), 1);
  ASSERT_NE(slot, nullptr);
  *slot = entry(value);
}

// The 0 makes this a pure lookup, so asking for an absent value adds nothing and gives -1. The
// index holds only until the next rebuild moves the entries.
long slot_index(ptr_hash_table *table, uintptr_t value) {
  void **slot = ptr_hash_table_slot(table, entry(value), 0);
  return slot ? slot - table->slots : -1;
}

// Trial division up to the square root. `d` is 64 bits wide so that d * d cannot wrap: for
// 4294967291 the loop ends at d = 65536, whose square is 2^32.
bool is_prime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

TEST(PrimeTable, RowsAreTheLargestPrimesBelowPowersOfTwo) {
  for (unsigned i = 0; i < PRIME_TABLE_ROWS; ++i) {
    uint64_t p = prime_table[i].prime;
    // Row 0 is bounded by 8 and holds 7, row 1 by 16 and holds 13. Row 29 is bounded by 2^32,
    // which is why the limit needs 64 bits.
    uint64_t limit = uint64_t{1} << (i + 3);
    EXPECT_TRUE(is_prime(p)) << p;
    EXPECT_LT(p, limit);
    // Finding no prime between p and the limit is what makes p the largest one, not merely a prime
    // in range.
    for (uint64_t q = p + 1; q < limit; ++q) EXPECT_FALSE(is_prime(q)) << q;
  }
}

TEST(PrimeTable, RemaindersAreExactForEveryRow) {
  // The fixed seed gives the same dividends on every run, so a failure can be reproduced.
  std::mt19937 random(12345);
  for (unsigned i = 0; i < PRIME_TABLE_ROWS; ++i) {
    uint32_t p = prime_table[i].prime;
    // These sit on both sides of the two divisors, p and p - 2, and at the ends of the 32-bit
    // range. The smallest p is 7, so p - 3 cannot wrap.
    std::vector<uint32_t> xs = {0, 1, 2, p - 3, p - 2, p - 1, p, p + 1, 0xffffffffu,
                                0xfffffffeu, 0x80000000u, 0x7fffffffu};
    // The dividends with the largest remainder just below 2^32 stress the
    // rounding of the reciprocals most.
    for (uint32_t d : {p, p - 2}) {
      // `top` is the largest multiple of d that fits in 32 bits, so one less has remainder d - 1.
      // For d = 7, top is 4294967292 and 4294967291 leaves 6. In the last rows the further steps
      // back wrap around, which still gives valid dividends because the expected value comes from
      // plain `%`.
      uint32_t top = 0xffffffffu - 0xffffffffu % d;
      for (uint32_t back = 1; back <= 4; ++back) xs.push_back(top - (back - 1) * d - 1);
    }
    for (int n = 0; n < 20000; ++n) xs.push_back(static_cast<uint32_t>(random()));
    for (uint32_t x : xs) {
      ASSERT_EQ(prime_table_mod(x, i), x % p) << "row " << i << " x " << x;
      // The table needs both remainders: the one by p picks the first slot, the one by p - 2 the
      // probe step.
      ASSERT_EQ(prime_table_mod_minus_2(x, i), x % (p - 2)) << "row " << i << " x " << x;
    }
  }
}

// The answer is the first row whose prime is not below n: 128 is past row 4's 127, so it gets row
// 5, which holds 251. When no row is big enough the result is the row count, which must not be
// used as an index.
TEST(PrimeTable, IndexAtLeast) {
  struct Case { uint64_t n; unsigned row; };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{7, 0}, Case{8, 1}, Case{13, 1}, Case{14, 2},
                 Case{128, 5}, Case{4294967291u, 29}, Case{4294967292u, PRIME_TABLE_ROWS}})
    EXPECT_EQ(prime_index_at_least(c.n), c.row) << c.n;
}

TEST(PtrHashTable, CreationRoundsUpToAPrime) {
  struct Case { size_t asked, size; };
  for (Case c : {Case{0, 7}, Case{7, 7}, Case{8, 13}, Case{128, 251}}) {
    ptr_hash_table *table = identity_table(c.asked);
    EXPECT_EQ(ptr_hash_table_size(table), c.size);
    EXPECT_EQ(ptr_hash_table_count(table), 0u);
    // No search has been made yet, so the ratio has to be defined as 0 rather than come from
    // dividing by zero.
    EXPECT_EQ(ptr_hash_table_collision_ratio(table), 0.0);
    ptr_hash_table_destroy(table);
  }
}

TEST(PtrHashTableDeath, NoPrimeBigEnough) {
  // The statement runs in a child process, so the abort does not end the test run. The number
  // asked for is one more than the last row's prime.
  EXPECT_EXIT(identity_table(4294967292u), testing::KilledBySignal(SIGABRT),
              "^Cannot find prime bigger than 4294967292\n$");
}

TEST(PtrHashTable, GrowsBeforeThreeQuartersFull) {
  ptr_hash_table *table = identity_table(7);
  for (uintptr_t v = 2; v < 8; ++v) insert(table, v);
  EXPECT_EQ(ptr_hash_table_size(table), 7u);  // 6th insertion: 5 * 4 < 21
  // The new size comes from twice the live entries: 6 * 2 = 12, and the first prime at or above it
  // is 13.
  insert(table, 8);                            // 7th: 6 * 4 >= 21 rebuilds first
  EXPECT_EQ(ptr_hash_table_size(table), 13u);
  EXPECT_EQ(table->prime_index, 1u);
  EXPECT_EQ(ptr_hash_table_count(table), 7u);
  // The rebuild rehashes entries into a new array, so each must be found again under the new size.
  // Slot pointers taken before it are stale.
  for (uintptr_t v = 2; v <= 8; ++v) EXPECT_EQ(ptr_hash_table_find(table, entry(v)), entry(v));
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, RebuildKeepsTheSizeAndDropsDeletedSlots) {
  ptr_hash_table *table = identity_table(61);
  for (uintptr_t v = 2; v < 48; ++v) insert(table, v);  // 46 elements, no rebuild yet
  ASSERT_EQ(ptr_hash_table_size(table), 61u);
  for (uintptr_t v = 2; v < 38; ++v) ptr_hash_table_remove(table, entry(v));
  // `elements` still includes removed slots, so the live count is elements - deleted, here 46 - 36
  // = 10. Removed slots therefore press towards a rebuild just as live ones do.
  EXPECT_EQ(table->elements, 46u);
  EXPECT_EQ(table->deleted, 36u);
  insert(table, 100);  // 46 * 4 >= 183: rebuild with 10 live keeps 61 (61 >= 20, 80 >= 61)
  EXPECT_EQ(ptr_hash_table_size(table), 61u);
  EXPECT_EQ(table->deleted, 0u);
  // The 10 live entries carried over plus the new 100.
  EXPECT_EQ(table->elements, 11u);
  for (uintptr_t v = 38; v < 48; ++v) EXPECT_EQ(ptr_hash_table_find(table, entry(v)), entry(v));
  EXPECT_EQ(ptr_hash_table_find(table, entry(2)), nullptr);
  ptr_hash_table_destroy(table);
}

// Traversal callback: `argument` must point to a vector of uintptr_t, and a nonzero return asks
// for the next entry.
int collect(void **slot, void *argument) {
  static_cast<std::vector<uintptr_t> *>(argument)->push_back(reinterpret_cast<uintptr_t>(*slot));
  return 1;
}

TEST(PtrHashTable, TraversalShrinksANearlyEmptyTable) {
  ptr_hash_table *table = identity_table(251);
  for (uintptr_t v = 2; v < 22; ++v) insert(table, v);
  std::vector<uintptr_t> seen;
  // This variant leaves the array alone, so slot pointers stay valid across it. The plain
  // traversal below may replace the array.
  ptr_hash_table_for_each_noresize(table, collect, &seen);
  EXPECT_EQ(ptr_hash_table_size(table), 251u);
  EXPECT_EQ(seen.size(), 20u);
  seen.clear();
  ptr_hash_table_for_each(table, collect, &seen);  // 8 * 20 < 251: prime at or above 40
  // 31 is below 40, so the next prime in the table, 61, is taken.
  EXPECT_EQ(ptr_hash_table_size(table), 61u);
  EXPECT_EQ(seen.size(), 20u);
  ptr_hash_table_destroy(table);
}

// The entry is recorded before the size is tested, so the call that returns 0 has already added
// the second entry.
int stop_after_two(void **slot, void *argument) {
  auto *seen = static_cast<std::vector<uintptr_t> *>(argument);
  seen->push_back(reinterpret_cast<uintptr_t>(*slot));
  return seen->size() < 2;
}

TEST(PtrHashTable, TraversalFollowsSlotOrderAndStops) {
  ptr_hash_table *table = identity_table(13);
  for (uintptr_t v : {12, 5, 9, 3}) insert(table, v);  // each in slot v
  std::vector<uintptr_t> seen;
  // 8 * 4 is not below 13, so no shrink disturbs the slot order. The result is ascending although
  // insertion was not.
  ptr_hash_table_for_each(table, collect, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{3, 5, 9, 12}));
  seen.clear();
  ptr_hash_table_for_each(table, stop_after_two, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{3, 5}));
  ptr_hash_table_destroy(table);
}

// With size 7 the step is between 1 and 5, never 0, and as 7 is prime any such step visits every
// slot before repeating. Each value here starts at slot 2, so only the steps tell them apart.
TEST(PtrHashTable, DoubleHashingProbeOrder) {
  ptr_hash_table *table = identity_table(7);
  insert(table, 2);   // slot 2
  insert(table, 9);   // 9 mod 7 = 2 taken; step 1 + 9 mod 5 = 5: slot 0
  insert(table, 16);  // slot 2, then 4 (step 1 + 16 mod 5 = 2)
  insert(table, 23);  // slot 2, step 1 + 23 mod 5 = 4: 6
  EXPECT_EQ(slot_index(table, 2), 2);
  EXPECT_EQ(slot_index(table, 9), 0);
  EXPECT_EQ(slot_index(table, 16), 4);
  EXPECT_EQ(slot_index(table, 23), 6);
  // An empty slot ends the search: 30 has step 1 + 30 mod 5 = 1 and stops at slot 3 without
  // looking at the rest.
  EXPECT_EQ(slot_index(table, 30), -1);  // 2, 2+1=3 is empty
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, RemovedSlotIsReused) {
  ptr_hash_table *table = identity_table(7);
  insert(table, 2);
  insert(table, 9);  // slot 0, passing slot 2
  ptr_hash_table_remove(table, entry(2));
  EXPECT_EQ(table->deleted, 1u);
  EXPECT_EQ(ptr_hash_table_find(table, entry(9)), entry(9));  // removed slots don't end a search
  EXPECT_EQ(slot_index(table, 9), 0);
  // An equal key takes the removed slot back without counting a new element.
  insert(table, 2);
  EXPECT_EQ(slot_index(table, 2), 2);
  EXPECT_EQ(table->elements, 2u);
  EXPECT_EQ(table->deleted, 0u);
  // A different key whose probe passes the removed slot takes that slot.
  ptr_hash_table_remove(table, entry(2));
  insert(table, 16);
  // Without the removal 16 would have gone on to slot 4, so slot 2 shows that a removed slot is
  // preferred to an empty one.
  EXPECT_EQ(slot_index(table, 16), 2);
  // The reused slot was still counted in `elements`, so only `deleted` goes down.
  EXPECT_EQ(table->elements, 2u);
  EXPECT_EQ(table->deleted, 0u);
  ptr_hash_table_remove(table, entry(77));  // absent: nothing
  EXPECT_EQ(table->deleted, 0u);
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, CollisionRatio) {
  ptr_hash_table *table = identity_table(7);
  insert(table, 2);
  insert(table, 9);  // one extra probe over two searches
  // The two searches are the insertions themselves: 2 gets its slot at once and 9 needs one more
  // probe, giving 1 / 2.
  EXPECT_DOUBLE_EQ(ptr_hash_table_collision_ratio(table), 0.5);
  ptr_hash_table_destroy(table);
}

// The delete callback receives only the entry, so it has to record into a global.
std::vector<uintptr_t> deleted_entries;
void record_delete(void *e) { deleted_entries.push_back(reinterpret_cast<uintptr_t>(e)); }

TEST(PtrHashTable, DeleteCallbackOnRemoveClearEmptyAndDestroy) {
  deleted_entries.clear();
  ptr_hash_table *table =
      ptr_hash_table_create(13, identity_hash, ptr_hash_pointer_equal, record_delete);
  for (uintptr_t v : {3, 5, 7, 11}) insert(table, v);
  ptr_hash_table_remove(table, entry(5));
  // Removal by key and by slot both run the callback, once for each entry.
  ptr_hash_table_clear_slot(table, ptr_hash_table_slot(table, entry(7), 0));
  EXPECT_EQ(deleted_entries, (std::vector<uintptr_t>{5, 7}));
  EXPECT_EQ(ptr_hash_table_count(table), 2u);
  deleted_entries.clear();
  // Only the live entries are passed on. 5 and 7 were already handed to the callback and must not
  // be deleted twice.
  ptr_hash_table_destroy(table);  // last slot first
  EXPECT_EQ(deleted_entries, (std::vector<uintptr_t>{11, 3}));
}

TEST(PtrHashTableDeath, ClearSlotRejectsForeignEmptyAndRemovedSlots) {
  ptr_hash_table *table = identity_table(7);
  insert(table, 3);
  // This holds a value that is in the table, so only its address, outside the slot array, can
  // cause the rejection.
  void *outside = entry(3);
  EXPECT_EXIT(ptr_hash_table_clear_slot(table, &outside), testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(ptr_hash_table_clear_slot(table, &table->slots[0]),
              testing::KilledBySignal(SIGABRT), "");
  void **slot = &table->slots[3];
  // This runs in the test's own process, unlike the death statements around it, so the slot really
  // is marked removed before the last check.
  ptr_hash_table_clear_slot(table, slot);
  EXPECT_EXIT(ptr_hash_table_clear_slot(table, slot), testing::KilledBySignal(SIGABRT), "");
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, EmptyingLargeTablesShrinksThem) {
  struct Case { size_t size, after; };
  // Only an array above some size is replaced: 131071 slots are kept and 262139 are not, so the
  // threshold lies between them.
  for (Case c : {Case{262139, 251}, Case{131071, 131071}, Case{13, 13}}) {
    deleted_entries.clear();
    ptr_hash_table *table =
        ptr_hash_table_create(c.size, identity_hash, ptr_hash_pointer_equal, record_delete);
    for (uintptr_t v : {2, 4, 6}) insert(table, v);
    ptr_hash_table_remove(table, entry(4));
    ptr_hash_table_empty(table);
    EXPECT_EQ(ptr_hash_table_size(table), c.after);
    EXPECT_EQ(table->elements, 0u);
    EXPECT_EQ(table->deleted, 0u);
    // 4 went at its removal. Emptying then walks from the last slot down, 6 before 2, and skips
    // the removed slot.
    EXPECT_EQ(deleted_entries, (std::vector<uintptr_t>{4, 6, 2}));
    EXPECT_EQ(ptr_hash_table_find(table, entry(2)), nullptr);
    insert(table, 2);
    EXPECT_EQ(ptr_hash_table_count(table), 1u);
    ptr_hash_table_destroy(table);
  }
}

// An allocator that counts its calls and can be told to fail.
struct counting_allocator {
  int allocations = 0;
  int releases = 0;
  // Counted from 0, so 1 lets one allocation through and refuses the next. A refused call does not
  // raise `allocations`, so the refusals last until this is changed. -1 never refuses.
  int fail_from = -1;  // the allocation number that fails first
};
// The plain allocator functions take no context, so their counts must live in a global.
counting_allocator plain;

// Has calloc's signature and zeroed result, so the two are interchangeable as allocators.
void *plain_allocate(size_t count, size_t size) {
  if (plain.fail_from >= 0 && plain.allocations >= plain.fail_from) return nullptr;
  plain.allocations++;
  return calloc(count, size);
}
void plain_release(void *block) {
  plain.releases++;
  free(block);
}
// The same behaviour with the counts reached through `argument`, so each test can own its
// counters.
void *argument_allocate(void *argument, size_t count, size_t size) {
  auto *counts = static_cast<counting_allocator *>(argument);
  if (counts->fail_from >= 0 && counts->allocations >= counts->fail_from) return nullptr;
  counts->allocations++;
  return calloc(count, size);
}
void argument_release(void *argument, void *block) {
  static_cast<counting_allocator *>(argument)->releases++;
  free(block);
}

TEST(PtrHashTable, CreationFailsCleanly) {
  plain = counting_allocator{};
  plain.fail_from = 1;  // the record succeeds, the slots fail
  EXPECT_EQ(ptr_hash_table_create_with_allocator(7, identity_hash, ptr_hash_pointer_equal,
                                                  nullptr, plain_allocate, plain_release),
            nullptr);
  // The record was obtained before the slots failed, so it has to be given back.
  EXPECT_EQ(plain.releases, 1);
  plain = counting_allocator{};
  plain.fail_from = 0;
  EXPECT_EQ(ptr_hash_table_create_with_allocator(7, identity_hash, ptr_hash_pointer_equal,
                                                  nullptr, plain_allocate, plain_release),
            nullptr);
  // Nothing was obtained, so nothing may be released.
  EXPECT_EQ(plain.releases, 0);
  counting_allocator counts;
  counts.fail_from = 1;
  EXPECT_EQ(ptr_hash_table_create_with_argument(7, identity_hash, ptr_hash_pointer_equal,
                                                nullptr, &counts, argument_allocate,
                                                argument_release),
            nullptr);
  EXPECT_EQ(counts.releases, 1);
  ptr_hash_table *table = ptr_hash_table_try_create(7, identity_hash, ptr_hash_pointer_equal,
                                                    nullptr);
  ASSERT_NE(table, nullptr);
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, ArgumentAllocatorServesGrowthAndRelease) {
  counting_allocator counts;
  ptr_hash_table *table = ptr_hash_table_create_with_argument(
      7, identity_hash, ptr_hash_pointer_equal, nullptr, &counts, argument_allocate,
      argument_release);
  for (uintptr_t v = 2; v < 20; ++v) insert(table, v);  // grows 7 -> 13 -> 31
  EXPECT_EQ(ptr_hash_table_size(table), 31u);
  // The record and the arrays of 7, 13 and 31 slots. The second growth comes at the 11th
  // insertion, as 10 * 4 >= 39. The two releases are the outgrown arrays, and destruction adds the
  // last array and the record.
  EXPECT_EQ(counts.allocations, 4);
  EXPECT_EQ(counts.releases, 2);
  ptr_hash_table_destroy(table);
  EXPECT_EQ(counts.releases, 4);
}

TEST(PtrHashTable, SplitCreationTakesTheRecordFromItsOwnAllocator) {
  plain = counting_allocator{};
  ptr_hash_table *table = ptr_hash_table_create_split(
      7, identity_hash, ptr_hash_pointer_equal, nullptr, calloc, plain_allocate, plain_release);
  EXPECT_EQ(plain.allocations, 1);  // the slots only
  ptr_hash_table_destroy(table);
  // The one release function gets both blocks, including the record it did not allocate, so it
  // must be able to free what the record's allocator returns.
  EXPECT_EQ(plain.releases, 2);
}

TEST(PtrHashTable, BothAllocatorPairsKeepBlocksWithTheirAllocator) {
  // A table made with the plain pair that is later given the argument pair
  // keeps allocating from the plain pair, which also releases its blocks.
  plain = counting_allocator{};
  counting_allocator counts;
  ptr_hash_table *table = ptr_hash_table_create_with_allocator(
      7, identity_hash, ptr_hash_pointer_equal, nullptr, plain_allocate, plain_release);
  ptr_hash_table_set_functions(table, identity_hash, ptr_hash_pointer_equal, nullptr, &counts,
                               argument_allocate, argument_release);
  for (uintptr_t v = 2; v < 20; ++v) insert(table, v);
  ptr_hash_table_destroy(table);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  // Equal counts show that every block, the record and each array, went back to the pair it came
  // from.
  EXPECT_EQ(plain.allocations, plain.releases);
}

TEST(PtrHashTable, FailedGrowthLeavesTheTableUsable) {
  plain = counting_allocator{};
  ptr_hash_table *table = ptr_hash_table_create_with_allocator(
      7, identity_hash, ptr_hash_pointer_equal, nullptr, plain_allocate, plain_release);
  for (uintptr_t v = 2; v < 8; ++v) insert(table, v);
  // Makes the very next allocation fail, whatever was used so far.
  plain.fail_from = plain.allocations;
  // Called directly because `insert` would fail the test on null. Values 2 to 7 leave slot 1 free,
  // which is where 8 belongs, yet the request is refused because the growth due at 6 * 4 >= 21
  // comes first.
  EXPECT_EQ(ptr_hash_table_slot(table, entry(8), 1), nullptr);
  EXPECT_EQ(ptr_hash_table_size(table), 7u);
  for (uintptr_t v = 2; v < 8; ++v) EXPECT_EQ(ptr_hash_table_find(table, entry(v)), entry(v));
  plain.fail_from = -1;
  // The failed attempt left no trace, so the same insertion now triggers the growth again and
  // succeeds.
  insert(table, 8);
  EXPECT_EQ(ptr_hash_table_size(table), 13u);
  ptr_hash_table_destroy(table);
}

TEST(PtrHashTable, EmptyingKeepsALargeArrayWhenNoSmallOneCanBeHad) {
  plain = counting_allocator{};
  ptr_hash_table *table = ptr_hash_table_create_with_allocator(
      262139, identity_hash, ptr_hash_pointer_equal, nullptr, plain_allocate, plain_release);
  insert(table, 5);
  plain.fail_from = plain.allocations;
  // A table this large would normally go down to 251 slots. When that array cannot be had, the old
  // one is cleared and kept, and the caller is not told.
  ptr_hash_table_empty(table);
  EXPECT_EQ(ptr_hash_table_size(table), 262139u);
  EXPECT_EQ(ptr_hash_table_count(table), 0u);
  EXPECT_EQ(ptr_hash_table_find(table, entry(5)), nullptr);
  plain.fail_from = -1;
  insert(table, 5);
  EXPECT_EQ(ptr_hash_table_find(table, entry(5)), entry(5));
  ptr_hash_table_destroy(table);
  EXPECT_EQ(plain.allocations, plain.releases);
}

TEST(PtrHashTable, StringEntries) {
  ptr_hash_table *table = ptr_hash_table_create(
      0, [](const void *e) { return hash_string_value(static_cast<const char *>(e)); },
      ptr_hash_string_equal, nullptr);
  const char *words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  // The table stores the pointers and not the text, so the strings must outlive it. The cast is
  // needed because slots hold non-const pointers.
  for (const char *w : words) *ptr_hash_table_slot(table, w, 1) = const_cast<char *>(w);
  // A separate array with the same text, so a hit proves comparison by content. What comes back is
  // the stored pointer, not the key.
  char key[] = "gamma";
  EXPECT_EQ(ptr_hash_table_find(table, key), words[2]);
  EXPECT_EQ(ptr_hash_table_find(table, "iota"), nullptr);
  EXPECT_EQ(ptr_hash_table_count(table), 8u);
  ptr_hash_table_destroy(table);
}

TEST(StandAloneHashes, StringHash) {
  EXPECT_EQ(hash_string_value(""), 0u);
  EXPECT_EQ(hash_string_value("a"), 4294967280u);  // 97 - 113
  EXPECT_EQ(hash_string_value("ab"), 4294966209u);  // -16 * 67 + 98 - 113 = -1087
  // 255 - 113 = 142. A signed char would count as -1 and give 4294967182.
  EXPECT_EQ(hash_string_value("\xff"), 142u);       // bytes are unsigned
}

TEST(StandAloneHashes, MixOfZerosStaysZero) {
  // Every step subtracts and shifts zeros: a fixed point anyone can check.
  uint32_t a = 0, b = 0, c = 0;
  hash_mix(a, b, c);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(c, 0u);
}

// Values from an independent implementation of the published lookup2
// routine (Python, written from the algorithm's description).
TEST(StandAloneHashes, Lookup2KnownValues) {
  // The routine takes 12 bytes at a time, so the 12 and 13 letter texts cover a full block with no
  // tail and with a one-byte tail. The 43-byte sentence needs three blocks and a tail of 7.
  struct Case { const char *text; uint32_t seed, hash; };
  for (Case c : {Case{"", 0, 0xbd49d10d}, Case{"", 1, 0x6ddfb8c9}, Case{"a", 0, 0x29eec818},
                 Case{"abc", 0, 0x251e4793}, Case{"abcdefghijkl", 0, 0x0b1b3ea5},
                 Case{"abcdefghijklm", 0, 0x3122b031},
                 Case{"hello, world", 0x12345678, 0xdb975dae},
                 Case{"The quick brown fox jumps over the lazy dog", 0, 0xfc1558de}})
    EXPECT_EQ(hash_bytes_with_seed(c.text, strlen(c.text), c.seed), c.hash) << c.text;
}

TEST(StandAloneHashes, PointerHash) {
  struct Case { uintptr_t p; uint32_t hash; };
  // The last address needs 47 bits, so the table assumes 64-bit pointers. The addresses are
  // arbitrary, so the hash may use only the pointer's value.
  for (Case c : {Case{0, 0x07383ed5}, Case{0x1000, 0x3577b9c6}, Case{0x7fffdeadbeef, 0xb1b7b3d0}})
    EXPECT_EQ(hash_pointer_value(reinterpret_cast<void *>(c.p)), c.hash) << c.p;
}

TEST(StandAloneHashes, Equality) {
  int x = 0, y = 0;
  EXPECT_TRUE(ptr_hash_pointer_equal(&x, &x));
  // x and y hold equal numbers, so this fails if the comparison ever looks at what the pointers
  // refer to.
  EXPECT_FALSE(ptr_hash_pointer_equal(&x, &y));
  char a[] = "same";
  EXPECT_TRUE(ptr_hash_string_equal(a, "same"));
  // A prefix must not count as equal, so the comparison has to reach the end of both strings.
  EXPECT_FALSE(ptr_hash_string_equal(a, "sam"));
}

}  // namespace
