// Spec and path set-up: everything that must stand before the first
// command is built, in a fixed order (later steps see what earlier ones
// made):
//   1. command-line processing;
//   2. the compiler table and the machine suffixes;
//   3. the installation's "specs" file (found along the start-file list) or
//      the built-in specs, then the target's own "specs" file;
//   4. the configured option defaults and the driver's self specs, which
//      add switches as if the user had given them;
//   5. the system-root suffix, the link spec behind %(sysroot_spec), the
//      system-root headers suffix and the start-file directories;
//   6. the user's -specs= files and the self_spec spec;
//   7. the switch sets of the two -fcompare-debug compilations;
//   8. the exec prefix extended by the machine suffix, the validation of
//      every switch a spec names, and the multilib.
//
// The -fcompare-debug second compilation runs with a switch table of its
// own: a copy of the user's switches to which the second compilation's
// options (no dumps, output to nowhere, the -fcompare-debug= argument)
// are added by running "%:compare-debug-self-opt()" as a self spec with
// the compare-debug mode negated.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "vorn-config.h"
#include "vorn.h"

switch_table_set compare_debug_switch_sets[2];

namespace {

// This configuration names a target system root ("/").
bool system_root_configured() { return VORN_TARGET_SYSTEM_ROOT[0] != '\0'; }

// The main spec file "specs" of the installation, or the built-in specs.
void install_main_specs() {
  char *path = find_file_in_list(&startfile_prefixes, "specs", R_OK, true);
  if (path && strcmp(path, "specs") != 0)
    read_spec_file(path, true, false);
  else
    init_builtin_specs();
  free(path);
}

// The target's own spec file beside the installation's.
void read_target_specs() {
  char *path = concat_strings(standard_exec_prefix, just_machine_suffix, "specs", nullptr);
  if (access(path, R_OK) == 0) read_spec_file(path, true, false);
  free(path);
}

void run_driver_self_specs() {
  static const char *const self_specs[] = {
      "%{fdump-final-insns:-fdump-final-insns=.} %<fdump-final-insns",
      "",
      " %{!marm:%{!mthumb:%:target_mode_check(%{march=*:arch %*;mcpu=*:cpu %*;:})}}",
      "-mlibarch=%:canon_arch_multilib(%{mcpu=*: cpu %*} %{march=*: arch %*} %{mfpu=*: fpu %*} "
      "%{mfloat-abi=*: abi %*} %<mlibarch=*) ",
      " -march=%:canon_arch(%{mcpu=*: cpu %*} %{march=*: arch %*} %{mfpu=*: fpu %*} "
      "%{mfloat-abi=*: abi %*} %<march=*) ",
      "",
      "%{fopenacc|fopenmp|%:gt(%{ftree-parallelize-loops=*:%*} 1): -pthread}",
      "%{fkolu-tm: -pthread}",
  };
  for (const char *spec : self_specs) run_self_spec(spec);
}

// Interprets SPEC into the command vector, its last word ended; false when
// the interpretation failed.
bool interpret_into_words(const char *spec) {
  reset_spec_command_state();
  if (do_spec_1(spec, nullptr) != 0) return false;
  finish_current_argument();
  return true;
}

// A suffix spec must make at most one word: that word, or null.
const char *single_word_of(const char *spec, const char *spec_name) {
  if (!interpret_into_words(spec)) return nullptr;
  uint32_t words = vec_length(command_args);
  if (words > 1) {
    error_at(UNKNOWN_LOCATION, "spec failure: more than one argument to %<%s%>", spec_name);
    return nullptr;
  }
  return words == 1 ? (*command_args)[0] : nullptr;
}

void set_sysroot_suffixes() {
  if (sysroot_suffix_spec[0] && !global_opts.opt_no_sysroot_suffix)
    if (const char *word = single_word_of(sysroot_suffix_spec, "SYSROOT_SUFFIX_SPEC"))
      target_sysroot_suffix = word;
  // With a configured system root the linker is told where it is.
  if (system_root_configured()) {
    char *link = concat_strings("%(sysroot_spec) ", link_spec, nullptr);
    define_spec("link", link, false);
    free(link);
  }
  if (sysroot_hdrs_suffix_spec[0])
    if (const char *word = single_word_of(sysroot_hdrs_suffix_spec, "SYSROOT_HEADERS_SUFFIX_SPEC"))
      target_sysroot_hdrs_suffix = word;
}

// The directories the start files come from: the words of
// startfile_prefix_spec, else the configured system directories.
void add_startfile_directories() {
  if (startfile_prefix_spec[0] && interpret_into_words(startfile_prefix_spec) &&
      do_spec_1(" ", nullptr) == 0) {
    for (uint32_t i = 0; i < vec_length(command_args); ++i)
      add_system_startfile_prefix((*command_args)[i], "ASMTOOLS");
    return;
  }
  bool native = cross_compile_spec[0] == '0';
  if (!native && !system_root_configured()) return;
  if (md_startfile_prefix_spec[0]) add_system_startfile_prefix(md_startfile_prefix_spec, "VORN");
  if (md_startfile_prefix_1_spec[0]) add_system_startfile_prefix(md_startfile_prefix_1_spec, "VORN");
  if (native) {
    char *dir = concat_strings(relocated_exec_prefix ? relocated_exec_prefix : standard_exec_prefix,
                               machine_suffix, "../../../", nullptr);
    add_search_prefix(&startfile_prefixes, dir, nullptr, 1, 0, 1);
    free(dir);
  }
  add_system_startfile_prefix("/lib/", "ASMTOOLS");
  add_system_startfile_prefix("/usr/lib/", "ASMTOOLS");
}

void read_user_spec_files() {
  for (uint32_t i = 0; i < vec_length(user_spec_files); ++i) {
    bool found = false;
    const char *name = (*user_spec_files)[i];
    const char *path = find_spec_file(name, &found);
    read_spec_file(path, false, true);
    if (path != name) free(const_cast<char *>(path));
  }
}

// A copy of the live switch table whose rows own copies of their
// argument vectors.
switch_table_set copy_live_switches() {
  switch_table_set copy = {nullptr, switch_count, switch_capacity};
  size_t rows = static_cast<size_t>(switch_capacity);
  copy.table = static_cast<switch_entry *>(checked_calloc(rows, sizeof(switch_entry)));
  for (int i = 0; i <= switch_count && i < switch_capacity; ++i) {
    copy.table[i] = switch_table[i];
    const char **args = switch_table[i].args;
    if (!args) continue;
    size_t n = 0;
    while (args[n]) ++n;
    size_t bytes = (n + 1) * sizeof(const char *);
    copy.table[i].args = static_cast<const char **>(checked_memdup(args, bytes, bytes));
  }
  return copy;
}

switch_table_set live_switches() { return switch_table_set{switch_table, switch_count, switch_capacity}; }

void make_live(const switch_table_set &set) {
  switch_table = set.table;
  switch_count = set.count;
  ++switch_table_generation;
  switch_capacity = set.capacity;
}

// The switches of the second compilation in set 1; set 0 stays live.
void prepare_compare_debug_switch_sets() {
  if (!compare_debug_mode) return;
  if (!compare_debug_pass_two) {
    compare_debug_switch_sets[1] = copy_live_switches();
    run_self_spec("%:compare-debug-self-opt()");
    compare_debug_switch_sets[0] = live_switches();
    make_live(compare_debug_switch_sets[1]);
  }
  // %j must not name a saved file here.
  int saved_save_temps = save_temps_mode;
  save_temps_mode = 0;
  compare_debug_mode = -compare_debug_mode;
  run_self_spec("%:compare-debug-self-opt()");
  save_temps_mode = saved_save_temps;
  if (!compare_debug_pass_two) {
    compare_debug_switch_sets[1] = live_switches();
    compare_debug_mode = -compare_debug_mode;
    make_live(compare_debug_switch_sets[0]);
  }
}

}  // namespace

void apply_option_defaults() {
  static const char *const defaults[][2] = {
      {"arch", "%{!march=*:%{!mcpu=*:-march=%(VALUE)}}"},
      {"cpu", "%{!march=*:%{!mcpu=*:-mcpu=%(VALUE)}}"},
      {"tune", "%{!mcpu=*:%{!mtune=*:-mtune=%(VALUE)}}"},
      {"float", "%{!mfloat-abi=*:-mfloat-abi=%(VALUE)}"},
      {"fpu", "%{!mfpu=*:-mfpu=%(VALUE)}"},
      {"abi", "%{!mabi=*:-mabi=%(VALUE)}"},
      {"tls", "%{!mtls-dialect=*:-mtls-dialect=%(VALUE)}"},
  };
  for (const auto &entry : defaults) apply_option_default_spec(entry[0], entry[1]);
}

void swap_in_switch_set(const switch_table_set &set, switch_table_set *saved) {
  *saved = live_switches();
  make_live(set);
}

void release_compare_debug_switch_sets() {
  // Set 0 is the live table, which the switch table's own clearing frees;
  // set 1 is the second compilation's.
  switch_table_set &second = compare_debug_switch_sets[1];
  if (second.table && second.table != switch_table) {
    for (int i = 0; i < second.count; ++i) free(second.table[i].args);
    free(second.table);
  }
  compare_debug_switch_sets[0] = switch_table_set();
  compare_debug_switch_sets[1] = switch_table_set();
}

void initialize_specs_and_paths(unsigned count, decoded_option *options) {
  process_command(count, options);
  init_compiler_table();
  compute_machine_suffixes();
  install_main_specs();
  read_target_specs();
  apply_option_defaults();
  run_driver_self_specs();
  if (cross_compile_spec[0] == '0' && md_exec_prefix_spec[0])
    add_search_prefix(&exec_prefixes, md_exec_prefix_spec, "VORN", 1, 0, 0);
  set_sysroot_suffixes();
  add_startfile_directories();
  read_user_spec_files();
  if (self_spec[0]) run_self_spec(self_spec);
  prepare_compare_debug_switch_sets();
  if (relocated_exec_prefix) {
    char *extended = concat_strings(relocated_exec_prefix, machine_suffix, nullptr);
    free(relocated_exec_prefix);
    relocated_exec_prefix = extended;
  }
  validate_all_switches();
  select_multilib();
}
