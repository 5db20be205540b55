// Fastmap: the bytes that may start a match of a compiled pattern.
//
// The program is walked from its start along every branch until each
// branch reaches an instruction that consumes a byte; that instruction
// marks the bytes it accepts.  Instructions that consume nothing are
// stepped over, on-failure jumps push their target as a pending branch, and
// a backward jump (a loop body that consumed nothing) continues at the
// loop's exit.  A branch that reaches the program's end, a back reference or
// a succeed instruction means the pattern can match the empty string, and
// the search then cannot skip by the fastmap.  Each program position is
// walked at most once, so the walk is linear in the program size.
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

namespace {

struct walk {
  const regex_pattern *compiled;
  const unsigned char *program;
  long size;
  char *fastmap;
  const unsigned char *translate;
  unsigned char *visited;  // one bit per program position
  long *pending;
  size_t count;
  size_t room;
  bool can_be_empty;
};

// Marks the bytes the instruction at AT can consume, as the search looks
// them up: after translation.
void mark_consumed(walk &w, long at) {
  byte_set bytes;
  bool untranslated;
  regex_consumed_bytes(w.compiled, at, &bytes, &untranslated);
  if (untranslated && w.translate) {
    for (unsigned byte = 0; byte < 256; ++byte)
      if (bytes.has[byte]) w.fastmap[w.translate[byte]] = 1;
  } else {
    for (unsigned byte = 0; byte < 256; ++byte) w.fastmap[byte] |= bytes.has[byte];
  }
}

bool seen(walk &w, long at) {
  unsigned char bit = static_cast<unsigned char>(1u << (at % 8));
  if (w.visited[at / 8] & bit) return true;
  w.visited[at / 8] |= bit;
  return false;
}

// Queues the branch at TARGET; false when the worklist cannot grow.
bool push_branch(walk &w, long target) {
  if (target >= w.size) {
    w.can_be_empty = true;
    return true;
  }
  if (w.count == w.room) {
    size_t room = w.room * 2;
    if (room > static_cast<size_t>(regex_max_failures) * REGEX_ITEMS_PER_FAILURE) return false;
    void *grown = realloc(w.pending, room * sizeof *w.pending);
    if (!grown) return false;
    w.pending = static_cast<long *>(grown);
    w.room = room;
  }
  w.pending[w.count++] = target;
  return true;
}

enum class step { next, end_branch, stop, failed };

// The exit of the loop whose front is at FRONT, whichever of the three
// fronts it is (an on-failure jump, a keep-text one or a succeed-n), or -1
// when FRONT is no loop front.  Unlike the matcher, the walk needs no
// record of where a pass began, so the keep-text front counts too.
long exit_of_any_loop(const walk &w, long front) {
  unsigned char op = w.program[front];
  if (op == OP_ON_FAILURE_JUMP || op == OP_ON_FAILURE_KEEP_TEXT || op == OP_SUCCEED_N)
    return regex_jump_target(w.program, front);
  return -1;
}

// Follows the jump at *AT.
step follow_jump(walk &w, long *at) {
  long target = regex_jump_target(w.program, *at);
  if (target > *at) {
    *at = target;
    return step::next;
  }
  // A backward jump: the loop body consumed nothing, so go on at its exit,
  // which its front already queued.
  long exit = exit_of_any_loop(w, target);
  if (exit < 0) {
    w.can_be_empty = true;
    memset(w.fastmap, 1, 256);
    return step::stop;
  }
  if (w.count > 0 && w.pending[w.count - 1] == exit) w.count--;
  *at = exit;
  return step::next;
}

// Walks one instruction at *AT.
step walk_instruction(walk &w, long *at) {
  const unsigned char *program = w.program;
  long p = *at;
  switch (regex_opcode_at(program, p)) {
    case OP_ANY_CHAR:
      mark_consumed(w, p);
      // Every byte marked and the empty match known: the rest of the walk
      // could change nothing.
      if ((w.compiled->syntax & REGEX_DOT_MATCHES_NEWLINE) && w.can_be_empty) return step::stop;
      return step::end_branch;
    case OP_EXACT:
    case OP_LIST:
    case OP_NOT_LIST:
    case OP_WORD_CHAR:
    case OP_NOT_WORD_CHAR:
      mark_consumed(w, p);
      return step::end_branch;
    case OP_BACK_REFERENCE:
    case OP_SUCCEED:
      w.can_be_empty = true;
      return step::stop;
    case OP_NO_OP:
#define REGEX_OPCODE REGEX_ZERO_WIDTH_TEST_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
    case OP_PUSH_DUMMY_FAILURE:
    case OP_GROUP_START:
    case OP_GROUP_END:
    case OP_SET_NUMBER:
      *at = p + regex_instruction_length(program, p);
      return step::next;
    case OP_SUCCEED_N:
      *at = p + regex_instruction_length(program, p);
      if (regex_count(program, p) != 0) return step::next;
      return push_branch(w, regex_jump_target(program, p)) ? step::next : step::failed;
    case OP_ON_FAILURE_JUMP:
    case OP_ON_FAILURE_KEEP_TEXT:
      *at = p + regex_instruction_length(program, p);
      return push_branch(w, regex_jump_target(program, p)) ? step::next : step::failed;
    case OP_JUMP:
    case OP_JUMP_PAST_ALTERNATIVE:
    case OP_POP_FAILURE_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_DUMMY_FAILURE_JUMP:
    case OP_JUMP_N:
      return follow_jump(w, at);
  }
}

// Walks every branch; 0, or -2 when the worklist ran out of room.
int walk_program(walk &w) {
  long at = 0;
  for (;;) {
    step result = step::end_branch;
    if (at >= w.size) w.can_be_empty = true;
    else if (!seen(w, at)) result = walk_instruction(w, &at);
    if (result == step::failed) return -2;
    if (result == step::stop) return 0;
    if (result == step::next) continue;
    if (w.count == 0) return 0;
    at = w.pending[--w.count];
  }
}

}  // namespace

int regex_compile_fastmap(regex_pattern *compiled) {
  if (!compiled->fastmap) return 0;
  memset(compiled->fastmap, 0, 256);
  compiled->flags = static_cast<unsigned char>(
      (compiled->flags | REGEX_FASTMAP_ACCURATE) & ~REGEX_CAN_BE_EMPTY);
  walk w{};
  w.compiled = compiled;
  w.program = compiled->program;
  w.size = static_cast<long>(compiled->used);
  w.fastmap = compiled->fastmap;
  w.translate = compiled->translate;
  w.room = 5;
  w.pending = static_cast<long *>(malloc(w.room * sizeof *w.pending));
  w.visited = static_cast<unsigned char *>(calloc(static_cast<size_t>(w.size) / 8 + 1, 1));
  int result = -2;
  if (w.pending && w.visited) result = walk_program(w);
  free(w.pending);
  free(w.visited);
  if (w.can_be_empty) compiled->flags |= REGEX_CAN_BE_EMPTY;
  return result;
}
