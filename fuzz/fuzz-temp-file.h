// One temporary file per fuzz target, rewritten with each input and removed
// when the target exits.
#ifndef VORN_FUZZ_FUZZ_TEMP_FILE_H
#define VORN_FUZZ_FUZZ_TEMP_FILE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The file's path: a mkstemp template until the file is made.
inline char *fuzz_temp_path() {
  static char path[] = "/tmp/vorn-fuzz-XXXXXX";
  return path;
}

inline void remove_fuzz_temp_file() { unlink(fuzz_temp_path()); }

// Replaces the file's contents with TEXT; false when that fails.
inline bool write_fuzz_temp_file(const std::string &text) {
  static bool made = false;
  if (!made) {
    int fd = mkstemp(fuzz_temp_path());
    if (fd < 0) return false;
    close(fd);
    made = true;
    atexit(remove_fuzz_temp_file);
  }
  FILE *f = fopen(fuzz_temp_path(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

#endif
