// What the regular-expression compiler, fastmap builder and matcher share:
// the instruction set of the compiled program, operand access, the error
// texts, the register-mode bits and the locale-derived byte tables.
//
// A program is a sequence of instructions, each an opcode byte followed by
// its operands.  16-bit operands are little-endian; jump offsets are signed
// and relative to the end of the first three bytes of the instruction (its
// opcode and offset), so a target is `at + 3 + offset`.
#ifndef VORN_SUPPORT_REGEX_INTERNAL_H
#define VORN_SUPPORT_REGEX_INTERNAL_H

#include <cstdint>

#include "support/byte-set.h"
#include "support/regex.h"

enum regex_opcode : unsigned char {
  OP_NO_OP = 0,
  OP_SUCCEED = 1,                // the match succeeds here
  OP_EXACT = 2,                  // count n, n bytes
  OP_ANY_CHAR = 3,
  OP_LIST = 4,                   // byte count k, k bitmap bytes
  OP_NOT_LIST = 5,               // byte count k, k bitmap bytes
  OP_GROUP_START = 6,            // group number, number of inner groups
  OP_GROUP_END = 7,              // group number, number of inner groups
  OP_BACK_REFERENCE = 8,         // group number
  OP_LINE_START = 9,
  OP_LINE_END = 10,
  OP_TEXT_START = 11,
  OP_TEXT_END = 12,
  OP_JUMP = 13,                  // offset
  OP_JUMP_PAST_ALTERNATIVE = 14, // offset
  OP_ON_FAILURE_JUMP = 15,       // offset
  OP_ON_FAILURE_KEEP_TEXT = 16,  // offset
  OP_POP_FAILURE_JUMP = 17,      // offset
  OP_MAYBE_POP_JUMP = 18,        // offset
  OP_DUMMY_FAILURE_JUMP = 19,    // offset
  OP_PUSH_DUMMY_FAILURE = 20,
  OP_SUCCEED_N = 21,             // offset, count
  OP_JUMP_N = 22,                // offset, count
  OP_SET_NUMBER = 23,            // offset of a count field, value
  OP_WORD_CHAR = 24,
  OP_NOT_WORD_CHAR = 25,
  OP_WORD_START = 26,
  OP_WORD_END = 27,
  OP_WORD_BOUNDARY = 28,
  OP_NOT_WORD_BOUNDARY = 29,
  OP_LIMIT = 30,                 // any byte from here on is not an instruction
};

// The largest program, in bytes.
constexpr unsigned long REGEX_PROGRAM_LIMIT = 65536;
// Groups above this number are counted but record nothing.
constexpr unsigned REGEX_RECORDED_GROUPS = 255;
// Items per failure point that regex_max_failures is counted in.
constexpr long REGEX_ITEMS_PER_FAILURE = 19;

inline int regex_read_offset(const unsigned char *at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}
inline unsigned regex_read_count(const unsigned char *at) {
  return static_cast<unsigned>(at[0] | at[1] << 8);
}
inline void regex_write16(unsigned char *at, unsigned value) {
  at[0] = static_cast<unsigned char>(value & 0xff);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}
// The target of the jump instruction at AT.
inline long regex_jump_target(const unsigned char *program, long at) {
  return at + 3 + regex_read_offset(program + at + 1);
}

// Bits 8 * I to 8 * I + 7 of the bitmap of the list instruction at AT (a
// count of bitmap bytes, then the bytes, bit K of byte I standing for the
// byte 8 * I + K); bytes past the stored ones are not in the list.
inline unsigned regex_list_bits(const unsigned char *program, long at, unsigned i) {
  return i < program[at + 1] ? program[at + 2 + i] : 0;
}

// Whether the bitmap of the list instruction at AT holds BYTE.
inline bool regex_list_holds(const unsigned char *program, long at, unsigned byte) {
  return regex_list_bits(program, at, byte / 8) >> (byte % 8) & 1;
}

inline regex_register_mode regex_get_register_mode(const regex_pattern *compiled) {
  return static_cast<regex_register_mode>((compiled->flags & REGEX_REGISTER_MODE_MASK) >> 1);
}
inline void regex_put_register_mode(regex_pattern *compiled, regex_register_mode mode) {
  compiled->flags = static_cast<unsigned char>((compiled->flags & ~REGEX_REGISTER_MODE_MASK) |
                                               (mode << 1));
}

// Texts of the error codes 0..16.
extern const char *const regex_error_texts[17];

// 256 entries, non-zero for the locale's word characters (alphanumerics
// below the single-byte limit, and '_'); built on first use.
const unsigned char *regex_word_table();
// The number of byte values the locale treats as single characters: 256 in
// a single-byte locale, 128 otherwise.
int regex_locale_byte_limit();

// The bytes that the instruction at AT of COMPILED's program can consume
// as the first byte it consumes, into SET: the text's byte as translated,
// or, for the word tests, which look at the byte as it stands, untranslated
// (UNTRANSLATED says which).  The set may hold a byte the test refuses
// (NUL for '.' under REGEX_DOT_NOT_NUL) but lacks none it accepts.  False,
// with SET empty, for an instruction that consumes no byte of its own:
// zero-width tests, jumps, group marks and back references.
inline bool regex_consumed_bytes(const regex_pattern *compiled, long at, byte_set *set,
                                 bool *untranslated) {
  const unsigned char *program = compiled->program;
  unsigned char op = program[at];
  *set = byte_set{};
  *untranslated = op == OP_WORD_CHAR || op == OP_NOT_WORD_CHAR;
  switch (op) {
    case OP_EXACT:
      set->has[program[at + 2]] = true;
      return true;
    case OP_LIST:
    case OP_NOT_LIST: {
      unsigned flip = op == OP_NOT_LIST;
      for (unsigned i = 0; i < 32; ++i) {
        unsigned bits = regex_list_bits(program, at, i);
        for (unsigned k = 0; k < 8; ++k) set->has[8 * i + k] = ((bits >> k) & 1) ^ flip;
      }
      return true;
    }
    case OP_ANY_CHAR:
      for (bool &has : set->has) has = true;
      set->has[unsigned{'\n'}] = (compiled->syntax & REGEX_DOT_MATCHES_NEWLINE) != 0;
      return true;
    case OP_WORD_CHAR:
    case OP_NOT_WORD_CHAR: {
      const unsigned char *words = regex_word_table();
      for (unsigned byte = 0; byte < 256; ++byte)
        set->has[byte] = (words[byte] != 0) == (op == OP_WORD_CHAR);
      return true;
    }
    default:
      return false;
  }
}

// The syntax word of the interfaces that take none.
unsigned long regex_current_syntax();

#endif
