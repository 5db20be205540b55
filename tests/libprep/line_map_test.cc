/*
 * Tests the table that turns file, line and column into one number and back. A map is started for
 * a file, a line is begun on it with a hint of its width, and columns are then offsets from that
 * line's start, so the calls must come in that order. Low bits of a location can hold a short
 * range; longer ranges and data pointers go to a separate ad-hoc array, found again through a hash
 * table or sorted runs. The tests check the exact numbers produced, the lookups back, the limits
 * of the number space and the growth of the arrays.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "libprep/line-map-fixture.h"
#include "libprep/line-map.h"
#include "support/alloc.h"

namespace {

using LineMap = LineMapFixture;
using LineMapDeath = LineMapFixture;

TEST_F(LineMap, PreparedSet) {
  EXPECT_EQ(set.highest_location, 1u);
  EXPECT_EQ(set.highest_line, 1u);
  EXPECT_EQ(set.reallocator, checked_realloc);
  EXPECT_EQ(set.builtin_location, BUILTINS_LOCATION);
  ASSERT_NE(set.adhoc_table, nullptr);
  EXPECT_EQ(set.adhoc_table->size, 127u);  // the prime at or above 100
  EXPECT_EQ(set.ordinary_used, 0);
  // The array growth test divides allocation sizes by these, so a change of layout also changes
  // the capacities expected there.
  EXPECT_EQ(sizeof(ordinary_map), 24u);
  EXPECT_EQ(sizeof(macro_map), 32u);
  EXPECT_EQ(sizeof(adhoc_location_entry), 24u);
}

TEST_F(LineMap, FirstMapStartDependsOnRangeBits) {
  const ordinary_map *map = enter("main.c");
  // Locations 0 and 1 are reserved. A map starts at the next multiple of 1 << range bits above the
  // highest location: 2 with no range bits, 32 with five.
  EXPECT_EQ(map->start, 2u);
  linemap_set other;
  linemap_prepare_set(&other, BUILTINS_LOCATION);
  other.default_range_bits = 5;
  EXPECT_EQ(linemap_start_map(&other, LC_ENTER, 0, "main.c", 1)->start, 32u);
  // This set is local to the test, so its arrays are released here.
  free(other.ordinary_maps);
  linemap_free_adhoc_table(&other);
}

TEST_F(LineMap, BeginLineOnAFreshMap) {
  set.default_range_bits = 5;
  enter("main.c");
  // Column 0 of the first line is the map's own start. A location is start + (line offset << 12) +
  // (column << 5) on this map.
  EXPECT_EQ(line(1, 80), 32u);
  EXPECT_EQ(map_at(0)->column_and_range_bits, 12);  // 7 column bits (128 > 80) + 5
  EXPECT_EQ(map_at(0)->range_bits, 5);
  // The hint is stored as the full capacity of the column bits, not as the 80 asked for.
  EXPECT_EQ(set.max_column_hint, 128u);
  location_t loc = column(10);
  EXPECT_EQ(loc, 32u + (10u << 5));
  expanded_source_location where = expand(loc);
  EXPECT_STREQ(where.file, "main.c");
  EXPECT_EQ(where.line, 1);
  EXPECT_EQ(where.column, 10);
  EXPECT_FALSE(where.sysp);
}

TEST_F(LineMap, WideHintKeepsTheMapNarrowHintLeavesIt) {
  enter("main.c");
  EXPECT_EQ(line(1, 1000), 2u);
  EXPECT_EQ(map_at(0)->column_and_range_bits, 10);
  // A hint of 1000 gave 10 column bits, so each line takes 1024 numbers whether or not it uses
  // them.
  EXPECT_EQ(line(2, 81), 2u + (1u << 10));  // 81 > 80: same map and bits
  EXPECT_EQ(set.ordinary_used, 1);
  EXPECT_EQ(map_at(0)->column_and_range_bits, 10);
  location_t third = line(3, 80);  // 80 with 10 column bits: new bits on a new map
  EXPECT_EQ(set.ordinary_used, 2);
  // The new map takes over at the line being begun, so the lines before it still decode with the
  // old, wider bits.
  EXPECT_EQ(map_at(1)->first_line, 3u);
  EXPECT_EQ(map_at(1)->reason, LC_RENAME);
  EXPECT_EQ(map_at(1)->column_and_range_bits, 7);
  EXPECT_EQ(third, map_at(1)->start);
}

TEST_F(LineMap, NarrowerBitsStayOnAMapHoldingOnlyItsFirstLine) {
  enter("main.c");
  line(1, 1000);
  // Nothing but the start of the line has been handed out, and that decodes the same with any
  // column width, so the bits can change in place.
  EXPECT_EQ(line(1, 80), 2u);
  EXPECT_EQ(set.ordinary_used, 1);
  EXPECT_EQ(map_at(0)->column_and_range_bits, 7);
  // A column already handed out that the new bits cannot hold forces a map.
  line(1, 1000);
  // Column 900 needs an offset that 7 bits cannot hold. Narrowing this map would make that
  // location decode as a later line.
  column(900);
  line(1, 80);
  EXPECT_EQ(set.ordinary_used, 2);
}

TEST_F(LineMap, ShortJumpsStayLongJumpsStartAMap) {
  set.default_range_bits = 5;
  enter("main.c");
  line(1, 80);
  ASSERT_EQ(map_at(0)->column_and_range_bits, 12);
  // Skipped lines use up numbers too, 4096 each here. Twenty of them are accepted to avoid another
  // map; a hundred are not.
  EXPECT_EQ(line(21, 80), 32u + (20u << 12));  // 20 * 12 = 240 < 1001
  EXPECT_EQ(set.ordinary_used, 1);
  location_t far = line(121, 80);  // 100 * 12 = 1200
  EXPECT_EQ(set.ordinary_used, 2);
  EXPECT_EQ(map_at(1)->first_line, 121u);
  EXPECT_EQ(far, map_at(1)->start);
  // Columns after the jump must be counted from the new map's line.
  EXPECT_EQ(expand(column(3)).line, 121);
}

TEST_F(LineMap, GoingBackStartsAMap) {
  enter("main.c");
  line(5, 80);
  line(6, 80);
  // Locations have to rise in the order they are made, and within a map they rise with the line,
  // so an earlier line needs a map of its own.
  location_t back = line(4, 80);
  EXPECT_EQ(set.ordinary_used, 2);
  EXPECT_EQ(map_at(1)->first_line, 4u);
  EXPECT_EQ(expand(back).line, 4);
}

TEST_F(LineMap, HugeHintGivesALineWithoutColumns) {
  enter("main.c");
  location_t start = line(1, 5000);
  EXPECT_EQ(set.max_column_hint, 1u);
  // With no bits for columns or ranges a line takes a single number, and its columns share the
  // line's start.
  EXPECT_EQ(map_at(0)->column_and_range_bits, 0);
  // A column this large does not begin the line again with wider bits, unlike column 300 in the
  // next test.
  EXPECT_EQ(column(4097), start);
  EXPECT_EQ(column(100000), start);
}

TEST_F(LineMap, ColumnBeyondTheHintRebeginsTheLine) {
  enter("main.c");
  line(1, 80);
  location_t loc = column(300);  // line begun again for 350: 9 column bits
  // The map is widened in place, as no later line has been begun on it. Had it stayed at 7 bits,
  // column 300 would read as a column two lines further on.
  EXPECT_EQ(map_at(0)->column_and_range_bits, 9);
  EXPECT_EQ(set.max_column_hint, 512u);
  EXPECT_EQ(expand(loc).column, 300);
  EXPECT_EQ(set.highest_location, loc);
}

TEST_F(LineMap, ExhaustedLocationSpacePinsTheHighestLocation) {
  enter("main.c");
  line(1, 80);
  // 2 + (0xE00000 << 7) reaches 0x70000000.
  EXPECT_EQ(line(0xE00001, 80), 0u);
  // On failure the highest location is pinned just below 0x70000000, the bottom of the macro
  // range, and columns are given up through the hint of 1.
  EXPECT_EQ(set.highest_location, 0x6FFFFFFFu);
  EXPECT_EQ(set.highest_line, 0x6FFFFFFFu);
  EXPECT_EQ(set.max_column_hint, 1u);
}

TEST_F(LineMap, MapsAfterExhaustionKeepTheArraySorted) {
  enter("main.c");
  line(1, 80);
  location_t early = column(5);
  line(0xE00001, 80);
  const ordinary_map *late = linemap_start_map(&set, LC_ENTER, 0, "late.h", 1);
  // There is no number above the pinned one that a map may use, so the new map starts on it.
  // Lookup by binary search needs starts that never fall.
  EXPECT_EQ(late->start, 0x6FFFFFFFu);
  EXPECT_GE(late->start, map_at(0)->start);
  EXPECT_EQ(linemap_find_map(&set, 0x6FFFFFFF), map_at(1));
  // The lookups go late, early, late, so each begins with the other map in the cache.
  EXPECT_EQ(linemap_find_map(&set, early), map_at(0));
  EXPECT_EQ(linemap_find_map(&set, 0x6FFFFFFF), map_at(1));
  EXPECT_EQ(line(1, 80), 0x6FFFFFFFu);  // the one location left, without columns
  EXPECT_EQ(line(2, 80), 0u);
  EXPECT_EQ(set.highest_location, 0x6FFFFFFFu);
}

TEST_F(LineMap, WideColumnDoesNotSpillIntoTheLine) {
  set.default_range_bits = 5;
  const ordinary_map *map = enter("main.c");
  line(1, 80);  // 7 column bits, 5 range bits
  location_t loc = linemap_location_for_line_column(&set, map, 3, 200);
  expanded_source_location where = linemap_expand_location(&set, map, loc);
  EXPECT_EQ(where.line, 3);
  EXPECT_EQ(where.column, 200 & 127);
  EXPECT_EQ(loc, 32u + (2u << 12) + (72u << 5));
  // Asking for a location this way also raises the highest location, so later maps start above it.
  EXPECT_EQ(set.highest_location, loc);
}

TEST_F(LineMap, CombiningPacksShortRanges) {
  set.default_range_bits = 5;
  enter("main.c");
  line(1, 80);
  location_t loc = column(4);
  // A range that is just the caret adds nothing to the low bits and so returns the location
  // itself.
  EXPECT_EQ(linemap_combine_location(&set, loc, {loc, loc}, nullptr), loc);
  location_t three_on = column(7);
  location_t packed = linemap_combine_location(&set, loc, {loc, three_on}, nullptr);
  // The columns are 3 << 5 apart. The length 3 goes into the five range bits, which are zero in a
  // location without a range.
  EXPECT_EQ(packed, loc | 3u);
  EXPECT_EQ(set.packed_ranges, 2u);  // the empty range above counted too
  source_range range = linemap_location_range(&set, packed);
  EXPECT_EQ(range.start, loc);
  EXPECT_EQ(range.finish, three_on);
  // Clearing the range bits gives back the caret, which also marks the start of a packed range.
  EXPECT_EQ(linemap_strip_range(&set, packed), loc);
  EXPECT_FALSE(linemap_is_pure_location(&set, packed));
  EXPECT_TRUE(linemap_is_pure_location(&set, loc));
  EXPECT_EQ(expand(packed).column, 4);
  // With no caret and no data there is nothing to keep, so the range is dropped.
  EXPECT_EQ(linemap_combine_location(&set, UNKNOWN_LOCATION, {loc, loc}, nullptr), 0u);
}

TEST_F(LineMap, CombiningWithDataOrLongRangesMakesAdhocLocations) {
  set.default_range_bits = 5;
  enter("main.c");
  line(1, 80);
  location_t loc = column(4);
  location_t end = column(7);
  int data = 0;
  location_t adhoc = linemap_combine_location(&set, loc, {loc, end}, &data);
  // The high bit marks an ad-hoc location, and the remaining bits are the index of its entry. A
  // data pointer never fits in a location, so even this short range needs one.
  EXPECT_TRUE(adhoc & 0x80000000u);
  // Equal locus, range and data give the existing entry, so the index can stand for the whole key.
  EXPECT_EQ(linemap_combine_location(&set, loc, {loc, end}, &data), adhoc);
  EXPECT_EQ(set.adhoc_used, 1u);
  EXPECT_EQ(linemap_adhoc_locus(&set, adhoc), loc);
  EXPECT_EQ(linemap_adhoc_data(&set, adhoc), &data);
  EXPECT_EQ(linemap_location_range(&set, adhoc).finish, end);
  EXPECT_EQ(linemap_strip_range(&set, adhoc), loc);
  EXPECT_FALSE(linemap_is_pure_location(&set, adhoc));
  // The entry made for its data does not count as a range that failed to pack.
  EXPECT_EQ(set.unpacked_ranges, 0u);
  // A caret inside the range and a range too long to pack need entries too.
  location_t far = column(60);
  // Packing assumes that the caret is the start of the range, and here it is not. The next range
  // does start at the caret, but spans 56 columns where five bits hold at most 31.
  location_t inside = linemap_combine_location(&set, end, {loc, far}, nullptr);
  EXPECT_TRUE(inside & 0x80000000u);
  EXPECT_EQ(linemap_adhoc_locus(&set, inside), end);
  location_t long_range = linemap_combine_location(&set, loc, {loc, far}, nullptr);
  EXPECT_NE(long_range, inside);
  EXPECT_EQ(set.unpacked_ranges, 2u);
  // Combining an ad-hoc locus uses its stored locus.
  EXPECT_EQ(linemap_combine_location(&set, adhoc, {loc, far}, nullptr), long_range);
  expanded_source_location where = expand(adhoc);
  // Expansion reads line and column from the stored locus and passes the data along with them.
  EXPECT_EQ(where.data, &data);
  EXPECT_EQ(where.column, 4);
}

// A reallocator that always moves the block.
void *moving_realloc(void *block, size_t size) {
  // A new block each time makes leftover pointers into the old array show up, where an in-place
  // realloc could hide them.
  void *moved = checked_malloc(size);
  if (block) {
    // The old size is not passed in, so the allocator is asked. It may report more than was
    // requested, and the copy is cut to the smaller size so it stays inside both blocks.
    size_t old_size = malloc_usable_size(block);
    memcpy(moved, block, old_size < size ? old_size : size);
    free(block);
  }
  return moved;
}

// Returns void because the fatal assertions inside leave the function early. The table is walked
// first to mark its entries; the walk over the runs then fails on an entry already marked.
void expect_sane_adhoc_table(const linemap_set &set) {
  // Every entry is in the table or in a run, never in both.
  const ptr_hash_table *table = set.adhoc_table;
  std::vector<bool> seen(set.adhoc_used);
  uint64_t live = 0;
  for (uint64_t i = 0; i < table->size; ++i) {
    void *slot = table->slots[i];
    // Empty slots and the markers of deleted ones are not entries and must not be dereferenced.
    if (slot == nullptr || slot == PTR_HASH_DELETED_ENTRY) continue;
    auto *entry = static_cast<adhoc_location_entry *>(slot);
    // Slots point into the entry array, so after a move they must have been adjusted to the new
    // block.
    ASSERT_GE(entry, set.adhoc_array);
    ASSERT_LT(entry, set.adhoc_array + set.adhoc_used);
    seen[entry - set.adhoc_array] = true;
    ++live;
  }
  // The runs' entries follow each other in order of their locus.
  uint64_t in_runs = 0;
  // Carried from one run to the next, so the order is checked across run borders as well as within
  // a run.
  location_t previous = 0;
  for (uint32_t r = 0; r < set.adhoc_runs_used; ++r) {
    const adhoc_run &run = set.adhoc_runs[r];
    // A run is a half-open stretch of array indexes and is never empty.
    ASSERT_LT(run.begin, run.end);
    ASSERT_LE(run.end, set.adhoc_used);
    for (uint32_t i = run.begin; i < run.end; ++i) {
      ASSERT_FALSE(seen[i]);
      seen[i] = true;
      ASSERT_LE(previous, set.adhoc_array[i].locus);
      previous = set.adhoc_array[i].locus;
      ++in_runs;
    }
  }
  // An entry dropped from both places lowers this sum below the number in use.
  EXPECT_EQ(live + in_runs, set.adhoc_used);
}

TEST_F(LineMap, AdhocEntriesSurviveEveryMoveOfTheArray) {
  set.reallocator = moving_realloc;
  enter("main.c");
  line(1, 80);
  location_t loc = column(1);
  // The addresses alone serve as 1000 different keys; the bytes are not read.
  static char data[1000];
  std::vector<location_t> made;
  for (int i = 0; i < 1000; ++i) {
    made.push_back(linemap_combine_location(&set, loc, {loc, loc}, &data[i]));
    EXPECT_EQ(made.back(), static_cast<location_t>(i) | 0x80000000u);
  }
  EXPECT_EQ(set.adhoc_allocated, 1024u);
  expect_sane_adhoc_table(set);
  // Looked up in reverse after the growth, each key must still lead to its first index and add no
  // entry.
  for (int i = 999; i >= 0; --i) {
    EXPECT_EQ(linemap_combine_location(&set, loc, {loc, loc}, &data[i]), made[i]);
    EXPECT_EQ(linemap_adhoc_data(&set, made[i]), &data[i]);
  }
  EXPECT_EQ(set.adhoc_used, 1000u);
  linemap_free_adhoc_table(&set);
  // The entry array outlives its table, so the table can be built anew from it and the old indexes
  // stay valid.
  linemap_rebuild_adhoc_table(&set);
  expect_sane_adhoc_table(set);
  EXPECT_EQ(linemap_combine_location(&set, loc, {loc, loc}, &data[500]), made[500]);
}

// Token ranges come mostly in order of their locus, with older ones met
// again, some out of order and some with data: whichever way an entry is
// kept, an identical key gives the same location and a new key the next
// index, as a plain map of every key made says.
TEST_F(LineMap, AdhocEntriesMadeInAnyOrderAreFoundAgain) {
  set.reallocator = moving_realloc;
  enter("main.c");
  // This map has no range bits, so a range that ends after its caret cannot be packed and each key
  // below needs an entry.
  line(1, 80);
  location_t base = column(1);
  static char data[4];
  std::map<std::tuple<location_t, location_t, location_t, void *>, location_t> made;
  std::vector<std::tuple<location_t, location_t, location_t, void *>> keys;
  std::mt19937 random(7);
  location_t next = base;
  for (int i = 0; i < 20000; ++i) {
    // The fields are locus, start, finish and data, in the order used for the key throughout this
    // test.
    std::tuple<location_t, location_t, location_t, void *> key;
    unsigned kind = random() % 16;
    // While no key exists yet, these kinds fall through to the last branch and make one.
    if (kind < 2 && !keys.empty()) {
      key = keys[random() % keys.size()];  // met again
    } else if (kind == 2) {
      // Picks a locus from base up to and including next, so it usually lies before the newest
      // one.
      location_t locus = base + random() % (next - base + 1);  // out of order
      key = {locus, locus, locus + 1 + random() % 3, nullptr};
    } else if (kind == 3) {
      key = {next, next, next + 2, &data[random() % 4]};
    } else if (kind == 4) {
      key = {next, next, next + 1 + random() % 3, nullptr};  // same locus again
    } else {
      next += 1 + random() % 3;
      key = {next, next, next + 1 + random() % 3, nullptr};
    }
    auto [locus, start, finish, with] = key;
    location_t loc = linemap_combine_location(&set, locus, {start, finish}, with);
    auto known = made.find(key);
    if (known != made.end()) {
      ASSERT_EQ(loc, known->second) << "key " << i;
    } else {
      // The map's size before insertion is the number of entries made so far, and so the index the
      // new one must get.
      ASSERT_EQ(loc, static_cast<location_t>(made.size()) | 0x80000000u) << "key " << i;
      made.emplace(key, loc);
      keys.push_back(key);
    }
    ASSERT_EQ(linemap_adhoc_locus(&set, loc), locus);
    ASSERT_EQ(linemap_location_range(&set, loc).finish, finish);
  }
  EXPECT_EQ(set.adhoc_used, made.size());
  expect_sane_adhoc_table(set);
  // A rebuilt table holds every entry, and they are found again.
  linemap_free_adhoc_table(&set);
  linemap_rebuild_adhoc_table(&set);
  expect_sane_adhoc_table(set);
  // A rebuild puts the entries into the table whatever way they were kept before, so no run is
  // left.
  EXPECT_EQ(set.adhoc_runs_used, 0u);
  // The reference map walks keys in sorted order, unlike the order in which they were made, and
  // none of them may add an entry.
  for (const auto &[key, loc] : made) {
    auto [locus, start, finish, with] = key;
    ASSERT_EQ(linemap_combine_location(&set, locus, {start, finish}, with), loc);
  }
  EXPECT_EQ(set.adhoc_used, made.size());
}

TEST_F(LineMap, FindMap) {
  enter("main.c");
  line(1, 80);
  const ordinary_map *second = linemap_start_map(&set, LC_RENAME, 0, "main.c", 10);
  location_t first_of_second = second->start;
  EXPECT_EQ(linemap_find_map(&set, 0), nullptr);
  EXPECT_EQ(linemap_find_map(&set, 1), nullptr);
  EXPECT_EQ(linemap_find_map(&set, 2), map_at(0));
  EXPECT_EQ(linemap_find_map(&set, first_of_second), map_at(1));
  // A map covers its start up to one below the next map's start, whether or not each number in
  // between was handed out.
  EXPECT_EQ(linemap_find_map(&set, first_of_second - 1), map_at(0));
}

TEST_F(LineMap, FindMapAmongManyInAnyOrder) {
  std::vector<location_t> starts;
  enter("main.c");
  for (uint32_t i = 0; i < 1000; ++i) {
    if (i) linemap_start_map(&set, LC_RENAME, 0, "main.c", i * 100);
    line(i * 100 + 1, 80);
    // Varying columns give the maps different lengths, so their starts are not evenly spaced.
    column(i % 50);
    starts.push_back(map_at(static_cast<int>(i))->start);
  }
  std::mt19937 random(7);
  for (int n = 0; n < 5000; ++n) {
    size_t i = random() % starts.size();
    // The last map has no successor; its range ends with the highest location handed out.
    location_t end = i + 1 < starts.size() ? starts[i + 1] : set.highest_location + 1;
    location_t loc = starts[i] + random() % (end - starts[i]);
    ASSERT_EQ(linemap_find_map(&set, loc), map_at(static_cast<int>(i))) << loc;
    // A lookup leaves its result in the cache. The random order makes the cached map lie before
    // the wanted one at some times and after it at others.
    ASSERT_EQ(set.ordinary_cache, static_cast<int>(i));
  }
}

TEST_F(LineMap, OffsetOnTheSameLine) {
  set.default_range_bits = 5;
  enter("main.c");
  line(1, 80);
  location_t loc = column(4);
  // Raises the highest location above the results of the offsets that follow.
  column(120);
  // The offset counts columns, not raw numbers: 4 + 3 gives column 7, shifted by the range bits.
  EXPECT_EQ(linemap_location_offset(&set, loc, 3), 32u + (7u << 5));
  EXPECT_EQ(linemap_location_offset(&set, loc, -2), 32u + (2u << 5));
  EXPECT_EQ(linemap_location_offset(&set, loc, 0), loc);
  // Column 204 does not fit in 7 bits and would run into the next line, so the location is
  // returned as it was.
  EXPECT_EQ(linemap_location_offset(&set, loc, 200), loc);  // beyond the column bits
  EXPECT_EQ(linemap_location_offset(&set, 1, 3), 1u);
}

TEST_F(LineMap, ExpandReservedAndAdhocLocations) {
  enter("main.c");
  line(1, 80);
  // Reserved locations lie in no map, so a null map is accepted for them and yields empty fields.
  expanded_source_location zero = linemap_expand_location(&set, nullptr, 0);
  EXPECT_EQ(zero.file, nullptr);
  EXPECT_EQ(zero.line, 0);
  EXPECT_EQ(linemap_expand_location(&set, nullptr, 1).file, nullptr);
  int data = 0;
  // Data makes an entry even for locus 0. Expansion then finds a reserved locus, needs no map and
  // still returns the data.
  location_t adhoc = linemap_combine_location(&set, 0, {0, 0}, &data);
  expanded_source_location with_data = linemap_expand_location(&set, nullptr, adhoc);
  EXPECT_EQ(with_data.data, &data);
  EXPECT_EQ(with_data.file, nullptr);
}

TEST_F(LineMapDeath, ExpandNeedsAnOrdinaryMapAndLocation) {
  enter("main.c");
  location_t loc = line(1, 80);
  EXPECT_EXIT(linemap_expand_location(&set, nullptr, loc), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in linemap_expand_location, at "
              "libprep/line-map.cc:[0-9]+\n");
  test_macro_name name = {"M"};
  const macro_map *macro = linemap_open_macro_map(&set, macro_named(name), loc, 1);
  // A macro map is refused too: it holds tokens, not lines, so the location has to be resolved to
  // an ordinary one first.
  EXPECT_EXIT(linemap_expand_location(&set, macro, macro->start),
              testing::KilledBySignal(SIGABRT), "in linemap_expand_location");
}

TEST_F(LineMap, IncludeChain) {
  set.trace_includes = true;
  // Capturing starts before the first file is entered, because entering is what prints the trace.
  testing::internal::CaptureStderr();
  enter("main.c");
  line(1, 80);
  line(2, 80);
  location_t include_line = line(3, 80);
  column(5);
  const ordinary_map *header = enter("a.h", 1);
  std::string traced = testing::internal::GetCapturedStderr();
  // The trace has one dot per level of inclusion, none for the main file.
  EXPECT_EQ(traced, " main.c\n. a.h\n");
  EXPECT_EQ(header->included_from, include_line);
  EXPECT_EQ(set.depth, 2u);
  line(1, 80);
  location_t in_header = column(2);
  EXPECT_TRUE(expand(in_header).sysp);
  EXPECT_EQ(linemap_includer_map(&set, map_at(1)), map_at(0));
  EXPECT_EQ(linemap_includer_map(&set, map_at(0)), nullptr);

  testing::internal::CaptureStderr();
  linemap_report_unclosed_files(&set);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "line-map: file \"a.h\" entered but not left\n");

  // No name or line is given when leaving. They come from the map of the includer, along with its
  // system header flag and its own includer.
  const ordinary_map *back = linemap_start_map(&set, LC_LEAVE, 0, nullptr, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->file, "main.c");
  EXPECT_EQ(back->first_line, 3u);  // the line of the include
  EXPECT_EQ(back->included_from, 0u);
  EXPECT_EQ(back->sysp, 0);
  EXPECT_EQ(set.depth, 1u);

  location_t last;
  ASSERT_TRUE(linemap_last_location_of_file(&set, "a.h", &last));
  // The header's numbers end where the map made on return begins.
  EXPECT_EQ(last, back->start - 1);
  ASSERT_TRUE(linemap_last_location_of_file(&set, "main.c", &last));
  // main.c has two maps. The later one counts, so its end is the highest location so far.
  EXPECT_EQ(last, set.highest_location);
  EXPECT_FALSE(linemap_last_location_of_file(&set, "b.h", &last));

  // Leaving the outermost file has nowhere to return to: no map is added, but the depth still
  // drops.
  EXPECT_EQ(linemap_start_map(&set, LC_LEAVE, 0, nullptr, 0), nullptr);  // leaving main.c
  EXPECT_EQ(set.depth, 0u);
  EXPECT_EQ(set.ordinary_used, 3);
}

TEST_F(LineMap, FileNamesAndReasons) {
  EXPECT_STREQ(linemap_start_map(&set, LC_ENTER, 0, "", 1)->file, "<stdin>");
  const ordinary_map *verbatim = linemap_start_map(&set, LC_RENAME_VERBATIM, 0, "", 1);
  EXPECT_STREQ(verbatim->file, "");
  // The verbatim request affects just the handling of the name; the stored reason is the plain
  // rename.
  EXPECT_EQ(verbatim->reason, LC_RENAME);
  EXPECT_EQ(linemap_start_map(&set, LC_RENAME, 0, nullptr, 1)->file, nullptr);
}

TEST_F(LineMap, ModuleMapsReentryAndIncluders) {
  enter("main.c");
  location_t from = line(4, 80);
  location_t module_start = linemap_add_module_map(&set, from, "mod");
  EXPECT_EQ(set.ordinary_used, 2);
  EXPECT_EQ(map_at(1)->reason, LC_MODULE);
  EXPECT_EQ(map_at(1)->included_from, from);
  EXPECT_EQ(module_start, map_at(1)->start);
  location_t back = linemap_reenter_map(&set, 1);
  ASSERT_EQ(set.ordinary_used, 3);
  EXPECT_EQ(back, map_at(2)->start);
  EXPECT_STREQ(map_at(2)->file, "main.c");
  EXPECT_EQ(map_at(2)->first_line, 4u);
  EXPECT_EQ(map_at(2)->included_from, 0u);
  // The given location selects the map to change, and the number is stored as it is.
  linemap_set_includer(&set, back, 77);
  EXPECT_EQ(map_at(2)->included_from, 77u);
  // With index 0 there is no earlier map to go back to, so the result is 0 and no location.
  EXPECT_EQ(linemap_reenter_map(&set, 0), 0u);
}

// Rounds up to whole pages of 4096 bytes: 6144 becomes 8192, while 8192 stays.
size_t round_to_pages(size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST_F(LineMap, MapArrayGrowth) {
  linemap_new_raw_maps(&set, false, 1);
  EXPECT_EQ(set.ordinary_allocated, 256u);  // 2 * max(1, 128)
  // 1 + 255 exactly fills the 256 maps allocated, so growth must wait for the next request.
  linemap_new_raw_maps(&set, false, 255);
  EXPECT_EQ(set.ordinary_allocated, 256u);
  linemap_new_raw_maps(&set, false, 1);
  EXPECT_EQ(set.ordinary_allocated, 514u);  // 2 * max(257, 256)
  EXPECT_EQ(set.ordinary_used, 257);
  // Index 300 is past the maps in use but inside the allocation, so unused maps can be relied on
  // to be zero.
  EXPECT_EQ(set.ordinary_maps[300].start, 0u);  // zero-filled

  // The macro array has not been allocated yet, so its first allocation already goes through the
  // rounding.
  set.round_alloc_size = round_to_pages;
  linemap_new_raw_maps(&set, true, 1);
  EXPECT_EQ(set.macro_allocated, 8192u / 32);  // 256 * 32 is already whole pages
  // A second set is needed because the first one's ordinary array was allocated without rounding.
  linemap_set other;
  linemap_prepare_set(&other, BUILTINS_LOCATION);
  other.round_alloc_size = round_to_pages;
  linemap_new_raw_maps(&other, false, 1);
  // The space gained by rounding becomes capacity: 8192 / 24 gives 341 maps rather than 256.
  EXPECT_EQ(other.ordinary_allocated, 8192u / 24);  // 6144 bytes round up to 8192
  free(other.ordinary_maps);
  linemap_free_adhoc_table(&other);
  // The raw macro map was counted but never filled in, so it is taken out of the count before the
  // fixture is torn down.
  set.macro_used = 0;
}

}  // namespace
