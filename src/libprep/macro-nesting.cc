// Nested invocations: reading arguments of an invocation that stands in
// an argument being pre-expanded, and keeping the nesting within time,
// memory and stack.
//
// With f(f(f(...))), each level's argument is read again, token by token,
// out of the argument around it, so the cost grows with the square of the
// depth.  Instead, an argument read out of the argument being pre-expanded
// is taken whole as a slice of that argument's arrays (it "borrows" them):
// its extent is found by skipping each parenthesised group in one step,
// with a table of group ends built once per outermost argument.  A group
// is skipped only when reading it again would hand out every token as it
// is (no pragma, paste, comment, line-start "#", end of file, or macro
// name still to be fetched); tokens already in an argument were read once
// with the same macros disabled, so they come back unchanged.
//
// Pre-expansion recurses once per level, on the client's stack.  The
// recursion is bounded by the stack it has used, not by a count of levels:
// the outermost pre-expansion marks where it began, and a level that finds
// NESTING_STACK_BUDGET bytes used below that mark is not entered (the
// invocation is abandoned with an error).  The budget is small enough for
// any ordinary stack a client runs on (a thread's 2 MiB as well as a main
// thread's 8 MiB), whatever the build's frame sizes; how many levels fit
// depends on them (well over a thousand in an optimised build).
//
// Padding tokens pile up at each level of a nested expansion (a padding
// for the macro name, an avoid-paste token after each argument and each
// context); a run of them is shortened to the few that space the output
// the same way, so each level's expansion stays as small as its tokens.
#include <cstdlib>

#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/token-context.h"
#include "support/alloc.h"

namespace {

// Groups at least this long are worth a table of group ends.
const long TABLE_THRESHOLD = 32;
// The stack the nesting of pre-expansions may use, below the frame of the
// outermost one.
const size_t NESTING_STACK_BUDGET = 1024 * 1024;

// Whether reading TOKEN again could give something else, or end the
// argument list.
bool changes_when_read(const preproc_token *token) {
  if (token->flags & TOK_PASTE_LEFT) return true;
  switch (token->kind) {
    case TK_EOF:
    case TK_PRAGMA:
    case TK_PRAGMA_EOL:
    case TK_COMMENT:
      return true;
    case TK_HASH:
      return (token->flags & TOK_LINE_START) != 0;
    case TK_NAME: {
      if (token->flags & TOK_NO_EXPAND) return false;
      const ident_node *node = token->value.ident.node;
      if (!ident_is_macro(node)) return false;
      if (ident_has_flag(node, IDENT_DISABLED)) return true;
      // A deferred macro is fetched when its name is read.
      return ident_kind_of(node) == IDENT_MACRO && !ident_has_flag(node, IDENT_USED) &&
             !node->value.macro;
    }
    default:
      return false;
  }
}

// The group-end table of ARG's COUNT tokens: a stack of open groups; a
// token that changes when read spoils the innermost open group, and a
// spoiled group spoils the one around it when it closes.
uint32_t *build_group_ends(const macro_argument *arg) {
  uint32_t count = arg->count;
  uint32_t *ends = static_cast<uint32_t *>(checked_calloc(count ? count : 1, sizeof(uint32_t)));
  uint32_t *open = static_cast<uint32_t *>(checked_malloc((count ? count : 1) * sizeof(uint32_t)));
  bool *spoiled = static_cast<bool *>(checked_calloc(count + 1, sizeof(bool)));
  uint32_t depth = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const preproc_token *token = arg->tokens[i];
    if (token->kind == TK_OPEN_PAREN && !(token->flags & TOK_PASTE_LEFT)) {
      open[depth] = i;
      spoiled[++depth] = false;
    } else if (token->kind == TK_CLOSE_PAREN && depth && !(token->flags & TOK_PASTE_LEFT)) {
      bool bad = spoiled[depth--];
      if (bad)
        spoiled[depth] = true;
      else
        ends[open[depth]] = i - open[depth];
    } else if (changes_when_read(token)) {
      spoiled[depth] = true;
    }
  }
  free(open);
  free(spoiled);
  return ends;
}

}  // namespace

bool borrow_nested_argument(preproc_reader *reader, const macro_record *macro, unsigned argc,
                            macro_argument *arg) {
  token_context *context = reader->context;
  macro_argument *outer = reader->expanding_argument;
  if (!outer || context != reader->expanding_context || !outer->tokens) return false;
  if (context->kind != CONTEXT_TOKEN_POINTERS && context->kind != CONTEXT_POINTERS_WITH_LOCATIONS)
    return false;
  const preproc_token **tokens = outer->tokens;
  long at = context->range.pointers.first - tokens;
  long count = long(outer->count);
  if (at < 0 || at >= count) return false;
  if (!outer->group_ends) {
    if (count - at < TABLE_THRESHOLD) return false;
    outer->group_ends = build_group_ends(outer);
  }
  const uint32_t *ends = outer->group_ends;
  bool commas_end = !(macro_is_variadic(macro) && argc == macro->param_count);
  long i = at;
  while (i < count && tokens[i]->kind == TK_PADDING) ++i;
  long start = i;
  for (;; ++i) {
    if (i >= count) return false;  // unterminated: read as usual
    const preproc_token *token = tokens[i];
    if (token->kind == TK_PADDING) continue;
    if (token->flags & TOK_PASTE_LEFT) return false;
    if (token->kind == TK_OPEN_PAREN) {
      if (!ends[i]) return false;
      i += ends[i];
      continue;
    }
    if (token->kind == TK_CLOSE_PAREN || (token->kind == TK_COMMA && commas_end)) break;
    if (changes_when_read(token)) return false;
  }
  long end = i;
  long last = end;
  while (last > start && tokens[last - 1]->kind == TK_PADDING) --last;
  arg->tokens = tokens + start;
  arg->locations = outer->locations ? outer->locations + start : nullptr;
  arg->group_ends = outer->group_ends + start;
  arg->count = uint32_t(last - start);
  arg->capacity = 0;
  arg->borrowed = true;
  // Step over what was taken; the "," or ")" is read next.
  context->range.pointers.first = tokens + end;
  if (context->kind == CONTEXT_POINTERS_WITH_LOCATIONS && context->macro.record &&
      context->macro.record->cursor)
    context->macro.record->cursor += end - at;
  return true;
}

bool nesting_stack_left(preproc_reader *reader) {
  // The frame address is on the real stack even when the sanitizer moves
  // locals elsewhere; the stack grows down.
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (reader->argument_depth == 0)
    reader->argument_stack_floor = here > NESTING_STACK_BUDGET ? here - NESTING_STACK_BUDGET : 0;
  return here > reader->argument_stack_floor;
}

unsigned shorten_padding_run(const preproc_token *const *run, unsigned count, unsigned keep[3]) {
  // The output's spacing folds a run from its state before it: a padding
  // takes over when nothing is held, or when what is held has no white
  // space before it and the padding has no source.  The first padding
  // (when its source has white space before it: it then holds against
  // all that follows), the first one without a source (it clears a
  // source without white space) and the one that takes over in the rest
  // give the same result from any state.
  unsigned n = 0;
  unsigned clear = count;
  for (unsigned i = 0; i < count; ++i)
    if (!run[i]->value.source) {
      clear = i;
      break;
    }
  if (clear == count) {
    keep[n++] = 0;
    return n;
  }
  const preproc_token *first = run[0]->value.source;
  if (clear > 0 && (first->flags & TOK_WHITE_BEFORE)) keep[n++] = 0;
  keep[n++] = clear;
  const preproc_token *held = nullptr;
  unsigned holder = count;
  for (unsigned i = clear + 1; i < count; ++i) {
    const preproc_token *source = run[i]->value.source;
    if (!held || (!(held->flags & TOK_WHITE_BEFORE) && !source)) {
      held = source;
      holder = source ? i : count;
    }
  }
  if (held) keep[n++] = holder;
  return n;
}
