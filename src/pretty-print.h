// The pretty printer: every message of the system is turned into text here.
//
// A printer accumulates text in an obstack, tracks the column of the
// current output line, writes a prefix (a diagnostic's location and kind)
// in front of lines, wraps words at a cutoff column, and interprets the
// system's own format language in pp_format (not printf: %q quoting,
// %< %> quote pairs, colour and hyperlink escapes, positional "N$"
// arguments, conversions handed to a client decoder).  Text reaches the
// buffer's stream (standard error at construction) only when the printer
// is flushed.
//
// pp_format works in two phases and the caller runs the third:
//   1. split the format into literal texts and argument directives, kept
//      alternately in a pp_chunk_array on the chunk obstack;
//   2. convert the arguments, in argument order, replacing each directive
//      by its text, without prefix or wrapping;
//   3. pp_output_formatted_text appends the chunks in order, with the
//      prefix and wrapping rules, and pops the chunk array.
// Chunk arrays nest: a message may be formatted while another one's chunks
// are waiting for phase 3.
#ifndef VORN_PRETTY_PRINT_H
#define VORN_PRETTY_PRINT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diagnostic-color.h"
#include "libprep/line-map-annotated.h"
#include "libprep/line-map.h"
#include "support/alloc.h"
#include "support/obstack.h"

struct pp_printer;

enum : int {
  PP_MAX_ARGUMENTS = 30,  // argument directives of one format
  PP_MAX_CHUNKS = 60,     // literal and directive texts of one format
};

// When the prefix is written.
enum pp_prefix_rule : int {
  PREFIX_ONCE = 0,       // on the first line of a message; later lines indented
  PREFIX_NEVER = 1,
  PREFIX_EVERY_LINE = 2,
};

// The texts of one pp_format: even slots literal text, odd slots one
// argument directive each (after phase 2 its formatted text), ended by a
// null slot.
struct pp_chunk_array {
  pp_chunk_array *enclosing;  // the array pushed before this one
  const char *chunks[PP_MAX_CHUNKS + 1];
};

struct pp_output_buffer {
  obstack formatted;         // the message text being built
  obstack chunk_obstack;     // chunk arrays and formatted argument texts
  obstack *current;          // where appends go: `formatted` except in phase 2
  pp_chunk_array *chunk_stack;  // innermost pending chunk array, or null
  FILE *stream;
  int line_length;           // bytes on the current output line
  char digit_buffer[128];    // scratch for number formatting
  bool flush_on_flush;       // pp_flush_output writes only when set
};

// What pp_format reads.
struct format_call {
  const char *format;
  va_list *args;
  int saved_errno;  // for %m
  void **data;      // client data
  annotated_location *location;
};

// Sets range I of CALL's annotated location (I equal to the range count
// appends one); a call without an annotated location is an internal error.
void format_call_set_location(format_call *call, unsigned i, location_t location,
                              uint32_t display_kind);
// The location of range 0 for INDEX 0; 0 for any other index, and for a
// call without an annotated location.
location_t text_primary_location(const format_call *call, unsigned index);

// Optional hook of a printer, run at the end of every pp_format.
struct format_finisher {
  virtual ~format_finisher();
  virtual format_finisher *clone() const = 0;
  virtual void handle(pp_printer *pp) = 0;
};

// A client's handler of conversions the printer does not know.  CONVERSION
// points at the conversion character in the directive text; L_COUNT is the
// number of 'l' flags (0 to 2); WIDE, PLUS and HASH are the 'w', '+' and
// '#' flags.  The decoder appends its text to PP (or stores a text in
// *CHUNK), may clear *QUOTED to suppress the closing quote, and returns
// whether it handled the conversion.
typedef bool (*pp_directive_decoder)(pp_printer *pp, format_call *call, const char *conversion,
                                     int l_count, bool wide, bool plus, bool hash, bool *quoted,
                                     const char **chunk);

struct pp_printer {
  // A printer whose lines wrap at WIDTH (0 or less: never).
  explicit pp_printer(int width);
  // A printer with SOURCE's settings and a buffer of its own.
  pp_printer(const pp_printer &source);
  pp_printer &operator=(const pp_printer &) = delete;
  virtual ~pp_printer();
  virtual pp_printer *clone() const;

  pp_output_buffer *buffer;  // owned
  char *prefix;              // owned, or null
  int padding;               // non-zero: a space is due before the next item
  int max_line_length;       // column at which a line counts as full
  int indent;                // spaces after the prefix on continuation lines
  pp_prefix_rule prefix_rule;
  int wrap_cutoff;           // wrap column; 0 or less: no wrapping
  pp_directive_decoder directive_decoder;
  format_finisher *finisher;  // owned, or null
  bool prefix_emitted;        // the prefix was written for this message
  bool newline_pending;       // a newline is owed before the next message
  bool translate_identifiers;
  bool colour_on;
  diagnostic_url_format link_format;
};

void pp_printer_delete(pp_printer *pp);
pp_printer *pp_printer_clone(const pp_printer *pp);

void pp_output_buffer_init(pp_output_buffer *buffer);
void pp_output_buffer_release(pp_output_buffer *buffer);

// Settings.
void pp_set_wrap_width(pp_printer *pp, int width);
// Installs TEXT (owned from now on, may be null) as the prefix.
void pp_replace_prefix(pp_printer *pp, char *text);
// Returns the prefix, which the caller owns from now on, and forgets it.
char *pp_release_prefix(pp_printer *pp);
void pp_free_prefix(pp_printer *pp);

// Appending.
void pp_put_prefix(pp_printer *pp);
void pp_put_char(pp_printer *pp, int c);
void pp_append_text(pp_printer *pp, const char *begin, const char *end);
void pp_append_wrapped_text(pp_printer *pp, const char *begin, const char *end);
void pp_append_cstring(pp_printer *pp, const char *text);
// Appends LENGTH bytes of TEXT (-1: up to its NUL) with every byte that is
// neither printable nor part of a valid UTF-8 sequence written as "\xNN".
void pp_append_escaped_text(pp_printer *pp, const char *text, ptrdiff_t length);
void pp_indent(pp_printer *pp);
void pp_maybe_space(pp_printer *pp);
void pp_separate_with(pp_printer *pp, char c);
void pp_end_line(pp_printer *pp);
void pp_end_line_and_flush(pp_printer *pp);
void pp_end_line_and_indent(pp_printer *pp, int n);
void pp_begin_quote(pp_printer *pp, bool colour_on);
void pp_end_quote(pp_printer *pp, bool colour_on);
void pp_begin_url(pp_printer *pp, const char *url);
void pp_close_url(pp_printer *pp);
// The text that ends a hyperlink in LINK_FORMAT.
const char *get_end_url_string(diagnostic_url_format link_format);
void pp_print_decimal_u16(pp_printer *pp, uint16_t value);
void pp_print_decimal_64(pp_printer *pp, int64_t value);

// Formatting.
void pp_format(pp_printer *pp, format_call *call);
void pp_output_formatted_text(pp_printer *pp);
void pp_format_unwrapped(pp_printer *pp, format_call *call);
void pp_print_formatted(pp_printer *pp, const char *format, ...);
void pp_print_unwrapped(pp_printer *pp, const char *format, ...);

// Text access and output.
const char *pp_finished_text(pp_printer *pp);
void pp_discard_output(pp_printer *pp);
const char *pp_last_text_position(pp_printer *pp);
int pp_remaining_width(const pp_printer *pp);
void pp_write_text_out(pp_printer *pp);
void pp_flush_output(pp_printer *pp);
void pp_flush_unconditionally(pp_printer *pp);
void pp_write_text_as_dot_label_to_stream(pp_printer *pp, bool for_record);
void pp_write_label_escaped(pp_printer *pp);

// Text helpers.
//
// The length (1 to 6) of the UTF-8 sequence at BYTES (COUNT bytes
// available) and its code point in *VALUE; 0 and 0xFFFFFFFF for an invalid,
// overlong or surrogate sequence.
int decode_utf8_char(const unsigned char *bytes, size_t count, uint32_t *value);
// TEXT itself when it can be shown as it is, else a new string from
// identifier_alloc_hook with escapes for what cannot.
const char *identifier_display_text(const char *text);
const char *plural_choice(unsigned long n, const char *singular, const char *plural);
// A new string of as many spaces as TEXT has bytes.
char *blank_string_like(const char *text);

extern const char *const open_quote_text;
extern const char *const close_quote_text;
extern void *(*identifier_alloc_hook)(size_t size);
extern bool display_is_utf8;

#endif
