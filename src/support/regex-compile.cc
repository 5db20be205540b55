// Regular-expression compiler: pattern text to program.
//
// One left-to-right pass over the pattern appends instructions to the
// program buffer.  The compiler remembers where the current alternative
// began (`begalt`), where the last repeatable expression began
// (`laststart`, -1 when nothing can be repeated) and the exact instruction
// still open for more ordinary bytes.  Repetition operators wrap the last
// expression in place: the loop's front instruction is inserted before it
// and its back jump appended after it.  An alternative separator inserts an
// on-failure-jump before the current alternative and leaves a
// jump-past-alternative whose offset is filled in when the enclosing group
// or the pattern ends.  Open groups live on a compile stack.  Every jump
// offset must fit in 16 signed bits and the program in 65536 bytes; anything
// larger is error 15.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

const char *const regex_error_texts[17] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};

namespace {

unsigned long current_syntax = 0;

unsigned char word_table[256];
bool word_table_built = false;

constexpr int MAX_INTERVAL_BOUND = 32767;
constexpr int UNBOUNDED = -1;
constexpr size_t INITIAL_OPEN_GROUPS = 32;
constexpr unsigned long INITIAL_PROGRAM = 32;

struct open_group {
  long begalt;         // start of the alternative the group sits in
  long group_begin;    // where the group's code begins
  size_t jump_base;    // first pending alternative jump of the enclosing level
  unsigned number;     // the group's number
};

struct compiler {
  regex_pattern *compiled;
  const unsigned char *p;
  const unsigned char *end;
  unsigned long syntax;
  const unsigned char *translate;
  int error;

  open_group *stack;
  size_t depth;
  size_t room;

  long *jumps;        // pending jump-past-alternative instructions
  size_t jump_count;
  size_t jump_room;
  size_t jump_base;   // first pending jump of the current level

  long begalt;
  long laststart;
  long pending_exact;
  bool start_context;  // pattern start, after an open group or a separator
  unsigned groups;     // groups opened so far
  unsigned completed;  // bit n: group n (1..9) is closed
};

bool has(const compiler &c, unsigned long bit) { return (c.syntax & bit) != 0; }

bool fail(compiler &c, int code) {
  c.error = code;
  return false;
}

unsigned char translated(const compiler &c, unsigned char byte) {
  return c.translate ? c.translate[byte] : byte;
}

// Program buffer.

bool reserve(compiler &c, unsigned long extra) {
  regex_pattern *rp = c.compiled;
  unsigned long need = rp->used + extra;
  if (need > REGEX_PROGRAM_LIMIT) return fail(c, REGEX_TOO_BIG);
  if (need <= rp->allocated) return true;
  unsigned long size = rp->allocated ? rp->allocated : INITIAL_PROGRAM;
  while (size < need) size *= 2;
  if (size > REGEX_PROGRAM_LIMIT) size = REGEX_PROGRAM_LIMIT;
  void *grown = realloc(rp->program, size);
  if (!grown) return fail(c, REGEX_NO_MEMORY);
  rp->program = static_cast<unsigned char *>(grown);
  rp->allocated = size;
  return true;
}

unsigned char *code(const compiler &c) { return c.compiled->program; }
long used(const compiler &c) { return static_cast<long>(c.compiled->used); }

// Appends an instruction OP with RUN bytes of run (for a run instruction)
// and writes its opcode; its position, or -1 when there is no room.  The
// caller writes the operands.
long append(compiler &c, unsigned char op, unsigned run = 0) {
  long length = regex_fixed_length(op) + run;
  if (!reserve(c, static_cast<unsigned long>(length))) return -1;
  long at = used(c);
  code(c)[at] = op;
  c.compiled->used += static_cast<unsigned long>(length);
  return at;
}

// Appends an instruction OP that has no operands.
bool emit(compiler &c, unsigned char op) { return append(c, op) >= 0; }

// Appends a run instruction OP whose run is the COUNT bytes at BYTES.
bool emit_run(compiler &c, unsigned char op, const unsigned char *bytes, unsigned char count) {
  long at = append(c, op, count);
  if (at < 0) return false;
  code(c)[at + REGEX_AT_RUN_COUNT] = count;
  memcpy(code(c) + at + REGEX_AT_RUN, bytes, count);
  return true;
}

// Appends a group mark or back reference OP for group NUMBER; a group mark
// also records INNER, the number of groups inside the group.
bool emit_group_op(compiler &c, unsigned char op, unsigned number, unsigned char inner = 0) {
  long at = append(c, op);
  if (at < 0) return false;
  code(c)[at + REGEX_AT_GROUP] = static_cast<unsigned char>(number);
  if (regex_opcode_shape(op) == REGEX_SHAPE_GROUP) code(c)[at + REGEX_AT_INNER_GROUPS] = inner;
  return true;
}

// Opens N bytes of room at AT, moving the code after it.
bool open_gap(compiler &c, long at, unsigned long n) {
  if (!reserve(c, n)) return false;
  unsigned char *program = code(c);
  memmove(program + at + n, program + at, c.compiled->used - at);
  c.compiled->used += n;
  return true;
}

// Writes a jump-type instruction OP at AT that continues at TARGET.
bool put_jump(compiler &c, long at, unsigned char op, long target) {
  long offset = target - regex_jump_origin(at);
  if (offset < INT16_MIN || offset > INT16_MAX) return fail(c, REGEX_TOO_BIG);
  code(c)[at] = op;
  regex_write16(code(c) + at + REGEX_AT_OFFSET, static_cast<unsigned>(offset) & 0xffff);
  return true;
}

bool emit_jump(compiler &c, unsigned char op, long target) {
  long at = append(c, op);
  return at >= 0 && put_jump(c, at, op, target);
}

// A counted jump: jump-type OP at AT with the count VALUE.
bool put_counted(compiler &c, long at, unsigned char op, long target, unsigned value) {
  if (!put_jump(c, at, op, target)) return false;
  regex_write16(code(c) + regex_count_field(at), value);
  return true;
}

// Starts a new expression of the current alternative at the program end.
void start_expression(compiler &c) {
  c.laststart = used(c);
  c.pending_exact = -1;
  c.start_context = false;
}

// An instruction that matches without consuming text: nothing to repeat.
bool emit_assertion(compiler &c, unsigned char op) {
  c.laststart = -1;
  c.pending_exact = -1;
  c.start_context = false;
  return emit(c, op);
}

// Lexical look-ahead.

// Length of a '*', '+' or '?' operator token at P (0 if none) and its operator.
int repetition_token(const compiler &c, const unsigned char *p, unsigned char *op) {
  if (p >= c.end) return 0;
  bool limited = has(c, REGEX_LIMITED_OPERATORS);
  bool backslashed = has(c, REGEX_BACKSLASH_PLUS_QUESTION);
  if (*p == '*') {
    *op = '*';
    return 1;
  }
  if ((*p == '+' || *p == '?') && !limited && !backslashed) {
    *op = *p;
    return 1;
  }
  if (*p == '\\' && p + 1 < c.end && (p[1] == '+' || p[1] == '?') && !limited && backslashed) {
    *op = p[1];
    return 2;
  }
  return 0;
}

bool interval_opens_at(const compiler &c, const unsigned char *p) {
  if (!has(c, REGEX_INTERVALS) || p >= c.end) return false;
  if (has(c, REGEX_PLAIN_BRACES)) return *p == '{';
  return *p == '\\' && p + 1 < c.end && p[1] == '{';
}

// Whether a repetition operator follows, so that the byte before it must
// stand in an exact instruction of its own.
bool repetition_follows(const compiler &c) {
  unsigned char op;
  return repetition_token(c, c.p, &op) != 0 || interval_opens_at(c, c.p);
}

bool close_group_at(const compiler &c, const unsigned char *p) {
  if (has(c, REGEX_PLAIN_PARENS)) return p < c.end && *p == ')';
  return p + 1 < c.end && p[0] == '\\' && p[1] == ')';
}

bool separator_at(const compiler &c, const unsigned char *p) {
  if (p >= c.end) return false;
  if (*p == '\n' && has(c, REGEX_NEWLINE_ALTERNATES)) return true;
  if (has(c, REGEX_LIMITED_OPERATORS)) return false;
  if (has(c, REGEX_PLAIN_BAR)) return *p == '|';
  return p + 1 < c.end && p[0] == '\\' && p[1] == '|';
}

// ordinary := any byte that is no operator here
bool compile_ordinary(compiler &c, unsigned char byte) {
  unsigned char ch = translated(c, byte);
  long exact = c.pending_exact;
  bool extend = exact >= 0 && regex_run_count(code(c), exact) < 255 &&
                exact + regex_instruction_length(code(c), exact) == used(c) &&
                !repetition_follows(c);
  if (extend) {
    if (!reserve(c, 1)) return false;
    code(c)[c.compiled->used++] = ch;
    code(c)[exact + REGEX_AT_RUN_COUNT]++;
    return true;
  }
  start_expression(c);
  c.pending_exact = used(c);
  return emit_run(c, OP_EXACT, &ch, 1);
}

// Repetition.

// Whether the loop being built for '*' may use the keep-text form: its body
// is a lone '.', '.' does not match a newline and a literal newline that is
// not itself repeated follows, so the loop can only end at that newline.
bool keep_text_loop(const compiler &c) {
  long body = used(c) - c.laststart;
  if (body != regex_fixed_length(OP_ANY_CHAR) || code(c)[c.laststart] != OP_ANY_CHAR) return false;
  if (has(c, REGEX_DOT_MATCHES_NEWLINE) || has(c, REGEX_NEWLINE_ALTERNATES)) return false;
  if (c.p >= c.end || *c.p != '\n') return false;
  if (c.p + 1 == c.end) return true;
  unsigned char after = c.p[1];
  return after != '*' && after != '+' && after != '?' && after != '{' && after != '\\';
}

// '?': on-failure-jump over the body.
bool compile_optional(compiler &c) {
  long front = c.laststart;
  if (!open_gap(c, front, regex_fixed_length(OP_ON_FAILURE_JUMP))) return false;
  return put_jump(c, front, OP_ON_FAILURE_JUMP, used(c));
}

// '*': front (on-failure-jump to the exit), body, back jump to the front.
bool compile_star(compiler &c) {
  long front = c.laststart;
  bool keep_text = keep_text_loop(c);
  unsigned char front_op = keep_text ? OP_ON_FAILURE_KEEP_TEXT : OP_ON_FAILURE_JUMP;
  if (!open_gap(c, front, regex_fixed_length(front_op))) return false;
  if (!emit_jump(c, keep_text ? OP_JUMP : OP_MAYBE_POP_JUMP, front)) return false;
  return put_jump(c, front, front_op, used(c));
}

// '+': a dummy-failure-jump over the front, so that the body runs once
// before the loop may end, then the '*' loop.
bool compile_plus(compiler &c) {
  long at = c.laststart;
  long front = at + regex_fixed_length(OP_DUMMY_FAILURE_JUMP);
  long body = front + regex_fixed_length(OP_ON_FAILURE_JUMP);
  if (!open_gap(c, at, static_cast<unsigned long>(body - at))) return false;
  if (!put_jump(c, at, OP_DUMMY_FAILURE_JUMP, body)) return false;
  if (!emit_jump(c, OP_MAYBE_POP_JUMP, front)) return false;
  return put_jump(c, front, OP_ON_FAILURE_JUMP, used(c));
}

// repetition := expression ( '*' | '+' | '?' )+   (a run folds into one loop)
bool compile_repetition(compiler &c, unsigned char op, unsigned char literal) {
  if (c.laststart < 0) {
    if (has(c, REGEX_LONE_OPERATOR_ERROR)) return fail(c, REGEX_BAD_REPETITION);
    if (!has(c, REGEX_OPERATORS_ANYWHERE)) return compile_ordinary(c, literal);
  }
  bool repeat = op != '?';
  bool skip = op != '+';
  unsigned char next;
  while (int length = repetition_token(c, c.p, &next)) {
    c.p += length;
    repeat = repeat || next != '?';
    skip = skip || next != '+';
  }
  if (c.laststart < 0) return true;  // an operator that repeats nothing
  c.pending_exact = -1;
  c.start_context = false;
  if (!repeat) return compile_optional(c);
  return skip ? compile_star(c) : compile_plus(c);
}

// Reads a decimal bound at c.p: UNBOUNDED when there are no digits, a value
// above MAX_INTERVAL_BOUND when it is too large.
int read_bound(compiler &c) {
  if (c.p >= c.end || *c.p < '0' || *c.p > '9') return UNBOUNDED;
  int value = 0;
  while (c.p < c.end && *c.p >= '0' && *c.p <= '9') {
    if (value <= MAX_INTERVAL_BOUND) value = value * 10 + (*c.p - '0');
    c.p++;
  }
  return value;
}

// The interval's body repeated from LOWER to UPPER times with counters:
//   set S.count, [set J.count,] S: succeed-n exit, body, J: jump-n S | jump S
bool compile_counted(compiler &c, int lower, int upper) {
  long at = c.laststart;
  bool bounded = upper != UNBOUNDED;
  long setter = regex_fixed_length(OP_SET_NUMBER);
  long succeed = at + (bounded ? 2 * setter : setter);
  long body = succeed + regex_fixed_length(OP_SUCCEED_N);
  if (!open_gap(c, at, static_cast<unsigned long>(body - at))) return false;
  if (bounded) {
    long back = append(c, OP_JUMP_N);
    if (back < 0) return false;
    if (!put_counted(c, back, OP_JUMP_N, succeed, static_cast<unsigned>(upper - 1))) return false;
    if (!put_counted(c, at + setter, OP_SET_NUMBER, regex_count_field(back),
                     static_cast<unsigned>(upper - 1)))
      return false;
  } else if (!emit_jump(c, OP_JUMP, succeed)) {
    return false;
  }
  if (!put_counted(c, succeed, OP_SUCCEED_N, used(c), static_cast<unsigned>(lower))) return false;
  return put_counted(c, at, OP_SET_NUMBER, regex_count_field(succeed),
                     static_cast<unsigned>(lower));
}

bool apply_interval(compiler &c, int lower, int upper) {
  c.pending_exact = -1;
  c.start_context = false;
  if (upper == 0) {  // '{0}' and '{0,0}' drop the expression
    c.compiled->used = static_cast<unsigned long>(c.laststart);
    return true;
  }
  if (lower == 0 && upper == UNBOUNDED) return compile_star(c);
  if (lower == 0 && upper == 1) return compile_optional(c);
  if (lower == 1 && upper == UNBOUNDED) return compile_plus(c);
  if (lower == 1 && upper == 1) return true;
  return compile_counted(c, lower, upper);
}

// interval := '{' lower? ( ',' upper? )? '}'   ('\{' ... '\}' without plain braces)
// C.P is just past the opening brace.
bool compile_interval(compiler &c) {
  if (c.laststart < 0) {
    if (has(c, REGEX_LONE_OPERATOR_ERROR)) return fail(c, REGEX_BAD_REPETITION);
    if (!has(c, REGEX_OPERATORS_ANYWHERE)) return compile_ordinary(c, '{');
  }
  const unsigned char *after_brace = c.p;
  int code_found = REGEX_SUCCESS;
  int lower = read_bound(c);
  int upper = lower;
  bool comma = c.p < c.end && *c.p == ',';
  if (comma) {
    c.p++;
    upper = read_bound(c);
    if (lower == UNBOUNDED) lower = 0;
  }
  bool plain = has(c, REGEX_PLAIN_BRACES);
  if (c.p >= c.end || (!plain && c.p + 1 >= c.end && *c.p == '\\')) {
    code_found = REGEX_UNMATCHED_BRACE;
  } else if (plain ? *c.p != '}' : (c.p[0] != '\\' || c.p[1] != '}')) {
    code_found = REGEX_BAD_INTERVAL;
  } else if (lower == UNBOUNDED || lower > MAX_INTERVAL_BOUND || upper > MAX_INTERVAL_BOUND ||
             (upper != UNBOUNDED && lower > upper)) {
    code_found = REGEX_BAD_INTERVAL;
  }
  if (code_found != REGEX_SUCCESS) {
    if (!has(c, REGEX_INVALID_INTERVAL_ORDINARY)) return fail(c, code_found);
    c.p = after_brace;
    return compile_ordinary(c, '{');
  }
  c.p += plain ? 1 : 2;
  if (c.laststart < 0) return true;  // an interval that repeats nothing
  return apply_interval(c, lower, upper);
}

// Bracket lists.

using class_test = int (*)(int);

class_test find_class(const unsigned char *name, size_t length) {
  static const struct {
    const char *name;
    class_test test;
  } classes[] = {
      {"alpha", isalpha}, {"upper", isupper}, {"lower", islower}, {"digit", isdigit},
      {"xdigit", isxdigit}, {"space", isspace}, {"print", isprint}, {"punct", ispunct},
      {"graph", isgraph}, {"cntrl", iscntrl}, {"blank", isblank}, {"alnum", isalnum},
  };
  for (const auto &entry : classes)
    if (strlen(entry.name) == length && memcmp(entry.name, name, length) == 0) return entry.test;
  return nullptr;
}

void set_bit(unsigned char *bits, unsigned char byte) {
  bits[byte / 8] = static_cast<unsigned char>(bits[byte / 8] | (1u << (byte % 8)));
}

enum class member_kind { character, class_name, error };

// class := '[:' name ':]'  with C.P at the ':'.  Returns false when the text
// is no class (the '[' is then an ordinary member); sets c.error on error.
bool compile_class(compiler &c, unsigned char *bits, bool *is_class) {
  constexpr size_t MAX_CLASS_NAME = 6;
  const unsigned char *name = c.p + 1;
  const unsigned char *q = name;
  while (q < c.end && *q != ':' && *q != ']' && static_cast<size_t>(q - name) <= MAX_CLASS_NAME)
    q++;
  *is_class = false;
  if (q == c.end) return fail(c, REGEX_PREMATURE_END);
  if (static_cast<size_t>(q - name) > MAX_CLASS_NAME || *q != ':') return true;
  if (q + 1 == c.end) return fail(c, REGEX_PREMATURE_END);
  if (q[1] != ']') return true;
  class_test test = find_class(name, static_cast<size_t>(q - name));
  if (!test) return fail(c, REGEX_BAD_CLASS_NAME);
  int limit = regex_locale_byte_limit();
  for (int byte = 0; byte < limit; ++byte)
    if (test(byte)) set_bit(bits, translated(c, static_cast<unsigned char>(byte)));
  c.p = q + 2;
  *is_class = true;
  return true;
}

// collating := '[.' byte '.]' | '[=' byte '=]'   with C.P at the '.' or '='.
bool compile_collating(compiler &c, unsigned char *byte) {
  unsigned char delimiter = *c.p;
  const unsigned char *name = c.p + 1;
  const unsigned char *q = name;
  while (q + 1 < c.end && !(q[0] == delimiter && q[1] == ']')) q++;
  if (q + 1 >= c.end) return fail(c, REGEX_PREMATURE_END);
  if (q - name != 1) return fail(c, REGEX_BAD_COLLATION);
  *byte = *name;
  c.p = q + 2;
  return true;
}

// Reads one member at C.P: a byte (possibly escaped or a collating element)
// or a class, whose bits go straight into BITS.
member_kind read_member(compiler &c, unsigned char *bits, unsigned char *byte) {
  unsigned char ch = *c.p++;
  if (ch == '\\' && has(c, REGEX_LIST_BACKSLASH_ESCAPES)) {
    if (c.p == c.end) return fail(c, REGEX_PREMATURE_END), member_kind::error;
    *byte = *c.p++;
    return member_kind::character;
  }
  if (ch == '[' && c.p < c.end && *c.p == ':' && has(c, REGEX_CLASS_NAMES)) {
    bool is_class;
    if (!compile_class(c, bits, &is_class)) return member_kind::error;
    if (is_class) return member_kind::class_name;
  } else if (ch == '[' && c.p < c.end && (*c.p == '.' || *c.p == '=')) {
    if (!compile_collating(c, byte)) return member_kind::error;
    return member_kind::character;
  }
  *byte = ch;
  return member_kind::character;
}

bool range_follows(const compiler &c) {
  return c.p + 1 < c.end && c.p[0] == '-' && c.p[1] != ']';
}

// list := '[' '^'? ']'? member* ']'   with C.P just past the '['
bool compile_list(compiler &c) {
  unsigned char bits[32] = {};
  bool negated = c.p < c.end && *c.p == '^';
  if (negated) {
    c.p++;
    if (has(c, REGEX_NEGATED_LIST_NOT_NEWLINE)) set_bit(bits, translated(c, '\n'));
  }
  for (bool first = true;; first = false) {
    if (c.p == c.end) return fail(c, REGEX_UNMATCHED_BRACKET);
    if (*c.p == ']' && !first) {
      c.p++;
      break;
    }
    bool plain_dash = *c.p == '-';
    unsigned char byte = 0;
    member_kind kind = read_member(c, bits, &byte);
    if (kind == member_kind::error) return false;
    if (kind == member_kind::class_name) {
      if (range_follows(c)) return fail(c, REGEX_BAD_RANGE_END);
      continue;
    }
    // A '-' that is neither first nor last nor a range end is misplaced.
    if (plain_dash && !first && !(c.p < c.end && *c.p == ']'))
      return fail(c, REGEX_BAD_RANGE_END);
    if (range_follows(c)) {
      c.p++;
      const char *position = reinterpret_cast<const char *>(c.p);
      int code_found = regex_compile_range(byte, &position,
                                           reinterpret_cast<const char *>(c.end), c.translate,
                                           c.syntax, bits);
      if (code_found != REGEX_SUCCESS) return fail(c, code_found);
      c.p = reinterpret_cast<const unsigned char *>(position);
      continue;
    }
    set_bit(bits, translated(c, byte));
  }
  unsigned char length = 32;
  while (length > 0 && bits[length - 1] == 0) length--;
  start_expression(c);
  return emit_run(c, negated ? OP_NOT_LIST : OP_LIST, bits, length);
}

// Groups and alternatives.

bool push_jump(compiler &c, long at) {
  if (c.jump_count == c.jump_room) {
    size_t room = c.jump_room ? c.jump_room * 2 : 8;
    void *grown = realloc(c.jumps, room * sizeof *c.jumps);
    if (!grown) return fail(c, REGEX_NO_MEMORY);
    c.jumps = static_cast<long *>(grown);
    c.jump_room = room;
  }
  c.jumps[c.jump_count++] = at;
  return true;
}

// Points the pending jumps of the current level at the program end.
bool fix_alternative_jumps(compiler &c) {
  for (size_t i = c.jump_base; i < c.jump_count; ++i)
    if (!put_jump(c, c.jumps[i], OP_JUMP_PAST_ALTERNATIVE, used(c))) return false;
  c.jump_count = c.jump_base;
  return true;
}

void begin_alternative(compiler &c) {
  c.begalt = used(c);
  c.laststart = -1;
  c.pending_exact = -1;
  c.start_context = true;
}

// alternation := alternative ( separator alternative )*
bool compile_separator(compiler &c) {
  if (!open_gap(c, c.begalt, regex_fixed_length(OP_ON_FAILURE_JUMP))) return false;
  // The new on-failure-jump leads past the jump about to end this alternative.
  long past_jump = used(c) + regex_fixed_length(OP_JUMP_PAST_ALTERNATIVE);
  if (!put_jump(c, c.begalt, OP_ON_FAILURE_JUMP, past_jump)) return false;
  if (!push_jump(c, used(c))) return false;
  if (!emit_jump(c, OP_JUMP_PAST_ALTERNATIVE, used(c))) return false;
  begin_alternative(c);
  return true;
}

// group := '(' alternation ')'
bool compile_open_group(compiler &c) {
  if (c.depth == c.room) {
    void *grown = realloc(c.stack, c.room * 2 * sizeof *c.stack);
    if (!grown) return fail(c, REGEX_NO_MEMORY);
    c.stack = static_cast<open_group *>(grown);
    c.room *= 2;
  }
  unsigned number = ++c.groups;
  c.stack[c.depth++] = open_group{c.begalt, used(c), c.jump_base, number};
  c.jump_base = c.jump_count;
  if (number <= REGEX_RECORDED_GROUPS && !emit_group_op(c, OP_GROUP_START, number)) return false;
  begin_alternative(c);
  return true;
}

bool compile_close_group(compiler &c, unsigned char literal) {
  if (c.depth == 0) {
    if (has(c, REGEX_UNMATCHED_CLOSE_ORDINARY)) return compile_ordinary(c, literal);
    return fail(c, REGEX_UNMATCHED_CLOSE_PAREN);
  }
  if (!fix_alternative_jumps(c)) return false;
  open_group group = c.stack[--c.depth];
  c.jump_base = group.jump_base;
  c.begalt = group.begalt;
  if (group.number <= REGEX_RECORDED_GROUPS) {
    unsigned inner = c.groups - group.number;
    unsigned char inner_byte = static_cast<unsigned char>(inner > 255 ? 255 : inner);
    code(c)[group.group_begin + REGEX_AT_INNER_GROUPS] = inner_byte;
    if (!emit_group_op(c, OP_GROUP_END, group.number, inner_byte)) return false;
  }
  if (group.number <= 9) c.completed |= 1u << group.number;
  c.laststart = group.group_begin;
  c.pending_exact = -1;
  c.start_context = false;
  return true;
}

// back-reference := '\' digit   (the group must be closed)
bool compile_back_reference(compiler &c, unsigned char digit) {
  unsigned number = digit - '0';
  if (!(c.completed & (1u << number))) return fail(c, REGEX_BAD_BACK_REFERENCE);
  start_expression(c);
  return emit_group_op(c, OP_BACK_REFERENCE, number);
}

bool compile_word_operator(compiler &c, unsigned char ch) {
  switch (ch) {
    case '<': return emit_assertion(c, OP_WORD_START);
    case '>': return emit_assertion(c, OP_WORD_END);
    case 'b': return emit_assertion(c, OP_WORD_BOUNDARY);
    case 'B': return emit_assertion(c, OP_NOT_WORD_BOUNDARY);
    case '`': return emit_assertion(c, OP_TEXT_START);
    case '\'': return emit_assertion(c, OP_TEXT_END);
    case 'w': start_expression(c); return emit(c, OP_WORD_CHAR);
    default: start_expression(c); return emit(c, OP_NOT_WORD_CHAR);
  }
}

bool is_word_operator(unsigned char ch) {
  return ch && strchr("<>bBwW`'", ch) != nullptr;
}

// escape := '\' byte   with C.P just past the backslash
bool compile_escape(compiler &c) {
  if (c.p == c.end) return fail(c, REGEX_TRAILING_BACKSLASH);
  unsigned char ch = *c.p++;
  bool limited = has(c, REGEX_LIMITED_OPERATORS);
  switch (ch) {
    case '(':
      if (!has(c, REGEX_PLAIN_PARENS)) return compile_open_group(c);
      break;
    case ')':
      if (!has(c, REGEX_PLAIN_PARENS)) return compile_close_group(c, ')');
      break;
    case '|':
      if (!limited && !has(c, REGEX_PLAIN_BAR)) return compile_separator(c);
      break;
    case '{':
      if (has(c, REGEX_INTERVALS) && !has(c, REGEX_PLAIN_BRACES)) return compile_interval(c);
      break;
    case '+':
    case '?':
      if (!limited && has(c, REGEX_BACKSLASH_PLUS_QUESTION)) return compile_repetition(c, ch, ch);
      break;
    default:
      if (ch >= '1' && ch <= '9' && !has(c, REGEX_NO_BACK_REFERENCES))
        return compile_back_reference(c, ch);
      if (is_word_operator(ch) && !has(c, REGEX_NO_WORD_OPERATORS))
        return compile_word_operator(c, ch);
      break;
  }
  return compile_ordinary(c, ch);
}

bool end_context(const compiler &c) {
  return c.p == c.end || close_group_at(c, c.p) || separator_at(c, c.p);
}

// One token of the pattern at C.P.
bool compile_token(compiler &c) {
  unsigned char ch = *c.p++;
  bool limited = has(c, REGEX_LIMITED_OPERATORS);
  switch (ch) {
    case '^':
      if (c.start_context || has(c, REGEX_ANCHORS_ANYWHERE)) return emit_assertion(c, OP_LINE_START);
      break;
    case '$':
      if (end_context(c) || has(c, REGEX_ANCHORS_ANYWHERE)) return emit_assertion(c, OP_LINE_END);
      break;
    case '*':
      return compile_repetition(c, ch, ch);
    case '+':
    case '?':
      if (!limited && !has(c, REGEX_BACKSLASH_PLUS_QUESTION)) return compile_repetition(c, ch, ch);
      break;
    case '.':
      start_expression(c);
      return emit(c, OP_ANY_CHAR);
    case '[':
      return compile_list(c);
    case '(':
      if (has(c, REGEX_PLAIN_PARENS)) return compile_open_group(c);
      break;
    case ')':
      if (has(c, REGEX_PLAIN_PARENS)) return compile_close_group(c, ch);
      break;
    case '|':
      if (!limited && has(c, REGEX_PLAIN_BAR)) return compile_separator(c);
      break;
    case '\n':
      if (has(c, REGEX_NEWLINE_ALTERNATES)) return compile_separator(c);
      break;
    case '{':
      if (has(c, REGEX_INTERVALS) && has(c, REGEX_PLAIN_BRACES)) return compile_interval(c);
      break;
    case '\\':
      return compile_escape(c);
    default:
      break;
  }
  return compile_ordinary(c, ch);
}

// regex := alternation, then the pattern's end
bool compile_all(compiler &c) {
  while (c.p < c.end)
    if (!compile_token(c)) return false;
  if (c.depth != 0) return fail(c, REGEX_UNMATCHED_OPEN_PAREN);
  if (!fix_alternative_jumps(c)) return false;
  if (has(c, REGEX_FIRST_MATCH) && !emit(c, OP_SUCCEED)) return false;
  c.compiled->group_count = c.groups;
  return true;
}

}  // namespace

int regex_locale_byte_limit() { return MB_CUR_MAX == 1 ? 256 : 128; }

const unsigned char *regex_word_table() {
  if (!word_table_built) {
    int limit = regex_locale_byte_limit();
    for (int byte = 0; byte < 256; ++byte)
      word_table[byte] = (byte < limit && isalnum(byte)) || byte == '_';
    word_table_built = true;
  }
  return word_table;
}

unsigned long regex_current_syntax() { return current_syntax; }

unsigned long regex_set_syntax(unsigned long syntax) {
  unsigned long previous = current_syntax;
  current_syntax = syntax;
  return previous;
}

int regex_compile_range(unsigned char start, const char **position, const char *end,
                        const unsigned char *translate, unsigned long syntax,
                        unsigned char *bitmap) {
  if (*position == end) return REGEX_BAD_RANGE_END;
  unsigned char last = static_cast<unsigned char>(**position);
  ++*position;
  if (translate) {
    start = translate[start];
    last = translate[last];
  }
  if (start > last) return (syntax & REGEX_EMPTY_RANGE_ERROR) ? REGEX_BAD_RANGE_END : REGEX_SUCCESS;
  for (unsigned byte = start; byte <= last; ++byte)
    set_bit(bitmap, static_cast<unsigned char>(byte));
  return REGEX_SUCCESS;
}

int regex_build_program(const char *pattern, size_t length, unsigned long syntax,
                        regex_pattern *compiled) {
  regex_word_table();
  compiler c{};
  c.compiled = compiled;
  c.p = reinterpret_cast<const unsigned char *>(pattern);
  c.end = c.p + length;
  c.syntax = syntax;
  c.translate = compiled->translate;
  c.room = INITIAL_OPEN_GROUPS;
  c.stack = static_cast<open_group *>(malloc(c.room * sizeof *c.stack));
  if (!c.stack) return REGEX_NO_MEMORY;
  compiled->flags = static_cast<unsigned char>(
      compiled->flags & ~(REGEX_FASTMAP_ACCURATE | REGEX_NOT_BOL | REGEX_NOT_EOL));
  compiled->used = 0;
  compiled->group_count = 0;
  compiled->syntax = syntax;
  regex_free_loops(compiled);
  if (!compiled->program) {
    compiled->program = static_cast<unsigned char *>(malloc(INITIAL_PROGRAM));
    compiled->allocated = compiled->program ? INITIAL_PROGRAM : 0;
  }
  begin_alternative(c);
  if (!compiled->program) c.error = REGEX_NO_MEMORY;
  else compile_all(c);
  free(c.stack);
  free(c.jumps);
  return c.error;
}

const char *regex_compile_pattern(const char *pattern, size_t length, regex_pattern *compiled) {
  regex_put_register_mode(compiled, REGEX_REGISTERS_UNALLOCATED);
  compiled->flags |= REGEX_NEWLINE_ANCHOR;
  int code_found = regex_build_program(pattern, length, current_syntax, compiled);
  return code_found == REGEX_SUCCESS ? nullptr : regex_error_texts[code_found];
}
