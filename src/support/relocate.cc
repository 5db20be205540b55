// Installation prefixes relative to where the running program lies.
//
// The program's directory, BIN_PREFIX and PREFIX are split into components.
// When the program does not lie in BIN_PREFIX, the result is the program's
// directory, then one "../" for every component of BIN_PREFIX beyond those it
// shares with PREFIX, then the rest of PREFIX: the installation tree moved as
// a whole.  The paths are joined as text; nothing is cleaned or resolved
// beyond the optional resolution of the program's own path.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/filenames.h"

namespace {

void free_components(char **list) {
  if (!list) return;
  for (char **p = list; *p; ++p) free(*p);
  free(list);
}

// The program's path: a bare name is looked up along PATH, where an empty
// element stands for "./".  Plain malloc memory or null.
char *locate_program(const char *program) {
  const char *path = getenv("PATH");
  if (strchr(program, '/') || !path) return strdup(program);
  size_t name_length = strlen(program);
  for (const char *element = path;;) {
    const char *end = strchrnul(element, ':');
    size_t length = static_cast<size_t>(end - element);
    const char *dir = length ? element : "./";
    if (!length) length = 2;
    char *candidate = static_cast<char *>(malloc(length + name_length + 2));
    if (!candidate) return nullptr;
    memcpy(candidate, dir, length);
    char *p = candidate + length;
    if (dir[length - 1] != '/') *p++ = '/';
    memcpy(p, program, name_length + 1);
    struct stat st;
    if (access(candidate, X_OK) == 0 && stat(candidate, &st) == 0 && S_ISREG(st.st_mode))
      return candidate;
    free(candidate);
    if (*end == '\0') break;
    element = end + 1;
  }
  return strdup(program);
}

char *relocated_prefix_steps(const char *program, const char *bin_prefix, const char *prefix,
                             bool resolve_links) {
  if (!program || !bin_prefix || !prefix) return nullptr;
  char *located = locate_program(program);
  if (!located) return nullptr;
  char *full = located;
  if (resolve_links) {
    full = real_path_dup(located);
    free(located);
    if (!full) return nullptr;
  }

  int p_count = 0, b_count = 0, prefix_count = 0;
  char **prog = split_path_components(full, &p_count);
  char **bin = split_path_components(bin_prefix, &b_count);
  char **pre = split_path_components(prefix, &prefix_count);
  free(full);
  char *result = nullptr;
  if (prog && bin && pre) {
    // Drop the program's file name, keeping its directories.
    --p_count;
    free(prog[p_count]);
    prog[p_count] = nullptr;

    bool in_bin_dir = false;
    if (p_count == b_count) {
      in_bin_dir = true;
      for (int i = 0; i < p_count; ++i)
        if (strcmp(prog[i], bin[i]) != 0) in_bin_dir = false;
    }
    int common = 0;
    while (common < b_count && common < prefix_count && strcmp(bin[common], pre[common]) == 0)
      ++common;
    if (!in_bin_dir && common > 0) {
      size_t length = 1 + 3 * static_cast<size_t>(b_count - common);
      for (int i = 0; i < p_count; ++i) length += strlen(prog[i]);
      for (int i = common; i < prefix_count; ++i) length += strlen(pre[i]);
      result = static_cast<char *>(malloc(length));
      if (result) {
        char *out = result;
        for (int i = 0; i < p_count; ++i) out = stpcpy(out, prog[i]);
        for (int i = common; i < b_count; ++i) out = stpcpy(out, "../");
        for (int i = common; i < prefix_count; ++i) out = stpcpy(out, pre[i]);
      }
    }
  }
  free_components(prog);
  free_components(bin);
  free_components(pre);
  return result;
}

}  // namespace

char **split_path_components(const char *path, int *count_out) {
  if (!path || !*path) return nullptr;
  int count = 0;
  for (const char *p = path; *p;) {
    while (*p && *p != '/') ++p;
    while (*p == '/') ++p;
    ++count;
  }
  char **list = static_cast<char **>(malloc((count + 1) * sizeof(char *)));
  if (!list) return nullptr;
  int i = 0;
  for (const char *p = path; *p;) {
    const char *start = p;
    while (*p && *p != '/') ++p;
    while (*p == '/') ++p;
    list[i] = strndup(start, static_cast<size_t>(p - start));
    if (!list[i]) {
      free_components(list);
      return nullptr;
    }
    list[++i] = nullptr;
  }
  if (count_out) *count_out = count;
  return list;
}

char *make_relocated_prefix(const char *program, const char *bin_prefix, const char *prefix) {
  return relocated_prefix_steps(program, bin_prefix, prefix, true);
}

char *make_relocated_prefix_no_links(const char *program, const char *bin_prefix,
                                     const char *prefix) {
  return relocated_prefix_steps(program, bin_prefix, prefix, false);
}
