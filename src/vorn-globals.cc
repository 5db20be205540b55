// The tables and state that the whole driver shares, defined from
// vorn-state.def with their start-up values.  The reset releases what they
// hold and gives them those values back, and drops the caches kept over
// the switch table (its index and the last COLLECT_VORN_OPTIONS value),
// whose rows it frees.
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

#define VORN_STATE(type, name, start, release) type name = start;
#include "vorn-state.def"
#undef VORN_STATE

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

template <typename T>
void keep_value(const T &) {}

void release_switch_rows(switch_entry *table) {
  clear_switch_table();
  free(table);
}

void release_option_vector(vec<const char *> *&vector) {
  for (uint32_t i = 0; i < vec_length(vector); ++i) free(const_cast<char *>((*vector)[i]));
  vec_release(vector);
}

void close_stream(FILE *stream) {
  if (stream) fclose(stream);
}

}  // namespace

void reset_shared_driver_state() {
  release_switch_index();
  forget_collect_options();
#define VORN_STATE(type, name, start, release) \
  release(name);                                \
  name = start;
#include "vorn-state.def"
#undef VORN_STATE
}
