// Line cleaning: preparing each physical line of an input buffer for the
// lexer.
//
// A line is cleaned in place.  The scan looks for line ends, backslashes and
// question marks; a backslash followed only by horizontal white space (or
// NULs) up to a line end splices the next physical line on, and a trigraph
// is replaced by its character when trigraphs are on.  Once a change has
// been made the rest of the line is copied down over the removed bytes.
// Every splice and every trigraph (replaced or not) leaves a line note at
// its position in the cleaned line; the line ends in a newline followed by
// a sentinel note, and the buffer's next-line pointer moves past the
// physical line end.  The lexer processes the notes as its cursor reaches
// them: that is when the line map moves to the continuation line and when
// trigraph and splice warnings are given, at the right columns.
#ifndef VORN_LIBPREP_LINE_CLEAN_H
#define VORN_LIBPREP_LINE_CLEAN_H

#include <cstdint>

#include "libprep/line-map.h"

struct input_buffer;
struct preproc_reader;
struct preproc_token;

// For each trigraph third character ('=' for "??="), its translation; 0 for
// every other byte.  Filled by the first reader creation, never freed.
extern unsigned char trigraph_translation[256];
void init_trigraph_translation();

// One-time set-up of the line scanner, run by the first reader creation.
void _cpp_setup_line_scanner();

// Cleans the next physical line of the reader's current buffer.
void _cpp_prepare_line(preproc_reader *reader);
// Appends a note of TYPE at POS to BUFFER's notes.
void push_line_note(input_buffer *buffer, const unsigned char *pos, unsigned type);
// Handles the notes at or before the buffer's cursor.
void _cpp_process_line_notes(preproc_reader *reader, bool in_comment);

// Moves the reader's line map to the line after the current one.
void advance_source_line(preproc_reader *reader, unsigned max_column_hint);

// Whether TOKEN is a NAME whose identifier is TEXT.
bool token_is_identifier(const preproc_token *token, const char *text);

#endif
