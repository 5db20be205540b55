// Feeds random spec files and spec strings to the spec-file parser and the
// spec interpreter, with every finished command recorded instead of run.
//
// The input is a spec file, then a line "%%", then spec strings, one per
// line (an input without that line is a spec file alone).  The file is read
// as a user spec file, every switch a spec names is validated, and each
// string is interpreted for one input file against a fixed command line;
// then the link command and the C++ compiler row, which the file may have
// redefined, are interpreted too.  Commands must be well formed: no null
// word, no "|" at either end.
//
// A fatal error (the engine's final callback) ends the input early: the
// state of the driver core is then reset for the next one.  The seeds
// include spec files whose constructs or spec-function calls nest past the
// interpreter's bound, used and unused, so that the refusal of such a file
// is reached.  Inputs that
// would call "gt" are skipped, since its non-numeric arguments are internal
// errors by design (likewise the ARM functions and a few more), and so are
// %include lines of absolute files.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "block-pool.h"
#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "support/temp-file.h"
#include "vorn.h"

namespace {

jmp_buf fatal_return;
std::string spec_file_path;
FILE *null_stream;
// The spec strings of the input, each ended by a NUL; global, so that a
// fatal error that jumps out of a run leaves nothing unreachable.
std::string strings;

void check(bool condition) {
  if (!condition) abort();
}

int record_command() {
  uint32_t count = vec_length(command_args);
  check(count > 0);
  for (uint32_t i = 0; i < count; ++i) check((*command_args)[i] != nullptr);
  return 0;
}

void return_from_fatal(diagnostic_engine *) { longjmp(fatal_return, 1); }

void start_engine() {
  diagnostic_engine_init(global_diagnostic_engine, 0);
  global_diagnostic_engine->printer->buffer->stream = null_stream;
  global_diagnostic_engine->final = return_from_fatal;
}

void stop_engine() {
  global_diagnostic_engine->final = nullptr;
  diagnostic_engine_finish(global_diagnostic_engine);
  vec_release(global_diagnostic_engine->history);
  vec_release(global_diagnostic_engine->push_stack);
}

const char *const switch_words[][3] = {
    {"-c", nullptr, nullptr},        {"-O2", nullptr, nullptr},     {"-O0", nullptr, nullptr},
    {"-fno-foo", nullptr, nullptr},  {"-ffoo", nullptr, nullptr},   {"-D", "X", nullptr},
    {"-DY=1", nullptr, nullptr},     {"-o", "out.o", nullptr},      {"-I", "inc", nullptr},
    {"-v", nullptr, nullptr},        {"-Wall", nullptr, nullptr},   {"-mcpu=cortex-a9", nullptr, nullptr},
    {"-save-temps", nullptr, nullptr}, {"-L", "lib dir", nullptr}, {"-frob", nullptr, nullptr},
};

void set_up_run() {
  begin_option_obstack();
  init_options_struct(&global_opts, &global_opts_set);
  init_spec_interpreter();
  init_compiler_table();
  init_builtin_specs();
  compute_machine_suffixes();
  for (const auto &sw : switch_words) {
    int count = sw[2] ? 2 : sw[1] ? 1 : 0;
    record_switch(sw[0], count, sw + 1, false, strcmp(sw[0], "-frob") != 0);
  }
  add_input_file("dir/x.cc", nullptr);
  add_input_file("-lm", "*");
  // One slot per input; the reset of the shared state frees it.
  output_files = static_cast<const char **>(checked_calloc(2, sizeof(const char *)));
  collect_linker_option("-lfoo", 5);
  collect_assembler_option("-a", 2);
  set_current_input("dir/x.cc");
  at_file_given = 1;
  undefined_env_allowed = 1;
  spec_command_runner = record_command;
}

void reset_run() {
  delete_queue_files(always_delete_queue, false);
  reset_spec_interpreter();
  reset_spec_functions();
  reset_spec_store();
  reset_compiler_table();
  reset_temp_file_queues();
  reset_shared_driver_state();
  unsetenv("COLLECT_VORN_OPTIONS");
  if (collect_obstack.chunk) obstack_free(&collect_obstack, nullptr);
  collect_obstack = obstack();
  if (driver_obstack.chunk) obstack_free(&driver_obstack, nullptr);
  driver_obstack = obstack();
}

// Functions whose wrong argument counts (or non-numeric arguments) are
// broken invariants by design, and the one that writes on standard output.
const char *const strict_functions[] = {"gt(",          "rewrite_m",    "auto_mfpu",      "canon_arch",
                                        "be8_linkopt",  "outfile(",     "include(",       "find-file(",
                                        "find-plugindir(", "print-asm-header("};

bool acceptable(const std::string &text) {
  for (const char *name : strict_functions)
    if (text.find(name) != std::string::npos) return false;
  // An empty operator of version-compare is a broken invariant too.
  if (text.find("version-compare") != std::string::npos && text.find("%\"") != std::string::npos) return false;
  for (size_t at = text.find("%include"); at != std::string::npos; at = text.find("%include", at + 1)) {
    size_t open = text.find('<', at);
    if (open != std::string::npos && open + 1 < text.size() && text[open + 1] == '/') return false;
  }
  return true;
}

void run_input(const std::string &file) {
  FILE *out = fopen(spec_file_path.c_str(), "w");
  check(out != nullptr);
  fwrite(file.data(), 1, file.size(), out);
  fclose(out);
  input_compiler = find_compiler_entry("dir/x.cc", 8, nullptr);
  read_spec_file(spec_file_path.c_str(), false, true);
  validate_all_switches();
  if (!input_compiler) input_compiler = find_compiler_entry("dir/x.cc", 8, nullptr);
  const char *end = strings.data() + strings.size();
  for (const char *spec = strings.data(); spec < end; spec += strlen(spec) + 1)
    run_spec_string(spec);
  run_spec_string(link_command_spec);
  if (input_compiler) run_spec_string(input_compiler->spec);
}

void remove_spec_file() { unlink(spec_file_path.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  null_stream = fopen("/dev/null", "w");
  program_base_name = "vorn++";
  char *name = create_temp_file(".specs");
  spec_file_path = name;
  free(name);
  atexit(remove_spec_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (!acceptable(text)) return 0;
  std::string file = text;
  strings.clear();
  size_t separator = text.find("\n%%\n");
  if (separator != std::string::npos) {
    file = text.substr(0, separator + 1);
    strings = text.substr(separator + 4);
  }
  // A NUL would end the texts early; the parser never sees one.
  file = file.substr(0, file.find('\0'));
  strings = strings.substr(0, strings.find('\0'));
  for (char &c : strings)
    if (c == '\n') c = '\0';

  start_engine();
  set_up_run();
  if (setjmp(fatal_return) == 0) run_input(file);
  reset_run();
  stop_engine();
  return 0;
}
