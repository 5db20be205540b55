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
//
// The driver's own output (answers on standard output, -v and -### on
// standard error) is checked by one more exit handler, registered first so
// that it runs last: it closes both streams, and a write that failed there
// or earlier (a full device) turns the run into a failure.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
  initialize_specs_and_paths(decoded_option_count, decoded_options);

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
  // Handlers run in the reverse order: the streams are closed after the
  // temporary files are gone.
  if (atexit(close_standard_streams_at_exit) != 0 || atexit(purge_temp_files_at_exit) != 0)
    fatal_error(UNKNOWN_LOCATION, "atexit failed");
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
