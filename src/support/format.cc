// Formatted printing into new memory.
//
// printf_size_bound walks a format and adds, per conversion, its width, its
// precision, 30 bytes, 307 more for a floating conversion and the length of
// a string argument.  That bound sizes the block; the text is then formatted
// with vsnprintf, and in the rare case that the real text is longer (formats
// with conversions the bound does not know), the block grows and the text is
// formatted again, so the block is never overrun.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// Reads a '*' argument or a decimal number at *P; returns its size.
unsigned read_count(const char *&p, va_list &args) {
  if (*p == '*') {
    ++p;
    int value = va_arg(args, int);
    return static_cast<unsigned>(value < 0 ? -static_cast<long>(value) : value);
  }
  unsigned value = 0;
  while (char_is_digit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  return value;
}

}  // namespace

int printf_size_bound(const char *format, va_list args_in) {
  va_list args;
  va_copy(args, args_in);
  unsigned total = static_cast<unsigned>(strlen(format)) + 1;
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p && strchr("-+ #0", *p)) ++p;
    unsigned width = read_count(p, args);
    unsigned precision = 0;
    if (*p == '.') {
      ++p;
      precision = read_count(p, args);
    }
    // Length modifiers.  Beyond h, l and L the C99 modifiers are skipped as
    // well, so that the argument after a %zu is read with its own type.
    int longs = 0;
    bool long_double = false, wide = false;
    while (*p && strchr("hlLzjtq", *p)) {
      if (*p == 'l') ++longs;
      if (*p == 'L') long_double = true;
      if (*p == 'z' || *p == 'j' || *p == 't' || *p == 'q') wide = true;
      ++p;
    }
    if (*p == '\0') {
      total += width + precision + 30;
      break;
    }
    switch (*p) {
      case 'e': case 'f': case 'g': case 'E': case 'G': case 'a': case 'A': case 'F':
        if (long_double)
          (void)va_arg(args, long double);
        else
          (void)va_arg(args, double);
        total += 307;
        break;
      case 'c': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (longs >= 2 || wide)
          (void)va_arg(args, long long);
        else if (longs == 1)
          (void)va_arg(args, long);
        else
          (void)va_arg(args, int);
        break;
      case 'n': case 'p':
        (void)va_arg(args, void *);
        break;
      case 's': {
        const char *s = va_arg(args, const char *);
        total += static_cast<unsigned>(strlen(s ? s : "(null)"));
        break;
      }
      default:
        break;
    }
    total += width + precision + 30;
  }
  va_end(args);
  return static_cast<int>(total);
}

char *checked_vasprintf(const char *format, va_list args) {
  size_t size = static_cast<size_t>(static_cast<unsigned>(printf_size_bound(format, args)));
  char *text = static_cast<char *>(checked_malloc(size));
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(text, size, format, copy);
  va_end(copy);
  if (length < 0) {
    text[0] = '\0';
  } else if (static_cast<size_t>(length) >= size) {
    size = static_cast<size_t>(length) + 1;
    text = static_cast<char *>(checked_realloc(text, size));
    va_copy(copy, args);
    vsnprintf(text, size, format, copy);
    va_end(copy);
  }
  return text;
}

char *checked_asprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = checked_vasprintf(format, args);
  va_end(args);
  return text;
}
