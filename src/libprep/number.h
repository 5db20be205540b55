// pp-numbers: their classification (integer or floating, radix, suffix,
// user-defined suffix) and the value of integer constants in the target's
// maximum precision; and the mapping of literal kinds to and from their
// user-defined-literal kinds.
#ifndef VORN_LIBPREP_NUMBER_H
#define VORN_LIBPREP_NUMBER_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map.h"
#include "libprep/token.h"

struct preproc_reader;

// The classification word.
enum number_class : uint32_t {
  NUM_CATEGORY = 0x000F,
  NUM_INVALID = 0x0000,
  NUM_INTEGER = 0x0001,
  NUM_FLOATING = 0x0002,
  NUM_WIDTH = 0x00F0,
  NUM_SMALL = 0x0010,
  NUM_MEDIUM = 0x0020,
  NUM_LARGE = 0x0040,
  NUM_RADIX = 0x0F00,
  NUM_DECIMAL = 0x0100,
  NUM_HEX = 0x0200,
  NUM_OCTAL = 0x0400,
  NUM_BINARY = 0x0800,
  NUM_UNSIGNED = 0x1000,
  NUM_IMAGINARY = 0x2000,
  NUM_DFLOAT = 0x4000,
  NUM_DEFAULT = 0x8000,
  NUM_W_SUFFIX = 0x10000,
  NUM_Q_SUFFIX = 0x20000,
  NUM_FRACT = 0x100000,
  NUM_ACCUM = 0x200000,
  NUM_FLOATN = 0x400000,
  NUM_FLOATNX = 0x800000,
  NUM_USERDEF = 0x1000000,
  NUM_SIZE_T = 0x2000000,
};
const unsigned NUM_FLOATN_SHIFT = 24;

// A value of #if arithmetic: two 64-bit words, truncated to the reader's
// arith_precision.
struct preproc_num {
  uint64_t high;
  uint64_t low;
  uint8_t unsignedp;
  uint8_t overflow;
};

uint32_t classify_pp_number(preproc_reader *reader, const preproc_token *token,
                            const char **ud_suffix, location_t location);
preproc_num integer_constant_value(preproc_reader *reader, const preproc_token *token,
                                   uint32_t classification);
// The bits of #if arithmetic: the reader's arith_precision, 64 when that
// is 0, and never more than the 128 a value holds.
size_t arith_bits(const preproc_reader *reader);
uint32_t classify_float_suffix(preproc_reader *reader, const unsigned char *text, size_t length);
uint32_t classify_int_suffix(preproc_reader *reader, const unsigned char *text, size_t length);

// Literal kinds and their user-defined forms.
token_kind plain_string_type(token_kind kind);
token_kind userdef_string_type(token_kind kind);
token_kind plain_char_type(token_kind kind);
token_kind userdef_char_type(token_kind kind);
bool is_plain_string_type(token_kind kind);
bool is_plain_char_type(token_kind kind);
bool is_userdef_string_type(token_kind kind);
bool is_userdef_char_type(token_kind kind);
// The suffix of a user-defined string or character literal.
const char *userdef_suffix_start(const preproc_token *token);

// Number arithmetic helpers shared with the #if evaluator: a value's two
// words as one 128-bit number and back, and the mask of its low PRECISION
// bits.
typedef unsigned __int128 num_wide;

inline num_wide num_to_wide(preproc_num num) { return (num_wide(num.high) << 64) | num.low; }

inline preproc_num num_from_wide(num_wide w, bool unsignedp, bool overflow) {
  return preproc_num{uint64_t(w >> 64), uint64_t(w), uint8_t(unsignedp), uint8_t(overflow)};
}

inline num_wide num_precision_mask(size_t precision) {
  return precision >= 128 ? ~num_wide(0) : (num_wide(1) << precision) - 1;
}

// Whether NUM is signed with bit PRECISION-1, the sign bit, set.
inline bool num_is_negative(preproc_num num, size_t precision) {
  return !num.unsignedp && ((num_to_wide(num) >> (precision - 1)) & 1);
}

inline bool num_is_zero(preproc_num num) { return num.high == 0 && num.low == 0; }

// A signed NUM with the bits above PRECISION copied from its sign bit.
preproc_num sign_extend_num(size_t precision, preproc_num num);

#endif
