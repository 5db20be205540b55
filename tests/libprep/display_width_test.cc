/*
 * Checks how many terminal columns UTF-8 text takes up, first for single code points, then for
 * runs of bytes. A computation is set up from a text, its length and a policy. Each step consumes
 * one code point or one undecodable byte, adds its width to display_columns and lowers bytes_left.
 * Skipping by columns moves such a computation forward, while the two conversion functions turn a
 * byte count into a column and back. The expected numbers depend on the policy, so tests that vary
 * it build their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libprep/charset.h"

namespace {

// Tab stops every 8 columns, and an undecodable byte counts as 1 column.
const column_width_policy plain = {8, 1, codepoint_display_width};

TEST(CodepointDisplayWidth, SampleCodePoints) {
  struct row {
    uint32_t code_point;
    // Many rows sit on either side of a range edge, so a table shifted by one entry fails: U+036F
    // has width 0 but U+0370 has 1, and U+3FFFD has width 2 but U+3FFFE has 1. The last row lies
    // beyond Unicode and still gets width 1.
    int width;
  } rows[] = {
      {'a', 1},      {0x00AD, 1},   {0x02FF, 1},   {0x0300, 0},  {0x0301, 0},
      {0x036F, 0},   {0x0370, 1},   {0x0482, 1},   {0x0483, 0},  {0x0489, 0},
      {0x1100, 2},   {0x115F, 2},   {0x1160, 1},   {0x200B, 0},  {0x3000, 2},
      {0x302A, 0},   {0x4E00, 2},   {0x9FFF, 2},   {0xAC00, 2},  {0xFEFF, 0},
      {0xFF01, 2},   {0xFF61, 1},   {0x1F600, 2},  {0x20000, 2}, {0x2A6E0, 2},
      {0x3FFFD, 2},  {0x3FFFE, 1},  {0xE0001, 0},  {0xE0100, 0}, {0xE01EF, 0},
      {0xE01F0, 1},  {0xF0000, 1},  {0x10FFFF, 1}, {0x7FFFFFFF, 1},
  };
  for (const row &r : rows)
    EXPECT_EQ(codepoint_display_width(r.code_point), r.width) << std::hex << r.code_point;
}

// The columns after each step over TEXT.
std::vector<int> columns_after_steps(const std::string &text, const column_width_policy &policy) {
  cpp_display_width_computation dw = make_display_width_computation(text.data(), text.size(), policy);
  std::vector<int> columns;
  // A zero-width code point still adds an entry, which repeats the previous column, so the result
  // has one entry for each step, not for each column.
  while (dw.bytes_left > 0) {
    next_codepoint_width(&dw, nullptr);
    columns.push_back(dw.display_columns);
  }
  return columns;
}

TEST(DisplayWidth, TabsWideAndUndecodable) {
  // A tab moves to the next multiple of the tab stop: from column 1 to 8, after which b ends at 9.
  EXPECT_EQ(columns_after_steps("a\tb", plain), (std::vector<int>{1, 8, 9}));
  EXPECT_EQ(columns_after_steps("\t\t", plain), (std::vector<int>{8, 16}));
  // At column 8 the text is already on a stop, so the tab takes a full 8 columns and ends at 16.
  EXPECT_EQ(columns_after_steps("abcdefgh\t", plain), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 16}));
  column_width_policy four = {4, 1, codepoint_display_width};
  EXPECT_EQ(columns_after_steps("ab\tc", four), (std::vector<int>{1, 2, 4, 5}));
  // 中 is wide, e + U+0301 is one column, 0xFF undecodable.
  EXPECT_EQ(columns_after_steps("\xe4\xb8\xad" "e\xcc\x81\xff", plain),
            (std::vector<int>{2, 3, 3, 4}));
  column_width_policy escaping = {8, 4, codepoint_display_width};
  // The literal is split because a is a hex digit and would otherwise be read as part of the \xff
  // escape.
  EXPECT_EQ(columns_after_steps("\xff" "a", escaping), (std::vector<int>{4, 5}));
}

TEST(DisplayWidth, StepDescribesWhatItConsumed) {
  std::string text = "\xc3\xa9\xe4\xb8\xff";  // é, then 中 cut off, then 0xFF
  cpp_display_width_computation dw = make_display_width_computation(text.data(), text.size(), plain);
  decoded_codepoint step;
  const unsigned char *base = reinterpret_cast<const unsigned char *>(text.data());

  EXPECT_EQ(next_codepoint_width(&dw, &step), 1);
  EXPECT_TRUE(step.valid);
  EXPECT_EQ(step.code_point, 0xE9u);
  EXPECT_EQ(step.start, base);
  EXPECT_EQ(step.end, base + 2);

  // The cut-off sequence is not consumed as a unit: bytes 2, 3 and 4 each make an invalid step of
  // one byte and one column. With é that gives the 4 columns checked at the end.
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(next_codepoint_width(&dw, &step), 1);
    EXPECT_FALSE(step.valid);
    EXPECT_EQ(step.start, base + i);
    EXPECT_EQ(step.end, base + i + 1);
  }
  EXPECT_EQ(dw.bytes_left, 0u);
  EXPECT_EQ(next_codepoint_width(&dw, &step), 0);  // nothing left to step over
  EXPECT_EQ(dw.display_columns, 4);
}

TEST(DisplayWidth, SequenceCutByTheEndOfTheTextIsUndecodable) {
  // A valid sequence counts only when it lies within the bytes given.
  std::string text = "\xe4\xb8\xad";
  // The length given is 2 although the string holds 3 bytes, so both bytes count as undecodable,
  // at one column each.
  cpp_display_width_computation dw = make_display_width_computation(text.data(), 2, plain);
  EXPECT_EQ(skip_display_columns(&dw, 100), 2);
  EXPECT_EQ(dw.bytes_left, 0u);
}

TEST(DisplayWidth, SkipColumnsStopsOnceGrownEnough) {
  std::string text = "\xe4\xb8\xad\xe4\xb8\xad" "a";
  cpp_display_width_computation dw = make_display_width_computation(text.data(), text.size(), plain);
  // A wide character cannot be split, so asking for 1 column consumes all 3 bytes and returns 2.
  // The later request for 100 gets only the 3 columns that remain, 2 + 1.
  EXPECT_EQ(skip_display_columns(&dw, 1), 2);
  EXPECT_EQ(dw.next - dw.start, 3);
  EXPECT_EQ(skip_display_columns(&dw, 0), 0);
  EXPECT_EQ(skip_display_columns(&dw, 100), 3);
  EXPECT_EQ(skip_display_columns(&dw, 1), 0);
}

TEST(DisplayWidth, ByteToDisplayColumn) {
  // The columns after each character are 2, 3, 8 and 9, reached at bytes 3, 4, 5 and 6.
  std::string wide = "\xe4\xb8\xad" "a\tb";
  struct row {
    std::string text;
    int bytes, column;
  } rows[] = {
      {"abcd", 10, 10}, {"abcd", 4, 4},  {"abcd", 2, 2},  {"abcd", 0, 0},
      {wide, 3, 2},     {wide, 4, 3},    {wide, 5, 8},    {wide, 6, 9},
      {wide, 1, 1},  // a cut-off sequence: one undecodable byte
      {wide, 2, 2},     {"", 3, 3},
  };
  // Bytes past the end of the text count as one column each: 10 bytes of "abcd" give 4 + 6 = 10,
  // and 3 bytes of an empty text give 3.
  for (const row &r : rows)
    EXPECT_EQ(byte_to_display_column(r.text.data(), r.text.size(), r.bytes, plain), r.column)
        << r.text << " " << r.bytes;
}

TEST(DisplayWidth, DisplayToByteColumn) {
  std::string wide = "\xe4\xb8\xad" "a\tb";
  struct row {
    std::string text;
    int column, bytes;
  } rows[] = {
      {"abcd", 0, 0},  {"abcd", -3, 0}, {"abcd", 2, 2},  {"abcd", 6, 6},
      {"", 5, 5},      {wide, 1, 3},    {wide, 2, 3},    {wide, 3, 4},
      {wide, 5, 5},    {wide, 8, 5},    {wide, 9, 6},    {wide, 12, 9},
  };
  // A column inside a character rounds up to the byte after it: column 1 falls within the wide
  // character and gives 3, column 5 falls within the tab and gives 5. Past the end, each column
  // adds a byte, so column 12 gives 6 + (12 - 9) = 9. A negative column gives 0.
  for (const row &r : rows)
    EXPECT_EQ(display_to_byte_column(r.text.data(), r.text.size(), r.column, plain), r.bytes)
        << r.text << " " << r.column;
}

TEST(DisplayWidthDeathTest, PolicyNeedsTabStopAndWidthFunction) {
  column_width_policy no_tab = {0, 1, codepoint_display_width};
  column_width_policy no_function = {8, 1, nullptr};
  // The expected pattern is the name of the function that must abort, so a crash elsewhere without
  // that name in its output does not pass.
  EXPECT_DEATH(make_display_width_computation("a", 1, no_tab), "make_display_width_computation");
  EXPECT_DEATH(make_display_width_computation("a", 1, no_function),
               "make_display_width_computation");
}

}  // namespace
