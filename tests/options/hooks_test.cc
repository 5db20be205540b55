// The target hook table, the target handler and every default hook body.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"

namespace {

// Exercises the target hook table and the functions that fill it, on option structures the fixture
// sets up for each test. The first tests read the table and the starting option values, then
// process options and look at the flags and the unwind kind that result. The next ones call the
// target handler with right and wrong callers. Last, a table of small closures calls the default
// hook bodies one by one and compares their results as text. Calls that are expected to abort run
// in a child process, so that the test program itself goes on.
class Hooks : public OptionFixture {};

TEST_F(Hooks, TheArmTable) {
  const target_option_hooks &h = common_target_hooks;
  // Hook entries are compared by address, so another function that returns the same result would
  // still fail here.
  EXPECT_EQ(h.handle_option, hook_return_true);
  EXPECT_EQ(h.init_options, hook_noop);
  // Compared as a whole word: one flag bit more or less than these two fails.
  // OptionsStartWithTheTargetsDefaults checks the processed options by mask name instead.
  EXPECT_EQ(h.default_target_flags, 0xa000);
  EXPECT_EQ(h.unwind_info, except_unwind_info_hook);
  EXPECT_EQ(h.supports_split_stack, hook_return_false);
  EXPECT_EQ(h.valid_option_values, hook_no_option_values);
  EXPECT_EQ(h.unwind_tables_default, 0);
  EXPECT_EQ(h.have_named_sections, 1);
  EXPECT_EQ(h.always_strip_dotdot, 0);
  // The rows are checked by position, so reordering the table breaks this test even when its
  // contents stay the same.
  const default_option_row *row = h.optimization_table;
  EXPECT_EQ(row[0].level, 3);
  // The cast makes the enumerator unsigned, so that both sides of the comparison have the same
  // signedness.
  EXPECT_EQ(row[0].identifier, static_cast<unsigned>(OPT_fsection_anchors));
  EXPECT_EQ(row[0].value, 1);
  EXPECT_EQ(row[1].level, 3);
  EXPECT_EQ(row[1].identifier, static_cast<unsigned>(OPT_fsched_pressure));
  EXPECT_EQ(row[1].argument, nullptr);
  // Two filled rows are followed by one whose level is 0. Only the level of that third row is
  // checked, and nothing after it is read, so a new row for the target has to go before it and
  // moves this index.
  EXPECT_EQ(row[2].level, 0);
}

TEST_F(Hooks, OptionsStartWithTheTargetsDefaults) {
  // Equality on the full word, not a test of the two bits: any further flag that is on by default
  // has to be added to the expected value.
  EXPECT_EQ(global_opts.target_flags, TARGET_MASK_INTERWORK | TARGET_MASK_SCHED_PROLOG);
  EXPECT_EQ(global_opts.flag_unwind_tables, 0);
  // A default is not an explicit choice. The flags are non-zero in the options while the parallel
  // "set" structure still holds 0, which is how later code can tell the two apart.
  EXPECT_EQ(global_opts_set.target_flags, 0);
}

TEST_F(Hooks, UnwindInformationFollowsExceptionsAndUnwindTables) {
  // Asked before any option is processed, so this is the answer for the defaults.
  EXPECT_EQ(except_unwind_info_hook(&global_opts), UNWIND_INFO_NONE);
  process({"-fexceptions"});
  EXPECT_EQ(except_unwind_info_hook(&global_opts), UNWIND_INFO_TABLES);
  // Exceptions are switched off in the same call that switches unwind tables on, so the result
  // below rests on the unwind tables alone and not on the option processed before.
  process({"-fno-exceptions", "-funwind-tables"});
  EXPECT_EQ(except_unwind_info_hook(&global_opts), UNWIND_INFO_TABLES);
}

TEST_F(Hooks, TargetOptionsAreAcceptedAndStored) {
  // One option sets a bit and the other clears one that is on by default. From INTERWORK and
  // SCHED_PROLOG, the first adds BIG_END and the second removes INTERWORK, which leaves BIG_END
  // and SCHED_PROLOG. SCHED_PROLOG shows that unrelated bits survive.
  process({"-mbig-endian", "-mno-thumb-interwork"}, OPTION_CLASS_TARGET);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(global_opts.target_flags, TARGET_MASK_BIG_END | TARGET_MASK_SCHED_PROLOG);
}

// Walks the whole option table, so a target option added later is covered without a change here.
TEST_F(Hooks, UnderTheDriverMaskNoTargetOptionReachesTheTargetHandler) {
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    // Leaves out rows without the target class and rows that are aliases of another option; the
    // check below covers what remains.
    if (!(row.class_flags & OPTION_CLASS_TARGET) || row.alias_target != option_none) continue;
    decoded_option d;
    // Each row gets the same null argument and value 1, whether or not the option takes an
    // argument. The driver mask is the part that matters here.
    generate_option(i, nullptr, 1, OPTION_CLASS_DRIVER, &d);
    // Tests a single bit, because the errors field may hold other bits as well for an option
    // generated without its argument.
    EXPECT_TRUE(d.errors & OPTION_ERROR_WRONG_LANGUAGE) << row.text;
  }
}

// One accepted call, then two that each change a single argument: first the diagnostic kind, then
// the engine. An abort can therefore be put down to that one argument.
TEST_F(Hooks, TheTargetHandlerChecksItsCaller) {
  decoded_option d;
  generate_option(OPT_mthumb, nullptr, 1, OPTION_CLASS_TARGET, &d);
  EXPECT_TRUE(target_handle_option(&global_opts, &global_opts_set, &d, OPTION_CLASS_TARGET, DK_UNSPECIFIED, 0,
                                   &handlers, engine, nullptr));
  child_outcome with_kind = run_child([&] {
    // Set inside the child, so the parent's printer keeps its own stream. The report of the abort
    // then leaves the child through stderr.
    engine->printer->buffer->stream = stderr;
    target_handle_option(&global_opts, &global_opts_set, &d, OPTION_CLASS_TARGET, DK_ERROR, 0, &handlers, engine,
                         nullptr);
    // Reached only when the handler accepts the call, in which case the child ends without the
    // abort expected below.
    return 0;
  });
  expect_internal_abort(with_kind, "target_handle_option", "hooks.cc");
  // Zeroed and never set up; it serves only as an engine at a different address from the
  // fixture's. The stream is still set on the fixture's engine in the child below.
  diagnostic_engine other = {};
  child_outcome other_engine = run_child([&] {
    engine->printer->buffer->stream = stderr;
    target_handle_option(&global_opts, &global_opts_set, &d, OPTION_CLASS_TARGET, DK_UNSPECIFIED, 0, &handlers,
                         &other, nullptr);
    return 0;
  });
  expect_internal_abort(other_engine, "target_handle_option", "hooks.cc");
}

// One default hook body: its name, a call with sample arguments, and the
// result expected (as text: "void", "false", "0", "null" ...).
struct hook_case {
  // Printed when the comparison fails; it is the only thing that tells the entries apart in the
  // output.
  const char *name;
  // Takes no arguments and returns text, so that hooks of different signatures fit in one array.
  // The closures capture locals of the test by reference and must be called before it returns.
  std::function<std::string()> call;
  // Compared with a std::string, hence by content and not by address.
  const char *expected;
};

// Its address is what the hooks receive; the value 7 is not checked by any test here.
int sample = 7;
const void *p = &sample;
const char *t = "text";

std::string b(bool v) { return v ? "true" : "false"; }
// Takes the widest signed type, so int, unsigned and wide results all go through one function
// without losing their value.
std::string n(long long v) { return std::to_string(v); }
// Separates the address in p from any other non-null pointer. A hook that must return its first
// argument therefore fails with "other" if it returns something else.
std::string ptr(const void *v) { return v ? (v == p ? "first" : "other") : "null"; }
template <typename F>
std::string v(F f) {
  // The result "void" says only that the call came back; effects of the hook are not looked at.
  f();
  return "void";
}

TEST_F(Hooks, EveryDefaultBody) {
  options_struct *o = &global_opts;
  decoded_option d;
  // A real decoded option, needed because hook_return_true takes a pointer to one.
  generate_option(OPT_mthumb, nullptr, 1, OPTION_CLASS_TARGET, &d);
  FILE *f = stderr;
  // Arguments are picked so that a body which merely echoed its input would be caught:
  // hook_int_int_0 gets 5, hook_bool_int_true gets 0 and hook_int_int_1 gets 9. A new default body
  // needs an entry here and a higher count below.
  const hook_case cases[] = {
      // Do nothing.
      {"hook_noop", [&] { return v([&] { hook_noop(o); }); }, "void"},
      {"hook_void_void", [&] { return v([&] { hook_void_void(); }); }, "void"},
      {"hook_void_int", [&] { return v([&] { hook_void_int(1); }); }, "void"},
      {"hook_void_bool", [&] { return v([&] { hook_void_bool(true); }); }, "void"},
      {"hook_void_pointer", [&] { return v([&] { hook_void_pointer(&sample); }); }, "void"},
      {"hook_void_const_pointer", [&] { return v([&] { hook_void_const_pointer(p); }); }, "void"},
      {"hook_void_pointer_int", [&] { return v([&] { hook_void_pointer_int(&sample, 1); }); }, "void"},
      {"hook_void_pointer_pointer", [&] { return v([&] { hook_void_pointer_pointer(&sample, &sample); }); }, "void"},
      {"hook_void_int_int", [&] { return v([&] { hook_void_int_int(1, 2); }); }, "void"},
      {"hook_void_text", [&] { return v([&] { hook_void_text(t); }); }, "void"},
      {"hook_void_file_text", [&] { return v([&] { hook_void_file_text(f, t); }); }, "void"},
      // False, 0 or null.
      {"hook_return_false", [&] { return b(hook_return_false(true, o)); }, "false"},
      {"hook_bool_void_false", [&] { return b(hook_bool_void_false()); }, "false"},
      {"hook_bool_int_false", [&] { return b(hook_bool_int_false(1)); }, "false"},
      {"hook_bool_unsigned_false", [&] { return b(hook_bool_unsigned_false(1)); }, "false"},
      {"hook_bool_bool_false", [&] { return b(hook_bool_bool_false(true)); }, "false"},
      {"hook_bool_pointer_false", [&] { return b(hook_bool_pointer_false(p)); }, "false"},
      {"hook_bool_text_false", [&] { return b(hook_bool_text_false(t)); }, "false"},
      {"hook_bool_int_int_false", [&] { return b(hook_bool_int_int_false(1, 1)); }, "false"},
      {"hook_bool_int_unsigned_false", [&] { return b(hook_bool_int_unsigned_false(1, 1)); }, "false"},
      {"hook_bool_pointer_int_false", [&] { return b(hook_bool_pointer_int_false(p, 1)); }, "false"},
      {"hook_bool_pointer_pointer_false", [&] { return b(hook_bool_pointer_pointer_false(p, p)); }, "false"},
      {"hook_bool_pointer_bool_false", [&] { return b(hook_bool_pointer_bool_false(p, true)); }, "false"},
      {"hook_bool_pointer_int_int_false", [&] { return b(hook_bool_pointer_int_int_false(p, 1, 1)); }, "false"},
      {"hook_bool_pointer_pointer_pointer_false", [&] { return b(hook_bool_pointer_pointer_pointer_false(p, p, p)); },
       "false"},
      {"hook_bool_wide_false", [&] { return b(hook_bool_wide_false(1)); }, "false"},
      {"hook_bool_options_false", [&] { return b(hook_bool_options_false(o)); }, "false"},
      {"hook_int_void_0", [&] { return n(hook_int_void_0()); }, "0"},
      {"hook_int_int_0", [&] { return n(hook_int_int_0(5)); }, "0"},
      {"hook_int_unsigned_0", [&] { return n(hook_int_unsigned_0(5)); }, "0"},
      {"hook_int_bool_0", [&] { return n(hook_int_bool_0(true)); }, "0"},
      {"hook_int_pointer_0", [&] { return n(hook_int_pointer_0(p)); }, "0"},
      {"hook_int_text_0", [&] { return n(hook_int_text_0(t)); }, "0"},
      {"hook_int_int_int_0", [&] { return n(hook_int_int_int_0(5, 5)); }, "0"},
      {"hook_int_pointer_int_0", [&] { return n(hook_int_pointer_int_0(p, 5)); }, "0"},
      {"hook_int_pointer_pointer_0", [&] { return n(hook_int_pointer_pointer_0(p, p)); }, "0"},
      {"hook_int_pointer_bool_0", [&] { return n(hook_int_pointer_bool_0(p, true)); }, "0"},
      {"hook_int_pointer_int_int_0", [&] { return n(hook_int_pointer_int_int_0(p, 5, 5)); }, "0"},
      {"hook_int_options_0", [&] { return n(hook_int_options_0(o)); }, "0"},
      {"hook_unsigned_void_0", [&] { return n(hook_unsigned_void_0()); }, "0"},
      {"hook_unsigned_int_0", [&] { return n(hook_unsigned_int_0(5)); }, "0"},
      {"hook_unsigned_unsigned_0", [&] { return n(hook_unsigned_unsigned_0(5)); }, "0"},
      {"hook_unsigned_pointer_0", [&] { return n(hook_unsigned_pointer_0(p)); }, "0"},
      {"hook_wide_void_0", [&] { return n(hook_wide_void_0()); }, "0"},
      {"hook_wide_int_0", [&] { return n(hook_wide_int_0(5)); }, "0"},
      {"hook_wide_pointer_0", [&] { return n(hook_wide_pointer_0(p)); }, "0"},
      {"hook_wide_pointer_wide_0", [&] { return n(hook_wide_pointer_wide_0(p, 5)); }, "0"},
      {"hook_no_option_values", [&] { return ptr(hook_no_option_values(OPT_mcpu_eq, "cortex")); }, "null"},
      {"hook_pointer_void_null", [&] { return ptr(hook_pointer_void_null()); }, "null"},
      {"hook_pointer_int_null", [&] { return ptr(hook_pointer_int_null(1)); }, "null"},
      {"hook_pointer_int_int_null", [&] { return ptr(hook_pointer_int_int_null(1, 1)); }, "null"},
      {"hook_pointer_pointer_null", [&] { return ptr(hook_pointer_pointer_null(p)); }, "null"},
      {"hook_pointer_pointer_int_null", [&] { return ptr(hook_pointer_pointer_int_null(p, 1)); }, "null"},
      {"hook_pointer_pointer_pointer_null", [&] { return ptr(hook_pointer_pointer_pointer_null(p, p)); }, "null"},
      {"hook_pointer_text_null", [&] { return ptr(hook_pointer_text_null(t)); }, "null"},
      {"hook_text_void_null", [&] { return ptr(hook_text_void_null()); }, "null"},
      {"hook_text_int_null", [&] { return ptr(hook_text_int_null(1)); }, "null"},
      {"hook_text_pointer_null", [&] { return ptr(hook_text_pointer_null(p)); }, "null"},
      {"hook_text_pointer_pointer_null", [&] { return ptr(hook_text_pointer_pointer_null(p, p)); }, "null"},
      // True.
      {"hook_return_true", [&] { return b(hook_return_true(o, o, &d, 0)); }, "true"},
      {"hook_bool_void_true", [&] { return b(hook_bool_void_true()); }, "true"},
      {"hook_bool_int_true", [&] { return b(hook_bool_int_true(0)); }, "true"},
      {"hook_bool_unsigned_true", [&] { return b(hook_bool_unsigned_true(0)); }, "true"},
      {"hook_bool_bool_true", [&] { return b(hook_bool_bool_true(false)); }, "true"},
      {"hook_bool_pointer_true", [&] { return b(hook_bool_pointer_true(nullptr)); }, "true"},
      {"hook_bool_text_true", [&] { return b(hook_bool_text_true(t)); }, "true"},
      {"hook_bool_int_int_true", [&] { return b(hook_bool_int_int_true(0, 0)); }, "true"},
      {"hook_bool_int_unsigned_true", [&] { return b(hook_bool_int_unsigned_true(0, 0)); }, "true"},
      {"hook_bool_int_pointer_true", [&] { return b(hook_bool_int_pointer_true(0, p)); }, "true"},
      {"hook_bool_unsigned_unsigned_true", [&] { return b(hook_bool_unsigned_unsigned_true(0, 0)); }, "true"},
      {"hook_bool_pointer_int_true", [&] { return b(hook_bool_pointer_int_true(p, 0)); }, "true"},
      {"hook_bool_pointer_unsigned_true", [&] { return b(hook_bool_pointer_unsigned_true(p, 0)); }, "true"},
      {"hook_bool_pointer_pointer_true", [&] { return b(hook_bool_pointer_pointer_true(p, p)); }, "true"},
      {"hook_bool_pointer_bool_true", [&] { return b(hook_bool_pointer_bool_true(p, false)); }, "true"},
      {"hook_bool_pointer_int_int_true", [&] { return b(hook_bool_pointer_int_int_true(p, 0, 0)); }, "true"},
      {"hook_bool_pointer_pointer_pointer_true", [&] { return b(hook_bool_pointer_pointer_pointer_true(p, p, p)); },
       "true"},
      {"hook_bool_wide_true", [&] { return b(hook_bool_wide_true(0)); }, "true"},
      {"hook_bool_options_true", [&] { return b(hook_bool_options_true(o)); }, "true"},
      // 1 and 2.
      {"hook_int_void_1", [&] { return n(hook_int_void_1()); }, "1"},
      {"hook_int_int_1", [&] { return n(hook_int_int_1(9)); }, "1"},
      {"hook_int_pointer_1", [&] { return n(hook_int_pointer_1(p)); }, "1"},
      {"hook_int_pointer_int_1", [&] { return n(hook_int_pointer_int_1(p, 9)); }, "1"},
      {"hook_int_void_2", [&] { return n(hook_int_void_2()); }, "2"},
      {"hook_int_int_2", [&] { return n(hook_int_int_2(9)); }, "2"},
      // Computed from an argument.
      {"hook_bool_third_null (null)", [&] { return b(hook_bool_third_null(p, p, nullptr)); }, "true"},
      {"hook_bool_third_null (set)", [&] { return b(hook_bool_third_null(nullptr, nullptr, p)); }, "false"},
      {"hook_return_first", [&] { return ptr(hook_return_first(p, 3)); }, "first"},
      {"hook_return_first (null)", [&] { return ptr(hook_return_first(nullptr, 3)); }, "null"},
  };
  // All 87 bodies but the unreachable one (below); two are called twice.
  EXPECT_EQ(sizeof cases / sizeof cases[0], 86u + 2u);
  // EXPECT_EQ does not stop at the first mismatch, so one run lists all the entries that fail.
  for (const hook_case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

// This body has no result to compare, so it is kept out of the table above and called in a child
// process.
TEST_F(Hooks, TheUnreachableBodyIsABrokenInvariant) {
  child_outcome outcome = run_child([&] {
    engine->printer->buffer->stream = stderr;
    // The return gives the closure its int result; the value matters only if the hook fails to
    // abort.
    return hook_int_rtx_insn_unreachable(nullptr);
  });
  // The report has to name the hook itself and its source file, so an abort from elsewhere does
  // not pass.
  expect_internal_abort(outcome, "hook_int_rtx_insn_unreachable", "hooks.cc");
}

}  // namespace
