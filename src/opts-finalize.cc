// The final consistency pass over an options record.
//
// After the whole command line has been read, finalize_options settles the
// values left undecided (-1 or 2 in the initial image), derives the
// settings that depend on several options, and reports the combinations
// that cannot work: each check either switches the weaker option off or
// reports an error when the user asked for both explicitly (a field marked
// in the set twin).  The checks run in a fixed order because later ones
// read what earlier ones settled: LTO drops split DWARF before the split
// DWARF settings are derived, live patching sees the LTO verdict, variable
// tracking runs once "-gtoggle" has fixed the debug level, and the unwind
// question comes last, after every partitioning switch is known.
#include <cstring>

#include "opts-helpers.h"
#include "opts.h"

// Whether OPTIONS_SET marks FIELD as given explicitly.
#define GIVEN(options_set, field) ((options_set) && (options_set)->field)

namespace {

// The complex-arithmetic method a language uses when neither
// "-fcx-limited-range" nor "-fcx-fortran-rules" decides: full C99 rules.
const int default_complex_method = 2;

// Sanitizer bits the checks name.
enum : uint32_t {
  SANITIZE_THREAD = 0x8,
  SANITIZE_LEAK = 0x10,
  SANITIZE_UNREACHABLE = 0x100,
  // The mask joins three bits, 0x400, 0x80000 and 0x100000. It is tested with a plain AND, so one
  // of them is enough to keep null pointer checks.
  SANITIZE_NULL_CHECKS = 0x180400,  // null, nonnull-attribute, returns-nonnull-attribute
  SANITIZE_POINTER_COMPARE = 0x4000000,
  SANITIZE_POINTER_SUBTRACT = 0x8000000,
  SANITIZE_HWADDRESS = 0x10000000,
  SANITIZE_USER_HWADDRESS = 0x20000000,
  // This mask is satisfied by user or kernel instrumentation, which is what the pointer-compare
  // and pointer-subtract checks accept.
  SANITIZE_ADDRESS_BITS = SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS,
  // This is the pair that conflict_name reports simply as "address" when both bits are enabled.
  SANITIZE_FULL_ADDRESS = SANITIZE_ADDRESS | SANITIZE_USER_ADDRESS,
};

// "-fstack-reuse=none".
const int32_t stack_reuse_none = 0;
// "-fvect-cost-model=cheap".
const int32_t vect_cost_model_cheap = -2;

// With a null dump base the function returns before setting the flag, so a base supplied later can
// still be prefixed on another call.
void prefix_dump_base(options_struct *options) {
  if (!options->opt_dumpbase || options->dump_base_prefixed) return;
  // A dump base with directories of its own keeps them.
  if (!strchr(options->opt_dumpbase, '/') && options->opt_dumpdir)
    options->opt_dumpbase = join_option_strings(options->opt_dumpdir, options->opt_dumpbase, nullptr);
  // The mark is set even when nothing was joined. It stops a second pass over the same record from
  // putting the directory in front of a base that already has it.
  options->dump_base_prefixed = 1;
}

// Section anchors need the order of top-level definitions, which needs the
// whole unit at once.
void check_toplevel_order(options_struct *options, options_struct *options_set, location_t location) {
  // Anchors count as explicit when they are both on and marked in the set twin, so an explicit
  // negative form raises no error. A null options_set makes GIVEN false, and defaults are then
  // adjusted silently.
  bool explicit_anchors = options->flag_section_anchors && GIVEN(options_set, flag_section_anchors);
  if (!options->flag_unit_at_a_time) {
    if (explicit_anchors)
      error_at(location, "section anchors must be disabled when unit-at-a-time is disabled");
    options->flag_section_anchors = 0;
    // The anchor conflict has been reported by now. Clearing the local keeps the reorder check
    // below, which will find flag_toplevel_reorder at 0, from reporting the same request again.
    explicit_anchors = false;
    // The value 1 means reordering was switched on, while 2 means it is still undecided. An
    // undecided value falls to 0 without an error.
    if (options->flag_toplevel_reorder == 1)
      error_at(location, "toplevel reorder must be disabled when unit-at-a-time is disabled");
    options->flag_toplevel_reorder = 0;
  }
  // The else branch is reached at level 0 with reordering undecided. There both settings go off
  // unless anchors were explicit, in which case reordering stays at 2. When optimizing, an
  // undecided 2 passes through here unchanged.
  if (options->optimize_level || options->flag_toplevel_reorder != 2) {
    if (options->flag_toplevel_reorder == 0) {
      if (explicit_anchors)
        error_at(location, "section anchors must be disabled when toplevel reorder is disabled");
      options->flag_section_anchors = 0;
    }
  } else if (!explicit_anchors) {
    options->flag_toplevel_reorder = 0;
    options->flag_section_anchors = 0;
  }
}

// -fPIE decides -fPIC unless it is off; undecided values become off.
void settle_pic(options_struct *options) {
  // The done mark makes the decision once per record, so a later pass leaves both flags as it
  // finds them.
  if (options->pic_options_done) return;
  options->pic_options_done = 1;
  if (options->flag_pie == -1) options->flag_pie = 0;
  if (options->flag_pie != 0) {
    // The level is copied, not just the on state: flag_pie 2 turns a flag_pic of 1 into 2. The
    // early return also leaves pic_without_pie unset, because this PIC setting came from PIE.
    options->flag_pic = options->flag_pie;
    return;
  }
  if (options->flag_pic == -1) options->flag_pic = 0;
  // This records that position-independent code was requested on its own, which flag_pic alone
  // cannot tell once PIE may have set it.
  if (options->flag_pic) options->pic_without_pie = 1;
}

void settle_inlining_and_stack(options_struct *options, options_struct *options_set) {
  if (options->flag_stack_protect == -1) options->flag_stack_protect = 0;
  // At level 0 these two assignments do not consult the set twin, so they override explicit
  // requests as well as defaults.
  if (!options->optimize_level) {
    options->warn_inline = 0;
    options->flag_no_inline = 1;
  }
  if (!options->flag_sel_sched_pipelining) options->flag_sel_sched_pipelining_outer_loops = 0;
  if (options->flag_conserve_stack) {
    // Conserving stack changes just the defaults of these two limits; a limit given on the command
    // line is kept.
    SET_UNLESS_GIVEN(options, options_set, param_large_stack_frame, 100);
    SET_UNLESS_GIVEN(options, options_set, param_large_stack_frame_growth, 40);
  }
}

void check_lto(options_struct *options, options_struct *options_set, location_t location) {
  if (!options->flag_lto) return;
  options->generate_lto = 1;
  // The flag is cleared even if it was given explicitly, and no message is issued. The
  // live-patching rule for whole-program mode therefore finds it already off in an LTO run.
  options->flag_whole_program = 0;
  // Without the linker plugin the linker needs the objects' ordinary code.
  if (!options->flag_fat_lto_objects && !options->flag_use_linker_plugin &&
      GIVEN(options_set, flag_use_linker_plugin)) {
    // Reaching this point means the plugin was explicitly disabled and fat objects are off. It is
    // an error only if fat objects were also refused explicitly; in both cases they are turned on,
    // so later code sees a workable pair.
    if (GIVEN(options_set, flag_fat_lto_objects))
      error_at(location, "%<-fno-fat-lto-objects%> are supported only with linker plugin");
    options->flag_fat_lto_objects = 1;
  }
  if (options->debug_split_dwarf) {
    inform(location, "%<-gsplit-dwarf%> is not supported with LTO, disabling");
    options->debug_split_dwarf = 0;
  }
}

void check_split_stack(options_struct *options, options_struct *options_set, location_t location) {
  // The undecided -1 counts as true in C++, so it must become 0 before the support test, or a
  // default would be reported as an unsupported request.
  if (options->flag_split_stack == -1) options->flag_split_stack = 0;
  if (options->flag_split_stack && !common_target_hooks.supports_split_stack(true, options)) {
    error_at(location, "%<-fsplit-stack%> is not supported by this compiler configuration");
    // Clearing the flag after the error also keeps the next test from dropping partitioning for
    // split stacks that will not be used.
    options->flag_split_stack = 0;
  }
  // Split stacks and hot/cold partitioning do not mix unless asked for.
  if (options->flag_split_stack && !GIVEN(options_set, flag_reorder_blocks_and_partition))
    options->flag_reorder_blocks_and_partition = 0;
  // This default is derived after the split-stack test, so partitioning that was just dropped no
  // longer brings in function reordering.
  if (options->flag_reorder_blocks_and_partition) SET_UNLESS_GIVEN(options, options_set, flag_reorder_functions, 1);
  if (options->debug_split_dwarf) options->debug_generate_pub_sections = 2;
}

// The name that a conflict report gives SUBSET (enabled in OPTIONS).
const char *conflict_name(const options_struct *options, uint32_t subset) {
  // The test needs both address bits enabled in the record, but the subset may hold just one of
  // them. With both enabled, a conflict over SANITIZE_USER_ADDRESS alone is still named "address".
  if ((options->sanitize_flags & SANITIZE_FULL_ADDRESS) == SANITIZE_FULL_ADDRESS &&
      (subset & ~SANITIZE_FULL_ADDRESS) == 0)
    return "address";
  // The first attempt wants a single enabled sanitizer that covers the whole subset. The table
  // walk after it settles for an overlap.
  if (const char *name = sanitizer_name_for_flags(options, subset)) return name;
  // A subset that spans two sanitizers ("address" and "hwaddress" against
  // "thread") is named by the first of them.
  for (const sanitizer_name_row *row = sanitizer_names; row->name; ++row)
    if ((row->mask & ~options->sanitize_flags) == 0 && (row->mask & subset) != 0) return row->name;
  // The caller treats a null name as an internal error, so bits that no table row names must not
  // reach this function.
  return nullptr;
}

void check_sanitizers(options_struct *options, options_struct *options_set, location_t location) {
  uint32_t flags = options->sanitize_flags;
  // Either kind of address instrumentation satisfies both pointer checks. Without it the two are
  // tested separately, so one run can report both.
  if (!(flags & SANITIZE_ADDRESS_BITS)) {
    if (flags & SANITIZE_POINTER_COMPARE)
      error_at(location, "%<-fsanitize=pointer-compare%> must be combined with %<-fsanitize=address%> or "
                         "%<-fsanitize=kernel-address%>");
    if (flags & SANITIZE_POINTER_SUBTRACT)
      error_at(location, "%<-fsanitize=pointer-subtract%> must be combined with %<-fsanitize=address%> or "
                         "%<-fsanitize=kernel-address%>");
  }
  // These calls report without clearing bits. Each adds at most one error, and a command line with
  // several clashes gets one for each clashing pair listed here.
  report_conflicting_sanitizer_options(options, location, SANITIZE_THREAD, SANITIZE_HWADDRESS | SANITIZE_ADDRESS);
  report_conflicting_sanitizer_options(options, location, SANITIZE_LEAK, SANITIZE_THREAD);
  report_conflicting_sanitizer_options(options, location, SANITIZE_HWADDRESS, SANITIZE_ADDRESS);
  report_conflicting_sanitizer_options(options, location, SANITIZE_USER_HWADDRESS, SANITIZE_KERNEL_HWADDRESS);
  report_conflicting_sanitizer_options(options, location, SANITIZE_USER_ADDRESS, SANITIZE_KERNEL_ADDRESS);
  for (const sanitizer_name_row *row = sanitizer_names; row->name; ++row)
    if ((row->mask & options->sanitize_recover_flags) && !row->recoverable)
      error_at(location, "%<-fsanitize-recover=%s%> is not supported", row->name);

  // Instrumented checks must stay, and instrumented overflow must not be
  // assumed away.
  if (flags & SANITIZE_NULL_CHECKS) options->flag_delete_null_pointer_checks = 0;
  // Leak and unreachable checking are the two exceptions that leave aggressive loop optimization
  // alone. For example, leak alone (0x10) masks to 0, but leak with thread (0x18) leaves 0x8 and
  // turns it off.
  if (flags & ~(SANITIZE_LEAK | SANITIZE_UNREACHABLE)) options->flag_aggressive_loop_optimizations = 0;
  // Kernel variants are absent from this mask, so they do not switch use-after-scope checking on
  // by default.
  if (flags & (SANITIZE_USER_HWADDRESS | SANITIZE_USER_ADDRESS))
    SET_UNLESS_GIVEN(options, options_set, flag_sanitize_address_use_after_scope, 1);
  // This test follows the default above because that default may have just enabled the check.
  // Stack reuse is forced to none even after the error; an implicit setting is changed silently.
  if (options->flag_sanitize_address_use_after_scope) {
    if (options->flag_stack_reuse != stack_reuse_none && GIVEN(options_set, flag_stack_reuse))
      error_at(location, "%<-fsanitize-address-use-after-scope%> requires %<-fstack-reuse=none%> option");
    options->flag_stack_reuse = stack_reuse_none;
  }
  // The report does not end the pass, and neither feature is switched off here.
  if (options->flag_kolu_tm && (flags & SANITIZE_USER_ADDRESS))
    sorry_at_location(location, "transactional memory is not supported with %<-fsanitize=address%>");
  if (options->flag_kolu_tm && (flags & SANITIZE_KERNEL_ADDRESS))
    sorry_at_location(location, "transactional memory is not supported with %<-fsanitize=kernel-address%>");
}

// An optimisation a live-patching level forbids: FIELD of option OPTION.
struct live_patch_rule {
  // A pointer to member lets one routine read the same field in the options record and in its set
  // twin, and clear it in the former. It can name int32_t fields alone.
  int32_t options_struct::*field;
  // This indexes option_table and serves to print the option's spelling in the error.
  unsigned option;
};

// Cloning and changing signatures make patched functions differ from
// their callers' view; forbidden at "inline-only-static" only.
const live_patch_rule static_only_rules[] = {
    {&options_struct::flag_ipa_cp_clone, OPT_fipa_cp_clone},
    {&options_struct::flag_ipa_sra, OPT_fipa_sra},
    {&options_struct::flag_partial_inlining, OPT_fpartial_inlining},
    {&options_struct::flag_ipa_cp, OPT_fipa_cp},
};

// Whole-program knowledge of a function's body; forbidden at both levels.
const live_patch_rule both_level_rules[] = {
    {&options_struct::flag_whole_program, OPT_fwhole_program},
    {&options_struct::flag_ipa_pta, OPT_fipa_pta},
    {&options_struct::flag_ipa_reference, OPT_fipa_reference},
    {&options_struct::flag_ipa_ra, OPT_fipa_ra},
    {&options_struct::flag_ipa_icf, OPT_fipa_icf},
    {&options_struct::flag_ipa_icf_functions, OPT_fipa_icf_functions},
    {&options_struct::flag_ipa_icf_variables, OPT_fipa_icf_variables},
    {&options_struct::flag_ipa_bit_cp, OPT_fipa_bit_cp},
    {&options_struct::flag_ipa_vrp, OPT_fipa_vrp},
    {&options_struct::flag_ipa_pure_const, OPT_fipa_pure_const},
    {&options_struct::flag_ipa_reference_addressable, OPT_fipa_reference_addressable},
    {&options_struct::flag_ipa_stack_alignment, OPT_fipa_stack_alignment},
};

void forbid_for_live_patching(const live_patch_rule &rule, const char *level_text, options_struct *options,
                              options_struct *options_set, location_t location) {
  // The option must be both on and explicitly given to be an error, and then it stays on. An
  // explicit negative form takes the other branch, where storing 0 changes nothing.
  if (options->*rule.field && options_set && options_set->*rule.field)
    error_at(location, "%qs is incompatible with %qs", option_table[rule.option].text, level_text);
  else
    options->*rule.field = 0;
}

void control_options_for_live_patching(options_struct *options, options_struct *options_set, location_t location) {
  int level = options->flag_live_patching;
  if (level == 0) return;
  // Levels other than 0, 1 and 2 break an internal rule rather than being a user mistake, so they
  // stop here instead of being treated as one of the known levels.
  if (level != 1 && level != 2)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "control_options_for_live_patching",
                        "-flive-patching= stores only inline-only-static (1) or inline-clone (2)");
  // Level 1 is the stricter one and gets both rule tables. Level 2 skips this one, so
  // flag_ipa_cp_clone, for example, keeps its value there.
  if (level == 1)
    for (const live_patch_rule &rule : static_only_rules)
      forbid_for_live_patching(rule, "-flive-patching=inline-only-static", options, options_set, location);
  const char *both_levels = "-flive-patching=inline-only-static|inline-clone";
  for (const live_patch_rule &rule : both_level_rules)
    forbid_for_live_patching(rule, both_levels, options, options_set, location);
  // This follows the same policy as forbid_for_live_patching: an explicit request that is on is an
  // error, and anything else is cleared.
  if (options->flag_ipa_modref && GIVEN(options_set, flag_ipa_modref))
    error_at(location, "%<-fipa-modref%> is incompatible with %qs", both_levels);
  else
    options->flag_ipa_modref = 0;
}

void settle_loops_and_arithmetic(options_struct *options, options_struct *options_set) {
  // The default is 1 if loop unrolling or peeling is on, or from level 3 upward, and 0 otherwise.
  SET_UNLESS_GIVEN(options, options_set, flag_unroll_completely_grow_size,
                   options->flag_unroll_loops || options->flag_peel_loops || options->optimize_level > 2);
  // There are three outcomes: on selects method 0, explicitly off restores the full rules, and
  // unmentioned leaves complex_method as it was.
  if (options->flag_cx_limited_range)
    options->complex_method = 0;
  else if (GIVEN(options_set, flag_cx_limited_range))
    options->complex_method = default_complex_method;
  // This test runs second and so has the last word. With both options on, method 0 from the test
  // above is replaced by 1.
  if (options->flag_cx_fortran_rules)
    options->complex_method = 1;
  else if (GIVEN(options_set, flag_cx_fortran_rules))
    options->complex_method = default_complex_method;
  // Vectorisation asked for at -O2 gets the cheap cost model.
  if (options->optimize_level == 2 &&
      (GIVEN(options_set, flag_tree_loop_vectorize) || GIVEN(options_set, flag_tree_vectorize)))
    SET_UNLESS_GIVEN(options, options_set, flag_vect_cost_model, vect_cost_model_cheap);
}

// Either scheduling flag is enough. Both the statement frontier default and the tracking of
// assignments are held back by this test.
bool selective_scheduling(const options_struct *options) {
  return options->flag_selective_scheduling || options->flag_selective_scheduling2;
}

void settle_debug_info(options_struct *options, options_struct *options_set) {
  if (options->debug_toggle) {
    // The request is consumed once applied. Left set, it would flip the level back on another pass
    // over the record.
    options->debug_toggle = 0;
    if (options->debug_info_level == 0) {
      // Toggling from 0 gives level 2 and needs some format to write, so DWARF is chosen if none
      // was. Toggling from a nonzero level, say 3, gives 0 and leaves the format alone.
      options->debug_info_level = 2;
      if (options->debug_formats == DEBUG_FORMAT_NONE) options->debug_formats = DEBUG_FORMAT_DWARF;
    } else {
      options->debug_info_level = 0;
    }
  }
  // The level read here is the toggled one. At level 2 of optimization with DWARF and no selective
  // scheduling, debug level 2 gives 1, and a toggle down to 0 gives 0.
  SET_UNLESS_GIVEN(options, options_set, debug_statement_frontiers,
                   options->optimize_level > 0 && options->debug_info_level > 1 && dwarf_selected(options) &&
                       !selective_scheduling(options));
}

void settle_var_tracking(options_struct *options, options_struct *options_set, location_t location) {
  if (options->debug_info_level < 2 || !dwarf_selected(options)) {
    // The warning needs a value of 1 that was also given explicitly. Defaults are dropped without
    // a word by the two assignments below.
    if ((options->flag_var_tracking == 1 && GIVEN(options_set, flag_var_tracking)) ||
        (options->flag_var_tracking_uninit == 1 && GIVEN(options_set, flag_var_tracking_uninit))) {
      if (options->debug_info_level < 2)
        warning_at(UNKNOWN_LOCATION, 0, "variable tracking requested, but useless unless producing debug info");
      else
        warning_at(UNKNOWN_LOCATION, 0, "variable tracking requested, but not supported by this debug format");
    }
    options->flag_var_tracking = 0;
    options->flag_var_tracking_uninit = 0;
  }
  // Plain tracking has been settled above, so in an unsupported setup this default, and the one
  // for assignments, comes out as 0.
  SET_UNLESS_GIVEN(options, options_set, flag_var_tracking_uninit, options->flag_var_tracking);
  SET_UNLESS_GIVEN(options, options_set, flag_var_tracking_assignments,
                   options->flag_var_tracking && !selective_scheduling(options));
  // The flip comes after the default is filled in, so it inverts the effective value, whether
  // derived or explicit.
  if (options->flag_var_tracking_assignments_toggle)
    options->flag_var_tracking_assignments = !options->flag_var_tracking_assignments;
  // Assignments can be on without tracking through an explicit request or the flip above. Both
  // become -1, which still counts as true, so the selective scheduling test below can still warn.
  if (options->flag_var_tracking_assignments && !options->flag_var_tracking)
    options->flag_var_tracking = options->flag_var_tracking_assignments = -1;
  // The default above already avoids this combination. It arises from an explicit request or the
  // flip, and is warned about but kept.
  if (options->flag_var_tracking_assignments && selective_scheduling(options))
    warning_at(location, 0, "var-tracking-assignments changes selective scheduling");
}

// Turns hot/cold partitioning off in favour of plain block reordering,
// with NOTE when the user asked for partitioning.
void drop_partitioning(options_struct *options, options_struct *options_set, location_t location, const char *note) {
  // The set twin decides just whether the note is shown; the two assignments below happen either
  // way.
  if (GIVEN(options_set, flag_reorder_blocks_and_partition)) inform(location, note);
  options->flag_reorder_blocks_and_partition = 0;
  options->flag_reorder_blocks = 1;
}

}  // namespace

int check_partition_unwind(options_struct *options, options_struct *options_set, location_t location,
                           const target_option_hooks &hooks) {
  // The kind is fetched once and used by all three tests. Kinds ordered after UNWIND_INFO_SEH
  // count as unsplittable, so the order of that enumeration matters here.
  int kind = hooks.unwind_info(options);
  // Exceptions through setjmp/longjmp or the target's own tables cannot
  // follow code moved to a cold section.
  bool unsplittable = kind == UNWIND_INFO_SJLJ || kind > UNWIND_INFO_SEH;
  // Dropping partitioning clears the flag that the next two tests also require, so at most one of
  // the three notes is given.
  if (options->flag_exceptions && options->flag_reorder_blocks_and_partition && unsplittable)
    drop_partitioning(options, options_set, location,
                      "%<-freorder-blocks-and-partition%> does not work with exceptions on this architecture");
  // This covers unwind tables that were turned on by options on a target that does not produce
  // them by default.
  if (options->flag_unwind_tables && !hooks.unwind_tables_default && options->flag_reorder_blocks_and_partition &&
      unsplittable)
    drop_partitioning(options, options_set, location,
                      "%<-freorder-blocks-and-partition%> does not support unwind info on this architecture");
  if (options->flag_reorder_blocks_and_partition &&
      (!hooks.have_named_sections || (hooks.unwind_tables_default && unsplittable))) {
    drop_partitioning(options, options_set, location,
                      "%<-freorder-blocks-and-partition%> does not work on this architecture");
    kind = UNWIND_INFO_NONE;
  }
  return kind;
}

void report_conflicting_sanitizer_options(const options_struct *options, location_t location, uint32_t left,
                                          uint32_t right) {
  // Both sides are first reduced to the enabled bits, so callers can pass whole groups. With only
  // thread enabled, the group of hwaddress and address bits becomes 0 and nothing is reported.
  left &= options->sanitize_flags;
  right &= options->sanitize_flags;
  if (!left || !right) return;
  const char *left_name = conflict_name(options, left);
  const char *right_name = conflict_name(options, right);
  if (!left_name || !right_name)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "report_conflicting_sanitizer_options",
                        "sanitizer bits are set a named sanitizer at a time, so both sides have a name");
  error_at(location, "%<-fsanitize=%s%> is incompatible with %<-fsanitize=%s%>", left_name, right_name);
}

// A row matches if all of its bits are enabled and it contains the whole subset. The first match
// wins, so table order decides between overlapping rows. An empty subset would match the first
// fully enabled row; the conflict report above excludes that case. The returned name belongs to
// the table.
const char *sanitizer_name_for_flags(const options_struct *options, uint32_t subset) {
  for (const sanitizer_name_row *row = sanitizer_names; row->name; ++row)
    if ((row->mask & ~options->sanitize_flags) == 0 && (subset & ~row->mask) == 0) return row->name;
  return nullptr;
}

// Errors do not stop the pass: each check leaves the record in some settled state and the next one
// carries on. The result is the unwind kind from the last step, not a success code.
int finalize_options(options_struct *options, options_struct *options_set, location_t location) {
  prefix_dump_base(options);
  check_toplevel_order(options, options_set, location);
  // Self tests imply a syntax-only run, so this must precede the block near the end that acts on
  // flag_syntax_only.
  if (options->flag_self_test) options->flag_syntax_only = 1;
  if (options->flag_kolu_tm && options->flag_non_call_exceptions)
    sorry_at_location(location, "transactional memory is not supported with non-call exceptions");
  settle_pic(options);
  settle_inlining_and_stack(options, options_set);
  check_lto(options, options_set, location);
  check_split_stack(options, options_set, location);
  check_sanitizers(options, options_set, location);
  // Neither setting is cleared by this report, so the live-patching rules below still run on the
  // combination.
  if (options->flag_live_patching && options->flag_lto)
    sorry_at_location(location, "live patching is not supported with LTO");
  if (options->flag_vtable_verify && options->flag_lto)
    sorry_at_location(location, "vtable verification is not supported with LTO");
  control_options_for_live_patching(options, options_set, location);
  settle_loops_and_arithmetic(options, options_set);
  settle_debug_info(options, options_set);
  settle_var_tracking(options, options_set, location);
  // The format is removed only after the debug and tracking steps, so they judge the requested
  // format and a syntax-only run gets no warning about useless tracking on that account. The debug
  // level itself is left as settled.
  if (options->flag_syntax_only) {
    options->debug_formats = DEBUG_FORMAT_NONE;
    options->profile_flag = 0;
  }
  return check_partition_unwind(options, options_set, location, common_target_hooks);
}
