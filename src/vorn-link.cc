// The link step: the link command runs once for every output of the
// compilations and every input that goes to the linker as it is.
//
// Before it runs, the dump names switch from the inputs to the link output
// ('dir/prog-' becomes 'dir/prog.'), a make jobserver that the children
// could not use is removed from their MAKEFLAGS, the link wrapper and the
// linker plug-in are looked up, and the search lists are exported as
// COMPILER_PATH and LIBRARY_PATH.  When -c, -S or -E leaves the link
// command empty, the inputs meant for the linker are reported unused.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "jobserver.h"
#include "support/alloc.h"
#include "vorn.h"

namespace {

// The link wrapper, the linker plug-in and the driver's own name for the
// link command.
void prepare_link_specs(const char *program_name) {
  if (strcmp(linker_spec, "wrapld2") == 0) {
    char *wrapper = find_program_path("wrapld2");
    if (!wrapper) set_static_spec(&linker_spec, "ld", false);
    free(wrapper);
  }
  static const char no_plugin[] = "fno-use-linker-plugin";
  switch_name name = make_switch_name(no_plugin, sizeof no_plugin - 1, false);
  if (!switch_is_given(name)) {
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

void print_linker_help() {
  puts("\nLinker options\n==============\n");
  puts("Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n");
  fflush(stdout);
}

}  // namespace

void set_link_dump_names() {
  if (out_base && out_base[0]) {
    char *joined = concat_strings(dump_dir ? dump_dir : "", out_base, ".", nullptr);
    free(dump_dir);
    dump_dir = joined;
    dump_dir_length += static_cast<int>(strlen(out_base)) + 1;
    dump_dir_trailing_dash = 1;
    --dump_dir_length;
  } else if (dump_dir_trailing_dash) {
    dump_dir[strlen(dump_dir) - 1] = '.';
    --dump_dir_length;
  }
  free(out_base);
  out_base = nullptr;
  out_base_length = 0;
  input_basename = "";
  basename_length = 0;
  suffixed_basename_length = 0;
}

void restore_jobserver_makeflags() {
  jobserver_status status;
  read_jobserver_status(&status);
  if (status.active || status.stripped_makeflags.empty()) return;
  begin_collect_obstack();
  const std::string &text = status.stripped_makeflags;
  driver_env.xput(static_cast<const char *>(obstack_copy0(&collect_obstack, text.data(), text.size())));
}

void maybe_run_linker(driver_context &driver, const char *program_name) {
  int linker_inputs = 0;
  for (int i = 0; i < input_count; ++i)
    if (driver.explicit_link_files[i] || output_files[i]) ++linker_inputs;
  set_link_dump_names();
  if (linker_inputs == 0 || any_errors_seen() || subprocess_help_level == 2) return;

  int commands_before = commands_run;
  restore_jobserver_makeflags();
  if (!stop_before_link) prepare_link_specs(program_name);
  driver_env.xput(make_search_path_variable(&exec_prefixes, "COMPILER_PATH", true, false));
  driver_env.xput(make_search_path_variable(&startfile_prefixes, "LIBRARY_PATH", true, true));
  if (subprocess_help_level == 1) print_linker_help();
  if (run_spec_string(link_command_spec) < 0) global_diagnostic_engine->counts[DK_ERROR] = 1;
  if (commands_run == commands_before && !any_errors_seen() && input_count > 0)
    report_unused_linker_inputs(driver);
}
