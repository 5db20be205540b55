// The tokeniser's main loop, punctuators, numbers and identifiers; see
// lex.h.  Literals and comments are in literal.cc.
#include "libprep/lex.h"

#include <cstdlib>
#include <cstring>

#include "libprep/bidi.h"
#include "libprep/charset-literal.h"
#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/line-map-annotated.h"
#include "libprep/line-map.h"
#include "libprep/literal.h"
#include "libprep/reader.h"
#include "support/char-class.h"

namespace {

// What one first character gave: a token, nothing yet (white space or a
// comment), or the end of the line.
enum class step { token, more, new_line };

input_buffer *buffer_of(preproc_reader *reader) { return reader->buffer; }

// Columns are byte counts from line_base. Called once the first character is consumed, this gives
// that character's column counted from 1; called at the end of a token, it gives the column of its
// last character. "ab" at the start of a line thus spans columns 1 to 2. A splice note moves
// line_base, so the count restarts on each physical line.
unsigned cursor_column(const input_buffer *buffer) {
  return unsigned(buffer->cur - buffer->line_base);
}

// Gives UNKNOWN_LOCATION while there is no line map set or no ordinary map in it, so text can be
// lexed before a file is entered in the maps.
location_t column_location(preproc_reader *reader, unsigned column) {
  linemap_set *set = reader->line_maps;
  if (!set || !linemap_last_ordinary_map(set)) return UNKNOWN_LOCATION;
  return linemap_location_for_column(set, column);
}

// Whether a line note is due at the cursor (checked before every token:
// most lines have no note but the sentinel after their end, which is never
// due, so the common case costs no call).
bool line_note_due(const preproc_reader *reader, const input_buffer *buffer) {
  // Notes are pushed in the order of their positions and cur_note steps through them, so looking
  // at the next one is enough.
  if (buffer->cur_note >= buffer->notes_used) return false;
  const line_note *note = &buffer->notes[buffer->cur_note];
  // The test is "<=" because a token is scanned over the cleaned text in one go and may carry the
  // cursor past a note's position; the note is then still due afterwards.
  return note->pos <= buffer->cur && note->type != NOTE_LINE_END && !reader->overlay_active;
}

bool bidi_warnings_on(const preproc_reader *reader) {
  return reader->opts.bidi_warning_level != 0;
}

// The end of a deferred pragma's line.
void end_deferred_pragma(preproc_reader *reader) {
  reader->state.in_deferred_pragma = 0;
  if (!reader->state.pragma_allow_expansion && reader->state.prevent_expansion)
    --reader->state.prevent_expansion;
}

// A run of horizontal white space; the first character is consumed.
void skip_whitespace(preproc_reader *reader, unsigned char c) {
  // Each pass judges the character already consumed, then peeks at the next. The first character
  // that is not white space stays unread for lex_one, and the newline that end_line writes stops
  // the run at the latest.
  input_buffer *buffer = buffer_of(reader);
  bool saw_nul = false;
  for (;;) {
    if (c == 0) {
      saw_nul = true;
    } else if ((c == '\f' || c == '\v') && reader->state.in_directive &&
               reader->opts.pedantic_mode) {
      // The cursor is already one past the offending character, so cursor_column is that
      // character's column counted from 1.
      preproc_pedwarning_at_line(reader, PW_NONE, reader_current_line(reader),
                                 cursor_column(buffer), "%s in preprocessing directive",
                                 c == '\f' ? "form feed" : "vertical tab");
    }
    c = *buffer->cur;
    if (!char_is_nvspace(c)) break;
    ++buffer->cur;
  }
  // One warning covers the whole run, however many NULs it held.
  if (saw_nul) preproc_warning_here(reader, PW_NONE, "null character(s) ignored");
}

// Whether C may carry a name on past its letters, digits and '_': only a
// '$', the backslash of a UCN or the lead byte of a UTF-8 character can
// (forms_identifier_p says whether it does).
inline bool may_extend_name(unsigned char c) { return c == '$' || c == '\\' || c >= 0xC0; }

// Whether a name or number lexed with STATE is worth a normalisation
// warning (warn_about_normalisation checks the same).
inline bool normalisation_warning_due(const preproc_reader *reader,
                                      const normalisation_tracker &state) {
  return int32_t(state.level) > reader->opts.normalisation_warning && !reader->state.skipping;
}

// The identifier checks on a node with the diagnose flag.
void check_identifier(preproc_reader *reader, ident_node *node) {
  // The diagnose flag gates all the checks below: a poisoned name, for instance, is reported only
  // if its node carries that flag as well as the poisoned one.
  if (!ident_has_flag(node, IDENT_DIAGNOSE) || reader->state.skipping) return;
  const preproc_options &opts = reader->opts;
  const char *name = reinterpret_cast<const char *>(node->text);
  if (ident_has_flag(node, IDENT_POISONED) && !reader->state.poisoned_ok)
    preproc_error_here(reader, DL_ERROR, "attempt to use poisoned \"%s\"", name);
  if (node == reader->spec_nodes.n__VA_ARGS__ && !reader->state.va_args_ok) {
    preproc_pedwarning_here(reader, PW_NONE,
                            opts.is_cxx
                                ? "__VA_ARGS__ can only appear in the expansion of a C++11 variadic macro"
                                : "__VA_ARGS__ can only appear in the expansion of a C99 variadic macro");
  }
  if (node == reader->spec_nodes.n__VA_OPT__) {
    // Two different complaints: where __VA_OPT__ is usable, or pedantic mode is off, it is
    // reported just for standing outside a place that sets va_args_ok. In pedantic mode without
    // va_opt_on its use is reported wherever it stands, unless the buffer has sysp set.
    if (!opts.pedantic_mode || opts.va_opt_on) {
      if (!reader->state.va_args_ok)
        preproc_pedwarning_here(reader, PW_NONE,
                                "__VA_OPT__ can only appear in the expansion of a C++20 variadic macro");
    } else if (!(reader->buffer && reader->buffer->sysp)) {
      preproc_pedwarning_here(reader, PW_NONE, "__VA_OPT__ is not available until C++20");
    }
  }
  if (ident_has_flag(node, IDENT_WARN_OPERATOR))
    preproc_warning_here(reader, PW_CXX_OPERATOR_NAMES,
                         "identifier \"%s\" is a special operator name in C++", name);
}

// A run of basic characters from BEGIN to END took part in a name or
// number: its last one is the character a following combining mark may
// compose with (A and U+0300 make U+00C0, so that pair is not in NFC).
void note_basic_run(normalisation_tracker *state, const unsigned char *begin,
                    const unsigned char *end) {
  // An empty run must leave the state alone: with two extended characters in a row, the first one
  // is still what the second may compose with.
  if (end <= begin) return;
  state->previous = end[-1];
  state->prev_class = 0;
}

// Identifier: the fast path hashes letters, digits and '_'; an extended
// character moves to the slow path, which interns the canonical form and
// the spelling apart.
// STARTED, when not null, is the state after an extended first character
// (already consumed).
void lex_identifier(preproc_reader *reader, preproc_token *token, const unsigned char *base,
                    const normalisation_tracker *started) {
  input_buffer *buffer = buffer_of(reader);
  normalisation_tracker state = {};
  if (started) state = *started;
  const unsigned char *cur = base;
  ident_node *node = nullptr;
  ident_node *spelling = nullptr;
  if (!started) {
    // The scan restarts at BASE, not at the cursor, so the first character enters the hash too.
    // _cpp_lookup_lexed_identifier uses the same step and finish functions; the two must agree, or
    // one spelling would get two nodes.
    uint32_t hash = 0;
    while (char_is_idnum(*cur)) hash = ident_hash_step(hash, *cur++);
    // Must be stored before forms_identifier_p runs, since that function reads and moves the
    // buffer's own cursor.
    buffer->cur = cur;
    note_basic_run(&state, base, cur);
    // The cheap byte test comes first, so a plain name costs no call. When forms_identifier_p
    // succeeds it has already moved past the extended character; the hash is then dropped and the
    // loop below carries on from the new cursor.
    if (!may_extend_name(*cur) || !forms_identifier_p(reader, false, &state)) {
      size_t length = size_t(cur - base);
      node = ident_table_lookup_hashed(reader->idents, base, length,
                                       ident_hash_finish(hash, length), true);
      spelling = node;
    }
  }
  if (!node) {
    do {
      const unsigned char *run = buffer->cur;
      while (char_is_idnum(*buffer->cur)) ++buffer->cur;
      note_basic_run(&state, run, buffer->cur);
    } while (forms_identifier_p(reader, false, &state));
    if (bidi_warnings_on(reader)) warn_unclosed_bidi_contexts(reader, buffer->cur);
    size_t length = size_t(buffer->cur - base);
    node = intern_ucn_identifier(reader, base, length);
    spelling = lookup_identifier(reader, base, length);
  }
  token->kind = TK_NAME;
  token->value.ident.node = node;
  token->value.ident.spelling = spelling;
  // For a named operator the node's index holds the token kind. The identifier value stays filled
  // in beside the new kind, so the name as written can still be reached.
  if (ident_has_flag(node, IDENT_OPERATOR)) {
    token->kind = token_kind(ident_index(node));
    token->flags |= TOK_NAMED_OP;
  }
  if (ident_has_flag(node, IDENT_DIAGNOSE)) check_identifier(reader, node);
  // Passes on the mark that after_comment left. _cpp_lex_raw_token clears it after each finished
  // token, so a name gets this flag only when no other token came in between.
  if (reader->fallthrough_comment) token->flags |= TOK_AFTER_FALLTHROUGH;
  if (normalisation_warning_due(reader, state))
    warn_about_normalisation(reader, token->location, base, size_t(buffer->cur - base), state);
}

// pp-number: letters, digits, '_' and '.', a sign after an exponent letter,
// and digit separators between digits.
void lex_number(preproc_reader *reader, preproc_token *token, const unsigned char *base) {
  input_buffer *buffer = buffer_of(reader);
  const preproc_options &opts = reader->opts;
  normalisation_tracker state = {};
  bool separators = opts.digit_separators_on;
  bool adjacent_reported = false;
  const unsigned char *run = base;
  // The inner loop takes basic characters, signs and separators; the outer one takes an extended
  // character and goes round again, so a number ends only where neither can go on.
  for (;;) {
    for (;;) {
      const unsigned char *cur = buffer->cur;
      unsigned char c = *cur;
      // The character before the cursor can be read even on the first pass, because the caller has
      // consumed at least the one at BASE.
      unsigned char prev = cur[-1];
      if (char_is_idnum(c) || c == '.') {
        ++buffer->cur;
        continue;
      }
      // Only the preceding letter counts, not whether the number is hexadecimal: 0xe+1 is one
      // token of five characters, as the pp-number grammar asks. With ext_number_syntax off,
      // 0x1p+3 ends after the "p" and gives three tokens.
      bool exponent = prev == 'e' || prev == 'E' ||
                      ((prev == 'p' || prev == 'P') && opts.ext_number_syntax);
      // With separators on, 1'e+5 stops here at the "+": the number is 1'e, followed by "+" and 5
      // as tokens of their own.
      if ((c == '+' || c == '-') && exponent) {
        // Not after an exponent letter that directly follows a separator.
        if (separators && cur - 2 >= base && cur[-2] == '\'') break;
        ++buffer->cur;
        continue;
      }
      if (c == '\'' && separators) {
        // Looks past the whole run of quotes before taking any. In 1'000 the cursor moves to the
        // first 0, which the next pass consumes; in 1'' followed by a space nothing is taken, and
        // the quotes are left for the next token.
        const unsigned char *end = cur;
        while (*end == '\'') ++end;
        // Trailing separators, and those before a sign or '.', are not
        // part of the number.
        if (!char_is_idnum(*end)) break;
        // 1''0 is reported once per number and still lexed as a single token with both quotes in
        // its text.
        if (end - cur > 1 && !adjacent_reported) {
          preproc_error_here(reader, DL_ERROR, "adjacent digit separators");
          adjacent_reported = true;
        }
        buffer->cur = end;
        continue;
      }
      break;
    }
    // The run starts after the last extended character (or at BASE), so a combining mark coming
    // next is judged against the last basic character before it.
    note_basic_run(&state, run, buffer->cur);
    if (!forms_identifier_p(reader, false, &state)) break;
    run = buffer->cur;
  }
  size_t length = size_t(buffer->cur - base);
  token->kind = TK_NUMBER;
  token->value.str.length = uint32_t(length);
  token->value.str.text = _cpp_unaligned_copy(reader, base, length);
  // No test is needed here, as warn_about_normalisation checks the level and the skipping state
  // itself.
  warn_about_normalisation(reader, token->location, base, length, state);
}

// A character no token starts with: OTHER, holding the byte or, for a lead
// byte of 0xC0 or more, the whole valid UTF-8 sequence.
void lex_other(preproc_reader *reader, preproc_token *token, const unsigned char *base) {
  input_buffer *buffer = buffer_of(reader);
  // The cursor arrives one past BASE, so when the sequence does not decode, or the byte is below
  // 0xC0, the token holds that single byte. The line's end bounds the decoding.
  if (*base >= 0xC0) {
    const unsigned char *p = base;
    size_t left = size_t(buffer->line_end - base);
    uint32_t c;
    if (decode_utf8_char(&p, &left, &c) == 0) buffer->cur = p;
  }
  size_t length = size_t(buffer->cur - base);
  token->kind = TK_OTHER;
  token->value.str.length = uint32_t(length);
  token->value.str.text = _cpp_unaligned_copy(reader, base, length);
}

// No bounds check is needed: the cleaned line ends in a newline, which matches none of the
// characters asked for. Callers that look further ahead test the nearer character first, for the
// same reason.
bool next_is(input_buffer *buffer, unsigned char c) {
  if (*buffer->cur != c) return false;
  ++buffer->cur;
  return true;
}

// "+", "&", "|": doubled, with "=", or single.
void lex_doubling(input_buffer *buffer, preproc_token *token, unsigned char c, token_kind single,
                  token_kind doubled, token_kind with_eq) {
  if (next_is(buffer, c))
    token->kind = doubled;
  else if (next_is(buffer, '='))
    token->kind = with_eq;
  else
    token->kind = single;
}

// "*", "=", "!", "^", "/": with "=" or single.
void lex_with_eq(input_buffer *buffer, preproc_token *token, token_kind single,
                 token_kind with_eq) {
  token->kind = next_is(buffer, '=') ? with_eq : single;
}

void lex_less(preproc_reader *reader, preproc_token *token, const unsigned char *base) {
  input_buffer *buffer = buffer_of(reader);
  const preproc_options &opts = reader->opts;
  // Where a header name may stand it is tried before the operators; when none is found, "<" is
  // lexed as usual from the cursor.
  if (reader->state.angled_headers && lex_header_name(reader, token, base)) return;
  const unsigned char *cur = buffer->cur;
  if (cur[0] == '<') {
    buffer->cur += 1;
    lex_with_eq(buffer, token, TK_LSHIFT, TK_LSHIFT_EQ);
  } else if (cur[0] == '=') {
    buffer->cur += 1;
    token->kind = TK_LESS_EQ;
    // Before C++20 the cursor stays in front of the ">", so "<=>" gives "<=" and then ">".
    if (opts.is_cxx && cxx_standard_at_least(opts.language_row, LANG_CXX20) && next_is(buffer, '>'))
      token->kind = TK_SPACESHIP;
  } else if (opts.digraphs_on && cur[0] == '%') {
    buffer->cur += 1;
    token->kind = TK_OPEN_BRACE;
    token->flags |= TOK_DIGRAPH;
  } else if (opts.digraphs_on && cur[0] == ':') {
    // In C++11 and later "<::" is "<" and "::", unless it is "<:::" or
    // "<::>".
    bool cxx98 = cxx_standard_is(opts.language_row, LANG_CXX98);
    // "<::a" gives "<" here with the cursor still before "::". "<::>" takes the other branch: "<:"
    // becomes "[", and the ":>" left over becomes "]" in lex_colon.
    if (opts.is_cxx && !cxx98 && cur[1] == ':' && cur[2] != ':' && cur[2] != '>') {
      token->kind = TK_LESS;
    } else {
      buffer->cur += 1;
      token->kind = TK_OPEN_SQUARE;
      // The kind is the same as for a plain "[", so this flag is what records that the digraph was
      // written.
      token->flags |= TOK_DIGRAPH;
    }
  } else {
    token->kind = TK_LESS;
  }
}

void lex_greater(input_buffer *buffer, preproc_token *token) {
  if (next_is(buffer, '>'))
    lex_with_eq(buffer, token, TK_RSHIFT, TK_RSHIFT_EQ);
  else
    lex_with_eq(buffer, token, TK_GREATER, TK_GREATER_EQ);
}

// Tries ":>" first, then "::", then a single colon. Where "::" is no token, it gives two colons of
// which the first carries TOK_COLON_COLON, so that they can be told from two colons standing
// apart.
void lex_colon(preproc_reader *reader, preproc_token *token) {
  input_buffer *buffer = buffer_of(reader);
  const preproc_options &opts = reader->opts;
  if (opts.digraphs_on && next_is(buffer, '>')) {
    token->kind = TK_CLOSE_SQUARE;
    token->flags |= TOK_DIGRAPH;
  } else if (*buffer->cur == ':' && opts.scope_token_on) {
    ++buffer->cur;
    token->kind = TK_SCOPE;
  } else {
    token->kind = TK_COLON;
    if (*buffer->cur == ':') token->flags |= TOK_COLON_COLON;
  }
}

void lex_percent(preproc_reader *reader, preproc_token *token) {
  input_buffer *buffer = buffer_of(reader);
  if (next_is(buffer, '=')) {
    token->kind = TK_MOD_EQ;
  } else if (reader->opts.digraphs_on && next_is(buffer, '>')) {
    token->kind = TK_CLOSE_BRACE;
    token->flags |= TOK_DIGRAPH;
  } else if (reader->opts.digraphs_on && next_is(buffer, ':')) {
    token->kind = TK_HASH;
    token->flags |= TOK_DIGRAPH;
    // Both characters must match before either is taken: "%:%" followed by anything but ":" is a
    // "#" digraph and then a separate "%".
    if (buffer->cur[0] == '%' && buffer->cur[1] == ':') {
      buffer->cur += 2;
      token->kind = TK_PASTE;
    }
  } else {
    token->kind = TK_MOD;
  }
}

void lex_minus(preproc_reader *reader, preproc_token *token) {
  input_buffer *buffer = buffer_of(reader);
  if (next_is(buffer, '-')) {
    token->kind = TK_MINUS_MINUS;
  } else if (next_is(buffer, '=')) {
    token->kind = TK_MINUS_EQ;
  } else if (next_is(buffer, '>')) {
    token->kind = TK_DEREF;
    // In C the "*" is left alone, so "->*" gives "->" and "*".
    if (reader->opts.is_cxx && next_is(buffer, '*')) token->kind = TK_DEREF_STAR;
  } else {
    token->kind = TK_MINUS;
  }
}

void lex_dot(preproc_reader *reader, preproc_token *token) {
  input_buffer *buffer = buffer_of(reader);
  // Two more dots are needed together; ".." alone gives two single dots.
  if (buffer->cur[0] == '.' && buffer->cur[1] == '.') {
    buffer->cur += 2;
    token->kind = TK_ELLIPSIS;
  } else if (reader->opts.is_cxx && next_is(buffer, '*')) {
    token->kind = TK_DOT_STAR;
  } else {
    token->kind = TK_DOT;
  }
}

// A comment has been skipped: it is a COMMENT token when comments are
// saved, else white space before the next token.
step after_comment(preproc_reader *reader, preproc_token *token, const unsigned char *base,
                   bool line_comment) {
  comment_text comment = read_comment_text(reader, base);
  const unsigned char *body = comment.text + 2;
  const unsigned char *body_end = comment.text + comment.length - (line_comment ? 0 : 2);
  if (body_end >= body && is_fallthrough_comment(reader, body, body_end))
    reader->fallthrough_comment = true;
  // The token's location was set before lexing began, so the callback gets the place where the
  // comment starts.
  if (reader->cb.on_comment)
    reader->cb.on_comment(reader, token->location, comment.text, comment.length);
  if (reader->state.save_comments) {
    save_comment(reader, token, comment, line_comment);
    return step::token;
  }
  // The slot is not finished: _cpp_lex_raw_token carries this flag over to whatever is lexed next
  // into the same slot.
  token->flags |= TOK_WHITE_BEFORE;
  return step::more;
}

// Lexes from the first character C at BASE.
step lex_one(preproc_reader *reader, preproc_token *token, unsigned char c,
             const unsigned char *base) {
  // C has been consumed, so the cursor stands at BASE + 1 on entry. Scanners that need the whole
  // spelling get BASE; the punctuator functions look only at what follows.
  input_buffer *buffer = buffer_of(reader);
  const preproc_options &opts = reader->opts;
  switch (c) {
    case ' ':
    case '\t':
    case '\f':
    case '\v':
    case '\0':
      skip_whitespace(reader, c);
      token->flags |= TOK_WHITE_BEFORE;
      return step::more;

    case '\n':
      // The line map moves on only if more text follows the newline, or in directive state 2
      // outside traditional mode. After the last line, _cpp_get_fresh_line makes that step when it
      // finds no buffer to go back to.
      if (buffer->cur < buffer->limit ||
          (reader->state.in_directive == 2 && !opts.traditional_mode))
        advance_source_line(reader, 0);
      // The next line is not fetched here, as that would reset the notes and cursor of this one;
      // the caller does it on its next pass or call.
      buffer->need_line = true;
      if (reader->state.in_deferred_pragma) {
        token->kind = TK_PRAGMA_EOL;
        token->flags &= uint16_t(~TOK_WHITE_BEFORE);
        end_deferred_pragma(reader);
        return step::token;
      }
      return step::new_line;

    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      lex_number(reader, token, base);
      return step::token;

    case 'L':
    case 'u':
    case 'U':
    case 'R':
      // These letters start both prefixed literals and ordinary names; either way scanning starts
      // from BASE, so the letter is part of the token.
      if (starts_literal(reader, base)) {
        lex_literal(reader, token, base);
        return step::token;
      }
      lex_identifier(reader, token, base, nullptr);
      return step::token;

    case '"':
    case '\'':
      lex_literal(reader, token, base);
      return step::token;

    case '/':
      if (*buffer->cur == '*') {
        // An unterminated comment is reported and then treated like a finished one, so lexing goes
        // on from where the skip stopped.
        if (skip_block_comment(reader, base))
          preproc_error_here(reader, DL_ERROR, "unterminated comment");
        return after_comment(reader, token, base, false);
      }
      if (*buffer->cur == '/' && !opts.traditional_mode) {
        skip_line_comment(reader, base);
        // A cursor put back to BASE is how skip_line_comment says that no comment starts here.
        if (buffer->cur != base) return after_comment(reader, token, base, true);
        buffer->cur = base + 1;  // not a comment here: a plain "/"
      }
      lex_with_eq(buffer, token, TK_DIV, TK_DIV_EQ);
      return step::token;

    case '<':
      lex_less(reader, token, base);
      return step::token;
    case '>':
      lex_greater(buffer, token);
      return step::token;
    case ':':
      lex_colon(reader, token);
      return step::token;
    case '%':
      lex_percent(reader, token);
      return step::token;
    case '#':
      token->kind = next_is(buffer, '#') ? TK_PASTE : TK_HASH;
      return step::token;
    case '-':
      lex_minus(reader, token);
      return step::token;
    case '.':
      // A digit after the dot makes a number, as in .5, so this test must come before lex_dot.
      if (char_is_digit(*buffer->cur)) {
        lex_number(reader, token, base);
        return step::token;
      }
      lex_dot(reader, token);
      return step::token;
    case '+':
      lex_doubling(buffer, token, '+', TK_PLUS, TK_PLUS_PLUS, TK_PLUS_EQ);
      return step::token;
    case '&':
      lex_doubling(buffer, token, '&', TK_AND, TK_AND_AND, TK_AND_EQ);
      return step::token;
    case '|':
      lex_doubling(buffer, token, '|', TK_OR, TK_OR_OR, TK_OR_EQ);
      return step::token;
    case '*':
      lex_with_eq(buffer, token, TK_MULT, TK_MULT_EQ);
      return step::token;
    case '=':
      lex_with_eq(buffer, token, TK_EQ, TK_EQ_EQ);
      return step::token;
    case '!':
      lex_with_eq(buffer, token, TK_NOT, TK_NOT_EQ);
      return step::token;
    case '^':
      lex_with_eq(buffer, token, TK_XOR, TK_XOR_EQ);
      return step::token;
    case '(': token->kind = TK_OPEN_PAREN; return step::token;
    case ')': token->kind = TK_CLOSE_PAREN; return step::token;
    case '[': token->kind = TK_OPEN_SQUARE; return step::token;
    case ']': token->kind = TK_CLOSE_SQUARE; return step::token;
    case '{': token->kind = TK_OPEN_BRACE; return step::token;
    case '}': token->kind = TK_CLOSE_BRACE; return step::token;
    case ',': token->kind = TK_COMMA; return step::token;
    case ';': token->kind = TK_SEMICOLON; return step::token;
    case '?': token->kind = TK_QUERY; return step::token;
    case '~': token->kind = TK_COMPL; return step::token;
    case '@': token->kind = TK_ATSIGN; return step::token;

    default:
      if (char_is_idstart(c)) {
        lex_identifier(reader, token, base, nullptr);
        return step::token;
      }
      // '$', '\\', '`', DEL, control characters and bytes 128-255.
      buffer->cur = base;
      normalisation_tracker state = {};
      // forms_identifier_p examines the character at the cursor, hence the step back to BASE. On
      // success the state goes to lex_identifier as STARTED, so a mark that follows is still
      // checked against this first character.
      if (forms_identifier_p(reader, true, &state)) {
        lex_identifier(reader, token, base, &state);
        return step::token;
      }
      buffer->cur = base + 1;
      lex_other(reader, token, base);
      return step::token;
  }
}

}  // namespace

bool _cpp_get_fresh_line(preproc_reader *reader) {
  // A directive ends with its line: refusing another one makes _cpp_lex_raw_token return TK_EOF
  // there, while the buffer keeps its place.
  if (reader->state.in_directive) return false;
  for (;;) {
    input_buffer *buffer = reader->buffer;
    if (!buffer->need_line) return true;
    if (buffer->next_line < buffer->limit) {
      _cpp_prepare_line(reader);
      return true;
    }
    // Macro arguments may run on over further lines of the same buffer, handled above, but must
    // not run out of it, so nothing is popped here.
    if (reader->state.parsing_args) return false;
    // A text without its final newline: its last line has been read.
    if (!buffer->from_stage3 && buffer->next_line > buffer->limit && buffer->limit != buffer->buf)
      buffer->next_line = buffer->limit;
    // After a pop the loop looks at the buffer beneath. If that one still has text on its current
    // line, need_line is false and lexing resumes in the middle of it.
    if (buffer->prev && !buffer->return_at_eof) {
      pop_input_buffer(reader);
      continue;
    }
    // The newline of the last line did not advance the map, so the end of input is placed on the
    // line after it.
    advance_source_line(reader, 0);
    return false;
  }
}

bool forms_identifier_p(preproc_reader *reader, bool first, normalisation_tracker *state) {
  input_buffer *buffer = buffer_of(reader);
  preproc_options &opts = reader->opts;
  const unsigned char *cur = buffer->cur;
  if (*cur == '$') {
    if (!opts.dollar_in_identifiers) return false;
    ++buffer->cur;
    if (opts.dollar_warning && !reader->state.skipping) {
      // Clearing the option makes this a single warning per reader. A '$' in skipped text does not
      // use it up.
      opts.dollar_warning = 0;
      preproc_pedwarning_here(reader, PW_NONE, "'$' in identifier or number");
    }
    return true;
  }
  if (!opts.ucn_identifiers_on) return false;
  // Some characters, combining marks among them, may continue a name but not start one.
  int position = first ? UCN_IDENT_START : UCN_IDENT_REST;
  uint32_t c;
  if (cur[0] == '\\' && (cur[1] == 'u' || cur[1] == 'U')) {
    // Checked before validity, so a bidirectional control is reported even though the character is
    // then refused as part of a name.
    if (bidi_warnings_on(reader)) {
      location_t loc = 0;
      bidi_kind kind = bidi_recognise_ucn(reader, cur + 2, cur[1] == 'U', &loc);
      warn_bidi_control_char(reader, kind, true, loc);
    }
    // The decoders move this copy; the buffer's cursor changes only on success, so a refused
    // character is left for the caller.
    const unsigned char *p = cur + 2;
    if (_cpp_valid_ucn(reader, &p, buffer->line_end, position, state, &c, nullptr, nullptr)) {
      buffer->cur = p;
      return true;
    }
    return false;
  }
  if (*cur >= 0xC0) {
    // 0xE2 is the UTF-8 lead byte of the bidirectional embedding, override and isolate controls
    // (U+202A to U+202E, U+2066 to U+2069), so other lead bytes need no look.
    if (*cur == 0xE2 && bidi_warnings_on(reader)) {
      location_t loc = 0;
      bidi_kind kind = bidi_recognise_utf8(reader, cur, &loc);
      warn_bidi_control_char(reader, kind, false, loc);
    }
    const unsigned char *p = cur;
    if (check_utf8_ident_char(reader, &p, buffer->line_end, position, state, &c)) {
      buffer->cur = p;
      return true;
    }
  }
  return false;
}

void warn_about_normalisation(preproc_reader *reader, location_t location,
                              const unsigned char *text, size_t length,
                              const normalisation_tracker &state) {
  if (!normalisation_warning_due(reader, state)) return;
  // The range of the token as lexed so far.
  location_t finish = column_location(reader, cursor_column(reader->buffer));
  if (reader->line_maps && location > BUILTINS_LOCATION)
    location = linemap_combine_location(reader->line_maps, location,
                                        source_range{location, finish}, nullptr);
  annotated_location where(reader->line_maps, location);
  // At level NORMALIZED_C the text is in NFC and fails only the stricter NFKC, which gets a plain
  // warning in both languages; text not even in NFC gets a pedantic warning in C++.
  if (state.level == NORMALIZED_C)
    preproc_warning_at_annotated(reader, PW_NORMALIZE, &where, "`%.*s' is not in NFKC",
                                 int(length), text);
  else if (reader->opts.is_cxx)
    preproc_pedwarning_at_annotated(reader, PW_NORMALIZE, &where, "`%.*s' is not in NFC",
                                    int(length), text);
  else
    preproc_warning_at_annotated(reader, PW_NORMALIZE, &where, "`%.*s' is not in NFC",
                                 int(length), text);
}

// Scanning stops at the first character that is not a letter, digit or '_', so the terminating NUL
// ends it and an extended character would cut the name short.
ident_node *_cpp_lookup_lexed_identifier(preproc_reader *reader, const char *spelling) {
  const unsigned char *text = reinterpret_cast<const unsigned char *>(spelling);
  size_t length = 0;
  uint32_t hash = 0;
  while (char_is_idnum(text[length])) hash = ident_hash_step(hash, text[length++]);
  ident_node *node = ident_table_lookup_hashed(reader->idents, text, length,
                                               ident_hash_finish(hash, length), true);
  check_identifier(reader, node);
  return node;
}

// Loops until lex_one completes a token. White space, skipped comments and newlines leave the slot
// open and only add to FLAGS; a newline sets need_line, and the next pass fetches a line or
// reports the end. A directive, macro arguments and a whole buffer all end in TK_EOF, told apart
// by the reader's state.
preproc_token *_cpp_lex_raw_token(preproc_reader *reader) {
  preproc_token *token = reader->cur_token++;
  uint16_t flags = 0;
  for (;;) {
    input_buffer *buffer = reader->buffer;
    // Every buffer has been popped: the end of input stays the end (after
    // the end of a pragma line still open).
    if (!buffer) {
      if (reader->state.in_deferred_pragma) {
        token->kind = TK_PRAGMA_EOL;
        token->flags = 0;
        token->location = reader->line_maps ? reader->line_maps->highest_line : 0;
        end_deferred_pragma(reader);
        return token;
      }
      token->kind = TK_EOF;
      token->flags = TOK_LINE_START;
      token->location = reader->line_maps ? reader->line_maps->highest_line : 0;
      return token;
    }
    if (buffer->need_line) {
      if (reader->state.in_deferred_pragma) {
        token->kind = TK_PRAGMA_EOL;
        token->flags = flags & uint16_t(~TOK_WHITE_BEFORE);
        token->location = reader_current_line(reader);
        end_deferred_pragma(reader);
        return token;
      }
      if (!_cpp_get_fresh_line(reader)) {
        token->kind = TK_EOF;
        token->flags = flags;
        // The end of a directive's line (or of the arguments' text) is
        // where the line ended, so what is reported there has a place.
        token->location = reader->forced_token_location ? reader->forced_token_location
                                                        : reader->line_end_location;
        // Outside directives and arguments this is the real end of a buffer. It is popped here, so
        // the next call carries on in the buffer beneath or, with none left, takes the branch for
        // a null buffer.
        if (!reader->state.in_directive && !reader->state.parsing_args) {
          token->location = reader_current_line(reader);
          token->flags = TOK_LINE_START;
          pop_input_buffer(reader);
        }
        return token;
      }
      // A fall-through comment at the end of one buffer must not mark a name in another.
      if (reader->buffer != buffer) reader->fallthrough_comment = false;
      buffer = reader->buffer;
      // Unless keep_tokens is set, each fresh line starts again at the first slot and overwrites
      // earlier tokens. Whoever holds token pointers across a line end must set it first.
      if (!reader->keep_tokens) {
        reader->cur_run = &reader->base_run;
        token = reader->base_run.base;
        reader->cur_token = token + 1;
      }
      // White space noted on the previous line is dropped. With parsing_args at 2 the line break
      // itself counts as white space before the next token.
      flags = TOK_LINE_START;
      if (reader->state.parsing_args == 2) flags |= TOK_WHITE_BEFORE;
    }

    // Must run before the location is taken: a splice note starts a new source line and moves
    // line_base, from which the column is counted.
    if (line_note_due(reader, buffer)) _cpp_process_line_notes(reader, false);
    unsigned char c = *buffer->cur++;
    const unsigned char *base = buffer->cur - 1;
    token->flags = flags;
    token->location = reader->forced_token_location
                          ? reader->forced_token_location
                          : column_location(reader, cursor_column(buffer));
    step result = lex_one(reader, token, c, base);
    // lex_one works on the token's own flags; they are read back because the next pass writes
    // FLAGS into the slot again, or into another slot.
    flags = token->flags;
    if (result == step::token) break;
    if (result == step::new_line && !reader->forced_token_location)
      reader->line_end_location = token->location;
  }
  // A forced location is a place given for the whole text, not the span
  // of this token.
  if (token->location > BUILTINS_LOCATION && token->kind != TK_EOF && reader->line_maps &&
      !reader->forced_token_location) {
    input_buffer *buffer = reader->buffer;
    // A splice inside the token is handled now, so its end falls on the right line. For "ab", a
    // splice and "cd", the note is at offset 2; line_base moves there and the end column is 4 - 2
    // = 2 on the second line.
    if (line_note_due(reader, buffer)) _cpp_process_line_notes(reader, false);
    location_t finish = column_location(reader, cursor_column(buffer));
    token->location = linemap_combine_location(reader->line_maps, token->location,
                                               source_range{token->location, finish}, nullptr);
  }
  reader->fallthrough_comment = false;
  return token;
}
