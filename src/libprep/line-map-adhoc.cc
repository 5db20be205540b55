// Source ranges: packed into a location's low bits, or ad-hoc entries.
//
// A range whose caret is its start and whose length, in units of the range
// bits, fits those bits is stored in the low bits of the start location
// itself.  Anything else (a longer range, a caret inside the range, client
// data) becomes an ad-hoc entry {locus, start, finish, data}; the ad-hoc
// table finds an identical entry so that it is stored once.  The entries
// live in one array that grows by doubling; the table holds pointers into
// it, so when the array moves every live table slot is moved with it.
//
// Past the packed-range limit every token's range is an entry, millions of
// them in a large translation unit, and a probe of a table that size is a
// cache miss or two per token.  The lexer makes its entries in order of
// their locus, so a new entry without data whose ordinary locus is not
// below any locus kept so far joins the last run instead: a stretch of the
// array sorted by locus, which costs nothing to extend.  Other new entries
// (with data, in a macro expansion, or out of order, as the tokens of a
// _Pragma string lexed again at their line) go into the table, and the
// next entry in order starts a new run.  The runs' spans follow each
// other, so a key is looked for by bisection over the runs whose span
// holds its locus, and in the table unless its locus is above every
// ordinary locus the table holds.
#include <algorithm>
#include <cstring>

#include "invariant.h"
#include "libprep/line-map.h"
#include "support/alloc.h"

namespace {

const uint32_t FIRST_ADHOC_CAPACITY = 128;

// The range bits of the ordinary map of LOC, 0 outside ordinary maps.
// The lexer asks for each token, which nearly always lies in the last
// ordinary map: that map (which covers everything from its start up to
// the macro locations) is tried before any search.
unsigned range_bits_of(linemap_set *set, location_t loc) {
  if (set->ordinary_used > 0) {
    const ordinary_map *last = &set->ordinary_maps[set->ordinary_used - 1];
    if (loc >= last->start && loc < linemap_lowest_macro_location(set)) return last->range_bits;
  }
  const ordinary_map *map = linemap_find_ordinary_map(set, loc);
  return map ? map->range_bits : 0;
}

// Whether RANGE packs into the low bits of LOCUS; *RB receives the range
// bits of its map when it does.
bool can_pack(linemap_set *set, location_t locus, source_range range, unsigned *rb) {
  location_t lowest_macro = linemap_lowest_macro_location(set);
  if (locus >= LINE_MAP_PACKED_RANGE_LIMIT || locus != range.start) return false;
  if (range.start < RESERVED_LOCATION_COUNT || range.finish < range.start) return false;
  if (range.start >= lowest_macro || range.finish >= lowest_macro) return false;
  *rb = range_bits_of(set, range.start);
  return ((range.finish - range.start) >> *rb) < (1u << *rb);
}

// Shifts the live slots of TABLE, which point into an array that moved by
// DISTANCE bytes.  Empty and deleted markers stay as they are.
void move_table_slots(ptr_hash_table *table, ptrdiff_t distance) {
  for (uint64_t i = 0; i < table->size; ++i) {
    void *entry = table->slots[i];
    if (entry == nullptr || entry == PTR_HASH_DELETED_ENTRY) continue;
    table->slots[i] = static_cast<char *>(entry) + distance;
  }
}

void grow_adhoc_array(linemap_set *set) {
  uint32_t capacity = set->adhoc_allocated ? 2 * set->adhoc_allocated : FIRST_ADHOC_CAPACITY;
  VORN_ASSERT(capacity > set->adhoc_allocated && capacity <= ADHOC_LOCATION_BIT,
              "the ad-hoc table never nears 2^31 entries, the bit that marks its locations");
  linemap_realloc_fn reallocate = set->reallocator ? set->reallocator : checked_realloc;
  adhoc_location_entry *old_array = set->adhoc_array;
  auto *array = static_cast<adhoc_location_entry *>(
      reallocate(old_array, capacity * sizeof(adhoc_location_entry)));
  if (old_array && array != old_array && set->adhoc_used > 0)
    move_table_slots(set->adhoc_table, reinterpret_cast<char *>(array) -
                                           reinterpret_cast<char *>(old_array));
  set->adhoc_array = array;
  set->adhoc_allocated = capacity;
}

location_t adhoc_location_of(const linemap_set *set, const adhoc_location_entry *entry) {
  return static_cast<location_t>(entry - set->adhoc_array) | ADHOC_LOCATION_BIT;
}

// Appends KEY to the ad-hoc array and returns its entry.
adhoc_location_entry *append_entry(linemap_set *set, const adhoc_location_entry &key) {
  if (set->adhoc_used == set->adhoc_allocated) grow_adhoc_array(set);
  adhoc_location_entry *entry = &set->adhoc_array[set->adhoc_used++];
  *entry = key;
  return entry;
}

// The runs' entry equal to KEY, or null.
const adhoc_location_entry *find_in_runs(const linemap_set *set,
                                         const adhoc_location_entry &key) {
  const adhoc_run *runs = set->adhoc_runs, *runs_end = runs + set->adhoc_runs_used;
  const adhoc_location_entry *array = set->adhoc_array;
  if (runs == runs_end || key.locus > array[runs_end[-1].end - 1].locus) return nullptr;
  // The first run whose last locus is not below the key's; runs after it
  // may share that locus at their start.
  const adhoc_run *run = std::partition_point(
      runs, runs_end, [&](const adhoc_run &r) { return array[r.end - 1].locus < key.locus; });
  for (; run != runs_end && array[run->begin].locus <= key.locus; ++run) {
    const adhoc_location_entry *end = array + run->end;
    const adhoc_location_entry *entry =
        std::partition_point(array + run->begin, end, [&](const adhoc_location_entry &e) {
          return e.locus < key.locus;
        });
    for (; entry != end && entry->locus == key.locus; ++entry)
      if (entry->start == key.start && entry->finish == key.finish) return entry;
  }
  return nullptr;
}

// Whether a new entry with LOCUS, no data and an ordinary locus, keeps the
// runs in order: nothing kept so far has a higher locus.
bool joins_runs(const linemap_set *set, location_t locus) {
  if (locus <= set->adhoc_hashed_locus_max) return false;
  uint32_t used = set->adhoc_runs_used;
  return used == 0 || locus >= set->adhoc_array[set->adhoc_runs[used - 1].end - 1].locus;
}

// Puts the entry at INDEX, the last of the array, in the last run, or in a
// new one when an entry of the table came between.
void add_to_runs(linemap_set *set, uint32_t index) {
  uint32_t used = set->adhoc_runs_used;
  if (used > 0 && set->adhoc_runs[used - 1].end == index) {
    set->adhoc_runs[used - 1].end++;
    return;
  }
  if (used == set->adhoc_runs_allocated) {
    uint32_t capacity = used ? 2 * used : 16;
    set->adhoc_runs = static_cast<adhoc_run *>(
        checked_realloc(set->adhoc_runs, capacity * sizeof(adhoc_run)));
    set->adhoc_runs_allocated = capacity;
  }
  set->adhoc_runs[set->adhoc_runs_used++] = {index, index + 1};
}

// The ad-hoc location of KEY: its entry, found or made.  Kept out of line
// so that the common cases of linemap_combine_location (a packed range, a
// point) stay a short function.
[[gnu::noinline]] location_t adhoc_location_for(linemap_set *set,
                                                const adhoc_location_entry &key) {
  if (!key.data && key.locus < LINE_MAP_LOCATION_LIMIT) {
    if (const adhoc_location_entry *found = find_in_runs(set, key))
      return adhoc_location_of(set, found);
    if (joins_runs(set, key.locus)) {
      adhoc_location_entry *entry = append_entry(set, key);
      add_to_runs(set, set->adhoc_used - 1);
      return adhoc_location_of(set, entry);
    }
  }
  void **slot = ptr_hash_table_slot(set->adhoc_table, &key, 1);
  if (*slot) return adhoc_location_of(set, static_cast<adhoc_location_entry *>(*slot));
  adhoc_location_entry *entry = append_entry(set, key);
  *slot = entry;
  if (key.locus < LINE_MAP_LOCATION_LIMIT && key.locus > set->adhoc_hashed_locus_max)
    set->adhoc_hashed_locus_max = key.locus;
  return adhoc_location_of(set, entry);
}

}  // namespace

location_t linemap_combine_location(linemap_set *set, location_t locus, source_range range,
                                    void *data) {
  locus = linemap_resolve_adhoc(set, locus);
  if (!data) {
    if (locus == UNKNOWN_LOCATION) return UNKNOWN_LOCATION;
    unsigned rb = 0;
    if (can_pack(set, locus, range, &rb)) {
      set->packed_ranges++;
      return range.start | ((range.finish - range.start) >> rb);
    }
    if (locus == range.start && locus == range.finish) return locus;
    set->unpacked_ranges++;
  }
  return adhoc_location_for(set, {locus, range.start, range.finish, data});
}

location_t linemap_adhoc_locus(const linemap_set *set, location_t loc) {
  return set->adhoc_array[loc & ~ADHOC_LOCATION_BIT].locus;
}

void *linemap_adhoc_data(const linemap_set *set, location_t loc) {
  return set->adhoc_array[loc & ~ADHOC_LOCATION_BIT].data;
}

source_range linemap_location_range(linemap_set *set, location_t loc) {
  if (is_adhoc_location(loc)) {
    const adhoc_location_entry &entry = set->adhoc_array[loc & ~ADHOC_LOCATION_BIT];
    return {entry.start, entry.finish};
  }
  if (loc >= RESERVED_LOCATION_COUNT && loc < LINE_MAP_PACKED_RANGE_LIMIT &&
      loc < linemap_lowest_macro_location(set)) {
    unsigned rb = range_bits_of(set, loc);
    location_t offset = loc & ((1u << rb) - 1);
    location_t start = loc - offset;
    return {start, start + (offset << rb)};
  }
  return {loc, loc};
}

location_t linemap_strip_range(linemap_set *set, location_t loc) {
  if (is_adhoc_location(loc)) return linemap_adhoc_locus(set, loc);
  if (loc < RESERVED_LOCATION_COUNT || linemap_is_macro_location(set, loc)) return loc;
  return loc & ~((1u << range_bits_of(set, loc)) - 1);
}

bool linemap_is_pure_location(linemap_set *set, location_t loc) {
  if (is_adhoc_location(loc)) return false;
  const line_map *map = linemap_find_map(set, loc);
  if (!map || linemap_is_macro_map(map)) return true;
  unsigned rb = static_cast<const ordinary_map *>(map)->range_bits;
  return (loc & ((1u << rb) - 1)) == 0;
}
