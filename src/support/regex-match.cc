// Regular-expression matcher: a backtracking interpreter of the compiled
// program, the search over start positions and register reporting.
//
// The matcher walks the program with a text position.  Alternatives and
// loops push failure points (a program position, a text position and the
// registers of every group changed so far) on a stack; a failing
// instruction returns to the latest point.  Counters of counted loops, and
// where the current pass of a loop that marks its passes began, live in
// cells beside the program; every change to a cell is recorded on the same
// stack so that backtracking undoes it.  Reaching the program's end before
// the text's end records the match as the best so far and backtracks for a
// longer one (POSIX leftmost-longest); when no failure point is left the
// best match is reported.
//
// Loops cannot spin without consuming text.  The front of a counted loop,
// and of another loop whose pass may consume nothing, marks where each
// pass begins, whether the loop's minimum still requires it and whether it
// is the loop's first pass.  Any other loop marks nothing: its every pass
// consumes text, and takes no room on the stack but for its failure
// points.  What a loop's front and back jump ask of the loop (does it mark
// its passes, what does an empty pass depend on, can its exit follow a
// pass) depends on the program alone: a table made by one walk over the
// program answers it, kept with the pattern (regex-loops.cc).
//
// A pass that consumed nothing and that the loop could do without ends
// the loop at its back jump.  A first pass stays, as the loop's only pass;
// a repeated one is thrown away and leaves no register behind: every group
// of the body gets back what it held when the pass began.  An empty pass
// that the minimum requires meets the minimum, since the passes still owed
// could be empty there too.  The loop then ends when its body could match
// the empty string anywhere alike, when it consumes nothing on any way, or
// when no pass is owed after this one and no back reference reads a group
// of the body; otherwise it goes round owing nothing, so that a later pass
// may still consume what the empty one made room for.  The guard end_pass
// keeps there: another empty way through the same required pass, found by
// backtracking into it, leads to the same place with the same counts, so
// it fails at once, unless a back reference reads what the way recorded.
//
// A backtracking search may walk the same way on from a place many times
// over: loops whose passes may go round after a required empty one, or
// split the text among them in more than one way, bring many ways to the
// next pass of a loop, or to its exit, in the same state.  So at each
// loop's front reached by its back jump, and at the exit of a loop whose
// empty passes open ways beside the others, the matcher notes the state it
// is in: the program position, the text position, the cells of the loops
// around that later instructions read, and the registers a back reference
// may still read.  A way that reaches a state noted before fails there:
// the first way to it has tried, or is trying, every way on from it, and a
// later one can only find a match that ends no further right, whose
// registers the search would not keep.  The notes last for the whole
// search, since a start position that found no match leaves only states
// that lead to none.  Noting costs more than most searches save by it, so
// a search begins to note states once a failure finds it has run from its
// start position longer than a walk of the whole program at each place it
// has reached, which a search that walks no way twice seldom does.
//
// A loop whose exit cannot match the byte its body just consumed drops its
// failure point at the back jump, so loops such as 'a*b' run in constant
// stack.  The stack holds at most regex_max_failures *
// REGEX_ITEMS_PER_FAILURE items; beyond that the attempt reports -2.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

int regex_max_failures = 4000;

namespace {

constexpr int NO_MATCH = -1;
constexpr int INTERNAL_FAILURE = -2;

// The stack's entries, each a run of items whose last one says its kind:
//   a failure point: the registers of groups 1 to its saved count
//     (GROUP_ITEMS each), its saved count, its text position (KEEP_TEXT
//     for a point that keeps the text), its target, ENTRY_POINT;
//   a dead point, which backtracking skips: the same, ENTRY_DEAD;
//   a dummy: ENTRY_DUMMY;
//   a cell record: the cell's slot, its value before, ENTRY_CELL.
// An entry is read back from PAST, just past its kind, by these offsets.
enum : int {
  ENTRY_POINT = 1,
  ENTRY_DEAD = 2,
  ENTRY_DUMMY = 3,
  ENTRY_CELL = 4,
};
constexpr long KIND_AT = 1;
constexpr long POINT_TARGET_AT = 2;
constexpr long POINT_TEXT_AT = 3;
constexpr long POINT_SAVED_AT = 4;
constexpr long POINT_HEADER = 4;
constexpr long CELL_VALUE_AT = 2;
constexpr long CELL_SLOT_AT = 3;
constexpr long CELL_ITEMS = 3;
constexpr long DUMMY_ITEMS = 1;
constexpr long GROUP_ITEMS = 2;
constexpr long INITIAL_STACK = 256;
constexpr int KEEP_TEXT = -1;
constexpr int UNSET = -1;
// In a key: the registers of an empty group; what a pass of a loop around
// has consumed so far.
constexpr int EMPTY_GROUP = -2;
enum : int { PASS_CONSUMED, PASS_OWED_EMPTY, PASS_FREE_EMPTY };

struct group_state {
  int start;
  int end;
};

// The states that ways have been tried in (see the head comment): keys
// of items, kept one after another, found through a hash table.
struct tried_slot {
  int at;         // where the key's items begin in the items, or 0 for none
  unsigned hash;  // the key's hash, or as much of it as fits
};
struct tried_states {
  int *items;     // each key: its length, then its items
  long used;
  long room;
  tried_slot *slots;
  long slot_count;  // a power of two, or 0
  long keys;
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
                     // succeed-n and jump-n; at a loop front that marks its
                     // passes, where its pass began (see the slots below)
  int *best;         // start and end of each group in the best match so far
  int best_end;
  bool have_best;
  const regex_loop_table *loops;  // the pattern's, once the search meets a loop
  tried_states tried;
  int *key;          // room for the longest key of a state
  long instructions;       // executed so far in this search
  long instruction_limit;  // the search stops past this many
  long attempt_from;       // executed before the current start position
  int attempt_start;       // that position
  int furthest;            // the furthest position that start has reached
  bool noting;             // states are noted (see the head comment)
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

// How a running state's instruction was reached: at a loop's front, by
// the loop's back jump, which begins a repeated pass; otherwise by a step.
enum class arrival : unsigned char { step, back_jump };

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
    *s++ = m.groups[n].start;
    *s++ = m.groups[n].end;
  }
  *s++ = static_cast<int>(m.touched);
  *s++ = text;
  *s++ = static_cast<int>(target);
  *s++ = ENTRY_POINT;
  m.top = s - m.stack;
  return true;
}

bool push_dummy(matcher &m) {
  if (!make_room(m, DUMMY_ITEMS)) return false;
  m.stack[m.top++] = ENTRY_DUMMY;
  return true;
}

// Fields of the entry that ends at PAST.
int entry_kind(const matcher &m, long past) { return m.stack[past - KIND_AT]; }
unsigned point_saved(const matcher &m, long past) {
  return static_cast<unsigned>(m.stack[past - POINT_SAVED_AT]);
}
int point_text(const matcher &m, long past) { return m.stack[past - POINT_TEXT_AT]; }
long point_target(const matcher &m, long past) { return m.stack[past - POINT_TARGET_AT]; }
long point_items(const matcher &m, long past) {
  return POINT_HEADER + GROUP_ITEMS * static_cast<long>(point_saved(m, past));
}
// The registers the point saved, group 1's first.
const int *point_groups(const matcher &m, long past) {
  return m.stack + past - point_items(m, past);
}
long cell_record_slot(const matcher &m, long past) { return m.stack[past - CELL_SLOT_AT]; }
int cell_record_value(const matcher &m, long past) { return m.stack[past - CELL_VALUE_AT]; }

long entry_items(const matcher &m, long past) {
  switch (entry_kind(m, past)) {
    case ENTRY_CELL: return CELL_ITEMS;
    case ENTRY_DUMMY: return DUMMY_ITEMS;
    default: return point_items(m, past);
  }
}

// Whether the entry ending at PAST (at most the top) is a failure point
// to TARGET.
bool is_point_for(const matcher &m, long past, long target) {
  return past > 0 && entry_kind(m, past) == ENTRY_POINT && point_target(m, past) == target;
}

bool top_is_point_for(const matcher &m, long target) { return is_point_for(m, m.top, target); }

// Removes the failure point ending at PAST without returning to it.
void discard_point(matcher &m, long past) {
  if (past == m.top) m.top -= point_items(m, past);
  else m.stack[past - KIND_AT] = ENTRY_DEAD;
}

void unset_group(group_state &g) { g = group_state{UNSET, UNSET}; }

void touch(matcher &m, unsigned n) {
  if (n > m.touched) m.touched = n;
}

// Gives every group the registers the failure point ending at PAST saved.
void restore_groups(matcher &m, long past) {
  unsigned saved = point_saved(m, past);
  const int *s = point_groups(m, past);
  for (unsigned n = 1; n <= saved; ++n, s += GROUP_ITEMS) m.groups[n] = group_state{s[0], s[1]};
  for (unsigned n = saved + 1; n <= m.touched; ++n) unset_group(m.groups[n]);
  m.touched = saved;
}

// Cells of loops.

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

// The cells of a loop that marks its passes, at its front FRONT (an
// on-failure jump or a succeed-n), in bytes that hold no counter.
// Where the latest pass began: the front's offset field.
long pass_start_slot(const matcher &m, long front) { return cell_slot(m, front + REGEX_AT_OFFSET); }

// Where a pass that the loop's minimum requires notes the place from which
// an empty way through it went round the loop (-1 for none yet): the
// offset field's second byte.
long round_slot(const matcher &m, long front) {
  return cell_slot(m, front + REGEX_AT_OFFSET + REGEX_BYTE_FIELD);
}

// Whether the latest pass, when the minimum did not require it, came after
// another (1) or is the loop's first (0): the front's opcode byte.
long repeated_slot(const matcher &m, long front) { return cell_slot(m, front); }

// Where the counter of a counted loop's passes, and of a bounded loop's
// passes beyond its minimum, lie.
long least_count_slot(const matcher &m, const regex_loop &loop) {
  return cell_slot(m, regex_count_field(loop.front));
}
bool bounded(const matcher &m, const regex_loop &loop) { return m.program[loop.back] == OP_JUMP_N; }
long most_count_slot(const matcher &m, const regex_loop &loop) {
  return cell_slot(m, regex_count_field(loop.back));
}
bool counted(const matcher &m, const regex_loop &loop) {
  return m.program[loop.front] == OP_SUCCEED_N;
}

// Sets a cell, recording its value for backtracking to restore.  No
// record is needed when the value stays, nor when the latest entry records
// the same cell: no failure point lies between, so nothing could return to
// the value in between.  A loop whose failure point the back jump drops
// thus records its pass cell once, not at every pass.
bool set_cell(matcher &m, long slot, int value) {
  if (m.cells[slot] == value) return true;
  bool recorded =
      m.top > 0 && entry_kind(m, m.top) == ENTRY_CELL && cell_record_slot(m, m.top) == slot;
  if (m.top > 0 && !recorded) {
    if (!make_room(m, CELL_ITEMS)) return false;
    m.stack[m.top++] = static_cast<int>(slot);
    m.stack[m.top++] = m.cells[slot];
    m.stack[m.top++] = ENTRY_CELL;
  }
  m.cells[slot] = value;
  return true;
}

// The states tried, as the head comment tells.  Their keys take room
// counted in items as the failure stack's are, up to TRIED_ROOM times the
// stack's bound: a search whose ways reach more states than that forgets
// the older ones, which only leaves more ways to walk.
constexpr long TRIED_ROOM = 16;

long tried_limit() {
  return TRIED_ROOM * static_cast<long>(regex_max_failures) * REGEX_ITEMS_PER_FAILURE;
}

unsigned hash_key(const int *key, long length) {
  unsigned long h = static_cast<unsigned long>(length);
  for (long i = 0; i < length; ++i) h = (h + static_cast<unsigned>(key[i])) * 0xff51afd7ed558ccdul;
  return static_cast<unsigned>(h >> 32);
}

void forget_tried(tried_states &t) {
  t.used = 0;
  t.keys = 0;
  if (t.slots) memset(t.slots, 0, static_cast<size_t>(t.slot_count) * sizeof *t.slots);
}

// Where the key of HASH is, when KEY (of LENGTH items) is given: the slot
// that holds it, or the free one it would take.
long key_slot(const tried_states &t, unsigned hash, const int *key, long length) {
  unsigned long mask = static_cast<unsigned long>(t.slot_count) - 1;
  for (unsigned long i = hash & mask;; i = (i + 1) & mask) {
    const tried_slot &slot = t.slots[i];
    if (!slot.at) return static_cast<long>(i);
    if (slot.hash == hash && t.items[slot.at - 1] == length &&
        memcmp(t.items + slot.at, key, static_cast<size_t>(length) * sizeof *key) == 0)
      return static_cast<long>(i);
  }
}

// Room for one more key of LENGTH items; false when memory ran out.
bool room_for_key(tried_states &t, long length) {
  if (t.used + 1 + length > tried_limit()) forget_tried(t);
  if (t.used + 1 + length > t.room) {
    long room = t.room ? t.room : INITIAL_STACK;
    while (room < t.used + 1 + length) room *= 2;
    void *grown = realloc(t.items, static_cast<size_t>(room) * sizeof *t.items);
    if (!grown) return false;
    t.items = static_cast<int *>(grown);
    t.room = room;
  }
  if (2 * (t.keys + 1) <= t.slot_count) return true;
  long count = t.slot_count ? 2 * t.slot_count : 64;
  tried_slot *slots = static_cast<tried_slot *>(calloc(static_cast<size_t>(count), sizeof *slots));
  if (!slots) return false;
  unsigned long mask = static_cast<unsigned long>(count) - 1;
  for (long i = 0; i < t.slot_count; ++i) {
    if (!t.slots[i].at) continue;
    unsigned long j = t.slots[i].hash & mask;
    while (slots[j].at) j = (j + 1) & mask;
    slots[j] = t.slots[i];
  }
  free(t.slots);
  t.slots = slots;
  t.slot_count = count;
  return true;
}

// Whether the state KEY (of LENGTH items) was noted before; notes it when
// not.  When memory runs out it is not noted, which only leaves a way
// that could have been spared.
bool tried_before(tried_states &t, const int *key, long length) {
  if (length + 1 > tried_limit()) return false;
  unsigned hash = hash_key(key, length);
  if (t.slots && t.slots[key_slot(t, hash, key, length)].at) return true;
  if (!room_for_key(t, length)) return false;
  long at = t.used;
  t.items[at] = static_cast<int>(length);
  memcpy(t.items + at + 1, key, static_cast<size_t>(length) * sizeof *key);
  t.used += 1 + length;
  t.slots[key_slot(t, hash, key, length)] = tried_slot{static_cast<int>(at + 1), hash};
  ++t.keys;
  return false;
}

void free_tried(tried_states &t) {
  free(t.items);
  free(t.slots);
}

// Loops.

// The pattern's loop table, found when a search first meets a loop front
// or a back jump; false when memory ran out.
bool ensure_loops(matcher &m) {
  if (m.loops) return true;
  if (!regex_find_loops(m.compiled)) return false;
  m.loops = m.compiled->loops;
  return true;
}

// Room for the longest key of a state, made when the search first notes
// one; false when memory ran out.
bool ensure_key(matcher &m) {
  if (m.key) return true;
  // A key: the positions, a loop's own counters, and for each loop around
  // it five cells and the registers its point saved, two for each live
  // group; the registers of those groups.
  long registers = 2 * static_cast<long>(REGEX_LIVE_GROUPS);
  long longest = 2 + 2 + (5 + registers) * m.loops->deepest + registers;
  m.key = static_cast<int *>(malloc(static_cast<size_t>(longest) * sizeof *m.key));
  return m.key != nullptr;
}

// The loop whose front is at AT, or null.
const regex_loop *loop_at_front(const matcher &m, long at) {
  return at < m.size ? regex_loop_at_front(*m.loops, at) : nullptr;
}

bool marks_passes(const regex_loop *loop) {
  return loop && (loop->flags & REGEX_LOOP_MARKS_PASSES);
}

// What a loop's front knows of the pass it begins: the loop's first, a
// repeated one (its front was reached by its back jump), or one the
// loop's minimum requires.
enum class pass_kind : unsigned char { first, repeated, owed };

// What the pass cell of a loop holds for a pass that began at POS: POS
// itself for a pass the loop may do without, and this for one that its
// minimum still requires.
int owed_pass(int pos) { return -1 - pos; }

// Records that a pass of KIND of the loop whose front is at FRONT begins
// at POS.
bool mark_pass(matcher &m, long front, int pos, pass_kind kind) {
  if (!ensure_cells(m)) return false;
  if (kind == pass_kind::owed) {
    if (!set_cell(m, round_slot(m, front), -1)) return false;
    return set_cell(m, pass_start_slot(m, front), owed_pass(pos));
  }
  if (!set_cell(m, repeated_slot(m, front), kind == pass_kind::repeated)) return false;
  return set_cell(m, pass_start_slot(m, front), pos);
}

// The failure point that LOOP's front pushed for the pass that began at
// POS, a pass the loop could do without and has not left: the latest
// point to the loop's exit at POS, or the latest such point made dead (an
// earlier empty way through the pass dropped it, and the registers it
// saved stay).  The end of its entry, or 0.
long own_point(const matcher &m, const regex_loop &loop, int pos) {
  for (long past = m.top; past > 0; past -= entry_items(m, past)) {
    int kind = entry_kind(m, past);
    if ((kind == ENTRY_POINT || kind == ENTRY_DEAD) && point_target(m, past) == loop.exit &&
        point_text(m, past) == pos)
      return past;
  }
  return 0;
}

// Adds to KEY, from its item N on, the registers of the groups in LIVE:
// those SAVED (for groups 1 to COUNT, unset past them) or, with SAVED
// null, those the groups hold.  A back reference reads a group that is not
// open (OPEN holds those that are) for the text between its registers: an
// empty group reads the same wherever it lies, and counts as one key.  The
// key's length.
long add_registers(const matcher &m, unsigned live, unsigned open, const int *saved,
                   unsigned count, int *key, long n) {
  for (unsigned groups = live; groups; groups &= groups - 1) {
    unsigned g = static_cast<unsigned>(__builtin_ctz(groups));
    if (g > m.group_limit) break;
    group_state registers = m.groups[g];
    if (saved) {
      const int *at = saved + GROUP_ITEMS * (g - 1);
      registers = g <= count ? group_state{at[0], at[1]} : group_state{UNSET, UNSET};
    }
    int start = registers.start;
    int end = registers.end;
    if (!(open >> g & 1) && start >= 0 && start == end) start = end = EMPTY_GROUP;
    key[n++] = start;
    key[n++] = end;
  }
  return n;
}

// The key of the state at LOOP's exit (AT_EXIT) or at its front reached by
// its back jump, at POS, written to m.key: its length, or 0 when the state
// is not one to note.  A cell of the loop itself counts only at its front,
// and there only its counters: the front marks the new pass anew.  A loop
// around it that marks its passes counts with its counters and with what
// its back jump will make of its pass, which depends on where the pass
// began only as far as whether it has consumed anything yet.  A pass that
// has, goes round.  One that has not and that the minimum requires counts
// with whether an empty way through it went round from here already.  One
// that has not and that the loop could do without may still be thrown
// away, giving the groups of its body the registers its failure point
// saved: when a back reference reads a group of that body, whether the
// pass is a repeated one and those registers count too.
long state_key(matcher &m, const regex_loop &loop, bool at_exit, int pos) {
  int *key = m.key;
  long n = 0;
  key[n++] = static_cast<int>(at_exit ? loop.exit : loop.front);
  key[n++] = pos;
  if (!at_exit && counted(m, loop)) {
    key[n++] = m.cells[least_count_slot(m, loop)];
    if (bounded(m, loop)) key[n++] = m.cells[most_count_slot(m, loop)];
  }
  unsigned live = at_exit ? loop.live_at_exit : loop.live_at_front;
  unsigned open = at_exit ? loop.open_at_exit : loop.open_at_front;
  for (long k = loop.parent; k >= 0; k = m.loops->loops[k].parent) {
    const regex_loop &around = m.loops->loops[k];
    if (!(around.flags & REGEX_LOOP_MARKS_PASSES)) continue;
    if (counted(m, around)) {
      key[n++] = m.cells[least_count_slot(m, around)];
      if (bounded(m, around)) key[n++] = m.cells[most_count_slot(m, around)];
    }
    int mark = m.cells[pass_start_slot(m, around.front)];
    if (mark == owed_pass(pos)) {
      key[n++] = PASS_OWED_EMPTY;
      key[n++] = m.cells[round_slot(m, around.front)] == pos;
    } else if (mark == pos) {
      key[n++] = PASS_FREE_EMPTY;
      if (around.needs != regex_empty_pass::ways) continue;
      long point = own_point(m, around, pos);
      if (!point) return 0;
      key[n++] = m.cells[repeated_slot(m, around.front)];
      n = add_registers(m, live, open, point_groups(m, point), point_saved(m, point), key, n);
    } else {
      key[n++] = PASS_CONSUMED;
    }
  }
  return add_registers(m, live, open, nullptr, 0, key, n);
}

// Whether the state at the exit or front (see state_key) of LOOP, a loop
// whose states are noted, at POS was tried before; notes it when not.
bool state_tried(matcher &m, const regex_loop &loop, bool at_exit, int pos) {
  if (!ensure_key(m)) return false;
  long length = state_key(m, loop, at_exit, pos);
  return length > 0 && tried_before(m.tried, m.key, length);
}

bool notes_states(const matcher &m) { return m.noting && m.loops->notes_states; }
bool notes_exit(const matcher &m, const regex_loop &loop) {
  return (loop.flags & REGEX_LOOP_NOTES_EXIT) && notes_states(m);
}

// Whether TARGET is the exit of a loop whose state there at POS was tried
// before; notes it when not.
bool exit_tried(matcher &m, long target, int pos) {
  if (!m.loops) return false;
  const regex_loop *loop = regex_loop_at_exit(*m.loops, target);
  return loop && notes_exit(m, *loop) && state_tried(m, *loop, true, pos);
}

// Leaves LOOP at POS for its exit; fails when the exit was reached in
// this state before.
state leave_loop(matcher &m, const regex_loop &loop, int pos) {
  if (notes_exit(m, loop) && state_tried(m, loop, true, pos)) return failed(pos);
  return running(loop.exit, pos);
}

// Returns to the latest failure point after a failure at text position
// POS: running there, at the point's text position or, for a point that
// keeps the text, at POS; failed when no point is left.  A point that
// leads to a loop's exit in a state tried before is passed over.
state backtrack(matcher &m, int pos) {
  while (m.top > 0) {
    long past = m.top;
    int kind = entry_kind(m, past);
    if (kind == ENTRY_CELL) {
      m.cells[cell_record_slot(m, past)] = cell_record_value(m, past);
      m.top -= CELL_ITEMS;
      continue;
    }
    if (kind == ENTRY_DUMMY) {
      m.top -= DUMMY_ITEMS;
      continue;
    }
    m.top -= point_items(m, past);
    if (kind == ENTRY_DEAD) continue;
    restore_groups(m, past);
    int text = point_text(m, past);
    int at = text == KEEP_TEXT ? pos : text;
    long target = point_target(m, past);
    if (exit_tried(m, target, at)) continue;
    return running(target, at);
  }
  return failed(pos);
}

// Whether the failure point ending at PAST holds the registers that back
// references read as they stand.
bool holds_read_registers(const matcher &m, long past) {
  const byte_set &read = m.loops->read_groups;
  unsigned saved = point_saved(m, past);
  const int *s = point_groups(m, past);
  unsigned last = saved > m.touched ? saved : m.touched;
  for (unsigned n = 1; n <= last; ++n, s += GROUP_ITEMS) {
    if (!read.has[n]) continue;
    int start = n <= saved ? s[0] : UNSET;
    int end = n <= saved ? s[1] : UNSET;
    if (m.groups[n].start != start || m.groups[n].end != end) return false;
  }
  return true;
}

// A pass of LOOP that consumed nothing and that the loop could do
// without, ending at POS: the loop ends.  A repeated pass is thrown away:
// every group gets back the registers the pass's own failure point saved
// when it began.  A first pass stays, as the loop's only one.  The failure
// point then leads where leaving the loop now leads, and is dropped, unless
// a back reference reads a register that the first pass changed.
state end_empty_pass(matcher &m, const regex_loop &loop, int pos) {
  long point = own_point(m, loop, pos);
  if (point) {
    if (m.cells[repeated_slot(m, loop.front)]) restore_groups(m, point);
    if (entry_kind(m, point) == ENTRY_POINT && holds_read_registers(m, point))
      discard_point(m, point);
  }
  return leave_loop(m, loop, pos);
}

// At the back jump of LOOP, whose pass ends at NEXT.pos; NEXT goes round the
// loop.  A pass that consumed nothing and that the loop could do without
// ends the loop (end_empty_pass).  An empty pass that the loop's minimum
// required meets that minimum, since the passes still owed could all be
// empty here too.  When the body's empty match could be had anywhere alike,
// they could as well be made after any later pass; when the body consumes
// nothing on any way, no later pass could make room for them; and when none
// is owed after this one, a later pass that consumes could stand in its
// stead: each way the loop ends here.  Otherwise a later pass may need this
// place for the passes still owed, so a counted loop owes none any more and
// the loop goes round for the passes it may still make.  Another empty way
// through the same pass, found by backtracking into it, then leads to the
// same place with the same counts; unless a back reference reads what the
// way recorded, all that could follow has been tried, and it fails.  The
// state to go on in.
state end_pass(matcher &m, const regex_loop &loop, state next) {
  int mark = m.cells[pass_start_slot(m, loop.front)];
  if (mark == owed_pass(next.pos)) {
    bool counts = counted(m, loop);
    long count = counts ? least_count_slot(m, loop) : -1;
    bool last_owed = !counts || m.cells[count] == 0;
    if (loop.needs == regex_empty_pass::nothing || !(loop.flags & REGEX_LOOP_MAY_CONSUME) ||
        (loop.needs == regex_empty_pass::place && last_owed))
      return leave_loop(m, loop, next.pos);
    if (loop.needs == regex_empty_pass::place) {
      // Not recorded: backtracking into the pass keeps the note, and
      // backtracking out of it undoes the pass's start, which cleared it.
      int &round = m.cells[round_slot(m, loop.front)];
      if (round == next.pos) return failed(next.pos);
      round = next.pos;
    }
    if (counts && !set_cell(m, count, 0)) return out_of_memory();
    return next;
  }
  if (mark != next.pos) return next;
  return end_empty_pass(m, loop, next.pos);
}

// After the last pass that the bounded LOOP allows, ending at POS: the
// loop ends, and throws the pass away when it was an empty one that the
// loop could do without.
state end_last_pass(matcher &m, const regex_loop &loop, int pos) {
  if (marks_passes(&loop) && m.cells[pass_start_slot(m, loop.front)] == pos)
    return end_empty_pass(m, loop, pos);
  return leave_loop(m, loop, pos);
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
state consumed(matcher &m, state at, unsigned char op, int end) {
  if (end < 0) return failed(at.pos);
  if (end > m.furthest) m.furthest = end;
  return running(past(m, at.pc, op), end);
}

// After a zero-width test OP at AT: on past it, or a failure.
state tested(const matcher &m, state at, unsigned char op, bool holds) {
  return holds ? running(past(m, at.pc, op), at.pos) : failed(at.pos);
}


state start_group(matcher &m, state at) {
  unsigned n = regex_group_number(m.program, at.pc);
  if (n >= 1 && n <= m.group_limit) {
    touch(m, n);
    m.groups[n].start = at.pos;
  }
  return running(past(m, at.pc, OP_GROUP_START), at.pos);
}

state end_group(matcher &m, state at) {
  unsigned n = regex_group_number(m.program, at.pc);
  if (n >= 1 && n <= m.group_limit) {
    touch(m, n);
    m.groups[n].end = at.pos;
  }
  return running(past(m, at.pc, OP_GROUP_END), at.pos);
}

// A jump, maybe-pop jump or jump-n; a jump-n jumps only while its count is
// above 0, counting it down, and otherwise ends its loop's last pass.
// Backwards a jump ends a pass of a loop: an empty pass leaves the loop or
// meets its minimum, and a maybe-pop jump drops its loop's failure point
// when leaving the loop here could not lead to a longer match.  A pass
// that begins in a state tried before fails.
state jump(matcher &m, state at) {
  unsigned char op = m.program[at.pc];
  bool last = false;
  if (op == OP_JUMP_N) {
    if (!ensure_cells(m)) return out_of_memory();
    long count = cell_slot(m, regex_count_field(at.pc));
    last = m.cells[count] <= 0;
    if (!last && !set_cell(m, count, m.cells[count] - 1)) return out_of_memory();
  }
  long target = regex_jump_target(m.program, at.pc);
  if (target >= at.pc) return running(last ? past(m, at.pc, op) : target, at.pos);
  if (!ensure_loops(m)) return out_of_memory();
  const regex_loop *loop = loop_at_front(m, target);
  if (!loop || loop->back != at.pc)
    return last ? running(past(m, at.pc, op), at.pos) : running(target, at.pos, arrival::back_jump);
  if (last) return end_last_pass(m, *loop, at.pos);
  if (marks_passes(loop)) {
    state next = end_pass(m, *loop, running(target, at.pos, arrival::back_jump));
    if (next.kind != state_kind::running || next.pc != target) return next;
  }
  if (op == OP_MAYBE_POP_JUMP && (loop->flags & REGEX_LOOP_EXIT_CANNOT_FOLLOW) &&
      top_is_point_for(m, loop->exit))
    discard_point(m, m.top);
  if (notes_states(m) && state_tried(m, *loop, false, at.pos)) return failed(at.pos);
  return running(target, at.pos, arrival::back_jump);
}

// Drops the latest failure point (or dummy) and jumps.
state pop_failure_jump(matcher &m, state at) {
  long target = regex_jump_target(m.program, at.pc);
  if (m.top > 0 && entry_kind(m, m.top) == ENTRY_POINT) discard_point(m, m.top);
  else if (m.top > 0 && entry_kind(m, m.top) == ENTRY_DUMMY) m.top -= DUMMY_ITEMS;
  return running(target, at.pos, target < at.pc ? arrival::back_jump : arrival::step);
}

// The kind of pass a front that the loop's minimum does not bind begins.
pass_kind free_pass(state at) {
  return at.by == arrival::back_jump ? pass_kind::repeated : pass_kind::first;
}

// A loop's or alternative's front: a failure point at the target with the
// text position here; a loop's front that marks its passes also marks
// where its pass begins.
state on_failure_jump(matcher &m, state at) {
  if (!ensure_loops(m)) return out_of_memory();
  if (marks_passes(loop_at_front(m, at.pc)) && !mark_pass(m, at.pc, at.pos, free_pass(at)))
    return out_of_memory();
  if (!push_point(m, regex_jump_target(m.program, at.pc), at.pos)) return out_of_memory();
  return running(past(m, at.pc, OP_ON_FAILURE_JUMP), at.pos);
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
  if (!ensure_loops(m)) return out_of_memory();
  long front = past(m, at.pc, OP_DUMMY_FAILURE_JUMP);
  const regex_loop *loop = loop_at_front(m, front);
  if (marks_passes(loop) && (loop->flags & REGEX_LOOP_ENTERED_OVER_FRONT) &&
      !mark_pass(m, front, at.pos, pass_kind::owed))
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
  if (!mark_pass(m, at.pc, at.pos, owed ? pass_kind::owed : free_pass(at))) return out_of_memory();
  bool ok = owed ? set_cell(m, count, m.cells[count] - 1)
                 : push_point(m, regex_jump_target(m.program, at.pc), at.pos);
  if (!ok) return out_of_memory();
  return running(past(m, at.pc, OP_SUCCEED_N), at.pos);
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

// After a failure, with EXECUTED instructions executed so far: whether the
// search should begin to note states now, having run from its current
// start position longer than a walk of the program at each place it has
// reached.
bool begins_noting(const matcher &m, long executed) {
  long reached = static_cast<long>(m.furthest) - m.attempt_start + 1;
  return executed - m.attempt_from > (m.size + 1) * reached;
}

// Runs the program from text position START; the end position of the
// match, NO_MATCH or INTERNAL_FAILURE.
int run(matcher &m, int start) {
  reset_attempt(m);
  m.attempt_from = m.instructions;
  m.attempt_start = m.furthest = start;
  state at = running(0, start);
  // Counted down in a local, which the optimiser keeps in a register.
  long left = m.instruction_limit - m.instructions;
  long before = left;
  int result;
  for (;;) {
    if (--left < 0) {
      result = INTERNAL_FAILURE;
      break;
    }
    at = at.pc < m.size ? execute(m, at) : reach_end(m, at.pos);
    if (at.kind == state_kind::running) continue;
    if (at.kind == state_kind::failed) {
      if (!m.noting) m.noting = begins_noting(m, m.instructions + before - left);
      at = backtrack(m, at.pos);
      if (at.kind != state_kind::failed) continue;
      result = m.have_best ? restore_best(m) : NO_MATCH;
    } else {
      result = at.kind == state_kind::matched ? at.pos : INTERNAL_FAILURE;
    }
    break;
  }
  m.instructions += before - left;
  return result;
}

// Matcher set-up and release; false when memory ran out.  COST, when not
// null, gives the limit on the instructions.
bool begin_matcher(matcher &m, regex_pattern *compiled, const char *text1, int length1,
                   const char *text2, int length2, int stop, const regex_search_cost *cost) {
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
  m.instruction_limit = cost && cost->limit > 0 ? cost->limit : LONG_MAX;

  m.group_limit = compiled->group_count < REGEX_RECORDED_GROUPS
                      ? static_cast<unsigned>(compiled->group_count)
                      : REGEX_RECORDED_GROUPS;
  m.groups = static_cast<group_state *>(malloc((m.group_limit + 1) * sizeof *m.groups));
  m.best = static_cast<int *>(malloc(2 * (m.group_limit + 1) * sizeof *m.best));
  if (!m.groups || !m.best) return false;
  for (unsigned n = 0; n <= m.group_limit; ++n) unset_group(m.groups[n]);
  return true;
}

// Releases the matcher's memory, telling COST (when not null) what the
// search cost.
void end_matcher(matcher &m, regex_search_cost *cost) {
  if (cost) cost->instructions = m.instructions;
  free(m.groups);
  free(m.best);
  free(m.stack);
  free(m.cells);
  free(m.key);
  free_tried(m.tried);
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
  if (begin_matcher(m, compiled, text1, length1, text2, length2, stop, nullptr))
    result = attempt(m, position, regs);
  end_matcher(m, nullptr);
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

int regex_search_counted(regex_pattern *compiled, const char *text1, int length1,
                         const char *text2, int length2, int start, int range,
                         regex_registers *regs, int stop, regex_search_cost *cost) {
  if (cost) cost->instructions = 0;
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
  if (begin_matcher(m, compiled, text1, length1, text2, length2, stop, cost))
    result = search(m, start, range, regs);
  end_matcher(m, cost);
  return result;
}

int regex_search_split_text(regex_pattern *compiled, const char *text1, int length1,
                            const char *text2, int length2, int start, int range,
                            regex_registers *regs, int stop) {
  return regex_search_counted(compiled, text1, length1, text2, length2, start, range, regs, stop,
                              nullptr);
}

int regex_search(regex_pattern *compiled, const char *text, int length, int start, int range,
                 regex_registers *regs) {
  return regex_search_split_text(compiled, nullptr, 0, text, length, start, range, regs, length);
}
