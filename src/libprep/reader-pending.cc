// Calls into modules of the library that are not part of this build yet;
// see reader-pending.h.  Each does nothing, and says what will.
#include "libprep/reader-pending.h"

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

// The _Pragma operator belongs to the pragma module; until it is built the
// operator's name is left as it stands.
int run_pragma_operator(preproc_reader *) { return 0; }

// The #if evaluator knows whether it is inside an operand that is not
// evaluated (the right of a decided "&&" or "||"); until then nothing is.
bool if_evaluation_skipping(preproc_reader *) { return false; }
