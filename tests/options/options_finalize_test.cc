// The final consistency pass: settled defaults, derived settings and the
// combinations that are reported or switched off.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler-option-fixture.h"
#include "testlib/diagnostic-fixture.h"

namespace {

// The predicates take the settled record by const reference, so reading it neither copies it nor
// changes it before the messages are compared.
typedef const options_struct &opts;

// One row of a table test. The words go in, the predicate judges the settled record, and the
// messages must match in full; a row passes when both checks hold.
struct finalize_case {
  std::vector<const char *> words;
  // Rows whose point is a diagnostic use a predicate that returns true, so just their text counts.
  // Where a row also pins a setting, the predicate tests its value after the pass.
  std::function<bool(opts)> holds;
  // The complete expected output with its line ends, not a fragment. An empty string therefore
  // demands silence, which is how the tables prove that a default is dropped without a message.
  const char *messages;
};

// A row takes the path restart, compile_and_finalize, predicate, text(). Tests that need a second
// pass, a return value or a hand-edited record take these steps themselves, and there too a
// restart separates one command line from the next.
class FinalizeOptions : public CompilerOptionFixture {
 protected:
  // Compiles and finalises each case's words on fresh records.
  void check(const std::vector<finalize_case> &cases) {
    for (const finalize_case &c : cases) {
      // The options and the collected text live outside the loop, so without this a row would
      // start with the flags and messages of the row before it.
      restart();
      compile_and_finalize(c.words);
      // The words are joined to label a failure, because the rows of a table share the same two
      // expectations and so the same source location.
      std::string what;
      for (const char *word : c.words) what += std::string(word) + " ";
      // Both expectations are non-fatal: a failing row does not hide the rows after it, and a
      // wrong setting does not hide a wrong message.
      EXPECT_TRUE(c.holds(global_opts)) << what;
      EXPECT_EQ(text(), c.messages) << what;
    }
  }
};

// The directory is put before a plain name but not before a name that has a directory part of its
// own. dump_base_prefixed is set even when there was no directory to add.
TEST_F(FinalizeOptions, DumpBaseTakesTheDumpDirectoryOnce) {
  // "x" with "d/" becomes "d/x", "sub/x" stays as written, and "x" without a directory stays "x"
  // but is marked all the same.
  check({
      {{"-dumpbase", "x", "-dumpdir", "d/"}, [](opts o) { return !strcmp(o.opt_dumpbase, "d/x") && o.dump_base_prefixed; },
       ""},
      {{"-dumpbase", "sub/x", "-dumpdir", "d/"}, [](opts o) { return !strcmp(o.opt_dumpbase, "sub/x"); }, ""},
      {{"-dumpbase", "x"}, [](opts o) { return !strcmp(o.opt_dumpbase, "x") && o.dump_base_prefixed; }, ""},
  });
  restart();
  compile_and_finalize({"-dumpbase", "x", "-dumpdir", "d/"});
  // A second pass over the same record has to leave "d/x" alone, so finalising twice does not
  // lengthen the path.
  finalize_options(&global_opts, &global_opts_set, UNKNOWN_LOCATION);
  EXPECT_STREQ(global_opts.opt_dumpbase, "d/x");
}

// Section anchors depend on top-level reordering, and both depend on unit-at-a-time. A dependent
// setting is switched off whoever turned it on, but the conflict is an error just when the user
// spelled the dependent option out.
TEST_F(FinalizeOptions, UnitAtATimeAndTopLevelOrder) {
  // "-fno-unit-at-a-time" with "-fsection-anchors" is an error, while "-O2" with the same first
  // word loses its anchors silently. The value 2 in flag_toplevel_reorder means that no word
  // decided it: "-O2" leaves it at 2, and an empty command line settles it to 0.
  check({
      {{"-fno-unit-at-a-time", "-fsection-anchors"}, [](opts o) { return !o.flag_section_anchors; },
       "prog: error: section anchors must be disabled when unit-at-a-time is disabled\n"},
      {{"-fno-unit-at-a-time", "-ftoplevel-reorder"}, [](opts o) { return !o.flag_toplevel_reorder; },
       "prog: error: toplevel reorder must be disabled when unit-at-a-time is disabled\n"},
      // The level's own section anchors go quietly.
      {{"-O2", "-fno-unit-at-a-time"}, [](opts o) { return !o.flag_section_anchors && !o.flag_toplevel_reorder; },
       ""},
      {{"-O2", "-fno-toplevel-reorder", "-fsection-anchors"}, [](opts o) { return !o.flag_section_anchors; },
       "prog: error: section anchors must be disabled when toplevel reorder is disabled\n"},
      {{"-O2", "-fno-toplevel-reorder"}, [](opts o) { return !o.flag_section_anchors; }, ""},
      {{"-O2"}, [](opts o) { return o.flag_section_anchors == 1 && o.flag_toplevel_reorder == 2; }, ""},
      // Without optimisation an undecided order is off, with the anchors,
      // unless anchors were asked for.
      {{}, [](opts o) { return !o.flag_section_anchors && !o.flag_toplevel_reorder; }, ""},
      {{"-fsection-anchors"}, [](opts o) { return o.flag_section_anchors == 1 && o.flag_toplevel_reorder == 2; },
       ""},
      {{"-ftoplevel-reorder", "-fsection-anchors"}, [](opts o) { return o.flag_section_anchors == 1; }, ""},
  });
}

// A self test implies syntax-only mode. The transactional memory rows pin the message alone, so
// they say nothing about the value the flags have afterwards.
TEST_F(FinalizeOptions, SelfTestsAndTransactionalMemory) {
  // The two sanitizer rows differ in a single name, which proves that the message quotes the
  // sanitizer that was given and not a fixed one.
  check({
      {{"-fself-test=dir"}, [](opts o) { return o.flag_syntax_only == 1; }, ""},
      {{"-fkolu-tm", "-fnon-call-exceptions"}, [](opts) { return true; },
       "prog: sorry, unimplemented: transactional memory is not supported with non-call exceptions\n"},
      {{"-fkolu-tm", "-fsanitize=address"}, [](opts) { return true; },
       "prog: sorry, unimplemented: transactional memory is not supported with '-fsanitize=address'\n"},
      {{"-fkolu-tm", "-fsanitize=kernel-address"}, [](opts) { return true; },
       "prog: sorry, unimplemented: transactional memory is not supported with '-fsanitize=kernel-address'\n"},
  });
}

// flag_pic follows flag_pie when a position independent executable is asked for, and
// pic_without_pie holds just when the first is on and the second off. Later code can thus tell the
// two modes apart although flag_pic is set in both.
TEST_F(FinalizeOptions, PositionIndependentCode) {
  // The lower-case spellings give level 1 and the upper-case ones level 2. "-fPIE" alone yields 2
  // and 2; "-fpic -fpie" yields 1 and 1 with pic_without_pie false, because the later word wins.
  check({
      {{}, [](opts o) { return o.flag_pic == 0 && o.flag_pie == 0 && !o.pic_without_pie; }, ""},
      {{"-fpic"}, [](opts o) { return o.flag_pic == 1 && o.flag_pie == 0 && o.pic_without_pie; }, ""},
      {{"-fPIC"}, [](opts o) { return o.flag_pic == 2 && o.flag_pie == 0 && o.pic_without_pie; }, ""},
      {{"-fPIE"}, [](opts o) { return o.flag_pic == 2 && o.flag_pie == 2 && !o.pic_without_pie; }, ""},
      {{"-fpic", "-fpie"}, [](opts o) { return o.flag_pic == 1 && o.flag_pie == 1 && !o.pic_without_pie; }, ""},
  });
  // Settled once per record.
  restart();
  compile_and_finalize({});
  // This puts the undecided start value back. Settling the mode again would turn -1 into 0, as it
  // does for an empty command line, so the -1 that survives the second pass proves the step is
  // skipped.
  global_opts.flag_pic = -1;
  finalize_options(&global_opts, &global_opts_set, UNKNOWN_LOCATION);
  EXPECT_EQ(global_opts.flag_pic, -1);
}

// These settings lean on others: the inline warning is dropped when inlining is off, outer-loop
// pipelining needs pipelining itself, and "-fconserve-stack" fills in two stack limits that the
// user left alone.
TEST_F(FinalizeOptions, InliningStackAndScheduling) {
  // With "--param=large-stack-frame=7" the frame limit stays 7 while the growth limit still
  // becomes 40, so the two are protected one by one. A flag_stack_protect of 0 is the undecided -1
  // settled to off.
  check({
      {{"-Winline"}, [](opts o) { return !o.warn_inline && o.flag_no_inline == 1 && o.flag_stack_protect == 0; }, ""},
      {{"-O2", "-Winline"}, [](opts o) { return o.warn_inline == 1 && o.flag_no_inline == 0; }, ""},
      {{"-fstack-protector-strong"}, [](opts o) { return o.flag_stack_protect == 3; }, ""},
      {{"-fsel-sched-pipelining-outer-loops"}, [](opts o) { return !o.flag_sel_sched_pipelining_outer_loops; }, ""},
      {{"-fsel-sched-pipelining", "-fsel-sched-pipelining-outer-loops"},
       [](opts o) { return o.flag_sel_sched_pipelining_outer_loops == 1; }, ""},
      {{"-fconserve-stack"},
       [](opts o) { return o.param_large_stack_frame == 100 && o.param_large_stack_frame_growth == 40; }, ""},
      {{"-fconserve-stack", "--param=large-stack-frame=7"},
       [](opts o) { return o.param_large_stack_frame == 7 && o.param_large_stack_frame_growth == 40; }, ""},
  });
}

// Link-time optimisation overrides several settings. Whole-program mode goes silently, split debug
// information goes with a note, and without the linker plugin fat objects become mandatory, even
// against an explicit refusal.
TEST_F(FinalizeOptions, LinkTimeOptimisation) {
  // "-fno-fat-lto-objects" without the plugin is an error and flag_fat_lto_objects still ends as
  // 1. With "-gsplit-dwarf" the public sections setting stays at -1, not the 2 that the same word
  // gives without "-flto", so nothing is derived from the dropped split.
  check({
      {{"-flto", "-fwhole-program"}, [](opts o) { return o.generate_lto && !o.flag_whole_program; }, ""},
      {{"-fwhole-program"}, [](opts o) { return !o.generate_lto && o.flag_whole_program; }, ""},
      {{"-flto", "-fno-use-linker-plugin"}, [](opts o) { return o.flag_fat_lto_objects == 1; }, ""},
      {{"-flto", "-fno-use-linker-plugin", "-fno-fat-lto-objects"}, [](opts o) { return o.flag_fat_lto_objects == 1; },
       "prog: error: '-fno-fat-lto-objects' are supported only with linker plugin\n"},
      {{"-flto"}, [](opts o) { return o.flag_fat_lto_objects == 0; }, ""},
      {{"-flto", "-gsplit-dwarf"}, [](opts o) { return !o.debug_split_dwarf && o.debug_generate_pub_sections == -1; },
       "prog: note: '-gsplit-dwarf' is not supported with LTO, disabling\n"},
      {{"-flto", "-flive-patching=inline-clone"}, [](opts) { return true; },
       "prog: sorry, unimplemented: live patching is not supported with LTO\n"},
      {{"-flto", "-fvtable-verify=std"}, [](opts) { return true; },
       "prog: sorry, unimplemented: vtable verification is not supported with LTO\n"},
  });
}

// An option that the configuration cannot honour is reported and cleared, and is silently off when
// it was not given. Block partitioning brings function reordering with it unless the user refused
// that by name.
TEST_F(FinalizeOptions, SplitStackAndPartitioning) {
  // "-freorder-blocks-and-partition" alone sets flag_reorder_functions to 1; adding
  // "-fno-reorder-functions" keeps it off, because a derived default gives way to an explicit
  // word.
  check({
      {{"-fsplit-stack"}, [](opts o) { return o.flag_split_stack == 0; },
       "prog: error: '-fsplit-stack' is not supported by this compiler configuration\n"},
      {{}, [](opts o) { return o.flag_split_stack == 0; }, ""},
      {{"-freorder-blocks-and-partition"}, [](opts o) { return o.flag_reorder_functions == 1; }, ""},
      {{"-freorder-blocks-and-partition", "-fno-reorder-functions"}, [](opts o) { return !o.flag_reorder_functions; },
       ""},
      {{"-gsplit-dwarf"}, [](opts o) { return o.debug_generate_pub_sections == 2; }, ""},
  });
}

// Most rows accept any record and compare text, so they fix the wording and the order of the
// reports. The order is that of the checks, not of the words: "hwaddress,address" and
// "address,kernel-address" each give one fixed sentence.
TEST_F(FinalizeOptions, SanitizerCombinations) {
  // The two pointer checks are tested separately, so giving both without an address sanitizer
  // yields two errors, and either address sanitizer satisfies them. For recovery, "thread" and
  // "leak" are refused one by one when named, while "all" passes in silence.
  check({
      {{"-fsanitize=pointer-compare,pointer-subtract"}, [](opts) { return true; },
       "prog: error: '-fsanitize=pointer-compare' must be combined with '-fsanitize=address' or "
       "'-fsanitize=kernel-address'\n"
       "prog: error: '-fsanitize=pointer-subtract' must be combined with '-fsanitize=address' or "
       "'-fsanitize=kernel-address'\n"},
      {{"-fsanitize=pointer-compare,kernel-address"}, [](opts) { return true; }, ""},
      {{"-fsanitize=thread,address"}, [](opts) { return true; },
       "prog: error: '-fsanitize=thread' is incompatible with '-fsanitize=address'\n"},
      {{"-fsanitize=leak,thread"}, [](opts) { return true; },
       "prog: error: '-fsanitize=leak' is incompatible with '-fsanitize=thread'\n"},
      {{"-fsanitize=hwaddress,address"}, [](opts) { return true; },
       "prog: error: '-fsanitize=hwaddress' is incompatible with '-fsanitize=address'\n"},
      {{"-fsanitize=hwaddress,kernel-hwaddress"}, [](opts) { return true; },
       "prog: error: '-fsanitize=hwaddress' is incompatible with '-fsanitize=kernel-hwaddress'\n"},
      {{"-fsanitize=address,kernel-address"}, [](opts) { return true; },
       "prog: error: '-fsanitize=address' is incompatible with '-fsanitize=kernel-address'\n"},
      // The thread sanitizer against both address sanitizers: each pair is
      // named, none is a broken invariant.
      {{"-fsanitize=thread,address,hwaddress"}, [](opts) { return true; },
       "prog: error: '-fsanitize=thread' is incompatible with '-fsanitize=address'\n"
       "prog: error: '-fsanitize=hwaddress' is incompatible with '-fsanitize=address'\n"},
      {{"-fsanitize-recover=thread,leak,address"}, [](opts) { return true; },
       "prog: error: '-fsanitize-recover=thread' is not supported\n"
       "prog: error: '-fsanitize-recover=leak' is not supported\n"},
      {{"-fsanitize-recover=all"}, [](opts) { return true; }, ""},
  });
}

// A sanitizer can only see a fault if the optimisers have not used its absence as a fact, so null
// checks and loop assumptions are switched off for the sanitizers that need them. Use-after-scope
// checking in turn needs stack slots that are not reused.
TEST_F(FinalizeOptions, SanitizersAdjustOptimisations) {
  // "-fsanitize=address" turns use-after-scope on and stack reuse to 0. An explicit
  // "-fstack-reuse=all" is an error and is still forced to 0, but with use-after-scope refused it
  // keeps its 2. "leak" and "unreachable" leave the loop assumption at 1, while "shift" clears it.
  check({
      {{}, [](opts o) { return o.flag_delete_null_pointer_checks == 1 && o.flag_aggressive_loop_optimizations == 1; },
       ""},
      {{"-fsanitize=null"}, [](opts o) { return !o.flag_delete_null_pointer_checks; }, ""},
      {{"-fsanitize=returns-nonnull-attribute"}, [](opts o) { return !o.flag_delete_null_pointer_checks; }, ""},
      {{"-fsanitize=leak"}, [](opts o) { return o.flag_aggressive_loop_optimizations == 1; }, ""},
      {{"-fsanitize=unreachable"}, [](opts o) { return o.flag_aggressive_loop_optimizations == 1; }, ""},
      {{"-fsanitize=shift"}, [](opts o) { return !o.flag_aggressive_loop_optimizations; }, ""},
      {{"-fsanitize=address"},
       [](opts o) { return o.flag_sanitize_address_use_after_scope == 1 && o.flag_stack_reuse == 0; }, ""},
      {{"-fsanitize=hwaddress"}, [](opts o) { return o.flag_sanitize_address_use_after_scope == 1; }, ""},
      {{"-fsanitize=kernel-address"},
       [](opts o) { return !o.flag_sanitize_address_use_after_scope && o.flag_stack_reuse == 2; }, ""},
      {{"-fsanitize=address", "-fstack-reuse=all"}, [](opts o) { return o.flag_stack_reuse == 0; },
       "prog: error: '-fsanitize-address-use-after-scope' requires '-fstack-reuse=none' option\n"},
      {{"-fsanitize=address", "-fstack-reuse=none"}, [](opts o) { return o.flag_stack_reuse == 0; }, ""},
      {{"-fsanitize=address", "-fno-sanitize-address-use-after-scope", "-fstack-reuse=all"},
       [](opts o) { return o.flag_stack_reuse == 2; }, ""},
  });
}

// Live patching forbids passes that spread knowledge of one function into others. Those that the
// level enabled go quietly; one that the user named is reported but keeps its value, unlike
// section anchors, which are cleared after their error.
TEST_F(FinalizeOptions, LivePatching) {
  // "-fipa-cp-clone" is refused at "inline-only-static" and accepted at "inline-clone". Passes
  // barred at both levels are reported with both names in the message. "-fno-ipa-icf" is explicit
  // too, but it asks for nothing forbidden and so draws no error.
  check({
      {{"-O3", "-flive-patching=inline-only-static"},
       [](opts o) {
         // "-O3" is in the words so that the level switches passes on first; without it several of
         // these flags could be off for lack of optimisation and the row would prove little.
         return !o.flag_ipa_cp_clone && !o.flag_ipa_sra && !o.flag_partial_inlining && !o.flag_ipa_cp &&
                !o.flag_ipa_pure_const && !o.flag_ipa_icf_functions && !o.flag_ipa_modref && !o.flag_whole_program;
       },
       ""},
      // Cloning stays at "inline-clone"; whole-program knowledge goes.
      {{"-O3", "-flive-patching=inline-clone"},
       [](opts o) { return o.flag_ipa_cp_clone && o.flag_ipa_cp && !o.flag_ipa_pure_const && !o.flag_ipa_vrp; }, ""},
      {{"-flive-patching=inline-only-static", "-fipa-cp-clone"}, [](opts o) { return o.flag_ipa_cp_clone == 1; },
       "prog: error: '-fipa-cp-clone' is incompatible with '-flive-patching=inline-only-static'\n"},
      {{"-flive-patching=inline-clone", "-fipa-cp-clone"}, [](opts o) { return o.flag_ipa_cp_clone == 1; }, ""},
      {{"-flive-patching=inline-clone", "-fipa-pta", "-fno-ipa-icf"}, [](opts o) { return o.flag_ipa_pta == 1; },
       "prog: error: '-fipa-pta' is incompatible with '-flive-patching=inline-only-static|inline-clone'\n"},
      {{"-flive-patching=inline-clone", "-fipa-modref"}, [](opts o) { return o.flag_ipa_modref == 1; },
       "prog: error: '-fipa-modref' is incompatible with '-flive-patching=inline-only-static|inline-clone'\n"},
  });
}

// Three derived values: complete unrolling may grow code at "-O3" or with "-funroll-loops", the
// complex arithmetic method is picked from two options, and the vectoriser's cost model depends on
// the level and on who asked for vectorising.
TEST_F(FinalizeOptions, LoopsComplexArithmeticAndVectorCost) {
  // For complex_method the Fortran option decides last: "-fcx-limited-range" gives 0, adding
  // "-fcx-fortran-rules" gives 1, and adding its negative gives 2. For the cost model "-O2" gives
  // -3, an explicit vectorise word at "-O2" gives -2, "-O3" gives -1, and a model named by the
  // user is kept.
  check({
      {{"-O2"}, [](opts o) { return !o.flag_unroll_completely_grow_size; }, ""},
      {{"-O3"}, [](opts o) { return o.flag_unroll_completely_grow_size == 1; }, ""},
      {{"-funroll-loops"}, [](opts o) { return o.flag_unroll_completely_grow_size == 1; }, ""},
      {{"-O3", "-fno-unroll-completely-grow-size"}, [](opts o) { return !o.flag_unroll_completely_grow_size; }, ""},
      {{"-fcx-limited-range"}, [](opts o) { return o.complex_method == 0; }, ""},
      {{"-fno-cx-limited-range"}, [](opts o) { return o.complex_method == 2; }, ""},
      {{"-fcx-limited-range", "-fcx-fortran-rules"}, [](opts o) { return o.complex_method == 1; }, ""},
      {{"-fcx-limited-range", "-fno-cx-fortran-rules"}, [](opts o) { return o.complex_method == 2; }, ""},
      {{"-O2", "-ftree-vectorize"}, [](opts o) { return o.flag_vect_cost_model == -2; }, ""},
      {{"-O2", "-ftree-loop-vectorize"}, [](opts o) { return o.flag_vect_cost_model == -2; }, ""},
      {{"-O2", "-ftree-vectorize", "-fvect-cost-model=unlimited"}, [](opts o) { return o.flag_vect_cost_model == 0; },
       ""},
      {{"-O3", "-ftree-vectorize"}, [](opts o) { return o.flag_vect_cost_model == -1; }, ""},
      {{"-O2"}, [](opts o) { return o.flag_vect_cost_model == -3; }, ""},
  });
}

// The toggle is applied after all words are read, so its place on the command line does not
// matter, and it is cleared once used. Statement frontiers default to on just when optimisation,
// debug level and format, and the scheduler permit it.
TEST_F(FinalizeOptions, DebugToggleAndStatementFrontiers) {
  // In "-gstabs -gtoggle -g0" the level is 0 when the toggle runs, so it becomes 2, and the format
  // bit 0x2 chosen earlier is kept. "-gstatement-frontiers" gives 1 even without optimisation or
  // debug information, because an explicit word bypasses the default.
  check({
      {{"-gtoggle"}, [](opts o) { return o.debug_info_level == 2 && o.debug_formats == 0x4 && !o.debug_toggle; }, ""},
      {{"-g", "-gtoggle"}, [](opts o) { return o.debug_info_level == 0; }, ""},
      {{"-gstabs", "-gtoggle", "-g0"}, [](opts o) { return o.debug_info_level == 2 && o.debug_formats == 0x2; }, ""},
      {{"-O2", "-g"}, [](opts o) { return o.debug_statement_frontiers == 1; }, ""},
      {{"-g"}, [](opts o) { return o.debug_statement_frontiers == 0; }, ""},
      {{"-O2", "-g1"}, [](opts o) { return o.debug_statement_frontiers == 0; }, ""},
      {{"-O2", "-gstabs"}, [](opts o) { return o.debug_statement_frontiers == 0; }, ""},
      {{"-O2", "-g", "-fselective-scheduling2"}, [](opts o) { return o.debug_statement_frontiers == 0; }, ""},
      {{"-gstatement-frontiers"}, [](opts o) { return o.debug_statement_frontiers == 1; }, ""},
  });
}

// Variable tracking needs debug information above level 1 and a format that can describe it. A
// request that cannot be met is warned about and cleared; the same settings left to their defaults
// are dropped in silence.
TEST_F(FinalizeOptions, VariableTracking) {
  // Assignments tracking without variable tracking is contradictory, and both then end at -1, not
  // at the values of the two words. Selective scheduling turns assignments off by default, but an
  // explicit request stays at 1 and earns a warning.
  check({
      {{"-O2"}, [](opts o) { return !o.flag_var_tracking && !o.flag_var_tracking_assignments; }, ""},
      {{"-fvar-tracking"}, [](opts o) { return !o.flag_var_tracking && !o.flag_var_tracking_uninit; },
       "prog: warning: variable tracking requested, but useless unless producing debug info\n"},
      {{"-fvar-tracking-uninit", "-g1"}, [](opts o) { return !o.flag_var_tracking_uninit; },
       "prog: warning: variable tracking requested, but useless unless producing debug info\n"},
      {{"-gstabs", "-fvar-tracking"}, [](opts o) { return !o.flag_var_tracking; },
       "prog: warning: variable tracking requested, but not supported by this debug format\n"},
      {{"-O2", "-g"},
       [](opts o) {
         // With optimisation and full debug information the three undecided flags all settle to 1,
         // though no word names them.
         return o.flag_var_tracking == 1 && o.flag_var_tracking_uninit == 1 && o.flag_var_tracking_assignments == 1;
       },
       ""},
      {{"-O2", "-g", "-fvar-tracking-assignments-toggle"},
       [](opts o) { return o.flag_var_tracking == 1 && !o.flag_var_tracking_assignments; }, ""},
      {{"-O2", "-g", "-fno-var-tracking", "-fvar-tracking-assignments"},
       [](opts o) { return o.flag_var_tracking == -1 && o.flag_var_tracking_assignments == -1; }, ""},
      {{"-O2", "-g", "-fselective-scheduling"}, [](opts o) { return !o.flag_var_tracking_assignments; }, ""},
      {{"-O2", "-g", "-fselective-scheduling", "-fvar-tracking-assignments"},
       [](opts o) { return o.flag_var_tracking_assignments == 1; },
       "prog: warning: var-tracking-assignments changes selective scheduling\n"},
  });
}

// The second row is the control: the same "-g -p" without "-fsyntax-only" leaves format bit 0x4
// and profile_flag 1, so the zeros of the first row come from the syntax-only mode.
TEST_F(FinalizeOptions, SyntaxOnlyDropsDebugInformationAndProfiling) {
  check({
      {{"-fsyntax-only", "-g", "-p"}, [](opts o) { return o.debug_formats == 0 && o.profile_flag == 0; }, ""},
      {{"-g", "-p"}, [](opts o) { return o.debug_formats == 0x4 && o.profile_flag == 1; }, ""},
  });
}

// Splitting a function into hot and cold parts conflicts with the unwind information here. The
// pass falls back to plain block reordering, so the user loses the partitioning but not the
// reordering.
TEST_F(FinalizeOptions, PartitioningAgainstTheUnwindInformation) {
  check({
      {{"-fexceptions", "-freorder-blocks-and-partition"},
       [](opts o) { return !o.flag_reorder_blocks_and_partition && o.flag_reorder_blocks == 1; },
       "prog: note: '-freorder-blocks-and-partition' does not work with exceptions on this architecture\n"},
      {{"-funwind-tables", "-freorder-blocks-and-partition"},
       [](opts o) { return !o.flag_reorder_blocks_and_partition && o.flag_reorder_blocks == 1; },
       "prog: note: '-freorder-blocks-and-partition' does not support unwind info on this architecture\n"},
      {{"-freorder-blocks-and-partition"}, [](opts o) { return o.flag_reorder_blocks_and_partition == 1; }, ""},
  });
  restart();
  EXPECT_EQ(compile_and_finalize({}), 0);
  restart();
  // The pass also returns a value that callers use: 4 once exceptions are on, against 0 for the
  // empty command line above.
  EXPECT_EQ(compile_and_finalize({"-fexceptions"}), 4);
  // Partitioning that was not asked for goes without a note.
  restart();
  // compile stops before finalisation, which leaves room to edit the record by hand.
  compile({"-fexceptions"});
  // The flag is set in the values but not in the set record, so the pass sees a default and not a
  // request. That difference is what suppresses the note.
  global_opts.flag_reorder_blocks_and_partition = 1;
  EXPECT_EQ(finalize_options(&global_opts, &global_opts_set, UNKNOWN_LOCATION), 4);
  EXPECT_EQ(global_opts.flag_reorder_blocks_and_partition, 0);
  EXPECT_EQ(text(), "");
}

// check_partition_unwind is called directly because it takes the target hooks as an argument, so a
// target with other abilities can be tried without touching the shared hooks.
TEST_F(FinalizeOptions, PartitioningNeedsNamedSections) {
  // This is a copy; changing a member leaves common_target_hooks as it was for the other tests.
  target_option_hooks hooks = common_target_hooks;
  hooks.have_named_sections = 0;
  compile({"-freorder-blocks-and-partition"});
  EXPECT_EQ(check_partition_unwind(&global_opts, &global_opts_set, UNKNOWN_LOCATION, hooks), 0);
  EXPECT_EQ(global_opts.flag_reorder_blocks_and_partition, 0);
  EXPECT_EQ(text(), "prog: note: '-freorder-blocks-and-partition' does not work on this architecture\n");

  // Unwind tables by default with an unwind kind that cannot split.
  restart();
  // The copy is taken afresh so that the missing named sections of the first half cannot cause the
  // result of the second.
  hooks = common_target_hooks;
  hooks.unwind_tables_default = 1;
  compile({"-funwind-tables", "-freorder-blocks-and-partition"});
  EXPECT_EQ(check_partition_unwind(&global_opts, &global_opts_set, UNKNOWN_LOCATION, hooks), 0);
  EXPECT_EQ(global_opts.flag_reorder_blocks_and_partition, 0);
  // The wording is the general one, not the sentence about unwind info that the unchanged hooks
  // produce for the same two words.
  EXPECT_EQ(text(), "prog: note: '-freorder-blocks-and-partition' does not work on this architecture\n");
}

TEST_F(FinalizeOptions, SanitizerNames) {
  // The union is 0xf. The two address sets share bit 0x1 and differ in 0x2 and 0x4, which is why
  // the questions below use single bits.
  global_opts.sanitize_flags = 0x3 | 0x5 | 0x8;  // address, kernel-address, thread
  EXPECT_STREQ(sanitizer_name_for_flags(&global_opts, 0x8), "thread");
  // Bit 0x1 belongs to both address sets, and the answer is "address".
  EXPECT_STREQ(sanitizer_name_for_flags(&global_opts, 0x1), "address");
  EXPECT_STREQ(sanitizer_name_for_flags(&global_opts, 0x4), "kernel-address");
  EXPECT_EQ(sanitizer_name_for_flags(&global_opts, 0x10), nullptr);
  // 0x9 joins a bit of "thread" with a bit of "address". Both are enabled, but no single name
  // covers the pair, so the answer is null.
  EXPECT_EQ(sanitizer_name_for_flags(&global_opts, 0x9), nullptr);
  // Sets that are not enabled are not reported.
  report_conflicting_sanitizer_options(&global_opts, UNKNOWN_LOCATION, 0x10, 0x8);
  EXPECT_EQ(text(), "");
  // 0x2 and 0x4 are the bits that are not shared, so each side finds exactly one name.
  report_conflicting_sanitizer_options(&global_opts, UNKNOWN_LOCATION, 0x2, 0x4);
  EXPECT_EQ(text(), "prog: error: '-fsanitize=address' is incompatible with '-fsanitize=kernel-address'\n");
}

TEST_F(FinalizeOptions, AnUnnamedSanitizerSetIsABrokenInvariant) {
  // What remains of "bounds-strict" once "bounds" is removed has no name.
  compile({"-fsanitize=bounds-strict", "-fno-sanitize=bounds"});
  // This has to hold first: a set that is not enabled is skipped without a report, and the child
  // would then end normally instead of aborting.
  ASSERT_EQ(global_opts.sanitize_flags, 0x800000u);
  child_outcome outcome = run_child([&] {
    // The diagnostics are sent to stderr so that the abort message lands in the output of the
    // child.
    engine->printer->buffer->stream = stderr;
    // The same nameless set is passed on both sides, so it counts as enabled but the lookup of its
    // name fails. The return below is reached just when no abort happens.
    report_conflicting_sanitizer_options(&global_opts, UNKNOWN_LOCATION, 0x800000, 0x800000);
    return 0;
  });
  expect_internal_abort(outcome, "report_conflicting_sanitizer_options", "opts-finalize.cc");
}

}  // namespace
