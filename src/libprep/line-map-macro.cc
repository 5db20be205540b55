// Macro maps, resolution of locations through macro expansions, and
// location comparison.
//
// A macro map reserves one location per token of an expansion, directly
// below the previous macro map, so macro maps cover a contiguous range
// growing downward from 0x80000000 and their starts decrease with their
// index.  Each token records where it was spelled and where it stands in
// the macro definition; the map records where the expansion happened.
// Resolving a location follows one of those three links through nested
// expansions until it reaches an ordinary location.
#include <cstring>

#include "invariant.h"
#include "libprep/line-map.h"
#include "support/alloc.h"

// Both counters are shared by all sets in the process; linemap_collect_stats copies them into its
// result.
uint32_t expanded_macro_count = 0;
uint32_t macro_token_count = 0;

namespace {

// The null result for an ordinary location is what ends the resolution loops below.
const macro_map *macro_map_of(linemap_set *set, location_t loc) {
  // An ordinary location needs no search.
  if (!linemap_is_macro_location(set, loc)) return nullptr;
  const line_map *map = linemap_find_map(set, loc);
  return linemap_is_macro_map(map) ? static_cast<const macro_map *>(map) : nullptr;
}

// WHICH is 0 for the spelling and 1 for the definition. LOC must already be free of ad-hoc data
// and lie inside MAP: in a map starting at 1000, location 1002 uses entries 4 and 5.
location_t token_entry(const macro_map *map, location_t loc, unsigned which) {
  return map->token_locations[2 * (loc - map->start) + which];
}

}  // namespace

// Returns null, with the set unchanged, when the expansion does not fit. With no macro maps yet, 5
// tokens get locations 0x7FFFFFFB to 0x7FFFFFFF. The tokens are filled in afterwards through
// linemap_record_macro_token.
const macro_map *linemap_open_macro_map(linemap_set *set, const ident_node *macro,
                                        location_t expansion, uint32_t token_count) {
  // This is read before the new record is added, because that record has no valid start until the
  // assignment below.
  location_t lowest = linemap_lowest_macro_location(set);
  // Compare with the room left before subtracting, so that a huge count
  // cannot wrap around.
  if (token_count > lowest - LINE_MAP_LOCATION_LIMIT) return nullptr;
  auto *map = static_cast<macro_map *>(linemap_new_raw_maps(set, true, 1));
  map->start = lowest - token_count;
  map->token_count = token_count;
  map->macro = macro;
  linemap_realloc_fn reallocate = set->reallocator ? set->reallocator : checked_realloc;
  size_t bytes = 2 * static_cast<size_t>(token_count) * sizeof(location_t);
  map->token_locations = static_cast<location_t *>(reallocate(nullptr, bytes));
  // Entries of tokens not yet recorded read as location 0 instead of leftover memory.
  memset(map->token_locations, 0, bytes);
  map->expansion = expansion;
  // The new map becomes the cached one, so lookups of its tokens succeed without a search.
  set->macro_cache = set->macro_used - 1;
  return map;
}

// MAP is const, yet the write goes through: the location array is separate memory that the map
// points to. The result is the token's own location, so index 2 in a map starting at 1000 gives
// 1002.
location_t linemap_record_macro_token(const macro_map *map, uint32_t index,
                                      location_t spelling, location_t definition) {
  VORN_ASSERT(index < map->token_count, "the map was made for this many tokens");
  map->token_locations[2 * index] = spelling;
  map->token_locations[2 * index + 1] = definition;
  return map->start + index;
}

// The array is first allocated when a macro map is opened, so this stays false until one has been.
bool linemap_tracks_macro_expansions(const linemap_set *set) {
  return set->macro_maps != nullptr;
}

bool linemap_is_macro_location(const linemap_set *set, location_t loc) {
  return linemap_resolve_adhoc(set, loc) >= linemap_lowest_macro_location(set);
}

// The start alone tells the two kinds apart, because linemap_start_map keeps ordinary starts below
// the limit. Null counts as not a macro map, which callers rely on after a failed lookup.
bool linemap_is_macro_map(const line_map *map) {
  return map && map->start >= LINE_MAP_LOCATION_LIMIT;
}

// Gives -1 when there are no macro maps or LOC lies below them. Otherwise the cached map is tried
// first, then the maps on one side of it.
int linemap_macro_map_index(linemap_set *set, location_t loc) {
  loc = linemap_resolve_adhoc(set, loc);
  int used = set->macro_used;
  if (used == 0 || loc < linemap_lowest_macro_location(set)) return -1;
  const macro_map *maps = set->macro_maps;
  int cache = set->macro_cache;
  if (cache < 0 || cache >= used) cache = 0;
  if (loc >= maps[cache].start && loc - maps[cache].start < maps[cache].token_count)
    return cache;
  // Starts decrease with the index: the map of LOC is the first whose start
  // is not above it.
  int lo, hi;
  // A lower location means a higher index. With starts 100, 90 and 70 and map 0 cached, location
  // 75 searches indices 1 to 2; 75 is below 90, so index 2 is left.
  if (loc < maps[cache].start) {
    lo = cache + 1;
    hi = used - 1;
  } else {
    lo = 0;
    hi = cache - 1;
  }
  // No maps remain on that side, as when map 0 is cached and LOC lies above its end.
  if (lo > hi) return -1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (loc < maps[mid].start)
      lo = mid + 1;
    else
      hi = mid;
  }
  set->macro_cache = hi;
  return hi;
}

// This goes one step only, so the result can be a location in another macro map.
location_t linemap_macro_token_spelling(const linemap_set *set, const macro_map *map,
                                        location_t loc) {
  return token_entry(map, linemap_resolve_adhoc(set, loc), 0);
}

// MACRO is read at once, so it must not be null, and its record must keep the name pointer as its
// first member.
const char *linemap_macro_map_name(const macro_map *map) {
  // The identifier record starts with its name text.
  return *reinterpret_cast<const char *const *>(map->macro);
}

// MAP may be null if the caller does not want it. The result can carry ad-hoc data, since links
// are returned as recorded, so callers that do arithmetic on it resolve it again.
location_t linemap_resolve_location(linemap_set *set, location_t loc, int mode,
                                    const ordinary_map **map) {
  if (linemap_resolve_adhoc(set, loc) < RESERVED_LOCATION_COUNT) {
    if (map) *map = nullptr;
    return loc;
  }
  switch (mode) {
    case LRK_MACRO_EXPANSION_POINT:
      // In this mode an ordinary location loses its ad-hoc data even when there is no expansion to
      // follow; the other two modes return it as passed.
      loc = linemap_resolve_adhoc(set, loc);
      while (const macro_map *m = macro_map_of(set, loc)) loc = m->expansion;
      break;
    case LRK_SPELLING_LOCATION:
    case LRK_MACRO_DEFINITION_LOCATION: {
      unsigned which = mode == LRK_SPELLING_LOCATION ? 0 : 1;
      while (const macro_map *m = macro_map_of(set, loc))
        loc = token_entry(m, linemap_resolve_adhoc(set, loc), which);
      break;
    }
    default:
      VORN_UNREACHABLE("callers ask for one of the three resolutions above");
  }
  // A chain that ends in a reserved location leaves a null map here.
  if (map) *map = linemap_find_ordinary_map(set, loc);
  return loc;
}

uint32_t linemap_expansion_line(linemap_set *set, location_t loc) {
  const ordinary_map *map;
  loc = linemap_resolve_location(set, loc, LRK_MACRO_EXPANSION_POINT, &map);
  return map ? ordinary_map_line(map, linemap_resolve_adhoc(set, loc)) : 0;
}

const char *linemap_expansion_file(linemap_set *set, location_t loc) {
  const ordinary_map *map;
  linemap_resolve_location(set, loc, LRK_MACRO_EXPANSION_POINT, &map);
  return map ? map->file : nullptr;
}

// The answer is the sysp value of the ordinary map finally reached. Spelling is followed by
// preference, so an argument written in user code counts as user code even inside a system macro.
unsigned linemap_in_system_header(linemap_set *set, location_t loc) {
  loc = linemap_resolve_adhoc(set, loc);
  if (loc < RESERVED_LOCATION_COUNT) return 0;
  for (;;) {
    const line_map *map = linemap_find_map(set, loc);
    if (!map) return 0;
    if (!linemap_is_macro_map(map)) return static_cast<const ordinary_map *>(map)->sysp;
    const auto *m = static_cast<const macro_map *>(map);
    location_t spelling = token_entry(m, loc, 0);
    // A token of a built-in macro: look where the macro was expanded.
    loc = linemap_resolve_adhoc(set, spelling < RESERVED_LOCATION_COUNT ? m->expansion
                                                                         : spelling);
  }
}

// Finds the innermost map both locations share and where each stands in it. Two ordinary locations
// in one map also succeed, as the loop is then skipped. The outputs are written only on success.
const line_map *linemap_common_macro_map(linemap_set *set, location_t a, location_t b,
                                         location_t *a_out, location_t *b_out) {
  location_t a1 = linemap_resolve_adhoc(set, a);
  location_t b1 = linemap_resolve_adhoc(set, b);
  const line_map *map1 = linemap_find_map(set, a1);
  const line_map *map2 = linemap_find_map(set, b1);
  while (linemap_is_macro_map(map1) && linemap_is_macro_map(map2) && map1 != map2) {
    // Step out of the more deeply nested expansion, the later one made.
    if (map1->start < map2->start) {
      // Say map 1 starts at 90 and was expanded at 103, inside map 0 starting at 100. Comparing 92
      // with 105 moves the first to 103; both are then in map 0.
      a1 = linemap_resolve_adhoc(set, static_cast<const macro_map *>(map1)->expansion);
      map1 = linemap_find_map(set, a1);
    } else {
      b1 = linemap_resolve_adhoc(set, static_cast<const macro_map *>(map2)->expansion);
      map2 = linemap_find_map(set, b1);
    }
  }
  if (!map1 || map1 != map2) return nullptr;
  *a_out = a1;
  *b_out = b1;
  return map1;
}

// The result is positive when A comes first, negative when B does, and 0 when they are the same:
// 10 against 14 gives 4.
int linemap_compare_locations(linemap_set *set, location_t a, location_t b) {
  location_t locus_a = linemap_resolve_adhoc(set, a);
  location_t locus_b = linemap_resolve_adhoc(set, b);
  if (locus_a == locus_b) return 0;
  bool a_macro = linemap_is_macro_location(set, locus_a);
  bool b_macro = linemap_is_macro_location(set, locus_b);
  location_t point_a = a_macro
      ? linemap_resolve_location(set, locus_a, LRK_MACRO_EXPANSION_POINT, nullptr) : locus_a;
  location_t point_b = b_macro
      ? linemap_resolve_location(set, locus_b, LRK_MACRO_EXPANSION_POINT, nullptr) : locus_b;
  // Equal expansion points cannot order the tokens, so their positions inside the shared macro map
  // decide.
  if (a_macro && b_macro && point_a == point_b) {
    location_t in_a, in_b;
    if (linemap_common_macro_map(set, locus_a, locus_b, &in_a, &in_b))
      return static_cast<int>(in_b - in_a);
    // Without column information distinct tokens may share a point.
    VORN_ASSERT(point_a > LINE_MAP_MAX_LOCATION_WITH_COLS,
                "with columns, every expansion has a point of its own, so its tokens share a map");
  }
  return static_cast<int>(point_b - point_a);
}

// Follows spellings to the expansion where the token was written in ordinary text. The token is
// from the macro body if that place equals its definition; an argument is spelled elsewhere, so it
// gives false.
bool linemap_spelled_in_macro_definition(linemap_set *set, location_t loc) {
  loc = linemap_resolve_adhoc(set, loc);
  if (!linemap_is_macro_location(set, loc)) return false;
  for (;;) {
    const macro_map *map = macro_map_of(set, loc);
    if (!map) return false;
    location_t spelling = token_entry(map, loc, 0);
    if (!linemap_is_macro_location(set, spelling)) return spelling == token_entry(map, loc, 1);
    loc = linemap_resolve_adhoc(set, spelling);
  }
}

// On entry *MAP must be the macro map holding LOC; on return it is the map of the result. A token
// spelled in ordinary text moves to the expansion point, otherwise to its spelling in the other
// expansion.
location_t linemap_unwind_one_macro(linemap_set *set, location_t loc, const line_map **map) {
  const auto *m = static_cast<const macro_map *>(*map);
  VORN_ASSERT(linemap_is_macro_map(m), "the caller found a macro location");
  location_t result = token_entry(m, linemap_resolve_adhoc(set, loc), 0);
  if (!linemap_is_macro_location(set, result)) result = m->expansion;
  *map = linemap_find_map(set, result);
  return result;
}

// Steps outward until the token's final spelling lies outside system headers or no macro map is
// left. Reserved spellings, as built-in macros have, are stepped past too.
location_t linemap_unwind_past_system_macros(linemap_set *set, location_t loc,
                                             const line_map **map) {
  const line_map *current = linemap_find_map(set, loc);
  while (linemap_is_macro_map(current)) {
    location_t spelling = linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, nullptr);
    if (linemap_resolve_adhoc(set, spelling) >= RESERVED_LOCATION_COUNT &&
        !linemap_in_system_header(set, spelling))
      break;
    // Passing the address of current keeps the map in step with LOC, which the next unwinding
    // requires.
    loc = linemap_unwind_one_macro(set, loc, &current);
  }
  if (map) *map = current;
  return loc;
}
