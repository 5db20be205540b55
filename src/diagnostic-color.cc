// Colours and terminal hyperlinks of diagnostics.
//
// colour_table starts with the default SGR sequences and is rewritten in
// place by parse_colour_env.  VORN_COLORS is scanned once from left to
// right; an entry takes effect when its terminating ':' (or the end of the
// text) is reached, and the first malformed byte stops the scan while
// keeping every entry applied before it.  The automatic modes look at TERM
// and at whether standard error is a terminal; the hyperlink form further
// at VORN_URLS, TERM_URLS and COLORTERM.
#include "diagnostic-color.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "support/char-class.h"

#define SGR_START "\033["
#define SGR_END "m\033[K"
#define SGR_SEQ(params) SGR_START params SGR_END
#define COLOUR_ROW(name, params) \
  { name, SGR_SEQ(params), sizeof name - 1, 0 }

colour_entry colour_table[COLOUR_TABLE_ROWS + 1] = {
    COLOUR_ROW("error", "01;31"),
    COLOUR_ROW("warning", "01;35"),
    COLOUR_ROW("note", "01;36"),
    COLOUR_ROW("range1", "32"),
    COLOUR_ROW("range2", "34"),
    COLOUR_ROW("locus", "01"),
    COLOUR_ROW("quote", "01"),
    COLOUR_ROW("path", "01;36"),
    COLOUR_ROW("fixit-insert", "32"),
    COLOUR_ROW("fixit-delete", "31"),
    COLOUR_ROW("diff-filename", "01"),
    COLOUR_ROW("diff-hunk", "36"),
    COLOUR_ROW("diff-delete", "31"),
    COLOUR_ROW("diff-insert", "32"),
    COLOUR_ROW("type-diff", "01;32"),
    {nullptr, nullptr, 0, 0},
};

namespace {

const char COLOUR_STOP[] = SGR_SEQ("");

colour_entry *find_colour(const char *name, size_t length) {
  for (colour_entry *row = colour_table; row->name; ++row)
    if (row->name_length == length && memcmp(row->name, name, length) == 0) return row;
  return nullptr;
}

// Gives ROW the start sequence for the SGR parameters PARAMS (LENGTH bytes).
void set_colour_params(colour_entry *row, const char *params, size_t length) {
  size_t size = sizeof SGR_START - 1 + length + sizeof SGR_END;
  char *start = static_cast<char *>(checked_malloc(size));
  memcpy(start, SGR_START, sizeof SGR_START - 1);
  memcpy(start + sizeof SGR_START - 1, params, length);
  memcpy(start + sizeof SGR_START - 1 + length, SGR_END, sizeof SGR_END);
  if (row->owned) free(const_cast<char *>(row->start));
  row->start = start;
  row->owned = 1;
}

bool stderr_is_terminal(void) { return isatty(STDERR_FILENO) != 0; }

// TERM is set, is not "dumb", and standard error is a terminal.
bool terminal_can_show_escapes(void) {
  const char *term = getenv("TERM");
  return term && strcmp(term, "dumb") != 0 && stderr_is_terminal();
}

// A VORN_URLS or TERM_URLS value: "" and "no" mean none, "st" means ST.
diagnostic_url_format url_format_from_setting(const char *setting) {
  if (*setting == '\0' || strcmp(setting, "no") == 0) return URL_FORMAT_NONE;
  if (strcmp(setting, "st") == 0) return URL_FORMAT_ST;
  return URL_FORMAT_BEL;
}

diagnostic_url_format automatic_url_format(void) {
  if (!terminal_can_show_escapes()) return URL_FORMAT_NONE;
  const char *colorterm = getenv("COLORTERM");
  // These terminals are known to mishandle the sequences.
  if (colorterm && (strcmp(colorterm, "xfce4-terminal") == 0 ||
                    strcmp(colorterm, "gnome-terminal") == 0))
    return URL_FORMAT_NONE;
  const char *setting = getenv("VORN_URLS");
  if (!setting) {
    setting = getenv("TERM_URLS");
    if (!setting) {
      const char *term = getenv("TERM");
      if (!colorterm && (strcmp(term, "xterm") == 0 || strcmp(term, "linux") == 0))
        return URL_FORMAT_NONE;
      return URL_FORMAT_BEL;
    }
  }
  return url_format_from_setting(setting);
}

}  // namespace

const char *color_start_sequence(bool colour_on, const char *name, size_t length) {
  if (!colour_on) return "";
  const colour_entry *row = find_colour(name, length);
  return row ? row->start : "";
}

const char *color_stop_sequence(bool colour_on) { return colour_on ? COLOUR_STOP : ""; }

// entries: entry { ':' entry }
// entry:   NAME [ '=' PARAMS ]     NAME: bytes other than ':' and '='
//                                  PARAMS: digits and ';'
bool parse_colour_env(void) {
  const char *text = getenv("VORN_COLORS");
  if (!text) return true;
  if (*text == '\0') return false;
  const char *name = text;
  const char *equals = nullptr;
  for (const char *p = text;; ++p) {
    char c = *p;
    if (c == ':' || c == '\0') {
      if (equals) {
        colour_entry *row = find_colour(name, static_cast<size_t>(equals - name));
        if (row) set_colour_params(row, equals + 1, static_cast<size_t>(p - equals - 1));
      }
      if (c == '\0') break;
      name = p + 1;
      equals = nullptr;
    } else if (!equals) {
      if (c == '=') {
        if (p == name) break;  // an entry without a name
        equals = p;
      }
    } else if (!char_is_digit(c) && c != ';') {
      break;
    }
  }
  return true;
}

bool colorize_init(int mode) {
  switch (mode) {
    case DIAGNOSTICS_COLOR_NO:
      return false;
    case DIAGNOSTICS_COLOR_YES:
      return parse_colour_env();
    case DIAGNOSTICS_COLOR_AUTO:
      return terminal_can_show_escapes() && parse_colour_env();
    default:
      VORN_UNREACHABLE("the option's values and the engine's automatic mode are the three above");
  }
}

diagnostic_url_format determine_url_format(int mode) {
  switch (mode) {
    case DIAGNOSTICS_COLOR_NO:
      return URL_FORMAT_NONE;
    case DIAGNOSTICS_COLOR_AUTO:
      return automatic_url_format();
    case DIAGNOSTICS_COLOR_YES: {
      const char *setting = getenv("VORN_URLS");
      if (!setting) setting = getenv("TERM_URLS");
      return setting ? url_format_from_setting(setting) : URL_FORMAT_BEL;
    }
    default:
      VORN_UNREACHABLE("the option's values and the engine's automatic mode are the three above");
  }
}
