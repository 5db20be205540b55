// Macros: the definition record, defining and comparing macros, and the
// expansion machinery (token contexts, argument collection, substitution,
// pasting and the built-in macros).
//
// A macro record is a header followed by its expansion tokens.  Parameter
// uses in the body are MACRO_ARG tokens holding the 1-based parameter index;
// a removed "#" leaves TOK_STRINGIFY on the parameter after it and a removed
// "##" leaves TOK_PASTE_LEFT on the token before it.  A "##" directly after
// another one stays in the body as an extra token, moved behind the others.
#ifndef VORN_LIBPREP_MACRO_H
#define VORN_LIBPREP_MACRO_H

#include <cstdint>
#include <ctime>

#include "libprep/line-map.h"
#include "libprep/token.h"

struct preproc_reader;
struct ident_node;

// Record kinds (bits 0-1) and flags.
enum macro_bits : uint8_t {
  MACRO_KIND_MASK = 0x3,
  MACRO_KIND_ISO = 0,
  MACRO_KIND_ASSERTION = 1,
  MACRO_KIND_TRADITIONAL = 2,
  MACRO_FUNLIKE = 0x4,
  MACRO_VARIADIC = 0x8,
  MACRO_SYSHDR = 0x10,
  MACRO_USED = 0x20,
  MACRO_EXTRA_TOKENS = 0x40,
};

// The built-in macros' kinds: the value of an IDENT_BUILTIN node.  The
// kinds from BT_HAS_ATTRIBUTE to BT_HAS_INCLUDE_NEXT are the built-ins that
// take an operand in parentheses, and they stay one contiguous run: the
// traditional line scanner recognises them by that range.
enum builtin_kind : unsigned {
  BT_LINE = 0,
  BT_DATE = 1,
  BT_FILE = 2,
  BT_FILE_NAME = 3,
  BT_BASE_FILE = 4,
  BT_INCLUDE_LEVEL = 5,
  BT_TIME = 6,
  BT_STDC = 7,
  BT_PRAGMA = 8,
  BT_TIMESTAMP = 9,
  BT_COUNTER = 10,
  BT_HAS_ATTRIBUTE = 11,  // __has_attribute and __has_cpp_attribute
  BT_HAS_STD_ATTRIBUTE = 12,  // __has_c_attribute
  BT_HAS_BUILTIN = 13,
  BT_HAS_INCLUDE = 14,
  BT_HAS_INCLUDE_NEXT = 15,
};

struct macro_record {
  ident_node **parameters;  // null without parameters
  location_t line;          // the definition's location
  uint32_t count;           // expansion tokens, extra "##" tokens included
  uint16_t param_count;
  uint8_t lazy;  // 0, or 1 + the client's index
  uint8_t bits;
  // Text contexts of the traditional line scanner now expanding the macro.
  uint32_t trad_expanding;
  // The expansion: COUNT tokens (or a traditional macro's text).
  union {
    preproc_token *tokens;
    const unsigned char *text;
  } expansion;
};

inline bool macro_is_funlike(const macro_record *macro) {
  return (macro->bits & MACRO_FUNLIKE) != 0;
}
inline bool macro_is_variadic(const macro_record *macro) {
  return (macro->bits & MACRO_VARIADIC) != 0;
}
// The expansion tokens without the trailing extra "##" tokens.
unsigned macro_real_token_count(const macro_record *macro);

// Definition.
// A blank record of KIND (one of the MACRO_KIND_ values) for the current
// directive.
void _cpp_make_macro(preproc_reader *reader, macro_bits kind, macro_record *macro);
// Parses the rest of a #define line after the macro name NODE and
// installs the definition; false (the node unchanged) on error.
bool _cpp_define_macro_from_directive(preproc_reader *reader, ident_node *node);
void _cpp_clear_node_definition(ident_node *node);
int _cpp_notify_macro_use(preproc_reader *reader, ident_node *node, location_t location);
// The definition text "NAME(PARAMS) BODY" in the reader's scratch buffer.
const unsigned char *cpp_macro_text(preproc_reader *reader, ident_node *node);
void define_macro_lazily(preproc_reader *reader, ident_node *node, unsigned index);
void fetch_deferred_macro(preproc_reader *reader, location_t location, ident_node *node);
bool macro_definitions_differ(const macro_record *a, const macro_record *b);
// The definition line and the system-header and used bits of NODE's macro,
// saved by #pragma push_macro and given back by pop_macro.
void macro_record_state(preproc_reader *reader, ident_node *node, location_t *line,
                        bool *system_header, bool *used);
void restore_macro_record_state(preproc_reader *reader, ident_node *node, location_t line,
                                bool system_header, bool used);

// __VA_OPT__ tracking over a definition or an expansion.
struct macro_argument;
enum va_opt_step : int {
  VA_OPT_ERROR = 0,
  VA_OPT_DROP = 1,
  VA_OPT_INCLUDE = 2,
  VA_OPT_BEGIN = 3,
  VA_OPT_END = 4,
};
struct va_opt_tracker {
  preproc_reader *reader;
  macro_argument *argument;  // the variadic argument; null at definition time
  bool variadic;
  int state;  // 0 outside, 1 after the name, 2 after "(", 3 + depth inside
  bool last_was_paste;
  location_t paste_location;
  location_t location;  // of the __VA_OPT__ name
  bool stringify;
  int update;  // 0 unknown, else VA_OPT_DROP or VA_OPT_INCLUDE
};
void va_opt_init(va_opt_tracker *tracker, preproc_reader *reader, bool variadic,
                 macro_argument *argument);
int va_opt_update(va_opt_tracker *tracker, const preproc_token *token);

// Expansion.
// The next token of the preprocessed stream, and with the location it is
// reported at.
const preproc_token *cpp_next_token(preproc_reader *reader);
const preproc_token *cpp_next_token_with_location(preproc_reader *reader, location_t *location);
const preproc_token *next_expanded_token(preproc_reader *reader, location_t *location);
void _cpp_enter_token_list(preproc_reader *reader, ident_node *macro, preproc_token *tokens,
                           unsigned count);
void _cpp_pop_context(preproc_reader *reader);
bool cpp_context_macro_in_system_header(preproc_reader *reader);
void preproc_scan_without_output(preproc_reader *reader);
// Whether NODE is an object-like macro (a built-in counts as one), after
// noting its use.
bool macro_is_object_like(preproc_reader *reader, ident_node *node);
// A PADDING token standing for SOURCE's spacing, in a temporary slot.
const preproc_token *padding_token(preproc_reader *reader, const preproc_token *source);
// Pushes a context over COUNT token pointers owned by BUFFER (freed on pop).
struct pooled_buffer;
void push_pointer_context(preproc_reader *reader, ident_node *macro, pooled_buffer *buffer,
                          const preproc_token **first, unsigned count);
// The macro-expansion tracking level in effect: 0 off, 1 the definition's
// positions only, 2 every token of an expansion.
unsigned macro_tracking_level(const preproc_reader *reader);
// Pushes a context over COUNT token pointers with one virtual location
// each; LOCATIONS (malloc'd) is freed with the context when BUFFER is set.
void push_tracked_context(preproc_reader *reader, ident_node *macro, pooled_buffer *buffer,
                          const preproc_token **first, location_t *locations, unsigned count);
// Lexes TEXT[0..LENGTH) (no newline) as one token in a temporary slot at
// LOCATION; *WHOLE says whether the token took the whole text.
preproc_token *lex_text_as_token(preproc_reader *reader, const unsigned char *text, size_t length,
                                 location_t location, bool *whole);
// Pastes RHS onto *LHS; false (and *LHS a copy without TOK_PASTE_LEFT)
// when the result is not one token.
bool paste_two_tokens(preproc_reader *reader, location_t location, const preproc_token **lhs,
                      const preproc_token *rhs);

// Arguments (macro-args.cc).
struct macro_argument {
  const preproc_token **tokens;  // null: the variadic argument was omitted
  const preproc_token **expanded;
  const preproc_token *stringified;
  uint32_t count;
  uint32_t expanded_count;
  uint32_t capacity;
  uint32_t expanded_capacity;
  location_t *locations;           // the tokens' virtual locations
  location_t *expanded_locations;  // the expanded tokens' virtual locations
  // For each "(" of the tokens, the distance to its ")" when reading the
  // group again changes none of its tokens, else 0; made on demand.
  uint32_t *group_ends;
  // An argument of an invocation nested in an argument being pre-expanded
  // borrows its tokens, locations and group ends: a slice of that
  // argument's arrays, neither grown nor freed with it.
  bool borrowed;
};
// Reads the arguments of an invocation of NODE after its "(": the
// arguments (null when the invocation is abandoned), their number, and
// the pragma tokens found among them (a null-terminated list of token
// pointer buffers, or null).
macro_argument *collect_macro_arguments(preproc_reader *reader, ident_node *node,
                                        pooled_buffer **pragmas);
void free_macro_arguments(macro_argument *args, unsigned count);
bool check_argument_count(preproc_reader *reader, const macro_record *macro,
                          const ident_node *node, unsigned count);
const preproc_token *stringify_argument(preproc_reader *reader, const preproc_token *const *tokens,
                                        unsigned count);
// Fills ARGUMENT's expanded tokens once.  Nested too deeply, it sets the
// reader's nesting overflow and leaves them empty: the invocations around
// it are then abandoned.
void pre_expand_argument(preproc_reader *reader, macro_argument *argument);

// Nested invocations (macro-nesting.cc).
// When the current context walks the argument being pre-expanded, takes
// argument number ARGC (1-based) of an invocation of MACRO whole as a slice
// of it into ARG, leaving its terminating "," or ")" to be read next;
// false (nothing read) when it cannot.
bool borrow_nested_argument(preproc_reader *reader, const macro_record *macro, unsigned argc,
                            macro_argument *arg);
// Whether one more level of pre-expansion may start here: false once the
// levels already under way have used the stack they may use.  Called at
// depth 0, it marks where the nesting begins.
bool nesting_stack_left(preproc_reader *reader);
// Of a run of COUNT padding tokens, at most three that space the output
// the same way, whatever came before: their indices in KEEP (ascending),
// their number returned.
unsigned shorten_padding_run(const preproc_token *const *run, unsigned count, unsigned keep[3]);
// Substitutes ARGS into NODE's replacement list and pushes the result
// (with tracking, through a macro map opened at EXPANSION); false when
// the expansion is abandoned.
bool replace_args(preproc_reader *reader, ident_node *node, macro_record *macro,
                  macro_argument *args, location_t expansion);

// Built-in macros (macro-builtin.cc).
const unsigned char *_cpp_builtin_macro_text(preproc_reader *reader, ident_node *node,
                                             location_t location);
int cpp_read_clock(preproc_reader *reader, time_t *time);
// After a "<": the header name up to ">" read from macro-expanded tokens
// (malloc'd), or null at the end of the line (the end of a directive or of
// a module control line, which *END, when given, is set to).  (Directives
// read theirs unexpanded: read_angled_header_name.)
char *read_expanded_angled_header_name(preproc_reader *reader,
                                       const preproc_token **end = nullptr);
int _cpp_check_unused_macro(preproc_reader *reader, ident_node *node, void *data);
// Warns about each macro defined outside included files and never used.
void warn_unused_macros(preproc_reader *reader);

#endif
