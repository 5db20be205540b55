// The client's definitions: -D, -U and -A style texts run as one directive
// line each over a pushed buffer, so that the directives' rules, messages
// and hooks apply unchanged.
#include "libprep/client-defs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libprep/directives.h"
#include "libprep/input-buffer.h"
#include "libprep/line-clean.h"
#include "libprep/macro.h"
#include "libprep/mkdeps.h"
#include "libprep/reader.h"
#include "libprep/token-run.h"
#include "support/alloc.h"

void run_directive_text(preproc_reader *reader, unsigned row, const char *text, size_t length) {
  // The lexer reads up to the newline at the end of the text; the zero
  // bytes after it keep every look past the line inside the allocation.
  unsigned char *copy = static_cast<unsigned char *>(checked_calloc(length + 17, 1));
  memcpy(copy, text, length);
  copy[length] = '\n';
  input_buffer *buffer = push_input_buffer(reader, copy, length, true);
  buffer->to_free = copy;
  start_directive_state(reader);
  _cpp_prepare_line(reader);
  reader->directive = &directive_table[row];
  if (reader->opts.traditional_mode) prepare_trad_directive_line(reader);
  directive_table[row].handler(reader);
  finish_directive_line(reader, true);
  // An unterminated comment in the text may have ended its buffer already.
  if (reader->buffer == buffer) pop_input_buffer(reader);
}

namespace {

// Runs ROW over TEXT with the first '=' replaced by REPLACEMENT, or with
// MISSING appended when there is none; CLOSE is appended after a replaced
// '='.
void run_rewritten(preproc_reader *reader, unsigned row, const char *text, char replacement,
                   const char *missing, const char *close) {
  size_t length = strlen(text);
  char *buffer = static_cast<char *>(checked_malloc(length + strlen(missing) + 2));
  memcpy(buffer, text, length + 1);
  if (char *equals = strchr(buffer, '=')) {
    *equals = replacement;
    strcat(buffer, close);
  } else {
    strcat(buffer, missing);
  }
  run_directive_text(reader, row, buffer, strlen(buffer));
  free(buffer);
}

}  // namespace

void define_macro_from_string(preproc_reader *reader, const char *text) {
  run_rewritten(reader, D_DEFINE, text, ' ', " 1", "");
}

void define_macro_unused(preproc_reader *reader, const char *text) {
  uint8_t saved = reader->opts.unused_macro_warning;
  reader->opts.unused_macro_warning = 0;
  define_macro_from_string(reader, text);
  reader->opts.unused_macro_warning = saved;
}

namespace {

__attribute__((format(printf, 1, 0))) char *format_text(const char *format, va_list args) {
  char *text = nullptr;
  if (vasprintf(&text, format, args) < 0) return nullptr;
  return text;
}

}  // namespace

void define_macro_formatted(preproc_reader *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = format_text(format, args);
  va_end(args);
  if (!text) return;
  define_macro_from_string(reader, text);
  free(text);
}

void define_macro_formatted_unused(preproc_reader *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = format_text(format, args);
  va_end(args);
  if (!text) return;
  define_macro_unused(reader, text);
  free(text);
}

void define_macro_text(preproc_reader *reader, const char *text) {
  run_directive_text(reader, D_DEFINE, text, strlen(text));
}

void undefine_macro(preproc_reader *reader, const char *name) {
  run_directive_text(reader, D_UNDEF, name, strlen(name));
}

void assert_predicate(preproc_reader *reader, const char *text) {
  run_rewritten(reader, D_ASSERT, text, '(', "", ")");
}

void unassert_predicate(preproc_reader *reader, const char *text) {
  run_rewritten(reader, D_UNASSERT, text, '(', "", ")");
}

namespace {

int clear_identifier(preproc_reader *, ident_node *node, void *) {
  node->value.pointer = nullptr;
  ident_set_kind(node, IDENT_VOID);
  ident_clear_flags(node, IDENT_USED | IDENT_POISONED | IDENT_DISABLED);
  return 1;
}

}  // namespace

void undefine_all_macros(preproc_reader *reader) {
  ident_table_for_each(reader->idents, clear_identifier, nullptr);
}

deps_record *reader_dependencies(preproc_reader *reader) {
  if (!reader->deps && reader->opts.dep_style) reader->deps = deps_create();
  return reader->deps;
}
