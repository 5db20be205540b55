// Interpretation of string literals and character constants.
//
// A literal's spelling is read left to right: its prefix picks nothing here
// (the caller's kind picks the execution character set), a raw string's
// body is converted as it stands, and a plain literal alternates runs of
// ordinary characters, converted as one piece, with escapes.  Escapes that
// name a character (\n, \", an unknown \q) convert that character; numeric
// escapes (\x, octal) are stored as one character of the set's width
// directly, masked to it; a UCN is encoded as UTF-8 and converted.  The
// pieces of a concatenated literal go into one buffer, which ends with a
// NUL character of the set's width.
//
// When location readers are given, every byte of the result gets the source
// range it came from: one column per byte of a run, the whole escape for
// the bytes of an escape, and the closing quote for the terminator.  Ranges
// are only meaningful when the result's bytes are the source's, so they are
// only recorded for a set that is copied without conversion.
//
// A character constant's value is its characters shifted together (narrow
// and UTF-8) or its last character (wide, UTF-16, UTF-32), then sign- or
// zero-extended from its type's width.
#include "libprep/charset-literal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/charset-reader.h"
#include "libprep/charset.h"
#include "libprep/errors.h"
#include "libprep/number.h"
#include "libprep/reader.h"
#include "libprep/string-location.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// A user-defined literal kind as its plain kind.
token_kind plain_kind(token_kind kind) { return plain_string_type(plain_char_type(kind)); }

void ensure_converters(preproc_reader *reader) {
  // A client that interprets a literal before setting up the converters
  // gets them set up from the options as they stand.
  if (!reader->narrow_cset.convert) init_reader_converters(reader);
}

// Bits of a char of the target, kept within what the value type holds.
unsigned char_width(const preproc_reader *reader) {
  uint64_t bits = reader->opts.char_bits;
  return bits == 0 ? 8 : unsigned(std::min<uint64_t>(bits, 32));
}

uint64_t width_mask(unsigned width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }

// The state of one interpretation.
struct interpretation {
  preproc_reader *reader;
  const charset_converter *cvt;
  unsigned width;           // bits of a character of the set
  unsigned char_bits;       // bits of a target char
  unsigned bytes_per_char;  // target chars per character
  conversion_buffer *out;   // null when only ranges are wanted
  string_location_reader *loc;  // the current token's, or null
  substring_range_list *ranges;
};

bool is_plain_copy(const charset_converter *cvt) { return cvt->convert == copy_without_conversion; }

source_range next_range(interpretation &st) {
  return st.loc ? next_location_range(st.loc) : source_range{0, 0};
}

void skip_source(interpretation &st, size_t n) {
  if (!st.loc) return;
  for (size_t i = 0; i < n; ++i) next_location_range(st.loc);
}

void push_ranges(interpretation &st, source_range range, size_t n) {
  if (!st.ranges) return;
  for (size_t i = 0; i < n; ++i) substring_ranges_push(st.ranges, range);
}

// Converts TEXT[0..N) onto the output; FAILURE names the step in the
// error.  Returns the bytes written (N without output), or -1 on failure.
long convert_piece(interpretation &st, const unsigned char *text, size_t n, const char *failure) {
  if (!st.out) return long(n);
  size_t before = st.out->length;
  if (!st.cvt->convert(st.cvt, text, n, st.out)) {
    preproc_errno_error(st.reader, DL_ERROR, failure);
    return -1;
  }
  return long(st.out->length - before);
}

void append_byte(conversion_buffer *out, unsigned char byte) {
  copy_without_conversion(nullptr, &byte, 1, out);
}

// A numeric escape's value, stored as one character of the set's width:
// one target char when the widths agree, else width / char_bits target
// chars in the target's byte order.
void emit_numeric(interpretation &st, uint64_t value, source_range range) {
  value &= width_mask(st.width);
  if (st.out) {
    if (st.bytes_per_char == 1) {
      append_byte(st.out, static_cast<unsigned char>(value));
    } else {
      unsigned char piece[64];
      uint64_t mask = width_mask(st.char_bits);
      for (unsigned i = 0; i < st.bytes_per_char; ++i) {
        unsigned at = st.reader->opts.target_big_endian ? st.bytes_per_char - 1 - i : i;
        piece[at] = static_cast<unsigned char>((value >> (st.char_bits * i)) & mask);
      }
      copy_without_conversion(nullptr, piece, st.bytes_per_char, st.out);
    }
  }
  push_ranges(st, range, st.bytes_per_char);
}

// A character given by an escape: TEXT[0..N) in the source set, converted.
void emit_escaped(interpretation &st, const unsigned char *text, size_t n, source_range range,
                  const char *failure) {
  long written = convert_piece(st, text, n, failure);
  if (written > 0) push_ranges(st, range, size_t(written));
}

// \x and any number of hexadecimal digits.
void hex_escape(interpretation &st, const unsigned char **cursor, const unsigned char *limit,
                source_range range) {
  preproc_reader *reader = st.reader;
  if (reader->opts.traditional_warning)
    preproc_warning_here(reader, PW_TRADITIONAL,
                         "the meaning of '\\x' is different in traditional C");
  const unsigned char *p = *cursor;
  uint64_t value = 0;
  bool overflow = false;
  bool digits = false;
  for (; p < limit && char_is_xdigit(*p); ++p) {
    overflow |= (value >> 60) != 0;
    value = value << 4 | uint64_t(char_digit_value(*p));
    range.finish = next_range(st).finish;
    digits = true;
  }
  *cursor = p;
  if (!digits) {
    preproc_error_here(reader, DL_ERROR, "\\x used with no following hex digits");
    return;
  }
  if (overflow || (value & ~width_mask(st.width)) != 0)
    preproc_pedwarning_here(reader, PW_NONE, "hex escape sequence out of range");
  emit_numeric(st, value, range);
}

// Up to three octal digits, the first of which is FIRST.
void octal_escape(interpretation &st, const unsigned char **cursor, const unsigned char *limit,
                  unsigned char first, source_range range) {
  const unsigned char *p = *cursor;
  uint64_t value = uint64_t(first - '0');
  for (int count = 1; count < 3 && p < limit && *p >= '0' && *p <= '7'; ++count, ++p) {
    value = value * 8 + uint64_t(*p - '0');
    range.finish = next_range(st).finish;
  }
  *cursor = p;
  if ((value & ~width_mask(st.width)) != 0)
    preproc_pedwarning_here(st.reader, PW_NONE, "octal escape sequence out of range");
  emit_numeric(st, value, range);
}

// \u and \U: the code point in UTF-8, converted.
void ucn_escape(interpretation &st, const unsigned char **cursor, const unsigned char *limit,
                source_range range) {
  uint32_t code_point = 0;
  _cpp_valid_ucn(st.reader, cursor, limit, UCN_IN_LITERAL, nullptr, &code_point,
                 st.loc ? &range : nullptr, st.loc);
  if (code_point >= 0x80000000) {
    errno = EILSEQ;
    preproc_errno_error(st.reader, DL_ERROR, "converting UCN to source character set");
    return;
  }
  unsigned char utf8[6];
  size_t n = encode_utf8_char(code_point, utf8);
  emit_escaped(st, utf8, n, range, "converting UCN to execution character set");
}

// An escape that is not one: reported, and the character (a whole UTF-8
// sequence when it starts one) used as it stands.
void unknown_escape(interpretation &st, const unsigned char **cursor, const unsigned char *limit,
                    unsigned char c, source_range range) {
  if (char_is_alnum(c) || char_is_punct(c)) {
    preproc_pedwarning_here(st.reader, PW_NONE, "unknown escape sequence: '\\%c'", int(c));
  } else {
    char octal[8];
    snprintf(octal, sizeof octal, "%03o", unsigned(c));
    preproc_pedwarning_here(st.reader, PW_NONE, "unknown escape sequence: '\\%s'", octal);
  }
  const unsigned char *start = *cursor - 1;
  const unsigned char *end = start + 1;
  if (c >= 0x80) {
    size_t left = size_t(limit - start);
    uint32_t code_point;
    const unsigned char *p = start;
    if (decode_utf8_char(&p, &left, &code_point) == 0) end = p;
  }
  for (const unsigned char *p = start + 1; p < end; ++p) range.finish = next_range(st).finish;
  *cursor = end;
  emit_escaped(st, start, size_t(end - start), range,
               "converting escape sequence to execution character set");
}

// The escape whose backslash was just read; *CURSOR is on the character
// after it.
void convert_escape(interpretation &st, const unsigned char **cursor, const unsigned char *limit) {
  preproc_reader *reader = st.reader;
  const preproc_options &opts = reader->opts;
  source_range range = next_range(st);  // the backslash
  if (*cursor >= limit) return;
  unsigned char c = *(*cursor)++;
  range.finish = next_range(st).finish;
  unsigned char value = c;
  switch (c) {
    case 'u':
    case 'U':
      ucn_escape(st, cursor, limit, range);
      return;
    case 'x':
      hex_escape(st, cursor, limit, range);
      return;
    case '0': case '1': case '2': case '3':
    case '4': case '5': case '6': case '7':
      octal_escape(st, cursor, limit, c, range);
      return;
    case '"': case '\'': case '?': case '\\':
      break;
    case '(': case '[': case '{': case '%':
      if (opts.pedantic_mode)
        preproc_pedwarning_here(reader, PW_NONE, "unknown escape sequence: '\\%c'", int(c));
      break;
    case 'a':
      if (opts.traditional_warning)
        preproc_warning_here(reader, PW_TRADITIONAL,
                             "the meaning of '\\a' is different in traditional C");
      value = 7;
      break;
    case 'b': value = 8; break;
    case 'f': value = 12; break;
    case 'n': value = 10; break;
    case 'r': value = 13; break;
    case 't': value = 9; break;
    case 'v': value = 11; break;
    case 'e':
    case 'E':
      if (opts.pedantic_mode)
        preproc_pedwarning_here(reader, PW_NONE, "non-ISO-standard escape sequence, '\\%c'",
                                int(c));
      value = 27;
      break;
    default:
      unknown_escape(st, cursor, limit, c, range);
      return;
  }
  emit_escaped(st, &value, 1, range, "converting escape sequence to execution character set");
}

// A run of source text: converted as it stands, one range per byte.
bool convert_run(interpretation &st, const unsigned char *text, size_t n, int abort_line) {
  if (n == 0) return true;
  if (st.ranges) {
    if (!is_plain_copy(st.cvt))
      VORN_UNREACHABLE_AT("libprep/charset", abort_line, "cpp_interpret_string_1",
                          "ranges are asked for only when the bytes are copied unconverted");
    add_location_ranges(st.ranges, int(n), st.loc);
  }
  return convert_piece(st, text, n, "converting to execution character set") >= 0;
}

// A raw string from its 'R': the delimiter runs from after the double
// quote to '('; the body ends at the first ')' followed by the delimiter
// and a double quote.
bool convert_raw_string(interpretation &st, const unsigned char *p, const unsigned char *end) {
  ++p;  // 'R'
  if (p < end && *p == '"') ++p;
  const unsigned char *delimiter = p;
  while (p < end && *p != '(') ++p;
  size_t delimiter_length = size_t(p - delimiter);
  if (p < end) ++p;
  skip_source(st, size_t(p - delimiter) + 2);
  const unsigned char *body = p;
  const unsigned char *body_end = end;
  for (const unsigned char *q = body; size_t(end - q) >= delimiter_length + 2; ++q) {
    if (q[0] == ')' && q[delimiter_length + 1] == '"' &&
        memcmp(q + 1, delimiter, delimiter_length) == 0) {
      body_end = q;
      break;
    }
  }
  return convert_run(st, body, size_t(body_end - body), 1724);
}

// A plain literal from its opening quote; the closing quote is the last
// one of the spelling (a user-defined suffix holds none).
bool convert_plain_literal(interpretation &st, const unsigned char *p, const unsigned char *end) {
  unsigned char quote = *p++;
  skip_source(st, 1);
  const unsigned char *limit = end;
  for (const unsigned char *q = end; q > p;) {
    if (*--q == quote) {
      limit = q;
      break;
    }
  }
  while (p < limit) {
    const unsigned char *run = p;
    while (p < limit && *p != '\\') ++p;
    if (!convert_run(st, run, size_t(p - run), 1767)) return false;
    if (p < limit) {
      ++p;
      convert_escape(st, &p, limit);
    }
  }
  return true;
}

bool convert_token(interpretation &st, const preproc_token &token) {
  const unsigned char *p = token.value.str.text;
  const unsigned char *end = p + token.value.str.length;
  // The prefix: u, u8, U or L.
  const unsigned char *start = p;
  if (p < end && *p == 'u') {
    ++p;
    if (p < end && *p == '8') ++p;
  } else if (p < end && (*p == 'U' || *p == 'L')) {
    ++p;
  }
  skip_source(st, size_t(p - start));
  if (p < end && *p == 'R') return convert_raw_string(st, p, end);
  if (p < end && (*p == '"' || *p == '\'')) return convert_plain_literal(st, p, end);
  if (!st.ranges)
    VORN_UNREACHABLE_AT("libprep/charset", 1736, "cpp_interpret_string_1",
                        "lexed string tokens open with a quote; only range lookups pass others");
  preproc_error_here(st.reader, DL_ERROR, "missing open quote");
  return false;
}

unsigned bytes_per_character(unsigned width, unsigned char_bits) {
  if (width == char_bits) return 1;
  unsigned n = width / char_bits;
  return std::min(std::max(n, 1u), 64u);
}

bool report_nothing(preproc_reader *, int, int, annotated_location *, const char *, va_list *) {
  return true;
}

// Extends VALUE from WIDTH bits: with zeros when IS_UNSIGNED or its sign
// bit is clear, else with ones.
uint32_t extend_from(uint32_t value, unsigned width, bool is_unsigned) {
  if (width == 0 || width >= 32) return value;
  uint32_t mask = (uint32_t(1) << width) - 1;
  if (is_unsigned || !(value & (uint32_t(1) << (width - 1)))) return value & mask;
  return value | ~mask;
}

// Narrow and UTF-8 constants: every character shifted in.
uint32_t narrow_constant_value(preproc_reader *reader, const preproc_string &str, token_kind kind,
                               unsigned *chars_seen, bool *is_unsigned) {
  const preproc_options &opts = reader->opts;
  unsigned bits = char_width(reader);
  uint32_t char_mask = uint32_t(width_mask(bits));
  size_t count = str.length ? str.length - 1 : 0;
  uint32_t result = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = str.text[i] & char_mask;
    result = bits < 32 ? (result << bits) | c : c;
  }
  size_t limit = kind == TK_UTF8CHAR ? 1 : std::max<uint64_t>(opts.int_bits / bits, 1);
  if (count > limit) {
    count = limit;
    if (kind == TK_UTF8CHAR)
      preproc_error_here(reader, DL_ERROR, "character constant too long for its type");
    else
      preproc_warning_here(reader, PW_NONE, "character constant too long for its type");
  } else if (count > 1 && opts.multichar_warning) {
    preproc_warning_here(reader, PW_MULTICHAR, "multi-character character constant");
  }
  unsigned width = bits;
  bool unsigned_value;
  if (count > 1) {
    // A multi-character constant is an int.
    unsigned_value = false;
    width = unsigned(std::min<uint64_t>(opts.int_bits, 32));
  } else {
    unsigned_value = opts.char_is_unsigned || (kind == TK_UTF8CHAR && !opts.is_cxx);
  }
  *chars_seen = unsigned(count);
  *is_unsigned = unsigned_value;
  return extend_from(result, width, unsigned_value);
}

// Wide, UTF-16 and UTF-32 constants: the last character.
uint32_t wide_constant_value(preproc_reader *reader, const preproc_string &str, token_kind kind,
                             unsigned *chars_seen, bool *is_unsigned) {
  const preproc_options &opts = reader->opts;
  const charset_converter *cvt = converter_for_kind(reader, kind);
  unsigned bits = char_width(reader);
  unsigned width = cvt->width > 0 ? unsigned(cvt->width) : bits;
  unsigned per_char = bytes_per_character(width, bits);
  size_t count = str.length / per_char;
  count = count ? count - 1 : 0;  // the terminator
  if (count > 1) {
    if ((kind == TK_CHAR16 || kind == TK_CHAR32) && opts.is_cxx)
      preproc_error_here(reader, DL_ERROR, "character constant too long for its type");
    else
      preproc_warning_here(reader, PW_NONE, "character constant too long for its type");
  }
  uint32_t result = 0;
  if (count > 0) {
    const unsigned char *last = str.text + (count - 1) * per_char;
    uint32_t char_mask = uint32_t(width_mask(bits));
    for (unsigned i = 0; i < per_char; ++i) {
      unsigned char c = opts.target_big_endian ? last[i] : last[per_char - 1 - i];
      result = bits < 32 ? (result << bits) | (c & char_mask) : c;
    }
  }
  bool unsigned_value = kind != TK_WCHAR || opts.wchar_is_unsigned;
  *chars_seen = 1;
  *is_unsigned = unsigned_value;
  return extend_from(result, width, unsigned_value);
}

// The length of a character constant's spelling without a user-defined
// suffix.
size_t length_without_suffix(const preproc_token *token) {
  size_t length = token->value.str.length;
  while (length > 0 && token->value.str.text[length - 1] != '\'') --length;
  return length ? length : token->value.str.length;
}

}  // namespace

const charset_converter *converter_for_kind(preproc_reader *reader, token_kind kind) {
  ensure_converters(reader);
  switch (plain_kind(kind)) {
    case TK_WCHAR:
    case TK_WSTRING:
      return &reader->wide_cset;
    case TK_CHAR16:
    case TK_STRING16:
      return &reader->utf16_cset;
    case TK_CHAR32:
    case TK_STRING32:
      return &reader->utf32_cset;
    case TK_UTF8CHAR:
    case TK_UTF8STRING:
      return &reader->utf8_cset;
    default:
      return &reader->narrow_cset;
  }
}

bool cpp_interpret_string_1(preproc_reader *reader, const preproc_token *tokens, size_t count,
                            preproc_string *out, token_kind kind, string_location_reader *readers,
                            substring_range_list *ranges) {
  if ((readers == nullptr) != (ranges == nullptr))
    VORN_UNREACHABLE_AT("libprep/charset", 1655, "cpp_interpret_string_1",
                        "callers give a location reader per token just when they ask for ranges");
  interpretation st = {};
  st.reader = reader;
  st.cvt = converter_for_kind(reader, kind);
  st.char_bits = char_width(reader);
  st.width = st.cvt->width > 0 ? unsigned(std::min(st.cvt->width, 64)) : st.char_bits;
  st.bytes_per_char = bytes_per_character(st.width, st.char_bits);
  st.ranges = ranges;
  conversion_buffer buffer = {};
  if (out) {
    buffer.capacity = std::max<size_t>(256, count ? tokens[0].value.str.length : 0);
    buffer.text = static_cast<unsigned char *>(checked_malloc(buffer.capacity));
    st.out = &buffer;
  }
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    st.loc = readers ? &readers[i] : nullptr;
    ok = convert_token(st, tokens[i]);
  }
  if (!ok) {
    free(buffer.text);
    if (out) *out = preproc_string{0, nullptr};
    return false;
  }
  if (ranges) {
    // The terminator stands where the closing quote is.
    source_range terminator = readers && count ? next_location_range(&readers[count - 1])
                                               : source_range{0, 0};
    substring_ranges_push(ranges, terminator);
  }
  if (out) {
    st.ranges = nullptr;
    emit_numeric(st, 0, source_range{0, 0});
    buffer.text = static_cast<unsigned char *>(checked_realloc(buffer.text, buffer.length));
    out->length = uint32_t(buffer.length);
    out->text = buffer.text;
  }
  return true;
}

bool translate_string_tokens(preproc_reader *reader, const preproc_token *tokens, size_t count,
                             preproc_string *out, token_kind kind) {
  return cpp_interpret_string_1(reader, tokens, count, out, kind, nullptr, nullptr);
}

bool translate_string_tokens_narrow(preproc_reader *reader, const preproc_token *tokens,
                                    size_t count, preproc_string *out, token_kind kind) {
  ensure_converters(reader);
  charset_converter saved = reader->narrow_cset;
  charset_converter copy = make_charset_converter(nullptr, "UTF-8", "UTF-8");
  copy.width = int32_t(char_width(reader));
  reader->narrow_cset = copy;
  bool ok = translate_string_tokens(reader, tokens, count, out, kind);
  reader->narrow_cset = saved;
  return ok;
}

const char *string_token_char_ranges(preproc_reader *reader, const preproc_token *tokens,
                                     string_location_reader *readers, size_t count,
                                     substring_range_list *ranges, token_kind kind) {
  if (!is_plain_copy(converter_for_kind(reader, kind)))
    return "execution character set != source character set";
  preproc_diagnostic_hook saved = reader->cb.report_diagnostic;
  reader->cb.report_diagnostic = report_nothing;
  bool ok = cpp_interpret_string_1(reader, tokens, count, nullptr, kind, readers, ranges);
  reader->cb.report_diagnostic = saved;
  return ok ? nullptr : "cpp_interpret_string_1 failed";
}

uint32_t char_constant_value(preproc_reader *reader, const preproc_token *token,
                             unsigned *chars_seen, bool *is_unsigned) {
  *chars_seen = 0;
  *is_unsigned = false;
  token_kind kind = plain_kind(token->kind);
  size_t length = length_without_suffix(token);
  bool wide = kind == TK_WCHAR || kind == TK_CHAR16 || kind == TK_CHAR32;
  if ((kind == TK_CHAR && length == 2) || (kind == TK_UTF8CHAR && length == 4) ||
      (wide && length == 3)) {
    preproc_error_here(reader, DL_ERROR, "empty character constant");
    return 0;
  }
  preproc_string str;
  if (!translate_string_tokens(reader, token, 1, &str, kind)) return 0;
  uint32_t value = wide ? wide_constant_value(reader, str, kind, chars_seen, is_unsigned)
                        : narrow_constant_value(reader, str, kind, chars_seen, is_unsigned);
  free(const_cast<unsigned char *>(str.text));
  return value;
}

ident_node *intern_ucn_identifier(preproc_reader *reader, const unsigned char *spelling,
                                  size_t length) {
  // An escape of n bytes never encodes to more than n bytes.
  unsigned char *name = static_cast<unsigned char *>(checked_malloc(length + 1));
  unsigned char *end = name;
  for (size_t i = 0; i < length;) {
    if (spelling[i] != '\\' || i + 1 >= length || (spelling[i + 1] != 'u' && spelling[i + 1] != 'U')) {
      *end++ = spelling[i++];
      continue;
    }
    size_t digits = spelling[i + 1] == 'u' ? 4 : 8;
    size_t j = i + 2;
    uint32_t code_point = 0;
    for (; j < length && j < i + 2 + digits && char_is_xdigit(spelling[j]); ++j)
      code_point = code_point << 4 | uint32_t(char_digit_value(spelling[j]));
    unsigned char utf8[6];
    size_t n = code_point < 0x80000000 ? encode_utf8_char(code_point, utf8) : 0;
    if (n == 0 || n > j - i) {
      errno = EILSEQ;
      preproc_errno_error(reader, DL_ERROR, "converting UCN to source character set");
      // The lexer took such a UCN as U+0001; the name keeps a character
      // in its place (a name of nothing but the UCN would be empty, and
      // spelled as nothing).
      *end++ = 1;
    } else {
      memcpy(end, utf8, n);
      end += n;
    }
    i = j;
  }
  ident_node *node = lookup_identifier(reader, name, size_t(end - name));
  free(name);
  return node;
}
