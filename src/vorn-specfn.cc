// The spec functions callable as '%:NAME(ARGS)'.
//
// The call mechanism is in the interpreter (call_spec_function): the
// arguments are interpreted into a vector of words, the function returns a
// spec text (interpreted in place of the call) or null.  The functions
// here take that vector; texts they return are newly allocated, one of
// their arguments, or a constant.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "common/config/arm/arm-common.h"
#include "diagnostic.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "vorn.h"

namespace {

// Where the functions build their results: interpreted once, kept for the
// run.
obstack results;

obstack *result_obstack() {
  if (!results.chunk) obstack_begin(&results, 0);
  return &results;
}

char *finish_result() {
  obstack_1grow(&results, '\0');
  return static_cast<char *>(obstack_finish(&results));
}

// getenv(VAR TEXT): the value of VAR with every character escaped, so
// that it stays one literal piece of the argument, followed by TEXT.
const char *env_value_spec_function(int argc, const char **argv) {
  if (argc != 2) return nullptr;
  const char *value = driver_env.getenv(argv[0]);
  if (!value) {
    if (!undefined_env_allowed)
      fatal_error(UNKNOWN_LOCATION, "environment variable %qs not defined", argv[0]);
    obstack_1grow(result_obstack(), '/');
    obstack_grow(&results, argv[0], strlen(argv[0]));
    return finish_result();
  }
  obstack *ob = result_obstack();
  for (const char *p = value; *p; ++p) {
    obstack_1grow(ob, '\\');
    obstack_1grow(ob, *p);
  }
  obstack_grow(ob, argv[1], strlen(argv[1]));
  return finish_result();
}

bool absolute_and_readable(const char *name) { return name[0] == '/' && access(name, R_OK) == 0; }

// if-exists(FILE): FILE when it is an absolute readable file.
const char *file_exists_spec_function(int argc, const char **argv) {
  if (argc != 1) return nullptr;
  return absolute_and_readable(argv[0]) ? argv[0] : nullptr;
}

// number := '-'? digit+ (as a long, without overflow)
long decimal_argument(const char *text) {
  const char *p = text;
  if (*p == '-') ++p;
  if (!char_is_digit(*p)) VORN_UNREACHABLE();
  while (char_is_digit(*p)) ++p;
  if (*p) VORN_UNREACHABLE();
  errno = 0;
  long value = strtol(text, nullptr, 10);
  if (errno == ERANGE) VORN_UNREACHABLE();
  return value;
}

// gt(... X Y): the empty text when X > Y.  One argument alone (an option
// that was not given) gives null.
const char *greater_than_spec_func(int argc, const char **argv) {
  if (argc == 1) return nullptr;
  VORN_ASSERT(argc >= 2);
  return decimal_argument(argv[argc - 2]) > decimal_argument(argv[argc - 1]) ? "" : nullptr;
}

void grow_item(const char *option, const char *name) {
  obstack_grow(&results, option, strlen(option));
  obstack_grow(&results, name, strlen(name));
  obstack_1grow(&results, ' ');
}

// pass-through-libs(ARGS): every library among ARGS ("-l NAME", "-lNAME",
// "X.a") as a linker plug-in pass-through option.
const char *plugin_pass_through_spec_function(int argc, const char **argv) {
  obstack_1grow(result_obstack(), ' ');
  for (int i = 0; i < argc; ++i) {
    const char *arg = argv[i];
    if (strncmp(arg, "-l", 2) == 0) {
      const char *name = arg + 2;
      if (!*name) {
        if (++i >= argc) break;
        name = argv[i];
      }
      grow_item("-plugin-opt=-pass-through=-l", name);
    } else {
      size_t length = strlen(arg);
      if (length >= 2 && strcmp(arg + length - 2, ".a") == 0)
        grow_item("-plugin-opt=-pass-through=", arg);
    }
  }
  return finish_result();
}

}  // namespace

// The driver's functions, then the ARM target's.
const spec_function_entry spec_function_table[] = {
    {"getenv", env_value_spec_function},
    {"if-exists", file_exists_spec_function},
    {"pass-through-libs", plugin_pass_through_spec_function},
    {"gt", greater_than_spec_func},
    {"rewrite_mcpu", arm_rewrite_mcpu},
    {"rewrite_march", arm_rewrite_march},
    {"asm_auto_mfpu", arm_asm_auto_mfpu},
    {"canon_arch", canon_arch_for_driver},
    {"canon_arch_multilib", canon_arch_for_multilib},
    {"target_mode_check", select_target_mode},
    {"be8_linkopt", arm_be8_option},
    {nullptr, nullptr},
};

void reset_spec_functions() {
  if (results.chunk) obstack_free(&results, nullptr);
  results = obstack();
}
