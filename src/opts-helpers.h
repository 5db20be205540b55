// Option services of a compiler proper: optimisation-level defaults, the
// final consistency pass over an options record, debug-format names and
// struct-debug detail, the option tags of the diagnostic engine, the
// producer string and the quoted option lists of COLLECT_VORN_OPTIONS.
//
// No driver calls these; a compiler proper runs apply_optimization_level
// before it reads its command line (so that explicit options override the
// level's defaults) and finalize_options after it.
#ifndef VORN_OPTS_HELPERS_H
#define VORN_OPTS_HELPERS_H

#include <cstddef>
#include <cstdint>

#include "hooks.h"
#include "opts-records.h"

// ---- Optimisation levels ----

// Level codes of default_option_row::level.
enum default_option_level : int32_t {
  LEVELS_NONE = 0,                   // ends a table
  LEVELS_ALL = 1,                    // always
  LEVELS_0_ONLY = 2,                 // without optimisation
  LEVELS_1_PLUS = 3,                 // -O1 and above
  LEVELS_1_PLUS_SPEED_ONLY = 4,      // -O1 and above, not -Os/-Oz or -Og
  LEVELS_1_PLUS_NOT_DEBUG = 5,       // -O1 and above, not -Og
  LEVELS_2_PLUS = 6,                 // -O2 and above
  LEVELS_2_PLUS_SPEED_ONLY = 7,      // -O2 and above, not -Os/-Oz or -Og
  LEVELS_3_PLUS = 8,                 // -O3 and above
  LEVELS_3_PLUS_AND_SIZE = 9,        // -O3 and above, or -Os/-Oz
  LEVELS_SIZE = 10,                  // -Os and -Oz
  LEVELS_FAST = 11,                  // -Ofast
};

// The options every target's levels imply, ended by a LEVELS_NONE row.
extern const default_option_row default_options_table[];

// Sets the optimisation level of OPTIONS from the "-O" options among the
// COUNT records of DECODED (the first, the program name, is skipped), then
// applies the level's defaults: the common table, a few parameters and the
// target's table.
void apply_optimization_level(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                              unsigned count, location_t location, unsigned class_mask,
                              const option_handlers *handlers, diagnostic_engine *engine);

// Applies TABLE for LEVEL, SIZE (1 -Os, 2 -Oz), FAST and DEBUG: a row whose
// level code holds is applied as a generated option; a plain flag row whose
// code does not hold is applied negated.
void apply_default_options(options_struct *options, options_struct *options_set, const default_option_row *table,
                           int level, int size, int fast, int debug, unsigned class_mask,
                           const option_handlers *handlers, location_t location, diagnostic_engine *engine);

// Whether OPTIONS carry every relaxation of "-ffast-math".
bool fast_math_flags_set(const options_struct *options);

// ---- The final consistency pass ----

// Resolves the undecided settings of OPTIONS and reports the combinations
// that cannot work together; returns the target's unwind-information kind
// (0 when the target cannot partition hot and cold code at all).
int finalize_options(options_struct *options, options_struct *options_set, location_t location);

// The partitioning checks of finalize_options against the target HOOKS.
int check_partition_unwind(options_struct *options, options_struct *options_set, location_t location,
                           const target_option_hooks &hooks);

// Reports "-fsanitize=" LEFT and RIGHT as incompatible when OPTIONS enable
// sanitizers of both sets.
void report_conflicting_sanitizer_options(const options_struct *options, location_t location, uint32_t left,
                                          uint32_t right);

// The name of the first sanitizer enabled in OPTIONS whose mask holds every
// bit of SUBSET; null when there is none.
const char *sanitizer_name_for_flags(const options_struct *options, uint32_t subset);

// ---- Debug information ----

// The names of the formats in MASK separated by blanks ("none" for 0), in a
// static buffer that the next call overwrites.
const char *debug_format_names(uint32_t mask);
unsigned count_set_bits(uint32_t value);

bool dwarf_selected(const options_struct *options);
// These read global_opts.
bool ctf_selected();
bool btf_selected();
bool ctf_or_btf_selected();
bool format_above_btf_selected();

// Which uses of a structure type struct-debug levels govern.
enum struct_debug_usage : unsigned {
  STRUCT_USAGE_DEFINITION = 0,  // "dfn:"
  STRUCT_USAGE_DIRECT = 1,      // "dir:"
  STRUCT_USAGE_INDIRECT = 2,    // "ind:"
  STRUCT_USAGE_COUNT = 3,
};

// How much of a structure's debug information is emitted: 0 none, 1 base
// file only, 2 also system headers, 3 any; per usage, for ordinary and for
// generic (template) structures.  Initially 3.
extern int struct_debug_ordinary[STRUCT_USAGE_COUNT];
extern int struct_debug_generic[STRUCT_USAGE_COUNT];

// "-femit-struct-debug-detailed=" TEXT.
void parse_struct_debug_detailed(options_struct *options, location_t location, const char *text);

// ---- Names and texts ----

// Cuts NAME (of LENGTH bytes) at a '.' that starts an extension of one to
// three characters and is not its first character.
void strip_file_extension(char *name, size_t length);

// The name after the last '/' of PATH (in *START) and its length up to its
// last '.'.
size_t base_name_length(const char *path, const char **start);

// The option tag of a diagnostic: "-Wfoo", "-Werror=foo" for a warning
// turned into an error, "-Werror" for an untagged warning under -Werror;
// null for none.  From checked allocation.
char *diagnostic_option_name(diagnostic_engine *engine, int option, diagnostic_kind original_kind,
                             diagnostic_kind kind);

// Where OPTION is documented; null for option 0.  From checked allocation.
char *diagnostic_option_url(diagnostic_engine *engine, int option);

// The options of DECODED that affect generated code, separated by blanks.
// From checked allocation.
char *producer_option_text(const decoded_option *decoded, unsigned count);

// LANGUAGE, the version and producer_option_text.  From checked allocation.
char *producer_string(const char *language, const decoded_option *decoded, unsigned count);

// The words of TEXT, a list of single-quoted words in which "'\''" stands
// for a quote, as a null-terminated vector finished in OB; *COUNT gets the
// number of words.  An unterminated word is fatal.
const char **parse_quoted_option_list(const char *text, obstack *ob, int *count);

// Appends " '-Xassembler' 'WORD'" to the object growing in OB for every word
// of the quoted list TEXT.
void prepend_xassembler_options(const char *text, obstack *ob);

#endif
