// Reading the integer at the start of a text as the C library's atoi and
// "%d" read it, but with a value outside int refused instead of left
// undefined.
#ifndef VORN_INT_PREFIX_H
#define VORN_INT_PREFIX_H

#include <climits>

#include "support/char-class.h"

// decimal := space* ('+' | '-')? digit+
// On success *VALUE gets the number and P moves past its last digit; on
// failure (no digits, or a value outside int) P is left somewhere inside.
inline bool read_int_prefix(const char *&p, int *value) {
  while (char_is_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!char_is_digit(*p)) return false;
  long long v = 0;
  for (; char_is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

#endif
