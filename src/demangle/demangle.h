// The C++ symbol demangler: entry points and option bits.
//
// A symbol mangled by the Itanium C++ ABI ('_ZN3foo3barEv') is parsed into
// a tree of nodes held in an array sized from the name (demangle-tree.h),
// then the tree is printed into one growing text, which becomes the result
// or reaches an output callback in pieces.
// The demangler keeps no global state and takes heap memory from the C
// library only for the result text and for working arrays too large for
// the stack; every failure, exhaustion included, gives a null result or 0.
#ifndef VORN_DEMANGLE_DEMANGLE_H
#define VORN_DEMANGLE_DEMANGLE_H

#include <cstddef>

// Option bits of the options word.  The bits 0x2 and 0x4000 have no name:
// callers pass them and the demangler ignores them.
enum demangle_options : int {
  // A top-level function's parameter types are parsed and printed; clone
  // suffixes are accepted; characters left after the name fail the call.
  DEMANGLE_WITH_PARAMS = 0x1,
  // Java style: '$' after a source name is skipped, '.' separates scopes,
  // pointers print nothing, builtins print their Java names.
  DEMANGLE_JAVA_STYLE = 0x4,
  // Ss, Si, So and Sd print their full template form.
  DEMANGLE_FULL_STD_NAMES = 0x8,
  // Text that is not a mangled name is read as a bare type.
  DEMANGLE_ACCEPT_TYPES = 0x10,
  // A function's return type prints after its parameter list.
  DEMANGLE_RETURN_LAST = 0x20,
  // A function's return type is left out.
  DEMANGLE_OMIT_RETURN = 0x40,
  // No limit on the name's length nor on the nesting of function types.
  DEMANGLE_NO_LIMITS = 0x40000,
};

// Receives the printed text in pieces; TEXT is NUL-terminated at LENGTH.
typedef void (*demangle_callback)(const char *text, size_t length, void *opaque);

// The demangled form of MANGLED in memory from malloc (the caller frees
// it), or null: not a name the options accept, a parse or print failure,
// or memory exhausted.
char *demangle_symbol(const char *mangled, int options);

// Parses MANGLED and prints it through CALLBACK; 1 on success, else 0.
int demangle_with_callback(const char *mangled, int options, demangle_callback callback,
                           void *opaque);
int demangle_symbol_with_callback(const char *mangled, int options,
                                  demangle_callback callback, void *opaque);

// The same with the fixed options of Java symbols (parameters, Java style,
// return type last).
char *demangle_java_symbol(const char *mangled);
int demangle_java_with_callback(const char *mangled, demangle_callback callback, void *opaque);

// The kind (1 to 5) of the constructor or destructor MANGLED denotes, or 0.
int demangle_ctor_kind(const char *mangled);
int demangle_dtor_kind(const char *mangled);

#endif
