/*
 * Checks a hash table that interns names, so that equal names share one node and can be compared
 * by pointer. A lookup hashes the name, probes from the slot given by the low bits of the hash,
 * and on a miss either inserts a node or returns null. Purging leaves a marker in a slot so that
 * later probes carry on past it, and reaching three quarters full doubles the slot array. The
 * remaining tests cover walking the table, replacing its slots, supplying a name allocator and the
 * statistics report, whose figures depend on exactly which lookups came before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libprep/ident-table.h"

namespace {

// The table takes unsigned bytes, so string literals need this cast.
const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// With insert false this is a pure query: a missing name gives null and the table gains no entry.
ident_node *intern(ident_table *table, const std::string &name, bool insert = true) {
  return ident_table_lookup(table, u(name.c_str()), name.size(), insert);
}

struct TableFixture : ::testing::Test {
  // The argument is a power of two: 3 gives 8 slots. Tests relying on that must stay below 6
  // entries, where the table would double.
  ident_table *table = ident_table_create(3);
  ~TableFixture() override { ident_table_destroy(table); }
};

TEST(IdentHash, FollowsTheRunningFormula) {
  // h = h * 67 + c - 113 per byte, plus the length.
  uint32_t h = 0;
  // Unsigned arithmetic wraps, so values below zero are fine: a gives 97 - 113 = -16, b gives -16
  // * 67 + 98 - 113 = -1087, and c gives -72843, each modulo 2^32.
  for (char c : std::string("abc")) h = h * 67 + uint8_t(c) - 113;
  EXPECT_EQ(ident_hash_name(u("abc"), 3), h + 3);
  EXPECT_EQ(ident_hash_name(u(""), 0), 0u);
  // The lexer's incremental form agrees.
  uint32_t running = 0;
  // The step leaves out the length, which only the finish adds, so a caller has to count the bytes
  // itself, here 11.
  for (char c : std::string("__VA_ARGS__")) running = ident_hash_step(running, uint8_t(c));
  EXPECT_EQ(ident_hash_finish(running, 11), ident_hash_name(u("__VA_ARGS__"), 11));
}

TEST_F(TableFixture, InternsOnceAndCopiesTheName) {
  char buffer[] = "alpha";
  ident_node *a = ident_table_lookup(table, u(buffer), 5, true);
  ASSERT_NE(a, nullptr);
  buffer[0] = 'X';  // the table keeps its own copy
  EXPECT_STREQ(reinterpret_cast<const char *>(a->text), "alpha");
  EXPECT_EQ(a->length, 5u);
  EXPECT_EQ(a->hash, ident_hash_name(u("alpha"), 5));
  EXPECT_EQ(intern(table, "alpha"), a);
  // A prefix of a stored name is a different name, so it must miss.
  EXPECT_EQ(intern(table, "alph", false), nullptr);
  EXPECT_EQ(a->word, 0u);
  EXPECT_EQ(a->value.pointer, nullptr);
  // Nodes are pointer-aligned even though the names are packed.
  ident_node *b = intern(table, "b");
  ident_node *c = intern(table, "cc");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(ident_node), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % alignof(ident_node), 0u);
  // Each lookup counts, whether it hits, misses or inserts: alpha twice, then alph, b and cc.
  EXPECT_EQ(table->searches, 5u);
}

TEST_F(TableFixture, EmptyNameUsesHashZero) {
  ident_node *empty = ident_table_lookup(table, u(""), 0, true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->hash, 0u);
  EXPECT_EQ(empty->length, 0u);
  EXPECT_EQ(empty->text[0], 0);
  EXPECT_EQ(ident_table_lookup(table, u(""), 0, false), empty);
}

TEST(IdentTable, DoublesWhenThreeQuartersFull) {
  ident_table *table = ident_table_create(13);
  // Three quarters of 8192 is 6144, so 6143 names are the most that fit without growing.
  for (int i = 0; i < 6143; ++i) intern(table, "n" + std::to_string(i));
  EXPECT_EQ(table->slot_count, 8192u);
  EXPECT_EQ(table->entry_count, 6143u);
  intern(table, "last");
  EXPECT_EQ(table->slot_count, 16384u);
  EXPECT_EQ(table->entry_count, 6144u);
  // Every name survives the re-insertion.
  for (int i = 0; i < 6143; ++i) {
    // Looked up without inserting, as a name lost in the move would otherwise be added again and
    // go unnoticed.
    ident_node *node = intern(table, "n" + std::to_string(i), false);
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(node->text)), "n" + std::to_string(i));
  }
  ident_table_destroy(table);
}

// Two names that probe to the same first slot of an 8-slot table.
void colliding_names(std::string *first, std::string *second) {
  std::vector<std::string> by_slot[8];
  // Ends after nine names at most, since with 8 slots the ninth must share one with an earlier
  // name.
  for (int i = 0;; ++i) {
    std::string name = "k" + std::to_string(i);
    auto &list = by_slot[ident_hash_name(u(name.c_str()), name.size()) & 7];
    list.push_back(name);
    if (list.size() == 2) {
      *first = list[0];
      *second = list[1];
      return;
    }
  }
}

// A non-zero result marks the node for deletion, so only the name passed in data is removed.
int delete_named(preproc_reader *, ident_node *node, void *data) {
  return strcmp(reinterpret_cast<const char *>(node->text), static_cast<const char *>(data)) == 0;
}

TEST_F(TableFixture, DeletedSlotsAreSkippedAndReused) {
  std::string first, second;
  colliding_names(&first, &second);
  intern(table, first);
  ident_node *later = intern(table, second);
  // The first name took the slot both of them hash to, so the second had to probe once more.
  EXPECT_EQ(table->collisions, 1u);
  ident_table_purge(table, delete_named, const_cast<char *>(first.c_str()));
  EXPECT_EQ(table->entry_count, 2u);  // a purge leaves the count alone
  uint32_t home = ident_hash_name(u(first.c_str()), first.size()) & 7;
  // The slot gets a marker and not null. A null would end the probe for the second name here, and
  // it would seem to be missing.
  EXPECT_EQ(table->slots[home], IDENT_DELETED);
  // The name behind the deleted slot is still found.
  EXPECT_EQ(intern(table, second, false), later);
  EXPECT_EQ(intern(table, first, false), nullptr);
  // A new name of the same first slot goes into the deleted slot.
  ident_node *again = intern(table, first);
  // The insertion remembers the deleted slot it passed and fills that one, not the empty slot
  // where its probe ended.
  EXPECT_EQ(table->slots[home], again);
}

int count_until(preproc_reader *, ident_node *, void *data) {
  int *left = static_cast<int *>(data);
  // Returns zero, which stops the walk, on the call that brings the counter down to 0.
  return --*left > 0;
}

TEST_F(TableFixture, WalkStopsWhenTheCallbackReturnsZero) {
  intern(table, "a");
  intern(table, "b");
  intern(table, "c");
  int left = 1;
  EXPECT_EQ(ident_table_for_each(table, count_until, &left), 0);
  EXPECT_EQ(left, 0);  // called once only
  left = 100;
  EXPECT_EQ(ident_table_for_each(table, count_until, &left), 1);
  // Three nodes were visited, so 100 drops to 97; the counter never reached 0 and the walk
  // returned 1.
  EXPECT_EQ(left, 97);
}

TEST_F(TableFixture, ReplacingTheSlotArray) {
  ident_node *a = intern(table, "a");
  ident_node **saved = static_cast<ident_node **>(calloc(16, sizeof(ident_node *)));
  // The node has to sit in the slot its hash selects among 16, because a lookup starts there and
  // stops at the first null slot. calloc supplies those nulls.
  saved[a->hash & 15] = a;
  ident_table_replace_slots(table, saved, 16, 1, true);
  EXPECT_EQ(intern(table, "a", false), a);
  EXPECT_EQ(intern(table, "b", false), nullptr);
}

char name_area[256];
size_t name_area_used;
void *name_from_area(size_t size) {
  // Hands out consecutive pieces of a static array, so names stay valid for as long as the table
  // uses them.
  void *result = name_area + name_area_used;
  name_area_used += size;
  return result;
}

TEST_F(TableFixture, ClientNameAllocator) {
  table->alloc_name = name_from_area;
  // The offset is global, so it is reset to make the first name land at the start of the area, as
  // checked below.
  name_area_used = 0;
  ident_node *node = intern(table, "xyz");
  EXPECT_EQ(reinterpret_cast<const char *>(node->text), name_area);
  EXPECT_STREQ(name_area, "xyz");
}

// One line of the report: LABEL padded to 32 columns, then VALUE.
std::string row(const char *label, const char *value) {
  char text[128];
  snprintf(text, sizeof text, "%-32s%s", label, value);
  return text;
}

std::string dump(ident_table *table) {
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  ident_table_dump_statistics_to(table, stream);
  // The stream's buffer and size are final only once it is closed, so this must come before they
  // are read. The buffer then belongs to the caller, who frees it.
  fclose(stream);
  std::string result(text, size);
  free(text);
  return result;
}

TEST_F(TableFixture, StatisticsOfAnEmptyTableDivideByNothing) {
  // With no entries and no searches the ratios have a zero divisor, so the report must print zeros
  // instead of nan.
  std::string text = dump(table);
  EXPECT_NE(text.find(row("identifiers:", "0 (0.00%)\n")), std::string::npos) << text;
  EXPECT_NE(text.find(row("coll/search:", "0.0000\n")), std::string::npos) << text;
  EXPECT_NE(text.find(row("avg. entry:", "0.00 bytes (+/- 0.00)\n")),
            std::string::npos)
      << text;
}

TEST_F(TableFixture, StatisticsReport) {
  intern(table, "ab");
  intern(table, "abcd");
  intern(table, "ab", false);
  std::string text = dump(table);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // report begins with these lines.
  EXPECT_EQ(text.rfind("\nString pool\n" + row("entries:", "2\n"), 0), 0u) << text;
  EXPECT_NE(text.find(row("identifiers:", "2 (100.00%)\n")), std::string::npos);
  EXPECT_NE(text.find(row("slots:", "8\n")), std::string::npos);
  EXPECT_NE(text.find(row("deleted:", "0\n")), std::string::npos);
  // The 6 bytes are the name lengths 2 + 4, without terminators.
  EXPECT_NE(text.find(row("obstack bytes:", "6  (")), std::string::npos) << text;
  // 8 slots of 8-byte pointers, so the figure assumes a 64-bit platform.
  EXPECT_NE(text.find(row("table size:", "64 \n")), std::string::npos);
  // Two insertions over three searches, as the repeated lookup of "ab" counts as a search too.
  EXPECT_NE(text.find(row("ins/search:", "0.6667\n")), std::string::npos);
  // Lengths 2 and 4: mean 3, deviation 1.
  EXPECT_NE(text.find(row("avg. entry:", "3.00 bytes (+/- 1.00)\n")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(row("longest entry:", "4\n")), std::string::npos);
}

}  // namespace
