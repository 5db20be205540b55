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

bool demangle_is_this_qualifier(int kind) {
  switch (kind) {
    case DN_RESTRICT_THIS:
    case DN_VOLATILE_THIS:
    case DN_CONST_THIS:
    case DN_REFERENCE_THIS:
    case DN_RVALUE_REFERENCE_THIS:
    case DN_TRANSACTION_SAFE:
    case DN_NOEXCEPT:
    case DN_THROW_SPEC:
      return true;
    default:
      return false;
  }
}

bool demangle_node_has_operands(const demangle_node *node) {
  switch (node->kind) {
    case DN_NAME:
    case DN_TEMPLATE_PARAM:
    case DN_FUNCTION_PARAM:
    case DN_CTOR:
    case DN_DTOR:
    case DN_SUB_TEXT:
    case DN_BUILTIN_TYPE:
    case DN_FIXED_TYPE:
    case DN_OPERATOR:
    case DN_VENDOR_OPERATOR:
    case DN_CHARACTER:
    case DN_NUMBER:
    case DN_LAMBDA:
    case DN_DEFAULT_ARG:
    case DN_UNNAMED_TYPE:
      return false;
    default:
      return node->kind > DN_NAME && node->kind < DN_KIND_COUNT;
  }
}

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

demangle_node *dp_new_node(demangle_parser *p, int kind) {
  if (p->node_count >= p->node_capacity) return nullptr;
  demangle_node *node = &p->nodes[p->node_count++];
  memset(node, 0, sizeof *node);
  node->kind = kind;
  return node;
}

// Kinds with their own makers, and the operands the others need.
static constexpr bool is_leaf_kind(int kind) {
  return (kind >= DN_TEMPLATE_PARAM && kind <= DN_DTOR) || kind == DN_SUB_TEXT ||
         kind == DN_BUILTIN_TYPE || kind == DN_FIXED_TYPE || kind == DN_OPERATOR ||
         kind == DN_VENDOR_OPERATOR || kind == DN_CHARACTER || kind == DN_NUMBER ||
         (kind >= DN_LAMBDA && kind <= DN_UNNAMED_TYPE);
}

static constexpr bool needs_both(int kind) {
  switch (kind) {
    case DN_QUAL_NAME:
    case DN_LOCAL_NAME:
    case DN_TYPED_NAME:
    case DN_TEMPLATE:
    case DN_CONSTRUCTION_VTABLE:
    case DN_VENDOR_QUAL:
    case DN_PTRMEM_TYPE:
    case DN_VECTOR_TYPE:
    case DN_UNARY:
    case DN_BINARY:
    case DN_BINARY_ARGS:
    case DN_TRINARY:
    case DN_TRINARY_ARG1:
    case DN_LITERAL:
    case DN_LITERAL_NEG:
    case DN_VENDOR_EXPR:
    case DN_COMPOUND_NAME:
    case DN_ABI_TAG:
    case DN_CLONE:
      return true;
    default:
      return false;
  }
}

static constexpr bool needs_nothing(int kind) {
  return (kind >= DN_RESTRICT && kind <= DN_RVALUE_REFERENCE_THIS) ||
         kind == DN_FUNCTION_TYPE || kind == DN_ARGLIST || kind == DN_TEMPLATE_ARGLIST ||
         kind == DN_TRANSACTION_SAFE || kind == DN_NOEXCEPT || kind == DN_THROW_SPEC;
}

// What each kind needs of demangle_make_node's operands, in one table
// made at compile time from the rules above.
enum operand_need : unsigned char { NEED_NONE, NEED_LEFT, NEED_RIGHT, NEED_BOTH, NOT_MADE };

struct operand_needs {
  operand_need need[DN_KIND_COUNT];
};

static constexpr operand_needs make_operand_needs() {
  operand_needs table{};
  for (int kind = 0; kind < DN_KIND_COUNT; ++kind) {
    if (kind < DN_QUAL_NAME || is_leaf_kind(kind))
      table.need[kind] = NOT_MADE;
    else if (needs_both(kind))
      table.need[kind] = NEED_BOTH;
    else if (kind == DN_ARRAY_TYPE || kind == DN_INITIALIZER_LIST)
      table.need[kind] = NEED_RIGHT;
    else if (needs_nothing(kind))
      table.need[kind] = NEED_NONE;
    else
      table.need[kind] = NEED_LEFT;
  }
  return table;
}

static constexpr operand_needs kind_needs = make_operand_needs();

demangle_node *demangle_make_node(demangle_parser *state, int kind, demangle_node *left,
                                  demangle_node *right) {
  if (kind < 0 || kind >= DN_KIND_COUNT) return nullptr;
  switch (kind_needs.need[kind]) {
    case NEED_NONE:
      break;
    case NEED_LEFT:
      if (!left) return nullptr;
      break;
    case NEED_RIGHT:
      if (!right) return nullptr;
      break;
    case NEED_BOTH:
      if (!left || !right) return nullptr;
      break;
    default:
      return nullptr;
  }
  if (state->node_count >= state->node_capacity) return nullptr;
  demangle_node *node = &state->nodes[state->node_count++];
  node->kind = kind;
  node->printing = 0;
  node->cache_slot = 0;
  node->u.op.left = left;
  node->u.op.right = right;
  return node;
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

static int fill_xtor(demangle_node *node, int node_kind, int kind, demangle_node *name) {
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

demangle_node *dp_make_name(demangle_parser *p, const char *text, int length) {
  if (p->node_count >= p->node_capacity) return nullptr;
  demangle_node *node = &p->nodes[p->node_count];
  if (!demangle_fill_name(node, text, length)) return nullptr;
  ++p->node_count;
  return node;
}

demangle_node *dp_make_number(demangle_parser *p, int number) {
  return dp_make_numbered(p, DN_NUMBER, number);
}

demangle_node *dp_make_numbered(demangle_parser *p, int kind, int number) {
  demangle_node *node = dp_new_node(p, kind);
  if (node) node->u.number = number;
  return node;
}

demangle_node *dp_make_sub_text(demangle_parser *p, const char *text) {
  demangle_node *node = dp_new_node(p, DN_SUB_TEXT);
  if (!node) return nullptr;
  node->u.name.text = text;
  node->u.name.length = static_cast<int>(strlen(text));
  p->expansion += node->u.name.length;
  return node;
}

demangle_node *dp_make_builtin(demangle_parser *p, const demangle_builtin *type) {
  demangle_node *node = dp_new_node(p, DN_BUILTIN_TYPE);
  if (!node) return nullptr;
  node->u.builtin = type;
  p->expansion += type->length;
  return node;
}

bool dp_add_sub(demangle_parser *p, demangle_node *node) {
  if (!node || p->sub_count >= p->sub_capacity) return false;
  p->subs[p->sub_count++] = node;
  return true;
}

// <number> ::= [n] <decimal digits>
bool dp_parse_number(demangle_parser *p, int *value) {
  bool negative = dp_check(p, 'n');
  const char *at = p->pos;
  long result = 0;
  while (at < p->end && static_cast<unsigned char>(*at - '0') < 10) {
    result = result * 10 + (*at - '0');
    ++at;
    if (result > INT_MAX) {
      p->pos = at;
      return false;
    }
  }
  p->pos = at;
  *value = negative ? -static_cast<int>(result) : static_cast<int>(result);
  return true;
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

demangle_node *dp_parse_list(demangle_parser *p, int kind, char terminator,
                             demangle_node *(*element)(demangle_parser *)) {
  if (dp_check(p, terminator)) return demangle_make_node(p, kind, nullptr, nullptr);
  demangle_node *list = nullptr;
  demangle_node **tail = &list;
  do {
    demangle_node *item = element(p);
    if (!item) return nullptr;
    *tail = demangle_make_node(p, kind, item, nullptr);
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
    result = result ? demangle_make_node(p, DN_COMPOUND_NAME, result, piece) : piece;
    if (!result) return nullptr;
  }
  return demangle_make_node(p, DN_JAVA_RESOURCE, result, nullptr);
}

// <special-name> ::= T <one of V T I S F J> <type> | TH/TW <name>
//                | TA <template-arg> | Th/Tv/Tc <call-offsets> <encoding>
//                | TC <type> <number> _ <type>
static demangle_node *parse_special_t(demangle_parser *p) {
  switch (dp_next(p)) {
    case 'V':
      p->expansion -= 5;
      return demangle_make_node(p, DN_VTABLE, demangle_parse_type(p), nullptr);
    case 'T':
      p->expansion -= 10;
      return demangle_make_node(p, DN_VTT, demangle_parse_type(p), nullptr);
    case 'I':
      return demangle_make_node(p, DN_TYPEINFO, demangle_parse_type(p), nullptr);
    case 'S':
      return demangle_make_node(p, DN_TYPEINFO_NAME, demangle_parse_type(p), nullptr);
    case 'F':
      return demangle_make_node(p, DN_TYPEINFO_FN, demangle_parse_type(p), nullptr);
    case 'J':
      return demangle_make_node(p, DN_JAVA_CLASS, demangle_parse_type(p), nullptr);
    case 'H':
      return demangle_make_node(p, DN_TLS_INIT, dp_parse_name(p), nullptr);
    case 'W':
      return demangle_make_node(p, DN_TLS_WRAPPER, dp_parse_name(p), nullptr);
    case 'A':
      return demangle_make_node(p, DN_TPARM_OBJ, dp_parse_template_arg(p), nullptr);
    case 'h':
      if (!parse_call_offset(p, 'h')) return nullptr;
      return demangle_make_node(p, DN_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'v':
      if (!parse_call_offset(p, 'v')) return nullptr;
      return demangle_make_node(p, DN_VIRTUAL_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'c':
      if (!parse_call_offset(p, '\0') || !parse_call_offset(p, '\0')) return nullptr;
      return demangle_make_node(p, DN_COVARIANT_THUNK, dp_parse_encoding(p, false), nullptr);
    case 'C': {
      demangle_node *derived = demangle_parse_type(p);
      int offset;
      if (!derived || !dp_parse_number(p, &offset) || offset < 0 || !dp_check(p, '_'))
        return nullptr;
      demangle_node *base = demangle_parse_type(p);
      return demangle_make_node(p, DN_CONSTRUCTION_VTABLE, base, derived);
    }
    default:
      return nullptr;
  }
}

// <special-name> ::= GV <name> | GR <name> [<number>] | GA <encoding>
//                | GT <char> <encoding> | Gr <java resource>
static demangle_node *parse_special_g(demangle_parser *p) {
  switch (dp_next(p)) {
    case 'V':
      return demangle_make_node(p, DN_GUARD, dp_parse_name(p), nullptr);
    case 'R': {
      demangle_node *name = dp_parse_name(p);
      int number;
      if (!name || !dp_parse_number(p, &number)) return nullptr;
      return demangle_make_node(p, DN_REFTEMP, name, dp_make_number(p, number));
    }
    case 'A':
      return demangle_make_node(p, DN_HIDDEN_ALIAS, dp_parse_encoding(p, false), nullptr);
    case 'T': {
      if (dp_at_end(p)) return nullptr;
      int kind = dp_next(p) == 'n' ? DN_NONTRANSACTION_CLONE : DN_TRANSACTION_CLONE;
      return demangle_make_node(p, kind, dp_parse_encoding(p, false), nullptr);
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
  if (dp_at_end(p) || dp_peek(p) == 'E') return name;
  demangle_node *type = dp_parse_bare_function_type(p, has_return_type(name));
  if (!type) return nullptr;
  // A function nested in a local name keeps no return type: it would read
  // as the return type of the enclosing function.
  if (!top_level && name->kind == DN_LOCAL_NAME && type->kind == DN_FUNCTION_TYPE)
    type->u.op.left = nullptr;
  return demangle_make_node(p, DN_TYPED_NAME, name, type);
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
  return demangle_make_node(p, DN_CLONE, encoding, name);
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
