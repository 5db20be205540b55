// The printer's state and the functions its modules share.
#ifndef VORN_DEMANGLE_DEMANGLE_PRINT_H
#define VORN_DEMANGLE_DEMANGLE_PRINT_H

#include <cstddef>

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

// A pending modifier: printed where its declarator belongs.
struct dm_pending {
  dm_pending *next;
  demangle_node *node;
  bool printed;
  dm_template_frame *templates;
};

// The chain of nodes being printed.
struct dm_component {
  const demangle_node *node;
  const dm_component *parent;
};

// The template stack recorded for a template parameter the first time it
// was met under a reference.
struct dm_saved_scope {
  const demangle_node *param;
  dm_template_frame *templates;
};

struct dm_printer {
  char buffer[256];
  size_t length;
  char last_char;
  demangle_callback callback;
  void *opaque;
  dm_template_frame *templates;
  dm_pending *modifiers;
  bool failed;
  int depth;
  int lambda_params;
  int pack_index;
  unsigned long flushes;
  const dm_component *components;
  dm_saved_scope *scopes;
  int scope_count;
  int scope_capacity;
  dm_template_frame *copies;
  int copy_count;
  int copy_capacity;
  const demangle_node *current_template;
  long steps;
  long written;
};

// Output primitives.
void demangle_append_char(dm_printer *state, char c);
void demangle_append_text(dm_printer *state, const char *text, size_t length);
void demangle_append_string(dm_printer *state, const char *text);
void demangle_append_number(dm_printer *state, int number);
// NUMBER + 1, for the 1-based numbering of lambdas, unnamed types and
// scopes (computed without overflow).
void demangle_append_ordinal(dm_printer *state, int number);
void demangle_append_java_text(dm_printer *state, const char *text, size_t length);
void demangle_flush(dm_printer *state);
inline void dm_fail(dm_printer *state) { state->failed = true; }
inline bool dm_java(int options) { return (options & DEMANGLE_JAVA_STYLE) != 0; }
// The scope separator: "::", or '.' in Java style.
void dm_append_scope(dm_printer *state, int options);

// Prints "{default arg#N}::" when ENTITY is a default-argument scope and
// returns the entity inside it; returns ENTITY itself otherwise.
demangle_node *dm_print_default_arg_scope(dm_printer *state, demangle_node *entity);

void demangle_print_node(dm_printer *state, int options, demangle_node *node);
void demangle_print_modifier(dm_printer *state, int options, demangle_node *node);
void demangle_print_modifier_list(dm_printer *state, int options, dm_pending *list,
                                  bool suffix);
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
// The kinds printed by the expression module.
void dm_print_expression(dm_printer *state, int options, demangle_node *node);
void dm_print_pack_expansion(dm_printer *state, int options, demangle_node *node);

// Template-argument machinery.
demangle_node *demangle_lookup_template_arg(dm_printer *state, const demangle_node *param);
demangle_node *dm_index_pack(demangle_node *pack, int index);
int dm_pack_length(const demangle_node *pack);
demangle_node *demangle_find_pack(dm_printer *state, demangle_node *pattern);
int demangle_count_sizeof_args(dm_printer *state, demangle_node *args);
bool demangle_save_scope(dm_printer *state, const demangle_node *param);

#endif
