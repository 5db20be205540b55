// A preprocessor reader over fuzz input: one line-map set with a file
// entered, a reader whose diagnostics are dropped, and the input as an
// input buffer terminated as a file's text is (a newline after it, or a
// carriage return when it ends in one, then zero bytes).  Tokens can be
// taken from the tokeniser directly.
#ifndef VORN_FUZZ_FUZZ_READER_H
#define VORN_FUZZ_FUZZ_READER_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/reader.h"

class fuzz_reader {
 public:
  // A reader for LANGUAGE without text: the caller may adjust its options,
  // then gives it the text with start().
  explicit fuzz_reader(int32_t language) {
    linemap_prepare_set(&set_, BUILTINS_LOCATION);
    linemap_start_map(&set_, LC_ENTER, 0, "fuzz.c", 1);
    linemap_begin_line(&set_, 1, 80);
    reader_ = preproc_reader_create(language, nullptr, &set_);
    reader_->cb.report_diagnostic = ignore;
    text_ = nullptr;
    buffer_ = input_buffer();
  }
  fuzz_reader(int32_t language, const uint8_t *data, size_t size) : fuzz_reader(language) {
    start(data, size);
  }
  void start(const uint8_t *data, size_t size) {
    text_ = static_cast<unsigned char *>(calloc(size + 17, 1));
    if (size) memcpy(text_, data, size);
    text_[size] = size && data[size - 1] == '\r' ? '\r' : '\n';
    buffer_.buf = buffer_.next_line = text_;
    buffer_.limit = text_ + size;
    buffer_.need_line = true;
    reader_->buffer = &buffer_;
  }
  ~fuzz_reader() {
    reader_->buffer = nullptr;
    free(buffer_.notes);
    free(text_);
    preproc_reader_destroy(reader_);
    free(set_.ordinary_maps);
    for (int i = 0; i < set_.macro_used; ++i) free(set_.macro_maps[i].token_locations);
    free(set_.macro_maps);
    free(set_.adhoc_array);
    linemap_free_adhoc_table(&set_);
  }
  fuzz_reader(const fuzz_reader &) = delete;
  fuzz_reader &operator=(const fuzz_reader &) = delete;

  preproc_reader *reader() { return reader_; }
  input_buffer *buffer() { return &buffer_; }

 private:
  static bool ignore(preproc_reader *, int, int, annotated_location *, const char *, va_list *) {
    return true;
  }

  linemap_set set_;
  preproc_reader *reader_;
  unsigned char *text_;
  input_buffer buffer_;
};

// The next token of the tokeniser, each in the next slot of the token
// runs (as the layers above the tokeniser take them).
inline const preproc_token *fuzz_next_token(fuzz_reader &fuzz) {
  preproc_reader *reader = fuzz.reader();
  if (reader->cur_token == reader->cur_run->limit) {
    if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
    reader->cur_run = reader->cur_run->next;
    reader->cur_token = reader->cur_run->base;
  }
  return _cpp_lex_raw_token(reader);
}

// A client's answer to __has_attribute, __has_cpp_attribute and
// __has_builtin, which reads the operand itself: "(" to its matching ")"
// through the expanded token stream, over lines and the directives among
// them when the query stands outside a directive.  The end of the text is
// given back.  Each token read is kept and checked once the operand has
// been read: the tokens of an operand stay where they were read.
inline int fuzz_query_operand(preproc_reader *reader) {
  const preproc_token *token;
  do token = cpp_next_token(reader);
  while (token->kind == TK_PADDING);
  if (token->kind != TK_OPEN_PAREN) {
    if (token->kind == TK_EOF) _cpp_backup_tokens(reader, 1);
    return 0;
  }
  const preproc_token *kept[8];
  preproc_token copies[8];
  unsigned count = 0;
  for (int depth = 1; depth > 0;) {
    token = cpp_next_token(reader);
    if (token->kind == TK_EOF) {
      _cpp_backup_tokens(reader, 1);
      break;
    }
    if (token->kind == TK_OPEN_PAREN) ++depth;
    if (token->kind == TK_CLOSE_PAREN) --depth;
    if (count < 8 && token->kind != TK_PADDING) {
      kept[count] = token;
      memcpy(&copies[count++], token, sizeof *token);
    }
  }
  for (unsigned i = 0; i < count; ++i)
    if (memcmp(kept[i], &copies[i], sizeof copies[i]) != 0) abort();
  return int(count);
}

// A client's line-change hook: the token it is given (the first of a
// line, or after a _Pragma the first of the line the output stands on)
// is read whole and is of a known kind.
inline void fuzz_line_change(preproc_reader *, const preproc_token *token, int) {
  preproc_token copy;
  memcpy(&copy, token, sizeof copy);
  if (copy.kind >= TK_KIND_COUNT) abort();
}

// Enters the built-in macros, the queries answered by fuzz_query_operand
// and the date and time fixed, so that a run repeats; lines are announced
// to fuzz_line_change.
inline void fuzz_enter_builtins(preproc_reader *reader) {
  reader->cb.on_has_attribute = [](preproc_reader *r, bool) { return fuzz_query_operand(r); };
  reader->cb.on_has_builtin = fuzz_query_operand;
  reader->cb.on_line_change = fuzz_line_change;
  reader->cb.on_source_date_epoch = [](preproc_reader *) { return time_t(0); };
  enter_builtin_macros(reader);
}

// The two bytes in front of most targets' text: the first picks the
// language row, the second is a byte of options.  Takes them off DATA;
// false when the input is shorter.
struct fuzz_header {
  uint8_t first;
  int32_t language;
  uint8_t options;
};

inline bool take_fuzz_header(const uint8_t **data, size_t *size, fuzz_header *header) {
  if (*size < 2) return false;
  header->first = (*data)[0];
  header->language = (*data)[0] % LANG_COUNT;
  header->options = (*data)[1];
  *data += 2;
  *size -= 2;
  return true;
}

#endif
