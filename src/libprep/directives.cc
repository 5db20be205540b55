// Directive dispatch and the handlers of the conditional, definition,
// #line, linemarker, #include-family, #error, #warning and #ident
// directives.
//
// The lexer hands over a line that starts with "#".  The directive name is
// read without expansion and looked up in directive_table through the
// directive bits of its identifier; a number selects the linemarker row.
// The rules of the reader's state (skipping, preprocessed and assembler
// input, extension and traditional-C warnings) decide whether the handler
// runs.  Every handler reads the rest of its line; finish_directive_line
// skips what is left and resets the directive state.
//
// Each input buffer owns a stack of open conditionals, newest first, on
// the reader's buffer obstack, so a conditional never spans files; those
// still open are reported when the buffer is popped (input-buffer.cc).
#include "libprep/directives.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/charset-literal.h"
#include "libprep/errors.h"
#include "libprep/if-expr.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/line-map-annotated.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "libprep/traditional.h"
#include "libprep/spell.h"
#include "libprep/token-output.h"
#include "support/alloc.h"

// The rows come from directives.def in its own order, so an index here agrees with
// directive_table. The null at the end lets on_suggestion, which gets the array without a count,
// find where it stops.
const char *const directive_names[DIRECTIVE_NAME_COUNT + 1] = {
#define DIRECTIVE(number, name, handler, origin, flags) name,
#include "libprep/directives.def"
#undef DIRECTIVE
    nullptr,
};

// An out-of-range row gives an empty name, not a read past the table. That covers DIRECTIVE_COUNT
// itself, the value current_number returns when no directive is current.
const char *directive_name(unsigned row) {
  return row < DIRECTIVE_COUNT ? directive_table[row].name : "";
}

namespace {

// dispatch_directive sets the current row just before it prepares and runs a handler, and
// finish_directive_line clears it. Handlers shared by several directives, such as do_elif, use it
// to tell which one they serve.
const directive_row *current_row(const preproc_reader *reader) {
  return static_cast<const directive_row *>(reader->directive);
}

const char *current_name(const preproc_reader *reader) {
  const directive_row *row = current_row(reader);
  return row ? row->name : "";
}

// The subtraction yields the row number because a current row points into directive_table itself,
// not at a copy. With no current row the result is DIRECTIVE_COUNT, which equals no row number.
unsigned current_number(const preproc_reader *reader) {
  const directive_row *row = current_row(reader);
  return row ? unsigned(row - directive_table) : DIRECTIVE_COUNT;
}

const char *text_of(const unsigned char *text) { return reinterpret_cast<const char *>(text); }

bool last_token_was_eof(const preproc_reader *reader) {
  const preproc_token *cur = reader->cur_token;
  // Tokens live in chained runs. When cur_token stands at the base of a run, the token read last
  // is the final one of the previous run, and cur_token[-1] would lie outside the array. With no
  // previous run nothing has been read, so the answer is false.
  if (cur == reader->cur_run->base) {
    const token_run *prev = reader->cur_run->prev;
    return prev && prev->limit[-1].kind == TK_EOF;
  }
  return cur[-1].kind == TK_EOF;
}

// The open conditionals of the directive's buffer.
conditional_entry *open_conditionals(const preproc_reader *reader) {
  return reader->buffer ? reader->buffer->if_stack : nullptr;
}

}  // namespace

const preproc_token *directive_token(preproc_reader *reader, bool expand) {
  // Padding marks spacing and carries no meaning for a handler, so it is passed over here. With
  // expand set, macros in the operand are replaced; without it the tokens come straight from the
  // lexer. The end of the line comes back as an EOF token, which callers must test for.
  for (;;) {
    const preproc_token *token = expand ? cpp_next_token(reader) : _cpp_lex_token(reader);
    if (token->kind != TK_PADDING) return token;
  }
}

// Macro contexts are popped first, so that what is skipped is the source line and not what remains
// of an expansion. If the line's EOF was already read, no further token is taken. A handler may
// therefore call this early, and the second call from finish_directive_line does nothing.
void skip_directive_rest(preproc_reader *reader) {
  while (reader->context->prev) _cpp_pop_context(reader);
  if (!last_token_was_eof(reader))
    while (_cpp_lex_token(reader)->kind != TK_EOF) {
    }
}

// Reads at most one token: an EOF means the line ended cleanly, and anything else gives one
// diagnostic however much follows. The remainder is left for finish_directive_line to drop. A
// handler that has already consumed the EOF gets no diagnostic.
void check_directive_end(preproc_reader *reader, int reason) {
  if (last_token_was_eof(reader)) return;
  if (_cpp_lex_token(reader)->kind != TK_EOF)
    preproc_pedwarning_here(reader, reason, "extra tokens at end of #%s directive",
                            current_name(reader));
}

// Must run before the directive's name is lexed. The line is recorded now because a comment
// spanning lines can move highest_line on while the directive is read, and messages and
// conditionals should name the line it started on. Comments are dropped until a handler asks for
// them, as do_define and run_include do.
void start_directive_state(preproc_reader *reader) {
  reader->state.in_directive = 1;
  reader->state.save_comments = 0;
  reader->directive_result.kind = TK_PADDING;
  reader->directive_result.flags = 0;
  reader->directive_line = reader->line_maps ? reader->line_maps->highest_line : 0;
}

void prepare_trad_directive_line(preproc_reader *reader) {
  // Except for #define, which reads its own line, the rest of the line is
  // scanned as text (macros expanded where the directive wants them) and
  // the result is laid over the buffer for the handler to read.
  reader_state &state = reader->state;
  // Needs reader->directive to be set already, since the row decides both whether the line is
  // scanned here and whether its macros are expanded.
  const directive_row *row = current_row(reader);
  unsigned number = current_number(reader);
  if (number != D_DEFINE) {
    bool expression = number == D_IF || number == D_ELIF;
    uint8_t was_skipping = state.skipping;
    // An expression is expanded only when it will be evaluated: not in a
    // skipped group, nor for an #elif after a group taken.
    if (expression) {
      const conditional_entry *entry = open_conditionals(reader);
      // An #elif after a taken group has skip_elses set, so it counts as not evaluated and its
      // line is scanned with skipping on. After "#if 0" skip_elses is 0, so the #elif expression
      // is expanded even though the group above it was being skipped.
      bool evaluated = number == D_IF ? !was_skipping : entry && !entry->skip_elses;
      state.skipping = !evaluated;
      reader->in_if_expression = true;
    }
    // The scanned line is read as the directive's: what is reported at its
    // tokens is reported at the directive's line, which the scan has left.
    reader->forced_token_location = reader->directive_line;
    // This increment covers the scan alone and is undone right after it. The one at the end of the
    // function is separate and stays in force while the handler runs.
    if (!(row->flags & DIR_EXPAND)) ++state.prevent_expansion;
    reader->trad_out_cur = reader->trad_out_base;
    _cpp_trad_scan_line(reader, nullptr, false);
    if (!(row->flags & DIR_EXPAND)) --state.prevent_expansion;
    // The handler must see the skipping state from before the scan: do_if and do_elif base their
    // decisions on it, and open_conditional saves it for the matching #endif.
    state.skipping = was_skipping;
    *reader->trad_out_cur = '\n';
    // The length leaves out the newline just stored after the text, which stands as a terminator
    // beyond the overlay's end.
    _cpp_push_line_overlay(reader, reader->trad_out_base,
                           size_t(reader->trad_out_cur - reader->trad_out_base));
  }
  // Whatever expansion the directive wanted was done by the scan, so the handler must read the
  // result as it stands; expanding again could replace names a second time. finish_directive_line
  // takes this increment back.
  ++state.prevent_expansion;
}

void finish_directive_line(preproc_reader *reader, bool skip_line) {
  reader_state &state = reader->state;
  if (reader->opts.traditional_mode) {
    // Gives back the increment made by prepare_trad_directive_line. The test for a nonzero count
    // matters when no handler was prepared, as for a null directive, where there may be nothing to
    // give back.
    if (!state.in_deferred_pragma && state.prevent_expansion) --state.prevent_expansion;
    if (reader->overlay_active) _cpp_pop_line_overlay(reader);
    reader->forced_token_location = 0;
  } else if (!state.in_deferred_pragma && skip_line) {
    skip_directive_rest(reader);
    // Rewinding to the base run reuses the token storage for the next line and overwrites the
    // tokens there. keep_tokens holds this off while earlier tokens are still needed.
    if (!reader->keep_tokens) {
      reader->cur_run = &reader->base_run;
      reader->cur_token = reader->base_run.base;
    }
  }
  state.save_comments = !reader->opts.drop_comments;
  state.in_directive = 0;
  state.angled_headers = 0;
  reader->directive = nullptr;
  reader->in_if_expression = false;
}

// Returns nonzero when the line was consumed as a directive, and 0 when the caller should read it
// as ordinary tokens, starting with the name token put back here. State belonging to an
// interrupted macro call or discarded output is saved first, neutralised while the directive runs,
// and put back at the end.
int dispatch_directive(preproc_reader *reader, bool indented) {
  reader_state &state = reader->state;
  const preproc_options &opts = reader->opts;
  uint8_t was_parsing_args = state.parsing_args;
  uint8_t was_discarding = state.discarding_output;
  // While output is discarded, expansion is held off. A directive such as #if still needs it, so
  // it is allowed for this line and stopped again before returning.
  if (was_discarding) state.prevent_expansion = 0;
  if (was_parsing_args) {
    if (opts.pedantic_mode)
      preproc_pedwarning_here(reader, PW_PEDANTIC,
                              "embedding a directive within macro arguments is not portable");
    // Argument collection is suspended so that the directive's tokens are not taken for macro
    // arguments, and expansion is allowed so that the directive can use it.
    state.parsing_args = 0;
    state.prevent_expansion = 0;
  }
  start_directive_state(reader);

  bool assembler = opts.language_row == LANG_ASM;
  const directive_row *row = nullptr;
  int skip = 1;
  const preproc_token *dname = _cpp_lex_token(reader);
  if (dname->kind == TK_NAME && ident_is_directive(dname->value.ident.node)) {
    row = &directive_table[ident_index(dname->value.ident.node)];
    // In a strict standard mode without #elifdef support the name is treated as unknown. It then
    // falls through to the invalid-directive error below, unless the group is being skipped or the
    // input is assembler.
    if ((row->flags & DIR_ELIFDEF) && !opts.elifdef_on && opts.strict_standard) row = nullptr;
  } else if (dname->kind == TK_NUMBER && !assembler) {
    row = &directive_table[D_LINEMARKER];
    if (opts.pedantic_mode && !opts.input_preprocessed && !state.skipping)
      preproc_pedwarning_here(reader, PW_PEDANTIC, "style of line directive is a VORN extension");
  }

  if (row) {
    // A row without DIR_IF_COND breaks the pattern of a file wrapped in one conditional. A #define
    // inside the wrapper also clears the mark, but do_endif sets it again when the outermost
    // conditional closes with its candidate intact.
    if (!(row->flags & DIR_IF_COND)) reader->guard.valid = false;
    // In already preprocessed input, an indented "#" or a row without DIR_IN_I is text left by the
    // earlier pass. Clearing both row and skip sends the line on unchanged. Directives-only mode
    // is exempt because its input still holds directives to be run.
    if (opts.input_preprocessed && !opts.directives_only_mode &&
        (indented || !(row->flags & DIR_IN_I))) {
      skip = 0;
      row = nullptr;
    } else {
      // A header name is one token: "<" starts it in every #include-family
      // line, so that no macro is expanded inside it.
      state.angled_headers = (row->flags & DIR_INCL) != 0;
      state.directive_wants_padding = (row->flags & DIR_INCL) != 0;
      if (!opts.input_preprocessed && !state.skipping) {
        bool objc_import = row == &directive_table[D_IMPORT] && opts.is_objc;
        if (row->origin == ORIGIN_EXTENSION && !objc_import && opts.pedantic_mode)
          preproc_pedwarning_here(reader, PW_PEDANTIC, "#%s is a VORN extension", row->name);
        else if (((row->flags & DIR_DEPRECATED) ||
                  (row == &directive_table[D_IMPORT] && !opts.is_objc)) &&
                 opts.deprecated_warning)
          preproc_warning_here(reader, PW_DEPRECATED, "#%s is a deprecated VORN extension",
                               row->name);
      }
      // Traditional compilers recognise "#" in the first column alone. A traditional directive
      // that is indented would be ignored by them, while a newer one that is not indented would be
      // rejected, so the two cases get opposite advice. #elif gets its own message either way.
      if (opts.traditional_warning && !opts.input_preprocessed) {
        if (row == &directive_table[D_ELIF])
          preproc_warning_here(reader, PW_TRADITIONAL, "suggest not using #elif in traditional C");
        else if (indented && row->origin == ORIGIN_TRADITIONAL)
          preproc_warning_here(reader, PW_TRADITIONAL,
                               "traditional C ignores #%s with the # indented", row->name);
        else if (!indented && row->origin != ORIGIN_TRADITIONAL)
          preproc_warning_here(reader, PW_TRADITIONAL,
                               "suggest hiding #%s from traditional C with an indented #",
                               row->name);
      }
      // In a skipped group the conditional directives still run, because nesting must be tracked
      // to find the matching #endif. Other rows are dropped; skip stays 1, so their line is
      // consumed silently.
      if (state.skipping && !(row->flags & DIR_COND)) row = nullptr;
    }
  } else if (dname->kind == TK_EOF) {
    // The null directive.
  } else if (assembler) {
    // In assembler "#" may start a comment or belong to the assembler's own syntax, so an unknown
    // name is passed through without an error.
    skip = 0;
  } else if (!state.skipping) {
    const char *unrecognised = text_of(cpp_token_text(reader, dname));
    const char *hint = nullptr;
    if (reader->cb.on_suggestion)
      hint = reader->cb.on_suggestion(reader, unrecognised, directive_names);
    if (hint) {
      annotated_location where(reader->line_maps, dname->location);
      where.add_fixit_replace(hint);
      preproc_error_at_annotated(reader, DL_ERROR, &where,
                                 "invalid preprocessing directive #%s; did you mean #%s?",
                                 unrecognised, hint);
    } else {
      preproc_error_at_location(reader, DL_ERROR, dname->location,
                                "invalid preprocessing directive #%s", unrecognised);
    }
  }

  // Set before the preparation and the handler run, because both find out which directive they are
  // working on through this field.
  reader->directive = row;
  if (row) {
    if (opts.traditional_mode) prepare_trad_directive_line(reader);
    row->handler(reader);
  } else if (skip == 0) {
    // The name was read to look it up. Putting it back lets the caller see the line from its first
    // token after the "#".
    _cpp_backup_tokens(reader, 1);
  }
  finish_directive_line(reader, skip != 0);

  if (was_parsing_args && !state.in_deferred_pragma) {
    state.parsing_args = 2;
    state.prevent_expansion = 1;
  }
  if (was_discarding) state.prevent_expansion = 1;
  return skip;
}

// read_macro_name: NAME, not "defined" and not poisoned.
ident_node *read_macro_name(preproc_reader *reader, bool for_define) {
  // Returns null when the line gives no usable name, and callers must test for it. The word
  // "defined" is refused for #define and #undef but accepted when a conditional tests it.
  const preproc_token *token = _cpp_lex_token(reader);
  if (token->kind == TK_NAME) {
    ident_node *node = token->value.ident.node;
    if (for_define && node == reader->spec_nodes.n_defined) {
      preproc_error_here(reader, DL_ERROR, "\"%s\" cannot be used as a macro name",
                         text_of(node->text));
      return nullptr;
    }
    // A poisoned name is refused without a message from this function.
    if (ident_has_flag(node, IDENT_POISONED)) return nullptr;
    return node;
  }
  // In C++ words such as "and" are operators, so they do not arrive as NAME tokens. The flag lets
  // the message give the word and the reason instead of the general complaint about identifiers.
  if (token->flags & TOK_NAMED_OP)
    preproc_error_here(reader, DL_ERROR,
                       "\"%s\" cannot be used as a macro name as it is an operator in C++",
                       text_of(token->value.ident.node->text));
  else if (token->kind == TK_EOF)
    preproc_error_here(reader, DL_ERROR, "no macro name given in #%s directive",
                       current_name(reader));
  else
    preproc_error_here(reader, DL_ERROR, "macro names must be identifiers");
  return nullptr;
}

bool macro_defined_for_test(preproc_reader *reader, ident_node *node, location_t location) {
  // A conditional macro is one whose meaning depends on context, so a test treats it as not
  // defined.
  bool defined = ident_is_macro(node) && !ident_has_flag(node, IDENT_CONDITIONAL);
  // The first use of a macro is announced, and a false result from that call means the name is not
  // to count as defined. The kind is read again afterwards, since the call may have changed the
  // definition. Later tests find IDENT_USED set and skip the call.
  if (defined && !ident_has_flag(node, IDENT_USED) &&
      !_cpp_notify_macro_use(reader, node, location))
    defined = false;
  if (ident_kind_of(node) == IDENT_MACRO) ident_set_flags(node, IDENT_USED);
  return defined;
}

void open_conditional(preproc_reader *reader, bool skip, directive_number kind,
                      const ident_node *candidate) {
  input_buffer *buffer = reader->buffer;
  // A comment or raw string running to the end of the input may have
  // popped the directive's buffer: there is nothing left to skip.
  if (!buffer) return;
  conditional_entry *entry = static_cast<conditional_entry *>(
      obstack_alloc(&reader->buffer_obstack, sizeof(conditional_entry)));
  entry->line = reader->directive_line;
  // Set when no later branch may run: either the enclosing group is skipped or this group is
  // taken. "#if 1" at the top level stores 1, so its #else is skipped. "#if 0" stores 0, so its
  // #else runs. Inside a skipped group it is 1 whatever the condition.
  entry->skip_elses = reader->state.skipping || !skip;
  entry->was_skipping = reader->state.skipping;
  entry->kind = kind;
  // The macro can guard the whole file if nothing came before this conditional and no guard was
  // found earlier. Otherwise null is stored, and do_endif will record nothing.
  entry->guard_candidate =
      reader->guard.valid && !reader->guard.guard_macro ? candidate : nullptr;
  // Must follow the two fields above, which need the skipping state of the enclosing group.
  reader->state.skipping = skip;
  entry->next = buffer->if_stack;
  buffer->if_stack = entry;
}

namespace {

// The defined-ness of the macro name read for #ifdef, #ifndef, #elifdef
// and #elifndef; *FOUND says whether a name was read.
bool test_macro_name(preproc_reader *reader, bool *found, ident_node **out) {
  *found = false;
  ident_node *node = read_macro_name(reader, false);
  if (out) *out = node;
  if (!node) return false;
  *found = true;
  bool defined = macro_defined_for_test(reader, node, reader->directive_line);
  // The client is told of the tested name even when it is not a macro, because the outcome of the
  // test depends on it either way.
  if (reader->cb.on_macro_used) reader->cb.on_macro_used(reader, reader->directive_line, node);
  check_directive_end(reader, PW_NONE);
  return defined;
}

void do_define(preproc_reader *reader) {
  ident_node *node = read_macro_name(reader, true);
  if (!node) return;
  reader->state.save_comments = !reader->opts.drop_comments_in_macros;
  if (reader->cb.on_before_define) reader->cb.on_before_define(reader);
  if (_cpp_define_macro_from_directive(reader, node) && reader->cb.on_define)
    reader->cb.on_define(reader, reader->directive_line, node);
  // A new definition starts as unused. Otherwise a use of the earlier one would hide an
  // unused-macro warning, and the next test of the name would not be announced.
  ident_clear_flags(node, IDENT_USED);
}

void do_undef(preproc_reader *reader) {
  ident_node *node = read_macro_name(reader, true);
  if (node) {
    if (reader->cb.on_before_define) reader->cb.on_before_define(reader);
    // The client is called before the definition is cleared, so it can still look at it, and it is
    // called for names that are not macros too. The unused-macro check below also needs the
    // definition and must come before the clearing.
    if (reader->cb.on_undef) reader->cb.on_undef(reader, reader->directive_line, node);
    if (ident_is_macro(node)) {
      if (ident_has_flag(node, IDENT_WARN_REDEFINED))
        preproc_warning_here(reader, PW_NONE, "undefining \"%s\"", text_of(node->text));
      else if (ident_kind_of(node) == IDENT_BUILTIN && reader->opts.builtin_redefined_warning)
        preproc_warning_at_line(reader, PW_BUILTIN_MACRO_REDEFINED, reader->directive_line, 0,
                                "undefining \"%s\"", text_of(node->text));
      if (ident_kind_of(node) == IDENT_MACRO && node->value.macro &&
          reader->opts.unused_macro_warning)
        _cpp_check_unused_macro(reader, node, nullptr);
      _cpp_clear_node_definition(node);
    }
  }
  check_directive_end(reader, PW_NONE);
}

void do_ifdef(preproc_reader *reader) {
  // A missing or unusable name leaves skip true, so the group is skipped here and in do_ifndef
  // alike. The conditional is opened all the same, which keeps the matching #endif from being
  // reported as stray.
  bool skip = true;
  if (!reader->state.skipping) {
    bool found;
    bool defined = test_macro_name(reader, &found, nullptr);
    if (found) skip = !defined;
  }
  open_conditional(reader, skip, D_IFDEF, nullptr);
}

void do_ifndef(preproc_reader *reader) {
  bool skip = true;
  ident_node *node = nullptr;
  if (!reader->state.skipping) {
    bool found;
    bool defined = test_macro_name(reader, &found, &node);
    if (found) skip = defined;
  }
  // The tested name is offered as the file's guard. It is null in a skipped group or when no name
  // was read, and then nothing can be recorded.
  open_conditional(reader, skip, D_IFNDEF, node);
}

void do_if(preproc_reader *reader) {
  bool skip = true;
  // Inside a skipped group the expression is not parsed, so a malformed one there causes no
  // message. The conditional is still opened to keep the nesting right.
  if (!reader->state.skipping) skip = !parse_if_expression(reader, true);
  open_conditional(reader, skip, D_IF, reader->guard.candidate);
}

void report_after_else(preproc_reader *reader, const conditional_entry *entry,
                       const char *format) {
  preproc_error_here(reader, DL_ERROR, format, current_name(reader));
  preproc_error_at_line(reader, DL_ERROR, entry->line, 0, "the conditional began here");
}

void pedwarn_elifdef(preproc_reader *reader) {
  if (reader->opts.is_cxx)
    preproc_pedwarning_here(reader, PW_PEDANTIC, "#%s before C++23 is a VORN extension",
                            current_name(reader));
  else
    preproc_pedwarning_here(reader, PW_PEDANTIC, "#%s before C2X is a VORN extension",
                            current_name(reader));
}

void do_elif(preproc_reader *reader) {
  conditional_entry *entry = open_conditionals(reader);
  unsigned number = current_number(reader);
  bool family = number != D_ELIF;
  if (!entry) {
    preproc_error_here(reader, DL_ERROR, "#%s without #if", current_name(reader));
    return;
  }
  // An #elif after #else is reported and then handled as usual. do_else left skip_elses at 1, so
  // the group that follows is skipped.
  if (entry->kind == D_ELSE) report_after_else(reader, entry, "#%s after #else");
  entry->kind = D_ELIF;
  const preproc_options &opts = reader->opts;
  // An earlier group was taken or the whole conditional is skipped, so the condition is not
  // evaluated and cannot cause errors. The extension warning is given just when the group above
  // was active: a compiler that did not know the directive would have gone on compiling there.
  if (entry->skip_elses) {
    if (family && !opts.elifdef_on && opts.pedantic_mode && !reader->state.skipping)
      pedwarn_elifdef(reader);
    reader->state.skipping = 1;
  } else {
    // Reached when no group has been taken yet, so skipping is 1 here. In "#if 0, #elif 1" the
    // parse succeeds, skipping becomes 0 and skip_elses becomes 1, which shuts the later branches.
    // With "#elif 0" skipping stays 1 and skip_elses stays 0.
    if (!family) {
      reader->state.skipping = !parse_if_expression(reader, false);
    } else {
      bool found;
      bool defined = test_macro_name(reader, &found, nullptr);
      // With no usable name the skipping state stays as it was, so the group is skipped and a
      // later branch can still be taken.
      if (found) {
        bool skip = number == D_ELIFDEF ? !defined : defined;
        // Since the previous group was skipped, the two differ exactly when this group is to be
        // compiled, which is when an older compiler would behave differently.
        if (!opts.elifdef_on && opts.pedantic_mode && skip != bool(reader->state.skipping))
          pedwarn_elifdef(reader);
        reader->state.skipping = skip;
      }
    }
    entry->skip_elses = !reader->state.skipping;
  }
  // With a second branch, the file may yield text even when the tested macro is defined, so the
  // macro can no longer serve as a guard.
  entry->guard_candidate = nullptr;
}

void do_else(preproc_reader *reader) {
  conditional_entry *entry = open_conditionals(reader);
  if (!entry) {
    preproc_error_here(reader, DL_ERROR, "#else without #if");
    return;
  }
  if (entry->kind == D_ELSE) report_after_else(reader, entry, "#%s after #else");
  entry->kind = D_ELSE;
  // The old skip_elses is exactly whether this group must be skipped. It is then set to 1, so that
  // a stray #else or #elif before the #endif cannot open another group.
  reader->state.skipping = entry->skip_elses;
  entry->skip_elses = 1;
  entry->guard_candidate = nullptr;
  // Inside a skipped outer group trailing text is not reported; finish_directive_line drops it.
  if (!entry->was_skipping && reader->opts.endif_label_warning)
    check_directive_end(reader, PW_ENDIF_LABELS);
}

void do_endif(preproc_reader *reader) {
  input_buffer *buffer = reader->buffer;
  conditional_entry *entry = open_conditionals(reader);
  if (!entry) {
    preproc_error_here(reader, DL_ERROR, "#endif without #if");
    return;
  }
  if (!entry->was_skipping && reader->opts.endif_label_warning)
    check_directive_end(reader, PW_ENDIF_LABELS);
  // The outermost conditional closed with its candidate intact, so up to here the file is wrapped
  // in it. This restores the mark that directives inside the wrapper cleared, and a later
  // directive without DIR_IF_COND clears it again.
  if (!entry->next && entry->guard_candidate) {
    reader->guard.valid = true;
    reader->guard.guard_macro = entry->guard_candidate;
  }
  buffer->if_stack = entry->next;
  reader->state.skipping = entry->was_skipping;
  // Freeing an obstack object also frees everything allocated after it. That is right because
  // conditionals close newest first, and it has to come last because the lines above still read
  // the entry.
  obstack_free(&reader->buffer_obstack, entry);
}

// A copy of the file name TEXT[0..LENGTH) that lives as long as the reader
// (the line maps keep pointers to their file names).
const char *keep_file_name(preproc_reader *reader, const preproc_string &text) {
  // The converted string's length counts its final null, which is left out of the copy: for a.c
  // the length is 4 and 3 bytes are copied. A zero length stays zero instead of wrapping.
  size_t length = text.length ? text.length - 1 : 0;
  return text_of(_cpp_unaligned_copy(reader, text.text, length));
}

// The file name of a #line or linemarker STRING token, or null after an
// error.
const char *read_line_file_name(preproc_reader *reader, const preproc_token *token) {
  preproc_string text{0, nullptr};
  if (!translate_string_tokens_narrow(reader, token, 1, &text, TK_STRING)) return nullptr;
  const char *name = keep_file_name(reader, text);
  // The converted text is a temporary heap buffer, freed once the lasting copy has been made.
  free(const_cast<unsigned char *>(text.text));
  return name;
}

// The digits of a line-number token; false when it is not all digits.
bool line_number_value(const preproc_token *token, uint32_t *value, bool *overflow) {
  const unsigned char *text = token->value.str.text;
  uint32_t length = token->value.str.length;
  uint32_t v = 0;
  *overflow = false;
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    // Digit separators are passed over, so 1'000 reads as 1000.
    if (c == '\'') continue;
    if (c < '0' || c > '9') return false;
    // From 429496730 on, a further digit must overflow 32 bits: ten times that is 4294967300. With
    // 429496729 it depends on the digit, as 5 gives 4294967295 and fits while 6 does not, which
    // the second test catches. Scanning goes on after an overflow, so a later non-digit still
    // makes the token invalid.
    if (v >= 429496730u) *overflow = true;
    uint64_t next = uint64_t(v) * 10 + (c - '0');
    if (next > 0xFFFFFFFFu) *overflow = true;
    v = uint32_t(next);
  }
  *value = v;
  return true;
}

struct map_state {
  const char *file;
  int sysp;
};

map_state current_map_state(preproc_reader *reader) {
  const ordinary_map *map = reader->line_maps ? linemap_last_ordinary_map(reader->line_maps)
                                              : nullptr;
  // Without a map there is no current file, so callers get an empty name and level 0 and need no
  // null test.
  if (!map) return {"", 0};
  return {map->file, map->sysp};
}

void mark_line_directive_seen(preproc_reader *reader) {
  if (reader->line_maps) reader->line_maps->line_directive_seen = true;
}

void do_line(preproc_reader *reader) {
  map_state old = current_map_state(reader);
  // The standards set these limits: 32767 before C99 and 2147483647 from C99 on. They are checked
  // in pedantic mode; otherwise a warning comes just for a number that does not fit 32 bits. After
  // either diagnostic the value is still used.
  uint32_t limit = reader->opts.c99_rules ? 2147483647u : 32767u;
  const preproc_token *token = directive_token(reader, true);
  uint32_t value = 0;
  bool overflow = false;
  if (token->kind == TK_EOF) {
    preproc_error_here(reader, DL_ERROR, "unexpected end of file after #line");
    return;
  }
  if (token->kind != TK_NUMBER || !line_number_value(token, &value, &overflow)) {
    preproc_error_here(reader, DL_ERROR, "\"%s\" after #line is not a positive integer",
                       text_of(cpp_token_text(reader, token)));
    return;
  }
  if (reader->opts.pedantic_mode && (value == 0 || value > limit || overflow))
    preproc_pedwarning_here(reader, PW_PEDANTIC, "line number out of range");
  else if (overflow)
    preproc_warning_here(reader, PW_NONE, "line number out of range");

  // A #line without a file name keeps the current one and changes the number alone.
  const char *file = old.file;
  token = directive_token(reader, true);
  if (token->kind == TK_STRING) {
    const char *name = read_line_file_name(reader, token);
    if (!name) return;
    file = name;
    check_directive_end(reader, PW_NONE);
  } else if (token->kind != TK_EOF) {
    preproc_error_here(reader, DL_ERROR, "\"%s\" is not a valid filename",
                       text_of(cpp_token_text(reader, token)));
    return;
  }
  // The line is read to its end before the map changes, so that the new numbering starts with the
  // line after the directive. The old system-header level is passed on, since #line cannot alter
  // it.
  skip_directive_rest(reader);
  notify_file_change(reader, LC_RENAME_VERBATIM, file, value, old.sysp);
  mark_line_directive_seen(reader);
}

// Whether FLAG may follow the flag LAST (0 before the first).
bool linemarker_flag_allowed(unsigned flag, unsigned last) {
  // Enter and leave must come first and exclude each other, the system-header flag may follow
  // either or stand first, and the extern-C flag needs the system-header flag right before it. So
  // enter, system header, extern C is accepted, while a repeated flag or extern C alone is
  // refused.
  switch (flag) {
    case LINEMARKER_ENTER:
    case LINEMARKER_LEAVE:
      return last == 0;
    case LINEMARKER_SYSTEM_HEADER:
      return last <= LINEMARKER_LEAVE;
    case LINEMARKER_EXTERN_C:
      return last == LINEMARKER_SYSTEM_HEADER;
    default:
      return false;
  }
}

// The linemarker flags after the file name: *REASON and *LEVEL.
void read_linemarker_flags(preproc_reader *reader, int *reason, int *level) {
  *reason = LC_RENAME_VERBATIM;
  *level = 0;
  unsigned last = 0;
  for (;;) {
    const preproc_token *token = directive_token(reader, false);
    if (token->kind == TK_EOF) return;
    // Anything but a one-character number keeps flag 0, which linemarker_flag_allowed refuses, so
    // bad tokens and bad flags share one error.
    unsigned flag = 0;
    if (token->kind == TK_NUMBER && token->value.str.length == 1)
      flag = token->value.str.text[0] - '0';
    if (!linemarker_flag_allowed(flag, last)) {
      preproc_error_here(reader, DL_ERROR, "invalid flag \"%s\" in line directive",
                         text_of(cpp_token_text(reader, token)));
      // Flags accepted before the bad one stay in effect, and the caller goes on to obey the
      // linemarker with them.
      return;
    }
    switch (linemarker_flag(flag)) {
      case LINEMARKER_ENTER:
        *reason = LC_ENTER;
        break;
      case LINEMARKER_LEAVE:
        *reason = LC_LEAVE;
        break;
      case LINEMARKER_SYSTEM_HEADER:
        *level = 1;
        break;
      case LINEMARKER_EXTERN_C:
        *level = 2;
        break;
    }
    last = flag;
  }
}

void do_linemarker(preproc_reader *reader) {
  map_state old = current_map_state(reader);
  // dispatch_directive has already read the number to recognise the line. It is put back so that
  // the operands can be read here from the start.
  _cpp_backup_tokens(reader, 1);
  const preproc_token *token = directive_token(reader, true);
  uint32_t value = 0;
  bool overflow;
  if (token->kind != TK_NUMBER || !line_number_value(token, &value, &overflow)) {
    preproc_error_here(reader, DL_ERROR, "\"%s\" after # is not a positive integer",
                       text_of(cpp_token_text(reader, token)));
    return;
  }
  const char *file = old.file;
  int reason = LC_RENAME_VERBATIM;
  // A linemarker without a file name keeps the current level. With a name, read_linemarker_flags
  // starts again from 0, so a name without flags ends system-header treatment.
  int level = old.sysp;
  bool named = false;
  token = directive_token(reader, true);
  if (token->kind != TK_EOF) {
    if (token->kind != TK_STRING) {
      preproc_error_here(reader, DL_ERROR, "\"%s\" is not a valid filename",
                         text_of(cpp_token_text(reader, token)));
      return;
    }
    const char *name = read_line_file_name(reader, token);
    if (!name) return;
    file = name;
    named = true;
    read_linemarker_flags(reader, &reason, &level);
    if (reason == LC_ENTER) record_linemarker_include(reader, file);
    check_directive_end(reader, PW_NONE);
  }
  skip_directive_rest(reader);

  if (reason == LC_LEAVE) {
    linemap_set *maps = reader->line_maps;
    const ordinary_map *map = maps ? linemap_last_ordinary_map(maps) : nullptr;
    // A leave marker has to return to the file that included the current one. An empty name stands
    // for that file. If there is no includer, or the given name differs from its name, the marker
    // is ignored with a warning and the maps stay as they are.
    const ordinary_map *from = map ? linemap_includer_map(maps, map) : nullptr;
    if (from && named && !file[0]) file = from->file;
    if (!from || (named && strcmp(from->file, file) != 0)) {
      preproc_warning_here(reader, PW_NONE,
                           "file \"%s\" linemarker ignored due to incorrect nesting", file);
      return;
    }
  }
  // Only a linemarker that is obeyed changes the buffer's system-header
  // level: an ignored one changes nothing.
  if (named && reader->buffer) reader->buffer->sysp = uint8_t(level);
  if (reader->line_maps && reader->line_maps->highest_location) --reader->line_maps->highest_location;
  notify_file_change(reader, reason, file, value, level);
  mark_line_directive_seen(reader);
}

}  // namespace

// Reads a header name whose "<" came as a token of its own and returns it as a string the caller
// must free. The spellings are joined, with any white space before a token becoming one space. If
// the ">" is missing, the error is reported and the text gathered so far is still returned.
char *read_angled_header_name(preproc_reader *reader) {
  size_t capacity = 1024, length = 0;
  char *text = static_cast<char *>(checked_malloc(capacity));
  for (;;) {
    const preproc_token *token = directive_token(reader, true);
    if (token->kind == TK_GREATER) break;
    if (token->kind == TK_EOF) {
      preproc_error_here(reader, DL_ERROR, "missing terminating > character");
      break;
    }
    size_t bound = cpp_token_spelling_bound(token);
    // The two extra bytes are for a leading space and the final null. With length 1020 and a bound
    // of 10, 1032 exceeds 1024, so the buffer grows to (1024 + 12) * 2 = 2072 bytes.
    if (length + bound + 2 > capacity) {
      capacity = (capacity + bound + 2) * 2;
      text = static_cast<char *>(checked_realloc(text, capacity));
    }
    if (token->flags & TOK_WHITE_BEFORE) text[length++] = ' ';
    unsigned char *out = reinterpret_cast<unsigned char *>(text + length);
    length += size_t(cpp_write_token_spelling(reader, token, out, true) - out);
  }
  text[length] = 0;
  return text;
}

namespace {

// The COMMENT tokens of the rest of an #include line, null-terminated;
// other tokens get the extra-token diagnostic.
const preproc_token **collect_line_comments(preproc_reader *reader) {
  size_t capacity = 8, count = 0;
  const preproc_token **list =
      static_cast<const preproc_token **>(checked_malloc(capacity * sizeof *list));
  bool warned = false;
  for (;;) {
    const preproc_token *token = _cpp_lex_token(reader);
    if (token->kind == TK_EOF) break;
    if (token->kind == TK_PADDING) continue;
    if (token->kind == TK_COMMENT) {
      // One slot is kept for the final null. With room for 8, storing the eighth comment, when
      // count is 7, first doubles the list to 16.
      if (count + 1 >= capacity) {
        capacity *= 2;
        list = static_cast<const preproc_token **>(
            checked_realloc(list, capacity * sizeof *list));
      }
      list[count++] = token;
    } else if (!warned) {
      warned = true;
      preproc_pedwarning_here(reader, PW_NONE, "extra tokens at end of #%s directive",
                              current_name(reader));
    }
  }
  list[count] = nullptr;
  return list;
}

}  // namespace

char *parse_include_name(preproc_reader *reader, const char *directive_name, bool *angle,
                         location_t *location, const preproc_token ***comments,
                         bool check_end) {
  // Returns the bare name for the caller to free, or null after an error. A separate "<" token
  // turns up when the name comes from a macro, because angled_headers makes a directly written
  // <name> a single token. A raw string is refused, as its spelling cannot be unwrapped by
  // removing one character at either end.
  const preproc_token *token = directive_token(reader, true);
  *location = token->location;
  *angle = false;
  char *name = nullptr;
  if (token->kind == TK_LESS) {
    *angle = true;
    name = read_angled_header_name(reader);
  } else if (token->kind == TK_HEADER_NAME ||
             (token->kind == TK_STRING && token->value.str.text[0] != 'R')) {
    const char *text = text_of(token->value.str.text);
    size_t length = token->value.str.length;
    // Removes the delimiters: "a.h" has length 5, so 4 bytes are allocated, 3 are copied and the
    // null goes at index 3.
    name = static_cast<char *>(checked_malloc(length > 1 ? length - 1 : 1));
    if (length >= 2) memcpy(name, text + 1, length - 2);
    name[length >= 2 ? length - 2 : 0] = 0;
    *angle = token->kind == TK_HEADER_NAME;
  } else {
    preproc_error_here(reader, DL_ERROR, "#%s expects \"FILENAME\" or <FILENAME>",
                       directive_name);
    return nullptr;
  }
  // Collecting comments reads the line to its end and reports extra tokens itself, so
  // check_directive_end is needed just in the other case.
  if (comments && reader->state.save_comments)
    *comments = collect_line_comments(reader);
  else if (check_end)
    check_directive_end(reader, PW_NONE);
  return name;
}

namespace {

// After a fatal error nothing more is read, even when the client goes on:
// every buffer ends where it stands (the current one after this line), so
// each is popped as at its end, without the conditionals it left open.
// An include cycle with two branches would otherwise double its work at
// each level up to the depth limit.
void stop_reading(preproc_reader *reader) {
  for (input_buffer *buffer = reader->buffer; buffer; buffer = buffer->prev) {
    buffer->next_line = buffer->limit;
    buffer->if_stack = nullptr;
  }
  // A traditional directive line lies over its buffer, whose place comes
  // back when the directive ends.
  if (reader->overlay_active) reader->overlay_saved_next_line = reader->overlay_saved_rlimit;
}

void run_include(preproc_reader *reader, int include_type) {
  const preproc_options &opts = reader->opts;
  // There is no earlier place in the search path to continue from in the main file, so the
  // directive becomes a plain #include after a warning, unless main_file_search says otherwise.
  if (include_type == INCLUDE_NEXT && opts.main_file_search == 0 && reader->buffer &&
      (reader->buffer->prev == nullptr || reader->buffer->file == reader->main_file)) {
    preproc_warning_here(reader, PW_NONE, "#include_next in primary source file");
    include_type = INCLUDE_PLAIN;
  }
  // Comments were turned off for the directive; restoring the option here lets parse_include_name
  // gather those after the name for the client's callback.
  reader->state.save_comments = !opts.drop_comments;
  reader->state.in_directive = 2;
  bool angle;
  location_t location;
  const preproc_token **comments = nullptr;
  char *name = parse_include_name(reader, current_name(reader), &angle, &location, &comments, true);
  if (!name) return;
  linemap_set *maps = reader->line_maps;
  if (!name[0]) {
    preproc_error_at_location(reader, DL_ERROR, location, "empty filename in #%s",
                              current_name(reader));
  } else if (maps && opts.include_depth_limit && maps->depth >= opts.include_depth_limit) {
    preproc_error_here(reader, DL_FATAL,
                       "#include nested depth %u exceeds maximum of %u (use "
                       "-fmax-include-depth=DEPTH to increase the maximum)",
                       unsigned(maps->depth), unsigned(opts.include_depth_limit));
    stop_reading(reader);
  } else {
    // The rest of the line must be read before the new file is entered, since later reads would
    // take their tokens from that file. The EOF read here also makes the skip in
    // finish_directive_line do nothing.
    skip_directive_rest(reader);
    if (reader->cb.on_include)
      reader->cb.on_include(reader, reader->directive_line,
                            reinterpret_cast<const unsigned char *>(current_name(reader)), name,
                            angle, comments);
    enter_include(reader, name, angle, include_type, location);
  }
  // The name and the comment list are freed when the directive ends, so an on_include callback
  // must copy what it wants to keep.
  free(name);
  free(comments);
}

void do_include(preproc_reader *reader) { run_include(reader, INCLUDE_PLAIN); }
void do_include_next(preproc_reader *reader) { run_include(reader, INCLUDE_NEXT); }
void do_import(preproc_reader *reader) { run_include(reader, INCLUDE_IMPORT); }

void report_line_text(preproc_reader *reader, bool error) {
  // The directive's name is the token just read: the message names it.
  location_t where = preproc_current_diagnostic_location(reader);
  // The location is taken before the message is read, because reading the line moves the current
  // position. The directive's line serves when no token location is known.
  if (!where) where = reader->directive_line;
  // The message is to appear as written, so macro names in it must not be expanded. Passing it
  // through "%s" below keeps percent signs in the text from being taken as formats.
  ++reader->state.prevent_expansion;
  unsigned char *text = cpp_line_to_string(reader, current_name(reader));
  --reader->state.prevent_expansion;
  if (error)
    preproc_error_at_location(reader, DL_ERROR, where, "%s", text_of(text));
  else
    preproc_syshdr_warning_at_line(reader, PW_WARNING_DIRECTIVE, where, 0, "%s", text_of(text));
  free(text);
}

void do_error(preproc_reader *reader) { report_line_text(reader, true); }
void do_warning(preproc_reader *reader) { report_line_text(reader, false); }

void do_ident(preproc_reader *reader) {
  const preproc_token *token = directive_token(reader, true);
  if (token->kind != TK_STRING) {
    preproc_error_here(reader, DL_ERROR, "invalid #%s directive", current_name(reader));
    return;
  }
  if (reader->cb.on_ident) {
    // The client gets the string as spelled in the source, quotes included and escapes not
    // converted. The structure is local, so its address must not be kept after the call.
    preproc_string text{token->value.str.length, token->value.str.text};
    reader->cb.on_ident(reader, reader->directive_line, &text);
  }
  check_directive_end(reader, PW_NONE);
}

}  // namespace

// The table comes last, after every handler of this file; the pragma
// module's handlers are declared in pragma.h.
const directive_row directive_table[DIRECTIVE_COUNT] = {
#define DIRECTIVE(number, name, handler, origin, flags) \
  {handler, name, sizeof name - 1, origin, flags},
#include "libprep/directives.def"
#undef DIRECTIVE
    {do_linemarker, "#", 1, ORIGIN_TRADITIONAL, DIR_IN_I},
};
