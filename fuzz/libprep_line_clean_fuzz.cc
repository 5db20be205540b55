// Cleans arbitrary source text line by line, as the lexer would: each line
// is prepared, its notes processed as the cursor walks it, every
// bidirectional control character met is tracked and reported, and every
// extended character and UCN is checked as an identifier character.  The first
// input byte picks the options.  A cleaned line never outgrows its physical
// text, and the walk always reaches the end of the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libprep/bidi.h"
#include "libprep/charset-reader.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/line-map.h"
#include "libprep/reader.h"

namespace {

bool ignore_diagnostic(preproc_reader *, int, int, annotated_location *, const char *,
                       va_list *) {
  return true;
}

// Checks the identifier character at P, as the lexer would in POSITION.
void check_identifier_character(preproc_reader *reader, const unsigned char *p,
                                const unsigned char *end, int position,
                                normalisation_tracker *state) {
  uint32_t c = 0;
  const unsigned char *cursor = p;
  if (*p >= 0xC0) {
    if (check_utf8_ident_char(reader, &cursor, end, position, state, &c) && cursor <= p)
      abort();
  } else if (p[0] == '\\' && (p[1] == 'u' || p[1] == 'U')) {
    cursor = p + 2;
    if (_cpp_valid_ucn(reader, &cursor, end, position, state, &c, nullptr, nullptr) &&
        cursor > end)
      abort();
  }
}

void walk_line(preproc_reader *reader, input_buffer *buffer, bool in_comment, int position) {
  const unsigned char *p = buffer->line_base;
  const unsigned char *end = p;
  while (*end != '\n') ++end;
  normalisation_tracker state = {};
  for (; *p != '\n'; ++p) {
    check_identifier_character(reader, p, end, position, &state);
    buffer->cur = p;
    _cpp_process_line_notes(reader, in_comment);
    location_t loc = 0;
    if (*p == 0xE2) {
      warn_bidi_control_char(reader, bidi_recognise_utf8(reader, p, &loc), false, loc);
    } else if (p[0] == '\\' && (p[1] == 'u' || p[1] == 'U')) {
      warn_bidi_control_char(reader, bidi_recognise_ucn(reader, p + 2, p[1] == 'U', &loc), true,
                             loc);
    }
  }
  buffer->cur = p;
  _cpp_process_line_notes(reader, in_comment);
  warn_unclosed_bidi_contexts(reader, p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  uint8_t options = data[0];
  ++data;
  --size;

  linemap_set set;
  linemap_prepare_set(&set, BUILTINS_LOCATION);
  linemap_start_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_begin_line(&set, 1, 80);
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, &set);
  reader->cb.report_diagnostic = ignore_diagnostic;
  reader->opts.trigraphs_on = options & 1;
  reader->opts.trigraph_warning = (options >> 1) & 1;
  reader->opts.bidi_warning_level = (options >> 2) & 7;
  reader->opts.pedantic_mode = (options >> 5) & 1;

  // The text as a file's text arrives: a newline after it (a carriage
  // return when it ends in one), then zeros.
  unsigned char *text = static_cast<unsigned char *>(calloc(size + 17, 1));
  if (size) memcpy(text, data, size);
  text[size] = size && data[size - 1] == '\r' ? '\r' : '\n';
  input_buffer buffer = input_buffer();
  buffer.buf = buffer.next_line = text;
  buffer.limit = text + size;
  buffer.from_stage3 = (options >> 5) & 1;
  reader->buffer = &buffer;

  bool in_comment = (options >> 6) & 1;
  while (buffer.next_line <= buffer.limit) {
    const unsigned char *physical = buffer.next_line;
    _cpp_prepare_line(reader);
    const unsigned char *end = buffer.line_base;
    while (*end != '\n') ++end;
    if (end - buffer.line_base > buffer.next_line - physical) abort();
    if (buffer.next_line <= physical) abort();
    walk_line(reader, &buffer, in_comment, options >> 7);
  }

  reader->buffer = nullptr;
  free(buffer.notes);
  free(text);
  preproc_reader_destroy(reader);
  free(set.ordinary_maps);
  free(set.macro_maps);
  free(set.adhoc_array);
  linemap_free_adhoc_table(&set);
  return 0;
}
