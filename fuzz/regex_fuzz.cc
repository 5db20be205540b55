// Compiles a random pattern under a random syntax word and runs it on a
// random text, checking that the engine agrees with itself: a search with a
// fastmap finds what a search without one finds, a text split in two pieces
// matches like the joined text, a match at the found position has the found
// length, every register lies inside the text, and no search fails.
//
// Input: one mode byte, three syntax bytes, one split byte, then the
// pattern up to the first NUL and the text after it.
//
// The bound on the work.  The matcher backtracks and looks for the longest
// match, so a search that finds none walks every way the pattern can meet
// the text, and that is exponential in the text's length for a loop whose
// pass can meet one stretch of text in several ways: in '((|).*.*)*z' each
// pass takes either empty alternative and splits its stretch between the
// two '.*' anew, some five times more ways for each byte of text, and the
// searches of one input with an 8-byte text took 43 to 52 s.  Alternatives
// ahead of such a loop multiply its ways again.  A count of operators
// cannot tell that loop from '(.*.*)*z', twenty times cheaper, so the bound
// is on the work itself.  The sizes stay bounded (a 32-byte pattern, an
// 8-byte text, six repetition operators of which two intervals), and the
// compiled program is walked in a model that does at least what a search
// does: every choice taken both ways, every byte test passing while text
// is left, a back reference matching at every length, and a loop going
// round again after a pass that consumed a byte and leaving after one that
// consumed nothing, a counted loop going round once more then (the
// matcher leaves a loop after an empty pass, but may go round once more
// after one that the loop's minimum required).  Counted against the
// instructions the matcher executes, over 300,000 inputs within the
// bounds (random patterns in both POSIX syntaxes and the fuzzing corpus),
// the model's steps were never fewer than a search's.  An input whose
// model searches, from every start position, execute more than
// MAX_MODEL_STEPS instructions is skipped.  The matcher's work per model
// step varies with its failure points and groups from about 1 to 4
// microseconds in the fuzz build; the slowest shapes measured near the
// bound ('(|)(|)(|)(|).*.*.*.*.*z' and '(.*.*)*z') take 0.5 to 0.9 s for
// all the searches of one input, against the 10 s timeout of the fuzzing
// tests; '((|).*.*)*z' counts 25 million steps and is skipped after
// MAX_MODEL_STEPS of them.
//
// Within these bounds the failure stack does not fill up, nor does memory
// run out, so a search never reports -2: one that does has a loop going
// round without consuming text, and is a finding.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/regex-internal.h"
#include "support/regex.h"

namespace {

constexpr size_t MAX_PATTERN = 32;
constexpr size_t MAX_TEXT = 8;
constexpr int MAX_BRACES = 2;
constexpr int MAX_REPETITIONS = 6;
constexpr long MAX_MODEL_STEPS = 400000;
constexpr unsigned long KNOWN_SYNTAX_BITS = 0x2fffff;

void check(bool ok) {
  if (!ok) abort();
}

struct result {
  int at;
  int start[8];
  int end[8];
};

result search(regex_pattern *pattern, const char *text1, int length1, const char *text2,
              int length2, int start, int range) {
  regex_registers regs{};
  result r{};
  r.at = regex_search_split_text(pattern, text1, length1, text2, length2, start, range, &regs,
                                 length1 + length2);
  int total = length1 + length2;
  check(r.at >= -1 && r.at <= total);  // -2 is a finding: see the head comment
  for (unsigned i = 0; i < 8; ++i) r.start[i] = r.end[i] = -1;
  if (r.at >= 0 && regs.num_regs > 0) {
    check(regs.start[0] == r.at && regs.end[0] >= r.at && regs.end[0] <= total);
    for (unsigned i = 0; i < regs.num_regs; ++i) {
      bool unset = regs.start[i] == -1 && regs.end[i] == -1;
      check(unset || (regs.start[i] >= 0 && regs.start[i] <= regs.end[i] && regs.end[i] <= total));
      if (i < 8) {
        r.start[i] = regs.start[i];
        r.end[i] = regs.end[i];
      }
    }
  }
  free(regs.start);
  free(regs.end);
  return r;
}

// The search the backtracking matcher makes, walked over a compiled program
// in a model that lets it do at least as much: every choice is taken both
// ways, every byte test passes while text is left, a back reference
// matches at every length, and a loop goes round again after a pass that
// consumed something and leaves after one that consumed nothing, but for
// a counted loop, which also goes round once more then (the matcher may,
// after an empty pass that the loop's minimum required; a '+' loop's first
// pass, which the minimum requires too, is one that goes round already).
// The walk counts the instructions it executes and gives up past its
// budget.
struct search_model {
  const unsigned char *program;
  long size;
  int length;
  std::vector<bool> loop_front;  // a backward jump targets the instruction
  std::vector<int> pass_start;   // per loop front: where its current pass began
  std::vector<bool> pass_again;  // per loop front: that pass follows an empty one
  long again_front;              // the front a back jump goes round to once more
  long steps;
  long budget;
};

// Walks from AT at text position POS; false once the budget is spent.
bool walk_model(search_model &m, long at, int pos) {
  for (;;) {
    if (++m.steps > m.budget) return false;
    if (at >= m.size) return true;
    const unsigned char *program = m.program;
    long next = at + regex_instruction_length(program, at);
    switch (regex_opcode_at(program, at)) {
      case OP_SUCCEED:
        return true;
      case OP_EXACT: {
        int run = static_cast<int>(regex_run_count(program, at));
        if (pos + run > m.length) return true;
        pos += run;
        at = next;
        break;
      }
      case OP_ANY_CHAR:
      case OP_LIST:
      case OP_NOT_LIST:
      case OP_WORD_CHAR:
      case OP_NOT_WORD_CHAR:
        if (pos >= m.length) return true;
        ++pos;
        at = next;
        break;
      case OP_BACK_REFERENCE:
        for (int end = pos; end < m.length; ++end)
          if (!walk_model(m, next, end)) return false;
        pos = m.length;
        at = next;
        break;
      case OP_NO_OP:
#define REGEX_OPCODE REGEX_ZERO_WIDTH_TEST_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
      case OP_GROUP_START:
      case OP_GROUP_END:
      case OP_SET_NUMBER:
      case OP_PUSH_DUMMY_FAILURE:
        at = next;
        break;
      case OP_ON_FAILURE_JUMP:
      case OP_ON_FAILURE_KEEP_TEXT:
      case OP_SUCCEED_N: {
        long exit = regex_jump_target(program, at);
        if (!m.loop_front[static_cast<size_t>(at)]) {
          if (!walk_model(m, exit, pos)) return false;
          at = next;
          break;
        }
        // The exit lies outside the loop's passes; the body begins one.
        size_t front = static_cast<size_t>(at);
        bool again = m.again_front == at;
        m.again_front = -1;
        int outer = m.pass_start[front];
        bool outer_again = m.pass_again[front];
        m.pass_start[front] = -1;
        bool within = walk_model(m, exit, pos);
        m.pass_start[front] = pos;
        m.pass_again[front] = again;
        within = within && walk_model(m, next, pos);
        m.pass_start[front] = outer;
        m.pass_again[front] = outer_again;
        return within;
      }
      case OP_JUMP:
      case OP_JUMP_PAST_ALTERNATIVE:
      case OP_POP_FAILURE_JUMP:
      case OP_MAYBE_POP_JUMP:
      case OP_DUMMY_FAILURE_JUMP:
      case OP_JUMP_N: {
        long target = regex_jump_target(program, at);
        size_t front = static_cast<size_t>(target);
        // A pass that consumed nothing leaves its loop; a counted loop's,
        // unless it followed another empty one, also goes round once more.
        if (target < at && m.loop_front[front] && m.pass_start[front] == pos) {
          bool counted = program[target] == OP_SUCCEED_N;
          m.again_front = counted && !m.pass_again[front] ? target : -1;
          if (m.again_front >= 0 && !walk_model(m, target, pos)) return false;
          target = regex_jump_target(program, target);
        }
        at = target;
        break;
      }
    }
  }
}

// The instructions the model's searches of a LENGTH-byte text execute from
// every start position, or a number above BUDGET once they pass it.
long search_steps(const regex_pattern &compiled, int length, long budget) {
  search_model m{compiled.program, static_cast<long>(compiled.used), length, {}, {}, {}, -1, 0,
                 budget};
  m.loop_front.assign(static_cast<size_t>(m.size), false);
  m.pass_start.assign(static_cast<size_t>(m.size), -1);
  m.pass_again.assign(static_cast<size_t>(m.size), false);
  for (long at = 0; at < m.size; at += regex_instruction_length(m.program, at)) {
    regex_shape shape = regex_opcode_shape(m.program[at]);
    if (shape != REGEX_SHAPE_OFFSET && shape != REGEX_SHAPE_OFFSET_COUNT) continue;
    long target = regex_jump_target(m.program, at);
    if (m.program[at] != OP_SET_NUMBER && target < at)
      m.loop_front[static_cast<size_t>(target)] = true;
  }
  for (int start = 0; start <= length; ++start)
    if (!walk_model(m, 0, start)) break;
  return m.steps;
}

bool same(const result &a, const result &b) {
  if (a.at != b.at) return false;
  for (int i = 0; i < 8; ++i)
    if (a.start[i] != b.start[i] || a.end[i] != b.end[i]) return false;
  return true;
}

unsigned long pick_syntax(const uint8_t *data) {
  static const unsigned long posix[] = {REGEX_SYNTAX_POSIX_BASIC, REGEX_SYNTAX_POSIX_EXTENDED,
                                        REGEX_SYNTAX_POSIX_BASIC_NEWLINE,
                                        REGEX_SYNTAX_POSIX_EXTENDED_NEWLINE};
  if (data[0] & 0x80)
    return (data[1] | static_cast<unsigned long>(data[2]) << 8 |
            static_cast<unsigned long>(data[3]) << 16) & KNOWN_SYNTAX_BITS;
  return posix[data[0] & 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  unsigned long syntax = pick_syntax(data);
  bool icase = data[0] & 0x04;
  bool anchor = data[0] & 0x08;
  unsigned split_byte = data[4];
  const char *rest = reinterpret_cast<const char *>(data + 5);
  size_t rest_size = size - 5;
  const char *nul = static_cast<const char *>(memchr(rest, 0, rest_size));
  size_t pattern_size = nul ? static_cast<size_t>(nul - rest) : rest_size;
  std::string pattern(rest, pattern_size);
  std::string text = nul ? std::string(nul + 1, rest_size - pattern_size - 1) : std::string();
  if (pattern.size() > MAX_PATTERN || text.size() > MAX_TEXT) return 0;
  int braces = 0;
  int repetitions = 0;
  for (char c : pattern) {
    braces += c == '{';
    repetitions += c == '{' || c == '*' || c == '+' || c == '?';
  }
  if (braces > MAX_BRACES || repetitions > MAX_REPETITIONS) return 0;

  unsigned char lower[256];
  for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(tolower(c));

  regex_pattern with_map{};
  regex_pattern without_map{};
  with_map.fastmap = static_cast<char *>(malloc(256));
  with_map.translate = without_map.translate = icase ? lower : nullptr;
  if (anchor) with_map.flags = without_map.flags = REGEX_NEWLINE_ANCHOR;
  int code = regex_build_program(pattern.data(), pattern.size(), syntax, &with_map);
  check(code == regex_build_program(pattern.data(), pattern.size(), syntax, &without_map));
  check(code >= 0 && code <= 16);
  bool bounded = code == 0 && search_steps(without_map, static_cast<int>(text.size()),
                                            MAX_MODEL_STEPS) <= MAX_MODEL_STEPS;
  if (bounded) {
    int length = static_cast<int>(text.size());
    int split = length ? static_cast<int>(split_byte % (length + 1)) : 0;
    const char *t = text.data();
    result plain = search(&without_map, nullptr, 0, t, length, 0, length);
    result mapped = search(&with_map, nullptr, 0, t, length, 0, length);
    result pieces = search(&without_map, t, split, t + split, length - split, 0, length);
    check(same(plain, mapped));
    check(same(plain, pieces));
    if (plain.at >= 0)
      check(regex_match(&without_map, t, length, plain.at, nullptr) == plain.end[0] - plain.at);
    result backward = search(&without_map, nullptr, 0, t, length, length, -length);
    result backward_mapped = search(&with_map, nullptr, 0, t, length, length, -length);
    check(same(backward, backward_mapped));
  }
  free(with_map.program);
  free(with_map.fastmap);
  regex_free_loops(&with_map);
  free(without_map.program);
  regex_free_loops(&without_map);
  return 0;
}
