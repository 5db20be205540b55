// The common option handler.
//
// The option's value is already stored when the handler runs; the handler
// adds what a variable cannot express.  One switch over the option's
// identifier: engine settings are copied into the diagnostic engine, groups
// of flags are set through small helpers that respect what the user gave
// explicitly (a field the options-set twin marks is left alone), and
// options with an argument language of their own (sanitizer lists, debug
// formats) are parsed here.  Every user error is reported and the handler
// still accepts the option; only three options are refused.  Last come the
// option's generated implications.
#include "opts.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "diagnostic-color.h"
#include "diagnostic-format-json.h"
#include "int-prefix.h"
#include "opt-suggestions.h"
#include "options.h"
#include "pretty-print.h"

namespace {

// Compares the whole mask, not one bit: a mask that holds the driver class together with another
// class does not count as a driver run. Cases guarded by this test do nothing in the driver, which
// still sees the option accepted.
bool under_driver(unsigned class_mask) { return class_mask == OPTION_CLASS_DRIVER; }

// ---- Debug formats ----

// Whether FORMAT may join the formats already selected (CURRENT): DWARF
// and CTF go together, and BTF goes with DWARF.
bool format_joins(uint32_t format, uint32_t current) {
  // Both pairs contain DWARF, but no set holds CTF and BTF together: with DWARF and CTF selected,
  // asking for BTF leaves the CTF bit after masking with ~dwarf_btf, so the answer is false.
  // Asking again for a format already in a permitted set gives true, which makes a repeated option
  // harmless.
  const uint32_t dwarf_ctf = DEBUG_FORMAT_DWARF | DEBUG_FORMAT_CTF;
  const uint32_t dwarf_btf = DEBUG_FORMAT_DWARF | DEBUG_FORMAT_BTF;
  // An empty selection has nothing to join. Without this test the masks below would accept it,
  // since 0 has no foreign bits; with it, the caller takes the path that replaces the selection.
  if (current == 0) return false;
  if ((format == DEBUG_FORMAT_DWARF || format == DEBUG_FORMAT_CTF) && (current & ~dwarf_ctf) == 0) return true;
  // DWARF added to a selection that includes BTF needs its own test, because the line above
  // accepts only sets made of DWARF and CTF.
  if (format == DEBUG_FORMAT_DWARF && (current == DEBUG_FORMAT_BTF || current == dwarf_btf)) return true;
  return format == DEBUG_FORMAT_BTF && (current & ~dwarf_btf) == 0;
}

// Settles which formats are active for one debug option. DEBUG_FORMAT_NONE stands for an option
// that names no format; a named format either joins the current set or replaces it. The
// options_set twin, which may be null, records named formats and so decides whether a later
// replacement is reported as a conflict.
void select_debug_format(uint32_t format, options_struct *options, options_struct *options_set,
                         location_t location) {
  uint32_t &current = options->debug_formats;
  // With no options_set there is no record of an earlier choice, so given is 0 and a replacement
  // below passes without a message.
  uint32_t given = options_set ? options_set->debug_formats : 0;
  if (format == DEBUG_FORMAT_NONE) {
    if (current == 0) {
      // The default is deliberately left out of options_set. After "-g -gstabs" current is DWARF
      // but given is 0, so stabs replaces it silently; a following "-gvms" finds stabs in given
      // and reports the conflict.
      current = DEBUG_FORMAT_DWARF;
    } else if (current & (DEBUG_FORMAT_CTF | DEBUG_FORMAT_BTF)) {
      // CTF or BTF alone gets DWARF beside it when a format-less option follows. Any other
      // selection, such as stabs, is kept as it is.
      current |= DEBUG_FORMAT_DWARF;
      if (options_set) options_set->debug_formats |= DEBUG_FORMAT_DWARF;
    }
    return;
  }
  if (format_joins(format, current)) {
    current |= format;
    if (options_set) options_set->debug_formats |= format;
    return;
  }
  // The conflict is reported, but the assignment below still runs, so the last format named wins.
  // Naming the same format twice is no conflict even where format_joins says false, as it does for
  // stabs after stabs.
  if (given != 0 && current != 0 && current != format)
    error_at(location, "debug format %qs conflicts with prior selection",
             debug_format_by_position[debug_set_to_format(format)]);
  current = format;
  if (options_set) options_set->debug_formats = format;
}

// ---- Option groups ----

void set_strict_aliasing_warning(options_struct *options, int64_t value) {
  // Other values are treated as an internal error, because the line below folds every non-zero
  // value into the same level: 1 becomes 3, and 0 stays 0.
  if (value != 0 && value != 1)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "set_Wstrict_aliasing",
                        "-Wstrict-aliasing takes no level: it stores 1, or 0 in its negative form");
  options->warn_strict_aliasing = value ? 3 : 0;
}

// Shared by -funsafe-math-optimizations and set_fast_math. Trapping math and signed zeros move
// against value, the other two with it: value 1 gives 0, 0, 1, 1 in the order written. The guards
// are the language_set_ fields, not the options_set twin, so a flag marked there keeps its
// setting.
void set_unsafe_math(options_struct *options, int64_t value) {
  if (!options->language_set_trapping_math) options->flag_trapping_math = !value;
  if (!options->language_set_signed_zeros) options->flag_signed_zeros = !value;
  if (!options->language_set_associative_math) options->flag_associative_math = static_cast<int32_t>(value);
  if (!options->language_set_reciprocal_math) options->flag_reciprocal_math = static_cast<int32_t>(value);
}

// The form with a directory passes 1 and the plain form passes its own value, so the negative form
// writes 0 to the same four flags wherever the user gave nothing.
void handle_profile_generate(options_struct *options, options_struct *options_set, int64_t value) {
  int32_t v = static_cast<int32_t>(value);
  SET_UNLESS_GIVEN(options, options_set, flag_profile_arcs, v);
  SET_UNLESS_GIVEN(options, options_set, flag_profile_values, v);
  SET_UNLESS_GIVEN(options, options_set, flag_inline_functions, v);
  SET_UNLESS_GIVEN(options, options_set, flag_ipa_bit_cp, v);
}

void handle_profile_use(options_struct *options, options_struct *options_set, int64_t value) {
  // This has to run first: it may change flag_vpt, and the test at the end of this function reads
  // the result. In the other order speculative devirtualisation would be decided from the old
  // value.
  enable_profile_feedback(options, options_set, value);
  SET_UNLESS_GIVEN(options, options_set, flag_profile_reorder_functions, static_cast<int32_t>(value));
  // Value profiling already finds the targets speculative devirtualisation
  // would guess.
  if (options->flag_vpt && !(options_set && options_set->flag_devirtualize_speculatively))
    options->flag_devirtualize_speculatively = 0;
}

void handle_auto_profile(options_struct *options, options_struct *options_set, int64_t value) {
  // The same feedback flags as for -fprofile-use are set, but here profile correction follows
  // value and the devirtualisation flag is not touched.
  enable_profile_feedback(options, options_set, value);
  SET_UNLESS_GIVEN(options, options_set, flag_profile_correction, static_cast<int32_t>(value));
}

void handle_sanitize(options_struct *options, options_struct *options_set, const char *argument, int64_t value,
                     location_t location) {
  // The set gathered so far goes into the parser and its result replaces it, so the tests below
  // look at the resulting set and not just at the words of this option. A later -fsanitize= that
  // leaves the kernel bit in place applies the parameter settings again.
  uint32_t flags = parse_sanitizer_list(argument, location, OPT_fsanitize_eq, options->sanitize_flags, value, true);
  options->sanitize_flags = flags;
  if (flags & SANITIZE_KERNEL_ADDRESS) {
    // The kernel runtime has no call interface, no globals or stack
    // instrumentation.
    SET_UNLESS_GIVEN(options, options_set, param_asan_instrumentation_with_call_threshold, 0);
    SET_UNLESS_GIVEN(options, options_set, param_asan_globals, 0);
    SET_UNLESS_GIVEN(options, options_set, param_asan_stack, 0);
    SET_UNLESS_GIVEN(options, options_set, param_asan_instrument_allocas, 0);
    SET_UNLESS_GIVEN(options, options_set, param_asan_use_after_return, 0);
  }
  // Not an else branch: the two kernel sanitizers are tested independently and write separate
  // groups of parameters.
  if (flags & SANITIZE_KERNEL_HWADDRESS) {
    SET_UNLESS_GIVEN(options, options_set, param_hwasan_instrument_stack, 0);
    SET_UNLESS_GIVEN(options, options_set, param_hwasan_random_frame_tag, 0);
    SET_UNLESS_GIVEN(options, options_set, param_hwasan_instrument_allocas, 0);
  }
}

// "-fcallgraph-info=" words: "su" stack usage, "da" dynamic allocation.
bool handle_callgraph_info(options_struct *options, const char *argument) {
  // Words take effect as they are read: "su,da" ors in 0x2 and then 0x4, giving 0x6. An unknown
  // word returns false, and the caller passes that on as a refusal of the whole option; bits from
  // words before it stay set. An empty word has length 0 and is refused too, so "su," fails on its
  // second round.
  const char *word = argument;
  for (;;) {
    const char *comma = strchr(word, ',');
    size_t length = comma ? static_cast<size_t>(comma - word) : strlen(word);
    // The length is compared first because strncmp alone would accept any longer word that begins
    // with "su".
    if (length == 2 && strncmp(word, "su", 2) == 0) {
      options->callgraph_info_flags |= 0x2;
      options->stack_usage_info = 1;
    } else if (length == 2 && strncmp(word, "da", 2) == 0) {
      options->callgraph_info_flags |= 0x4;
    } else {
      return false;
    }
    if (!comma) return true;
    word = comma + 1;
  }
}

// "-flto=": a mode or a job count that atoi would read as non-zero; a
// count beyond int is refused rather than read as garbage.
void handle_lto_jobs(const char *argument, location_t location) {
  const char *p = argument;
  int jobs;
  // This is purely a check: no option field is written here. The order within the last pair
  // matters, since jobs has a value to compare only once read_int_prefix has succeeded. "-flto=0"
  // reads as 0 and therefore ends in the error.
  if (strcmp(argument, "none") == 0 || strcmp(argument, "jobserver") == 0 || strcmp(argument, "auto") == 0 ||
      (read_int_prefix(p, &jobs) && jobs != 0))
    return;
  error_at(location, "unrecognized argument to %<-flto=%> option: %qs", argument);
}

void handle_pack_struct(options_struct *options, int64_t value, location_t location) {
  // The range test also keeps out 0, which would pass the power-of-two test. For 8, 8 & 7 is 0 and
  // the value is stored; for 12, 12 & 11 is 8 and the error is given. The accepted values are 1,
  // 2, 4, 8 and 16, and a rejected one leaves the earlier setting alone.
  if (value >= 1 && value <= 16 && (value & (value - 1)) == 0)
    options->pack_struct_value = static_cast<int32_t>(value);
  else
    error_at(location, "structure alignment must be a small power of two, not %wu", static_cast<uint64_t>(value));
}

void handle_stack_check(options_struct *options, const char *argument, location_t location) {
  // "generic" and "specific" both store 1, so later code cannot tell them apart by this field. An
  // unknown word gets a warning, not an error, and leaves the mode unchanged.
  if (strcmp(argument, "no") == 0)
    options->stack_check_mode = 0;
  else if (strcmp(argument, "generic") == 0 || strcmp(argument, "specific") == 0)
    options->stack_check_mode = 1;
  else
    warning_at(location, 0, "unknown stack check parameter %qs", argument);
}

void handle_warn_attributes(options_struct *options, const char *argument, int64_t value, location_t location) {
  // A non-zero value is the positive form, which takes no list. It is reported and its argument is
  // dropped before anything is added.
  if (value) {
    error_at(location, "arguments ignored for %<-Wattributes=%>; use %<-Wno-attributes=%> instead");
    return;
  }
  size_t length = strlen(argument);
  // The length test comes first because an empty argument would make length - 1 wrap around. A
  // list with a trailing comma is dropped whole, not shortened.
  if (length > 0 && argument[length - 1] == ',') {
    error_at(location, "trailing %<,%> in arguments for %<-Wno-attributes=%>");
    return;
  }
  add_comma_list(&options->ignored_attribute_names, argument);
}

// "-gdwarf-V" (and "-gdwarf", whose V is the current version).
void handle_dwarf_version(options_struct *options, options_struct *options_set, int64_t value,
                          location_t location) {
  // An unsupported version is reported and the previous one kept. The call below runs in either
  // case, so "-gdwarf-7" still selects DWARF and raises the debug level to at least 2.
  if (value >= 2 && value <= 5)
    options->dwarf_version = static_cast<int32_t>(value);
  else
    error_at(location, "dwarf version %wu is not supported", static_cast<uint64_t>(value));
  set_debug_level(DEBUG_FORMAT_DWARF, 0, "", options, options_set, location);
}

// "--help": every language, then the other classes one by one.
void print_all_help(options_struct *options, unsigned class_mask, target_override_fn target_override) {
  // The target's override runs before the first print, so whatever it changes is already in place
  // when the help is written.
  if (target_override) target_override();
  // The condition is the whole "or": with extra warnings or verbose output nothing is excluded,
  // otherwise undocumented options are. The result goes into the exclusion mask of every print
  // below.
  unsigned undocumented = options->warn_extra || options->verbose_flag ? 0 : OPTION_CLASS_UNDOCUMENTED;
  for (unsigned i = 0; i < option_language_count; ++i) {
    // This relies on the languages having the lowest class bits, one bit each from bit 0 up. For i
    // = 1 the language is bit 2, and the exclusion mask holds all the other language bits.
    unsigned language = 1u << i;
    print_specific_help(language, (OPTION_CLASS_LANGUAGES & ~language) | undocumented, 0, options, class_mask);
  }
  print_specific_help(0, undocumented, OPTION_CLASS_LANGUAGES, options, class_mask);
  const unsigned classes[] = {OPTION_CLASS_PARAM, OPTION_CLASS_WARNING, OPTION_CLASS_OPTIMIZATION,
                              OPTION_CLASS_TARGET, OPTION_CLASS_COMMON};
  for (unsigned include : classes) print_specific_help(include, undocumented, 0, options, class_mask);
  options->exit_after_options = 1;
}

// The options that set the diagnostic engine; false for any other option.
// The words of the enumerated ones take their values from the engine's own
// enumerators (enums.def names them), so a value converts as it is.
bool handle_engine_option(size_t code, int64_t value, diagnostic_engine *engine) {
  // The value is narrowed once, here, and the cases cast from int to the field's own type.
  // Returning true tells common_handle_option that handle_common need not see the option.
  int v = static_cast<int>(value);
  switch (code) {
    case OPT_fdiagnostics_color_eq: diagnostic_color_setup(engine, v); return true;
    case OPT_fdiagnostics_urls_eq: diagnostic_urls_setup(engine, v); return true;
    case OPT_fdiagnostics_column_origin_eq: engine->column_origin = v; return true;
    case OPT_fdiagnostics_column_unit_eq:
      engine->column_unit = static_cast<diagnostic_column_unit>(v);
      return true;
    case OPT_fdiagnostics_escape_format_eq:
      engine->escape_format = static_cast<diagnostic_escape_format>(v);
      return true;
    case OPT_fdiagnostics_minimum_margin_width_eq: engine->min_margin_width = v; return true;
    case OPT_fdiagnostics_path_format_eq: engine->path_format = v; return true;
    case OPT_fdiagnostics_show_caret: engine->show_caret = v; return true;
    case OPT_fdiagnostics_show_cwe: engine->show_cwe = v; return true;
    case OPT_fdiagnostics_show_labels: engine->show_labels = v; return true;
    case OPT_fdiagnostics_show_line_numbers: engine->show_line_numbers = v; return true;
    case OPT_fdiagnostics_show_option: engine->show_option = v; return true;
    case OPT_fdiagnostics_show_path_depths: engine->show_path_depths = v; return true;
    case OPT_fshow_column: engine->show_column = v; return true;
    case OPT_fmax_errors_eq: engine->max_errors = static_cast<unsigned>(v); return true;
    case OPT_fdiagnostics_format_eq: diagnostic_output_format_init(engine, v); return true;
    case OPT_fdiagnostics_parseable_fixits:
      // Turning the option off writes EXTRA_OUTPUT_NONE, so the field is reset and not left at an
      // earlier choice.
      engine->extra_output = v ? EXTRA_OUTPUT_FIXITS_V1 : EXTRA_OUTPUT_NONE;
      return true;
    case OPT_fdiagnostics_show_location_eq:
      // The engine may have no printer. The rule is then dropped, yet the option counts as
      // handled.
      if (engine->printer) engine->printer->prefix_rule = static_cast<pp_prefix_rule>(v);
      return true;
    case OPT_fmessage_length_eq:
      // Only the wrap width depends on a printer; the caret width is kept in step with the message
      // length with or without one.
      if (engine->printer) pp_set_wrap_width(engine->printer, v);
      diagnostic_set_caret_width(engine, v);
      return true;
    case OPT_ftabstop_eq:
      // A tab stop outside 1 to 100 is ignored without a message, and the option is still
      // accepted.
      if (v >= 1 && v <= 100) engine->tab_stop = v;
      return true;
    case OPT_freport_bug: engine->report_bug = v; return true;
    case OPT_Werror: engine->warnings_are_errors = v; return true;
    case OPT_Wfatal_errors: engine->fatal_errors = v; return true;
    case OPT_Wsystem_headers: engine->warn_system_headers = v; return true;
    case OPT_w: engine->inhibit_warnings = true; return true;
    default: return false;
  }
}

// The options whose stored value says everything.
bool stored_value_suffices(size_t code) {
  // Consulted from the default branch of handle_common. A common option that has neither a case
  // nor a variable must be listed here, or using it ends in the internal error there. Cases share
  // one return, so adding an option means adding its label.
  switch (code) {
    case OPT__completion_eq:
    case OPT_O:
    case OPT_Ofast:
    case OPT_Og:
    case OPT_Os:
    case OPT_Oz:
    case OPT_fasan_shadow_offset_eq:
    case OPT_fcall_saved_:
    case OPT_fcall_used_:
    case OPT_fdbg_cnt_eq:
    case OPT_fdebug_prefix_map_eq:
    case OPT_fdump_:
    case OPT_ffile_prefix_map_eq:
    case OPT_ffixed_:
    case OPT_fopt_info:
    case OPT_fopt_info_:
    case OPT_fplugin_arg_:
    case OPT_fplugin_eq:
    case OPT_fprofile_prefix_map_eq:
    case OPT_frandom_seed_eq:
    case OPT_fsched_verbose_eq:
    case OPT_fstack_limit_register_eq:
    case OPT_fstack_limit_symbol_eq:
    case OPT_ftree_vectorize:
    case OPT_fuse_ld_eq_objlib:
    case OPT_fuse_ld_eq_ironld:
    case OPT_fuse_ld_eq_lld:
    case OPT_fuse_ld_eq_mold:
    case OPT_fuse_linker_plugin:
    case OPT_gz:
    case OPT_gz_eq:
    // The output file name is the driver's: it has no variable, and a driver
    // run hands it here too.
    case OPT_o:
      return true;
    default:
      return false;
  }
}

// The options of the common class that the handler acts on itself (beyond
// the engine settings); false for an option it refuses.
bool handle_common(size_t code, const char *argument, int64_t value, options_struct *options,
                   options_struct *options_set, unsigned class_mask, location_t location,
                   const option_handlers *handlers, diagnostic_engine *engine, target_override_fn target_override) {
  // Most flag fields are 32 bits wide, so the narrowed copy is used for them; helpers that check a
  // range or print the number get the full value. Breaking out of the switch means accepted, even
  // after a reported error; returning false means refused.
  int32_t v = static_cast<int32_t>(value);
  switch (code) {
    case OPT__help:
      if (!under_driver(class_mask)) print_all_help(options, class_mask, target_override);
      break;
    case OPT__help_eq:
      // The request is only recorded, in the driver as elsewhere; exit_after_options marks that
      // the run is to end once options are done.
      push_string(&options->help_requests, argument);
      options->exit_after_options = 1;
      break;
    case OPT__target_help:
      if (under_driver(class_mask)) break;
      if (target_override) target_override();
      print_specific_help(OPTION_CLASS_TARGET, 0, 0, options, class_mask);
      options->exit_after_options = 1;
      break;
    case OPT__version:
      if (!under_driver(class_mask)) options->exit_after_options = 1;
      break;
    case OPT_Wattributes_eq:
      if (!under_driver(class_mask)) handle_warn_attributes(options, argument, value, location);
      break;
    case OPT_Werror_eq:
      if (!under_driver(class_mask))
        apply_werror_option(argument, value, class_mask, handlers, options, options_set, location, engine);
      break;
    // Here -1 is the one value that means no stack usage data is wanted. A limit of 0 still turns
    // it on.
    case OPT_Wstack_usage_eq: options->stack_usage_info = value != -1; break;
    case OPT_Wstrict_aliasing: set_strict_aliasing_warning(options, value); break;
    case OPT_Wstrict_overflow: options->warn_strict_overflow = value ? 2 : 0; break;
    case OPT_aux_info: options->aux_info_requested = 1; break;
    case OPT_d: handle_debug_letters(argument, options, location, engine); break;
    case OPT_falign_functions_eq:
      parse_align_option(location, argument, "functions", &options->flag_align_functions,
                         &options->str_align_functions);
      break;
    case OPT_falign_jumps_eq:
      parse_align_option(location, argument, "jumps", &options->flag_align_jumps, &options->str_align_jumps);
      break;
    case OPT_falign_labels_eq:
      parse_align_option(location, argument, "labels", &options->flag_align_labels, &options->str_align_labels);
      break;
    case OPT_falign_loops_eq:
      parse_align_option(location, argument, "loops", &options->flag_align_loops, &options->str_align_loops);
      break;
    case OPT_fauto_profile_eq:
      options->str_auto_profile = join_option_strings(argument, nullptr);
      options->flag_auto_profile = 1;
      // The form with a path passes 1, not value, because naming a profile switches the feature
      // on. The same holds for -fprofile-generate= and -fprofile-use= below.
      handle_auto_profile(options, options_set, 1);
      break;
    case OPT_fauto_profile: handle_auto_profile(options, options_set, value); break;
    case OPT_fcallgraph_info: options->flag_callgraph_info = 1; break;
    case OPT_fcallgraph_info_eq: return handle_callgraph_info(options, argument);
    case OPT_ffast_math: set_fast_math(options, value); break;
    case OPT_finline_limit_eq:
      // Each limit gets half the number, rounded toward zero: 600 gives 300 for both parameters,
      // and 5 gives 2. A parameter the user set explicitly keeps its value.
      SET_UNLESS_GIVEN(options, options_set, param_max_inline_insns_single, v / 2);
      SET_UNLESS_GIVEN(options, options_set, param_max_inline_insns_auto, v / 2);
      break;
    case OPT_finstrument_functions_exclude_file_list_eq:
      add_comma_list(&options->instrument_exclude_files, argument);
      break;
    case OPT_finstrument_functions_exclude_function_list_eq:
      add_comma_list(&options->instrument_exclude_functions, argument);
      break;
    case OPT_fipa_icf:
      options->flag_ipa_icf_functions = v;
      options->flag_ipa_icf_variables = v;
      break;
    // The field is a pointer, so on and off are told apart by null and non-null, not by 1 and 0.
    case OPT_flto: options->flag_lto = value ? "" : nullptr; break;
    case OPT_flto_eq: handle_lto_jobs(argument, location); break;
    case OPT_foffload_abi_eq:
      error_at(location, "%<-foffload-abi%> option can be specified only for offload compiler");
      break;
    case OPT_fpack_struct_eq: handle_pack_struct(options, value, location); break;
    case OPT_fpatchable_function_entry_eq: {
      uint64_t count, offset;
      // Both numbers go into locals and are dropped; no option field changes here.
      parse_patchable_entry(argument, true, &count, &offset);
      break;
    }
    case OPT_fprofile_generate_eq:
      options->flag_profile_dir = join_option_strings(argument, nullptr);
      handle_profile_generate(options, options_set, 1);
      break;
    case OPT_fprofile_generate: handle_profile_generate(options, options_set, value); break;
    case OPT_fprofile_info_section: options->flag_profile_info_section = ".tallyx_info"; break;
    case OPT_fprofile_use_eq:
      options->flag_profile_dir = join_option_strings(argument, nullptr);
      options->flag_profile_use = 1;
      handle_profile_use(options, options_set, 1);
      break;
    case OPT_fprofile_use: handle_profile_use(options, options_set, value); break;
    case OPT_frandom_seed:
    case OPT_fstack_limit:
      // Only the negative forms mean something; the positive ones take an
      // argument.
      return value == 0;
    case OPT_fsanitize_eq: handle_sanitize(options, options_set, argument, value, location); break;
    case OPT_fsanitize_recover_eq:
      options->sanitize_recover_flags = parse_sanitizer_list(argument, location, OPT_fsanitize_recover_eq,
                                                             options->sanitize_recover_flags, value, true);
      break;
    case OPT_fsanitize_recover:
      // The two masks differ on purpose of effect: 0x3ffffe0 covers all of 0x3fff6e0 and also
      // 0x900. The negative form clears those two extra bits, while the positive form leaves them
      // as they were. The lowest five bits are untouched by both.
      if (value)
        options->sanitize_recover_flags |= 0x3fff6e0;
      else
        options->sanitize_recover_flags &= ~0x3ffffe0u;
      break;
    // Zero is stored as -1, so after this option the field is non-zero whatever number was given.
    case OPT_fsched_stalled_insns_eq: options->flag_sched_stalled_insns = v ? v : -1; break;
    case OPT_fsched_stalled_insns_dep_eq: options->flag_sched_stalled_insns_dep = v; break;
    case OPT_fstack_check_eq: handle_stack_check(options, argument, location); break;
    case OPT_fstack_usage:
      options->flag_stack_usage = v;
      options->stack_usage_info = v;
      break;
    case OPT_fstrict_overflow:
      // Wrapping is the opposite of strict overflow, so both wrap flags take the inverted value.
      // The negative form also clears flag_trapv, since signed overflow cannot both wrap and trap;
      // the positive form leaves trapping alone.
      options->flag_wrapv = !value;
      options->flag_wrapv_pointer = !value;
      if (!value) options->flag_trapv = 0;
      break;
    case OPT_ftrapv:
      // The option's own variable is already stored, so just the rival flag is cleared. With the
      // mirror case below, the later of -ftrapv and -fwrapv wins. A negative form does not switch
      // the other one on.
      if (value) options->flag_wrapv = 0;
      break;
    case OPT_fwrapv:
      if (value) options->flag_trapv = 0;
      break;
    case OPT_funsafe_math_optimizations: set_unsafe_math(options, value); break;
    case OPT_fzero_call_used_regs_eq: options->zero_call_used_regs_flags = parse_zero_call_used_regs(argument); break;
    case OPT_g: set_debug_level(DEBUG_FORMAT_NONE, 1, argument, options, options_set, location); break;
    case OPT_gtdbg: set_debug_level(DEBUG_FORMAT_NONE, 2, argument, options, options_set, location); break;
    case OPT_gstabs:
    case OPT_gstabs_plus:
      set_debug_level(DEBUG_FORMAT_STABS, code == OPT_gstabs_plus, argument, options, options_set, location);
      break;
    case OPT_gxcoff:
    case OPT_gxcoff_plus:
      set_debug_level(DEBUG_FORMAT_XCOFF, code == OPT_gxcoff_plus, argument, options, options_set, location);
      break;
    case OPT_gvms: set_debug_level(DEBUG_FORMAT_VMS, 0, argument, options, options_set, location); break;
    case OPT_gbtf:
      set_debug_level(DEBUG_FORMAT_BTF, 0, argument, options, options_set, location);
      // set_debug_level returns for BTF before it stores any level, so the minimum of 2 is applied
      // here. A higher level given earlier is kept.
      if (options->debug_info_level < 2) options->debug_info_level = 2;
      break;
    case OPT_gctf:
      set_debug_level(DEBUG_FORMAT_CTF, 0, argument, options, options_set, location);
      // The general level follows only if CTF is really on. "-gctf1" stores CTF level 1 and raises
      // the general level to 2; "-gctf0" leaves the general level as it was.
      if (options->ctf_debug_info_level > 0 && options->debug_info_level < 2) options->debug_info_level = 2;
      break;
    case OPT_gdwarf:
      // "-gdwarf4" could mean version 4 or level 4, so it is reported and nothing is changed,
      // neither format nor level.
      if (argument && argument[0]) {
        error_at(location,
                 "%<-gdwarf%s%> is ambiguous; use %<-gdwarf-%s%> for DWARF version or %<-gdwarf%> %<-g%s%> for "
                 "debug level",
                 argument, argument, argument);
        break;
      }
      // The version already in force is passed in, so this form changes the format and level but
      // not the version.
      handle_dwarf_version(options, options_set, options->dwarf_version, location);
      break;
    case OPT_gdwarf_: handle_dwarf_version(options, options_set, value, location); break;
    case OPT_pedantic_errors:
      engine->pedantic_errors = true;
      // The same call that apply_werror_option makes for "-Werror=", with the warning's identifier
      // known in advance and no lookup by name.
      control_warning_option(OPT_Wpedantic, DK_ERROR, nullptr, value != 0, location, class_mask, handlers, options,
                             options_set, engine);
      break;
    default:
      // Every other option of the class is one whose variable says it all.
      if (!stored_value_suffices(code) && option_table[code].variable == option_no_variable)
        VORN_UNREACHABLE_AT(__FILE__, __LINE__, "common_handle_option",
                            "a common option without a case here has a variable, or its stored value says all");
      break;
  }
  return true;
}

}  // namespace

// Runs one decoded option through up to three stages: the engine settings, the general switch,
// then the generated implications. Each option is acted on by one of the first two, never both,
// because the second is tried only if the first does not know it.
bool common_handle_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                          unsigned class_mask, diagnostic_kind kind, location_t location,
                          const option_handlers *handlers, diagnostic_engine *engine,
                          target_override_fn target_override) {
  if (decoded->canonical_count > 2)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "common_handle_option",
                        "a common option takes at most one argument: two canonical words at most");
  size_t code = decoded->identifier;
  if (!handle_engine_option(code, decoded->value, engine) &&
      !handle_common(code, decoded->argument, decoded->value, options, options_set, class_mask, location, handlers,
                     engine, target_override))
    return false;
  // The implications come last so that they see the fields the handlers have just written. A
  // refused option has returned already and implies nothing.
  common_handle_option_auto(options, options_set, decoded, class_mask, kind, location, handlers, engine);
  return true;
}

// Turns a single format bit into its index: 0x8 is shifted three times and gives 3.
// select_debug_format uses the index to look up the format's name for its message.
unsigned debug_set_to_format(uint32_t mask) {
  // Zero has to leave early, since the loop below stops at a set bit and would not find one.
  if (mask == 0) return 0;
  // A mask with two bits keeps the higher one after mask & (mask - 1): 0x6 & 0x5 is 0x4. Such a
  // set has no single index and counts as an internal error.
  if ((mask & (mask - 1)) != 0 || mask > 0x80)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "debug_set_to_format",
                        "the debug formats are single bits up to 0x80, and callers pass one format");
  unsigned position = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++position;
  }
  return position;
}

// Common end of the -g options: it stores the extension setting, selects the format, then reads
// the level from argument. Null and empty arguments both mean that no level was given. CTF has a
// level field of its own; the other formats apart from BTF share debug_info_level.
void set_debug_level(uint32_t format, int extended, const char *argument, options_struct *options,
                     options_struct *options_set, location_t location) {
  if (!argument) argument = "";
  options->debug_extensions = extended;
  // The format is selected before the argument is looked at, so an option with a bad level still
  // changes the format and the extensions.
  select_debug_format(format, options, options_set, location);
  if (format == DEBUG_FORMAT_BTF) {
    if (argument[0]) error_at(location, "unrecognized btf debug output level %qs", argument);
    return;
  }
  bool ctf = format == DEBUG_FORMAT_CTF;
  // Without a number the general level is raised to 2 but not lowered: "-g3 -g" stays at 3. The
  // CTF level is set to 2 outright.
  if (argument[0] == '\0') {
    if (ctf)
      options->ctf_debug_info_level = 2;
    else if (options->debug_info_level < 2)
      options->debug_info_level = 2;
    return;
  }
  int error = 0;
  // The returned number decides: -1 is taken as unreadable and anything above 3 as too high, and
  // both leave the old level. A valid level is stored even if it is lower, so "-g3 -g1" ends at 1.
  int64_t level = static_cast<int64_t>(parse_integral_argument(argument, &error, false));
  if (level == -1)
    error_at(location, "unrecognized debug output level %qs", argument);
  else if (level > 3)
    error_at(location, "debug output level %qs is too high", argument);
  else if (ctf)
    options->ctf_debug_info_level = static_cast<int32_t>(level);
  else
    options->debug_info_level = static_cast<int32_t>(level);
}

void set_fast_math(options_struct *options, int64_t value) {
  // Any non-zero value becomes 1, so that the flags and the negation below get a clean 0 or 1.
  int32_t v = value != 0;
  // A marked unsafe-math flag shields its whole group: set_unsafe_math is not called either. If it
  // is called, its own guards still protect the four flags one by one.
  if (!options->language_set_unsafe_math) {
    options->flag_unsafe_math_optimizations = v;
    set_unsafe_math(options, v);
  }
  if (!options->language_set_finite_math_only) options->flag_finite_math_only = v;
  if (!options->language_set_math_errno) options->flag_math_errno = !v;
  // Turning fast math off undoes just the flags above. "-fno-fast-math" clears finite math and
  // restores errno, but excess precision, signalling NaNs, rounding math and limited complex range
  // keep whatever they had.
  if (!v) return;
  if (!options->language_set_excess_precision) options->flag_excess_precision = 1;  // fast
  if (!options->language_set_signaling_nans) options->flag_signaling_nans = 0;
  if (!options->language_set_rounding_math) options->flag_rounding_math = 0;
  if (!options->language_set_cx_limited_range) options->flag_cx_limited_range = 1;
}

namespace {

// The flags profile feedback sets to its value, each unless given.
int32_t options_struct::*const profile_feedback_flags[] = {
    &options_struct::flag_branch_probabilities,
    &options_struct::flag_profile_values,
    &options_struct::flag_unroll_loops,
    &options_struct::flag_peel_loops,
    &options_struct::flag_tracer,
    &options_struct::flag_vpt,
    &options_struct::flag_inline_functions,
    &options_struct::flag_ipa_cp,
    &options_struct::flag_predictive_commoning,
    &options_struct::flag_split_loops,
    &options_struct::flag_unswitch_loops,
    &options_struct::flag_gcse_after_reload,
    &options_struct::flag_tree_loop_vectorize,
    &options_struct::flag_tree_slp_vectorize,
    &options_struct::flag_version_loops_for_strides,
    &options_struct::flag_tree_loop_distribute_patterns,
    &options_struct::flag_loop_interchange,
    &options_struct::flag_loop_unroll_and_jam,
    &options_struct::flag_tree_loop_distribution,
};

}  // namespace

// Shared by -fprofile-use and -fauto-profile. A pointer to member fits both structures, so one
// table entry serves to read the user's mark in options_set and to write the flag in options. A
// null options_set means nothing was given, and every flag in the table is written.
void enable_profile_feedback(options_struct *options, options_struct *options_set, int64_t value) {
  int32_t v = static_cast<int32_t>(value);
  for (int32_t options_struct::*flag : profile_feedback_flags)
    if (!options_set || !(options_set->*flag)) options->*flag = v;
  // These two are switched on with feedback but not switched off by the negative form, unlike the
  // flags in the table, which take value either way.
  if (value) {
    SET_UNLESS_GIVEN(options, options_set, flag_ipa_cp_clone, 1);
    SET_UNLESS_GIVEN(options, options_set, flag_ipa_bit_cp, 1);
  }
  // Outside the condition above, so the negative form sets the cost model as well.
  SET_UNLESS_GIVEN(options, options_set, flag_vect_cost_model, -1);  // dynamic
}

// Handles the NAME of "-Werror=NAME" and "-Wno-error=NAME". The name is looked up as a warning
// option, and the result goes to control_warning_option, which gets the kind, the on or off state
// and any joined argument. An unknown name or an option that is no warning is reported and changes
// nothing.
void apply_werror_option(const char *name, int64_t value, unsigned class_mask, const option_handlers *handlers,
                         options_struct *options, options_struct *options_set, location_t location,
                         diagnostic_engine *engine) {
  // The table is searched by the full option text, so "format=2" is looked up as "Wformat=2". This
  // buffer is owned here and freed at the end, after the messages that print it.
  char *warning = concat_strings("W", name, nullptr);
  const char *negation = value ? "" : "no-";
  size_t found = find_option(warning, class_mask);
  if (found == option_unknown) {
    option_suggester *suggester = option_suggester_create();
    const char *hint = suggest_option(suggester, warning);
    if (hint)
      error_at(location, "%<-W%serror=%s%>: no option %<-%s%>; did you mean %<-%s%>?", negation, name, warning, hint);
    else
      error_at(location, "%<-W%serror=%s%>: no option %<-%s%>", negation, name, warning);
    // Destroyed only after the message has been given, because hint came from the suggester and is
    // printed there.
    option_suggester_destroy(suggester);
  } else if (!(option_table[found].class_flags & OPTION_CLASS_WARNING)) {
    error_at(location, "%<-Werror=%s%>: %<-%s%> is not an option that controls warnings", name, warning);
  } else {
    // The row's text counts the leading "W" that name lacks, hence the - 1: for a row "Wformat="
    // of length 8 and the name "format=2", name + 7 points at "2". The argument points into name
    // and not into warning, so it does not dangle when warning is freed.
    const option_row &row = option_table[found];
    // "-Werror=format=2": the rest after the row's own text is its argument.
    const char *argument = (row.class_flags & OPTION_CLASS_JOINED) ? name + row.text_length - 1 : nullptr;
    // The negative form asks for DK_WARNING with an off state, so it takes back the error kind
    // instead of silencing the warning by name.
    control_warning_option(found, value ? DK_ERROR : DK_WARNING, argument, value != 0, location, class_mask,
                           handlers, options, options_set, engine);
  }
  free(warning);
}

namespace {

// "-dH": a core dump on the first error, whatever the limits say.
void enable_core_dumps(location_t location, diagnostic_engine *engine) {
  // The default action of SIGABRT ends the process with a core dump; a handler or an ignored
  // signal inherited from the parent would get in the way.
  signal(SIGABRT, SIG_DFL);
  struct rlimit limit;
  if (getrlimit(RLIMIT_CORE, &limit) != 0) fatal_error(location, "getting core file size maximum limit: %m");
  // A process may raise its soft limit as far as the hard limit without special rights. If the
  // hard limit is 0, this succeeds but the system still writes no core file.
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_CORE, &limit) != 0) fatal_error(location, "setting core file size limit to maximum: %m");
  engine->abort_on_error = true;
}

}  // namespace

// Reads the letters after "-d" one at a time, so "-dpa" equals "-dp -da". An unknown letter is
// warned about and skipped, and the letters after it still count.
void handle_debug_letters(const char *letters, options_struct *options, location_t location,
                          diagnostic_engine *engine) {
  for (const char *letter = letters; *letter; ++letter) {
    switch (*letter) {
      case 'A': options->dump_annotate_all = 1; break;
      case 'D':
      case 'I':
      case 'M':
      case 'N':
      case 'U':
        // Read by the preprocessor's own option handling.
        break;
      case 'H': enable_core_dumps(location, engine); break;
      // Includes everything 'p' does and adds the instruction notes, so giving both letters is the
      // same as giving 'P'.
      case 'P':
        options->dump_insn_notes = 1;
        options->dump_annotations = 1;
        break;
      case 'p': options->dump_annotations = 1; break;
      case 'a': options->dump_all_passes = 1; break;
      case 'x': options->dump_rtl_only = 1; break;
      default: warning_at(location, 0, "unrecognized vorn debugging option: %c", *letter); break;
    }
  }
}
