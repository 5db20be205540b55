// The controlling expressions of #if and #elif.
#ifndef VORN_LIBPREP_IF_EXPR_H
#define VORN_LIBPREP_IF_EXPR_H

#include "libprep/line-map.h"
#include "libprep/number.h"

struct preproc_reader;

// One entry of the operator stack.
struct if_operand {
  const preproc_token *token;
  preproc_num value;
  location_t location;
  unsigned op;
};

// Whether the rest of the directive line evaluates to nonzero; IS_IF says
// whether the directive is #if (else #elif) for the messages.
bool parse_if_expression(preproc_reader *reader, bool is_if);

void init_if_stack(preproc_reader *reader);
void free_if_stack(preproc_reader *reader);
// Grows the operator stack to twice its size plus 20 entries.
void expand_if_stack(preproc_reader *reader);

// Whether the #if evaluator is inside an operand whose value is not used
// (the right of a decided "&&" or "||", the arm of "?:" not taken).
bool if_evaluation_skipping(preproc_reader *reader);

#endif
