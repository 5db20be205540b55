// Literals and comments in the tokeniser.
//
// An ordinary literal runs to its closing quote on the same line, a
// backslash escaping the next character; one that meets the line's end
// becomes an OTHER token to the end of the line.  A user-defined suffix
// joins the literal when the language has them.  A block comment may span
// lines: each line is processed (notes, bidirectional contexts) and the
// next one prepared.  A raw string may span lines too; its text is
// gathered in a chain of pooled buffers, with the cleaning of each line
// undone so that the literal holds exactly what was written.
#include "libprep/literal.h"

#include <cstdlib>
#include <cstring>

#include "libprep/bidi.h"
#include "support/byte-set.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/number.h"
#include "diagnostic.h"
#include "libprep/lex.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

bool bidi_on(const preproc_reader *reader) { return reader->opts.bidi_warning_level != 0; }

// The bidirectional check of one character of a literal or comment at P.
void check_bidi_at(preproc_reader *reader, const unsigned char *p) {
  location_t loc = 0;
  if (p[0] == 0xE2) {
    warn_bidi_control_char(reader, bidi_recognise_utf8(reader, p, &loc), false, loc);
  } else if (p[0] == '\\' && (p[1] == 'u' || p[1] == 'U')) {
    warn_bidi_control_char(reader, bidi_recognise_ucn(reader, p + 2, p[1] == 'U', &loc), true,
                           loc);
  }
}

// The kinds selected by a prefix: {character, string}.
struct prefix_kinds {
  token_kind character;
  token_kind string;
  size_t length;
};

// The prefix at BASE, with its length; length 0 for none.
prefix_kinds literal_prefix(const unsigned char *base) {
  if (base[0] == 'L') return {TK_WCHAR, TK_WSTRING, 1};
  if (base[0] == 'U') return {TK_CHAR32, TK_STRING32, 1};
  if (base[0] == 'u' && base[1] == '8') return {TK_UTF8CHAR, TK_UTF8STRING, 2};
  if (base[0] == 'u') return {TK_CHAR16, TK_STRING16, 1};
  return {TK_CHAR, TK_STRING, 0};
}

// A user-defined suffix after the closing quote, or the C++11 compatibility
// warning about a macro glued to a literal.
void lex_suffix(preproc_reader *reader, preproc_token *token) {
  input_buffer *buffer = reader->buffer;
  const unsigned char *cur = buffer->cur;
  if (!char_is_idstart(*cur)) return;
  const unsigned char *end = cur;
  while (char_is_idnum(*end)) ++end;
  bool names_macro = identifier_is_macro(reader, cur, size_t(end - cur));
  const preproc_options &opts = reader->opts;
  if (opts.user_literals_on) {
    bool reserved_form = !(cur[0] == '_' && cur[1] != '_');
    if (reserved_form && names_macro) {
      if (opts.literal_suffix_warning && !reader->state.skipping)
        preproc_warning_here(reader, PW_LITERAL_SUFFIX,
                             "invalid suffix on literal; C++11 requires a space between literal "
                             "and string macro");
      return;
    }
    token->kind = is_plain_string_type(token->kind) ? userdef_string_type(token->kind)
                                                     : userdef_char_type(token->kind);
    buffer->cur = end;
  } else if (opts.cxx11_compat_warning == 1 && names_macro && !reader->state.skipping) {
    preproc_warning_here(reader, PW_CXX11_COMPAT,
                         "C++11 requires a space between string literal and macro");
  }
}

}  // namespace

bool starts_literal(const preproc_reader *reader, const unsigned char *base) {
  const preproc_options &opts = reader->opts;
  if (base[0] == 'R') return opts.raw_strings_on && base[1] == '"';
  prefix_kinds prefix = literal_prefix(base);
  const unsigned char *after = base + prefix.length;
  if (prefix.length == 0) return false;
  if (base[0] == 'u' || base[0] == 'U')
    if (!opts.unicode_prefix_literals && !opts.raw_strings_on) return false;
  if (after[0] == 'R') return opts.raw_strings_on && after[1] == '"';
  if (after[0] != '"' && after[0] != '\'') return false;
  if (prefix.length == 2 && after[0] == '\'' && !opts.u8_char_literals_on) return false;
  return true;
}

namespace {

// Delimiter characters of a raw string: letters, digits, the double quote
// and the punctuators other than parentheses, backslash, "$", "@" and "`".
bool raw_delimiter_char(unsigned char c) {
  return char_is_alnum(c) || (c != 0 && strchr("\"!#%&'*+,-./:;<=>?[]^_{|}~", c) != nullptr);
}

// Appends the text between *PENDING and UPTO to CHAIN and moves *PENDING.
void flush_pending(preproc_reader *reader, text_chain *chain, const unsigned char **pending,
                   const unsigned char *upto) {
  text_chain_append(reader, chain, *pending, size_t(upto - *pending));
  *pending = upto;
}

void append_text(preproc_reader *reader, text_chain *chain, const char *text) {
  text_chain_append(reader, chain, reinterpret_cast<const unsigned char *>(text), strlen(text));
}

// The physical text of a splice, put back; the line map moves on as the
// note would have moved it.
void undo_splice(preproc_reader *reader, text_chain *chain, line_note *note) {
  append_text(reader, chain, note->type == NOTE_SPACED_SPLICE ? "\\ \n" : "\\\n");
  reader->buffer->line_base = note->pos;
  advance_source_line(reader, 0);
  note->type = NOTE_HANDLED;
}

// Inside a raw string the cleaning of the line is undone: every note at or
// before CUR puts back the physical text it stands for.
void undo_line_notes(preproc_reader *reader, text_chain *chain, const unsigned char **pending,
                     const unsigned char *cur) {
  input_buffer *buffer = reader->buffer;
  while (buffer->cur_note < buffer->notes_used) {
    line_note *note = &buffer->notes[buffer->cur_note];
    if (note->pos > cur || note->type == NOTE_LINE_END) return;
    ++buffer->cur_note;
    if (note->type == NOTE_SPLICE || note->type == NOTE_SPACED_SPLICE) {
      flush_pending(reader, chain, pending, note->pos);
      undo_splice(reader, chain, note);
    } else if (note->type < 256 && trigraph_translation[note->type] &&
               reader->opts.trigraphs_on) {
      flush_pending(reader, chain, pending, note->pos);
      char trigraph[4] = {'?', '?', char(note->type), 0};
      append_text(reader, chain, trigraph);
      note->type = NOTE_HANDLED;
      if (trigraph[2] == '/') {
        // A ??/ that became a backslash began a splice: the splice's note
        // follows at the same position, and the backslash is gone.
        line_note *next = buffer->cur_note < buffer->notes_used
                              ? &buffer->notes[buffer->cur_note]
                              : nullptr;
        if (next && next->pos == note->pos &&
            (next->type == NOTE_SPLICE || next->type == NOTE_SPACED_SPLICE)) {
          ++buffer->cur_note;
          append_text(reader, chain, next->type == NOTE_SPACED_SPLICE ? " \n" : "\n");
          buffer->line_base = next->pos;
          advance_source_line(reader, 0);
          next->type = NOTE_HANDLED;
          continue;
        }
        if (*note->pos != '\\')
          VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "lex_raw_string",
                              "a trigraph that became a backslash left it where its note points");
      }
      *pending = note->pos + 1;  // past the translated character
    } else {
      // Trigraphs off: "??x" is in the text as written, and a raw string
      // takes it as it stands.
      note->type = NOTE_HANDLED;
    }
  }
}

// The spelling of a literal whose start is in CHAIN and whose rest runs
// from PENDING to the cursor, NUL-terminated in the unaligned pool.
void finish_chained_spelling(preproc_reader *reader, preproc_token *token, text_chain *chain,
                             const unsigned char *pending) {
  size_t rest = size_t(reader->buffer->cur - pending);
  size_t length = chain->total + rest;
  unsigned char *text = _cpp_unaligned_alloc(reader, length + 1);
  text_chain_finish(reader, chain, text);
  memcpy(text + length - rest, pending, rest);
  text[length] = 0;
  token->value.str.length = uint32_t(length);
  token->value.str.text = text;
}

}  // namespace

void lex_raw_string(preproc_reader *reader, preproc_token *token, const unsigned char *base,
                    const unsigned char *r) {
  input_buffer *buffer = reader->buffer;
  prefix_kinds prefix = literal_prefix(base);
  token->kind = r == base ? TK_STRING : prefix.string;
  location_t start = token->location;

  // R"delimiter(
  const unsigned char *delimiter = r + 2;
  const unsigned char *cur = delimiter;
  const char *problem = nullptr;
  while (*cur != '(') {
    if (cur - delimiter == 16) {
      problem = "raw string delimiter longer than 16 characters";
    } else if (*cur == '\n') {
      problem = "invalid new-line in raw string delimiter";
    } else if (!raw_delimiter_char(*cur)) {
      problem = "invalid character '%c' in raw string delimiter";
    }
    if (problem) break;
    ++cur;
  }
  if (problem) {
    preproc_error_at_line(reader, DL_ERROR, start, unsigned(cur - buffer->line_base + 1), problem,
                          int(*cur));
    // The token runs to the next double quote on the line.
    while (*cur != '"' && *cur != '\n') ++cur;
    if (*cur == '"') ++cur;
    buffer->cur = cur;
    token->kind = TK_OTHER;
    token->value.str.length = uint32_t(cur - base);
    token->value.str.text = _cpp_unaligned_copy(reader, base, size_t(cur - base));
    return;
  }
  size_t delimiter_length = size_t(cur - delimiter);
  ++cur;

  // Only what follows the opening quote is taken as written: a splice or
  // trigraph in the prefix is handled as anywhere else.
  buffer->cur = r + 1;
  _cpp_process_line_notes(reader, false);

  text_chain chain = {};
  const unsigned char *pending = base;
  for (;;) {
    undo_line_notes(reader, &chain, &pending, cur);
    unsigned char c = *cur++;
    if (c == ')' && memcmp(cur, delimiter, delimiter_length) == 0 &&
        cur[delimiter_length] == '"') {
      cur += delimiter_length + 1;
      break;
    }
    if (c == 0xE2 && bidi_on(reader)) check_bidi_at(reader, cur - 1);
    if (c != '\n') continue;

    // The end of a physical line inside the literal.
    --cur;
    bool last_line = buffer->next_line >= buffer->limit;
    if (reader->state.in_directive || (reader->state.parsing_args && last_line)) {
      preproc_error_here(reader, DL_ERROR, "unterminated raw string");
      buffer->cur = cur;
      token->kind = TK_OTHER;
      finish_chained_spelling(reader, token, &chain, pending);
      return;
    }
    flush_pending(reader, &chain, &pending, cur + 1);
    buffer->cur = cur + 1;
    if (!last_line) advance_source_line(reader, 0);
    buffer->need_line = true;
    if (last_line || !_cpp_get_fresh_line(reader)) {
      token->kind = TK_EOF;
      token->flags = TOK_LINE_START;
      token->location = reader_current_line(reader);
      text_chain_finish(reader, &chain, nullptr);
      preproc_error_at_location(reader, DL_ERROR, start, "unterminated raw string");
      pop_input_buffer(reader);
      return;
    }
    cur = pending = buffer->cur;
  }
  buffer->cur = cur;
  if (bidi_on(reader)) warn_unclosed_bidi_contexts(reader, cur);
  lex_suffix(reader, token);
  finish_chained_spelling(reader, token, &chain, pending);
}

void lex_literal(preproc_reader *reader, preproc_token *token, const unsigned char *base) {
  input_buffer *buffer = reader->buffer;
  prefix_kinds prefix = literal_prefix(base);
  const unsigned char *r = base[0] == 'R' ? base : base + prefix.length;
  if (*r == 'R') {
    lex_raw_string(reader, token, base, r);
    return;
  }
  const unsigned char *cur = base + prefix.length;
  unsigned char terminator = *cur++;
  token_kind kind = terminator == '"' ? prefix.string : prefix.character;
  bool saw_nul = false;
  bool terminated = false;
  for (;;) {
    unsigned char c = *cur;
    if (c == '\n') break;
    if (bidi_on(reader) && (c == 0xE2 || c == '\\')) check_bidi_at(reader, cur);
    ++cur;
    if (c == terminator) {
      terminated = true;
      break;
    }
    if (c == '\\' && *cur != '\n') {
      ++cur;
    } else if (c == 0) {
      saw_nul = true;
    }
  }
  if (!terminated) {
    kind = TK_OTHER;
    if (reader->opts.language_row != LANG_ASM)
      preproc_pedwarning_here(reader, PW_NONE, "missing terminating %c character", int(terminator));
  }
  if (kind != TK_OTHER && bidi_on(reader)) warn_unclosed_bidi_contexts(reader, cur - 1);
  if (saw_nul && !reader->state.skipping)
    preproc_warning_here(reader, PW_NONE, "null character(s) preserved in literal");
  buffer->cur = cur;
  token->kind = kind;
  if (kind != TK_OTHER) lex_suffix(reader, token);
  size_t length = size_t(buffer->cur - base);
  token->value.str.length = uint32_t(length);
  token->value.str.text = _cpp_unaligned_copy(reader, base, length);
}

bool lex_header_name(preproc_reader *reader, preproc_token *token, const unsigned char *base) {
  input_buffer *buffer = reader->buffer;
  const unsigned char *cur = base + 1;
  while (*cur != '>' && *cur != '\n') ++cur;
  if (*cur != '>') return false;
  buffer->cur = cur + 1;
  size_t length = size_t(buffer->cur - base);
  token->kind = TK_HEADER_NAME;
  token->value.str.length = uint32_t(length);
  token->value.str.text = _cpp_unaligned_copy(reader, base, length);
  return true;
}

namespace {

// The bytes a block comment's scan must look at: "/" (the end, or a nested
// "/*"), the line's end, and the lead byte of a bidirectional control.
constexpr byte_set comment_scan = make_byte_set("/\n\xE2");

// Appends the comment text FROM..TO to the reader's comment lines.
void add_comment_line(preproc_reader *reader, const unsigned char *from, const unsigned char *to) {
  size_t length = size_t(to - from);
  size_t need = reader->comment_lines_length + length;
  if (need > reader->comment_lines_capacity) {
    reader->comment_lines_capacity = need * 2;
    reader->comment_lines = static_cast<unsigned char *>(
        checked_realloc(reader->comment_lines, reader->comment_lines_capacity));
  }
  memcpy(reader->comment_lines + reader->comment_lines_length, from, length);
  reader->comment_lines_length = need;
}

}  // namespace

bool skip_block_comment(preproc_reader *reader, const unsigned char *base) {
  input_buffer *buffer = reader->buffer;
  const unsigned char *cur = base + 2;
  const unsigned char *body = cur;
  // The comment's text is the buffer's bytes from BASE while its lines
  // follow one another there.  Once a line end is followed by bytes that
  // are not the next line (left by cleaning the line in place, or the
  // second byte of a "\r\n"), the text is copied out line by line from
  // LINE, the first byte not yet copied.
  const unsigned char *line = base;
  reader->comment_lines_length = 0;
  bool open = false;
  for (;;) {
    while (!comment_scan.has[*cur]) ++cur;
    unsigned char c = *cur++;
    if (c == '/') {
      if (cur - 1 > body && cur[-2] == '*') break;
      if (*cur == '*' && reader->opts.comment_warning)
        preproc_warning_at_line(reader, PW_COMMENTS, reader_current_line(reader),
                                unsigned(cur - buffer->line_base), "\"/*\" within comment");
    } else if (c == '\n') {
      buffer->cur = cur - 1;
      _cpp_process_line_notes(reader, true);
      if (bidi_on(reader)) warn_unclosed_bidi_contexts(reader, cur - 1);
      if (buffer->next_line >= buffer->limit) {
        open = true;
        cur = buffer->cur;
        break;
      }
      // Copied before the next line is cleaned: the copy ends with the newline.
      bool copy = reader->comment_lines_length || buffer->next_line != cur;
      if (copy) add_comment_line(reader, line, cur);
      _cpp_prepare_line(reader);
      advance_source_line(reader, 0);
      cur = buffer->cur;
      if (copy) line = cur;
      body = cur;  // a "*" ending the previous line does not close
    } else if (bidi_on(reader) && c == 0xE2) {
      check_bidi_at(reader, cur - 1);
    }
  }
  if (reader->comment_lines_length) add_comment_line(reader, line, cur);
  if (open) return true;
  buffer->cur = cur;
  _cpp_process_line_notes(reader, true);
  if (bidi_on(reader)) warn_unclosed_bidi_contexts(reader, cur);
  return false;
}

comment_text read_comment_text(const preproc_reader *reader, const unsigned char *base) {
  if (reader->comment_lines_length) return {reader->comment_lines, reader->comment_lines_length};
  return {base, size_t(reader->buffer->cur - base)};
}

void skip_line_comment(preproc_reader *reader, const unsigned char *base) {
  input_buffer *buffer = reader->buffer;
  reader->comment_lines_length = 0;  // one logical line: the buffer holds it
  const preproc_options &opts = reader->opts;
  bool system = buffer->sysp != 0;
  bool reported = false;
  // C90 (and its 1994 amendment) has no line comments: a pedantic warning
  // with extensions, an error in the strict rows.
  bool c90 = c_standard_before(opts.language_row, LANG_STDC99);
  bool strict_row = language_flags_table[opts.language_row].strict_standard;
  if (!system && !buffer->warned_cplusplus_comments) {
    if (c90 && !strict_row && opts.pedantic_mode) {
      preproc_pedwarning_here(reader, PW_NONE, "C++ style comments are not allowed in ISO C90");
      reported = true;
    } else if (opts.c90_c99_compat_warning > 0 && !opts.is_cxx) {
      preproc_warning_here(reader, PW_C90_C99_COMPAT,
                           "C++ style comments are incompatible with C90");
      reported = true;
    }
  }
  if (!system && !reported && c90 && strict_row) {
    // Strict C90 has no line comments: "//*" and these contexts lex a "/".
    if (base[2] == '*' || reader->state.in_directive || reader->state.skipping) {
      buffer->cur = base;
      return;
    }
    if (!buffer->warned_cplusplus_comments) {
      preproc_error_here(reader, DL_ERROR, "C++ style comments are not allowed in ISO C90");
      reported = true;
    }
  }
  if (reported) {
    preproc_error_here(reader, DL_NOTE, "(this will be reported only once per input file)");
    buffer->warned_cplusplus_comments = true;
  }
  const unsigned char *cur = base + 2;
  while (*cur != '\n') {
    if (bidi_on(reader) && (*cur == 0xE2 || *cur == '\\')) check_bidi_at(reader, cur);
    ++cur;
  }
  // A splice inside the comment made it span lines.
  bool spliced = false;
  for (unsigned i = buffer->cur_note; i < buffer->notes_used; ++i) {
    const line_note &note = buffer->notes[i];
    if (note.pos < cur && (note.type == NOTE_SPLICE || note.type == NOTE_SPACED_SPLICE))
      spliced = true;
  }
  buffer->cur = cur;
  if (spliced && opts.comment_warning)
    preproc_warning_here(reader, PW_COMMENTS, "multi-line comment");
  _cpp_process_line_notes(reader, true);
  if (bidi_on(reader)) warn_unclosed_bidi_contexts(reader, cur);
}

void save_comment(preproc_reader *reader, preproc_token *token, comment_text comment,
                  bool line_comment) {
  const unsigned char *base = comment.text;
  size_t length = comment.length;
  // A line comment in a directive or among macro arguments must not end
  // the line it is put back into: it becomes a block comment, with every
  // "/" next to a "*" turned into "|" so that it cannot close early.
  bool rewrite = line_comment && (reader->state.in_directive || reader->state.parsing_args);
  size_t size = rewrite ? length + 2 : length;
  unsigned char *text = _cpp_unaligned_alloc(reader, size + 1);
  if (rewrite) {
    memcpy(text, "/*", 2);
    memcpy(text + 2, base + 2, length - 2);
    memcpy(text + length, "*/", 2);
    for (size_t i = 2; i < size - 2; ++i)
      if (text[i] == '/' && (text[i - 1] == '*' || text[i + 1] == '*')) text[i] = '|';
  } else {
    memcpy(text, base, length);
  }
  text[size] = 0;
  token->kind = TK_COMMENT;
  token->value.str.length = uint32_t(size);
  token->value.str.text = text;
  if (reader->fallthrough_comment) token->flags |= TOK_AFTER_FALLTHROUGH;

  if (reader->comment_count == reader->comment_capacity) {
    reader->comment_capacity = reader->comment_capacity ? reader->comment_capacity * 2 : 256;
    reader->comments = static_cast<saved_comment *>(
        checked_realloc(reader->comments, reader->comment_capacity * sizeof(saved_comment)));
  }
  saved_comment &saved = reader->comments[reader->comment_count++];
  saved.text = reinterpret_cast<char *>(checked_memdup(text, size + 1, size + 1));
  saved.location = token->location;
}

namespace {

bool lower_is(const unsigned char *p, const unsigned char *end, const char *word) {
  for (; *word; ++word, ++p)
    if (p >= end || char_to_lower(*p) != *word) return false;
  return true;
}

bool exactly(const unsigned char *p, const unsigned char *end, const char *word) {
  size_t n = strlen(word);
  return size_t(end - p) >= n && memcmp(p, word, n) == 0;
}

// Level 2: "fall", an optional "s", blanks, tabs or dashes, "thr", then
// "ough" or "u", in any letter case, anywhere in the body.
bool fallthrough_anywhere(const unsigned char *p, const unsigned char *end) {
  for (; end - p >= 8; ++p) {
    if (!lower_is(p, end, "fall")) continue;
    const unsigned char *q = p + 4;
    if (q < end && char_to_lower(*q) == 's') ++q;
    while (q < end && (char_is_blank(*q) || *q == '-')) ++q;
    if (!lower_is(q, end, "thr")) continue;
    q += 3;
    if (lower_is(q, end, "ough") || lower_is(q, end, "u")) return true;
  }
  return false;
}

// The lint forms levels 3 and 4 accept whole.
bool lint_form(const unsigned char *p, const unsigned char *end) {
  size_t n = size_t(end - p);
  if (n == 12 && memcmp(p, "-fallthrough", 12) == 0) return true;
  if (n == 13 && memcmp(p, "@fallthrough@", 13) == 0) return true;
  if (!exactly(p, end, "lint -fallthrough")) return false;
  for (p += 17; p < end; ++p)
    if (!char_is_blank(*p)) return false;
  return true;
}

const unsigned char *skip_filler(const unsigned char *p, const unsigned char *end) {
  while (p < end && (char_is_blank(*p) || *p == '!' || *p == '.')) ++p;
  return p;
}

// Level 4: "FALLTHRU" or "FALLTHROUGH" between blanks and tabs.
bool fallthrough_strict(const unsigned char *p, const unsigned char *end) {
  while (p < end && char_is_blank(*p)) ++p;
  if (exactly(p, end, "FALLTHROUGH"))
    p += 11;
  else if (exactly(p, end, "FALLTHRU"))
    p += 8;
  else
    return false;
  while (p < end && char_is_blank(*p)) ++p;
  return p == end;
}

// Level 3: an optional lead word, then "fall", "s " or "-" or " ", then
// "thru" or "through", each in the letter case the lead fixes.
bool fallthrough_phrase(const unsigned char *p, const unsigned char *end) {
  p = skip_filler(p, end);
  enum { any, lower, upper } word_case = any;
  static const char *const words[][2] = {
      {"else", "ELSE"}, {"intentionally ", "INTENTIONALLY "}, {"intentional ", "INTENTIONAL "}};
  for (const auto &word : words) {
    for (int c = 0; c < 2; ++c) {
      if (!exactly(p, end, word[c])) continue;
      p += strlen(word[c]);
      word_case = c == 0 ? lower : upper;
      if (word[0][0] == 'e') {  // "else" [","] " "
        if (p < end && *p == ',') ++p;
        if (p >= end || *p != ' ') return false;
        ++p;
      }
      goto word_done;
    }
  }
word_done:
  bool upper_fall;
  if (exactly(p, end, "fall") && word_case != upper) {
    upper_fall = false;
  } else if (exactly(p, end, "FALL") && word_case != lower) {
    upper_fall = true;
  } else if (exactly(p, end, "Fall") && word_case == any) {
    upper_fall = false;
  } else {
    return false;
  }
  bool capital = p[0] == 'F' && p[1] == 'a';
  p += 4;
  if (exactly(p, end, upper_fall ? "S " : "s ")) p += 2;
  else if (p < end && (*p == '-' || *p == ' ')) ++p;
  const char *thru = upper_fall ? "THRU" : "thru";
  const char *through = upper_fall ? "THROUGH" : "through";
  unsigned char first = p < end ? *p : 0;
  bool first_ok = first == thru[0] || (capital && first == 'T');
  if (!first_ok) return false;
  if (exactly(p + 1, end, through + 1)) p += 7;
  else if (exactly(p + 1, end, thru + 1)) p += 4;
  else return false;
  p = skip_filler(p, end);
  if (p < end && *p == '-') return true;
  return p == end;
}

}  // namespace

bool is_fallthrough_comment(const preproc_reader *reader, const unsigned char *body,
                            const unsigned char *end) {
  switch (reader->opts.fallthrough_warning) {
    case 1:
      return true;
    case 2:
      return fallthrough_anywhere(body, end);
    case 3:
    case 4:
      if (body < end && (*body == '-' || *body == '@' || *body == 'l')) return lint_form(body, end);
      return reader->opts.fallthrough_warning == 4 ? fallthrough_strict(body, end)
                                                   : fallthrough_phrase(body, end);
    default:
      return false;
  }
}
