// The demangler's printer: declarators and template arguments.
//
// C++ declarators read inside out ('int (*f)(char)'), so a pointer,
// reference, qualifier, array or function type is not printed where the
// walk meets it: it is pushed on the pending-modifier list, its operand is
// printed, and it is printed afterwards unless something deeper (a
// function or array type, which decides where parentheses go) printed the
// pending list at its declarator position.  Template parameters print the
// argument they denote in the template on top of the template stack; a
// reference to a template parameter collapses with a reference argument.
#include "demangle/demangle-print.h"
#include "support/char-class.h"

static demangle_node *strip_this_qualifiers(demangle_node *node) {
  while (node && demangle_is_this_qualifier(node->kind)) node = dn_left(node);
  return node;
}

// A name, or a pack's "...", that follows a word at its declarator
// position (the qualifier of a pointer: 'int (* const $N1) [3]') is set
// apart from it; after '(', '*', '&' or "..." it follows directly.
static void separate_from_word(dm_printer *state) {
  char last = dm_last_char(state);
  if (char_is_idnum(last) || last == ')' || last == '>') demangle_append_char(state, ' ');
}

// A modifier's text where its declarator belongs; a typed name's name and
// any other node print as themselves.
void demangle_print_modifier(dm_printer *state, int options, demangle_node *node) {
  switch (node->kind) {
    case DN_RESTRICT:
    case DN_RESTRICT_THIS:
      demangle_append_string(state, " restrict");
      return;
    case DN_VOLATILE:
    case DN_VOLATILE_THIS:
      demangle_append_string(state, " volatile");
      return;
    case DN_CONST:
    case DN_CONST_THIS:
      demangle_append_string(state, " const");
      return;
    case DN_TRANSACTION_SAFE:
      demangle_append_string(state, " transaction_safe");
      return;
    case DN_NOEXCEPT:
    case DN_THROW_SPEC:
      demangle_append_string(state, node->kind == DN_NOEXCEPT ? " noexcept" : " throw");
      if (dn_right(node)) {
        demangle_append_char(state, '(');
        demangle_print_node(state, options, dn_right(node));
        demangle_append_char(state, ')');
      }
      return;
    case DN_VENDOR_QUAL:
      demangle_append_char(state, ' ');
      demangle_print_node(state, options, dn_right(node));
      return;
    case DN_POINTER:
      if (!dm_java(options)) demangle_append_char(state, '*');
      return;
    case DN_REFERENCE_THIS:
      demangle_append_string(state, " &");
      return;
    case DN_RVALUE_REFERENCE_THIS:
      demangle_append_string(state, " &&");
      return;
    case DN_REFERENCE:
      demangle_append_char(state, '&');
      return;
    case DN_RVALUE_REFERENCE:
      demangle_append_string(state, "&&");
      return;
    case DN_COMPLEX:
      demangle_append_string(state, " _Complex");
      return;
    case DN_IMAGINARY:
      demangle_append_string(state, " _Imaginary");
      return;
    case DN_PTRMEM_TYPE:
      if (dm_last_char(state) != '(') demangle_append_char(state, ' ');
      demangle_print_node(state, options, dn_left(node));
      demangle_append_string(state, "::*");
      return;
    case DN_TYPED_NAME:
      demangle_print_node(state, options, dn_left(node));
      return;
    case DN_PARAM_PACK_DECL:
      // The "..." of a declared pack, before its name.
      separate_from_word(state);
      demangle_append_string(state, "...");
      return;
    case DN_TEMPLATE_PARAM:
      // A declared parameter's name.
      separate_from_word(state);
      demangle_print_node(state, options, node);
      return;
    case DN_VECTOR_TYPE:
      demangle_append_string(state, " __vector(");
      demangle_print_node(state, options, dn_left(node));
      demangle_append_char(state, ')');
      return;
    default:
      demangle_print_node(state, options, node);
      return;
  }
}

// A local name at its declarator position: the function without pending
// modifiers, the scope, then the entity without its this-qualifiers.
static void print_local_name_modifier(dm_printer *state, int options, demangle_node *node) {
  dm_pending *saved = state->modifiers;
  state->modifiers = nullptr;
  demangle_print_node(state, options, dn_left(node));
  state->modifiers = saved;
  dm_append_scope(state, options);
  demangle_node *entity = dn_right(node);
  entity = dm_print_default_arg_scope(state, entity);
  demangle_print_node(state, options, strip_this_qualifiers(entity));
}

// The pending entries of LIST from the top, each marked printed as it
// prints: a modifier prints its text and the walk goes on; a function or
// array type prints the entries below it itself, at its own declarator
// position, and ends the walk, as a local name does.  The prefix walk
// (SUFFIX false) leaves this-qualifiers to the suffix walk after the
// parameters.  Inline in its callers, which are on every function's path.
__attribute__((always_inline)) static inline void print_modifier_list(dm_printer *state,
                                                                      int options,
                                                                      dm_pending *list,
                                                                      bool suffix) {
  for (dm_pending *entry = list; entry && !state->failed; entry = entry->next) {
    ++state->steps;
    if (entry->printed || (!suffix && demangle_is_this_qualifier(entry->node->kind))) continue;
    entry->printed = true;
    dm_template_frame *saved = state->templates;
    state->templates = entry->templates;
    demangle_node *node = entry->node;
    bool ends_walk = true;
    if (node->kind == DN_FUNCTION_TYPE) {
      demangle_print_function_type(state, options, node, entry->next);
    } else if (node->kind == DN_ARRAY_TYPE) {
      demangle_print_array_type(state, options, node, entry->next);
    } else if (node->kind == DN_LOCAL_NAME) {
      print_local_name_modifier(state, options, node);
    } else {
      demangle_print_modifier(state, options, node);
      ends_walk = false;
    }
    state->templates = saved;
    if (ends_walk) return;
  }
}

// The parameter part of a function type, with the pending entries MODS
// (the declarator) in parentheses when a pointer, reference or qualifier
// applies to the function.
void demangle_print_function_type(dm_printer *state, int options, demangle_node *node,
                                  dm_pending *mods) {
  bool need_paren = false;
  bool need_space = false;
  for (dm_pending *entry = mods; entry; entry = entry->next) {
    ++state->steps;
    if (entry->printed) break;
    int kind = entry->node->kind;
    if (kind == DN_POINTER || kind == DN_REFERENCE || kind == DN_RVALUE_REFERENCE) {
      need_paren = true;
      break;
    }
    if (demangle_is_type_qualifier(kind) || kind == DN_VENDOR_QUAL || kind == DN_COMPLEX ||
        kind == DN_IMAGINARY || kind == DN_PTRMEM_TYPE) {
      need_paren = true;
      need_space = true;
      break;
    }
  }
  if (need_paren) {
    if (!need_space && dm_last_char(state) != '(' && dm_last_char(state) != '*') need_space = true;
    if (need_space && dm_last_char(state) != ' ') demangle_append_char(state, ' ');
    demangle_append_char(state, '(');
  }
  dm_pending *saved = state->modifiers;
  state->modifiers = nullptr;
  print_modifier_list(state, options, mods, false);
  if (need_paren) demangle_append_char(state, ')');
  demangle_node *saved_params = state->function_params;
  state->function_params = dn_right(node);
  demangle_append_char(state, '(');
  if (dn_right(node)) dm_print_list_node(state, options, dn_right(node));
  demangle_append_char(state, ')');
  print_modifier_list(state, options, mods, true);
  state->function_params = saved_params;
  state->modifiers = saved;
}

// The return type of the function type NODE, whose parameters are the
// ones its expressions name.
static void print_return_type(dm_printer *state, int options, demangle_node *node) {
  demangle_node *saved_params = state->function_params;
  state->function_params = dn_right(node);
  demangle_print_node(state, options, dn_left(node));
  state->function_params = saved_params;
}

// A function type with its return type: first (pushing the function so
// that a declarator inside the return type can place it) or, with
// DEMANGLE_RETURN_LAST in OPTIONS, last.  INNER is the options for what
// the function type contains.
__attribute__((noinline)) static void print_function_with_return(dm_printer *state, int options,
                                                                 int inner, demangle_node *node) {
  if (options & DEMANGLE_RETURN_LAST) {
    demangle_print_function_type(state, inner, node, state->modifiers);
    print_return_type(state, inner, node);
    return;
  }
  dm_pending entry = {state->modifiers, node, false, state->templates};
  state->modifiers = &entry;
  print_return_type(state, inner, node);
  state->modifiers = entry.next;
  if (entry.printed) return;
  demangle_append_char(state, ' ');
  demangle_print_function_type(state, inner, node, state->modifiers);
}

// A function type met in the walk: its return type where the options put
// it (see above), or none when they drop it or the type has none.
void dm_print_function(dm_printer *state, int options, demangle_node *node) {
  int inner = options & ~(DEMANGLE_RETURN_LAST | DEMANGLE_OMIT_RETURN);
  bool dropped = (options & DEMANGLE_OMIT_RETURN) && !(options & DEMANGLE_RETURN_LAST);
  if (dn_left(node) && !dropped)
    return print_function_with_return(state, options, inner, node);
  demangle_print_function_type(state, inner, node, state->modifiers);
}

// The dimension part of an array type, after the declarator MODS.
void demangle_print_array_type(dm_printer *state, int options, demangle_node *node,
                               dm_pending *mods) {
  bool need_space = true;
  if (mods) {
    bool need_paren = false;
    for (dm_pending *entry = mods; entry; entry = entry->next) {
      ++state->steps;
      if (entry->printed) continue;
      if (entry->node->kind == DN_ARRAY_TYPE)
        need_space = false;
      else
        need_paren = true;
      break;
    }
    if (need_paren) demangle_append_string(state, " (");
    print_modifier_list(state, options, mods, false);
    if (need_paren) demangle_append_char(state, ')');
  }
  if (need_space) demangle_append_char(state, ' ');
  demangle_append_char(state, '[');
  if (dn_left(node)) demangle_print_node(state, options, dn_left(node));
  demangle_append_char(state, ']');
}

// An array type met in the walk.  Qualifiers pending on the array apply to
// its elements, so they are copied below it (at most three).
void dm_print_array(dm_printer *state, int options, demangle_node *node) {
  dm_pending entries[4];
  dm_pending *saved = state->modifiers;
  entries[0] = {saved, node, false, state->templates};
  state->modifiers = &entries[0];
  int count = 1;
  for (dm_pending *entry = saved; entry; entry = entry->next) {
    ++state->steps;
    if (entry->printed) continue;
    if (!demangle_is_type_qualifier(entry->node->kind)) break;
    if (count >= 4) {
      state->modifiers = saved;
      dm_fail(state);
      return;
    }
    entries[count] = *entry;
    entries[count].next = state->modifiers;
    state->modifiers = &entries[count];
    entry->printed = true;
    ++count;
  }
  demangle_print_node(state, options, dn_right(node));
  state->modifiers = saved;
  if (entries[0].printed) return;
  while (count > 1) {
    --count;
    demangle_print_modifier(state, options, entries[count].node);
  }
  demangle_print_array_type(state, options, node, state->modifiers);
}

// A typed name: the name and its this-qualifiers become pending entries
// (the name on top) so that the function type prints them at the
// declarator position; a template name puts its arguments in scope for
// the type.
void dm_print_typed_name(dm_printer *state, int options, demangle_node *node) {
  dm_pending entries[4];
  dm_pending *saved = state->modifiers;
  int count = 0;
  demangle_node *name = dn_left(node);
  for (;;) {
    if (!name || count >= 4) {
      state->modifiers = saved;
      dm_fail(state);
      return;
    }
    entries[count] = {state->modifiers, name, false, state->templates};
    state->modifiers = &entries[count];
    ++count;
    if (!demangle_is_this_qualifier(name->kind)) break;
    name = dn_left(name);
  }
  if (name->kind == DN_LOCAL_NAME) {
    // The this-qualifiers of a local class's member apply here too.
    demangle_node *entity = dn_right(name);
    if (entity && entity->kind == DN_DEFAULT_ARG) entity = entity->u.default_arg.name;
    while (entity && demangle_is_this_qualifier(entity->kind)) {
      if (count >= 4) {
        state->modifiers = saved;
        dm_fail(state);
        return;
      }
      entries[count] = entries[count - 1];
      entries[count].next = &entries[count - 1];
      state->modifiers = &entries[count];
      entries[count - 1].node = entity;
      entries[count - 1].printed = false;
      entries[count - 1].templates = state->templates;
      ++count;
      entity = dn_left(entity);
    }
    // A local function template's arguments are those of its entity.
    name = entity;
  }
  bool is_template = name && name->kind == DN_TEMPLATE;
  dm_template_frame frame = {state->templates, name};
  if (is_template) state->templates = &frame;
  demangle_print_node(state, options, dn_right(node));
  if (is_template) state->templates = frame.next;
  while (count > 0) {
    --count;
    if (!entries[count].printed) {
      demangle_append_char(state, ' ');
      demangle_print_modifier(state, options, entries[count].node);
    }
  }
  state->modifiers = saved;
}

// A modifier met in the walk.  A reference to a template parameter first
// resolves the argument, collapsing with a reference argument ('&' with
// anything gives '&', '&&' with '&&' gives '&&').  The argument is the one
// in the template on top of the stack where the reference is printed,
// also when a substitution repeats the reference inside another
// template: the mangling names template parameters by position, so a
// repeated 'T0_&&' means the T0_ of the template in force where it
// recurs.
void dm_print_modifier_node(dm_printer *state, int options, demangle_node *node) {
  demangle_kind kind = node->kind;
  demangle_node *inner = kind == DN_PTRMEM_TYPE || kind == DN_VECTOR_TYPE ? dn_right(node)
                                                                         : dn_left(node);
  if (demangle_is_type_qualifier(kind)) {
    for (dm_pending *entry = state->modifiers; entry; entry = entry->next) {
      ++state->steps;
      if (entry->printed) continue;
      if (!demangle_is_type_qualifier(entry->node->kind)) break;
      if (entry->node->kind == kind) {
        demangle_print_node(state, options, inner);
        return;
      }
    }
  }
  // The parameter whose argument, a reference, this reference collapses
  // with: what is printed below then comes from that argument.
  demangle_node *param = nullptr;
  if ((kind == DN_REFERENCE || kind == DN_RVALUE_REFERENCE) && inner) {
    demangle_node *sub = inner;
    if (!state->lambda && sub->kind == DN_TEMPLATE_PARAM) {
      demangle_node *arg = demangle_lookup_template_arg(state, sub);
      if (arg && arg->kind == DN_TEMPLATE_ARGLIST) arg = dm_index_pack(arg, state->pack_index);
      if (!arg) {
        dm_fail(state);
        return;
      }
      param = sub;
      sub = arg;
    }
    if (sub->kind == DN_REFERENCE || sub->kind == kind) {
      node = sub;
      inner = dn_left(sub);
    } else if (sub->kind == DN_RVALUE_REFERENCE) {
      inner = dn_left(sub);
    } else {
      param = nullptr;
    }
  }
  dm_lookup lookup;
  if (param && !dm_begin_lookup(state, &lookup, param)) return;
  dm_pending entry = {state->modifiers, node, false, state->templates};
  state->modifiers = &entry;
  demangle_print_node(state, options, inner);
  if (!entry.printed) demangle_print_modifier(state, options, node);
  state->modifiers = entry.next;
  if (param) dm_end_lookup(state, &lookup);
}

demangle_node *demangle_lookup_template_arg(dm_printer *state, const demangle_node *param) {
  if (!state->templates) {
    dm_fail(state);
    return nullptr;
  }
  demangle_node *arg =
      dn_list_element(dn_right(state->templates->tmpl), DN_TEMPLATE_ARGLIST, param->u.number);
  if (!arg) dm_fail(state);
  return arg;
}

demangle_node *dm_index_pack(demangle_node *pack, int index) {
  return index < 0 ? pack : dn_list_element(pack, DN_TEMPLATE_ARGLIST, index);
}

int dm_pack_length(const demangle_node *pack) {
  int count = 0;
  for (const demangle_node *a = pack; a && a->kind == DN_TEMPLATE_ARGLIST && dn_left(a);
       a = dn_right(a))
    ++count;
  return count;
}

void dm_print_template_param(dm_printer *state, int options, demangle_node *node) {
  if (state->lambda) {
    dm_print_lambda_param(state, node->u.number);
    return;
  }
  demangle_node *arg = demangle_lookup_template_arg(state, node);
  if (!arg) return;
  if (arg->kind == DN_TEMPLATE_ARGLIST && state->pack_index >= 0) {
    arg = dm_index_pack(arg, state->pack_index);
    if (!arg) {
      dm_fail(state);
      return;
    }
  }
  dm_lookup lookup;
  if (!dm_begin_lookup(state, &lookup, node)) return;
  // The argument belongs to the enclosing template's scope.
  dm_template_frame *frame = state->templates;
  state->templates = frame->next;
  demangle_print_node(state, options, arg);
  state->templates = frame;
  dm_end_lookup(state, &lookup);
}

// The declaration a lambda's template parameter declaration declares:
// itself, or the declaration inside a pack.
static const demangle_node *declared_param(const demangle_node *decl) {
  return decl && decl->kind == DN_PARAM_PACK_DECL ? dn_left(decl) : decl;
}

void dm_print_lambda_param(dm_printer *state, int index) {
  int declarations = state->lambda->u.lambda.declarations;
  if (index >= declarations) {
    demangle_append_string(state, "auto:");
    demangle_append_ordinal(state, index - declarations);
    return;
  }
  const demangle_node *decl =
      declared_param(dn_list_element(state->lambda->u.lambda.params, DN_ARGLIST, index));
  if (!decl) {
    dm_fail(state);
    return;
  }
  demangle_append_string(state, decl->kind == DN_NON_TYPE_PARAM_DECL   ? "$N"
                                : decl->kind == DN_TEMPLATE_PARAM_DECL ? "$TT"
                                                                       : "$T");
  demangle_append_ordinal(state, index);
}

// Whether TYPE, under its qualifiers (vendor ones too), is an array type.
static bool is_array_type(demangle_node *type) {
  while (type && (demangle_is_type_qualifier(type->kind) || type->kind == DN_VENDOR_QUAL))
    type = dn_left(type);
  return type && type->kind == DN_ARRAY_TYPE;
}

// A value's declaration: its TYPE, with the pack's "..." (when PACK) and
// the NAME (when not null) pending while the type prints, so that a
// function or array type prints them at its declarator position, inside
// the parentheses of a pointer or reference to it ('int (*...$N1) [3]'),
// as it places a typed name's name.  A type with no such declarator
// leaves them to follow it ('int... $N1').  A type that is a pack
// expansion ('Tn Dp <type>') declares a pack as 'Tp Tn <type>' does.
// The "..." of an unnamed pack of arrays follows the array ('int [3]...'):
// alone at the array's declarator it would stand in parentheses, as a
// function's parameters do.
static void print_value_decl(dm_printer *state, int options, demangle_node *type, bool pack,
                             demangle_node *name) {
  if (type && type->kind == DN_PACK_EXPANSION) {
    pack = true;
    type = dn_left(type);
  }
  bool pack_pending = pack && (name || !is_array_type(type));
  demangle_node pack_mark = {};
  pack_mark.kind = DN_PARAM_PACK_DECL;
  dm_pending *saved = state->modifiers;
  dm_pending name_entry = {saved, name, false, state->templates};
  dm_pending pack_entry = {name ? &name_entry : saved, &pack_mark, false, state->templates};
  if (pack_pending)
    state->modifiers = &pack_entry;
  else if (name)
    state->modifiers = &name_entry;
  demangle_print_node(state, options, type);
  state->modifiers = saved;
  if (pack && !pack_entry.printed) demangle_append_string(state, "...");
  if (name && !name_entry.printed) {
    demangle_append_char(state, ' ');
    demangle_print_node(state, options, name);
  }
}

void dm_print_param_decl(dm_printer *state, int options, demangle_node *decl, int index) {
  bool pack = false;
  while (decl && decl->kind == DN_PARAM_PACK_DECL) {
    pack = true;
    decl = dn_left(decl);
  }
  if (!decl) {
    dm_fail(state);
    return;
  }
  // The name the signature's uses of the parameter print.
  demangle_node name = {};
  name.kind = DN_TEMPLATE_PARAM;
  name.u.number = index;
  switch (decl->kind) {
    case DN_TYPE_PARAM_DECL:
      demangle_append_string(state, "typename");
      break;
    case DN_NON_TYPE_PARAM_DECL:
      print_value_decl(state, options, dn_left(decl), pack, index >= 0 ? &name : nullptr);
      return;
    case DN_TEMPLATE_PARAM_DECL:
      demangle_append_string(state, "template<");
      demangle_print_node(state, options, dn_left(decl));
      demangle_append_string(state, "> typename");
      break;
    default:
      dm_fail(state);
      return;
  }
  if (pack) demangle_append_string(state, "...");
  if (index >= 0) {
    demangle_append_char(state, ' ');
    demangle_print_node(state, options, &name);
  }
}

// A conversion operator's type, with the current template's arguments in
// scope.
void demangle_print_conversion(dm_printer *state, int options, demangle_node *node) {
  dm_template_frame frame = {state->templates, state->current_template};
  bool pushed = state->current_template != nullptr;
  if (pushed) state->templates = &frame;
  demangle_node *type = dn_left(node);
  if (type->kind == DN_TEMPLATE) {
    demangle_print_node(state, options, dn_left(type));
    dm_print_template_args(state, options, dn_right(type));
  } else {
    demangle_print_node(state, options, type);
  }
  if (pushed) state->templates = frame.next;
}
