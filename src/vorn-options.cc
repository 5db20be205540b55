// The driver's option handler and its two callbacks.
//
// Every option of the command line (and of a self spec) goes through the
// option machinery with the driver's handler record.  Decoding with the
// driver's class leaves most options marked as belonging to another
// language; the wrong-language callback keeps them as switches for the
// specs, and the unknown-option callback keeps unknown ones too, so that a
// spec may still accept them (the rest are reported after spec set-up).
// The driver's own options reach driver_handle_option: most are kept as
// switches (validated when the driver itself accepts them); some change
// driver state, answer at once and exit, or feed the option vectors of the
// preprocessor, assembler and linker.  Texts made for the tables live, like
// the decoded options, in the option obstack for the whole run.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diagnostic-format-json.h"
#include "diagnostic.h"
#include "hooks.h"
#include "options.h"
#include "opts.h"
#include "spellcheck.h"
#include "support/alloc.h"
#include "vorn-config.h"
#include "vorn.h"

// The 3 is the number of handler rows in the braces below and has to change together with them.
const option_handlers driver_option_handlers = {
    keep_unknown_option,
    keep_foreign_option,
    nullptr,
    3,
    {{driver_handle_option, OPTION_CLASS_DRIVER},
     {common_handle_option, OPTION_CLASS_COMMON},
     {target_handle_option, OPTION_CLASS_TARGET}},
};

namespace {

// The option's canonical words as a switch.
void record_canonical(const decoded_option *decoded, bool validated, bool known) {
  // The first canonical word is the option itself and the others are its arguments, hence the
  // minus one: the two words "-o" and "out" give one argument. record_switch keeps pointers to
  // these words and copies none of them, so they must outlive the switch table.
  record_switch(decoded->canonical[0], static_cast<int>(decoded->canonical_count - 1),
                decoded->canonical + 1, validated, known);
}

// --help, --target-help and --version are passed on to the programs run.
void pass_request_on(const char *text) {
  // The preprocessor gets the request only in cpp_driver_mode, while the assembler and the linker
  // get it in either mode. Each collector makes its own copy of the text.
  size_t length = strlen(text);
  if (cpp_driver_mode) collect_preprocessor_option(text, length);
  collect_assembler_option(text, length);
  collect_linker_option(text, length);
}

// Calls TAKE with each comma-separated piece of TEXT, empty ones included.
template <typename Take>
void for_each_piece(const char *text, Take take) {
  // "a,,b" gives pieces of length 1, 0 and 1, and an empty text gives one empty piece. The third
  // argument of TAKE is true for the last piece, the only one that ends at a null character; the
  // others must be read by their length.
  for (const char *start = text;;) {
    const char *comma = strchr(start, ',');
    size_t length = comma ? static_cast<size_t>(comma - start) : strlen(start);
    take(start, length, comma == nullptr);
    if (!comma) return;
    start = comma + 1;
  }
}

// SLOT owns a heap string or is null. VALUE is read after the old string is freed, so it must not
// point into that string.
void replace_copy(char *&slot, const char *value) {
  free(slot);
  slot = checked_strdup(value);
}

// The modes are 1 for "cwd" and 3 for "obj" or "object"; plain -save-temps uses 2, and only when
// no mode is set yet. This form therefore replaces an earlier mode, and a plain -save-temps after
// it changes nothing.
void set_save_temps(const decoded_option *decoded) {
  const char *how = decoded->argument;
  if (strcmp(how, "cwd") == 0)
    save_temps_mode = 1;
  else if (strcmp(how, "obj") == 0 || strcmp(how, "object") == 0)
    save_temps_mode = 3;
  else
    fatal_error(UNKNOWN_LOCATION, "%qs is an unknown %<-save-temps%> option", decoded->original_text);
  // -dumpdir clears this flag, so whichever of the two options comes later decides it.
  save_temps_sets_dump_dir = 1;
}

// SOURCE_DATE_EPOCH for the children, unless the caller set it.
void set_source_date_epoch() {
  // A failed clock read, which time reports as -1, and a negative time both become 0, so the
  // unsigned conversion never turns them into a huge number.
  time_t now = time(nullptr);
  unsigned long long seconds = now == static_cast<time_t>(-1) || now < 0
                                   ? 0ULL
                                   : static_cast<unsigned long long>(now);
  // A 64-bit value has at most 20 digits, so 24 bytes hold it with its terminating null.
  char text[24];
  snprintf(text, sizeof text, "%llu", seconds);
  // The final 0 tells setenv to leave an existing value alone, which also keeps the first time
  // when the option is given twice.
  setenv("SOURCE_DATE_EPOCH", text, 0);
}

// -fcompare-debug, -fno-compare-debug and -fcompare-debug=OPTS.
void set_compare_debug(const decoded_option *decoded) {
  // The three spellings are reduced to the form with "=". -fcompare-debug becomes
  // "-fcompare-debug=-gtoggle" with mode 1; -fno-compare-debug becomes "-fcompare-debug=" with
  // mode -1 and a null switch, just as an explicit empty argument does.
  const char *text;
  const char *argument;
  if (decoded->identifier == OPT_fcompare_debug_eq) {
    text = decoded->canonical[0];
    argument = decoded->argument;
  } else if (decoded->value) {
    text = "-fcompare-debug=-gtoggle";
    argument = "-gtoggle";
  } else {
    text = "-fcompare-debug=";
    argument = "";
  }
  compare_debug_mode = argument[0] ? 1 : -1;
  compare_debug_switch = argument[0] ? argument : nullptr;
  record_switch(text, 0, nullptr, false, true);
  set_source_date_epoch();
}

// -foffload=: recorded for the specs only when it carries options.
void handle_offload(const decoded_option *decoded) {
  // "a,b" only names targets and records no switch; "-O2" only carries options and leaves the
  // target list alone; "a=-O2" does both and is recorded as "-foffload-options=a=-O2".
  const char *argument = decoded->argument;
  set_offload_targets(argument);
  if (argument[0] == '-' || strchr(argument, '=')) {
    const char *text = join_option_strings("-foffload-options=", argument, nullptr);
    record_switch(text, 0, nullptr, false, true);
  }
}

// Items are compared whole, by length and then by bytes, so "ab" is found in "abc:ab" but not in
// "abc".
bool name_in_list(const char *list, const char *name, size_t length) {
  for (const char *p = list;;) {
    const char *end = strchr(p, ':');
    size_t item = end ? static_cast<size_t>(end - p) : strlen(p);
    if (item == length && memcmp(p, name, length) == 0) return true;
    if (!end) return false;
    p = end + 1;
  }
}

// A name already listed keeps its first position. The new list is joined before the old one is
// freed, because the join reads the old one.
void append_offload_target(const char *name, size_t length) {
  if (offload_target_list && name_in_list(offload_target_list, name, length)) return;
  char *piece = checked_strndup(name, length);
  char *joined = offload_target_list ? concat_strings(offload_target_list, ":", piece, nullptr)
                                     : checked_strdup(piece);
  free(piece);
  free(offload_target_list);
  offload_target_list = joined;
}

// The noreturn mark is what lets the cases that call this end without a break.
[[noreturn]] void print_and_exit(const char *text) {
  printf("%s\n", text);
  exit(0);
}

}  // namespace

// A slash is added only when DIR is an existing directory: "/opt/bin" becomes "/opt/bin/", while
// "/opt/x-", if no such directory exists, stays a plain name prefix. The length test comes first
// so that an empty DIR is never indexed.
void add_dash_b_prefix(const char *dir) {
  size_t length = strlen(dir);
  char *prefix = length > 0 && dir[length - 1] != '/' && directory_exists(dir, false)
                     ? concat_strings(dir, "/", nullptr)
                     : checked_strdup(dir);
  add_search_prefix(&exec_prefixes, prefix, nullptr, 0, 0, 0);
  add_search_prefix(&startfile_prefixes, prefix, nullptr, 0, 0, 0);
  add_search_prefix(&include_prefixes, prefix, nullptr, 0, 0, 0);
  free(prefix);
}

bool keep_unknown_option(const decoded_option *decoded) {
  const char *text = decoded->canonical[0];
  // This test has to precede the one for unknown options: an unknown "-Wno-foo" is stored as known
  // here and would otherwise be stored as unknown. A negative form that the option rejects falls
  // through.
  if (strncmp(text, "-Wno-", 5) == 0 && !(decoded->errors & OPTION_ERROR_NEGATIVE_REJECTED)) {
    record_canonical(decoded, false, true);
    return false;
  }
  if (decoded->identifier == option_unknown) {
    record_canonical(decoded, false, false);
    return false;
  }
  // True means that the option was not kept; both branches that record it return false.
  return true;
}

void keep_foreign_option(const decoded_option *decoded, unsigned) {
  // A rejected option is reported and leaves no switch behind. Others are stored as known but not
  // validated.
  if (option_table[decoded->identifier].attributes & OPTION_ATTR_DRIVER_REJECT) {
    error_at(UNKNOWN_LOCATION, "unrecognized command-line option %qs", decoded->original_text);
    return;
  }
  record_canonical(decoded, false, true);
}

void handle_driver_option(const decoded_option *option) {
  read_cmdline_option(&global_opts, &global_opts_set, option, UNKNOWN_LOCATION, OPTION_CLASS_DRIVER,
                      &driver_option_handlers, global_diagnostic_engine);
}

// Each case works on driver state and on two flags. record stays true when the canonical words
// belong in the switch table, and is cleared when the case consumes the option or has recorded its
// own wording; the recording itself happens once, after the switch.
bool driver_handle_option(options_struct *options, options_struct *options_set,
                          const decoded_option *decoded, unsigned, diagnostic_kind,
                          location_t location, const option_handlers *,
                          diagnostic_engine *engine, target_override_fn) {
  VORN_ASSERT(options == &global_opts && options_set == &global_opts_set, "the driver has one options record");
  VORN_ASSERT(location == UNKNOWN_LOCATION && engine == global_diagnostic_engine,
              "the driver reports through the one engine, without a line table");
  const char *argument = decoded->argument;
  int value = static_cast<int>(decoded->value);
  // Whether the option is kept as a switch, and validated.
  bool record = true;
  bool validated = false;

  switch (decoded->identifier) {
    case OPT____:
      ++verbose_only_count;
      options->verbose_flag = 1;
      record = false;
      break;
    case OPT__completion_eq:
      completion_text = argument;
      validated = true;
      break;
    case OPT__help:
      help_requested = 1;
      pass_request_on("--help");
      break;
    // Levels 1 and 2 overwrite each other, so the later option wins. At 2 the link step is
    // skipped; at 1 it prints a linker heading before the link command runs.
    case OPT__help_eq:
      subprocess_help_level = 2;
      break;
    case OPT__target_help:
      subprocess_help_level = 1;
      pass_request_on("--target-help");
      break;
    case OPT__version:
      version_requested = 1;
      pass_request_on("--version");
      break;
    case OPT__sysroot_eq:
      target_system_root = argument;
      sysroot_replaced = 1;
      validated = true;
      break;
    case OPT__no_sysroot_suffix:
      record = false;
      break;
    case OPT_B:
      add_dash_b_prefix(argument);
      validated = true;
      break;
    case OPT_E:
      preprocess_only = 1;
      break;
    case OPT_F:
    case OPT_L:
      // The directory is joined to the letter, so the switch table holds one word such as "-Ldir"
      // with no separate argument.
      record_switch(join_option_strings(decoded->identifier == OPT_F ? "-F" : "-L", argument, nullptr),
                    0, nullptr, false, true);
      record = false;
      break;
    case OPT_Wa_comma:
      for_each_piece(argument, [](const char *p, size_t n, bool) { collect_assembler_option(p, n); });
      record = false;
      break;
    case OPT_Wp_comma:
      for_each_piece(argument, [](const char *p, size_t n, bool) { collect_preprocessor_option(p, n); });
      record = false;
      break;
    case OPT_Wl_comma:
      // The pieces become input rows, not linker options, which keeps their place among the input
      // files. A row stores the pointer it is given, so in "-z,now" the "-z" needs a terminated
      // copy while "now" already ends with the argument.
      for_each_piece(argument, [](const char *p, size_t n, bool last) {
        add_input_file(last ? p : static_cast<char *>(obstack_copy0(&option_string_obstack, p, n)), "*");
      });
      record = false;
      break;
    case OPT_Xassembler:
      collect_assembler_option(argument, strlen(argument));
      record = false;
      break;
    case OPT_Xpreprocessor:
      collect_preprocessor_option(argument, strlen(argument));
      record = false;
      break;
    case OPT_Xlinker:
      add_input_file(argument, "*");
      record = false;
      break;
    case OPT_l:
      add_input_file(join_option_strings("-l", argument, nullptr), "*");
      record = false;
      break;
    case OPT_o:
      output_given = 1;
      output_file_name = argument;
      // Passing the address of a local is fine: record_switch copies the pointer out of the array.
      record_switch("-o", 1, &argument, false, true);
      record = false;
      break;
    case OPT_x:
      current_language = strcmp(argument, "none") == 0 ? nullptr : argument;
      // As long as input_count still equals this value, no input has followed the -x.
      last_language_input_count = input_count;
      record = false;
      break;
    case OPT_dumpbase:
      replace_copy(dump_base, argument);
      break;
    case OPT_dumpbase_ext:
      replace_copy(dump_base_ext, argument);
      break;
    case OPT_dumpdir:
      // The link step frees dump_dir and may write into it, so it has to be a heap copy and not
      // the argument itself.
      replace_copy(dump_dir, argument);
      save_temps_sets_dump_dir = 0;
      break;
    case OPT_save_temps:
      if (!save_temps_mode) save_temps_mode = 2;
      validated = true;
      break;
    case OPT_save_temps_eq:
      set_save_temps(decoded);
      break;
    case OPT_specs_eq:
      vec_push(user_spec_files, argument);
      validated = true;
      break;
    case OPT_time_eq:
      open_times_report(argument);
      record = false;
      break;
    case OPT_fuse_ld_eq_objlib:
      linker_suffix = ".objlib";
      break;
    case OPT_fuse_ld_eq_ironld:
      linker_suffix = ".ironld";
      break;
    case OPT_fuse_ld_eq_mold:
      linker_suffix = ".mold";
      break;
    case OPT_fwpa:
      options->flag_wpa = "";
      break;
    case OPT_print_libvorn_file_name:
      options->opt_print_file_name = "libvorn.a";
      record = false;
      break;
    case OPT_fcompare_debug:
    case OPT_fcompare_debug_eq:
      set_compare_debug(decoded);
      // set_compare_debug has already recorded the switch in its "=" form; recording it again
      // would enter it twice.
      record = false;
      break;
    case OPT_fcompare_debug_second:
      compare_debug_pass_two = 1;
      break;
    case OPT_fdiagnostics_color_eq:
      diagnostic_color_setup(engine, value);
      break;
    case OPT_fdiagnostics_urls_eq:
      diagnostic_urls_setup(engine, value);
      break;
    case OPT_fdiagnostics_format_eq:
      diagnostic_output_format_init(engine, value);
      break;
    case OPT_foffload_options_eq:
      validate_offload_options_arg(argument);
      break;
    case OPT_foffload_eq:
      handle_offload(decoded);
      record = false;
      break;
    case OPT_pipe:
    case OPT_shared_libvorn:
    case OPT_static_libvorn:
    case OPT_static_libfortix:
    case OPT_static_libphobos:
    case OPT_static_libcorelibxx:
      validated = true;
      break;
    case OPT_no_canonical_prefixes:
    case OPT_pass_exit_codes:
    case OPT_time:
    case OPT_wrapper:
    case OPT_print_file_name_eq:
    case OPT_print_prog_name_eq:
    case OPT_print_multi_directory:
    case OPT_print_multi_lib:
    case OPT_print_multi_os_directory:
    case OPT_print_multiarch:
    case OPT_print_search_dirs:
    case OPT_print_sysroot:
    case OPT_print_sysroot_headers_suffix:
      // These options get no other action here; the case exists to keep them out of the switch
      // table.
      record = false;
      break;
    case OPT_dumpversion:
    case OPT_dumpfullversion:
      print_and_exit(VORN_VERSION);
    case OPT_dumpmachine:
      print_and_exit(VORN_TARGET_ALIAS);
    case OPT_dumpspecs:
      print_specs(stdout);
      exit(0);
    default:
      break;
  }

  if (record) record_canonical(decoded, validated, true);
  return true;
}

// Names stand before the first "=". "default" resets the list to null and reading goes on, so with
// a and b configured, "a,default,b" ends as "b". "disable" or an unknown name leaves an empty
// string and ends the reading.
void set_offload_targets(const char *argument) {
  if (argument[0] == '-') return;
  const char *equals = strchr(argument, '=');
  const char *end = equals ? equals : argument + strlen(argument);
  for (const char *name = argument;;) {
    // The search stops at END, so commas in the options after "=" do not split names.
    const char *comma = static_cast<const char *>(memchr(name, ',', static_cast<size_t>(end - name)));
    const char *name_end = comma ? comma : end;
    size_t length = static_cast<size_t>(name_end - name);
    if (length == 7 && memcmp(name, "default", 7) == 0) {
      free(offload_target_list);
      offload_target_list = nullptr;
    } else if ((length == 7 && memcmp(name, "disable", 7) == 0) ||
               !offload_target_known(name, length)) {
      free(offload_target_list);
      offload_target_list = checked_strdup("");
      return;
    } else {
      append_offload_target(name, length);
    }
    if (!comma) return;
    name = comma + 1;
  }
}

void validate_offload_options_arg(const char *argument) {
  if (argument[0] == '-') return;
  const char *equals = strchr(argument, '=');
  if (!equals) {
    error_at(UNKNOWN_LOCATION, "%<=%>options missing after %<-foffload-options=%>target");
    return;
  }
  for (const char *name = argument;;) {
    const char *comma = static_cast<const char *>(memchr(name, ',', static_cast<size_t>(equals - name)));
    const char *name_end = comma ? comma : equals;
    // The result is dropped because the call itself reports an unknown name; the loop goes on, so
    // each bad name gets its own error.
    offload_target_known(name, static_cast<size_t>(name_end - name));
    if (!comma) return;
    name = comma + 1;
  }
}

// This is more than a query: an unknown name also produces an error and a note with the valid
// arguments.
bool offload_target_known(const char *name, size_t length) {
  // The configured list; its (possibly empty) items are the known names.
  const char *configured = VORN_OFFLOAD_TARGETS;
  vec<const char *> *candidates = nullptr;
  bool known = false;
  for_each_piece(configured, [&](const char *item, size_t n, bool) {
    if (n == length && memcmp(item, name, n) == 0) known = true;
    if (n > 0) vec_push(candidates, static_cast<const char *>(checked_strndup(item, n)));
  });
  if (!known) {
    // NAME may be a slice of a longer list, so the message needs a terminated copy.
    char *text = checked_strndup(name, length);
    error_at(UNKNOWN_LOCATION, "VORN is not configured to support %qs as %<-foffload=%> argument", text);
    // The two extra words are copied to the heap because the loop at the end frees every candidate
    // alike.
    vec_push(candidates, static_cast<const char *>(checked_strdup("default")));
    vec_push(candidates, static_cast<const char *>(checked_strdup("disable")));
    char *joined = nullptr;
    const char *hint = join_candidates_and_hint(text, &joined, candidates);
    if (hint)
      inform(UNKNOWN_LOCATION, "valid %<-foffload=%> arguments are: %s; did you mean %qs?", joined, hint);
    else
      inform(UNKNOWN_LOCATION, "valid %<-foffload=%> arguments are: %s", joined);
    // These are freed only after the note is printed, since it uses the joined text and the hint.
    free(joined);
    free(text);
  }
  for (uint32_t i = 0; i < vec_length(candidates); ++i) free(const_cast<char *>((*candidates)[i]));
  vec_release(candidates);
  return known;
}
