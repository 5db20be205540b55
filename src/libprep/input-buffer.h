// An input buffer: the text the lexer is reading, one per file being read
// or text pushed for a directive, stacked with the buffer below it.
//
// Lines are cleaned in place before they are lexed: the text between
// `line_base` and the line's terminating newline is the logical line, and
// the line notes record, in order, every splice and trigraph that the
// cleaning removed or saw, so that the lexer can report them at the right
// column when its cursor reaches them.
#ifndef VORN_LIBPREP_INPUT_BUFFER_H
#define VORN_LIBPREP_INPUT_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "libprep/charset.h"

struct preproc_reader;
struct source_file;
struct include_dir;
struct conditional_entry;

// Line-note kinds besides the trigraph third characters.
enum : unsigned {
  NOTE_HANDLED = 0,          // already dealt with (raw strings)
  NOTE_SPLICE = '\\',        // backslash-newline removed here
  NOTE_SPACED_SPLICE = ' ',  // backslash, white space and newline removed here
  NOTE_LINE_END = '\n',      // the sentinel after the line's newline
};

struct line_note {
  const unsigned char *pos;  // in the cleaned line
  unsigned type;
};

struct input_buffer {
  const unsigned char *cur;        // the lexer's cursor
  const unsigned char *line_base;  // start of the current (physical) line
  const unsigned char *next_line;  // where the next line starts
  const unsigned char *line_end;   // the newline ending the cleaned line
  const unsigned char *buf;        // the text
  const unsigned char *limit;      // end of the text: its terminating newline
  const unsigned char *to_free;    // freed when the buffer is popped, or null
  line_note *notes;
  unsigned notes_used;
  unsigned notes_cap;
  unsigned cur_note;  // the next note to process
  input_buffer *prev;
  source_file *file;  // null for a buffer of text
  include_dir *dir;
  conditional_entry *if_stack;
  bool need_line;                  // the next token needs a fresh line
  bool warned_cplusplus_comments;  // the C++-comment note was given
  bool from_stage3;                // the text is already clean
  bool return_at_eof;              // end of text ends lexing, not just this buffer
  uint8_t sysp;                    // 0, 1 system header, 2 with C linkage
  charset_converter input_cset;
  const unsigned char *timestamp;  // cached __TIMESTAMP__ text
};

// A new buffer over TEXT[0..LENGTH) on top of the stack (CLEAN: the text
// needs no line cleaning).
input_buffer *push_input_buffer(preproc_reader *reader, const unsigned char *text, size_t length,
                                bool clean);
void pop_input_buffer(preproc_reader *reader);
void pop_all_buffers(preproc_reader *reader);

// Starts a line map for a file change (an lc_reason) and tells the client.
void notify_file_change(preproc_reader *reader, int reason, const char *file_name, uint32_t line,
                        int system_level);

#endif
