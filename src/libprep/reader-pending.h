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
void _cpp_pop_buffer(preproc_reader *reader);
// Runs the directive whose "#" was just lexed; non-zero when one ran.
int _cpp_handle_directive(preproc_reader *reader, bool indented);
// Macro definitions: whether NODE is an object-like macro, after noting
// its use.
bool macro_is_object_like(preproc_reader *reader, ident_node *node);
// Built-in macros.
void warn_unused_macros(preproc_reader *reader);
// Macro expansion: the next token of the preprocessed stream.
const preproc_token *cpp_next_token(preproc_reader *reader);

#endif
