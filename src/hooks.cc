// Target hooks of the option machinery and the library of trivial hook
// bodies.
//
// The bodies are one-liners: a hook table needs a function of the exact
// type of each slot, so every combination of result and arguments that a
// slot uses gets its own function.  The ARM table uses four of them; the
// others fill slots of the compiler proper.
#include "hooks.h"

#include "diagnostic.h"

namespace {

// Optimisation level 1 and above: section anchors and register-pressure
// scheduling pay off on this target.
const default_option_row arm_optimization_table[] = {
    {3, OPT_fsection_anchors, nullptr, 1},
    {3, OPT_fsched_pressure, nullptr, 1},
    {0, option_none, nullptr, 0},
};

}  // namespace

// The initialisers are positional, so their order must follow the fields of target_option_hooks; a
// field added in the middle of the struct needs its value at the same place here. With these
// entries every target option is accepted without changing the options record, initialisation
// leaves the record as it was, and split stacks are refused without a message even when a report
// is asked for.
const target_option_hooks common_target_hooks = {
    hook_return_true,
    hook_noop,
    arm_optimization_table,
    TARGET_MASK_INTERWORK | TARGET_MASK_SCHED_PROLOG,
    except_unwind_info_hook,
    hook_return_false,
    hook_no_option_values,
    0,  // no unwind tables by default
    1,  // named sections
    0,  // "dir/../" stays when dir exists
};

// Adapts the long signature of a handler list to the four arguments of the hook. The class mask,
// the handler list and the override callback are unnamed because nothing here reads them. The
// result is the hook's own, which for this table is true for every option.
bool target_handle_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                          unsigned, diagnostic_kind kind, location_t location, const option_handlers *,
                          diagnostic_engine *engine, target_override_fn) {
  // The hook is not given an engine, so a caller's choice of a different one would be lost
  // silently; the assertion turns that into an error.
  VORN_ASSERT(engine == global_diagnostic_engine, "target options report through the one engine");
  // The kind is dropped in the same way, so a specific kind requested by the caller could not take
  // effect.
  VORN_ASSERT(kind == DK_UNSPECIFIED, "target options have no diagnostic kind of their own");
  return common_target_hooks.handle_option(options, options_set, decoded, location);
}

// Returns int rather than unwind_info_kind because the table's slot has that type. The flags are
// read on each call, so the answer follows later changes to the record.
int except_unwind_info_hook(options_struct *options) {
  // The || binds tighter than the conditional, so either flag alone is enough: exceptions 0 with
  // unwind tables 1 gives UNWIND_INFO_TABLES (4), and only two zeros give UNWIND_INFO_NONE (0).
  // Any nonzero value counts as set, a negative one included.
  return options->flag_exceptions || options->flag_unwind_tables ? UNWIND_INFO_TABLES : UNWIND_INFO_NONE;
}

// ---- Do nothing ----
void hook_noop(options_struct *) {}
// These bodies cannot be merged by casting one function to several pointer types: calling a
// function through a pointer of an incompatible type is undefined behaviour in C++.
void hook_void_void(void) {}
void hook_void_int(int) {}
void hook_void_bool(bool) {}
void hook_void_pointer(void *) {}
// Kept apart from the version above because a function taking const void * does not convert to a
// pointer to a function taking void *, although the argument itself would convert.
void hook_void_const_pointer(const void *) {}
void hook_void_pointer_int(void *, int) {}
void hook_void_pointer_pointer(void *, void *) {}
void hook_void_int_int(int, int) {}
void hook_void_text(const char *) {}
void hook_void_file_text(FILE *, const char *) {}

// ---- Return false, 0 or null ----
bool hook_return_false(bool, options_struct *) { return false; }
bool hook_bool_void_false(void) { return false; }
bool hook_bool_int_false(int) { return false; }
bool hook_bool_unsigned_false(unsigned) { return false; }
bool hook_bool_bool_false(bool) { return false; }
bool hook_bool_pointer_false(const void *) { return false; }
bool hook_bool_text_false(const char *) { return false; }
bool hook_bool_int_int_false(int, int) { return false; }
bool hook_bool_int_unsigned_false(int, unsigned) { return false; }
bool hook_bool_pointer_int_false(const void *, int) { return false; }
bool hook_bool_pointer_pointer_false(const void *, const void *) { return false; }
bool hook_bool_pointer_bool_false(const void *, bool) { return false; }
bool hook_bool_pointer_int_int_false(const void *, int, int) { return false; }
bool hook_bool_pointer_pointer_pointer_false(const void *, const void *, const void *) { return false; }
bool hook_bool_wide_false(int64_t) { return false; }
// Takes the record as const, unlike hook_int_options_0 below, so the two fit slots that differ in
// more than their result.
bool hook_bool_options_false(const options_struct *) { return false; }
int hook_int_void_0(void) { return 0; }
int hook_int_int_0(int) { return 0; }
int hook_int_unsigned_0(unsigned) { return 0; }
int hook_int_bool_0(bool) { return 0; }
int hook_int_pointer_0(const void *) { return 0; }
int hook_int_text_0(const char *) { return 0; }
int hook_int_int_int_0(int, int) { return 0; }
int hook_int_pointer_int_0(const void *, int) { return 0; }
int hook_int_pointer_pointer_0(const void *, const void *) { return 0; }
int hook_int_pointer_bool_0(const void *, bool) { return 0; }
int hook_int_pointer_int_int_0(const void *, int, int) { return 0; }
int hook_int_options_0(options_struct *) { return 0; }
unsigned hook_unsigned_void_0(void) { return 0; }
unsigned hook_unsigned_int_0(int) { return 0; }
unsigned hook_unsigned_unsigned_0(unsigned) { return 0; }
unsigned hook_unsigned_pointer_0(const void *) { return 0; }
// The wide results are int64_t, so a slot of that type gets all 64 bits defined; an int function
// in its place would have the wrong type.
int64_t hook_wide_void_0(void) { return 0; }
int64_t hook_wide_int_0(int) { return 0; }
int64_t hook_wide_pointer_0(const void *) { return 0; }
int64_t hook_wide_pointer_wide_0(const void *, int64_t) { return 0; }
// Null stands for having no list at all, which differs from an empty vector: nothing is allocated,
// so the caller has nothing to release and must test the pointer before walking it.
vec<const char *> *hook_no_option_values(int, const char *) { return nullptr; }
void *hook_pointer_void_null(void) { return nullptr; }
void *hook_pointer_int_null(int) { return nullptr; }
void *hook_pointer_int_int_null(int, int) { return nullptr; }
void *hook_pointer_pointer_null(const void *) { return nullptr; }
void *hook_pointer_pointer_int_null(const void *, int) { return nullptr; }
void *hook_pointer_pointer_pointer_null(const void *, const void *) { return nullptr; }
void *hook_pointer_text_null(const char *) { return nullptr; }
// The result is a null pointer and not an empty string, so it must be tested before it is passed
// to strlen, strcmp or the like.
const char *hook_text_void_null(void) { return nullptr; }
const char *hook_text_int_null(int) { return nullptr; }
const char *hook_text_pointer_null(const void *) { return nullptr; }
const char *hook_text_pointer_pointer_null(const void *, const void *) { return nullptr; }

// ---- Return true ----
bool hook_return_true(options_struct *, options_struct *, const decoded_option *, location_t) { return true; }
bool hook_bool_void_true(void) { return true; }
bool hook_bool_int_true(int) { return true; }
bool hook_bool_unsigned_true(unsigned) { return true; }
bool hook_bool_bool_true(bool) { return true; }
bool hook_bool_pointer_true(const void *) { return true; }
bool hook_bool_text_true(const char *) { return true; }
bool hook_bool_int_int_true(int, int) { return true; }
bool hook_bool_int_unsigned_true(int, unsigned) { return true; }
// The integer comes first here and the pointer first in hook_bool_pointer_int_true; argument order
// is part of the type, so one cannot fill the other's slot.
bool hook_bool_int_pointer_true(int, const void *) { return true; }
bool hook_bool_unsigned_unsigned_true(unsigned, unsigned) { return true; }
bool hook_bool_pointer_int_true(const void *, int) { return true; }
bool hook_bool_pointer_unsigned_true(const void *, unsigned) { return true; }
bool hook_bool_pointer_pointer_true(const void *, const void *) { return true; }
bool hook_bool_pointer_bool_true(const void *, bool) { return true; }
bool hook_bool_pointer_int_int_true(const void *, int, int) { return true; }
bool hook_bool_pointer_pointer_pointer_true(const void *, const void *, const void *) { return true; }
bool hook_bool_wide_true(int64_t) { return true; }
bool hook_bool_options_true(const options_struct *) { return true; }

// ---- Return 1 ----
int hook_int_void_1(void) { return 1; }
// Separate from the functions returning true because the result type is int, even though true
// converts to 1.
int hook_int_int_1(int) { return 1; }
int hook_int_pointer_1(const void *) { return 1; }
int hook_int_pointer_int_1(const void *, int) { return 1; }

// ---- Return 2 ----
int hook_int_void_2(void) { return 2; }
int hook_int_int_2(int) { return 2; }

// ---- Computed from an argument ----
bool hook_bool_third_null(const void *, const void *, const void *third) { return third == nullptr; }
// The pointer comes back without being dereferenced, so null is a valid argument and yields null;
// the integer has no influence.
const void *hook_return_first(const void *first, int) { return first; }

// ---- Must never be called ----
int hook_int_rtx_insn_unreachable(const void *) { VORN_UNREACHABLE("it fills a slot that no target uses"); }
