// Helpers shared by the modules of option lookup, decoding and processing.
#ifndef VORN_OPTS_COMMON_INTERNAL_H
#define VORN_OPTS_COMMON_INTERNAL_H

#include "opts-common.h"

inline bool row_joined(const option_row &row) { return (row.class_flags & OPTION_CLASS_JOINED) != 0; }

#endif
