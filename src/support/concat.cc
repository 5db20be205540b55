// Joining null-terminated lists of strings.
//
// Every join makes two passes over its list: the first sums the lengths,
// the second copies, so the result is allocated once at its exact size.
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "support/join-internal.h"

// Starts out null, so it must be set before the first join_into_static_buffer call, which writes
// through it untested.
char *join_static_buffer = nullptr;

// The walk stops at the first null argument, so each list must end in a null pointer. "ab", "c",
// null gives 3: the closing NUL is not counted, and a null FIRST gives 0.
size_t joined_length_v(const char *first, va_list args) {
  size_t length = 0;
  for (const char *s = first; s; s = va_arg(args, const char *)) length += strlen(s);
  return length;
}

// DEST needs joined_length_v's result plus one byte, and must not overlap the sources, since
// memcpy does the copying.
char *join_into_v(char *dest, const char *first, va_list args) {
  char *end = dest;
  for (const char *s = first; s; s = va_arg(args, const char *)) {
    size_t length = strlen(s);
    memcpy(end, s, length);
    end += length;
  }
  *end = '\0';
  return dest;
}

size_t joined_length(const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t length = joined_length_v(first, args);
  va_end(args);
  return length;
}

char *join_into(char *dest, const char *first, ...) {
  va_list args;
  va_start(args, first);
  join_into_v(dest, first, args);
  va_end(args);
  return dest;
}

char *join_into_static_buffer(const char *first, ...) {
  va_list args;
  va_start(args, first);
  join_into_v(join_static_buffer, first, args);
  va_end(args);
  return join_static_buffer;
}

char *concat_strings(const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t length = joined_length_v(first, args);
  va_end(args);
  char *result = static_cast<char *>(checked_malloc(length + 1));
  // The measuring pass used up the argument list, so it has to be started afresh before the
  // copying pass.
  va_start(args, first);
  join_into_v(result, first, args);
  va_end(args);
  return result;
}

char *concat_strings_free_first(char *old, const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t length = joined_length_v(first, args);
  va_end(args);
  char *result = static_cast<char *>(checked_malloc(length + 1));
  va_start(args, first);
  join_into_v(result, first, args);
  va_end(args);
  // OLD may itself be among the joined strings, so it is released only once the copy is complete.
  free(old);
  return result;
}
