// Helpers shared by the parser's modules: reading the text, making leaf
// nodes, and the grammar rules that call one another across modules.
#ifndef VORN_DEMANGLE_DEMANGLE_PARSE_H
#define VORN_DEMANGLE_DEMANGLE_PARSE_H

#include "demangle/demangle-tree.h"

// Deeper recursion than this fails the parse; the printer could not print
// such a tree anyway, and the limit keeps the stack bounded for names of
// any length.
const int DEMANGLE_MAX_PARSE_DEPTH = 4096;

inline char dp_peek(const demangle_parser *p) { return p->pos < p->end ? *p->pos : '\0'; }
inline char dp_peek_next(const demangle_parser *p) {
  return p->end - p->pos > 1 ? p->pos[1] : '\0';
}
inline bool dp_at_end(const demangle_parser *p) { return p->pos >= p->end; }
inline void dp_advance(demangle_parser *p, int count) {
  p->pos = p->end - p->pos > count ? p->pos + count : p->end;
}
inline bool dp_check(demangle_parser *p, char c) {
  if (dp_at_end(p) || *p->pos != c) return false;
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

// Leaf makers.
demangle_node *dp_new_node(demangle_parser *p, int kind);
demangle_node *dp_make_name(demangle_parser *p, const char *text, int length);
demangle_node *dp_make_number(demangle_parser *p, int number);
demangle_node *dp_make_sub_text(demangle_parser *p, const char *text);
demangle_node *dp_make_builtin(demangle_parser *p, const demangle_builtin *type);
demangle_node *dp_make_numbered(demangle_parser *p, int kind, int number);
bool dp_add_sub(demangle_parser *p, demangle_node *node);

// Numbers: an optional 'n' and decimal digits (none read as 0); false on
// overflow of an int.
bool dp_parse_number(demangle_parser *p, int *value);
// [number] '_': 0 for "_", n + 1 for a number n; -1 on failure.
int dp_parse_compact_number(demangle_parser *p);

// Elements read by ELEMENT up to TERMINATOR (consumed), chained into
// list nodes of KIND; an immediate terminator gives an empty list node.
demangle_node *dp_parse_list(demangle_parser *p, int kind, char terminator,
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
