// Remap files: a "header.vorn" in an include directory maps the names
// written in #include to the files to use.
//
// Each line holds two names separated by blanks; anything after the second
// name is ignored, and a line with one name maps it to the directory
// itself.  A second name that is not absolute is taken relative to the
// directory.  The pairs of a directory are read once, on its first search,
// into a null-terminated array; a directory without the file gets an empty
// array, so the file system is asked once per directory.
#include <cstdlib>
#include <cstring>

#include "libprep/files-internal.h"
#include "libprep/pch-list.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

bool is_white(int c) { return char_is_vspace(c) || char_is_nvspace(c); }

// name: characters up to white space or the end of the stream.
char *read_name(FILE *stream) {
  size_t capacity = 21;
  size_t length = 0;
  char *name = static_cast<char *>(checked_malloc(capacity));
  int c;
  while ((c = getc(stream)) != EOF && !is_white(c)) {
    if (length + 1 == capacity) {
      capacity *= 2;
      name = static_cast<char *>(checked_realloc(name, capacity));
    }
    name[length++] = char(c);
  }
  if (c != EOF) ungetc(c, stream);
  name[length] = '\0';
  return name;
}

void skip_blanks(FILE *stream) {
  int c;
  while (char_is_blank(c = getc(stream))) {
  }
  if (c != EOF) ungetc(c, stream);
}

void skip_line(FILE *stream) {
  int c;
  while ((c = getc(stream)) != EOF && c != '\n') {
  }
}

// Skips white space; false at the end of the stream.
bool skip_white(FILE *stream) {
  int c;
  while ((c = getc(stream)) != EOF && is_white(c)) {
  }
  if (c == EOF) return false;
  ungetc(c, stream);
  return true;
}

}  // namespace

// file: { white* name blanks name rest-of-line }*
remap_pair *read_remap_stream(FILE *stream, const char *dir_name) {
  size_t capacity = 4;  // pairs, the terminator included
  size_t used = 0;
  remap_pair *pairs = static_cast<remap_pair *>(checked_malloc(capacity * sizeof(remap_pair)));
  while (skip_white(stream)) {
    char *key = read_name(stream);
    skip_blanks(stream);
    char *to = read_name(stream);
    char *path = to;
    if (to[0] != '/') {
      path = join_dir_and_name(dir_name, to);
      free(to);
    }
    skip_line(stream);
    if (used + 2 > capacity) {
      capacity += 4;
      pairs = static_cast<remap_pair *>(checked_realloc(pairs, capacity * sizeof(remap_pair)));
    }
    pairs[used++] = remap_pair{key, path};
  }
  pairs[used] = remap_pair{nullptr, nullptr};
  return pairs;
}

void load_remap_file(include_dir *dir) {
  char *file_name = join_dir_and_name(dir->name, "header.vorn");
  FILE *stream = fopen(file_name, "r");
  free(file_name);
  if (!stream) {
    dir->remap_pairs = static_cast<remap_pair *>(checked_calloc(1, sizeof(remap_pair)));
    return;
  }
  dir->remap_pairs = read_remap_stream(stream, dir->name);
  fclose(stream);
}

const char *find_remap_path(const remap_pair *pairs, const char *key) {
  for (; pairs && pairs->key; ++pairs)
    if (strcmp(pairs->key, key) == 0) return pairs->path;
  return nullptr;
}

void free_remap_pairs(remap_pair *pairs) {
  for (remap_pair *pair = pairs; pair && pair->key; ++pair) {
    free(pair->key);
    free(pair->path);
  }
  free(pairs);
}
