// #if and #elif expressions: an operator-precedence parser.
//
// Tokens are read with macro expansion and turned into operands (numbers,
// character constants, "defined", names, assertion tests) or operators.
// Operators wait on a stack with the operand to their left; an incoming
// operator first reduces every stacked operator of higher priority (equal
// priority too, for left-associative operators).  Parentheses and "?:" are
// matched during reduction.  Sub-expressions whose value cannot matter
// ("1 || x", "0 && x", the untaken arm of "?:") are still parsed but raise
// the skip-evaluation count, which silences the value diagnostics.  Values
// are computed in the target's arith_precision with C's signed and
// unsigned rules.
#include "libprep/if-expr.h"

#include <cstdlib>

#include "diagnostic.h"
#include "libprep/charset-literal.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/macro.h"
#include "libprep/number.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "support/alloc.h"

namespace {

// Operator codes besides the token kinds: the unary forms of "+" and "-",
// after the last operator kind an expression may hold.
const unsigned OP_UPLUS = TK_LESS_EQ + 1;
// The two unary codes sit directly after TK_LESS_EQ, so OP_COUNT, one past the last of them, is
// the size of the operator table.
const unsigned OP_UMINUS = OP_UPLUS + 1;
const unsigned OP_COUNT = OP_UMINUS + 1;

// NO_LEFT marks operators that may only stand where an operand is wanted. LEFT_ASSOC makes an
// incoming operator also reduce stacked ones of equal priority. CHECK_PROMOTION asks reduce to run
// check_promotion on both operands first.
enum op_flag : uint8_t {
  NO_LEFT = 1,
  LEFT_ASSOC = 2,
  CHECK_PROMOTION = 4,
};

struct op_row {
  uint8_t priority;
  uint8_t flags;
};

// The operators by code; a code not listed ("=", ")" and EOF) has priority
// 0 and no flags.
constexpr struct {
  unsigned op;
  op_row row;
} if_operators[] = {
    {TK_NOT, {16, NO_LEFT}},
    {TK_GREATER, {12, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_LESS, {12, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_PLUS, {14, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_MINUS, {14, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_MULT, {15, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_DIV, {15, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_MOD, {15, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_AND, {9, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_OR, {7, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_XOR, {8, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_RSHIFT, {13, LEFT_ASSOC}},
    {TK_LSHIFT, {13, LEFT_ASSOC}},
    {TK_COMPL, {16, NO_LEFT}},
    {TK_AND_AND, {6, LEFT_ASSOC}},
    {TK_OR_OR, {5, LEFT_ASSOC}},
    {TK_QUERY, {4, 0}},
    {TK_COLON, {4, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_COMMA, {4, LEFT_ASSOC}},
    {TK_OPEN_PAREN, {1, NO_LEFT}},
    {TK_EQ_EQ, {11, LEFT_ASSOC}},
    {TK_NOT_EQ, {11, LEFT_ASSOC}},
    {TK_GREATER_EQ, {12, LEFT_ASSOC | CHECK_PROMOTION}},
    {TK_LESS_EQ, {12, LEFT_ASSOC | CHECK_PROMOTION}},
    {OP_UPLUS, {16, NO_LEFT}},
    {OP_UMINUS, {16, NO_LEFT}},
};

struct op_table {
  op_row rows[OP_COUNT];
};

// Value-initialisation leaves unlisted codes with priority 0. ")" and EOF depend on this: as
// incoming operators they undercut every listed priority and so reduce everything above the
// matching "(" or the bottom entry.
constexpr op_table make_operator_table() {
  op_table table{};
  for (const auto &entry : if_operators) table.rows[entry.op] = entry.row;
  return table;
}

// Indexed by operator code.
constexpr op_table if_operator_table = make_operator_table();

// A token read as an operand or operator.
struct if_token {
  const preproc_token *token;
  // Every successful read sets this to OPERAND or a table index. INVALID remains only when the
  // read fails, so run_parse never indexes the operator table with it.
  unsigned op;  // an operator code, or OPERAND
  preproc_num value;
  location_t location;
};
const unsigned OPERAND = 100;
const unsigned INVALID = 101;

// The '#if !defined X' detector: the whole expression must be "!" and one
// "defined" operand.
enum guard_scan : uint8_t { GUARD_START, GUARD_NOT, GUARD_DEFINED, GUARD_NONE };

// The state of one expression. The operator stack and the skip count live in the reader instead,
// so diagnostics code elsewhere can ask whether evaluation is being skipped.
struct parser {
  preproc_reader *reader;
  size_t precision;
  bool is_if;
  guard_scan guard;
  const ident_node *guard_node;
};

// W truncated to the expression's precision.
preproc_num make_num(const parser &p, num_wide w, bool unsignedp, bool overflow = false) {
  // Bits above the precision are cleared for signed values too. A negative value is therefore kept
  // as its two's complement pattern within the precision, and its sign has to be read with
  // num_is_negative.
  return num_from_wide(w & num_precision_mask(p.precision), unsignedp, overflow);
}

preproc_num bool_num(bool value) { return preproc_num{0, value ? 1u : 0u, 0, 0}; }

// The magnitude of a signed value.
num_wide magnitude(const parser &p, preproc_num n) {
  num_wide w = num_to_wide(n);
  // The most negative value has no positive counterpart, but its magnitude still fits here because
  // the result is an unsigned pattern: at 64 bits, -2^63 gives 2^63.
  return num_is_negative(n, p.precision) ? (~w + 1) & num_precision_mask(p.precision) : w;
}

// The unary codes are not token kinds, so they must be handled before the cast to token_kind.
const char *op_spelling(unsigned op) {
  if (op == OP_UPLUS) return "+";
  if (op == OP_UMINUS) return "-";
  return token_kind_name(token_kind(op));
}

const char *token_text(preproc_reader *reader, const preproc_token *token) {
  return reinterpret_cast<const char *>(cpp_token_text(reader, token));
}

bool skipping_eval(const parser &p) { return p.reader->skip_eval != 0; }

// "defined X" or "defined ( X )".
bool parse_defined(parser &p, preproc_num *value) {
  preproc_reader *reader = p.reader;
  // Sampled before further tokens are read, because reading them may leave the macro context that
  // supplied "defined".
  bool from_macro = reader->context->prev != nullptr;
  ++reader->state.prevent_expansion;
  const preproc_token *token = directive_token(reader, true);
  bool paren = token->kind == TK_OPEN_PAREN;
  if (paren) token = directive_token(reader, true);
  ident_node *node = nullptr;
  if (token->kind == TK_NAME) {
    node = token->value.ident.node;
    if (paren && directive_token(reader, true)->kind != TK_CLOSE_PAREN) {
      preproc_error_here(reader, DL_ERROR, "missing ')' after \"defined\"");
      node = nullptr;
      --reader->state.prevent_expansion;
      return false;
    }
  } else {
    preproc_error_here(reader, DL_ERROR, "operator \"defined\" requires an identifier");
    // For a name such as "and", the copy with its flags cleared is spelled as the punctuator, so
    // the message can show both forms: "and" and "&&".
    if (token->flags & TOK_NAMED_OP) {
      preproc_token op = *token;
      op.flags = 0;
      preproc_error_here(reader, DL_ERROR, "(\"%s\" is an alternative token for \"%s\" in C++)",
                         token_text(reader, token), token_text(reader, &op));
    }
    --reader->state.prevent_expansion;
    return false;
  }
  --reader->state.prevent_expansion;
  if (from_macro && reader->opts.expansion_to_defined_warning)
    preproc_pedwarning_here(reader, PW_EXPANSION_TO_DEFINED,
                            "this use of \"defined\" may not be portable");
  bool defined = macro_defined_for_test(reader, node, token->location);
  // The name and parentheses were read with directive_token, not read_if_token, so they did not
  // disturb the guard state. It is still GUARD_NOT exactly when "!" was the first token and
  // "defined" followed it directly.
  if (p.guard == GUARD_NOT) {
    p.guard = GUARD_DEFINED;
    p.guard_node = node;
  } else {
    p.guard = GUARD_NONE;
  }
  *value = bool_num(defined);
  return true;
}

// A false return ends the parse. Invalid, floating and imaginary numbers return true with the
// value 0, so the rest of the expression is still parsed; a user-defined literal stops it.
bool number_operand(parser &p, const preproc_token *token, preproc_num *value) {
  preproc_reader *reader = p.reader;
  const char *suffix = nullptr;
  uint32_t cls = classify_pp_number(reader, token, &suffix, token->location);
  *value = bool_num(false);
  if (cls == NUM_INVALID) return true;
  if (cls & NUM_USERDEF) {
    preproc_error_here(reader, DL_ERROR, "user-defined literal in preprocessor expression");
    return false;
  }
  if ((cls & NUM_CATEGORY) == NUM_INTEGER && !(cls & NUM_IMAGINARY)) {
    preproc_num n = integer_constant_value(reader, token, cls);
    *value = make_num(p, num_to_wide(n), n.unsignedp);
    return true;
  }
  if (cls & NUM_IMAGINARY)
    preproc_error_here(reader, DL_ERROR, "imaginary number in preprocessor expression");
  else
    preproc_error_here(reader, DL_ERROR, "floating constant in preprocessor expression");
  return true;
}

// Reads the next token as an operand or operator; false after an error.
bool read_if_token(parser &p, if_token *out, bool want_value) {
  preproc_reader *reader = p.reader;
  const preproc_token *token = directive_token(reader, true);
  out->token = token;
  out->location = token->location;
  out->op = INVALID;
  out->value = bool_num(false);
  token_kind kind = token->kind;
  // Advances the guard detector by one token. "!defined X" goes from GUARD_START to GUARD_NOT at
  // "!", to GUARD_DEFINED in parse_defined, and stays there at EOF. Another token, as in "!defined
  // X && Y" or "!(defined X)", drops it to GUARD_NONE, which is final.
  if (p.guard == GUARD_START && kind != TK_NOT) p.guard = GUARD_NONE;
  else if (p.guard == GUARD_START) p.guard = GUARD_NOT;
  else if (p.guard == GUARD_DEFINED && kind != TK_EOF) p.guard = GUARD_NONE;
  else if (p.guard == GUARD_NOT && !(kind == TK_NAME &&
                                     token->value.ident.node == reader->spec_nodes.n_defined))
    p.guard = GUARD_NONE;

  switch (kind) {
    case TK_NUMBER:
      out->op = OPERAND;
      return number_operand(p, token, &out->value);
    case TK_CHAR:
    case TK_WCHAR:
    case TK_CHAR16:
    case TK_CHAR32:
    case TK_UTF8CHAR: {
      unsigned chars;
      bool unsignedp;
      uint32_t cc = char_constant_value(reader, token, &chars, &unsignedp);
      num_wide w = cc;
      // A negative character constant is sign-extended from 32 bits to the wide type before
      // truncation. With cc = 0xFFFFFFFF the operand becomes -1; without this step it would be
      // 4294967295.
      if (!unsignedp && int32_t(cc) < 0) w = ~num_wide(0) << 32 | cc;
      out->value = make_num(p, w, unsignedp);
      out->op = OPERAND;
      return true;
    }
    case TK_NAME: {
      ident_node *node = token->value.ident.node;
      // The value was preset to 0, so a name left over after macro expansion counts as 0 unless
      // one of the tests below replaces it.
      out->op = OPERAND;
      if (node == reader->spec_nodes.n_defined) return parse_defined(p, &out->value);
      // "true" and "false" have values of their own only in C++. In other modes they fall through
      // and count as undefined names.
      if (reader->opts.is_cxx && (node == reader->spec_nodes.n_true ||
                                  node == reader->spec_nodes.n_false)) {
        out->value = bool_num(node == reader->spec_nodes.n_true);
        return true;
      }
      if (reader->opts.undefined_in_if_warning && !skipping_eval(p))
        preproc_warning_at_line(reader, PW_UNDEF, token->location, 0,
                                "\"%s\" is not defined, evaluates to 0",
                                reinterpret_cast<const char *>(node->text));
      return true;
    }
    case TK_HASH:
      // "#" begins an assertion only where an operand is wanted. After a complete operand it
      // leaves the switch and is judged like any other token.
      if (want_value) {
        if (!reader->state.skipping) {
          if (reader->opts.pedantic_mode)
            preproc_pedwarning_here(reader, PW_PEDANTIC, "assertions are a VORN extension");
          else if (reader->opts.deprecated_warning)
            preproc_warning_here(reader, PW_DEPRECATED, "assertions are a deprecated extension");
        }
        out->op = OPERAND;
        int value = 0;
        // The return value signals failure, while the answer of the assertion comes back through
        // the pointer.
        if (evaluate_assertion(reader, &value)) return false;
        out->value = bool_num(value != 0);
        return true;
      }
      break;
    default:
      break;
  }
  // This relies on the order of the token kinds: the permitted operators, ")" and EOF lie between
  // TK_NOT and TK_LESS_EQ. Reordering that enumeration changes what an expression accepts.
  if (kind >= TK_NOT && kind <= TK_LESS_EQ) {
    out->op = kind;
    // Position alone separates the unary from the binary form. In "3 - -2" the first "-" arrives
    // after an operand and stays TK_MINUS; the second arrives where one is wanted and becomes
    // OP_UMINUS.
    if (want_value && kind == TK_PLUS) out->op = OP_UPLUS;
    if (want_value && kind == TK_MINUS) out->op = OP_UMINUS;
    return true;
  }
  preproc_error_at_line(reader, DL_ERROR, token->location, 0,
                        "token \"%s\" is not valid in preprocessor expressions",
                        token_text(reader, token));
  return false;
}

// Warns when a negative signed operand meets an unsigned one, because the operation then treats it
// as a large positive number. In "-1 < 1u" the left operand is reported, and the comparison yields
// 0.
void check_promotion(parser &p, const if_operand *top) {
  preproc_reader *reader = p.reader;
  const if_operand &left = top[-1];
  const if_operand &right = top[0];
  if (!reader->opts.sign_change_warning || left.value.unsignedp == right.value.unsignedp) return;
  if (left.value.unsignedp) {
    if (num_is_negative(right.value, p.precision))
      preproc_warning_at_line(reader, PW_NONE, right.location, 0,
                              "the right operand of \"%s\" changes sign when promoted",
                              op_spelling(top->op));
  } else if (num_is_negative(left.value, p.precision)) {
    preproc_warning_at_line(reader, PW_NONE, left.location, 0,
                            "the left operand of \"%s\" changes sign when promoted",
                            op_spelling(top->op));
  }
}

preproc_num unary_op(parser &p, preproc_num n, unsigned op) {
  preproc_reader *reader = p.reader;
  switch (op) {
    case OP_UPLUS:
      if (reader->opts.traditional_warning && !skipping_eval(p))
        preproc_warning_here(reader, PW_TRADITIONAL,
                             "traditional C rejects the unary plus operator");
      // An overflow in the operand was already handled when that operand was reduced. Keeping the
      // flag would make reduce report it a second time.
      n.overflow = 0;
      return n;
    case OP_UMINUS: {
      num_wide w = (~num_to_wide(n) + 1);
      preproc_num r = make_num(p, w, n.unsignedp);
      // Besides zero, only the most negative value equals its own negation, so an unchanged
      // nonzero result means that the true result does not fit.
      r.overflow = !n.unsignedp && !num_is_zero(n) && num_to_wide(r) == num_to_wide(n);
      return r;
    }
    case TK_COMPL:
      return make_num(p, ~num_to_wide(n), n.unsignedp);
    default:  // !
      return bool_num(num_is_zero(n));
  }
}

// The signed value of N from a signed magnitude, with overflow when it
// does not fit.
preproc_num from_magnitude(const parser &p, num_wide mag, bool negative, bool extra_overflow) {
  // A negative result may be one larger in magnitude than a positive one. At 64 bits the limits
  // are 2^63 - 1 and 2^63, so dividing -2^63 by -1 overflows, while -2^63 itself fits.
  num_wide max = num_precision_mask(p.precision) >> 1;  // the largest positive value
  bool overflow = extra_overflow || mag > max + (negative ? 1 : 0);
  num_wide w = negative ? ~mag + 1 : mag;
  return make_num(p, w, false, overflow);
}

preproc_num shift_left(parser &p, preproc_num n, num_wide count);

preproc_num shift_right(parser &p, preproc_num n, num_wide count) {
  bool fill = num_is_negative(n, p.precision);
  // Large counts are settled first: shifting by the type's width or more is undefined in C++, and
  // the cast to unsigned could drop high bits of the count.
  if (count >= p.precision) return make_num(p, fill ? ~num_wide(0) : 0, n.unsignedp);
  num_wide mask = num_precision_mask(p.precision);
  num_wide r = (num_to_wide(n) & mask) >> unsigned(count);
  // Copies the sign into the vacated top bits. At 64 bits, -16 >> 4 first gives 60 one bits; the
  // fill adds the upper four and the result is -1.
  if (fill && count) r |= mask & ~(mask >> unsigned(count));
  return make_num(p, r, n.unsignedp);
}

preproc_num shift_left(parser &p, preproc_num n, num_wide count) {
  if (count >= p.precision)
    return make_num(p, 0, n.unsignedp, !n.unsignedp && !num_is_zero(n));
  preproc_num r = make_num(p, num_to_wide(n) << unsigned(count), n.unsignedp);
  // Signed overflow is found by shifting back and comparing. At 64 bits, 1 << 63 comes back as -1
  // and so overflows, whereas -1 << 63 comes back as -1 and fits.
  if (!n.unsignedp) {
    preproc_num back = shift_right(p, r, count);
    r.overflow = num_to_wide(back) != (num_to_wide(n) & num_precision_mask(p.precision));
  }
  return r;
}

preproc_num shift_op(parser &p, preproc_num left, preproc_num right, unsigned op) {
  bool left_shift = op == TK_LSHIFT;
  num_wide count;
  // A negative count shifts the other way by its magnitude, so "8 >> -1" gives 16 and "8 << -1"
  // gives 4. The result takes its signedness from the left operand alone.
  if (num_is_negative(right, p.precision)) {
    left_shift = !left_shift;
    count = magnitude(p, right);
  } else {
    count = num_to_wide(right);
  }
  return left_shift ? shift_left(p, left, count) : shift_right(p, left, count);
}

preproc_num multiply(parser &p, preproc_num a, preproc_num b) {
  bool unsignedp = a.unsignedp || b.unsignedp;
  if (unsignedp) return make_num(p, num_to_wide(a) * num_to_wide(b), true);
  num_wide ma = magnitude(p, a), mb = magnitude(p, b);
  num_wide product = ma * mb;
  // Dividing the product back detects a wrap of the wide type itself, which the range test in
  // from_magnitude could miss. The test for zero keeps the division valid.
  bool wrapped = ma != 0 && product / ma != mb;
  bool negative = num_is_negative(a, p.precision) != num_is_negative(b, p.precision);
  return from_magnitude(p, product, negative, wrapped);
}

preproc_num divide(parser &p, const if_operand *top, unsigned op) {
  preproc_num a = top[-1].value, b = top->value;
  bool unsignedp = a.unsignedp || b.unsignedp;
  // Division by zero yields the left operand and parsing goes on. In a skipped operand, as in "1
  // || 1 / 0", no error is raised.
  if (num_is_zero(b)) {
    if (!skipping_eval(p))
      preproc_error_at_line(p.reader, DL_ERROR, top->location, 0, "division by zero in #if");
    return a;
  }
  if (unsignedp) {
    num_wide mask = num_precision_mask(p.precision);
    num_wide x = num_to_wide(a) & mask, y = num_to_wide(b) & mask;
    return make_num(p, op == TK_DIV ? x / y : x % y, true);
  }
  num_wide ma = magnitude(p, a), mb = magnitude(p, b);
  bool na = num_is_negative(a, p.precision), nb = num_is_negative(b, p.precision);
  if (op == TK_DIV) return from_magnitude(p, ma / mb, na != nb, false);
  // The remainder takes the sign of the left operand, as in C: -7 % 3 gives -1 and 7 % -3 gives 1.
  preproc_num r = from_magnitude(p, ma % mb, na, false);
  r.overflow = 0;
  return r;
}

preproc_num add(parser &p, preproc_num a, preproc_num b, bool subtract) {
  bool unsignedp = a.unsignedp || b.unsignedp;
  num_wide y = subtract ? ~num_to_wide(b) + 1 : num_to_wide(b);
  preproc_num r = make_num(p, num_to_wide(a) + y, unsignedp);
  if (!unsignedp) {
    bool na = num_is_negative(a, p.precision), nb = num_is_negative(b, p.precision);
    bool nr = num_is_negative(r, p.precision);
    // A sum can overflow only when both signs agree, a difference only when they differ; in both
    // cases the result's sign then departs from the left operand's. The largest value minus -1
    // turns negative and is flagged.
    r.overflow = subtract ? (na != nb && nr != na) : (na == nb && nr != na);
  }
  return r;
}

bool compare(parser &p, preproc_num a, preproc_num b, unsigned op) {
  bool unsignedp = a.unsignedp || b.unsignedp;
  int order;
  if (unsignedp) {
    num_wide mask = num_precision_mask(p.precision);
    num_wide x = num_to_wide(a) & mask, y = num_to_wide(b) & mask;
    order = x < y ? -1 : x > y ? 1 : 0;
  } else {
    bool na = num_is_negative(a, p.precision), nb = num_is_negative(b, p.precision);
    // With equal signs the raw patterns already sort correctly, since -2 has a smaller pattern
    // than -1. With different signs they would not, so the negative operand is declared smaller
    // here.
    if (na != nb) {
      order = na ? -1 : 1;
    } else {
      num_wide x = num_to_wide(a), y = num_to_wide(b);
      order = x < y ? -1 : x > y ? 1 : 0;
    }
  }
  switch (op) {
    case TK_GREATER: return order > 0;
    case TK_LESS: return order < 0;
    case TK_GREATER_EQ: return order >= 0;
    case TK_LESS_EQ: return order <= 0;
    case TK_EQ_EQ: return order == 0;
    default: return order != 0;
  }
}

// An entry holds an operator and the operand to its right; the left operand is the value in the
// entry below. Codes without a case of their own are comparisons, whose result is a signed 0 or 1.
preproc_num binary_op(parser &p, const if_operand *top) {
  preproc_num a = top[-1].value, b = top->value;
  unsigned op = top->op;
  bool unsignedp = a.unsignedp || b.unsignedp;
  switch (op) {
    case TK_PLUS: return add(p, a, b, false);
    case TK_MINUS: return add(p, a, b, true);
    case TK_MULT: return multiply(p, a, b);
    case TK_DIV:
    case TK_MOD: return divide(p, top, op);
    case TK_LSHIFT:
    case TK_RSHIFT: return shift_op(p, a, b, op);
    case TK_AND: return make_num(p, num_to_wide(a) & num_to_wide(b), unsignedp);
    case TK_OR: return make_num(p, num_to_wide(a) | num_to_wide(b), unsignedp);
    case TK_XOR: return make_num(p, num_to_wide(a) ^ num_to_wide(b), unsignedp);
    case TK_COMMA:
      // Under C99 rules a comma is tolerated in an operand that is not evaluated, so the warning
      // is dropped only when both conditions hold.
      if (p.reader->opts.pedantic_mode && (!p.reader->opts.c99_rules || !skipping_eval(p)))
        preproc_pedwarning_here(p.reader, PW_PEDANTIC, "comma operator in operand of #if");
      return b;
    default: return bool_num(compare(p, a, b, op));
  }
}

// Applies the stacked operators that OP ends; returns the new top, or null
// after an error.
if_operand *reduce(parser &p, if_operand *top, unsigned op) {
  preproc_reader *reader = p.reader;
  if (top->op == TK_EQ || top->op >= OP_COUNT) {
    preproc_error_here(reader, DL_ICE, "impossible operator '%u'", top->op);
    return nullptr;
  }
  // "(" starts a new operand, so nothing before it can be complete yet.
  if (op == TK_OPEN_PAREN) return top;
  const op_row &incoming = if_operator_table.rows[op];
  // Lowering the priority by one turns the strict comparison below into "equal or higher". For "8
  // - 3 - 2" the second "-" arrives with 13, below the stacked 14, so 8 - 3 is reduced first and
  // the result is 3. "?" is not lowered, so "a ? b : c ? d : e" nests to the right.
  int priority = incoming.priority - ((incoming.flags & LEFT_ASSOC) != 0);
  while (priority < if_operator_table.rows[top->op].priority) {
    if (if_operator_table.rows[top->op].flags & CHECK_PROMOTION) check_promotion(p, top);
    switch (top->op) {
      case OP_UPLUS:
      case OP_UMINUS:
      case TK_NOT:
      case TK_COMPL:
        // A unary operator has no left operand, so the value field of the entry below is still
        // free to receive the result.
        top[-1].value = unary_op(p, top->value, top->op);
        top[-1].location = top->location;
        break;
      case TK_OR_OR:
        --top;
        // Undoes the increment run_parse made when it pushed "||". The test must see the same left
        // value as then, so it comes before that value is overwritten; otherwise the skip count
        // would drift.
        if (!num_is_zero(top->value)) --reader->skip_eval;
        top->value = bool_num(!num_is_zero(top->value) || !num_is_zero(top[1].value));
        continue;
      case TK_AND_AND:
        --top;
        if (num_is_zero(top->value)) --reader->skip_eval;
        top->value = bool_num(!num_is_zero(top->value) && !num_is_zero(top[1].value));
        continue;
      case TK_OPEN_PAREN:
        // Only ")" or EOF has a priority low enough to reach a stacked "(", so here anything but
        // ")" means that the input ended first.
        if (op != TK_CLOSE_PAREN) {
          preproc_error_at_line(reader, DL_ERROR, top->location, 0, "missing ')' in expression");
          return nullptr;
        }
        --top;
        top->value = top[1].value;
        top->location = top[1].location;
        return top;
      case TK_COLON: {
        // The three top entries hold the condition, the second and the third operand, from the
        // bottom up. The result is unsigned if either arm is, even the untaken one: "1 ? -1 : 0u"
        // is a large positive number.
        top -= 2;
        bool taken = !num_is_zero(top->value);
        // Only a true condition skipped the third operand.
        if (taken) --reader->skip_eval;
        bool unsignedp = top[1].value.unsignedp || top[2].value.unsignedp;
        top->value = taken ? top[1].value : top[2].value;
        top->location = taken ? top[1].location : top[2].location;
        top->value.unsignedp = unsignedp;
        continue;
      }
      case TK_QUERY:
        // A "?" still waiting for its ":" must stay stacked. This lets the middle operand contain
        // commas and lets run_parse find the "?" when ":" arrives.
        if (op == TK_COMMA || op == TK_COLON) return top;
        preproc_error_here(reader, DL_ERROR, "'?' without following ':'");
        return nullptr;
      default:
        if (top->op >= OP_COUNT || top->op == TK_EQ || top->op == TK_EOF ||
            top->op == TK_CLOSE_PAREN) {
          preproc_error_here(reader, DL_ICE, "impossible operator '%u'", top->op);
          return nullptr;
        }
        top[-1].value = binary_op(p, top);
        break;
    }
    --top;
    if (top->value.overflow && !skipping_eval(p))
      preproc_pedwarning_here(reader, PW_PEDANTIC, "integer overflow in preprocessor expression");
  }
  // A matching "(" would have returned from inside the loop, so getting here with ")" means the
  // stack held none.
  if (op == TK_CLOSE_PAREN) {
    preproc_error_here(reader, DL_ERROR, "missing '(' in expression");
    return nullptr;
  }
  return top;
}

// Reports an operator that needs a left operand where one is wanted;
// false when the parse cannot go on.
bool report_missing_operand(parser &p, const if_token &t, const if_operand *top) {
  preproc_reader *reader = p.reader;
  if (t.op == TK_CLOSE_PAREN && top->op == TK_OPEN_PAREN) {
    preproc_error_at_line(reader, DL_ERROR, t.location, 0,
                          "missing expression between '(' and ')'");
    return false;
  }
  if (t.op == TK_EOF && top->op == TK_EOF) {
    preproc_error_here(reader, DL_ERROR, "%s with no expression", p.is_if ? "#if" : "#elif");
    return false;
  }
  if (top->op != TK_EOF && top->op != TK_OPEN_PAREN) {
    preproc_error_at_line(reader, DL_ERROR, t.location, 0, "operator '%s' has no right operand",
                          op_spelling(top->op));
    return false;
  }
  if (t.op == TK_CLOSE_PAREN || t.op == TK_EOF) return true;  // reported by reduce
  preproc_error_at_line(reader, DL_ERROR, t.location, 0, "operator '%s' has no left operand",
                        op_spelling(t.op));
  return false;
}

// Alternates between wanting an operand and wanting an operator. An operand is stored in the top
// entry, beside the operator before it; an operator first reduces what it ends and is then pushed.
// The bottom entry carries TK_EOF, whose priority 0 stops every reduction.
bool run_parse(parser &p, bool *result) {
  preproc_reader *reader = p.reader;
  if_operand *base = reader->op_stack;
  if_operand *top = base;
  top->op = TK_EOF;
  bool want_value = true;
  for (;;) {
    if_token t;
    if (!read_if_token(p, &t, want_value)) return false;
    if (t.op == OPERAND) {
      if (!want_value) {
        preproc_error_at_line(reader, DL_ERROR, t.location, 0,
                              "missing binary operator before token \"%s\"",
                              token_text(reader, t.token));
        return false;
      }
      want_value = false;
      top->value = t.value;
      top->location = t.location;
      top->token = t.token;
      continue;
    }
    // Prefix operators also pass through reduce, but their priority 16 is not below any stacked
    // one, so nothing is reduced. That makes "!-x" apply "-" before "!".
    if (if_operator_table.rows[t.op].flags & NO_LEFT) {
      if (!want_value) {
        preproc_error_at_line(reader, DL_ERROR, t.location, 0,
                              "missing binary operator before token \"%s\"",
                              token_text(reader, t.token));
        return false;
      }
    } else if (want_value) {
      if (!report_missing_operand(p, t, top)) return false;
    }
    // Reduction has to come before the skip count changes below, because the tests there need the
    // finished value of the left operand.
    top = reduce(p, top, t.op);
    if (!top) return false;
    if (t.op == TK_EOF) break;
    switch (t.op) {
      case TK_CLOSE_PAREN:
        // The parenthesised value now sits in the entry below as a complete operand, so nothing is
        // pushed and an operator is still expected next.
        continue;
      case TK_OR_OR:
        if (!num_is_zero(top->value)) ++reader->skip_eval;
        break;
      case TK_AND_AND:
      case TK_QUERY:
        if (num_is_zero(top->value)) ++reader->skip_eval;
        break;
      case TK_COLON:
        // The entry below the "?" holds the condition. For "0 ? a : b" the count goes up at "?"
        // and down here; for "1 ? a : b" it goes up here and down when the ":" is reduced.
        if (top->op != TK_QUERY) {
          preproc_error_at_line(reader, DL_ERROR, t.location, 0, " ':' without preceding '?'");
          return false;
        }
        // The condition's arm is done: a true condition skips the third
        // operand, a false one (skipped so far) evaluates it.
        if (!num_is_zero(top[-1].value))
          ++reader->skip_eval;
        else
          --reader->skip_eval;
        break;
      default:
        break;
    }
    want_value = true;
    ++top;
    if (top == reader->op_limit) {
      // Growing the stack may move it, so the position is kept as an index and the pointer rebuilt
      // afterwards.
      size_t index = size_t(top - reader->op_stack);
      expand_if_stack(reader);
      top = reader->op_stack + index;
    }
    top->op = t.op;
    top->location = t.location;
    top->token = t.token;
  }
  if (top != reader->op_stack) {
    preproc_error_here(reader, DL_ICE, "unbalanced stack in %s", p.is_if ? "#if" : "#elif");
    return false;
  }
  *result = !num_is_zero(top->value);
  return true;
}

}  // namespace

void init_if_stack(preproc_reader *reader) {
  reader->op_stack = static_cast<if_operand *>(checked_malloc(20 * sizeof(if_operand)));
  reader->op_limit = reader->op_stack + 20;
}

void free_if_stack(preproc_reader *reader) {
  free(reader->op_stack);
  reader->op_stack = reader->op_limit = nullptr;
}

// Grows from 20 entries to 60, then 140. Pointers into the old stack become invalid.
void expand_if_stack(preproc_reader *reader) {
  size_t old = size_t(reader->op_limit - reader->op_stack);
  size_t size = old * 2 + 20;
  reader->op_stack =
      static_cast<if_operand *>(checked_realloc(reader->op_stack, size * sizeof(if_operand)));
  reader->op_limit = reader->op_stack + size;
}

// Returns false for an erroneous expression as well as for a zero one, so callers cannot tell the
// two apart by the result.
bool parse_if_expression(preproc_reader *reader, bool is_if) {
  parser p{reader, arith_bits(reader), is_if, GUARD_START, nullptr};
  reader->skip_eval = 0;
  reader->guard.candidate = nullptr;
  reader->in_if_expression = true;
  bool result = false;
  bool ok = run_parse(p, &result);
  // An error can end the parse while operands are being skipped, so the count is cleared here on
  // both paths.
  reader->skip_eval = 0;
  if (!ok) return false;
  // Published only after a successful parse, so a malformed "#if !defined X" leaves no guard
  // candidate behind.
  if (p.guard == GUARD_DEFINED) reader->guard.candidate = p.guard_node;
  return result;
}

bool if_evaluation_skipping(preproc_reader *reader) { return reader->skip_eval != 0; }
