// Traditional mode: the reader works on text rather than tokens.  Each
// logical line is copied into the reader's output buffer while comments are
// dropped or kept as text, quoted stretches are followed, directives are
// recognised and run, and the parameters of a macro being defined cut its
// replacement into blocks.
#ifndef VORN_LIBPREP_TRADITIONAL_H
#define VORN_LIBPREP_TRADITIONAL_H

#include <cstddef>
#include <cstdint>

struct preproc_reader;
struct ident_node;
struct macro_record;

// The text form of a traditional macro's replacement: a chain of blocks,
// each {length (32-bit), parameter index (16-bit, 0 for the last block),
// text}, each taking 6 + length bytes rounded up to a multiple of 8.  The
// replacement is the block texts with the numbered argument inserted after
// each block.
struct trad_macro_text {
  unsigned char *blocks;
  size_t size; // bytes used in BLOCKS
  size_t capacity;
  ident_node **params;
  unsigned param_count;
  bool fun_like;
};

// One block of a chain, as read back.
struct trad_block {
  const unsigned char *text;
  uint32_t length;
  uint16_t param_index; // 1-based; 0 ends the chain
};

// The block at OFFSET of TEXT's chain, and the offset of the next one.
trad_block trad_block_at(const trad_macro_text *text, size_t offset,
                         size_t *next);
void trad_macro_text_free(trad_macro_text *text);

// Points the current buffer at TEXT[0..LENGTH) for a while; the buffer's
// cursor, limit and line start are restored by the pop.
void _cpp_push_line_overlay(preproc_reader *reader, const unsigned char *text,
                            size_t length);
void _cpp_pop_line_overlay(preproc_reader *reader);

// Scans and outputs lines until one produced output while not skipping
// (true); false at the end of the buffer, which is popped.
bool trad_next_line(preproc_reader *reader);

// Scans the rest of the current line into the output buffer; DEFINING is
// the macro whose replacement is being read, or null.  False when the line
// was a directive.
bool _cpp_trad_scan_line(preproc_reader *reader, trad_macro_text *defining,
                         bool in_args);

// Reads a definition's parameter list and replacement from the buffer's
// cursor (just after the macro name) into TEXT; false, with an error
// given, for a bad parameter list.
bool trad_scan_definition(preproc_reader *reader, trad_macro_text *text);

// Reads the rest of a #define line after the macro name into a new
// text-form macro record; null, with an error given, for a bad parameter
// list.  An object-like record holds its text and a newline (the length
// counts the text); a function-like one holds the block chain.
macro_record *trad_build_definition(preproc_reader *reader);
// Whether two text-form records differ beyond white space outside quotes.
bool trad_expansions_differ(const macro_record *a, const macro_record *b);
// The block chain of a function-like text-form record, as a view.
trad_macro_text trad_record_text(const macro_record *macro);

// Whether two replacements differ beyond the amount of white space outside
// quotes.
bool trad_expansions_differ(const trad_macro_text *a, const trad_macro_text *b);
// The length of the replacement as written back with parameter names, and
// the writing itself (returns the end of what was written).
size_t trad_macro_text_length(const trad_macro_text *text);
unsigned char *write_trad_macro_text(const trad_macro_text *text,
                                     unsigned char *out);

// Where an argument went in a replacement: the LENGTH bytes at OFFSET are
// argument PARAM_INDEX (1-based), escaped when IN_STRING.
struct trad_inserted_arg {
  size_t offset;
  size_t length;
  uint16_t param_index;
  bool in_string;
};

// The places of a replacement's arguments, in order; the memory is kept
// from one replacement to the next.
struct trad_inserted_args {
  trad_inserted_arg *args = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

// The replacement of a function-like macro for the arguments ARGS[i] of
// ARG_LENGTHS[i] bytes, followed by a newline, in new memory (its length in
// *LENGTH, the newline included).  Inside a string literal of the
// replacement, an argument's double quotes get a backslash and, inside a
// string of the argument, its backslashes are doubled.  INSERTED, when
// given, receives the places of the arguments.
unsigned char *trad_replacement(const trad_macro_text *text,
                                const unsigned char *const *args,
                                const size_t *arg_lengths, size_t *length,
                                trad_inserted_args *inserted);

#endif
