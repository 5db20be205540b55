// UTF-8 decoding and the display form of identifiers.
//
// decode_utf8_char gives the converter's decoding (sequences of 1 to 6
// bytes in the original UTF-8 form, so code points above 0x10FFFF pass;
// overlong forms and surrogates rejected) the printer's interface: a
// length, 0 for an invalid sequence.
//
// identifier_display_text shows an identifier as it is when every character
// is printable; otherwise it escapes: multi-byte characters as \UXXXXXXXX
// when the display cannot show them, and every byte of an identifier
// holding an invalid sequence or a control character as an octal escape.
#include <cstdio>
#include <cstring>

#include "invariant.h"
#include "libprep/charset.h"
#include "pretty-print.h"

namespace {

const uint32_t INVALID_CODE_POINT = 0xFFFFFFFF;

bool is_displayable(uint32_t code_point) {
  return code_point >= 0x20 && !(code_point >= 0x7F && code_point <= 0x9F);
}

enum identifier_form { SHOWN_AS_IS, MULTIBYTE_ESCAPED, BYTES_ESCAPED };

identifier_form classify_identifier(const char *text, size_t length) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  bool multibyte = false;
  for (size_t i = 0; i < length;) {
    uint32_t value;
    int sequence = decode_utf8_char(bytes + i, length - i, &value);
    if (sequence == 0 || !is_displayable(value)) return BYTES_ESCAPED;
    if (sequence > 1) multibyte = true;
    i += static_cast<size_t>(sequence);
  }
  return multibyte && !display_is_utf8 ? MULTIBYTE_ESCAPED : SHOWN_AS_IS;
}

}  // namespace

int decode_utf8_char(const unsigned char *bytes, size_t count, uint32_t *value) {
  VORN_ASSERT(count != 0, "callers decode a sequence at a byte they have");
  const unsigned char *end = bytes;
  if (decode_utf8_char(&end, &count, value) != 0) {
    *value = INVALID_CODE_POINT;
    return 0;
  }
  return static_cast<int>(end - bytes);
}

const char *identifier_display_text(const char *text) {
  size_t length = strlen(text);
  identifier_form form = classify_identifier(text, length);
  if (form == SHOWN_AS_IS) return text;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  if (form == MULTIBYTE_ESCAPED) {
    char *result = static_cast<char *>(identifier_alloc_hook(10 * length + 1));
    char *out = result;
    for (size_t i = 0; i < length;) {
      uint32_t value;
      int sequence = decode_utf8_char(bytes + i, length - i, &value);
      if (sequence == 1)
        *out++ = text[i];
      else
        out += sprintf(out, "\\U%08x", value);
      i += static_cast<size_t>(sequence);
    }
    *out = '\0';
    return result;
  }
  char *result = static_cast<char *>(identifier_alloc_hook(4 * length + 1));
  char *out = result;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E)
      out += sprintf(out, "\\%03o", bytes[i]);
    else
      *out++ = text[i];
  }
  *out = '\0';
  return result;
}
