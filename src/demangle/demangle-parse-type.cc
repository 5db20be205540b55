// The demangler's parser: types, qualifiers, function types, template
// arguments and literals.  A type is chosen by its first character; every
// type that the ABI lets a later substitution name (all but builtins,
// standard abbreviations and substitutions used as they are) is recorded
// in the substitution table as soon as it is complete.
#include <climits>
#include <cstring>

#include "demangle/demangle-parse.h"
#include "support/char-class.h"

// Function types may nest this deep unless the caller lifts the limits.
static const int MAX_FUNCTION_DEPTH = 2048;

// <CV-qualifiers> and the function qualifiers: r V K, DO <expression> E,
// Do, Dw <types> E, Dx.  Each qualifier wraps the next; the slot of the
// innermost operand is returned for the caller to fill, or null.
demangle_node **dp_parse_qualifiers(demangle_parser *p, demangle_node **slot, bool member_fn) {
  demangle_node **first = slot;
  for (;;) {
    char c = dp_peek(p);
    demangle_kind kind;
    demangle_node *right = nullptr;
    if (c == 'r') {
      kind = member_fn ? DN_RESTRICT_THIS : DN_RESTRICT;
      p->expansion += 9;
      dp_advance(p, 1);
    } else if (c == 'V') {
      kind = member_fn ? DN_VOLATILE_THIS : DN_VOLATILE;
      p->expansion += 9;
      dp_advance(p, 1);
    } else if (c == 'K') {
      kind = member_fn ? DN_CONST_THIS : DN_CONST;
      p->expansion += 6;
      dp_advance(p, 1);
    } else if (c == 'D' && dp_peek_next(p) == 'x') {
      kind = DN_TRANSACTION_SAFE;
      p->expansion += 17;
      dp_advance(p, 2);
    } else if (c == 'D' && (dp_peek_next(p) == 'o' || dp_peek_next(p) == 'O')) {
      kind = DN_NOEXCEPT;
      p->expansion += 9;
      bool with_expression = dp_peek_next(p) == 'O';
      dp_advance(p, 2);
      if (with_expression) {
        right = dp_parse_expression(p);
        if (!right || !dp_check(p, 'E')) return nullptr;
      }
    } else if (c == 'D' && dp_peek_next(p) == 'w') {
      kind = DN_THROW_SPEC;
      p->expansion += 6;
      dp_advance(p, 2);
      right = dp_parse_parameter_types(p);
      if (!right || !dp_check(p, 'E')) return nullptr;
    } else {
      break;
    }
    *slot = dp_make_node(p, kind, nullptr, right);
    if (!*slot) return nullptr;
    slot = &(*slot)->u.op.left;
  }
  // Qualifiers in front of a function type apply to its 'this'.
  if (!member_fn && dp_peek(p) == 'F') {
    for (demangle_node **at = first; at != slot; at = &(*at)->u.op.left) {
      demangle_node *q = *at;
      if (q->kind == DN_RESTRICT) q->kind = DN_RESTRICT_THIS;
      if (q->kind == DN_VOLATILE) q->kind = DN_VOLATILE_THIS;
      if (q->kind == DN_CONST) q->kind = DN_CONST_THIS;
    }
  }
  return slot;
}

// <parameter types>: types up to the end, '.', 'E' or a ref-qualifier
// before the 'E'; a lone void stands for no parameters.
demangle_node *dp_parse_parameter_types(demangle_parser *p) {
  demangle_node *list = nullptr;
  demangle_node **tail = &list;
  for (;;) {
    char c = dp_peek(p);
    if (dp_at_end(p) || c == 'E' || c == '.') break;
    if ((c == 'R' || c == 'O') && dp_peek_next(p) == 'E') break;
    demangle_node *type = demangle_parse_type(p);
    if (!type) return nullptr;
    *tail = dp_make_node(p, DN_ARGLIST, type, nullptr);
    if (!*tail) return nullptr;
    tail = &(*tail)->u.op.right;
  }
  if (!list) return nullptr;
  demangle_node *only = dn_left(list);
  if (!dn_right(list) && only->kind == DN_BUILTIN_TYPE &&
      only->u.builtin->print_class == DP_VOID) {
    p->expansion -= only->u.builtin->length;
    list->u.op.left = nullptr;
  }
  return list;
}

// <bare-function-type> ::= [J] [<return type>] <parameter types>
demangle_node *dp_parse_bare_function_type(demangle_parser *p, bool has_return_type) {
  if (dp_check(p, 'J')) has_return_type = true;
  demangle_node *return_type = nullptr;
  if (has_return_type) {
    return_type = demangle_parse_type(p);
    if (!return_type) return nullptr;
  }
  demangle_node *params = dp_parse_parameter_types(p);
  if (!params) return nullptr;
  return dp_make_node(p, DN_FUNCTION_TYPE, return_type, params);
}

// <function-type> ::= F [Y] [J] <bare-function-type> [<ref-qualifier>] E
demangle_node *dp_parse_function_type(demangle_parser *p) {
  if (!(p->options & DEMANGLE_NO_LIMITS) && p->function_depth > MAX_FUNCTION_DEPTH)
    return nullptr;
  if (!dp_check(p, 'F')) return nullptr;
  ++p->function_depth;
  dp_check(p, 'Y');
  demangle_node *type = dp_parse_bare_function_type(p, true);
  char c = dp_peek(p);
  if (type && (c == 'R' || c == 'O')) {
    dp_advance(p, 1);
    type = dp_make_node(p, c == 'R' ? DN_REFERENCE_THIS : DN_RVALUE_REFERENCE_THIS, type,
                              nullptr);
  }
  --p->function_depth;
  if (!type || !dp_check(p, 'E')) return nullptr;
  return type;
}

// <array-type> ::= A [<dimension number> | <expression>] _ <element type>
static demangle_node *parse_array_type(demangle_parser *p) {
  if (!dp_check(p, 'A')) return nullptr;
  demangle_node *dimension = nullptr;
  char c = dp_peek(p);
  if (char_is_digit(c)) {
    const char *digits = p->pos;
    while (char_is_digit(dp_peek(p))) dp_advance(p, 1);
    dimension = dp_make_name(p, digits, static_cast<int>(p->pos - digits));
    if (!dimension) return nullptr;
  } else if (c != '_') {
    dimension = dp_parse_expression(p);
    if (!dimension) return nullptr;
  }
  if (!dp_check(p, '_')) return nullptr;
  return dp_make_node(p, DN_ARRAY_TYPE, dimension, demangle_parse_type(p));
}

// <pointer-to-member-type> ::= M <class type> <member type>
static demangle_node *parse_pointer_to_member(demangle_parser *p) {
  if (!dp_check(p, 'M')) return nullptr;
  demangle_node *class_type = demangle_parse_type(p);
  if (!class_type) return nullptr;
  return dp_make_node(p, DN_PTRMEM_TYPE, class_type, demangle_parse_type(p));
}

// <template-param> ::= T_ | T <number> _
demangle_node *dp_parse_template_param(demangle_parser *p) {
  if (!dp_check(p, 'T')) return nullptr;
  int number = dp_parse_compact_number(p);
  if (number < 0) return nullptr;
  return dp_make_numbered(p, DN_TEMPLATE_PARAM, number);
}

// A template parameter as a type, possibly a template template parameter
// with arguments.  While a conversion operator's type is read, arguments
// after the parameter belong to it only when more arguments follow them
// (the last list is then the conversion operator's own).
static demangle_node *parse_template_param_type(demangle_parser *p) {
  demangle_node *param = dp_parse_template_param(p);
  if (!param || dp_peek(p) != 'I') return param;
  if (!p->in_conversion) {
    if (!dp_add_sub(p, param)) return nullptr;
    return dp_make_node(p, DN_TEMPLATE, param, dp_parse_template_args(p));
  }
  const char *pos = p->pos;
  int node_count = p->node_count;
  int sub_count = p->sub_count;
  int expansion = p->expansion;
  demangle_node *args = dp_parse_template_args(p);
  if (dp_peek(p) == 'I') {
    if (!args || !dp_add_sub(p, param)) return nullptr;
    return dp_make_node(p, DN_TEMPLATE, param, args);
  }
  p->pos = pos;
  p->node_count = node_count;
  p->sub_count = sub_count;
  p->expansion = expansion;
  return param;
}

// The 'D' types other than qualifiers.
static demangle_node *parse_d_type(demangle_parser *p, bool *add) {
  dp_advance(p, 1);
  char c = dp_next(p);
  switch (c) {
    case 'T':
    case 't': {
      demangle_node *expression = dp_parse_expression(p);
      if (!expression || !dp_check(p, 'E')) return nullptr;
      return dp_make_node(p, DN_DECLTYPE, expression, nullptr);
    }
    case 'p':
      return dp_make_node(p, DN_PACK_EXPANSION, demangle_parse_type(p), nullptr);
    case 'a':
      *add = false;
      return dp_make_sub_text(p, "auto");
    case 'c':
      *add = false;
      return dp_make_sub_text(p, "decltype(auto)");
    case 'F': {
      bool accum = char_is_digit(dp_peek(p));
      int ignored;
      if (accum && !dp_parse_number(p, &ignored)) return nullptr;
      demangle_node *type = demangle_parse_type(p);
      if (!type || !dp_parse_number(p, &ignored)) return nullptr;
      bool saturated = dp_peek(p) == 's';
      dp_advance(p, 1);
      demangle_node *node = dp_new_node(p, DN_FIXED_TYPE);
      if (!node) return nullptr;
      node->u.fixed.type = type;
      node->u.fixed.accum = accum;
      node->u.fixed.saturated = saturated;
      return node;
    }
    case 'v': {
      demangle_node *dimension;
      if (dp_check(p, '_')) {
        dimension = dp_parse_expression(p);
      } else {
        int number;
        if (!dp_parse_number(p, &number)) return nullptr;
        dimension = dp_make_number(p, number);
      }
      if (!dimension || !dp_check(p, '_')) return nullptr;
      return dp_make_node(p, DN_VECTOR_TYPE, dimension, demangle_parse_type(p));
    }
    default: {
      const demangle_builtin *type = demangle_builtin_for_d_code(c);
      if (!type) return nullptr;
      *add = false;
      return dp_make_builtin(p, type);
    }
  }
}

// A qualified type: the qualifiers, then the type they qualify.  Before a
// function type they are the function's this-qualifiers, and the
// function's ref-qualifier moves outside them so that it prints last.
static demangle_node *parse_qualified_type(demangle_parser *p) {
  demangle_node *result = nullptr;
  demangle_node **inner = dp_parse_qualifiers(p, &result, false);
  if (!inner) return nullptr;
  *inner = dp_peek(p) == 'F' ? dp_parse_function_type(p) : demangle_parse_type(p);
  if (!*inner) return nullptr;
  demangle_kind kind = (*inner)->kind;
  if (kind == DN_REFERENCE_THIS || kind == DN_RVALUE_REFERENCE_THIS) {
    demangle_node *ref_qualifier = *inner;
    *inner = dn_left(ref_qualifier);
    ref_qualifier->u.op.left = result;
    result = ref_qualifier;
  }
  return dp_add_sub(p, result) ? result : nullptr;
}

static bool starts_qualifier(const demangle_parser *p) {
  char c = dp_peek(p);
  if (c == 'r' || c == 'V' || c == 'K') return true;
  char next = dp_peek_next(p);
  return c == 'D' && (next == 'O' || next == 'o' || next == 'w' || next == 'x');
}

// <type>, by its first character.
static demangle_node *parse_type(demangle_parser *p) {
  if (starts_qualifier(p)) return parse_qualified_type(p);
  char c = dp_peek(p);
  bool add = true;
  demangle_node *type;
  const demangle_builtin *builtin = demangle_builtin_for_letter(c);
  if (builtin && c != 'u') {
    dp_advance(p, 1);
    return dp_make_builtin(p, builtin);
  }
  switch (c) {
    case 'u':
      dp_advance(p, 1);
      type = dp_make_node(p, DN_VENDOR_TYPE, dp_parse_source_name(p), nullptr);
      break;
    case 'F':
      type = dp_parse_function_type(p);
      break;
    case 'N':
    case 'Z':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      type = dp_parse_name(p);
      break;
    case 'A':
      type = parse_array_type(p);
      break;
    case 'M':
      type = parse_pointer_to_member(p);
      break;
    case 'T':
      type = parse_template_param_type(p);
      break;
    case 'S': {
      char next = dp_peek_next(p);
      if (next == '_' || char_is_digit(next) || char_is_upper(next)) {
        type = dp_parse_substitution(p, false);
        if (type && dp_peek(p) == 'I')
          type = dp_make_node(p, DN_TEMPLATE, type, dp_parse_template_args(p));
        else
          add = false;
      } else {
        type = dp_parse_name(p);
        if (type && type->kind == DN_SUB_TEXT) add = false;
      }
      break;
    }
    case 'P':
    case 'R':
    case 'O':
    case 'C':
    case 'G': {
      dp_advance(p, 1);
      demangle_kind kind = c == 'P'   ? DN_POINTER
                 : c == 'R' ? DN_REFERENCE
                 : c == 'O' ? DN_RVALUE_REFERENCE
                 : c == 'C' ? DN_COMPLEX
                            : DN_IMAGINARY;
      type = dp_make_node(p, kind, demangle_parse_type(p), nullptr);
      break;
    }
    case 'U': {
      dp_advance(p, 1);
      demangle_node *qualifier = dp_parse_source_name(p);
      if (qualifier && dp_peek(p) == 'I')
        qualifier = dp_make_node(p, DN_TEMPLATE, qualifier, dp_parse_template_args(p));
      if (!qualifier) return nullptr;
      type = dp_make_node(p, DN_VENDOR_QUAL, demangle_parse_type(p), qualifier);
      break;
    }
    case 'D':
      type = parse_d_type(p, &add);
      break;
    default:
      return nullptr;
  }
  if (type && add && !dp_add_sub(p, type)) return nullptr;
  return type;
}

demangle_node *demangle_parse_type(demangle_parser *p) {
  demangle_node *result = dp_enter(p) ? parse_type(p) : nullptr;
  dp_leave(p);
  return result;
}

// <template-arg> ::= <type> | L <literal> E | X <expression> E
//                  | I/J <template-arg>* E (an argument pack)
demangle_node *dp_parse_template_arg(demangle_parser *p) {
  switch (dp_peek(p)) {
    case 'X': {
      dp_advance(p, 1);
      demangle_node *expression = dp_parse_expression(p);
      if (!expression || !dp_check(p, 'E')) return nullptr;
      return expression;
    }
    case 'L':
      return dp_parse_literal(p);
    case 'I':
    case 'J':
      return dp_parse_template_args(p);
    default:
      return demangle_parse_type(p);
  }
}

// The arguments after the opening 'I' up to and including the 'E'.  The
// last name parsed is kept: the arguments must not rename a constructor.
demangle_node *dp_parse_template_args_tail(demangle_parser *p) {
  demangle_node *saved_last_name = p->last_name;
  demangle_node *list = dp_parse_list(p, DN_TEMPLATE_ARGLIST, 'E', dp_parse_template_arg);
  p->last_name = saved_last_name;
  return list;
}

// <template-args> ::= I <template-arg>+ E  (J for a pack)
static demangle_node *parse_template_args(demangle_parser *p) {
  char c = dp_next(p);
  if (c != 'I' && c != 'J') return nullptr;
  return dp_parse_template_args_tail(p);
}

demangle_node *dp_parse_template_args(demangle_parser *p) {
  demangle_node *result = dp_enter(p) ? parse_template_args(p) : nullptr;
  dp_leave(p);
  return result;
}

// <expr-primary> ::= L <type> <value> E | L _Z <encoding> E | L Z <encoding> E
//                  | LDnE
demangle_node *dp_parse_literal(demangle_parser *p) {
  if (!dp_check(p, 'L')) return nullptr;
  demangle_node *result;
  char c = dp_peek(p);
  if (c == '_' || c == 'Z') {
    result = demangle_parse_mangled_name(p, false);
  } else {
    demangle_node *type = demangle_parse_type(p);
    if (!type) return nullptr;
    if (type->kind == DN_BUILTIN_TYPE) {
      if (type->u.builtin->print_class != DP_NONE) p->expansion -= type->u.builtin->length;
      if (type->u.builtin == demangle_builtin_for_d_code('n') && dp_check(p, 'E')) return type;
    }
    demangle_kind kind = dp_check(p, 'n') ? DN_LITERAL_NEG : DN_LITERAL;
    const char *value = p->pos;
    while (!dp_at_end(p) && dp_peek(p) != 'E') dp_advance(p, 1);
    demangle_node *text = dp_make_name(p, value, static_cast<int>(p->pos - value));
    result = dp_make_node(p, kind, type, text);
  }
  if (!result || !dp_check(p, 'E')) return nullptr;
  return result;
}
