// Temporary names: the escapes %g, %u, %U, %j, %m and %| of the spec
// interpreter.
//
// temp := ('g' | 'u' | 'U' | 'j' | 'm' | '|') [.a-zA-Z0-9]* ["%O"]
//
// Names are kept for the whole run, one record per suffix and uniqueness:
// "%g.s" names the same file wherever it appears, "%u.s" a new one each
// time, "%U.s" the latest "%u.s".  Every temporary file is queued for
// deletion when it is made.  Under -save-temps the name is made from the
// dump directory and the output or input base name instead (and kept),
// unless that would be the input file itself.  %j is /dev/null when that
// can be written; %| and %m under -pipe are "-" and nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "support/temp-file.h"
#include "vorn-spec-argument.h"

const char *current_temp_name;

namespace {

struct temp_name_record {
  char *suffix;
  int suffix_length;
  int unique;
  char *filename;
  temp_name_record *next;
};
temp_name_record *temp_names;
char *current_temp_copy;

enum input_identity_state { IDENTITY_UNKNOWN, IDENTITY_FOUND, IDENTITY_FAILED };
input_identity_state input_identity = IDENTITY_UNKNOWN;
dev_t input_device;
ino_t input_inode;

// The input's device and inode, looked up once per input.
bool input_identity_known() {
  if (input_identity == IDENTITY_UNKNOWN) {
    struct stat st;
    if (input_filename && stat(input_filename, &st) == 0) {
      input_device = st.st_dev;
      input_inode = st.st_ino;
      input_identity = IDENTITY_FOUND;
    } else {
      input_identity = IDENTITY_FAILED;
    }
  }
  return input_identity == IDENTITY_FOUND;
}

bool dev_null_usable() {
  struct stat st;
  return stat("/dev/null", &st) == 0 && !S_ISDIR(st.st_mode) && access("/dev/null", W_OK) == 0;
}

// The saved name of a temporary under -save-temps: the dump directory and
// the output base (or the input's base name) followed by SUFFIX.
char *saved_temp_name(const char *suffix, size_t suffix_length) {
  const char *base = out_base_length > 0 ? out_base : input_basename;
  size_t base_length = out_base_length > 0 ? static_cast<size_t>(out_base_length)
                                           : (input_basename ? static_cast<size_t>(basename_length) : 0);
  if (base_length == 0 && !dump_dir_trailing_dash && suffix_length > 0) {
    ++suffix;
    --suffix_length;
  }
  // The link step's dump directory 'prog.' is used without its '.'.
  size_t dir_length = dump_dir ? static_cast<size_t>(dump_dir_length) : 0;
  char *name = static_cast<char *>(checked_malloc(dir_length + base_length + suffix_length + 1));
  if (dir_length) memcpy(name, dump_dir, dir_length);
  if (base_length) memcpy(name + dir_length, base, base_length);
  memcpy(name + dir_length + base_length, suffix, suffix_length);
  name[dir_length + base_length + suffix_length] = '\0';
  return name;
}

temp_name_record *find_temp_record(const char *suffix, int suffix_length, int unique) {
  for (temp_name_record *t = temp_names; t; t = t->next)
    if (t->suffix_length == suffix_length && t->unique == unique &&
        memcmp(t->suffix, suffix, static_cast<size_t>(suffix_length)) == 0)
      return t;
  return nullptr;
}

void append_temp_name(const char *name, int delete_flag) {
  append_to_argument(name, strlen(name));
  this_argument.delete_flag = delete_flag;
  free(current_temp_copy);
  current_temp_copy = checked_strdup(name);
  current_temp_name = current_temp_copy;
}

}  // namespace

void temp_name_escape(const parsed_spec &spec, const spec_piece &piece) {
  char letter = piece.letter;
  const char *run = spec.text + piece.start;
  if (letter == 'j' && !save_temps_mode && dev_null_usable()) {
    // Only the letter counts: the suffix and "%O" are read as they stand.
    append_to_argument("/dev/null", 9);
    this_argument.delete_flag = 0;
    append_to_argument(run, piece.length);
    if (piece.object_suffix) append_to_argument(".o", 2);
    return;
  }
  if ((letter == '|' || letter == 'm') && global_opts.opt_pipe) {
    if (letter == '|') {
      append_to_argument("-", 1);
      this_argument.delete_flag = 0;
    }
    return;
  }
  if (piece.after_object)
    fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%0%c%>", parsed_spec_copy(spec.text, spec.length),
                piece.after_object);

  char *run_text = checked_strndup(run, piece.length);
  char *suffix = concat_strings(compare_debug_mode < 0 ? ".gk" : "", run_text, piece.object_suffix ? ".o" : "",
                                nullptr);
  free(run_text);
  int suffix_length = static_cast<int>(strlen(suffix));

  if (save_temps_mode) {
    char *name = saved_temp_name(suffix, static_cast<size_t>(suffix_length));
    if (!names_input_file(name)) {
      free(suffix);
      append_temp_name(name, 0);
      free(name);
      return;
    }
    free(name);
  }

  int unique = letter == 'u' || letter == 'U' || letter == 'j';
  temp_name_record *record = find_temp_record(suffix, suffix_length, unique);
  bool reuse = record && letter != 'u' && letter != 'j';
  if (!record) {
    record = static_cast<temp_name_record *>(checked_calloc(1, sizeof(temp_name_record)));
    record->suffix = suffix;
    record->suffix_length = suffix_length;
    record->unique = unique;
    record->next = temp_names;
    temp_names = record;
  } else {
    free(suffix);
  }
  if (!reuse) {
    free(record->filename);
    record->filename = create_temp_file(record->suffix);
    queue_temp_file(record->filename, true, false);
  }
  append_temp_name(record->filename, 1);
}

bool names_input_file(const char *name) {
  if (input_filename && strcmp(name, input_filename) == 0) return true;
  if (!input_identity_known()) return false;
  struct stat st;
  return stat(name, &st) == 0 && st.st_dev == input_device && st.st_ino == input_inode;
}

void forget_input_identity() { input_identity = IDENTITY_UNKNOWN; }

void reset_temp_names() {
  for (temp_name_record *t = temp_names; t;) {
    temp_name_record *next = t->next;
    free(t->suffix);
    free(t->filename);
    free(t);
    t = next;
  }
  temp_names = nullptr;
  free(current_temp_copy);
  current_temp_copy = nullptr;
  current_temp_name = nullptr;
  input_identity = IDENTITY_UNKNOWN;
}
