// Command-line processing: the decoded command line becomes driver state.
//
// In order: the installation prefixes (from VORN_EXEC_PREFIX, else from
// where the program itself lies, so that a moved installation finds its
// own directories), the language hook's rewriting of the options, the
// directories of COMPILER_PATH, then every option through the option
// machinery with the driver's handler record (inputs go straight to the
// input table), and finally the names derived from -o, -dumpdir, -dumpbase
// and -dumpbase-ext, the compare-debug mode and the standard search
// prefixes.
//
// The names: auxiliary and dump files are named from a dump directory D
// (a directory, possibly followed by a name and '-'), a dump base B and its
// extension X, and the output base.  Without -dumpdir, D comes from the
// directory of -o; a linked program 'dir/prog' built from other sources
// names its dumps 'dir/prog-...'; several compiled inputs with -dumpbase B
// name theirs 'B-...'.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "options.h"
#include "prefix.h"
#include "support/alloc.h"
#include "support/filenames.h"
#include "vorn-config.h"
#include "vorn.h"

char *compiler_version_text;

namespace {

// The command line as the language hook left it, when the hook made a new
// array: the switches and inputs point into it for the rest of the run.
decoded_option *hook_options;

typedef char *(*relocation_fn)(const char *program, const char *bin_prefix, const char *prefix);

bool option_given(const decoded_option *options, unsigned count, size_t identifier) {
  for (unsigned i = 1; i < count; ++i)
    if (options[i].identifier == identifier) return true;
  return false;
}

bool stops_before_link(const decoded_option *options, unsigned count) {
  for (unsigned i = 1; i < count; ++i) {
    size_t id = options[i].identifier;
    if (id == OPT_c || id == OPT_S || id == OPT_E) return true;
  }
  return false;
}

void make_version_text() {
  free(compiler_version_text);
  const char *version = VORN_VERSION;
  compiler_version_text = checked_strndup(version, strcspn(version, " "));
}

// The installation prefixes: VORN_EXEC_PREFIX names the installation's
// lib/vorn/ directory; without it the installation is found relative to the
// program's own path, and the children are told through VORN_EXEC_PREFIX.
void set_installation_prefixes(const char *program, relocation_fn relocate) {
  if (relocated_exec_prefix) {
    char *tool = concat_strings(relocated_exec_prefix, "vorn", nullptr);
    libexec_prefix = relocate(tool, standard_exec_prefix, standard_libexec_prefix);
    free(tool);
    if (!libexec_prefix) libexec_prefix = checked_strdup(standard_libexec_prefix);
    return;
  }
  relocated_exec_prefix = relocate(program, VORN_BIN_PREFIX, standard_exec_prefix);
  libexec_prefix = relocate(program, VORN_BIN_PREFIX, standard_libexec_prefix);
  if (relocated_exec_prefix) {
    begin_collect_obstack();
    obstack_grow(&collect_obstack, "VORN_EXEC_PREFIX=", 17);
    obstack_grow(&collect_obstack, relocated_exec_prefix, strlen(relocated_exec_prefix) + 1);
    driver_env.xput(static_cast<const char *>(obstack_finish(&collect_obstack)));
  }
}

// The moved installation's root replaces the configured one: the text
// before a final "/lib/vorn/" ('/opt/vorn' for '/opt/vorn/lib/vorn/'), so
// that the configured paths, and the VORN_ROOT and ASMTOOLS_ROOT keys,
// rebase onto it.
void use_relocated_install_prefix() {
  const char *tail = "/lib/vorn/";
  size_t tail_length = strlen(tail);
  size_t length = strlen(relocated_exec_prefix);
  if (length > tail_length && strcmp(relocated_exec_prefix + length - tail_length, tail) == 0)
    length -= tail_length;
  replace_install_prefix(relocated_exec_prefix, length);
}

// LIBRARY_PATH and LPATH name start-file directories of a native
// configuration.
void add_library_path_prefixes(const char *value) {
  if (!value) return;
  for (const char *start = value;;) {
    const char *end = strchr(start, ':');
    size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
    char *dir = length == 0 ? checked_strdup(".") : checked_strndup(start, length);
    char *prefix = dir[strlen(dir) - 1] == '/' ? checked_strdup(dir) : concat_strings(dir, "/", nullptr);
    add_search_prefix(&startfile_prefixes, prefix, nullptr, 1, 0, 1);
    free(prefix);
    free(dir);
    if (!end) return;
    start = end + 1;
  }
}

void handle_options(unsigned count, const decoded_option *options) {
  for (unsigned i = 1; i < count; ++i) {
    if (options[i].identifier == option_input_file)
      add_input_file(options[i].argument, current_language);
    else
      handle_driver_option(&options[i]);
  }
}

void apply_debug_toggle() {
  if (!global_opts.debug_toggle) return;
  global_opts.debug_info_level = global_opts.debug_info_level == 0 ? 2 : 0;
}

// The -fcompare-debug mode, from the options or VORN_COMPARE_DEBUG.
void settle_compare_debug_mode() {
  if (compare_debug_mode < 0) compare_debug_mode = 0;
  if (compare_debug_mode != 0) return;
  const char *value = driver_env.getenv("VORN_COMPARE_DEBUG");
  if (!value || !value[0] || strcmp(value, "0") == 0) return;
  if (value[0] == '-') {
    compare_debug_mode = 2;
    compare_debug_switch = value;
  } else {
    compare_debug_mode = 3;
    compare_debug_switch = "-gtoggle";
  }
}

void record_compare_debug_switch() {
  if (compare_debug_mode != 2 && compare_debug_mode != 3) return;
  const char *text = join_option_strings("-fcompare-debug=", compare_debug_switch, nullptr);
  record_switch(text, 0, nullptr, false, true);
  compare_debug_mode = 1;
}

void warn_trailing_language() {
  if (input_count > 0 && last_language_input_count == input_count && current_language)
    warning_at_input(0, "%<-x %s%> after last input file has no effect", current_language);
}

// ---- Output and dump names ----

bool is_compiled_input(const input_file_entry &input) {
  if (!input.language) return true;
  if (input.language[0] == '*') return false;
  return !(global_opts.flag_wpa && strcmp(input.language, "lto") == 0);
}

// The only compiled input, -1 for none, -2 for several.
int find_compiled_input_index() {
  int index = -1;
  for (int i = 0; i < input_count; ++i) {
    if (!is_compiled_input(input_table[i])) continue;
    if (index != -1) return -2;
    index = i;
  }
  return index;
}

bool output_is_actual_file() {
  return output_given && strcmp(output_file_name, "-") != 0 &&
         strcmp(output_file_name, "/dev/null") != 0;
}

void check_output_file() {
  if (!output_is_actual_file()) return;
  for (int i = 0; i < input_count; ++i) {
    const char *language = input_table[i].language;
    if ((!language || language[0] != '*') && real_paths_match(input_table[i].name, output_file_name))
      fatal_error(UNKNOWN_LOCATION, "input file %qs is the same as output file", input_table[i].name);
  }
  if (output_file_name[0] == '\0') fatal_error(UNKNOWN_LOCATION, "output filename may not be empty");
}

void clear_text(char *&text) {
  free(text);
  text = nullptr;
}

// D + TEXT + "-" (D may be none), marked as ending in the driver's dash.
void append_to_dump_dir(const char *text, size_t length) {
  char *piece = checked_strndup(text, length);
  char *joined = concat_strings(dump_dir ? dump_dir : "", piece, "-", nullptr);
  free(piece);
  free(dump_dir);
  dump_dir = joined;
  dump_dir_trailing_dash = 1;
}

// The length of TEXT without its last '.' part; a '.' in the first
// position does not count.
size_t length_without_suffix(const char *text) {
  const char *dot = strrchr(text, '.');
  return dot && dot != text ? static_cast<size_t>(dot - text) : strlen(text);
}

// Whether NAME's base name is BASE (LENGTH characters), '.' and a suffix
// without another '.'.
bool base_name_adds_one_suffix(const char *name, const char *base, size_t length) {
  const char *file = base_name(name);
  return strncmp(file, base, length) == 0 && file[length] == '.' && !strchr(file + length + 1, '.');
}

// Steps 1 and 2 of the names: where the dump directory comes from.
void choose_dump_dir(bool explicit_dir) {
  if ((explicit_dir && !save_temps_sets_dump_dir) || (output_given && !output_is_actual_file()))
    return;
  clear_text(dump_dir);
  if (save_temps_mode != 1 && output_given) {
    const char *slash = strrchr(output_file_name, '/');
    if (slash) dump_dir = checked_strndup(output_file_name, static_cast<size_t>(slash - output_file_name + 1));
  }
}

// The dump names of a linking run, taken from the link output.
void name_from_link_output(int compiled_index, bool explicit_dir) {
  const char *obase = output_is_actual_file() ? base_name(output_file_name) : "a";
  size_t length = strlen(obase);
  if (dump_base_ext) {
    size_t ext_length = strlen(dump_base_ext);
    if (ext_length < length && strcmp(obase + length - ext_length, dump_base_ext) == 0)
      length -= ext_length;
  } else {
    const char *dot = strrchr(obase, '.');
    if (dot && dot != obase && (strcmp(dot, ".exe") == 0 || strcmp(obase, "a.out") == 0))
      length = static_cast<size_t>(dot - obase);
  }
  if (dump_base ||
      (compiled_index >= 0 && base_name_adds_one_suffix(input_table[compiled_index].name, obase, length))) {
    free(out_base);
    out_base = checked_strndup(obase, length);
  } else {
    append_to_dump_dir(obase, length);
  }
  if (!explicit_dir || dump_base) clear_text(dump_base_ext);
}

// The output base of a run with -dumpbase, or of one that stops before
// linking.
void name_from_dump_base(int compiled_index) {
  char *made = nullptr;
  if (dump_base && dump_base[0]) {
    VORN_ASSERT(compiled_index != -2, "with several inputs the dump base went into the dump directory");
    size_t length = strlen(dump_base);
    if (dump_base_ext) length -= strlen(dump_base_ext);
    made = checked_strndup(dump_base, length);
  } else if (!dump_base && output_is_actual_file()) {
    const char *base = base_name(output_file_name);
    made = checked_strndup(base, length_without_suffix(base));
  }
  if (!made) return;
  free(out_base);
  out_base = made;
  out_base_length = static_cast<int>(strlen(made));
}

}  // namespace

void set_output_and_dump_names() {
  bool explicit_dir = dump_dir != nullptr;
  int compiled_index = find_compiled_input_index();
  check_output_file();
  choose_dump_dir(explicit_dir);
  if (save_temps_mode) save_temps_mode = 2;
  if (dump_dir && dump_base && strchr(dump_base, '/')) clear_text(dump_dir);

  if (dump_base_ext && dump_base && dump_base[0]) {
    size_t base_length = strlen(dump_base);
    size_t ext_length = strlen(dump_base_ext);
    if (ext_length >= base_length || strcmp(dump_base + base_length - ext_length, dump_base_ext) != 0)
      clear_text(dump_base_ext);
  }

  if (dump_base && dump_base[0] && (compiled_index == -2 || (!stop_before_link && !explicit_dir))) {
    size_t length = strlen(dump_base);
    if (dump_base_ext) length -= strlen(dump_base_ext);
    append_to_dump_dir(dump_base, length);
    clear_text(dump_base);
    clear_text(dump_base_ext);
  } else if (!stop_before_link && (!explicit_dir || (dump_base && !dump_base[0]))) {
    name_from_link_output(compiled_index, explicit_dir);
  }

  if (dump_base || stop_before_link) name_from_dump_base(compiled_index);

  dump_dir_length = dump_dir ? static_cast<int>(strlen(dump_dir)) : 0;
  if (dump_base_ext && (!dump_base || !dump_base[0])) clear_text(dump_base_ext);
}

void process_command(unsigned count, decoded_option *options) {
  const char *exec_prefix = driver_env.getenv("VORN_EXEC_PREFIX");
  free(relocated_exec_prefix);
  relocated_exec_prefix = exec_prefix ? checked_strdup(exec_prefix) : nullptr;
  clear_switch_table();
  clear_input_table();
  added_library_count = 0;
  make_version_text();

  relocation_fn relocate = option_given(options, count, OPT_no_canonical_prefixes)
                               ? make_relocated_prefix_no_links
                               : make_relocated_prefix;
  set_installation_prefixes(options[0].argument, relocate);

  decoded_option *given = options;
  lang_specific_driver(&options, &count, &added_library_count);
  if (options != given) {
    free(hook_options);
    hook_options = options;
  }

  if (relocated_exec_prefix) use_relocated_install_prefix();
  add_compiler_path_prefixes(driver_env.getenv("COMPILER_PATH"));
  if (cross_compile_spec[0] == '0') {
    add_library_path_prefixes(driver_env.getenv("LIBRARY_PATH"));
    add_library_path_prefixes(driver_env.getenv("LPATH"));
  }

  self_spec_option_handler = handle_driver_option;
  stop_before_link = stops_before_link(options, count);
  last_language_input_count = -1;
  handle_options(count, options);

  apply_debug_toggle();
  set_output_and_dump_names();
  if (save_temps_mode && global_opts.opt_pipe) {
    warning_at_input(0, "%<-pipe%> ignored because %<-save-temps%> specified");
    global_opts.opt_pipe = 0;
  }
  settle_compare_debug_mode();
  add_standard_search_prefixes();
  warn_trailing_language();
  record_compare_debug_switch();

  if (input_count == 0 && (help_requested || version_requested || subprocess_help_level))
    add_input_file("help-dummy", "c");
  bool verbose = global_opts.verbose_flag != 0;
  undefined_env_allowed =
      (verbose && count == 2) || count == 1u + (help_requested ? 1 : 0) + (version_requested ? 1 : 0);
  terminate_switch_table();
  terminate_input_table();
}

void reset_command_line_state() {
  free(hook_options);
  hook_options = nullptr;
  free(compiler_version_text);
  compiler_version_text = nullptr;
}
