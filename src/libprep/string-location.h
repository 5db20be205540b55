// Where the characters of a string literal lie in the source.
//
// A string_location_reader walks the source bytes of one literal token: it
// starts at the location of the token's first byte and each read returns
// the location of the next byte (as a one-column range) and steps one
// column on.  Interpreting a literal with readers (charset-literal.cc)
// records one range per byte of its result in a substring_range_list, so
// that a client reporting inside a format string can point at the bytes it
// means.  get_location_within_string does that for a literal named by its
// location, re-reading the literal's text from the source file and joining
// the pieces of a concatenated literal.
#ifndef VORN_LIBPREP_STRING_LOCATION_H
#define VORN_LIBPREP_STRING_LOCATION_H

#include <cstdint>

#include "libprep/line-map.h"
#include "libprep/token.h"

struct preproc_reader;
struct string_concat_db;

struct string_location_reader {
  location_t loc;  // the location of the next source byte
  uint32_t step;   // one column: 1 << the line map's range bits
};

// The source ranges of the bytes of an interpreted literal, in order.
struct substring_range_list {
  source_range *ranges;
  int32_t count;
  int32_t capacity;
};

void substring_ranges_init(substring_range_list *list);
void substring_ranges_release(substring_range_list *list);
void substring_ranges_push(substring_range_list *list, source_range range);
// Pushes the next COUNT ranges of READER.
void add_location_ranges(substring_range_list *list, int count, string_location_reader *reader);

// A reader whose first byte is at LOCATION (a location of LINE_MAPS).
void string_location_reader_init(string_location_reader *reader, location_t location,
                                 linemap_set *line_maps);
// The range of the next byte: its location as both ends.  The reader then
// steps one column on, except past the last location that has columns.
source_range next_location_range(string_location_reader *reader);

// The location of bytes START_INDEX to END_INDEX of the literal at
// LOCATION (whose pieces, when it was concatenated, are in CONCATS, which
// may be null), with its caret on byte CARET_INDEX; KIND is the token kind
// of the literal.  Null on success, with *OUT set; otherwise a text saying
// why the location cannot be found.
const char *get_location_within_string(preproc_reader *reader, string_concat_db *concats,
                                       location_t location, token_kind kind, int caret_index,
                                       int start_index, int end_index, location_t *out);

#endif
