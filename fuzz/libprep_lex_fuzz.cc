// Tokenises arbitrary source text.  The first two input bytes pick the
// language row and a few options; the rest is the text, terminated as a
// file's text is.  Every token must consume input (the lexer always makes
// progress), spellings must lie within their token's kind, and the end of
// the file must be reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libprep/input-buffer.h"
#include "libprep/lex.h"
#include "libprep/line-map.h"
#include "libprep/reader.h"

namespace {

bool ignore_diagnostic(preproc_reader *, int, int, annotated_location *, const char *,
                       va_list *) {
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int32_t language = data[0] % LANG_COUNT;
  uint8_t options = data[1];
  data += 2;
  size -= 2;

  linemap_set set;
  linemap_prepare_set(&set, BUILTINS_LOCATION);
  linemap_start_map(&set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_begin_line(&set, 1, 80);
  preproc_reader *reader = preproc_reader_create(language, nullptr, &set);
  reader->cb.report_diagnostic = ignore_diagnostic;
  reader->opts.pedantic_mode = options & 1;
  reader->opts.comment_warning = (options >> 1) & 1;
  reader->opts.bidi_warning_level = (options >> 2) & 7;
  reader->opts.traditional_mode = (options >> 5) & 1;
  reader->state.angled_headers = (options >> 6) & 1;
  reader->opts.normalisation_warning = options >> 7;
  preproc_post_options(reader);

  unsigned char *text = static_cast<unsigned char *>(calloc(size + 17, 1));
  if (size) memcpy(text, data, size);
  text[size] = size && data[size - 1] == '\r' ? '\r' : '\n';
  input_buffer buffer = input_buffer();
  buffer.buf = buffer.next_line = text;
  buffer.limit = text + size;
  buffer.need_line = true;
  reader->buffer = &buffer;

  // Each token takes at least one byte, and the line ends are crossed once
  // each: more calls than that means the lexer is stuck.
  size_t budget = 2 * size + 4;
  for (;;) {
    if (reader->cur_token == reader->cur_run->limit) {
      if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
      reader->cur_run = reader->cur_run->next;
      reader->cur_token = reader->cur_run->base;
    }
    const preproc_token *token = _cpp_lex_raw_token(reader);
    if (token->kind >= TK_KIND_COUNT) abort();
    if (token->kind == TK_EOF) break;
    if (token_category_of(token) == TC_LITERAL && token->value.str.length == 0) abort();
    if (budget-- == 0) abort();
  }

  reader->buffer = nullptr;
  free(buffer.notes);
  free(text);
  preproc_reader_destroy(reader);
  free(set.ordinary_maps);
  free(set.macro_maps);
  free(set.adhoc_array);
  linemap_free_adhoc_table(&set);
  return 0;
}
