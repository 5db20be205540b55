// The environment manager and the variables the driver sets for its
// children.
//
// Every variable the driver reads or sets goes through the one
// env_manager, which echoes each assignment under -v, can trace reads and
// writes, and can record the old value of every variable it sets so that a
// driver reset puts the environment back.  Assignments are handed to putenv
// as they are, so every exported string is built in the collect obstack,
// which only the driver reset releases, once the environment no longer
// holds the strings (the manager has set or unset each variable again).
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "vorn.h"

env_manager driver_env;
obstack collect_obstack;

namespace {

// The string last handed to putenv.  Handed again while the environment
// still holds it, putenv would change nothing: the string is then the
// first entry of its name (putenv and setenv replace the first entry of a
// name, unsetenv removes them all, and new entries go at the end), so the
// scan of the environment by name is saved for one by address.
const char *last_put;

bool still_put(const char *string) {
  if (string != last_put || !environ) return false;
  for (char **entry = environ; *entry; ++entry)
    if (*entry == string) return true;
  return false;
}

// STRING and a newline, in one write: standard error is unbuffered.
void echo_line(const char *string) {
  begin_collect_obstack();
  size_t length = strlen(string);
  obstack_grow(&collect_obstack, string, length);
  obstack_1grow(&collect_obstack, '\n');
  char *text = static_cast<char *>(obstack_finish(&collect_obstack));
  fwrite(text, 1, length + 1, stderr);
  obstack_free(&collect_obstack, text);
}

void grow_text(const char *text) { obstack_grow(&collect_obstack, text, strlen(text)); }

const char *finish_collect_text() {
  obstack_1grow(&collect_obstack, '\0');
  return static_cast<const char *>(obstack_finish(&collect_obstack));
}

void export_joined(const char *name_equals, const char *value) {
  begin_collect_obstack();
  grow_text(name_equals);
  grow_text(value);
  driver_env.xput(finish_collect_text());
}

}  // namespace

void grow_shell_quoted(const char *prefix, const char *text) {
  grow_text(prefix);
  // The text between quotes is copied in runs.
  for (const char *p = text;;) {
    size_t run = strcspn(p, "'");
    obstack_grow(&collect_obstack, p, run);
    p += run;
    if (!*p) break;
    grow_text("'\\''");
    ++p;
  }
  obstack_1grow(&collect_obstack, '\'');
}

char *escape_blanks(const char *path) {
  size_t extra = 0;
  for (const char *p = path; *p; ++p) extra += char_is_blank(*p);
  char *escaped = static_cast<char *>(checked_malloc(strlen(path) + extra + 1));
  char *out = escaped;
  for (const char *p = path; *p; ++p) {
    if (char_is_blank(*p)) *out++ = '\\';
    *out++ = *p;
  }
  *out = '\0';
  return escaped;
}

void begin_collect_obstack() {
  if (!collect_obstack.chunk) obstack_begin(&collect_obstack, 0);
}

void env_manager::configure(bool restore_flag, bool debug_flag) {
  restore = restore_flag;
  debug = debug_flag;
}

const char *env_manager::getenv(const char *name) {
  const char *value = ::getenv(name);
  if (debug) print_notice(stderr, "env_manager::getenv (%s) -> %s\n", name, value ? value : "NULL");
  return value;
}

void env_manager::xput(const char *string) {
  if (debug) print_notice(stderr, "env_manager::xput (%s)\n", string);
  if (verbose_requested()) echo_line(string);
  if (restore) {
    const char *equals = strchr(string, '=');
    VORN_ASSERT(equals, "the driver puts only NAME=VALUE assignments it built itself");
    env_saved_entry entry;
    entry.name = checked_strndup(string, static_cast<size_t>(equals - string));
    const char *old_value = ::getenv(entry.name);
    if (debug) print_notice(stderr, "saving old value: %s\n", old_value ? old_value : "NULL");
    entry.old_value = old_value ? checked_strdup(old_value) : nullptr;
    vec_push(saved, entry);
  }
  if (still_put(string)) return;
  putenv(const_cast<char *>(string));
  last_put = string;
}

void env_manager::restore_all() {
  VORN_ASSERT(restore, "a client resets only a driver it configured to save what it overwrites");
  for (uint32_t i = vec_length(saved); i-- > 0;) {
    env_saved_entry &entry = (*saved)[i];
    if (debug)
      print_notice(stdout, "restoring saved key: %s value: %s\n", entry.name,
                   entry.old_value ? entry.old_value : "NULL");
    if (entry.old_value)
      setenv(entry.name, entry.old_value, 1);
    else
      unsetenv(entry.name);
    free(entry.name);
    free(entry.old_value);
  }
  vec_release(saved);
  last_put = nullptr;
}

void export_collect_as_options() {
  if (vec_length(assembler_option_vector) == 0) return;
  begin_collect_obstack();
  grow_text("COLLECT_AS_OPTIONS=");
  for (uint32_t i = 0; i < assembler_option_vector->count; ++i) {
    if (i > 0) obstack_1grow(&collect_obstack, ' ');
    grow_shell_quoted("'", (*assembler_option_vector)[i]);
  }
  driver_env.xput(finish_collect_text());
}

void export_collect_program(const char *argv0) { export_joined("COLLECT_VORN=", argv0); }

void export_lto_joiner_path() {
  if (stop_before_link) return;
  char *path = find_program_path("lto-joiner");
  if (!path) return;
  char *escaped = escape_blanks(path);
  free(path);
  set_static_spec(&lto_joiner_spec, escaped, true);
  export_joined("COLLECT_LTO_JOINER=", escaped);
}

void export_offload_targets() {
  if (offload_target_list && offload_target_list[0])
    export_joined("OFFLOAD_TARGET_NAMES=", offload_target_list);
  free(offload_target_list);
  offload_target_list = nullptr;
}
