// The demangler's parser: expressions (in template arguments, decltype,
// array dimensions and noexcept).  An expression starts with a literal, a
// parameter, a name, one of a few two-letter forms (sr, sp, fp, fL, il,
// tl) or an operator code whose arity in the operator table says how many
// operands follow; some operators take types, names or lists instead.
#include <climits>

#include "demangle/demangle-parse.h"
#include "support/char-class.h"

static demangle_node *parse_expression_1(demangle_parser *p);

// <expression list>: expressions up to TERMINATOR, which is consumed.
demangle_node *dp_parse_expression_list(demangle_parser *p, char terminator) {
  return dp_parse_list(p, DN_ARGLIST, terminator, dp_parse_expression);
}

// <base-unresolved-name> ::= <simple-id>
// <simple-id> ::= <source-name> [<template-args>]
// (any unqualified name is read here, with optional template arguments)
static demangle_node *parse_name_with_args(demangle_parser *p) {
  demangle_node *name = dp_parse_unqualified_name(p);
  if (name && dp_peek(p) == 'I')
    name = dp_make_node(p, DN_TEMPLATE, name, dp_parse_template_args(p));
  return name;
}

// <unresolved-name> ::= sr <unresolved-type> <base-unresolved-name>
//                   ::= srN <unresolved-type> <unresolved-qualifier-level>* E
//                       <base-unresolved-name>
//                   ::= sr <unresolved-qualifier-level>+ E <base-unresolved-name>
// The scope is read as a type, or, while the unresolved-name state allows
// it and a name component follows, as a prefix; a failed parse after a
// prefix is repeated with types only.  Only the unresolved type (a
// template parameter, decltype or substitution) is a substitution
// candidate: the qualifier levels after it, and the prefix, are not.
static demangle_node *parse_scope_resolution(demangle_parser *p) {
  char c = dp_peek(p);
  demangle_node *scope;
  if (c == 'N') {
    dp_advance(p, 1);
    scope = demangle_parse_type(p);
    if (scope && dp_peek(p) == 'I')
      scope = dp_make_node(p, DN_TEMPLATE, scope, dp_parse_template_args(p));
    while (scope && !dp_check(p, 'E'))
      scope = dp_make_node(p, DN_QUAL_NAME, scope, parse_name_with_args(p));
  } else if (p->unresolved_state == 0 ||
             !(char_is_digit(c) || char_is_lower(c) || c == 'C' || c == 'L' || c == 'U')) {
    scope = demangle_parse_type(p);
  } else {
    p->unresolved_state = -1;
    scope = dp_parse_prefix(p, false);
    dp_check(p, 'E');
  }
  if (!scope) return nullptr;
  return dp_make_node(p, DN_QUAL_NAME, scope, parse_name_with_args(p));
}

// The operand of a one-operand operator:
// <expression> ::= <unary operator-name> <expression>
//              ::= pp_ <expression> | mm_ <expression>   (prefix forms)
//              ::= pp <expression> | mm <expression>     (postfix forms)
//              ::= sP <template-arg>* E                  (sizeof...)
//              ::= cv <type> <expression>
//              ::= cv <type> _ <expression>* E
// A postfix increment or decrement keeps its operand twice, as binary
// arguments, which is how it is printed after the operand.
static demangle_node *parse_unary_operand(demangle_parser *p, demangle_node *op) {
  if (dn_code_is(op, "sP")) return dp_parse_template_args_tail(p);
  if (op->kind == DN_CAST && dp_check(p, '_')) return dp_parse_expression_list(p, 'E');
  bool prefix_form = false;
  if ((dn_code_is(op, "pp") || dn_code_is(op, "mm")) && dp_check(p, '_')) prefix_form = true;
  demangle_node *operand = parse_expression_1(p);
  if (operand && (dn_code_is(op, "pp") || dn_code_is(op, "mm")) && !prefix_form)
    operand = dp_make_node(p, DN_BINARY_ARGS, operand, operand);
  return operand;
}

// <expression> ::= <binary operator-name> <expression> <expression>
//              ::= dc <type> <expression> | sc <type> <expression>
//              ::= cc <type> <expression> | rc <type> <expression>
//              ::= cl <expression>+ E
//              ::= dt <expression> <unresolved-name>
//              ::= pt <expression> <unresolved-name>
//              ::= fl <binary operator-name> <expression>
//              ::= fr <binary operator-name> <expression>
// <braced-expression> ::= di <field source-name> <braced-expression>
static demangle_node *parse_binary(demangle_parser *p, demangle_node *op) {
  demangle_node *left;
  if (dn_code_is(op, "cc") || dn_code_is(op, "dc") || dn_code_is(op, "rc") ||
      dn_code_is(op, "sc"))
    left = demangle_parse_type(p);
  else if (dn_code_is(op, "di"))
    left = dp_parse_unqualified_name(p);
  else if (dn_code_is(op, "fl") || dn_code_is(op, "fr"))
    left = dp_parse_operator_name(p);
  else
    left = parse_expression_1(p);
  if (!left) return nullptr;
  demangle_node *right;
  if (dn_code_is(op, "cl")) {
    right = dp_parse_expression_list(p, 'E');
  } else if (dn_code_is(op, "dt") || dn_code_is(op, "pt")) {
    char c = dp_peek(p);
    char next = dp_peek_next(p);
    // A member named by an external name ('L_Z...E', as clang mangles a
    // call through a pointer to a member function) is a literal, not an
    // 'L' source name, which has digits after the 'L'.
    bool expression = (c == 's' && next == 'r') || (c == 'g' && next == 's') ||
                      (c == 'L' && !char_is_digit(next));
    right = expression ? parse_expression_1(p) : parse_name_with_args(p);
  } else {
    right = parse_expression_1(p);
  }
  return dp_make_node(p, DN_BINARY, op,
                            dp_make_node(p, DN_BINARY_ARGS, left, right));
}

// <expression> ::= qu <expression> <expression> <expression>
//              ::= fL <binary operator-name> <expression> <expression>
//              ::= fR <binary operator-name> <expression> <expression>
//              ::= nw <expression>* _ <type> [<initializer>] E
//              ::= na <expression>* _ <type> [<initializer>] E
// <initializer> ::= pi <expression>* E | il <braced-expression>* E
// <braced-expression> ::= dX <range begin> <range end> <braced-expression>
static demangle_node *parse_trinary(demangle_parser *p, demangle_node *op) {
  demangle_node *first;
  demangle_node *second;
  demangle_node *third = nullptr;
  if (dn_code_is(op, "qu") || dn_code_is(op, "dX")) {
    first = parse_expression_1(p);
    second = first ? parse_expression_1(p) : nullptr;
    third = second ? parse_expression_1(p) : nullptr;
    if (!third) return nullptr;
  } else if (dn_code_is(op, "fL") || dn_code_is(op, "fR")) {
    first = dp_parse_operator_name(p);
    second = first ? parse_expression_1(p) : nullptr;
    third = second ? parse_expression_1(p) : nullptr;
    if (!third) return nullptr;
  } else if (dn_code_is(op, "nw") || dn_code_is(op, "na")) {
    first = dp_parse_expression_list(p, '_');
    second = first ? demangle_parse_type(p) : nullptr;
    if (!second) return nullptr;
    if (dp_check(p, 'E')) {
      third = nullptr;
    } else if (dp_peek(p) == 'p' && dp_peek_next(p) == 'i') {
      dp_advance(p, 2);
      third = dp_parse_expression_list(p, 'E');
      if (!third) return nullptr;
    } else if (dp_peek(p) == 'i' && dp_peek_next(p) == 'l') {
      third = parse_expression_1(p);
      if (!third) return nullptr;
    } else {
      return nullptr;
    }
  } else {
    return nullptr;
  }
  demangle_node *rest = dp_make_node(p, DN_TRINARY_ARG2, second, third);
  return dp_make_node(p, DN_TRINARY, op,
                            dp_make_node(p, DN_TRINARY_ARG1, first, rest));
}

// <expression> ::= <operator-name> <operand>*
//              ::= st <type>                             (sizeof a type)
//              ::= at <type>                             (alignof a type)
//              ::= ti <type>                             (typeid of a type)
// The operator's arity (from the operator table, a vendor operator's own
// count, 1 for a cast) says how many operands follow.
static demangle_node *parse_operator_expression(demangle_parser *p) {
  demangle_node *op = dp_parse_operator_name(p);
  if (!op) return nullptr;
  int arity;
  if (op->kind == DN_OPERATOR) {
    if (dn_code_is(op, "st") || dn_code_is(op, "at") || dn_code_is(op, "ti"))
      return dp_make_node(p, DN_UNARY, op, demangle_parse_type(p));
    arity = op->u.oper->arity;
    p->expansion += op->u.oper->length - 2;
  } else if (op->kind == DN_VENDOR_OPERATOR) {
    arity = op->u.vendor_op.args;
  } else if (op->kind == DN_CAST) {
    arity = 1;
  } else {
    return nullptr;
  }
  switch (arity) {
    case 0:
      return dp_make_node(p, DN_NULLARY, op, nullptr);
    case 1:
      return dp_make_node(p, DN_UNARY, op, parse_unary_operand(p, op));
    case 2:
      return op->kind == DN_OPERATOR ? parse_binary(p, op) : nullptr;
    case 3:
      return op->kind == DN_OPERATOR ? parse_trinary(p, op) : nullptr;
    default:
      return nullptr;
  }
}

// <function-param> ::= fpT                                 (this)
//                  ::= fp <CV-qualifiers> [<number>] _
//                  ::= fL <level number> p <CV-qualifiers> [<number>] _
// A parameter of the innermost function prototype scope, or of the scope
// level + 1 out from it; the qualifiers of a const or volatile parameter
// are read and not printed.  (An "fL" followed by an operator name is a
// fold, not a parameter.)
static demangle_node *parse_function_param(demangle_parser *p) {
  bool outer_scope = dp_peek_next(p) == 'L';
  dp_advance(p, 2);
  int level = 0;
  if (outer_scope) {
    if (!dp_parse_number(p, &level) || level < 0 || level == INT_MAX || !dp_check(p, 'p'))
      return nullptr;
    ++level;
  } else if (dp_check(p, 'T')) {
    return dp_make_function_param(p, 0, 0);
  }
  dp_check(p, 'r');
  dp_check(p, 'V');
  dp_check(p, 'K');
  int index = dp_parse_compact_number(p);
  if (index < 0 || index == INT_MAX) return nullptr;
  return dp_make_function_param(p, index + 1, level);
}

// <expression> ::= <expr-primary>                        (L ... E)
//              ::= <template-param>                      (T ... _)
//              ::= sr <unresolved-name>
//              ::= sp <expression>                       (pack expansion)
//              ::= <function-param>
//              ::= [on] <unresolved-name>                (a plain name)
//              ::= il <braced-expression>* E
//              ::= tl <type> <braced-expression>* E
//              ::= u <source-name> <template-arg>* E     (vendor)
//              ::= <operator expression>
// chosen by its leading characters.
static demangle_node *parse_expression_body(demangle_parser *p) {
  char c = dp_peek(p);
  char next = dp_peek_next(p);
  if (c == 'L') return dp_parse_literal(p);
  if (c == 'T') return dp_parse_template_param(p);
  if (c == 's' && next == 'r') {
    dp_advance(p, 2);
    return parse_scope_resolution(p);
  }
  if (c == 's' && next == 'p') {
    dp_advance(p, 2);
    return dp_make_node(p, DN_PACK_EXPANSION, parse_expression_1(p), nullptr);
  }
  // After an 'L' the text goes on at least to its terminating NUL.
  if (c == 'f' && (next == 'p' || (next == 'L' && char_is_digit(p->pos[2]))))
    return parse_function_param(p);
  if (char_is_digit(c) || (c == 'o' && next == 'n')) {
    if (c == 'o') dp_advance(p, 2);
    return parse_name_with_args(p);
  }
  if ((c == 'i' || c == 't') && next == 'l') {
    dp_advance(p, 2);
    demangle_node *type = nullptr;
    if (c == 't') {
      type = demangle_parse_type(p);
      if (!type) return nullptr;
    }
    return dp_make_node(p, DN_INITIALIZER_LIST, type, dp_parse_expression_list(p, 'E'));
  }
  if (c == 'u') {
    dp_advance(p, 1);
    demangle_node *name = dp_parse_source_name(p);
    if (!name) return nullptr;
    return dp_make_node(p, DN_VENDOR_EXPR, name, dp_parse_template_args_tail(p));
  }
  return parse_operator_expression(p);
}

static demangle_node *parse_expression_1(demangle_parser *p) {
  demangle_node *result = dp_enter(p) ? parse_expression_body(p) : nullptr;
  dp_leave(p);
  return result;
}

demangle_node *dp_parse_expression(demangle_parser *p) {
  bool was_expression = p->in_expression;
  p->in_expression = true;
  demangle_node *result = parse_expression_1(p);
  p->in_expression = was_expression;
  return result;
}
