// The spec interpreter: spec text in, command lines out.
//
// The text is read one character at a time.  Ordinary characters grow the
// current argument in the driver's obstack; a blank or tab ends it; a
// newline ends the command, which then runs (through spec_command_runner);
// '%' starts an escape that inserts file names, temporary names, option
// vectors, directory options or another spec, or that tests switches
// ('%{...}', vorn-braces.cc) or calls a spec function ('%:', below).
//
// Nested texts (another spec, a braced body, a spec function's arguments
// and result) are interpreted by recursive calls on the same state, so an
// argument left open by one text continues in the next.
//
// A text met a second time is read once more while its pieces are
// recorded (runs of plain characters, blanks, newlines, bars, escapes with
// where they ended); from then on it is interpreted from its pieces
// (vorn-spec-split.cc keeps them): a run is copied in one go, a braced
// construct is replayed from what vorn-braces.cc kept of it, and an escape
// that ends elsewhere than it did leaves the rest to be read again.  Finished
// arguments go to the command vector, or to the response vector while a
// response file is being collected.
//
// Temporary names are kept for the whole run, one record per suffix and
// uniqueness: "%g.s" names the same file wherever it appears, "%u.s" a new
// one each time, "%U.s" the latest "%u.s".  Every temporary file is queued
// for deletion when it is made.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "support/argv.h"
#include "support/byte-set.h"
#include "support/char-class.h"
#include "support/temp-file.h"
#include "vorn.h"

obstack driver_obstack;
vec<const char *> *command_args;
vec<const char *> *response_args;
int spec_function_depth;
char *substitution_suffix;
const char *current_temp_name;

namespace {

bool arg_in_progress;
int delete_this_arg;  // 1 after a temporary name, 2 after %d
bool this_is_output_file;
// The argument holds a name made from the input's base name (%b): the
// name of a file some program writes, which must not be the input itself.
bool this_is_derived_name;
bool this_is_library_file;
bool this_is_linker_script;
bool in_response_file;
int response_file_counter;
int nesting_depth;
const int MAX_NESTING_DEPTH = 400;

struct temp_name_record {
  char *suffix;
  int suffix_length;
  int unique;
  char *filename;
  int filename_length;
  temp_name_record *next;
};
temp_name_record *temp_names;

enum input_identity_state { IDENTITY_UNKNOWN, IDENTITY_FOUND, IDENTITY_FAILED };
input_identity_state input_identity = IDENTITY_UNKNOWN;
dev_t input_device;
ino_t input_inode;

// The state a spec-function call saves while its arguments are
// interpreted; kept on a stack of its own so that it stays reachable.
struct argument_context {
  const char *function_name;  // the table's
  char *args;           // the argument text being interpreted (owned unless empty)
  const char *partial;  // the argument built so far, or null
  bool partial_in_progress;
  vec<const char *> *command;
  vec<const char *> *response;
  bool in_response_file;
  int delete_flag;
  bool output_file;
  bool derived_name;
  bool library_file;
  bool linker_script;
  char *substitution_suffix;
};
vec<argument_context> *saved_contexts;
// Every substitution suffix of the run (they stay valid until a reset).
vec<char *> *suffix_texts;
char *unknown_function_name;

const int ARGUMENT_VECTOR_ROOM = 10;

// Vectors of finished calls, emptied, for the next calls.
vec<vec<const char *> *> *spare_vectors;

vec<const char *> *new_argument_vector() {
  if (vec_length(spare_vectors) > 0) return vec_pop(spare_vectors);
  vec<const char *> *v = nullptr;
  vec_reserve_exact(v, ARGUMENT_VECTOR_ROOM);
  return v;
}

void spare_argument_vector(vec<const char *> *v) {
  vec_truncate(v, 0);
  vec_push(spare_vectors, v);
}

// A call's argument text, NUL-terminated; the empty one is not allocated.
char *empty_arguments = const_cast<char *>("");

char *copy_arguments(const char *start, size_t length) {
  return length ? checked_strndup(start, length) : empty_arguments;
}

void free_arguments(char *args) {
  if (args != empty_arguments) free(args);
}

void clear_argument_flags() {
  delete_this_arg = 0;
  this_is_output_file = false;
  this_is_derived_name = false;
  this_is_library_file = false;
  this_is_linker_script = false;
}

void append_char(char c) {
  obstack_1grow(&driver_obstack, c);
  arg_in_progress = true;
}

// The output-file entry of the current input; there is none while the
// link step runs (the current input number is then the input count).
void set_output_file(const char *name) {
  if (output_files && input_file_number >= 0 && input_file_number < input_count)
    output_files[input_file_number] = name;
}

[[noreturn]] void invalid_spec(const char *spec) {
  fatal_error(UNKNOWN_LOCATION, "spec %qs invalid", spec);
}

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

// Whether NAME is the input file itself.
bool names_input_file(const char *name) {
  if (input_filename && strcmp(name, input_filename) == 0) return true;
  if (!input_identity_known()) return false;
  struct stat st;
  return stat(name, &st) == 0 && st.st_dev == input_device && st.st_ino == input_inode;
}

// ---- Response files ----

void enter_response_file() {
  if (in_response_file) fatal_error(UNKNOWN_LOCATION, "cannot open nested response file");
  in_response_file = true;
}

// ---- Temporary names ----

bool is_suffix_char(char c) { return c == '.' || char_is_alnum(c); }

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
    if (t->suffix_length == suffix_length && memcmp(t->suffix, suffix, static_cast<size_t>(suffix_length)) == 0 &&
        t->unique == unique)
      return t;
  return nullptr;
}

char *current_temp_copy;

void append_temp_name(const char *name, int delete_flag) {
  append_to_argument(name, strlen(name));
  delete_this_arg = delete_flag;
  free(current_temp_copy);
  current_temp_copy = checked_strdup(name);
  current_temp_name = current_temp_copy;
}

// temp := ('g' | 'u' | 'U' | 'j' | 'm' | '|') [.a-zA-Z0-9]* ["%O"]
const char *temp_name_escape(const char *spec, char letter, const char *p) {
  if (letter == 'j' && !save_temps_mode && dev_null_usable()) {
    append_to_argument("/dev/null", 9);
    delete_this_arg = 0;
    return p;
  }
  if ((letter == '|' || letter == 'm') && global_opts.opt_pipe) {
    if (letter == '|') {
      append_to_argument("-", 1);
      delete_this_arg = 0;
    }
    while (is_suffix_char(*p)) ++p;
    if (p[0] == '%' && p[1] == 'O') p += 2;
    return p;
  }

  const char *suffix_start = p;
  while (is_suffix_char(*p)) ++p;
  size_t run = static_cast<size_t>(p - suffix_start);
  bool object = p[0] == '%' && p[1] == 'O';
  if (object) {
    p += 2;
    if (is_suffix_char(*p))
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%0%c%>", spec, *p);
  }
  char *run_text = checked_strndup(suffix_start, run);
  char *suffix = concat_strings(compare_debug_mode < 0 ? ".gk" : "", run_text, object ? ".o" : "",
                                nullptr);
  free(run_text);
  int suffix_length = static_cast<int>(strlen(suffix));

  if (save_temps_mode) {
    char *name = saved_temp_name(suffix, static_cast<size_t>(suffix_length));
    if (!names_input_file(name)) {
      free(suffix);
      append_temp_name(name, 0);
      free(name);
      return p;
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
    record->filename_length = static_cast<int>(strlen(record->filename));
    queue_temp_file(record->filename, true, false);
  }
  append_temp_name(record->filename, 1);
  return p;
}

// ---- Directory options (%D, %I) ----

struct dir_option {
  const char *option;
  const char *append;
  size_t append_length;
  bool omit_relative;
  bool separate;
};

void *emit_dir_option(char *candidate, void *data) {
  const dir_option *d = static_cast<const dir_option *>(data);
  if (d->omit_relative && candidate[0] != '/') return nullptr;
  size_t length = strlen(candidate);
  if (d->append_length) {
    memcpy(candidate + length, d->append, d->append_length + 1);
    length += d->append_length;
  }
  if (!directory_exists(candidate, true)) return nullptr;
  append_to_argument(d->option, strlen(d->option));
  if (spec_function_depth > 0) finish_current_argument();
  if (d->separate) end_argument();
  if (!d->append_length && length > 1 && candidate[length - 1] == '/') --length;
  append_to_argument(candidate, length);
  end_argument();
  return nullptr;
}

void emit_dir_options(search_path_list *list, bool do_multilib, const dir_option &option) {
  walk_prefix_paths(list, do_multilib, option.append_length + 1, emit_dir_option,
                    const_cast<dir_option *>(&option));
}

void insert_option_pair(const char *option, const char *value) {
  insert_separate_text(option);
  insert_separate_text(value);
}

void include_options() {
  if (multilib_dir) insert_option_pair("-imultilib", multilib_dir);
  if (multiarch_dir) insert_option_pair("-imultiarch", multiarch_dir);
  if (relocated_exec_prefix) insert_option_pair("-iprefix", relocated_exec_prefix);
  if (sysroot_replaced || (target_system_root && target_sysroot_hdrs_suffix)) {
    char *root = concat_strings(target_system_root ? target_system_root : "",
                                target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "",
                                nullptr);
    insert_option_pair("-isysroot", root);
    free(root);
  }
  dir_option include = {"-isystem", "include", 7, false, true};
  emit_dir_options(&include_prefixes, false, include);
  char *fixed = sysroot_hdrs_suffix_spec[0]
                    ? concat_strings("include-fixed/", multilib_dir ? multilib_dir : "", nullptr)
                    : checked_strdup("include-fixed");
  dir_option include_fixed = {"-isystem", fixed, strlen(fixed), false, true};
  emit_dir_options(&include_prefixes, false, include_fixed);
  free(fixed);
}

void insert_vector(vec<const char *> *v) {
  for (uint32_t i = 0; i < vec_length(v); ++i) insert_separate_text((*v)[i]);
}

// %b and %B: the dump directory and the output base or input base name.
void base_name_escape(bool with_suffix) {
  VORN_ASSERT(input_basename && suffixed_basename_length > 0);
  if (!this_is_output_file && dump_dir && dump_dir_length > 0)
    append_to_argument(dump_dir, static_cast<size_t>(dump_dir_length));
  if (!with_suffix) this_is_derived_name = true;
  if (out_base_length > 0 && !this_is_output_file)
    append_to_argument(out_base, static_cast<size_t>(out_base_length));
  else
    append_to_argument(input_basename, static_cast<size_t>(basename_length));
  if (compare_debug_mode < 0) append_to_argument(".gk", 3);
  if (with_suffix)
    append_to_argument(input_basename + basename_length,
                       static_cast<size_t>(suffixed_basename_length - basename_length));
  arg_in_progress = true;
}

void input_files_escape() {
  if (!combine_inputs) {
    append_to_argument(input_filename, static_cast<size_t>(input_filename_length));
    arg_in_progress = true;
    return;
  }
  if (at_file_given) enter_response_file();
  for (int i = 0; i < input_count; ++i) {
    input_file_entry &input = input_table[i];
    if (input.compiler != input_compiler || (input.language && input.language[0] == '*')) continue;
    push_argument(input.name, 0, 0);
    input.compiled = 1;
  }
  if (at_file_given) close_response_file();
}

void output_files_escape() {
  if (at_file_given) enter_response_file();
  if (output_files)
    for (int i = 0; i < input_count; ++i)
      if (output_files[i]) push_argument(output_files[i], 0, 0);
  if (at_file_given) close_response_file();
}

// %<S and %>S: S to a blank, tab or line end; a trailing '*' matches prefixes.
const char *ignore_switches_escape(const char *p, bool keep_for_collect) {
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
  size_t length = static_cast<size_t>(p - start);
  bool prefix = length > 0 && start[length - 1] == '*';
  if (prefix) --length;
  // A name walks only the switches of its first letter.
  int first = length > 0 ? first_switch_of_letter(static_cast<unsigned char>(start[0])) : 0;
  for (int i = first; i >= 0 && i < switch_count; i = length > 0 ? next_switch_of_letter(i) : i + 1) {
    switch_entry &sw = switch_table[i];
    if (strncmp(sw.text, start, length) != 0 || (!prefix && sw.text[length] != '\0')) continue;
    sw.live |= SWITCH_IGNORE;
    if (keep_for_collect) sw.live |= SWITCH_KEEP_FOR_COLLECT;
    if (sw.known) sw.validated = 1;
  }
  return p;
}

// The rest of the line after %e or %n.
char *rest_of_line(const char *&p) {
  const char *start = p;
  while (*p && *p != '\n') ++p;
  return checked_strndup(start, static_cast<size_t>(p - start));
}

int interpret_named(const char *spec) { return do_spec_1(spec, nullptr); }

// "%(NAME)": the value of the spec of that name, interpreted; nothing for
// a name no spec has.
int interpret_spec_named(const char *name, size_t length) {
  spec_entry *entry = lookup_spec(name, length);
  return entry ? interpret_named(*entry->value_slot) : 0;
}

// The braced construct at P, through what an earlier reading kept of it
// (*LINK) when there is that, else read (and what it keeps put in *LINK).
const char *braces_escape(const char *p, void **link) {
  if (link && *link) return expand_kept_braces(*link);
  return expand_braces(p, link);
}

// One escape; P is after the '%'.  Returns the position after the escape,
// with *STATUS -1 when the spec must be abandoned.  LINK, when not null,
// holds what a braced construct of the escape kept (see braces_escape).
const char *escape(const char *spec, const char *p, const char *soft, int *status, void **link) {
  char c = *p++;
  switch (c) {
    case '\0':
      invalid_spec(spec);
    case '%':
      append_char('%');
      break;
    case '"':
      finish_current_argument();
      arg_in_progress = true;
      finish_current_argument();
      break;
    case '(': {
      const char *name = p;
      while (*p && *p != ')') ++p;
      if (!*p) invalid_spec(spec);
      int value = interpret_spec_named(name, static_cast<size_t>(p - name));
      ++p;
      if (value < 0) *status = value;
      break;
    }
    case ':':
      p = call_spec_function(p, nullptr, soft);
      if (!p) *status = -1;
      break;
    case '{':
      p = braces_escape(p, link);
      if (!p) *status = -1;
      break;
    case 'W': {
      if (*p != '{') {
        if (!*p) invalid_spec(spec);
        fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%W%c%>", spec, *p);
      }
      uint32_t before = vec_length(command_args);
      p = braces_escape(p + 1, link);
      if (!p) {
        *status = -1;
        break;
      }
      finish_current_argument();
      if (vec_length(command_args) > before) queue_temp_file(vec_last(command_args), false, true);
      break;
    }
    case '@': {
      if (*p != '{') {
        if (!*p) invalid_spec(spec);
        fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%@%c%>", spec, *p);
      }
      if (at_file_given) enter_response_file();
      p = braces_escape(p + 1, link);
      if (!p) {
        *status = -1;
        break;
      }
      if (at_file_given) close_response_file();
      break;
    }
    case 'x': {
      if (*p != '{') {
        if (!*p) invalid_spec(spec);
        fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%x%c%>", spec, *p);
      }
      const char *start = ++p;
      while (*p && *p != '}') ++p;
      if (!*p) invalid_spec(spec);
      size_t length = static_cast<size_t>(p - start);
      bool seen = false;
      for (uint32_t i = 0; i < vec_length(linker_option_vector) && !seen; ++i)
        seen = strlen((*linker_option_vector)[i]) == length &&
               memcmp((*linker_option_vector)[i], start, length) == 0;
      if (!seen) collect_linker_option(start, length);
      ++p;
      break;
    }
    case 'X':
      insert_vector(linker_option_vector);
      break;
    case 'Y':
      insert_vector(assembler_option_vector);
      break;
    case 'Z':
      insert_vector(preprocessor_option_vector);
      break;
    case '1':
    case '2':
    case 'a':
    case 'A':
    case 'C':
    case 'E':
    case 'G':
    case 'L':
    case 'S':
    case 'l': {
      const char *named = nullptr;
      switch (c) {
        case '1': named = compc_spec; break;
        case '2': named = compcplus_spec; break;
        case 'a': named = asm_spec; break;
        case 'A': named = asm_final_spec; break;
        case 'C': named = input_compiler && input_compiler->cpp_spec ? input_compiler->cpp_spec : cpp_spec; break;
        case 'E': named = endfile_spec; break;
        case 'G': named = libvorn_spec; break;
        case 'L': named = lib_spec; break;
        case 'S': named = startfile_spec; break;
        default: named = link_spec; break;
      }
      int value = interpret_named(named);
      if (value < 0) *status = value;
      break;
    }
    case 'b':
    case 'B':
      base_name_escape(c == 'B');
      break;
    case 'i':
      input_files_escape();
      break;
    case 'o':
      output_files_escape();
      break;
    case 'O':
      append_to_argument(".o", 2);
      break;
    case 'g':
    case 'u':
    case 'U':
    case 'j':
    case 'm':
    case '|':
      p = temp_name_escape(spec, c, p);
      break;
    case '.': {
      const char *start = p - 1;
      while (*p && *p != ' ' && *p != '\t' && *p != '%') ++p;
      substitution_suffix = checked_strndup(start, static_cast<size_t>(p - start));
      vec_push(suffix_texts, substitution_suffix);
      break;
    }
    case 'd':
      delete_this_arg = 2;
      break;
    case 'w':
      this_is_output_file = true;
      break;
    case 's':
      this_is_library_file = true;
      break;
    case 'T':
      this_is_linker_script = true;
      break;
    case 'V':
      set_output_file(nullptr);
      break;
    case 'M': {
      const char *dir = multilib_os_dir ? multilib_os_dir : ".";
      obstack_grow(&driver_obstack, dir, strlen(dir));
      break;
    }
    case 'R':
      if (target_system_root) {
        obstack_grow(&driver_obstack, target_system_root, strlen(target_system_root));
        if (target_sysroot_suffix)
          obstack_grow(&driver_obstack, target_sysroot_suffix, strlen(target_sysroot_suffix));
      }
      break;
    case 'D': {
      dir_option library = {"-L", "", 0, false, false};
      emit_dir_options(&startfile_prefixes, true, library);
      break;
    }
    case 'I':
      include_options();
      break;
    case '*':
      if (!soft) {
        error_at(UNKNOWN_LOCATION, "spec failure: %<%%*%> has not been initialized by pattern match");
        break;
      }
      if (soft[0]) {
        append_to_argument(soft, strlen(soft));
        if (spec_function_depth > 0) finish_current_argument();
      }
      if (*p == '}' || *p == '\0') end_argument();
      break;
    case '<':
    case '>':
      p = ignore_switches_escape(p, c == '>');
      break;
    case 'e': {
      char *message = rest_of_line(p);
      error_at(UNKNOWN_LOCATION, "%s", message);
      free(message);
      *status = -1;
      break;
    }
    case 'n': {
      char *message = rest_of_line(p);
      inform(UNKNOWN_LOCATION, "%s", message);
      free(message);
      if (*p == '\n') ++p;
      break;
    }
    default:
      error_at(UNKNOWN_LOCATION, "spec failure: unrecognized spec option %qc", c);
      break;
  }
  return p;
}

// The newline of a spec: the command built so far runs, unless it ends in
// a "|" under -pipe, which joins the next line as the next stage.
int end_of_line() {
  finish_current_argument();
  if (vec_length(command_args) > 0 && strcmp(vec_last(command_args), "|") == 0) {
    if (global_opts.opt_pipe) return 1;
    vec_pop(command_args);
  }
  export_collect_options();
  int result = 0;
  if (vec_length(command_args) > 0 && spec_command_runner() != 0) result = -1;
  vec_truncate(command_args, 0);
  if (response_args) vec_truncate(response_args, 0);
  arg_in_progress = false;
  clear_argument_flags();
  return result;
}

// The characters that end a run of plain ones.
constexpr byte_set special_spec_chars = make_byte_set("\0\n \t%\\|");

// The pieces of the texts being recorded, those of a text read within
// another (in one of its escapes) after the other's so far: each read
// takes the array's end from where it began, and gives it back.
struct piece_stack {
  spec_piece *pieces;
  uint32_t count;
  uint32_t capacity;
};
piece_stack piece_scratch;

// Where the pieces of one read begin in piece_scratch.
struct piece_record {
  uint32_t first;
};

void record_piece(piece_record *record, spec_piece_kind kind, const char *spec, const char *at,
                  uint32_t length, void *link) {
  if (!record) return;
  piece_stack &stack = piece_scratch;
  uint32_t start = static_cast<uint32_t>(at - spec);
  if (stack.count > record->first) {
    spec_piece &last = stack.pieces[stack.count - 1];
    // A plain character right after a run of them extends the run.
    if (kind == PIECE_TEXT && last.kind == PIECE_TEXT && last.start + last.length == start) {
      last.length += length;
      return;
    }
    // A blank after a blank does nothing more: the argument is already
    // ended and its flags cleared.
    if (kind == PIECE_BLANK && last.kind == PIECE_BLANK) return;
  }
  if (stack.count == stack.capacity) {
    stack.capacity = stack.capacity * 2 + 64;
    stack.pieces = static_cast<spec_piece *>(
        checked_realloc(stack.pieces, sizeof(spec_piece) * static_cast<size_t>(stack.capacity)));
  }
  stack.pieces[stack.count++] = spec_piece{start, length, kind, link};
}

// text := (plain-char | blank | newline | '|' | '\' any | '%' escape)*
// Reads SPEC from P to its end, recording the pieces met when RECORD is
// not null.
int interpret_from(const char *spec, const char *p, const char *soft, piece_record *record) {
  while (*p) {
    const char *at = p;
    char c = *p++;
    switch (c) {
      case '\n':
        record_piece(record, PIECE_NEWLINE, spec, at, 1, nullptr);
        if (end_of_line() < 0) return -1;
        break;
      case ' ':
      case '\t':
        record_piece(record, PIECE_BLANK, spec, at, 1, nullptr);
        end_argument();
        break;
      case '%': {
        int status = 0;
        void *link = nullptr;
        char letter = *p;
        p = escape(spec, p, soft, &status, record ? &link : nullptr);
        if (status < 0) return status;
        spec_piece_kind kind = letter == '{' && link ? PIECE_BRACES
                               : letter == '('        ? PIECE_NAMED
                                                      : PIECE_ESCAPE;
        record_piece(record, kind, spec, at, static_cast<uint32_t>(p - at), link);
        break;
      }
      case '\\':
        if (!*p) invalid_spec(spec);
        record_piece(record, PIECE_TEXT, spec, p, 1, nullptr);
        append_char(*p++);
        break;
      case '|':
        record_piece(record, PIECE_BAR, spec, at, 1, nullptr);
        finish_current_argument();
        append_char('|');
        break;
      default: {
        // The plain characters up to the next special one, in one go.
        while (!special_spec_chars.has[static_cast<unsigned char>(*p)]) ++p;
        uint32_t length = static_cast<uint32_t>(p - at);
        record_piece(record, PIECE_TEXT, spec, at, length, nullptr);
        append_to_argument(at, length);
        break;
      }
    }
  }
  if (spec_function_depth > 0) finish_current_argument();
  return 0;
}

// Interprets the kept pieces of a text as interpret_from would the text.
// An escape that ends elsewhere than it did when the text was read (one
// whose reach depends on the options, as "%j" and "%|" do) leaves the rest
// of the text to be read character by character.
int interpret_pieces(const split_spec &split, const char *soft) {
  const char *spec = split.key;
  for (uint32_t i = 0; i < split.piece_count; ++i) {
    spec_piece &piece = split.pieces[i];
    const char *at = spec + piece.start;
    switch (piece.kind) {
      case PIECE_TEXT:
        append_to_argument(at, piece.length);
        break;
      case PIECE_BLANK:
        end_argument();
        break;
      case PIECE_NEWLINE:
        if (end_of_line() < 0) return -1;
        break;
      case PIECE_BAR:
        finish_current_argument();
        append_char('|');
        break;
      case PIECE_BRACES:
        // A kept construct ends where it did.
        if (!expand_kept_braces(piece.link)) return -1;
        break;
      case PIECE_NAMED: {
        // "%(NAME)": the name is known to end before the ')'.
        int value = interpret_spec_named(at + 2, piece.length - 3);
        if (value < 0) return value;
        break;
      }
      case PIECE_ESCAPE: {
        int status = 0;
        const char *after = escape(spec, at + 1, soft, &status, &piece.link);
        if (status < 0) return status;
        if (after != at + piece.length) return interpret_from(spec, after, soft, nullptr);
        break;
      }
    }
  }
  if (spec_function_depth > 0) finish_current_argument();
  return 0;
}

// Reads SPEC (met before) and keeps its pieces when it was read to its
// end: found by its address (and checked against a copy), or for a
// lasting text only through *LINK.
int interpret_and_keep(const char *spec, const char *soft, split_spec **link) {
  piece_record record = {piece_scratch.count};
  int result = interpret_from(spec, spec, soft, &record);
  if (result == 0) {
    uint32_t count = piece_scratch.count - record.first;
    const spec_piece *pieces = count ? &piece_scratch.pieces[record.first] : nullptr;
    split_spec *split = keep_split_spec(spec, strlen(spec), pieces, count, link != nullptr);
    if (link) *link = split;
  }
  piece_scratch.count = record.first;
  return result;
}

// A text met for the first time is only read, and noted: most texts of a
// run with one input are read once, and only a text met again is worth
// its pieces.
int interpret(const char *spec, const char *soft, split_spec **link) {
  split_spec *split = link && *link ? *link : find_split_spec(spec);
  if (split && !split->seen_only) {
    if (link) *link = split;
    return interpret_pieces(*split, soft);
  }
  bool again = link ? split != nullptr : spec_met_before(spec);
  if (again) return interpret_and_keep(spec, soft, link);
  if (link) *link = lasting_spec_note();
  return interpret_from(spec, spec, soft, nullptr);
}

void enter_nesting(const char *spec) {
  init_spec_interpreter();
  if (nesting_depth >= MAX_NESTING_DEPTH)
    fatal_error(UNKNOWN_LOCATION, "spec %qs is nested too deeply", spec);
  ++nesting_depth;
}

// A text made for one use (a spec function's arguments or result): read,
// not kept.
int do_passing_spec(const char *spec, const char *soft) {
  enter_nesting(spec);
  int result = interpret_from(spec, spec, soft, nullptr);
  --nesting_depth;
  return result;
}

}  // namespace

void init_spec_interpreter() {
  if (!command_args) command_args = new_argument_vector();
  if (!response_args) response_args = new_argument_vector();
  if (!driver_obstack.chunk) obstack_begin(&driver_obstack, 0);
  begin_collect_obstack();
}

void reset_spec_command_state() {
  init_spec_interpreter();
  vec_truncate(command_args, 0);
  vec_truncate(response_args, 0);
  // Drop whatever an abandoned spec left of an argument.
  obstack_free(&driver_obstack, obstack_base(&driver_obstack));
  arg_in_progress = false;
  in_response_file = false;
  clear_argument_flags();
  substitution_suffix = nullptr;
}

void forget_input_identity() { input_identity = IDENTITY_UNKNOWN; }

int do_spec_1(const char *spec, const char *soft_matched_part) {
  return do_lasting_spec(spec, soft_matched_part, nullptr);
}

int do_lasting_spec(const char *spec, const char *soft_matched_part, split_spec **link) {
  enter_nesting(spec);
  int result = interpret(spec, soft_matched_part, link);
  --nesting_depth;
  return result;
}

void append_to_argument(const char *text, size_t length) {
  obstack_grow(&driver_obstack, text, length);
  arg_in_progress = true;
}

void end_argument() {
  finish_current_argument();
  clear_argument_flags();
}

void insert_separate_text(const char *text) {
  append_to_argument(text, strlen(text));
  if (spec_function_depth > 0) finish_current_argument();
  end_argument();
}

void push_argument(const char *text, int delete_always, int delete_on_failure) {
  vec_push(in_response_file ? response_args : command_args, text);
  if (!delete_always && !delete_on_failure) return;
  const char *file = text;
  if (text[0] == '-') {
    if (const char *equals = strrchr(text, '=')) file = equals + 1;
  }
  queue_temp_file(file, delete_always != 0, delete_on_failure != 0);
}

void finish_current_argument() {
  if (!arg_in_progress) return;
  arg_in_progress = false;
  obstack_1grow(&driver_obstack, '\0');
  const char *text = static_cast<const char *>(obstack_finish(&driver_obstack));
  if (this_is_library_file || this_is_linker_script) {
    const char *found = nullptr;
    if (text[0] == '/') {
      if (access(text, R_OK) == 0) found = text;
    } else if (char *path = find_file_in_list(&startfile_prefixes, text, R_OK, true)) {
      found = static_cast<const char *>(obstack_copy0(&driver_obstack, path, strlen(path)));
      free(path);
    }
    if (this_is_linker_script) {
      if (!found) {
        error_at(UNKNOWN_LOCATION,
                 "unable to locate default linker script %qs in the library search paths", text);
        return;
      }
      push_argument("--script", 0, 0);
    }
    if (found) text = found;
  }
  // The child would overwrite its own input.
  if (this_is_derived_name && names_input_file(text))
    fatal_error(UNKNOWN_LOCATION, "input file %qs is the same as output file", input_filename);
  push_argument(text, delete_this_arg, this_is_output_file);
  if (this_is_output_file) set_output_file(text);
}

void close_response_file() {
  if (!in_response_file) fatal_error(UNKNOWN_LOCATION, "cannot close nonexistent response file");
  in_response_file = false;
  if (vec_length(response_args) == 0) return;

  char *name;
  if (save_temps_mode) {
    const char *base = dump_base && dump_base[0] ? dump_base
                       : dump_dir && dump_dir[0] ? dump_dir
                                                 : "a";
    bool dash_dir = base == dump_dir && dump_dir_trailing_dash;
    name = checked_asprintf(dash_dir ? "%sargs.%d" : "%s.args.%d", base, response_file_counter++);
  } else {
    // Queued at once: a failed write or close below ends the run, and the
    // exit handler must still find the file.
    name = create_temp_file("");
    queue_temp_file(name, true, false);
  }

  vec_push(response_args, static_cast<const char *>(nullptr));
  FILE *stream = fopen(name, "w");
  if (!stream) fatal_error(UNKNOWN_LOCATION, "could not open temporary response file %s", name);
  if (write_argument_file(const_cast<char **>(response_args->address()), stream) != 0)
    fatal_error(UNKNOWN_LOCATION, "could not write to temporary response file %s", name);
  if (fclose(stream) != 0)
    fatal_error(UNKNOWN_LOCATION, "could not close temporary response file %s", name);
  vec_truncate(response_args, 0);

  obstack_1grow(&driver_obstack, '@');
  obstack_grow0(&driver_obstack, name, strlen(name));
  push_argument(static_cast<const char *>(obstack_finish(&driver_obstack)), 0, 0);
  free(name);
}

char *quote_for_spec(char *text) {
  size_t extra = 0;
  for (const char *p = text; *p; ++p)
    extra += *p == '\t' || *p == '\n' || *p == ' ' || *p == '%' || *p == '\\' || *p == '|';
  if (!text[0]) {
    free(text);
    return checked_strdup("%\"");
  }
  if (extra == 0) return text;
  char *quoted = static_cast<char *>(checked_malloc(strlen(text) + extra + 1));
  char *out = quoted;
  for (const char *p = text; *p; ++p) {
    if (*p == '\t' || *p == '\n' || *p == ' ' || *p == '%' || *p == '\\' || *p == '|') *out++ = '\\';
    *out++ = *p;
  }
  *out = '\0';
  free(text);
  return quoted;
}

// ---- Spec-function calls ----

const char *call_spec_function(const char *p, bool *retval_nonnull, const char *soft_matched_part) {
  ++spec_function_depth;
  const char *name = p;
  while (char_is_alnum(*p) || *p == '-' || *p == '_') ++p;
  if (*p != '(') {
    if (!*p) fatal_error(UNKNOWN_LOCATION, "no arguments for spec function");
    fatal_error(UNKNOWN_LOCATION, "malformed spec function name");
  }
  size_t name_length = static_cast<size_t>(p - name);
  const char *args_start = ++p;
  for (int depth = 1; depth > 0; ++p) {
    if (!*p) fatal_error(UNKNOWN_LOCATION, "malformed spec function arguments");
    if (*p == '(') ++depth;
    if (*p == ')') --depth;
  }
  const char *after = p;
  const char *args_end = p - 1;

  const spec_function_entry *function = nullptr;
  for (const spec_function_entry *f = spec_function_table; f->name && !function; ++f)
    if (f->name[0] == name[0] && strncmp(f->name, name, name_length) == 0 &&
        f->name[name_length] == '\0')
      function = f;
  if (!function) {
    free(unknown_function_name);
    unknown_function_name = checked_strndup(name, name_length);
    fatal_error(UNKNOWN_LOCATION, "unknown spec function %qs", unknown_function_name);
  }

  // Save the argument being built and the vectors; interpret the arguments
  // into fresh ones.
  argument_context saved;
  saved.function_name = function->name;
  saved.args = copy_arguments(args_start, static_cast<size_t>(args_end - args_start));
  saved.partial = nullptr;
  saved.partial_in_progress = arg_in_progress;
  if (arg_in_progress || obstack_object_size(&driver_obstack) > 0) {
    obstack_1grow(&driver_obstack, '\0');
    saved.partial = static_cast<const char *>(obstack_finish(&driver_obstack));
    arg_in_progress = false;
  }
  saved.command = command_args;
  saved.response = response_args;
  saved.in_response_file = in_response_file;
  saved.delete_flag = delete_this_arg;
  saved.output_file = this_is_output_file;
  saved.derived_name = this_is_derived_name;
  saved.library_file = this_is_library_file;
  saved.linker_script = this_is_linker_script;
  saved.substitution_suffix = substitution_suffix;
  vec_push(saved_contexts, saved);
  command_args = new_argument_vector();
  response_args = new_argument_vector();
  in_response_file = false;
  clear_argument_flags();
  substitution_suffix = nullptr;

  if (do_passing_spec(saved.args, soft_matched_part) < 0)
    fatal_error(UNKNOWN_LOCATION, "error in arguments to spec function %qs", saved.function_name);
  finish_current_argument();

  int argc = static_cast<int>(vec_length(command_args));
  vec_push(command_args, static_cast<const char *>(nullptr));
  const char *result = function->handler(argc, command_args->address());

  // Only the vectors go: the words stay in the driver obstack, which is
  // never released during a run, so a result that is one of them (as the
  // ARM functions return) stays valid while it is interpreted below.
  spare_argument_vector(command_args);
  spare_argument_vector(response_args);
  saved = vec_pop(saved_contexts);
  command_args = saved.command;
  response_args = saved.response;
  in_response_file = saved.in_response_file;
  delete_this_arg = saved.delete_flag;
  this_is_output_file = saved.output_file;
  this_is_derived_name = saved.derived_name;
  this_is_library_file = saved.library_file;
  this_is_linker_script = saved.linker_script;
  substitution_suffix = saved.substitution_suffix;
  if (saved.partial) {
    obstack_grow(&driver_obstack, saved.partial, strlen(saved.partial));
    arg_in_progress = saved.partial_in_progress;
  }
  free_arguments(saved.args);

  if (result && do_passing_spec(result, nullptr) < 0) after = nullptr;
  if (retval_nonnull) *retval_nonnull = result != nullptr;
  --spec_function_depth;
  return after;
}

void reset_spec_interpreter() {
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
  for (uint32_t i = 0; i < vec_length(suffix_texts); ++i) free((*suffix_texts)[i]);
  vec_release(suffix_texts);
  release_braces_storage();
  free(piece_scratch.pieces);
  piece_scratch = piece_stack();
  spec_function_depth = 0;
  nesting_depth = 0;
  response_file_counter = 0;
  // A call that never returned left its vectors in place of the caller's.
  while (vec_length(saved_contexts) > 0) {
    argument_context context = vec_pop(saved_contexts);
    vec_release(command_args);
    vec_release(response_args);
    command_args = context.command;
    response_args = context.response;
    free_arguments(context.args);
  }
  while (vec_length(spare_vectors) > 0) {
    vec<const char *> *v = vec_pop(spare_vectors);
    vec_release(v);
  }
  vec_release(spare_vectors);
  input_identity = IDENTITY_UNKNOWN;
  reset_spec_command_state();
}
