// Two-level decoding tables for canonical Huffman codes (RFC 1951 3.2.2).
//
// Codes are numbered by the canonical rule: within each length in symbol
// order, each length starting where the shorter ones left off, doubled.
// Deflate sends codes most significant bit first while the bit reader
// yields the least significant input bit first, so every code is stored at
// its bit-reversed value.  A code of at most 8 bits fills every primary
// slot whose low bits equal it (stride 2^length).  Longer codes go to
// secondary tables hung off the primary slot of their first 8 bits; the
// longest code of a prefix is placed first and fixes the table's width,
// shorter codes of the same prefix then fill every slot with their bits.
// The symbols of each length are chained through the work area so that no
// length has to rescan the whole list of lengths.
//
// The tables of deflate's fixed code are made by the same builder when the
// library is compiled, from the code's lengths, so that no fixed block
// pays for building them.
#include "stackwalk/decompress.h"

namespace {

const unsigned MAX_CODE_LENGTH = 15;
const unsigned PRIMARY_BITS = 8;
const uint16_t NO_SYMBOL = 0xFFFF;
// A secondary table's offset is held in the 9-bit symbol field.
const unsigned MAX_SECONDARY_OFFSET = INFLATE_SYMBOL_MASK;

constexpr unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

constexpr uint16_t make_entry(unsigned symbol, unsigned length_field) {
  return static_cast<uint16_t>(symbol | (length_field << INFLATE_LENGTH_SHIFT));
}

struct code_chains {
  uint16_t first[MAX_CODE_LENGTH + 1];
  uint16_t count[MAX_CODE_LENGTH + 1];
  // The canonical code of the first symbol of each length.
  unsigned first_code[MAX_CODE_LENGTH + 1];
};

// Chains the symbols of each length in symbol order; 0 for a length above 15.
constexpr int chain_symbols(const uint8_t *lengths, size_t count, uint16_t *next,
                             code_chains *chains) {
  uint16_t last[MAX_CODE_LENGTH + 1] = {};
  for (unsigned length = 0; length <= MAX_CODE_LENGTH; ++length) {
    chains->first[length] = NO_SYMBOL;
    chains->count[length] = 0;
    last[length] = NO_SYMBOL;
  }
  for (size_t symbol = 0; symbol < count; ++symbol) {
    unsigned length = lengths[symbol];
    if (length > MAX_CODE_LENGTH)
      return 0;
    if (length == 0)
      continue;
    if (last[length] == NO_SYMBOL)
      chains->first[length] = static_cast<uint16_t>(symbol);
    else
      next[last[length]] = static_cast<uint16_t>(symbol);
    next[symbol] = NO_SYMBOL;
    last[length] = static_cast<uint16_t>(symbol);
    ++chains->count[length];
  }
  return 1;
}

// Numbers the codes by the canonical rule (length 0 holds no codes); 0 when some length holds more
// codes than are left of the code space (an over-subscribed code).
constexpr int number_codes(code_chains *chains) {
  unsigned code = 0;
  for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
    code = (code + chains->count[length - 1]) << 1;
    chains->first_code[length] = code;
    if (code + chains->count[length] > (1u << length))
      return 0;
  }
  return 1;
}

constexpr void fill_short_codes(const code_chains &chains, const uint16_t *next, uint16_t *table) {
  for (unsigned length = 1; length <= PRIMARY_BITS; ++length) {
    unsigned code = chains.first_code[length];
    for (uint16_t symbol = chains.first[length]; symbol != NO_SYMBOL; symbol = next[symbol]) {
      uint16_t entry = make_entry(symbol, length - 1);
      for (unsigned index = reverse_bits(code, length); index < INFLATE_PRIMARY_ENTRIES;
           index += 1u << length)
        table[index] = entry;
      ++code;
    }
  }
}

// Places one code longer than 8 bits; 0 when its primary slot cannot lead
// to a secondary table wide enough, or no room is left for a new table.
constexpr int place_long_code(unsigned symbol, unsigned code, unsigned length,
                              unsigned *next_offset, uint16_t *table) {
  unsigned reversed = reverse_bits(code, length);
  unsigned primary = reversed & (INFLATE_PRIMARY_ENTRIES - 1);
  unsigned extra = length - PRIMARY_BITS;
  uint16_t entry = table[primary];
  if (entry == 0) {
    if (*next_offset > MAX_SECONDARY_OFFSET)
      return 0;
    entry = static_cast<uint16_t>(INFLATE_SECONDARY | make_entry(*next_offset, extra));
    table[primary] = entry;
    *next_offset += 1u << extra;
  } else if (!(entry & INFLATE_SECONDARY)) {
    return 0;
  }
  unsigned width = (entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK;
  if (width < extra)
    return 0;
  uint16_t *secondary = table + INFLATE_PRIMARY_ENTRIES + (entry & INFLATE_SYMBOL_MASK);
  uint16_t value = make_entry(symbol, extra);
  for (unsigned index = reversed >> PRIMARY_BITS; index < (1u << width); index += 1u << extra)
    secondary[index] = value;
  return 1;
}

constexpr int fill_long_codes(const code_chains &chains, const uint16_t *next, uint16_t *table) {
  unsigned next_offset = 0;
  for (unsigned length = MAX_CODE_LENGTH; length > PRIMARY_BITS; --length) {
    unsigned code = chains.first_code[length];
    for (uint16_t symbol = chains.first[length]; symbol != NO_SYMBOL; symbol = next[symbol]) {
      if (!place_long_code(symbol, code, length, &next_offset, table))
        return 0;
      ++code;
    }
  }
  return 1;
}

// Table building: chain the symbols per length, number the codes by the
// canonical rule (refusing over-subscription), fill the primary slots of the
// short codes, then the secondary tables, longest codes first.  NEXT has a
// link for every symbol.
constexpr int build_table(const uint8_t *lengths, size_t count, uint16_t *next, uint16_t *table) {
  if (count > INFLATE_MAX_CODES)
    return 0;
  code_chains chains{};
  if (!chain_symbols(lengths, count, next, &chains))
    return 0;
  if (!number_codes(&chains))
    return 0;
  for (unsigned index = 0; index < INFLATE_TABLE_ENTRIES; ++index)
    table[index] = 0;
  fill_short_codes(chains, next, table);
  return fill_long_codes(chains, next, table);
}

// A run of symbols of a fixed code, up to END (exclusive), of LENGTH bits.
struct length_run {
  unsigned end;
  uint8_t length;
};

// Deflate's fixed code (RFC 1951 3.2.6).
constexpr length_run fixed_literal_code[] = {{144, 8}, {256, 9}, {280, 7}, {288, 8}};
constexpr length_run fixed_distance_code[] = {{32, 5}};

struct fixed_table {
  uint16_t entries[INFLATE_TABLE_ENTRIES];
  bool built;
};

template <size_t run_count>
constexpr fixed_table build_fixed_table(const length_run (&code)[run_count]) {
  uint8_t lengths[INFLATE_MAX_CODES] = {};
  unsigned count = 0;
  for (const length_run &run : code)
    for (; count < run.end; ++count)
      lengths[count] = run.length;
  uint16_t next[INFLATE_MAX_CODES] = {};
  fixed_table table{};
  table.built = build_table(lengths, count, next, table.entries) == 1;
  return table;
}

constexpr fixed_table fixed_literal = build_fixed_table(fixed_literal_code);
constexpr fixed_table fixed_distance = build_fixed_table(fixed_distance_code);
static_assert(fixed_literal.built && fixed_distance.built, "deflate's fixed code builds");

}  // namespace

const uint16_t (&inflate_fixed_literal_table)[INFLATE_TABLE_ENTRIES] = fixed_literal.entries;
const uint16_t (&inflate_fixed_distance_table)[INFLATE_TABLE_ENTRIES] = fixed_distance.entries;

int inflate_build_table(const uint8_t *lengths, size_t count, inflate_work_area *work_area,
                        uint16_t *table) {
  return build_table(lengths, count, work_area->next_symbol, table);
}
