// The demangler's entry points: classify the text (a mangled name, a
// "_GLOBAL_" constructor or destructor name, or a bare type), parse it
// into a node array sized from its length, and print the tree.
//
// Names up to the ordinary length limit keep their node array and
// substitution table on the stack; longer names (allowed only when the
// caller lifts the limits) take them from the C library's allocator, so
// that a long name cannot overflow the stack.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "demangle/demangle-parse.h"

// Names longer than this are refused unless the limits are lifted.
static const size_t MAX_NAME_LENGTH = 1024;

enum name_class { NOT_MANGLED, MANGLED, GLOBAL_CTORS, GLOBAL_DTORS, BARE_TYPE };

static name_class classify(const char *mangled, int options) {
  if (mangled[0] == '_' && mangled[1] == 'Z') return MANGLED;
  if (strncmp(mangled, "_GLOBAL_", 8) == 0 &&
      (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$') &&
      (mangled[9] == 'I' || mangled[9] == 'D') && mangled[10] == '_')
    return mangled[9] == 'I' ? GLOBAL_CTORS : GLOBAL_DTORS;
  return (options & DEMANGLE_ACCEPT_TYPES) ? BARE_TYPE : NOT_MANGLED;
}

// The working arrays of one parse: on the stack for ordinary names.
struct parse_arrays {
  demangle_node stack_nodes[2 * MAX_NAME_LENGTH];
  demangle_node *stack_subs[MAX_NAME_LENGTH];
  demangle_node *heap_nodes;
  demangle_node **heap_subs;
};

static bool reserve_arrays(parse_arrays *arrays, size_t length, demangle_parser *state) {
  arrays->heap_nodes = nullptr;
  arrays->heap_subs = nullptr;
  if (length <= MAX_NAME_LENGTH) {
    state->nodes = arrays->stack_nodes;
    state->subs = arrays->stack_subs;
  } else {
    if (length > static_cast<size_t>(INT32_MAX) / 2) return false;
    arrays->heap_nodes = static_cast<demangle_node *>(malloc(2 * length * sizeof(demangle_node)));
    arrays->heap_subs = static_cast<demangle_node **>(malloc(length * sizeof(demangle_node *)));
    if (!arrays->heap_nodes || !arrays->heap_subs) {
      free(arrays->heap_nodes);
      free(arrays->heap_subs);
      return false;
    }
    state->nodes = arrays->heap_nodes;
    state->subs = arrays->heap_subs;
  }
  state->node_capacity = static_cast<int>(2 * length);
  state->sub_capacity = static_cast<int>(length);
  return true;
}

static void release_arrays(parse_arrays *arrays) {
  free(arrays->heap_nodes);
  free(arrays->heap_subs);
}

static void reset_parser(demangle_parser *state, const char *mangled, int options, size_t length,
                         int unresolved_state) {
  demangle_node *nodes = state->nodes;
  demangle_node **subs = state->subs;
  int node_capacity = state->node_capacity;
  int sub_capacity = state->sub_capacity;
  demangle_init_parser(mangled, options, length, state);
  state->nodes = nodes;
  state->subs = subs;
  state->node_capacity = node_capacity;
  state->sub_capacity = sub_capacity;
  state->unresolved_state = unresolved_state;
}

// A global constructor or destructor name: "_GLOBAL__I_" and an encoding
// or any text, which is the whole rest.
static demangle_node *parse_global_name(demangle_parser *state, int kind) {
  dp_advance(state, 11);
  demangle_node *keyed;
  if (dp_peek(state) == '_' && dp_peek_next(state) == 'Z') {
    dp_advance(state, 2);
    keyed = dp_parse_encoding(state, false);
  } else {
    keyed = dp_make_name(state, state->pos, static_cast<int>(state->end - state->pos));
  }
  state->pos = state->end;
  return demangle_make_node(state, kind, keyed, nullptr);
}

static demangle_node *parse_whole(demangle_parser *state, name_class type) {
  demangle_node *root;
  switch (type) {
    case MANGLED:
      root = demangle_parse_mangled_name(state, true);
      break;
    case GLOBAL_CTORS:
      root = parse_global_name(state, DN_GLOBAL_CTORS);
      break;
    case GLOBAL_DTORS:
      root = parse_global_name(state, DN_GLOBAL_DTORS);
      break;
    default:
      root = demangle_parse_type(state);
      break;
  }
  if ((state->options & DEMANGLE_WITH_PARAMS) && !dp_at_end(state)) return nullptr;
  return root;
}

// Parses MANGLED into STATE's arrays; the root, or null.
static demangle_node *parse_name(const char *mangled, int options, size_t length,
                                 name_class type, demangle_parser *state) {
  reset_parser(state, mangled, options, length, 1);
  demangle_node *root = parse_whole(state, type);
  if (!root && state->unresolved_state == -1) {
    // A prefix read after "sr" led nowhere: read every scope as a type.
    reset_parser(state, mangled, options, length, 0);
    root = parse_whole(state, type);
  }
  return root;
}

int demangle_with_callback(const char *mangled, int options, demangle_callback callback,
                           void *opaque) {
  if (!mangled || !callback) return 0;
  name_class type = classify(mangled, options);
  if (type == NOT_MANGLED) return 0;
  size_t length = strlen(mangled);
  if (!(options & DEMANGLE_NO_LIMITS) && length > MAX_NAME_LENGTH) return 0;

  parse_arrays local;
  parse_arrays *arrays = &local;
  demangle_parser state;
  if (!reserve_arrays(arrays, length, &state)) return 0;
  demangle_node *root = parse_name(mangled, options, length, type, &state);
  int result = root ? demangle_print_tree(options, root, callback, opaque) : 0;
  release_arrays(arrays);
  return result;
}

int demangle_symbol_with_callback(const char *mangled, int options,
                                  demangle_callback callback, void *opaque) {
  return demangle_with_callback(mangled, options, callback, opaque);
}

char *demangle_symbol(const char *mangled, int options) {
  if (!mangled) return nullptr;
  name_class type = classify(mangled, options);
  if (type == NOT_MANGLED) return nullptr;
  size_t length = strlen(mangled);
  if (!(options & DEMANGLE_NO_LIMITS) && length > MAX_NAME_LENGTH) return nullptr;
  parse_arrays arrays;
  demangle_parser state;
  if (!reserve_arrays(&arrays, length, &state)) return nullptr;
  demangle_node *root = parse_name(mangled, options, length, type, &state);
  char *text = root ? demangle_print_to_text(options, root) : nullptr;
  release_arrays(&arrays);
  return text;
}

static const int JAVA_OPTIONS = DEMANGLE_WITH_PARAMS | DEMANGLE_JAVA_STYLE | DEMANGLE_RETURN_LAST;

char *demangle_java_symbol(const char *mangled) {
  return demangle_symbol(mangled, JAVA_OPTIONS);
}

int demangle_java_with_callback(const char *mangled, demangle_callback callback, void *opaque) {
  return demangle_with_callback(mangled, JAVA_OPTIONS, callback, opaque);
}

// The constructor (CTOR) or destructor kind of the entity MANGLED names.
static int xtor_kind(const char *mangled, int want) {
  if (!mangled) return 0;
  size_t length = strlen(mangled);
  parse_arrays local;
  demangle_parser state;
  if (!reserve_arrays(&local, length, &state)) return 0;
  reset_parser(&state, mangled, 0x4000, length, 1);
  const demangle_node *node = demangle_parse_mangled_name(&state, true);
  int kind = 0;
  while (node) {
    if (node->kind == DN_TYPED_NAME || node->kind == DN_TEMPLATE) {
      node = dn_left(node);
    } else if (node->kind == DN_QUAL_NAME || node->kind == DN_LOCAL_NAME) {
      node = dn_right(node);
    } else {
      if (node->kind == want) kind = node->u.xtor.kind;
      break;
    }
  }
  release_arrays(&local);
  return kind;
}

int demangle_ctor_kind(const char *mangled) { return xtor_kind(mangled, DN_CTOR); }

int demangle_dtor_kind(const char *mangled) { return xtor_kind(mangled, DN_DTOR); }
