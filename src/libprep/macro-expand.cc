// Macro expansion: the preprocessed token stream.
//
// Tokens come from a stack of contexts over the lexer (the base context).
// A macro name pushes a context over its expansion and disables the macro
// until that context is popped, so a name that reappears inside its own
// expansion is handed out marked TOK_NO_EXPAND ("painted").  Function-like
// invocations go through argument collection and substitution; a token
// flagged TOK_PASTE_LEFT is pasted with the tokens after it by re-lexing
// their joined spellings.  PADDING tokens record where white space stood
// so that the output can be spaced as the source was.
//
// With macro-expansion tracking on, every expansion opens a macro map at
// the virtual location of the macro name, and its tokens are handed out
// from a context that carries one virtual location per token: where the
// token was spelled and where it stands in the definition, chained through
// the maps of the enclosing expansions back to the source.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/line-clean.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-run.h"
#include "support/alloc.h"

namespace {

token_context *next_context(preproc_reader *reader) {
  token_context *context = reader->context->next;
  if (!context) {
    context = static_cast<token_context *>(checked_calloc(1, sizeof(token_context)));
    context->prev = reader->context;
    reader->context->next = context;
  }
  context->buffer = nullptr;
  context->macro.node = nullptr;
  reader->context = context;
  return context;
}

ident_node *context_macro(const token_context *context) {
  if (context->kind == CONTEXT_POINTERS_WITH_LOCATIONS)
    return context->macro.record ? context->macro.record->macro : nullptr;
  return context->macro.node;
}

bool reached_end(const token_context *context) {
  switch (context->kind) {
    case CONTEXT_DIRECT_TOKENS:
      return context->range.direct.first == context->range.direct.last;
    case CONTEXT_TOKEN_POINTERS:
    case CONTEXT_POINTERS_WITH_LOCATIONS:
      return context->range.pointers.first == context->range.pointers.last;
  }
  VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "reached_end",
                      "a context is made with one of the three kinds above");
}

// The context's next token and its (virtual) location.
const preproc_token *consume(token_context *context, location_t *location) {
  if (context->kind == CONTEXT_DIRECT_TOKENS) {
    *location = context->range.direct.first->location;
    return context->range.direct.first++;
  }
  const preproc_token *token = *context->range.pointers.first++;
  *location = token->location;
  if (context->kind == CONTEXT_POINTERS_WITH_LOCATIONS) {
    macro_context_record *record = context->macro.record;
    if (!record || !record->virtual_locations)
      VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "consume",
                          "a context with locations carries its macro's virtual locations");
    *location = *record->cursor++;
  }
  return token;
}

// Pushes TOKEN alone with virtual location LOCATION (tracking on).
void push_one_tracked(preproc_reader *reader, ident_node *macro, const preproc_token *token,
                      location_t location) {
  pooled_buffer *buffer = _cpp_acquire_buff(reader, sizeof(preproc_token *));
  const preproc_token **first = reinterpret_cast<const preproc_token **>(buffer->base);
  first[0] = token;
  location_t *locations = static_cast<location_t *>(checked_malloc(sizeof(location_t)));
  locations[0] = location;
  push_tracked_context(reader, macro, buffer, first, locations, 1);
}

bool in_directive(const preproc_reader *reader) {
  return reader->state.in_directive || reader->state.in_deferred_pragma;
}

void paste_all_tokens(preproc_reader *reader, const preproc_token *lhs) {
  token_context *context = reader->context;
  bool tracked = context->kind == CONTEXT_POINTERS_WITH_LOCATIONS;
  location_t location = reader->invocation_location;
  if (tracked) {
    macro_context_record *record = context->macro.record;
    if (!record || !record->virtual_locations)
      VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "paste_all_tokens",
                          "a context with locations carries its macro's virtual locations");
    location = record->cursor[-1];
  }
  ident_node *macro = context_macro(context);
  const preproc_token *rhs;
  location_t ignored;
  do {
    // The definition's constraints leave a right operand; a context that
    // ends anyway (an argument made of padding) ends the paste.
    if (!context->prev || reached_end(context)) break;
    rhs = consume(context, &ignored);
    if (rhs->kind == TK_PADDING) {
      if (rhs->value.source)
        VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "paste_all_tokens",
                            "padding after ## is the sourceless kind an empty argument leaves");
      break;
    }
    if (!paste_two_tokens(reader, location, &lhs, rhs)) {
      _cpp_backup_tokens(reader, 1);
      break;
    }
  } while (rhs->flags & TOK_PASTE_LEFT);
  // A paste that failed or found no right operand leaves the left operand
  // as it was: read again with its "##" mark it would start the paste
  // again, for ever.
  if (lhs->flags & TOK_PASTE_LEFT) {
    preproc_token *copy = _cpp_temp_token(reader);
    *copy = *lhs;
    copy->flags &= uint16_t(~TOK_PASTE_LEFT);
    lhs = copy;
  }
  if (tracked)
    push_one_tracked(reader, macro, lhs, location);
  else
    _cpp_enter_token_list(reader, nullptr, const_cast<preproc_token *>(lhs), 1);
}

const preproc_token *no_expand_copy(preproc_reader *reader, const preproc_token *token) {
  preproc_token *copy = _cpp_temp_token(reader);
  location_t location = copy->location;
  *copy = *token;
  copy->flags |= TOK_NO_EXPAND;
  if (!copy->location) copy->location = location;
  return copy;
}

// Looks for the "(" of an invocation of NODE; its arguments, or null.
macro_argument *funlike_invocation(preproc_reader *reader, ident_node *node,
                                   pooled_buffer **pragmas) {
  reader_state &state = reader->state;
  ++state.prevent_expansion;
  ++reader->keep_tokens;
  state.parsing_args = 1;
  const preproc_token *padding = nullptr;
  const preproc_token *token;
  for (;;) {
    token = next_expanded_token(reader, nullptr);
    if (token->kind != TK_PADDING) break;
    if (token->flags & TOK_WHITE_BEFORE)
      VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "funlike",
                          "padding is made with no flags: white space before it is its source's");
    if (!padding || !padding->value.source ||
        (!(padding->value.source->flags & TOK_WHITE_BEFORE) && !token->value.source))
      padding = token;
  }
  macro_argument *args = nullptr;
  if (token->kind == TK_OPEN_PAREN) {
    state.parsing_args = 2;
    args = collect_macro_arguments(reader, node, pragmas);
  } else if (token->kind != TK_EOF || token == &reader->endarg) {
    _cpp_backup_tokens(reader, 1);
    if (padding) _cpp_enter_token_list(reader, nullptr, const_cast<preproc_token *>(padding), 1);
  }
  state.parsing_args = 0;
  --reader->keep_tokens;
  --state.prevent_expansion;
  return args;
}

void push_pragma_buffers(preproc_reader *reader, ident_node *node, const preproc_token *name,
                         pooled_buffer *pragmas) {
  if (!in_directive(reader))
    _cpp_enter_token_list(reader, nullptr, const_cast<preproc_token *>(padding_token(reader, name)),
                          1);
  while (pragmas) {
    pooled_buffer *next = pragmas->next;
    pragmas->next = nullptr;
    const preproc_token **first = reinterpret_cast<const preproc_token **>(pragmas->base);
    unsigned count = unsigned(reinterpret_cast<const preproc_token **>(pragmas->cur) - first);
    push_pointer_context(reader, nullptr, pragmas, first, count);
    if (!macro_tracking_level(reader)) macro_token_count += count;
    pragmas = next;
  }
  (void)node;
}

// Enters the expansion of user macro NODE named by RESULT: 0 when it is
// not expanded, 1 when its expansion was pushed, 2 when pragma tokens
// from its arguments were pushed above it.
// Pushes the COUNT definition tokens of NODE as pointers, each recorded in
// a macro map opened at LOCATION; false when no map could be opened.
bool push_tracked_definition(preproc_reader *reader, ident_node *node, unsigned count,
                             location_t location) {
  if (!count) return false;
  const macro_map *map = linemap_open_macro_map(reader->line_maps, node, location, count);
  if (!map) return false;
  const preproc_token *tokens = node->value.macro->expansion.tokens;
  pooled_buffer *buffer = _cpp_acquire_buff(reader, count * sizeof(preproc_token *));
  const preproc_token **first = reinterpret_cast<const preproc_token **>(buffer->base);
  location_t *locations = static_cast<location_t *>(checked_malloc(count * sizeof(location_t)));
  for (unsigned i = 0; i < count; ++i) {
    first[i] = &tokens[i];
    locations[i] = linemap_record_macro_token(map, i, tokens[i].location, tokens[i].location);
  }
  push_tracked_context(reader, node, buffer, first, locations, count);
  return true;
}

// Enters NODE's expansion; LOCATION is the name's own location, EXPANSION
// its virtual location (where the expansion's macro map is opened).
int enter_user_macro(preproc_reader *reader, ident_node *node, const preproc_token *result,
                     location_t location, location_t expansion) {
  macro_record *macro = node->value.macro;
  VORN_ASSERT((macro->bits & MACRO_KIND_MASK) == MACRO_KIND_ISO,
              "a traditional macro is a text, expanded by the line scanner: the tokens read "
              "in traditional mode are read with expansion prevented");
  if (macro->lazy && reader->cb.on_lazy_macro) {
    reader->cb.on_lazy_macro(reader, macro, macro->lazy - 1);
    macro->lazy = 0;
  }
  pooled_buffer *pragmas = nullptr;
  bool substituted = false;
  if (macro_is_funlike(macro)) {
    macro_argument *args = funlike_invocation(reader, node, &pragmas);
    if (!args) {
      if (reader->opts.traditional_warning && !(macro->bits & MACRO_SYSHDR))
        preproc_warning_here(reader, PW_TRADITIONAL,
                             "function-like macro \"%s\" must be used with arguments in "
                             "traditional C",
                             reinterpret_cast<const char *>(node->text));
      if (pragmas) _cpp_return_buffs(reader, pragmas);
      return 0;
    }
    unsigned arg_count = macro->param_count ? macro->param_count : 1;
    bool ok = true;
    if (macro->param_count) {
      ok = replace_args(reader, node, macro, args, expansion);
      substituted = true;
    }
    free_macro_arguments(args, arg_count);
    if (!ok) {
      if (pragmas) _cpp_return_buffs(reader, pragmas);
      return 0;
    }
  }
  ident_set_flags(node, IDENT_DISABLED);
  if (!ident_has_flag(node, IDENT_USED)) _cpp_notify_macro_use(reader, node, location);
  if (reader->cb.on_macro_used) reader->cb.on_macro_used(reader, location, node);
  macro->bits |= MACRO_USED;
  if (!substituted) {
    unsigned count = macro_real_token_count(macro);
    if (!macro_tracking_level(reader) || !push_tracked_definition(reader, node, count, expansion))
      _cpp_enter_token_list(reader, node, macro->expansion.tokens, count);
    macro_token_count += count;
  }
  if (pragmas) {
    push_pragma_buffers(reader, node, result, pragmas);
    return 2;
  }
  return 1;
}

// Expands built-in NODE: its text lexed as one token at LOCATION; with
// tracking, that token comes from a one-token macro map opened at
// EXPANSION whose entry is the built-in location.
int expand_builtin_macro(preproc_reader *reader, ident_node *node, location_t location,
                         location_t expansion) {
  if (node->value.builtin_kind == BT_PRAGMA) {
    if (in_directive(reader) || reader->expanding_arguments) return 0;
    return run_pragma_operator(reader, location) ? 1 : 0;
  }
  // A built-in taking an operand (__has_include, the client's attribute
  // and builtin queries) reads it here, over lines and the directives
  // between them outside a directive.  The token run is kept meanwhile, as
  // for a macro's arguments, so that no token read so far, the name
  // included, is overwritten by a later line or by a directive's tokens.
  ++reader->keep_tokens;
  const unsigned char *text = _cpp_builtin_macro_text(reader, node, location);
  --reader->keep_tokens;
  bool whole = false;
  preproc_token *token = lex_text_as_token(reader, text, strlen(reinterpret_cast<const char *>(text)),
                                           location, &whole);
  const macro_map *map = macro_tracking_level(reader)
                             ? linemap_open_macro_map(reader->line_maps, node, expansion, 1)
                             : nullptr;
  if (map) {
    location_t builtin = reader->line_maps->builtin_location;
    push_one_tracked(reader, context_macro(reader->context), token,
                     linemap_record_macro_token(map, 0, builtin, builtin));
  } else {
    _cpp_enter_token_list(reader, nullptr, token, 1);
  }
  if (!whole)
    preproc_error_here(reader, DL_ICE, "invalid built-in macro \"%s\"",
                       reinterpret_cast<const char *>(node->text));
  return 1;
}

// A conditional macro: the client picks the node to expand, if any.
ident_node *choose_conditional(preproc_reader *reader, const preproc_token *token) {
  const preproc_token *next = cpp_look_ahead_token(reader, 0);
  bool white = next->kind == TK_PADDING || (next->flags & TOK_WHITE_BEFORE);
  ident_node *chosen = reader->cb.on_macro_to_expand(reader, token);
  if (!chosen && white) {
    next = cpp_look_ahead_token(reader, 0);
    if (next->kind != TK_PADDING && !(next->flags & TOK_WHITE_BEFORE))
      _cpp_enter_token_list(reader, nullptr, const_cast<preproc_token *>(padding_token(reader, next)),
                            1);
  }
  return chosen;
}

// The header name of a module import line: "<" ... ">", a HEADER_NAME or
// a non-raw string, resolved (unless KIND says the line only names it)
// and written "./"-prefixed when relative.
const preproc_token *header_unit_name(preproc_reader *reader, const preproc_token *result,
                                       unsigned kind) {
  reader->state.angled_headers = 0;
  bool angle = result->kind != TK_STRING;
  char *name = nullptr;
  if (result->kind == TK_HEADER_NAME ||
      (result->kind == TK_STRING && result->value.str.text[0] == '"')) {
    uint32_t length = result->value.str.length;
    name = static_cast<char *>(checked_malloc(length - 1));
    memcpy(name, result->value.str.text + 1, length - 2);
    name[length - 2] = 0;
  } else if (result->kind == TK_LESS) {
    // Without its ">" the name is reported and the line's end, already
    // read, is what comes next.
    const preproc_token *end = nullptr;
    name = read_expanded_angled_header_name(reader, &end);
    if (!name && end) return end;
  }
  if (!name) return result;
  preproc_token *token = _cpp_temp_token(reader);
  *token = *result;
  const char *found = name;
  if (!(kind & 0x10)) {
    found = find_and_claim_header(reader, name, angle, token->location);
    if (!found) found = "";
  }
  size_t length = strlen(found);
  bool dot = found[0] == '.' ? found[1] != '/' : found[0] && found[0] != '/';
  unsigned char *text = _cpp_unaligned_alloc(reader, length + 3);
  size_t pos = 0;
  if (dot) {
    text[pos++] = '.';
    text[pos++] = '/';
  }
  memcpy(text + pos, found, length);
  pos += length;
  text[pos] = 0;
  token->kind = TK_HEADER_NAME;
  token->value.str.length = uint32_t(pos);
  token->value.str.text = text;
  free(name);
  return token;
}

}  // namespace

const preproc_token *padding_token(preproc_reader *reader, const preproc_token *source) {
  preproc_token *token = _cpp_temp_token(reader);
  token->kind = TK_PADDING;
  token->flags = 0;
  token->value.source = source;
  return token;
}

void _cpp_enter_token_list(preproc_reader *reader, ident_node *macro, preproc_token *tokens,
                           unsigned count) {
  if (!macro) macro = context_macro(reader->context);
  token_context *context = next_context(reader);
  context->kind = CONTEXT_DIRECT_TOKENS;
  context->macro.node = macro;
  context->range.direct.first = tokens;
  context->range.direct.last = tokens + count;
}

void push_pointer_context(preproc_reader *reader, ident_node *macro, pooled_buffer *buffer,
                          const preproc_token **first, unsigned count) {
  token_context *context = next_context(reader);
  context->kind = CONTEXT_TOKEN_POINTERS;
  context->macro.node = macro;
  context->buffer = buffer;
  context->range.pointers.first = first;
  context->range.pointers.last = first + count;
}

unsigned macro_tracking_level(const preproc_reader *reader) {
  return reader->line_maps ? reader->opts.track_macro_expansion : 0;
}

void push_tracked_context(preproc_reader *reader, ident_node *macro, pooled_buffer *buffer,
                          const preproc_token **first, location_t *locations, unsigned count) {
  token_context *context = next_context(reader);
  context->kind = CONTEXT_POINTERS_WITH_LOCATIONS;
  auto *record = static_cast<macro_context_record *>(checked_malloc(sizeof(macro_context_record)));
  record->macro = macro;
  record->virtual_locations = locations;
  record->cursor = locations;
  context->macro.record = record;
  context->buffer = buffer;
  context->range.pointers.first = first;
  context->range.pointers.last = first + count;
}

void _cpp_pop_context(preproc_reader *reader) {
  token_context *context = reader->context;
  if (!context->prev)
    VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "_cpp_pop_context",
                        "the base context, the file's own, is never popped");
  ident_node *macro = context_macro(context);
  if (context->kind == CONTEXT_POINTERS_WITH_LOCATIONS && context->macro.record) {
    // Locations pushed without a buffer belong to someone else (an
    // argument being pre-expanded).
    if (context->buffer) free(context->macro.record->virtual_locations);
    free(context->macro.record);
    context->macro.record = nullptr;
  }
  if (macro && context_macro(context->prev) != macro) ident_clear_flags(macro, IDENT_DISABLED);
  if (context->buffer) _cpp_return_buffs(reader, context->buffer);
  context->buffer = nullptr;
  reader->context = context->prev;
}

bool cpp_context_macro_in_system_header(preproc_reader *reader) {
  const ident_node *macro = context_macro(reader->context);
  if (!reader->context->prev || !macro) return false;
  if (ident_kind_of(macro) == IDENT_BUILTIN) return true;
  return ident_kind_of(macro) == IDENT_MACRO && macro->value.macro &&
         (macro->value.macro->bits & MACRO_SYSHDR);
}

preproc_token *lex_text_as_token(preproc_reader *reader, const unsigned char *text, size_t length,
                                 location_t location, bool *whole) {
  // The text, a newline and zero padding, as a file's text is kept; on the
  // stack when short.
  unsigned char small[256];
  unsigned char *copy = length + 17 <= sizeof small
                            ? small
                            : static_cast<unsigned char *>(checked_malloc(length + 17));
  memcpy(copy, text, length);
  memset(copy + length, 0, 17);
  copy[length] = '\n';
  // The reader's spare note array serves this text; a nested use finds it
  // taken (null) and allocates its own.
  input_buffer buffer = input_buffer();
  buffer.notes = reader->spare_notes;
  buffer.notes_cap = reader->spare_notes_cap;
  reader->spare_notes = nullptr;
  reader->spare_notes_cap = 0;
  buffer.buf = buffer.next_line = copy;
  buffer.limit = copy + length;
  buffer.from_stage3 = true;
  buffer.return_at_eof = true;
  buffer.prev = reader->buffer;
  if (buffer.prev) {
    buffer.sysp = buffer.prev->sysp;
    buffer.file = buffer.prev->file;
  }
  reader->buffer = &buffer;
  _cpp_prepare_line(reader);
  location_t saved_forced = reader->forced_token_location;
  reader->forced_token_location = BUILTINS_LOCATION;
  preproc_token *slot = _cpp_temp_token(reader);
  reader->cur_token = slot;
  preproc_token *token = _cpp_lex_direct(reader);
  token->location = location;
  *whole = buffer.cur == buffer.limit;
  reader->forced_token_location = saved_forced;
  reader->buffer = buffer.prev;
  // Popping the buffer (its end reached outside a directive) has freed
  // its notes already; only an array still there is kept.
  if (reader->spare_notes || !buffer.notes) {
    free(buffer.notes);
  } else {
    reader->spare_notes = buffer.notes;
    reader->spare_notes_cap = buffer.notes_cap;
  }
  if (copy != small) free(copy);
  return token;
}

bool paste_two_tokens(preproc_reader *reader, location_t location, const preproc_token **lhs,
                      const preproc_token *rhs) {
  size_t size = cpp_token_spelling_bound(*lhs) + cpp_token_spelling_bound(rhs) + 2;
  unsigned char small[256];
  unsigned char *text =
      size <= sizeof small ? small : static_cast<unsigned char *>(checked_malloc(size));
  unsigned char *lhs_end = cpp_write_token_spelling(reader, *lhs, text, true);
  unsigned char *end = lhs_end;
  bool spaced = (*lhs)->kind == TK_DIV && rhs->kind != TK_EQ;
  if (spaced) *end++ = ' ';
  end = cpp_write_token_spelling(reader, rhs, end, true);
  bool whole = false;
  preproc_token *result =
      lex_text_as_token(reader, text, size_t(end - text), (*lhs)->location, &whole);
  if (!whole) {
    location_t result_location = result->location;
    *result = **lhs;
    result->location = result_location;
    result->flags &= uint16_t(~TOK_PASTE_LEFT);
    *lhs = result;
    if (reader->opts.language_row != LANG_ASM) {
      const unsigned char *rhs_start = lhs_end + (spaced ? 1 : 0);
      preproc_error_at_line(reader, DL_ERROR, location, 0,
                            "pasting \"%.*s\" and \"%.*s\" does not give a valid preprocessing token",
                            int(lhs_end - text), text, int(end - rhs_start), rhs_start);
    }
    if (text != small) free(text);
    return false;
  }
  result->flags |= (*lhs)->flags & (TOK_WHITE_BEFORE | TOK_AFTER_FALLTHROUGH);
  *lhs = result;
  if (text != small) free(text);
  return true;
}

const preproc_token *next_expanded_token(preproc_reader *reader, location_t *location) {
  bool saved_about_to_expand = reader->about_to_expand;
  const preproc_token *result;
  location_t virtual_location = 0;
  for (;;) {
    token_context *context = reader->context;
    if (!context->prev) {
      result = _cpp_lex_token(reader);
      virtual_location = result->location;
    } else if (!reached_end(context)) {
      result = consume(context, &virtual_location);
    } else {
      if (context_macro(context) ||
          (context->kind == CONTEXT_POINTERS_WITH_LOCATIONS && context->macro.record))
        ++expanded_macro_count;
      _cpp_pop_context(reader);
      if (in_directive(reader)) continue;
      result = &reader->avoid_paste;
      break;
    }
    if (result->flags & TOK_PASTE_LEFT) {
      paste_all_tokens(reader, result);
      if (in_directive(reader)) continue;
      result = padding_token(reader, result);
      break;
    }
    if (in_directive(reader) && result->kind == TK_COMMENT) continue;
    if (result->kind != TK_NAME || (result->flags & TOK_NO_EXPAND)) break;
    ident_node *node = result->value.ident.node;
    if (!ident_is_macro(node)) break;
    if (ident_kind_of(node) == IDENT_MACRO && !ident_has_flag(node, IDENT_USED) &&
        !node->value.macro) {
      fetch_deferred_macro(reader, result->location, node);
      if (ident_kind_of(node) != IDENT_MACRO) break;
    }
    if (ident_has_flag(node, IDENT_DISABLED)) {
      result = no_expand_copy(reader, result);
      break;
    }
    if (!reader->about_to_expand && (!context->prev || !context_macro(context))) {
      reader->invocation_location = result->location;
      reader->top_most_macro = node;
    }
    if (reader->state.prevent_expansion) break;
    if (ident_has_flag(node, IDENT_CONDITIONAL)) {
      if (!reader->cb.on_macro_to_expand) break;
      node = choose_conditional(reader, result);
      if (!node) break;
    }
    reader->guard.candidate = nullptr;
    reader->state.angled_headers = 0;
    reader->about_to_expand = true;
    int entered;
    // Where the lexer last began a line: a built-in's operand that runs
    // onto later lines moves the client's output down there.
    const location_t line = reader->line_start.location;
    if (ident_kind_of(node) == IDENT_MACRO) {
      entered = enter_user_macro(reader, node, result, result->location, virtual_location);
    } else {
      const ident_node *top = reader->top_most_macro;
      bool virtual_line = macro_tracking_level(reader) && top &&
                          ident_kind_of(top) == IDENT_MACRO && top->value.macro &&
                          macro_is_funlike(top->value.macro);
      entered = expand_builtin_macro(
          reader, node, virtual_line ? virtual_location : reader->invocation_location,
          virtual_location);
    }
    reader->about_to_expand = saved_about_to_expand;
    if (entered == 0) break;
    if (entered == 2 || in_directive(reader)) continue;
    // When the operand ran onto later lines, the white space before the
    // name lies on a line left behind: what comes next begins the line the
    // operand ended on, and is spaced as that line's first token is.
    if (reader->line_start.location != line) {
      preproc_token *start = _cpp_temp_token(reader);
      *start = reader->line_start;
      result = start;
    }
    result = padding_token(reader, result);
    break;
  }
  if (location) {
    if (macro_tracking_level(reader)) {
      *location = virtual_location;
    } else {
      *location = result->location;
      if (reader->context->prev && context_macro(reader->context))
        *location = reader->invocation_location;
    }
  }
  reader->about_to_expand = saved_about_to_expand;
  // An argument being pre-expanded is not yet the line's text: its tokens
  // come back when the replacement is read.
  if (reader->module_line_kind && !reader->state.parsing_args &&
      !reader->expanding_arguments && result->kind != TK_PADDING &&
      result->kind != TK_COMMENT && !(15 & --reader->module_line_kind)) {
    unsigned kind = reader->module_line_kind;
    reader->module_line_kind = 0;
    result = header_unit_name(reader, result, kind);
  }
  return result;
}

const preproc_token *cpp_next_token(preproc_reader *reader) {
  return next_expanded_token(reader, nullptr);
}

const preproc_token *cpp_next_token_with_location(preproc_reader *reader, location_t *location) {
  return next_expanded_token(reader, location);
}

void preproc_scan_without_output(preproc_reader *reader) {
  if (reader->buffer) reader->buffer->return_at_eof = true;
  ++reader->state.discarding_output;
  ++reader->state.prevent_expansion;
  while (next_expanded_token(reader, nullptr)->kind != TK_EOF) {
  }
  --reader->state.discarding_output;
  --reader->state.prevent_expansion;
}

bool macro_is_object_like(preproc_reader *reader, ident_node *node) {
  if (ident_kind_of(node) != IDENT_MACRO) return ident_kind_of(node) == IDENT_BUILTIN;
  _cpp_notify_macro_use(reader, node, reader->directive_line);
  return ident_kind_of(node) == IDENT_MACRO && node->value.macro &&
         !macro_is_funlike(node->value.macro);
}
