// Line cleaning: what the lexer's line preparation shares with the reader.
#ifndef VORN_LIBPREP_LINE_CLEAN_H
#define VORN_LIBPREP_LINE_CLEAN_H

#include <cstdint>

// For each trigraph third character ('=' for "??="), its translation; 0 for
// every other byte.  Filled by the first reader creation, never freed.
extern unsigned char trigraph_translation[256];
void init_trigraph_translation();

// One-time set-up of the line scanner, run by the first reader creation.
void _cpp_setup_line_scanner();

#endif
