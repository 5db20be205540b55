// Character-set conversion and the display width of UTF-8 text.
//
// Converter choice: equal names (letter case ignored) copy; a pair named in
// the built-in table converts code point by code point between UTF-8 and
// UTF-16 or UTF-32, the table row giving the byte order; any other pair goes
// to iconv, and a pair iconv cannot open copies.  Every converter appends to
// its output buffer and grows it geometrically, so converting a long text
// costs time linear in its length.
//
// UTF-8 is decoded in its original form of 1 to 6 bytes per code point
// (values below 2^31), rejecting overlong forms and surrogates.  The same
// decoder drives the display-width cursor, which reads a code point's width
// from a range table generated from the Unicode character database
// (display-width-table.inc) by binary search over the range ends.
#include "libprep/charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

const iconv_t no_iconv_handle = reinterpret_cast<iconv_t>(-1);

bool names_equal(const char *a, const char *b) {
  for (; *a && char_to_lower(*a) == char_to_lower(*b); ++a, ++b) {
  }
  return char_to_lower(*a) == char_to_lower(*b);
}

struct utf_converter_row {
  const char *from;
  const char *to;
  charset_convert_fn convert;
  bool big_endian;
};

const utf_converter_row utf_converter_table[] = {
    {"UTF-8", "UTF-32LE", utf8_to_utf32, false}, {"UTF-8", "UTF-32BE", utf8_to_utf32, true},
    {"UTF-8", "UTF-16LE", utf8_to_utf16, false}, {"UTF-8", "UTF-16BE", utf8_to_utf16, true},
    {"UTF-32LE", "UTF-8", utf32_to_utf8, false}, {"UTF-32BE", "UTF-8", utf32_to_utf8, true},
    {"UTF-16LE", "UTF-8", utf16_to_utf8, false}, {"UTF-16BE", "UTF-8", utf16_to_utf8, true},
};

// Grows OUT by at least NEEDED bytes and at least doubles its capacity.
void grow_buffer(conversion_buffer *out, size_t needed) {
  size_t grown = out->capacity + std::max({needed, out->capacity, size_t(256)});
  out->text = static_cast<unsigned char *>(checked_realloc(out->text, grown));
  out->capacity = grown;
}

void ensure_room(conversion_buffer *out, size_t needed) {
  if (out->capacity - out->length < needed) grow_buffer(out, needed);
}

bool is_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Writes C as UTF-8 of 1 to 6 bytes; returns the byte count.
size_t encode_utf8(uint32_t c, unsigned char *to) {
  if (c < 0x80) {
    to[0] = static_cast<unsigned char>(c);
    return 1;
  }
  size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
  static const unsigned char lead_mark[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (size_t i = n - 1; i > 0; --i) {
    to[i] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  to[0] = static_cast<unsigned char>(lead_mark[n] | c);
  return n;
}

void append_utf8(conversion_buffer *out, uint32_t c) {
  ensure_room(out, 6);
  out->length += encode_utf8(c, out->text + out->length);
}

void put_unit16(unsigned char *to, uint32_t u, bool big_endian) {
  to[big_endian ? 0 : 1] = static_cast<unsigned char>(u >> 8);
  to[big_endian ? 1 : 0] = static_cast<unsigned char>(u);
}

uint32_t get_unit16(const unsigned char *from, bool big_endian) {
  return big_endian ? uint32_t(from[0]) << 8 | from[1] : uint32_t(from[1]) << 8 | from[0];
}

void put_unit32(unsigned char *to, uint32_t u, bool big_endian) {
  for (int i = 0; i < 4; ++i) to[big_endian ? 3 - i : i] = static_cast<unsigned char>(u >> (8 * i));
}

uint32_t get_unit32(const unsigned char *from, bool big_endian) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(from[big_endian ? 3 - i : i]) << (8 * i);
  return u;
}

// One iconv call from *FROM (a flush when FROM is null) into OUT's free
// room; false with errno set when it stopped early.
bool iconv_into(iconv_t handle, char **from, size_t *from_left, conversion_buffer *out) {
  char *to = reinterpret_cast<char *>(out->text) + out->length;
  size_t room = out->capacity - out->length;
  size_t result = iconv(handle, from, from_left, &to, &room);
  out->length = out->capacity - room;
  return result != size_t(-1);
}

bool fail(int error) {
  errno = error;
  return false;
}

// Byte count of the UTF-8 sequence that LEAD starts, 0 when it starts none.
int utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

}  // namespace

const reader_reporting *reader_error_reporting;

const reader_reporting *reporting_for(const preproc_reader *reader) {
  if (!reader) return nullptr;
  if (!reader_error_reporting)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "reporting_for",
                        "creating the first reader installs the reporting, so no reader lacks it");
  return reader_error_reporting;
}

// UTF-8 sequence: a lead byte 0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx,
// 111110xx or 1111110x, then 10xxxxxx for every further byte; the value must
// need that many bytes and must not be a surrogate.
int decode_utf8_char(const unsigned char **in, size_t *left, uint32_t *code_point) {
  const unsigned char *p = *in;
  int n = utf8_sequence_length(p[0]);
  if (n == 0) return EILSEQ;
  static const unsigned char lead_bits[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  static const uint32_t minimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  uint32_t value = p[0] & lead_bits[n];
  // A bad continuation byte makes the sequence invalid even when it is also
  // cut off; only a sequence that is good as far as it goes is incomplete.
  size_t present = std::min(size_t(n), *left);
  for (size_t i = 1; i < present; ++i) {
    if ((p[i] & 0xC0) != 0x80) return EILSEQ;
    value = value << 6 | (p[i] & 0x3F);
  }
  if (present < size_t(n)) return EINVAL;
  // Six bytes hold at most 31 bits, so every value is below 2^31.
  if (value < minimum[n] || is_surrogate(value)) return EILSEQ;
  *code_point = value;
  *in += n;
  *left -= n;
  return 0;
}

size_t encode_utf8_char(uint32_t c, unsigned char *to) { return encode_utf8(c, to); }

charset_converter make_charset_converter(preproc_reader *reader, const char *to, const char *from) {
  const reader_reporting *report = reporting_for(reader);
  charset_converter converter = {};
  converter.iconv_handle = no_iconv_handle;
  converter.width = -1;
  converter.from = from;
  converter.to = to;
  converter.convert = copy_without_conversion;
  if (names_equal(to, from)) return converter;
  for (const utf_converter_row &row : utf_converter_table) {
    if (names_equal(row.from, from) && names_equal(row.to, to)) {
      converter.convert = row.convert;
      converter.big_endian = row.big_endian;
      return converter;
    }
  }
  iconv_t handle = iconv_open(to, from);
  if (handle != no_iconv_handle) {
    converter.convert = convert_with_iconv;
    converter.iconv_handle = handle;
  } else if (report) {
    // The pair falls back to copying; only a reader hears why.
    if (errno == EINVAL)
      report->error_here(reader, 3, "conversion from %s to %s not supported by iconv", from, to);
    else
      report->errno_error(reader, 3, "iconv_open");
  }
  return converter;
}

void close_charset_converter(charset_converter *converter) {
  if (converter->convert == convert_with_iconv && converter->iconv_handle != no_iconv_handle)
    iconv_close(converter->iconv_handle);
  converter->iconv_handle = no_iconv_handle;
}

bool copy_without_conversion(const charset_converter *, const unsigned char *in, size_t length,
                             conversion_buffer *out) {
  if (length == 0) return true;
  size_t needed = out->length + length;
  if (out->capacity < needed) {
    out->capacity = needed + needed / 4;
    out->text = static_cast<unsigned char *>(checked_realloc(out->text, out->capacity));
  }
  memcpy(out->text + out->length, in, length);
  out->length = needed;
  return true;
}

bool convert_with_iconv(const charset_converter *converter, const unsigned char *in, size_t length,
                        conversion_buffer *out) {
  iconv_t handle = converter->iconv_handle;
  if (iconv(handle, nullptr, nullptr, nullptr, nullptr) == size_t(-1)) return false;
  // iconv takes a non-const input pointer but does not write through it.
  char *from = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
  size_t from_left = length;
  // glibc's iconv refuses a null output pointer even with no room behind it.
  if (!out->text) grow_buffer(out, 1);
  while (!iconv_into(handle, &from, &from_left, out)) {
    if (errno != E2BIG) return false;
    grow_buffer(out, 1);
  }
  // The flush writes what the state still holds; lacking room it gets one
  // larger buffer and a second try.
  if (iconv_into(handle, nullptr, nullptr, out)) return true;
  if (errno != E2BIG) return false;
  grow_buffer(out, 1);
  return iconv_into(handle, nullptr, nullptr, out);
}

bool utf8_to_utf32(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out) {
  while (length > 0) {
    uint32_t c;
    if (int error = decode_utf8_char(&in, &length, &c)) return fail(error);
    ensure_room(out, 4);
    put_unit32(out->text + out->length, c, converter->big_endian);
    out->length += 4;
  }
  return true;
}

bool utf8_to_utf16(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out) {
  while (length > 0) {
    uint32_t c;
    if (int error = decode_utf8_char(&in, &length, &c)) return fail(error);
    if (c > 0x10FFFF) return fail(EILSEQ);
    ensure_room(out, 4);
    unsigned char *to = out->text + out->length;
    if (c < 0x10000) {
      put_unit16(to, c, converter->big_endian);
      out->length += 2;
    } else {
      c -= 0x10000;
      put_unit16(to, 0xD800 + (c >> 10), converter->big_endian);
      put_unit16(to + 2, 0xDC00 + (c & 0x3FF), converter->big_endian);
      out->length += 4;
    }
  }
  return true;
}

bool utf32_to_utf8(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out) {
  for (; length > 0; in += 4, length -= 4) {
    if (length < 4) return fail(EINVAL);
    uint32_t c = get_unit32(in, converter->big_endian);
    if (c > 0x7FFFFFFF || is_surrogate(c)) return fail(EILSEQ);
    append_utf8(out, c);
  }
  return true;
}

bool utf16_to_utf8(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out) {
  while (length > 0) {
    if (length < 2) return fail(EINVAL);
    uint32_t c = get_unit16(in, converter->big_endian);
    size_t used = 2;
    if (c >= 0xDC00 && c <= 0xDFFF) return fail(EILSEQ);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (length < 4) return fail(EINVAL);
      uint32_t low = get_unit16(in + 2, converter->big_endian);
      if (low < 0xDC00 || low > 0xDFFF) return fail(EILSEQ);
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      used = 4;
    }
    append_utf8(out, c);
    in += used;
    length -= used;
  }
  return true;
}

size_t utf8_bom_length(const unsigned char *text, size_t length) {
  return length > 2 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
}

const char *default_encoding_name() { return "UTF-8"; }

bool is_trivial_input_conversion(const char *name) {
  return names_equal(name, default_encoding_name());
}

unsigned char *convert_input_buffer(preproc_reader *reader, const char *charset,
                                    unsigned char *buffer, size_t size, size_t length,
                                    unsigned char **allocation, size_t *out_length) {
  charset_converter converter = make_charset_converter(reader, default_encoding_name(), charset);
  if (converter.convert != copy_without_conversion) {
    conversion_buffer to = {};
    to.capacity = std::max(length, size_t(65536));
    to.text = static_cast<unsigned char *>(checked_malloc(to.capacity));
    bool ok = converter.convert(&converter, buffer, length, &to);
    free(buffer);
    close_charset_converter(&converter);
    if (!ok && reader) {
      // With a reader the failure is reported and the text converted so
      // far is used.
      reporting_for(reader)->error_here(reader, 3, "failure to convert %s to %s", charset,
                                        default_encoding_name());
    } else if (!ok) {
      free(to.text);
      *allocation = nullptr;
      *out_length = 0;
      return nullptr;
    }
    buffer = to.text;
    size = to.capacity;
    length = to.length;
  }
  // The scanner reads up to 16 bytes past the text: trim a large surplus,
  // make room when there is too little.
  size_t spare = size - length;
  if (spare > 4096 || spare < 16)
    buffer = static_cast<unsigned char *>(checked_realloc(buffer, length + 16));
  memset(buffer + length, 0, 16);
  buffer[length] = length > 0 && buffer[length - 1] == '\r' ? '\r' : '\n';
  *allocation = buffer;
  size_t bom = utf8_bom_length(buffer, length);
  *out_length = length - bom;
  return buffer + bom;
}

cpp_display_width_computation make_display_width_computation(const char *text, size_t length,
                                                             const column_width_policy &policy) {
  if (policy.tab_stop <= 0 || !policy.codepoint_width)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "make_display_width_computation",
                        "every width policy has a positive tab stop and a width function");
  const unsigned char *start = reinterpret_cast<const unsigned char *>(text);
  return {start, start, length, &policy, 0};
}

int next_codepoint_width(cpp_display_width_computation *dw, decoded_codepoint *out) {
  const unsigned char *p = dw->next;
  decoded_codepoint step = {p, p, false, 0};
  int width = 0;
  if (dw->bytes_left > 0) {
    step = {p, p + 1, true, p[0]};
    const column_width_policy &policy = *dw->policy;
    if (p[0] == '\t') {
      width = policy.tab_stop - dw->display_columns % policy.tab_stop;
    } else if (p[0] < 0x80) {
      width = policy.codepoint_width(p[0]);
    } else {
      const unsigned char *end = p;
      size_t left = dw->bytes_left;
      if (decode_utf8_char(&end, &left, &step.code_point) == 0) {
        step.end = end;
        width = policy.codepoint_width(step.code_point);
      } else {
        step.valid = false;
        width = policy.undecodable_width;
      }
    }
    dw->bytes_left -= step.end - p;
    dw->next = step.end;
    dw->display_columns += width;
  }
  if (out) *out = step;
  return width;
}

int skip_display_columns(cpp_display_width_computation *dw, int n) {
  int begin = dw->display_columns;
  while (dw->display_columns - begin < n && dw->bytes_left > 0) next_codepoint_width(dw, nullptr);
  return dw->display_columns - begin;
}

int byte_to_display_column(const char *text, size_t length, int n,
                           const column_width_policy &policy) {
  if (n <= 0) return 0;
  size_t within = std::min(size_t(n), length);
  cpp_display_width_computation dw = make_display_width_computation(text, within, policy);
  while (dw.bytes_left > 0) next_codepoint_width(&dw, nullptr);
  return dw.display_columns + int(size_t(n) - within);
}

int display_to_byte_column(const char *text, size_t length, int d,
                           const column_width_policy &policy) {
  if (d <= 0) return 0;
  cpp_display_width_computation dw = make_display_width_computation(text, length, policy);
  while (dw.display_columns < d && dw.bytes_left > 0) next_codepoint_width(&dw, nullptr);
  int missing = std::max(0, d - dw.display_columns);
  return int(dw.next - dw.start) + missing;
}

namespace {

struct width_range {
  uint32_t last;  // last code point of the range
  uint8_t width;
};

// Consecutive ranges from U+0300 on; code points beyond the last have width 1.
const width_range display_width_ranges[] = {
#include "libprep/display-width-table.inc"
};

}  // namespace

int codepoint_display_width(uint32_t code_point) {
  if (code_point < 0x300) return 1;
  const width_range *end = std::end(display_width_ranges);
  const width_range *found =
      std::lower_bound(std::begin(display_width_ranges), end, code_point,
                       [](const width_range &range, uint32_t c) { return range.last < c; });
  return found == end ? 1 : found->width;
}
