// The printer's format language: pp_format and its callers.
//
// Phase 1 scans the format once.  Literal text, including the texts of the
// literal directives (%% %< %> %' %R %m %}), grows in the chunk obstack
// until an argument directive ends it; the directive's flags, conversion
// and precision are copied into the next chunk, and a table maps each
// argument number (sequential, or "N$" positional, never both) to the chunk
// that consumes it.  Phase 2 walks that table in argument order, so the
// variable arguments are read in order even when the directives that use
// them are not, and replaces each directive chunk by its formatted text.
// Every misuse of the language is a broken invariant of the caller and
// ends in internal_abort.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "diagnostic-color.h"
#include "invariant.h"
#include "pretty-print.h"
#include "support/char-class.h"

namespace {

enum numbering_mode { NUMBERING_UNDECIDED, NUMBERING_SEQUENTIAL, NUMBERING_POSITIONAL };

// Phase 1 state.
struct format_splitter {
  pp_printer *pp;
  const format_call *call;
  obstack *ob;  // the chunk obstack
  pp_chunk_array *array;
  int *argument_chunk;  // per argument index: its chunk slot, or -1
  const char *p;        // next byte of the format
  numbering_mode numbering;
  int next_sequential;
};

// The prefix rule and wrap cutoff, saved while they are suspended.
struct wrapping_state {
  pp_prefix_rule prefix_rule;
  int wrap_cutoff;
};

// Turns off the prefix and wrapping of PP; returns what they were.
wrapping_state suspend_wrapping(pp_printer *pp) {
  wrapping_state saved{pp->prefix_rule, pp->wrap_cutoff};
  pp->prefix_rule = PREFIX_NEVER;
  pp->wrap_cutoff = 0;
  return saved;
}

void restore_wrapping(pp_printer *pp, wrapping_state saved) {
  pp->prefix_rule = saved.prefix_rule;
  pp->wrap_cutoff = saved.wrap_cutoff;
}

struct directive_flags {
  bool quote, plus, hash, wide;
  int l_count;
};

const char *colour_start(const pp_printer *pp, const char *name) {
  return color_start_sequence(pp->colour_on, name, strlen(name));
}

void grow_cstring(obstack *ob, const char *text) { obstack_grow(ob, text, strlen(text)); }

// NUL-terminates and finishes the object being built in OB.
const char *finish_text(obstack *ob) {
  obstack_1grow(ob, '\0');
  return static_cast<const char *>(obstack_finish(ob));
}

// A decimal number at *P, saturating at INT_MAX; *P moves past it.
int take_decimal(const char **p) {
  int n = 0;
  for (; char_is_digit(**p); ++*p) {
    int digit = **p - '0';
    n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
  }
  return n;
}

void store_chunk(format_splitter *s, int slot, const char *text) {
  VORN_ASSERT(slot < PP_MAX_CHUNKS, "the system's formats have fewer directives than it holds");
  s->array->chunks[slot] = text;
}

void use_numbering(format_splitter *s, numbering_mode mode) {
  VORN_ASSERT(s->numbering == NUMBERING_UNDECIDED || s->numbering == mode,
              "the system's formats never mix positional and sequential arguments");
  s->numbering = mode;
}

void record_argument(format_splitter *s, int index, int slot) {
  VORN_ASSERT(index >= 0 && index < PP_MAX_ARGUMENTS,
              "the system's formats number their arguments from 1 to at most 30");
  VORN_ASSERT(s->argument_chunk[index] < 0, "the system's formats use each argument once");
  s->argument_chunk[index] = slot;
}

// Appends the text of a literal directive whose letter is C; false when C
// starts an argument directive.
bool append_literal_directive(format_splitter *s, char c) {
  obstack *ob = s->ob;
  switch (c) {
    case '%':
      obstack_1grow(ob, '%');
      return true;
    case '<':
      grow_cstring(ob, open_quote_text);
      grow_cstring(ob, colour_start(s->pp, "quote"));
      return true;
    case '>':
      grow_cstring(ob, color_stop_sequence(s->pp->colour_on));
      grow_cstring(ob, close_quote_text);
      return true;
    case '\'':
      grow_cstring(ob, close_quote_text);
      return true;
    case 'R':
      grow_cstring(ob, color_stop_sequence(s->pp->colour_on));
      return true;
    case 'm':
      grow_cstring(ob, error_text(s->call->saved_errno));
      return true;
    case '}':
      grow_cstring(ob, get_end_url_string(s->pp->link_format));
      return true;
    default:
      return false;
  }
}

// argument-number: [ digits '$' ]
// Digits are a positional argument number from 1; without them the
// argument is the next sequential one.  Returns the 0-based index.
int take_argument_index(format_splitter *s) {
  if (!char_is_digit(*s->p)) {
    use_numbering(s, NUMBERING_SEQUENTIAL);
    return s->next_sequential++;
  }
  int number = take_decimal(&s->p);
  VORN_ASSERT(*s->p == '$', "the language has no field widths, so digits here number an argument");
  ++s->p;
  use_numbering(s, NUMBERING_POSITIONAL);
  return number - 1;
}

// precision: digits 's' | '*' [ digits '$' ] 's'
// A '*' precision is the argument just before the string: in positional
// form it must name the argument whose number is the string's index.
void copy_precision(format_splitter *s, int index, int slot) {
  if (char_is_digit(*s->p)) {
    while (char_is_digit(*s->p)) obstack_1grow(s->ob, *s->p++);
  } else if (*s->p == '*') {
    obstack_1grow(s->ob, *s->p++);
    if (s->numbering == NUMBERING_POSITIONAL) {
      VORN_ASSERT(char_is_digit(*s->p), "the system's positional formats number a '*' precision");
      int number = take_decimal(&s->p);
      VORN_ASSERT(*s->p == '$' && number == index,
                  "the system's formats take a '*' precision from the argument before the string");
      ++s->p;
      record_argument(s, number - 1, slot);
    } else {
      record_argument(s, s->next_sequential++, slot);
    }
  } else {
    VORN_UNREACHABLE("the system's formats write a precision as digits or '*'");
  }
  VORN_ASSERT(*s->p == 's', "the system's formats give a precision to strings only");
  obstack_1grow(s->ob, *s->p++);
}

bool is_flag(char c) { return c == 'q' || c == 'w' || c == 'l' || c == '+' || c == '#'; }

// directive: argument-number flags conversion [ precision ]
// The directive text kept in SLOT is the flags, the conversion and the
// precision.
void copy_argument_directive(format_splitter *s, int slot) {
  int index = take_argument_index(s);
  record_argument(s, index, slot);
  while (is_flag(*s->p)) obstack_1grow(s->ob, *s->p++);
  char conversion = *s->p;
  VORN_ASSERT(conversion != '\0', "the system's formats end no directive before its conversion");
  obstack_1grow(s->ob, conversion);
  ++s->p;
  if (conversion == '.') copy_precision(s, index, slot);
  store_chunk(s, slot, finish_text(s->ob));
}

// Phase 1: literal texts go to the even chunk slots, argument directives
// to the odd ones; the array ends with a null slot.
void split_format(format_splitter *s) {
  int chunk = 0;
  for (;;) {
    const char *text_end = strchrnul(s->p, '%');
    obstack_grow(s->ob, s->p, static_cast<size_t>(text_end - s->p));
    s->p = text_end;
    if (*s->p == '\0') {
      store_chunk(s, chunk, finish_text(s->ob));
      s->array->chunks[chunk + 1] = nullptr;
      return;
    }
    char c = *++s->p;
    VORN_ASSERT(c != '\0', "the system's formats never end in a lone '%'");
    if (append_literal_directive(s, c)) {
      ++s->p;
      continue;
    }
    store_chunk(s, chunk, finish_text(s->ob));
    copy_argument_directive(s, chunk + 1);
    if (*s->p == '\0') {
      s->array->chunks[chunk + 2] = nullptr;
      return;
    }
    chunk += 2;
  }
}

// The arguments used must be numbered 1 to N without a gap: an argument
// nothing consumes would leave the later ones unread.
void check_arguments_contiguous(const int *argument_chunk) {
  int used = 0;
  for (int i = 0; i < PP_MAX_ARGUMENTS; ++i)
    if (argument_chunk[i] >= 0) ++used;
  for (int i = 0; i < used; ++i)
    VORN_ASSERT(argument_chunk[i] >= 0, "the system's formats use every argument up to the last");
}

// flags: any of 'q' '+' '#' 'w' once each, 'l' at most twice, not 'l'
// with 'w'.  Returns the conversion that follows them.
const char *parse_directive_flags(const char *text, directive_flags *flags) {
  static const char ONCE_FLAGS[] = "q+#w";
  *flags = directive_flags{};
  bool *once_flags[] = {&flags->quote, &flags->plus, &flags->hash, &flags->wide};
  for (;; ++text) {
    if (*text == 'l') {
      ++flags->l_count;
      VORN_ASSERT(flags->l_count <= 2, "the system's formats write 'l' at most twice");
      continue;
    }
    const char *flag = *text ? strchr(ONCE_FLAGS, *text) : nullptr;
    if (!flag) break;
    bool *seen = once_flags[flag - ONCE_FLAGS];
    VORN_ASSERT(!*seen, "the system's formats give each flag once");
    *seen = true;
  }
  VORN_ASSERT(!flags->wide || flags->l_count == 0, "the system's formats never join 'w' and 'l'");
  return text;
}

// Appends MAGNITUDE in BASE, after a '-' when NEGATIVE and "0x" when
// HEX_PREFIX (not for 0, as printf's '#' flag).
void append_integer(pp_printer *pp, bool negative, unsigned long long magnitude, unsigned base,
                    bool hex_prefix) {
  char *buffer = pp->buffer->digit_buffer;
  char *end = buffer + sizeof pp->buffer->digit_buffer;
  char *p = end;
  do {
    *--p = "0123456789abcdef"[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (hex_prefix && !(p == end - 1 && *p == '0')) {
    *--p = 'x';
    *--p = '0';
  }
  if (negative) *--p = '-';
  pp_append_wrapped_text(pp, p, end);
}

void convert_signed(pp_printer *pp, va_list *args, const directive_flags &flags) {
  long long value;
  if (flags.wide)
    value = va_arg(*args, int64_t);
  else if (flags.l_count == 2)
    value = va_arg(*args, long long);
  else if (flags.l_count == 1)
    value = va_arg(*args, long);
  else
    value = va_arg(*args, int);
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  append_integer(pp, value < 0, value < 0 ? 0 - magnitude : magnitude, 10, false);
}

void convert_unsigned(pp_printer *pp, va_list *args, const directive_flags &flags,
                      char conversion) {
  unsigned long long value;
  if (flags.wide)
    value = va_arg(*args, uint64_t);
  else if (flags.l_count == 2)
    value = va_arg(*args, unsigned long long);
  else if (flags.l_count == 1)
    value = va_arg(*args, unsigned long);
  else
    value = va_arg(*args, unsigned);
  unsigned base = conversion == 'o' ? 8 : conversion == 'x' ? 16 : 10;
  append_integer(pp, false, value, base, conversion == 'x' && flags.wide);
}

// Formats into the digit buffer, or into a heap string for the rare text
// that does not fit (a double of 300 digits).
void append_printf(pp_printer *pp, const char *format, ...) VORN_PRINTF(2, 3);
void append_printf(pp_printer *pp, const char *format, ...) {
  char *buffer = pp->buffer->digit_buffer;
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, sizeof pp->buffer->digit_buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof pp->buffer->digit_buffer) {
    pp_append_wrapped_text(pp, buffer, buffer + length);
    return;
  }
  va_start(args, format);
  char *text = checked_vasprintf(format, args);
  va_end(args);
  pp_append_cstring(pp, text);
  free(text);
}

void convert_char(pp_printer *pp, int value, bool quoted) {
  char byte = static_cast<char>(value);
  if (quoted && !char_is_print(byte))
    pp_append_escaped_text(pp, &byte, 1);
  else
    pp_put_char(pp, byte);
}

// A null string argument is shown rather than followed.
const char *string_argument(va_list *args) {
  const char *text = va_arg(*args, const char *);
  return text ? text : "(null)";
}

// ".Ns" or ".*s": at most N bytes of the string, all of it for a negative
// N, never escaped.
void convert_precision_string(pp_printer *pp, va_list *args, const char *precision) {
  int limit = *precision == '*' ? va_arg(*args, int) : take_decimal(&precision);
  const char *text = string_argument(args);
  size_t length = limit < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(limit));
  pp_append_text(pp, text, text + length);
}

void convert_event_id(pp_printer *pp, const int *event_id) {
  VORN_ASSERT(*event_id != -1, "callers print %@ only for an event of the path; -1 is none");
  pp_append_cstring(pp, colour_start(pp, "path"));
  append_printf(pp, "(%lld)", static_cast<long long>(*event_id) + 1);
  pp_append_cstring(pp, color_stop_sequence(pp->colour_on));
}

void convert_int_list(pp_printer *pp, const int *values, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0) pp_separate_with(pp, ',');
    append_printf(pp, "%i", values[i]);
  }
}

// Appends the text of one argument directive; *QUOTED may be cleared by a
// client decoder.
void convert_argument(pp_printer *pp, format_call *call, const char *conversion,
                      const directive_flags &flags, bool *quoted, const char **chunk) {
  va_list *args = call->args;
  switch (*conversion) {
    case 'd':
    case 'i':
      convert_signed(pp, args, flags);
      return;
    case 'o':
    case 'u':
    case 'x':
      convert_unsigned(pp, args, flags, *conversion);
      return;
    case 'p':
      append_printf(pp, "%p", va_arg(*args, void *));
      return;
    case 'f':
      append_printf(pp, "%f", va_arg(*args, double));
      return;
    case 'c':
      convert_char(pp, va_arg(*args, int), *quoted);
      return;
    case 's':
      if (*quoted)
        pp_append_escaped_text(pp, string_argument(args), -1);
      else
        pp_append_cstring(pp, string_argument(args));
      return;
    case '.':
      convert_precision_string(pp, args, conversion + 1);
      return;
    case 'r':
      pp_append_cstring(pp, colour_start(pp, va_arg(*args, const char *)));
      return;
    case '{':
      pp_begin_url(pp, va_arg(*args, const char *));
      return;
    case '@':
      convert_event_id(pp, va_arg(*args, const int *));
      return;
    case 'Z': {
      const int *values = va_arg(*args, const int *);
      convert_int_list(pp, values, va_arg(*args, unsigned));
      return;
    }
    default:
      if (!pp->directive_decoder ||
          !pp->directive_decoder(pp, call, conversion, flags.l_count, flags.wide, flags.plus,
                                 flags.hash, quoted, chunk))
        VORN_UNREACHABLE("formats use the conversions above and those their client decodes");
      return;
  }
}

// Phase 2: formats the arguments in argument order into the chunk
// obstack, without prefix and without wrapping, and replaces each
// directive chunk by its text.
void convert_arguments(pp_printer *pp, format_call *call, pp_chunk_array *array,
                       const int *argument_chunk) {
  pp_output_buffer *buffer = pp->buffer;
  buffer->current = &buffer->chunk_obstack;
  int saved_line_length = buffer->line_length;
  wrapping_state saved_wrapping = suspend_wrapping(pp);

  for (int i = 0; i < PP_MAX_ARGUMENTS && argument_chunk[i] >= 0; ++i) {
    int slot = argument_chunk[i];
    directive_flags flags;
    const char *conversion = parse_directive_flags(array->chunks[slot], &flags);
    bool quoted = flags.quote;
    if (quoted) pp_begin_quote(pp, pp->colour_on);
    convert_argument(pp, call, conversion, flags, &quoted, &array->chunks[slot]);
    if (quoted) pp_end_quote(pp, pp->colour_on);
    array->chunks[slot] = finish_text(&buffer->chunk_obstack);
    // ".*s" read its precision and its string: two arguments.
    if (conversion[0] == '.' && conversion[1] == '*') {
      ++i;
      VORN_ASSERT(i < PP_MAX_ARGUMENTS && argument_chunk[i] == slot,
                  "phase 1 gave a '*' precision and its string consecutive arguments of one slot");
    }
  }

  if (pp->finisher) pp->finisher->handle(pp);

  buffer->current = &buffer->formatted;
  buffer->line_length = saved_line_length;
  restore_wrapping(pp, saved_wrapping);
  pp->prefix_emitted = false;
  pp->indent = 0;
}

}  // namespace

void format_call_set_location(format_call *call, unsigned i, location_t location,
                              uint32_t display_kind) {
  VORN_ASSERT(call->location, "only diagnostics set ranges, and their messages have a location");
  call->location->replace_range(i, location, display_kind);
}

location_t text_primary_location(const format_call *call, unsigned index) {
  if (index != 0 || !call->location) return UNKNOWN_LOCATION;
  return call->location->location_at(0);
}

void pp_format(pp_printer *pp, format_call *call) {
  pp_output_buffer *buffer = pp->buffer;
  obstack *ob = &buffer->chunk_obstack;
  // Keep whatever a conversion in progress has written intact below the
  // new chunk array.
  if (obstack_object_size(ob) != 0) obstack_finish(ob);
  pp_chunk_array *array = static_cast<pp_chunk_array *>(obstack_alloc(ob, sizeof *array));
  array->enclosing = buffer->chunk_stack;
  buffer->chunk_stack = array;

  int argument_chunk[PP_MAX_ARGUMENTS];
  for (int &slot : argument_chunk) slot = -1;
  format_splitter splitter{pp,    call,           ob, array, argument_chunk, call->format,
                           NUMBERING_UNDECIDED, 0};
  split_format(&splitter);
  check_arguments_contiguous(argument_chunk);
  convert_arguments(pp, call, array, argument_chunk);
}

void pp_output_formatted_text(pp_printer *pp) {
  pp_output_buffer *buffer = pp->buffer;
  pp_chunk_array *array = buffer->chunk_stack;
  VORN_ASSERT(buffer->current == &buffer->formatted && array,
              "callers output what pp_format left: its chunks, the buffer back on its text");
  for (const char *const *chunk = array->chunks; *chunk; ++chunk) pp_append_cstring(pp, *chunk);
  buffer->chunk_stack = array->enclosing;
  obstack_free(&buffer->chunk_obstack, array);
}

void pp_format_unwrapped(pp_printer *pp, format_call *call) {
  wrapping_state saved = suspend_wrapping(pp);
  pp_format(pp, call);
  pp_output_formatted_text(pp);
  restore_wrapping(pp, saved);
}

void pp_print_formatted(pp_printer *pp, const char *format, ...) {
  int saved_errno = errno;
  va_list args;
  va_start(args, format);
  format_call call{format, &args, saved_errno, nullptr, nullptr};
  pp_format(pp, &call);
  pp_output_formatted_text(pp);
  va_end(args);
}

void pp_print_unwrapped(pp_printer *pp, const char *format, ...) {
  int saved_errno = errno;
  va_list args;
  va_start(args, format);
  format_call call{format, &args, saved_errno, nullptr, nullptr};
  pp_format_unwrapped(pp, &call);
  va_end(args);
}
