// Interprets the literals of arbitrary source text.  The first two input
// bytes pick the language row and the target (byte order, wchar_t width,
// signedness, narrow character set, pedantic mode); the rest is lexed and
// every string literal and character constant, of every prefix, is
// interpreted.  A literal in a set copied without conversion is also
// interpreted with location readers, and must then get one source range
// per byte of its result when its characters are bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libprep/charset-literal.h"
#include "libprep/charset-reader.h"
#include "libprep/charset.h"
#include "libprep/string-location.h"
#include "fuzz-reader.h"

namespace {

bool is_string_kind(unsigned kind) {
  return (kind >= TK_STRING && kind <= TK_UTF8STRING) ||
         (kind >= TK_STRING_USERDEF && kind <= TK_UTF8STRING_USERDEF);
}

bool is_char_kind(unsigned kind) {
  return (kind >= TK_CHAR && kind <= TK_UTF8CHAR) ||
         (kind >= TK_CHAR_USERDEF && kind <= TK_UTF8CHAR_USERDEF);
}

void check_literal(preproc_reader *reader, const preproc_token *token) {
  preproc_string out = {};
  bool ok = translate_string_tokens(reader, token, 1, &out, token->kind);
  if (ok && out.length == 0) abort();  // the terminator is always there
  // With one byte per character, one range per byte of the result.
  const charset_converter *cvt = converter_for_kind(reader, token->kind);
  if (cvt->convert == copy_without_conversion && uint64_t(cvt->width) == reader->opts.char_bits) {
    string_location_reader loc_reader;
    string_location_reader_init(&loc_reader,
                                linemap_location_range(reader->line_maps, token->location).start,
                                reader->line_maps);
    substring_range_list ranges;
    substring_ranges_init(&ranges);
    const char *error =
        string_token_char_ranges(reader, token, &loc_reader, 1, &ranges, token->kind);
    if (ok && (error || uint32_t(ranges.count) != out.length)) abort();
    substring_ranges_release(&ranges);
  }
  free(const_cast<unsigned char *>(out.text));
  if (is_char_kind(token->kind)) {
    unsigned chars = 0;
    bool is_unsigned = false;
    char_constant_value(reader, token, &chars, &is_unsigned);
    if (chars > 4) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  fuzz_reader fuzz(data[0] % LANG_COUNT);
  uint8_t options = data[1];
  preproc_reader *reader = fuzz.reader();
  preproc_options &opts = reader->opts;
  opts.target_big_endian = options & 1;
  opts.wchar_bits = (options & 2) ? 16 : 32;
  opts.char_is_unsigned = (options >> 2) & 1;
  opts.wchar_is_unsigned = (options >> 3) & 1;
  opts.pedantic_mode = (options >> 4) & 1;
  opts.traditional_warning = (options >> 5) & 1;
  if (options & 0x40) opts.narrow_charset_option = "ISO-8859-1";
  if (options & 0x80) opts.wide_charset_option = "UTF-8";
  preproc_post_options(reader);
  init_reader_converters(reader);

  fuzz.start(data + 2, size - 2);
  for (const preproc_token *token = fuzz_next_token(fuzz); token->kind != TK_EOF;
       token = fuzz_next_token(fuzz)) {
    if (is_string_kind(token->kind) || is_char_kind(token->kind)) check_literal(reader, token);
  }
  return 0;
}
