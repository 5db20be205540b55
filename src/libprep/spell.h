// Tokens back into text: the spelling of one token, the upper bound of
// its length, identifiers with non-ASCII characters written as universal
// character names, the display name of a token kind, token equality and
// which member of a token's value is live.
#ifndef VORN_LIBPREP_SPELL_H
#define VORN_LIBPREP_SPELL_H

#include <cstddef>

#include "libprep/token.h"

struct preproc_reader;
struct ident_node;

// An upper bound of the bytes cpp_write_token_spelling writes for TOKEN.
size_t cpp_token_spelling_bound(const preproc_token *token);
// Writes the spelling of TOKEN at BUFFER (no NUL) and returns its end.
// With FOR_STRING an identifier is spelled exactly as written; otherwise
// as its node's name with non-ASCII characters as UCNs.
unsigned char *cpp_write_token_spelling(preproc_reader *reader, const preproc_token *token,
                                        unsigned char *buffer, bool for_string);
// Writes the UTF-8 character at TEXT as "\U" and 8 lower-case hexadecimal
// digits (10 bytes) and returns the bytes of TEXT it took.
size_t utf8_to_ucn(unsigned char *buffer, const unsigned char *text);
// Writes NODE's name with non-ASCII characters as UCNs; returns the end.
unsigned char *write_identifier_name(unsigned char *buffer, const ident_node *node);
// The spelling of TOKEN (identifiers with UCNs), NUL-terminated, in the
// reader's unaligned pool.
unsigned char *cpp_token_text(preproc_reader *reader, const preproc_token *token);
// The name of token KIND with FLAGS: a digraph's or an alternative
// operator's spelling when the flags say so, else the table's text.
const char *cpp_token_type_name(token_kind kind, unsigned flags);
// The digraph spelling of KIND, or null when it has none.
const char *digraph_spelling(token_kind kind);

// Whether A and B are the same token (kind, flags and value).
bool _cpp_tokens_equal(const preproc_token *a, const preproc_token *b);

// Which member of a token's value is live.
enum token_value_kind : int {
  TV_IDENTIFIER = 0,
  TV_SOURCE = 1,
  TV_TEXT = 2,
  TV_MACRO_ARG = 3,
  TV_TOKEN_NUMBER = 4,
  TV_PRAGMA = 5,
  TV_NONE = 6,
};
int token_value_variant(const preproc_token *token);

#endif
