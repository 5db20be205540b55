// Calls into modules of the library that are not part of this build yet;
// see reader-pending.h.  Each does nothing, and says what will.
#include "libprep/reader-pending.h"

#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/token-run.h"

// The built-in macro module warns about unused macros of the main file.
void warn_unused_macros(preproc_reader *) {}

// Macro definition knows whether a macro is function-like; no macro is
// defined without it.
bool macro_is_object_like(preproc_reader *, ident_node *) { return false; }

// Macro expansion hands out the next token of the preprocessed stream.
// Until it is built, that is a token given back by backing up, or else the
// next token of the tokeniser, taken in the next slot of the token runs as
// the lexer layer above it would.
const preproc_token *cpp_next_token(preproc_reader *reader) {
  if (reader->cur_token == reader->cur_run->limit) {
    if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
    reader->cur_run = reader->cur_run->next;
    reader->cur_token = reader->cur_run->base;
  }
  if (reader->lookaheads) {
    --reader->lookaheads;
    return reader->cur_token++;
  }
  return _cpp_lex_raw_token(reader);
}

// Macro definition parses the rest of a #define line into a definition.
// Until it is built the line is read and nothing is recorded; the
// definition counts as made, so the client's define hook still runs.
bool _cpp_define_macro_from_directive(preproc_reader *reader, ident_node *) {
  while (_cpp_lex_token(reader)->kind != TK_EOF) {
  }
  return true;
}
void _cpp_clear_node_definition(ident_node *node) {
  node->value.pointer = nullptr;
  ident_set_kind(node, IDENT_VOID);
  ident_clear_flags(node, IDENT_DISABLED | IDENT_USED);
}
// Macro definition asks the client for deferred macros; every macro exists.
int _cpp_notify_macro_use(preproc_reader *, ident_node *, location_t) { return 1; }
// Macro definition spells a definition back; no definition is recorded.
const unsigned char *cpp_macro_text(preproc_reader *, ident_node *) { return nullptr; }
void macro_record_state(preproc_reader *, ident_node *, location_t *line, bool *system_header,
                        bool *used) {
  *line = 0;
  *system_header = false;
  *used = false;
}
void restore_macro_record_state(preproc_reader *, ident_node *, location_t, bool, bool) {}
// The built-in macro module warns about an unused macro.
int _cpp_check_unused_macro(preproc_reader *, ident_node *) { return 1; }
// Macro expansion pushes and pops token contexts; until it is built no
// macro context is pushed, and tokens handed to a context are dropped.
void _cpp_pop_context(preproc_reader *reader) {
  if (reader->context->prev) reader->context = reader->context->prev;
}
void _cpp_enter_token_list(preproc_reader *, macro_record *, preproc_token *, unsigned) {}
bool cpp_context_macro_in_system_header(preproc_reader *) { return false; }
