// Feeds random multilib strings, as a spec file may define them, to the
// multilib selection, against a fixed set of switches, and to the
// -print-multi-lib listing.
//
// The input holds the strings multilib, multilib_matches,
// multilib_exclusions, multilib_reuse, multilib_defaults and
// multilib_options in this order, separated by lines "%%" (missing ones
// are empty).  After selection the directories must be null or texts
// without a blank, and the OS directory set whenever the directory is.
// A fatal error (the engine's final callback) ends the input early.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostic.h"
#include "vorn.h"

namespace {

jmp_buf fatal_return;
FILE *null_stream;
// The strings of the input; global, so that a fatal error that jumps out
// of a run leaves nothing unreachable.
std::string fields[6];

void check(bool condition) {
  if (!condition) abort();
}

void return_from_fatal(diagnostic_engine *) { longjmp(fatal_return, 1); }

const char *const switch_texts[] = {"-mfoo", "-mbar", "-mhard-float", "-mfloat-abi=hard", "-O2", "-m1"};

void check_directory(const char *dir) {
  if (!dir) return;
  for (const char *p = dir; *p; ++p) check(*p != ' ');
}

void run_selection() {
  const char **slots[] = {&multilib_spec,       &multilib_matches_spec,  &multilib_exclusions_spec,
                          &multilib_reuse_spec, &multilib_defaults_spec, &multilib_options_spec};
  for (int i = 0; i < 6; ++i) set_static_spec(slots[i], fields[i].c_str(), false);
  assemble_multilib_tables();
  select_multilib();
  check_directory(multilib_dir);
  check_directory(multilib_os_dir);
  check_directory(multiarch_dir);
  check(!multilib_dir || multilib_os_dir);
  for (const char *text : switch_texts)
    multilib_option_in_use(&multilib_options_in_use, text + 1, static_cast<int>(strlen(text + 1)));
  FILE *saved = stdout;
  stdout = null_stream;
  print_multilib_info();
  stdout = saved;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  null_stream = fopen("/dev/null", "w");
  program_base_name = "vorn++";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));  // specs never hold a NUL
  for (std::string &field : fields) {
    size_t separator = text.find("\n%%\n");
    field = text.substr(0, separator);
    text = separator == std::string::npos ? "" : text.substr(separator + 4);
  }

  diagnostic_engine_init(global_diagnostic_engine, 0);
  global_diagnostic_engine->printer->buffer->stream = null_stream;
  global_diagnostic_engine->final = return_from_fatal;
  for (const char *sw : switch_texts) record_switch(sw, 0, nullptr, false, true);
  FILE *saved_stdout = stdout;
  if (setjmp(fatal_return) == 0) run_selection();
  stdout = saved_stdout;

  reset_multilib();
  reset_spec_store();
  reset_shared_driver_state();
  global_diagnostic_engine->final = nullptr;
  diagnostic_engine_finish(global_diagnostic_engine);
  vec_release(global_diagnostic_engine->history);
  vec_release(global_diagnostic_engine->push_stack);
  return 0;
}
