// Source ranges: packed into a location's low bits, or ad-hoc entries.
//
// A range whose caret is its start and whose length, in units of the range
// bits, fits those bits is stored in the low bits of the start location
// itself.  Anything else (a longer range, a caret inside the range, client
// data) becomes an ad-hoc entry {locus, start, finish, data}; the ad-hoc
// table finds an identical entry so that it is stored once.  The entries
// live in one array that grows by doubling; the table holds pointers into
// it, so when the array moves every live table slot is moved with it.
#include <cstring>

#include "diagnostic.h"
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
  if (capacity <= set->adhoc_allocated || capacity > ADHOC_LOCATION_BIT) VORN_UNREACHABLE();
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

}  // namespace

location_t linemap_combine_location(linemap_set *set, location_t locus, source_range range,
                                    void *data) {
  locus = linemap_resolve_adhoc(set, locus);
  if (!data && locus == UNKNOWN_LOCATION) return UNKNOWN_LOCATION;
  unsigned rb = 0;
  if (!data && can_pack(set, locus, range, &rb)) {
    set->packed_ranges++;
    return range.start | ((range.finish - range.start) >> rb);
  }
  if (!data && locus == range.start && locus == range.finish) return locus;
  if (!data) set->unpacked_ranges++;

  adhoc_location_entry key = {locus, range.start, range.finish, data};
  void **slot = ptr_hash_table_slot(set->adhoc_table, &key, 1);
  if (*slot)
    return static_cast<location_t>(static_cast<adhoc_location_entry *>(*slot) -
                                   set->adhoc_array) |
           ADHOC_LOCATION_BIT;
  if (set->adhoc_used == set->adhoc_allocated) grow_adhoc_array(set);
  adhoc_location_entry *entry = &set->adhoc_array[set->adhoc_used];
  *entry = key;
  *slot = entry;
  return set->adhoc_used++ | ADHOC_LOCATION_BIT;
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
