// The spec interpreter: spec text in, command lines out.
//
// A text is parsed once into pieces (vorn-spec-parse.cc) and run from them
// every time it is used.  A run of plain characters grows the current
// argument in the driver's obstack; a blank or tab ends it; a newline ends
// the command, which then runs (through spec_command_runner); an escape
// inserts file names, temporary names (vorn-temp-names.cc), option
// vectors, directory options (vorn-dir-options.cc) or another spec, or
// tests switches ('%{...}', vorn-braces.cc) or calls a spec function
// ('%:', vorn-spec-call.cc).  Finished arguments go to the command vector,
// or to the response vector while a response file is being collected
// (vorn-response-files.cc).
//
// Nested texts (another spec, a braced body, a spec function's arguments
// and result) run by recursive calls on the same state, so an argument
// left open by one text continues in the next; the nesting is bounded, so
// that a spec that names itself ends with an error.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "options.h"
#include "vorn-spec-argument.h"
#include "vorn-parsed-spec.h"

obstack driver_obstack;
vec<const char *> *command_args;
vec<const char *> *response_args;
int spec_function_depth;
const char *substitution_suffix;

bool arg_in_progress;
argument_flags this_argument;
bool in_response_file;

namespace {

int nesting_depth;

void insert_vector(vec<const char *> *v) {
  for (uint32_t i = 0; i < vec_length(v); ++i) insert_separate_text((*v)[i]);
}

// %b and %B: the dump directory and the output base or input base name.
void base_name_escape(bool with_suffix) {
  VORN_ASSERT(input_basename && suffixed_basename_length > 0, "%b and %B run only for an input");
  if (!this_argument.output_file && dump_dir && dump_dir_length > 0)
    append_to_argument(dump_dir, static_cast<size_t>(dump_dir_length));
  if (!with_suffix) this_argument.derived_name = true;
  if (out_base_length > 0 && !this_argument.output_file)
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

// %<S and %>S; a trailing '*' of S matches prefixes.
void ignore_switches(const char *start, size_t length, bool keep_for_collect) {
  bool prefix = length > 0 && start[length - 1] == '*';
  switch_name name = make_switch_name(start, prefix ? length - 1 : length, prefix);
  auto ignore = [](int i, switch_match, void *data) {
    switch_entry &sw = switch_table[i];
    sw.live |= *static_cast<const uint32_t *>(data);
    if (sw.known) sw.validated = 1;
    return false;
  };
  uint32_t bits = SWITCH_IGNORE | (keep_for_collect ? SWITCH_KEEP_FOR_COLLECT : 0);
  visit_named_switches(name, false, ignore, &bits);
}

// %x{OPTION}: OPTION for the linker, once.
void collect_linker_option_once(const char *option, size_t length) {
  for (uint32_t i = 0; i < vec_length(linker_option_vector); ++i) {
    const char *seen = (*linker_option_vector)[i];
    if (strlen(seen) == length && memcmp(seen, option, length) == 0) return;
  }
  collect_linker_option(option, length);
}

// "%(NAME)": the value of the spec of that name, interpreted; nothing for
// a name no spec has.
int interpret_spec_named(const char *name, size_t length) {
  spec_entry *entry = lookup_spec(name, length);
  return entry ? do_spec_1(*entry->value_slot, nullptr) : 0;
}

// The spec an escape letter stands for.
const char *spec_of_letter(char letter) {
  switch (letter) {
    case '1': return compc_spec;
    case '2': return compcplus_spec;
    case 'a': return asm_spec;
    case 'A': return asm_final_spec;
    case 'C': return input_compiler && input_compiler->cpp_spec ? input_compiler->cpp_spec : cpp_spec;
    case 'E': return endfile_spec;
    case 'G': return libvorn_spec;
    case 'L': return lib_spec;
    case 'S': return startfile_spec;
    default: return link_spec;
  }
}

// An escape that reads nothing after its letter; a negative result
// abandons the spec.
int simple_escape(const spec_piece &piece, const char *soft) {
  switch (piece.letter) {
    case '"':
      finish_current_argument();
      arg_in_progress = true;
      finish_current_argument();
      return 0;
    case 'X':
      insert_vector(linker_option_vector);
      return 0;
    case 'Y':
      insert_vector(assembler_option_vector);
      return 0;
    case 'Z':
      insert_vector(preprocessor_option_vector);
      return 0;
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
      int value = do_spec_1(spec_of_letter(piece.letter), nullptr);
      return value < 0 ? value : 0;
    }
    case 'b':
    case 'B':
      base_name_escape(piece.letter == 'B');
      return 0;
    case 'i':
      input_files_escape();
      return 0;
    case 'o':
      output_files_escape();
      return 0;
    case 'O':
      append_to_argument(".o", 2);
      return 0;
    case 'd':
      this_argument.delete_flag = 2;
      return 0;
    case 'w':
      this_argument.output_file = true;
      return 0;
    case 's':
      this_argument.library_file = true;
      return 0;
    case 'T':
      this_argument.linker_script = true;
      return 0;
    case 'V':
      set_output_file(nullptr);
      return 0;
    case 'M': {
      // Not an argument of its own: nothing is said to be in progress.
      const char *dir = multilib_os_dir ? multilib_os_dir : ".";
      obstack_grow(&driver_obstack, dir, strlen(dir));
      return 0;
    }
    case 'R':
      if (target_system_root) {
        obstack_grow(&driver_obstack, target_system_root, strlen(target_system_root));
        if (target_sysroot_suffix)
          obstack_grow(&driver_obstack, target_sysroot_suffix, strlen(target_sysroot_suffix));
      }
      return 0;
    case 'D':
      emit_startfile_dir_options();
      return 0;
    case 'I':
      emit_include_options();
      return 0;
    case '*':
      if (!soft) {
        error_at(UNKNOWN_LOCATION, "spec failure: %<%%*%> has not been initialized by pattern match");
        return 0;
      }
      if (soft[0]) append_piece(soft, strlen(soft));
      if (piece.ends_argument) end_argument();
      return 0;
    default:
      error_at(UNKNOWN_LOCATION, "spec failure: unrecognized spec option %qc", piece.letter);
      return 0;
  }
}

// "%{", "%W{" and "%@{"; false when the spec must be abandoned.
bool braces_escape(const spec_piece &piece) {
  braced_construct &construct = *piece.construct;
  switch (piece.letter) {
    case 'W': {
      // The argument the construct finishes is deleted if the run fails.
      uint32_t before = vec_length(command_args);
      if (!run_braced_construct(construct)) return false;
      finish_current_argument();
      if (vec_length(command_args) > before) queue_temp_file(vec_last(command_args), false, true);
      return true;
    }
    case '@':
      if (at_file_given) enter_response_file();
      if (!run_braced_construct(construct)) return false;
      if (at_file_given) close_response_file();
      return true;
    default:
      return run_braced_construct(construct);
  }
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
  this_argument = argument_flags();
  return result;
}

// Runs the pieces of SPEC; 0, or a negative value when the spec is
// abandoned.
int run_pieces(const parsed_spec &spec, const char *soft) {
  const char *text = spec.text;
  for (uint32_t i = 0; i < spec.piece_count; ++i) {
    const spec_piece &piece = spec.pieces[i];
    const char *at = text + piece.start;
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
      case PIECE_ESCAPE: {
        int value = simple_escape(piece, soft);
        if (value < 0) return value;
        break;
      }
      case PIECE_NAMED: {
        int value = interpret_spec_named(at, piece.length);
        if (value < 0) return value;
        break;
      }
      case PIECE_CALL: {
        bool result = false;
        if (!run_spec_call(*piece.call, &result, soft)) return -1;
        break;
      }
      case PIECE_BRACES:
        if (!braces_escape(piece)) return -1;
        break;
      case PIECE_LINKER_OPTION:
        collect_linker_option_once(at, piece.length);
        break;
      case PIECE_TEMP_NAME:
        temp_name_escape(spec, piece);
        break;
      case PIECE_SUFFIX:
        substitution_suffix = piece.copy;
        break;
      case PIECE_IGNORE_SWITCHES:
        ignore_switches(at, piece.length, piece.letter == '>');
        break;
      case PIECE_MESSAGE:
        if (piece.letter == 'e') {
          error_at(UNKNOWN_LOCATION, "%s", piece.copy);
          return -1;
        }
        inform(UNKNOWN_LOCATION, "%s", piece.copy);
        break;
      case PIECE_SYNTAX_FAULT:
        report_syntax_fault(*piece.fault);
    }
  }
  if (spec_function_depth > 0) finish_current_argument();
  return 0;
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
  this_argument = argument_flags();
  substitution_suffix = nullptr;
}

int run_parsed_spec(parsed_spec &spec, const char *soft_matched_part) {
  init_spec_interpreter();
  if (nesting_depth >= MAX_SPEC_NESTING) report_nested_too_deeply(spec.text, spec.length);
  ++nesting_depth;
  int result = run_pieces(spec, soft_matched_part);
  --nesting_depth;
  return result;
}

int do_spec_1(const char *spec, const char *soft_matched_part) {
  return run_parsed_spec(*parsed_spec_of(spec), soft_matched_part);
}

void append_char(char c) {
  obstack_1grow(&driver_obstack, c);
  arg_in_progress = true;
}

void append_to_argument(const char *text, size_t length) {
  obstack_grow(&driver_obstack, text, length);
  arg_in_progress = true;
}

void end_argument() {
  finish_current_argument();
  this_argument = argument_flags();
}

void append_piece(const char *text, size_t length) {
  append_to_argument(text, length);
  if (spec_function_depth > 0) finish_current_argument();
}

void insert_separate_text(const char *text) {
  append_piece(text, strlen(text));
  end_argument();
}

void set_output_file(const char *name) {
  if (output_files && input_file_number >= 0 && input_file_number < input_count)
    output_files[input_file_number] = name;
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
  if (this_argument.library_file || this_argument.linker_script) {
    const char *found = nullptr;
    if (text[0] == '/') {
      if (access(text, R_OK) == 0) found = text;
    } else if (char *path = find_file_in_list(&startfile_prefixes, text, R_OK, true)) {
      found = static_cast<const char *>(obstack_copy0(&driver_obstack, path, strlen(path)));
      free(path);
    }
    if (this_argument.linker_script) {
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
  if (this_argument.derived_name && names_input_file(text))
    fatal_error(UNKNOWN_LOCATION, "input file %qs is the same as output file", input_filename);
  push_argument(text, this_argument.delete_flag, this_argument.output_file);
  if (this_argument.output_file) set_output_file(text);
}

void reset_spec_interpreter() {
  reset_temp_names();
  reset_response_files();
  reset_spec_calls();
  release_braces_storage();
  release_validation_scratch();
  release_parsed_specs();
  nesting_depth = 0;
  reset_spec_command_state();
  vec_release(command_args);
  vec_release(response_args);
}
