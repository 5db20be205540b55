// Calls into modules of the library that are not part of this build yet;
// see reader-pending.h.  Each does nothing, and says what will.
#include "libprep/reader-pending.h"

#include "libprep/lex.h"
#include "libprep/token-run.h"

// The #if operand stack is allocated and freed by the #if evaluator.
void init_if_stack(preproc_reader *) {}
void free_if_stack(preproc_reader *) {}

// The file, directory and negative-lookup tables belong to include search,
// which also finds and stacks the main file and lists the files that could
// use include guards.
void init_file_tables(preproc_reader *) {}
void free_file_tables(preproc_reader *) {}
source_file *find_main_file(preproc_reader *, include_dir *, const char *) { return nullptr; }
bool stack_main_file(preproc_reader *, source_file *, int) { return false; }
void report_include_guards(preproc_reader *) {}

// The pragma registry registers the built-in pragmas and owns the chain of
// pushed macros.
void init_internal_pragmas(preproc_reader *) {}
void free_pushed_macros(preproc_reader *) {}

// Directive processing pops input buffers (reporting unterminated
// conditionals), runs the linemarker that starts preprocessed input, reads
// the working-directory line after it and announces file changes.
void pop_all_buffers(preproc_reader *) {}
void _cpp_pop_buffer(preproc_reader *) {}
bool run_initial_linemarker(preproc_reader *) { return false; }
void read_working_directory_line(preproc_reader *) {}
void announce_main_file(preproc_reader *, const ordinary_map *) {}

// Client definitions run a text as a #define line.
void define_macro_text(preproc_reader *, const char *) {}

// Dependency output adds the main file's target, writes the rules and frees
// its record.
void deps_add_main_target(preproc_reader *, const char *) {}
void deps_write_rules(preproc_reader *, FILE *) {}
void free_deps(preproc_reader *) {}

// The built-in macro module warns about unused macros of the main file.
void warn_unused_macros(preproc_reader *) {}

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
