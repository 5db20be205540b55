// Character classification without the C library's locale.
//
// Every module classifies bytes through `char_class_table` instead of
// <ctype.h>: the table is fixed, so a byte's class never depends on the
// locale, and bytes above 127 belong to no class at all.  A class test is a
// bitwise AND of the byte's mask with one or more class bits.
#ifndef VORN_SUPPORT_CHAR_CLASS_H
#define VORN_SUPPORT_CHAR_CLASS_H

#include <array>
#include <cstdint>

enum char_class_bits : uint16_t {
  CC_BLANK = 0x001,   // tab, space
  CC_CNTRL = 0x002,   // control characters
  CC_DIGIT = 0x004,   // '0'-'9'
  CC_LOWER = 0x008,   // 'a'-'z'
  CC_PRINT = 0x010,   // printable, space included
  CC_PUNCT = 0x020,   // punctuation
  CC_SPACE = 0x040,   // tab, newline, vertical tab, form feed, return, space
  CC_UPPER = 0x080,   // 'A'-'Z'
  CC_XDIGIT = 0x100,  // hexadecimal digits
  CC_IDST = 0x200,    // identifier start: letters and '_'
  CC_VSPACE = 0x400,  // newline, carriage return
  CC_NVSPACE = 0x800, // tab, vertical tab, form feed, space and NUL

  CC_ALPHA = CC_LOWER | CC_UPPER,
  CC_ALNUM = CC_ALPHA | CC_DIGIT,
  CC_IDNUM = CC_IDST | CC_DIGIT,
};

namespace char_class_detail {

constexpr bool in(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

constexpr uint16_t class_of(unsigned c) {
  if (c == 0x00) return CC_CNTRL | CC_NVSPACE;
  if (c == '\t') return CC_BLANK | CC_CNTRL | CC_SPACE | CC_NVSPACE;
  if (c == '\n' || c == '\r') return CC_CNTRL | CC_SPACE | CC_VSPACE;
  if (c == '\v' || c == '\f') return CC_CNTRL | CC_SPACE | CC_NVSPACE;
  if (c == ' ') return CC_BLANK | CC_PRINT | CC_SPACE | CC_NVSPACE;
  if (in(c, 0x01, 0x1f) || c == 0x7f) return CC_CNTRL;
  if (in(c, '0', '9')) return CC_DIGIT | CC_PRINT | CC_XDIGIT;
  if (in(c, 'A', 'F')) return CC_UPPER | CC_PRINT | CC_XDIGIT | CC_IDST;
  if (in(c, 'G', 'Z')) return CC_UPPER | CC_PRINT | CC_IDST;
  if (in(c, 'a', 'f')) return CC_LOWER | CC_PRINT | CC_XDIGIT | CC_IDST;
  if (in(c, 'g', 'z')) return CC_LOWER | CC_PRINT | CC_IDST;
  if (c == '_') return CC_PRINT | CC_PUNCT | CC_IDST;
  if (in(c, '!', '~')) return CC_PRINT | CC_PUNCT;
  return 0;  // bytes 0x80-0xff
}

template <typename T, typename F>
constexpr std::array<T, 256> make_table(F f) {
  std::array<T, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<T>(f(c));
  return table;
}

}  // namespace char_class_detail

// The 256 class masks, indexed by the byte value taken as unsigned.  The
// tables are computed at compile time: constant data, nothing runs at start-up.
inline constexpr std::array<uint16_t, 256> char_class_table =
    char_class_detail::make_table<uint16_t>(char_class_detail::class_of);
// 'A'-'Z' to 'a'-'z' and every other byte to itself.
inline constexpr std::array<unsigned char, 256> char_lower_map =
    char_class_detail::make_table<unsigned char>(
        [](unsigned c) { return char_class_detail::in(c, 'A', 'Z') ? c + 32 : c; });
// 'a'-'z' to 'A'-'Z' and every other byte to itself.
inline constexpr std::array<unsigned char, 256> char_upper_map =
    char_class_detail::make_table<unsigned char>(
        [](unsigned c) { return char_class_detail::in(c, 'a', 'z') ? c - 32 : c; });
// A byte's value as a digit of a base up to 36: '0'-'9' are 0-9 and the
// letters of either case 10-35; every other byte is 36, a digit of no base.
inline constexpr std::array<unsigned char, 256> char_digit_map =
    char_class_detail::make_table<unsigned char>([](unsigned c) {
      using char_class_detail::in;
      if (in(c, '0', '9')) return c - '0';
      if (in(c, 'a', 'z')) return c - 'a' + 10;
      if (in(c, 'A', 'Z')) return c - 'A' + 10;
      return 36u;
    });

inline bool char_has_class(int c, unsigned bits) {
  return (char_class_table[static_cast<unsigned char>(c)] & bits) != 0;
}
inline bool char_is_blank(int c) { return char_has_class(c, CC_BLANK); }
inline bool char_is_cntrl(int c) { return char_has_class(c, CC_CNTRL); }
inline bool char_is_digit(int c) { return char_has_class(c, CC_DIGIT); }
inline bool char_is_lower(int c) { return char_has_class(c, CC_LOWER); }
inline bool char_is_print(int c) { return char_has_class(c, CC_PRINT); }
inline bool char_is_punct(int c) { return char_has_class(c, CC_PUNCT); }
inline bool char_is_space(int c) { return char_has_class(c, CC_SPACE); }
inline bool char_is_upper(int c) { return char_has_class(c, CC_UPPER); }
inline bool char_is_xdigit(int c) { return char_has_class(c, CC_XDIGIT); }
inline bool char_is_idstart(int c) { return char_has_class(c, CC_IDST); }
inline bool char_is_idnum(int c) { return char_has_class(c, CC_IDNUM); }
inline bool char_is_vspace(int c) { return char_has_class(c, CC_VSPACE); }
inline bool char_is_nvspace(int c) { return char_has_class(c, CC_NVSPACE); }
// White space within a line: space, tab, vertical tab and form feed (the
// white space that is not vertical; unlike char_is_nvspace, not NUL).
inline bool char_is_hspace(int c) {
  return (char_class_table[static_cast<unsigned char>(c)] & (CC_SPACE | CC_VSPACE)) == CC_SPACE;
}
inline bool char_is_alpha(int c) { return char_has_class(c, CC_ALPHA); }
inline bool char_is_alnum(int c) { return char_has_class(c, CC_ALNUM); }
inline int char_to_lower(int c) { return char_lower_map[static_cast<unsigned char>(c)]; }
inline int char_to_upper(int c) { return char_upper_map[static_cast<unsigned char>(c)]; }
// C's value as a digit: below BASE when C is a digit of BASE.
inline unsigned char_digit_value(int c) { return char_digit_map[static_cast<unsigned char>(c)]; }

#endif
