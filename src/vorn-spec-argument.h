// The argument the spec interpreter is building and what is known about it,
// with the escapes that build it outside the interpreter's own module:
// temporary names (vorn-temp-names.cc), directory and include options
// (vorn-dir-options.cc), response files (vorn-response-files.cc).  Private
// to the interpreter's modules (with vorn-braces.cc and vorn-spec-call.cc).
//
// The characters of the argument grow in the driver's obstack; it is
// finished (pushed onto the command or response vector) by a blank, a
// newline or an escape that ends it.
#ifndef VORN_SPEC_ARGUMENT_H
#define VORN_SPEC_ARGUMENT_H

#include "vorn-parsed-spec.h"
#include "vorn.h"

// What the escapes said about the argument; a blank clears it all.
struct argument_flags {
  int delete_flag;     // 1 after a temporary name, 2 after %d: the file goes at the end
  bool output_file;    // %w: the argument is the output file of the current input
  bool derived_name;   // %b: made from the input's base name, so it must not be the input
  bool library_file;   // %s: a file name to look up in the startfile directories
  bool linker_script;  // %T: a linker script to look up likewise
};

extern bool arg_in_progress;
extern argument_flags this_argument;
// Finished arguments go to the response vector (an "@file" being collected).
extern bool in_response_file;

void append_char(char c);
// Appends TEXT to the argument being built (without ending it).
void append_to_argument(const char *text, size_t length);
// Appends TEXT as a piece that a spec function takes as a word of its own:
// while a spec function's arguments are collected, the piece ends the
// argument at once.
void append_piece(const char *text, size_t length);
// The blank action: ends the argument and clears the argument flags.
void end_argument();
// TEXT as an argument of its own (ended at once inside a spec function's
// arguments).
void insert_separate_text(const char *text);
// The output-file entry of the current input (none while the link runs).
void set_output_file(const char *name);
// An empty command or response vector: one a finished spec-function call
// left (vorn-spec-call.cc), or a new one.
vec<const char *> *new_argument_vector();

// ---- Temporary names (vorn-temp-names.cc) ----

// The temporary-name escape PIECE of the text SPEC.
void temp_name_escape(const parsed_spec &spec, const spec_piece &piece);
// Whether NAME is the current input file itself (same name, or same device
// and inode).
bool names_input_file(const char *name);
void reset_temp_names();

// ---- Directory and include options (vorn-dir-options.cc) ----

// %D: "-L" and each existing startfile directory.
void emit_startfile_dir_options();
// %I: the -imultilib, -imultiarch, -iprefix, -isysroot and -isystem options.
void emit_include_options();

// ---- Response files (vorn-response-files.cc) ----

// Finished arguments go to the response vector from here on; fatal when
// they already do.
void enter_response_file();
void reset_response_files();

#endif
