/*
 * Checks an open-addressed, double-hashing hash table through the slot numbers, sizes and counters
 * it exposes. The set tests use a 32-bit key as its own hash, so positions can be worked out by
 * hand: the search starts at key mod size and steps by 1 + key mod (size - 2). A table is created,
 * filled and searched, then disposed of by the test itself. Further tests cover pointer and string
 * maps, the prime table behind the sizes, the abort messages and the usage registry.
 */
#include "hash-table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "mem-stats.h"

namespace {

// In this set key 0 marks an empty slot and key 1 a deleted one, so the tests use keys from 2
// upwards.
typedef hash_table<location_set_traits> location_set;

// The table only finds the slot; the caller has to store the key in it before the next call,
// because a slot whose key is still 0 reads as empty.
location_set_entry *insert(location_set &set, uint32_t key) {
  location_set_entry *slot = set.slot_for_hash(key, key, true);
  slot->key = key;
  return slot;
}

// Turns the slot pointer into a slot number by subtracting the start of the array. Without
// insertion a missing key gives null, reported here as -1.
long index_of(location_set &set, uint32_t key) {
  location_set_entry *slot = set.slot_for_hash(key, key, false);
  return slot ? slot - set.entries : -1;
}

// A size maps to the first prime that is not below it: 13 is row 1 itself, 14 moves on to row 2,
// and 0, 1 and 7 share row 0.
TEST(HashTablePrimes, HigherPrimeIndex) {
  struct Case { uint64_t n; unsigned row; };
  for (Case c : {Case{13, 1}, Case{14, 2}, Case{1, 0}, Case{7, 0}, Case{0, 0},
                 Case{4294967291u, 29}})
    EXPECT_EQ(hash_table_higher_prime_index(c.n), c.row) << c.n;
}

TEST(HashTablePrimesDeath, BeyondTheLargestPrime) {
  EXPECT_EXIT(hash_table_higher_prime_index(4294967292u), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in hash_table_higher_prime_index, at "
              "hash-table.cc:[0-9]+\n");
}

TEST(HashTable, CreationRoundsUpToAPrime) {
  location_set set;
  // 64 is just above the prime 61, so the table gets the next one, 127.
  set.create(64, false, true);
  EXPECT_EQ(set.size, 127u);
  EXPECT_EQ(set.prime_index, 4u);
  EXPECT_TRUE(set.sanitize);
  EXPECT_EQ(set.elements, 0u);
  set.dispose();
}

TEST(HashTable, GrowsBeforeThreeQuartersFull) {
  location_set set;
  set.create(13, false, false);
  for (uint32_t k = 2; k < 12; ++k) insert(set, k);  // the 10th: 9 * 4 < 39
  EXPECT_EQ(set.size, 13u);
  // The expansion happens inside this call and rehashes the entries into a new array, so slot
  // pointers from earlier inserts must not be used after it.
  insert(set, 100);  // the 11th: 10 * 4 >= 39 expands to the prime for 20
  EXPECT_EQ(set.size, 31u);
  EXPECT_EQ(set.elements, 11u);
  for (uint32_t k = 2; k < 12; ++k) EXPECT_NE(index_of(set, k), -1);
  set.dispose();
}

TEST(HashTable, ExpansionShrinksANearlyEmptyTable) {
  location_set set;
  set.create(61, false, false);
  // These 45 keys stay below the growth limit: the last insert sees 44 * 4 = 176 against 61 * 3 =
  // 183.
  for (uint32_t k = 2; k < 47; ++k) insert(set, k);
  ASSERT_EQ(set.size, 61u);
  // Removal only marks the 42 slots as deleted; the expansion below is what drops the marks.
  for (uint32_t k = 2; k < 44; ++k) set.empty_slot(set.slot_for_hash(k, k, false));
  EXPECT_EQ(set.live_count(), 3u);
  set.expand();  // 61 > 32 and 8 * 3 < 61: the prime for 6
  EXPECT_EQ(set.size, 7u);
  EXPECT_EQ(set.deleted, 0u);
  EXPECT_EQ(set.elements, 3u);
  for (uint32_t k : {44u, 45u, 46u}) EXPECT_NE(index_of(set, k), -1);
  EXPECT_EQ(index_of(set, 2), -1);
  set.dispose();
}

TEST(HashTable, ProbeOrderAndDeletedSlotReuse) {
  location_set set;
  set.create(13, false, false);
  insert(set, 2);   // slot 2
  insert(set, 15);  // 15 mod 13 = 2 taken; step 1 + 15 mod 11 = 5: slot 7
  EXPECT_EQ(index_of(set, 2), 2);
  EXPECT_EQ(index_of(set, 15), 7);
  // Slot 2 has to become deleted rather than empty: 15 was pushed past it to slot 7, and a search
  // for 15 would stop at an empty slot.
  set.empty_slot(&set.entries[2]);
  EXPECT_EQ(set.deleted, 1u);
  EXPECT_EQ(set.entries[2].key, 1u);
  EXPECT_EQ(index_of(set, 15), 7);  // deleted slots do not end a search
  // 28 starts at the deleted slot 2, steps by 1 + 28 mod 11 = 7 to the empty
  // slot 9, and takes slot 2 back.
  location_set_entry *slot = insert(set, 28);
  EXPECT_EQ(slot - set.entries, 2);
  EXPECT_EQ(set.deleted, 0u);
  EXPECT_EQ(set.elements, 2u);
  set.dispose();
}

TEST(HashTable, LookupWithoutInsertion) {
  location_set set;
  set.create(13, false, false);
  insert(set, 2);
  insert(set, 15);
  // Each of the two lookups below adds one search and one collision: 28 goes from 2 to 9, and 15
  // from 2 to 7.
  uint32_t searches = set.searches, collisions = set.collisions;
  location_set_entry *slot = set.lookup_with_hash(28, 28);  // 2, then 9: empty
  EXPECT_EQ(slot - set.entries, 9);
  EXPECT_EQ(slot->key, 0u);
  EXPECT_EQ(set.lookup_with_hash(15, 15) - set.entries, 7);
  EXPECT_EQ(set.searches, searches + 2);
  EXPECT_EQ(set.collisions, collisions + 2);
  // Where lookup_with_hash hands back the empty slot that ended the search, slot_for_hash without
  // insertion gives null.
  EXPECT_EQ(set.slot_for_hash(28, 28, false), nullptr);
  EXPECT_EQ(set.elements, 2u);
  set.dispose();
}

TEST(HashTable, TraversalInSlotOrder) {
  location_set set;
  set.create(13, false, false);
  // Keys below 13 land in the slot of their own number, so slot order is numeric order whatever
  // the order of insertion.
  for (uint32_t k : {12u, 5u, 9u, 3u}) insert(set, k);
  set.empty_slot(set.slot_for_hash(9, 9, false));
  std::vector<uint32_t> seen;
  set.for_each([&](location_set_entry &e) { seen.push_back(e.key); });
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 5, 12}));
  set.dispose();
}

TEST(HashTable, CollectorTablesGrow) {
  // A table of collector memory, sized like the string-concatenation
  // database (127 slots), takes its 97th entry and many more.
  location_set set;
  // With 127 slots the limit is 127 * 3 = 381: the 96th insert sees 95 * 4 = 380 and fits, the
  // 97th sees 384 and expands.
  set.create(64, true, false);
  for (uint32_t k = 2; k < 1002; ++k) insert(set, k * 7);
  EXPECT_EQ(set.live_count(), 1000u);
  EXPECT_GT(set.size, 1000u);
  for (uint32_t k = 2; k < 1002; ++k) EXPECT_NE(index_of(set, k * 7), -1);
  set.dispose();
}

TEST(HashTable, PointerAndStringMaps) {
  // Forty entries cannot fit in 13 slots, so the lookups also show that values move along with
  // their keys when the table grows.
  hash_table<pointer_map_traits<int, int>> pointers;
  pointers.create(13, false, false);
  int objects[40];
  for (int i = 0; i < 40; ++i) {
    auto *slot = pointers.slot_for_hash(&objects[i], hash_table_pointer_hash(&objects[i]), true);
    slot->key = &objects[i];
    slot->value = i;
  }
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(pointers.slot_for_hash(&objects[i], hash_table_pointer_hash(&objects[i]), false)
                  ->value,
              i);
  // The hash is the address shifted right by three bits: 0x1238 / 8 = 0x247.
  EXPECT_EQ(hash_table_pointer_hash(reinterpret_cast<void *>(0x1238)), 0x247u);
  pointers.dispose();

  hash_table<string_map_traits<int>> strings;
  strings.create(13, false, true);
  const char *names[] = {"kind", "message", "locations", "children", "option"};
  for (int i = 0; i < 5; ++i) {
    auto *slot = strings.slot_for_hash(names[i], hash_string_value(names[i]), true);
    slot->key = checked_strdup(names[i]);
    slot->value = i;
  }
  // A separate array with the same letters: the map must compare the text, not the address.
  char key[] = "locations";
  EXPECT_EQ(strings.slot_for_hash(key, hash_string_value(key), false)->value, 2);
  EXPECT_EQ(strings.slot_for_hash("column", hash_string_value("column"), false), nullptr);
  // The keys are heap copies made by this test, so they are freed while the table can still be
  // traversed.
  strings.for_each([](string_map_entry<int> &e) { free(e.key); });
  strings.dispose();
}

TEST(HashTableDeath, CheckingError) {
  EXPECT_EXIT(hashtab_chk_error(), testing::KilledBySignal(SIGABRT),
              "^hash table checking failed: equal operator returns true for a pair of values "
              "with a different hash value\ninternal compiler error: in hashtab_chk_error, at "
              "hash-table.cc:[0-9]+\n");
}

TEST(HashTable, UsageRegistryIsMadeOnce) {
  memory_usage_registry<hash_table_usage_record> &registry = hash_table_usage_registry();
  EXPECT_EQ(&registry, &hash_table_usage_registry());
  EXPECT_EQ(registry.locations.size, 13u);
  EXPECT_EQ(registry.objects.size, 13u);
  EXPECT_EQ(registry.reverse_objects.size, 13u);
  EXPECT_EQ(sizeof(hash_table_usage_record), 32u);
}

}  // namespace
