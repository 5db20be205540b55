// Substring locations; see string-location.h.
//
// get_location_within_string works from the source file, not from tokens:
// the literal's location (or, for a concatenated literal, each piece's)
// gives a range on one line; the text of that range is read back from the
// file, given a location reader that starts at its first column, and
// interpreted quietly with ranges.  The byte indexes then pick ranges from
// the list.  Anything that makes the source text unreliable (a macro
// expansion, #line, locations without columns, a range that does not lie
// on one line of one file) is refused with a text saying why.
#include "libprep/string-location.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "input.h"
#include "libprep/charset-literal.h"
#include "libprep/reader.h"
#include "support/alloc.h"

void substring_ranges_init(substring_range_list *list) {
  list->capacity = 8;
  list->count = 0;
  list->ranges = static_cast<source_range *>(checked_malloc(sizeof(source_range) * 8));
}

void substring_ranges_release(substring_range_list *list) {
  free(list->ranges);
  list->ranges = nullptr;
  list->count = 0;
  list->capacity = 0;
}

void substring_ranges_push(substring_range_list *list, source_range range) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? list->capacity * 2 : 8;
    list->ranges = static_cast<source_range *>(
        checked_realloc(list->ranges, sizeof(source_range) * size_t(list->capacity)));
  }
  list->ranges[list->count++] = range;
}

void add_location_ranges(substring_range_list *list, int count, string_location_reader *reader) {
  for (int i = 0; i < count; ++i) substring_ranges_push(list, next_location_range(reader));
}

void string_location_reader_init(string_location_reader *reader, location_t location,
                                 linemap_set *line_maps) {
  reader->loc = location;
  const ordinary_map *map = line_maps ? linemap_find_ordinary_map(line_maps, location) : nullptr;
  reader->step = uint32_t(1) << (map ? map->range_bits : 0);
}

source_range next_location_range(string_location_reader *reader) {
  source_range range = {reader->loc, reader->loc};
  if (reader->loc <= LINE_MAP_MAX_LOCATION_WITH_COLS) reader->loc += reader->step;
  return range;
}

namespace {

// One piece of a literal, re-read from its source line.
struct literal_piece {
  preproc_token token;
  string_location_reader reader;
};

expanded_source_location spelled_at(linemap_set *set, location_t loc, const ordinary_map **map) {
  location_t resolved = linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, map);
  return linemap_expand_location(set, *map, resolved);
}

// Reads the text of the piece at LOC from its source line into PIECE (the
// text is heap memory); null on success, else why it cannot be read.
const char *read_piece(linemap_set *set, location_t loc, token_kind kind, literal_piece *piece) {
  source_range range = linemap_location_range(set, loc);
  if (linemap_is_macro_location(set, range.start)) return "macro expansion";
  if (range.start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
    return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
  if (range.finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
    return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
  const ordinary_map *start_map = nullptr;
  const ordinary_map *finish_map = nullptr;
  expanded_source_location start = spelled_at(set, range.start, &start_map);
  expanded_source_location finish = spelled_at(set, range.finish, &finish_map);
  if (!start.file || !finish.file || strcmp(start.file, finish.file) != 0)
    return "range endpoints are in different files";
  if (start.line != finish.line) return "range endpoints are on different lines";
  if (start.column > finish.column) return "range endpoints are reversed";
  char_span line = read_source_line(start.file, start.line);
  if (!line) return "unable to read source line";
  if (start.column == 0) return "zero start column";
  if (line.length < size_t(finish.column)) return "line is not wide enough";
  if (!start_map || !finish_map) return "failed to get ordinary maps";
  if (start_map != finish_map) return "start and finish are spelled in different ordinary maps";
  if (strcmp(start_map->file, start.file) != 0) return "mismatching file after resolving linemap";

  size_t length = size_t(finish.column - start.column + 1);
  unsigned char *text = static_cast<unsigned char *>(checked_malloc(length + 1));
  memcpy(text, line.text + start.column - 1, length);
  text[length] = 0;
  piece->token.kind = kind;
  piece->token.value.str.length = uint32_t(length);
  piece->token.value.str.text = text;
  location_t first = start_map->start +
                     ((uint32_t(start.line) - start_map->first_line)
                      << start_map->column_and_range_bits) +
                     (uint32_t(start.column) << start_map->range_bits);
  string_location_reader_init(&piece->reader, first, set);
  return nullptr;
}

// The pieces the literal at LOC was concatenated from, or LOC alone.
void literal_pieces(linemap_set *set, string_concat_db *concats, const location_t **pieces,
                    int *count) {
  if (!concats) return;
  location_t spelled = linemap_resolve_location(set, (*pieces)[0], LRK_SPELLING_LOCATION, nullptr);
  location_t key = linemap_location_range(set, spelled).start;
  if (key < RESERVED_LOCATION_COUNT) return;
  string_concat_entry *slot = string_concat_map_find_slot(concats, key);
  if (!hash_table<string_concat_traits>::is_live(*slot)) return;
  *pieces = slot->record->locations;
  *count = slot->record->count;
}

bool index_in(int index, const substring_range_list &ranges) {
  return index >= 0 && index < ranges.count;
}

}  // namespace

const char *get_location_within_string(preproc_reader *reader, string_concat_db *concats,
                                       location_t location, token_kind kind, int caret_index,
                                       int start_index, int end_index, location_t *out) {
  if (!out)
    VORN_UNREACHABLE_AT("input", 1711, "get_location_within_string",
                        "every caller gives a place for the location");
  if (!reader)
    VORN_UNREACHABLE_AT("input", 1540, "get_substring_ranges_for_loc",
                        "substring locations are read through the reader that lexed them");
  linemap_set *set = reader->line_maps;
  if (location == UNKNOWN_LOCATION || !set) return "unknown location";
  if (reader->opts.track_macro_expansion != 2) return "track_macro_expansion != 2";
  if (set->line_directive_seen) return "seen line directive";

  const location_t *pieces = &location;
  int count = 1;
  literal_pieces(set, concats, &pieces, &count);
  literal_piece *parts = static_cast<literal_piece *>(
      checked_calloc(size_t(count), sizeof(literal_piece)));
  const char *error = nullptr;
  int read = 0;
  for (; read < count && !error; ++read) error = read_piece(set, pieces[read], kind, &parts[read]);

  substring_range_list ranges;
  substring_ranges_init(&ranges);
  if (!error) {
    preproc_token *tokens = static_cast<preproc_token *>(
        checked_malloc(sizeof(preproc_token) * size_t(count)));
    string_location_reader *readers = static_cast<string_location_reader *>(
        checked_malloc(sizeof(string_location_reader) * size_t(count)));
    for (int i = 0; i < count; ++i) {
      tokens[i] = parts[i].token;
      readers[i] = parts[i].reader;
    }
    error = string_token_char_ranges(reader, tokens, readers, size_t(count), &ranges, kind);
    free(tokens);
    free(readers);
  }
  if (!error) {
    if (!index_in(caret_index, ranges))
      error = "caret_idx out of range";
    else if (!index_in(start_index, ranges))
      error = "start_idx out of range";
    else if (!index_in(end_index, ranges))
      error = "end_idx out of range";
  }
  if (!error) {
    source_range range = {ranges.ranges[start_index].start, ranges.ranges[end_index].finish};
    *out = linemap_combine_location(set, ranges.ranges[caret_index].start, range, nullptr);
  }
  substring_ranges_release(&ranges);
  for (int i = 0; i < count; ++i) free(const_cast<unsigned char *>(parts[i].token.value.str.text));
  free(parts);
  return error;
}
