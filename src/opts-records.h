// Option table records, option enumerations, command-line decoding and the
// processing of decoded options.
//
// The option table is static data generated from src/opt-data: one
// option_row per command-line option of every language, sorted by the bytes
// of the option texts, so that a row's number is the option's identifier
// everywhere (the OPT_ constants of options-data.h).  This header describes
// the rows, the enumerations of option arguments and the decoded form of one
// option occurrence; it declares the lookups between enumeration words and
// values, the lookup of an option word in the table, the decoding of
// command lines into decoded_option records, and their processing: error
// reports, storing values into an options_struct and its set twin, and the
// handler lists that give options their effect.
//
// Three files implement it, each opening with its algorithm: opts-lookup.cc
// (enumeration words, option lookup, integer arguments and the sanitizer
// names), opts-decode.cc (decoding one option and whole command lines,
// pruning, the option string obstack and the records the program makes
// itself) and opts-process.cc (processing).
#ifndef VORN_OPTS_RECORDS_H
#define VORN_OPTS_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "diagnostic.h"
#include "libprep/line-map.h"
#include "options-data.h"
#include "support/alloc.h"
#include "support/obstack.h"
#include "vec.h"

// Class bits of option_row::class_flags.  The low twelve bits are the
// languages in the order of option_language_names.
enum option_class_flags : uint32_t {
  OPTION_CLASS_LANG_ADA = 0x1,
  OPTION_CLASS_LANG_ADASCIL = 0x2,
  OPTION_CLASS_LANG_ADAWHY = 0x4,
  OPTION_CLASS_LANG_C = 0x8,
  OPTION_CLASS_LANG_CXX = 0x10,
  OPTION_CLASS_LANG_D = 0x20,
  OPTION_CLASS_LANG_FORTRAN = 0x40,
  OPTION_CLASS_LANG_GO = 0x80,
  OPTION_CLASS_LANG_LTO = 0x100,
  OPTION_CLASS_LANG_LTOVIEW = 0x200,
  OPTION_CLASS_LANG_OBJC = 0x400,
  OPTION_CLASS_LANG_OBJCXX = 0x800,
  OPTION_CLASS_LANGUAGES = 0xfff,
  OPTION_CLASS_PARAM = 0x10000,
  OPTION_CLASS_WARNING = 0x20000,
  OPTION_CLASS_OPTIMIZATION = 0x40000,
  OPTION_CLASS_DRIVER = 0x80000,
  OPTION_CLASS_TARGET = 0x100000,
  OPTION_CLASS_COMMON = 0x200000,
  OPTION_CLASS_JOINED = 0x400000,
  OPTION_CLASS_SEPARATE = 0x800000,
  OPTION_CLASS_UNDOCUMENTED = 0x1000000,
  OPTION_CLASS_NO_RECORD = 0x2000000,
};
static_assert(OPTION_CLASS_LANGUAGES == (1u << option_language_count) - 1,
              "one class bit per language of the generated option table");

// Decoding attributes of option_row::attributes.
enum option_attribute_bits : uint16_t {
  OPTION_ATTR_DISABLED = 0x1,
  OPTION_ATTR_SEPARATE_ARGS = 0x6,  // separate argument words minus one, shifted left by one
  OPTION_ATTR_SEPARATE_ALIAS = 0x8,
  OPTION_ATTR_NEGATIVE_ALIAS = 0x10,
  OPTION_ATTR_DRIVER_NO_SEPARATE = 0x20,
  OPTION_ATTR_DRIVER_REJECT = 0x40,
  OPTION_ATTR_REJECT_NEGATIVE = 0x80,
  OPTION_ATTR_MISSING_OK = 0x100,
  OPTION_ATTR_UINTEGER = 0x200,
  OPTION_ATTR_WIDE = 0x400,
  OPTION_ATTR_LOWER = 0x800,
  OPTION_ATTR_SIZE_SUFFIX = 0x1000,
};

// How an option's value reaches its variable.
enum option_var_kind : uint32_t {
  OPTION_KIND_INTEGER = 0,
  OPTION_KIND_EQUAL = 1,
  OPTION_KIND_BIT_CLEAR = 2,
  OPTION_KIND_BIT_SET = 3,
  OPTION_KIND_SIZE = 4,
  OPTION_KIND_STRING = 5,
  OPTION_KIND_ENUM = 6,
  OPTION_KIND_DEFERRED = 7,
};

// Problems found while decoding one option (decoded_option::errors).
enum option_error_bits : uint32_t {
  OPTION_ERROR_DISABLED = 0x1,
  OPTION_ERROR_MISSING_ARGUMENT = 0x2,
  OPTION_ERROR_WRONG_LANGUAGE = 0x4,
  OPTION_ERROR_BAD_INTEGER = 0x8,
  OPTION_ERROR_OUT_OF_RANGE = 0x10,
  OPTION_ERROR_BAD_ENUM_VALUE = 0x20,
  OPTION_ERROR_NEGATIVE_REJECTED = 0x40,
  OPTION_ERROR_BAD_ENUM_LIST = 0x80,
};

// Values of option_row::value for rows of kind enum.
enum option_enum_type : int64_t {
  OPTION_ENUM_PLAIN = 0,
  OPTION_ENUM_SET = 1,
  OPTION_ENUM_BIT_SET = 2,
};

constexpr uint16_t option_no_variable = 0xffff;

// One option.  A TAB in the help text separates the argument synopsis from
// the description.
struct option_row {
  const char *text;                      // with its leading '-'
  const char *help;                      // or null
  const char *missing_argument_message;  // a format with one %qs, or null
  const char *warning;                   // given whenever the option is used, or null
  const char *alias_argument;            // for the positive form of an alias, or null
  const char *negative_alias_argument;   // for a negated form of an alias, or null
  uint16_t alias_target;                 // option_none, option_ignored, option_removed or a row
  uint16_t back_chain;                   // nearest earlier joined prefix, or option_none
  uint8_t text_length;                   // without the leading '-'
  int32_t negative_index;                // the option that cancels this one, or -1
  uint32_t class_flags;                  // option_class_flags
  uint16_t attributes;                   // option_attribute_bits
  uint16_t variable;                     // field index, or option_no_variable
  uint16_t enumeration;                  // row of option_enum_table (kind enum)
  option_var_kind kind;
  int64_t value;      // equal: the value; bit kinds: the mask; enum: option_enum_type
  int32_t range_min;  // -1 and -1 when there is no range
  int32_t range_max;
};

// One word of an enumeration.  Flags: 0x1 canonical spelling of its value,
// 0x2 accepted only under the driver class, bits from 0x4 up the set number.
struct option_enum_value {
  const char *text;  // null in the entry that ends a list
  int32_t value;
  uint32_t flags;
};

enum : uint32_t {
  OPTION_ENUM_CANONICAL = 0x1,
  OPTION_ENUM_DRIVER_ONLY = 0x2,
  OPTION_ENUM_SET_SHIFT = 2,
};

struct option_enum {
  const char *help_heading;     // or null
  const char *unknown_message;  // a format with one %qs, or null
  const option_enum_value *values;
  size_t variable_size;
  void (*set)(void *variable, int64_t value);
  int64_t (*get)(const void *variable);
};

// One decoded occurrence of an option on a command line.
struct decoded_option {
  uint64_t identifier;  // a row, or one of the special identifiers
  const char *warning;
  const char *argument;
  const char *original_text;
  const char *canonical[4];
  uint64_t canonical_count;
  int64_t value;
  int64_t mask;  // for set and bit-set enumerations
  uint32_t errors;  // option_error_bits
};

// One occurrence of a deferred option.
struct deferred_option {
  unsigned identifier;
  const char *argument;
  int64_t value;
};

// The holder a deferred variable points at (made zeroed on first use); the
// set twin's variable points at the same holder.
struct deferred_option_list {
  vec<deferred_option> *options;
};

// A list of strings kept in an options record ("--help=" arguments, the
// names of "-Wno-attributes=" ...), made on first use.
struct option_string_list {
  vec<const char *> *items;
};

extern const option_row option_table[option_count];
extern const char *const option_language_names[option_language_count];
extern const option_enum option_enum_table[option_enum_count];
// For each byte C, the first row of option_table whose text's first
// character after the '-' is C or after it; entry 256 is option_count.
extern const uint32_t option_first_rows[257];
// Offsets in options_struct of the fields that option_row::variable numbers.
extern const uint32_t option_field_offsets[option_field_count];

// True when VALUES' entry may be used under CLASS_MASK: the driver class
// allows every entry, other classes only those without OPTION_ENUM_DRIVER_ONLY.
inline bool enum_value_allowed(const option_enum_value &value, unsigned class_mask) {
  return (class_mask & OPTION_CLASS_DRIVER) || !(value.flags & OPTION_ENUM_DRIVER_ONLY);
}

// The index of the first allowed entry whose word is TEXT (LENGTH 0), or the
// first LENGTH characters of TEXT; -1 when none matches.  Its value goes to
// *VALUE.
int enum_text_to_value(const option_enum_value *values, const char *text, size_t length, int64_t *value,
                       unsigned class_mask);

// The word of VALUE: the first allowed canonical entry with that value
// (result true), else the first allowed entry with it (result false); null
// and false when no entry has it.
bool enum_value_to_text(const option_enum_value *values, const char **text, int64_t value, unsigned class_mask);

// The value of TEXT for the enumeration of option IDENTIFIER, which must be
// of kind enum.
bool opt_enum_arg_to_value(size_t identifier, const char *text, int64_t *value, unsigned class_mask);

// Store and read a 32-bit enumeration variable.
void option_enum_set(void *variable, int64_t value);
int64_t option_enum_get(const void *variable);

// ---- The option string obstack ----

// Where decoding builds its strings (original texts, lower-cased arguments,
// "--param=" joins, canonical spellings).  Nothing in it is freed.
extern obstack option_string_obstack;

// Begins option_string_obstack with 64 KiB chunks from the block pool.  A
// later call leaves the obstack as it is.
void begin_option_obstack(void);
bool option_obstack_begun(void);

// Joins a null-terminated list of strings into a new string in
// option_string_obstack.
char *join_option_strings(const char *first, ...) VORN_SENTINEL;

// ---- Lookup ----

// The row of the option word TEXT, given without its first '-' ("--help"
// is looked up as "-help"), preferring rows whose class meets CLASS_MASK;
// option_unknown when no row matches.  A word that began with "--" may be a
// unique abbreviation of a long option.
size_t find_option(const char *text, unsigned class_mask);

// Whether ROW is a spelling guard ("-gno-"): joined, undocumented and of no
// language or class, so that the words it matches are decoded through
// option_prefix_map and it is never suggested.
bool option_is_prefix_guard(const option_row &row);

// Parses a non-negative integer argument: decimal first, then (without size
// suffixes) with the base given by a "0x" or "0" prefix; with SIZE_SUFFIXES
// one unit may follow the decimal digits ("kB", "KiB", "MB", "MiB" ...).
// Returns -1 with the error code in *ERROR (errno when ERROR is null) when
// the text is no such number.
uint64_t parse_integral_argument(const char *text, int *error, bool size_suffixes);

// ---- Decoding ----

// One alternative spelling of an option prefix ("--no-foo" for "-ffoo").
// Rows with a NEXT_WORD prefix take the rest of the option from the next
// word ("--machine" "arm" for "-marm"); the empty text accepts any word.
struct option_prefix_row {
  const char *spelled;      // the prefix as typed
  const char *next_word;    // what the next word begins with, or null
  const char *replacement;  // the prefix of the option in the table
  bool another_char_needed;  // the rest must not be empty
  bool negated;              // the spelling negates the option
};

constexpr unsigned option_prefix_count = 18;
// Tried in this order.
extern const option_prefix_row option_prefix_map[option_prefix_count];

// Whether a row of class ROW_CLASS is of the wrong language for a decoder
// of CLASS_MASK: no class in common, or a target option of some language or
// the driver that the mask meets only through the target and common classes.
bool option_wrong_language(uint32_t row_class, unsigned class_mask);

// Decodes the option at WORDS[0] with its arguments (WORDS is the rest of a
// null-terminated argument vector) into *DECODED and returns the number of
// words consumed, 1 to 4.  Problems are recorded in the error bits, not
// reported.
unsigned decode_cmdline_option(const char *const *words, unsigned class_mask, decoded_option *decoded);

// Decodes the COUNT words of WORDS (null-terminated; WORDS[0] is the program
// name) into a new array (from checked allocation, owned by the caller) and
// drops the options that later ones override.  A "--param" word is joined
// with the word after it, which is replaced in WORDS.
void decode_options_to_array(unsigned count, const char **words, unsigned class_mask,
                             decoded_option **decoded, unsigned *decoded_count);

// Drops from the array at *DECODED the options that a later option
// overrides and moves the last "-fdiagnostics-color=" right after the
// program name; the array is reallocated to the new *COUNT.
void prune_options(decoded_option **decoded, unsigned *count);

// The record of an input file (and of the program name).
void init_input_file_option(const char *file_name, decoded_option *decoded);
void init_program_name_option(const char *program_name, decoded_option *decoded);

// Fills the canonical words of *DECODED for option IDENTIFIER with ARGUMENT
// and VALUE: a negative form when VALUE is 0 ("-fno-foo"), the argument
// joined to the option text or as a word of its own.
void generate_canonical_option(size_t identifier, const char *argument, int64_t value, decoded_option *decoded);

// Builds in *DECODED the record of option IDENTIFIER as the program would
// have decoded it from its canonical spelling: no warning, mask 0, the
// wrong-language bit under the decoder's rule for CLASS_MASK, and the
// original text made of the canonical words.
void generate_option(size_t identifier, const char *argument, int64_t value, unsigned class_mask,
                     decoded_option *decoded);

// ---- Processing ----

struct option_handlers;

// Called with every option the handler list gives it, after its value was
// stored: OPTIONS and its set twin OPTIONS_SET (either may be null),
// DECODED, the CLASS_MASK of the run, KIND (DK_UNSPECIFIED for none),
// the LOCATION, the list itself, the ENGINE and the TARGET_OVERRIDE hook.
// False means the option is not valid here.
typedef void (*target_override_fn)(void);
typedef bool (*option_handler_fn)(options_struct *options, options_struct *options_set,
                                  const decoded_option *decoded, unsigned class_mask, diagnostic_kind kind,
                                  location_t location, const option_handlers *handlers,
                                  diagnostic_engine *engine, target_override_fn target_override);

struct option_handler_entry {
  option_handler_fn handler;
  uint32_t mask;  // the classes the handler serves
};

constexpr unsigned option_handler_capacity = 3;

// The handlers of a run, built by the caller.  UNKNOWN_OPTION returns true
// when the option must be reported as unrecognized; WRONG_LANGUAGE takes an
// option that belongs to another language than the run's class mask.
struct option_handlers {
  bool (*unknown_option)(const decoded_option *decoded);
  void (*wrong_language)(const decoded_option *decoded, unsigned class_mask);
  target_override_fn target_override;  // passed on to every handler; may be null
  size_t handler_count;
  option_handler_entry handlers[option_handler_capacity];  // in calling order
};

// Reports the errors of DECODED and, when there are none, stores its value
// and runs the handlers whose masks meet its row's classes.
void read_cmdline_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                         location_t location, unsigned class_mask, const option_handlers *handlers,
                         diagnostic_engine *engine);

// Reports the first of ERRORS (decoding's error bits for ROW, typed as
// TEXT, with ARGUMENT) that it reports at all; true when it reported one.
// The wrong-language bit is left to the caller.
bool report_option_error(location_t location, const option_row &row, const char *text, const char *argument,
                         uint32_t errors, unsigned class_mask);

// Stores VALUE (and ARGUMENT) into the variable of option IDENTIFIER in
// OPTIONS and marks it in OPTIONS_SET when one is given; a KIND other than DK_UNSPECIFIED
// also classifies the option in ENGINE.  MASK keeps the bits of an
// enumeration's current value outside it.  Nothing happens when OPTIONS is
// null or the row has no variable.
void store_option_value(options_struct *options, options_struct *options_set, size_t identifier, int64_t value,
                        const char *argument, diagnostic_kind kind, location_t location, diagnostic_engine *engine,
                        int64_t mask);

// The address of option IDENTIFIER's field in OPTIONS, or null.
void *option_variable(size_t identifier, options_struct *options);

// 1 when option IDENTIFIER is enabled in OPTIONS, 0 when it is disabled or
// belongs only to languages outside CLASS_MASK, -1 when that cannot be told.
int option_enabled_state(size_t identifier, unsigned class_mask, const options_struct *options);

// The current value of an option: where it is and how many bytes it has.
struct option_value_state {
  const void *data;
  size_t size;
  uint8_t byte;  // holds the enabled state of bit options
};

bool get_option_value_state(const options_struct *options, size_t identifier, option_value_state *state);

// Sets option IDENTIFIER as the program's own choice: the record is
// generated, the value stored (without marking OPTIONS_SET when GENERATED is
// set, so that the option does not count as given) and the handlers run.
// False when a handler refused the option.
bool apply_generated_option(options_struct *options, options_struct *options_set, size_t identifier,
                            const char *argument, int64_t value, unsigned class_mask, diagnostic_kind kind,
                            location_t location, const option_handlers *handlers, bool generated,
                            diagnostic_engine *engine);

// Reclassifies warning option IDENTIFIER as KIND ("-Werror=", "-Wno-error=")
// and, when ENABLE is set, turns it on with ARGUMENT as its value.
void control_warning_option(size_t identifier, diagnostic_kind kind, const char *argument, bool enable, location_t location,
                            unsigned class_mask, const option_handlers *handlers, options_struct *options,
                            options_struct *options_set, diagnostic_engine *engine);

// ---- Sanitizer names ----

// The names "-fsanitize=" and "-fsanitize-recover=" accept, with their flag
// masks; the table ends with a row without a name.
struct sanitizer_name_row {
  const char *name;
  uint32_t mask;
  size_t length;
  bool recoverable;
};

constexpr unsigned sanitizer_name_count = 33;
extern const sanitizer_name_row sanitizer_names[sanitizer_name_count + 1];

#endif
