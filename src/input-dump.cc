// Debugging dumps of the global line table: its allocation statistics, and
// a map of every location range with the source lines the ordinary maps
// cover.
//
// Under each quoted source line the location of every column is written
// vertically, one row per decimal digit (thousands and hundreds only when
// the map's locations reach that far), so that a column's location can be
// read top to bottom.
#include <cstdarg>
#include <cstring>
#include <string>

#include "diagnostic.h"
#include "input.h"

namespace {

// Indexed by a map's reason number, so the order of the names has to follow the numbering of the
// reasons; a name put in the middle would relabel those after it.
const char *const DUMP_REASON_NAMES[] = {"LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM",
                                         "LC_RENAME_MACRO"};

// Compares the number with the table's length before indexing, so a reason of 5 or more prints as
// "Unknown" instead of reading past the five names.
const char *dump_reason_name(unsigned reason) {
  return reason < sizeof DUMP_REASON_NAMES / sizeof DUMP_REASON_NAMES[0] ? DUMP_REASON_NAMES[reason]
                                                                         : "Unknown";
}

// Writes a note at LOC the plain way: the expanded location, then the
// message with the printer's quote directives turned into apostrophes.
void plain_location_note(location_t loc, const char *format, va_list args) {
  std::string plain;
  for (const char *p = format; *p; ++p) {
    // "%<x-location == %u%>" becomes "'x-location == %u'", and other directives stay for vfprintf
    // to fill from ARGS. At a '%' that ends the format, p[1] is the terminating zero, so that
    // character is simply copied.
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>')) {
      plain += '\'';
      // Steps over the second character of the directive; the loop's own increment passes only
      // one.
      ++p;
    } else {
      plain += *p;
    }
  }
  expanded_source_location where = expand_source_location(loc);
  // Reserved locations other than the built-in one expand to a null file, which must not reach %s,
  // so their notes carry no position.
  if (where.file)
    fprintf(stderr, "%s:%d:%d: note: ", where.file, where.line, where.column);
  else
    fputs("note: ", stderr);
    // The format is one of this file's own notes with its quote directives
    // replaced, so it stays a printf format.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
  vfprintf(stderr, plain.c_str(), args);
#pragma clang diagnostic pop
  fputc('\n', stderr);
}

// Called by location_note without a null check, so it must hold a function at all times;
// set_location_note_hook keeps to that by putting the plain writer in place of null.
location_note_fn location_note_hook = plain_location_note;

void location_note(location_t loc, const char *format, ...) {
  va_list args;
  va_start(args, format);
  location_note_hook(loc, format, args);
  va_end(args);
}

// The interval is half open: END is the first location that no longer belongs to it.
void print_interval(FILE *stream, location_t start, location_t end) {
  fprintf(stream, "  location_t interval: %u <= loc < %u\n", start, end);
}

void dump_labelled_location_range(FILE *stream, const char *name, location_t start,
                                  location_t end) {
  fprintf(stream, "%s\n", name);
  print_interval(stream, start, end);
  fputc('\n', stream);
}

// One ruler row: for columns 1 to COLUMNS - 1, the digit of the column's
// location that DIVISOR selects.
void write_digit_row(FILE *stream, int indent, const ordinary_map *map, location_t loc,
                     unsigned columns, unsigned divisor) {
  fprintf(stream, "%*c", indent, ' ');
  for (unsigned column = 1; column < columns; ++column) {
    // LOC stands for column 0, and columns lie 1 << range_bits apart. With LOC 4096 and 5 range
    // bits, column 3 is 4096 + 96 = 4192, so the four rows show 4, 1, 9 and 2 beneath one another.
    location_t column_loc = loc + (column << map->range_bits);
    fputc('0' + static_cast<int>((column_loc / divisor) % 10), stream);
  }
  fputc('\n', stream);
}

// Quotes the source line starting at LOC with its ruler; false when the
// line cannot be read.
bool dump_source_line(FILE *stream, const ordinary_map *map, location_t loc, location_t end,
                      const expanded_source_location &where) {
  // The text points into the file cache's buffer, which reading further lines may move or replace,
  // so it is printed before anything else is read.
  char_span line = read_source_line(where.file, where.line);
  if (!line) return false;
  // The quoted text has no terminating zero; the precision is what stops %.*s at the line's end.
  fprintf(stream, "%s:%3i|loc:%5i|%.*s\n", where.file, where.line, static_cast<int>(loc),
          static_cast<int>(line.length), line.text);
  uint64_t columns = (uint64_t{1} << map->column_and_range_bits) - 1;
  // The digit rows stop before COLUMNS, hence the extra one: a line of 10 bytes passes 11 and gets
  // digits for columns 1 to 10.
  if (line.length + 1 < columns) columns = line.length + 1;
  int line_digits = num_digits(where.line);
  int loc_digits = num_digits(static_cast<int>(loc));
  int indent = static_cast<int>(strlen(where.file)) + (line_digits > 3 ? line_digits : 3) +
               (loc_digits > 5 ? loc_digits : 5) + 6;
  unsigned width = static_cast<unsigned>(columns);
  // Tests the end of the whole map, not this line's locations, so every line quoted from one map
  // has the same number of rows. Locations above 9999 show just their last four digits.
  if (end > 999) write_digit_row(stream, indent, map, loc, width, 1000);
  if (end > 99) write_digit_row(stream, indent, map, loc, width, 100);
  write_digit_row(stream, indent, map, loc, width, 10);
  write_digit_row(stream, indent, map, loc, width, 1);
  return true;
}

void dump_ordinary_map(FILE *stream, linemap_set *set, int index) {
  const ordinary_map *map = &set->ordinary_maps[index];
  // A map has no end of its own: it runs to the start of the next one, and the last map to the
  // highest location handed out.
  location_t end =
      index + 1 < set->ordinary_used ? set->ordinary_maps[index + 1].start : set->highest_location;
  // The stored width counts both parts, so 12 column and range bits with 5 range bits leave 7 for
  // the column.
  unsigned column_bits = map->column_and_range_bits - map->range_bits;
  fprintf(stream, "ORDINARY MAP: %i\n", index);
  print_interval(stream, map->start, end);
  fprintf(stream, "  file: %s\n", map->file);
  fprintf(stream, "  starting at line: %i\n", static_cast<int>(map->first_line));
  fprintf(stream, "  column and range bits: %i\n", map->column_and_range_bits);
  fprintf(stream, "  column bits: %i\n", static_cast<int>(column_bits));
  fprintf(stream, "  range bits: %i\n", map->range_bits);
  fprintf(stream, "  reason: %d (%s)\n", map->reason, dump_reason_name(map->reason));
  fprintf(stream, "  included from location: %d", static_cast<int>(map->included_from));
  if (const ordinary_map *includer = linemap_includer_map(set, map))
    fprintf(stream, " (in ordinary map %d)", static_cast<int>(includer - set->ordinary_maps));
  fputc('\n', stream);
  // One step is one column. Smaller steps would land on values with range bits set, which the
  // purity check below rejects.
  location_t step = location_t{1} << map->range_bits;
  for (location_t loc = map->start; loc < end; loc += step) {
    if (!linemap_is_pure_location(set, loc))
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "dump_location_info",
                          "a map starts on a multiple of its range size, and the loop steps by it");
    expanded_source_location where = linemap_expand_location(set, map, loc);
    // Column 0 occurs once per line, at the location where the line starts, so each line is quoted
    // once and its other columns are passed over.
    if (where.column != 0) continue;
    // A line that cannot be read ends the quoting for this map alone; the dump goes on with the
    // next map.
    if (!dump_source_line(stream, map, loc, end, where)) break;
  }
  fputc('\n', stream);
}

void dump_macro_map(FILE *stream, linemap_set *set, int index) {
  const macro_map *map = &set->macro_maps[index];
  const char *name = linemap_macro_map_name(map);
  fprintf(stream, "MACRO %i: %s (%u tokens)\n", index, name ? name : "(null)", map->token_count);
  print_interval(stream, map->start, map->start + map->token_count);
  // Notes go through the hook rather than to STREAM, and the plain writer sends them to stderr, so
  // the two outputs can part when STREAM is another file.
  location_note(map->expansion, "expansion point is location %i", static_cast<int>(map->expansion));
  fprintf(stream, "  map->start_location: %u\n", map->start);
  fprintf(stream, "  macro_locations:\n");
  for (uint32_t i = 0; i < map->token_count; ++i) {
    // Each token owns two neighbouring entries, x then y: token 3 has entries 6 and 7.
    location_t x = map->token_locations[2 * i];
    location_t y = map->token_locations[2 * i + 1];
    fprintf(stream, "    %u: %u, %u\n", i, x, y);
    if (x == y) {
      // A location below the map's start lies outside this map and is reported as a note at that
      // place. Otherwise its distance from the start is printed as a token number: with start
      // 5000, x = 5002 encodes token 2.
      if (x < map->start)
        location_note(x, "token %u has %<x-location == y-location == %u%>", i, x);
      else
        fprintf(stream, "x-location == y-location == %u encodes token # %u\n", x, x - map->start);
    } else {
      location_note(x, "token %u has %<x-location == %u%>", i, x);
      location_note(x, "token %u has %<y-location == %u%>", i, y);
    }
  }
  fputc('\n', stream);
}

}  // namespace

// Hands back the hook it replaces, so a caller can reinstate it afterwards; null selects the plain
// writer.
location_note_fn set_location_note_hook(location_note_fn hook) {
  location_note_fn previous = location_note_hook;
  location_note_hook = hook ? hook : plain_location_note;
  return previous;
}

void print_scaled_statistic(FILE *stream, const char *label, uint64_t value) {
  char unit = ' ';
  // The larger unit is tested first, since such values pass the second test as well. Scaling
  // starts at ten units, so 10239 prints in full and 10240 as 10k; division drops the remainder,
  // making 20000 print as 19k.
  if (value >= 10 * 1024 * 1024) {
    value /= 1024 * 1024;
    unit = 'M';
  } else if (value >= 10 * 1024) {
    value /= 1024;
    unit = 'k';
  }
  fprintf(stream, "%s%5lu%c\n", label, static_cast<unsigned long>(value), unit);
}

void print_line_table_statistics() {
  linemap_stats s;
  linemap_collect_stats(global_line_table, &s);
  fprintf(stderr, "Number of expanded macros:                     %5ld\n",
          static_cast<long>(s.macro_expansions));
  // Without macro expansions the average is left out, as it would divide by zero.
  if (s.macro_expansions)
    fprintf(stderr, "Average number of tokens per macro expansion:  %5ld\n",
            static_cast<long>(s.macro_tokens / s.macro_expansions));
  fprintf(stderr, "\nLine Table allocations during the compilation process\n");
  struct row {
    const char *label;
    uint64_t value;
  };
  // Both totals include the token location bytes; the duplicated locations and the ad-hoc table
  // are listed but belong to neither total.
  const row rows[] = {
      {"Number of ordinary maps used:        ", s.ordinary_maps_used},
      {"Ordinary map used size:              ", s.ordinary_map_bytes_used},
      {"Number of ordinary maps allocated:   ", s.ordinary_maps_allocated},
      {"Ordinary maps allocated size:        ", s.ordinary_map_bytes_allocated},
      {"Number of macro maps used:           ", s.macro_maps_used},
      {"Macro maps used size:                ", s.macro_map_bytes_used},
      {"Macro maps locations size:           ", s.token_location_bytes},
      {"Macro maps size:                     ", s.macro_map_bytes_used + s.token_location_bytes},
      {"Duplicated maps locations size:      ", s.duplicated_location_bytes},
      {"Total allocated maps size:           ",
       s.ordinary_map_bytes_allocated + s.macro_map_bytes_allocated + s.token_location_bytes},
      {"Total used maps size:                ",
       s.ordinary_map_bytes_used + s.macro_map_bytes_used + s.token_location_bytes},
      {"Ad-hoc table size:                   ", s.adhoc_bytes_allocated},
      {"Ad-hoc table entries used:           ", s.adhoc_entries_used},
      {"optimized_ranges:                    ", global_line_table->packed_ranges},
      {"unoptimized_ranges:                  ", global_line_table->unpacked_ranges},
  };
  // Counts pass through the same scaling as sizes, so 20000 maps also appear as 19k.
  for (const row &r : rows) print_scaled_statistic(stderr, r.label, r.value);
  fputc('\n', stderr);
}

// Needs global_line_table to be set. Quoting source lines goes through the diagnostic file cache,
// which is created on first use, so a dump can open files and take up cache slots.
void dump_location_info(FILE *stream) {
  linemap_set *set = global_line_table;
  dump_labelled_location_range(stream, "RESERVED LOCATIONS", 0, RESERVED_LOCATION_COUNT);
  for (int i = 0; i < set->ordinary_used; ++i) dump_ordinary_map(stream, set, i);
  dump_labelled_location_range(stream, "UNALLOCATED LOCATIONS", set->highest_location,
                               linemap_lowest_macro_location(set));
  for (int i = set->macro_used; i-- > 0;) dump_macro_map(stream, set, i);
  // The end is exclusive, so this range holds the single value 2147483647, just below the first
  // ad-hoc location.
  dump_labelled_location_range(stream, "MAX_LOCATION_T", 0x7FFFFFFF, 0x80000000);
  dump_labelled_location_range(stream, "AD-HOC LOCATIONS", 0x80000000, 0xFFFFFFFF);
}
