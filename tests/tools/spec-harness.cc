// A program that drives the driver core's spec machinery the way the driver
// does, without its command-line front end: the end-to-end tests state the
// switches and inputs directly and watch the commands the specs produce.
//
// The program name (after its last '/') is the location text of its
// diagnostics.  Arguments are handled in order:
//   -B DIR                 DIR (with a '/' added to a directory) heads the
//                          exec, startfile and include lists
//   -v  -###  -pipe  -save-temps  -pass-exit-codes  -time  -time=FILE
//   -wrapper=W  -freport-bug
//   --switch=TEXT[,ARG...] the switch -TEXT (a known option) with arguments
//   --unknown-switch=TEXT  an unknown one
//   --input=NAME[:LANG]    an input file
//   --at-file              as if the command line came from an @file
//   --builtin              install the built-in specs
//   --specs=FILE           read a user spec file
//   --main-specs=FILE      read FILE as the installation's "specs" file
//   --dumpspecs            print every spec as -dumpspecs does
//   --validate             mark the switches the specs name, then report
//                          every switch left unvalidated
//   --run=SPEC             run SPEC for the first input (if any)
//   --compile              run the compiler-table spec of every input
//   --link                 run the link command
// Temporary files are deleted at the end; after a failed input its
// delete-on-failure files are deleted at once.  The exit status is the
// driver's: 2 when a child died of SIGPIPE, 0 without errors, else the
// highest child status under -pass-exit-codes, else 1.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "options.h"
#include "vorn.h"

namespace {

const char *after(const char *arg, const char *prefix) {
  size_t length = strlen(prefix);
  return strncmp(arg, prefix, length) == 0 ? arg + length : nullptr;
}

// "TEXT,ARG,..." as the switch -TEXT.
void add_switch(const char *spec, bool known) {
  char *copy = concat_strings("-", spec, nullptr);
  const char *args[16];
  int count = 0;
  char *comma = strchr(copy, ',');
  while (comma && count < 16) {
    *comma = '\0';
    args[count++] = comma + 1;
    comma = strchr(comma + 1, ',');
  }
  record_switch(copy, count, args, false, known);
}

void add_input(const char *spec) {
  char *copy = checked_strdup(spec);
  char *colon = strchr(copy, ':');
  if (colon) *colon = '\0';
  add_input_file(copy, colon ? colon + 1 : nullptr);
}

void prepare_input(int i) {
  input_file_number = i;
  set_current_input(input_table[i].name);
  input_compiler = find_compiler_entry(input_table[i].name, strlen(input_table[i].name),
                                       input_table[i].language);
}

void failed() {
  delete_queue_files(failure_delete_queue, verbose_requested());
  clear_temp_file_queue(&failure_delete_queue);
  ++global_diagnostic_engine->counts[DK_ERROR];
}

void compile_inputs() {
  for (int i = 0; i < input_count; ++i) {
    prepare_input(i);
    if (!input_compiler) continue;
    output_files[i] = input_table[i].name;
    if (input_compiler->spec[0] == '#') {
      error_at(UNKNOWN_LOCATION, "%s: %s compiler not installed on this system",
               input_table[i].name, input_compiler->spec + 1);
      failed();
      continue;
    }
    if (run_spec_string(input_compiler->spec) < 0)
      failed();
    else
      clear_temp_file_queue(&failure_delete_queue);
  }
}

void report_unvalidated() {
  for (int i = 0; i < switch_count; ++i)
    if (!switch_table[i].validated)
      error_at(UNKNOWN_LOCATION, "unrecognized command-line option %<-%s%>", switch_table[i].text);
}

// As in the driver, the always-delete files go however the run ends.
void purge_at_exit() { delete_queue_files(always_delete_queue, false); }

int exit_status() {
  if (sigpipe_children > 0) return 2;
  if (!any_errors_seen()) return 0;
  return global_opts.opt_pass_exit_codes ? greatest_child_status : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *slash = strrchr(argv[0], '/');
  program_base_name = slash ? slash + 1 : argv[0];
  set_alloc_program_name(program_base_name);
  diagnostic_engine_init(global_diagnostic_engine, 0);
  diagnostic_color_setup(global_diagnostic_engine, -1);
  begin_option_obstack();
  init_options_struct(&global_opts, &global_opts_set);
  init_spec_interpreter();
  init_compiler_table();
  atexit(purge_at_exit);
  compute_machine_suffixes();

  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *value;
    if (strcmp(arg, "-B") == 0 && i + 1 < argc) {
      add_dash_b_prefix(argv[++i]);
    } else if (strcmp(arg, "-v") == 0) {
      global_opts.verbose_flag = 1;
    } else if (strcmp(arg, "-###") == 0) {
      global_opts.verbose_flag = 1;
      ++verbose_only_count;
    } else if (strcmp(arg, "-pipe") == 0) {
      global_opts.opt_pipe = 1;
    } else if (strcmp(arg, "-save-temps") == 0) {
      save_temps_mode = 2;
    } else if (strcmp(arg, "-pass-exit-codes") == 0) {
      global_opts.opt_pass_exit_codes = 1;
    } else if (strcmp(arg, "-time") == 0) {
      global_opts.opt_time = 1;
    } else if ((value = after(arg, "-time="))) {
      open_times_report(value);
    } else if ((value = after(arg, "-wrapper="))) {
      global_opts.opt_wrapper = value;
    } else if (strcmp(arg, "-freport-bug") == 0) {
      global_opts.flag_report_bug = 1;
    } else if ((value = after(arg, "--switch="))) {
      add_switch(value, true);
    } else if ((value = after(arg, "--unknown-switch="))) {
      add_switch(value, false);
    } else if ((value = after(arg, "--input="))) {
      add_input(value);
    } else if (strcmp(arg, "--at-file") == 0) {
      at_file_given = 1;
    } else if (strcmp(arg, "--builtin") == 0) {
      init_builtin_specs();
    } else if ((value = after(arg, "--specs="))) {
      bool found;
      read_spec_file(find_spec_file(value, &found), false, true);
    } else if ((value = after(arg, "--main-specs="))) {
      read_spec_file(value, true, false);
    } else if (strcmp(arg, "--dumpspecs") == 0) {
      print_specs(stdout);
    } else if (strcmp(arg, "--validate") == 0) {
      validate_all_switches();
      report_unvalidated();
    } else if ((value = after(arg, "--run="))) {
      if (input_count > 0) prepare_input(0);
      if (run_spec_string(value) < 0) failed();
    } else if (strcmp(arg, "--compile") == 0 || strcmp(arg, "--link") == 0) {
      if (!output_files)
        output_files = static_cast<const char **>(
            checked_calloc(static_cast<size_t>(input_count) + 1, sizeof(const char *)));
      if (arg[2] == 'c') {
        compile_inputs();
      } else {
        if (input_count > 0) prepare_input(0);
        if (run_spec_string(link_command_spec) < 0) global_diagnostic_engine->counts[DK_ERROR] = 1;
      }
    } else {
      fprintf(stderr, "spec-harness: unknown argument %s\n", arg);
      return 125;
    }
  }

  if (any_errors_seen()) delete_queue_files(failure_delete_queue, verbose_requested());
  delete_queue_files(always_delete_queue, verbose_requested());
  clear_temp_file_queue(&always_delete_queue);
  fflush(stdout);
  return exit_status();
}
