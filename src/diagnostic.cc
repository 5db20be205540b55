// Internal errors, source-path trimming and digit counts.
//
// trim_source_path measures a path against this file's own absolute path,
// which the compiler records in __FILE__ (the build passes absolute source
// paths): the common leading directories are dropped so that reports name
// files relative to the source tree.
#include "diagnostic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char OWN_SOURCE_PATH[] = __FILE__;

backtrace_provider installed_backtrace_provider = nullptr;

}  // namespace

backtrace_provider set_backtrace_provider(backtrace_provider provider) {
  backtrace_provider previous = installed_backtrace_provider;
  installed_backtrace_provider = provider;
  return previous;
}

void print_backtrace(void) {
  if (installed_backtrace_provider) installed_backtrace_provider();
}

void internal_abort(const char *file, int line, const char *function) {
  fprintf(stderr, "internal compiler error: in %s, at %s:%d\n", function,
          trim_source_path(file), line);
  print_backtrace();
  abort();
}

const char *trim_source_path(const char *path) {
  while (strncmp(path, "../", 3) == 0) path += 3;
  if (path[0] != '/') return path;
  const char *p = path + 1;
  const char *own = OWN_SOURCE_PATH + 1;
  while (*p && *own && *p == *own) {
    ++p;
    ++own;
  }
  while (p > path && p[-1] != '/') --p;
  return p;
}

int num_digits(int n) {
  if (n < 0) VORN_UNREACHABLE();
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}
