// Source locations and the line-map set that gives them meaning.
//
// A location_t is a 32-bit number.  0 is the unknown location and 1 the
// built-in one; ordinary locations are handed out upward from 2 by ordinary
// maps, one map per stretch of lines of one file; macro locations are
// handed out downward from 0x80000000 by macro maps, one location per token
// of a macro expansion; a location with bit 31 set is ad-hoc, the index of
// an entry that pairs a location with a source range and client data.
//
// Within an ordinary map the bits of (location - start) are, from the top:
// the line offset, the column (column-and-range bits minus range bits) and
// a packed range offset (range bits).  A location whose range bits are 0 is
// pure.  Short ranges are packed into those low bits; other ranges and any
// location with client data become ad-hoc entries, identical ones shared.
#ifndef VORN_LIBPREP_LINE_MAP_H
#define VORN_LIBPREP_LINE_MAP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/ptr-hash.h"

typedef uint32_t location_t;

const location_t UNKNOWN_LOCATION = 0;
const location_t BUILTINS_LOCATION = 1;
const location_t RESERVED_LOCATION_COUNT = 2;
// Past this highest location lines get no range bits and no range is
// packed into a location.
const location_t LINE_MAP_PACKED_RANGE_LIMIT = 0x50000000;
// Past this highest location lines get no column bits.
const location_t LINE_MAP_MAX_LOCATION_WITH_COLS = 0x60000000;
// Ordinary locations stay below this; macro locations never reach below it.
const location_t LINE_MAP_LOCATION_LIMIT = 0x70000000;
const location_t MACRO_LOCATION_TOP = 0x80000000;
const location_t ADHOC_LOCATION_BIT = 0x80000000;
// The largest column that gets its own location.
const unsigned LINE_MAP_MAX_COLUMN = 1u << 12;

enum lc_reason : uint8_t {
  LC_ENTER = 0,
  LC_LEAVE = 1,
  LC_RENAME = 2,
  LC_RENAME_VERBATIM = 3,
  LC_ENTER_MACRO = 4,
  LC_MODULE = 5
};

// What ordinary and macro maps share: their first location.
struct line_map {
  location_t start;
};

struct ordinary_map : line_map {
  uint8_t reason;
  uint8_t sysp;  // system-header level, 0 for none
  uint8_t column_and_range_bits;
  uint8_t range_bits;
  const char *file;  // not owned
  uint32_t first_line;
  location_t included_from;  // 0 for the main file
};

// The preprocessor's identifier record; its first field is the name text.
struct ident_node;

struct macro_map : line_map {
  uint32_t token_count;
  const ident_node *macro;
  // Per token i: [2i] its spelling location, [2i + 1] its location in the
  // macro definition.
  location_t *token_locations;
  location_t expansion;
};

struct adhoc_location_entry {
  location_t locus;
  location_t start;
  location_t finish;
  void *data;
};

// Entries begin up to end (exclusive) of the ad-hoc array, sorted by locus.
struct adhoc_run {
  uint32_t begin;
  uint32_t end;
};

struct source_range {
  location_t start;
  location_t finish;
};

struct expanded_source_location {
  const char *file;  // null when unknown
  int line;
  int column;  // 0 when unknown
  void *data;
  bool sysp;
};

typedef void *(*linemap_realloc_fn)(void *block, size_t size);
typedef size_t (*linemap_round_alloc_size_fn)(size_t size);

struct linemap_set {
  ordinary_map *ordinary_maps;
  uint32_t ordinary_allocated;
  int32_t ordinary_used;
  int32_t ordinary_cache;
  macro_map *macro_maps;
  uint32_t macro_allocated;
  int32_t macro_used;
  int32_t macro_cache;
  uint32_t depth;
  bool trace_includes;
  bool line_directive_seen;
  location_t highest_location;
  location_t highest_line;  // start of the current line
  uint32_t max_column_hint;
  linemap_realloc_fn reallocator;
  linemap_round_alloc_size_fn round_alloc_size;
  ptr_hash_table *adhoc_table;
  uint32_t adhoc_used;
  uint32_t adhoc_allocated;
  adhoc_location_entry *adhoc_array;
  location_t builtin_location;
  int32_t default_range_bits;
  uint32_t packed_ranges;
  uint32_t unpacked_ranges;
  // Entries without data whose ordinary loci arrive in order (the lexer's
  // token ranges) are not put in the ad-hoc table but kept in runs:
  // stretches of the ad-hoc array sorted by locus, searched by bisection
  // instead of one table probe (a cache miss in a table of millions) per
  // token.  Every entry is in the table or in a run.
  // adhoc_hashed_locus_max is the highest ordinary locus of an entry in
  // the table: a key above it cannot be there.
  adhoc_run *adhoc_runs;
  uint32_t adhoc_runs_used;
  uint32_t adhoc_runs_allocated;
  location_t adhoc_hashed_locus_max;
};

struct linemap_stats {
  uint64_t ordinary_maps_allocated;
  uint64_t ordinary_maps_used;
  uint64_t ordinary_map_bytes_allocated;
  uint64_t ordinary_map_bytes_used;
  uint64_t macro_expansions;
  uint64_t macro_tokens;
  uint64_t macro_maps_used;
  uint64_t macro_map_bytes_allocated;
  uint64_t macro_map_bytes_used;
  uint64_t token_location_bytes;
  uint64_t duplicated_location_bytes;
  uint64_t adhoc_bytes_allocated;
  uint64_t adhoc_entries_used;
};

// Raised by macro expansion, read by the statistics.
extern uint32_t expanded_macro_count;
extern uint32_t macro_token_count;

// Small queries.

inline bool is_adhoc_location(location_t loc) { return (loc & ADHOC_LOCATION_BIT) != 0; }

// LOC, or the locus of an ad-hoc LOC.
inline location_t linemap_resolve_adhoc(const linemap_set *set, location_t loc) {
  return is_adhoc_location(loc) ? set->adhoc_array[loc & ~ADHOC_LOCATION_BIT].locus : loc;
}

inline location_t linemap_lowest_macro_location(const linemap_set *set) {
  return set->macro_used ? set->macro_maps[set->macro_used - 1].start : MACRO_LOCATION_TOP;
}

inline ordinary_map *linemap_last_ordinary_map(const linemap_set *set) {
  return set->ordinary_used ? &set->ordinary_maps[set->ordinary_used - 1] : nullptr;
}

inline uint32_t ordinary_map_line(const ordinary_map *map, location_t loc) {
  return map->first_line + ((loc - map->start) >> map->column_and_range_bits);
}

inline uint32_t ordinary_map_column(const ordinary_map *map, location_t loc) {
  uint32_t mask = (1u << map->column_and_range_bits) - 1;
  return ((loc - map->start) & mask) >> map->range_bits;
}

// The set and ordinary maps.

void linemap_prepare_set(linemap_set *set, location_t builtin_location);
void linemap_free_adhoc_table(linemap_set *set);
void linemap_rebuild_adhoc_table(linemap_set *set);
const ordinary_map *linemap_start_map(linemap_set *set, lc_reason reason, unsigned sysp,
                                      const char *file, uint32_t first_line);
location_t linemap_add_module_map(linemap_set *set, location_t from, const char *name);
location_t linemap_reenter_map(linemap_set *set, unsigned index);
void linemap_set_includer(linemap_set *set, location_t loc, location_t from);
line_map *linemap_new_raw_maps(linemap_set *set, bool macro, unsigned count);
location_t linemap_begin_line(linemap_set *set, uint32_t to_line, unsigned max_column_hint);
// The location of COLUMN on the current line.  The lexer asks for every
// token: a column below the line's hint is computed here, inline; any
// other goes to linemap_location_for_wide_column, which may begin the line
// again with more column bits.
location_t linemap_location_for_wide_column(linemap_set *set, unsigned column);
inline location_t linemap_location_for_column(linemap_set *set, unsigned column) {
  if (column >= set->max_column_hint) return linemap_location_for_wide_column(set, column);
  // A hint above 0 means a line was begun, so there is a last map.
  location_t r = set->highest_line +
                 (column << set->ordinary_maps[set->ordinary_used - 1].range_bits);
  if (r > set->highest_location) set->highest_location = r;
  return r;
}
location_t linemap_location_for_line_column(linemap_set *set, const ordinary_map *map,
                                            uint32_t line, unsigned column);
location_t linemap_location_offset(linemap_set *set, location_t loc, int columns);

// Ranges and ad-hoc locations.

location_t linemap_combine_location(linemap_set *set, location_t locus, source_range range,
                                    void *data);
location_t linemap_adhoc_locus(const linemap_set *set, location_t loc);
void *linemap_adhoc_data(const linemap_set *set, location_t loc);
source_range linemap_location_range(linemap_set *set, location_t loc);
location_t linemap_strip_range(linemap_set *set, location_t loc);
bool linemap_is_pure_location(linemap_set *set, location_t loc);

// Lookup and expansion.

const line_map *linemap_find_map(linemap_set *set, location_t loc);
const ordinary_map *linemap_find_ordinary_map(linemap_set *set, location_t loc);
const ordinary_map *linemap_includer_map(linemap_set *set, const ordinary_map *map);
expanded_source_location linemap_expand_location(linemap_set *set, const line_map *map,
                                                 location_t loc);
bool linemap_last_location_of_file(linemap_set *set, const char *file, location_t *loc);
void linemap_report_unclosed_files(linemap_set *set);

// Macro maps.

const macro_map *linemap_open_macro_map(linemap_set *set, const ident_node *macro,
                                        location_t expansion, uint32_t token_count);
location_t linemap_record_macro_token(const macro_map *map, uint32_t index,
                                      location_t spelling, location_t definition);
bool linemap_tracks_macro_expansions(const linemap_set *set);
bool linemap_is_macro_location(const linemap_set *set, location_t loc);
bool linemap_is_macro_map(const line_map *map);
int linemap_macro_map_index(linemap_set *set, location_t loc);
location_t linemap_macro_token_spelling(const linemap_set *set, const macro_map *map,
                                        location_t loc);
const char *linemap_macro_map_name(const macro_map *map);

// Resolution and comparison.

enum location_resolution_kind {
  LRK_MACRO_EXPANSION_POINT = 0,
  LRK_SPELLING_LOCATION = 1,
  LRK_MACRO_DEFINITION_LOCATION = 2
};

location_t linemap_resolve_location(linemap_set *set, location_t loc, int mode,
                                    const ordinary_map **map);
uint32_t linemap_expansion_line(linemap_set *set, location_t loc);
const char *linemap_expansion_file(linemap_set *set, location_t loc);
unsigned linemap_in_system_header(linemap_set *set, location_t loc);
const line_map *linemap_common_macro_map(linemap_set *set, location_t a, location_t b,
                                         location_t *a_out, location_t *b_out);
int linemap_compare_locations(linemap_set *set, location_t a, location_t b);
bool linemap_spelled_in_macro_definition(linemap_set *set, location_t loc);
location_t linemap_unwind_one_macro(linemap_set *set, location_t loc, const line_map **map);
location_t linemap_unwind_past_system_macros(linemap_set *set, location_t loc,
                                             const line_map **map);

// Statistics and dumps (a null stream means standard error).

void linemap_collect_stats(const linemap_set *set, linemap_stats *stats);
void linemap_dump_map(FILE *stream, linemap_set *set, unsigned index, bool is_macro);
void linemap_dump(FILE *stream, linemap_set *set, unsigned ordinary_count,
                  unsigned macro_count);
void linemap_dump_location(linemap_set *set, location_t loc, FILE *stream);

#endif
