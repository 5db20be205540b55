// The demangler's printer: the output text, the walk over the tree and
// the kinds that print plainly (names, special names, templates, lists).
//
// The text is written straight into one growing buffer (on the stack,
// moved to the heap when it outgrows it); `demangle_symbol` copies it
// into the result, and the callback entry point hands it over in pieces
// of 255 characters at the end.  `demangle_print_node` prints the root,
// guarding against null operands, template arguments printed inside
// themselves without end, excessive depth, too many steps and runaway
// output, all of which set the failure flag.  A node prints by its kind
// (`print_by_kind`, one case per row of demangle-kinds.def).
//
// Printing is a walk with little state per node: the commonest leaves
// print without bookkeeping, chains of qualified scopes and argument
// lists are walked in loops, and a template whose text depends on
// nothing outside it (no template parameter, declarator, pack or lambda
// below it) records the text it printed, so that every later print of
// the same node (a substitution names it again) copies that text and is
// charged the steps the walk took.  Declarator syntax (pointers,
// functions, arrays) is handled by the pending-modifier list in
// demangle-print-types.cc; expressions are in demangle-print-expr.cc.
#include <cstdlib>
#include <cstring>

#include "demangle/demangle-print.h"
#include "support/char-class.h"

__attribute__((noinline)) bool demangle_reserve_text(dm_printer *state, size_t length) {
  size_t need = state->length + length + 1;
  if (need <= state->capacity) return true;
  size_t capacity = state->capacity;
  while (capacity < need) capacity *= 2;
  char *grown = static_cast<char *>(realloc(state->heap_text, capacity));
  if (!grown) {
    dm_fail(state);
    return false;
  }
  if (!state->heap_text) memcpy(grown, state->text, state->length);
  state->heap_text = grown;
  state->text = grown;
  state->capacity = capacity;
  dm_set_room_end(state);
  return true;
}

// The slow path of the output primitives: text up to the output limit,
// then failure; or a bigger buffer first.
__attribute__((noinline)) void demangle_append_text_slow(dm_printer *state, const char *text,
                                                         size_t length) {
  size_t room = static_cast<size_t>(DEMANGLE_MAX_PRINT_OUTPUT - state->taken_back) - state->length;
  size_t take = length < room ? length : room;
  if (take > 0) {
    if (!demangle_reserve_text(state, take)) return;
    memcpy(state->text + state->length, text, take);
    state->length += take;
  }
  if (take < length) dm_fail(state);
}

// The decimal digits of NUMBER, with a '-' when it is negative.
static void append_decimal(dm_printer *state, long long number) {
  char text[24];
  char *end = text + sizeof text;
  char *digits = end;
  unsigned long long magnitude = static_cast<unsigned long long>(number);
  if (number < 0) magnitude = 0 - magnitude;
  do {
    *--digits = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--digits = '-';
  demangle_append_text(state, digits, static_cast<size_t>(end - digits));
}

void demangle_append_number(dm_printer *state, int number) { append_decimal(state, number); }

void demangle_append_ordinal(dm_printer *state, int number) {
  append_decimal(state, static_cast<long long>(number) + 1);
}

demangle_node *dm_print_default_arg_scope(dm_printer *state, demangle_node *entity) {
  if (!entity || entity->kind != DN_DEFAULT_ARG) return entity;
  demangle_append_string(state, "{default arg#");
  demangle_append_ordinal(state, entity->u.default_arg.number);
  demangle_append_string(state, "}::");
  return entity->u.default_arg.name;
}

// A Java identifier: "__U" hex digits '_' stands for the character of that
// code when the code is 1 to 255; anything else prints as it stands.
void demangle_append_java_text(dm_printer *state, const char *text, size_t length) {
  const char *end = text + length;
  for (const char *p = text; p < end; ++p) {
    if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U') {
      int code = 0;
      const char *q = p + 3;
      for (unsigned digit; q < end && (digit = char_digit_value(*q)) < 16; ++q)
        if (code <= 255) code = code * 16 + static_cast<int>(digit);
      if (q > p + 3 && q < end && *q == '_' && code > 0 && code <= 255) {
        demangle_append_char(state, static_cast<char>(code));
        p = q;
        continue;
      }
    }
    demangle_append_char(state, *p);
  }
}

static void print_inner_node(dm_printer *state, int options, demangle_node *node);
__attribute__((noinline)) static void print_java_leaf(dm_printer *state, int options,
                                                      demangle_node *node);
static inline void print_child(dm_printer *state, int options, demangle_node *node);

// A name, a substitution's text or a builtin type: the commonest leaves,
// which `print_child` prints without the dispatch.
__attribute__((always_inline)) static inline void print_leaf(dm_printer *state, int options,
                                                             demangle_node *node) {
  int kind = node->kind;
  if (dm_java(options) && kind != DN_SUB_TEXT)
    print_java_leaf(state, options, node);
  else if (kind == DN_BUILTIN_TYPE)
    demangle_append_text(state, node->u.builtin->name, node->u.builtin->length);
  else
    demangle_append_text(state, node->u.name.text, node->u.name.length);
}

// The guard every node passes before it prints, against runaways: a
// null node, a walk at the depth limit and a walk past the step limit set
// the failure flag and give false; after a failure nothing passes.  A
// node may be printed as often as the name needs, also inside its own
// print: the tree is acyclic and each pending declarator prints once, so
// only a template parameter's step to its argument can bring a print back
// into itself without end, and that step has a guard of its own
// (`dm_begin_lookup`).  The depth is kept by `enter_node` and
// `leave_node` around the print of every node that prints other nodes.
__attribute__((always_inline)) static inline bool passes_guard(dm_printer *state,
                                                               const demangle_node *node) {
  if (!node || state->depth >= DEMANGLE_MAX_PRINT_DEPTH ||
      ++state->steps > DEMANGLE_MAX_PRINT_STEPS) {
    dm_fail(state);
    return false;
  }
  return !state->failed;
}

__attribute__((always_inline)) static inline void enter_node(dm_printer *state) {
  ++state->depth;
}

__attribute__((always_inline)) static inline void leave_node(dm_printer *state) {
  --state->depth;
}

// A kind's printer.  Each kind prints through a function of its own, out
// of line, so that `print_by_kind` only dispatches: every case is a jump,
// and the walk pays for no frame between a node and its printer.
#define DM_PRINTER(name) \
  __attribute__((noinline)) static void name(dm_printer *state, int options, demangle_node *node)

bool dm_lookup_in_progress_twice(dm_printer *state, const demangle_node *param) {
  const demangle_node *tmpl = state->templates->tmpl;
  int same = 0;
  for (const dm_lookup *at = state->lookups; at && same < 2; at = at->next) {
    if (++state->steps > DEMANGLE_MAX_PRINT_STEPS) return true;
    if (at->param == param && at->tmpl == tmpl) ++same;
  }
  return same == 2;
}

// Argument and template-argument lists: the elements separated by ", ".
// An element that prints nothing (an empty pack) takes its ", " back, so
// that neither a leading ", " nor a stray space before a closing '>' is
// left.  (The whole text stays in one buffer, so the ", " can always be
// taken back, and the last character, which decides such spaces, is
// always the text's own.)
__attribute__((always_inline)) static inline void print_list(dm_printer *state, int options,
                                                              demangle_node *node) {
  bool printed_any = false;
  for (demangle_node *link = node; link && !state->failed; link = dn_right(link)) {
    demangle_node *element = link;
    if (link->kind == node->kind) {
      element = dn_left(link);
      if (!element) continue;
    }
    size_t before = state->length;
    if (printed_any) demangle_append_text(state, ", ", 2);
    size_t length = state->length;
    print_child(state, options, element);
    bool empty = state->length == length;
    if (empty && length > before) {
      state->taken_back += static_cast<long>(length - before);
      state->length = before;
      dm_set_room_end(state);
    }
    printed_any = printed_any || !empty;
    if (element != dn_left(link)) break;
  }
}

void dm_print_list_node(dm_printer *state, int options, demangle_node *list) {
  if (!list || (list->kind != DN_ARGLIST && list->kind != DN_TEMPLATE_ARGLIST)) {
    demangle_print_node(state, options, list);
    return;
  }
  // What demangle_print_node does for a list, without its dispatch.
  if (!passes_guard(state, list)) return;
  enter_node(state);
  print_list(state, options, list);
  leave_node(state);
}

// Template arguments in angle brackets, never writing "<<" or ">>".
void dm_print_template_args(dm_printer *state, int options, demangle_node *args) {
  if (dm_last_char(state) == '<') demangle_append_char(state, ' ');
  demangle_append_char(state, '<');
  dm_print_list_node(state, options, args);
  if (dm_last_char(state) == '>') demangle_append_char(state, ' ');
  demangle_append_char(state, '>');
}

static bool is_name(const demangle_node *node, const char *text) {
  return node->kind == DN_NAME && node->u.name.length == static_cast<int>(strlen(text)) &&
         memcmp(node->u.name.text, text, node->u.name.length) == 0;
}

DM_PRINTER(print_template) {
  const demangle_node *saved_template = state->current_template;
  dm_pending *saved_modifiers = state->modifiers;
  state->current_template = node;
  state->modifiers = nullptr;
  demangle_node *name = dn_left(node);
  if (dm_java(options) && name && is_name(name, "JArray")) {
    demangle_print_node(state, options, dn_right(node));
    demangle_append_string(state, "[]");
  } else {
    print_child(state, options, name);
    dm_print_template_args(state, options, dn_right(node));
  }
  state->modifiers = saved_modifiers;
  state->current_template = saved_template;
}

// Qualified and local names: the scope, the separator, the entity; a
// default-argument scope prints before the entity.  A local name's scope
// is a function, whose type would place any pending modifier (the '&' of
// a reference to a local class) at its own declarator position: it is
// printed with none, and they stay pending for the entity.
//
// A scope that is itself a qualified name ('a::b' in 'a::b::c') is not
// printed through a recursive call: the chain of qualified scopes is
// walked down in a loop doing for each what `demangle_print_node` would
// (the same guard and counts, in the same order), and the entities are
// printed on the way back, inline.  Nested names are long chains of
// these, and the loop saves a call frame per scope.
__attribute__((always_inline)) static inline void print_scoped_entity(dm_printer *state,
                                                                      int options,
                                                                      demangle_node *node) {
  dm_append_scope(state, options);
  demangle_node *entity = dn_right(node);
  if (entity && entity->kind == DN_DEFAULT_ARG) entity = dm_print_default_arg_scope(state, entity);
  print_child(state, options, entity);
}

DM_PRINTER(print_scoped_name) {
  dm_pending *saved_modifiers = state->modifiers;
  if (node->kind == DN_LOCAL_NAME) state->modifiers = nullptr;
  const int max_chain = 16;
  demangle_node *chain[max_chain];
  int count = 0;
  bool print_innermost = true;  // the scope below the chain
  demangle_node *scope = dn_left(node);
  while (scope && scope->kind == DN_QUAL_NAME && count < max_chain) {
    if (!passes_guard(state, scope)) {
      print_innermost = false;
      break;
    }
    enter_node(state);
    chain[count++] = scope;
    scope = dn_left(scope);
  }
  if (print_innermost) print_child(state, options, scope);
  while (count > 0) {
    demangle_node *entry = chain[--count];
    print_scoped_entity(state, options, entry);
    leave_node(state);
  }
  state->modifiers = saved_modifiers;
  print_scoped_entity(state, options, node);
}

DM_PRINTER(print_fixed_type) {
  if (node->u.fixed.saturated) demangle_append_string(state, "_Sat ");
  demangle_node *type = node->u.fixed.type;
  bool is_int = type && type->kind == DN_BUILTIN_TYPE &&
                type->u.builtin == demangle_builtin_for_letter('i');
  if (!is_int) {
    demangle_print_node(state, options, type);
    demangle_append_char(state, ' ');
  }
  demangle_append_string(state, node->u.fixed.accum ? "_Accum" : "_Fract");
}

void demangle_print_operator(dm_printer *state, int options, demangle_node *node) {
  const demangle_operator *op = node->u.oper;
  demangle_append_string(state, "operator");
  if (op->text[0] >= 'a' && op->text[0] <= 'z') demangle_append_char(state, ' ');
  int length = op->length;
  if (length > 0 && op->text[length - 1] == ' ') --length;
  demangle_append_text(state, op->text, length);
}

// A lambda: "{lambda", its template parameter declarations in '<' '>',
// its parameter types in '(' ')', '#' and its number.  The lambda is the
// one whose template parameters its signature names while it prints.  A
// declarator pending outside (the '*' of a pointer to the closure type)
// belongs after the closure's name, not to a function or array type in
// its signature, so the signature prints with none pending.
DM_PRINTER(print_lambda) {
  const demangle_node *saved_lambda = state->lambda;
  dm_pending *saved_modifiers = state->modifiers;
  state->lambda = node;
  state->modifiers = nullptr;
  demangle_append_string(state, "{lambda");
  demangle_node *params = node->u.lambda.params;
  if (node->u.lambda.declarations > 0) {
    demangle_append_char(state, '<');
    for (int i = 0; i < node->u.lambda.declarations && params; ++i) {
      if (i > 0) demangle_append_text(state, ", ", 2);
      dm_print_param_decl(state, options, dn_left(params), i);
      params = dn_right(params);
    }
    demangle_append_char(state, '>');
  }
  demangle_append_char(state, '(');
  demangle_print_node(state, options, params);
  demangle_append_string(state, ")#");
  state->modifiers = saved_modifiers;
  state->lambda = saved_lambda;
  demangle_append_ordinal(state, node->u.lambda.number);
  demangle_append_char(state, '}');
}

// A special name: its text, then its operand.
DM_PRINTER(print_special_name) {
  dm_append_kind_text(state, node->kind);
  demangle_print_node(state, options, dn_left(node));
}

// The kinds that print without a function of their own elsewhere.

DM_PRINTER(print_function_param) {
  if (node->u.function_param.number == 0) {
    demangle_append_string(state, "this");
  } else {
    demangle_append_string(state, "{parm#");
    demangle_append_number(state, node->u.function_param.number);
    demangle_append_char(state, '}');
  }
}

DM_PRINTER(print_ctor) { demangle_print_node(state, options, node->u.xtor.name); }

DM_PRINTER(print_dtor) {
  demangle_append_char(state, '~');
  demangle_print_node(state, options, node->u.xtor.name);
}

DM_PRINTER(print_construction_vtable) {
  print_special_name(state, options, node);
  demangle_append_string(state, "-in-");
  demangle_print_node(state, options, dn_right(node));
}

DM_PRINTER(print_reftemp) {
  dm_append_kind_text(state, node->kind);
  demangle_print_node(state, options, dn_right(node));
  demangle_append_string(state, " for ");
  demangle_print_node(state, options, dn_left(node));
}

DM_PRINTER(print_left) { demangle_print_node(state, options, dn_left(node)); }

DM_PRINTER(print_initializer_list) {
  if (dn_left(node)) demangle_print_node(state, options, dn_left(node));
  demangle_append_char(state, '{');
  demangle_print_node(state, options, dn_right(node));
  demangle_append_char(state, '}');
}

DM_PRINTER(print_vendor_operator) {
  demangle_append_string(state, "operator ");
  demangle_print_node(state, options, node->u.vendor_op.name);
}

DM_PRINTER(print_conversion) {
  demangle_append_string(state, "operator ");
  demangle_print_conversion(state, options, node);
}

DM_PRINTER(print_compound_name) {
  demangle_print_node(state, options, dn_left(node));
  demangle_print_node(state, options, dn_right(node));
}

DM_PRINTER(print_character) { demangle_append_char(state, static_cast<char>(node->u.character)); }

DM_PRINTER(print_number) { demangle_append_number(state, node->u.number); }

DM_PRINTER(print_decltype) {
  // The declarator pending outside belongs after the decltype, not to a
  // function named inside its expression.
  dm_pending *saved_modifiers = state->modifiers;
  state->modifiers = nullptr;
  demangle_append_string(state, "decltype (");
  demangle_print_node(state, options, dn_left(node));
  demangle_append_char(state, ')');
  state->modifiers = saved_modifiers;
}

DM_PRINTER(print_unnamed_type) {
  demangle_append_string(state, "{unnamed type#");
  demangle_append_ordinal(state, node->u.number);
  demangle_append_char(state, '}');
}

DM_PRINTER(print_abi_tag) {
  demangle_print_node(state, options, dn_left(node));
  demangle_append_string(state, "[abi:");
  demangle_print_node(state, options, dn_right(node));
  demangle_append_char(state, ']');
}

DM_PRINTER(print_clone) {
  demangle_print_node(state, options, dn_left(node));
  demangle_append_string(state, " [clone ");
  demangle_print_node(state, options, dn_right(node));
  demangle_append_char(state, ']');
}

// A declaration inside a template template parameter's list, which names
// nothing.
DM_PRINTER(print_param_decl) { dm_print_param_decl(state, options, node, -1); }

DM_PRINTER(print_list_kind) { print_list(state, options, node); }

DM_PRINTER(print_leaf_kind) { print_leaf(state, options, node); }

// Parts of other nodes, which print them; they cannot stand alone.
DM_PRINTER(print_part) { dm_fail(state); }

#undef DM_PRINTER

// Every kind of the table has its case, and no default: a kind added to
// the table without one is named by -Wswitch.  A kind outside the table
// matches no case and fails.
static void print_by_kind(dm_printer *state, int options, demangle_node *node) {
  switch (node->kind) {
    case DN_NAME:
    case DN_SUB_TEXT:
    case DN_BUILTIN_TYPE:
      return print_leaf_kind(state, options, node);
    case DN_QUAL_NAME:
    case DN_LOCAL_NAME:
      return print_scoped_name(state, options, node);
    case DN_TYPED_NAME:
      return dm_print_typed_name(state, options, node);
    case DN_TEMPLATE:
      return print_template(state, options, node);
    case DN_TEMPLATE_PARAM:
      return dm_print_template_param(state, options, node);
    case DN_FUNCTION_PARAM:
      return print_function_param(state, options, node);
    case DN_CTOR:
      return print_ctor(state, options, node);
    case DN_DTOR:
      return print_dtor(state, options, node);
    case DN_VTABLE:
    case DN_VTT:
    case DN_TYPEINFO:
    case DN_TYPEINFO_NAME:
    case DN_TYPEINFO_FN:
    case DN_THUNK:
    case DN_VIRTUAL_THUNK:
    case DN_COVARIANT_THUNK:
    case DN_JAVA_CLASS:
    case DN_GUARD:
    case DN_TLS_INIT:
    case DN_TLS_WRAPPER:
    case DN_HIDDEN_ALIAS:
    case DN_TPARM_OBJ:
    case DN_JAVA_RESOURCE:
    case DN_GLOBAL_CTORS:
    case DN_GLOBAL_DTORS:
    case DN_TRANSACTION_CLONE:
    case DN_NONTRANSACTION_CLONE:
      return print_special_name(state, options, node);
    case DN_CONSTRUCTION_VTABLE:
      return print_construction_vtable(state, options, node);
    case DN_REFTEMP:
      return print_reftemp(state, options, node);
    case DN_RESTRICT:
    case DN_VOLATILE:
    case DN_CONST:
    case DN_RESTRICT_THIS:
    case DN_VOLATILE_THIS:
    case DN_CONST_THIS:
    case DN_REFERENCE_THIS:
    case DN_RVALUE_REFERENCE_THIS:
    case DN_VENDOR_QUAL:
    case DN_POINTER:
    case DN_REFERENCE:
    case DN_RVALUE_REFERENCE:
    case DN_COMPLEX:
    case DN_IMAGINARY:
    case DN_PTRMEM_TYPE:
    case DN_VECTOR_TYPE:
    case DN_TRANSACTION_SAFE:
    case DN_NOEXCEPT:
    case DN_THROW_SPEC:
      return dm_print_modifier_node(state, options, node);
    case DN_VENDOR_TYPE:
      return print_left(state, options, node);
    case DN_FUNCTION_TYPE:
      return dm_print_function(state, options, node);
    case DN_ARRAY_TYPE:
      return dm_print_array(state, options, node);
    case DN_FIXED_TYPE:
      return print_fixed_type(state, options, node);
    case DN_ARGLIST:
    case DN_TEMPLATE_ARGLIST:
      return print_list_kind(state, options, node);
    case DN_INITIALIZER_LIST:
      return print_initializer_list(state, options, node);
    case DN_OPERATOR:
      return demangle_print_operator(state, options, node);
    case DN_VENDOR_OPERATOR:
      return print_vendor_operator(state, options, node);
    case DN_CONVERSION:
      return print_conversion(state, options, node);
    case DN_NULLARY:
    case DN_UNARY:
    case DN_BINARY:
    case DN_TRINARY:
    case DN_LITERAL:
    case DN_LITERAL_NEG:
    case DN_VENDOR_EXPR:
      return dm_print_expression(state, options, node);
    case DN_COMPOUND_NAME:
      return print_compound_name(state, options, node);
    case DN_CHARACTER:
      return print_character(state, options, node);
    case DN_NUMBER:
      return print_number(state, options, node);
    case DN_DECLTYPE:
      return print_decltype(state, options, node);
    case DN_LAMBDA:
      return print_lambda(state, options, node);
    case DN_UNNAMED_TYPE:
      return print_unnamed_type(state, options, node);
    case DN_PACK_EXPANSION:
      return dm_print_pack_expansion(state, options, node);
    case DN_ABI_TAG:
      return print_abi_tag(state, options, node);
    case DN_CLONE:
      return print_clone(state, options, node);
    case DN_TYPE_PARAM_DECL:
    case DN_NON_TYPE_PARAM_DECL:
    case DN_TEMPLATE_PARAM_DECL:
    case DN_PARAM_PACK_DECL:
      return print_param_decl(state, options, node);
    case DN_CAST:
    case DN_BINARY_ARGS:
    case DN_TRINARY_ARG1:
    case DN_TRINARY_ARG2:
    case DN_DEFAULT_ARG:
      return print_part(state, options, node);
  }
  dm_fail(state);
}

// Appends LENGTH characters of the text printed so far, from OFFSET.
static void append_own_text(dm_printer *state, size_t offset, size_t length) {
  if (!demangle_reserve_text(state, length)) return;
  demangle_append_text(state, state->text + offset, length);
}

// The text recorded for NODE in this print, or null.  A node keeps the
// slot an earlier print of its tree gave it; the slot counts only when
// this print's record in it names the node.
static const dm_cached_text *recorded_text(const dm_printer *state, const demangle_node *node) {
  int slot = node->cache_slot - 1;
  if (slot < 0 || slot >= state->cache_count || state->cache[slot].node != node) return nullptr;
  return &state->cache[slot];
}

// Copies NODE's recorded text when the bounds allow: the copy is charged
// the steps the walk took, and when the walk could reach the depth limit
// from here the node is walked again instead.  True when copied.
static bool print_from_record(dm_printer *state, const demangle_node *node) {
  const dm_cached_text *cached = recorded_text(state, node);
  if (!cached || state->depth + cached->steps >= DEMANGLE_MAX_PRINT_DEPTH ||
      state->steps + cached->steps > DEMANGLE_MAX_PRINT_STEPS)
    return false;
  state->steps += cached->steps;
  append_own_text(state, cached->offset, cached->length);
  return true;
}

// Records the text NODE printed from START when the walk met only
// context-free kinds (CONTEXT_PRINTS unchanged) and took back nothing.
static void record_text(dm_printer *state, demangle_node *node, size_t start, long steps,
                        long taken_back, long context_prints) {
  size_t length = state->length - start;
  if (state->failed || context_prints != state->context_prints || length == 0 ||
      state->taken_back != taken_back || recorded_text(state, node) ||
      state->cache_count >= state->cache_capacity)
    return;
  dm_cached_text *cached = &state->cache[state->cache_count++];
  cached->node = node;
  cached->offset = start;
  cached->length = length;
  cached->steps = state->steps - steps;
  node->cache_slot = state->cache_count;
}

// Java names and builtins, which the fast path below leaves out.
__attribute__((noinline)) static void print_java_leaf(dm_printer *state, int options,
                                                      demangle_node *node) {
  if (node->kind == DN_BUILTIN_TYPE)
    demangle_append_text(state, node->u.builtin->java_name, node->u.builtin->java_length);
  else
    demangle_append_java_text(state, node->u.name.text, node->u.name.length);
}

// demangle_print_node, inline where the printer prints the children of
// lists and names, whose leaves are most of what it prints.
__attribute__((always_inline)) static inline void print_child(dm_printer *state, int options,
                                                              demangle_node *node) {
  if (!passes_guard(state, node)) return;
  // The commonest leaves print here, without the dispatch.
  int kind = node->kind;
  if (kind == DN_NAME || kind == DN_SUB_TEXT || kind == DN_BUILTIN_TYPE) {
    print_leaf(state, options, node);
    return;
  }
  enter_node(state);
  print_inner_node(state, options, node);
  leave_node(state);
}

void demangle_print_node(dm_printer *state, int options, demangle_node *node) {
  print_child(state, options, node);
}

// A template: printed from its recorded text when it has one, and
// recording its text otherwise.  Qualified names are walked every time:
// printing a chain of names costs about what looking up, checking and
// copying a record does, and most of them are printed once.
__attribute__((noinline)) static void print_recordable(dm_printer *state, int options,
                                                       demangle_node *node) {
  if (print_from_record(state, node)) return;
  long context_prints = state->context_prints;
  long steps = state->steps;
  long taken_back = state->taken_back;
  size_t start = state->length;
  print_by_kind(state, options, node);
  record_text(state, node, start, steps, taken_back, context_prints);
}

// Every other node, kept out of line so that the leaves above pay for no
// more registers than they use.
__attribute__((noinline)) static void print_inner_node(dm_printer *state, int options,
                                                       demangle_node *node) {
  demangle_kind kind = node->kind;
  if (demangle_kind_info(kind).context != FREE) ++state->context_prints;
  if (kind == DN_TEMPLATE)
    print_recordable(state, options, node);
  else
    print_by_kind(state, options, node);
}

// The stack part of a printer's memory.
struct dm_stack_memory {
  char text[DEMANGLE_STACK_TEXT];
  dm_cached_text cache[256];
};

static void start_printer(dm_printer *state, dm_stack_memory *memory) {
  memset(state, 0, sizeof *state);
  state->text = memory->text;
  state->capacity = sizeof memory->text;
  dm_set_room_end(state);
  state->pack_index = -1;
  state->cache = memory->cache;
  state->cache_capacity = static_cast<int>(sizeof memory->cache / sizeof memory->cache[0]);
}

static void end_printer(dm_printer *state) { free(state->heap_text); }

// Prints ROOT with STATE started on MEMORY; the text stays in STATE.
static void print_root(dm_printer *state, dm_stack_memory *memory, int options,
                       demangle_node *root) {
  start_printer(state, memory);
  demangle_print_node(state, options, root);
  if (state->text) state->text[state->length] = '\0';
}

int demangle_print_tree(int options, demangle_node *root, demangle_callback callback,
                        void *opaque) {
  dm_stack_memory memory;
  dm_printer state;
  print_root(&state, &memory, options, root);
  // The text reaches the callback in pieces of at most 255 characters,
  // the last one possibly empty, even after a failure.
  char piece[256];
  size_t done = 0;
  for (;;) {
    size_t length = state.length - done;
    if (length > 255) length = 255;
    memcpy(piece, state.text + done, length);
    piece[length] = '\0';
    callback(piece, length, opaque);
    done += length;
    if (length < 255) break;
  }
  end_printer(&state);
  return !state.failed;
}

char *demangle_print_to_text(int options, demangle_node *root) {
  dm_stack_memory memory;
  dm_printer state;
  print_root(&state, &memory, options, root);
  char *text = nullptr;
  if (!state.failed) {
    text = static_cast<char *>(malloc(state.length + 1));
    if (text) memcpy(text, state.text, state.length + 1);
  }
  end_printer(&state);
  return text;
}

void demangle_grow_output(const char *text, size_t length, void *opaque) {
  dm_output *out = static_cast<dm_output *>(opaque);
  if (out->failed) return;
  size_t need = out->length + length + 1;
  if (need > out->size) {
    size_t size = out->size ? out->size : 2;
    while (size < need) {
      if (size > static_cast<size_t>(-1) / 2) {
        size = 0;
        break;
      }
      size *= 2;
    }
    char *grown = size ? static_cast<char *>(realloc(out->text, size)) : nullptr;
    if (!grown) {
      free(out->text);
      out->text = nullptr;
      out->size = 0;
      out->failed = true;
      return;
    }
    out->text = grown;
    out->size = size;
  }
  memcpy(out->text + out->length, text, length);
  out->length += length;
  out->text[out->length] = '\0';
}

char *demangle_print_to_buffer(int options, demangle_node *root, int estimate, size_t *size) {
  size_t first = 2;
  while (estimate > 0 && first < static_cast<size_t>(estimate)) first *= 2;
  dm_stack_memory memory;
  dm_printer state;
  print_root(&state, &memory, options, root);
  if (state.failed) {
    end_printer(&state);
    if (size) *size = 0;
    return nullptr;
  }
  // The buffer a growing output would have reached.
  size_t allocated = first;
  while (allocated < state.length + 1) allocated *= 2;
  char *text = static_cast<char *>(malloc(allocated));
  if (text) memcpy(text, state.text, state.length + 1);
  end_printer(&state);
  if (size) *size = text ? allocated : 1;
  return text;
}
