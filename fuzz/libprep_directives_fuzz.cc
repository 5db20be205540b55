// Runs arbitrary source text with its directives through the token layer.
// The first two input bytes pick the language row and a few options; the
// rest is the text.  Directives of every kind run (an #include finds no
// search path), and reading must reach the end of the text with every
// conditional closed and the reader out of its directive state.
#include <cstdint>
#include <cstdlib>

#include "fuzz-reader.h"
#include "libprep/lex-token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_header header;
  if (!take_fuzz_header(&data, &size, &header)) return 0;
  int32_t language = header.language;
  uint8_t options = header.options;

  fuzz_reader input(language, data, size);
  preproc_reader *reader = input.reader();
  reader->opts.pedantic_mode = options & 1;
  reader->opts.input_preprocessed = (options >> 1) & 1;
  reader->opts.traditional_warning = (options >> 2) & 1;
  reader->opts.undefined_in_if_warning = (options >> 3) & 1;
  reader->opts.sign_change_warning = (options >> 4) & 1;
  reader->opts.endif_label_warning = (options >> 5) & 1;
  reader->opts.arith_precision = options & 0x40 ? 32 : options & 0x80 ? 128 : 64;
  preproc_post_options(reader);

  size_t budget = 2 * size + 4;
  for (;;) {
    const preproc_token *token = _cpp_lex_token(reader);
    if (token->kind >= TK_KIND_COUNT) abort();
    if (token->kind == TK_EOF && !reader->state.in_deferred_pragma) break;
    if (budget-- == 0) abort();
  }
  if (reader->buffer || reader->state.in_directive || reader->state.skipping) abort();
  return 0;
}
