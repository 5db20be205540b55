// The loops of a compiled regular-expression program: what the matcher
// asks of a loop at each of its passes, derived once from the program.
//
// A loop is a front (an on-failure jump, a keep-text one or a succeed-n
// for a counted loop), a body, and a back jump to the front, just past
// which lies the loop's exit, the front's target.  A '+' loop is entered
// by a dummy failure jump over its front, straight into its body.  The
// loops nest: the body of one may hold others whole.
//
// One walk over the program finds each loop at its back jump, in the
// order of the back jumps, so that a loop comes after every loop in its
// body.  Each loop's body is then swept once, in that order: the sweep
// steps over a loop of the body in one step, with the facts its own sweep
// found, so every instruction is swept once at most and the table costs
// time linear in the program.  A sweep follows, in program order, the ways
// through the body that consume nothing, as the fastmap's walk does: only
// the instructions that consume text stop a way (but for a back
// reference, which may match the empty string, and an empty run); a loop
// of the body leads to its exit when its front may skip it (a star, or a
// counted loop with no pass required) or when its pass may consume
// nothing.  Where a sweep cannot tell -- a way out of the body, a jump
// backward that is no loop's, a way into the middle of an inner loop --
// the pass may consume nothing.
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

namespace {

// The instructions are marked in a scratch array by offset: first where
// instructions begin, then, during the sweep of loop K, with K's stamp
// where a way of the sweep reaches.
constexpr int INSTRUCTION = -1;
constexpr int FRONT_ENTERED_OVER = -2;  // an on-failure jump a dummy failure jump steps over

struct loop_walk {
  const regex_pattern *compiled;
  const unsigned char *program;
  long size;
  regex_loop_table *table;
  int *marks;                          // by offset, see above
  long last_read[REGEX_LIVE_GROUPS];   // where the last back reference to each group lies
  long group_start[REGEX_LIVE_GROUPS]; // where each group's start and end instructions lie
  long group_end[REGEX_LIVE_GROUPS];
  long room;                           // loops the table has room for
  bool untracked_reads;                // a back reference to a group past REGEX_LIVE_GROUPS
  bool keep_text;                      // a keep-text loop, whose point resumes where a way failed
};

bool loop_front_op(unsigned char op) {
  return op == OP_ON_FAILURE_JUMP || op == OP_ON_FAILURE_KEEP_TEXT || op == OP_SUCCEED_N;
}

bool add_loop(loop_walk &w, long front, long back, long exit) {
  regex_loop_table &t = *w.table;
  if (t.places[front].front || t.count >= REGEX_MOST_LOOPS) return true;  // not one this compiler makes
  if (t.count == w.room) {
    long room = w.room ? 2 * w.room : 8;
    void *grown = realloc(t.loops, static_cast<size_t>(room) * sizeof *t.loops);
    if (!grown) return false;
    t.loops = static_cast<regex_loop *>(grown);
    w.room = room;
  }
  regex_loop &loop = t.loops[t.count];
  loop = regex_loop{};
  loop.front = front;
  loop.back = back;
  loop.exit = exit;
  loop.parent = -1;
  if (w.marks[front] == FRONT_ENTERED_OVER) loop.flags |= REGEX_LOOP_ENTERED_OVER_FRONT;
  ++t.count;
  t.places[front].front = static_cast<unsigned short>(t.count);
  t.places[exit].exit = static_cast<unsigned short>(t.count);
  return true;
}

// Finds the loops at their back jumps, and the groups back references
// read; false when memory ran out.
bool find_loops(loop_walk &w) {
  const unsigned char *program = w.program;
  long before = -1;  // the instruction before AT
  for (long at = 0; at < w.size;) {
    regex_opcode op = regex_opcode_at(program, at);
    long next = at + regex_instruction_length(program, at, op);
    if (next > w.size) break;
    w.marks[at] = INSTRUCTION;
    if (op == OP_GROUP_START || op == OP_GROUP_END) {
      unsigned n = regex_group_number(program, at);
      if (n < REGEX_LIVE_GROUPS) (op == OP_GROUP_START ? w.group_start : w.group_end)[n] = at;
    } else if (op == OP_BACK_REFERENCE) {
      unsigned n = regex_group_number(program, at);
      w.table->read_groups.has[n] = true;
      if (n < REGEX_LIVE_GROUPS) w.last_read[n] = at;
      else w.untracked_reads = true;
    } else if (op == OP_ON_FAILURE_JUMP && before >= 0 && program[before] == OP_DUMMY_FAILURE_JUMP &&
               regex_jump_target(program, before) == next) {
      w.marks[at] = FRONT_ENTERED_OVER;
    } else if (op == OP_JUMP || op == OP_MAYBE_POP_JUMP || op == OP_POP_FAILURE_JUMP ||
               op == OP_JUMP_N) {
      long front = regex_jump_target(program, at);
      if (front >= 0 && front < at && w.marks[front] != 0 && loop_front_op(program[front]) &&
          regex_jump_target(program, front) == next) {
        w.keep_text = w.keep_text || program[front] == OP_ON_FAILURE_KEEP_TEXT;
        if (!add_loop(w, front, at, next)) return false;
      }
    }
    before = at;
    at = next;
  }
  return true;
}

// The loop whose instructions begin at AT, as a sweep of an outer body
// meets it: at its front, or at the dummy failure jump that steps over its
// front; -1 for none.
long loop_entered_at(const loop_walk &w, long at) {
  const regex_loop_table &t = *w.table;
  if (t.places[at].front) return t.places[at].front - 1;
  if (w.program[at] != OP_DUMMY_FAILURE_JUMP) return -1;
  long front = at + regex_fixed_length(OP_DUMMY_FAILURE_JUMP);
  if (front >= w.size || !t.places[front].front) return -1;
  long k = t.places[front].front - 1;
  return t.loops[k].flags & REGEX_LOOP_ENTERED_OVER_FRONT ? k : -1;
}

// One sweep over the body of a loop.
struct sweep {
  int stamp;
  long body;     // the body's first instruction
  long back;     // the back jump, where the body ends
  long at;       // the instruction whose ways are followed
  long pending;  // instructions reached that the sweep has not come to yet
  bool empty;    // a way reached the back jump, or the sweep cannot tell
};

// A way from the instruction at s.at reaches TO.
void reach(loop_walk &w, sweep &s, long to) {
  if (to == s.back || to <= s.at || to > s.back) {
    s.empty = true;
    return;
  }
  if (w.marks[to] != s.stamp) {
    w.marks[to] = s.stamp;
    ++s.pending;
  }
}

// Follows the ways from the instruction at s.at that consume nothing.
void follow(loop_walk &w, sweep &s) {
  const unsigned char *program = w.program;
  long at = s.at;
  regex_opcode op = regex_opcode_at(program, at);
  long next = at + regex_instruction_length(program, at, op);
  switch (op) {
#define REGEX_OPCODE REGEX_CONSUMING_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
      if (op == OP_BACK_REFERENCE || (op == OP_EXACT && regex_run_count(program, at) == 0))
        reach(w, s, next);
      return;
    case OP_SUCCEED:
      return;
    case OP_NO_OP:
#define REGEX_OPCODE REGEX_ZERO_WIDTH_TEST_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
    case OP_GROUP_START:
    case OP_GROUP_END:
    case OP_PUSH_DUMMY_FAILURE:
    case OP_SET_NUMBER:
      reach(w, s, next);
      return;
    case OP_SUCCEED_N:
      reach(w, s, next);
      if (regex_count(program, at) == 0) reach(w, s, regex_jump_target(program, at));
      return;
    case OP_ON_FAILURE_JUMP:
    case OP_ON_FAILURE_KEEP_TEXT:
    case OP_JUMP_N:
      reach(w, s, next);
      reach(w, s, regex_jump_target(program, at));
      return;
    case OP_JUMP:
    case OP_JUMP_PAST_ALTERNATIVE:
    case OP_POP_FAILURE_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_DUMMY_FAILURE_JUMP:
      reach(w, s, regex_jump_target(program, at));
      return;
  }
}

// What the instruction at AT, in the body of LOOP, adds to what an empty
// pass of the loop depends on: a zero-width test or a back reference may
// match the empty string at one place and not at another, and the start
// of a group that a back reference reads makes the way through the pass
// matter.
void note_instruction(const loop_walk &w, long at, regex_loop &loop, bool *place, bool *ways) {
  regex_opcode op = regex_opcode_at(w.program, at);
  *place = *place || regex_zero_width_test(op) || op == OP_BACK_REFERENCE;
  if (op == OP_GROUP_START)
    *ways = *ways || w.table->read_groups.has[regex_group_number(w.program, at)];
  if (op == OP_BACK_REFERENCE) {
    unsigned n = regex_group_number(w.program, at);
    if (n < REGEX_LIVE_GROUPS) loop.reads |= 1u << n;
  }
}

// The bytes (as the matcher compares them) that the instruction at AT can
// consume; false when unknown or when it consumes nothing.  With a
// translation, the word tests' bytes are not compared as translated.
bool first_bytes(const loop_walk &w, long at, byte_set *set) {
  bool untranslated;
  return regex_consumed_bytes(w.compiled, at, set, &untranslated) &&
         !(untranslated && w.compiled->translate);
}

// Whether leaving LOOP where a pass began can never lead to a longer match
// than going on: the program ends after the loop, or what follows the loop
// cannot match the byte the body's first instruction consumes there.
bool exit_cannot_follow(const loop_walk &w, const regex_loop &loop) {
  const unsigned char *program = w.program;
  long body = loop.front + regex_instruction_length(program, loop.front);
  while (body < w.size && program[body] == OP_GROUP_START)
    body += regex_fixed_length(OP_GROUP_START);
  byte_set body_bytes;
  if (body >= w.size || !first_bytes(w, body, &body_bytes)) return false;
  long next = loop.exit;
  while (next < w.size) {
    unsigned char op = program[next];
    if (op == OP_GROUP_START || op == OP_GROUP_END || op == OP_NO_OP) next += regex_fixed_length(op);
    else if (op == OP_DUMMY_FAILURE_JUMP && regex_jump_target(program, next) > next)
      next = regex_jump_target(program, next);
    else break;
  }
  if (next >= w.size || program[next] == OP_SUCCEED) return true;
  byte_set next_bytes{};
  if (program[next] == OP_LINE_END) {
    next_bytes.has[unsigned{'\n'}] = (w.compiled->flags & REGEX_NEWLINE_ANCHOR) != 0;
  } else if (!first_bytes(w, next, &next_bytes)) {
    return false;
  }
  return !byte_sets_meet(body_bytes, next_bytes);
}

// Sweeps the body of loop K, whose inner loops have been swept.
void sweep_body(loop_walk &w, long k) {
  regex_loop_table &t = *w.table;
  regex_loop &loop = t.loops[k];
  const unsigned char *program = w.program;
  long body = loop.front + regex_instruction_length(program, loop.front);
  sweep s{static_cast<int>(k) + 1, body, loop.back, body - 1, 0, false};
  reach(w, s, body);
  bool place = false;
  bool ways = false;
  bool tried = false;
  long at = body;
  while (at < loop.back) {
    s.at = at;
    long inner = loop_entered_at(w, at);
    if (inner >= 0 && inner != k) {
      regex_loop &in = t.loops[inner];
      in.parent = k;
      place = place || in.needs != regex_empty_pass::nothing;
      ways = ways || in.needs == regex_empty_pass::ways;
      loop.reads |= in.reads;
      tried = tried || (in.flags & REGEX_LOOP_TRIED);
      if (in.exit > loop.back) {  // not a loop inside this body
        s.empty = true;
        break;
      }
      if (w.marks[at] == s.stamp) {
        --s.pending;
        bool over_front = program[at] == OP_DUMMY_FAILURE_JUMP;
        bool skips = !over_front && (program[at] != OP_SUCCEED_N || regex_count(program, at) == 0);
        if (skips || (in.flags & REGEX_LOOP_MAY_PASS_EMPTY)) reach(w, s, in.exit);
      }
      at = in.exit;
      continue;
    }
    note_instruction(w, at, loop, &place, &ways);
    if (w.marks[at] == s.stamp) {
      --s.pending;
      follow(w, s);
    }
    at += regex_instruction_length(program, at);
  }
  // A way that reached an instruction the sweep never came to went into
  // an inner loop's middle.
  if (s.empty || s.pending > 0) loop.flags |= REGEX_LOOP_MAY_PASS_EMPTY;
  bool counted = program[loop.front] == OP_SUCCEED_N;
  bool keep_text = program[loop.front] == OP_ON_FAILURE_KEEP_TEXT;
  if (!keep_text && (counted || (loop.flags & REGEX_LOOP_MAY_PASS_EMPTY)))
    loop.flags |= REGEX_LOOP_MARKS_PASSES;
  loop.needs = ways ? regex_empty_pass::ways : place ? regex_empty_pass::place : regex_empty_pass::nothing;
  if (exit_cannot_follow(w, loop)) loop.flags |= REGEX_LOOP_EXIT_CANNOT_FOLLOW;
  if (tried || (loop.flags & REGEX_LOOP_MAY_PASS_EMPTY)) loop.flags |= REGEX_LOOP_TRIED;
}

// The groups that are open at AT: their start instruction lies before it
// and their end instruction at it or after it.
unsigned open_at(const loop_walk &w, long at) {
  unsigned groups = 0;
  for (unsigned n = 0; n < REGEX_LIVE_GROUPS; ++n)
    if (w.group_start[n] >= 0 && w.group_start[n] < at && at <= w.group_end[n]) groups |= 1u << n;
  return groups;
}

// The groups that back references at AT or after it read.
unsigned read_after(const loop_walk &w, long at) {
  unsigned groups = 0;
  for (unsigned n = 0; n < REGEX_LIVE_GROUPS; ++n)
    if (w.last_read[n] >= at) groups |= 1u << n;
  return groups;
}

// From the outermost loops in: the registers a back reference may still
// read at a loop's front and at its exit (one after it, or one in the body
// of a loop around it, which may go round), the groups open there, and how
// deep the loops nest.
// The matcher notes no states when a loop that is a keep-text one, or a
// back reference to a group it does not follow, could make them differ in
// what it does not note.
void finish_table(loop_walk &w) {
  regex_loop_table &t = *w.table;
  for (long k = t.count - 1; k >= 0; --k) {
    regex_loop &loop = t.loops[k];
    const regex_loop *parent = loop.parent >= 0 ? &t.loops[loop.parent] : nullptr;
    loop.depth = parent ? parent->depth + 1 : 0;
    loop.outer_reads = parent ? parent->outer_reads : loop.reads;
    loop.live_at_front = read_after(w, loop.front) | loop.outer_reads;
    loop.live_at_exit = read_after(w, loop.exit) | (parent ? parent->outer_reads : 0);
    loop.open_at_front = open_at(w, loop.front);
    loop.open_at_exit = open_at(w, loop.exit);
    if (loop.depth > t.deepest) t.deepest = loop.depth;
    if (w.keep_text || w.untracked_reads) loop.flags &= static_cast<unsigned char>(~REGEX_LOOP_TRIED);
  }
}

}  // namespace

bool regex_find_loops(regex_pattern *compiled) {
  if (compiled->loops) return true;
  regex_loop_table *table = static_cast<regex_loop_table *>(calloc(1, sizeof *table));
  if (!table) return false;
  compiled->loops = table;
  loop_walk w{};
  w.compiled = compiled;
  w.program = compiled->program;
  w.size = static_cast<long>(compiled->used);
  w.table = table;
  for (long &at : w.last_read) at = -1;
  for (long &at : w.group_start) at = -1;
  for (long &at : w.group_end) at = -1;
  size_t places = static_cast<size_t>(w.size) + 1;
  table->places = static_cast<regex_loop_place *>(calloc(places, sizeof *table->places));
  w.marks = static_cast<int *>(calloc(places, sizeof *w.marks));
  bool ok = table->places && w.marks && find_loops(w);
  if (ok) {
    for (long k = 0; k < table->count; ++k) sweep_body(w, k);
    finish_table(w);
  }
  free(w.marks);
  if (!ok) regex_free_loops(compiled);
  return ok;
}

void regex_free_loops(regex_pattern *compiled) {
  regex_loop_table *table = compiled->loops;
  if (!table) return;
  free(table->loops);
  free(table->places);
  free(table);
  compiled->loops = nullptr;
}
