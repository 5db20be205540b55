// Defines macros and expands text with them.  The first two input bytes
// pick the language row and a few options; then each line up to a line
// "%%" is a definition ("NAME" and the rest of a #define line), and the
// text after it is expanded to the end.  Expansion is finite (a macro is
// disabled inside its own expansion) but may grow exponentially, so the
// number of tokens read is bounded; every token must be of a known kind.
// The built-in queries (__has_attribute, __has_builtin) are answered by a
// client hook that reads their operand and checks that the tokens it read
// are left as they were read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz-reader.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/macro.h"
#include "libprep/reader.h"

namespace {

void define_line(preproc_reader *reader, const uint8_t *text, size_t size) {
  unsigned char *copy = static_cast<unsigned char *>(calloc(size + 17, 1));
  if (size) memcpy(copy, text, size);
  copy[size] = '\n';
  input_buffer buffer = input_buffer();
  buffer.buf = buffer.next_line = copy;
  buffer.limit = copy + size;
  buffer.need_line = true;
  input_buffer *saved = reader->buffer;
  reader->buffer = &buffer;
  const preproc_token *name = _cpp_lex_token(reader);
  if (name->kind == TK_NAME) {
    reader->state.in_directive = 1;
    _cpp_define_macro_from_directive(reader, name->value.ident.node);
    reader->state.in_directive = 0;
  }
  reader->buffer = saved;
  free(buffer.notes);
  free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_header header;
  if (!take_fuzz_header(&data, &size, &header)) return 0;
  int32_t language = header.language;
  uint8_t options = header.options;

  // The definition lines, up to a line "%%".
  const uint8_t *end = data + size;
  const uint8_t *line = data;
  const uint8_t *text = data;
  for (;;) {
    if (line >= end) {
      text = data;  // no "%%": everything is expanded, nothing defined
      break;
    }
    const uint8_t *newline = static_cast<const uint8_t *>(memchr(line, '\n', size_t(end - line)));
    if (!newline) newline = end;
    if (newline - line == 2 && line[0] == '%' && line[1] == '%') {
      text = newline + (newline < end);
      break;
    }
    line = newline + (newline < end);
  }

  fuzz_reader input(language, text, size_t(end - text));
  preproc_reader *reader = input.reader();
  reader->opts.pedantic_mode = options & 1;
  reader->opts.traditional_warning = (options >> 1) & 1;
  reader->opts.unused_macro_warning = (options >> 2) & 1;
  reader->opts.strict_standard = (options >> 3) & 1;
  reader->opts.c90_c99_compat_warning = int8_t(((options >> 4) & 3) - 1);
  reader->opts.modules_on = (options >> 6) & 1;
  reader->opts.input_preprocessed = options >> 7;
  preproc_post_options(reader);
  fuzz_enter_builtins(reader);

  for (line = data; text != data && line < text;) {
    const uint8_t *newline = static_cast<const uint8_t *>(memchr(line, '\n', size_t(end - line)));
    if (!newline) newline = end;
    if (newline - line == 2 && line[0] == '%' && line[1] == '%') break;
    define_line(reader, line, size_t(newline - line));
    line = newline + 1;
  }

  for (unsigned n = 0; n < 200000; ++n) {
    const preproc_token *token = cpp_next_token(reader);
    if (token->kind >= TK_KIND_COUNT) abort();
    if (token->kind == TK_EOF && !reader->context->prev) break;
  }
  while (reader->context->prev) _cpp_pop_context(reader);
  if (reader->opts.unused_macro_warning) warn_unused_macros(reader);
  return 0;
}
