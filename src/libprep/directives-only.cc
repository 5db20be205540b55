// Directives-only processing.
//
// Each input buffer is scanned as raw bytes.  The scan knows only enough of
// the language to tell where a line really starts: it steps over
// backslash-newline splices, comments and character and string literals
// (raw strings included), so that a "#" inside any of them is not taken for
// a directive.  Text between directives is kept pending and handed to the
// client in one block when a directive (or the buffer's end) is reached.  A
// "#" at the start of a line is handed to the directive machinery: the line
// is cleaned from just after the "#" as the lexer would clean it, the
// directive runs and consumes its line, and the scan goes on at the line
// after it.  With modules on, module control lines are recognised the same
// way and their tokens are handed to the client one by one.
//
// Line ends (splices and those inside comments and literals included) move
// the line map on, so that directives and diagnostics carry the right lines.
#include "libprep/directives-only.h"

#include <cstring>

#include "diagnostic.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/literal.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "support/char-class.h"

namespace {

const int RAW_DELIMITER_LIMIT = 16;

struct scan_state {
  preproc_reader *reader;
  input_buffer *buffer;
  directive_only_callback callback;
  void *data;
  const unsigned char *limit;
  const unsigned char *pos;
  const unsigned char *pending;    // start of the text not yet passed on
  const unsigned char *line_start; // start of the physical line being scanned
  bool at_line_start;              // only white space and comments so far
  int number_state;                // 0 other, 1 identifier, 2 pp-number
};

bool is_line_end(unsigned char c) { return c == '\n' || c == '\r'; }

// P is at a line end: the position after it ("\r\n" is one line end).
const unsigned char *past_line_end(const scan_state &s,
                                   const unsigned char *p) {
  if (*p == '\r' && p + 1 < s.limit && p[1] == '\n')
    return p + 2;
  return p + 1;
}

bool is_splice(const scan_state &s, const unsigned char *p) {
  return p + 1 < s.limit && *p == '\\' && is_line_end(p[1]);
}

// Skips a run of backslash-newline splices starting at P.
const unsigned char *skip_splices(const scan_state &s, const unsigned char *p) {
  while (is_splice(s, p))
    p = past_line_end(s, p + 1);
  return p;
}

// The character at P, or NUL at the buffer's end.
unsigned char char_at(const scan_state &s, const unsigned char *p) {
  return p < s.limit ? *p : 0;
}

bool continues_identifier(unsigned char c) {
  return char_is_idnum(c) || c == '$' || c >= 0x80;
}

// Counts the line ends of TEXT[0..LENGTH).
unsigned count_line_ends(const unsigned char *text, size_t length) {
  unsigned count = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      ++count;
    } else if (text[i] == '\r') {
      ++count;
      if (i + 1 < length && text[i + 1] == '\n')
        ++i;
    }
  }
  return count;
}

// Moves the scan over FROM..TO, which the scan has stepped over in one go,
// advancing the line map at each of its line ends.
void move_over(scan_state &s, const unsigned char *to) {
  const unsigned char *p = s.pos;
  while (p < to) {
    if (is_line_end(*p)) {
      p = past_line_end(s, p);
      // As in the lexer, the buffer's last line end starts no new line.
      if (p < s.limit)
        advance_source_line(s.reader, 0);
      s.line_start = p;
    } else {
      ++p;
    }
  }
  s.pos = to;
}

void pass_text(scan_state &s, const unsigned char *text, size_t length) {
  if (length == 0)
    return;
  s.callback(s.reader, DO_TEXT, s.data, count_line_ends(text, length), text,
             length);
}

// The pending text up to END goes to the client, unless it is skipped.
void flush_pending(scan_state &s, const unsigned char *end) {
  if (!s.reader->state.skipping)
    pass_text(s, s.pending, size_t(end - s.pending));
  s.pending = end;
}

void error_at(scan_state &s, location_t line, const unsigned char *line_start,
              const unsigned char *at, const char *message) {
  preproc_error_at_line(s.reader, DL_ERROR, line, unsigned(at - line_start + 1),
                        message);
}

// comment: "/*" ... "*/" | "//" ... line end not preceded by a backslash.
// STAR_OR_SLASH is the comment's second character; returns the end of the
// comment (the line end that ends a line comment is not part of it).
const unsigned char *skip_comment(scan_state &s,
                                  const unsigned char *star_or_slash) {
  const unsigned char *p = star_or_slash + 1;
  if (*star_or_slash == '/') {
    while (p < s.limit && !is_line_end(*p))
      p = is_splice(s, p) ? skip_splices(s, p) : p + 1;
    return p;
  }
  while (p < s.limit) {
    if (*p++ != '*')
      continue;
    const unsigned char *q = skip_splices(s, p);
    if (char_at(s, q) == '/')
      return q + 1;
  }
  error_at(s, reader_current_line(s.reader), s.line_start, s.pos,
           "unterminated comment");
  return s.limit;
}

// The "R" of a raw-string prefix ending just before QUOTE: "R", "u8R",
// "uR", "UR" or "LR", not the end of a longer identifier.
bool raw_string_prefix(const scan_state &s, const unsigned char *quote) {
  const unsigned char *start = s.buffer->buf;
  const unsigned char *p = quote - 1;
  if (p < start || *p != 'R')
    return false;
  if (p - 2 >= start && p[-1] == '8' && p[-2] == 'u') {
    p -= 2;
  } else if (p - 1 >= start && (p[-1] == 'u' || p[-1] == 'U' || p[-1] == 'L')) {
    p -= 1;
  }
  return p == start || !continues_identifier(p[-1]);
}

bool bad_delimiter_char(unsigned char c) {
  return c == ')' || c == ' ' || c == '\\' || c == '\t' || c == '\v' ||
         c == '\f' || c == '\n' || c == '\0';
}

// raw-string: '"' d-char-sequence '(' ... ')' d-char-sequence '"'.
// Returns the end of the literal, or null when the delimiter is bad (the
// error given) and the literal is to be scanned as an ordinary one.
const unsigned char *skip_raw_string(scan_state &s, const unsigned char *quote,
                                     location_t line) {
  const unsigned char *delimiter = quote + 1;
  const unsigned char *p = delimiter;
  for (;; ++p) {
    unsigned char c = *p; // the buffer's final line end at the limit
    if (c == '(' && p < s.limit)
      break;
    if (p - delimiter == RAW_DELIMITER_LIMIT) {
      preproc_error_at_line(s.reader, DL_ERROR, line,
                            unsigned(p - s.line_start + 1),
                            "raw string delimiter longer than %d characters",
                            RAW_DELIMITER_LIMIT);
      return nullptr;
    }
    if (bad_delimiter_char(c) || p >= s.limit) {
      preproc_error_at_line(
          s.reader, DL_ERROR, line, unsigned(p - s.line_start + 1),
          "invalid character '%c' in raw string delimiter", int(c));
      return nullptr;
    }
  }
  size_t length = size_t(p - delimiter);
  for (++p; p < s.limit; ++p) {
    if (*p != ')')
      continue;
    const unsigned char *q = p + 1;
    if (size_t(s.limit - q) > length && memcmp(q, delimiter, length) == 0 &&
        q[length] == '"')
      return q + length + 1;
  }
  error_at(s, line, s.line_start, quote, "unterminated literal");
  return s.limit;
}

// An ordinary character or string literal opened by QUOTE.  In assembler
// input a quote without its match (an apostrophe in a comment) ends with
// its line, as the lexer reads it.
const unsigned char *skip_literal(scan_state &s, const unsigned char *quote,
                                  location_t line) {
  bool assembler = s.reader->opts.language_row == LANG_ASM;
  for (const unsigned char *p = quote + 1; p < s.limit; ++p) {
    if (assembler && is_line_end(*p))
      return p;
    if (*p == '\\') {
      ++p;
      if (p < s.limit && *p == '\r' && p + 1 < s.limit && p[1] == '\n')
        ++p;
    } else if (*p == *quote) {
      return p + 1;
    }
  }
  error_at(s, line, s.line_start, quote, "unterminated literal");
  return s.limit;
}

// A single quote that follows a pp-number and comes before an identifier
// character separates digits.
bool is_digit_separator(const scan_state &s) {
  if (!s.reader->opts.digit_separators_on || s.number_state != 2)
    return false;
  return continues_identifier(char_at(s, skip_splices(s, s.pos + 1)));
}

void scan_literal(scan_state &s) {
  location_t line = reader_current_line(s.reader);
  const unsigned char *end = nullptr;
  if (*s.pos == '"' && s.reader->opts.raw_strings_on &&
      raw_string_prefix(s, s.pos))
    end = skip_raw_string(s, s.pos, line);
  if (!end)
    end = skip_literal(s, s.pos, line);
  move_over(s, end);
}

// Matches KEYWORD at P, splices allowed between its characters, not
// followed by an identifier character; returns the position after it and
// the blanks, tabs and splices that follow, or null.
const unsigned char *match_keyword(const scan_state &s, const unsigned char *p,
                                   const char *keyword) {
  for (; *keyword; ++keyword) {
    p = skip_splices(s, p);
    if (char_at(s, p) != static_cast<unsigned char>(*keyword))
      return nullptr;
    ++p;
  }
  p = skip_splices(s, p);
  if (continues_identifier(char_at(s, p)))
    return nullptr;
  for (;;) {
    if (p < s.limit && char_is_blank(*p))
      ++p;
    else if (is_splice(s, p))
      p = skip_splices(s, p);
    else
      return p;
  }
}

// Whether the line at the scan's cursor is a module control line.
bool is_module_line(const scan_state &s) {
  const unsigned char *p = s.pos;
  bool is_import = false, is_module = false;
  if (const unsigned char *after = match_keyword(s, p, "export")) {
    if (const unsigned char *q = match_keyword(s, after, "module")) {
      p = q, is_module = true;
    } else if ((q = match_keyword(s, after, "import"))) {
      p = q, is_import = true;
    } else {
      return false;
    }
  } else if (const unsigned char *q = match_keyword(s, p, "__import")) {
    p = q, is_import = true;
  } else if ((q = match_keyword(s, p, "import"))) {
    p = q, is_import = true;
  } else if ((q = match_keyword(s, p, "module"))) {
    p = q, is_module = true;
  } else {
    return false;
  }
  bool digraphs = s.reader->opts.digraphs_on;
  unsigned char c = char_at(s, p);
  unsigned char next = char_at(s, skip_splices(s, p + 1));
  switch (c) {
  case '"':
    return is_import;
  case ':':
    return next != ':' && !(digraphs && next == '>');
  case ';':
    return is_module;
  case '<':
    return is_import && next != '<' && next != '=' &&
           !(digraphs && next == ':');
  default:
    return (char_is_idstart(c) || c == '$' || c >= 0x80) &&
           !starts_literal(s.reader, p);
  }
}

// Prepares the buffer's line from FROM, as the lexer would, with the line
// start moved back to the physical line's start.
void prepare_line_at(scan_state &s, const unsigned char *from) {
  s.buffer->next_line = from;
  _cpp_prepare_line(s.reader);
  s.buffer->line_base = s.line_start;
}

// After a directive or module line: the scan goes on at the buffer's next
// line; false when the line pushed another buffer, which is scanned first.
bool resume_after_line(scan_state &s) {
  preproc_reader *reader = s.reader;
  if (reader->line_maps)
    reader->line_maps->highest_location = reader->line_maps->highest_line;
  if (reader->buffer != s.buffer)
    return false;
  s.pos = s.pending = s.line_start = s.buffer->next_line;
  s.at_line_start = true;
  s.number_state = 0;
  if (!reader->state.skipping && s.pos < s.limit)
    s.callback(reader, DO_POSITION, s.data, reader_current_line(reader));
  return true;
}

// In assembler input a "#" at the start of a line followed by a number, or
// by a name that is no directive, starts a line of text for the assembler
// (a line number, a comment).  The directive machinery would take the
// line and give it back as text, too late for a scan of raw text.  What
// the scan cannot tell at a glance (a comment or splice after the "#") is
// left to the directive machinery.
bool is_assembler_text_line(const scan_state &s) {
  preproc_reader *reader = s.reader;
  if (reader->opts.language_row != LANG_ASM)
    return false;
  const unsigned char *p = s.pos + 1;
  while (p < s.limit && char_is_hspace(*p))
    ++p;
  unsigned char c = char_at(s, p);
  if (char_is_digit(c))
    return true;
  if (!char_is_idstart(c))
    return !(is_line_end(c) || c == '/' || c == '\\' || c >= 0x80 || p >= s.limit);
  const unsigned char *end = p;
  while (end < s.limit && char_is_idnum(*end))
    ++end;
  if (end < s.limit && (*end == '\\' || *end >= 0x80 || *end == '$'))
    return false;
  return !ident_is_directive(lookup_identifier(reader, p, size_t(end - p)));
}

bool run_directive(scan_state &s) {
  // The pending text up to the "#" is passed on: a comment may end on the
  // directive's line before it.  The blanks that indent the "#" are not.
  const unsigned char *end = s.pos;
  const unsigned char *floor =
      s.pending > s.line_start ? s.pending : s.line_start;
  while (end > floor && char_is_hspace(end[-1]))
    --end;
  flush_pending(s, end);
  bool indented = s.pos != s.line_start;
  prepare_line_at(s, s.pos + 1);
  dispatch_directive(s.reader, indented);
  return resume_after_line(s);
}

enum module_line_result { BUFFER_CHANGED, LINE_DONE, NOT_A_MODULE_LINE };

module_line_result run_module_line(scan_state &s) {
  const unsigned char *end = s.pos;
  const unsigned char *floor =
      s.pending > s.line_start ? s.pending : s.line_start;
  while (end > floor && char_is_blank(end[-1]))
    --end;
  flush_pending(s, end);
  // The lexer reads the line from where the dropped blanks began, as a
  // fresh line, so that the keyword starts a line for it.
  s.buffer->next_line = end;
  s.buffer->need_line = true;
  location_t location = 0;
  const preproc_token *token =
      cpp_next_token_with_location(s.reader, &location);
  if (!s.reader->state.in_deferred_pragma) {
    // The lexer judged the line differently (an identifier character it
    // does not accept, say): the line is ordinary text after all, and the
    // tokens it looked at are forgotten.
    s.reader->lookaheads = 0;
    s.reader->state.angled_headers = 0;
    s.buffer->need_line = true;
    return NOT_A_MODULE_LINE;
  }
  for (;;) {
    s.callback(s.reader, DO_TOKEN, s.data, token, location);
    // The line's end may have been read already and given back (by a
    // macro invocation left unterminated on the line): it still comes.
    if (token->kind == TK_PRAGMA_EOL ||
        (!s.reader->state.in_deferred_pragma && !s.reader->lookaheads))
      break;
    token = cpp_next_token_with_location(s.reader, &location);
  }
  if (token->kind != TK_PRAGMA_EOL)
    VORN_UNREACHABLE_AT("libprep/directives-only", __LINE__, __func__,
                        "deferred-pragma mode ends only at the line's end-of-pragma token");
  s.reader->guard.valid = false;
  return resume_after_line(s) ? LINE_DONE : BUFFER_CHANGED;
}

// Follows identifiers and pp-numbers so that a digit separator can be told
// from a character literal.
void track_number(scan_state &s, unsigned char c) {
  if (continues_identifier(c)) {
    if (s.number_state == 0)
      s.number_state = char_is_digit(c) ? 2 : 1;
  } else if (c == '.') {
    bool digit_follows = char_is_digit(char_at(s, s.pos + 1));
    s.number_state = s.number_state == 2 || digit_follows ? 2 : 0;
  } else if (c == '\'') {
    // A digit separator: the number goes on.
  } else if ((c == '+' || c == '-') && s.number_state == 2) {
    unsigned char before = s.pos > s.buffer->buf ? s.pos[-1] : 0;
    if (!(before == 'e' || before == 'E' || before == 'p' || before == 'P'))
      s.number_state = 0;
  } else {
    s.number_state = 0;
  }
}

void ordinary_char(scan_state &s) {
  track_number(s, *s.pos);
  ++s.pos;
  s.at_line_start = false;
  s.reader->guard.valid = false;
}

// Scans the buffer from its next line; false when a directive pushed
// another buffer before the end was reached.
bool scan_buffer(scan_state &s) {
  while (s.pos < s.limit) {
    unsigned char c = *s.pos;
    if (is_line_end(c)) {
      move_over(s, past_line_end(s, s.pos));
      s.at_line_start = true;
      s.number_state = 0;
    } else if (is_splice(s, s.pos)) {
      move_over(s, past_line_end(s, s.pos + 1));
    } else if (char_is_hspace(c)) {
      ++s.pos;
      s.number_state = 0;
    } else if (c == '#' && s.at_line_start && !is_assembler_text_line(s)) {
      if (!run_directive(s))
        return false;
    } else if (c == '/' && (char_at(s, skip_splices(s, s.pos + 1)) == '/' ||
                            char_at(s, skip_splices(s, s.pos + 1)) == '*')) {
      move_over(s, skip_comment(s, skip_splices(s, s.pos + 1)));
      s.number_state = 0;
    } else if ((c == '"' || c == '\'') &&
               !(c == '\'' && is_digit_separator(s))) {
      scan_literal(s);
      s.at_line_start = false;
      s.number_state = 0;
      s.reader->guard.valid = false;
    } else if (s.at_line_start && s.reader->opts.modules_on &&
               !s.reader->state.skipping && is_module_line(s)) {
      module_line_result result = run_module_line(s);
      if (result == BUFFER_CHANGED)
        return false;
      if (result == NOT_A_MODULE_LINE)
        ordinary_char(s);
    } else {
      ordinary_char(s);
    }
  }
  return true;
}

// The text left at the end of the buffer, with the buffer's final line end
// when the text does not end in a newline.
void flush_buffer_end(scan_state &s) {
  if (s.reader->state.skipping || s.pending >= s.limit)
    return;
  size_t length = size_t(s.limit - s.pending);
  if (s.limit[-1] != '\n')
    ++length;
  pass_text(s, s.pending, length);
}

} // namespace

void cpp_directive_only_process(preproc_reader *reader, void *data,
                                directive_only_callback callback) {
  while (input_buffer *buffer = reader->buffer) {
    if (!is_line_end(*buffer->limit))
      VORN_UNREACHABLE_AT("libprep/directives-only", __LINE__, __func__,
                          "the reader ends every buffer's text with a newline");
    buffer->notes_used = 0;
    buffer->cur_note = 0;
    buffer->cur = buffer->line_base = buffer->next_line;

    scan_state s{};
    s.reader = reader;
    s.buffer = buffer;
    s.callback = callback;
    s.data = data;
    s.limit = buffer->limit;
    s.pos = s.pending = s.line_start = buffer->next_line;
    s.at_line_start = true;
    // A buffer resumed after a directive that pushed another one: the
    // client learns where the text that follows comes from.
    if (s.pos != buffer->buf && s.pos < s.limit && !reader->state.skipping)
      callback(reader, DO_POSITION, data, reader_current_line(reader));
    if (!scan_buffer(s))
      continue;
    flush_buffer_end(s);
    pop_input_buffer(reader);
    // Without a file stack to pop, the scan must still end.
    if (reader->buffer == buffer)
      reader->buffer = buffer->prev;
  }
}
