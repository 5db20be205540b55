// The common option handler and its helpers.
//
// common_handle_option gives effect to the options of the common class that
// a variable alone cannot express: the diagnostic engine's settings, the
// sanitizer lists, the debug formats and levels, the groups of flags behind
// "-ffast-math" and "-fprofile-use", the help requests; then it runs the
// option's generated implications.  It is the second handler of a run's
// handler list, after the driver's own.
#ifndef VORN_OPTS_H
#define VORN_OPTS_H

#include <cstdint>

#include "opts-records.h"
#include "vec.h"

// FIELD of OPTIONS becomes VALUE unless OPTIONS_SET marks it as given.
#define SET_UNLESS_GIVEN(options, options_set, field, value) \
  do {                                                        \
    if (!(options_set) || !(options_set)->field) (options)->field = (value); \
  } while (0)

// Bits of options_struct::debug_formats.
enum debug_format_bits : uint32_t {
  DEBUG_FORMAT_NONE = 0,
  DEBUG_FORMAT_STABS = 0x2,
  DEBUG_FORMAT_DWARF = 0x4,
  DEBUG_FORMAT_XCOFF = 0x8,
  DEBUG_FORMAT_VMS = 0x10,
  DEBUG_FORMAT_CTF = 0x20,
  DEBUG_FORMAT_BTF = 0x40,
};

// Sanitizer bits that the handler treats specially.
enum sanitizer_bits : uint32_t {
  SANITIZE_ADDRESS = 0x1,  // shared by the user-space and kernel address sanitizers
  SANITIZE_USER_ADDRESS = 0x2,
  SANITIZE_KERNEL_ADDRESS = 0x4,
  SANITIZE_KERNEL_HWADDRESS = 0x40000000,
};

bool common_handle_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                          unsigned class_mask, diagnostic_kind kind, location_t location,
                          const option_handlers *handlers, diagnostic_engine *engine,
                          target_override_fn target_override);

// The flag set FLAGS after the comma list TEXT of option OPTION
// ("-fsanitize=" or "-fsanitize-recover="), added when VALUE is not 0,
// removed otherwise.  Unknown names are errors when COMPLAIN is set.
uint32_t parse_sanitizer_list(const char *text, location_t location, size_t option, uint32_t flags, int64_t value,
                              bool complain);

// The sanitizer flags of the comma list TEXT of an attribute.
uint32_t parse_sanitize_exclusions(const char *text);

// The register-clearing flags of "-fzero-call-used-regs=" TEXT; 0 after
// an error.
uint32_t parse_zero_call_used_regs(const char *text);

// Appends to *VALUES the ':'-separated numbers of "-falign-NAME=" TEXT;
// false (with an error when REPORT is set) when TEXT is invalid.
bool parse_align_values(const char *text, const char *name, vec<unsigned> **values, bool report,
                        location_t location);
// Checks "-falign-NAME=" TEXT; a first value of 0 means the default
// alignment: FLAG becomes 1 and TEXT_FIELD null.
void parse_align_option(location_t location, const char *text, const char *name, int32_t *flag,
                        const char **text_field);

// Splits "-fpatchable-function-entry=" TEXT into its entry count and
// offset; false (with an error when REPORT is set) when they are invalid.
bool parse_patchable_entry(const char *text, bool report, uint64_t *count, uint64_t *offset);

// Appends TEXT to *LIST (made on first use).
void push_string(option_string_list **list, const char *text);

// Appends the pieces of the comma list TEXT to *LIST (made on first use);
// "\," keeps a comma in a piece.
void add_comma_list(option_string_list **list, const char *text);

// "-Werror=NAME" (VALUE 1) or "-Wno-error=NAME" (VALUE 0).
void apply_werror_option(const char *name, int64_t value, unsigned class_mask, const option_handlers *handlers,
                         options_struct *options, options_struct *options_set, location_t location,
                         diagnostic_engine *engine);

// The letters of "-d".
void handle_debug_letters(const char *letters, options_struct *options, location_t location,
                          diagnostic_engine *engine);

// The flags behind "-ffast-math", each unless the language set it itself.
void set_fast_math(options_struct *options, int64_t value);

// The flags behind "-fprofile-use" and "-fauto-profile", each unless given.
void enable_profile_feedback(options_struct *options, options_struct *options_set, int64_t value);

// Selects debug FORMAT (DEBUG_FORMAT_NONE: the default) with EXTENDED and
// the level in ARGUMENT ("" for the default level).
void set_debug_level(uint32_t format, int extended, const char *argument, options_struct *options,
                     options_struct *options_set, location_t location);

// The bit position of the one format in MASK (0 for none).
unsigned debug_set_to_format(uint32_t mask);

// The names of the formats by bit position: "none", "stabs", "dwarf-2",
// "xcoff", "vms", "ctf", "btf".
extern const char *const debug_format_by_position[7];

// "--help=" TEXT: the classes and languages to show, then the help.
void parse_help_classes(options_struct *options, unsigned class_mask, const char *text);

// Prints the help of the options of every class in INCLUDE (or, when
// INCLUDE lacks them, of any class in ANY) and of no class in EXCLUDE.
void print_specific_help(unsigned include, unsigned exclude, unsigned any, options_struct *options,
                         unsigned class_mask);

#endif
