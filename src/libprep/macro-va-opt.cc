// __VA_OPT__ groups: a small state machine fed one replacement-list token
// at a time, at definition time (to check the group's form) and at
// expansion time (to decide whether the group's tokens are kept, which
// depends on whether the variadic argument expands to anything).
#include "libprep/errors.h"
#include "libprep/macro.h"
#include "libprep/reader.h"

namespace {
const char paste_at_end[] = "'##' cannot appear at either end of __VA_OPT__";

// At expansion time: drop the group when the variadic argument, fully
// expanded, has nothing but padding.
int decide_update(va_opt_tracker *tracker) {
  macro_argument *argument = tracker->argument;
  if (!argument) return VA_OPT_INCLUDE;
  pre_expand_argument(tracker->reader, argument);
  for (unsigned i = 0; i < argument->expanded_count; ++i)
    if (argument->expanded[i]->kind != TK_PADDING) return VA_OPT_INCLUDE;
  return VA_OPT_DROP;
}
}  // namespace

void va_opt_init(va_opt_tracker *tracker, preproc_reader *reader, bool variadic,
                 macro_argument *argument) {
  *tracker = va_opt_tracker();
  tracker->reader = reader;
  tracker->variadic = variadic;
  tracker->argument = argument;
}

int va_opt_update(va_opt_tracker *tracker, const preproc_token *token) {
  if (!tracker->variadic) return VA_OPT_INCLUDE;
  preproc_reader *reader = tracker->reader;
  if (token->kind == TK_NAME && token->value.ident.node == reader->spec_nodes.n__VA_OPT__) {
    if (tracker->state > 0) {
      preproc_error_at_location(reader, DL_ERROR, token->location,
                                "__VA_OPT__ may not appear in a __VA_OPT__");
      return VA_OPT_ERROR;
    }
    tracker->state = 1;
    tracker->location = token->location;
    tracker->stringify = (token->flags & TOK_STRINGIFY) != 0;
    return VA_OPT_BEGIN;
  }
  if (tracker->state == 1) {
    if (token->kind != TK_OPEN_PAREN) {
      preproc_error_at_location(reader, DL_ERROR, tracker->location,
                                "__VA_OPT__ must be followed by an open parenthesis");
      return VA_OPT_ERROR;
    }
    tracker->state = 2;
    if (!tracker->update) tracker->update = decide_update(tracker);
    return VA_OPT_DROP;
  }
  if (tracker->state >= 2) {
    if (tracker->state == 2) {
      if (token->kind == TK_PASTE) {
        preproc_error_at_location(reader, DL_ERROR, token->location, paste_at_end);
        return VA_OPT_ERROR;
      }
      tracker->state = 3;
    }
    bool was_paste = tracker->last_was_paste;
    tracker->last_was_paste = false;
    if (token->kind == TK_PASTE) {
      tracker->last_was_paste = true;
      tracker->paste_location = token->location;
    } else if (token->kind == TK_OPEN_PAREN) {
      ++tracker->state;
    } else if (token->kind == TK_CLOSE_PAREN) {
      if (--tracker->state == 2) {
        tracker->state = 0;
        if (was_paste) {
          preproc_error_at_location(reader, DL_ERROR, token->location, paste_at_end);
          return VA_OPT_ERROR;
        }
        return VA_OPT_END;
      }
    }
    return tracker->update;
  }
  return VA_OPT_INCLUDE;
}
