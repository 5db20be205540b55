// The command-line rewriting of the preprocessor-only driver (vorn-cpp) and
// of the C driver (vorn).  Each program's language hook calls one of them;
// they live apart from the hooks so that both can be tested in one program.
#ifndef VORN_DRIVER_HOOKS_DRIVER_HOOKS_H
#define VORN_DRIVER_HOOKS_DRIVER_HOOKS_H

#include <cstring>

#include "opts-records.h"

// Whether NAME, of LENGTH bytes, ends with SUFFIX.
inline bool name_ends_with(const char *name, size_t length, const char *suffix) {
  size_t suffix_length = strlen(suffix);
  return length >= suffix_length && memcmp(name + length - suffix_length, suffix, suffix_length) == 0;
}

// Turns the command line at *OPTIONS (element 0 the program name, *COUNT
// records) into a preprocessing run: "-E" added, at most an input and an
// output operand, standard input read when no input is named.  Sets
// cpp_driver_mode.  "-S", "-c" and a third file operand are fatal.
void rewrite_for_preprocessor(decoded_option **options, unsigned *count);

// Adds "-shared-libvorn" to a command line that names an Objective-C
// source and asks for no static linking.
void rewrite_for_c(decoded_option **options, unsigned *count);

#endif
