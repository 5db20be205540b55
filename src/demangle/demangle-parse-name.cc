// The demangler's parser: names.  Nested names are built left to right
// into qualified-name nodes, each prefix on the way recorded as a
// substitution candidate; local names pair the enclosing function with the
// entity; unqualified names are source names, operators, constructors and
// destructors, lambdas and unnamed types, each optionally ABI-tagged.
#include <cstring>

#include "demangle/demangle-parse.h"
#include "support/char-class.h"

// <source-name> ::= <positive length number> <identifier>
demangle_node *dp_parse_source_name(demangle_parser *p) {
  int length;
  if (!dp_parse_number(p, &length) || length <= 0 || p->end - p->pos < length) return nullptr;
  const char *text = p->pos;
  dp_advance(p, length);
  if ((p->options & DEMANGLE_JAVA_STYLE) && dp_peek(p) == '$') dp_advance(p, 1);
  demangle_node *name;
  // The namespace name that the ABI gives anonymous namespaces.
  if (length >= 10 && memcmp(text, "_GLOBAL_", 8) == 0 &&
      (text[8] == '.' || text[8] == '_' || text[8] == '$') && text[9] == 'N') {
    static const char anonymous[] = "(anonymous namespace)";
    p->expansion -= length - static_cast<int>(sizeof anonymous - 1);
    name = dp_make_name(p, anonymous, sizeof anonymous - 1);
  } else {
    name = dp_make_name(p, text, length);
  }
  p->expansion += length;
  p->last_name = name;
  return name;
}

// <abi-tags> ::= B <source-name> [B <source-name>]*
static demangle_node *parse_abi_tags(demangle_parser *p, demangle_node *name) {
  demangle_node *saved_last_name = p->last_name;
  while (name && dp_check(p, 'B')) {
    demangle_node *tag = dp_parse_source_name(p);
    name = dp_make_node(p, DN_ABI_TAG, name, tag);
  }
  p->last_name = saved_last_name;
  return name;
}

// <discriminator> ::= _ <digit> | __ <number> _
bool dp_parse_discriminator(demangle_parser *p) {
  if (!dp_check(p, '_')) return true;
  if (!dp_check(p, '_')) {
    if (dp_peek(p) == 'n') return false;
    if (char_is_digit(dp_peek(p))) dp_advance(p, 1);
    return true;
  }
  int number;
  if (!dp_parse_number(p, &number) || number < 0) return false;
  return number < 10 || dp_check(p, '_');
}

// <operator-name> ::= v <digit> <source-name> | cv <type> | <two letters>
demangle_node *dp_parse_operator_name(demangle_parser *p) {
  char first = dp_next(p);
  char second = dp_next(p);
  if (first == 'v' && char_is_digit(second)) {
    demangle_node *name = dp_parse_source_name(p);
    demangle_node *node = dp_new_node(p, DN_VENDOR_OPERATOR);
    if (!node || !demangle_fill_extended_operator(node, second - '0', name)) return nullptr;
    return node;
  }
  if (first == 'c' && second == 'v') {
    bool was_conversion = p->in_conversion;
    p->in_conversion = !p->in_expression;
    demangle_node *type = demangle_parse_type(p);
    demangle_kind kind = p->in_conversion ? DN_CONVERSION : DN_CAST;
    p->in_conversion = was_conversion;
    return dp_make_node(p, kind, type, nullptr);
  }
  const demangle_operator *row = demangle_find_operator(first, second);
  if (!row) return nullptr;
  demangle_node *node = dp_new_node(p, DN_OPERATOR);
  if (node) node->u.oper = row;
  return node;
}

// <ctor-dtor-name> ::= C <1-5> | CI <1-5> <type> | D <0 1 2 4 5>
static demangle_node *parse_ctor_dtor_name(demangle_parser *p) {
  demangle_node *name = p->last_name;
  if (name && name->kind == DN_SUB_TEXT) p->expansion += name->u.name.length;
  if (dp_check(p, 'C')) {
    bool inheriting = dp_check(p, 'I');
    char c = dp_next(p);
    if (c < '1' || c > '5') return nullptr;
    if (inheriting && !demangle_parse_type(p)) return nullptr;
    demangle_node *node = dp_new_node(p, DN_CTOR);
    if (!node || !demangle_fill_ctor(node, c - '0', name)) return nullptr;
    return node;
  }
  if (!dp_check(p, 'D')) return nullptr;
  static const char codes[] = "01245";
  char c = dp_next(p);
  const char *at = c ? strchr(codes, c) : nullptr;
  if (!at) return nullptr;
  demangle_node *node = dp_new_node(p, DN_DTOR);
  if (!node || !demangle_fill_dtor(node, static_cast<int>(at - codes) + 1, name)) return nullptr;
  return node;
}

// <template-param-decl> ::= Ty                          (a type)
//                       ::= Tn <type>                   (a value)
//                       ::= Tt <template-param-decl>* E (a template)
//                       ::= Tp <template-param-decl>    (a pack)
static demangle_node *parse_template_param_decl(demangle_parser *p);

static demangle_node *parse_template_param_decl_body(demangle_parser *p) {
  if (!dp_check(p, 'T')) return nullptr;
  switch (dp_next(p)) {
    case 'y':
      return dp_make_node(p, DN_TYPE_PARAM_DECL, nullptr, nullptr);
    case 'n':
      return dp_make_node(p, DN_NON_TYPE_PARAM_DECL, demangle_parse_type(p), nullptr);
    case 't':
      return dp_make_node(p, DN_TEMPLATE_PARAM_DECL,
                          dp_parse_list(p, DN_ARGLIST, 'E', parse_template_param_decl), nullptr);
    case 'p':
      return dp_make_node(p, DN_PARAM_PACK_DECL, parse_template_param_decl(p), nullptr);
    default:
      return nullptr;
  }
}

static demangle_node *parse_template_param_decl(demangle_parser *p) {
  demangle_node *result = dp_enter(p) ? parse_template_param_decl_body(p) : nullptr;
  dp_leave(p);
  return result;
}

static bool starts_template_param_decl(const demangle_parser *p) {
  char next = dp_peek_next(p);
  return dp_peek(p) == 'T' && (next == 'y' || next == 'n' || next == 't' || next == 'p');
}

// <lambda-sig> ::= <template-param-decl>* <parameter type>+
// One argument list: the declarations (their number in *DECLARATIONS),
// then the parameter types.  The template parameters that the types
// name are the lambda's own: the declared ones, then one per 'auto'.
static demangle_node *parse_lambda_signature(demangle_parser *p, int *declarations) {
  demangle_node *signature = nullptr;
  demangle_node **tail = &signature;
  *declarations = 0;
  while (starts_template_param_decl(p)) {
    demangle_node *decl = parse_template_param_decl(p);
    *tail = decl ? dp_make_node(p, DN_ARGLIST, decl, nullptr) : nullptr;
    if (!*tail) return nullptr;
    tail = &(*tail)->u.op.right;
    ++*declarations;
  }
  *tail = dp_parse_parameter_types(p);
  return *tail ? signature : nullptr;
}

// <unnamed-type-name> ::= Ut [<number>] _
// <closure-type-name> ::= Ul <lambda-sig> E [<number>] _
// Like any other unqualified name, neither is a substitution candidate of
// its own: the prefix or type that ends in it is.
static demangle_node *parse_unnamed_or_lambda(demangle_parser *p) {
  dp_advance(p, 1);
  char c = dp_next(p);
  if (c == 't') {
    int number = dp_parse_compact_number(p);
    if (number < 0) return nullptr;
    demangle_node *node = dp_make_numbered(p, DN_UNNAMED_TYPE, number);
    if (!node) return nullptr;
    p->last_name = node;
    return node;
  }
  if (c != 'l') return nullptr;
  int declarations;
  demangle_node *signature = parse_lambda_signature(p, &declarations);
  if (!signature || !dp_check(p, 'E')) return nullptr;
  int number = dp_parse_compact_number(p);
  if (number < 0) return nullptr;
  demangle_node *node = dp_new_node(p, DN_LAMBDA);
  if (!node) return nullptr;
  node->u.lambda.params = signature;
  node->u.lambda.number = number;
  node->u.lambda.declarations = declarations;
  // Like an unnamed type, the closure type names its own constructors
  // and destructor.
  p->last_name = node;
  return node;
}

// <unqualified-name> ::= <source-name> | <operator-name> | <ctor-dtor-name>
//                     | L <source-name> [<discriminator>]
//                     | <unnamed-type-name> | <closure-type-name>
//                     followed by any ABI tags
demangle_node *dp_parse_unqualified_name(demangle_parser *p) {
  char c = dp_peek(p);
  demangle_node *name = nullptr;
  if (char_is_digit(c)) {
    name = dp_parse_source_name(p);
  } else if (char_is_lower(c)) {
    if (c == 'o' && dp_peek_next(p) == 'n') dp_advance(p, 2);
    bool was_expression = p->in_expression;
    p->in_expression = false;
    name = dp_parse_operator_name(p);
    p->in_expression = was_expression;
    if (name && name->kind == DN_OPERATOR) {
      p->expansion += static_cast<int>(sizeof "operator") + name->u.oper->length - 2;
      if (dn_code_is(name, "li"))
        name = dp_make_node(p, DN_UNARY, name, dp_parse_source_name(p));
    }
  } else if (c == 'C' || c == 'D') {
    name = parse_ctor_dtor_name(p);
  } else if (c == 'L') {
    dp_advance(p, 1);
    name = dp_parse_source_name(p);
    if (name && !dp_parse_discriminator(p)) return nullptr;
  } else if (c == 'U') {
    name = parse_unnamed_or_lambda(p);
  }
  if (name && dp_peek(p) == 'B') name = parse_abi_tags(p, name);
  return name;
}

// <substitution> ::= S_ | S <seq-id> _ | St | Sa | Sb | Ss | Si | So | Sd
demangle_node *dp_parse_substitution(demangle_parser *p, bool prefix_component) {
  if (!dp_check(p, 'S')) return nullptr;
  char c = dp_peek(p);
  if (c == '_' || char_is_digit(c) || char_is_upper(c)) {
    int id = dp_parse_seq_id(p);
    if (id < 0 || id >= p->sub_count) return nullptr;
    return p->subs[id];
  }
  const demangle_std_sub *row = demangle_find_std_sub(c);
  if (!row) return nullptr;
  bool full = (p->options & DEMANGLE_FULL_STD_NAMES) != 0;
  if (!full && prefix_component) {
    char after = dp_peek_next(p);
    full = after == 'C' || after == 'D';
  }
  dp_advance(p, 1);
  if (row->class_name) {
    p->last_name = dp_make_name(p, row->class_name, row->class_length);
    if (!p->last_name) return nullptr;
  }
  demangle_node *node = full ? dp_make_sub_text(p, row->full_text, row->full_length)
                             : dp_make_sub_text(p, row->text, row->text_length);
  if (node && dp_peek(p) == 'B') {
    node = parse_abi_tags(p, node);
    if (!dp_add_sub(p, node)) return nullptr;
  }
  return node;
}

// <prefix> ::= <prefix> <unqualified-name> | <template-prefix> <template-args>
//            | <template-param> | <decltype> | <substitution>, up to the E
// In a nested name (RECORD set) every prefix but the last is a
// substitution candidate; the scope of an unresolved name records none.
demangle_node *dp_parse_prefix(demangle_parser *p, bool record) {
  demangle_node *result = nullptr;
  for (;;) {
    if (dp_at_end(p)) return nullptr;
    char c = dp_peek(p);
    if (c == 'E') return result;
    demangle_kind join = DN_QUAL_NAME;
    demangle_node *component;
    if (c == 'D' && (dp_peek_next(p) == 'T' || dp_peek_next(p) == 't')) {
      component = demangle_parse_type(p);
    } else if (char_is_digit(c) || char_is_lower(c) || c == 'C' || c == 'D' || c == 'U' ||
               c == 'L') {
      component = dp_parse_unqualified_name(p);
    } else if (c == 'S') {
      component = dp_parse_substitution(p, true);
    } else if (c == 'I') {
      if (!result) return nullptr;
      join = DN_TEMPLATE;
      component = dp_parse_template_args(p);
    } else if (c == 'T') {
      component = dp_parse_template_param(p);
    } else if (c == 'M') {
      // The scope of a lambda's initializer: the following names say it.
      if (!result) return nullptr;
      dp_advance(p, 1);
      continue;
    } else {
      return nullptr;
    }
    if (!component) return nullptr;
    result = result ? dp_make_node(p, join, result, component) : component;
    if (!result) return nullptr;
    if (record && c != 'S' && dp_peek(p) != 'E' && !dp_add_sub(p, result)) return nullptr;
  }
}

// <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix> E
static demangle_node *parse_nested_name(demangle_parser *p) {
  if (!dp_check(p, 'N')) return nullptr;
  demangle_node *result = nullptr;
  demangle_node **inner = dp_parse_qualifiers(p, &result, true);
  if (!inner) return nullptr;
  demangle_node *ref_qualifier = nullptr;
  char c = dp_peek(p);
  if (c == 'R' || c == 'O') {
    dp_advance(p, 1);
    ref_qualifier = dp_make_node(
        p, c == 'R' ? DN_REFERENCE_THIS : DN_RVALUE_REFERENCE_THIS, nullptr, nullptr);
    if (!ref_qualifier) return nullptr;
  }
  *inner = dp_parse_prefix(p, true);
  if (!*inner || !dp_check(p, 'E')) return nullptr;
  if (ref_qualifier) {
    ref_qualifier->u.op.left = result;
    result = ref_qualifier;
  }
  return result;
}

// <local-name> ::= Z <encoding> E <entity name> [<discriminator>]
//               | Z <encoding> E s [<discriminator>]
//               | Z <encoding> E d [<number>] _ <entity name>
static demangle_node *parse_local_name(demangle_parser *p) {
  if (!dp_check(p, 'Z')) return nullptr;
  demangle_node *function = dp_parse_encoding(p, false);
  if (!function || !dp_check(p, 'E')) return nullptr;
  demangle_node *entity;
  if (dp_check(p, 's')) {
    if (!dp_parse_discriminator(p)) return nullptr;
    entity = dp_make_sub_text(p, "string literal");
  } else {
    int scope = -1;
    if (dp_check(p, 'd')) {
      scope = dp_parse_compact_number(p);
      if (scope < 0) return nullptr;
    }
    entity = dp_parse_name(p);
    if (!entity) return nullptr;
    if (entity->kind != DN_LAMBDA && entity->kind != DN_UNNAMED_TYPE &&
        !dp_parse_discriminator(p))
      return nullptr;
    if (scope >= 0) {
      demangle_node *wrapper = dp_new_node(p, DN_DEFAULT_ARG);
      if (!wrapper) return nullptr;
      wrapper->u.default_arg.name = entity;
      wrapper->u.default_arg.number = scope;
      entity = wrapper;
    }
  }
  if (!entity) return nullptr;
  if (function->kind == DN_TYPED_NAME) {
    demangle_node *type = dn_right(function);
    if (type && type->kind == DN_FUNCTION_TYPE) type->u.op.left = nullptr;
  }
  return dp_make_node(p, DN_LOCAL_NAME, function, entity);
}

// <name> ::= <nested-name> | <local-name> | <unscoped-template-name>
//            <template-args> | <unscoped-name> | St <unqualified-name>
//          | <substitution> [<template-args>]
static demangle_node *parse_name(demangle_parser *p) {
  char c = dp_peek(p);
  demangle_node *name;
  switch (c) {
    case 'N':
      return parse_nested_name(p);
    case 'Z':
      return parse_local_name(p);
    case 'U':
      return dp_parse_unqualified_name(p);
    case 'S': {
      bool substitution = dp_peek_next(p) != 't';
      if (substitution) {
        name = dp_parse_substitution(p, false);
      } else {
        dp_advance(p, 2);
        demangle_node *std_name = dp_make_name(p, "std", 3);
        p->expansion += 3;
        name = dp_make_node(p, DN_QUAL_NAME, std_name, dp_parse_unqualified_name(p));
      }
      if (!name || dp_peek(p) != 'I') return name;
      if (!substitution && !dp_add_sub(p, name)) return nullptr;
      return dp_make_node(p, DN_TEMPLATE, name, dp_parse_template_args(p));
    }
    default:
      name = dp_parse_unqualified_name(p);
      if (!name || dp_peek(p) != 'I') return name;
      if (!dp_add_sub(p, name)) return nullptr;
      return dp_make_node(p, DN_TEMPLATE, name, dp_parse_template_args(p));
  }
}

demangle_node *dp_parse_name(demangle_parser *p) {
  demangle_node *result = dp_enter(p) ? parse_name(p) : nullptr;
  dp_leave(p);
  return result;
}
