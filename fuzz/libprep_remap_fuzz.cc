// Reads arbitrary text as a remap file.  Every pair has a key without white
// space and a path; relative paths are joined to the directory; the array
// ends with a null key; nothing leaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libprep/pch-list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!stream) return 0;
  remap_pair *pairs = read_remap_stream(stream, "inc");
  fclose(stream);
  for (remap_pair *pair = pairs; pair->key; ++pair) {
    if (!pair->key[0] || !pair->path) abort();
    for (const char *c = pair->key; *c; ++c)
      if (*c == ' ' || *c == '\t' || *c == '\n') abort();
    if (pair->path[0] != '/' && strncmp(pair->path, "inc/", 4) != 0) abort();
    if (find_remap_path(pairs, pair->key) == nullptr) abort();
  }
  free_remap_pairs(pairs);
  return 0;
}
