// Literals and comments in the tokeniser: character and string literals
// with their prefixes and user-defined suffixes, header names, and block
// and line comments.
#ifndef VORN_LIBPREP_LITERAL_H
#define VORN_LIBPREP_LITERAL_H

#include <cstddef>

#include "libprep/token.h"

struct preproc_reader;

// Whether the letters at BASE (the token's first character) are a literal
// prefix directly followed by a quote that the language accepts.
bool starts_literal(const preproc_reader *reader, const unsigned char *base);
// Lexes the literal starting at BASE into TOKEN; the cursor ends after it.
void lex_literal(preproc_reader *reader, preproc_token *token, const unsigned char *base);
// Lexes the raw string whose prefix starts at BASE and whose "R" is at R.
void lex_raw_string(preproc_reader *reader, preproc_token *token, const unsigned char *base,
                    const unsigned char *r);
// Tries a header name "<...>" from BASE (the '<'); false, with the cursor
// left alone, when it is not closed on the line.
bool lex_header_name(preproc_reader *reader, preproc_token *token, const unsigned char *base);

// Skips the block comment whose "/*" starts at BASE, across lines; true
// when it is unterminated.
bool skip_block_comment(preproc_reader *reader, const unsigned char *base);
// Skips the line comment whose "//" starts at BASE, to the end of its
// logical line.
void skip_line_comment(preproc_reader *reader, const unsigned char *base);

// A comment's text as the lexer read it: from its "/" to its end, with its
// line splices removed and its lines joined by newlines.
struct comment_text {
  const unsigned char *text;
  size_t length;
};
// The text of the comment just skipped, which started at BASE; valid until
// the next comment is skipped.
comment_text read_comment_text(const preproc_reader *reader, const unsigned char *base);

// Makes TOKEN the COMMENT of text COMMENT, and keeps a copy for the
// client.
void save_comment(preproc_reader *reader, preproc_token *token, comment_text comment,
                  bool line_comment);

// Whether the comment body BODY[0..END) (after "/*" or "//", before "*/"
// or the newline) says that a switch case falls through, at the
// -Wimplicit-fallthrough level of the reader.
bool is_fallthrough_comment(const preproc_reader *reader, const unsigned char *body,
                            const unsigned char *end);

#endif
