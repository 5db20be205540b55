// Target hooks of the option machinery and the library of trivial hook
// bodies.
//
// The option machinery asks the target a few questions through one table,
// common_target_hooks: whether a target option is valid, how to initialise
// an options record, which options each optimisation level implies, the
// default target flags, what unwind information to emit, whether split
// stacks work, and which values a target option takes.  Most answers are
// generic: the hook_ functions below, each a separate function so that a
// table can point at it, named after their result and arguments.  Pointer
// arguments stand for objects of the compiler proper ("P": const void *);
// every argument is ignored unless the comment says otherwise.
#ifndef VORN_HOOKS_H
#define VORN_HOOKS_H

#include <cstdint>
#include <cstdio>

#include "opts-records.h"

// One option an optimisation level implies (level codes: see the
// optimisation-level code); a row with level 0 ends a table.
struct default_option_row {
  int32_t level;
  unsigned identifier;
  const char *argument;  // or null
  int32_t value;
};

// What unwind information the target emits.
enum unwind_info_kind : int {
  UNWIND_INFO_NONE = 0,
  UNWIND_INFO_SJLJ = 1,    // setjmp/longjmp based exceptions
  UNWIND_INFO_DWARF2 = 2,  // call-frame information
  UNWIND_INFO_SEH = 3,     // structured exception handling
  UNWIND_INFO_TABLES = 4,  // the target's own unwind tables
};

struct target_option_hooks {
  bool (*handle_option)(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                        location_t location);
  void (*init_options)(options_struct *options);
  const default_option_row *optimization_table;
  int32_t default_target_flags;
  int (*unwind_info)(options_struct *options);  // an unwind_info_kind
  bool (*supports_split_stack)(bool report, options_struct *options);
  // The values a target option takes that begin with PREFIX (new list), or null.
  vec<const char *> *(*valid_option_values)(int identifier, const char *prefix);
  uint8_t unwind_tables_default;
  uint8_t have_named_sections;
  uint8_t always_strip_dotdot;  // remove "dir/../" even when dir exists
};

// This target's answers (ARM).
extern const target_option_hooks common_target_hooks;

// The handler of target options in a handler list: passes the option to
// the target's handle_option hook.  ENGINE must be the global engine and
// KIND must be DK_UNSPECIFIED.
bool target_handle_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                          unsigned class_mask, diagnostic_kind kind, location_t location,
                          const option_handlers *handlers, diagnostic_engine *engine,
                          target_override_fn target_override);

// UNWIND_INFO_TABLES when OPTIONS ask for exceptions or unwind tables, else
// UNWIND_INFO_NONE.
int except_unwind_info_hook(options_struct *options);

// ---- Do nothing ----
void hook_noop(options_struct *options);
void hook_void_void(void);
void hook_void_int(int);
void hook_void_bool(bool);
void hook_void_pointer(void *);
void hook_void_const_pointer(const void *);
void hook_void_pointer_int(void *, int);
void hook_void_pointer_pointer(void *, void *);
void hook_void_int_int(int, int);
void hook_void_text(const char *);
void hook_void_file_text(FILE *, const char *);

// ---- Return false, 0 or null ----
bool hook_return_false(bool report, options_struct *options);
bool hook_bool_void_false(void);
bool hook_bool_int_false(int);
bool hook_bool_unsigned_false(unsigned);
bool hook_bool_bool_false(bool);
bool hook_bool_pointer_false(const void *);
bool hook_bool_text_false(const char *);
bool hook_bool_int_int_false(int, int);
bool hook_bool_int_unsigned_false(int, unsigned);
bool hook_bool_pointer_int_false(const void *, int);
bool hook_bool_pointer_pointer_false(const void *, const void *);
bool hook_bool_pointer_bool_false(const void *, bool);
bool hook_bool_pointer_int_int_false(const void *, int, int);
bool hook_bool_pointer_pointer_pointer_false(const void *, const void *, const void *);
bool hook_bool_wide_false(int64_t);
bool hook_bool_options_false(const options_struct *);
int hook_int_void_0(void);
int hook_int_int_0(int);
int hook_int_unsigned_0(unsigned);
int hook_int_bool_0(bool);
int hook_int_pointer_0(const void *);
int hook_int_text_0(const char *);
int hook_int_int_int_0(int, int);
int hook_int_pointer_int_0(const void *, int);
int hook_int_pointer_pointer_0(const void *, const void *);
int hook_int_pointer_bool_0(const void *, bool);
int hook_int_pointer_int_int_0(const void *, int, int);
int hook_int_options_0(options_struct *);
unsigned hook_unsigned_void_0(void);
unsigned hook_unsigned_int_0(int);
unsigned hook_unsigned_unsigned_0(unsigned);
unsigned hook_unsigned_pointer_0(const void *);
int64_t hook_wide_void_0(void);
int64_t hook_wide_int_0(int);
int64_t hook_wide_pointer_0(const void *);
int64_t hook_wide_pointer_wide_0(const void *, int64_t);
vec<const char *> *hook_no_option_values(int identifier, const char *prefix);
void *hook_pointer_void_null(void);
void *hook_pointer_int_null(int);
void *hook_pointer_int_int_null(int, int);
void *hook_pointer_pointer_null(const void *);
void *hook_pointer_pointer_int_null(const void *, int);
void *hook_pointer_pointer_pointer_null(const void *, const void *);
void *hook_pointer_text_null(const char *);
const char *hook_text_void_null(void);
const char *hook_text_int_null(int);
const char *hook_text_pointer_null(const void *);
const char *hook_text_pointer_pointer_null(const void *, const void *);

// ---- Return true ----
bool hook_return_true(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                      location_t location);
bool hook_bool_void_true(void);
bool hook_bool_int_true(int);
bool hook_bool_unsigned_true(unsigned);
bool hook_bool_bool_true(bool);
bool hook_bool_pointer_true(const void *);
bool hook_bool_text_true(const char *);
bool hook_bool_int_int_true(int, int);
bool hook_bool_int_unsigned_true(int, unsigned);
bool hook_bool_int_pointer_true(int, const void *);
bool hook_bool_unsigned_unsigned_true(unsigned, unsigned);
bool hook_bool_pointer_int_true(const void *, int);
bool hook_bool_pointer_unsigned_true(const void *, unsigned);
bool hook_bool_pointer_pointer_true(const void *, const void *);
bool hook_bool_pointer_bool_true(const void *, bool);
bool hook_bool_pointer_int_int_true(const void *, int, int);
bool hook_bool_pointer_pointer_pointer_true(const void *, const void *, const void *);
bool hook_bool_wide_true(int64_t);
bool hook_bool_options_true(const options_struct *);

// ---- Return 1 ----
int hook_int_void_1(void);
int hook_int_int_1(int);
int hook_int_pointer_1(const void *);
int hook_int_pointer_int_1(const void *, int);

// ---- Return 2 ----
int hook_int_void_2(void);
int hook_int_int_2(int);

// ---- Computed from an argument ----
// Whether THIRD is null.
bool hook_bool_third_null(const void *, const void *, const void *third);
// FIRST unchanged.
const void *hook_return_first(const void *first, int);

// ---- Must never be called ----
// A broken invariant: the hook exists only to fill a slot no target uses.
int hook_int_rtx_insn_unreachable(const void *insn);

#endif
