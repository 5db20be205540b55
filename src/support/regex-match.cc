// Regular-expression matcher: a backtracking interpreter of the compiled
// program, the search over start positions and register reporting.
//
// The matcher walks the program with a text position.  Alternatives and
// loops push failure points (a program position, a text position and the
// state of every group changed so far) on a stack; a failing instruction
// returns to the latest point.  Counters of counted loops, and where the
// current pass of a loop began, live in cells beside the program; every
// change to a cell is recorded on the same stack so that backtracking
// undoes it.  Reaching the program's end before the text's end records the
// match as the best so far and backtracks for a longer one (POSIX
// leftmost-longest); when no failure point is left the best match is
// reported.
//
// Loops cannot spin without consuming text.  The front of a counted loop,
// and of another loop whose pass may consume nothing, marks where each
// pass begins and whether the loop's minimum still requires it; whether a
// pass may consume nothing is found by a walk over the loop's body in the
// program.  Any other loop marks nothing: its every pass consumes text,
// and takes no room on the stack but for its failure points.  A pass that
// consumed nothing and that the loop could do without ends the loop, at
// the back jump or, when a group forms the loop's whole body, at the
// group's end (keeping the registers of the pass before it, when there
// was one).  An empty pass that the minimum requires meets the minimum,
// since the passes still owed could be empty there too.  The loop then
// ends when its body could match the empty string anywhere alike, or when
// no pass is owed after this one and no back reference reads a group of
// the body; otherwise it goes round owing nothing, so that a later pass
// may still consume what the empty one made room for.  A loop whose exit
// cannot match the byte its body just consumed drops its failure point at
// the back jump, so loops such as 'a*b' run in constant stack.  Whether a
// loop marks its passes, and whether its exit can follow, depend on the
// program alone, so the matcher keeps each answer for the latest loop that
// asked.  The stack holds at most regex_max_failures * 19 items; beyond
// that the attempt reports -2.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

int regex_max_failures = 4000;

namespace {

constexpr int NO_MATCH = -1;
constexpr int INTERNAL_FAILURE = -2;

// Kinds of stack entries, stored in an entry's topmost item.
enum : int {
  ENTRY_POINT = 1,    // [groups...] saved-count text program kind
  ENTRY_DEAD = 2,     // a failure point that must be skipped, same layout
  ENTRY_DUMMY = 3,    // kind
  ENTRY_CELL = 4,     // slot old-value kind
};
constexpr long GROUP_ITEMS = 6;
constexpr long POINT_HEADER = 4;
constexpr long INITIAL_STACK = 256;
constexpr int KEEP_TEXT = -1;
constexpr int UNSET = -1;
constexpr int GROUP_REPEATED = 1;  // the group was entered by a loop's back jump

struct group_state {
  int start;
  int end;
  int previous_start;  // the values before the latest group start
  int previous_end;
  int flags;
  int mark;  // stack size when the group started: its loop's point ends there
};

// What an empty pass of a loop depends on.
enum class empty_pass : unsigned char {
  nothing,  // its empty match could be had anywhere alike
  place,    // its body holds a zero-width test or a back reference, which
            // may match the empty string at one place and not at another
  ways,     // and a back reference reads a group of its body, which holds
            // what the way through the pass recorded
};

struct matcher {
  regex_pattern *compiled;
  const unsigned char *program;
  long size;
  const unsigned char *text1;
  const unsigned char *text2;
  int length1;
  int total;  // length of both pieces
  int end;    // matching stops here
  const unsigned char *translate;
  const unsigned char *words;
  bool newline_anchor;

  group_state *groups;  // 1..group_limit
  unsigned group_limit;
  unsigned touched;     // groups above this are unset

  int *stack;
  long top;
  long room;
  int *cells;        // by program offset: counters at the count fields of
                     // succeed-n and jump-n, pass starts at the offset
                     // fields of succeed-n
  int *best;         // start and end of each group in the best match so far
  int best_end;
  bool have_best;
  // The loop front whose exit exit_cannot_follow last tested (-1 for
  // none), and its answer: that depends on the program alone, and a loop
  // asks at every pass.
  long tested_front;
  bool tested_exit_cannot_follow;
  // The same for the loop front whose empty passes empty_pass_needs last
  // looked at, and for the front that marks_passes last looked at.
  long asked_front;
  empty_pass asked_answer;
  long marking_front;
  bool marking_answer;
  byte_set read_groups;  // see read_groups()
  bool read_groups_found;
  unsigned char *reached;  // marks of the walk in pass_may_be_empty(), by
                           // offset from a loop body's start
};

// The matcher's state between two instructions: running at an instruction
// and a text position, having failed at a text position (to return to the
// latest failure point), having matched (up to the position), or out of
// memory.
//
// The fields are laid out in 24 bytes on purpose: clang returns such a
// record through memory that the optimiser then keeps in registers, while
// one of 16 bytes travels as two packed integers and the matcher's loop
// ran a third more instructions.
enum class state_kind : unsigned char { running, failed, matched, out_of_memory };

// How a running state's instruction was reached: at a loop's front, by the
// loop's back jump; or, at the first instruction of a loop's body, through
// the front in a pass after the first, so that a group started there
// begins a repeated pass.  A front that is reached otherwise, as the first
// instruction of an outer loop's body, begins its own loop's first pass.
enum class arrival : unsigned char { step, back_jump, next_pass };

struct state {
  state_kind kind;
  int pos;
  long pc;
  arrival by;
};

state running(long pc, int pos, arrival by = arrival::step) { return {state_kind::running, pos, pc, by}; }
state failed(int pos) { return {state_kind::failed, pos, 0, arrival::step}; }
state out_of_memory() { return {state_kind::out_of_memory, 0, 0, arrival::step}; }
state matched(int pos) { return {state_kind::matched, pos, 0, arrival::step}; }

// Where a loop's front at AT sends the pass it begins.
state through_front(state at, long next) {
  return running(next, at.pos, at.by == arrival::back_jump ? arrival::next_pass : arrival::step);
}

unsigned char text_at(const matcher &m, int pos) {
  return pos < m.length1 ? m.text1[pos] : m.text2[pos - m.length1];
}

unsigned char translated(const matcher &m, unsigned char byte) {
  return m.translate ? m.translate[byte] : byte;
}

bool has_syntax(const matcher &m, unsigned long bit) { return (m.compiled->syntax & bit) != 0; }

// The position past the instruction at PC, whose opcode is OP.  Where the
// caller knows the opcode it names it as a constant, so that the step is a
// constant too: the next instruction's position then waits for no load
// from the program or the shape table (but for a run's count).
long past(const matcher &m, long pc, unsigned char op) {
  return pc + regex_instruction_length(m.program, pc, op);
}

// The failure stack.

bool make_room(matcher &m, long items) {
  if (m.top + items <= m.room) return true;
  long limit = static_cast<long>(regex_max_failures) * REGEX_ITEMS_PER_FAILURE;
  if (m.top + items > limit) return false;
  long room = m.room ? m.room : INITIAL_STACK;
  while (room < m.top + items) room *= 2;
  if (room > limit) room = limit;
  void *grown = realloc(m.stack, static_cast<size_t>(room) * sizeof *m.stack);
  if (!grown) return false;
  m.stack = static_cast<int *>(grown);
  m.room = room;
  return true;
}

bool push_point(matcher &m, long target, int text) {
  if (!make_room(m, POINT_HEADER + GROUP_ITEMS * m.touched)) return false;
  int *s = m.stack + m.top;
  for (unsigned n = 1; n <= m.touched; ++n) {
    const group_state &g = m.groups[n];
    *s++ = g.start;
    *s++ = g.end;
    *s++ = g.previous_start;
    *s++ = g.previous_end;
    *s++ = g.flags;
    *s++ = g.mark;
  }
  *s++ = static_cast<int>(m.touched);
  *s++ = text;
  *s++ = static_cast<int>(target);
  *s++ = ENTRY_POINT;
  m.top = s - m.stack;
  return true;
}

bool push_dummy(matcher &m) {
  if (!make_room(m, 1)) return false;
  m.stack[m.top++] = ENTRY_DUMMY;
  return true;
}

long point_items(const matcher &m, long past) {
  return POINT_HEADER + GROUP_ITEMS * m.stack[past - 4];
}

// Fields of the failure point whose topmost item is at PAST - 1.
int point_text(const matcher &m, long past) { return m.stack[past - 3]; }
long point_target(const matcher &m, long past) { return m.stack[past - 2]; }

// The end of the topmost entry that is not a cell record, or 0.
long topmost_point(const matcher &m) {
  long t = m.top;
  while (t > 0 && m.stack[t - 1] == ENTRY_CELL) t -= 3;
  return t;
}

// Whether the entry ending at PAST (at most the top) is a failure point
// to TARGET.
bool is_point_for(const matcher &m, long past, long target) {
  return past > 0 && m.stack[past - 1] == ENTRY_POINT && point_target(m, past) == target;
}

bool top_is_point_for(const matcher &m, long target) { return is_point_for(m, m.top, target); }

// Removes the failure point ending at PAST without returning to it.
void discard_point(matcher &m, long past) {
  if (past == m.top) m.top -= point_items(m, past);
  else m.stack[past - 1] = ENTRY_DEAD;
}

void unset_group(group_state &g) { g = group_state{UNSET, UNSET, UNSET, UNSET, 0, 0}; }

void touch(matcher &m, unsigned n) {
  if (n > m.touched) m.touched = n;
}

// Returns to the latest failure point after a failure at text position
// POS: running there, at the point's text position or, for a point that
// keeps the text, at POS; failed when no point is left.
state backtrack(matcher &m, int pos) {
  while (m.top > 0) {
    int kind = m.stack[m.top - 1];
    if (kind == ENTRY_CELL) {
      m.cells[m.stack[m.top - 3]] = m.stack[m.top - 2];
      m.top -= 3;
      continue;
    }
    if (kind == ENTRY_DUMMY) {
      m.top -= 1;
      continue;
    }
    long past = m.top;
    unsigned saved = static_cast<unsigned>(m.stack[past - 4]);
    m.top -= point_items(m, past);
    if (kind == ENTRY_DEAD) continue;
    const int *s = m.stack + m.top;
    for (unsigned n = 1; n <= saved; ++n, s += GROUP_ITEMS)
      m.groups[n] = group_state{s[0], s[1], s[2], s[3], s[4], s[5]};
    for (unsigned n = saved + 1; n <= m.touched; ++n) unset_group(m.groups[n]);
    m.touched = saved;
    int text = point_text(m, past);
    return running(point_target(m, past), text == KEEP_TEXT ? pos : text);
  }
  return failed(pos);
}

// Cells of bounded repetitions.

bool ensure_cells(matcher &m) {
  if (m.cells) return true;
  m.cells = static_cast<int *>(malloc(static_cast<size_t>(m.size) * sizeof *m.cells));
  if (!m.cells) return false;
  for (long i = 0; i < m.size; ++i) {
    bool whole = i + REGEX_WIDE_FIELD <= m.size;
    m.cells[i] = whole ? static_cast<int>(regex_read_count(m.program + i)) : 0;
  }
  return true;
}

long cell_slot(const matcher &m, long slot) {
  if (slot < 0 || slot + REGEX_WIDE_FIELD > m.size) abort();  // not a program this compiler makes
  return slot;
}

// The cell where the latest pass of the counted loop whose front (a
// succeed-n) is at FRONT began: the front's offset field, which holds no
// counter.
long pass_start_slot(const matcher &m, long front) { return cell_slot(m, front + REGEX_AT_OFFSET); }

// The cell where a pass of that loop which its minimum requires notes the
// place from which an empty way through it went round the loop (-1 for
// none yet): the offset field's second byte, which holds no counter either.
long round_slot(const matcher &m, long front) {
  return cell_slot(m, front + REGEX_AT_OFFSET + REGEX_BYTE_FIELD);
}

// Sets a cell, recording its value for backtracking to restore.  No
// record is needed when the value stays, nor when the latest entry records
// the same cell: no failure point lies between, so nothing could return to
// the value in between.  A loop whose failure point the back jump drops
// thus records its pass cell once, not at every pass.
bool set_cell(matcher &m, long slot, int value) {
  if (m.cells[slot] == value) return true;
  bool recorded = m.top > 0 && m.stack[m.top - 1] == ENTRY_CELL && m.stack[m.top - 3] == slot;
  if (m.top > 0 && !recorded) {
    if (!make_room(m, 3)) return false;
    m.stack[m.top++] = static_cast<int>(slot);
    m.stack[m.top++] = m.cells[slot];
    m.stack[m.top++] = ENTRY_CELL;
  }
  m.cells[slot] = value;
  return true;
}

// Loop structure.

// A loop's front is the instruction its back jump returns to, and the
// loop's exit comes just after that jump: the target of the front, which
// is a succeed-n for a counted loop and an on-failure jump for another
// (the on-failure jump of an alternative or of an optional expression has
// no such jump).  A loop's front marks in a cell where each pass began,
// when the loop is counted or its pass may be empty; a keep-text front
// marks nothing, and its body, a lone '.', never passes empty anyway.

// The exit of the loop whose front is at FRONT and whose back jump to it
// is at BACK, or -1 when FRONT holds no such loop front.
long loop_exit_after(const matcher &m, long front, long back) {
  unsigned char op = m.program[front];
  if (op != OP_ON_FAILURE_JUMP && op != OP_SUCCEED_N) return -1;
  long exit = regex_jump_target(m.program, front);
  return exit == past(m, back, m.program[back]) ? exit : -1;
}

// The exit of the loop whose front is at FRONT, or -1 when the instruction
// there is no loop front: a succeed-n, or an on-failure jump whose target
// follows a jump back to it.
long loop_exit(const matcher &m, long front) {
  unsigned char op = m.program[front];
  if (op != OP_ON_FAILURE_JUMP && op != OP_SUCCEED_N) return -1;
  long exit = regex_jump_target(m.program, front);
  if (op == OP_SUCCEED_N) return exit;
  long back = exit - regex_shape_length(REGEX_SHAPE_OFFSET);
  if (back <= front || exit > m.size) return -1;
  unsigned char back_op = m.program[back];
  bool jumps = back_op == OP_JUMP || back_op == OP_MAYBE_POP_JUMP || back_op == OP_POP_FAILURE_JUMP;
  return jumps && regex_jump_target(m.program, back) == front ? exit : -1;
}

// Whether a pass of a loop may consume nothing: a walk over the loop's
// body, in program order, from its first instruction to the back jump,
// marking each instruction that a pass can reach without consuming text.
// Only the instructions that consume text (as the opcode table says) stop
// a way, but for a back reference, which may match the empty string, and
// an empty run.  A jump back within the body goes round an inner loop and
// leads where that loop's front leads, its exit included: for a counted
// loop, whose exit the front otherwise leads to only when no pass is
// required, since the pass that led back could be made again.  The front
// of a '+' loop lies between its dummy failure jump and its body, so the
// walk passes it unmarked and marks it when a jump leads back to it.
// Where the walk cannot tell, the pass may consume nothing: a way out of
// the body, or a front gone round again that leads back to an instruction
// the walk has passed unmarked or to a counted loop's front.  The walk
// ends past the furthest instruction marked, and clears the marks only up
// to there.
struct pass_walk {
  const unsigned char *program;
  unsigned char *reached;  // by offset from the body's start
  long body;               // the body's first instruction
  long back;               // the back jump, where the body ends
  long furthest;           // the furthest instruction marked
  long at;                 // the instruction whose ways are followed
  bool round;              // they are the ways of a front gone round again
  bool empty;              // a way reached the back jump
};

void follow(pass_walk &w, long at);

// A way from the instruction at w.at reaches TO.
void reach(pass_walk &w, long to) {
  if (to < w.body || to >= w.back) {
    w.empty = true;
    return;
  }
  if (to > w.furthest) {
    memset(w.reached + (w.furthest + 1 - w.body), 0, static_cast<size_t>(to - w.furthest - 1));
    w.furthest = to;
  }
  unsigned char &reached = w.reached[to - w.body];
  if (to > w.at) {
    reached = 1;
  } else if (w.round) {
    w.empty = w.empty || !reached || w.program[to] == OP_SUCCEED_N;
  } else {
    reached = 1;
    w.round = true;
    follow(w, to);
    w.round = false;
  }
}

// Follows the ways from the instruction at AT that consume nothing.
void follow(pass_walk &w, long at) {
  const unsigned char *program = w.program;
  regex_opcode op = regex_opcode_at(program, at);
  long next = at + regex_instruction_length(program, at, op);
  switch (op) {
#define REGEX_OPCODE REGEX_CONSUMING_CASE
#include "support/regex-opcodes.def"
#undef REGEX_OPCODE
      if (op == OP_BACK_REFERENCE || (op == OP_EXACT && regex_run_count(program, at) == 0))
        reach(w, next);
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
      reach(w, next);
      return;
    case OP_SUCCEED_N:
      reach(w, next);
      if (w.round || regex_count(program, at) == 0) reach(w, regex_jump_target(program, at));
      return;
    case OP_ON_FAILURE_JUMP:
    case OP_ON_FAILURE_KEEP_TEXT:
    case OP_JUMP_N:
      reach(w, next);
      reach(w, regex_jump_target(program, at));
      return;
    case OP_JUMP:
    case OP_JUMP_PAST_ALTERNATIVE:
    case OP_POP_FAILURE_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_DUMMY_FAILURE_JUMP:
      reach(w, regex_jump_target(program, at));
      return;
  }
}

// Whether a pass of the loop whose front is at FRONT and whose back jump is
// at BACK may consume nothing; so it may when memory runs out.
bool pass_may_be_empty(matcher &m, long front, long back) {
  if (!m.reached) m.reached = static_cast<unsigned char *>(malloc(static_cast<size_t>(m.size)));
  if (!m.reached) return true;
  long body = past(m, front, m.program[front]);
  pass_walk w{m.program, m.reached, body, back, body, body, false, body >= back};
  w.reached[0] = 1;
  for (; w.at <= w.furthest && !w.empty; w.at = past(m, w.at, m.program[w.at]))
    if (w.reached[w.at - w.body]) follow(w, w.at);
  return w.empty;
}

// What the pass cell of a loop holds for a pass that began at POS: POS
// itself for a pass the loop may do without, and this for one that its
// minimum still requires.
int owed_pass(int pos) { return -1 - pos; }

// Whether FRONT holds the front of a loop whose passes it marks: a counted
// loop, which records its counters at every pass anyway, or one whose pass
// may consume nothing.  The answer depends on the program alone, and the
// matcher keeps it for the latest loop front that asked; the front of an
// alternative, asked between two passes of a loop over it, keeps none.  A
// loop asks at every pass, so the kept answer is read inline and a new one
// found out of line.
__attribute__((noinline)) bool find_marks_passes(matcher &m, long front, long exit) {
  m.marking_front = front;
  m.marking_answer = m.program[front] == OP_SUCCEED_N ||
                     pass_may_be_empty(m, front, exit - regex_shape_length(REGEX_SHAPE_OFFSET));
  return m.marking_answer;
}

bool marks_passes(matcher &m, long front) {
  if (m.marking_front == front) return m.marking_answer;
  long exit = loop_exit(m, front);
  return exit >= 0 && find_marks_passes(m, front, exit);
}

// Records that a pass of the loop whose front is at FRONT begins at POS.
bool mark_pass(matcher &m, long front, int pos, bool owed) {
  if (!ensure_cells(m)) return false;
  if (owed && !set_cell(m, round_slot(m, front), -1)) return false;
  return set_cell(m, pass_start_slot(m, front), owed ? owed_pass(pos) : pos);
}

// The groups whose registers some back reference reads; found on first
// need.
const byte_set &read_groups(matcher &m) {
  if (!m.read_groups_found) {
    for (long at = 0; at < m.size; at = past(m, at, m.program[at]))
      if (regex_opcode_at(m.program, at) == OP_BACK_REFERENCE)
        m.read_groups.has[regex_group_number(m.program, at)] = true;
    m.read_groups_found = true;
  }
  return m.read_groups;
}

// What an empty pass of the loop whose front is at FRONT and whose back
// jump is at BACK depends on.  The answer depends on the program alone,
// and the matcher keeps it for the latest loop that asked.
empty_pass empty_pass_needs(matcher &m, long front, long back) {
  if (m.asked_front == front) return m.asked_answer;
  const byte_set &read = read_groups(m);
  bool place = false;
  bool ways = false;
  for (long at = past(m, front, m.program[front]); at < back; at = past(m, at, m.program[at])) {
    regex_opcode op = regex_opcode_at(m.program, at);
    place = place || regex_zero_width_test(op) || op == OP_BACK_REFERENCE;
    ways = ways || (op == OP_GROUP_START && read.has[regex_group_number(m.program, at)]);
  }
  m.asked_front = front;
  m.asked_answer = ways ? empty_pass::ways : place ? empty_pass::place : empty_pass::nothing;
  return m.asked_answer;
}

// When the entry ending at PAST is the failure point that a loop's front
// pushed for a pass that began at POS, to the loop's EXIT, and the pass
// consumed nothing: drops the point if it holds the registers that back
// references read as they stand, since returning to it could then only
// lead where leaving the loop now leads.
void drop_own_point(matcher &m, long past, long exit, int pos) {
  if (past > m.top || !is_point_for(m, past, exit) || point_text(m, past) != pos) return;
  const byte_set &read = read_groups(m);
  unsigned saved = static_cast<unsigned>(m.stack[past - 4]);
  const int *s = m.stack + past - point_items(m, past);
  unsigned last = saved > m.touched ? saved : m.touched;
  for (unsigned n = 1; n <= last; ++n) {
    if (!read.has[n]) continue;
    const int *at = s + GROUP_ITEMS * (n - 1);
    int start = n <= saved ? at[0] : UNSET;
    int end = n <= saved ? at[1] : UNSET;
    if (m.groups[n].start != start || m.groups[n].end != end) return;
  }
  discard_point(m, past);
}

// At the back jump at BACK to FRONT, the front of a loop with the exit
// EXIT, whose pass ends at NEXT.pos; NEXT goes round the loop.  A pass
// that consumed nothing and that the loop could do without ends the loop:
// its failure point, the latest one unless the pass left some of its own,
// may be dropped.  An empty pass that the loop's minimum required meets
// that minimum, since the passes still owed could all be empty here too.
// When the body's empty match could be had anywhere alike, they could as
// well be made after any later pass, and when none is owed after this one,
// a later pass that consumes could stand in its stead: either way the loop
// ends here.  Otherwise a later pass may need this place for the passes
// still owed, so a counted loop owes none any more and the loop goes round
// for the passes it may still make.  Another empty way through the same
// pass, found by backtracking into it, then leads to the same place with
// the same counts; unless a back reference reads what the way recorded,
// all that could follow has been tried, and it fails.  The state to go on
// in.
state end_pass(matcher &m, long back, long front, long exit, state next) {
  if (!m.cells) return next;
  int mark = m.cells[pass_start_slot(m, front)];
  if (mark == owed_pass(next.pos)) {
    empty_pass needs = empty_pass_needs(m, front, back);
    bool counted = m.program[front] == OP_SUCCEED_N;
    long count = counted ? cell_slot(m, regex_count_field(front)) : -1;
    bool last_owed = !counted || m.cells[count] == 0;
    if (needs == empty_pass::nothing || (needs == empty_pass::place && last_owed))
      return running(exit, next.pos);
    if (needs == empty_pass::place) {
      // Not recorded: backtracking into the pass keeps the note, and
      // backtracking out of it undoes the pass's start, which cleared it.
      int &round = m.cells[round_slot(m, front)];
      if (round == next.pos) return failed(next.pos);
      round = next.pos;
    }
    if (counted && !set_cell(m, count, 0)) return out_of_memory();
    return next;
  }
  if (mark != next.pos) return next;
  drop_own_point(m, topmost_point(m), exit, next.pos);
  return running(exit, next.pos);
}

// If the group N whose end instruction precedes AT forms the whole body of
// a loop whose back jump is at AT, the loop's front; else -1.
long group_loop_front(const matcher &m, long at, unsigned n) {
  unsigned char op = m.program[at];
  if (op != OP_JUMP && op != OP_POP_FAILURE_JUMP && op != OP_MAYBE_POP_JUMP && op != OP_JUMP_N)
    return -1;
  long front = regex_jump_target(m.program, at);
  if (front >= at || loop_exit_after(m, front, at) < 0) return -1;
  long body = past(m, front, m.program[front]);
  if (body >= m.size || m.program[body] != OP_GROUP_START) return -1;
  return regex_group_number(m.program, body) == n ? front : -1;
}

// The bytes (as the matcher compares them) that the instruction at AT can
// consume; false when unknown or when it consumes nothing.  With a
// translation, the word tests' bytes are not compared as translated.
bool first_bytes(const matcher &m, long at, byte_set *set) {
  bool untranslated;
  return regex_consumed_bytes(m.compiled, at, set, &untranslated) && !(untranslated && m.translate);
}

// Whether leaving the loop at FRONT where its latest iteration began can
// never lead to a longer match: the program ends after the loop, or what
// follows the loop cannot match the byte the body's first instruction
// consumed there.
bool exit_cannot_follow(const matcher &m, long front, long exit) {
  long body = past(m, front, m.program[front]);
  while (body < m.size && m.program[body] == OP_GROUP_START) body = past(m, body, OP_GROUP_START);
  byte_set body_bytes;
  if (body >= m.size || !first_bytes(m, body, &body_bytes)) return false;
  long next = exit;
  while (next < m.size) {
    unsigned char op = m.program[next];
    if (op == OP_GROUP_START || op == OP_GROUP_END || op == OP_NO_OP) next = past(m, next, op);
    else if (op == OP_DUMMY_FAILURE_JUMP && regex_jump_target(m.program, next) > next)
      next = regex_jump_target(m.program, next);
    else break;
  }
  if (next >= m.size || m.program[next] == OP_SUCCEED) return true;
  byte_set next_bytes{};
  if (m.program[next] == OP_LINE_END) {
    next_bytes.has[unsigned{'\n'}] = m.newline_anchor;
  } else if (!first_bytes(m, next, &next_bytes)) {
    return false;
  }
  return !byte_sets_meet(body_bytes, next_bytes);
}

// Zero-width tests.

bool word_before(const matcher &m, int pos) { return pos > 0 && m.words[text_at(m, pos - 1)]; }
bool word_after(const matcher &m, int pos) { return pos < m.end && m.words[text_at(m, pos)]; }

bool at_line_start(const matcher &m, int pos) {
  if (pos == 0) return !(m.compiled->flags & REGEX_NOT_BOL);
  return m.newline_anchor && text_at(m, pos - 1) == '\n';
}

bool at_line_end(const matcher &m, int pos) {
  if (pos == m.end) return !(m.compiled->flags & REGEX_NOT_EOL);
  return m.newline_anchor && text_at(m, pos) == '\n';
}

// Consuming tests: the text position after what the instruction at PC
// consumes at POS, or NO_MATCH.

int match_exact(const matcher &m, long pc, int pos) {
  unsigned count = regex_run_count(m.program, pc);
  const unsigned char *bytes = regex_run(m.program, pc);
  if (pos + static_cast<int>(count) > m.end) return NO_MATCH;
  for (unsigned i = 0; i < count; ++i)
    if (translated(m, text_at(m, pos + static_cast<int>(i))) != bytes[i]) return NO_MATCH;
  return pos + static_cast<int>(count);
}

// The byte at POS, when there is one, as it stands in *RAW.
bool byte_at(const matcher &m, int pos, unsigned char *raw) {
  if (pos >= m.end) return false;
  *raw = text_at(m, pos);
  return true;
}

// '.' at POS.
int match_any(const matcher &m, int pos) {
  unsigned char raw;
  if (!byte_at(m, pos, &raw)) return NO_MATCH;
  unsigned char byte = translated(m, raw);
  bool ok = !(byte == '\n' && !has_syntax(m, REGEX_DOT_MATCHES_NEWLINE)) &&
            !(byte == 0 && has_syntax(m, REGEX_DOT_NOT_NUL));
  return ok ? pos + 1 : NO_MATCH;
}

// A word character at POS (WORD), or any other byte.
int match_word(const matcher &m, int pos, bool word) {
  unsigned char raw;
  if (!byte_at(m, pos, &raw)) return NO_MATCH;
  return (m.words[raw] != 0) == word ? pos + 1 : NO_MATCH;
}

// A byte at POS that the list instruction at PC holds (HOLDS), or one it
// does not.
int match_list(const matcher &m, long pc, int pos, bool holds) {
  unsigned char raw;
  if (!byte_at(m, pos, &raw)) return NO_MATCH;
  return regex_list_holds(m.program, pc, translated(m, raw)) == holds ? pos + 1 : NO_MATCH;
}

int match_back_reference(const matcher &m, unsigned n, int pos) {
  if (n == 0 || n > m.group_limit) return NO_MATCH;
  const group_state &g = m.groups[n];
  if (g.start < 0 || g.end < g.start) return NO_MATCH;
  int length = g.end - g.start;
  if (pos + length > m.end) return NO_MATCH;
  for (int i = 0; i < length; ++i)
    if (translated(m, text_at(m, g.start + i)) != translated(m, text_at(m, pos + i)))
      return NO_MATCH;
  return pos + length;
}

void save_best(matcher &m, int pos) {
  for (unsigned n = 1; n <= m.group_limit; ++n) {
    m.best[2 * n] = m.groups[n].start;
    m.best[2 * n + 1] = m.groups[n].end;
  }
  m.best_end = pos;
  m.have_best = true;
}

int restore_best(matcher &m) {
  for (unsigned n = 1; n <= m.group_limit; ++n) {
    m.groups[n].start = m.best[2 * n];
    m.groups[n].end = m.best[2 * n + 1];
  }
  return m.best_end;
}

void reset_attempt(matcher &m) {
  for (unsigned n = 1; n <= m.touched; ++n) unset_group(m.groups[n]);
  m.touched = 0;
  m.top = 0;
  m.have_best = false;
}

// The interpreter: each instruction is a function from the running state
// before it to the state after it; run() is the loop that applies them,
// backtracking after a failure.

// The program's end: the attempt ends when the text is used up or no
// failure point is left to try a longer match (the best one so far wins);
// otherwise this match is kept when it is the longest so far and the
// matcher backtracks.
state reach_end(matcher &m, int pos) {
  if (pos == m.end || m.top == 0) return matched(m.have_best && m.best_end >= pos ? restore_best(m) : pos);
  if (!m.have_best || pos > m.best_end) save_best(m, pos);
  return failed(pos);
}

// After a consuming test OP at AT that ended at END (or NO_MATCH): on past
// it, or a failure.
state consumed(const matcher &m, state at, unsigned char op, int end) {
  return end >= 0 ? running(past(m, at.pc, op), end) : failed(at.pos);
}

// After a zero-width test OP at AT: on past it, or a failure.
state tested(const matcher &m, state at, unsigned char op, bool holds) {
  return holds ? running(past(m, at.pc, op), at.pos) : failed(at.pos);
}

state start_group(matcher &m, state at) {
  unsigned n = regex_group_number(m.program, at.pc);
  if (n >= 1 && n <= m.group_limit) {
    touch(m, n);
    group_state &g = m.groups[n];
    g.previous_start = g.start;
    g.previous_end = g.end;
    g.start = at.pos;
    g.flags = at.by == arrival::next_pass ? GROUP_REPEATED : 0;
    g.mark = static_cast<int>(m.top);
  }
  return running(past(m, at.pc, OP_GROUP_START), at.pos);
}

// The end of a group; when the group is a loop's whole body and matched
// the empty string in a pass the loop could do without, the loop is left.
state end_group(matcher &m, state at) {
  unsigned n = regex_group_number(m.program, at.pc);
  long next = past(m, at.pc, OP_GROUP_END);
  if (n < 1 || n > m.group_limit) return running(next, at.pos);
  touch(m, n);
  group_state &g = m.groups[n];
  g.end = at.pos;
  long front = g.start == at.pos && next < m.size ? group_loop_front(m, next, n) : -1;
  if (front < 0 || !m.cells || !marks_passes(m, front) ||
      m.cells[pass_start_slot(m, front)] != at.pos)
    return running(next, at.pos);
  long exit = loop_exit_after(m, front, next);
  // An empty repeated pass keeps the registers of the pass before it.
  if (g.flags & GROUP_REPEATED) {
    g.start = g.previous_start;
    g.end = g.previous_end;
  }
  // The pass's own failure point was pushed just before the group started.
  drop_own_point(m, g.mark, exit, at.pos);
  return running(exit, at.pos);
}

// At a maybe-pop jump back to FRONT, the front of a loop with the exit
// EXIT: drops the loop's failure point when leaving the loop here could
// not lead to a longer match.
void drop_needless_exit_point(matcher &m, long front, long exit) {
  if (!top_is_point_for(m, exit)) return;
  if (m.tested_front != front) {
    m.tested_front = front;
    m.tested_exit_cannot_follow = exit_cannot_follow(m, front, exit);
  }
  if (m.tested_exit_cannot_follow) discard_point(m, m.top);
}

// A jump, maybe-pop jump or jump-n; a jump-n jumps only while its count is
// above 0, counting it down.  Backwards a jump ends a pass of a loop: an
// empty pass leaves the loop or meets its minimum, and a maybe-pop jump
// drops its loop's failure point when leaving the loop here could not lead
// to a longer match.
state jump(matcher &m, state at) {
  unsigned char op = m.program[at.pc];
  if (op == OP_JUMP_N) {
    if (!ensure_cells(m)) return out_of_memory();
    long count = cell_slot(m, regex_count_field(at.pc));
    if (m.cells[count] <= 0) return running(past(m, at.pc, OP_JUMP_N), at.pos);
    if (!set_cell(m, count, m.cells[count] - 1)) return out_of_memory();
  }
  long target = regex_jump_target(m.program, at.pc);
  if (target >= at.pc) return running(target, at.pos);
  state next = running(target, at.pos, arrival::back_jump);
  long exit = loop_exit_after(m, target, at.pc);
  if (exit < 0) return next;
  if (marks_passes(m, target)) next = end_pass(m, at.pc, target, exit, next);
  if (next.kind == state_kind::running && next.pc == target && op == OP_MAYBE_POP_JUMP)
    drop_needless_exit_point(m, target, exit);
  return next;
}

// Drops the latest failure point (or dummy) and jumps.
state pop_failure_jump(matcher &m, state at) {
  long target = regex_jump_target(m.program, at.pc);
  if (m.top > 0 && m.stack[m.top - 1] == ENTRY_POINT) discard_point(m, m.top);
  else if (m.top > 0 && m.stack[m.top - 1] == ENTRY_DUMMY) m.top -= 1;
  return running(target, at.pos, target < at.pc ? arrival::back_jump : arrival::step);
}

// A loop's or alternative's front: a failure point at the target with the
// text position here; a loop's front also marks where its pass begins.  A
// loop's back jump arrives through it.
state on_failure_jump(matcher &m, state at) {
  if (marks_passes(m, at.pc) && !mark_pass(m, at.pc, at.pos, false)) return out_of_memory();
  if (!push_point(m, regex_jump_target(m.program, at.pc), at.pos)) return out_of_memory();
  return through_front(at, past(m, at.pc, OP_ON_FAILURE_JUMP));
}

// A failure point that keeps the text position; one per loop run, as a
// later one would be the same.
state on_failure_keep_text(matcher &m, state at) {
  long target = regex_jump_target(m.program, at.pc);
  bool again = top_is_point_for(m, target) && point_text(m, m.top) == KEEP_TEXT;
  if (!again && !push_point(m, target, KEEP_TEXT)) return out_of_memory();
  return running(past(m, at.pc, OP_ON_FAILURE_KEEP_TEXT), at.pos);
}

// A dummy entry (for a later pop to remove), then on at NEXT.
state push_dummy_to(matcher &m, long next, int pos) {
  if (!push_dummy(m)) return out_of_memory();
  return running(next, pos);
}

// A dummy failure jump, which enters a '+' loop over its front: the pass
// it begins is one the loop's minimum requires.
state dummy_failure_jump(matcher &m, state at) {
  long front = past(m, at.pc, OP_DUMMY_FAILURE_JUMP);
  if (front < m.size && marks_passes(m, front) && !mark_pass(m, front, at.pos, true))
    return out_of_memory();
  return push_dummy_to(m, regex_jump_target(m.program, at.pc), at.pos);
}

// A counted loop's front: records where the pass begins; while passes are
// still required it counts one down, afterwards it is an ordinary front
// with a failure point at the exit.
state succeed_n(matcher &m, state at) {
  if (!ensure_cells(m)) return out_of_memory();
  long count = cell_slot(m, regex_count_field(at.pc));
  bool owed = m.cells[count] > 0;
  if (!mark_pass(m, at.pc, at.pos, owed)) return out_of_memory();
  bool ok = owed ? set_cell(m, count, m.cells[count] - 1)
                 : push_point(m, regex_jump_target(m.program, at.pc), at.pos);
  if (!ok) return out_of_memory();
  return through_front(at, past(m, at.pc, OP_SUCCEED_N));
}

state set_number(matcher &m, state at) {
  if (!ensure_cells(m)) return out_of_memory();
  long slot = cell_slot(m, regex_jump_target(m.program, at.pc));
  if (!set_cell(m, slot, static_cast<int>(regex_count(m.program, at.pc)))) return out_of_memory();
  return running(past(m, at.pc, OP_SET_NUMBER), at.pos);
}

state execute(matcher &m, state at) {
  switch (regex_opcode_at(m.program, at.pc)) {
    case OP_NO_OP:
      return running(past(m, at.pc, OP_NO_OP), at.pos);
    case OP_SUCCEED:
      return matched(at.pos);
    case OP_EXACT:
      return consumed(m, at, OP_EXACT, match_exact(m, at.pc, at.pos));
    case OP_ANY_CHAR:
      return consumed(m, at, OP_ANY_CHAR, match_any(m, at.pos));
    case OP_WORD_CHAR:
      return consumed(m, at, OP_WORD_CHAR, match_word(m, at.pos, true));
    case OP_NOT_WORD_CHAR:
      return consumed(m, at, OP_NOT_WORD_CHAR, match_word(m, at.pos, false));
    case OP_LIST:
      return consumed(m, at, OP_LIST, match_list(m, at.pc, at.pos, true));
    case OP_NOT_LIST:
      return consumed(m, at, OP_NOT_LIST, match_list(m, at.pc, at.pos, false));
    case OP_BACK_REFERENCE: {
      unsigned n = regex_group_number(m.program, at.pc);
      return consumed(m, at, OP_BACK_REFERENCE, match_back_reference(m, n, at.pos));
    }
    case OP_LINE_START:
      return tested(m, at, OP_LINE_START, at_line_start(m, at.pos));
    case OP_LINE_END:
      return tested(m, at, OP_LINE_END, at_line_end(m, at.pos));
    case OP_TEXT_START:
      return tested(m, at, OP_TEXT_START, at.pos == 0);
    case OP_TEXT_END:
      return tested(m, at, OP_TEXT_END, at.pos == m.end);
    case OP_WORD_START:
      return tested(m, at, OP_WORD_START, !word_before(m, at.pos) && word_after(m, at.pos));
    case OP_WORD_END:
      return tested(m, at, OP_WORD_END, word_before(m, at.pos) && !word_after(m, at.pos));
    case OP_WORD_BOUNDARY:
      return tested(m, at, OP_WORD_BOUNDARY, word_before(m, at.pos) != word_after(m, at.pos));
    case OP_NOT_WORD_BOUNDARY:
      return tested(m, at, OP_NOT_WORD_BOUNDARY, word_before(m, at.pos) == word_after(m, at.pos));
    case OP_GROUP_START:
      return start_group(m, at);
    case OP_GROUP_END:
      return end_group(m, at);
    case OP_JUMP_PAST_ALTERNATIVE:
      return running(regex_jump_target(m.program, at.pc), at.pos);
    case OP_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_JUMP_N:
      return jump(m, at);
    case OP_POP_FAILURE_JUMP:
      return pop_failure_jump(m, at);
    case OP_ON_FAILURE_JUMP:
      return on_failure_jump(m, at);
    case OP_ON_FAILURE_KEEP_TEXT:
      return on_failure_keep_text(m, at);
    case OP_DUMMY_FAILURE_JUMP:
      return dummy_failure_jump(m, at);
    case OP_PUSH_DUMMY_FAILURE:
      return push_dummy_to(m, past(m, at.pc, OP_PUSH_DUMMY_FAILURE), at.pos);
    case OP_SUCCEED_N:
      return succeed_n(m, at);
    case OP_SET_NUMBER:
      return set_number(m, at);
  }
}

// Runs the program from text position START; the end position of the
// match, NO_MATCH or INTERNAL_FAILURE.
int run(matcher &m, int start) {
  reset_attempt(m);
  state at = running(0, start);
  for (;;) {
    at = at.pc < m.size ? execute(m, at) : reach_end(m, at.pos);
    switch (at.kind) {
      case state_kind::running:
        break;
      case state_kind::failed:
        at = backtrack(m, at.pos);
        if (at.kind == state_kind::failed) return m.have_best ? restore_best(m) : NO_MATCH;
        break;
      case state_kind::matched:
        return at.pos;
      case state_kind::out_of_memory:
        return INTERNAL_FAILURE;
    }
  }
}

// Matcher set-up and release; false when memory ran out.
bool begin_matcher(matcher &m, regex_pattern *compiled, const char *text1, int length1,
                   const char *text2, int length2, int stop) {
  m = matcher{};
  m.compiled = compiled;
  m.program = compiled->program;
  m.size = static_cast<long>(compiled->used);
  m.text1 = reinterpret_cast<const unsigned char *>(text1);
  m.text2 = reinterpret_cast<const unsigned char *>(text2);
  m.length1 = length1;
  m.total = length1 + length2;
  int total = m.total;
  m.end = stop < 0 ? 0 : stop > total ? total : stop;
  m.translate = compiled->translate;
  m.words = regex_word_table();
  m.newline_anchor = (compiled->flags & REGEX_NEWLINE_ANCHOR) != 0;
  m.tested_front = -1;
  m.asked_front = -1;
  m.marking_front = -1;
  m.group_limit = compiled->group_count < REGEX_RECORDED_GROUPS
                      ? static_cast<unsigned>(compiled->group_count)
                      : REGEX_RECORDED_GROUPS;
  m.groups = static_cast<group_state *>(malloc((m.group_limit + 1) * sizeof *m.groups));
  m.best = static_cast<int *>(malloc(2 * (m.group_limit + 1) * sizeof *m.best));
  if (!m.groups || !m.best) return false;
  for (unsigned n = 0; n <= m.group_limit; ++n) unset_group(m.groups[n]);
  return true;
}

void end_matcher(matcher &m) {
  free(m.groups);
  free(m.best);
  free(m.stack);
  free(m.cells);
  free(m.reached);
}

// Register arrays of at least COUNT entries per the pattern's register mode.
bool size_registers(regex_pattern *compiled, regex_registers *regs, unsigned count) {
  regex_register_mode mode = regex_get_register_mode(compiled);
  if (mode == REGEX_REGISTERS_FIXED) return true;
  if (mode == REGEX_REGISTERS_UNALLOCATED) {
    unsigned n = count > 30 ? count : 30;
    regs->start = static_cast<int *>(malloc(n * sizeof *regs->start));
    regs->end = static_cast<int *>(malloc(n * sizeof *regs->end));
    if (!regs->start || !regs->end) {
      free(regs->start);
      free(regs->end);
      regs->start = regs->end = nullptr;
      regs->num_regs = 0;
      return false;
    }
    regs->num_regs = n;
    regex_put_register_mode(compiled, REGEX_REGISTERS_REALLOCATE);
    return true;
  }
  if (regs->num_regs >= count) return true;
  void *starts = realloc(regs->start, count * sizeof *regs->start);
  if (starts) regs->start = static_cast<int *>(starts);
  void *ends = realloc(regs->end, count * sizeof *regs->end);
  if (ends) regs->end = static_cast<int *>(ends);
  if (!starts || !ends) return false;
  regs->num_regs = count;
  return true;
}

// Fills REGS with the match from START to FINISH; false when memory ran out.
// Never writes past the caller's count.
bool fill_registers(const matcher &m, regex_registers *regs, int start, int finish) {
  regex_pattern *compiled = m.compiled;
  if (!regs || (compiled->flags & REGEX_NO_SUB)) return true;
  unsigned long groups = compiled->group_count;
  if (!size_registers(compiled, regs, static_cast<unsigned>(groups + 2))) return false;
  unsigned filled = regs->num_regs < groups + 1 ? regs->num_regs : static_cast<unsigned>(groups + 1);
  for (unsigned i = 0; i < regs->num_regs; ++i) regs->start[i] = regs->end[i] = UNSET;
  if (filled == 0) return true;
  regs->start[0] = start;
  regs->end[0] = finish;
  for (unsigned n = 1; n < filled && n <= m.group_limit; ++n) {
    const group_state &g = m.groups[n];
    if (g.start >= 0 && g.end >= g.start) {
      regs->start[n] = g.start;
      regs->end[n] = g.end;
    }
  }
  return true;
}

// One attempt at POSITION with a prepared matcher: the match length, -1 or -2.
int attempt(matcher &m, int position, regex_registers *regs) {
  if (position < 0 || position > m.end) return NO_MATCH;
  int finish = run(m, position);
  if (finish < 0) return finish;
  if (!fill_registers(m, regs, position, finish)) return INTERNAL_FAILURE;
  return finish - position;
}

bool fastmap_allows(const regex_pattern *compiled, unsigned char byte) {
  if (compiled->translate) byte = compiled->translate[byte];
  return compiled->fastmap[byte] != 0;
}

// Whether the program can only match at the text's start.
bool anchored_at_start(const regex_pattern *compiled) {
  if (compiled->used == 0) return false;
  unsigned char first = compiled->program[0];
  return first == OP_TEXT_START ||
         (first == OP_LINE_START && !(compiled->flags & REGEX_NEWLINE_ANCHOR));
}

// Tries successive start positions, forward for a positive RANGE and
// backward for a negative one, skipping bytes the fastmap rules out.
int search(matcher &m, int start, int range, regex_registers *regs) {
  const regex_pattern *compiled = m.compiled;
  bool use_fastmap = compiled->fastmap && !(compiled->flags & REGEX_CAN_BE_EMPTY);
  for (;;) {
    bool skip = false;
    if (use_fastmap) {
      if (start >= m.total) {
        if (range >= 0) return NO_MATCH;  // no non-empty match starts at the end
        skip = true;
      } else if (range > 0) {
        int from = start;
        int limit = start + range;
        while (start < limit && !fastmap_allows(compiled, text_at(m, start))) ++start;
        range -= start - from;
        if (start >= m.total) return NO_MATCH;
        skip = !fastmap_allows(compiled, text_at(m, start));
      } else {
        skip = !fastmap_allows(compiled, text_at(m, start));
      }
    }
    if (!skip) {
      int result = attempt(m, start, regs);
      if (result >= 0) return start;
      if (result == INTERNAL_FAILURE) return INTERNAL_FAILURE;
    }
    if (range == 0) return NO_MATCH;
    if (range > 0) {
      --range;
      ++start;
    } else {
      ++range;
      --start;
    }
  }
}

}  // namespace

void regex_set_registers(regex_pattern *compiled, regex_registers *regs, unsigned count,
                         int *starts, int *ends) {
  if (count) {
    regex_put_register_mode(compiled, REGEX_REGISTERS_REALLOCATE);
    regs->num_regs = count;
    regs->start = starts;
    regs->end = ends;
  } else {
    regex_put_register_mode(compiled, REGEX_REGISTERS_UNALLOCATED);
    regs->num_regs = 0;
    regs->start = nullptr;
    regs->end = nullptr;
  }
}

int regex_match_at(regex_pattern *compiled, const char *text1, int length1, const char *text2,
                   int length2, int position, regex_registers *regs, int stop) {
  matcher m;
  int result = INTERNAL_FAILURE;
  if (begin_matcher(m, compiled, text1, length1, text2, length2, stop))
    result = attempt(m, position, regs);
  end_matcher(m);
  return result;
}

int regex_match_split(regex_pattern *compiled, const char *text1, int length1, const char *text2,
                      int length2, int position, regex_registers *regs, int stop) {
  return regex_match_at(compiled, text1, length1, text2, length2, position, regs, stop);
}

int regex_match(regex_pattern *compiled, const char *text, int length, int position,
                regex_registers *regs) {
  return regex_match_at(compiled, nullptr, 0, text, length, position, regs, length);
}

int regex_search_split_text(regex_pattern *compiled, const char *text1, int length1,
                            const char *text2, int length2, int start, int range,
                            regex_registers *regs, int stop) {
  int total = length1 + length2;
  if (start < 0 || start > total) return NO_MATCH;
  if (start + range > total) range = total - start;
  else if (start + range < 0) range = -start;
  if (anchored_at_start(compiled)) {
    if (start > 0 && start + range > 0) return NO_MATCH;
    start = 0;  // also for a backward search that reaches offset 0
    range = 0;
  }
  if (compiled->fastmap && !(compiled->flags & REGEX_FASTMAP_ACCURATE) &&
      regex_compile_fastmap(compiled) == INTERNAL_FAILURE)
    return INTERNAL_FAILURE;
  matcher m;
  int result = INTERNAL_FAILURE;
  if (begin_matcher(m, compiled, text1, length1, text2, length2, stop))
    result = search(m, start, range, regs);
  end_matcher(m);
  return result;
}

int regex_search(regex_pattern *compiled, const char *text, int length, int start, int range,
                 regex_registers *regs) {
  return regex_search_split_text(compiled, nullptr, 0, text, length, start, range, regs, length);
}
