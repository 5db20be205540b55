// The spec functions callable as '%:NAME(ARGS)'.
//
// The call mechanism is in vorn-spec-call.cc (run_spec_call): the
// arguments are interpreted into a vector of words, the function returns a
// spec text (interpreted in place of the call) or null.  The functions
// here take that vector; texts they return are built in an obstack that
// lives for the run, or are one of their arguments (which stay in the
// interpreter's obstack), or constants.
//
// Version comparison checks both texts against the pattern of a version
// number with the suite's regular expressions, compiled once, and then
// orders them as strverscmp does.  The -fcompare-debug functions record
// the dump file of each compilation and pass a random seed to the first
// one, so that the second compilation sees the same one.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "common/config/arm/arm-common.h"
#include "diagnostic.h"
#include "options.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "support/filenames.h"
#include "support/regex.h"
#include "vorn-config.h"
#include "vorn.h"

char *compare_debug_dump_names[2];

namespace {

// Where the functions build their results: interpreted once, kept for the
// run.
obstack results;

obstack *result_obstack() {
  if (!results.chunk) obstack_begin(&results, 0);
  return &results;
}

void grow_text(const char *text) { obstack_grow(result_obstack(), text, strlen(text)); }

char *finish_result() {
  obstack_1grow(result_obstack(), '\0');
  return static_cast<char *>(obstack_finish(&results));
}

// OPTION and VALUE, quoted so that it stays one word.
void grow_quoted_option(const char *option, const char *value) {
  grow_text(option);
  char *quoted = quote_for_spec(checked_strdup(value));
  grow_text(quoted);
  free(quoted);
}

// TEXT (from checked allocation) as a result.
char *keep_result(char *text) {
  grow_text(text);
  free(text);
  return finish_result();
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
    grow_text(argv[0]);
    return finish_result();
  }
  obstack *ob = result_obstack();
  for (const char *p = value; *p; ++p) {
    obstack_1grow(ob, '\\');
    obstack_1grow(ob, *p);
  }
  grow_text(argv[1]);
  return finish_result();
}

bool absolute_and_readable(const char *name) { return name[0] == '/' && access(name, R_OK) == 0; }

// if-exists(FILE): FILE when it is an absolute readable file.
const char *file_exists_spec_function(int argc, const char **argv) {
  if (argc != 1) return nullptr;
  return absolute_and_readable(argv[0]) ? argv[0] : nullptr;
}

// if-exists-else(FILE ALT)
const char *file_exists_else_spec_function(int argc, const char **argv) {
  if (argc != 2) return nullptr;
  return absolute_and_readable(argv[0]) ? argv[0] : argv[1];
}

// if-exists-then-else(FILE THEN [ELSE])
const char *file_exists_then_else_spec_function(int argc, const char **argv) {
  if (argc != 2 && argc != 3) return nullptr;
  if (absolute_and_readable(argv[0])) return argv[1];
  return argc == 3 ? argv[2] : nullptr;
}

// Sanitizer bits of the options.
enum : uint32_t {
  SANITIZE_USER_ADDRESS_BIT = 0x2,
  SANITIZE_KERNEL_ADDRESS_BIT = 0x4,
  SANITIZE_THREAD_BIT = 0x8,
  SANITIZE_LEAK_BIT = 0x10,
  SANITIZE_UNDEFINED_BITS = 0x3ffffe0,
  SANITIZE_HWADDRESS_BIT = 0x20000000,
  SANITIZE_KERNEL_HWADDRESS_BIT = 0x40000000,
  // Leak checking is part of the address and thread sanitizers.
  SANITIZE_LEAK_ALONE_MASK = 0x19,
};

bool sanitizer_enabled(const char *kind) {
  uint32_t flags = global_opts.sanitize_flags;
  if (strcmp(kind, "address") == 0) return flags & SANITIZE_USER_ADDRESS_BIT;
  if (strcmp(kind, "hwaddress") == 0) return flags & SANITIZE_HWADDRESS_BIT;
  if (strcmp(kind, "kernel-address") == 0) return flags & SANITIZE_KERNEL_ADDRESS_BIT;
  if (strcmp(kind, "kernel-hwaddress") == 0) return flags & SANITIZE_KERNEL_HWADDRESS_BIT;
  if (strcmp(kind, "thread") == 0) return flags & SANITIZE_THREAD_BIT;
  if (strcmp(kind, "undefined") == 0)
    return (flags & SANITIZE_UNDEFINED_BITS) && !global_opts.flag_sanitize_undefined_trap_on_error;
  if (strcmp(kind, "leak") == 0) return (flags & SANITIZE_LEAK_ALONE_MASK) == SANITIZE_LEAK_BIT;
  return false;
}

// sanitize(KIND): the empty text when the sanitizer KIND is enabled.
const char *sanitizer_enabled_spec_function(int argc, const char **argv) {
  if (argc != 1) return nullptr;
  return sanitizer_enabled(argv[0]) ? "" : nullptr;
}

// replace-outfile(OLD NEW): every output file OLD becomes NEW.
const char *replace_outfile_spec_function(int argc, const char **argv) {
  VORN_ASSERT(argc == 2, "specs call replace-outfile with the old name and the new");
  for (int i = 0; output_files && i < input_count; ++i)
    if (output_files[i] && filename_compare(output_files[i], argv[0]) == 0)
      output_files[i] = static_cast<const char *>(obstack_copy0(result_obstack(), argv[1], strlen(argv[1])));
  return nullptr;
}

// remove-outfile(NAME): every output file NAME goes.
const char *remove_outfile_spec_function(int argc, const char **argv) {
  VORN_ASSERT(argc == 1, "specs call remove-outfile with the one name to remove");
  for (int i = 0; output_files && i < input_count; ++i)
    if (output_files[i] && filename_compare(output_files[i], argv[0]) == 0) output_files[i] = nullptr;
  return nullptr;
}

// ---- Version comparison ----

regex_pattern version_pattern;
bool version_pattern_ready;

void check_version(const char *text) {
  if (!version_pattern_ready) {
    if (regex_posix_compile(&version_pattern, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                            REGEX_POSIX_EXTENDED | REGEX_POSIX_NOSUB) != 0)
      VORN_UNREACHABLE("the pattern is fixed and valid: compiling it fails only without memory");
    version_pattern_ready = true;
  }
  int status = regex_posix_execute(&version_pattern, text, 0, nullptr, 0);
  if (status == REGEX_NO_MATCH) fatal_error(UNKNOWN_LOCATION, "invalid version number %qs", text);
  VORN_ASSERT(status == 0, "without registers the matcher answers only match or no match");
}

// The value of the last live switch that begins with PREFIX, or null.
const char *switch_value(const char *prefix) {
  size_t length = strlen(prefix);
  const char *value = nullptr;
  for (int i = 0; i < switch_count; ++i)
    if (strncmp(switch_table[i].text, prefix, length) == 0 &&
        switch_is_live(i, static_cast<int>(length)))
      value = switch_table[i].text + length;
  return value;
}

// version-compare(OP V1 [V2] SWITCH RESULT): RESULT when the version given
// by the switch SWITCH stands to V1 (and V2) as OP says:
//   ">="  value >= V1           "<"   value < V1 or no value
//   "!<"  value >= V1 or none   "!>"  value < V1 or no value
//   "><"  V1 <= value < V2      "<>"  value < V1 or value >= V2 or none
const char *version_compare_spec_function(int argc, const char **argv) {
  if (argc < 3) fatal_error(UNKNOWN_LOCATION, "too few arguments to %%:version-compare");
  const char *op = argv[0];
  VORN_ASSERT(op[0], "specs write the operator as a constant word, which is never empty");
  int versions = (op[1] == '<' || op[1] == '>') && op[0] != '!' ? 2 : 1;
  if (argc != versions + 3) fatal_error(UNKNOWN_LOCATION, "too many arguments to %%:version-compare");

  const char *value = switch_value(argv[versions + 1]);
  int c1 = -1, c2 = -1;
  if (value) {
    c1 = compare_version_strings(value, argv[1]);
    if (versions == 2) c2 = compare_version_strings(value, argv[2]);
  }
  bool holds;
  if (op[0] == '>' && op[1] == '=')
    holds = value && c1 >= 0;
  else if (op[0] == '<' && op[1] == '\0')
    holds = !value || c1 < 0;
  else if (op[0] == '!' && op[1] == '<')
    holds = !value || c1 >= 0;
  else if (op[0] == '!' && op[1] == '>')
    holds = !value || c1 < 0;
  else if (op[0] == '>' && op[1] == '<')
    holds = value && c1 >= 0 && c2 < 0;
  else if (op[0] == '<' && op[1] == '>')
    holds = !value || c1 < 0 || c2 >= 0;
  else
    fatal_error(UNKNOWN_LOCATION, "unknown operator %qs in %%:version-compare", op);
  return holds ? argv[versions + 2] : nullptr;
}

// ---- Files ----

// include(FILE): reads FILE, found as a start file, as a spec file.
const char *include_spec_function(int argc, const char **argv) {
  VORN_ASSERT(argc == 1, "specs call include with the one file to read");
  bool found;
  const char *path = find_spec_file(argv[0], &found);
  read_spec_file(path, false, false);
  if (path != argv[0]) free(const_cast<char *>(path));
  return nullptr;
}

// The path of NAME along the start-file list, kept as a result, or null.
const char *find_start_file(const char *name) {
  char *path = find_file_in_list(&startfile_prefixes, name, R_OK, true);
  return path ? keep_result(path) : nullptr;
}

// find-file(FILE): the path of FILE, found as a start file, or FILE.
const char *find_file_spec_function(int argc, const char **argv) {
  VORN_ASSERT(argc == 1, "specs call find-file with the one file to find");
  if (absolute_and_readable(argv[0]))
    return static_cast<const char *>(obstack_copy0(result_obstack(), argv[0], strlen(argv[0])));
  const char *path = find_start_file(argv[0]);
  return path ? path : argv[0];
}

// find-plugindir(): the option naming the compiler's plug-in directory.
const char *find_plugindir_spec_function(int argc, const char **) {
  VORN_ASSERT(argc == 0, "specs call find-plugindir without arguments");
  const char *path = find_start_file("plugin");
  grow_text("-iplugindir=");
  grow_text(path ? path : "plugin");
  return finish_result();
}

// The system-root form of the absolute PATH: the target system root (less
// one final '/') and the headers suffix before it.
char *system_root_path(const char *path) {
  size_t root_length = strlen(target_system_root);
  if (root_length > 0 && target_system_root[root_length - 1] == '/') --root_length;
  char *root = checked_strndup(target_system_root, root_length);
  char *full = concat_strings(root, target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "", path,
                              nullptr);
  free(root);
  return full;
}

// fortran-preinclude-file(OPTION FILE DIR): OPTION and the path of FILE,
// found as absolute, along the include list or in DIR and the Fortran
// include directories of the installation and of the target system.
const char *fortran_preinclude_spec_function(int argc, const char **argv) {
  if (argc != 3) return nullptr;
  search_path_list preinclude = {nullptr, 0, "preinclude"};
  add_search_prefix(&preinclude, argv[2], nullptr, 0, 0, 0);
  add_search_prefix(&preinclude,
                    VORN_STANDARD_EXEC_PREFIX VORN_MACHINE_SUFFIX VORN_TOOLDIR_BASE_PREFIX
                        VORN_TARGET_ALIAS "/include/finclude/",
                    nullptr, 0, 0, 0);
  const char *system_dir = "/usr/include/finclude/";
  char *rooted = target_system_root ? system_root_path(system_dir) : nullptr;
  add_search_prefix(&preinclude, rooted ? rooted : system_dir, "VORN", 0, 0, 0);
  free(rooted);

  char *path = absolute_and_readable(argv[1]) ? checked_strdup(argv[1]) : nullptr;
  if (!path) path = find_file_in_list(&include_prefixes, argv[1], R_OK, false);
  if (!path) path = find_file_in_list(&preinclude, argv[1], R_OK, false);
  free_search_path_list(&preinclude);
  if (!path) return nullptr;
  grow_text(argv[0]);
  return keep_result(path);
}

// print-asm-header(): the heading of the assembler's --target-help.
const char *asm_options_heading_spec_function(int, const char **) {
  puts("Assembler options\n=================\n");
  puts("Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n");
  fflush(stdout);
  return nullptr;
}

// ---- Compare-debug ----

// The random seed of the first compilation ("%#lx"), or empty.
char random_seed[32];

unsigned long read_random_seed() {
  unsigned long seed = 0;
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd >= 0) {
    ssize_t got = read(fd, &seed, sizeof seed);
    close(fd);
    if (got > 0) return seed;
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  unsigned long millis = static_cast<unsigned long>(now.tv_sec) * 1000 +
                         static_cast<unsigned long>(now.tv_usec) / 1000;
  return millis ^ static_cast<unsigned long>(getpid());
}

// The word SPEC produces, interpreted into the call's own vector, or null.
const char *word_of_spec(const char *spec) {
  uint32_t before = vec_length(command_args);
  if (do_spec_1(spec, nullptr) < 0) return nullptr;
  finish_current_argument();
  return vec_length(command_args) > before ? vec_last(command_args) : nullptr;
}

// compare-debug-dump-opt(): the option that makes the compiler write its
// final-insns dump, named after the output (or a temporary) and recorded
// for the comparison, preceded in the first compilation by a random seed.
const char *compare_debug_dump_opt_spec_function(int argc, const char **) {
  if (argc != 0) fatal_error(UNKNOWN_LOCATION, "too many arguments to %%:compare-debug-dump-opt");
  const char *name = word_of_spec("%{fdump-final-insns=*:%*}");
  bool dump_option = true;
  if (name) {
    if (strcmp(name, ".") == 0) {
      name = word_of_spec("%B.gkd");
      VORN_ASSERT(name, "%B always names something");
    } else {
      dump_option = false;
      if (!compare_debug_mode) return nullptr;
    }
  } else {
    if (!compare_debug_mode) return nullptr;
    name = word_of_spec("%{!save-temps*:%g.gkd}%{save-temps*:%B.gkd}");
    VORN_ASSERT(name, "one of the two alternatives applies, and each names a file");
  }

  int pass = compare_debug_mode < 0 ? 1 : 0;
  free(compare_debug_dump_names[pass]);
  compare_debug_dump_names[pass] = checked_strdup(name);

  if (pass == 0) snprintf(random_seed, sizeof random_seed, "%#lx", read_random_seed());
  bool seeded = random_seed[0] != '\0';
  if (seeded) {
    grow_text("%{!frandom-seed=*:-frandom-seed=");
    grow_text(random_seed);
    grow_text("} ");
    if (pass == 1) random_seed[0] = '\0';
  }
  if (dump_option) grow_quoted_option("-fdump-final-insns=", name);
  if (!seeded && !dump_option) return nullptr;
  return finish_result();
}

// compare-debug-self-opt(): the options of the second compilation: no
// dependency or dump outputs, assembler output to nowhere, and the
// -fcompare-debug= argument (such as "-gtoggle") that makes it differ.
const char *compare_debug_second_pass_spec_function(int argc, const char **) {
  if (argc != 0) fatal_error(UNKNOWN_LOCATION, "too many arguments to %%:compare-debug-self-opt");
  if (compare_debug_mode >= 0) return nullptr;
  grow_text("%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* %<fdump-final-insns=* -w -S -o %j "
            "%{!fcompare-debug-second:-fcompare-debug-second} ");
  grow_text(compare_debug_switch ? compare_debug_switch : "");
  return finish_result();
}

// ---- Libraries, dump names, numbers ----

void grow_item(const char *option, const char *name) {
  grow_text(option);
  grow_text(name);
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

// dumps([EXT]): -dumpdir, -dumpbase and -dumpbase-ext for the compiler of
// the current input.  The base is the -dumpbase value, the output base or
// the input's name; the part from its cut point on (the extension it was
// given with) is replaced by the extension, unless it already is that one
// in the first compilation.  The second compilation adds ".gk" before it.
const char *dump_options_spec_function(int argc, const char **argv) {
  if (argc > 1) fatal_error(UNKNOWN_LOCATION, "too many arguments for %%:dumps");
  const char *ext = dump_base_ext;
  if (!ext && dump_base && dump_base[0]) ext = "";
  if (!ext && argc == 1) ext = argv[0];
  bool base_from_input = !(dump_base && dump_base[0]) && !(out_base && out_base_length > 0);
  // A spec evaluated before any input (a self spec of a user's spec file)
  // has no input to name the dumps after: the spec is at fault.
  if ((!ext || base_from_input) && !input_basename)
    fatal_error(UNKNOWN_LOCATION, "%%:dumps used without an input file");
  if (!ext) ext = input_basename + basename_length;

  const char *base;
  size_t base_length;
  long cut;  // -1: no cut point
  if (dump_base && dump_base[0]) {
    base = dump_base;
    base_length = strlen(dump_base);
    cut = out_base_length;
  } else if (out_base && out_base_length > 0) {
    base = out_base;
    base_length = static_cast<size_t>(out_base_length);
    cut = -1;
  } else {
    base = input_basename;
    base_length = static_cast<size_t>(suffixed_basename_length);
    cut = basename_length;
  }
  VORN_ASSERT(cut <= static_cast<long>(base_length), "the cut point lies within the base it cuts");

  char *dump_base_text;
  if (compare_debug_mode >= 0 && cut >= 0 && strlen(ext) == base_length - static_cast<size_t>(cut) &&
      memcmp(base + cut, ext, base_length - static_cast<size_t>(cut)) == 0) {
    dump_base_text = checked_strndup(base, base_length);
  } else {
    char *stem = checked_strndup(base, cut >= 0 ? static_cast<size_t>(cut) : base_length);
    dump_base_text = concat_strings(stem, compare_debug_mode < 0 ? ".gk" : "", ext, nullptr);
    free(stem);
  }

  if (dump_dir) grow_quoted_option(" -dumpdir ", dump_dir);
  grow_quoted_option(" -dumpbase ", dump_base_text);
  free(dump_base_text);
  if (ext[0]) grow_quoted_option(" -dumpbase-ext ", ext);
  return finish_result();
}

// number := '-'? integral-argument
// The digits are read as option decoding reads an integer argument
// (decimal, "0x" hexadecimal, "0" octal, a decimal too large saturating):
// an option's value reaches these functions as the user typed it, so any
// value decoding accepted is compared as decoding understood it.  A
// magnitude beyond a long counts as the nearest end of its range.
long number_argument(const char *text) {
  const bool negative = text[0] == '-';
  int error;
  uint64_t magnitude = parse_integral_argument(text + negative, &error, false);
  VORN_ASSERT(error == 0, "the specs give these functions numbers: constants of their own, "
                          "or option values that decoding read as integers");
  if (magnitude > static_cast<uint64_t>(LONG_MAX)) return negative ? LONG_MIN : LONG_MAX;
  const long value = static_cast<long>(magnitude);
  return negative ? -value : value;
}

// gt(... X Y): the empty text when X > Y.  One argument alone (an option
// that was not given) gives null.
const char *greater_than_spec_func(int argc, const char **argv) {
  if (argc == 1) return nullptr;
  VORN_ASSERT(argc >= 2, "the spec passes two numbers when the option was given");
  return number_argument(argv[argc - 2]) > number_argument(argv[argc - 1]) ? "" : nullptr;
}

// debug-level-gt(N): the empty text when the debug-information level is
// above N.
const char *debug_level_greater_than_spec_func(int argc, const char **argv) {
  if (argc != 1) fatal_error(UNKNOWN_LOCATION, "wrong number of arguments to %%:debug-level-gt");
  return global_opts.debug_info_level > number_argument(argv[0]) ? "" : nullptr;
}

// dwarf-version-gt(N): the empty text when the DWARF version is above N.
const char *dwarf_version_greater_than_spec_func(int argc, const char **argv) {
  if (argc != 1) fatal_error(UNKNOWN_LOCATION, "wrong number of arguments to %%:dwarf-version-gt");
  return global_opts.dwarf_version > number_argument(argv[0]) ? "" : nullptr;
}

}  // namespace

int compare_version_strings(const char *v1, const char *v2) {
  check_version(v1);
  check_version(v2);
  return strverscmp(v1, v2);
}

// The driver's functions, then the ARM target's.
const spec_function_entry spec_function_table[] = {
    {"getenv", env_value_spec_function},
    {"if-exists", file_exists_spec_function},
    {"if-exists-else", file_exists_else_spec_function},
    {"if-exists-then-else", file_exists_then_else_spec_function},
    {"sanitize", sanitizer_enabled_spec_function},
    {"replace-outfile", replace_outfile_spec_function},
    {"remove-outfile", remove_outfile_spec_function},
    {"version-compare", version_compare_spec_function},
    {"include", include_spec_function},
    {"find-file", find_file_spec_function},
    {"find-plugindir", find_plugindir_spec_function},
    {"print-asm-header", asm_options_heading_spec_function},
    {"compare-debug-dump-opt", compare_debug_dump_opt_spec_function},
    {"compare-debug-self-opt", compare_debug_second_pass_spec_function},
    {"pass-through-libs", plugin_pass_through_spec_function},
    {"dumps", dump_options_spec_function},
    {"gt", greater_than_spec_func},
    {"debug-level-gt", debug_level_greater_than_spec_func},
    {"dwarf-version-gt", dwarf_version_greater_than_spec_func},
    {"fortran-preinclude-file", fortran_preinclude_spec_function},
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
  for (char *&name : compare_debug_dump_names) {
    free(name);
    name = nullptr;
  }
  random_seed[0] = '\0';
  if (version_pattern_ready) regex_posix_free(&version_pattern);
  version_pattern = regex_pattern();
  version_pattern_ready = false;
}
