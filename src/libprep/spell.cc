// Token spelling; see spell.h.
//
// Operators are spelled from the kind table (or the digraph table when the
// token was written as a digraph), literals by their stored text, and
// identifiers by their node's name.  A name holds non-ASCII characters as
// UTF-8; spelled for output each becomes a UCN of ten bytes, which is why
// the bound of an identifier's spelling is ten times its name's length.
#include "libprep/spell.h"

#include <cstring>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/ident-table.h"
#include "libprep/reader.h"
#include "support/char-class.h"

namespace {

unsigned char *copy_text(unsigned char *buffer, const void *text, size_t length) {
  memcpy(buffer, text, length);
  return buffer + length;
}

unsigned char *copy_string(unsigned char *buffer, const char *text) {
  return copy_text(buffer, text, strlen(text));
}

// The spelling of an operator token.
const char *operator_spelling(const preproc_token *token) {
  if (token->flags & TOK_DIGRAPH) {
    if (const char *digraph = digraph_spelling(token->kind)) return digraph;
  }
  return token_kind_name(token->kind);
}

// The basic source character set: letters, digits, the 29 graphic
// characters, and blank, tab, vertical tab and form feed.
bool in_basic_charset(unsigned char c) {
  return char_is_alnum(c) || (c && strchr("!\"#%&'()*+,-./:;<=>?[\\]^_{|}~ \t\v\f", c));
}

unsigned leading_ones(unsigned char c) {
  unsigned n = 0;
  while (n < 8 && (c & (0x80u >> n))) ++n;
  return n;
}

}  // namespace

const char *digraph_spelling(token_kind kind) {
  switch (kind) {
    case TK_HASH: return "%:";
    case TK_PASTE: return "%:%:";
    case TK_OPEN_SQUARE: return "<:";
    case TK_CLOSE_SQUARE: return ":>";
    case TK_OPEN_BRACE: return "<%";
    case TK_CLOSE_BRACE: return "%>";
    default: return nullptr;
  }
}

size_t cpp_token_spelling_bound(const preproc_token *token) {
  switch (token_category_of(token)) {
    case TC_IDENTIFIER:
      return 10 * size_t(token->value.ident.node->length);
    case TC_LITERAL:
      return token->value.str.length;
    case TC_OPERATOR:
    case TC_NONE:
      return 6;
  }
}

size_t utf8_to_ucn(unsigned char *buffer, const unsigned char *text) {
  unsigned length = leading_ones(text[0]);
  if (length == 1 || length > 6)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "utf8_to_ucn",
                        "the lexer accepted this UTF-8: ASCII or a lead byte starts a character");
  // An ASCII character stands alone.
  uint32_t c = length == 0 ? text[0] : text[0] & (0x7Fu >> length);
  if (length == 0) length = 1;
  for (unsigned i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80)
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "utf8_to_ucn",
                          "the lexer accepted this UTF-8: a lead byte has its continuations");
    c = c << 6 | (text[i] & 0x3F);
  }
  static const char hex[] = "0123456789abcdef";
  *buffer++ = '\\';
  *buffer++ = 'U';
  for (int shift = 28; shift >= 0; shift -= 4) *buffer++ = uint8_t(hex[(c >> shift) & 0xF]);
  return length;
}

unsigned char *write_identifier_name(unsigned char *buffer, const ident_node *node) {
  const unsigned char *text = node->text;
  for (size_t i = 0; i < node->length;) {
    // A UCN is written only for a character outside the basic character
    // set (one naming a basic character does not read back): a non-ASCII
    // character, or a control character, '@' or '`' that a UCN put into
    // the name after an error.  The blank that ends a module keyword's
    // internal form is written as it stands, so the keyword reads back.
    if ((text[i] & 0x80) || !(in_basic_charset(text[i]) || text[i] == '$')) {
      i += utf8_to_ucn(buffer, text + i);
      buffer += 10;
    } else {
      *buffer++ = text[i++];
    }
  }
  return buffer;
}

unsigned char *cpp_write_token_spelling(preproc_reader *reader, const preproc_token *token,
                                        unsigned char *buffer, bool for_string) {
  switch (token_category_of(token)) {
    case TC_OPERATOR:
      if (token->flags & TOK_NAMED_OP) {
        const ident_node *node = token->value.ident.node;
        return copy_text(buffer, node->text, node->length);
      }
      return copy_string(buffer, operator_spelling(token));
    case TC_IDENTIFIER: {
      const ident_node *node = token->value.ident.node;
      const ident_node *spelling = token->value.ident.spelling ? token->value.ident.spelling : node;
      if (for_string) return copy_text(buffer, spelling->text, spelling->length);
      return write_identifier_name(buffer, node);
    }
    case TC_LITERAL:
      return copy_text(buffer, token->value.str.text, token->value.str.length);
    case TC_NONE:
      preproc_error_here(reader, DL_ICE, "unspellable token %s", token_kind_name(token->kind));
      return buffer;
  }
}

unsigned char *cpp_token_text(preproc_reader *reader, const preproc_token *token) {
  unsigned char *start = _cpp_unaligned_alloc(reader, cpp_token_spelling_bound(token) + 1);
  unsigned char *end = cpp_write_token_spelling(reader, token, start, false);
  *end = 0;
  return start;
}

const char *cpp_token_type_name(token_kind kind, unsigned flags) {
  if (flags & TOK_DIGRAPH) {
    if (const char *digraph = digraph_spelling(kind)) return digraph;
  }
  if (flags & TOK_NAMED_OP) {
    if (const char *name = operator_alternative_name(kind)) return name;
  }
  return token_kind_name(kind);
}

bool _cpp_tokens_equal(const preproc_token *a, const preproc_token *b) {
  if (a->kind != b->kind || a->flags != b->flags) return false;
  switch (token_category_of(a)) {
    case TC_IDENTIFIER:
      return a->value.ident.node == b->value.ident.node &&
             a->value.ident.spelling == b->value.ident.spelling;
    case TC_LITERAL:
      return a->value.str.length == b->value.str.length &&
             memcmp(a->value.str.text, b->value.str.text, a->value.str.length) == 0;
    case TC_OPERATOR:
    case TC_NONE:
      break;
  }
  if (a->kind == TK_MACRO_ARG)
    return a->value.macro_arg.index == b->value.macro_arg.index &&
           a->value.macro_arg.spelling == b->value.macro_arg.spelling;
  if (a->kind == TK_PASTE) return a->value.token_number == b->value.token_number;
  return true;
}

int token_value_variant(const preproc_token *token) {
  if (token->flags & TOK_NAMED_OP) return TV_IDENTIFIER;
  switch (token->kind) {
    case TK_NAME:
    case TK_AT_NAME:
      return TV_IDENTIFIER;
    case TK_PADDING:
      return TV_SOURCE;
    case TK_MACRO_ARG:
      return TV_MACRO_ARG;
    case TK_PASTE:
      return TV_TOKEN_NUMBER;
    case TK_PRAGMA:
      return TV_PRAGMA;
    default:
      return token_category_of(token) == TC_LITERAL ? TV_TEXT : TV_NONE;
  }
}
