// #pragma, the _Pragma operator and the library's own pragmas.
//
// Registered pragmas form a list, newest first, whose entries are either
// pragmas or namespaces holding a list of their own.  A #pragma line looks
// its first name up at top level and, for a namespace, its second name in
// the namespace.  A found pragma runs its handler, or is deferred: the line
// becomes a PRAGMA token, its tokens and a PRAGMA_EOL for the client's
// parser.  _Pragma destringizes its operand and runs it as a #pragma line
// over a pushed buffer, then hands the result on as a token context.
#include "libprep/macro.h"
#include "libprep/pragma.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/charset-literal.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/line-clean.h"
#include "libprep/number.h"
#include "libprep/reader.h"
#include "libprep/source-file.h"
#include "libprep/spell.h"
#include "libprep/token-output.h"
#include "support/alloc.h"

namespace {

// Gives the identifier node of a NUL-terminated name. The same spelling leads to the same node for
// as long as the identifier table lives, which is what lets the registry compare names by pointer.
ident_node *intern(preproc_reader *reader, const char *name) {
  return lookup_identifier(reader, reinterpret_cast<const unsigned char *>(name), strlen(name));
}

const char *name_of(const ident_node *node) { return reinterpret_cast<const char *>(node->text); }

// Compares node pointers, not spellings, so a name in the chain must come from the table the
// reader uses now. reenter_pragma_names restores this after the table has been replaced. An empty
// chain gives null.
pragma_entry *find_pragma(pragma_entry *chain, const ident_node *name) {
  for (; chain; chain = chain->next)
    if (chain->name == name) return chain;
  return nullptr;
}

pragma_entry *new_entry(preproc_reader *reader, pragma_entry **chain, const ident_node *name) {
  pragma_entry *entry = static_cast<pragma_entry *>(_cpp_pool_alloc(reader, sizeof(pragma_entry)));
  memset(entry, 0, sizeof *entry);
  entry->name = name;
  entry->next = *chain;
  *chain = entry;
  return entry;
}

}  // namespace

// Finds or makes the namespace, then adds the name to its list, or to the top-level list when
// space is null. A null result means the error has been reported and the registry is unchanged: a
// namespace made here starts empty, so the duplicate test below cannot fail for it. Namespaces are
// made at top level alone, which keeps lookups to two levels.
pragma_entry *pragma_registry_insert(preproc_reader *reader, const char *space,
                                     const char *name, bool allow_name_expansion) {
  pragma_entry **chain = &reader->pragmas;
  if (space) {
    const ident_node *node = intern(reader, space);
    pragma_entry *entry = find_pragma(*chain, node);
    if (!entry) {
      entry = new_entry(reader, chain, node);
      entry->is_namespace = 1;
      entry->allow_expansion = allow_name_expansion;
    } else if (!entry->is_namespace) {
      preproc_error_here(reader, DL_ICE,
                         "registering \"%s\" as both a pragma and a pragma namespace", space);
      return nullptr;
    } else if (entry->allow_expansion != allow_name_expansion) {
      preproc_error_here(reader, DL_ICE,
                         "registering pragmas in namespace \"%s\" with mismatched name expansion",
                         space);
      return nullptr;
    }
    chain = &entry->u.space;
  } else if (allow_name_expansion) {
    preproc_error_here(reader, DL_ICE,
                       "registering pragma \"%s\" with name expansion and no namespace", name);
    return nullptr;
  }
  const ident_node *node = intern(reader, name);
  if (pragma_entry *entry = find_pragma(*chain, node)) {
    if (entry->is_namespace)
      preproc_error_here(reader, DL_ICE,
                         "registering \"%s\" as both a pragma and a pragma namespace", name);
    else if (space)
      preproc_error_here(reader, DL_ICE, "#pragma %s %s is already registered", space, name);
    else
      preproc_error_here(reader, DL_ICE, "#pragma %s is already registered", name);
    return nullptr;
  }
  return new_entry(reader, chain, node);
}

void add_pragma_handler(preproc_reader *reader, const char *space, const char *name,
                        pragma_handler handler, bool allow_expansion) {
  if (!handler) {
    preproc_error_here(reader, DL_ICE, "registering pragma with NULL handler");
    return;
  }
  pragma_entry *entry = pragma_registry_insert(reader, space, name, false);
  if (!entry) return;
  entry->allow_expansion = allow_expansion;
  entry->u.handler = handler;
}

void add_deferred_pragma(preproc_reader *reader, const char *space, const char *name,
                         uint32_t ident, bool allow_expansion, bool allow_name_expansion) {
  pragma_entry *entry = pragma_registry_insert(reader, space, name, allow_name_expansion);
  if (!entry) return;
  entry->deferred = 1;
  entry->allow_expansion = allow_expansion;
  entry->u.ident = ident;
}

namespace {

void register_internal(preproc_reader *reader, const char *space, const char *name,
                       pragma_handler handler) {
  pragma_entry *entry = pragma_registry_insert(reader, space, name, false);
  if (!entry) return;
  entry->internal = 1;
  entry->u.handler = handler;
}

bool in_main_file(const preproc_reader *reader) {
  return reader->opts.main_file_search == 0 && reader->buffer && !reader->buffer->prev;
}

void do_pragma_once(preproc_reader *reader) {
  if (in_main_file(reader)) preproc_warning_here(reader, PW_NONE, "#pragma once in main file");
  check_directive_end(reader, PW_NONE);
  if (reader->buffer && reader->buffer->file) mark_once_only(reader, reader->buffer->file);
}

// The characters of a string token's spelling between its quotes, with
// the backslash before a backslash or a double quote dropped.
size_t destringize(const preproc_token *string, char *out) {
  const char *text = reinterpret_cast<const char *>(string->value.str.text);
  size_t length = string->value.str.length;
  size_t start = text[0] == 'L' ? 2 : 1;
  // u8, u and U prefixed strings start after their quote too.
  if (text[0] == 'u' && text[1] == '8') start = 3;
  else if (text[0] == 'u' || text[0] == 'U') start = 2;
  size_t n = 0;
  for (size_t i = start; i + 1 < length; ++i) {
    if (text[i] == '\\' && i + 2 < length && (text[i + 1] == '\\' || text[i + 1] == '"')) ++i;
    out[n++] = text[i];
  }
  out[n] = 0;
  return n;
}

// "( string-literal )" of push_macro and pop_macro: the name in heap
// memory, or null after MESSAGE.
char *read_pragma_macro_name(preproc_reader *reader, const char *message) {
  const preproc_token *token = directive_token(reader, false);
  if (token->kind == TK_OPEN_PAREN) {
    const preproc_token *string = directive_token(reader, false);
    if (string->kind == TK_STRING || string->kind == TK_WSTRING) {
      token = directive_token(reader, false);
      if (token->kind == TK_CLOSE_PAREN) {
        char *name = static_cast<char *>(checked_malloc(string->value.str.length + 1));
        destringize(string, name);
        return name;
      }
    } else {
      token = string;
    }
  }
  preproc_error_at_line(reader, DL_ERROR, token->location, 0, "%s", message);
  skip_directive_rest(reader);
  return nullptr;
}

// Saves the present state of the name at the head of one list shared by all names. The name need
// not be a macro: its absence is saved too, so that the matching pop can bring it back. The entry
// takes over the heap copy of the name.
void do_pragma_push_macro(preproc_reader *reader) {
  char *name = read_pragma_macro_name(reader, "invalid #pragma push_macro directive");
  if (!name) return;
  check_directive_end(reader, PW_NONE);
  ident_node *node = intern(reader, name);
  pushed_macro *entry = static_cast<pushed_macro *>(checked_calloc(1, sizeof(pushed_macro)));
  entry->name = name;
  if (ident_kind_of(node) == IDENT_BUILTIN) {
    entry->flags = PUSHED_BUILTIN;
  } else if (ident_kind_of(node) == IDENT_MACRO) {
    if (const unsigned char *text = cpp_macro_text(reader, node)) {
      size_t length = strlen(reinterpret_cast<const char *>(text));
      // Two extra bytes hold the newline that ends the text for the lexer and the NUL that strlen
      // relies on later. The text "FOO 1" takes 5 + 2 = 7 bytes.
      entry->definition = static_cast<unsigned char *>(checked_malloc(length + 2));
      memcpy(entry->definition, text, length);
      entry->definition[length] = '\n';
      entry->definition[length + 1] = 0;
    }
    bool system_header = false, used = false;
    // The line and flags are kept apart from the text because defining the macro again from text
    // would record new ones.
    macro_record_state(reader, node, &entry->line, &system_header, &used);
    if (system_header) entry->flags |= PUSHED_SYSTEM_HEADER;
    if (used) entry->flags |= PUSHED_USED;
  } else {
    // The definition stays null, and a pop then removes a current macro without defining anything
    // in its place.
    entry->flags = PUSHED_UNDEFINED;
  }
  entry->next = reader->pushed_macros;
  reader->pushed_macros = entry;
}

// Runs the saved definition of ENTRY as a #define of NODE.
void restore_definition(preproc_reader *reader, ident_node *node, const pushed_macro *entry) {
  size_t name_length = strlen(entry->name);
  const unsigned char *text = entry->definition + name_length;
  size_t length = strlen(reinterpret_cast<const char *>(text));
  // The newline ends the text; the lexer reads up to it.
  input_buffer *buffer = push_input_buffer(reader, text, length ? length - 1 : 0, true);
  // The text is treated as system header text, since it was already accepted once as a definition
  // at its original place.
  buffer->sysp = 1;
  _cpp_prepare_line(reader);
  if (!_cpp_define_macro_from_directive(reader, node))
    VORN_UNREACHABLE_AT("libprep/directives", 2626, "cpp_pop_definition",
                        "the saved text was a valid definition when it was pushed");
  // Must follow the definition, which has just made a fresh record for the macro. This puts back
  // where it was first defined and whether it had been used.
  restore_macro_record_state(reader, node, entry->line,
                             (entry->flags & PUSHED_SYSTEM_HEADER) != 0,
                             (entry->flags & PUSHED_USED) != 0);
  // Reading the definition may already have ended the buffer. Popping without this test could
  // remove the buffer of the file being read.
  if (reader->buffer == buffer) pop_input_buffer(reader);
}

// Takes the newest save of this name, passing over saves of other names, so pushes of different
// macros need not be nested. With two pushes of FOO, the first pop restores the second saved
// state. A name with no save leaves the current macro as it is.
void do_pragma_pop_macro(preproc_reader *reader) {
  char *name = read_pragma_macro_name(reader, "invalid #pragma pop_macro directive");
  if (!name) return;
  check_directive_end(reader, PW_NONE);
  pushed_macro **link = &reader->pushed_macros;
  while (*link && strcmp((*link)->name, name) != 0) link = &(*link)->next;
  pushed_macro *entry = *link;
  free(name);
  if (!entry) return;
  *link = entry->next;

  ident_node *node = intern(reader, entry->name);
  // The present definition is removed as by an #undef, with the client told and the unused check
  // made while the node still holds the macro. Clearing the node first would leave them nothing to
  // look at.
  if (ident_is_macro(node)) {
    if (reader->cb.on_before_define) reader->cb.on_before_define(reader);
    if (reader->cb.on_undef) reader->cb.on_undef(reader, reader->directive_line, node);
    if (reader->opts.unused_macro_warning) _cpp_check_unused_macro(reader, node, nullptr);
    _cpp_clear_node_definition(node);
  }
  if (entry->flags & PUSHED_BUILTIN)
    reenter_builtin_macro(reader, node->text, node->length);
  else if (entry->definition)
    restore_definition(reader, node, entry);
  // The entry was unlinked above and owns both strings, so this is their last use.
  free(entry->definition);
  free(entry->name);
  free(entry);
}

// Poisons names until the end of the line or the first token that is not a name. Names before a
// bad token stay poisoned.
void do_pragma_poison(preproc_reader *reader) {
  // Lets the names be read here without the complaint that a poisoned identifier otherwise gets,
  // so naming one again is harmless. Both ways out of the loop reach the reset at the end.
  reader->state.poisoned_ok = 1;
  for (;;) {
    const preproc_token *token = directive_token(reader, false);
    if (token->kind == TK_EOF) break;
    if (token->kind != TK_NAME) {
      preproc_error_here(reader, DL_ERROR, "invalid #pragma VORN poison directive");
      break;
    }
    ident_node *node = token->value.ident.node;
    if (ident_has_flag(node, IDENT_POISONED)) continue;
    if (ident_is_macro(node)) {
      preproc_warning_here(reader, PW_NONE, "poisoning existing macro \"%s\"", name_of(node));
      _cpp_clear_node_definition(node);
    }
    // The diagnose flag makes the lexer look closer at the identifier, and the poison flag tells
    // it what to report.
    ident_set_flags(node, IDENT_POISONED | IDENT_DIAGNOSE);
  }
  reader->state.poisoned_ok = 0;
}

void do_pragma_system_header(preproc_reader *reader) {
  if (in_main_file(reader)) {
    preproc_warning_here(reader, PW_NONE, "#pragma system_header ignored outside include file");
    return;
  }
  check_directive_end(reader, PW_NONE);
  // The rest of the line is consumed before the level changes, so the change applies from the
  // following line.
  skip_directive_rest(reader);
  set_system_header_level(reader, true, false);
}

// The comparison is negative when the file cannot be found and positive when it is newer than the
// current one. Zero or an up-to-date file is silent, and text after the name is used only in the
// newer case.
void do_pragma_dependency(preproc_reader *reader) {
  bool angle;
  location_t location;
  char *name = parse_include_name(reader, "pragma dependency", &angle, &location, nullptr, false);
  if (!name) return;
  int ordering = file_date_compare(reader, name, angle);
  if (ordering < 0) {
    preproc_warning_here(reader, PW_NONE, "cannot find source file %s", name);
  } else if (ordering > 0) {
    preproc_warning_here(reader, PW_NONE, "current file is older than %s", name);
    const preproc_token *next = directive_token(reader, true);
    if (next->kind != TK_EOF) {
      location_t where = next->location;
      // The token was read just to see whether text follows. It is given back so that the message
      // printed from the rest of the line includes it.
      _cpp_backup_tokens(reader, 1);
      unsigned char *text = cpp_line_to_string(reader, nullptr);
      preproc_warning_at_line(reader, PW_NONE, where, 0, "%s",
                              reinterpret_cast<const char *>(text));
      free(text);
    }
  }
  free(name);
}

void report_pragma_message(preproc_reader *reader, bool error) {
  const preproc_token *token = directive_token(reader, true);
  preproc_string text{0, nullptr};
  if (token->kind == TK_STRING &&
      translate_string_tokens_narrow(reader, token, 1, &text, TK_STRING)) {
    const char *message = reinterpret_cast<const char *>(text.text);
    if (error)
      preproc_error_here(reader, DL_ERROR, "%s", message);
    else
      preproc_warning_here(reader, PW_NONE, "%s", message);
    free(const_cast<unsigned char *>(text.text));
    return;
  }
  preproc_error_here(reader, DL_ERROR, "invalid \"#pragma VORN %s\" directive",
                     error ? "error" : "warning");
}

void do_pragma_warning(preproc_reader *reader) { report_pragma_message(reader, false); }
void do_pragma_error(preproc_reader *reader) { report_pragma_message(reader, true); }

}  // namespace

// Needs the identifier table in place, since registration interns the names. Clients registering
// one of these names later get the duplicate error. The first "VORN" call creates that namespace,
// and the later ones find it.
void init_builtin_pragmas(preproc_reader *reader) {
  register_internal(reader, nullptr, "once", do_pragma_once);
  register_internal(reader, nullptr, "push_macro", do_pragma_push_macro);
  register_internal(reader, nullptr, "pop_macro", do_pragma_pop_macro);
  register_internal(reader, "VORN", "poison", do_pragma_poison);
  register_internal(reader, "VORN", "system_header", do_pragma_system_header);
  register_internal(reader, "VORN", "dependency", do_pragma_dependency);
  register_internal(reader, "VORN", "warning", do_pragma_warning);
  register_internal(reader, "VORN", "error", do_pragma_error);
}

void init_internal_pragmas(preproc_reader *reader) { init_builtin_pragmas(reader); }

// Releases the saves that no pop_macro took. The head moves on before its entry is freed.
void free_pushed_macros(preproc_reader *reader) {
  while (pushed_macro *entry = reader->pushed_macros) {
    reader->pushed_macros = entry->next;
    free(entry->definition);
    free(entry->name);
    free(entry);
  }
}

namespace {

// Gives the COUNT tokens read of an unknown pragma (FIRST and SECOND) back
// to the stream.  Inside a macro expansion the second one came from a
// context, which backs up only one token: both are pushed as a context.
void give_back_pragma_tokens(preproc_reader *reader, const preproc_token *first,
                             const preproc_token *second, unsigned count) {
  // Without an enclosing context the tokens came straight from the lexer, which can back up over
  // both. This covers _Pragma text as well, as it is read under a fresh context with no
  // predecessor.
  if (count < 2 || !reader->context->prev) {
    _cpp_backup_tokens(reader, count);
    return;
  }
  pooled_buffer *buffer = _cpp_acquire_buff(reader, 2 * sizeof(preproc_token *));
  const preproc_token **tokens = reinterpret_cast<const preproc_token **>(buffer->base);
  tokens[0] = first;
  tokens[1] = second;
  push_pointer_context(reader, nullptr, buffer, tokens, 2);
}

}  // namespace

void pragma_directive(preproc_reader *reader) {
  reader_state &state = reader->state;
  ++state.prevent_expansion;
  const preproc_token *first = directive_token(reader, false);
  const preproc_token *token = first;
  unsigned count = 1;
  pragma_entry *entry = nullptr;
  if (token->kind == TK_NAME) {
    entry = find_pragma(reader->pragmas, token->value.ident.node);
    if (entry && entry->is_namespace) {
      bool allow = entry->allow_expansion;
      // Lowering the counter by one allows expansion of the second name only if nobody else holds
      // it up. From 0 it goes to 1 on entry and back to 0 here, but a reader of preprocessed input
      // that started at 1 is still at 1 and does not expand.
      if (allow) --state.prevent_expansion;
      token = directive_token(reader, true);
      if (allow) ++state.prevent_expansion;
      ++count;
      entry = token->kind == TK_NAME ? find_pragma(entry->u.space, token->value.ident.node)
                                     : nullptr;
    }
  }

  if (entry && entry->deferred) {
    preproc_token &result = reader->directive_result;
    result.kind = TK_PRAGMA;
    result.location = first->location;
    result.flags = first->flags;
    result.value.pragma = entry->u.ident;
    state.in_deferred_pragma = 1;
    state.pragma_allow_expansion = entry->allow_expansion;
    // Without expansion, expansion stays off to the end of the line.
    if (!entry->allow_expansion) ++state.prevent_expansion;
  } else if (entry) {
    if (reader->cb.on_line_change) reader->cb.on_line_change(reader, first, 0);
    // The handler reads its own operands, so expansion has to be set before the call and restored
    // after it.
    if (entry->allow_expansion) --state.prevent_expansion;
    entry->u.handler(reader);
    if (entry->allow_expansion) ++state.prevent_expansion;
  } else if (reader->cb.on_unknown_pragma) {
    // The client's hook sees the line from its first name on, as if nothing had been read.
    give_back_pragma_tokens(reader, first, token, count);
    reader->cb.on_unknown_pragma(reader, reader->directive_line);
  }
  --state.prevent_expansion;
}

// Reads the parenthesized operand and runs it. False means an error was given and no token context
// was pushed.
bool run_pragma_operator(preproc_reader *reader, location_t expansion) {
  reader->directive_result.kind = TK_PADDING;
  // The operand may run over lines, with directives between its tokens,
  // which run as they are met.  The token run is kept meanwhile, as for a
  // macro's arguments: a new line or a directive must not reuse the slots
  // of the string and of the operator's name, both read after the ")".
  ++reader->keep_tokens;
  const preproc_token *string = nullptr;
  if (directive_token(reader, true)->kind == TK_OPEN_PAREN) {
    const preproc_token *token = directive_token(reader, true);
    if (is_plain_string_type(token->kind) && directive_token(reader, true)->kind == TK_CLOSE_PAREN)
      string = token;
  }
  --reader->keep_tokens;
  if (!string) {
    preproc_error_here(reader, DL_ERROR, "_Pragma takes a parenthesized string literal");
    return false;
  }
  run_destringized_pragma(reader, string, expansion);
  return true;
}

void run_destringized_pragma(preproc_reader *reader, const preproc_token *string,
                             location_t expansion) {
  size_t capacity = string->value.str.length + 2;
  // Dropping the quotes makes enough room for the newline and the 16 zero bytes after it. For
  // "once" in quotes the spelling is 6 long, 24 bytes are allocated, the newline is at index 4 and
  // the zeros fill 5 to 20.
  unsigned char *text = static_cast<unsigned char *>(checked_malloc(capacity + 16));
  size_t length = destringize(string, reinterpret_cast<char *>(text));
  text[length] = '\n';
  memset(text + length + 1, 0, 16);

  token_context *saved_context = reader->context;
  preproc_token *saved_token = reader->cur_token;
  token_run *saved_run = reader->cur_run;
  token_context *fresh = static_cast<token_context *>(checked_calloc(1, sizeof(token_context)));
  // An empty context with no predecessor makes token reads come from the pushed buffer. With the
  // old context in place they would continue in the macro expansion that held the operator. The
  // lexer's position is saved for the same reason.
  reader->context = fresh;

  input_buffer *buffer = push_input_buffer(reader, text, length, true);
  buffer->to_free = text;
  if (buffer->prev) buffer->file = buffer->prev->file;
  start_directive_state(reader);
  _cpp_prepare_line(reader);
  const void *saved_directive = reader->directive;
  reader->directive = &directive_table[D_PRAGMA];
  pragma_directive(reader);
  if (reader->directive_result.kind == TK_PRAGMA) reader->directive_result.flags |= 0x800;
  finish_directive_line(reader, true);
  reader->directive = saved_directive;

  unsigned count = 1, room = 50;
  preproc_token *tokens =
      static_cast<preproc_token *>(_cpp_pool_alloc(reader, room * sizeof(preproc_token)));
  tokens[0] = reader->directive_result;
  if (tokens[0].kind == TK_PRAGMA) {
    tokens[0].location = expansion;
    do {
      if (count == room) {
        unsigned larger = room * 3 / 2;
        preproc_token *grown =
            static_cast<preproc_token *>(_cpp_pool_alloc(reader, larger * sizeof(preproc_token)));
        // The pool has no resize, so the tokens move to a larger array, 50 to 75 to 112, and the
        // old one stays in the pool.
        memcpy(grown, tokens, room * sizeof(preproc_token));
        tokens = grown;
        room = larger;
      }
      tokens[count] = *cpp_next_token(reader);
      tokens[count].location = expansion;
      // Expansion was already decided while these tokens were read from the buffer. The flag stops
      // a second round when they are read again from the list. The end token is stored too, as the
      // parser needs it.
      tokens[count++].flags |= TOK_NO_EXPAND;
    } while (tokens[count - 1].kind != TK_PRAGMA_EOL && tokens[count - 1].kind != TK_EOF);
  } else if (reader->cb.on_line_change) {
    // The pragma's line has been written: the output goes on from the line
    // the source stood on when the operand's ")" was read (the line of the
    // ")" itself after an operand, or the arguments of an invocation before
    // the pragma, ran over lines), which for a pragma that came with a
    // macro's arguments is the invocation's line.
    reader->cb.on_line_change(
        reader, reader->args_line_passed ? &reader->passed_line : &reader->line_start, 0);
  }

  // An unterminated comment in the text may have ended its buffer already.
  if (reader->buffer == buffer) {
    // The file was borrowed from the buffer below. Clearing it first keeps the pop from acting as
    // though that file had ended.
    buffer->file = nullptr;
    pop_input_buffer(reader);
  }
  free(fresh);
  reader->context = saved_context;
  reader->cur_token = saved_token;
  reader->cur_run = saved_run;
  // Comes after the old context is restored, so the list lies on top of it and is read before the
  // tokens that follow the operator.
  _cpp_enter_token_list(reader, nullptr, tokens, count);
}

char **copy_out_pragma_names(preproc_reader *reader) {
  size_t count = 0;
  for (pragma_entry *e = reader->pragmas; e; e = e->next) {
    ++count;
    if (e->is_namespace)
      for (pragma_entry *f = e->u.space; f; f = f->next) ++count;
  }
  char **names = static_cast<char **>(checked_malloc((count + 1) * sizeof(char *)));
  size_t i = 0;
  for (pragma_entry *e = reader->pragmas; e; e = e->next) {
    names[i++] = checked_strdup(name_of(e->name));
    if (e->is_namespace)
      for (pragma_entry *f = e->u.space; f; f = f->next) names[i++] = checked_strdup(name_of(f->name));
  }
  names[i] = nullptr;
  return names;
}

void reenter_pragma_names(preproc_reader *reader, char **names) {
  size_t i = 0;
  for (pragma_entry *e = reader->pragmas; e; e = e->next) {
    e->name = intern(reader, names[i]);
    free(names[i++]);
    if (e->is_namespace)
      for (pragma_entry *f = e->u.space; f; f = f->next) {
        f->name = intern(reader, names[i]);
        free(names[i++]);
      }
  }
  free(names);
}
