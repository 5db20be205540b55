// File-name comparison, hashing and resolution.
#include "support/filenames.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/char-class.h"

int filename_compare(const char *a, const char *b) { return strcmp(a, b); }

int filename_ncompare(const char *a, const char *b, size_t n) { return strncmp(a, b, n); }

int same_file_name(const char *a, const char *b) { return strcmp(a, b) == 0; }

// Case is folded and '\' counts as '/', so "A\b" and "a/b" share a hash although filename_compare
// tells them apart; equal names still hash alike. The arithmetic wraps modulo 2^32.
uint32_t filename_hash_value(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    unsigned c = *p == '\\' ? '/' : *p;
    h = h * 67 + char_to_lower(static_cast<int>(c)) - 113;
  }
  return h;
}

// A name that cannot be resolved is compared as written, so two identical unresolvable names
// match. Running out of memory counts as no match.
int real_paths_match(const char *a, const char *b) {
  char *ra = real_path_dup(a);
  char *rb = real_path_dup(b);
  int match = ra && rb && strcmp(ra, rb) == 0;
  free(ra);
  free(rb);
  return match;
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

const char *base_name_dos(const char *path) {
  // BASE starts after the drive prefix, so "c:x" gives "x" even without a separator.
  if (char_is_alpha(path[0]) && path[1] == ':') path += 2;
  const char *base = path;
  for (; *path; ++path)
    if (*path == '/' || *path == '\\') base = path + 1;
  return base;
}

// realpath allocates a buffer of the host's own path limit, so a resolved
// path is never cut short.
char *real_path_dup(const char *name) {
  char *resolved = realpath(name, nullptr);
  return resolved ? resolved : strdup(name);
}
