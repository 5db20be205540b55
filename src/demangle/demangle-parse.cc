// The demangler's parser: node making, numbers, and the top of the grammar
// (mangled names, encodings and special names).
//
// The parser is a recursive descent over the Itanium C++ ABI's mangling
// grammar.  Nodes are taken from an array sized from the name's length
// (twice the length) and every node that can be named again later is
// recorded in the substitution table (the length's worth of entries);
// running out of either fails the parse rather than allocating.  Rules
// return the node they built, or null for a failure that ends the parse.
#include <climits>
#include <cstring>

#include "demangle/demangle-parse.h"
#include "support/char-class.h"

void demangle_init_parser(const char *text, int options, size_t length,
                          demangle_parser *state) {
  state->start = text;
  state->end = text + length;
  state->options = options;
  state->pos = text;
  // The caller supplies the arrays (2 x length nodes, length entries);
  // until then every node request fails.
  state->nodes = nullptr;
  state->node_count = 0;
  state->node_capacity = 0;
  state->subs = nullptr;
  state->sub_count = 0;
  state->sub_capacity = 0;
  state->last_name = nullptr;
  state->expansion = 0;
  state->in_expression = false;
  state->in_conversion = false;
  state->function_depth = 0;
  state->unresolved_state = 1;
  state->depth = 0;
  state->steps_left = DEMANGLE_BASE_PARSE_STEPS + DEMANGLE_PARSE_STEPS_PER_CHAR * long(length);
}

demangle_node *demangle_make_node(demangle_parser *state, int kind, demangle_node *left,
                                  demangle_node *right) {
  if (!demangle_kind_known(kind)) return nullptr;
  return dp_make_node(state, static_cast<demangle_kind>(kind), left, right);
}

int demangle_fill_name(demangle_node *node, const char *text, int length) {
  if (!node || !text || length <= 0) return 0;
  memset(node, 0, sizeof *node);
  node->kind = DN_NAME;
  node->u.name.text = text;
  node->u.name.length = length;
  return 1;
}

int demangle_fill_extended_operator(demangle_node *node, int args, demangle_node *name) {
  if (!node || args < 0 || !name) return 0;
  memset(node, 0, sizeof *node);
  node->kind = DN_VENDOR_OPERATOR;
  node->u.vendor_op.args = args;
  node->u.vendor_op.name = name;
  return 1;
}

static int fill_xtor(demangle_node *node, demangle_kind node_kind, int kind,
                     demangle_node *name) {
  if (!node || !name || kind < 1 || kind > 5) return 0;
  memset(node, 0, sizeof *node);
  node->kind = node_kind;
  node->u.xtor.kind = kind;
  node->u.xtor.name = name;
  return 1;
}

int demangle_fill_ctor(demangle_node *node, int kind, demangle_node *name) {
  return fill_xtor(node, DN_CTOR, kind, name);
}

int demangle_fill_dtor(demangle_node *node, int kind, demangle_node *name) {
  return fill_xtor(node, DN_DTOR, kind, name);
}

demangle_node *dp_make_number(demangle_parser *p, int number) {
  return dp_make_numbered(p, DN_NUMBER, number);
}

demangle_node *dp_make_numbered(demangle_parser *p, demangle_kind kind, int number) {
  demangle_node *node = dp_new_node(p, kind);
  if (node) node->u.number = number;
  return node;
}

demangle_node *dp_make_function_param(demangle_parser *p, int number, int level) {
  demangle_node *node = dp_new_node(p, DN_FUNCTION_PARAM);
  if (!node) return nullptr;
  node->u.function_param.number = number;
  node->u.function_param.level = level;
  return node;
}

demangle_node *dp_make_sub_text(demangle_parser *p, const char *text, int length) {
  demangle_node *node = dp_new_node(p, DN_SUB_TEXT);
  if (!node) return nullptr;
  node->u.name.text = text;
  node->u.name.length = length;
  p->expansion += length;
  return node;
}

// <compact number> ::= _ | <non-negative number> _
int dp_parse_compact_number(demangle_parser *p) {
  int number = 0;
  if (dp_peek(p) != '_') {
    if (dp_peek(p) == 'n' || !dp_parse_number(p, &number) || number == INT_MAX) return -1;
    ++number;
  }
  return dp_check(p, '_') ? number : -1;
}

// <seq-id> ::= <0-9A-Z>+, then _
int dp_parse_seq_id(demangle_parser *p) {
  unsigned id = 0;
  if (dp_peek(p) != '_') {
    for (char c = dp_peek(p); c != '_'; c = dp_peek(p)) {
      // Digits and upper-case letters only.
      unsigned digit = char_digit_value(c);
      if (digit >= 36 || char_is_lower(c)) return -1;
      if (id > (static_cast<unsigned>(INT_MAX) - 1 - digit) / 36) return -1;
      id = id * 36 + digit;
      dp_advance(p, 1);
    }
    ++id;
  }
  dp_advance(p, 1);
  return static_cast<int>(id);
}

demangle_node *dp_parse_list(demangle_parser *p, demangle_kind kind, char terminator,
                             demangle_node *(*element)(demangle_parser *)) {
  if (dp_check(p, terminator)) return dp_make_node(p, kind, nullptr, nullptr);
  demangle_node *list = nullptr;
  demangle_node **tail = &list;
  do {
    demangle_node *item = element(p);
    if (!item) return nullptr;
    *tail = dp_make_node(p, kind, item, nullptr);
    if (!*tail) return nullptr;
    tail = &(*tail)->u.op.right;
  } while (!dp_check(p, terminator));
  return list;
}

// <call-offset> ::= h <number> _ | v <number> _ <number> _
static bool parse_call_offset(demangle_parser *p, char kind) {
  if (!kind) kind = dp_next(p);
  int ignored;
  if (kind == 'h') return dp_parse_number(p, &ignored) && dp_check(p, '_');
  if (kind == 'v')
    return dp_parse_number(p, &ignored) && dp_check(p, '_') && dp_parse_number(p, &ignored) &&
           dp_check(p, '_');
  return false;
}

// Java resource: Gr <length n> _ <n - 1 characters>, where "$$", "$S" and
// "$_" stand for '$', '/' and '.'.
static demangle_node *parse_java_resource(demangle_parser *p) {
  int length;
  if (!dp_parse_number(p, &length) || length <= 1 || !dp_check(p, '_')) return nullptr;
  --length;
  if (p->end - p->pos < length) return nullptr;
  const char *text = p->pos;
  const char *end = text + length;
  dp_advance(p, length);
  demangle_node *result = nullptr;
  while (text < end) {
    demangle_node *piece;
    if (*text == '$') {
      if (end - text < 2) return nullptr;
      char c = text[1] == '$' ? '$' : text[1] == 'S' ? '/' : text[1] == '_' ? '.' : '\0';
      if (!c) return nullptr;
      piece = dp_new_node(p, DN_CHARACTER);
      if (!piece) return nullptr;
      piece->u.character = c;
      text += 2;
    } else {
      const char *run = text;
      while (text < end && *text != '$') ++text;
      piece = dp_make_name(p, run, static_cast<int>(text - run));
    }
    result = result ? dp_make_node(p, DN_COMPOUND_NAME, result, piece) : piece;
    if (!result) return nullptr;
  }
  return dp_make_node(p, DN_JAVA_RESOURCE, result, nullptr);
}

// <special-name> ::= T <one of V T I S F J> <type> | TH/TW <name>
//                | TA <template-arg> | Th/Tv/Tc <call-offsets> <encoding>
//                | TC <type> <number> _ <type>
static demangle_node *parse_special_t(demangle_parser *p) {
  switch (dp_next(p)) {
    case 'V':
      p->expansion -= 5;
      return dp_make_node(p, DN_VTABLE, demangle_parse_type(p), nullptr);
    case 'T':
      p->expansion -= 10;
      return dp_make_node(p, DN_VTT, demangle_parse_type(p), nullptr);
    case 'I':
      return dp_make_node(p, DN_TYPEINFO, demangle_parse_type(p), nullptr);
    case 'S':
      return dp_make_node(p, DN_TYPEINFO_NAME, demangle_parse_type(p), nullptr);
    case 'F':
      return dp_make_node(p, DN_TYPEINFO_FN, demangle_parse_type(p), nullptr);
    case 'J':
      return dp_make_node(p, DN_JAVA_CLASS, demangle_parse_type(p), nullptr);
    case 'H':
      return dp_make_node(p, DN_TLS_INIT, dp_parse_name(p), nullptr);
    case 'W':
      return dp_make_node(p, DN_TLS_WRAPPER, dp_parse_name(p), nullptr);
    case 'A':
      return dp_make_node(p, DN_TPARM_OBJ, dp_parse_template_arg(p), nullptr);
    case 'h':
      if (!parse_call_offset(p, 'h')) return nullptr;
      return dp_make_node(p, DN_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'v':
      if (!parse_call_offset(p, 'v')) return nullptr;
      return dp_make_node(p, DN_VIRTUAL_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'c':
      if (!parse_call_offset(p, '\0') || !parse_call_offset(p, '\0')) return nullptr;
      return dp_make_node(p, DN_COVARIANT_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'C': {
      demangle_node *derived = demangle_parse_type(p);
      int offset;
      if (!derived || !dp_parse_number(p, &offset) || offset < 0 || !dp_check(p, '_'))
        return nullptr;
      demangle_node *base = demangle_parse_type(p);
      return dp_make_node(p, DN_CONSTRUCTION_VTABLE, base, derived);
    }
    default:
      return nullptr;
  }
}

// The number of a reference temporary:
// <reference temporary number> ::= [<seq-id>] _    (0 for "_", n + 1 for n)
//                              ::= [n] <decimal number>   (an older form)
// Compilers emit the first form.  A run of digits and upper-case letters
// ending in '_' can only be a seq-id; anything else is read the old way,
// where no digits at all read as 0.
static bool parse_reftemp_number(demangle_parser *p, int *number) {
  const char *at = p->pos;
  while (char_is_digit(*at) || char_is_upper(*at)) ++at;
  if (*at == '_') {
    *number = dp_parse_seq_id(p);
    return *number >= 0;
  }
  return dp_parse_number(p, number);
}

// <special-name> ::= GV <name> | GR <name> <reference temporary number>
//                | GA <encoding> | GT <char> <encoding> | Gr <java resource>
static demangle_node *parse_special_g(demangle_parser *p) {
  switch (dp_next(p)) {
    case 'V':
      return dp_make_node(p, DN_GUARD, dp_parse_name(p), nullptr);
    case 'R': {
      demangle_node *name = dp_parse_name(p);
      int number;
      if (!name || !parse_reftemp_number(p, &number)) return nullptr;
      return dp_make_node(p, DN_REFTEMP, name, dp_make_number(p, number));
    }
    case 'A':
      return dp_make_node(p, DN_HIDDEN_ALIAS, dp_parse_encoding(p, false), nullptr);
    case 'T': {
      if (dp_at_end(p)) return nullptr;
      demangle_kind kind = dp_next(p) == 'n' ? DN_NONTRANSACTION_CLONE : DN_TRANSACTION_CLONE;
      return dp_make_node(p, kind, dp_parse_encoding(p, false), nullptr);
    }
    case 'r':
      return parse_java_resource(p);
    default:
      return nullptr;
  }
}

static demangle_node *parse_special_name(demangle_parser *p) {
  p->expansion += 20;
  char c = dp_next(p);
  return c == 'T' ? parse_special_t(p) : parse_special_g(p);
}

// Whether NAME (looked at through qualified and local names) ends in a
// constructor, destructor or conversion operator.
static bool is_ctor_dtor_or_conversion(const demangle_node *name) {
  while (name) {
    switch (name->kind) {
      case DN_QUAL_NAME:
      case DN_LOCAL_NAME:
        name = dn_right(name);
        break;
      case DN_CTOR:
      case DN_DTOR:
      case DN_CONVERSION:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Whether the function type of NAME starts with a return type: only
// template functions other than constructors, destructors and conversion
// operators have one.
static bool has_return_type(const demangle_node *name) {
  while (name) {
    if (name->kind == DN_LOCAL_NAME) {
      name = dn_right(name);
    } else if (name->kind == DN_TEMPLATE) {
      return !is_ctor_dtor_or_conversion(dn_left(name));
    } else if (demangle_is_this_qualifier(name->kind)) {
      name = dn_left(name);
    } else {
      return false;
    }
  }
  return false;
}

static demangle_node *strip_this_qualifiers(demangle_node *node) {
  while (node && demangle_is_this_qualifier(node->kind)) node = dn_left(node);
  return node;
}

// <encoding> ::= <name> <bare-function-type> | <name> | <special-name>
static demangle_node *parse_encoding(demangle_parser *p, bool top_level) {
  char c = dp_peek(p);
  if (c == 'G' || c == 'T') return parse_special_name(p);
  demangle_node *name = dp_parse_name(p);
  if (!name) return nullptr;
  if (top_level && !(p->options & DEMANGLE_WITH_PARAMS)) {
    // Only the name is wanted: its this-qualifiers go too.
    name = strip_this_qualifiers(name);
    if (name && name->kind == DN_LOCAL_NAME) {
      demangle_node *entity = dn_right(name);
      if (entity && entity->kind == DN_DEFAULT_ARG)
        entity->u.default_arg.name = strip_this_qualifiers(entity->u.default_arg.name);
      else
        name->u.op.right = strip_this_qualifiers(entity);
    }
    return name;
  }
  // A data name ends the encoding too where a clone suffix follows it at
  // the top (clang splits global variables into ".0", ".1", ...): no
  // parameter type begins with '.'.
  if (dp_at_end(p) || dp_peek(p) == 'E' || (top_level && dp_peek(p) == '.')) return name;
  demangle_node *type = dp_parse_bare_function_type(p, has_return_type(name));
  if (!type) return nullptr;
  // A function nested in a local name keeps no return type: it would read
  // as the return type of the enclosing function.
  if (!top_level && name->kind == DN_LOCAL_NAME && type->kind == DN_FUNCTION_TYPE)
    type->u.op.left = nullptr;
  return dp_make_node(p, DN_TYPED_NAME, name, type);
}

demangle_node *dp_parse_encoding(demangle_parser *p, bool top_level) {
  demangle_node *result = dp_enter(p) ? parse_encoding(p, top_level) : nullptr;
  dp_leave(p);
  return result;
}

// A clone suffix: '.' and a run of lower-case letters, digits and '_',
// then any number of ('.' digits) groups.
static demangle_node *parse_clone_suffix(demangle_parser *p, demangle_node *encoding) {
  const char *suffix = p->pos;
  const char *end = p->pos + 1;
  while (end < p->end && (char_is_lower(*end) || char_is_digit(*end) || *end == '_')) ++end;
  while (end + 1 < p->end && *end == '.' && char_is_digit(end[1])) {
    end += 2;
    while (end < p->end && char_is_digit(*end)) ++end;
  }
  p->pos = end;
  demangle_node *name = dp_make_name(p, suffix, static_cast<int>(end - suffix));
  return dp_make_node(p, DN_CLONE, encoding, name);
}

// <mangled-name> ::= _Z <encoding> [<clone-suffix>]*
demangle_node *demangle_parse_mangled_name(demangle_parser *p, bool top_level) {
  if (!dp_check(p, '_') && top_level) return nullptr;
  if (!dp_check(p, 'Z')) return nullptr;
  demangle_node *result = dp_parse_encoding(p, top_level);
  if (top_level && (p->options & DEMANGLE_WITH_PARAMS)) {
    while (result && dp_peek(p) == '.') {
      char next = dp_peek_next(p);
      if (!char_is_lower(next) && !char_is_digit(next) && next != '_') break;
      result = parse_clone_suffix(p, result);
    }
  }
  return result;
}
