// The reader's five execution character sets.
//
// Each converter goes from UTF-8 (the library's source character set) to
// its target: the narrow set named by the options, UTF-8 itself, UTF-16 and
// UTF-32 in the target's byte order, and the wide set, named by the options
// or chosen by the width of wchar_t.
#include <cstdlib>

#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/reader.h"

namespace {

const char *utf16_name(const preproc_options &opts) {
  return opts.target_big_endian ? "UTF-16BE" : "UTF-16LE";
}

const char *utf32_name(const preproc_options &opts) {
  return opts.target_big_endian ? "UTF-32BE" : "UTF-32LE";
}

// An explicit option wins whatever its width. Otherwise the widest UTF form that fits wchar_t is
// taken: 32 bits gives UTF-32, 16 gives UTF-16 and 8 falls through to UTF-8.
const char *wide_target(const preproc_options &opts) {
  if (opts.wide_charset_option) return opts.wide_charset_option;
  if (opts.wchar_bits > 31) return utf32_name(opts);
  if (opts.wchar_bits > 15) return utf16_name(opts);
  return "UTF-8";
}

// The converter keeps the TARGET pointer itself, so an option string must outlive it. The width is
// set afterwards because make_charset_converter leaves it at -1.
charset_converter converter_to(preproc_reader *reader, const char *target, uint64_t width) {
  charset_converter converter = make_charset_converter(reader, target, "UTF-8");
  converter.width = int32_t(width);
  return converter;
}

}  // namespace

// Overwrites the five converters without closing them, so close_reader_converters must run before
// a second call.
void init_reader_converters(preproc_reader *reader) {
  const preproc_options &opts = reader->opts;
  const char *narrow = opts.narrow_charset_option ? opts.narrow_charset_option : "UTF-8";
  reader->narrow_cset = converter_to(reader, narrow, opts.char_bits);
  reader->utf8_cset = converter_to(reader, "UTF-8", opts.char_bits);
  reader->utf16_cset = converter_to(reader, utf16_name(opts), 16);
  reader->utf32_cset = converter_to(reader, utf32_name(opts), 32);
  reader->wide_cset = converter_to(reader, wide_target(opts), opts.wchar_bits);
}

// Only converters backed by iconv hold a handle. Each handle is reset once closed, so a repeated
// call does nothing.
void close_reader_converters(preproc_reader *reader) {
  close_charset_converter(&reader->narrow_cset);
  close_charset_converter(&reader->utf8_cset);
  close_charset_converter(&reader->utf16_cset);
  close_charset_converter(&reader->utf32_cset);
  close_charset_converter(&reader->wide_cset);
}

const char *narrow_charset_name(const preproc_reader *reader) { return reader->narrow_cset.to; }

const char *wide_charset_name(const preproc_reader *reader) { return reader->wide_cset.to; }

// Returns 0 on every failure, the same value that a converted NUL gives.
unsigned char host_char_to_exec(preproc_reader *reader, uint32_t c) {
  // Below this bound C is a complete one-byte UTF-8 sequence, so a length of 1 suffices for the
  // conversion.
  if (c >= 127) {
    preproc_error_here(reader, DL_ICE,
                       "character 0x%lx is not in the basic source character set\n",
                       (unsigned long)c);
    return 0;
  }
  const unsigned char in = static_cast<unsigned char>(c);
  conversion_buffer out = {};
  const charset_converter &narrow = reader->narrow_cset;
  unsigned char result = 0;
  if (!narrow.convert || !narrow.convert(&narrow, &in, 1, &out)) {
    preproc_errno_error(reader, DL_ICE, "converting to execution character set");
  } else if (out.length != 1) {
    // With UTF-16LE as the narrow set, 'A' becomes the two bytes 41 00 and ends here.
    preproc_error_here(reader, DL_ICE,
                       "character 0x%lx is not unibyte in execution character set",
                       (unsigned long)c);
  } else {
    result = out.text[0];
  }
  // A failed conversion may already have allocated the buffer, so every outcome passes through
  // this free.
  free(out.text);
  return result;
}
