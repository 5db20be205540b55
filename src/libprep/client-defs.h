// The client's definitions interface: macros defined and undefined and
// predicates asserted from command-line style texts, each run as one
// directive line; and the reader's dependency record.  The options and
// callbacks accessors are declared with the reader, the character-set
// names with the reader's converters.
#ifndef VORN_LIBPREP_CLIENT_DEFS_H
#define VORN_LIBPREP_CLIENT_DEFS_H

#include <cstddef>

struct preproc_reader;
struct deps_record;

// NAME=VALUE (the first '=' becomes a blank) or NAME (defined as 1).
void define_macro_from_string(preproc_reader *reader, const char *text);
// The same without the unused-macro warning for the definition.
void define_macro_unused(preproc_reader *reader, const char *text);
void define_macro_formatted(preproc_reader *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void define_macro_formatted_unused(preproc_reader *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// NAME, a blank and VALUE, as it stands.
void define_macro_text(preproc_reader *reader, const char *text);
void undefine_macro(preproc_reader *reader, const char *name);
// PRED=ANSWER or PRED(ANSWER).
void assert_predicate(preproc_reader *reader, const char *text);
void unassert_predicate(preproc_reader *reader, const char *text);
// Every identifier loses its definition.
void undefine_all_macros(preproc_reader *reader);
// Runs directive ROW over TEXT[0..LENGTH) as one line.
void run_directive_text(preproc_reader *reader, unsigned row, const char *text, size_t length);
// The dependency record, made on first request when dependencies are
// wanted; null otherwise.
deps_record *reader_dependencies(preproc_reader *reader);

#endif
