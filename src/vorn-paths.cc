// Search paths and program lookup.
//
// Three priority-ordered lists of directory prefixes: "exec" for programs,
// "startfile" for start files, libraries and linker scripts, "include" for
// include directories.  A prefix is inserted after every prefix of lower or
// equal priority, so the -B prefixes (priority 0) stay ahead of the others
// in command-line order.  The search for that place starts after the prefix
// added last when it can, so that adding a run of prefixes costs the same
// per prefix however long the list is.
//
// Every prefix is stored as install-prefix translation rewrites it: under a
// moved installation or a component root (VORN_ROOT, ASMTOOLS_ROOT), with
// the "dir/../" pieces of missing directories removed.
//
// A walk offers the candidate directories of a list to a callback: for each
// prefix, the prefix with the machine suffix ("TARGET/VERSION/"), with the
// just-machine suffix ("TARGET/") when the prefix allows it, with the
// multiarch directory, and the prefix itself (or with the multilib
// directory); the prefix's require-machine-suffix mode decides which of
// these it offers.  With a multilib selected the walk makes a first pass
// with the multilib directories appended and a second pass without them.
// The candidate is built in one buffer large enough for the longest prefix,
// the longest suffix and what the callback appends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "diagnostic.h"
#include "prefix.h"
#include "support/alloc.h"
#include "support/filenames.h"
#include "vorn-config.h"
#include "vorn.h"

search_path_list exec_prefixes = {nullptr, 0, "exec"};
search_path_list startfile_prefixes = {nullptr, 0, "startfile"};
search_path_list include_prefixes = {nullptr, 0, "include"};

namespace {

// The text X followed by '/' (new), or null for a null X.
char *with_slash(const char *x) { return x ? concat_strings(x, "/", nullptr) : nullptr; }

size_t length_or_zero(const char *s) { return s ? strlen(s) : 0; }

// Whether PATH can be run: it exists, is no directory and is executable.
bool is_executable_file(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return access(path, X_OK) == 0;
}

struct walk_state {
  search_path_list *list;
  prefix_walk_fn callback;
  void *data;
  char *buffer;
};

// Offers PREFIX followed by SUFFIX (which may be null: the prefix alone).
void *offer(walk_state &walk, const char *prefix, size_t prefix_length, const char *suffix) {
  memcpy(walk.buffer, prefix, prefix_length);
  size_t suffix_length = length_or_zero(suffix);
  if (suffix_length) memcpy(walk.buffer + prefix_length, suffix, suffix_length);
  walk.buffer[prefix_length + suffix_length] = '\0';
  return walk.callback(walk.buffer, walk.data);
}

// The machine-suffix texts a pass of the walk uses.
struct walk_suffixes {
  const char *machine;       // machine suffix (with the multilib text in pass 1)
  const char *just_machine;  // likewise for the just-machine suffix
  const char *multiarch;     // multiarch text or null
  const char *multilib;      // for the last candidate of plain nodes, or null
  const char *os_multilib;   // for the last candidate of OS-multilib nodes, or null
  bool offer_suffixed;       // candidates a to c
  bool offer_plain;          // candidate d of plain nodes
  bool offer_os;             // candidate d of OS-multilib nodes
};

void *walk_pass(walk_state &walk, const walk_suffixes &s) {
  for (search_prefix *node = walk.list->head; node; node = node->next) {
    size_t length = strlen(node->prefix);
    void *result = nullptr;
    if (s.offer_suffixed) {
      if ((result = offer(walk, node->prefix, length, s.machine))) return result;
      if (node->require_machine_suffix == 2 &&
          (result = offer(walk, node->prefix, length, s.just_machine)))
        return result;
      if (node->require_machine_suffix == 0 && s.multiarch &&
          (result = offer(walk, node->prefix, length, s.multiarch)))
        return result;
    }
    if (node->require_machine_suffix != 0) continue;
    if (node->os_multilib ? s.offer_os : s.offer_plain) {
      const char *suffix = node->os_multilib ? s.os_multilib : s.multilib;
      if ((result = offer(walk, node->prefix, length, suffix))) return result;
    }
  }
  return nullptr;
}

const char *nonempty_dir(const char *dir) {
  return dir && strcmp(dir, ".") != 0 ? dir : nullptr;
}

}  // namespace

void add_search_prefix(search_path_list *list, const char *prefix, const char *component,
                       int priority, int require_machine_suffix, int os_multilib) {
  // The list is ordered by priority, so every node up to the one added
  // last has a priority no higher than that one's: when the new priority
  // is not lower either, the search for its place starts after it.  A run
  // of prefixes of one priority (the elements of COMPILER_PATH, a series of
  // -B options) then costs the same per prefix however long the list is.
  search_prefix **link = &list->head;
  if (list->last_added && list->last_added->priority <= priority) link = &list->last_added->next;
  while (*link && (*link)->priority <= priority) link = &(*link)->next;
  search_prefix *node = static_cast<search_prefix *>(checked_malloc(sizeof(search_prefix)));
  node->prefix = relocate_path(prefix, component);
  node->next = *link;
  node->require_machine_suffix = require_machine_suffix;
  node->priority = priority;
  node->os_multilib = os_multilib;
  *link = node;
  list->last_added = node;
  int length = static_cast<int>(strlen(node->prefix));
  if (length > list->max_length) list->max_length = length;
}

void add_system_startfile_prefix(const char *path, const char *component) {
  if (path[0] != '/') fatal_error(UNKNOWN_LOCATION, "system path %qs is not absolute", path);
  char *full = nullptr;
  if (target_system_root) {
    size_t root_length = strlen(target_system_root);
    if (root_length > 0 && target_system_root[root_length - 1] == '/') --root_length;
    char *root = checked_strndup(target_system_root, root_length);
    full = concat_strings(root, target_sysroot_suffix ? target_sysroot_suffix : "", path, nullptr);
    free(root);
    component = "VORN";
  }
  add_search_prefix(&startfile_prefixes, full ? full : path, component, 1, 0, 1);
  free(full);
}

void free_search_path_list(search_path_list *list) {
  for (search_prefix *node = list->head; node;) {
    search_prefix *next = node->next;
    free(node->prefix);
    free(node);
    node = next;
  }
  list->head = nullptr;
  list->max_length = 0;
  list->last_added = nullptr;
}

void *walk_prefix_paths(search_path_list *list, bool do_multilib, size_t extra_space,
                        prefix_walk_fn callback, void *data) {
  const char *plain_machine = machine_suffix ? machine_suffix : VORN_MACHINE_SUFFIX;
  const char *plain_just = just_machine_suffix ? just_machine_suffix : VORN_JUST_MACHINE_SUFFIX;
  char *multilib_text = do_multilib ? with_slash(nonempty_dir(multilib_dir)) : nullptr;
  char *os_text = do_multilib ? with_slash(nonempty_dir(multilib_os_dir)) : nullptr;
  char *arch_text = with_slash(multiarch_dir);
  char *machine = nullptr;
  char *just_machine = nullptr;
  if (multilib_text) {
    machine = concat_strings(plain_machine, multilib_text, nullptr);
    just_machine = concat_strings(plain_just, multilib_text, nullptr);
  }

  size_t longest = strlen(machine ? machine : plain_machine);
  if (length_or_zero(os_text) > longest) longest = length_or_zero(os_text);
  if (length_or_zero(arch_text) > longest) longest = length_or_zero(arch_text);
  if (length_or_zero(multilib_text) > longest) longest = length_or_zero(multilib_text);
  walk_state walk = {list, callback, data, nullptr};
  walk.buffer = static_cast<char *>(
      checked_malloc(static_cast<size_t>(list->max_length) + extra_space + 1 + longest));

  walk_suffixes first = {machine ? machine : plain_machine,
                         just_machine ? just_machine : plain_just,
                         arch_text, multilib_text, os_text, true, true, true};
  void *result = walk_pass(walk, first);
  if (!result && (multilib_text || os_text)) {
    walk_suffixes second = {plain_machine, plain_just, arch_text, nullptr, nullptr,
                            multilib_text != nullptr, multilib_text != nullptr,
                            os_text != nullptr};
    result = walk_pass(walk, second);
  }

  free(multilib_text);
  free(os_text);
  free(arch_text);
  free(machine);
  free(just_machine);
  if (result != walk.buffer) free(walk.buffer);
  return result;
}

void *probe_file_in_dir(char *candidate, void *data) {
  const file_probe *probe = static_cast<const file_probe *>(data);
  char *end = candidate + strlen(candidate);
  memcpy(end, probe->name, static_cast<size_t>(probe->name_length) + 1);
  char *name_end = end + probe->name_length;
  for (int with_suffix = probe->suffix ? 1 : 0; with_suffix >= 0; --with_suffix) {
    if (with_suffix)
      memcpy(name_end, probe->suffix, static_cast<size_t>(probe->suffix_length) + 1);
    else
      *name_end = '\0';
    bool found = probe->mode == X_OK ? is_executable_file(candidate)
                                     : access(candidate, probe->mode) == 0;
    if (found) return candidate;
  }
  *end = '\0';
  return nullptr;
}

char *find_file_in_list(search_path_list *list, const char *name, int mode, bool do_multilib) {
  file_probe probe = {name, nullptr, static_cast<int>(strlen(name)), 0, mode};
  return static_cast<char *>(walk_prefix_paths(list, do_multilib,
                                               static_cast<size_t>(probe.name_length) + 1,
                                               probe_file_in_dir, &probe));
}

char *find_program_path(const char *name) {
  const char *configured = nullptr;
  if (strcmp(name, "as") == 0) configured = configured_assembler_path;
  if (strcmp(name, "ld") == 0) configured = configured_linker_path;
  if (configured && is_executable_file(configured)) return checked_strdup(configured);
  if (name[0] == '/') return is_executable_file(name) ? checked_strdup(name) : nullptr;
  return find_file_in_list(&exec_prefixes, name, X_OK, false);
}

namespace {

struct path_builder {
  obstack *ob;
  bool check_dirs;
  bool first;
};

void *append_search_dir(char *candidate, void *data) {
  path_builder *builder = static_cast<path_builder *>(data);
  if (builder->check_dirs && !directory_exists(candidate, false)) return nullptr;
  if (!builder->first) obstack_1grow(builder->ob, ':');
  builder->first = false;
  obstack_grow(builder->ob, candidate, strlen(candidate));
  return nullptr;
}

}  // namespace

char *make_search_path_variable(search_path_list *list, const char *name, bool check_dirs,
                                bool do_multilib) {
  begin_collect_obstack();
  obstack_grow(&collect_obstack, name, strlen(name));
  obstack_1grow(&collect_obstack, '=');
  path_builder builder = {&collect_obstack, check_dirs, true};
  walk_prefix_paths(list, do_multilib, 0, append_search_dir, &builder);
  obstack_1grow(&collect_obstack, '\0');
  return static_cast<char *>(obstack_finish(&collect_obstack));
}

namespace {

// PATH names "/lib" or "/usr/lib", with or without a final '/'.
bool is_system_library_dir(const char *path) {
  for (const char *dir : {"/lib", "/usr/lib"}) {
    size_t n = strlen(dir);
    if (filename_ncompare(path, dir, n) == 0 &&
        (path[n] == '\0' || (path[n] == '/' && path[n + 1] == '\0')))
      return true;
  }
  return false;
}

}  // namespace

bool directory_exists(const char *path, bool linker) {
  if (linker && is_system_library_dir(path)) return false;
  size_t length = strlen(path);
  bool slash = length > 0 && path[length - 1] == '/';
  // PATH followed by "/." (or "." after a slash); a usual path is put
  // together on the stack.
  char local[256];
  size_t probe_length = length + (slash ? 1 : 2);
  char *probe = local;
  if (probe_length >= sizeof local) probe = static_cast<char *>(checked_malloc(probe_length + 1));
  memcpy(probe, path, length);
  memcpy(probe + length, slash ? "." : "/.", probe_length - length + 1);
  struct stat st;
  bool exists = stat(probe, &st) == 0 && S_ISDIR(st.st_mode);
  if (probe != local) free(probe);
  return exists;
}

void add_compiler_path_prefixes(const char *value) {
  if (!value) return;
  for (const char *start = value;;) {
    const char *end = strchr(start, ':');
    size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
    char *dir;
    if (length == 0)
      dir = checked_strdup("./");
    else if (start[length - 1] == '/')
      dir = checked_strndup(start, length);
    else {
      dir = static_cast<char *>(checked_malloc(length + 2));
      memcpy(dir, start, length);
      dir[length] = '/';
      dir[length + 1] = '\0';
    }
    add_search_prefix(&exec_prefixes, dir, nullptr, 1, 0, 0);
    add_search_prefix(&include_prefixes, dir, nullptr, 1, 0, 0);
    free(dir);
    if (!end) break;
    start = end + 1;
  }
}

void compute_machine_suffixes() {
  machine_suffix = VORN_MACHINE_SUFFIX;
  just_machine_suffix = VORN_JUST_MACHINE_SUFFIX;
}

void add_standard_search_prefixes() {
  if (!relocated_exec_prefix) {
    add_search_prefix(&exec_prefixes, standard_libexec_prefix, "VORN", 1, 1, 0);
    add_search_prefix(&exec_prefixes, standard_libexec_prefix, "ASMTOOLS", 1, 2, 0);
    add_search_prefix(&exec_prefixes, standard_exec_prefix, "ASMTOOLS", 1, 2, 0);
    add_search_prefix(&startfile_prefixes, standard_exec_prefix, "ASMTOOLS", 1, 1, 0);
  } else {
    // A moved installation searches its own directories: the compiler
    // programs under its libexec directory, the start files and the
    // linker plug-in under its lib directory.
    if (libexec_prefix) add_search_prefix(&exec_prefixes, libexec_prefix, "VORN", 1, 0, 0);
    add_search_prefix(&startfile_prefixes, relocated_exec_prefix, "VORN", 1, 0, 0);
  }
  char *tooldir = concat_strings(relocated_exec_prefix ? relocated_exec_prefix : standard_exec_prefix,
                                 VORN_TARGET_ALIAS "/", VORN_VERSION "/",
                                 VORN_TOOLDIR_BASE_PREFIX VORN_TARGET_ALIAS "/", "bin/", nullptr);
  add_search_prefix(&exec_prefixes, tooldir, "ASMTOOLS", 1, 0, 0);
  free(tooldir);
}

void reset_search_paths() {
  free_search_path_list(&exec_prefixes);
  free_search_path_list(&startfile_prefixes);
  free_search_path_list(&include_prefixes);
}
