// Location expansion and string-concatenation records.
//
// Expanding a location strips an ad-hoc wrapper (keeping its client data),
// resolves the rest to its expansion point or, after unwinding past macros
// defined in system headers, to its spelling point, and reads file, line
// and column from the ordinary map reached.  Asking for the start or finish
// of the range restarts the expansion from that end point.
//
// The concatenation records live in a hash table keyed by the start of the
// spelling point of a literal's first piece; the key hashes to itself.
#include "input.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/charset.h"
#include "vgc-none.h"

linemap_set *global_line_table = nullptr;

namespace {

const char BUILTIN_FILE_NAME[] = "<built-in>";

// The smallest prime of the table at or above this gives the database's
// first 127 slots.
const uint64_t CONCAT_DB_FIRST_SIZE = 64;

// The end point of LOC's range that ASPECT names, or LOC for the caret.
location_t range_point(location_t loc, int aspect) {
  if (aspect == LOCATION_ASPECT_CARET) return loc;
  source_range range = linemap_location_range(global_line_table, loc);
  return aspect == LOCATION_ASPECT_START ? range.start : range.finish;
}

// Expands LOC, which is not ad-hoc.
expanded_source_location expand_ordinary(location_t loc, bool expansion_point, int aspect) {
  linemap_set *set = global_line_table;
  const ordinary_map *map = nullptr;
  if (loc >= RESERVED_LOCATION_COUNT) {
    if (!expansion_point) loc = linemap_unwind_past_system_macros(set, loc, nullptr);
    loc = linemap_resolve_location(
        set, loc, expansion_point ? LRK_MACRO_EXPANSION_POINT : LRK_SPELLING_LOCATION, &map);
    location_t point = range_point(loc, aspect);
    if (point != loc) return expand_location_1(point, expansion_point, aspect);
  }
  expanded_source_location result = linemap_expand_location(set, map, loc);
  if (linemap_resolve_adhoc(set, loc) < RESERVED_LOCATION_COUNT) {
    result.file =
        linemap_resolve_adhoc(set, loc) == BUILTINS_LOCATION ? BUILTIN_FILE_NAME : nullptr;
    result.line = 0;
    result.column = 0;
  }
  return result;
}

}  // namespace

expanded_source_location expand_location_1(location_t loc, bool expansion_point, int aspect) {
  if (aspect != LOCATION_ASPECT_CARET && aspect != LOCATION_ASPECT_START &&
      aspect != LOCATION_ASPECT_FINISH)
    VORN_UNREACHABLE("callers pass one of the three aspect constants");
  linemap_set *set = global_line_table;
  void *data = nullptr;
  if (is_adhoc_location(loc)) {
    // The entry's own range answers for its start and finish; its locus
    // answers for the caret, and for an end point that is reserved.
    data = linemap_adhoc_data(set, loc);
    location_t locus = linemap_adhoc_locus(set, loc);
    location_t point = range_point(loc, aspect);
    loc = linemap_resolve_adhoc(set, point) >= RESERVED_LOCATION_COUNT ? point : locus;
    if (is_adhoc_location(loc)) loc = linemap_adhoc_locus(set, loc);
  }
  expanded_source_location result = expand_ordinary(loc, expansion_point, aspect);
  result.data = data;
  return result;
}

expanded_source_location expand_source_location(location_t loc) {
  return expand_location_1(loc, true, LOCATION_ASPECT_CARET);
}

expanded_source_location expand_spelling_location(location_t loc, int aspect) {
  return expand_location_1(loc, false, aspect);
}

expanded_source_location expand_at_spelling_point(location_t loc, int aspect) {
  return expand_location_1(loc, false, aspect);
}

location_t expansion_point_of(location_t loc) {
  return linemap_resolve_location(global_line_table, loc, LRK_MACRO_EXPANSION_POINT, nullptr);
}

location_t system_header_expansion_point(location_t loc) {
  linemap_set *set = global_line_table;
  if (!linemap_in_system_header(set, loc)) return loc;
  location_t point = expansion_point_of(loc);
  return linemap_in_system_header(set, point) ? loc : point;
}

location_t make_range_location(location_t caret, location_t start, location_t finish) {
  linemap_set *set = global_line_table;
  source_range range = {linemap_location_range(set, start).start,
                        linemap_location_range(set, finish).finish};
  return linemap_combine_location(set, linemap_strip_range(set, caret), range, nullptr);
}

location_t make_location_with_range(location_t caret, source_range range) {
  linemap_set *set = global_line_table;
  return linemap_combine_location(set, linemap_strip_range(set, caret), range, nullptr);
}

int display_column_of(const column_width_policy &policy, const expanded_source_location &xloc) {
  if (!xloc.file || !*xloc.file || xloc.line == 0 || xloc.column == 0) return xloc.column;
  char_span line = read_source_line(xloc.file, xloc.line);
  return byte_to_display_column(line.text, line.length, xloc.column, policy);
}

bool spelled_at_builtin_location(location_t loc) {
  linemap_set *set = global_line_table;
  location_t spelling = linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, nullptr);
  return linemap_resolve_adhoc(set, spelling) == BUILTINS_LOCATION;
}

bool same_file(const char *a, const char *b) { return a == b || (a && b && strcmp(a, b) == 0); }

// String concatenation.

string_concat_db *create_string_concat_db() {
  auto *db = static_cast<string_concat_db *>(
      vgc_internal_cleared_alloc(sizeof(string_concat_db), nullptr, sizeof(string_concat_db), 1));
  // Collector memory without finalizers, so that the table can grow.
  db->map.create(CONCAT_DB_FIRST_SIZE, true, false);
  return db;
}

namespace {

void free_concat_record(concat_record *record) {
  gc_free(record->locations);
  gc_free(record);
}

}  // namespace

void free_string_concat_db(string_concat_db *db) {
  if (!db) return;
  db->map.for_each([](string_concat_entry &entry) { free_concat_record(entry.record); });
  db->map.dispose();
  gc_free(db);
}

location_t string_concat_key(location_t loc) {
  linemap_set *set = global_line_table;
  location_t spelling = linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, nullptr);
  return linemap_location_range(set, spelling).start;
}

void record_string_concatenation(string_concat_db *db, int count, const location_t *locations) {
  VORN_ASSERT(count >= 2 && locations, "the lexer records a concatenation of two pieces or more");
  location_t key = string_concat_key(locations[0]);
  if (key < RESERVED_LOCATION_COUNT) return;
  auto *record = static_cast<concat_record *>(
      vgc_internal_alloc(sizeof(concat_record), nullptr, sizeof(concat_record), 1));
  size_t bytes = static_cast<size_t>(count) * sizeof(location_t);
  record->count = count;
  record->locations = static_cast<location_t *>(
      vgc_internal_alloc(bytes, nullptr, sizeof(location_t), static_cast<size_t>(count)));
  memcpy(record->locations, locations, bytes);
  string_concat_entry *slot = db->map.slot_for_hash(key, key, true);
  if (hash_table<string_concat_traits>::is_live(*slot)) free_concat_record(slot->record);
  slot->key = key;
  slot->record = record;
}

string_concat_entry *string_concat_map_find_slot(string_concat_db *db, location_t key) {
  return db->map.lookup_with_hash(key, key);
}

bool get_string_concatenation(string_concat_db *db, location_t loc, int *count,
                              location_t **locations) {
  VORN_ASSERT(count && locations, "callers say where the count and the locations go");
  location_t key = string_concat_key(loc);
  if (key < RESERVED_LOCATION_COUNT) return false;
  string_concat_entry *slot = string_concat_map_find_slot(db, key);
  if (!hash_table<string_concat_traits>::is_live(*slot)) return false;
  *count = slot->record->count;
  *locations = slot->record->locations;
  return true;
}
