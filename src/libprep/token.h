// Preprocessing tokens: the record every token array of the library holds,
// the kinds with their spellings, and the token flags.
//
// The kinds are the rows of token-kinds.def.  A token's kind indexes
// token_spelling_table, which says how its value is to be read: an
// operator is spelled by the table, an identifier holds its node, a
// literal its spelling in the reader's unaligned pool, and the few kinds
// of the last category hold what their own users put there.
#ifndef VORN_LIBPREP_TOKEN_H
#define VORN_LIBPREP_TOKEN_H

#include <cstdint>

#include "libprep/line-map.h"

struct ident_node;

enum token_category : uint8_t {
  TC_OPERATOR = 0,
  TC_IDENTIFIER = 1,
  TC_LITERAL = 2,
  TC_NONE = 3,
};

// The kinds of token-kinds.def, numbered in its order.
enum token_kind : uint8_t {
#define TOKEN_OPERATOR(name, spelling) TK_##name,
#define TOKEN_KIND(name, category) TK_##name,
#include "libprep/token-kinds.def"
#undef TOKEN_KIND
#undef TOKEN_OPERATOR
  TK_KIND_COUNT
};
// Clients see the kind numbers (token-kinds.def): a row added above end of
// file would renumber it.
static_assert(TK_EOF == 22, "end of file is kind 22");

struct token_spelling {
  token_category category;
  const char *text;  // an operator's spelling, else the kind's name
};

extern const token_spelling token_spelling_table[TK_KIND_COUNT];

enum token_flag : uint16_t {
  TOK_WHITE_BEFORE = 0x1,
  TOK_DIGRAPH = 0x2,
  TOK_STRINGIFY = 0x4,
  TOK_PASTE_LEFT = 0x8,
  TOK_NAMED_OP = 0x10,
  TOK_AFTER_FALLTHROUGH = 0x20,
  TOK_LINE_START = 0x40,
  TOK_COLON_COLON = 0x80,
  TOK_OP_DIGRAPH = 0x100,
  TOK_OP_WHITE = 0x200,
  TOK_NO_EXPAND = 0x400,
};

struct preproc_token;

// The value of a token, by the category of its kind.
union token_value {
  struct {
    ident_node *node;      // the identifier
    ident_node *spelling;  // the name exactly as written
  } ident;
  struct {
    uint32_t length;
    const unsigned char *text;  // NUL-terminated, in the unaligned pool
  } str;
  struct {
    uint32_t index;
    ident_node *spelling;
  } macro_arg;
  const preproc_token *source;  // PADDING: the token whose spacing it stands for
  uint32_t pragma;              // PRAGMA: the pragma's identifier
  uint32_t token_number;        // "##"
};

struct preproc_token {
  location_t location;
  token_kind kind;
  uint16_t flags;  // token_flag
  token_value value;
};

static_assert(sizeof(token_value) == 16, "a token value is 16 bytes");
static_assert(sizeof(preproc_token) == 24, "a token is its location, kind, flags and value");

inline token_category token_category_of(const preproc_token *token) {
  return token_spelling_table[token->kind].category;
}
// An operator's spelling, or the name of any other kind.
inline const char *token_kind_name(token_kind kind) { return token_spelling_table[kind].text; }

#endif
