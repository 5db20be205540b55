// What option lookup (opts-lookup.cc), decoding (opts-decode.cc) and
// processing (opts-common.cc) ask of an option row: whether it takes a
// joined argument, and the value of its integer argument.  Private to those
// three files; everyone else reads opts-common.h.
#ifndef VORN_OPTS_COMMON_INTERNAL_H
#define VORN_OPTS_COMMON_INTERNAL_H

#include <cstdint>

#include "opts-common.h"

// Whether ROW's argument may follow its text in the same word ("-ofile",
// "-std=c99"): a joined row matches every word its text begins.
inline bool takes_joined_argument(const option_row &row) { return (row.class_flags & OPTION_CLASS_JOINED) != 0; }

// The value of ARGUMENT for ROW, a row of unsigned or wide integers: 0 for
// the empty text (an argument that may be missing), else the number with the
// size units the row accepts.  A bad number sets *ERROR.
inline int64_t integer_argument_value(const option_row &row, const char *argument, int *error) {
  if (argument[0] == '\0') return 0;
  return static_cast<int64_t>(parse_integral_argument(argument, error, row.attributes & OPTION_ATTR_SIZE_SUFFIX));
}

#endif
