// Quoting of source lines under a diagnostic.
//
// show_source_locus prints the lines that a diagnostic's ranges and fix-it
// hints touch, each followed by an annotation row (a caret at each range's
// caret, '~' under the rest of its non-blank columns), optional labels
// hanging below it, and rows that show the fix-its (a '+' row above the line
// for a whole inserted line, dashes under replaced columns, the new text
// under them).  A source_layout is built once per quoted diagnostic: the
// ranges that lie in the primary file, the fix-its, the spans of lines to
// print (runs of lines no more than one line apart, two with line numbers),
// the width of the line-number gutter and the horizontal offset that keeps
// the caret on screen when lines are longer than the caret width.
//
// Every column here is a display column counted from 1 (a tab reaches the
// next tab stop, a wide character takes two columns) unless a byte column
// is named.  When the annotated location asks for escaping, characters that
// are not printable ASCII are printed as "<U+XXXX>" or as "<xx>" per byte,
// and take the width of that text.
#ifndef VORN_DIAGNOSTIC_SHOW_LOCUS_H
#define VORN_DIAGNOSTIC_SHOW_LOCUS_H

#include <cstdint>

#include "diagnostic-path.h"
#include "diagnostic.h"
#include "input.h"
#include "libprep/charset.h"
#include "libprep/line-map-annotated.h"
#include "vec.h"

// A label hanging below a range.  Labels belong to their clients; an
// annotated location only points at them.
class source_range_label {
 public:
  virtual ~source_range_label();
  // The text of range RANGE_INDEX of the annotated location, or a null text
  // for none.
  virtual owned_label_text get_text(unsigned range_index) const = 0;
};

// How wide each character shows, and how it is printed.
struct glyph_policy {
  column_width_policy widths;
  // Prints the character CHARACTER describes (never a tab).
  void (*print)(pp_printer *pp, const decoded_codepoint &character);
};

// The plain policy, or when ESCAPE_SOURCE is set the one of the engine's
// escape format.
glyph_policy make_policy(const diagnostic_engine *engine, bool escape_source);

// A point of a quoted line.
struct layout_point {
  int line;
  int byte_column;
  int display_column;
};

struct display_range {
  layout_point start;   // display column where its character begins
  layout_point finish;  // display column where its character ends
  uint32_t display_kind;  // a range_display_kind
  layout_point caret;     // display column where its character begins
  unsigned original_index;  // of the range in the annotated location
  const source_range_label *label;
};

struct line_span {
  uint32_t first_line;
  uint32_t last_line;
};

// Colour states: a range's index selects the kind's own colour (0), then
// "range1" and "range2" alternately; the fix-it colours are negative.
enum : int {
  COLOUR_STATE_NONE = -1,
  COLOUR_STATE_FIXIT_INSERT = -2,
  COLOUR_STATE_FIXIT_DELETE = -3
};

struct source_layout {
  diagnostic_engine *engine;
  pp_printer *printer;
  glyph_policy policy;
  location_t primary_location;
  expanded_source_location primary;
  int primary_caret_column;
  diagnostic_kind kind;
  int colour_state;
  const char *kind_colour;  // start sequences, "" when colour is off
  const char *range1_colour;
  const char *range2_colour;
  const char *fixit_insert_colour;
  const char *fixit_delete_colour;
  const char *colour_stop;
  bool colorize_source;
  bool show_labels;
  bool show_line_numbers;
  bool is_path;  // a path diagnostic draws every range in the path colour
  vec<display_range> *ranges;
  vec<const fixit_edit *> *fixits;
  vec<line_span> *spans;
  int linenum_width;
  int x_offset;  // display columns skipped at the left of every row
  bool escape_source;
};

// Quotes the source of LOCATION under a diagnostic of KIND.
void show_source_locus(diagnostic_engine *engine, annotated_location *location,
                       diagnostic_kind kind);

void source_layout_init(source_layout *layout, diagnostic_engine *engine,
                        annotated_location *location, diagnostic_kind kind);
// Frees the layout's vectors and ends a colour still active.
void source_layout_destroy(source_layout *layout);

// Adds RANGE (index INDEX of its annotated location) when it can be shown
// with the primary location; with RESTRICT_TO_SPANS its lines must already
// be quoted.
bool maybe_add_location_range(source_layout *layout, const location_range *range, unsigned index,
                              bool restrict_to_spans);
// Appends LOC as a range without caret to LOCATION when it lies on lines
// quoted for it (RESTRICT_TO_SPANS) or near enough.
bool add_range_if_nearby(annotated_location *location, location_t loc, bool restrict_to_spans,
                         const source_range_label *label);

// Whether LOC_A and LOC_B can be shown in one quotation.
bool locations_compatible(location_t loc_a, location_t loc_b);

enum layout_column_kind : int { LAYOUT_BYTE_COLUMNS = 0, LAYOUT_DISPLAY_COLUMNS = 1 };

struct point_state {
  int range_index;
  bool draw_caret;
};

// The first range (of a kind that is drawn) containing COLUMN of ROW; a
// point that is not a caret counts only between FIRST and LAST, the
// non-blank columns of the row.
bool layout_state_at_point(const source_layout *layout, int row, int column, int first, int last,
                           int column_kind, point_state *out);

void begin_state(source_layout *layout, int state);
void colorizer_set_range(source_layout *layout, int range_index);
// Blanks up to TARGET; a TARGET left of *COLUMN starts a new row first.
void move_to_column(source_layout *layout, int *column, int target, bool add_left_margin);

// Printing of a layout (diagnostic-show-locus-print.cc).

void print_ruler(source_layout *layout);
void print_line_spans(source_layout *layout);

// Shared helpers of the module.

// A quoted line: its bytes without the newline; null text when unreadable.
char_span layout_read_line(const source_layout *layout, int line);
// The display columns at which the character holding BYTE_COLUMN (from 1)
// of LINE begins and ends; columns past the line count one per byte.
struct column_pair {
  int first;
  int last;
};
column_pair display_columns_of_byte(const char_span &line, int byte_column,
                                    const column_width_policy &widths);
// LINE's length without trailing blanks, tabs and carriage returns.
size_t line_length_without_trailing_whitespace(const char_span &line);
// The display width of LENGTH bytes of TEXT.
int text_display_width(const char *text, size_t length, const column_width_policy &widths);
// Appends TEXT without prefix or wrapping.
void layout_put_text(pp_printer *pp, const char *text);

#endif
