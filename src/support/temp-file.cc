// Temporary files: the directory choice and exclusive creation.
#include "support/temp-file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/alloc.h"

namespace {

// Null until find_temp_directory first runs. The heap string stays owned here: callers must not
// free it, and a pointer they kept dangles after forget_temp_directory.
char *temp_directory;

// A null name, which getenv gives for an unset variable, counts as unusable. The stat call is
// needed because an ordinary file can pass the access check too.
bool usable_directory(const char *name) {
  struct stat info;
  return name && access(name, R_OK | W_OK | X_OK) == 0 && stat(name, &info) == 0 &&
         S_ISDIR(info.st_mode);
}

const char *choose_directory() {
  const char *candidates[] = {getenv("TMPDIR"), getenv("TMP"), getenv("TEMP"),
                              "/tmp/",          "/var/tmp",    "/tmp"};
  for (const char *candidate : candidates)
    if (usable_directory(candidate)) return candidate;
  return ".";
}

}  // namespace

const char *find_temp_directory() {
  // The appended slash lets create_temp_file_prefixed join the prefix directly.
  if (!temp_directory) temp_directory = concat_strings(choose_directory(), "/", nullptr);
  return temp_directory;
}

void forget_temp_directory() {
  free(temp_directory);
  temp_directory = nullptr;
}

char *create_temp_file_prefixed(const char *prefix, const char *suffix) {
  const char *directory = find_temp_directory();
  if (!prefix) prefix = "cc";
  if (!suffix) suffix = "";
  char *name = concat_strings(directory, prefix, "XXXXXX", suffix, nullptr);
  // mkstemps overwrites the six X's inside name, so name then holds the real path. The suffix
  // length tells it where they end: 2 for ".o".
  int fd = mkstemps(name, int(strlen(suffix)));
  if (fd == -1) {
    fprintf(stderr, "Cannot create temporary file in %s: %s\n", directory, error_text(errno));
    abort();  // callers are promised a file: without one the run cannot go on
  }
  if (close(fd) != 0) abort();  // the descriptor was opened just now, and only here
  return name;
}

char *create_temp_file(const char *suffix) { return create_temp_file_prefixed(nullptr, suffix); }
