// Character-set conversion and the display width of UTF-8 text.
//
// A charset_converter turns bytes of one named character set into another,
// one side being UTF-8 in every use: a plain copy when the names are equal,
// one of eight built-in conversions between UTF-8 and UTF-16 or UTF-32 in
// either byte order, else the C library's iconv, falling back to the plain
// copy when iconv knows no conversion for the pair.  Converters append to a
// conversion_buffer that grows as needed.
//
// Display width counts the terminal columns of UTF-8 text: a tab advances to
// the next tab stop, a decodable code point takes the width a policy gives
// it, and an undecodable byte the policy's width for such bytes.
#ifndef VORN_LIBPREP_CHARSET_H
#define VORN_LIBPREP_CHARSET_H

#include <cstddef>
#include <cstdint>
#include <iconv.h>

// The preprocessor's reader.  The functions of these modules that take an
// optional reader report their errors through it (and only then); without
// a reader failures show only in the results.
struct preproc_reader;

// How errors are reported through a reader: the preprocessor library's
// entry points, installed when it creates its first reader (the levels are
// its diagnostic levels: 0 warning, 3 error).
struct reader_reporting {
  bool (*error_here)(preproc_reader *reader, int level, const char *format, ...);
  bool (*error_at)(preproc_reader *reader, int level, uint32_t location, const char *format,
                   ...);
  bool (*errno_error)(preproc_reader *reader, int level, const char *text);
  bool (*errno_file_error)(preproc_reader *reader, int level, const char *file_name,
                           uint32_t location);
};
extern const reader_reporting *reader_error_reporting;

// The reporting for READER, or null when READER is null.  A reader given
// while no reporting is installed is a broken invariant.
const reader_reporting *reporting_for(const preproc_reader *reader);

// Output of a converter.  TEXT is owned by the caller and grows by
// reallocation; LENGTH bytes of it are used.
struct conversion_buffer {
  unsigned char *text;
  size_t capacity;
  size_t length;
};

struct charset_converter;

// Appends the conversion of IN[0..LENGTH) to OUT; false, with errno set,
// when the input cannot be converted (EILSEQ for an invalid sequence, EINVAL
// for one cut off by the end of the input).
typedef bool (*charset_convert_fn)(const charset_converter *converter, const unsigned char *in,
                                   size_t length, conversion_buffer *out);

struct charset_converter {
  charset_convert_fn convert;
  // The iconv descriptor of convert_with_iconv; (iconv_t)-1 for every other
  // converter.  Only this handle is ever given to iconv_close.
  iconv_t iconv_handle;
  // Byte order of the UTF-16 or UTF-32 side of a built-in conversion.
  bool big_endian;
  // Character width in bits of the target set; -1 unless the preprocessor
  // sets it for its execution character sets.
  int32_t width;
  const char *from;  // source charset name, not owned
  const char *to;    // target charset name, not owned
};

charset_converter make_charset_converter(preproc_reader *reader, const char *to, const char *from);
// Closes the converter's iconv handle, if it has one.
void close_charset_converter(charset_converter *converter);

bool copy_without_conversion(const charset_converter *converter, const unsigned char *in,
                             size_t length, conversion_buffer *out);
bool convert_with_iconv(const charset_converter *converter, const unsigned char *in, size_t length,
                        conversion_buffer *out);
bool utf8_to_utf32(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out);
bool utf8_to_utf16(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out);
bool utf32_to_utf8(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out);
bool utf16_to_utf8(const charset_converter *converter, const unsigned char *in, size_t length,
                   conversion_buffer *out);

// Decodes one UTF-8 sequence of 1 to 6 bytes at *IN (rejecting overlong
// forms, values of 2^31 and above and surrogates) into *CODE_POINT and
// advances *IN and *LEFT past it.  Returns 0, EILSEQ for an invalid
// sequence or EINVAL for one cut off by the end; on error nothing advances.
int decode_utf8_char(const unsigned char **in, size_t *left, uint32_t *code_point);
// Writes C (below 2^31) as UTF-8 of 1 to 6 bytes at TO; returns the count.
size_t encode_utf8_char(uint32_t c, unsigned char *to);

// 3 when the text begins with the UTF-8 byte-order mark, else 0.
size_t utf8_bom_length(const unsigned char *text, size_t length);
const char *default_encoding_name();
// Whether NAME is "UTF-8", letter case ignored.
bool is_trivial_input_conversion(const char *name);

// Converts LENGTH bytes of BUFFER (an allocation of SIZE bytes, which this
// takes over) from CHARSET to UTF-8 and terminates the result for a scanner:
// 16 zero bytes follow the text, the first of them replaced by '\r' when the
// text ends in '\r', else by '\n'.  A UTF-8 byte-order mark is skipped.
// Returns the text and its length, with the allocation to free in
// *ALLOCATION; UTF-8 input is used in place.  On failure returns null with
// *ALLOCATION null and *OUT_LENGTH 0.
unsigned char *convert_input_buffer(preproc_reader *reader, const char *charset,
                                    unsigned char *buffer, size_t size, size_t length,
                                    unsigned char **allocation, size_t *out_length);

// How wide text shows in a terminal.
struct column_width_policy {
  int tab_stop;           // positive
  int undecodable_width;  // columns of a byte that starts no valid sequence
  int (*codepoint_width)(uint32_t code_point);
};

// What one step of a display-width computation consumed.
struct decoded_codepoint {
  const unsigned char *start;
  const unsigned char *end;
  bool valid;  // false for an undecodable byte
  uint32_t code_point;
};

// A cursor over UTF-8 text that counts display columns.
struct cpp_display_width_computation {
  const unsigned char *start;
  const unsigned char *next;
  size_t bytes_left;
  const column_width_policy *policy;
  int display_columns;
};

// A cursor at the start of TEXT; a policy without a positive tab stop or a
// width function is a broken invariant.  POLICY must outlive the cursor.
cpp_display_width_computation make_display_width_computation(const char *text, size_t length,
                                                             const column_width_policy &policy);
// Steps over one code point (or tab, or undecodable byte) and returns its
// width; OUT, when not null, describes what was consumed.
int next_codepoint_width(cpp_display_width_computation *dw, decoded_codepoint *out);
// Steps until the columns have grown by at least N or the text is used up;
// returns the growth.
int skip_display_columns(cpp_display_width_computation *dw, int n);

// The display column after the first N bytes of TEXT; bytes beyond the text
// count one column each.
int byte_to_display_column(const char *text, size_t length, int n,
                           const column_width_policy &policy);
// The bytes of TEXT needed to reach display column D (0 when D <= 0); columns
// beyond the text count one byte each.
int display_to_byte_column(const char *text, size_t length, int d,
                           const column_width_policy &policy);

// Terminal columns of CODE_POINT: 0 (combining, enclosing and format
// characters), 2 (East Asian wide and fullwidth) or 1.
int codepoint_display_width(uint32_t code_point);

#endif
