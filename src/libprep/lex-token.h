// The token layer above the tokeniser: the next token of the base context
// (directives, module control lines, the line-change hook, skipping),
// look-ahead, backing up and temporary tokens.
#ifndef VORN_LIBPREP_LEX_TOKEN_H
#define VORN_LIBPREP_LEX_TOKEN_H

#include "libprep/token.h"

struct preproc_reader;
struct token_context;
struct saved_comment;

// The next token of the base context.
preproc_token *_cpp_lex_token(preproc_reader *reader);
// The next token straight from the tokeniser, in the next free slot.
preproc_token *_cpp_lex_direct(preproc_reader *reader);
// The token INDEX positions ahead (0: the next one), consuming nothing.
const preproc_token *cpp_look_ahead_token(preproc_reader *reader, unsigned index);
// Tokens left in a macro context.
unsigned _cpp_remaining_tokens_num_in_context(const token_context *context);
// Steps back COUNT tokens: in a macro context only one.
void _cpp_backup_tokens(preproc_reader *reader, unsigned count);
// The base-context form, used by the lexer itself.
void _cpp_backup_tokens_direct(preproc_reader *reader, unsigned count);
// A fresh slot at the current position, before any look-ahead tokens, with
// the previous token's location.
preproc_token *_cpp_temp_token(preproc_reader *reader);

// While set, every lexed token takes LOCATION.
void set_forced_token_location(preproc_reader *reader, location_t location);
void clear_forced_token_location(preproc_reader *reader);

// The comments saved for the client, and their count.
const saved_comment *reader_saved_comments(const preproc_reader *reader, unsigned *count);

#endif
