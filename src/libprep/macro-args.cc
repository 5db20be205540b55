// Macro arguments: collecting an invocation's arguments, checking their
// number, and substituting them into the replacement list.
//
// Arguments are read through the expander with expansion prevented, so
// that only contexts, pasting and directives act; "(" and ")" nest and a
// "," at depth 0 ends an argument (except in the variadic one).  Each
// parameter use is then replaced by the argument stringified (after "#"),
// raw (as an operand of "##") or fully macro-expanded (computed once per
// argument); PADDING tokens keep the spacing around substituted arguments,
// and __VA_OPT__ groups are kept or dropped by the tracker.
//
// Every token keeps its virtual location: arguments are collected with
// theirs, pre-expansion yields new ones, and each token of the expansion
// is recorded in the invocation's macro map with where it was spelled
// (an argument token's own virtual location) and the definition token it
// stands for.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-run.h"
#include "support/alloc.h"

namespace {

const char *node_name(const ident_node *node) { return reinterpret_cast<const char *>(node->text); }

// Where a token of an expansion comes from: its spelling location, the
// location of the definition token it stands for, and that token's index.
struct token_origin {
  location_t spelling;
  location_t definition;
  uint32_t index;
};

// A growing array of token pointers with their origins.
struct token_list {
  const preproc_token **items;
  token_origin *origins;
  unsigned count;
  unsigned capacity;
};

void list_add(token_list *list, const preproc_token *token, token_origin origin) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? list->capacity * 2 : 64;
    list->items = static_cast<const preproc_token **>(
        checked_realloc(list->items, list->capacity * sizeof(*list->items)));
    list->origins = static_cast<token_origin *>(
        checked_realloc(list->origins, list->capacity * sizeof(*list->origins)));
  }
  list->origins[list->count] = origin;
  list->items[list->count++] = token;
}

void list_free(token_list *list) {
  free(list->items);
  free(list->origins);
}

// A token spelled in the definition at index N.
token_origin defined_at(const preproc_token *token, unsigned n) {
  return {token->location, token->location, n};
}

void argument_add(macro_argument *arg, const preproc_token *token, location_t location) {
  if (arg->count + 1 >= arg->capacity) {
    arg->capacity = arg->capacity ? arg->capacity * 2 : 50;
    arg->tokens = static_cast<const preproc_token **>(
        checked_realloc(arg->tokens, arg->capacity * sizeof(*arg->tokens)));
    arg->locations = static_cast<location_t *>(
        checked_realloc(arg->locations, arg->capacity * sizeof(*arg->locations)));
  }
  arg->locations[arg->count] = location;
  arg->tokens[arg->count++] = token;
}

// Moves a PRAGMA token and the rest of its line from the arguments into
// the pragma chain.
void save_pragma(preproc_reader *reader, const preproc_token *token, pooled_buffer **pragmas) {
  pooled_buffer *buffer = _cpp_acquire_buff(reader, 256);
  buffer->next = *pragmas;
  *pragmas = buffer;
  for (;;) {
    if (pooled_buffer_room(buffer) < sizeof(token)) {
      _cpp_grow_buff(reader, pragmas, size_t(buffer->cur - buffer->base) * 2);
      buffer = *pragmas;
      pooled_buffer *old = buffer->next;
      buffer->next = old->next;
      old->next = nullptr;
      _cpp_return_buffs(reader, old);
    }
    memcpy(buffer->cur, &token, sizeof token);
    buffer->cur += sizeof token;
    if (token->kind == TK_PRAGMA_EOL || token->kind == TK_EOF) break;
    token = next_expanded_token(reader, nullptr);
  }
}

void empty_argument_warning(preproc_reader *reader, const macro_record *macro,
                            const ident_node *node, unsigned index) {
  const preproc_options &o = reader->opts;
  bool system = (macro->bits & MACRO_SYSHDR) || (reader->buffer && reader->buffer->sysp);
  if (o.pedantic_mode && !o.c99_rules && !system) {
    if (o.is_cxx)
      preproc_pedwarning_here(reader, PW_PEDANTIC,
                              "invoking macro %s argument %d: empty macro arguments are undefined "
                              "in ISO C++98",
                              node_name(node), int(index));
    else if (o.c90_c99_compat_warning)
      preproc_pedwarning_here(reader, o.c90_c99_compat_warning > 0 ? PW_C90_C99_COMPAT : PW_PEDANTIC,
                              "invoking macro %s argument %d: empty macro arguments are undefined "
                              "in ISO C90",
                              node_name(node), int(index));
  } else if (o.c90_c99_compat_warning > 0 && !o.is_cxx && !system) {
    preproc_warning_here(reader, PW_C90_C99_COMPAT,
                         "invoking macro %s argument %d: empty macro arguments are undefined in "
                         "ISO C90",
                         node_name(node), int(index));
  }
}

// Whether stringizing TOKEN escapes its quotes and backslashes: a string
// or character literal, or what is left of one without its closing quote
// (an OTHER token holding a quote).  A backslash standing alone is not in
// a literal and stays as it is.
bool is_literal_for_stringify(const preproc_token *token) {
  token_kind kind = token->kind;
  if (kind == TK_OTHER) {
    const unsigned char *text = token->value.str.text;
    for (uint32_t i = 0; i < token->value.str.length; ++i)
      if (text[i] == '"' || text[i] == '\'') return true;
    return false;
  }
  return (kind >= TK_CHAR && kind <= TK_UTF8STRING) ||
         (kind >= TK_CHAR_USERDEF && kind <= TK_UTF8STRING_USERDEF);
}

const preproc_token *with_paste_flag_of(preproc_reader *reader, const preproc_token *token,
                                        const preproc_token *flag_source) {
  preproc_token *copy = _cpp_temp_token(reader);
  *copy = *token;
  copy->flags = uint16_t((copy->flags & ~TOK_PASTE_LEFT) | (flag_source->flags & TOK_PASTE_LEFT));
  return copy;
}

// The replacement being built, with where the open __VA_OPT__ group began
// (the index of its first token; -1 outside a group).
struct expansion_builder {
  preproc_reader *reader;
  token_list out;
  long group_start;
  // The length of OUT when the last paste of two empty operands ended: a
  // placemarker stands there, after any real token then in OUT.
  long placemarker_end;
};

// A stringified __VA_OPT__ group: pastes what is marked, then makes one
// string of the group's tokens.
void stringify_group(expansion_builder *b, const preproc_token *close, token_origin origin) {
  preproc_reader *reader = b->reader;
  unsigned start = unsigned(b->group_start);
  const preproc_token **first = b->out.items + start;
  unsigned count = b->out.count - start;
  unsigned j = 0;
  for (unsigned i = 0; i < count; ++i, ++j) {
    const preproc_token *token = first[i];
    if (token->flags & TOK_PASTE_LEFT) {
      const preproc_token *rhs;
      do {
        if (i + 1 >= count)
          VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "stringify_group",
                              "a definition refuses ## at its end, so a paste has a right operand");
        rhs = first[++i];
        if (!paste_two_tokens(reader, reader->invocation_location, &token, rhs)) {
          --i;
          break;
        }
      } while (rhs->flags & TOK_PASTE_LEFT);
    }
    first[j] = token;
  }
  const preproc_token *string = stringify_argument(reader, first, j);
  b->out.count = start;
  if (close->flags & TOK_PASTE_LEFT) string = with_paste_flag_of(reader, string, close);
  list_add(&b->out, string, origin);
}

void end_group(expansion_builder *b, const va_opt_tracker &tracker, const preproc_token *close,
               unsigned n) {
  preproc_reader *reader = b->reader;
  long start = b->group_start;
  b->group_start = -1;
  if (tracker.stringify) {
    b->group_start = start;
    stringify_group(b, close, defined_at(close, n));
    b->group_start = -1;
    return;
  }
  token_list &out = b->out;
  // Before a "##" the group's last real token is the left operand: the
  // padding after it goes.
  bool pastes_on = (close->flags & TOK_PASTE_LEFT) != 0;
  long real_end = long(out.count);
  while (real_end > start && out.items[real_end - 1]->kind == TK_PADDING) --real_end;
  // A placemarker after the last real token (from "X ## X" with X empty)
  // is the left operand instead: it pastes into what follows, and the
  // real tokens before it stay as they are.
  if (pastes_on && real_end > start && b->placemarker_end >= real_end) return;
  if (pastes_on) out.count = unsigned(real_end);
  if (long(out.count) == start) {
    // Nothing came of the group, an empty operand: the token before it
    // pastes with what follows the group when "##" follows the group too,
    // and with nothing otherwise.
    if (!pastes_on && start > 0 && (out.items[start - 1]->flags & TOK_PASTE_LEFT))
      out.items[start - 1] = with_paste_flag_of(reader, out.items[start - 1], &reader->avoid_paste);
  } else if (pastes_on) {
    out.items[out.count - 1] = with_paste_flag_of(reader, out.items[out.count - 1], close);
  }
  if (!pastes_on) list_add(&out, &reader->avoid_paste, defined_at(close, n));
}

// Records the tokens of OUT in a macro map opened at EXPANSION: at level 1
// by their definition token's index (an argument's tokens share one), at
// level 2 each by its own position.  Their virtual locations (malloc'd),
// or null without tracking or when no map could be opened.
location_t *record_expansion(preproc_reader *reader, ident_node *node, const macro_record *macro,
                             const token_list *out, location_t expansion) {
  unsigned level = macro_tracking_level(reader);
  if (!level || !out->count) return nullptr;
  unsigned size = out->count;
  if (level == 1) {
    unsigned limit = macro_real_token_count(macro);
    size = limit;
    for (unsigned n = 0; n < limit; ++n)
      if (macro->expansion.tokens[n].kind == TK_MACRO_ARG) size += 2;
  }
  const macro_map *map = linemap_open_macro_map(reader->line_maps, node, expansion, size);
  if (!map) return nullptr;
  location_t *locations = static_cast<location_t *>(checked_malloc(out->count * sizeof(location_t)));
  for (unsigned i = 0; i < out->count; ++i) {
    const token_origin &origin = out->origins[i];
    unsigned index = level == 1 ? origin.index : i;
    // At level 1 the padding around an argument shares its index; padding
    // has no spelling of its own, so it must not overwrite the argument's.
    if (level == 1 && out->items[i]->kind == TK_PADDING)
      locations[i] = map->start + index;
    else
      locations[i] = linemap_record_macro_token(map, index, origin.spelling, origin.definition);
  }
  return locations;
}

bool wants_padding(const preproc_reader *reader) {
  return !reader->state.in_directive || reader->state.directive_wants_padding;
}

}  // namespace

macro_argument *collect_macro_arguments(preproc_reader *reader, ident_node *node,
                                        pooled_buffer **pragmas) {
  macro_record *macro = node->value.macro;
  unsigned slots = macro->param_count ? macro->param_count : 1;
  macro_argument *args = static_cast<macro_argument *>(checked_calloc(slots, sizeof(macro_argument)));
  unsigned argc = 0;
  const preproc_token *token = nullptr;
  do {
    macro_argument *arg = &args[argc < slots ? argc : slots - 1];
    if (arg->borrowed) *arg = macro_argument();  // a record used again for extra arguments
    arg->count = 0;
    ++argc;
    unsigned depth = 0;
    location_t location = 0;
    if (!arg->tokens && borrow_nested_argument(reader, macro, argc, arg)) {
      token = next_expanded_token(reader, &location);
      continue;
    }
    for (;;) {
      token = next_expanded_token(reader, &location);
      if (token->kind == TK_PADDING) {
        if (arg->count == 0) continue;
      } else if (token->kind == TK_OPEN_PAREN) {
        ++depth;
      } else if (token->kind == TK_CLOSE_PAREN) {
        if (depth-- == 0) break;
      } else if (token->kind == TK_COMMA) {
        if (depth == 0 && !(macro_is_variadic(macro) && argc == macro->param_count)) break;
      } else if (token->kind == TK_EOF || (token->kind == TK_HASH && (token->flags & TOK_LINE_START))) {
        break;
      } else if (token->kind == TK_PRAGMA_EOL) {
        // A pragma or module control line ends here: the arguments may
        // not run on into the lines after it.
        break;
      } else if (token->kind == TK_PRAGMA) {
        preproc_token *copy = _cpp_temp_token(reader);
        *copy = *token;
        save_pragma(reader, copy, pragmas);
        reader->state.prevent_expansion = 1;
        reader->state.parsing_args = 2;
        continue;
      }
      argument_add(arg, token, location);
    }
    while (arg->count && arg->tokens[arg->count - 1]->kind == TK_PADDING) --arg->count;
    argument_add(arg, &reader->endarg, location);
    --arg->count;
  } while (token->kind != TK_CLOSE_PAREN && token->kind != TK_EOF &&
           token->kind != TK_PRAGMA_EOL);

  if (token->kind == TK_EOF || token->kind == TK_PRAGMA_EOL) {
    // The line's end is read again by whoever reads the line.
    if (token == &reader->endarg || token->kind == TK_PRAGMA_EOL) _cpp_backup_tokens(reader, 1);
    preproc_error_here(reader, DL_ERROR, "unterminated argument list invoking macro \"%s\"",
                       node_name(node));
  } else {
    if (argc == 1 && macro->param_count == 0 && args[0].count == 0) argc = 0;
    if (check_argument_count(reader, macro, node, argc)) {
      if (macro_is_variadic(macro) &&
          (argc < macro->param_count ||
           (argc == 1 && args[0].count == 0 && !reader->opts.strict_standard))) {
        macro_argument &last = args[macro->param_count - 1];
        if (!last.borrowed) {  // a slice of an enclosing argument is not ours
          free(last.tokens);
          free(last.locations);
        }
        last.tokens = nullptr;
        last.locations = nullptr;
        last.count = 0;
      }
      return args;
    }
  }
  free_macro_arguments(args, slots);
  if (*pragmas) {
    _cpp_return_buffs(reader, *pragmas);
    *pragmas = nullptr;
  }
  return nullptr;
}

void free_macro_arguments(macro_argument *args, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (!args[i].borrowed) {
      free(args[i].tokens);
      free(args[i].locations);
      free(args[i].group_ends);
    }
    free(args[i].expanded);
    free(args[i].expanded_locations);
  }
  free(args);
}

bool check_argument_count(preproc_reader *reader, const macro_record *macro,
                          const ident_node *node, unsigned count) {
  if (count == macro->param_count) return true;
  if (count < macro->param_count) {
    if (count + 1 == macro->param_count && macro_is_variadic(macro)) {
      if (reader->opts.pedantic_mode && !(macro->bits & MACRO_SYSHDR) && !reader->opts.va_opt_on)
        preproc_pedwarning_here(
            reader, PW_NONE,
            reader->opts.is_cxx
                ? "ISO C++11 requires at least one argument for the \"...\" in a variadic macro"
                : "ISO C99 requires at least one argument for the \"...\" in a variadic macro");
      return true;
    }
    preproc_error_here(reader, DL_ERROR, "macro \"%s\" requires %u arguments, but only %u given",
                       node_name(node), unsigned(macro->param_count), count);
  } else {
    preproc_error_here(reader, DL_ERROR, "macro \"%s\" passed %u arguments, but takes just %u",
                       node_name(node), count, unsigned(macro->param_count));
  }
  if (macro->line > BUILTINS_LOCATION)
    preproc_error_at_location(reader, DL_NOTE, macro->line, "macro \"%s\" defined here",
                              node_name(node));
  return false;
}

const preproc_token *stringify_argument(preproc_reader *reader, const preproc_token *const *tokens,
                                        unsigned count) {
  size_t capacity = 64, used = 0;
  unsigned char *text = static_cast<unsigned char *>(checked_malloc(capacity));
  text[used++] = '"';
  const preproc_token *source = nullptr;
  for (unsigned i = 0; i < count; ++i) {
    const preproc_token *token = tokens[i];
    if (token->kind == TK_PADDING) {
      if (!source || (!(source->flags & TOK_WHITE_BEFORE) && !token->value.source))
        source = token->value.source;
      continue;
    }
    bool escape = is_literal_for_stringify(token);
    size_t bound = cpp_token_spelling_bound(token);
    size_t need = used + bound * (escape ? 2 : 1) + 4;
    if (need > capacity) {
      capacity = need * 2;
      text = static_cast<unsigned char *>(checked_realloc(text, capacity));
    }
    if (used > 1) {
      if (!source) source = token;
      if (source->flags & TOK_WHITE_BEFORE) text[used++] = ' ';
    }
    source = nullptr;
    if (escape) {
      unsigned char *spelling = static_cast<unsigned char *>(checked_malloc(bound + 1));
      unsigned char *end = cpp_write_token_spelling(reader, token, spelling, true);
      for (unsigned char *p = spelling; p < end; ++p) {
        if (*p == '"' || *p == '\\') {
          text[used++] = '\\';
          text[used++] = *p;
        } else if (*p == '\n') {
          text[used++] = '\\';
          text[used++] = 'n';
        } else {
          text[used++] = *p;
        }
      }
      free(spelling);
    } else {
      used = size_t(cpp_write_token_spelling(reader, token, text + used, true) - text);
    }
  }
  // Only a backslash outside any literal is written as it stands, so the
  // text can end in backslashes only from such tokens; an odd run would
  // escape the closing quote.
  size_t backslashes = 0;
  while (used - backslashes > 1 && text[used - backslashes - 1] == '\\') ++backslashes;
  if (backslashes & 1) {
    preproc_error_here(reader, DL_WARNING, "invalid string literal, ignoring final '\\'");
    --used;
  }
  text[used++] = '"';
  preproc_token *token = _cpp_temp_token(reader);
  token->kind = TK_STRING;
  token->flags = 0;
  token->value.str.length = uint32_t(used);
  token->value.str.text = _cpp_unaligned_copy(reader, text, used);
  free(text);
  return token;
}

namespace {

// Adds TOKEN to the expanded tokens in LIST; a long run of padding tokens
// at the end is shortened to the few that space the output the same way.
void add_expanded(token_list *list, const preproc_token *token, location_t location) {
  list_add(list, token, {location, location, 0});
  const unsigned longest_run = 6;
  if (token->kind != TK_PADDING || list->count <= longest_run) return;
  unsigned first = list->count;
  while (first > 0 && list->items[first - 1]->kind == TK_PADDING) --first;
  unsigned length = list->count - first;
  if (length <= longest_run) return;
  unsigned keep[3];
  unsigned kept = shorten_padding_run(list->items + first, length, keep);
  for (unsigned i = 0; i < kept; ++i) {
    list->items[first + i] = list->items[first + keep[i]];
    list->origins[first + i] = list->origins[first + keep[i]];
  }
  list->count = first + kept;
}

// Reads ARG through the expander into LIST.  Its tokens end with the
// end-of-argument marker; a borrowed argument's slot after its tokens
// holds the marker meanwhile.
void read_pre_expansion(preproc_reader *reader, macro_argument *arg, token_list *list) {
  const preproc_token *after = nullptr;
  if (arg->borrowed) {
    after = arg->tokens[arg->count];
    arg->tokens[arg->count] = &reader->endarg;
  }
  macro_argument *saved_argument = reader->expanding_argument;
  token_context *saved_context = reader->expanding_context;
  // With tracking the argument's locations go along (not owned by the
  // context: no buffer).
  if (macro_tracking_level(reader))
    push_tracked_context(reader, nullptr, nullptr, arg->tokens, arg->locations, arg->count + 1);
  else
    push_pointer_context(reader, nullptr, nullptr, arg->tokens, arg->count + 1);
  token_context *context = reader->context;
  reader->expanding_argument = arg;
  reader->expanding_context = context;
  for (;;) {
    location_t location = 0;
    const preproc_token *token = next_expanded_token(reader, &location);
    // Nested too deeply somewhere inside: the rest is not read.
    if (token->kind == TK_EOF || reader->argument_nesting_overflow) break;
    add_expanded(list, token, location);
  }
  while (reader->context != context) _cpp_pop_context(reader);
  _cpp_pop_context(reader);
  reader->expanding_argument = saved_argument;
  reader->expanding_context = saved_context;
  if (after) arg->tokens[arg->count] = after;
}

}  // namespace

void pre_expand_argument(preproc_reader *reader, macro_argument *arg) {
  if (arg->count == 0 || arg->expanded || !arg->tokens || reader->argument_nesting_overflow)
    return;
  if (!nesting_stack_left(reader)) {
    const ident_node *macro = reader->argument_macro;
    preproc_error_here(reader, DL_ERROR,
                       "macro arguments nested too deeply in invocation of \"%s\"",
                       macro ? node_name(macro) : "");
    reader->argument_nesting_overflow = true;
    return;
  }
  uint8_t saved_traditional = reader->opts.traditional_warning;
  bool saved_expanding = reader->expanding_arguments;
  reader->opts.traditional_warning = 0;
  reader->expanding_arguments = true;
  ++reader->argument_depth;
  token_list list = token_list();
  read_pre_expansion(reader, arg, &list);
  --reader->argument_depth;
  if (!list.items) list_add(&list, &reader->avoid_paste, {0, 0, 0}), list.count = 0;
  arg->expanded = list.items;
  arg->expanded_count = list.count;
  arg->expanded_locations =
      static_cast<location_t *>(checked_malloc(list.capacity * sizeof(location_t)));
  for (unsigned i = 0; i < list.count; ++i) arg->expanded_locations[i] = list.origins[i].spelling;
  free(list.origins);
  reader->opts.traditional_warning = saved_traditional;
  reader->expanding_arguments = saved_expanding;
}

namespace {

// A stringified argument whose text is made once the rest of the
// expansion stands (so that an expansion abandoned for nesting too deeply
// makes none): its slot in the expansion and its argument.
struct pending_string {
  unsigned slot;
  macro_argument *arg;
};

// One invocation's substitution: the replacement being built, the macro
// and its arguments, and the stringified arguments still to make.
struct substitution_state {
  expansion_builder b;
  ident_node *node;
  macro_record *macro;
  macro_argument *args;
  pending_string *pending;
  unsigned pending_count;
};

// What a parameter is replaced by.
struct substitution {
  const preproc_token *const *tokens;
  const location_t *locations;  // null: spelled at the parameter
  unsigned count;
  long paste_flag;          // the slot that takes the parameter's "##" flag, or -1
  bool expands_to_nothing;  // an empty operand that is no empty argument
};

// ARG's string, made on first use.
const preproc_token *argument_string(preproc_reader *reader, macro_argument *arg) {
  if (!arg->stringified)
    arg->stringified = stringify_argument(reader, arg->tokens, arg->tokens ? arg->count : 0);
  return arg->stringified;
}

// A parameter after "#": the argument's string, or a slot that takes it
// once the expansion stands.
substitution stringified(substitution_state *s, const preproc_token *src, macro_argument *arg) {
  static const preproc_token *const placeholder = nullptr;
  preproc_reader *reader = s->b.reader;
  // Outside __VA_OPT__ groups and pastes, and with an avoid-paste token
  // after it, nothing looks at the string before the end.
  bool later = !arg->stringified && s->b.group_start < 0 && !(src->flags & TOK_PASTE_LEFT) &&
               !reader->state.in_directive;
  if (!later) {
    argument_string(reader, arg);
    return {&arg->stringified, nullptr, 1, -1, false};
  }
  s->pending = static_cast<pending_string *>(
      checked_realloc(s->pending, (s->pending_count + 1) * sizeof(pending_string)));
  s->pending[s->pending_count++] = {0, arg};  // its slot is known once it is added
  return {&placeholder, nullptr, 1, -1, false};
}

// An operand of "##": the argument as written.  After "##" the left
// operand takes the parameter's own "##" flag when the argument is empty
// or when it is the "," before a given variadic argument; the "," before
// an omitted variadic argument goes.
substitution raw_operand(substitution_state *s, const preproc_token *src, macro_argument *arg) {
  substitution sub = {arg->tokens, arg->locations, arg->count, -1, false};
  token_list &out = s->b.out;
  if ((src->flags & TOK_PASTE_LEFT) || !out.count) return sub;
  long last = long(out.count) - 1;
  if (out.items[last]->kind == TK_COMMA && macro_is_variadic(s->macro) &&
      src->value.macro_arg.index == s->macro->param_count) {
    if (!arg->tokens)
      --out.count;
    else
      sub.paste_flag = last;
  } else if (sub.count == 0 && last + 1 != s->b.group_start) {
    sub.paste_flag = last;
  }
  return sub;
}

// Any other parameter: the argument fully macro-expanded into *SUB; false
// when that nested too deeply.
bool expanded(substitution_state *s, macro_argument *arg, substitution *sub) {
  preproc_reader *reader = s->b.reader;
  pre_expand_argument(reader, arg);
  if (reader->argument_nesting_overflow) return false;
  *sub = {arg->expanded, arg->expanded_locations, arg->expanded_count, -1, false};
  // First in a __VA_OPT__ group that is the right operand of "##": the
  // paste takes the expansion's first real token, and an expansion of
  // nothing but padding is an empty operand.
  const token_list &out = s->b.out;
  if (s->b.group_start > 0 && long(out.count) == s->b.group_start &&
      (out.items[out.count - 1]->flags & TOK_PASTE_LEFT)) {
    while (sub->count && (*sub->tokens)->kind == TK_PADDING) {
      ++sub->tokens;
      if (sub->locations) ++sub->locations;
      --sub->count;
    }
    sub->expands_to_nothing = sub->count == 0 && arg->count != 0;
  }
  return true;
}

// Adds SUB for the parameter at index N of the definition, with the
// padding around it, and hands the parameter's "##" flag on.
void add_substitution(substitution_state *s, unsigned n, bool after_paste,
                      const substitution &sub) {
  expansion_builder &b = s->b;
  preproc_reader *reader = b.reader;
  token_list &out = b.out;
  const preproc_token *tokens = s->macro->expansion.tokens;
  const preproc_token *src = &tokens[n];
  long paste_flag = sub.paste_flag;
  if (wants_padding(reader) && n > 0 && !after_paste && long(out.count) != b.group_start)
    list_add(&out, padding_token(reader, src), defined_at(src, n));
  if (sub.count) {
    for (unsigned j = 0; j < sub.count; ++j) {
      token_origin origin = defined_at(src, n);
      if (sub.locations) origin.spelling = sub.locations[j];
      list_add(&out, sub.tokens[j], origin);
    }
    if (!sub.tokens[0]) s->pending[s->pending_count - 1].slot = out.count - 1;
    if (src->flags & TOK_PASTE_LEFT) paste_flag = long(out.count) - 1;
  } else if (!sub.expands_to_nothing) {
    empty_argument_warning(reader, s->macro, s->node, src->value.macro_arg.index);
  }
  if (after_paste && sub.count == 0 && tokens[n - 1].kind == TK_MACRO_ARG &&
      s->args[tokens[n - 1].value.macro_arg.index - 1].count == 0)
    b.placemarker_end = long(out.count);
  if (!reader->state.in_directive && !(src->flags & TOK_PASTE_LEFT))
    list_add(&out, &reader->avoid_paste, defined_at(src, n));
  if (paste_flag >= 0)
    out.items[paste_flag] = with_paste_flag_of(reader, out.items[paste_flag], src);
}

// Replaces the parameter at index N of the definition: stringified after
// "#", raw as an operand of "##", else macro-expanded.  False when the
// expansion is abandoned for arguments nested too deeply.
bool add_parameter(substitution_state *s, unsigned n, bool after_paste) {
  const preproc_token *src = &s->macro->expansion.tokens[n];
  macro_argument *arg = &s->args[src->value.macro_arg.index - 1];
  substitution sub;
  if (src->flags & TOK_STRINGIFY)
    sub = stringified(s, src, arg);
  else if ((src->flags & TOK_PASTE_LEFT) || after_paste)
    sub = raw_operand(s, src, arg);
  else if (!expanded(s, arg, &sub))
    return false;
  add_substitution(s, n, after_paste, sub);
  return true;
}

// Walks the definition (without its extra "##" tokens) through the
// __VA_OPT__ tracker into the replacement.  False when the expansion is
// abandoned: a __VA_OPT__ error, or arguments nested too deeply.
bool build_replacement(substitution_state *s) {
  expansion_builder &b = s->b;
  preproc_reader *reader = b.reader;
  const macro_record *macro = s->macro;
  const preproc_token *tokens = macro->expansion.tokens;
  unsigned limit = macro_real_token_count(macro);
  va_opt_tracker tracker;
  va_opt_init(&tracker, reader, macro_is_variadic(macro), &s->args[macro->param_count - 1]);
  for (unsigned n = 0; n < limit; ++n) {
    const preproc_token *src = &tokens[n];
    bool after_paste = n > 0 && (tokens[n - 1].flags & TOK_PASTE_LEFT);
    int step = va_opt_update(&tracker, src);
    if (step != VA_OPT_INCLUDE) {
      if (step == VA_OPT_ERROR || reader->argument_nesting_overflow) return false;
      if (step == VA_OPT_BEGIN) {
        if (n > 0 && !after_paste) list_add(&b.out, padding_token(reader, src), defined_at(src, n));
        b.group_start = long(b.out.count);
      } else if (step == VA_OPT_END) {
        end_group(&b, tracker, src, n);
      }
    } else if (src->kind != TK_MACRO_ARG) {
      list_add(&b.out, src, defined_at(src, n));
    } else if (!add_parameter(s, n, after_paste)) {
      return false;
    }
  }
  return !reader->argument_nesting_overflow;
}

// Pushes OUT as the expansion of NODE, with virtual locations when they
// are tracked.
void push_replacement(preproc_reader *reader, ident_node *node, const macro_record *macro,
                      const token_list *out, location_t expansion) {
  pooled_buffer *buffer = _cpp_acquire_buff(reader, (out->count + 1) * sizeof(preproc_token *));
  const preproc_token **first = reinterpret_cast<const preproc_token **>(buffer->base);
  if (out->count) memcpy(first, out->items, out->count * sizeof(preproc_token *));
  location_t *locations = record_expansion(reader, node, macro, out, expansion);
  if (locations)
    push_tracked_context(reader, node, buffer, first, locations, out->count);
  else
    push_pointer_context(reader, node, buffer, first, out->count);
  macro_token_count += out->count;
}

// Pushes the expansion of NODE with ARGS substituted; false, with nothing
// pushed, when it is abandoned.  The replacement and the pending strings
// are freed here whatever the outcome.
bool substitute_args(preproc_reader *reader, ident_node *node, macro_record *macro,
                     macro_argument *args, location_t expansion) {
  substitution_state s = {{reader, token_list(), -1, -1}, node, macro, args, nullptr, 0};
  bool built = build_replacement(&s);
  if (built) {
    for (unsigned i = 0; i < s.pending_count; ++i)
      s.b.out.items[s.pending[i].slot] = argument_string(reader, s.pending[i].arg);
    push_replacement(reader, node, macro, &s.b.out, expansion);
  }
  list_free(&s.b.out);
  free(s.pending);
  return built;
}

}  // namespace

namespace {

// Whether the expansion under way is abandoned: arguments nested too
// deeply.  The outermost invocation clears the mark, so that the rest of
// the text is read as usual.
bool abandoned_for_nesting(preproc_reader *reader) {
  if (!reader->argument_nesting_overflow) return false;
  if (reader->argument_depth == 0) reader->argument_nesting_overflow = false;
  return true;
}

}  // namespace

bool replace_args(preproc_reader *reader, ident_node *node, macro_record *macro,
                  macro_argument *args, location_t expansion) {
  const ident_node *saved_macro = reader->argument_macro;
  reader->argument_macro = node;
  bool done = substitute_args(reader, node, macro, args, expansion);
  reader->argument_macro = saved_macro;
  // Nothing was pushed for an expansion abandoned for nesting too deeply.
  if (abandoned_for_nesting(reader)) return false;
  return done;
}

