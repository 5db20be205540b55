// The driver object, its main routine and the clean-up paths.
//
// A run is one pass: the program name, response files and decoding of the
// command line; the set-up of the process (diagnostics, exit and signal
// handlers, stack limit, the interpreter's vectors); command-line
// processing and the specs; the variables exported for the children; the
// report of switches nobody accepted; the queries; classification of the
// inputs; compilation of each input and the link step; and the exit status.
//
// Temporary files are removed on every way out: by the normal end of the
// run, by the exit handler (the always-delete files, also after a fatal
// error), and by the signal handler (both queues), which only stats and
// unlinks and then ends the process by the same signal.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "opt-suggestions.h"
#include "options.h"
#include "support/alloc.h"
#include "support/argv.h"
#include "support/filenames.h"
#include "vorn-config.h"
#include "vorn.h"

namespace {

// The expanded command line; the decoded options point into it for the
// whole run.
char **expanded_argv;

const int fatal_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};

const unsigned long DRIVER_STACK_LIMIT = 64ul * 1024 * 1024;

void raise_error_count() { ++global_diagnostic_engine->counts[DK_ERROR]; }

// ---- Stages whose complete form lives in their own modules ----
//
// These stages do what a run needs to go on; queries other than the
// -dump* answers, the compare-debug second pass, multilib selection and
// the system-root suffixes are not handled here.

// Reads the main spec file "specs" from the startfile list, or installs the
// built-in specs.
void install_main_specs() {
  char *path = find_file_in_list(&startfile_prefixes, "specs", R_OK, true);
  if (path && strcmp(path, "specs") != 0)
    read_spec_file(path, true, false);
  else
    init_builtin_specs();
  free(path);
}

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

void read_user_spec_files() {
  for (uint32_t i = 0; i < vec_length(user_spec_files); ++i) {
    bool found = false;
    const char *name = (*user_spec_files)[i];
    const char *path = find_spec_file(name, &found);
    read_spec_file(path, false, true);
    if (path != name) free(const_cast<char *>(path));
  }
}

void initialize_specs_and_paths(driver_context &driver) {
  process_command(driver.decoded_option_count, driver.decoded_options);
  init_compiler_table();
  compute_machine_suffixes();
  install_main_specs();
  apply_option_defaults();
  run_driver_self_specs();
  read_user_spec_files();
  if (self_spec[0]) run_self_spec(self_spec);
  if (relocated_exec_prefix) {
    char *extended = concat_strings(relocated_exec_prefix, machine_suffix, nullptr);
    free(relocated_exec_prefix);
    relocated_exec_prefix = extended;
  }
  validate_all_switches();
  select_multilib();
}

// Whether the user asked a question this driver answers without compiling.
bool query_given() {
  const options_struct &o = global_opts;
  return o.opt_print_search_dirs || o.opt_print_file_name || o.opt_print_prog_name ||
         o.opt_print_multi_lib || o.opt_print_multi_directory || o.opt_print_multiarch ||
         o.opt_print_sysroot || o.opt_print_multi_os_directory ||
         o.opt_print_sysroot_headers_suffix || help_requested || version_requested ||
         (o.verbose_flag && input_count == 0);
}

// The queries are not answered here: a run that asked one fails with a
// message instead of compiling silently.
int handle_print_requests() {
  if (query_given()) sorry_at_input("this driver does not answer queries yet");
  return 1;
}

// The compiler-table spec of every input, through the interpreter.
void do_spec_on_infiles(driver_context &driver) {
  for (int i = 0; i < input_count; ++i) {
    input_file_entry &input = input_table[i];
    input_file_number = i;
    set_current_input(input.name);
    if (input.compiled) continue;
    output_files[i] = input.name;
    input_compiler = find_compiler_entry(input.name, strlen(input.name), input.language);
    if (!input_compiler) {
      driver.explicit_link_files[i] = 1;
      clear_temp_file_queue(&failure_delete_queue);
      continue;
    }
    bool failed;
    if (input_compiler->spec[0] == '#') {
      error_at(UNKNOWN_LOCATION, "%s: %s compiler not installed on this system", input.name,
               input_compiler->spec + 1);
      failed = true;
    } else {
      failed = run_spec_string(input_compiler->spec) < 0;
      input.compiled = 1;
    }
    if (failed) {
      delete_queue_files(failure_delete_queue, verbose_requested());
      raise_error_count();
    }
    clear_temp_file_queue(&failure_delete_queue);
  }
  for (int i = 0; i < input_count; ++i) {
    const char *language = input_table[i].language;
    if (input_table[i].compiler || (language && language[0] != '*')) {
      input_file_number = i;
      set_current_input(input_table[i].name);
      break;
    }
  }
  if (!any_errors_seen()) {
    input_file_number = input_count;
    if (pre_link_hook() != 0) raise_error_count();
  }
}

// The link wrapper, the linker plug-in and the driver's own name for the
// link command.
void prepare_link_specs(const char *program_name) {
  if (strcmp(linker_spec, "wrapld2") == 0) {
    char *wrapper = find_program_path("wrapld2");
    if (!wrapper) set_static_spec(&linker_spec, "ld", false);
    free(wrapper);
  }
  if (!switch_is_given("fno-use-linker-plugin", nullptr, false)) {
    char *plugin = find_file_in_list(&exec_prefixes, "libltolink.so", R_OK, false);
    if (!plugin)
      fatal_error(UNKNOWN_LOCATION, "%<-fuse-linker-plugin%>, but %s not found", "libltolink.so");
    set_static_spec(&linker_plugin_file_spec, escape_blanks(plugin), true);
    free(plugin);
  }
  set_static_spec(&lto_vorn_spec, program_name, false);
}

void report_unused_linker_inputs(const driver_context &driver) {
  for (int i = 0; i < input_count; ++i) {
    const char *language = input_table[i].language;
    if (!driver.explicit_link_files[i] || (language && language[0] == '*')) continue;
    warning_at_input(0, "%s: linker input file unused because linking not done", output_files[i]);
    if (access(output_files[i], F_OK) != 0)
      error_at(UNKNOWN_LOCATION, "%s: linker input file not found: %m", output_files[i]);
  }
}

// The link command, once for every output.
void maybe_run_linker(driver_context &driver, const char *program_name) {
  int linker_inputs = 0;
  for (int i = 0; i < input_count; ++i)
    if (driver.explicit_link_files[i] || output_files[i]) ++linker_inputs;
  if (linker_inputs == 0 || any_errors_seen() || subprocess_help_level == 2) return;

  int commands_before = commands_run;
  if (!stop_before_link) prepare_link_specs(program_name);
  driver_env.xput(make_search_path_variable(&exec_prefixes, "COMPILER_PATH", true, false));
  driver_env.xput(make_search_path_variable(&startfile_prefixes, "LIBRARY_PATH", true, true));
  if (run_spec_string(link_command_spec) < 0) global_diagnostic_engine->counts[DK_ERROR] = 1;
  if (commands_run == commands_before && !any_errors_seen() && input_count > 0)
    report_unused_linker_inputs(driver);
}

}  // namespace

// ---- The driver object ----

driver_context::driver_context(bool restore_environment, bool debug_environment)
    : explicit_link_files(nullptr), decoded_options(nullptr), decoded_option_count(0),
      suggester(nullptr) {
  driver_env.configure(restore_environment, debug_environment);
}

driver_context::~driver_context() {
  free(explicit_link_files);
  free(decoded_options);
  option_suggester_destroy(suggester);
}

int driver_context::run(int argc, char **argv) {
  set_program_name(argv[0]);
  expand_argument_files(&argc, &argv);
  decode_command_line(argc, argv);
  init_driver_globals();
  assemble_multilib_tables();
  initialize_specs_and_paths(*this);

  export_collect_as_options();
  export_collect_program(argv[0]);
  export_lto_joiner_path();
  export_offload_targets();

  report_unknown_switches();
  if (completion_text) {
    if (!suggester) suggester = option_suggester_create();
    print_completions(suggester, completion_text);
    return 0;
  }
  if (handle_print_requests() == 0) return 0;
  if (!classify_input_files()) {
    do_spec_on_infiles(*this);
    maybe_run_linker(*this, argv[0]);
    finish_run();
  }
  return compute_exit_status();
}

void driver_context::set_program_name(const char *argv0) {
  const char *slash = strrchr(argv0, '/');
  program_base_name = slash ? slash + 1 : argv0;
  set_alloc_program_name(program_base_name);
}

void driver_context::expand_argument_files(int *argc_pointer, char ***argv_pointer) {
  char **original = *argv_pointer;
  expand_response_files(argc_pointer, argv_pointer);
  if (*argv_pointer != original) {
    at_file_given = 1;
    expanded_argv = *argv_pointer;
  }
}

void driver_context::decode_command_line(int argc, char **argv) {
  begin_option_obstack();
  init_options_struct(&global_opts, &global_opts_set);
  decode_options_to_array(static_cast<unsigned>(argc), const_cast<const char **>(argv),
                          OPTION_CLASS_DRIVER, &decoded_options, &decoded_option_count);
}

void driver_context::init_driver_globals() {
  make_streams_lock_free();
  diagnostic_engine_init(global_diagnostic_engine, 0);
  diagnostic_color_setup(global_diagnostic_engine, -1);
  diagnostic_urls_setup(global_diagnostic_engine, -1);
  if (atexit(purge_temp_files_at_exit) != 0) fatal_error(UNKNOWN_LOCATION, "atexit failed");
  // A signal the parent ignores stays ignored.
  for (int signal_number : fatal_signals)
    if (signal(signal_number, SIG_IGN) != SIG_IGN) signal(signal_number, handle_fatal_signal);
  signal(SIGCHLD, SIG_DFL);
  raise_stack_limit(DRIVER_STACK_LIMIT);
  init_spec_interpreter();
  internal_error_reproducer = reproduce_internal_error;
}

void driver_context::report_unknown_switches() {
  for (int i = 0; i < switch_count; ++i) {
    const switch_entry &sw = switch_table[i];
    if (sw.validated) continue;
    if (!suggester) suggester = option_suggester_create();
    if (const char *hint = suggest_option(suggester, sw.text))
      error_at_input("unrecognized command-line option %<-%s%>; did you mean %<-%s%>?", sw.text, hint);
    else
      error_at_input("unrecognized command-line option %<-%s%>", sw.text);
  }
}

bool driver_context::classify_input_files() {
  if (input_count == added_library_count) fatal_error(UNKNOWN_LOCATION, "no input files");
  if (any_errors_seen()) return true;

  size_t count = static_cast<size_t>(input_count);
  output_files = static_cast<const char **>(checked_calloc(count, sizeof(const char *)));
  explicit_link_files = static_cast<unsigned char *>(checked_calloc(count, 1));
  combine_inputs = output_given || global_opts.flag_wpa;

  // Every input that has a compiler counts towards "multiple files", also
  // one whose explicit language selects another compiler than the input
  // before it: each would write the one output file.
  int inputs_with_compiler = 0;
  compiler_entry *last_compiler = nullptr;
  for (int i = 0; i < input_count; ++i) {
    input_file_entry &input = input_table[i];
    compiler_entry *row = find_compiler_entry(input.name, strlen(input.name), input.language);
    if (row && !row->combinable) combine_inputs = 0;
    bool explicit_language = input.language && input.language[0] != '*';
    if (inputs_with_compiler > 0 && row != last_compiler && explicit_language) {
      input.compiler = row;
      if (row) ++inputs_with_compiler;
    } else if (row) {
      ++inputs_with_compiler;
      last_compiler = row;
      input.compiler = row;
    } else {
      input.compiler = nullptr;
      explicit_link_files[i] = 1;
    }
    input.compiled = 0;
    input.preprocessed = 0;
  }
  if (output_given && stop_before_link && !combine_inputs && inputs_with_compiler > 1)
    fatal_error(UNKNOWN_LOCATION,
                "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> with multiple files");
  return false;
}

int driver_context::compute_exit_status() {
  if (sigpipe_children > 0) return 2;
  if (!any_errors_seen()) return 0;
  if (global_opts.opt_pass_exit_codes) return greatest_child_status;
  return 1;
}

void driver_context::finish_run() {
  if (any_errors_seen()) delete_queue_files(failure_delete_queue, verbose_requested());
  delete_queue_files(always_delete_queue, verbose_requested());
  clear_temp_file_queue(&always_delete_queue);
  if (help_requested) {
    puts("\nFor bug reporting instructions, please see:");
    printf("<%s>\n", VORN_BUG_REPORT_URL);
  }
}

// ---- Clean-up at exit and on signals ----

void purge_temp_files_at_exit() {
  delete_queue_files(always_delete_queue, verbose_requested());
  clear_temp_file_queue(&always_delete_queue);
}

// Runs asynchronously: it only stats and unlinks (no allocation, no
// freeing, no diagnostics).  The always-delete queue is emptied by
// dropping its head; its nodes go with the process.
void handle_fatal_signal(int signal_number) {
  signal(signal_number, SIG_DFL);
  delete_queue_files(failure_delete_queue, false);
  delete_queue_files(always_delete_queue, false);
  always_delete_queue = nullptr;
  kill(getpid(), signal_number);
}
