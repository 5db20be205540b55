// Install-prefix translation.
//
// relocate_path works in two steps.  First the head: a path under
// install_prefix is written as its key followed by the rest of the path and
// expand_path_keys replaces the key by its root (repeatedly, since a root
// may itself begin with a key).  Then the "../" pieces, left to right: a
// "/../" whose directory before it exists ends the work (unless the target
// always strips them), since that directory may be a symbolic link; for one
// whose directory does not exist, the component before it and the "../"
// are removed.  "." and ".." components are stepped over to find the
// component to remove.
#include "prefix.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "hooks.h"
#include "support/alloc.h"

namespace {

const char configured_install_prefix[] = "/usr/local";

}  // namespace

const char *install_prefix = configured_install_prefix;

namespace {

// Roots that name keys again may chain; a longer chain is a loop.
const int max_key_rounds = 16;

// The root of KEY (LENGTH characters) after a '@' or '$' MARK.
const char *key_root(char mark, const char *key, size_t length) {
  char *name = checked_strndup(key, length);
  const char *root;
  if (mark == '$') {
    root = getenv(name);
  } else {
    char *variable = concat_strings(name, "_ROOT", nullptr);
    root = getenv(variable);
    free(variable);
    if (!root) root = install_prefix;
  }
  free(name);
  return root;
}

// Whether TEXT, from START, is a "/../" piece's dots: ".." preceded by '/'
// and followed by '/'.
bool is_dotdot_piece(const char *text, const char *dot) {
  return dot > text && dot[-1] == '/' && dot[1] == '.' && dot[2] == '/';
}

// The start of the component that ends just before the '/' at SLASH
// (extra '/' characters skipped); TEXT itself when none precedes.
char *component_before(char *text, char *slash) {
  char *end = slash;
  while (end > text && *end == '/') --end;
  if (*end == '/') return end;
  char *start = end;
  while (start > text && start[-1] != '/') --start;
  return start;
}

// Whether the component at START is "." or "..".  A name that merely begins
// with a dot (".local") is a directory like any other.
bool is_dot_component(const char *start) {
  if (start[0] != '.') return false;
  const char *end = start[1] == '.' ? start + 2 : start + 1;
  return *end == '/' || *end == '\0';
}

// Removes "dir/../" pieces of PATH in place, left to right.
void remove_dotdot_pieces(char *path) {
  char *search = path;
  for (char *dot; (dot = strchr(search, '.')) != nullptr;) {
    if (!is_dotdot_piece(path, dot)) {
      search = dot + 1;
      continue;
    }
    *dot = '\0';
    bool exists = access(path, X_OK) == 0;
    *dot = '.';
    if (!common_target_hooks.always_strip_dotdot && exists) return;
    char *component = component_before(path, dot - 1);
    while (is_dot_component(component) && component > path) component = component_before(path, component - 1);
    if (is_dot_component(component) || component[0] == '/') return;
    char *rest = dot + 3;
    while (*rest == '/') ++rest;
    memmove(component, rest, strlen(rest) + 1);
    search = component;
  }
}

}  // namespace

char *relocate_path(const char *path, const char *key) {
  size_t prefix_length = strlen(install_prefix);
  char *result;
  if (key && strncmp(path, install_prefix, prefix_length) == 0 &&
      (path[prefix_length] == '/' || path[prefix_length] == '\0')) {
    const char *rest = path + prefix_length;
    result = expand_path_keys(key[0] == '$' ? concat_strings(key, rest, nullptr)
                                            : concat_strings("@", key, rest, nullptr));
  } else {
    result = checked_strdup(path);
  }
  remove_dotdot_pieces(result);
  return result;
}

char *expand_path_keys(char *path) {
  for (int round = 0; path[0] == '@' || path[0] == '$'; ++round) {
    const char *key = path + 1;
    const char *rest = strchr(key, '/');
    if (!rest) rest = key + strlen(key);
    // A root that leads back to a key forever falls back like a missing one.
    const char *root = round < max_key_rounds ? key_root(path[0], key, static_cast<size_t>(rest - key)) : nullptr;
    char *expanded = concat_strings(root ? root : configured_install_prefix, rest, nullptr);
    free(path);
    path = expanded;
  }
  return path;
}

void replace_install_prefix(const char *text, size_t length) { install_prefix = checked_strndup(text, length); }

void restore_install_prefix() {
  if (install_prefix != configured_install_prefix) free(const_cast<char *>(install_prefix));
  install_prefix = configured_install_prefix;
}
