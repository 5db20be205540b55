// The token layer above the tokeniser: the next token of the base context,
// look-ahead through the macro contexts, backing up, and inserting a
// temporary token.
//
// Tokens already lexed but not yet consumed (look-ahead tokens) lie at and
// after the reader's current token, possibly spilling into later runs;
// backing up moves the current token back over tokens that stay where they
// are.  A line starting with "#" is a directive, run before its tokens are
// returned; a line starting with a module keyword may be a module control
// line, lexed as a deferred pragma.
#include "libprep/lex-token.h"

#include "diagnostic.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/lex.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/reader.h"

namespace {

// Module control-line kinds.
const uint8_t MODULE_LINE_MODULE = 0;
const uint8_t MODULE_LINE_IMPORT = 2;
const uint8_t MODULE_LINE_UNDERSCORE_IMPORT = 18;
const uint8_t MODULE_LINE_EXPORT = 1;
const uint8_t MODULE_LINE_PREPROCESSED = 16;

void check_in_run(const preproc_reader *reader) {
  if (reader->cur_token < reader->cur_run->base || reader->cur_token > reader->cur_run->limit)
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_lex_token",
                        "the current token never leaves the current run");
}

// Moves the current token to the next run when the current one is full.
void step_to_next_run(preproc_reader *reader) {
  if (reader->cur_token != reader->cur_run->limit) return;
  if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
  reader->cur_run = reader->cur_run->next;
  reader->cur_token = reader->cur_run->base;
}

bool is_module_keyword(const preproc_token *token) {
  return token->kind == TK_NAME && ident_has_flag(token->value.ident.node, IDENT_MODULE_KEYWORD);
}

bool opens_control_line(const preproc_reader *reader, const ident_node *keyword,
                        const preproc_token *next) {
  if (next->kind == TK_COLON || next->kind == TK_NAME) return true;
  const auto &nodes = reader->spec_nodes;
  if (keyword == nodes.n_import || keyword == nodes.n__import) {
    if (next->kind == TK_LESS || next->kind == TK_HEADER_NAME) return true;
    return next->kind == TK_STRING && next->value.str.text[0] != 'R';
  }
  return next->kind == TK_SEMICOLON;
}

// Whether the file being read was included from another.
bool in_included_file(const preproc_reader *reader) {
  const ordinary_map *map =
      reader->line_maps ? linemap_last_ordinary_map(reader->line_maps) : nullptr;
  return map && map->included_from != 0;
}

ident_node *internal_form(const preproc_reader *reader, const ident_node *node) {
  const auto &nodes = reader->spec_nodes;
  if (node == nodes.n_module) return nodes.n_module_internal;
  if (node == nodes.n_export) return nodes.n_export_internal;
  return nodes.n_import_internal;
}

// Marks a keyword token of a control line.
void mark_keyword(preproc_reader *reader, preproc_token *token) {
  ident_node *node = token->value.ident.node;
  token->flags |= TOK_NO_EXPAND;
  if (ident_is_macro(node) && macro_is_object_like(reader, node))
    preproc_error_here(reader, DL_ERROR, "module control-line \"%s\" cannot be an object-like macro",
                       reinterpret_cast<const char *>(node->text));
  token->value.ident.node = internal_form(reader, node);
}

// RESULT is a module keyword at the start of a line: decides whether the
// line is a module control line, lexing ahead as needed and giving the
// extra tokens back.
void detect_module_line(preproc_reader *reader, preproc_token *result) {
  reader_state &state = reader->state;
  const auto &nodes = reader->spec_nodes;
  state.in_deferred_pragma = 1;
  state.pragma_allow_expansion = 1;
  reader->directive_line = result->location;
  state.save_comments = 0;

  unsigned lexed = 0;
  preproc_token *last = nullptr;
  preproc_token *keyword = result;
  preproc_token *export_token = nullptr;
  uint8_t kind = 0;
  bool control = false;
  if (result->value.ident.node == nodes.n_export) {
    last = _cpp_lex_direct(reader);
    ++lexed;
    if (is_module_keyword(last)) {
      export_token = result;
      keyword = last;
    } else {
      keyword = nullptr;
    }
  }
  const ident_node *node = keyword ? keyword->value.ident.node : nullptr;
  bool known = true;
  if (node && node == nodes.n__import) {
    state.angled_headers = 1;
    kind = MODULE_LINE_UNDERSCORE_IMPORT + (export_token ? MODULE_LINE_EXPORT : 0);
  } else if (node && node == nodes.n_import) {
    state.angled_headers = 1;
    kind = MODULE_LINE_IMPORT + (export_token ? MODULE_LINE_EXPORT : 0);
    if (reader->opts.input_preprocessed) kind += MODULE_LINE_PREPROCESSED;
  } else if (node && node == nodes.n_module) {
    kind = MODULE_LINE_MODULE;
  } else {
    known = false;
  }
  if (known) {
    last = _cpp_lex_direct(reader);
    ++lexed;
    control = opens_control_line(reader, node, last);
  }

  if (control) {
    if (reader->opts.input_preprocessed) ++state.prevent_expansion;
    if (node == nodes.n_module && in_included_file(reader))
      preproc_error_here(reader, DL_ERROR, "module control-line cannot be in included file");
    if (export_token) mark_keyword(reader, export_token);
    mark_keyword(reader, keyword);
    reader->module_line_kind = kind;
  } else {
    state.save_comments = !reader->opts.drop_comments;
    state.in_deferred_pragma = 0;
    state.angled_headers = 0;
  }

  // Give back what was lexed ahead; a lone end of the pragma line is not
  // given back, and one given back with another token is dropped.
  if (lexed == 1 && last->kind == TK_PRAGMA_EOL) return;
  if (lexed) {
    _cpp_backup_tokens_direct(reader, lexed);
    if (last->kind == TK_PRAGMA_EOL) --reader->lookaheads;
  }
}

// The slot after P in RUN, moving to (and making) the next run at the end.
preproc_token *slot_after(token_run **run, preproc_token *p) {
  if (p + 1 < (*run)->limit) return p + 1;
  if (!(*run)->next) _cpp_next_token_run(*run);
  *run = (*run)->next;
  return (*run)->base;
}

preproc_token *slot_before(token_run **run, preproc_token *p) {
  if (p > (*run)->base) return p - 1;
  *run = (*run)->prev;
  return (*run)->limit - 1;
}

// Keeps a copy of TOKEN, the first of its line.  A line begun inside a
// macro's arguments (or while looking for their "(") belongs to the line of
// the invocation, where the output stays, until the lexer reads past them.
void note_line_start(preproc_reader *reader, const preproc_token *token) {
  if (reader->state.parsing_args) {
    reader->args_line_start = *token;
    reader->args_line_pending = true;
  } else {
    reader->line_start = *token;
    reader->args_line_pending = reader->args_line_passed = false;
  }
}

}  // namespace

preproc_token *_cpp_lex_token(preproc_reader *reader) {
  preproc_token *result;
  for (;;) {
    step_to_next_run(reader);
    check_in_run(reader);
    token_run *run = reader->cur_run;
    bool fresh = !reader->lookaheads;
    if (reader->lookaheads) {
      --reader->lookaheads;
      result = reader->cur_token++;
    } else {
      result = _cpp_lex_raw_token(reader);
    }

    if (result->flags & TOK_LINE_START) {
      reader_state &state = reader->state;
      if (result->kind == TK_HASH && state.parsing_args != 1) {
        if (dispatch_directive(reader, result->flags & TOK_WHITE_BEFORE)) {
          if (reader->directive_result.kind == TK_PADDING) {
            // While tokens are kept (looking ahead, collecting arguments)
            // the directive's own tokens leave the run again: backing up
            // must replay only what was returned, never the directive.
            if (reader->keep_tokens && fresh && !reader->lookaheads) {
              reader->cur_run = run;
              reader->cur_token = result;
            }
            continue;
          }
          result = &reader->directive_result;
        }
      } else if (state.in_deferred_pragma) {
        result = &reader->directive_result;
      } else if (is_module_keyword(result) && !state.skipping && !state.parsing_args) {
        detect_module_line(reader, result);
      }
      if (reader->cb.on_line_change && !state.skipping) {
        note_line_start(reader, result);
        reader->cb.on_line_change(reader, result, state.parsing_args);
      }
    }

    if (reader->state.in_directive || reader->state.in_deferred_pragma) break;
    // Any token outside a directive ends an include guard's pattern.
    reader->guard.valid = false;
    // The first token read past a macro's arguments: the source now stands
    // on the line they ended on.
    if (reader->args_line_pending && !reader->state.parsing_args) {
      reader->passed_line = reader->args_line_start;
      reader->args_line_passed = true;
      reader->args_line_pending = false;
    }
    if (!reader->state.skipping || result->kind == TK_EOF) break;
  }
  return result;
}

preproc_token *_cpp_lex_direct(preproc_reader *reader) {
  step_to_next_run(reader);
  return _cpp_lex_raw_token(reader);
}

unsigned _cpp_remaining_tokens_num_in_context(const token_context *context) {
  switch (context->kind) {
    case CONTEXT_TOKEN_POINTERS:
    case CONTEXT_POINTERS_WITH_LOCATIONS:
      return unsigned(context->range.pointers.last - context->range.pointers.first);
    case CONTEXT_DIRECT_TOKENS:
      return unsigned(context->range.direct.last - context->range.direct.first);
  }
  VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_remaining_tokens_num_in_context",
                      "a context is made with one of the three kinds above");
}

const preproc_token *cpp_look_ahead_token(preproc_reader *reader, unsigned index) {
  for (token_context *context = reader->context; context->prev; context = context->prev) {
    unsigned remaining = _cpp_remaining_tokens_num_in_context(context);
    if (index < remaining) {
      if (context->kind == CONTEXT_DIRECT_TOKENS) return context->range.direct.first + index;
      return context->range.pointers.first[index];
    }
    index -= remaining;
  }

  ++reader->keep_tokens;
  auto saved_hook = reader->cb.on_line_change;
  reader->cb.on_line_change = nullptr;
  preproc_token *token = nullptr;
  unsigned count = 0;
  while (count <= index) {
    token = _cpp_lex_token(reader);
    if (token == &reader->directive_result) {
      // Keep the pragma in the run, where backing up finds it.
      step_to_next_run(reader);
      *reader->cur_token = *token;
      token = reader->cur_token++;
    }
    ++count;
    if (token->kind == TK_EOF || token->kind == TK_PRAGMA) break;
  }
  _cpp_backup_tokens_direct(reader, count);
  --reader->keep_tokens;
  reader->cb.on_line_change = saved_hook;
  return token;
}

void _cpp_backup_tokens_direct(preproc_reader *reader, unsigned count) {
  reader->lookaheads += count;
  while (count--) {
    if (reader->cur_token == reader->cur_run->base && reader->cur_run->prev) {
      reader->cur_run = reader->cur_run->prev;
      reader->cur_token = reader->cur_run->limit;
    }
    --reader->cur_token;
  }
}

void _cpp_backup_tokens(preproc_reader *reader, unsigned count) {
  token_context *context = reader->context;
  if (!context->prev) {
    _cpp_backup_tokens_direct(reader, count);
    return;
  }
  if (count != 1)
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_backup_tokens",
                        "inside a macro context at most one token is backed up");
  switch (context->kind) {
    case CONTEXT_TOKEN_POINTERS:
      --context->range.pointers.first;
      return;
    case CONTEXT_POINTERS_WITH_LOCATIONS:
      if (!context->macro.record || !context->macro.record->virtual_locations)
        VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_backup_tokens",
                            "a context with locations carries its macro's virtual locations");
      --context->range.pointers.first;
      --context->macro.record->cursor;
      return;
    case CONTEXT_DIRECT_TOKENS:
      --context->range.direct.first;
      return;
  }
  VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_backup_tokens",
                      "a context is made with one of the three kinds above");
}

preproc_token *_cpp_temp_token(preproc_reader *reader) {
  step_to_next_run(reader);
  check_in_run(reader);
  location_t previous = 0;
  if (reader->cur_token > reader->cur_run->base)
    previous = reader->cur_token[-1].location;
  else if (reader->cur_run->prev)
    previous = reader->cur_run->prev->limit[-1].location;

  if (reader->lookaheads) {
    // Find the last look-ahead token, then move each up one slot.
    token_run *run = reader->cur_run;
    preproc_token *last = reader->cur_token;
    for (unsigned i = 1; i < reader->lookaheads; ++i) last = slot_after(&run, last);
    for (unsigned i = 0; i < reader->lookaheads; ++i) {
      token_run *destination_run = run;
      preproc_token *destination = slot_after(&destination_run, last);
      *destination = *last;
      if (i + 1 < reader->lookaheads) last = slot_before(&run, last);
    }
  }
  preproc_token *result = reader->cur_token++;
  result->location = previous;
  return result;
}

void set_forced_token_location(preproc_reader *reader, location_t location) {
  reader->forced_token_location = location;
}

void clear_forced_token_location(preproc_reader *reader) { reader->forced_token_location = 0; }

const saved_comment *reader_saved_comments(const preproc_reader *reader, unsigned *count) {
  *count = reader->comment_count;
  return reader->comments;
}
