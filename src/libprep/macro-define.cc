// Macro definition: the rest of a #define line into a macro record.
//
// The token after the name decides the form: "(" directly after it opens a
// parameter list, anything else starts the body of an object-like macro.
// Parameters are marked by turning their identifier nodes into macro
// arguments (their old value and kind saved and restored at the end), so
// that the body lexer recognises a parameter by its node.  Body tokens are
// gathered into a growing array: a "#" is folded into the parameter after
// it as TOK_STRINGIFY, a "##" into the token before it as TOK_PASTE_LEFT,
// and every token passes the __VA_OPT__ tracker.  A complete body is
// copied into a record in the aligned pool and installed in the node, with
// the redefinition and unused-macro warnings.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-run.h"
#include "libprep/traditional.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// A parameter node's value and kind before it became a macro argument.
struct saved_parameter {
  ident_node *node;
  // Copied before the node is marked, because marking overwrites the value with the parameter's
  // index.
  ident_value value;
  ident_kind kind;
};

// Working storage for one #define, zeroed at the start. The arrays live on the heap and are freed
// by _cpp_define_macro_from_directive whether or not parsing succeeds; commit_record copies what
// must outlive them into the pool.
struct definition_state {
  preproc_reader *reader;
  saved_parameter *saved;
  ident_node **params;
  unsigned param_count;
  unsigned param_capacity;
  preproc_token *body;
  unsigned count;
  unsigned capacity;
  unsigned extra;  // kept "##" tokens
  bool funlike;
  bool variadic;
};

const char *node_name(const ident_node *node) { return reinterpret_cast<const char *>(node->text); }

// Adds one parameter and marks its node. It fails if the node is already marked, which is how a
// repeated name such as f(a, a) is caught with no search of the list. The old kind and value must
// be saved before the marking at the end.
bool save_macro_parameter(definition_state *d, ident_node *node, ident_node *spelling) {
  if (ident_kind_of(node) == IDENT_MACRO_ARG) {
    preproc_error_here(d->reader, DL_ERROR, "duplicate macro parameter \"%s\"", node_name(node));
    return false;
  }
  if (d->param_count == d->param_capacity) {
    d->param_capacity = d->param_capacity * 2 + 4;
    d->saved = static_cast<saved_parameter *>(
        checked_realloc(d->saved, d->param_capacity * sizeof(saved_parameter)));
    d->params = static_cast<ident_node **>(
        checked_realloc(d->params, d->param_capacity * sizeof(ident_node *)));
  }
  d->saved[d->param_count] = saved_parameter{node, node->value, ident_kind_of(node)};
  d->params[d->param_count] = spelling;
  ++d->param_count;
  ident_set_kind(node, IDENT_MACRO_ARG);
  // The count has already been raised, so indices start at 1 for the first parameter.
  node->value.argument_index = d->param_count;
  return true;
}

// Undoes the marking for however many parameters were saved, so it also suits a parse that stopped
// halfway and an object-like macro, which has none. Without it these identifiers would still be
// taken for macro arguments after the directive.
void restore_macro_parameters(definition_state *d) {
  for (unsigned i = d->param_count; i-- > 0;) {
    saved_parameter &p = d->saved[i];
    ident_set_kind(p.node, p.kind);
    p.node->value = p.value;
  }
}

const char *token_name(preproc_reader *reader, const preproc_token *token) {
  return reinterpret_cast<const char *>(cpp_token_text(reader, token));
}

// params: '(' [ name { ',' name } [ '...' ] | '...' ] ')'
bool parse_parameters(definition_state *d) {
  preproc_reader *reader = d->reader;
  bool is_cxx = reader->opts.is_cxx;
  // These two flags tell which token may come next: () is accepted with both false, (a) with the
  // first true, and (a,) is refused because the comma is still open. In the switch below, continue
  // means the token was accepted, while break drops to the shared error report after it.
  bool prev_was_name = false;
  bool after_comma = false;
  for (;;) {
    const preproc_token *token = _cpp_lex_token(reader);
    switch (token->kind) {
      case TK_COMMENT:
        if (!reader->opts.drop_comments_in_macros) continue;
        break;
      case TK_NAME:
        if (prev_was_name) break;
        if (!save_macro_parameter(d, token->value.ident.node, token->value.ident.spelling))
          return false;
        prev_was_name = true;
        after_comma = false;
        continue;
      case TK_CLOSE_PAREN:
        if (!after_comma && (prev_was_name || d->param_count == 0)) return true;
        break;
      case TK_COMMA:
        if (!prev_was_name) break;
        prev_was_name = false;
        after_comma = true;
        continue;
      case TK_ELLIPSIS:
        // Alone, the ellipsis adds __VA_ARGS__ as a parameter of its own, so f(a, ...) has two.
        // Directly after a name, as in f(args...), it makes that existing parameter the variadic
        // one and adds none.
        if (!prev_was_name) {
          if (!save_macro_parameter(d, reader->spec_nodes.n__VA_ARGS__,
                                    reader->spec_nodes.n__VA_ARGS__))
            return false;
          // Raised for the anonymous form and lowered again by _cpp_define_macro_from_directive
          // once the definition has been read, on failure too.
          reader->state.va_args_ok = 1;
          if (!reader->opts.c99_rules && reader->opts.pedantic_mode &&
              reader->opts.variadic_macro_warning)
            preproc_pedwarning_here(reader, PW_VARIADIC_MACROS,
                                    is_cxx ? "anonymous variadic macros were introduced in C++11"
                                           : "anonymous variadic macros were introduced in C99");
          else if (reader->opts.c90_c99_compat_warning > 0 && !is_cxx)
            preproc_warning_here(reader, PW_C90_C99_COMPAT,
                                 "anonymous variadic macros were introduced in C99");
        } else if (reader->opts.pedantic_mode && reader->opts.variadic_macro_warning) {
          preproc_pedwarning_here(reader, PW_VARIADIC_MACROS,
                                  is_cxx ? "ISO C++ does not permit named variadic macros"
                                         : "ISO C does not permit named variadic macros");
        }
        d->variadic = true;
        token = _cpp_lex_token(reader);
        if (token->kind == TK_CLOSE_PAREN) return true;
        if (token->kind == TK_EOF)
          preproc_error_here(reader, DL_ERROR, "expected ')' before end of line");
        else
          preproc_error_here(reader, DL_ERROR, "expected ')' after \"...\"");
        return false;
      case TK_EOF:
        preproc_error_here(reader, DL_ERROR, prev_was_name
                                                 ? "expected ')' before end of line"
                                                 : "expected parameter name before end of line");
        return false;
      default:
        break;
    }
    if (prev_was_name)
      preproc_error_here(reader, DL_ERROR, "expected ',' or ')', found \"%s\"",
                         token_name(reader, token));
    else
      preproc_error_here(reader, DL_ERROR, "expected parameter name, found \"%s\"",
                         token_name(reader, token));
    return false;
  }
}

// The returned pointer leads into the growing array, so it is good until the next append, which
// may move the array.
preproc_token *append_body_token(definition_state *d, const preproc_token *token) {
  if (d->count == d->capacity) {
    d->capacity = d->capacity * 2 + 16;
    d->body = static_cast<preproc_token *>(
        checked_realloc(d->body, d->capacity * sizeof(preproc_token)));
  }
  d->body[d->count] = *token;
  return &d->body[d->count++];
}

bool is_ident_byte(const preproc_reader *reader, unsigned char c) {
  return char_is_idnum(c) || (c == '$' && reader->opts.dollar_in_identifiers);
}

// With -Wtraditional: a literal naming a parameter as a whole word would
// have been stringified by traditional preprocessors.
void check_trad_stringification(definition_state *d, const preproc_token *token) {
  // Splits the literal into runs of identifier bytes and compares whole runs: with a parameter x,
  // the literal "x xy" matches at its first run, while "xy" does not match. The scan stops at the
  // first match, giving one warning per literal at most.
  const unsigned char *p = token->value.str.text;
  const unsigned char *limit = p + token->value.str.length;
  while (p < limit) {
    if (!is_ident_byte(d->reader, *p)) {
      ++p;
      continue;
    }
    const unsigned char *start = p;
    while (p < limit && is_ident_byte(d->reader, *p)) ++p;
    size_t length = size_t(p - start);
    for (unsigned i = 0; i < d->param_count; ++i) {
      const ident_node *param = d->saved[i].node;
      if (param->length == length && memcmp(param->text, start, length) == 0) {
        preproc_warning_here(d->reader, PW_TRADITIONAL,
                             "macro argument \"%s\" would be stringified in traditional C",
                             node_name(param));
        return;
      }
    }
  }
}

bool is_quiet_other(const preproc_token *token) {
  static const char allowed[] = "!\"#%&'()*+,-./:;<=>?[\\]^{|}~";
  // strchr also finds the NUL that ends its string, so a zero byte would count as allowed without
  // this second test.
  return token->kind == TK_OTHER && strchr(allowed, token->value.str.text[0]) &&
         token->value.str.text[0] != 0;
}

void warn_missing_whitespace(preproc_reader *reader, const preproc_token *token) {
  if (reader->opts.c99_rules) {
    preproc_pedwarning_here(reader, PW_NONE,
                            reader->opts.is_cxx ? "ISO C++11 requires whitespace after the macro name"
                                                : "ISO C99 requires whitespace after the macro name");
    return;
  }
  // Without the C99 rules, the stronger diagnostic is kept for tokens such as @ or a backquote,
  // which the list in is_quiet_other leaves out.
  bool pedantic = token->kind == TK_ATSIGN || token->kind == TK_AT_NAME ||
                  token->kind == TK_OBJC_STRING ||
                  (token->kind == TK_OTHER && !is_quiet_other(token));
  if (pedantic)
    preproc_pedwarning_here(reader, PW_NONE, "missing whitespace after the macro name");
  else
    preproc_warning_here(reader, PW_NONE, "missing whitespace after the macro name");
}

// Folds the "#" stored last into TOKEN, the parameter (or __VA_OPT__)
// after it, which becomes a stringified operand.
void fold_stringify(definition_state *d, const preproc_token *token) {
  preproc_token &hash = d->body[d->count - 1];
  // Whitespace before the "#" becomes the operand's leading whitespace, while whitespace between
  // "#" and the operand is remembered as TOK_OP_WHITE. For "+ # x" the stored token carries both
  // flags, for "+#x" neither. The flags are worked out first because the assignment below
  // overwrites the "#" token.
  uint16_t flags = uint16_t((token->flags & ~TOK_WHITE_BEFORE) | TOK_STRINGIFY |
                            (hash.flags & TOK_WHITE_BEFORE));
  if (hash.flags & TOK_DIGRAPH) flags |= TOK_OP_DIGRAPH;
  if (token->flags & TOK_WHITE_BEFORE) flags |= TOK_OP_WHITE;
  hash = *token;
  hash.flags = flags;
}

bool is_parameter(const preproc_token *token) {
  return token->kind == TK_NAME && ident_kind_of(token->value.ident.node) == IDENT_MACRO_ARG;
}

// body: { token } with "#" parameter, "##" between operands, __VA_OPT__ groups.
bool parse_body(definition_state *d, const preproc_token *token) {
  preproc_reader *reader = d->reader;
  va_opt_tracker tracker;
  va_opt_init(&tracker, reader, d->variadic, nullptr);
  bool following_paste = false;
  bool is_asm = reader->opts.language_row == LANG_ASM;
  unsigned extra = 0;
  for (;; token = _cpp_lex_direct(reader)) {
    // Parameter references are rewritten in a copy, because the checks below and the __VA_OPT__
    // tracker still need the token as it was lexed.
    preproc_token converted = *token;
    if (is_parameter(token)) {
      converted.kind = TK_MACRO_ARG;
      converted.value.macro_arg.index = token->value.ident.node->value.argument_index;
      converted.value.macro_arg.spelling = token->value.ident.spelling;
    }
    bool folded = false;
    // A "#" is first stored like an ordinary token and settled when the next one arrives; in an
    // object-like macro it simply stays. This test comes before the one for TK_EOF, so a "#" at
    // the very end of a function-like body is an error as well. Assembler sources keep a "#" that
    // has no parameter after it.
    if (d->funlike && d->count && d->body[d->count - 1].kind == TK_HASH) {
      bool is_va_opt = d->variadic && token->kind == TK_NAME &&
                       token->value.ident.node == reader->spec_nodes.n__VA_OPT__;
      if (converted.kind == TK_MACRO_ARG || is_va_opt) {
        fold_stringify(d, &converted);
        folded = true;
      } else if (!is_asm) {
        preproc_error_here(reader, DL_ERROR, "'#' is not followed by a macro parameter");
        return false;
      }
    }
    if (token->kind == TK_EOF) {
      if (following_paste) {
        preproc_error_here(reader, DL_ERROR,
                           "'##' cannot appear at either end of a macro expansion");
        return false;
      }
      if (d->variadic && tracker.state != 0) {
        preproc_error_at_location(reader, DL_ERROR, tracker.location, "unterminated __VA_OPT__");
        return false;
      }
      break;
    }
    if (token->kind == TK_PASTE) {
      if (d->count == 0) {
        preproc_error_here(reader, DL_ERROR,
                           "'##' cannot appear at either end of a macro expansion");
        return false;
      }
      if (following_paste) {
        // A further "##" stays as an extra token remembering its position.
        preproc_token *kept = append_body_token(d, token);
        // In "a ## ## b" the first "##" becomes a flag on a and is not stored; the second is
        // stored at index 1 and records that 1, since sorting later moves it.
        kept->value.token_number = d->count - 1;
        ++extra;
      } else {
        preproc_token &previous = d->body[d->count - 1];
        previous.flags |= TOK_PASTE_LEFT;
        if (token->flags & TOK_DIGRAPH) previous.flags |= TOK_OP_DIGRAPH;
        if (token->flags & TOK_WHITE_BEFORE) previous.flags |= TOK_OP_WHITE;
      }
      following_paste = true;
    } else {
      if (!folded) append_body_token(d, &converted);
      if (reader->opts.traditional_warning && d->funlike && d->param_count &&
          (token->kind == TK_STRING || token->kind == TK_CHAR))
        check_trad_stringification(d, token);
      following_paste = false;
    }
    if (tracker.variadic && va_opt_update(&tracker, token) == VA_OPT_ERROR) return false;
  }
  if (extra) {
    // Move the extra "##" tokens behind the others, keeping their order.
    preproc_token *ordered =
        static_cast<preproc_token *>(checked_malloc(d->count * sizeof(preproc_token)));
    // For the body a, "##", b with one extra token, normal starts at 0 and extras at 2, which
    // gives a, b, "##". Having them last lets macro_real_token_count strip them from the end.
    unsigned normal = 0, extras = d->count - extra;
    for (unsigned i = 0; i < d->count; ++i) {
      if (d->body[i].kind == TK_PASTE)
        ordered[extras++] = d->body[i];
      else
        ordered[normal++] = d->body[i];
    }
    free(d->body);
    d->body = ordered;
    d->capacity = d->count;
    d->extra = extra;
  }
  // Whitespace between the name and the body is not part of the definition, so one space or
  // several leave the same first token.
  if (d->count) d->body[0].flags &= uint16_t(~TOK_WHITE_BEFORE);
  return true;
}

// The macro record of NODE, materialising a lazy or deferred one.
macro_record *materialise(preproc_reader *reader, ident_node *node, location_t location) {
  // A null pointer in a macro node means that the definition is deferred. The fetch may find none
  // and turn the node into IDENT_VOID, so its kind has to be read again afterwards.
  macro_record *macro = node->value.macro;
  if (!macro) {
    fetch_deferred_macro(reader, location, node);
    return ident_kind_of(node) == IDENT_MACRO ? node->value.macro : nullptr;
  }
  if (macro->lazy && reader->cb.on_lazy_macro) {
    // The field holds the index plus one, which leaves 0 to mean that nothing is pending. It is
    // zeroed after the hook so that the hook runs once per record.
    reader->cb.on_lazy_macro(reader, macro, macro->lazy - 1);
    macro->lazy = 0;
  }
  return macro;
}

// The order of the tests matters. IDENT_WARN_REDEFINED overrides the rest, a conditional macro is
// replaced silently, and a built-in follows its option. An ordinary macro is compared with the new
// one, so repeating the same definition gives no warning; that comparison may fetch a deferred
// definition and so change the node.
bool warn_of_redefinition(preproc_reader *reader, ident_node *node, const macro_record *macro) {
  if (ident_has_flag(node, IDENT_WARN_REDEFINED)) return true;
  if (ident_has_flag(node, IDENT_CONDITIONAL)) return false;
  if (ident_kind_of(node) == IDENT_BUILTIN) return reader->opts.builtin_redefined_warning;
  macro_record *old = materialise(reader, node, reader->directive_line);
  return old && macro_definitions_differ(old, macro);
}

void install_definition(preproc_reader *reader, ident_node *node, macro_record *macro) {
  if (ident_is_macro(node)) {
    bool user = ident_kind_of(node) == IDENT_MACRO;
    macro_record *old = user ? node->value.macro : nullptr;
    // Has to run while the node still holds the old record: the final walk in warn_unused_macros
    // looks at nodes, so it would see just the new definition.
    if (reader->opts.unused_macro_warning && old)
      _cpp_check_unused_macro(reader, node, nullptr);
    if (warn_of_redefinition(reader, node, macro)) {
      // Read again because warn_of_redefinition may have fetched a deferred record into the node.
      old = user ? node->value.macro : nullptr;
      int reason = (!user && !ident_has_flag(node, IDENT_WARN_REDEFINED))
                       ? PW_BUILTIN_MACRO_REDEFINED
                       : PW_NONE;
      bool shown = preproc_pedwarning_at_line(reader, reason, reader->directive_line, 0,
                                              "\"%s\" redefined", node_name(node));
      // The note refers to the warning, so it is left out when the warning was suppressed.
      if (shown && old)
        preproc_error_at_line(reader, DL_NOTE, old->line, 0,
                              "this is the location of the previous definition");
    }
    _cpp_clear_node_definition(node);
  }
  ident_set_kind(node, IDENT_MACRO);
  ident_clear_flags(node, IDENT_DISABLED | IDENT_USED | IDENT_CONDITIONAL);
  node->value.macro = macro;
  // The prefix is 7 characters long, so the name must go beyond it. Such names get the flag that
  // makes a later redefinition warn even if the text is the same. The three exceptions are
  // switches that programs customarily define themselves before including C headers.
  if (node->length > 7 && memcmp(node->text, "__STDC_", 7) == 0 &&
      strcmp(node_name(node), "__STDC_FORMAT_MACROS") != 0 &&
      strcmp(node_name(node), "__STDC_LIMIT_MACROS") != 0 &&
      strcmp(node_name(node), "__STDC_CONSTANT_MACROS") != 0)
    ident_set_flags(node, IDENT_WARN_REDEFINED);
}

// Builds the lasting record from the working arrays without touching the macro's node. The pool
// arrays are sized exactly; for an empty parameter list or body nothing is allocated, and the
// pointer stays zeroed by _cpp_make_macro.
macro_record *commit_record(definition_state *d) {
  preproc_reader *reader = d->reader;
  macro_record *macro = static_cast<macro_record *>(_cpp_pool_alloc(reader, sizeof(macro_record)));
  _cpp_make_macro(reader, MACRO_KIND_ISO, macro);
  if (d->funlike) macro->bits |= MACRO_FUNLIKE;
  if (d->variadic) macro->bits |= MACRO_VARIADIC;
  macro->param_count = uint16_t(d->param_count);
  if (d->param_count) {
    size_t size = d->param_count * sizeof(ident_node *);
    macro->parameters = static_cast<ident_node **>(_cpp_pool_alloc(reader, size));
    for (unsigned i = 0; i < d->param_count; ++i) macro->parameters[i] = d->saved[i].node;
  }
  macro->count = d->count;
  if (d->count) {
    size_t size = d->count * sizeof(preproc_token);
    macro->expansion.tokens = static_cast<preproc_token *>(_cpp_pool_alloc(reader, size));
    memcpy(macro->expansion.tokens, d->body, size);
  }
  if (d->extra) macro->bits |= MACRO_EXTRA_TOKENS;
  return macro;
}

bool parse_definition(definition_state *d) {
  preproc_reader *reader = d->reader;
  const preproc_token *token = _cpp_lex_direct(reader);
  // "#define A (x)" has whitespace before the parenthesis and is object-like with the body (x),
  // while "#define A(x)" opens a parameter list. A kept comment directly after the name separates
  // just as whitespace does.
  bool object_like = (token->flags & TOK_WHITE_BEFORE) || token->kind == TK_EOF ||
                     (token->kind == TK_COMMENT && !reader->opts.drop_comments_in_macros);
  if (!object_like && token->kind == TK_OPEN_PAREN) {
    d->funlike = true;
    if (!parse_parameters(d)) return false;
    token = _cpp_lex_direct(reader);
  } else if (!object_like) {
    // The definition still goes ahead: "#define A+1" warns and gets the body +1.
    warn_missing_whitespace(reader, token);
  }
  return parse_body(d, token);
}

}  // namespace

// Counts the body without its extra "##" tokens, relying on parse_body having moved them to the
// end: a body stored as a, b, "##" has a count of 3 and gives 2.
unsigned macro_real_token_count(const macro_record *macro) {
  if (!(macro->bits & MACRO_EXTRA_TOKENS)) return macro->count;
  unsigned count = macro->count;
  while (count && macro->expansion.tokens[count - 1].kind == TK_PASTE) --count;
  return count;
}

void _cpp_make_macro(preproc_reader *reader, macro_bits kind, macro_record *macro) {
  memset(macro, 0, sizeof *macro);
  macro->line = reader->directive_line;
  macro->bits = uint8_t(kind & MACRO_KIND_MASK);
  if (reader->buffer && reader->buffer->sysp) macro->bits |= MACRO_SYSHDR;
  // With the warning off, a new record starts out as used, so _cpp_check_unused_macro passes over
  // it.
  if (!reader->opts.unused_macro_warning) macro->bits |= MACRO_USED;
}

bool _cpp_define_macro_from_directive(preproc_reader *reader, ident_node *node) {
  if (reader->opts.traditional_mode) {
    macro_record *macro = trad_build_definition(reader);
    if (macro) install_definition(reader, node, macro);
    return macro != nullptr;
  }
  definition_state d = definition_state();
  d.reader = reader;
  bool ok = parse_definition(&d);
  macro_record *macro = ok ? commit_record(&d) : nullptr;
  reader->state.va_args_ok = 0;
  // Must come before the installation. In "#define f(f) f" the macro's own node is also marked as
  // a parameter; if the record were installed first, restoring the saved value would overwrite it.
  restore_macro_parameters(&d);
  if (macro) install_definition(reader, node, macro);
  free(d.saved);
  free(d.params);
  free(d.body);
  return ok;
}

// Detaches the record without freeing it. IDENT_WARN_REDEFINED and IDENT_CONDITIONAL survive here;
// install_definition clears the latter itself.
void _cpp_clear_node_definition(ident_node *node) {
  node->value.pointer = nullptr;
  ident_set_kind(node, IDENT_VOID);
  ident_clear_flags(node, IDENT_DISABLED | IDENT_USED);
}

// The index is stored plus one in a byte: 254 becomes 255, but 255 would wrap to 0, which means
// not lazy. Larger indices therefore leave the record unchanged.
void define_macro_lazily(preproc_reader *, ident_node *node, unsigned index) {
  if (ident_kind_of(node) == IDENT_MACRO && node->value.macro && index < 255)
    node->value.macro->lazy = uint8_t(index + 1);
}

void fetch_deferred_macro(preproc_reader *reader, location_t location, ident_node *node) {
  macro_record *macro =
      reader->cb.on_deferred_macro ? reader->cb.on_deferred_macro(reader, location, node) : nullptr;
  if (macro)
    node->value.macro = macro;
  else
    _cpp_clear_node_definition(node);
}

// Returns 0 in one case, when a deferred macro turns out to have no definition, so that the caller
// can stop treating the name as a macro. An undefined name still returns 1, after its own
// callback.
int _cpp_notify_macro_use(preproc_reader *reader, ident_node *node, location_t location) {
  ident_set_flags(node, IDENT_USED);
  switch (ident_kind_of(node)) {
    case IDENT_VOID:
      if (reader->cb.on_undefined_used) reader->cb.on_undefined_used(reader, location, node);
      return 1;
    case IDENT_MACRO_ARG:
      VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "_cpp_notify_macro_use",
                          "parameters are marked only while their definition is read");
    case IDENT_MACRO:
      // Done before on_defined_used is called, so that a deferred definition is already in the
      // node by then.
      if (!materialise(reader, node, location)) return 0;
      break;
    case IDENT_BUILTIN:
      break;
  }
  if (reader->cb.on_defined_used) reader->cb.on_defined_used(reader, location, node);
  return 1;
}

bool macro_definitions_differ(const macro_record *a, const macro_record *b) {
  if (a->param_count != b->param_count) return true;
  // Tells "#define f() x" from "#define f x", which both have zero parameters.
  if ((a->bits & (MACRO_FUNLIKE | MACRO_VARIADIC)) != (b->bits & (MACRO_FUNLIKE | MACRO_VARIADIC)))
    return true;
  // Parameter names matter, not just their positions: f(a) with body a differs from f(b) with body
  // b, although both bodies refer to argument 1.
  for (unsigned i = 0; i < a->param_count; ++i)
    if (a->parameters[i] != b->parameters[i]) return true;
  if ((a->bits & MACRO_KIND_MASK) == MACRO_KIND_TRADITIONAL ||
      (b->bits & MACRO_KIND_MASK) == MACRO_KIND_TRADITIONAL) {
    return trad_expansions_differ(a, b);
  }
  // Equal counts also keep the loop below within the tokens of B.
  if (a->count != b->count) return true;
  for (unsigned i = 0; i < a->count; ++i)
    if (!_cpp_tokens_equal(&a->expansion.tokens[i], &b->expansion.tokens[i])) return true;
  return false;
}

void macro_record_state(preproc_reader *, ident_node *node, location_t *line, bool *system_header,
                        bool *used) {
  const macro_record *macro = ident_kind_of(node) == IDENT_MACRO ? node->value.macro : nullptr;
  *line = macro ? macro->line : 0;
  *system_header = macro && (macro->bits & MACRO_SYSHDR) != 0;
  *used = macro && (macro->bits & MACRO_USED) != 0;
}

void restore_macro_record_state(preproc_reader *, ident_node *node, location_t line,
                                bool system_header, bool used) {
  macro_record *macro = ident_kind_of(node) == IDENT_MACRO ? node->value.macro : nullptr;
  if (!macro) return;
  macro->line = line;
  // Both bits are cleared before being set from the arguments, so false really removes a bit; the
  // kind, form and extra-token bits are kept.
  macro->bits = uint8_t((macro->bits & ~(MACRO_SYSHDR | MACRO_USED)) |
                        (system_header ? MACRO_SYSHDR : 0) | (used ? MACRO_USED : 0));
}
