// The calls the reader makes into modules of the library that are not part
// of this build yet: the #if operand stack, the file and directory tables
// and include search, the built-in pragmas, input-buffer popping, directive
// text, dependency output, the unused-macro check, the include-guard
// report.  Each is defined in reader-pending.cc, which says what it stands
// for; a module that arrives defines its own function and its line there
// goes.  Until then these do nothing, and the steps that depend on them
// (finding and stacking the main file, the predefined macros, dependency
// output) have no effect.
#ifndef VORN_LIBPREP_READER_PENDING_H
#define VORN_LIBPREP_READER_PENDING_H

#include <cstdio>

#include "libprep/line-map.h"
#include "libprep/reader.h"

struct input_buffer;

// #if expressions.
void init_if_stack(preproc_reader *reader);
void free_if_stack(preproc_reader *reader);
// Pragmas.
void init_internal_pragmas(preproc_reader *reader);
void free_pushed_macros(preproc_reader *reader);
// Directives.
void pop_all_buffers(preproc_reader *reader);
void _cpp_pop_buffer(preproc_reader *reader);
// Runs the directive whose "#" was just lexed; non-zero when one ran.
int _cpp_handle_directive(preproc_reader *reader, bool indented);
bool run_initial_linemarker(preproc_reader *reader);
void announce_main_file(preproc_reader *reader, const ordinary_map *map);
input_buffer *push_input_buffer(preproc_reader *reader, const unsigned char *text, size_t length,
                                bool clean);
void notify_file_change(preproc_reader *reader, int reason, const char *file_name, uint32_t line,
                        int system_level);
// Client definitions.
void define_macro_text(preproc_reader *reader, const char *text);
// Macro definitions: whether NODE is an object-like macro, after noting
// its use.
bool macro_is_object_like(preproc_reader *reader, ident_node *node);
// Built-in macros.
void warn_unused_macros(preproc_reader *reader);
// Macro expansion: the next token of the preprocessed stream.
const preproc_token *cpp_next_token(preproc_reader *reader);
// Macro expansion: the next token and, in LOCATION, its location.
const preproc_token *cpp_next_token_with_location(preproc_reader *reader, location_t *location);

#endif
