// Tokenises arbitrary source text through the token layer (module control
// lines, look-ahead).  The first two input bytes pick the language row,
// modules, kept comments and a few options; the rest is the text,
// terminated as a file's text is.  Every token must consume input (the
// lexer always makes progress), spellings must lie within their token's
// kind, every literal must have bytes (its delimiters at least) except a
// header unit's name that names no file, every comment (kept, or handed
// to the comment hook) must start with its "/" and "*" or "/", and the
// end of the file must be reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz-reader.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"

namespace {

bool is_comment_text(const unsigned char *text, size_t length) {
  return length >= 2 && text[0] == '/' && (text[1] == '*' || text[1] == '/');
}

// A module import line turns its header unit's name into a HEADER_NAME
// without delimiters: the file the name resolves to, or nothing when it
// resolves to none or is empty as written.  The tokeniser's own header
// names keep their delimiters, so an empty one is always such a name.
bool is_header_unit_naming_nothing(const preproc_reader *reader, const preproc_token *token) {
  return reader->opts.modules_on && token->kind == TK_HEADER_NAME && token->value.str.length == 0;
}

void check_comment(preproc_reader *, location_t, const unsigned char *text, size_t length) {
  if (!is_comment_text(text, length)) abort();
  // The text's last byte is readable (the sanitizer checks).
  volatile unsigned char last = text[length - 1];
  (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_header header;
  if (!take_fuzz_header(&data, &size, &header)) return 0;
  int32_t language = header.language;
  uint8_t options = header.options;

  fuzz_reader input(language, data, size);
  preproc_reader *reader = input.reader();
  reader->opts.pedantic_mode = options & 1;
  reader->opts.comment_warning = (options >> 1) & 1;
  reader->opts.bidi_warning_level = (options >> 2) & 7;
  reader->opts.traditional_mode = (options >> 5) & 1;
  reader->state.angled_headers = (options >> 6) & 1;
  reader->opts.normalisation_warning = options >> 7;
  reader->opts.modules_on = header.first >= 128;
  if ((header.first >> 6) & 1) {
    reader->opts.drop_comments = 0;
    reader->state.save_comments = 1;
    reader->cb.on_comment = check_comment;
  }
  preproc_post_options(reader);

  // Each token takes at least one byte, and the line ends are crossed once
  // each: more calls than that means the lexer is stuck.
  size_t budget = 2 * size + 4;
  for (unsigned n = 0;; ++n) {
    // Now and then peek ahead first: what is peeked must come next.
    const preproc_token *peeked = n % 7 == 3 ? cpp_look_ahead_token(reader, n % 3) : nullptr;
    const preproc_token *token = _cpp_lex_token(reader);
    if (peeked && n % 3 == 0 && !reader->opts.modules_on && token != peeked) abort();
    if (token->kind >= TK_KIND_COUNT) abort();
    if (token->kind == TK_EOF) break;
    if (token_category_of(token) == TC_LITERAL && token->value.str.length == 0 &&
        !is_header_unit_naming_nothing(reader, token))
      abort();
    if (token->kind == TK_COMMENT && !is_comment_text(token->value.str.text, token->value.str.length))
      abort();
    if (budget-- == 0) abort();
  }

  return 0;
}
