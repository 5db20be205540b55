// The tokeniser: cleaned lines of the current input buffer into tokens.
//
// Each call writes one token into the next slot of the current token run.
// The first character of a token selects how it is lexed: white space is
// skipped and marks the next token, a newline fetches a fresh line,
// punctuators are matched longest first (with digraphs where the language
// has them), numbers and identifiers are scanned with their extended
// characters, and literals and comments go to the literal scanner.
// Identifiers are hashed while they are scanned, so interning costs one
// probe of the identifier table.
#ifndef VORN_LIBPREP_LEX_H
#define VORN_LIBPREP_LEX_H

#include <cstddef>

#include "libprep/token.h"

struct preproc_reader;
struct normalisation_tracker;

// Lexes one token into the next slot of the current run and returns it.
preproc_token *_cpp_lex_raw_token(preproc_reader *reader);
// Interns SPELLING (letters, digits and '_' only) and runs the identifier
// checks on it.
ident_node *_cpp_lookup_lexed_identifier(preproc_reader *reader, const char *spelling);
// Fetches the next line of input into the current buffer, popping
// exhausted buffers; false when there is none (or in a directive).
bool _cpp_get_fresh_line(preproc_reader *reader);

// The extended-character test shared by identifiers and numbers: whether
// the character at the buffer's cursor ('$', a UCN or UTF-8) continues (or,
// with FIRST, starts) an identifier; the cursor moves past it when it does.
bool forms_identifier_p(preproc_reader *reader, bool first, normalisation_tracker *state);

// Warns when STATE is worse than the -Wnormalized level allows, naming
// TEXT[0..LENGTH) at LOCATION.
void warn_about_normalisation(preproc_reader *reader, location_t location,
                              const unsigned char *text, size_t length,
                              const normalisation_tracker &state);

#endif
