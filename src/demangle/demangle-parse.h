// Helpers shared by the parser's modules: reading the text, making leaf
// nodes, and the grammar rules that call one another across modules.
#ifndef VORN_DEMANGLE_DEMANGLE_PARSE_H
#define VORN_DEMANGLE_DEMANGLE_PARSE_H

#include <climits>
#include <cstring>

#include "demangle/demangle-tree.h"

// Deeper recursion than this fails the parse; the printer could not print
// such a tree anyway, and the limit keeps the stack bounded for names of
// any length.
const int DEMANGLE_MAX_PARSE_DEPTH = 4096;

// The text ends in a NUL (every caller passes a C string with its
// length) and the position never passes the end, so the next character
// is read without a bounds check: at the end it is the NUL.
inline char dp_peek(const demangle_parser *p) { return *p->pos; }
inline char dp_peek_next(const demangle_parser *p) {
  return p->end - p->pos > 1 ? p->pos[1] : '\0';
}
inline bool dp_at_end(const demangle_parser *p) { return p->pos >= p->end; }
inline void dp_advance(demangle_parser *p, int count) {
  p->pos = p->end - p->pos > count ? p->pos + count : p->end;
}
inline bool dp_check(demangle_parser *p, char c) {
  if (c == '\0' || *p->pos != c) return false;
  ++p->pos;
  return true;
}
inline char dp_next(demangle_parser *p) {
  if (dp_at_end(p)) return '\0';
  return *p->pos++;
}

// A conversion operator's template arguments are read, and read again
// when they turn out not to be its own: nested such operators make the
// parse exponential.  A parse that enters more rules than this fails.
const long DEMANGLE_BASE_PARSE_STEPS = 1L << 18;
const long DEMANGLE_PARSE_STEPS_PER_CHAR = 64;

// Counts one level of recursion and one step of the parse; false when a
// limit is passed.
inline bool dp_enter(demangle_parser *p) {
  return ++p->depth <= DEMANGLE_MAX_PARSE_DEPTH && --p->steps_left >= 0;
}
inline void dp_leave(demangle_parser *p) { --p->depth; }

// Node makers, inline: the parser makes a node every few characters.

// A zeroed node of KIND from the array, or null when it is full.
inline demangle_node *dp_new_node(demangle_parser *p, demangle_kind kind) {
  if (p->node_count >= p->node_capacity) return nullptr;
  demangle_node *node = &p->nodes[p->node_count++];
  memset(node, 0, sizeof *node);
  node->kind = kind;
  return node;
}

// A node with operands (see `demangle_make_node`): null when KIND is a
// leaf kind, which has its own maker, when an operand its shape requires
// is missing, or when the array is full.
inline demangle_node *dp_make_node(demangle_parser *state, demangle_kind kind,
                                   demangle_node *left, demangle_node *right) {
  switch (demangle_kind_info(kind).shape) {
    case OPTIONAL:
      break;
    case LEFT:
      if (!left) return nullptr;
      break;
    case RIGHT:
      if (!right) return nullptr;
      break;
    case BOTH:
      if (!left || !right) return nullptr;
      break;
    case LEAF:
      return nullptr;
  }
  if (state->node_count >= state->node_capacity) return nullptr;
  demangle_node *node = &state->nodes[state->node_count++];
  node->kind = kind;
  node->lookup_count = 0;
  node->cache_slot = 0;
  node->u.op.left = left;
  node->u.op.right = right;
  return node;
}

// A name node for LENGTH (above 0) characters at TEXT.
inline demangle_node *dp_make_name(demangle_parser *p, const char *text, int length) {
  if (p->node_count >= p->node_capacity || !text || length <= 0) return nullptr;
  demangle_node *node = &p->nodes[p->node_count++];
  memset(node, 0, sizeof *node);
  node->kind = DN_NAME;
  node->u.name.text = text;
  node->u.name.length = length;
  return node;
}

inline demangle_node *dp_make_builtin(demangle_parser *p, const demangle_builtin *type) {
  demangle_node *node = dp_new_node(p, DN_BUILTIN_TYPE);
  if (!node) return nullptr;
  node->u.builtin = type;
  p->expansion += type->length;
  return node;
}

// Records NODE as the next substitution candidate.
inline bool dp_add_sub(demangle_parser *p, demangle_node *node) {
  if (!node || p->sub_count >= p->sub_capacity) return false;
  p->subs[p->sub_count++] = node;
  return true;
}

demangle_node *dp_make_number(demangle_parser *p, int number);
// A node printing the LENGTH characters of the fixed TEXT.
demangle_node *dp_make_sub_text(demangle_parser *p, const char *text, int length);
template <int N>
inline demangle_node *dp_make_sub_text(demangle_parser *p, const char (&text)[N]) {
  return dp_make_sub_text(p, text, N - 1);
}
demangle_node *dp_make_numbered(demangle_parser *p, demangle_kind kind, int number);
// A function parameter: NUMBER 0 is 'this', n + 1 the parameter n; LEVEL
// counts the function prototype scopes out from the innermost.
demangle_node *dp_make_function_param(demangle_parser *p, int number, int level);

// Numbers: an optional 'n' and decimal digits (none read as 0); false on
// overflow of an int.
// <number> ::= [n] <decimal digits>
inline bool dp_parse_number(demangle_parser *p, int *value) {
  bool negative = dp_check(p, 'n');
  const char *at = p->pos;
  long result = 0;
  while (static_cast<unsigned char>(*at - '0') < 10) {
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

// [number] '_': 0 for "_", n + 1 for a number n; -1 on failure.
int dp_parse_compact_number(demangle_parser *p);
// [seq-id] '_', the seq-id in base 36 (digits and upper-case letters):
// 0 for "_", n + 1 for a seq-id n; -1 on failure.
int dp_parse_seq_id(demangle_parser *p);

// Elements read by ELEMENT up to TERMINATOR (consumed), chained into
// list nodes of KIND; an immediate terminator gives an empty list node.
demangle_node *dp_parse_list(demangle_parser *p, demangle_kind kind, char terminator,
                             demangle_node *(*element)(demangle_parser *));

demangle_node *dp_parse_encoding(demangle_parser *p, bool top_level);
demangle_node *dp_parse_name(demangle_parser *p);
demangle_node *dp_parse_prefix(demangle_parser *p, bool record);
demangle_node *dp_parse_unqualified_name(demangle_parser *p);
demangle_node *dp_parse_source_name(demangle_parser *p);
demangle_node *dp_parse_operator_name(demangle_parser *p);
demangle_node *dp_parse_substitution(demangle_parser *p, bool prefix_component);
demangle_node *dp_parse_template_param(demangle_parser *p);
demangle_node *dp_parse_template_args(demangle_parser *p);
demangle_node *dp_parse_template_args_tail(demangle_parser *p);
demangle_node *dp_parse_template_arg(demangle_parser *p);
demangle_node *dp_parse_function_type(demangle_parser *p);
demangle_node *dp_parse_bare_function_type(demangle_parser *p, bool has_return_type);
demangle_node *dp_parse_parameter_types(demangle_parser *p);
demangle_node *dp_parse_literal(demangle_parser *p);
demangle_node *dp_parse_expression(demangle_parser *p);
demangle_node *dp_parse_expression_list(demangle_parser *p, char terminator);
demangle_node **dp_parse_qualifiers(demangle_parser *p, demangle_node **slot, bool member_fn);
bool dp_parse_discriminator(demangle_parser *p);

#endif
