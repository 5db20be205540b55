// Token output; see token-output.h.
//
// Printing writes each token's spelling as cpp_write_token_spelling would
// (identifiers with UCNs) and spaces tokens as the source did.  Paste
// avoidance answers, for a token A written directly before a token B,
// whether the two texts would run together into other tokens: it looks at
// A's kind and B's first character (operators) or kind (everything else).
// Alternative operator names count as names on both sides.
#include "libprep/token-output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libprep/directives.h"
#include "libprep/ident-table.h"
#include "libprep/macro.h"
#include "libprep/number.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "support/alloc.h"
#include "support/byte-set.h"
#include "support/char-class.h"

namespace {

// The bytes of a name written as they stand: the basic character set and
// '$'.  Any other byte starts a character written as a UCN, as
// write_identifier_name does.
constexpr byte_set name_bytes_as_stored = make_byte_set(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$"
    "!\"#%&'()*+,-./:;<=>?[\\]^{|}~ \t\v\f");

// Short texts (names, operators) are written a byte at a time into the
// stream's buffer: for a few bytes that is far cheaper than a call that
// takes the general path of fwrite.  Longer ones go through fwrite.
void write_text(const unsigned char *text, size_t length, FILE *stream) {
  if (length > 16) {
    fwrite(text, 1, length, stream);
    return;
  }
  for (size_t i = 0; i < length; ++i) putc_unlocked(text[i], stream);
}

// A name is written in one pass straight from the table, byte by byte
// into the stream's buffer; a character outside the basic set becomes its
// UCN.
void print_name(const ident_node *node, FILE *stream) {
  const unsigned char *text = node->text, *end = text + node->length;
  while (text < end) {
    if (name_bytes_as_stored.has[*text]) {
      putc_unlocked(*text++, stream);
      continue;
    }
    unsigned char ucn[10];
    text += utf8_to_ucn(ucn, text);
    fwrite(ucn, 1, sizeof ucn, stream);
  }
}

// A's kind for paste avoidance: an alternative operator name is a name.
token_kind paste_kind(const preproc_token *token) {
  return (token->flags & TOK_NAMED_OP) ? TK_NAME : token->kind;
}

// The first character of B's spelling when B is an operator, else 0.
unsigned char operator_first_char(const preproc_token *b) {
  if ((b->flags & TOK_NAMED_OP) || token_category_of(b) != TC_OPERATOR) return 0;
  const char *text = nullptr;
  if (b->flags & TOK_DIGRAPH) text = digraph_spelling(b->kind);
  if (!text) text = token_kind_name(b->kind);
  return static_cast<unsigned char>(text[0]);
}

// Whether C continues an identifier.
bool identifier_char(const preproc_reader *reader, unsigned char c) {
  return char_is_idnum(c) || (c == '$' && reader->opts.dollar_in_identifiers);
}

// Whether B is a literal whose spelling starts with an identifier
// character: a number starting with a digit, or a literal with a prefix.
bool literal_starts_like_name(const preproc_reader *reader, const preproc_token *b) {
  return token_category_of(b) == TC_LITERAL && b->value.str.length > 0 &&
         identifier_char(reader, b->value.str.text[0]);
}

bool literal_starts_with(const preproc_token *token, unsigned char c) {
  return token_category_of(token) == TC_LITERAL && token->value.str.length > 0 &&
         token->value.str.text[0] == c;
}

bool text_starts_with(const preproc_token *token, unsigned char c) {
  return token->value.str.length > 0 && token->value.str.text[0] == c;
}

}  // namespace

void print_token(const preproc_token *token, FILE *stream) {
  switch (token_category_of(token)) {
    case TC_LITERAL:
      if (token->kind == TK_HEADER_NAME) putc('"', stream);
      write_text(token->value.str.text, token->value.str.length, stream);
      if (token->kind == TK_HEADER_NAME) putc('"', stream);
      return;
    case TC_OPERATOR:
      if (token->flags & TOK_NAMED_OP) {
        print_name(token->value.ident.node, stream);
      } else {
        const char *digraph = (token->flags & TOK_DIGRAPH) ? digraph_spelling(token->kind) : nullptr;
        for (const char *c = digraph ? digraph : token_kind_name(token->kind); *c; ++c)
          putc_unlocked(*c, stream);
      }
      return;
    case TC_IDENTIFIER:
      print_name(token->value.ident.node, stream);
      return;
    case TC_NONE:
      return;
  }
}

void print_rest_of_line(preproc_reader *reader, FILE *stream) {
  bool first = true;
  for (const preproc_token *token = cpp_next_token(reader); token->kind != TK_EOF;
       token = cpp_next_token(reader)) {
    if (!first && (token->flags & TOK_WHITE_BEFORE)) putc(' ', stream);
    print_token(token, stream);
    first = false;
  }
  putc('\n', stream);
}

unsigned char *cpp_line_to_string(preproc_reader *reader, const char *directive_name) {
  size_t name_length = directive_name ? strlen(directive_name) : 0;
  size_t size = name_length + 120;
  unsigned char *text = static_cast<unsigned char *>(checked_malloc(size));
  size_t used = 0;
  if (directive_name) {
    text[used++] = '#';
    memcpy(text + used, directive_name, name_length);
    used += name_length;
    text[used++] = ' ';
  }
  const preproc_token *token = cpp_next_token(reader);
  while (token->kind != TK_EOF) {
    // Room for the spelling, a blank and the terminating NUL.
    size_t need = cpp_token_spelling_bound(token) + 2;
    if (used + need > size) {
      size = std::max(2 * size, used + need);
      text = static_cast<unsigned char *>(checked_realloc(text, size));
    }
    used = size_t(cpp_write_token_spelling(reader, token, text + used, false) - text);
    token = cpp_next_token(reader);
    if (token->flags & TOK_WHITE_BEFORE) text[used++] = ' ';
  }
  text[used] = 0;
  return text;
}

bool needs_separating_space(preproc_reader *reader, const preproc_token *a,
                            const preproc_token *b) {
  token_kind a_kind = paste_kind(a);
  token_kind b_kind = paste_kind(b);
  unsigned char c = operator_first_char(b);
  if (a_kind <= TK_LSHIFT && c == '=') return true;
  const preproc_options &opts = reader->opts;
  switch (a_kind) {
    case TK_GREATER:
    case TK_LESS_EQ:
      return c == '>';
    case TK_LESS:
      return c == '%' || c == '<' || c == ':';
    case TK_PLUS:
      return c == '+';
    case TK_MINUS:
      return c == '-' || c == '>';
    case TK_DIV:
      return c == '/' || c == '*';
    case TK_MOD:
    case TK_COLON:
      return c == ':' || c == '>';
    case TK_AND:
      return c == '&';
    case TK_OR:
      return c == '|';
    case TK_HASH:
      return c == '%' || c == '#';
    case TK_DEREF:
      return c == '*';
    case TK_OPEN_SQUARE:
      // "<::" is "<" and "::" in C++11.
      return (a->flags & TOK_DIGRAPH) && c == ':';
    case TK_DOT:
      // ".*" is one token in C++.
      return c == '.' || c == '%' || b_kind == TK_NUMBER || (opts.is_cxx && c == '*');
    case TK_NAME:
    case TK_PRAGMA:
      // A name before a quote would be read as a literal's prefix (an
      // unterminated literal is an OTHER that starts with its quote); a
      // prefixed literal or a number after a name would join it.
      return b_kind == TK_NAME || b_kind == TK_CHAR || b_kind == TK_STRING ||
             literal_starts_with(b, '\'') || literal_starts_with(b, '"') ||
             literal_starts_like_name(reader, b);
    case TK_NUMBER:
      return c == '-' || c == '.' || c == '+' || b_kind == TK_NAME || b_kind == TK_NUMBER ||
             b_kind == TK_CHAR || literal_starts_with(b, '\'') ||
             literal_starts_like_name(reader, b);
    case TK_OTHER:
      // A stray UTF-8 lead byte would take B's continuation byte with it.
      if (a->value.str.length == 1 && a->value.str.text[0] >= 0xC0 &&
          token_category_of(b) == TC_LITERAL && b->value.str.length > 0 &&
          (b->value.str.text[0] & 0xC0) == 0x80)
        return true;
      if (text_starts_with(a, '\\')) return b_kind == TK_NAME;
      if (text_starts_with(a, '@') && opts.is_objc)
        return b_kind == TK_NAME || b_kind == TK_STRING;
      return false;
    default:
      break;
  }
  // A user-defined suffix would join a string or character literal, and
  // a suffix already there would grow.
  if (opts.user_literals_on && (is_plain_string_type(a_kind) || is_plain_char_type(a_kind)))
    return b_kind == TK_NAME || (token_category_of(b) == TC_LITERAL && b->value.str.length > 0 &&
                                 char_is_idstart(b->value.str.text[0]));
  if (a_kind >= TK_CHAR_USERDEF && a_kind <= TK_UTF8STRING_USERDEF)
    return b_kind == TK_NAME || literal_starts_like_name(reader, b);
  return false;
}
