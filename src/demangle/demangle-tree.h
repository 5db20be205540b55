// The demangler's tree: node kinds, node records, the parser state and the
// functions that make and print trees.
//
// Nodes live in an array owned by one parse and point into the mangled
// text, which must stay unchanged until printing ends.  A node's payload
// depends on its kind: most kinds have two operands; leaf kinds carry a
// text, a number or a table row (the kinds table, demangle-kinds.def,
// says which).
#ifndef VORN_DEMANGLE_DEMANGLE_TREE_H
#define VORN_DEMANGLE_DEMANGLE_TREE_H

#include <cstddef>

#include "demangle/demangle.h"

// The node kinds, numbered in the order of their rows in
// demangle-kinds.def, which says what each kind holds and how it prints.
enum demangle_kind : int {
#define DEMANGLE_KIND(id, shape, context, role, text) DN_##id,
#include "demangle/demangle-kinds.def"
#undef DEMANGLE_KIND
};

// The number of kinds: one past the last row.
constexpr int DN_KIND_COUNT = 0
#define DEMANGLE_KIND(id, shape, context, role, text) +1
#include "demangle/demangle-kinds.def"
#undef DEMANGLE_KIND
    ;

// What a node of a kind holds (see demangle-kinds.def).
enum demangle_shape : unsigned char { LEAF, BOTH, LEFT, RIGHT, OPTIONAL };
// Whether what a kind prints depends only on its subtree.
enum demangle_context : unsigned char { FREE, CONTEXT };
// The qualifiers among the kinds.
enum demangle_role : unsigned char { PLAIN, TYPE_QUALIFIER, THIS_QUALIFIER };

// One row of the kinds table.
struct demangle_kind_row {
  demangle_shape shape;
  demangle_context context;
  demangle_role role;
  const char *text;  // a special name's text, or null
  int text_length;
};

constexpr int demangle_text_length(const char *text) {
  int length = 0;
  while (text && text[length]) ++length;
  return length;
}

inline constexpr demangle_kind_row demangle_kinds[] = {
#define DEMANGLE_KIND(id, shape, context, role, text) \
  {shape, context, role, text, demangle_text_length(text)},
#include "demangle/demangle-kinds.def"
#undef DEMANGLE_KIND
};

// Whether KIND is a row of the table.  The parser makes only such kinds,
// but a caller that fills a node by hand may store any number.
constexpr bool demangle_kind_known(int kind) {
  return static_cast<unsigned>(kind) < static_cast<unsigned>(DN_KIND_COUNT);
}

// The row of KIND; a kind outside the table has no operands, prints
// nothing of its own and fails to print.
inline constexpr demangle_kind_row demangle_unknown_kind = {LEAF, CONTEXT, PLAIN, nullptr, 0};
constexpr const demangle_kind_row &demangle_kind_info(int kind) {
  return demangle_kind_known(kind) ? demangle_kinds[kind] : demangle_unknown_kind;
}

// One row of the operator table.
struct demangle_operator {
  const char *code;  // two letters
  const char *text;  // printed form
  int length;        // of the text
  int arity;
};

// How a literal of a builtin type prints.
enum demangle_print_class : int {
  DP_NONE,
  DP_INT,
  DP_UNSIGNED,
  DP_LONG,
  DP_UNSIGNED_LONG,
  DP_LONG_LONG,
  DP_UNSIGNED_LONG_LONG,
  DP_BOOL,
  DP_FLOAT,
  DP_VOID
};

// One row of the builtin-type table.
struct demangle_builtin {
  const char *name;
  int length;
  const char *java_name;
  int java_length;
  demangle_print_class print_class;
};

struct demangle_node {
  demangle_kind kind;
  int lookup_count;  // a template parameter's lookups in progress (loop guard)
  int cache_slot;  // 1 + the printer's record of this node's text, or 0
  union {
    struct {
      demangle_node *left;
      demangle_node *right;
    } op;
    struct {
      const char *text;
      int length;
    } name;
    int number;  // template parameters, unnamed types, numbers
    struct {
      int number;  // 0 for 'this', n + 1 for the parameter n
      int level;   // function prototype scopes out from the innermost
    } function_param;
    struct {
      int kind;
      demangle_node *name;
    } xtor;      // constructors and destructors
    const demangle_operator *oper;
    struct {
      int args;
      demangle_node *name;
    } vendor_op;
    const demangle_builtin *builtin;
    struct {
      demangle_node *type;
      bool accum;
      bool saturated;
    } fixed;
    int character;
    struct {
      // The signature, one argument list: the template parameter
      // declarations (the first `declarations` elements), then the
      // parameter types.
      demangle_node *params;
      int number;
      int declarations;
    } lambda;
    struct {
      demangle_node *name;
      int number;
    } default_arg;
  } u;
};

// True when NODE's payload is a pair of operands.
inline bool demangle_node_has_operands(const demangle_node *node) {
  return demangle_kind_info(node->kind).shape != LEAF;
}

// Whether OP is the operator of the operator table with the two-letter
// CODE.
inline bool dn_code_is(const demangle_node *op, const char *code) {
  return op && op->kind == DN_OPERATOR && op->u.oper->code[0] == code[0] &&
         op->u.oper->code[1] == code[1];
}

inline demangle_node *dn_left(const demangle_node *node) { return node->u.op.left; }
inline demangle_node *dn_right(const demangle_node *node) { return node->u.op.right; }

// The element INDEX (from 0) of LIST, a chain of list nodes of KIND; null
// when the chain is shorter.
inline demangle_node *dn_list_element(const demangle_node *list, demangle_kind kind, int index) {
  for (const demangle_node *a = list; a && a->kind == kind; a = dn_right(a)) {
    if (index == 0) return dn_left(a);
    --index;
  }
  return nullptr;
}

// The this-qualifiers of a member function type: restrict, volatile,
// const, the ref-qualifiers, transaction_safe, noexcept and throw().
inline bool demangle_is_this_qualifier(int kind) {
  return demangle_kind_info(kind).role == THIS_QUALIFIER;
}
// The qualifiers of a type: restrict, volatile and const.
inline bool demangle_is_type_qualifier(int kind) {
  return demangle_kind_info(kind).role == TYPE_QUALIFIER;
}

// The state of one parse.
struct demangle_parser {
  const char *start;
  const char *end;
  int options;
  const char *pos;
  demangle_node *nodes;
  int node_count;
  int node_capacity;
  demangle_node **subs;
  int sub_count;
  int sub_capacity;
  demangle_node *last_name;  // names constructors and destructors
  int expansion;             // expected length of the output
  bool in_expression;
  bool in_conversion;
  int function_depth;        // function types open
  int unresolved_state;      // 1 at first, -1 after a prefix read after "sr"
  int depth;                 // recursion depth of the parse
  long steps_left;           // rule entries the parse may still make
};

// Tables.
extern const demangle_operator demangle_operator_table[];
extern const int demangle_operator_count;
extern const demangle_builtin demangle_builtin_table[];
const demangle_operator *demangle_find_operator(char first, char second);
// The builtin type of a one-letter code, or null.
inline const demangle_builtin *demangle_builtin_for_letter(char letter) {
  if (letter < 'a' || letter > 'z') return nullptr;
  const demangle_builtin *row = &demangle_builtin_table[letter - 'a'];
  return row->name ? row : nullptr;
}
const demangle_builtin *demangle_builtin_for_d_code(char code);

struct demangle_std_sub {
  char code;
  const char *text;
  int text_length;
  const char *full_text;
  int full_length;
  const char *class_name;  // null for St
  int class_length;
};
const demangle_std_sub *demangle_find_std_sub(char code);

// Parser set-up and node makers.  TEXT holds a NUL at LENGTH.  The parser
// starts without arrays: the caller points `nodes` and `subs` at
// 2 x LENGTH nodes and LENGTH entries and sets the capacities.
void demangle_init_parser(const char *text, int options, size_t length,
                          demangle_parser *state);
demangle_node *demangle_make_node(demangle_parser *state, int kind, demangle_node *left,
                                  demangle_node *right);
int demangle_fill_name(demangle_node *node, const char *text, int length);
int demangle_fill_extended_operator(demangle_node *node, int args, demangle_node *name);
int demangle_fill_ctor(demangle_node *node, int kind, demangle_node *name);
int demangle_fill_dtor(demangle_node *node, int kind, demangle_node *name);

// The top-level rule: a mangled name, '_' required at top level.
demangle_node *demangle_parse_mangled_name(demangle_parser *state, bool top_level);
demangle_node *demangle_parse_type(demangle_parser *state);

// A growing output text for the printer's callback.
struct dm_output {
  char *text;
  size_t length;
  size_t size;
  bool failed;
};
// The callback that appends a piece to a `dm_output` (OPAQUE): the text
// grows to the first power of two that holds it; a failed reallocation
// frees it and marks the output failed.
void demangle_grow_output(const char *text, size_t length, void *opaque);

// Prints ROOT through CALLBACK; 1 on success, 0 on failure.
int demangle_print_tree(int options, demangle_node *root, demangle_callback callback,
                        void *opaque);
// Prints ROOT into new memory from malloc whose first size is the first
// power of two not below ESTIMATE; *SIZE receives the allocated size.
char *demangle_print_to_buffer(int options, demangle_node *root, int estimate, size_t *size);
// Prints ROOT into new memory from malloc of just the text's size; null on
// failure.
char *demangle_print_to_text(int options, demangle_node *root);

#endif
