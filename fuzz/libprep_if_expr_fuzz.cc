// Evaluates arbitrary text as the controlling expression of #if.  The
// first input byte picks the language row and the arithmetic precision;
// the rest, with its line ends turned into blanks, follows "#if " on one
// line.  The group that follows must be taken or skipped, and nothing
// else may come out of the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz-reader.h"
#include "libprep/lex-token.h"
#include "libprep/spell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  uint8_t selector = data[0];
  std::string text = "#if ";
  for (size_t i = 1; i < size; ++i)
    text += data[i] == '\n' || data[i] == '\r' || data[i] == '\\' ? ' ' : char(data[i]);
  text += "\nT\n#else\nF\n#endif\n";

  fuzz_reader input(int32_t(selector % LANG_COUNT) == LANG_ASM ? LANG_KOLU17 : selector % LANG_COUNT,
                    reinterpret_cast<const uint8_t *>(text.data()), text.size());
  preproc_reader *reader = input.reader();
  reader->opts.arith_precision = selector & 0x80 ? 128 : selector & 0x40 ? 32 : 64;
  reader->opts.sign_change_warning = 1;
  reader->opts.undefined_in_if_warning = 1;
  preproc_post_options(reader);

  unsigned count = 0;
  for (;;) {
    const preproc_token *token = _cpp_lex_token(reader);
    if (token->kind == TK_EOF) break;
    // An unterminated literal or comment in the expression can swallow
    // the lines after it; otherwise exactly one of T and F comes out.
    if (++count > 2) abort();
  }
  if (reader->buffer || reader->state.skipping) abort();
  return 0;
}
