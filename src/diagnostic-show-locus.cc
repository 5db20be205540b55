// Quoting of source lines: the layout of one quotation.
//
// A layout collects the ranges of an annotated location that lie in the
// primary file (a range that cannot be shown with the primary location
// collapses to its caret, or is dropped when it is not the first), the
// fix-its in that file sorted by position, and the spans of lines to
// print: one span per run of lines that lie at most one line apart (two
// with line numbers, where a single missing line is cheaper to show than a
// gap row).  From these come the width of the line-number gutter and the
// horizontal offset: when the primary line does not fit in the caret
// width, the offset keeps the caret and up to ten columns after it on
// screen.  The rows themselves are printed by diagnostic-show-locus-print.
#include "diagnostic-show-locus.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "diagnostic-color.h"
#include "input.h"
#include "sort.h"
#include "support/char-class.h"

// Out of line because the other virtual is pure: under the Itanium ABI this definition is what
// places the vtable in one object file.
source_range_label::~source_range_label() {}

namespace {

// Glyph policies.

bool is_printable_ascii(uint32_t code_point) {
  // The range test must come before the narrowing cast: U+0141 cut to eight bits would be 0x41 and
  // pass as the letter A.
  return code_point < 0x80 && char_is_print(static_cast<unsigned char>(code_point));
}

// Must agree with what print_unicode_escaped writes, or annotation rows drift from the source row.
// The format pads to four hex digits, so U+00E9 prints as "<U+00E9>", 8 columns, and U+1F600 takes
// 9.
int unicode_escape_width(uint32_t code_point) {
  if (is_printable_ascii(code_point)) return codepoint_display_width(code_point);
  if (code_point <= 0xFFFF) return 8;   // "<U+XXXX>"
  if (code_point <= 0xFFFFF) return 9;  // "<U+XXXXX>"
  return 10;
}

// Must agree with put_byte_escapes, at four columns per encoded byte. U+00E9 is two bytes in
// UTF-8, so it shows as "<c3><a9>" and the width is 8.
int byte_escape_width(uint32_t code_point) {
  if (is_printable_ascii(code_point)) return codepoint_display_width(code_point);
  if (code_point <= 0x7F) return 4;  // one "<xx>" per UTF-8 byte
  if (code_point < 0x800) return 8;
  if (code_point < 0x10000) return 12;
  return 16;
}

void put_bytes(pp_printer *pp, const unsigned char *begin, const unsigned char *end) {
  for (const unsigned char *p = begin; p < end; ++p) pp_put_char(pp, *p);
}

void put_byte_escapes(pp_printer *pp, const decoded_codepoint &character) {
  for (const unsigned char *p = character.start; p < character.end; ++p) {
    // An escape is four characters plus the terminator. The source pointer is to unsigned char, so
    // bytes from 0x80 up print as two digits without sign extension.
    char escape[8];
    snprintf(escape, sizeof escape, "<%02x>", *p);
    layout_put_text(pp, escape);
  }
}

void print_plain(pp_printer *pp, const decoded_codepoint &character) {
  // A NUL or carriage return becomes one blank, so it cannot move the terminal's cursor in the
  // middle of a row. Invalid input goes out byte for byte.
  if (character.valid && (character.code_point == 0 || character.code_point == '\r'))
    pp_put_char(pp, ' ');
  else
    put_bytes(pp, character.start, character.end);
}

void print_unicode_escaped(pp_printer *pp, const decoded_codepoint &character) {
  // Invalid input has no code point to name, so its raw bytes are shown even under the Unicode
  // format.
  if (!character.valid) {
    put_byte_escapes(pp, character);
  } else if (is_printable_ascii(character.code_point)) {
    pp_put_char(pp, static_cast<int>(character.code_point));
  } else {
    char escape[16];
    snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(character.code_point));
    layout_put_text(pp, escape);
  }
}

void print_byte_escaped(pp_printer *pp, const decoded_codepoint &character) {
  if (character.valid && is_printable_ascii(character.code_point))
    pp_put_char(pp, static_cast<int>(character.code_point));
  else
    put_byte_escapes(pp, character);
}

// Colours.

const char *colour_start(const pp_printer *printer, const char *name) {
  // A null printer counts as colour off, and a null name gives an empty string, so the stored
  // sequences can be written without a null check.
  bool on = printer && printer->colour_on;
  return name ? color_start_sequence(on, name, strlen(name)) : "";
}

// Line spans.

int compare_spans(const void *a, const void *b) {
  // Ordering by first line is what lets the merge loop extend just the end of the current span.
  // Comparing instead of subtracting avoids unsigned wraparound.
  const auto *x = static_cast<const line_span *>(a);
  const auto *y = static_cast<const line_span *>(b);
  if (x->first_line != y->first_line) return x->first_line < y->first_line ? -1 : 1;
  if (x->last_line != y->last_line) return x->last_line < y->last_line ? -1 : 1;
  return 0;
}

int compare_fixit_starts(const void *a, const void *b) {
  // The array holds pointers, so the arguments point to pointers. Equal starts compare as 0, and
  // the stable sort then keeps such fix-its in the order they were added to the location.
  location_t x = (*static_cast<const fixit_edit *const *>(a))->start();
  location_t y = (*static_cast<const fixit_edit *const *>(b))->start();
  return x < y ? -1 : x > y ? 1 : 0;
}

line_span make_span(int first, int last) {
  // The test runs on the signed values, before the conversion to unsigned.
  if (last < first)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "line_span",
                        "a backwards range was cut to its caret, and a fix-it lies on one line");
  return line_span{static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

bool span_holds(const line_span &span, int line) {
  // The sign test comes first because a negative line would turn into a huge unsigned number in
  // the comparisons.
  return line >= 0 && static_cast<uint32_t>(line) >= span.first_line &&
         static_cast<uint32_t>(line) <= span.last_line;
}

// The line of fix-it location LOC.
int fixit_line(location_t loc) { return expand_source_location(loc).line; }

// Gathers one candidate span for the primary line and one for each range and fix-it, sorts them,
// then sweeps once, merging neighbours. It reads the ranges and fix-its, so both vectors must be
// filled before the call.
void calculate_line_spans(source_layout *layout) {
  vec<line_span> *all = nullptr;
  // Room for the ranges, the fix-its and the primary line is reserved up front, which the quick
  // pushes below rely on.
  vec_reserve_exact(all, vec_length(layout->ranges) + vec_length(layout->fixits) + 1);
  // The primary line goes in unconditionally, so the list is not empty and element 0 exists when
  // the sweep starts.
  vec_quick_push(all, make_span(layout->primary.line, layout->primary.line));
  for (const display_range &range : *layout->ranges)
    vec_quick_push(all, make_span(range.start.line, range.finish.line));
  for (uint32_t i = 0; i < vec_length(layout->fixits); ++i) {
    const fixit_edit *fixit = (*layout->fixits)[i];
    int first = fixit_line(fixit->start());
    // A whole inserted line shows above its line, after the line before.
    if (fixit->has_trailing_newline() && first > 1) --first;
    vec_quick_push(all, make_span(first, fixit_line(fixit->next())));
  }
  stable_sort_array(all->address(), all->count, sizeof(line_span), compare_spans);

  uint32_t bridged = layout->show_line_numbers ? 2 : 1;
  line_span current = (*all)[0];
  for (uint32_t i = 1; i < all->count; ++i) {
    const line_span &next = (*all)[i];
    // The first test guards the unsigned subtraction. With current 3-9 and next 5-6, 5 - 9 would
    // wrap to a huge value and split spans that overlap.
    if (next.first_line > current.last_line &&
        next.first_line - current.last_line > bridged) {
      vec_push(layout->spans, current);
      current = next;
    } else {
      // The maximum matters for nested spans: merging 5-6 into 3-9 must leave the end at 9.
      current.last_line = std::max(current.last_line, next.last_line);
    }
  }
  // The sweep stores a span when a later one starts apart from it, so the last one is still
  // pending here.
  vec_push(layout->spans, current);
  vec_release(all);

  for (uint32_t i = 0; i < layout->spans->count; ++i) {
    const line_span &span = (*layout->spans)[i];
    if (span.first_line > span.last_line)
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "calculate_line_spans",
                          "every listed span runs forwards, and merging only raises a last line");
    if (i > 0 && span.first_line <= (*layout->spans)[i - 1].last_line)
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "calculate_line_spans",
                          "spans are sorted, and one not starting after the last was merged");
  }
}

// Digits of a line number in the gutter: none for lines below 1, which have
// no number to show.
int linenum_digits(uint32_t line) {
  // The clamp keeps the conversion to int from going negative for line numbers above INT_MAX.
  return line < 1 ? 0 : num_digits(static_cast<int>(std::min<uint32_t>(line, INT_MAX)));
}

int calculate_linenum_width(const source_layout *layout) {
  if (vec_length(layout->spans) == 0)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "calculate_linenum_width",
                        "the span of the primary line is always kept");
  // Spans are sorted and disjoint, so the last line of the last span is the largest number to be
  // printed.
  int width = linenum_digits(vec_last(layout->spans).last_line);
  // With several spans the gutter is at least three wide: a last line of 42 gives 3 instead of 2.
  if (layout->spans->count > 1) width = std::max(width, 3);
  int min_margin = layout->engine->min_margin_width;
  // A minimum margin of 6 widens a 3-digit gutter to 5, while a 6-digit one stays at 6.
  if (width < min_margin) width = min_margin - 1;
  return width;
}

// Display columns skipped at the left so that the caret and up to ten
// columns after it fit within the caret width.
int calculate_x_offset(const source_layout *layout) {
  // The sums are done in long long so that large widths and columns cannot overflow int. A caret
  // width of 0 turns the offset off, and a caret column of 0 means there is no column to keep in
  // view.
  long long caret_width = layout->engine->caret_width;
  long long caret = layout->primary_caret_column;
  if (caret_width == 0 || caret == 0) return 0;
  char_span line = layout_read_line(layout, layout->primary.line);
  if (!line) return 0;
  long long width =
      text_display_width(line.text, line_length_without_trailing_whitespace(line),
                         layout->policy.widths);
  // Trailing blanks are not counted in the width, so a caret among them or past the end leaves the
  // line unshifted.
  if (width < caret) return 0;
  // Uses linenum_width, which must already be set: a gutter width of 5 gives a margin of 8,
  // against 1 without line numbers.
  long long margin = layout->show_line_numbers ? layout->linenum_width + 3 : 1;
  if (margin + width <= caret_width) return 0;
  // Fewer than ten columns are kept when the line ends sooner: a caret at 100 in a line of width
  // 105 asks for 5.
  long long right_margin = std::min(10LL, width - caret);
  if (margin + right_margin >= caret_width) return 0;
  // Caret 100, line width 150, margin 1 and caret width 80 give 100 + 1 + 10 - 80 = 31. The 79
  // columns beside the margin then show source columns 32 to 110, ending ten after the caret.
  long long offset = caret + margin + right_margin - caret_width;
  // A caret at column 40 with the same settings gives -29: it already fits, so nothing is skipped.
  // An offset that would leave fewer than two columns of the line is dropped as well.
  if (offset <= 0 || width - offset < 2) return 0;
  return static_cast<int>(offset);
}

// A point with its display column: where its character begins, or with
// END where it ends.
layout_point make_point(const source_layout *layout, const expanded_source_location &where,
                        bool end) {
  char_span line = layout_read_line(layout, where.line);
  // The distinction matters for tabs and wide characters, which cover several columns: a range
  // ending on one must reach its last column, while a caret sits at its first.
  column_pair columns = display_columns_of_byte(line, where.column, layout->policy.widths);
  return layout_point{where.line, where.column, end ? columns.last : columns.first};
}

bool in_some_span(const source_layout *layout, int line) {
  for (uint32_t i = 0; i < vec_length(layout->spans); ++i)
    if (span_holds((*layout->spans)[i], line)) return true;
  return false;
}

// Whether LOC_A and LOC_B, plain non-reserved locations, are compatible.
bool plain_locations_compatible(linemap_set *set, location_t loc_a, location_t loc_b) {
  const line_map *map_a = linemap_find_map(set, loc_a);
  const line_map *map_b = linemap_find_map(set, loc_b);
  // Without a map for both there is nothing to compare but the values themselves.
  if (!map_a || !map_b) return loc_a == loc_b;
  bool macro_a = linemap_is_macro_map(map_a);
  bool macro_b = linemap_is_macro_map(map_b);
  if (map_a != map_b) {
    // Two different maps are compatible just when both are ordinary maps of the same file.
    // Separate macro expansions do not mix.
    if (macro_a || macro_b) return false;
    return same_file(static_cast<const ordinary_map *>(map_a)->file,
                     static_cast<const ordinary_map *>(map_b)->file);
  }
  if (!macro_a) return true;
  // Within one expansion, a token from the macro's definition and one from an argument are spelled
  // in different places, so they cannot share a quotation.
  if (linemap_spelled_in_macro_definition(set, loc_a) !=
      linemap_spelled_in_macro_definition(set, loc_b))
    return false;
  const auto *map = static_cast<const macro_map *>(map_a);
  // Peels one level of expansion and asks again through locations_compatible, which also resolves
  // ad hoc locations. Nested macros recurse until the tokens are in ordinary maps, different maps
  // or a reserved location.
  return locations_compatible(linemap_macro_token_spelling(set, map, loc_a),
                              linemap_macro_token_spelling(set, map, loc_b));
}

}  // namespace

// Policies.

glyph_policy make_policy(const diagnostic_engine *engine, bool escape_source) {
  // A tab stop of zero or less falls back to 8.
  int tab_stop = engine->tab_stop > 0 ? engine->tab_stop : 8;
  if (!escape_source)
    return glyph_policy{{tab_stop, 1, codepoint_display_width}, print_plain};
  switch (engine->escape_format) {
    case ESCAPE_FORMAT_UNICODE:
      return glyph_policy{{tab_stop, 4, unicode_escape_width}, print_unicode_escaped};
    case ESCAPE_FORMAT_BYTES:
      return glyph_policy{{tab_stop, 4, byte_escape_width}, print_byte_escaped};
  }
  VORN_UNREACHABLE_AT(__FILE__, __LINE__, "make_policy",
                      "-fdiagnostics-escape-format= stores only unicode or bytes");
}

// Helpers.

char_span layout_read_line(const source_layout *layout, int line) {
  // A missing file or a line below 1 gives the same null text as an unreadable line, so callers
  // need one test for both.
  if (!layout->primary.file || line < 1) return char_span{nullptr, 0};
  return read_source_line(layout->primary.file, line);
}

column_pair display_columns_of_byte(const char_span &line, int byte_column,
                                    const column_width_policy &widths) {
  // Columns count from 1, so 0 stands for no column and maps to 0 at both ends.
  if (byte_column <= 0) return column_pair{0, 0};
  const char *text = line ? line.text : "";
  size_t length = line ? line.length : 0;
  cpp_display_width_computation dw = make_display_width_computation(text, length, widths);
  while (dw.bytes_left > 0) {
    int before = dw.display_columns;
    next_codepoint_width(&dw, nullptr);
    // Stops at the first character whose bytes reach the column, so the bytes of a multibyte
    // character share one answer. In "a<tab>b" with tab stop 8, byte 2 gives columns 2 to 8 and
    // byte 3 gives 9 to 9.
    if (dw.next - dw.start >= byte_column) return column_pair{before + 1, dw.display_columns};
  }
  // Past the end, columns continue one per byte: in a line of 5 bytes and 9 display columns, byte
  // column 7 maps to 9 + 7 - 5 = 11. An unreadable line acts as an empty one, so the byte column
  // comes back unchanged.
  int column = dw.display_columns + byte_column - static_cast<int>(length);
  return column_pair{column, column};
}

size_t line_length_without_trailing_whitespace(const char_span &line) {
  if (!line)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "get_line_bytes_without_trailing_whitespace",
                        "callers skip a line that cannot be read");
  size_t length = line.length;
  while (length > 0) {
    char c = line.text[length - 1];
    // The carriage return is included so that lines ending in CRLF measure the same as others. A
    // line of blanks gives 0.
    if (c != ' ' && c != '\t' && c != '\r') break;
    --length;
  }
  return length;
}

int text_display_width(const char *text, size_t length, const column_width_policy &widths) {
  // Measures from column 1, so the result for text with tabs holds only where the text starts its
  // line.
  cpp_display_width_computation dw = make_display_width_computation(text, length, widths);
  while (dw.bytes_left > 0) next_codepoint_width(&dw, nullptr);
  return dw.display_columns;
}

void layout_put_text(pp_printer *pp, const char *text) {
  for (; *text; ++text) pp_put_char(pp, *text);
}

// Building the layout.

void source_layout_init(source_layout *layout, diagnostic_engine *engine,
                        annotated_location *location, diagnostic_kind kind) {
  // The order of the steps matters: the policy gives the widths for the caret column, the primary
  // location filters ranges and fix-its, those give the spans, the spans give the gutter width,
  // and that feeds the offset.
  pp_printer *printer = engine->printer;
  layout->engine = engine;
  layout->printer = printer;
  layout->escape_source = location->escape_source;
  layout->policy = make_policy(engine, location->escape_source);
  layout->primary_location = location->location_at(0);
  layout->primary = location->expand_range(0);
  int column = layout->primary.column;
  // Without a column the caret column stays 0, which later makes calculate_x_offset return 0.
  if (column > 0) {
    char_span line = layout_read_line(layout, layout->primary.line);
    layout->primary_caret_column =
        display_columns_of_byte(line, column, layout->policy.widths).first;
  } else {
    layout->primary_caret_column = 0;
  }
  layout->kind = kind;
  layout->colour_state = COLOUR_STATE_NONE;
  layout->is_path = kind == DK_PATH;
  layout->kind_colour = colour_start(printer, diagnostic_kind_color[kind]);
  layout->range1_colour = colour_start(printer, "range1");
  layout->range2_colour = colour_start(printer, "range2");
  layout->fixit_insert_colour = colour_start(printer, "fixit-insert");
  layout->fixit_delete_colour = colour_start(printer, "fixit-delete");
  layout->colour_stop = color_stop_sequence(printer && printer->colour_on);
  layout->colorize_source = engine->colorize_source;
  layout->show_labels = engine->show_labels;
  layout->show_line_numbers = engine->show_line_numbers;
  layout->ranges = nullptr;
  layout->fixits = nullptr;
  layout->spans = nullptr;
  vec_reserve_exact(layout->ranges, location->range_count());
  vec_reserve_exact(layout->fixits, location->fixit_count());
  vec_reserve_exact(layout->spans, location->range_count() + 1);
  layout->linenum_width = 0;
  layout->x_offset = 0;

  // The spans do not exist yet, so the restriction to them must be off here: with it on, no range
  // would be accepted.
  for (unsigned i = 0; i < location->range_count(); ++i)
    maybe_add_location_range(layout, &location->range_at(i), i, false);

  for (unsigned i = 0; i < location->fixit_count(); ++i) {
    const fixit_edit *fixit = location->fixit_at(i);
    // Both ends must be in the primary file, since the span code uses their line numbers as lines
    // of that file.
    if (same_file(expand_source_location(fixit->start()).file, layout->primary.file) &&
        same_file(expand_source_location(fixit->next()).file, layout->primary.file))
      vec_push(layout->fixits, fixit);
  }
  if (vec_length(layout->fixits) >= 2)
    stable_sort_array(layout->fixits->address(), layout->fixits->count,
                      sizeof(const fixit_edit *), compare_fixit_starts);

  calculate_line_spans(layout);
  layout->linenum_width = calculate_linenum_width(layout);
  // Must follow the gutter width, which is part of the margin it subtracts.
  layout->x_offset = calculate_x_offset(layout);
}

void source_layout_destroy(source_layout *layout) {
  vec_release(layout->ranges);
  // Frees the array of pointers alone. The edits belong to the annotated location.
  vec_release(layout->fixits);
  vec_release(layout->spans);
  if (layout->colour_state != COLOUR_STATE_NONE && layout->printer)
    layout_put_text(layout->printer, layout->colour_stop);
  layout->colour_state = COLOUR_STATE_NONE;
}

bool maybe_add_location_range(source_layout *layout, const location_range *range, unsigned index,
                              bool restrict_to_spans) {
  if (!range)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "maybe_add_location_range",
                        "callers pass a range of the annotated location or one of their own");
  linemap_set *set = global_line_table;
  source_range source = linemap_location_range(set, range->loc);
  // Start, finish and caret are expanded separately, each with its own aspect, because inside a
  // macro they can resolve to different places.
  expanded_source_location start = expand_spelling_location(source.start, LOCATION_ASPECT_START);
  expanded_source_location finish =
      expand_spelling_location(source.finish, LOCATION_ASPECT_FINISH);
  expanded_source_location caret = expand_spelling_location(range->loc, LOCATION_ASPECT_CARET);

  const char *file = layout->primary.file;
  if (!same_file(start.file, file) || !same_file(finish.file, file)) return false;
  bool with_caret = range->display_kind == SHOW_RANGE_WITH_CARET;
  // False means this is the first range to be accepted, which is treated more leniently: it may
  // collapse to its caret where a later one is refused.
  bool have_ranges = vec_length(layout->ranges) > 0;
  if (with_caret) {
    if (!same_file(caret.file, start.file)) return false;
    if (have_ranges && !locations_compatible(range->loc, layout->primary_location)) return false;
  }
  // Catches ranges that run backwards by line or whose ends come from an expansion that does not
  // match the primary location. Drawing them would underline unrelated text.
  if (finish.line < start.line ||
      !locations_compatible(source.start, layout->primary_location) ||
      !locations_compatible(source.finish, layout->primary_location)) {
    if (have_ranges) return false;
    start = finish = caret;
  }
  // Tested after a possible collapse, so the lines checked are the ones that would be drawn.
  if (restrict_to_spans) {
    if (!in_some_span(layout, start.line) || !in_some_span(layout, finish.line)) return false;
    if (with_caret && !in_some_span(layout, caret.line)) return false;
  }
  display_range added;
  added.start = make_point(layout, start, false);
  added.finish = make_point(layout, finish, true);
  added.display_kind = range->display_kind;
  added.caret = make_point(layout, caret, false);
  // The position in the vector can differ from this index: if range 1 is refused, range 2 is
  // stored at position 1. The original number is kept to identify the range in its location.
  added.original_index = index;
  added.label = range->label;
  vec_push(layout->ranges, added);
  return true;
}

bool add_range_if_nearby(annotated_location *location, location_t loc, bool restrict_to_spans,
                         const source_range_label *label) {
  // Builds a throwaway layout to try the range against. Nothing is quoted with it, so its colour
  // state stays at none and destroying it prints nothing. The location changes only after
  // acceptance.
  source_layout layout;
  source_layout_init(&layout, global_diagnostic_engine, location, DK_ERROR);
  location_range range = {loc, SHOW_RANGE_WITHOUT_CARET, label};
  bool added = maybe_add_location_range(&layout, &range, 0, restrict_to_spans);
  source_layout_destroy(&layout);
  if (added) location->append_range(loc, SHOW_RANGE_WITHOUT_CARET, label);
  return added;
}

bool locations_compatible(location_t loc_a, location_t loc_b) {
  linemap_set *set = global_line_table;
  if (set) {
    // Ad hoc locations are resolved first so that the reserved test and the map lookups see plain
    // ones. Reserved locations match nothing but themselves.
    loc_a = linemap_resolve_adhoc(set, loc_a);
    loc_b = linemap_resolve_adhoc(set, loc_b);
  }
  if (loc_a < RESERVED_LOCATION_COUNT || loc_b < RESERVED_LOCATION_COUNT || !set)
    return loc_a == loc_b;
  return plain_locations_compatible(set, loc_a, loc_b);
}

// Points and colours.

bool layout_state_at_point(const source_layout *layout, int row, int column, int first, int last,
                           int column_kind, point_state *out) {
  // Ranges are tried in index order and the first one containing the point decides, so where
  // ranges overlap the lower index sets the colour. When the result is false, the output is left
  // untouched.
  bool bytes = column_kind == LAYOUT_BYTE_COLUMNS;
  for (uint32_t i = 0; i < vec_length(layout->ranges); ++i) {
    const display_range &range = (*layout->ranges)[i];
    if (range.display_kind == SHOW_LINES_WITHOUT_RANGE) continue;
    if (row < range.start.line || row > range.finish.line) continue;
    int start = bytes ? range.start.byte_column : range.start.display_column;
    int finish = bytes ? range.finish.byte_column : range.finish.display_column;
    // Columns limit just the first and last rows of a range. For one from 3:5 to 5:2, column 4 of
    // row 3 is outside, yet row 4 is inside at whatever column.
    if (row == range.start.line && column < start) continue;
    if (row == range.finish.line && column > finish) continue;
    int caret = bytes ? range.caret.byte_column : range.caret.display_column;
    // Tested before the check for blank columns, so a caret in leading or trailing blanks is still
    // drawn.
    if (range.display_kind == SHOW_RANGE_WITH_CARET && row == range.caret.line &&
        column == caret) {
      *out = point_state{static_cast<int>(i), true};
      return true;
    }
    // Ends the search instead of going on, so later ranges are not consulted for this point.
    if (column < first || column > last) return false;
    *out = point_state{static_cast<int>(i), false};
    return true;
  }
  return false;
}

void begin_state(source_layout *layout, int state) {
  // Neighbouring columns in the same state share one colour sequence, since repeating a state
  // writes nothing.
  if (state == layout->colour_state) return;
  if (state < COLOUR_STATE_FIXIT_DELETE)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "begin_state",
                        "a state is a range index or one of the three named negative states");
  pp_printer *pp = layout->printer;
  // The active colour is stopped before another starts, so attributes such as bold do not carry
  // over.
  if (layout->colour_state != COLOUR_STATE_NONE) layout_put_text(pp, layout->colour_stop);
  layout->colour_state = state;
  switch (state) {
    case COLOUR_STATE_NONE:
      return;
    case COLOUR_STATE_FIXIT_INSERT:
      layout_put_text(pp, layout->fixit_insert_colour);
      return;
    case COLOUR_STATE_FIXIT_DELETE:
      layout_put_text(pp, layout->fixit_delete_colour);
      return;
    case 0:
      layout_put_text(pp, layout->kind_colour);
      return;
    default:
      // State 1 takes range1, 2 takes range2, 3 takes range1 again. Negative states and 0 were
      // handled above, so the remainder is that of a positive number.
      layout_put_text(pp, state % 2 == 1 ? layout->range1_colour : layout->range2_colour);
      return;
  }
}

void colorizer_set_range(source_layout *layout, int range_index) {
  begin_state(layout, layout->is_path ? 0 : range_index);
}

// Quoting.

void show_source_locus(diagnostic_engine *engine, annotated_location *location,
                       diagnostic_kind kind) {
  location_t primary = location->location_at(0);
  if (primary < RESERVED_LOCATION_COUNT || !engine->show_caret) return;
  if (!engine->printer || !global_line_table) return;
  // A bare repeat of the location quoted last is skipped. Fix-its, a second range or a label would
  // show something new, so those are quoted again.
  if (primary == engine->last_quoted_location && location->fixit_count() == 0 &&
      location->range_count() == 1 && !location->range_at(0).label)
    return;
  engine->last_quoted_location = primary;

  // Quoted rows are laid out column by column: the printer must not wrap
  // them.
  pp_printer *printer = engine->printer;
  // Saved here and put back after the layout is destroyed, because destroying it can still write a
  // colour stop sequence.
  int wrap_cutoff = printer->wrap_cutoff;
  printer->wrap_cutoff = 0;
  source_layout layout;
  source_layout_init(&layout, engine, location, kind);
  if (engine->show_ruler) print_ruler(&layout);
  print_line_spans(&layout);
  source_layout_destroy(&layout);
  printer->wrap_cutoff = wrap_cutoff;
}
