/*
 * Checks the character tables and the predicates built on them for the full range of 256 byte
 * values, against expectations computed here with plain range tests. Single cases add negative
 * char values, which must find the same entry as the unsigned byte.
 */
#include <gtest/gtest.h>

#include "support/char-class.h"

namespace {

// The expected mask of every byte, written from the class table.
uint16_t expected_mask(unsigned c) {
  // The order of the tests matters: the blanks and line ends must be matched before the control
  // range up to 0x1f, which would otherwise claim them.
  if (c == 0) return 0x802;
  if (c == 0x09) return 0x843;
  if (c == 0x0a || c == 0x0d) return 0x442;
  if (c == 0x0b || c == 0x0c) return 0x842;
  if (c == 0x20) return 0x851;
  if (c <= 0x1f || c == 0x7f) return 0x002;
  if (c >= '0' && c <= '9') return 0x114;
  // A to F carry the bits of the other capitals plus 0x100, which the digits have too: 0x290 |
  // 0x100 = 0x390.
  if (c >= 'A' && c <= 'F') return 0x390;
  if (c >= 'G' && c <= 'Z') return 0x290;
  if (c == '_') return 0x230;
  if (c >= 'a' && c <= 'f') return 0x318;
  if (c >= 'g' && c <= 'z') return 0x218;
  if (c >= 0x80) return 0;
  // What is left is ASCII punctuation other than '_'.
  return 0x030;
}

TEST(CharClass, EveryByteHasItsMask) {
  for (unsigned c = 0; c < 256; ++c) EXPECT_EQ(char_class_table[c], expected_mask(c)) << c;
}

TEST(CharClass, CaseMapsTouchOnlyAsciiLetters) {
  for (unsigned c = 0; c < 256; ++c) {
    unsigned lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
    unsigned upper = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(char_lower_map[c], lower) << c;
    EXPECT_EQ(char_upper_map[c], upper) << c;
  }
}

TEST(CharClass, DigitValuesUpToBase36) {
  for (unsigned c = 0; c < 256; ++c) {
    // 36 is one more than the highest digit value, 35 for 'z', and marks a byte that is no digit.
    unsigned expected = 36;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'z') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') expected = c - 'A' + 10;
    EXPECT_EQ(char_digit_value(int(c)), expected) << c;
  }
  EXPECT_EQ(char_digit_value(static_cast<char>(0xb0)), 36u);  // '0' + 0x80, signed
}

// The blank tests, each with its exact set of bytes.
TEST(CharClass, BlankSets) {
  for (unsigned c = 0; c < 256; ++c) {
    bool blank = c == ' ' || c == '\t';
    bool hspace = blank || c == '\v' || c == '\f';
    EXPECT_EQ(char_is_blank(int(c)), blank) << c;
    EXPECT_EQ(char_is_hspace(int(c)), hspace) << c;
    // The null byte is added to the horizontal blanks here, while newline and carriage return stay
    // outside.
    EXPECT_EQ(char_is_nvspace(int(c)), hspace || c == 0) << c;
  }
}

TEST(CharClass, CombinedClassesAndSignedBytes) {
  EXPECT_TRUE(char_is_alpha('q'));
  EXPECT_FALSE(char_is_alpha('_'));
  EXPECT_TRUE(char_is_idstart('_'));
  EXPECT_TRUE(char_is_idnum('7'));
  EXPECT_TRUE(char_is_alnum('Z'));
  EXPECT_TRUE(char_is_nvspace('\0'));
  EXPECT_TRUE(char_is_print(' '));
  EXPECT_FALSE(char_is_space(static_cast<char>(0xa0)));  // no class above 127
  // The result is the unsigned byte 233, not the negative value a signed char would hold.
  EXPECT_EQ(char_to_upper(static_cast<char>(0xe9)), 0xe9);
}

}  // namespace
