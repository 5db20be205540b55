// Colours and terminal hyperlinks of diagnostics.
//
// A diagnostic is coloured by wrapping parts of its text in SGR escape
// sequences looked up by colour name ("error", "quote", "locus", ...) in
// `colour_table`.  The user may replace sequences through VORN_COLORS, a
// ':'-separated list of NAME=PARAMS entries.  Whether to colour at all, and
// which hyperlink form to use, is decided from the requested mode, the
// terminal (standard error) and the environment.
#ifndef VORN_DIAGNOSTIC_COLOR_H
#define VORN_DIAGNOSTIC_COLOR_H

#include <cstddef>
#include <cstdint>

// The mode asked for by -fdiagnostics-color= and -fdiagnostics-urls=.
enum diagnostic_color_mode : int {
  DIAGNOSTICS_COLOR_NO = 0,
  DIAGNOSTICS_COLOR_YES = 1,
  DIAGNOSTICS_COLOR_AUTO = 2,
};

// How hyperlinks are written: not at all, or as OSC 8 sequences ended by
// ST (ESC backslash) or by BEL.
enum diagnostic_url_format : int {
  URL_FORMAT_NONE = 0,
  URL_FORMAT_ST = 1,
  URL_FORMAT_BEL = 2,
};

// One named colour.  OWNED marks a start sequence allocated from the
// environment, freed when it is replaced.
struct colour_entry {
  const char *name;   // null in the terminating row
  const char *start;  // SGR sequence that starts the colour
  uint8_t name_length;
  uint8_t owned;
};

enum : size_t { COLOUR_TABLE_ROWS = 15 };

// The named colours, followed by a row whose name is null.
extern colour_entry colour_table[COLOUR_TABLE_ROWS + 1];

// The start sequence of the colour NAME (LENGTH bytes) when COLOUR_ON is
// set; the empty string when it is clear or no colour has that name.
const char *color_start_sequence(bool colour_on, const char *name, size_t length);
// The sequence that ends any colour when COLOUR_ON is set, else "".
const char *color_stop_sequence(bool colour_on);

// Whether diagnostics are coloured in MODE (a diagnostic_color_mode).
bool colorize_init(int mode);
// Applies VORN_COLORS to colour_table; returns whether colouring stays on.
bool parse_colour_env(void);
// The hyperlink form for MODE.
diagnostic_url_format determine_url_format(int mode);

#endif
