// The layout of compiled programs as the compiler, the fastmap builder and
// the matcher share it: stepping from instruction to instruction by
// regex_instruction_length tiles a program exactly, and every jump lands on
// an instruction, for every opcode of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "support/regex-internal.h"

namespace {

// Walks the SIZE-byte PROGRAM by instruction lengths, adding its opcodes
// to SEEN, and checks that the walk ends exactly at the program's end and
// that every jump lands on an instruction or the end, and every set-number
// on the count of a counted jump.
void check_program(const unsigned char *program, long size, std::set<unsigned> *seen,
                   const std::string &label) {
  SCOPED_TRACE(label);
  std::vector<long> starts;
  long at = 0;
  while (at < size) {
    ASSERT_LT(program[at], REGEX_OPCODE_COUNT) << "no instruction at " << at;
    starts.push_back(at);
    seen->insert(program[at]);
    long length = regex_instruction_length(program, at);
    ASSERT_GT(length, 0) << "at " << at;
    at += length;
  }
  ASSERT_EQ(at, size) << "the last instruction runs past the program's end";

  auto is_start = [&](long position) {
    return std::binary_search(starts.begin(), starts.end(), position);
  };
  for (long start : starts) {
    unsigned char op = program[start];
    regex_shape shape = regex_opcode_shape(op);
    if (shape == REGEX_SHAPE_GROUP || shape == REGEX_SHAPE_GROUP_NUMBER)
      EXPECT_GE(regex_group_number(program, start), 1u) << "at " << start;
    if (shape != REGEX_SHAPE_OFFSET && shape != REGEX_SHAPE_OFFSET_COUNT) continue;
    long target = regex_jump_target(program, start);
    if (op != OP_SET_NUMBER) {
      EXPECT_TRUE(target == size || is_start(target))
          << "the jump at " << start << " lands at " << target << ", inside an instruction";
      continue;
    }
    bool on_count = std::any_of(starts.begin(), starts.end(), [&](long counted) {
      return (program[counted] == OP_SUCCEED_N || program[counted] == OP_JUMP_N) &&
             regex_count_field(counted) == target;
    });
    EXPECT_TRUE(on_count) << "the set-number at " << start << " sets " << target
                          << ", no counted jump's count";
  }
}

// Opcodes the compiler never emits, in a program written out by hand from
// the documented layout (an opcode byte; a 16-bit little-endian offset
// counted from the end of the offset; a byte count and the bytes).
const unsigned char BY_HAND[] = {
    OP_NO_OP,
    OP_PUSH_DUMMY_FAILURE,
    OP_POP_FAILURE_JUMP, 0, 0,  // drops the dummy and goes on just past itself
    OP_EXACT, 2, 'a', 'b',
};

struct Case {
  unsigned long syntax;
  std::string pattern;
};

TEST(RegexProgram, LengthsTileProgramsOfEveryOpcode) {
  const unsigned long ere = REGEX_SYNTAX_POSIX_EXTENDED;
  const Case cases[] = {
      {ere, "ab."},
      {ere, "[b-d][^a]"},
      // An empty range leaves a list with no bitmap bytes at all.
      {ere & ~REGEX_EMPTY_RANGE_ERROR, "[z-a]b"},
      // One exact instruction holds at most 255 bytes.
      {ere, std::string(300, 'q')},
      {ere, "(a)((b)c)\\3\\1"},
      {ere, "^a$"},
      {ere, "\\`a\\'"},
      {ere, "a|bc|(d|e)"},
      {ere, "a*b+c?"},
      {REGEX_SYNTAX_POSIX_EXTENDED_NEWLINE, ".*\nx"},
      {ere, "(ab){2,5}x{3,}y{0,4}"},
      {ere | REGEX_FIRST_MATCH, "a|b"},
      {ere, "\\w\\W\\<\\>\\b\\B"},
  };
  std::set<unsigned> seen;
  for (const Case &c : cases) {
    regex_pattern compiled{};
    ASSERT_EQ(regex_build_program(c.pattern.data(), c.pattern.size(), c.syntax, &compiled),
              REGEX_SUCCESS)
        << c.pattern;
    check_program(compiled.program, static_cast<long>(compiled.used), &seen, c.pattern);
    free(compiled.program);
  }
  check_program(BY_HAND, sizeof BY_HAND, &seen, "the program written by hand");
  for (unsigned op = 0; op < REGEX_OPCODE_COUNT; ++op)
    EXPECT_EQ(seen.count(op), 1u) << "no program above holds opcode " << op;
}

// The fastmap builder and the matcher step over the instructions the
// compiler never emits by the same lengths.
TEST(RegexProgram, HandWrittenInstructionsRun) {
  std::vector<unsigned char> program(BY_HAND, BY_HAND + sizeof BY_HAND);
  std::vector<char> fastmap(256);
  regex_pattern pattern{};
  pattern.program = program.data();
  pattern.allocated = program.size();
  pattern.used = program.size();
  pattern.fastmap = fastmap.data();
  ASSERT_EQ(regex_compile_fastmap(&pattern), 0);
  std::string marked;
  for (int byte = 0; byte < 256; ++byte)
    if (fastmap[byte]) marked += static_cast<char>(byte);
  EXPECT_EQ(marked, "a");
  EXPECT_FALSE(pattern.flags & REGEX_CAN_BE_EMPTY);

  EXPECT_EQ(regex_match(&pattern, "abc", 3, 0, nullptr), 2);
  EXPECT_EQ(regex_match(&pattern, "ba", 2, 0, nullptr), -1);
  EXPECT_EQ(regex_search(&pattern, "xxab", 4, 0, 4, nullptr), 2);
  regex_free_loops(&pattern);
}

// A byte that is no opcode is no program this compiler makes: the fastmap
// builder and the matcher abort on it rather than guess its length,
// whether it is the first value past the opcodes or the last byte.
TEST(RegexProgram, AByteThatIsNoOpcodeEndsTheProcess) {
  for (unsigned byte : {REGEX_OPCODE_COUNT, 255u}) {
    SCOPED_TRACE(byte);
    unsigned char program[] = {OP_NO_OP, static_cast<unsigned char>(byte)};
    std::vector<char> fastmap(256);
    regex_pattern pattern{};
    pattern.program = program;
    pattern.allocated = sizeof program;
    pattern.used = sizeof program;
    EXPECT_EXIT(regex_match(&pattern, "a", 1, 0, nullptr), testing::KilledBySignal(SIGABRT), "");
    pattern.fastmap = fastmap.data();
    EXPECT_EXIT(regex_compile_fastmap(&pattern), testing::KilledBySignal(SIGABRT), "");
  }
}

}  // namespace
