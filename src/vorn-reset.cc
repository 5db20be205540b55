// Two services around a driver run: the options that the configure-time
// defaults of this build add to a command line, and the reset that returns
// every global of the driver core to its start-up state, so that the
// driver could run again in the same process.
//
// The configure-time options are found by running the option-default
// specs on an empty switch table and reading the switches they leave;
// the obstacks and the table are emptied again afterwards.
#include <cstdlib>

#include "diagnostic.h"
#include "options.h"
#include "prefix.h"
#include "vorn.h"

namespace {

void release_obstack(obstack *ob) {
  if (ob->chunk) obstack_free(ob, nullptr);
  *ob = obstack();
}

}  // namespace

void driver_get_configure_time_options(void (*callback)(const char *text, void *data), void *data) {
  init_spec_interpreter();
  begin_option_obstack();
  clear_switch_table();
  self_spec_option_fn saved_handler = self_spec_option_handler;
  self_spec_option_handler = handle_driver_option;
  apply_option_defaults();
  self_spec_option_handler = saved_handler;
  for (int i = 0; i < switch_count; ++i) {
    VORN_ASSERT(switch_table[i].text, "every recorded switch has its text");
    callback(switch_table[i].text, data);
  }
  release_obstack(&option_string_obstack);
  release_obstack(&driver_obstack);
  clear_switch_table();
}

void reset_driver_state() {
  driver_env.restore_all();
  diagnostic_engine_finish(global_diagnostic_engine);
  release_compare_debug_switch_sets();
  reset_spec_interpreter();
  reset_spec_functions();
  reset_temp_file_queues();
  reset_shared_driver_state();
  // A moved installation replaced the configured prefix.
  restore_install_prefix();
  reset_command_line_state();
  reset_spec_store();
  reset_compiler_table();
  reset_search_paths();
  reset_multilib();
  release_obstack(&driver_obstack);
  release_obstack(&collect_obstack);
  release_obstack(&option_string_obstack);
}
