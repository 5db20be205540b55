// Interpretation of string literals and character constants: their
// spellings become bytes of the execution character set of their kind,
// with escapes and universal character names replaced; a character
// constant gets its value; an identifier spelled with UCNs gets its UTF-8
// node.
#ifndef VORN_LIBPREP_CHARSET_LITERAL_H
#define VORN_LIBPREP_CHARSET_LITERAL_H

#include <cstddef>
#include <cstdint>

#include "libprep/token.h"

struct preproc_reader;
struct preproc_string;
struct charset_converter;
struct ident_node;
struct string_location_reader;
struct substring_range_list;

// The execution character set of literals of KIND (a user-defined literal
// kind counts as its plain kind).
const charset_converter *converter_for_kind(preproc_reader *reader, token_kind kind);

// Interprets the COUNT string tokens (pieces of one concatenated literal)
// into OUT, in the character set of KIND.  OUT's text is heap memory the
// caller frees; it ends in one NUL character of the set's width, which
// LENGTH counts.  False after an error has been reported.
bool translate_string_tokens(preproc_reader *reader, const preproc_token *tokens, size_t count,
                             preproc_string *out, token_kind kind);
// As translate_string_tokens, but narrow text is copied without conversion
// (file names of #line and linemarkers, _Pragma and pragma strings).
bool translate_string_tokens_narrow(preproc_reader *reader, const preproc_token *tokens,
                                    size_t count, preproc_string *out, token_kind kind);
// The interpreter.  OUT may be null.  READERS (one per token) and RANGES
// are given together or not at all; with them the source range of every
// byte of the result, and of its terminator, is pushed onto RANGES.
bool cpp_interpret_string_1(preproc_reader *reader, const preproc_token *tokens, size_t count,
                            preproc_string *out, token_kind kind, string_location_reader *readers,
                            substring_range_list *ranges);
// The source ranges of the bytes of the literal made of TOKENS, reported
// quietly; null on success, else why they cannot be had.
const char *string_token_char_ranges(preproc_reader *reader, const preproc_token *tokens,
                                     string_location_reader *readers, size_t count,
                                     substring_range_list *ranges, token_kind kind);

// The value of the character constant TOKEN; *CHARS_SEEN is the number of
// characters it held (0 when it is empty or could not be interpreted) and
// *IS_UNSIGNED whether the value is of an unsigned type.
uint32_t char_constant_value(preproc_reader *reader, const preproc_token *token,
                             unsigned *chars_seen, bool *is_unsigned);

// The node of the identifier SPELLING[0..LENGTH) with every UCN replaced by
// its character in UTF-8.
ident_node *intern_ucn_identifier(preproc_reader *reader, const unsigned char *spelling,
                                  size_t length);

#endif
