// Traditional mode: the line scanner.
//
// A logical line of the current buffer is copied byte by byte into the
// reader's output buffer, which grows to 1.5 times what is needed whenever
// its room falls below the rest of the line plus three bytes.  While
// copying, the scanner follows quoted stretches (a quote is closed by the
// same quote; a backslash takes the next quote or backslash with it; with
// the angled-headers flag "<" is closed by ">"), replaces or keeps
// comments, recognises a "#" that starts a line of the base buffer as a
// directive and hands the line to the directive machinery, and, while a
// macro is being defined, cuts the output at each parameter name into the
// definition's blocks.  The buffer's newline ends the line and moves the
// line map on; line notes (splices) are processed as the scan reaches them
// so that diagnostics carry the right line.
#include "libprep/traditional.h"

#include <cstring>

#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/lex.h"
#include "libprep/line-clean.h"
#include "libprep/literal.h"
#include "libprep/reader-pending.h"
#include "libprep/reader.h"
#include "libprep/traditional-internal.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// Makes room for NEED more bytes at the output cursor.
void ensure_room(preproc_reader *reader, size_t need) {
  if (reader->trad_out_base &&
      size_t(reader->trad_out_limit - reader->trad_out_cur) >= need)
    return;
  size_t used = size_t(reader->trad_out_cur - reader->trad_out_base);
  size_t size = (used + need) * 3 / 2;
  reader->trad_out_base = static_cast<unsigned char *>(
      checked_realloc(reader->trad_out_base, size));
  reader->trad_out_cur = reader->trad_out_base + used;
  reader->trad_out_limit = reader->trad_out_base + size;
}

void put(preproc_reader *reader, const unsigned char *text, size_t length) {
  ensure_room(reader, length + 3);
  memcpy(reader->trad_out_cur, text, length);
  reader->trad_out_cur += length;
}

bool is_hspace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

// The line the buffer's newline at CUR - 1 ends: the next one is wanted.
void end_line(preproc_reader *reader, input_buffer *buffer,
              const unsigned char *cur, bool in_args) {
  buffer->cur = cur;
  buffer->need_line = true;
  // As in the lexer, the buffer's last newline starts no new line.
  if (!(in_args && reader->state.in_directive) && cur < buffer->limit)
    advance_source_line(reader, 0);
}

// "/*" at BASE outside quotes: the comment is read and then replaced by a
// blank (in a directive other than a definition), dropped, or kept.
const unsigned char *scan_comment(preproc_reader *reader,
                                  const unsigned char *base, bool defining) {
  input_buffer *buffer = reader->buffer;
  location_t line = reader_current_line(reader);
  unsigned column = unsigned(base - buffer->line_base + 1);
  bool open = skip_block_comment(reader, base);
  if (open)
    preproc_error_at_line(reader, DL_ERROR, line, column,
                          "unterminated comment");
  const unsigned char *cur = buffer->cur;
  const preproc_options &opts = reader->opts;
  if (reader->state.in_directive && !defining) {
    put(reader, reinterpret_cast<const unsigned char *>(" "), 1);
  } else if (!(opts.drop_comments ||
               (defining && opts.drop_comments_in_macros))) {
    put(reader, base, size_t(cur - base));
    if (open)
      put(reader, reinterpret_cast<const unsigned char *>("*/"), 2);
  }
  return cur;
}

// Whether the line whose "#" is just before CUR is a directive.  In the
// assembler language, a "#" followed by anything but a directive name, a
// digit or the line's end is ordinary text.
bool starts_directive(preproc_reader *reader, const unsigned char *cur) {
  const unsigned char *p = trad_skip_blanks(cur, true);
  if (*p == '\n')
    return true;
  bool assembler = reader->opts.language_row == LANG_ASM;
  if (char_is_digit(*p))
    return true;
  if (!char_is_idstart(*p))
    return !assembler;
  const unsigned char *end = p;
  while (char_is_idnum(*end))
    ++end;
  ident_node *node = lookup_identifier(reader, p, size_t(end - p));
  return ident_is_directive(node) || !assembler;
}

// Runs the directive whose "#" is just before CUR.
void run_directive(preproc_reader *reader, input_buffer *buffer,
                   const unsigned char *cur) {
  buffer->cur = cur;
  _cpp_handle_directive(reader, false);
  // A directive that left its line unread (one the directive machinery
  // does not know) must not have the rest of its line output as text.
  if (reader->buffer == buffer && !buffer->need_line) {
    const unsigned char *end = buffer->cur;
    while (*end != '\n')
      ++end;
    end_line(reader, buffer, end + 1, false);
  }
}

// An identifier starting at BASE (already output): a parameter of the
// macro being defined cuts a block.
const unsigned char *scan_identifier(preproc_reader *reader,
                                     const unsigned char *base,
                                     trad_macro_text *defining) {
  const unsigned char *end = base + 1;
  bool dollar = reader->opts.dollar_in_identifiers;
  while (char_is_idnum(*end) || (*end == '$' && dollar))
    ++end;
  put(reader, base + 1, size_t(end - base - 1));
  if (reader->state.skipping)
    return end;
  ident_node *node = lookup_identifier(reader, base, size_t(end - base));
  if (defining && ident_kind_of(node) == IDENT_MACRO_ARG) {
    unsigned char *name = reader->trad_out_cur - (end - base);
    trad_append_block(defining, reader->trad_out_base,
                      size_t(name - reader->trad_out_base),
                      uint16_t(node->value.argument_index));
    reader->trad_out_cur = reader->trad_out_base;
  }
  return end;
}

} // namespace

const unsigned char *trad_skip_blanks(const unsigned char *p, bool comments) {
  for (;;) {
    if (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v') {
      ++p;
    } else if (comments && p[0] == '/' && p[1] == '*') {
      const unsigned char *q = p + 2;
      while (*q != '\n' && !(q[0] == '*' && q[1] == '/'))
        ++q;
      if (*q == '\n')
        return p;
      p = q + 2;
    } else {
      return p;
    }
  }
}

void _cpp_push_line_overlay(preproc_reader *reader, const unsigned char *text,
                            size_t length) {
  input_buffer *buffer = reader->buffer;
  reader->overlay_buffer = buffer;
  reader->overlay_saved_cur = buffer->cur;
  reader->overlay_saved_rlimit = buffer->limit;
  reader->overlay_saved_line_base = buffer->line_base;
  reader->overlay_active = true;
  buffer->need_line = false;
  buffer->cur = buffer->line_base = text;
  buffer->limit = text + length;
}

void _cpp_pop_line_overlay(preproc_reader *reader) {
  input_buffer *buffer = reader->overlay_buffer;
  buffer->cur = reader->overlay_saved_cur;
  buffer->limit = reader->overlay_saved_rlimit;
  buffer->line_base = reader->overlay_saved_line_base;
  buffer->need_line = true;
  reader->overlay_buffer = nullptr;
  reader->overlay_active = false;
}

bool _cpp_trad_scan_line(preproc_reader *reader, trad_macro_text *defining,
                         bool in_args) {
  input_buffer *buffer = reader->buffer;
  const unsigned char *cur = buffer->cur;
  const bool dollar = reader->opts.dollar_in_identifiers;
  unsigned char quote = 0; // the character that closes the open stretch
  for (;;) {
    const unsigned char *line_end = cur;
    while (*line_end != '\n')
      ++line_end;
    ensure_room(reader, size_t(line_end - cur) + 3);
    if (!in_args && !reader->overlay_active &&
        buffer->cur_note < buffer->notes_used &&
        buffer->notes[buffer->cur_note].pos <= cur) {
      buffer->cur = cur;
      _cpp_process_line_notes(reader, false);
    }
    const unsigned char *base = cur;
    unsigned char c = *cur++;
    if (c == '\n') {
      end_line(reader, buffer, cur, in_args);
      return true;
    }
    *reader->trad_out_cur++ = c;
    if (is_hspace(c))
      continue;
    if (c == '"' || c == '\'') {
      if (!quote)
        quote = c;
      else if (c == quote)
        quote = 0;
    } else if (c == '\\') {
      if (*cur == '"' || *cur == '\'' || *cur == '\\')
        *reader->trad_out_cur++ = *cur++;
    } else if (c == '<' && reader->state.angled_headers && !quote) {
      quote = '>';
    } else if (c == '>' && quote == '>') {
      quote = 0;
    } else if (c == '/' && *cur == '*' && !quote) {
      --reader->trad_out_cur;
      cur = scan_comment(reader, base, defining != nullptr);
    } else if (c == '#' && base == buffer->line_base &&
               !reader->state.in_directive && !reader->overlay_active &&
               !in_args && starts_directive(reader, cur)) {
      --reader->trad_out_cur;
      run_directive(reader, buffer, cur);
      return false;
    } else if ((char_is_idstart(c) || (c == '$' && dollar)) &&
               (!quote || defining)) {
      cur = scan_identifier(reader, base, defining);
    }
    if (!reader->state.in_directive && !is_hspace(c))
      reader->guard.valid = false;
  }
}

bool trad_next_line(preproc_reader *reader) {
  for (;;) {
    input_buffer *buffer = reader->buffer;
    if (!buffer)
      return false;
    if (buffer->need_line && !_cpp_get_fresh_line(reader)) {
      _cpp_pop_buffer(reader);
      return false;
    }
    reader->trad_out_cur = reader->trad_out_base;
    reader->trad_out_line = reader_current_line(reader);
    if (_cpp_trad_scan_line(reader, nullptr, false) && !reader->state.skipping)
      return true;
  }
}
