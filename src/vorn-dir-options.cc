// Directory and include options: the escapes %D and %I of the spec
// interpreter.
//
// %D gives "-L" joined to every existing directory of the startfile list
// (multilib directories included, a trailing '/' dropped).  %I gives, each
// as texts of their own, "-imultilib", "-imultiarch" and "-iprefix" with
// their directories when there are any, "-isysroot" with the system root
// and its headers suffix, then "-isystem" and each directory of the
// include list whose "include" and then whose "include-fixed" exists.
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "vorn-spec-argument.h"

namespace {

struct dir_option {
  const char *option;
  const char *append;  // joined to each candidate directory before the test
  size_t append_length;
  bool separate;       // the option and the directory are two arguments
};

void *emit_dir_option(char *candidate, void *data) {
  const dir_option *d = static_cast<const dir_option *>(data);
  size_t length = strlen(candidate);
  if (d->append_length) {
    memcpy(candidate + length, d->append, d->append_length + 1);
    length += d->append_length;
  }
  if (!directory_exists(candidate, true)) return nullptr;
  append_piece(d->option, strlen(d->option));
  if (d->separate) end_argument();
  if (!d->append_length && length > 1 && candidate[length - 1] == '/') --length;
  append_to_argument(candidate, length);
  end_argument();
  // Every directory is visited.
  return nullptr;
}

void emit_dir_options(search_path_list *list, bool do_multilib, const dir_option &option) {
  walk_prefix_paths(list, do_multilib, option.append_length + 1, emit_dir_option,
                    const_cast<dir_option *>(&option));
}

void insert_option_pair(const char *option, const char *value) {
  insert_separate_text(option);
  insert_separate_text(value);
}

}  // namespace

void emit_startfile_dir_options() {
  dir_option library = {"-L", "", 0, false};
  emit_dir_options(&startfile_prefixes, true, library);
}

void emit_include_options() {
  if (multilib_dir) insert_option_pair("-imultilib", multilib_dir);
  if (multiarch_dir) insert_option_pair("-imultiarch", multiarch_dir);
  if (relocated_exec_prefix) insert_option_pair("-iprefix", relocated_exec_prefix);
  if (sysroot_replaced || (target_system_root && target_sysroot_hdrs_suffix)) {
    char *root = concat_strings(target_system_root ? target_system_root : "",
                                target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "",
                                nullptr);
    insert_option_pair("-isysroot", root);
    free(root);
  }
  dir_option include = {"-isystem", "include", 7, true};
  emit_dir_options(&include_prefixes, false, include);
  char *fixed = sysroot_hdrs_suffix_spec[0]
                    ? concat_strings("include-fixed/", multilib_dir ? multilib_dir : "", nullptr)
                    : checked_strdup("include-fixed");
  dir_option include_fixed = {"-isystem", fixed, strlen(fixed), true};
  emit_dir_options(&include_prefixes, false, include_fixed);
  free(fixed);
}
