// Joining into caller-supplied memory.  These routines trust the caller to
// have made room, so they stay inside the support library; everything else
// joins with concat_strings.
#ifndef VORN_SUPPORT_JOIN_INTERNAL_H
#define VORN_SUPPORT_JOIN_INTERNAL_H

#include <cstdarg>
#include <cstddef>

#include "support/alloc.h"

// Buffer used by join_into_static_buffer; the caller sets it and guarantees
// its size.
extern char *join_static_buffer;

char *join_into(char *dest, const char *first, ...) VORN_SENTINEL;
char *join_into_static_buffer(const char *first, ...) VORN_SENTINEL;

size_t joined_length_v(const char *first, va_list args);
char *join_into_v(char *dest, const char *first, va_list args);

#endif
