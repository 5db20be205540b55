// A preprocessor reader over fuzz input: a line table with one file, a
// reader that ignores its diagnostics, and the input as its buffer,
// terminated as a file's text is.  Tokens are taken from the tokeniser
// directly, each in the next slot of the token runs.
#ifndef VORN_FUZZ_FUZZ_READER_H
#define VORN_FUZZ_FUZZ_READER_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libprep/input-buffer.h"
#include "libprep/lex.h"
#include "libprep/line-map.h"
#include "libprep/reader.h"

inline bool fuzz_ignore_diagnostic(preproc_reader *, int, int, annotated_location *, const char *,
                                   va_list *) {
  return true;
}

struct fuzz_reader {
  linemap_set set;
  preproc_reader *reader;
  input_buffer buffer;
  unsigned char *text;
};

// A reader for LANGUAGE; the caller adjusts its options, then gives it the
// text with fuzz_reader_start.
inline void fuzz_reader_open(fuzz_reader *fuzz, int32_t language) {
  linemap_prepare_set(&fuzz->set, BUILTINS_LOCATION);
  linemap_start_map(&fuzz->set, LC_ENTER, 0, "fuzz.c", 1);
  linemap_begin_line(&fuzz->set, 1, 80);
  fuzz->reader = preproc_reader_create(language, nullptr, &fuzz->set);
  fuzz->reader->cb.report_diagnostic = fuzz_ignore_diagnostic;
  fuzz->buffer = input_buffer();
  fuzz->text = nullptr;
}

inline void fuzz_reader_start(fuzz_reader *fuzz, const uint8_t *data, size_t size) {
  fuzz->text = static_cast<unsigned char *>(calloc(size + 17, 1));
  if (size) memcpy(fuzz->text, data, size);
  fuzz->text[size] = size && data[size - 1] == '\r' ? '\r' : '\n';
  fuzz->buffer.buf = fuzz->buffer.next_line = fuzz->text;
  fuzz->buffer.limit = fuzz->text + size;
  fuzz->buffer.need_line = true;
  fuzz->reader->buffer = &fuzz->buffer;
}

inline const preproc_token *fuzz_next_token(fuzz_reader *fuzz) {
  preproc_reader *reader = fuzz->reader;
  if (reader->cur_token == reader->cur_run->limit) {
    if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
    reader->cur_run = reader->cur_run->next;
    reader->cur_token = reader->cur_run->base;
  }
  return _cpp_lex_raw_token(reader);
}

inline void fuzz_reader_close(fuzz_reader *fuzz) {
  fuzz->reader->buffer = nullptr;
  free(fuzz->buffer.notes);
  free(fuzz->text);
  preproc_reader_destroy(fuzz->reader);
  free(fuzz->set.ordinary_maps);
  free(fuzz->set.macro_maps);
  free(fuzz->set.adhoc_array);
  linemap_free_adhoc_table(&fuzz->set);
}

#endif
