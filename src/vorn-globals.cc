// The tables and state that the whole driver shares.
//
// The switch and input tables are arrays that get 16 rows when the first
// row is added and double whenever they are full; command-line processing
// writes a terminating row (null text or name) after the last one, which the
// counts do not include, so the capacity always keeps one row spare.  The
// option vectors hold new copies of the options given to the preprocessor,
// assembler and linker.
#include <cstdlib>
#include <cstring>

#include "options.h"
#include "support/alloc.h"
#include "vorn-config.h"
#include "vorn.h"

const char *configured_assembler_path = VORN_ASSEMBLER_PATH;
const char *configured_linker_path = VORN_LINKER_PATH;
const char *standard_exec_prefix = VORN_STANDARD_EXEC_PREFIX;
const char *standard_libexec_prefix = VORN_LIBEXEC_PREFIX;
const char *standard_startfile_prefix = VORN_STANDARD_STARTFILE_PREFIX;

switch_entry *switch_table;
int switch_count;
unsigned switch_table_generation;
int switch_capacity;

input_file_entry *input_table;
int input_count;
int input_capacity;

vec<const char *> *preprocessor_option_vector;
vec<const char *> *assembler_option_vector;
vec<const char *> *linker_option_vector;

int output_given;
const char *output_file_name;
int preprocess_only;
int stop_before_link;
const char *current_language;
int last_language_input_count = -1;
char *dump_dir;
int dump_dir_length;
int dump_dir_trailing_dash;
char *dump_base;
char *dump_base_ext;
char *out_base;
int out_base_length;
int save_temps_mode;
int save_temps_sets_dump_dir;
int help_requested;
int version_requested;
int subprocess_help_level;
int verbose_only_count;
const char *target_system_root = VORN_TARGET_SYSTEM_ROOT;
int sysroot_replaced;
const char *target_sysroot_suffix;
const char *target_sysroot_hdrs_suffix;
int compare_debug_mode;
const char *compare_debug_switch;
int compare_debug_pass_two;
FILE *times_report_file;
const char *linker_suffix;
vec<const char *> *user_spec_files;
char *offload_target_list;
const char *completion_text;
int cpp_driver_mode;
int at_file_given;
int combine_inputs;
int undefined_env_allowed;
int added_library_count;
char *relocated_exec_prefix;
char *libexec_prefix;
const char *machine_suffix;
const char *just_machine_suffix;

const char *multilib_dir;
const char *multilib_os_dir;
const char *multiarch_dir;

const char *input_filename;
int input_filename_length;
const char *input_basename;
int basename_length;
int suffixed_basename_length;
const char *input_suffix;
int input_file_number;
compiler_entry *input_compiler;
const char **output_files;

bool verbose_requested() { return global_opts.verbose_flag != 0; }

namespace {

const int FIRST_TABLE_SIZE = 16;

// Room for one more row and a terminating row after it.
template <typename T>
void reserve_row(T *&table, int count, int &capacity) {
  if (count + 1 < capacity) return;
  int wanted = capacity == 0 ? FIRST_TABLE_SIZE : capacity * 2;
  table = static_cast<T *>(checked_realloc(table, sizeof(T) * static_cast<size_t>(wanted)));
  memset(static_cast<void *>(table + capacity), 0,
         sizeof(T) * static_cast<size_t>(wanted - capacity));
  capacity = wanted;
}

void collect_option(vec<const char *> *&vector, const char *text, size_t length) {
  vec_push(vector, static_cast<const char *>(checked_strndup(text, length)));
}

}  // namespace

void record_switch(const char *option_text, int argument_count, const char *const *arguments,
                   bool validated, bool known) {
  VORN_ASSERT(option_text && option_text[0], "a switch is an option text without its dash");
  reserve_row(switch_table, switch_count, switch_capacity);
  switch_entry &row = switch_table[switch_count++];
  row.text = option_text + 1;
  row.args = nullptr;
  if (argument_count > 0) {
    row.args = static_cast<const char **>(
        checked_malloc(sizeof(const char *) * static_cast<size_t>(argument_count + 1)));
    for (int i = 0; i < argument_count; ++i) row.args[i] = arguments[i];
    row.args[argument_count] = nullptr;
  }
  row.live = 0;
  row.known = known;
  row.validated = validated;
  row.ordering = 0;
  switch_table[switch_count] = switch_entry();
}

void terminate_switch_table() {
  reserve_row(switch_table, switch_count, switch_capacity);
  switch_table[switch_count] = switch_entry();
}

void clear_switch_table() {
  for (int i = 0; i < switch_count; ++i) free(switch_table[i].args);
  switch_count = 0;
  ++switch_table_generation;
  if (switch_table) switch_table[0] = switch_entry();
}

void add_input_file(const char *name, const char *language) {
  reserve_row(input_table, input_count, input_capacity);
  input_file_entry &row = input_table[input_count++];
  row = input_file_entry();
  row.name = name;
  row.language = language;
  input_table[input_count] = input_file_entry();
}

void terminate_input_table() {
  reserve_row(input_table, input_count, input_capacity);
  input_table[input_count] = input_file_entry();
}

void clear_input_table() {
  input_count = 0;
  if (input_table) input_table[0] = input_file_entry();
}

void collect_preprocessor_option(const char *text, size_t length) {
  collect_option(preprocessor_option_vector, text, length);
}

void collect_assembler_option(const char *text, size_t length) {
  collect_option(assembler_option_vector, text, length);
}

void collect_linker_option(const char *text, size_t length) {
  collect_option(linker_option_vector, text, length);
}

void set_current_input(const char *name) {
  input_filename = name;
  input_filename_length = static_cast<int>(strlen(name));
  const char *slash = strrchr(name, '/');
  input_basename = slash ? slash + 1 : name;
  suffixed_basename_length = static_cast<int>(strlen(input_basename));
  basename_length = suffixed_basename_length;
  input_suffix = "";
  for (int i = suffixed_basename_length - 1; i > 0; --i)
    if (input_basename[i] == '.') {
      basename_length = i;
      input_suffix = input_basename + i + 1;
      break;
    }
  forget_input_identity();
}

namespace {

void free_and_clear(char *&text) {
  free(text);
  text = nullptr;
}

void release_option_vector(vec<const char *> *&vector) {
  for (uint32_t i = 0; i < vec_length(vector); ++i) free(const_cast<char *>((*vector)[i]));
  vec_release(vector);
}

}  // namespace

void reset_shared_driver_state() {
  clear_switch_table();
  clear_input_table();
  release_option_vector(preprocessor_option_vector);
  release_option_vector(assembler_option_vector);
  release_option_vector(linker_option_vector);
  output_given = 0;
  output_file_name = nullptr;
  preprocess_only = 0;
  stop_before_link = 0;
  current_language = nullptr;
  last_language_input_count = -1;
  free_and_clear(dump_dir);
  dump_dir_length = 0;
  dump_dir_trailing_dash = 0;
  free_and_clear(dump_base);
  free_and_clear(dump_base_ext);
  free_and_clear(out_base);
  out_base_length = 0;
  save_temps_mode = 0;
  save_temps_sets_dump_dir = 0;
  help_requested = 0;
  version_requested = 0;
  subprocess_help_level = 0;
  verbose_only_count = 0;
  target_system_root = VORN_TARGET_SYSTEM_ROOT;
  sysroot_replaced = 0;
  target_sysroot_suffix = nullptr;
  target_sysroot_hdrs_suffix = nullptr;
  compare_debug_mode = 0;
  compare_debug_switch = nullptr;
  compare_debug_pass_two = 0;
  if (times_report_file) fclose(times_report_file);
  times_report_file = nullptr;
  linker_suffix = nullptr;
  vec_release(user_spec_files);
  free_and_clear(offload_target_list);
  completion_text = nullptr;
  at_file_given = 0;
  combine_inputs = 0;
  undefined_env_allowed = 0;
  added_library_count = 0;
  free_and_clear(relocated_exec_prefix);
  free_and_clear(libexec_prefix);
  multilib_dir = nullptr;
  multilib_os_dir = nullptr;
  multiarch_dir = nullptr;
  input_filename = nullptr;
  input_filename_length = 0;
  input_basename = nullptr;
  basename_length = 0;
  suffixed_basename_length = 0;
  input_suffix = nullptr;
  input_file_number = 0;
  input_compiler = nullptr;
  output_files = nullptr;
}
