// What the regular-expression compiler, fastmap builder and matcher share:
// the instruction set of the compiled program, its layout and operand
// access, the error texts, the register-mode bits and the locale-derived
// byte tables.
//
// A program is a sequence of instructions, each an opcode byte followed by
// its operands, whose shape regex-opcodes.def gives per opcode.  The
// layout of each shape is written once here: where its operands lie, and
// so how long its instructions are; the compiler writes, and the fastmap
// builder and the matcher read, instructions only through these names.
// 16-bit operands are little-endian; jump offsets are signed and relative
// to the end of the offset, so a target is `regex_jump_origin(at) + offset`.
#ifndef VORN_SUPPORT_REGEX_INTERNAL_H
#define VORN_SUPPORT_REGEX_INTERNAL_H

#include <cstdint>
#include <cstdlib>

#include "support/byte-set.h"
#include "support/regex.h"

// The operands an instruction carries after its opcode byte: the SHAPE
// column of regex-opcodes.def names one of these less its prefix.
enum regex_shape : unsigned char {
  REGEX_SHAPE_NONE,
  REGEX_SHAPE_RUN,           // a byte count n, then n bytes
  REGEX_SHAPE_GROUP,         // a group number, then the number of groups inside it
  REGEX_SHAPE_GROUP_NUMBER,  // a group number
  REGEX_SHAPE_OFFSET,        // a 16-bit jump offset
  REGEX_SHAPE_OFFSET_COUNT,  // a 16-bit jump offset, then a 16-bit count
};

// The opcodes, numbered in the order of their rows in regex-opcodes.def.
// The enumeration holds the opcodes alone, so that a switch over every
// opcode needs no case that is none.
enum regex_opcode : unsigned char {
#define REGEX_OPCODE(id, shape, text) OP_##id,
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
};

// The number of opcodes: any byte from here on is not an instruction.
constexpr unsigned REGEX_OPCODE_COUNT = 0
#define REGEX_OPCODE(id, shape, text) +1
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
    ;

// The shape of each opcode.
inline constexpr regex_shape regex_opcode_shapes[REGEX_OPCODE_COUNT] = {
#define REGEX_OPCODE(id, shape, text) REGEX_SHAPE_##shape,
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
};

// How an instruction meets the text: the TEXT column of regex-opcodes.def
// names one of these less its prefix.
enum regex_text_use : unsigned char {
  REGEX_TEXT_CONSUMED,  // it consumes text (a back reference, maybe none)
  REGEX_TEXT_TESTED,    // a zero-width test: it looks at the bytes around
                        // the position and consumes none of them
  REGEX_TEXT_UNREAD,    // it does not look at the text
};

// How each opcode meets the text.
inline constexpr regex_text_use regex_opcode_text_uses[REGEX_OPCODE_COUNT] = {
#define REGEX_OPCODE(id, shape, text) REGEX_TEXT_##text,
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
};

// A switch over every opcode that treats the zero-width tests alike takes
// a case label for each of them from the table:
//
//   #define REGEX_OPCODE REGEX_ZERO_WIDTH_TEST_CASE
//   #include "support/regex-opcodes.def"
//   #undef REGEX_OPCODE
//     (what the zero-width tests do)
#define REGEX_ZERO_WIDTH_TEST_CASE(id, shape, text) REGEX_ZERO_WIDTH_TEST_CASE_##text(id)
#define REGEX_ZERO_WIDTH_TEST_CASE_TESTED(id) case OP_##id:
#define REGEX_ZERO_WIDTH_TEST_CASE_CONSUMED(id)
#define REGEX_ZERO_WIDTH_TEST_CASE_UNREAD(id)
// REGEX_CONSUMING_CASE does the same for the instructions that consume
// text.
#define REGEX_CONSUMING_CASE(id, shape, text) REGEX_CONSUMING_CASE_##text(id)
#define REGEX_CONSUMING_CASE_TESTED(id)
#define REGEX_CONSUMING_CASE_CONSUMED(id) case OP_##id:
#define REGEX_CONSUMING_CASE_UNREAD(id)

// Sizes of the operands: counts and group numbers take a byte, offsets
// and the counts of counted jumps two.
constexpr long REGEX_BYTE_FIELD = 1;
constexpr long REGEX_WIDE_FIELD = 2;

// Where the operands lie, counted from the opcode byte, which comes first.
constexpr long REGEX_AT_OPERANDS = REGEX_BYTE_FIELD;
// A run: its byte count, then its bytes.
constexpr long REGEX_AT_RUN_COUNT = REGEX_AT_OPERANDS;
constexpr long REGEX_AT_RUN = REGEX_AT_RUN_COUNT + REGEX_BYTE_FIELD;
// A group mark or back reference: the group number; a group mark then has
// the number of groups inside the group.
constexpr long REGEX_AT_GROUP = REGEX_AT_OPERANDS;
constexpr long REGEX_AT_INNER_GROUPS = REGEX_AT_GROUP + REGEX_BYTE_FIELD;
// A jump: its offset, counted from the end of the offset; a counted jump
// then has its count.
constexpr long REGEX_AT_OFFSET = REGEX_AT_OPERANDS;
constexpr long REGEX_PAST_OFFSET = REGEX_AT_OFFSET + REGEX_WIDE_FIELD;
constexpr long REGEX_AT_COUNT = REGEX_PAST_OFFSET;

// The length of an instruction of SHAPE, but for a run's bytes.
constexpr long regex_shape_length(regex_shape shape) {
  switch (shape) {
    case REGEX_SHAPE_NONE: return REGEX_AT_OPERANDS;
    case REGEX_SHAPE_RUN: return REGEX_AT_RUN;
    case REGEX_SHAPE_GROUP: return REGEX_AT_INNER_GROUPS + REGEX_BYTE_FIELD;
    case REGEX_SHAPE_GROUP_NUMBER: return REGEX_AT_GROUP + REGEX_BYTE_FIELD;
    case REGEX_SHAPE_OFFSET: return REGEX_PAST_OFFSET;
    case REGEX_SHAPE_OFFSET_COUNT: return REGEX_AT_COUNT + REGEX_WIDE_FIELD;
  }
  return 0;
}

// The opcode OP, which must be one: a byte from REGEX_OPCODE_COUNT on is
// not an instruction, and no program this compiler makes holds one.  The
// switches over every opcode switch on what this returns, with no default:
// the range is checked here, once, and -Wswitch names the case that a new
// row of regex-opcodes.def needs.
inline regex_opcode regex_checked_opcode(unsigned char op) {
  if (op >= REGEX_OPCODE_COUNT) abort();
  return static_cast<regex_opcode>(op);
}

// The opcode of the instruction at AT, which must hold one.
inline regex_opcode regex_opcode_at(const unsigned char *program, long at) {
  return regex_checked_opcode(program[at]);
}

// The shape of the instruction whose opcode is OP.
inline regex_shape regex_opcode_shape(unsigned char op) {
  return regex_opcode_shapes[regex_checked_opcode(op)];
}

// Whether OP is a zero-width test.
inline bool regex_zero_width_test(regex_opcode op) {
  return regex_opcode_text_uses[op] == REGEX_TEXT_TESTED;
}

// The length of an instruction of OP, but for a run's bytes: for every
// shape but a run, the whole instruction.
inline long regex_fixed_length(unsigned char op) {
  return regex_shape_length(regex_opcode_shape(op));
}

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

// The byte count of the run instruction at AT, and its first byte.
inline unsigned regex_run_count(const unsigned char *program, long at) {
  return program[at + REGEX_AT_RUN_COUNT];
}
inline const unsigned char *regex_run(const unsigned char *program, long at) {
  return program + at + REGEX_AT_RUN;
}

// The length of the instruction at AT, whose opcode is OP.  For an OP
// known at compile time and of any shape but a run, this is a constant.
// It checks nothing: every caller has looked at the opcode already, and
// the matcher steps by this at every instruction.
inline long regex_instruction_length(const unsigned char *program, long at, unsigned char op) {
  regex_shape shape = regex_opcode_shapes[op];
  long length = regex_shape_length(shape);
  return shape == REGEX_SHAPE_RUN ? length + regex_run_count(program, at) : length;
}
// The length of the instruction at AT, which must hold one.
inline long regex_instruction_length(const unsigned char *program, long at) {
  return regex_instruction_length(program, at, program[at]);
}

// The group number of the group mark or back reference at AT.
inline unsigned regex_group_number(const unsigned char *program, long at) {
  return program[at + REGEX_AT_GROUP];
}

// Where the offsets of the jump at AT count from.
inline long regex_jump_origin(long at) { return at + REGEX_PAST_OFFSET; }
// The target of the jump at AT.
inline long regex_jump_target(const unsigned char *program, long at) {
  return regex_jump_origin(at) + regex_read_offset(program + at + REGEX_AT_OFFSET);
}

// Where the count of the counted jump at AT lies (a set-number
// instruction's target), and the count the program holds there.
inline long regex_count_field(long at) { return at + REGEX_AT_COUNT; }
inline unsigned regex_count(const unsigned char *program, long at) {
  return regex_read_count(program + regex_count_field(at));
}

// The largest program, in bytes.
constexpr unsigned long REGEX_PROGRAM_LIMIT = 65536;
// Groups above this number are counted but record nothing.
constexpr unsigned REGEX_RECORDED_GROUPS = 255;
// Items per failure point that regex_max_failures is counted in.
constexpr long REGEX_ITEMS_PER_FAILURE = 19;

// Bits 8 * I to 8 * I + 7 of the bitmap of the list instruction at AT (its
// run, bit K of byte I standing for the byte 8 * I + K); bytes past the
// stored ones are not in the list.
inline unsigned regex_list_bits(const unsigned char *program, long at, unsigned i) {
  return i < regex_run_count(program, at) ? regex_run(program, at)[i] : 0;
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
  regex_opcode op = regex_opcode_at(program, at);
  *set = byte_set{};
  *untranslated = op == OP_WORD_CHAR || op == OP_NOT_WORD_CHAR;
  switch (op) {
    case OP_EXACT:
      set->has[regex_run(program, at)[0]] = true;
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
    case OP_BACK_REFERENCE:  // what it consumes is the group's
    case OP_NO_OP:
    case OP_SUCCEED:
    case OP_GROUP_START:
    case OP_GROUP_END:
    case OP_JUMP:
    case OP_JUMP_PAST_ALTERNATIVE:
    case OP_ON_FAILURE_JUMP:
    case OP_ON_FAILURE_KEEP_TEXT:
    case OP_POP_FAILURE_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_DUMMY_FAILURE_JUMP:
    case OP_PUSH_DUMMY_FAILURE:
    case OP_SUCCEED_N:
    case OP_JUMP_N:
    case OP_SET_NUMBER:
#define REGEX_OPCODE REGEX_ZERO_WIDTH_TEST_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
      return false;
  }
  return false;
}

// The syntax word of the interfaces that take none.
unsigned long regex_current_syntax();

// The loops of a compiled program (regex-loops.cc), found by one walk over
// it, and what the matcher asks of each: kept with the pattern, as the
// fastmap is.

// What an empty pass of a loop depends on.
enum class regex_empty_pass : unsigned char {
  nothing,  // its empty match could be had anywhere alike
  place,    // its body holds a zero-width test or a back reference, which
            // may match the empty string at one place and not at another
  ways,     // and a back reference reads a group of its body, which holds
            // what the way through the pass recorded
};

// Bits of regex_loop::flags.
enum : unsigned char {
  REGEX_LOOP_MAY_PASS_EMPTY = 0x01,      // a pass may consume nothing
  REGEX_LOOP_MARKS_PASSES = 0x02,        // its front marks where each pass began: a
                                         // counted loop, or one whose pass may be empty
  REGEX_LOOP_ENTERED_OVER_FRONT = 0x04,  // a '+' loop: a dummy failure jump steps over
                                         // the front into the body, for a required pass
  REGEX_LOOP_EXIT_CANNOT_FOLLOW = 0x08,  // what follows the loop cannot match the byte
                                         // a pass begins with, nor can the program end there
  REGEX_LOOP_TRIED = 0x10,               // the matcher notes the states its passes begin
                                         // and its exit is reached in (see regex-match.cc)
};

// Groups 1 to 31, by bit, in the registers a back reference may read.
constexpr unsigned REGEX_LIVE_GROUPS = 32;

struct regex_loop {
  long front;  // the on-failure jump, keep-text one or succeed-n
  long back;   // the jump back to the front, which ends the body
  long exit;   // just past the back jump: where the loop is left
  long parent;  // the innermost loop whose body holds this one, or -1
  long depth;   // how many loops hold this one
  unsigned char flags;  // REGEX_LOOP_MAY_PASS_EMPTY ...
  regex_empty_pass needs;
  unsigned reads;          // groups that back references in the body read
  unsigned outer_reads;    // the same for the outermost loop around this one
  unsigned live_at_front;  // groups a back reference may read once a pass begins
  unsigned live_at_exit;   // and once the loop is left
  unsigned open_at_front;  // groups open at the front (begun and not ended)
  unsigned open_at_exit;   // and at the exit
};

// By program offset: one more than the index of the loop whose front, and
// of the loop whose exit, lies there; 0 for none.
struct regex_loop_place {
  unsigned short front;
  unsigned short exit;
};
constexpr long REGEX_MOST_LOOPS = 65535;

struct regex_loop_table {
  regex_loop *loops;  // in the order of their back jumps: inner loops first
  long count;
  regex_loop_place *places;  // the program's size plus one entries
  byte_set read_groups;      // groups some back reference reads
  long deepest;              // the largest depth
};

// Finds the loops of COMPILED's program into compiled->loops, unless they
// are there already; false when memory ran out.  The table depends on the
// program, the translation and newline anchoring.
bool regex_find_loops(regex_pattern *compiled);
// Frees compiled->loops, which becomes null.
void regex_free_loops(regex_pattern *compiled);

// The loop whose front, or whose exit, is at AT (at most the program's
// size), or null.
inline const regex_loop *regex_loop_at_front(const regex_loop_table &table, long at) {
  unsigned k = table.places[at].front;
  return k ? &table.loops[k - 1] : nullptr;
}
inline const regex_loop *regex_loop_at_exit(const regex_loop_table &table, long at) {
  unsigned k = table.places[at].exit;
  return k ? &table.loops[k - 1] : nullptr;
}

// What a search cost: the tests and the fuzz target check the matcher's
// cost by this count, which no clock disturbs.
struct regex_search_cost {
  long instructions;  // program instructions the matcher executed, over
                      // every start position it tried
  long limit;         // past this many the search stops and reports -2;
                      // 0 for no limit
};

// regex_search_split_text, counting into *COST (which may be null).
int regex_search_counted(regex_pattern *compiled, const char *text1, int length1,
                         const char *text2, int length2, int start, int range,
                         regex_registers *regs, int stop, regex_search_cost *cost);

#endif
