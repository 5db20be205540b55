// The answers the driver gives without compiling: the -print-* queries,
// --help, --version and a bare -v.
//
// Only the first query given, in a fixed order, is answered, on standard
// output (the -v banner on standard error); the run then ends with status
// 0, even when unrecognized options were reported before.  --help and
// --version together with -v are answered and then handed on to the
// programs the driver runs, so the run goes on.
//
// -print-multi-lib walks the multilib select string, entries
// 'DIR OPTION...;', and prints each multilib a user can ask for as
// 'DIR;@OPTION@OPTION...': entries that an exclusion rules out, default
// multilibs with an OS directory of their own, repeated directories and
// entries that need a default option are left out.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "support/filenames.h"
#include "vorn-config.h"
#include "vorn.h"

namespace {

void print_line(const char *text) { printf("%s\n", text); }

void print_search_dirs() {
  if (relocated_exec_prefix)
    printf("install: %s\n", relocated_exec_prefix);
  else
    printf("install: %s%s\n", standard_exec_prefix, machine_suffix);
  printf("programs: %s\n", make_search_path_variable(&exec_prefixes, "", false, false));
  printf("libraries: %s\n", make_search_path_variable(&startfile_prefixes, "", false, true));
}

void print_file_name(const char *name) {
  char *found = nullptr;
  if (name[0] == '/') {
    if (access(name, R_OK) == 0) found = checked_strdup(name);
  } else {
    found = find_file_in_list(&startfile_prefixes, name, R_OK, true);
  }
  print_line(found ? found : name);
  free(found);
}

void print_prog_name(const char *name) {
  char *chosen = nullptr;
  if (linker_suffix && strcmp(name, "ld") == 0) {
    char *configured = concat_strings(configured_linker_path, linker_suffix, nullptr);
    if (access(configured, X_OK) == 0) {
      print_line(configured);
      free(configured);
      return;
    }
    free(configured);
    chosen = concat_strings("ld", linker_suffix, nullptr);
    name = chosen;
  }
  char *found = find_program_path(name);
  print_line(found ? found : name);
  free(found);
  free(chosen);
}

void print_sysroot() {
  if (!target_system_root) return;
  if (target_sysroot_suffix)
    printf("%s%s\n", target_system_root, target_sysroot_suffix);
  else
    print_line(target_system_root);
}

void print_sysroot_headers_suffix() {
  if (!sysroot_hdrs_suffix_spec[0])
    fatal_error(UNKNOWN_LOCATION, "not configured with sysroot headers suffix");
  print_line(target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "");
}

// The -print-* queries, in the order they are looked at; true when one
// was answered.
bool answer_print_query() {
  const options_struct &o = global_opts;
  if (o.opt_print_search_dirs)
    print_search_dirs();
  else if (o.opt_print_file_name)
    print_file_name(o.opt_print_file_name);
  else if (o.opt_print_prog_name)
    print_prog_name(o.opt_print_prog_name);
  else if (o.opt_print_multi_lib)
    print_multilib_info();
  else if (o.opt_print_multi_directory)
    print_line(multilib_dir ? multilib_dir : ".");
  else if (o.opt_print_multiarch)
    print_line(multiarch_dir ? multiarch_dir : "");
  else if (o.opt_print_sysroot)
    print_sysroot();
  else if (o.opt_print_multi_os_directory)
    print_line(multilib_os_dir ? multilib_os_dir : ".");
  else if (o.opt_print_sysroot_headers_suffix)
    print_sysroot_headers_suffix();
  else
    return false;
  return true;
}

// ---- -print-multi-lib ----

bool same_option(const multilib_line_option &a, const multilib_line_option &b) {
  return a.negated == b.negated && a.length == b.length &&
         memcmp(a.text, b.text, static_cast<size_t>(a.length)) == 0;
}

// An option of an exclusion that is one of the options of the entry
// (DATA, up to its ';') or a default.
bool in_entry_or_default(const multilib_line_option &option, void *data) {
  multilib_line_option own;
  for (const char *p = static_cast<const char *>(data); next_multilib_option(p, &own);)
    if (same_option(own, option)) return true;
  return !option.negated && is_multilib_default(option.text, option.length);
}

// Whether an entry with these options is worth printing: it has an
// option that is no default (or a negated default); an entry that needs a
// default option is the default multilib printed elsewhere.
bool printable_by_defaults(const char *options) {
  bool default_needed = false;
  multilib_line_option option;
  for (const char *p = options; next_multilib_option(p, &option);) {
    bool is_default = is_multilib_default(option.text, option.length);
    if (option.negated ? is_default : !is_default) return true;
    if (!option.negated) default_needed = true;
  }
  return !default_needed;
}

void print_multilib_entry(const char *dir, const char *dir_end, const char *options) {
  const char *colon = static_cast<const char *>(memchr(dir, ':', static_cast<size_t>(dir_end - dir)));
  fwrite(dir, 1, static_cast<size_t>((colon ? colon : dir_end) - dir), stdout);
  putchar(';');
  multilib_line_option option;
  for (const char *p = options; next_multilib_option(p, &option);) {
    if (option.negated) continue;
    putchar('@');
    fwrite(option.text, 1, static_cast<size_t>(option.length), stdout);
  }
  multilib_option word;
  for (const char *p = multilib_extra_spec; next_multilib_word(p, '\0', &word);) {
    putchar('@');
    fwrite(word.text, 1, static_cast<size_t>(word.length), stdout);
  }
  putchar('\n');
}

}  // namespace

// select := ('\n'* DIR ' ' OPTION... ';')*
void print_multilib_info() {
  const char *select = multilib_spec;
  const char *previous = nullptr;
  size_t previous_length = 0;
  for (const char *p = select;;) {
    while (*p == '\n') ++p;
    if (!*p) return;
    const char *dir = p;
    while (*p && *p != ' ') ++p;
    if (!*p) fatal_error(UNKNOWN_LOCATION, "multilib select %qs is invalid", select);
    const char *dir_end = p;
    size_t dir_length = static_cast<size_t>(dir_end - dir);
    const char *options = p;
    multilib_line_option option;
    while (next_multilib_option(p, &option)) {
    }
    if (!*p) fatal_error(UNKNOWN_LOCATION, "multilib select %qs is invalid", select);
    ++p;

    if (multilib_exclusion_matches(in_entry_or_default, const_cast<char *>(options), true)) continue;
    // A default multilib with an OS directory of its own.
    if (dir_length >= 2 && dir[0] == '.' && dir[1] == ':' && dir[2] != ':') continue;
    bool repeated = previous && previous_length == dir_length &&
                    filename_ncompare(previous, dir, dir_length) == 0;
    previous = dir;
    previous_length = dir_length;
    if (repeated || !printable_by_defaults(options)) continue;
    print_multilib_entry(dir, dir_end, options);
  }
}

int handle_print_requests() {
  if (answer_print_query()) return 0;
  bool verbose = verbose_requested();
  if (help_requested) {
    print_usage();
    if (!verbose) {
      print_bug_report_pointer(true);
      return 0;
    }
    putchar('\n');
    fflush(stdout);
  }
  if (version_requested) {
    print_version_notice();
    if (!verbose) return 0;
    putchar('\n');
    fflush(stdout);
  }
  if (verbose) {
    print_version_banner(stderr);
    if (input_count == 0) return 0;
  }
  return 1;
}
