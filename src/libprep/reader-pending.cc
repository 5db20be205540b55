// Calls into modules of the library that are not part of this build yet;
// see reader-pending.h.  Each does nothing, and says what will.
#include "libprep/reader-pending.h"

#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/token-run.h"

// The #if operand stack is allocated and freed by the #if evaluator.
void init_if_stack(preproc_reader *) {}
void free_if_stack(preproc_reader *) {}

// The pragma registry registers the built-in pragmas and owns the chain of
// pushed macros.
void init_internal_pragmas(preproc_reader *) {}
void free_pushed_macros(preproc_reader *) {}

// Directive processing pops input buffers (reporting unterminated
// conditionals), runs the linemarker that starts preprocessed input and
// announces file changes.
void pop_all_buffers(preproc_reader *) {}
void _cpp_pop_buffer(preproc_reader *) {}
int _cpp_handle_directive(preproc_reader *, bool) { return 0; }
bool run_initial_linemarker(preproc_reader *) { return false; }
void announce_main_file(preproc_reader *, const ordinary_map *) {}
// Directive processing pushes input buffers over a text (the include search
// stacks files and header-unit lines with it) and records file entries,
// leaves and renames in the line maps.  Until then no buffer is pushed and
// no map is recorded.
input_buffer *push_input_buffer(preproc_reader *, const unsigned char *, size_t, bool) {
  return nullptr;
}
void notify_file_change(preproc_reader *, int, const char *, uint32_t, int) {}

// Client definitions run a text as a #define line.
void define_macro_text(preproc_reader *, const char *) {}

// The built-in macro module warns about unused macros of the main file.
void warn_unused_macros(preproc_reader *) {}

// Macro definition knows whether a macro is function-like; no macro is
// defined without it.
bool macro_is_object_like(preproc_reader *, ident_node *) { return false; }

// Macro expansion hands out the next token of the preprocessed stream.
// Until it is built, that is the next token of the tokeniser, taken in the
// next slot of the token runs as the lexer layer above it would.
const preproc_token *cpp_next_token(preproc_reader *reader) {
  if (reader->cur_token == reader->cur_run->limit) {
    if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
    reader->cur_run = reader->cur_run->next;
    reader->cur_token = reader->cur_run->base;
  }
  return _cpp_lex_raw_token(reader);
}

// Macro expansion hands out the next token with its (virtual) location.
// Until it is built, that is the next token of the token layer, which
// recognises module control lines, with the token's own location.
const preproc_token *cpp_next_token_with_location(preproc_reader *reader, location_t *location) {
  const preproc_token *token = _cpp_lex_token(reader);
  *location = token->location;
  return token;
}
