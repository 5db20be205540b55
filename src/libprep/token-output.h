// Tokens to a stream or a string, and the spacing that keeps adjacent
// tokens from pasting together when they are written out.
#ifndef VORN_LIBPREP_TOKEN_OUTPUT_H
#define VORN_LIBPREP_TOKEN_OUTPUT_H

#include <cstdio>

#include "libprep/token.h"

struct preproc_reader;

// Writes TOKEN's spelling to STREAM; a header name is put in double quotes
// and a kind without a spelling writes nothing.
void print_token(const preproc_token *token, FILE *stream);
// Writes the tokens up to the end of the line, a blank before each one
// that had white space before it, then a newline.
void print_rest_of_line(preproc_reader *reader, FILE *stream);
// The rest of the line as a heap string (the caller frees it), after "#"
// DIRECTIVE_NAME and a blank when the name is not null.
unsigned char *cpp_line_to_string(preproc_reader *reader, const char *directive_name);

// Whether A followed directly by B would lex differently, so that a blank
// must separate them.
bool needs_separating_space(preproc_reader *reader, const preproc_token *a,
                            const preproc_token *b);

#endif
