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

// Directives, #if expressions, pragmas and client definitions (built).
#include "libprep/client-defs.h"
#include "libprep/directives.h"
#include "libprep/if-expr.h"
#include "libprep/pragma.h"
void pop_all_buffers(preproc_reader *reader);
void _cpp_pop_buffer(preproc_reader *reader);
// Runs the directive whose "#" was just lexed; non-zero when one ran.
int _cpp_handle_directive(preproc_reader *reader, bool indented);
bool run_initial_linemarker(preproc_reader *reader);
void announce_main_file(preproc_reader *reader, const ordinary_map *map);
// Macro definitions: whether NODE is an object-like macro, after noting
// its use.
bool macro_is_object_like(preproc_reader *reader, ident_node *node);
// Built-in macros.
void warn_unused_macros(preproc_reader *reader);
// Macro expansion: the next token of the preprocessed stream.
const preproc_token *cpp_next_token(preproc_reader *reader);
// Macro definition from the rest of a #define line; false after an error.
bool _cpp_define_macro_from_directive(preproc_reader *reader, ident_node *node);
// NODE loses its definition: value null, kind void, disabled and used
// flags cleared.
void _cpp_clear_node_definition(ident_node *node);
// Notes the use of NODE; 0 only when a deferred macro turns out not to
// exist.
int _cpp_notify_macro_use(preproc_reader *reader, ident_node *node, location_t location);
// The definition text of NODE (name, parameters, body), or null.
const unsigned char *cpp_macro_text(preproc_reader *reader, ident_node *node);
// The definition line and the system-header and used bits of NODE's macro
// record, saved and restored by #pragma push_macro and pop_macro.
void macro_record_state(preproc_reader *reader, ident_node *node, location_t *line,
                        bool *system_header, bool *used);
void restore_macro_record_state(preproc_reader *reader, ident_node *node, location_t line,
                                bool system_header, bool used);
// The unused-macro check of one node (always 1: a walk goes on).
int _cpp_check_unused_macro(preproc_reader *reader, ident_node *node);
// Token contexts: pops the current macro context; pushes COUNT direct
// tokens as a context (a null macro: the current context's).
void _cpp_pop_context(preproc_reader *reader);
void _cpp_enter_token_list(preproc_reader *reader, macro_record *macro, preproc_token *tokens,
                           unsigned count);
// Whether the current context expands a macro of a system header.
bool cpp_context_macro_in_system_header(preproc_reader *reader);

#endif
