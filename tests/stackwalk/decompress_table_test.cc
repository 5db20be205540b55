// The Huffman decoding-table builder: the stored fixed tables, lookups of
// every code of random codes, and refusal of impossible codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "stackwalk/decompress-test-support.h"

namespace {

std::vector<uint8_t> fixed_literal_lengths() {
  std::vector<uint8_t> lengths(288, 8);
  for (int i = 144; i < 256; ++i)
    lengths[i] = 9;
  for (int i = 256; i < 280; ++i)
    lengths[i] = 7;
  return lengths;
}

int build(const std::vector<uint8_t> &lengths, uint16_t *table) {
  static inflate_work_area work;
  return inflate_build_table(lengths.data(), lengths.size(), &work, table);
}

// The canonical codes of RFC 1951 3.2.2, computed the textbook way.
std::vector<unsigned> canonical_codes(const std::vector<uint8_t> &lengths) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t length : lengths)
    if (length)
      ++count[length];
  unsigned code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<unsigned> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s])
      codes[s] = next[lengths[s]]++;
  return codes;
}

// Looks every code up the way the decoder does, with arbitrary bits after
// the code, and expects its symbol and length.
void expect_every_code_decodes(const std::vector<uint8_t> &lengths, const uint16_t *table) {
  std::vector<unsigned> codes = canonical_codes(lengths);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    unsigned length = lengths[symbol];
    if (length == 0)
      continue;
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i)
      reversed |= ((codes[symbol] >> (length - 1 - i)) & 1) << i;
    for (unsigned tail = 0; tail < 4; ++tail) {
      unsigned bits = reversed | (tail * 0x2A5u << length);
      uint16_t entry = table[bits & 0xFF];
      unsigned used = ((entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK) + 1;
      if (entry & INFLATE_SECONDARY) {
        unsigned width = (entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK;
        unsigned index = (bits >> 8) & ((1u << width) - 1);
        entry = table[256 + (entry & INFLATE_SYMBOL_MASK) + index];
        used = 8 + ((entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK);
      }
      ASSERT_EQ(entry & INFLATE_SYMBOL_MASK, symbol) << "length " << length;
      ASSERT_EQ(used, length) << "symbol " << symbol;
    }
  }
}

TEST(DecompressTable, StoredFixedTablesAreWhatTheBuilderMakes) {
  uint16_t table[INFLATE_TABLE_ENTRIES];
  std::vector<uint8_t> literal = fixed_literal_lengths();
  ASSERT_TRUE(build(literal, table));
  EXPECT_EQ(0, memcmp(table, inflate_fixed_literal_table, sizeof table));
  expect_every_code_decodes(literal, inflate_fixed_literal_table);

  std::vector<uint8_t> distance(32, 5);
  ASSERT_TRUE(build(distance, table));
  EXPECT_EQ(0, memcmp(table, inflate_fixed_distance_table, sizeof table));
  expect_every_code_decodes(distance, inflate_fixed_distance_table);
}

// Random codes that satisfy the Kraft inequality, complete or not, with
// lengths up to 15 among up to 316 symbols.
TEST(DecompressTable, EveryCodeOfRandomCodesDecodes) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    size_t count = 2 + random() % (INFLATE_MAX_CODES - 1);
    std::vector<uint8_t> lengths(count, 0);
    uint32_t space = 1u << 15;  // code space left, in units of 2^-15
    for (size_t i = 0; i < count; ++i) {
      unsigned length = 1 + random() % 15;
      if (random() % 4 == 0)
        continue;
      while (length < 15 && (1u << (15 - length)) > space)
        ++length;
      if ((1u << (15 - length)) > space)
        break;
      lengths[i] = static_cast<uint8_t>(length);
      space -= 1u << (15 - length);
    }
    uint16_t table[INFLATE_TABLE_ENTRIES];
    ASSERT_TRUE(build(lengths, table)) << "round " << round;
    expect_every_code_decodes(lengths, table);
  }
}

TEST(DecompressTable, LongestCodesShareSecondaryTables) {
  // 1 + 2 + ... + 14 + two of 15: complete, with codes of every length.
  std::vector<uint8_t> lengths;
  for (uint8_t length = 1; length <= 15; ++length)
    lengths.push_back(length);
  lengths.push_back(15);
  uint16_t table[INFLATE_TABLE_ENTRIES];
  ASSERT_TRUE(build(lengths, table));
  expect_every_code_decodes(lengths, table);
}

TEST(DecompressTable, IncompleteCodeLeavesUnusedSlotsEmpty) {
  uint16_t table[INFLATE_TABLE_ENTRIES];
  ASSERT_TRUE(build({0, 1}, table));
  for (unsigned i = 0; i < 256; ++i)
    EXPECT_EQ(table[i], i % 2 == 0 ? 1 : 0) << i;
  ASSERT_TRUE(build({0, 0, 0}, table));
  for (unsigned i = 0; i < INFLATE_TABLE_ENTRIES; ++i)
    EXPECT_EQ(table[i], 0) << i;
}

TEST(DecompressTable, ImpossibleCodesAreRefused) {
  const std::vector<std::vector<uint8_t>> refused = {
      {1, 1, 1},           // three codes of one bit
      {1, 1, 2},           // the 2-bit code does not fit after two 1-bit codes
      {2, 2, 2, 2, 3},     // full at 2 bits, then one more
      {1, 1, 9},           // a long code after a complete short code
      {2, 2, 2, 3, 3, 9},  // full, then a code that would need a secondary table
      {16},                // beyond the longest code length
      {3, 3, 3, 3, 3, 3, 3, 3, 3},
  };
  uint16_t table[INFLATE_TABLE_ENTRIES];
  for (const std::vector<uint8_t> &lengths : refused)
    EXPECT_FALSE(build(lengths, table)) << testing::PrintToString(lengths);
  std::vector<uint8_t> too_many(INFLATE_MAX_CODES + 1, 0);
  EXPECT_FALSE(build(too_many, table));
}

}  // namespace
