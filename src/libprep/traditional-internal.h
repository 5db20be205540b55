// What the traditional-mode line scanner and the traditional macro texts
// share.
#ifndef VORN_LIBPREP_TRADITIONAL_INTERNAL_H
#define VORN_LIBPREP_TRADITIONAL_INTERNAL_H

#include <cstddef>
#include <cstdint>

struct trad_macro_text;

// Appends to TEXT's chain a block of TEXT[0..LENGTH) followed by parameter
// PARAM_INDEX (0 for the last block).
void trad_append_block(trad_macro_text *text, const unsigned char *data,
                       size_t length, uint16_t param_index);

// Skips blanks, tabs, form feeds and vertical tabs from P and, with
// COMMENTS, comments that close on the line.
const unsigned char *trad_skip_blanks(const unsigned char *p, bool comments);

#endif
