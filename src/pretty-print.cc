// The pretty printer's buffer, prefix, line tracking and output.
//
// Every append goes to the buffer's current obstack and keeps
// `line_length` (bytes since the last newline) up to date; an append at the
// start of a line first writes the prefix according to the prefix rule.
// Word wrapping splits text at blanks and newlines and starts a new line
// before a word that does not fit in what is left of the line; a printer
// whose wrap cutoff is 0 or less never wraps.
#include "pretty-print.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic-color.h"
#include "invariant.h"
#include "support/char-class.h"

const char *const open_quote_text = "'";
const char *const close_quote_text = "'";
void *(*identifier_alloc_hook)(size_t size) = checked_malloc;
bool display_is_utf8 = false;

format_finisher::~format_finisher() {}

namespace {

bool is_wrapping(const pp_printer *pp) { return pp->wrap_cutoff > 0; }

bool line_is_full(const pp_printer *pp) {
  return pp->buffer->line_length >= pp->max_line_length;
}

// The line length at which lines of PP count as full: the wrap cutoff, or
// 32 more when the prefix goes on every line and leaves fewer than 32
// columns.
int derived_max_line_length(const pp_printer *pp) {
  int width = pp->wrap_cutoff;
  if (width <= 0 || pp->prefix_rule != PREFIX_EVERY_LINE) return width;
  long long prefix_length = pp->prefix ? static_cast<long long>(strlen(pp->prefix)) : 0;
  if (width - prefix_length < 32 && width <= INT32_MAX - 32) return width + 32;
  return width;
}

// Appends LENGTH bytes without prefix or wrapping.
void append_raw(pp_printer *pp, const char *text, size_t length) {
  pp_output_buffer *buffer = pp->buffer;
  obstack_grow(buffer->current, text, length);
  const void *newline = memrchr(text, '\n', length);
  if (newline)
    buffer->line_length = static_cast<int>(text + length - static_cast<const char *>(newline) - 1);
  else
    buffer->line_length += static_cast<int>(length);
}

void append_space(pp_printer *pp) {
  obstack_1grow(pp->buffer->current, ' ');
  ++pp->buffer->line_length;
}

// A space, or a newline when PP wraps and the line is full.
void space_or_newline(pp_printer *pp) {
  if (is_wrapping(pp) && line_is_full(pp))
    pp_end_line(pp);
  else
    append_space(pp);
}

void write_prefix(pp_printer *pp) {
  append_raw(pp, pp->prefix, strlen(pp->prefix));
  pp->prefix_emitted = true;
}

// Empties the current object; the line starts afresh.
void discard_current(pp_printer *pp) {
  obstack *current = pp->buffer->current;
  obstack_free(current, obstack_base(current));
  pp->buffer->line_length = 0;
}

}  // namespace

const char *get_end_url_string(diagnostic_url_format link_format) {
  switch (link_format) {
    case URL_FORMAT_NONE:
      return "";
    case URL_FORMAT_ST:
      return "\033]8;;\033\\";
    case URL_FORMAT_BEL:
      return "\033]8;;\a";
  }
  VORN_UNREACHABLE("a link format is none or what determine_url_format gives: ST or BEL");
}

// Construction and destruction.

static void pp_printer_init(pp_printer *pp, int width) {
  pp->buffer = static_cast<pp_output_buffer *>(checked_calloc(1, sizeof(pp_output_buffer)));
  pp_output_buffer_init(pp->buffer);
  pp->prefix = nullptr;
  pp->padding = 0;
  pp->max_line_length = width;
  pp->indent = 0;
  pp->prefix_rule = PREFIX_ONCE;
  pp->wrap_cutoff = width;
  pp->directive_decoder = nullptr;
  pp->finisher = nullptr;
  pp->prefix_emitted = false;
  pp->newline_pending = false;
  pp->translate_identifiers = true;
  pp->colour_on = false;
  pp->link_format = URL_FORMAT_NONE;
}

static void pp_printer_copy_init(pp_printer *pp, const pp_printer &source) {
  pp_printer_init(pp, 0);
  pp->padding = source.padding;
  pp->prefix_rule = source.prefix_rule;
  pp->directive_decoder = source.directive_decoder;
  pp->newline_pending = source.newline_pending;
  pp->translate_identifiers = source.translate_identifiers;
  pp->colour_on = source.colour_on;
  pp->link_format = source.link_format;
  pp->wrap_cutoff = source.max_line_length;
  pp->max_line_length = derived_max_line_length(pp);
  if (source.finisher) pp->finisher = source.finisher->clone();
}

static void pp_printer_destroy(pp_printer *pp) {
  delete pp->finisher;
  pp_output_buffer_release(pp->buffer);
  free(pp->buffer);
  free(pp->prefix);
}

pp_printer::pp_printer(int width) { pp_printer_init(this, width); }

pp_printer::pp_printer(const pp_printer &source) { pp_printer_copy_init(this, source); }

pp_printer::~pp_printer() { pp_printer_destroy(this); }

pp_printer *pp_printer::clone() const { return new pp_printer(*this); }

void pp_printer_delete(pp_printer *pp) { delete pp; }

pp_printer *pp_printer_clone(const pp_printer *pp) { return pp->clone(); }

void pp_output_buffer_init(pp_output_buffer *buffer) {
  obstack_begin(&buffer->formatted, 0);
  obstack_begin(&buffer->chunk_obstack, 0);
  buffer->current = &buffer->formatted;
  buffer->chunk_stack = nullptr;
  buffer->stream = stderr;
  buffer->line_length = 0;
  memset(buffer->digit_buffer, 0, sizeof buffer->digit_buffer);
  buffer->flush_on_flush = true;
}

void pp_output_buffer_release(pp_output_buffer *buffer) {
  obstack_free(&buffer->chunk_obstack, nullptr);
  obstack_free(&buffer->formatted, nullptr);
}

// Settings.

void pp_set_wrap_width(pp_printer *pp, int width) {
  pp->wrap_cutoff = width;
  pp->max_line_length = derived_max_line_length(pp);
}

void pp_replace_prefix(pp_printer *pp, char *text) {
  free(pp->prefix);
  pp->prefix = text;
  pp->max_line_length = derived_max_line_length(pp);
  pp->prefix_emitted = false;
  pp->indent = 0;
}

char *pp_release_prefix(pp_printer *pp) {
  char *prefix = pp->prefix;
  pp->prefix = nullptr;
  return prefix;
}

void pp_free_prefix(pp_printer *pp) {
  free(pp->prefix);
  pp->prefix = nullptr;
}

// Appending.

// Run at the start of every line: rule PREFIX_EVERY_LINE writes the prefix
// each time, PREFIX_ONCE writes it on the first line of a message (the
// continuation lines then get 3 more columns of indentation than the
// message began with) and indents the others; PREFIX_NEVER, like any value
// outside the enumeration, writes nothing.
void pp_put_prefix(pp_printer *pp) {
  if (!pp->prefix) return;
  switch (pp->prefix_rule) {
    case PREFIX_EVERY_LINE:
      write_prefix(pp);
      break;
    case PREFIX_ONCE:
      if (pp->prefix_emitted) {
        pp_indent(pp);
      } else {
        pp->indent += 3;
        write_prefix(pp);
      }
      break;
    case PREFIX_NEVER:
      break;
  }
}

void pp_put_char(pp_printer *pp, int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  // A line never breaks inside a UTF-8 sequence.
  if (is_wrapping(pp) && (byte & 0xC0) != 0x80 && line_is_full(pp)) {
    pp_end_line(pp);
    if (char_is_space(byte)) return;
  }
  obstack_1grow(pp->buffer->current, static_cast<char>(byte));
  ++pp->buffer->line_length;
}

void pp_append_text(pp_printer *pp, const char *begin, const char *end) {
  if (pp->buffer->line_length == 0) {
    pp_put_prefix(pp);
    if (is_wrapping(pp))
      while (begin != end && *begin == ' ') ++begin;
  }
  append_raw(pp, begin, static_cast<size_t>(end - begin));
}

// Words are runs of bytes other than blanks and newlines.  A word that does
// not fit in the rest of the line starts a new one (even when the line is
// empty); a blank after a word becomes one space, or the line end when the
// line is full.
void pp_append_wrapped_text(pp_printer *pp, const char *begin, const char *end) {
  if (!is_wrapping(pp)) {
    pp_append_text(pp, begin, end);
    return;
  }
  while (begin != end) {
    const char *word_end = begin;
    while (word_end != end && !char_is_blank(*word_end) && *word_end != '\n') ++word_end;
    if (word_end - begin >= pp_remaining_width(pp)) pp_end_line(pp);
    pp_append_text(pp, begin, word_end);
    begin = word_end;
    if (begin != end && char_is_blank(*begin)) {
      space_or_newline(pp);
      ++begin;
    }
    if (begin != end && *begin == '\n') {
      pp_end_line(pp);
      ++begin;
    }
  }
}

void pp_append_cstring(pp_printer *pp, const char *text) {
  pp_append_wrapped_text(pp, text, text + strlen(text));
}

void pp_append_escaped_text(pp_printer *pp, const char *text, ptrdiff_t length) {
  size_t size = length < 0 ? strlen(text) : static_cast<size_t>(length);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t kept = 0;  // start of the run of bytes kept as they are
  size_t i = 0;
  while (i < size) {
    if (char_is_print(bytes[i])) {
      ++i;
      continue;
    }
    if (bytes[i] >= 0x80) {
      uint32_t value;
      int sequence = decode_utf8_char(bytes + i, size - i, &value);
      if (sequence > 0) {
        i += static_cast<size_t>(sequence);
        continue;
      }
    }
    pp_append_wrapped_text(pp, text + kept, text + i);
    char escape[5];
    snprintf(escape, sizeof escape, "\\x%02x", bytes[i]);
    pp_append_wrapped_text(pp, escape, escape + 4);
    kept = ++i;
  }
  pp_append_wrapped_text(pp, text + kept, text + size);
}

void pp_indent(pp_printer *pp) {
  for (int i = 0; i < pp->indent; ++i) space_or_newline(pp);
}

void pp_maybe_space(pp_printer *pp) {
  if (pp->padding == 0) return;
  space_or_newline(pp);
  pp->padding = 0;
}

void pp_separate_with(pp_printer *pp, char c) {
  pp_put_char(pp, c);
  space_or_newline(pp);
}

void pp_end_line(pp_printer *pp) {
  obstack_1grow(pp->buffer->current, '\n');
  pp->newline_pending = false;
  pp->buffer->line_length = 0;
}

void pp_end_line_and_flush(pp_printer *pp) {
  pp_end_line(pp);
  pp_flush_output(pp);
  pp->newline_pending = false;
}

void pp_end_line_and_indent(pp_printer *pp, int n) {
  pp->indent += n;
  pp_end_line(pp);
  pp_indent(pp);
}

void pp_begin_quote(pp_printer *pp, bool colour_on) {
  pp_append_cstring(pp, open_quote_text);
  pp_append_cstring(pp, color_start_sequence(colour_on, "quote", 5));
}

void pp_end_quote(pp_printer *pp, bool colour_on) {
  pp_append_cstring(pp, color_stop_sequence(colour_on));
  pp_append_cstring(pp, close_quote_text);
}

void pp_begin_url(pp_printer *pp, const char *url) {
  switch (pp->link_format) {
    case URL_FORMAT_NONE:
      return;
    case URL_FORMAT_ST:
    case URL_FORMAT_BEL:
      pp_append_cstring(pp, "\033]8;;");
      pp_append_cstring(pp, url);
      pp_append_cstring(pp, pp->link_format == URL_FORMAT_ST ? "\033\\" : "\a");
      return;
  }
  VORN_UNREACHABLE("a link format is none or what determine_url_format gives: ST or BEL");
}

void pp_close_url(pp_printer *pp) { pp_append_cstring(pp, get_end_url_string(pp->link_format)); }

void pp_print_decimal_u16(pp_printer *pp, uint16_t value) {
  pp_print_decimal_64(pp, static_cast<int64_t>(value));
}

void pp_print_decimal_64(pp_printer *pp, int64_t value) {
  char *digits = pp->buffer->digit_buffer;
  int length = snprintf(digits, sizeof pp->buffer->digit_buffer, "%" PRId64, value);
  pp_append_wrapped_text(pp, digits, digits + length);
}

// Text access and output.

// The text stays NUL-terminated without the NUL becoming part of it, so
// that later appends continue the text.
const char *pp_finished_text(pp_printer *pp) {
  obstack *current = pp->buffer->current;
  obstack_1grow(current, '\0');
  --current->next_free;
  return obstack_base(current);
}

void pp_discard_output(pp_printer *pp) { discard_current(pp); }

const char *pp_last_text_position(pp_printer *pp) {
  obstack *current = pp->buffer->current;
  if (obstack_object_size(current) == 0) return nullptr;
  return obstack_next_free(current) - 1;
}

int pp_remaining_width(const pp_printer *pp) {
  return pp->max_line_length - pp->buffer->line_length;
}

void pp_write_text_out(pp_printer *pp) {
  obstack *current = pp->buffer->current;
  pp_finished_text(pp);
  fwrite(obstack_base(current), 1, obstack_object_size(current), pp->buffer->stream);
  discard_current(pp);
}

void pp_flush_output(pp_printer *pp) {
  pp->prefix_emitted = false;
  pp->indent = 0;
  if (pp->buffer->flush_on_flush) pp_flush_unconditionally(pp);
}

void pp_flush_unconditionally(pp_printer *pp) {
  pp->prefix_emitted = false;
  pp->indent = 0;
  pp_write_text_out(pp);
  fflush(pp->buffer->stream);
}

// Writes the current text to the stream through WRITE_BYTE(stream, byte),
// then empties it.
template <typename F>
static void write_current_text(pp_printer *pp, F write_byte) {
  obstack *current = pp->buffer->current;
  const char *text = obstack_base(current);
  size_t size = obstack_object_size(current);
  for (size_t i = 0; i < size; ++i) write_byte(pp->buffer->stream, text[i]);
  discard_current(pp);
}

// Graph labels: a newline ends a left-justified line ("\l") and is kept
// escaped; quotes and backslashes are escaped, and in record labels the
// bytes that delimit record fields as well.  A backslash that ends the text
// is doubled like any other, so it cannot escape the label's closing quote.
void pp_write_text_as_dot_label_to_stream(pp_printer *pp, bool for_record) {
  write_current_text(pp, [for_record](FILE *stream, char c) {
    switch (c) {
      case '\n':
        fputs("\\l\\\n", stream);
        return;
      case '"':
        fputc('\\', stream);
        break;
      case ' ':
      case '<':
      case '>':
      case '{':
      case '|':
      case '}':
        if (for_record) fputc('\\', stream);
        break;
      case '\\':
        fputc('\\', stream);
        break;
      default:
        break;
    }
    fputc(c, stream);
  });
}

void pp_write_label_escaped(pp_printer *pp) {
  write_current_text(pp, [](FILE *stream, char c) {
    switch (c) {
      case '"':
        fputs("&quot;", stream);
        return;
      case '&':
        fputs("&amp;", stream);
        return;
      case '<':
        fputs("&lt;", stream);
        return;
      case '>':
        fputs("&gt;", stream);
        return;
      default:
        fputc(c, stream);
        return;
    }
  });
}

// Text helpers.

const char *plural_choice(unsigned long n, const char *singular, const char *plural) {
  return n == 1 ? singular : plural;
}

char *blank_string_like(const char *text) {
  size_t length = strlen(text);
  char *blanks = static_cast<char *>(checked_malloc(length + 1));
  memset(blanks, ' ', length);
  blanks[length] = '\0';
  return blanks;
}
