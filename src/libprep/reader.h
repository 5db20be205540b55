// The preprocessor's reader: the whole state of one preprocessing run of one
// translation unit, its options, its client callbacks and its language
// table.
//
// A client creates a reader for a language row, adjusts the options and
// callbacks, runs the post-option step, sets up the converters and the
// built-in macros, enters the main file, reads tokens to the end of input,
// finishes and destroys the reader.  The language row fills nineteen
// language-dependent options from language_flags_table; every other option
// has a fixed default.  The modules of the library all work on this record;
// fields that only one module uses are grouped and commented with it.
#ifndef VORN_LIBPREP_READER_H
#define VORN_LIBPREP_READER_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "libprep/charset.h"
#include "libprep/ident-table.h"
#include "libprep/include-dir.h"
#include "libprep/line-map.h"
#include "libprep/token-context.h"
#include "libprep/token-run.h"
#include "libprep/token.h"
#include "support/obstack.h"
#include "support/ptr-hash.h"

class annotated_location;
struct input_buffer;
struct line_note;
struct source_file;
struct deps_record;
struct macro_record;
struct macro_argument;
struct pragma_entry;
struct pushed_macro;
struct if_operand;
struct file_lookup_block;

// The rows of language_flags_table.
enum preproc_language : int32_t {
#define LANGUAGE_COLUMN(name, field)
#define LANGUAGE(row, stdc_version, cplusplus, columns) LANG_##row,
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
  LANG_COUNT
};

// The language-dependent options of one row (its columns, one byte each,
// in table order), which set_reader_language copies into the options.
struct language_flags {
#define LANGUAGE_COLUMN(name, field) uint8_t field;
#define LANGUAGE(row, stdc_version, cplusplus, columns)
#include "libprep/languages.def"
#undef LANGUAGE
#undef LANGUAGE_COLUMN
  // Beyond the options: the row's C standard as its __STDC_VERSION__
  // value, and the definition of __STDC_VERSION__ that value makes (0 and
  // null for C90, C++ and assembler rows).
  long stdc_version;
  const char *stdc_version_definition;
  // The row's C++ standard as its __cplusplus value, and the definition
  // of __cplusplus a reader of the row makes (0 and null for a C or
  // assembler row).
  long cplusplus;
  const char *cplusplus_definition;
};

extern const language_flags language_flags_table[LANG_COUNT];

// Whether language row ROW is a C row: neither C++ nor assembler.
inline bool language_is_c(int32_t row) {
  return !language_flags_table[row].is_cxx && row != LANG_ASM;
}
// Whether language row ROW follows a C standard older than that of row
// STANDARD (C90, which has no __STDC_VERSION__, is older than every other);
// never for a C++ or assembler row.
inline bool c_standard_before(int32_t row, preproc_language standard) {
  return language_is_c(row) &&
         language_flags_table[row].stdc_version < language_flags_table[standard].stdc_version;
}
// Whether language row ROW follows the C++ standard of row STANDARD or a
// later one; never for a C or assembler row.
inline bool cxx_standard_at_least(int32_t row, preproc_language standard) {
  return language_flags_table[row].cplusplus >= language_flags_table[standard].cplusplus;
}
// Whether language row ROW follows the C++ standard of row STANDARD.
inline bool cxx_standard_is(int32_t row, preproc_language standard) {
  return language_flags_table[row].cplusplus == language_flags_table[standard].cplusplus;
}

struct preproc_options {
  int32_t language_row;
  uint8_t is_cxx;
  uint8_t is_objc;
  uint8_t drop_comments;
  uint8_t drop_comments_in_macros;
  uint8_t trigraphs_on;
  uint8_t digraphs_on;
  uint8_t ext_number_syntax;
  uint8_t unicode_prefix_literals;
  uint8_t u8_char_literals_on;
  uint8_t raw_strings_on;
  uint8_t list_included_names;
  uint8_t deprecated_warning;
  uint8_t comment_warning;
  uint8_t date_time_warning;
  uint8_t missing_dir_warning;
  uint8_t trigraph_warning;  // 2: not given, settled by the post-option step
  uint8_t multichar_warning;
  uint8_t traditional_warning;
  uint8_t long_long_warning;
  uint8_t endif_label_warning;
  uint8_t sign_change_warning;
  uint8_t variadic_macro_warning;
  uint8_t builtin_redefined_warning;
  uint8_t fallthrough_warning;
  uint8_t use_remap_files;
  uint8_t dollar_in_identifiers;
  uint8_t ucn_identifiers_on;
  uint8_t dollar_warning;
  uint8_t undefined_in_if_warning;
  uint8_t expansion_to_defined_warning;
  uint8_t unused_macro_warning;
  uint8_t c99_rules;
  uint8_t strict_standard;
  uint8_t pedantic_mode;
  uint8_t input_preprocessed;
  uint8_t track_macro_expansion;
  uint8_t cxx_operator_names_on;
  uint8_t cxx_operator_name_warning;
  uint8_t traditional_mode;
  uint8_t user_literals_on;
  uint8_t literal_suffix_warning;
  uint8_t numeric_extensions_on;
  uint8_t c11_identifier_set;
  uint8_t binary_literals_on;
  uint8_t digit_separators_on;
  uint8_t decimal_float_suffixes_on;
  uint8_t va_opt_on;
  uint8_t scope_token_on;
  uint8_t elifdef_on;
  uint8_t modules_on;
  uint8_t size_t_suffixes_on;
  const char *narrow_charset_option;
  const char *wide_charset_option;
  const char *input_charset_option;
  int32_t normalisation_warning;
  uint8_t invalid_pch_warning;
  int8_t c90_c99_compat_warning;  // -1: not given
  int8_t c11_c2x_compat_warning;  // -1: not given
  uint8_t cxx11_compat_warning;
  uint8_t bidi_warning_level;
  int32_t dep_style;  // 0 none, 1 user headers, 2 system headers too
  uint8_t dep_missing_files;
  uint8_t dep_phony_targets;
  uint8_t dep_modules;
  uint8_t dep_skip_main_file;
  uint8_t dep_missing_fatal;
  uint64_t arith_precision;
  uint64_t char_bits;
  uint64_t int_bits;
  uint64_t wchar_bits;
  uint8_t char_is_unsigned;
  uint8_t wchar_is_unsigned;
  uint8_t target_big_endian;
  uint8_t stdc_zero_in_system_headers;
  uint8_t directives_only_mode;
  uint8_t canonicalise_system_paths;
  uint32_t include_depth_limit;
  uint8_t main_file_search;  // 0 as given, 2 the quote chain, 3 the bracket chain
};

// The text of a string the library hands a client.
struct preproc_string {
  uint32_t length;
  const unsigned char *text;
};

// Diagnostic levels and the hook every diagnostic goes through (see
// errors.h for the reasons and entry points).
typedef bool (*preproc_diagnostic_hook)(preproc_reader *reader, int level, int reason,
                                        annotated_location *location, const char *format,
                                        va_list *args);

// The client's hooks; a null hook is skipped, except report_diagnostic.
struct preproc_callbacks {
  void (*on_line_change)(preproc_reader *reader, const preproc_token *token, int parsing_args);
  void (*on_file_change)(preproc_reader *reader, const ordinary_map *map);
  void (*on_dir_change)(preproc_reader *reader, const char *directory);
  void (*on_include)(preproc_reader *reader, location_t location, const unsigned char *directive,
                     const char *header, int angle_brackets, const preproc_token **comments);
  void (*on_define)(preproc_reader *reader, location_t location, ident_node *node);
  void (*on_undef)(preproc_reader *reader, location_t location, ident_node *node);
  void (*on_ident)(preproc_reader *reader, location_t location, const preproc_string *text);
  void (*on_unknown_pragma)(preproc_reader *reader, location_t location);
  int (*on_check_pch)(preproc_reader *reader, const char *name, int fd);
  void (*on_read_pch)(preproc_reader *reader, const char *name, int fd, const char *header_path);
  const char *(*on_missing_header)(preproc_reader *reader, const char *header,
                                   include_dir **directory);
  ident_node *(*on_macro_to_expand)(preproc_reader *reader, const preproc_token *token);
  preproc_diagnostic_hook report_diagnostic;
  void (*on_defined_used)(preproc_reader *reader, location_t location, ident_node *node);
  void (*on_undefined_used)(preproc_reader *reader, location_t location, ident_node *node);
  void (*on_before_define)(preproc_reader *reader);
  void (*on_macro_used)(preproc_reader *reader, location_t location, ident_node *node);
  int (*on_has_attribute)(preproc_reader *reader, bool std_c_attribute);
  int (*on_has_builtin)(preproc_reader *reader);
  void (*on_lazy_macro)(preproc_reader *reader, macro_record *macro, unsigned index);
  macro_record *(*on_deferred_macro)(preproc_reader *reader, location_t location,
                                     ident_node *node);
  time_t (*on_source_date_epoch)(preproc_reader *reader);
  const char *(*on_suggestion)(preproc_reader *reader, const char *name,
                               const char *const *candidates);
  void (*on_comment)(preproc_reader *reader, location_t location, const unsigned char *text,
                     size_t length);
  const char *(*on_remap_file_name)(const char *name);
  char *(*on_translate_include)(preproc_reader *reader, linemap_set *line_maps,
                                location_t location, const char *path);
};

// A comment kept for the client (the tokeniser's saved-comment list).
struct saved_comment {
  char *text;
  location_t location;
};

// The directive and lexer state bytes.
struct reader_state {
  uint8_t in_directive;      // 0 no, 1 directive, 2 the #include family
  uint8_t directive_kind;    // the current directive's row
  uint8_t skipping;
  uint8_t prevent_expansion;  // a counter
  uint8_t angled_headers;
  uint8_t in_deferred_pragma;
  uint8_t pragma_allow_expansion;
  uint8_t parsing_args;  // 0 no, 1 looking for "(", 2 in the arguments
  uint8_t discarding_output;
  uint8_t save_comments;
  uint8_t directive_wants_padding;
  uint8_t poisoned_ok;
  uint8_t va_args_ok;
};

// Include-guard detection.
struct guard_state {
  bool valid;
  const ident_node *guard_macro;  // the macro guarding the current file
  const ident_node *candidate;    // the #ifndef macro of a possible guard
};

// The cached date and time texts and the source time.
struct date_time_cache {
  const unsigned char *date;
  const unsigned char *time;
  time_t source_time;   // -1 until read
  int source_time_state;  // 0 not yet read
};

struct preproc_reader {
  // 1. Input.
  input_buffer *buffer;
  reader_state state;

  // 2. Line maps, the directive line and the pooled buffers.
  linemap_set *line_maps;  // the client's, never owned
  location_t directive_line;
  pooled_buffer *free_buffs;
  pooled_buffer *aligned_pool;
  pooled_buffer *unaligned_pool;

  // 3. Token contexts and the current directive.
  token_context base_context;
  token_context *context;
  const void *directive;  // the current directive's table row
  preproc_token directive_result;

  // 4. Include search and files.
  include_dir no_search_path;
  include_dir *quote_include;
  include_dir *bracket_include;
  bool quote_ignores_source_dir;
  source_file *main_file;
  source_file *all_files;
  ptr_hash_table *file_hash;
  ptr_hash_table *dir_hash;
  void *nonexistent_files;  // the negative-lookup memory
  bool seen_once_only;
  ptr_hash_table *negative_table;      // paths known not to exist, kept in nonexistent_files
  file_lookup_block *lookup_blocks;    // where the two hashes' entries are carved
  unsigned lookup_block_used;          // entries used of the newest block

  // 5. Include-guard detection.
  guard_state guard;

  // 6. Token runs and the expansion scratch buffer.
  token_run base_run;
  token_run *cur_run;
  preproc_token *cur_token;
  unsigned lookaheads;
  unsigned keep_tokens;
  // Copies of first tokens of lines (the run slots they came from may be
  // reused since), for the line-change hook.  line_start: the line last
  // announced outside a macro's arguments, where the client's output
  // stands.  args_line_start: the last line begun inside a macro's
  // arguments (args_line_pending), which the expansion does not leave: it
  // comes out on the invocation's line.  Once a token past the arguments is
  // read, the source stands on that line: passed_line (args_line_passed),
  // until a line is announced.  After a _Pragma's line the hook gets the
  // line the source stands on.
  preproc_token line_start;
  preproc_token args_line_start;
  preproc_token passed_line;
  bool args_line_pending;
  bool args_line_passed;
  unsigned char *macro_buffer;
  size_t macro_buffer_length;
  // The line-note array of the last text lexed as one token, kept for the
  // next: pastes and built-in macros lex one short line each, and would
  // otherwise allocate and free a note array every time.
  line_note *spare_notes;
  unsigned spare_notes_cap;

  // 7. Execution character sets: narrow, UTF-8, UTF-16, UTF-32, wide.
  charset_converter narrow_cset;
  charset_converter utf8_cset;
  charset_converter utf16_cset;
  charset_converter utf32_cset;
  charset_converter wide_cset;

  // 8. Built-in macro state: __DATE__, __TIME__, the source time and
  // __COUNTER__.
  date_time_cache date_time;
  unsigned counter;

  // 9. Tokens the reader hands out itself.
  preproc_token avoid_paste;  // PADDING, location 0, no source
  preproc_token endarg;       // EOF, location 0, no flags

  // 10. Dependency output, made on first request.
  deps_record *deps;

  // 11. Obstacks.
  obstack ident_obstack;   // nodes, when the reader owns its table
  obstack buffer_obstack;  // input buffers and conditional entries

  // 12. Pragmas, and the macros #pragma push_macro saved.
  pragma_entry *pragmas;
  pushed_macro *pushed_macros;

  // 13. The client's hooks.
  preproc_callbacks cb;

  // 14. Identifiers (the table, and whether the reader owns it) and #if
  // evaluation: the operand stack, whether an expression is being read,
  // and the depth of sub-expressions whose value is not used.
  ident_table *idents;
  bool owns_idents;
  if_operand *op_stack;
  if_operand *op_limit;
  bool in_if_expression;
  unsigned skip_eval;

  // 15. Options.
  preproc_options opts;

  // 16. Special identifiers.
  struct {
    ident_node *n_defined;
    ident_node *n_true;
    ident_node *n_false;
    ident_node *n__VA_ARGS__;
    ident_node *n__VA_OPT__;
    // Module keywords and their internal forms, when modules are on.
    ident_node *n_export;
    ident_node *n_module;
    ident_node *n_import;
    ident_node *n__import;
    ident_node *n_export_internal;
    ident_node *n_module_internal;
    ident_node *n_import_internal;
  } spec_nodes;

  // 17. Traditional mode: the output buffer and the line overlay.
  unsigned char *trad_out_base;
  unsigned char *trad_out_limit;
  unsigned char *trad_out_cur;
  const unsigned char *overlay_saved_cur;
  const unsigned char *overlay_saved_rlimit;
  bool overlay_active;
  input_buffer *overlay_buffer;
  const unsigned char *overlay_saved_line_base;
  const unsigned char *overlay_saved_next_line;
  location_t trad_out_line;  // the line being output

  // 18. Comments: those saved for the client, and the lines of the one
  // just read.
  saved_comment *comments;
  unsigned comment_count;
  unsigned comment_capacity;
  // The block comment just read, when it spans lines that do not follow
  // one another in the buffer (cleaning a line in place leaves stale bytes
  // between it and the next): its lines as the lexer read them, joined by
  // newlines.  Empty when the buffer's bytes are the comment's text.
  unsigned char *comment_lines;
  size_t comment_lines_length;
  size_t comment_lines_capacity;

  // 19. Further lexer state.
  location_t forced_token_location;
  location_t line_end_location;  // where the last line read ended
  bool fallthrough_comment;
  uint8_t module_line_kind;

  // 20. Macro expansion: the invocation under way, and the arguments
  // being pre-expanded: how deeply they nest, the innermost one and the
  // context over its tokens, whether the nesting went past its limit (the
  // invocations around it are then abandoned), and the lowest stack
  // address the nesting may reach (set by the outermost one).
  bool about_to_expand;
  location_t invocation_location;
  const ident_node *top_most_macro;
  bool expanding_arguments;
  unsigned argument_depth;
  const ident_node *argument_macro;  // the macro whose arguments are substituted
  macro_argument *expanding_argument;
  token_context *expanding_context;
  bool argument_nesting_overflow;
  uintptr_t argument_stack_floor;

  // 21. The main file's first line.
  location_t main_loc;
};

// The location of the start of the line being read; 0 without line maps.
inline location_t reader_current_line(const preproc_reader *reader) {
  return reader->line_maps ? reader->line_maps->highest_line : UNKNOWN_LOCATION;
}

// Creation and destruction.
preproc_reader *preproc_reader_create(int32_t language, ident_table *table, linemap_set *line_maps);
void preproc_reader_destroy(preproc_reader *reader);
void set_reader_language(preproc_reader *reader, int32_t language);
void set_reader_line_maps(preproc_reader *reader, linemap_set *line_maps);

// Identifiers.
// Gives READER its identifier table, TABLE or (when null) one of its own,
// and interns the directive names and the special identifiers in it.
void init_reader_identifiers(preproc_reader *reader, ident_table *table);
ident_node *lookup_identifier(preproc_reader *reader, const unsigned char *text, size_t length);
bool identifier_is_macro(preproc_reader *reader, const unsigned char *text, size_t length);
void for_each_identifier(preproc_reader *reader, ident_walk_fn callback, void *data);

// Built-in and predefined macros.
void enter_builtin_macros(preproc_reader *reader);
// Re-enters the built-in row named NAME[0..LENGTH) (#pragma pop_macro).
void reenter_builtin_macro(preproc_reader *reader, const unsigned char *name, size_t length);
void init_builtin_macros(preproc_reader *reader, bool hosted);

// The standard predefined macros of init_builtin_macros, each as a text of
// the name, a blank and the value, in the order they are defined; returns
// the count (at most 8).
unsigned standard_macro_definitions(const preproc_reader *reader, bool hosted,
                                    const char *out[8]);

void preproc_post_options(preproc_reader *reader);
const char *preproc_enter_main_file(preproc_reader *reader, const char *file_name, bool injected);
location_t main_file_location(const preproc_reader *reader);
// When the last ordinary map of SET was made by a rename (the line maps
// record a verbatim rename as a plain one), folds it into the map before it
// (which keeps its start and reason); returns whether it did.
bool fold_verbatim_rename(linemap_set *set);
// Preprocessed input: a linemarker line naming the directory the input was
// made in ("# 1 "/dir//"") goes to the directory hook and is consumed;
// any other line is left to be read.
void read_working_directory_line(preproc_reader *reader);
void preproc_finish(preproc_reader *reader, FILE *deps_stream);

// C++ alternative operator names.
const char *operator_alternative_name(token_kind kind);

// The reader's options and hooks (the client interface).
preproc_options *reader_options(preproc_reader *reader);
preproc_callbacks *reader_callbacks(preproc_reader *reader);
void set_reader_callbacks(preproc_reader *reader, const preproc_callbacks *callbacks);

#endif
