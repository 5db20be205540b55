// Token contexts: the stack of token sources the expander reads from.  The
// base context (the lexer's own) is embedded in the reader; each macro
// expansion pushes a context over its tokens, either the tokens themselves
// or pointers to tokens, the latter optionally with virtual locations.
#ifndef VORN_LIBPREP_TOKEN_CONTEXT_H
#define VORN_LIBPREP_TOKEN_CONTEXT_H

#include "libprep/token.h"

struct pooled_buffer;

enum token_context_kind : uint32_t {
  CONTEXT_TOKEN_POINTERS = 0,
  CONTEXT_DIRECT_TOKENS = 1,
  CONTEXT_POINTERS_WITH_LOCATIONS = 2,
};

// The macro of a context with virtual locations, and those locations.
struct macro_context_record {
  ident_node *macro;
  location_t *virtual_locations;
  location_t *cursor;
};

struct token_context {
  token_context *next;  // the context above, kept for reuse
  token_context *prev;  // the context below; null for the base context
  union {
    struct {
      preproc_token *first;
      preproc_token *last;
    } direct;
    struct {
      const preproc_token **first;
      const preproc_token **last;
    } pointers;
    struct {
      const unsigned char *first;
      const unsigned char *last;
    } text;  // traditional mode
  } range;
  pooled_buffer *buffer;  // freed when the context is popped, or null
  union {
    ident_node *node;              // CONTEXT_TOKEN_POINTERS, CONTEXT_DIRECT_TOKENS (may be null)
    macro_context_record *record;  // CONTEXT_POINTERS_WITH_LOCATIONS
  } macro;
  token_context_kind kind;
};

static_assert(sizeof(token_context) == 56, "a context is its links, range, buffer, macro and kind");

#endif
