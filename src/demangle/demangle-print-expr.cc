// The demangler's printer: expressions, literals and pack expansions.
// Operands print as subexpressions, in parentheses unless they are plain
// names, parameters or initializer lists; a few operators (casts, calls,
// subscripts, new, folds, designated initializers) have forms of their
// own.  A pack expansion prints its pattern once per element of the
// argument pack found in it.
#include <cstring>

#include "demangle/demangle-print.h"

// The test looks at the top node alone: a name x prints as "x", while a null node or another kind
// is bracketed. Callers rely on this for a call's argument list too: it is not one of the bare
// kinds, so the brackets added here become the parentheses of the call.
void demangle_print_subexpression(dm_printer *state, int options, demangle_node *node) {
  bool simple = node && (node->kind == DN_NAME || node->kind == DN_QUAL_NAME ||
                         node->kind == DN_FUNCTION_PARAM || node->kind == DN_INITIALIZER_LIST);
  if (!simple) demangle_append_char(state, '(');
  demangle_print_node(state, options, node);
  if (!simple) demangle_append_char(state, ')');
}

// An operator in an expression: its text, or the node for vendor
// operators and casts.
static void print_expression_operator(dm_printer *state, int options, demangle_node *op) {
  if (op && op->kind == DN_OPERATOR)
    demangle_append_text(state, op->u.oper->text, op->u.oper->length);
  else
    demangle_print_node(state, options, op);
}

// The count is shared with the steps of the modifier walks, so searching and printing draw on one
// budget. The pack search keeps no mark of visited nodes: a subtree reachable by two paths is
// searched once per path, and this bound is what stops that growth. Passing it fails the printer,
// not just the search.
static int search_budget_exhausted(dm_printer *state) {
  if (++state->steps <= DEMANGLE_MAX_PRINT_STEPS) return 0;
  dm_fail(state);
  return 1;
}

// Depth-first, left operand before right: the result is the first template parameter found whose
// argument is itself an argument list. Null can mean that there is no pack, that the pattern is
// too deep, or that the printer failed, so a caller that must tell them apart has to check the
// failed flag.
static demangle_node *find_pack(dm_printer *state, demangle_node *pattern, int depth) {
  if (!pattern || depth > DEMANGLE_MAX_PRINT_DEPTH || search_budget_exhausted(state))
    return nullptr;
  switch (pattern->kind) {
    case DN_TEMPLATE_PARAM: {
      // The lookup fails the printer when no template is in scope or the argument does not exist.
      // A parameter bound to a single argument gives null without failing, and the search goes on
      // in the other operand: with T bound to int and U to a pack, a pattern naming both finds U's
      // pack.
      demangle_node *arg = demangle_lookup_template_arg(state, pattern);
      return arg && arg->kind == DN_TEMPLATE_ARGLIST ? arg : nullptr;
    }
    // These kinds keep their child in a union member of their own, not in the left and right
    // operands, so the general descent below cannot reach it.
    case DN_CTOR:
    case DN_DTOR:
      return find_pack(state, pattern->u.xtor.name, depth + 1);
    case DN_VENDOR_OPERATOR:
      return find_pack(state, pattern->u.vendor_op.name, depth + 1);
    // A nested expansion repeats over its own pack, so a pack inside it must not set the length of
    // the outer one.
    case DN_PACK_EXPANSION:
    case DN_ABI_TAG:
      return nullptr;
    default:
      break;
  }
  // A kind without operands stores other data in the same union; reading left and right from it
  // would follow bytes that are not node pointers.
  if (!demangle_node_has_operands(pattern)) return nullptr;
  demangle_node *pack = find_pack(state, dn_left(pattern), depth + 1);
  return pack ? pack : find_pack(state, dn_right(pattern), depth + 1);
}

demangle_node *demangle_find_pack(dm_printer *state, demangle_node *pattern) {
  return find_pack(state, pattern, 0);
}

// The length comes from the first pack found, and that one index then selects from each pack the
// pattern names. With a pack of int and char, the pattern "pointer to T" prints "int*, char*"; an
// empty pack prints nothing.
void dm_print_pack_expansion(dm_printer *state, int options, demangle_node *node) {
  demangle_node *pattern = dn_left(node);
  if (state->lambda) {
    // A generic lambda's 'auto...' parameter: its template parameters are
    // the lambda's own (printed as auto:N), never the arguments of a
    // template in scope, so there is no pack to expand.
    demangle_print_node(state, options, pattern);
    demangle_append_string(state, "...");
    return;
  }
  demangle_node *pack = demangle_find_pack(state, pattern);
  // Without a pack the expansion stays symbolic, as for a pattern that names only a function
  // parameter: the pattern, then the dots.
  if (!pack) {
    demangle_print_subexpression(state, options, pattern);
    demangle_append_string(state, "...");
    return;
  }
  int length = dm_pack_length(pack);
  int saved = state->pack_index;
  for (int i = 0; i < length && !state->failed; ++i) {
    // Printing a template parameter, or a reference to one, reads this index to choose the
    // element.
    state->pack_index = i;
    demangle_print_node(state, options, pattern);
    if (i < length - 1) demangle_append_string(state, ", ");
  }
  // Expansions can nest, so the enclosing one must get its own index back before it prints the
  // rest of its pattern.
  state->pack_index = saved;
}

// An expansion among the arguments counts as the length of its pack and another argument as one:
// int followed by an expansion over three elements gives 4. A list node with no element, which is
// how an empty list is represented, adds nothing.
int demangle_count_sizeof_args(dm_printer *state, demangle_node *args) {
  int count = 0;
  for (demangle_node *a = args; a && a->kind == DN_TEMPLATE_ARGLIST; a = dn_right(a)) {
    demangle_node *arg = dn_left(a);
    if (!arg) continue;
    if (arg->kind == DN_PACK_EXPANSION)
      count += dm_pack_length(demangle_find_pack(state, dn_left(arg)));
    else
      ++count;
  }
  return count;
}

// Recognizes a designator used as the value of another one. The codes with one designator operand
// are binary nodes; the range form "dX" has two bounds and a value, so it is trinary.
static bool is_member_init(const demangle_node *node) {
  if (!node) return false;
  if (node->kind == DN_BINARY)
    return dn_code_is(dn_left(node), "di") || dn_code_is(dn_left(node), "dx");
  return node->kind == DN_TRINARY && dn_code_is(dn_left(node), "dX");
}

// Designated initializers: ".member", "[index]" or "[first ... last]",
// then "=" and the value, or the nested initializer directly.
static void print_member_init(dm_printer *state, int options, demangle_node *node) {
  demangle_node *op = dn_left(node);
  demangle_node *args = dn_right(node);
  demangle_node *value;
  // The callers have checked the shape of the operands: for a range, the first bound is the left
  // operand and a second node holds the last bound and the value.
  if (dn_code_is(op, "dX")) {
    demangle_node *rest = dn_right(args);
    demangle_append_char(state, '[');
    demangle_print_node(state, options, dn_left(args));
    demangle_append_string(state, " ... ");
    demangle_print_node(state, options, dn_left(rest));
    demangle_append_char(state, ']');
    value = dn_right(rest);
  } else {
    if (dn_code_is(op, "di")) {
      demangle_append_char(state, '.');
      demangle_print_node(state, options, dn_left(args));
    } else {
      demangle_append_char(state, '[');
      demangle_print_node(state, options, dn_left(args));
      demangle_append_char(state, ']');
    }
    value = dn_right(args);
  }
  // Chained designators share one "=", written by the innermost: member a, index 3 and value v
  // print as ".a[3]=v".
  if (is_member_init(value)) {
    demangle_print_node(state, options, value);
  } else {
    demangle_append_char(state, '=');
    demangle_print_subexpression(state, options, value);
  }
}

// Fold expressions, printed with no pack element selected.
static void print_fold(dm_printer *state, int options, demangle_node *node) {
  demangle_node *op = dn_left(node);
  demangle_node *args = dn_right(node);
  int saved = state->pack_index;
  // A fold covers its whole pack even inside an expansion that has selected an element. With -1 a
  // parameter prints its full argument list instead of one element.
  state->pack_index = -1;
  // The operands start with the folded operator, then the expression: for "+" and xs the left fold
  // prints "(...+xs)" and the right fold "(xs+...)".
  if (dn_code_is(op, "fl")) {
    demangle_append_string(state, "(...");
    print_expression_operator(state, options, dn_left(args));
    demangle_print_subexpression(state, options, dn_right(args));
    demangle_append_char(state, ')');
  } else if (dn_code_is(op, "fr")) {
    demangle_append_char(state, '(');
    demangle_print_subexpression(state, options, dn_right(args));
    print_expression_operator(state, options, dn_left(args));
    demangle_append_string(state, "...)");
  } else {
    // Folds with an initial value have a third operand, so the two expressions sit one node
    // further down. Both directions print in the stored order, as in "(a+...+b)".
    demangle_node *fold_op = dn_left(args);
    demangle_node *rest = dn_right(args);
    demangle_append_char(state, '(');
    demangle_print_subexpression(state, options, dn_left(rest));
    print_expression_operator(state, options, fold_op);
    demangle_append_string(state, "...");
    print_expression_operator(state, options, fold_op);
    demangle_print_subexpression(state, options, dn_right(rest));
    demangle_append_char(state, ')');
  }
  state->pack_index = saved;
}

// The type of the function parameter PARAM when it is a parameter of the
// innermost function type being printed (level 0), else null.
static demangle_node *function_param_type(const dm_printer *state, const demangle_node *param) {
  int index = param->u.function_param.number - 1;  // 'this' is -1
  if (param->u.function_param.level != 0 || index < 0) return nullptr;
  // The list is the one set while a function type's parameters or return type print, so the answer
  // depends on where in the walk this is called.
  return dn_list_element(state->function_params, DN_ARGLIST, index);
}

// The length of the pack "sizeof..." names in OPERAND: the argument pack
// of a template parameter found in it, or, for a function parameter pack,
// the pack its type expands; -1 when there is none.
static int sizeof_pack_length(dm_printer *state, demangle_node *operand) {
  // A function parameter does not name a pack itself, so the search moves to the pattern of its
  // type: a parameter declared as an expansion of T, with T bound to three types, gives 3. An
  // empty pack gives 0, which is a valid length and distinct from -1.
  if (operand && operand->kind == DN_FUNCTION_PARAM) {
    demangle_node *type = function_param_type(state, operand);
    if (!type || type->kind != DN_PACK_EXPANSION) return -1;
    operand = dn_left(type);
  }
  demangle_node *pack = demangle_find_pack(state, operand);
  return pack ? dm_pack_length(pack) : -1;
}

// Operators that print their operand in parentheses whatever it is: the
// operand is a type, or reads as one of the operator's own arguments.
static bool parenthesizes_operand(const demangle_node *op) {
  static const char *const codes[] = {"st", "at", "ti", "te", "nx"};
  for (const char *code : codes)
    if (dn_code_is(op, code)) return true;
  return false;
}

static void print_unary(dm_printer *state, int options, demangle_node *node) {
  demangle_node *op = dn_left(node);
  demangle_node *operand = dn_right(node);
  if (dn_code_is(op, "sZ")) {
    // The number of elements when the pack can be found; a number that
    // could be wrong is never printed.
    int length = sizeof_pack_length(state, operand);
    if (length >= 0) {
      demangle_append_number(state, length);
    } else if (!state->failed) {
      // The length is also -1 when the search itself failed the printer, hence the check before
      // falling back to the symbolic form.
      demangle_append_string(state, "sizeof... (");
      demangle_print_node(state, options, operand);
      demangle_append_char(state, ')');
    }
    return;
  }
  if (dn_code_is(op, "sP")) {
    demangle_append_number(state, demangle_count_sizeof_args(state, operand));
    return;
  }
  // A cast has no operator text: its operator node holds the target type, so int and x print as
  // "(int)x".
  if (op->kind == DN_CAST) {
    demangle_append_char(state, '(');
    demangle_print_node(state, options, dn_left(op));
    demangle_append_char(state, ')');
    demangle_print_subexpression(state, options, operand);
    return;
  }
  // The address of a qualified function prints the name alone; the general path would add the
  // function's parameter list and parentheses around it.
  if (dn_code_is(op, "ad") && operand && operand->kind == DN_TYPED_NAME && dn_left(operand) &&
      dn_left(operand)->kind == DN_QUAL_NAME && dn_right(operand) &&
      dn_right(operand)->kind == DN_FUNCTION_TYPE) {
    print_expression_operator(state, options, op);
    demangle_print_node(state, options, dn_left(operand));
    return;
  }
  // The parser marks the postfix form by wrapping the operand in an argument node, and its left
  // child is the real operand. The operator then follows it, as in "x++".
  if (operand && operand->kind == DN_BINARY_ARGS) {
    // A postfix increment or decrement.
    demangle_print_subexpression(state, options, dn_left(operand));
    print_expression_operator(state, options, op);
    return;
  }
  print_expression_operator(state, options, op);
  if (parenthesizes_operand(op)) {
    demangle_append_char(state, '(');
    demangle_print_node(state, options, operand);
    demangle_append_char(state, ')');
  } else if (dn_code_is(op, "gs")) {
    demangle_print_node(state, options, operand);
  } else {
    demangle_print_subexpression(state, options, operand);
  }
}

static void print_binary(dm_printer *state, int options, demangle_node *node) {
  demangle_node *op = dn_left(node);
  demangle_node *args = dn_right(node);
  // The cases below, including the fold and designator helpers, read both operands from this node
  // without testing its kind again.
  if (!args || args->kind != DN_BINARY_ARGS) {
    dm_fail(state);
    return;
  }
  if (dn_code_is(op, "fl") || dn_code_is(op, "fr")) {
    print_fold(state, options, node);
    return;
  }
  if (dn_code_is(op, "di") || dn_code_is(op, "dx")) {
    print_member_init(state, options, node);
    return;
  }
  // Named casts carry the type as the left operand and the value as the right one, giving the form
  // "static_cast<int>(x)".
  if (dn_code_is(op, "dc") || dn_code_is(op, "sc") || dn_code_is(op, "cc") ||
      dn_code_is(op, "rc")) {
    print_expression_operator(state, options, op);
    demangle_append_char(state, '<');
    demangle_print_node(state, options, dn_left(args));
    demangle_append_string(state, ">(");
    demangle_print_node(state, options, dn_right(args));
    demangle_append_char(state, ')');
    return;
  }
  // A '>' inside template arguments would end them.
  bool wrap = op->kind == DN_OPERATOR && strcmp(op->u.oper->text, ">") == 0;
  // With operands a and b this gives "(a>b)", which can stand in an argument list without closing
  // it.
  if (wrap) demangle_append_char(state, '(');
  demangle_node *left = dn_left(args);
  // A callee that carries its function type prints its name alone, otherwise the parameter types
  // would stand between the name and the call's arguments. A typed name with another type is
  // malformed here and fails.
  if (dn_code_is(op, "cl") && left && left->kind == DN_TYPED_NAME) {
    if (!dn_right(left) || dn_right(left)->kind != DN_FUNCTION_TYPE) {
      dm_fail(state);
      return;
    }
    demangle_print_node(state, options, dn_left(left));
  } else {
    demangle_print_subexpression(state, options, left);
  }
  if (dn_code_is(op, "ix")) {
    demangle_append_char(state, '[');
    demangle_print_node(state, options, dn_right(args));
    demangle_append_char(state, ']');
  } else if (dn_code_is(op, "cl")) {
    demangle_print_subexpression(state, options, dn_right(args));
  } else {
    print_expression_operator(state, options, op);
    demangle_print_subexpression(state, options, dn_right(args));
  }
  if (wrap) demangle_append_char(state, ')');
}

static void print_trinary(dm_printer *state, int options, demangle_node *node) {
  demangle_node *op = dn_left(node);
  demangle_node *args = dn_right(node);
  // Three operands are stored as a chain: the first, then a second node holding the other two.
  // Checking both links here lets the helpers walk the chain directly.
  if (!args || args->kind != DN_TRINARY_ARG1 || !dn_right(args) ||
      dn_right(args)->kind != DN_TRINARY_ARG2) {
    dm_fail(state);
    return;
  }
  if (dn_code_is(op, "fL") || dn_code_is(op, "fR")) {
    print_fold(state, options, node);
    return;
  }
  if (dn_code_is(op, "dX")) {
    print_member_init(state, options, node);
    return;
  }
  demangle_node *first = dn_left(args);
  demangle_node *second = dn_left(dn_right(args));
  demangle_node *third = dn_right(dn_right(args));
  if (dn_code_is(op, "qu")) {
    demangle_print_subexpression(state, options, first);
    print_expression_operator(state, options, op);
    demangle_print_subexpression(state, options, second);
    demangle_append_string(state, " : ");
    demangle_print_subexpression(state, options, third);
  } else if (dn_code_is(op, "nw") || dn_code_is(op, "na")) {
    demangle_append_string(state, "new ");
    // An absent placement list may be a null node or an empty list node, and both are skipped.
    // With placement p, type T and initializer list x the result is "new (p) T(x)".
    if (first && dn_left(first)) {
      demangle_print_subexpression(state, options, first);
      demangle_append_char(state, ' ');
    }
    demangle_print_node(state, options, second);
    // Null when the expression has no initializer. A braced initializer list gets no parentheses
    // here, other kinds do.
    if (third) demangle_print_subexpression(state, options, third);
  } else {
    dm_fail(state);
  }
}

// Indexed directly by the print class, so the entries must keep the order of that enumeration up
// to DP_UNSIGNED_LONG_LONG.
static const char *const literal_suffix[] = {"", "", "u", "l", "ul", "ll", "ull"};

// Literals: integers with their suffix, booleans as words, anything else
// as "(type)value" (a floating value in brackets).
static void print_literal(dm_printer *state, int options, demangle_node *node) {
  demangle_node *type = dn_left(node);
  demangle_node *value = dn_right(node);
  bool negative = node->kind == DN_LITERAL_NEG;
  demangle_print_class print_class = DP_NONE;
  // The builtin pointer shares a union with other node data and is valid for this kind alone;
  // other types, such as enumerations, keep DP_NONE and print with their type.
  if (type && type->kind == DN_BUILTIN_TYPE) print_class = type->u.builtin->print_class;
  bool plain = value && value->kind == DN_NAME;
  // The range test needs the integer classes to stay contiguous in the enumeration. A class whose
  // suffix is "ul" prints 5 as "5ul", and a negative int 3 prints as "-3".
  if (plain && print_class >= DP_INT && print_class <= DP_UNSIGNED_LONG_LONG) {
    if (negative) demangle_append_char(state, '-');
    demangle_print_node(state, options, value);
    demangle_append_string(state, literal_suffix[print_class]);
    return;
  }
  // Only the single digits 0 and 1 become words; another value, or a negative one, falls through
  // to the form with the type in front.
  if (plain && print_class == DP_BOOL && !negative && value->u.name.length == 1 &&
      (value->u.name.text[0] == '0' || value->u.name.text[0] == '1')) {
    demangle_append_string(state, value->u.name.text[0] == '1' ? "true" : "false");
    return;
  }
  demangle_append_char(state, '(');
  demangle_print_node(state, options, type);
  demangle_append_char(state, ')');
  if (negative) demangle_append_char(state, '-');
  // The text of a floating value is copied as it stands in the mangled name, without conversion to
  // decimal, and the brackets set it apart from an ordinary number.
  if (print_class == DP_FLOAT) demangle_append_char(state, '[');
  demangle_print_node(state, options, value);
  if (print_class == DP_FLOAT) demangle_append_char(state, ']');
}

// Dispatches on the node's kind, which must not be null; operands come back through the general
// node printer, so expressions nest to the depth it permits. A kind that is not an expression
// fails the printer.
void dm_print_expression(dm_printer *state, int options, demangle_node *node) {
  switch (node->kind) {
    case DN_NULLARY:
      print_expression_operator(state, options, dn_left(node));
      return;
    case DN_UNARY:
      print_unary(state, options, node);
      return;
    case DN_BINARY:
      print_binary(state, options, node);
      return;
    case DN_TRINARY:
      print_trinary(state, options, node);
      return;
    case DN_LITERAL:
    case DN_LITERAL_NEG:
      print_literal(state, options, node);
      return;
    case DN_VENDOR_EXPR:
      demangle_print_node(state, options, dn_left(node));
      demangle_append_char(state, '(');
      demangle_print_node(state, options, dn_right(node));
      demangle_append_char(state, ')');
      return;
    default:
      dm_fail(state);
      return;
  }
}
