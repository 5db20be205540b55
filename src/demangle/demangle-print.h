// The printer's state and the functions its modules share.
#ifndef VORN_DEMANGLE_DEMANGLE_PRINT_H
#define VORN_DEMANGLE_DEMANGLE_PRINT_H

#include <cstddef>
#include <cstring>

#include "demangle/demangle-tree.h"

// Nodes nested deeper than this fail the print.
const int DEMANGLE_MAX_PRINT_DEPTH = 1024;
// Shared subtrees can make the printed text exponentially longer than the
// name; a print that does more steps or writes more text than these fails
// instead of running on.
const long DEMANGLE_MAX_PRINT_STEPS = 1L << 21;
const long DEMANGLE_MAX_PRINT_OUTPUT = 1L << 22;

// One entry of the template stack: a template whose arguments are in scope.
struct dm_template_frame {
  dm_template_frame *next;
  const demangle_node *tmpl;
};

// A template parameter whose argument is being printed: the parameter
// node and the template (on top of the template stack) whose argument it
// is.  The records of the lookups in progress form a chain.
struct dm_lookup {
  dm_lookup *next;
  demangle_node *param;
  const demangle_node *tmpl;
};

// A pending modifier: printed where its declarator belongs.
struct dm_pending {
  dm_pending *next;
  demangle_node *node;
  bool printed;
  dm_template_frame *templates;
};

// The text printed so far: a buffer on the printer's caller's stack that
// moves to the heap when the text outgrows it.
const size_t DEMANGLE_STACK_TEXT = 4096;

// The text a node printed, recorded when nothing in its subtree depends
// on the printer's context (no template parameter, declarator, pack or
// lambda): printing the node again copies the text.  STEPS is the number
// of print steps the subtree took, charged again on every copy so that
// the bounds act as if the subtree were walked.
struct dm_cached_text {
  demangle_node *node;
  size_t offset;
  size_t length;
  long steps;
};

struct dm_printer {
  char *text;
  size_t length;
  size_t capacity;
  // The length the text may reach without a bigger buffer or passing the
  // output limit: what the output primitives check.
  size_t room_end;
  char *heap_text;  // the heap buffer once the stack one is outgrown
  dm_template_frame *templates;
  dm_pending *modifiers;
  bool failed;
  int depth;
  // The lambda whose signature is being printed, whose template
  // parameters its signature's template parameters are; null outside.
  const demangle_node *lambda;
  dm_lookup *lookups;
  int pack_index;
  const demangle_node *current_template;
  // The parameter types of the innermost function type whose return type
  // or parameters are being printed: what "{parm#N}" refers to.
  demangle_node *function_params;
  long steps;
  // Characters written and then taken back (an empty pack's ", "): they
  // count towards the output limit like the text kept.
  long taken_back;
  long context_prints;  // nodes printed whose text depends on context
  dm_cached_text *cache;
  int cache_count;
  int cache_capacity;
};

// Makes room for LENGTH more characters (and a NUL); false, with the
// failure flag set, when memory runs out.
bool demangle_reserve_text(dm_printer *state, size_t length);

// The output limit counts every character written, those taken back
// included; `room_end` is derived from it and the buffer's capacity.
inline void dm_set_room_end(dm_printer *state) {
  size_t limit = static_cast<size_t>(DEMANGLE_MAX_PRINT_OUTPUT - state->taken_back);
  state->room_end = state->capacity - 1 < limit ? state->capacity - 1 : limit;
}

// The last character of the text, or NUL when it is empty.
inline char dm_last_char(const dm_printer *state) {
  return state->length ? state->text[state->length - 1] : '\0';
}

// Output primitives.  Text past the output limit fails the print.
void demangle_append_text_slow(dm_printer *state, const char *text, size_t length);
inline void demangle_append_char(dm_printer *state, char c) {
  if (state->length + 1 > state->room_end) {
    demangle_append_text_slow(state, &c, 1);
    return;
  }
  state->text[state->length++] = c;
}
__attribute__((always_inline)) inline void demangle_append_text(dm_printer *state, const char *text,
                                                               size_t length) {
  if (length == 0) return;
  if (state->length + length > state->room_end) {
    demangle_append_text_slow(state, text, length);
    return;
  }
  // Most pieces are short names: two overlapping fixed-size copies beat
  // a library call or a byte loop.
  char *to = state->text + state->length;
  if (length >= 8 && length <= 16) {
    memcpy(to, text, 8);
    memcpy(to + length - 8, text + length - 8, 8);
  } else if (length >= 4 && length < 8) {
    memcpy(to, text, 4);
    memcpy(to + length - 4, text + length - 4, 4);
  } else if (length < 4) {
    to[0] = text[0];
    to[length / 2] = text[length / 2];
    to[length - 1] = text[length - 1];
  } else {
    memcpy(to, text, length);
  }
  state->length += length;
}
inline void demangle_append_string(dm_printer *state, const char *text) {
  demangle_append_text(state, text, strlen(text));
}
// The text of the special name KIND.
inline void dm_append_kind_text(dm_printer *state, demangle_kind kind) {
  const demangle_kind_row &row = demangle_kind_info(kind);
  demangle_append_text(state, row.text, row.text_length);
}
void demangle_append_number(dm_printer *state, int number);
void demangle_append_ordinal(dm_printer *state, int number);
void demangle_append_java_text(dm_printer *state, const char *text, size_t length);
inline void dm_fail(dm_printer *state) { state->failed = true; }
inline bool dm_java(int options) { return (options & DEMANGLE_JAVA_STYLE) != 0; }
// The scope separator: "::", or '.' in Java style.
__attribute__((always_inline)) inline void dm_append_scope(dm_printer *state, int options) {
  if (dm_java(options))
    demangle_append_char(state, '.');
  else
    demangle_append_text(state, "::", 2);
}

// Prints "{default arg#N}::" when ENTITY is a default-argument scope and
// returns the entity inside it; returns ENTITY itself otherwise.
demangle_node *dm_print_default_arg_scope(dm_printer *state, demangle_node *entity);

void demangle_print_node(dm_printer *state, int options, demangle_node *node);
void demangle_print_modifier(dm_printer *state, int options, demangle_node *node);
void demangle_print_function_type(dm_printer *state, int options, demangle_node *node,
                                  dm_pending *mods);
void demangle_print_array_type(dm_printer *state, int options, demangle_node *node,
                               dm_pending *mods);
void demangle_print_conversion(dm_printer *state, int options, demangle_node *node);
void demangle_print_subexpression(dm_printer *state, int options, demangle_node *node);
void demangle_print_operator(dm_printer *state, int options, demangle_node *node);

// The kinds printed by the modifier and type module.
void dm_print_typed_name(dm_printer *state, int options, demangle_node *node);
void dm_print_function(dm_printer *state, int options, demangle_node *node);
void dm_print_array(dm_printer *state, int options, demangle_node *node);
void dm_print_modifier_node(dm_printer *state, int options, demangle_node *node);
void dm_print_template_param(dm_printer *state, int options, demangle_node *node);
void dm_print_template_args(dm_printer *state, int options, demangle_node *args);
// Prints LIST as `demangle_print_node` would, taking a shorter way for
// argument lists.
void dm_print_list_node(dm_printer *state, int options, demangle_node *list);
// The kinds printed by the expression module.
void dm_print_expression(dm_printer *state, int options, demangle_node *node);
void dm_print_pack_expansion(dm_printer *state, int options, demangle_node *node);

// Whether two prints of PARAM's argument in the template on top of the
// stack are in progress; each record searched counts as a step, and a
// search past the step limit answers yes.
bool dm_lookup_in_progress_twice(dm_printer *state, const demangle_node *param);

// Starts the print of PARAM's argument in the template on top of the
// template stack (which the caller has found non-empty) with RECORD, a
// record on the caller's stack; false, with the failure flag set, when
// two prints of the same argument are already in progress.  The
// parameter's `lookup_count` counts its lookups in progress.  A finite
// name may print an argument inside its own print once (a function
// returning a function pointer type T and taking a T prints the T it
// takes inside the T it returns), and an argument may name the same
// parameter of other templates as deep as the name nests them; a third
// print of one argument inside itself is a name that refers to itself,
// which would print for ever.
inline bool dm_begin_lookup(dm_printer *state, dm_lookup *record, demangle_node *param) {
  // Only a parameter with two lookups in progress needs the search.
  if (param->lookup_count >= 2 && dm_lookup_in_progress_twice(state, param)) {
    dm_fail(state);
    return false;
  }
  record->next = state->lookups;
  record->param = param;
  record->tmpl = state->templates->tmpl;
  state->lookups = record;
  ++param->lookup_count;
  return true;
}
inline void dm_end_lookup(dm_printer *state, dm_lookup *record) {
  --record->param->lookup_count;
  state->lookups = record->next;
}

// A lambda's template parameter declaration DECL: the kind of parameter
// ("typename", the type of a value, "template<...> typename"), "..." for
// a pack, then, when INDEX is not negative, the name of the lambda's
// parameter INDEX (see `dm_print_lambda_param`).  A value's declarator
// may place the "..." and the name inside its type ('int (*...$N1) [3]',
// 'void (*...)(int)' when nameless).
void dm_print_param_decl(dm_printer *state, int options, demangle_node *decl, int index);
// The name of the template parameter INDEX of the lambda being printed:
// "$T", "$N" or "$TT" (a type, a value or a template) and INDEX + 1 for a
// declared parameter, "auto:" and its number among the others for a
// parameter the compiler invented for an 'auto' parameter type.
void dm_print_lambda_param(dm_printer *state, int index);

// Template-argument machinery.
demangle_node *demangle_lookup_template_arg(dm_printer *state, const demangle_node *param);
demangle_node *dm_index_pack(demangle_node *pack, int index);
int dm_pack_length(const demangle_node *pack);
demangle_node *demangle_find_pack(dm_printer *state, demangle_node *pattern);
int demangle_count_sizeof_args(dm_printer *state, demangle_node *args);

#endif
