// Quoting of source lines: printing a layout.
//
// Each span of lines is introduced by a heading (the location of its first
// interesting point, without line numbers) or a row of dots (with them);
// then each line of the span prints, in this order: a '+' row for every
// whole line a fix-it inserts above it, the source row, the annotation row
// (carets and underlines), the label rows, and the rows of the other
// fix-its.  Every row starts with the printer's prefix and, with line
// numbers, a gutter as wide as the largest line number.
//
// The fix-its of a line become corrections: the replaced columns and the
// new text.  A correction whose text starts at or before the end of the
// previous one is merged into it (with the source bytes between them), so
// that texts never overlap.  A replacement draws dashes under the replaced
// columns unless a range underlines exactly those already, and its text on
// the next row; an insertion draws its text where it goes.
//
// Labels hang below their range's caret.  They are placed from the right:
// a label that would run into the next label to its right drops one row
// lower, and a row of bars connects each label to its caret.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic-show-locus.h"
#include "input.h"
#include "sort.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

pp_printer *printer_of(source_layout *layout) { return layout->printer; }

void put_repeated(pp_printer *pp, char c, int count) {
  for (int i = 0; i < count; ++i) pp_put_char(pp, c);
}

// The prefix and, with line numbers, a blank gutter.
void start_row(source_layout *layout) {
  pp_printer *pp = printer_of(layout);
  pp_put_prefix(pp);
  if (layout->show_line_numbers) {
    put_repeated(pp, ' ', layout->linenum_width);
    layout_put_text(pp, " |");
  }
}

void end_row(source_layout *layout) {
  begin_state(layout, COLOUR_STATE_NONE);
  pp_end_line(printer_of(layout));
}

// Prints LENGTH bytes of TEXT with the layout's policy, a tab as blanks.
void print_with_policy(source_layout *layout, const char *text, size_t length) {
  pp_printer *pp = printer_of(layout);
  cpp_display_width_computation dw =
      make_display_width_computation(text, length, layout->policy.widths);
  while (dw.bytes_left > 0) {
    decoded_codepoint character;
    int width = next_codepoint_width(&dw, &character);
    if (character.valid && character.code_point == '\t')
      put_repeated(pp, ' ', width);
    else
      layout->policy.print(pp, character);
  }
}

struct fixit_lines {
  expanded_source_location start;
  expanded_source_location next;
};

fixit_lines expand_fixit(const fixit_edit *fixit) {
  return fixit_lines{expand_source_location(fixit->start()), expand_source_location(fixit->next())};
}

bool fixit_touches_line(const source_layout *layout, const fixit_edit *fixit, int row) {
  fixit_lines lines = expand_fixit(fixit);
  const char *file = layout->primary.file;
  return lines.start.file && file && strcmp(lines.start.file, file) == 0 &&
         lines.start.line <= row && row <= lines.next.line;
}

bool span_holds(const line_span &span, int line) {
  return line >= 1 && static_cast<uint32_t>(line) >= span.first_line &&
         static_cast<uint32_t>(line) <= span.last_line;
}

// The location a span's heading names: the primary location when it lies
// in the span, else the start of the first range or fix-it that does.
expanded_source_location span_heading_location(const source_layout *layout,
                                               const line_span &span) {
  if (span_holds(span, layout->primary.line)) return layout->primary;
  for (const display_range &range : *layout->ranges)
    if (span_holds(span, range.start.line))
      return expanded_source_location{layout->primary.file, range.start.line,
                                      range.start.byte_column, nullptr, false};
  for (uint32_t i = 0; i < vec_length(layout->fixits); ++i) {
    expanded_source_location start = expand_source_location((*layout->fixits)[i]->start());
    if (span_holds(span, start.line))
      return expanded_source_location{layout->primary.file, start.line, start.column, nullptr,
                                      false};
  }
  VORN_UNREACHABLE_AT(__FILE__, __LINE__, "get_expanded_location",
                      "each span holds the start line of a line, range or fix-it it was made from");
}

void print_gap_in_line_numbering(source_layout *layout) {
  if (!layout->show_line_numbers)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "print_gap_in_line_numbering",
                        "print_line_spans calls it only when line numbers are shown");
  pp_printer *pp = printer_of(layout);
  pp_put_prefix(pp);
  put_repeated(pp, '.', layout->linenum_width + 1);
  pp_end_line(pp);
}

// Rows of fix-its that insert whole lines above ROW.
void print_leading_fixits(source_layout *layout, int row) {
  pp_printer *pp = printer_of(layout);
  for (uint32_t i = 0; i < vec_length(layout->fixits); ++i) {
    const fixit_edit *fixit = (*layout->fixits)[i];
    if (!fixit->has_trailing_newline() || !fixit_touches_line(layout, fixit, row)) continue;
    if (!fixit->is_insertion())
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "print_leading_fixits",
                          "a fix-it text that ends in a newline is accepted only as an insertion");
    begin_state(layout, COLOUR_STATE_NONE);
    pp_put_prefix(pp);
    if (layout->show_line_numbers) {
      int width = layout->linenum_width;
      if (width < 4) {
        put_repeated(pp, '+', width);
      } else {
        put_repeated(pp, ' ', width - 3);
        layout_put_text(pp, "+++");
      }
      layout_put_text(pp, " |");
    }
    pp_put_char(pp, '+');
    begin_state(layout, COLOUR_STATE_FIXIT_INSERT);
    print_with_policy(layout, fixit->text(), fixit->length() - 1);
    end_row(layout);
  }
}

// The non-blank display columns of a printed source row.
struct nonblank_columns {
  int first;
  int last;
};

nonblank_columns print_source_row(source_layout *layout, int row, const char_span &line) {
  pp_printer *pp = printer_of(layout);
  begin_state(layout, COLOUR_STATE_NONE);
  pp_put_prefix(pp);
  if (layout->show_line_numbers) {
    char number[32];
    snprintf(number, sizeof number, "%*i | ", layout->linenum_width, row);
    layout_put_text(pp, number);
  } else {
    pp_put_char(pp, ' ');
  }
  size_t length = line_length_without_trailing_whitespace(line);
  cpp_display_width_computation dw =
      make_display_width_computation(line.text, length, layout->policy.widths);
  // A wide character cut by the offset shows as blanks.
  int skipped = skip_display_columns(&dw, layout->x_offset);
  put_repeated(pp, ' ', skipped - layout->x_offset);

  nonblank_columns columns = {INT_MAX, 0};
  while (dw.bytes_left > 0) {
    int start_column = dw.display_columns + 1;
    int byte_column = static_cast<int>(dw.next - dw.start) + 1;
    if (layout->colorize_source) {
      point_state state;
      if (layout_state_at_point(layout, row, byte_column, INT_MIN, INT_MAX, LAYOUT_BYTE_COLUMNS,
                                &state))
        colorizer_set_range(layout, state.range_index);
      else
        begin_state(layout, COLOUR_STATE_NONE);
    }
    decoded_codepoint character;
    int width = next_codepoint_width(&dw, &character);
    bool blank = character.valid && character.code_point < 0x80 &&
                 char_is_blank(static_cast<unsigned char>(character.code_point));
    if (character.valid && character.code_point == '\t')
      put_repeated(pp, ' ', width);
    else
      layout->policy.print(pp, character);
    if (!blank) {
      if (columns.first == INT_MAX) columns.first = start_column;
      columns.last = dw.display_columns;
    }
  }
  end_row(layout);
  return columns;
}

bool should_print_annotation_row(const source_layout *layout, int row) {
  for (const display_range &range : *layout->ranges) {
    if (range.display_kind == SHOW_LINES_WITHOUT_RANGE) return false;
    if (range.start.line <= row && row <= range.finish.line) return true;
  }
  return false;
}

char caret_char(const source_layout *layout, int range_index) {
  return range_index < 3 ? layout->engine->caret_chars[range_index] : '^';
}

void print_annotation_row(source_layout *layout, int row, nonblank_columns columns) {
  int end = layout->primary_caret_column + 1;
  for (const display_range &range : *layout->ranges) {
    if (range.start.line > row) continue;
    if (range.finish.line == row)
      end = std::max(end, range.finish.display_column + 1);
    else if (range.finish.line > row)
      end = std::max(end, columns.last + 1);
  }
  pp_printer *pp = printer_of(layout);
  start_row(layout);
  pp_put_char(pp, ' ');
  for (int column = layout->x_offset + 1; column < end; ++column) {
    point_state state;
    if (layout_state_at_point(layout, row, column, columns.first, columns.last,
                              LAYOUT_DISPLAY_COLUMNS, &state)) {
      colorizer_set_range(layout, state.range_index);
      pp_put_char(pp, state.draw_caret ? caret_char(layout, state.range_index) : '~');
    } else {
      begin_state(layout, COLOUR_STATE_NONE);
      pp_put_char(pp, ' ');
    }
  }
  end_row(layout);
}

// Labels.

struct label_row_entry {
  int range_index;
  int column;
  const char *text;
  bool owned;
  int width;
  int row;
  bool has_bar;
};

int compare_labels(const void *a, const void *b) {
  const auto *x = static_cast<const label_row_entry *>(a);
  const auto *y = static_cast<const label_row_entry *>(b);
  if (x->column != y->column) return x->column < y->column ? -1 : 1;
  // At one column the later range comes first.
  if (x->range_index != y->range_index) return x->range_index > y->range_index ? -1 : 1;
  return 0;
}

vec<label_row_entry> *collect_labels(source_layout *layout, int row) {
  vec<label_row_entry> *labels = nullptr;
  for (uint32_t i = 0; i < vec_length(layout->ranges); ++i) {
    const display_range &range = (*layout->ranges)[i];
    if (range.caret.line != row || range.caret.display_column <= layout->x_offset) continue;
    if (!range.label) continue;
    owned_label_text text = range.label->get_text(range.original_index);
    if (!text.text()) continue;
    bool owned = text.owned();
    const char *chars = owned ? checked_strdup(text.text()) : text.text();
    int width = text_display_width(chars, strlen(chars), layout->policy.widths);
    vec_push(labels, label_row_entry{static_cast<int>(i), range.caret.display_column, chars,
                                     owned, width, 0, true});
  }
  return labels;
}

// Rows from the rightmost label leftwards; returns the lowest row.
int assign_label_rows(vec<label_row_entry> *labels) {
  int row = 1;
  int next_column = INT_MAX;
  for (uint32_t i = labels->count; i-- > 0;) {
    label_row_entry &label = (*labels)[i];
    if (next_column != INT_MAX) {
      if (static_cast<long long>(label.column) + label.width >= next_column) ++row;
      if (label.column == next_column) label.has_bar = false;
    }
    label.row = row;
    next_column = label.column;
  }
  return row;
}

// Blanks up to COLUMN of a label row; *NEXT is the next column to print.
void move_to_label_column(source_layout *layout, int *next, int column) {
  if (column < *next)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "print_any_labels",
                        "labels go left to right; one that would reach the next went down a row");
  for (; *next < column; ++*next) pp_put_char(printer_of(layout), ' ');
}

void print_any_labels(source_layout *layout, int row) {
  vec<label_row_entry> *labels = collect_labels(layout, row);
  if (!labels) return;
  stable_sort_array(labels->address(), labels->count, sizeof(label_row_entry), compare_labels);
  int lowest = assign_label_rows(labels);
  pp_printer *pp = printer_of(layout);
  for (int label_row = 0; label_row <= lowest; ++label_row) {
    start_row(layout);
    pp_put_char(pp, ' ');
    int next = layout->x_offset + 1;
    for (const label_row_entry &label : *labels) {
      if (label.row < label_row) break;
      if (label.row == label_row) {
        move_to_label_column(layout, &next, label.column);
        if (layout->is_path)
          begin_state(layout, COLOUR_STATE_NONE);
        else
          colorizer_set_range(layout, label.range_index);
        layout_put_text(pp, label.text);
        next += label.width;
      } else if (label.has_bar) {
        move_to_label_column(layout, &next, label.column);
        colorizer_set_range(layout, label.range_index);
        pp_put_char(pp, '|');
        ++next;
      }
    }
    end_row(layout);
  }
  for (const label_row_entry &label : *labels)
    if (label.owned) free(const_cast<char *>(label.text));
  vec_release(labels);
}

// Fix-it rows.

struct corrected_line {
  int first_byte;  // replaced bytes; LAST_BYTE below FIRST_BYTE for none
  int last_byte;
  int first_display;  // replaced display columns
  int last_display;
  int text_start;  // display columns of the new text
  int text_end;
  char *text;  // owned
  size_t length;
  size_t capacity;
  glyph_policy policy;
  int text_width;
};

void set_correction_text(corrected_line *c, const char *text, size_t length) {
  if (length + 1 > c->capacity) {
    c->capacity = 2 * (length + 1);
    c->text = static_cast<char *>(checked_realloc(c->text, c->capacity));
  }
  memcpy(c->text, text, length);
  c->text[length] = '\0';
  c->length = length;
  c->text_width = text_display_width(c->text, length, c->policy.widths);
  c->text_end = std::max(c->text_start + c->text_width - 1, c->last_display);
}

corrected_line make_correction(const source_layout *layout, const char_span &line,
                               const fixit_edit *fixit) {
  fixit_lines lines = expand_fixit(fixit);
  int first_byte = lines.start.column;
  int next_byte = lines.next.column;
  if (next_byte < first_byte)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "column_range",
                        "a fix-it's next column is never before its start on their one line");
  const column_width_policy &widths = layout->policy.widths;
  column_pair first = display_columns_of_byte(line, first_byte, widths);
  int last_display = next_byte == first_byte
                         ? first.first - 1
                         : display_columns_of_byte(line, next_byte - 1, widths).last;
  corrected_line c = {first_byte, next_byte - 1, first.first, last_display, first.first, 0,
                      nullptr, 0, 0, layout->policy, 0};
  set_correction_text(&c, fixit->text(), fixit->length());
  return c;
}

// Merges THIS into PREVIOUS: the source bytes between them join the texts.
void add_hint(corrected_line *previous, corrected_line *next, const char_span &line) {
  if (!line)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "add_hint",
                        "print_line passes only a line it could read");
  int gap_start = previous->last_byte + 1;  // byte columns, from 1
  int gap_end = std::max(gap_start, next->first_byte);
  size_t gap = static_cast<size_t>(gap_end - gap_start);
  size_t available = static_cast<size_t>(gap_start - 1) < line.length
                         ? line.length - static_cast<size_t>(gap_start - 1)
                         : 0;
  gap = std::min(gap, available);
  size_t length = previous->length + gap + next->length;
  char *merged = static_cast<char *>(checked_malloc(length + 1));
  memcpy(merged, previous->text, previous->length);
  if (gap) memcpy(merged + previous->length, line.text + gap_start - 1, gap);
  memcpy(merged + previous->length + gap, next->text, next->length);
  previous->last_byte = std::max(previous->last_byte, next->last_byte);
  previous->last_display = std::max(previous->last_display, next->last_display);
  set_correction_text(previous, merged, length);
  free(merged);
  free(next->text);
}

vec<corrected_line> *collect_corrections(source_layout *layout, int row, const char_span &line) {
  vec<corrected_line> *corrections = nullptr;
  for (uint32_t i = 0; i < vec_length(layout->fixits); ++i) {
    const fixit_edit *fixit = (*layout->fixits)[i];
    if (fixit->has_trailing_newline() || !fixit_touches_line(layout, fixit, row)) continue;
    corrected_line c = make_correction(layout, line, fixit);
    if (vec_length(corrections) > 0 && vec_last(corrections).text_end >= c.text_start)
      add_hint(&vec_last(corrections), &c, line);
    else
      vec_push(corrections, c);
  }
  return corrections;
}

// Whether a range of ROW underlines exactly the display columns FIRST to
// LAST.
bool range_underlines_exactly(const source_layout *layout, int row, int first, int last) {
  for (const display_range &range : *layout->ranges)
    if (range.display_kind != SHOW_LINES_WITHOUT_RANGE && range.start.line == row &&
        range.finish.line == row && range.start.display_column == first &&
        range.finish.display_column == last)
      return true;
  return false;
}

void print_new_text(source_layout *layout, int *column, const corrected_line &c) {
  move_to_column(layout, column, c.text_start, true);
  begin_state(layout, COLOUR_STATE_FIXIT_INSERT);
  print_with_policy(layout, c.text, c.length);
  begin_state(layout, COLOUR_STATE_NONE);
  *column += c.text_width;
}

void print_trailing_fixits(source_layout *layout, int row, const char_span &line) {
  vec<corrected_line> *corrections = collect_corrections(layout, row, line);
  if (!corrections) return;
  pp_printer *pp = printer_of(layout);
  start_row(layout);
  int column = layout->x_offset;
  for (const corrected_line &c : *corrections) {
    if (c.last_byte < c.first_byte) {
      print_new_text(layout, &column, c);
      continue;
    }
    if (c.length == 0 || !range_underlines_exactly(layout, row, c.first_display, c.last_display)) {
      move_to_column(layout, &column, c.first_display, true);
      begin_state(layout, COLOUR_STATE_FIXIT_DELETE);
      for (; column <= c.last_display; ++column) pp_put_char(pp, '-');
      begin_state(layout, COLOUR_STATE_NONE);
    }
    if (c.length > 0) print_new_text(layout, &column, c);
  }
  if (column > 0) end_row(layout);
  for (const corrected_line &c : *corrections) free(c.text);
  vec_release(corrections);
}

void print_line(source_layout *layout, int row) {
  char_span line = layout_read_line(layout, row);
  if (!line) return;
  print_leading_fixits(layout, row);
  nonblank_columns columns = print_source_row(layout, row, line);
  if (should_print_annotation_row(layout, row)) print_annotation_row(layout, row, columns);
  if (layout->show_labels) print_any_labels(layout, row);
  print_trailing_fixits(layout, row, line);
}

// The widest quoted line, or the primary caret when it lies further right.
int widest_quoted_column(const source_layout *layout) {
  int widest = layout->primary_caret_column;
  for (const line_span &span : *layout->spans)
    for (uint32_t row = span.first_line; row <= span.last_line && row <= INT_MAX; ++row) {
      char_span line = layout_read_line(layout, static_cast<int>(row));
      if (!line) continue;
      widest = std::max(widest, text_display_width(line.text,
                                                    line_length_without_trailing_whitespace(line),
                                                    layout->policy.widths));
    }
  return widest;
}

enum ruler_digit { RULER_HUNDREDS, RULER_TENS, RULER_UNITS };

void print_ruler_row(source_layout *layout, long long end, ruler_digit digit) {
  pp_printer *pp = printer_of(layout);
  start_row(layout);
  pp_put_char(pp, ' ');
  for (long long k = layout->x_offset + 1; k <= end; ++k) {
    if (digit == RULER_UNITS)
      pp_put_char(pp, static_cast<int>('0' + k % 10));
    else if (k % 10 != 0)
      pp_put_char(pp, ' ');
    else
      pp_put_char(pp, static_cast<int>('0' + (digit == RULER_HUNDREDS ? k / 100 : k / 10) % 10));
  }
  pp_end_line(pp);
}

}  // namespace

void move_to_column(source_layout *layout, int *column, int target, bool add_left_margin) {
  pp_printer *pp = printer_of(layout);
  if (target < *column) {
    end_row(layout);
    if (add_left_margin) start_row(layout);
    *column = layout->x_offset;
  }
  for (; *column < target; ++*column) pp_put_char(pp, ' ');
}

// The ruler reaches as far as the caret width allows, but no further than
// the quoted lines: an unlimited caret width would otherwise ask for about
// 2^31 columns.
void print_ruler(source_layout *layout) {
  long long end = static_cast<long long>(layout->engine->caret_width) + layout->x_offset;
  end = std::min(end, static_cast<long long>(widest_quoted_column(layout)));
  if (end >= 100) print_ruler_row(layout, end, RULER_HUNDREDS);
  print_ruler_row(layout, end, RULER_TENS);
  print_ruler_row(layout, end, RULER_UNITS);
}

void print_line_spans(source_layout *layout) {
  for (uint32_t i = 0; i < vec_length(layout->spans); ++i) {
    const line_span span = (*layout->spans)[i];
    if (layout->show_line_numbers) {
      if (i > 0) print_gap_in_line_numbering(layout);
    } else if (i > 0 || static_cast<long long>(span.last_line) < layout->primary.line) {
      if (layout->engine->start_span)
        layout->engine->start_span(layout->engine, span_heading_location(layout, span));
    }
    for (uint32_t row = span.first_line; row <= span.last_line && row <= INT_MAX; ++row)
      print_line(layout, static_cast<int>(row));
  }
}
