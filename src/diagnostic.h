// The diagnostic engine: every error, warning, note, fatal and internal
// error of the system is reported here.
//
// An entry point (error_at, warning_at, inform, fatal_error, ...) builds a
// diagnostic_record on the stack and hands it to report_one_diagnostic,
// which decides whether it is shown and as what kind (inhibited warnings,
// system headers, -Werror, option classification), counts it, formats the
// message through the engine's printer behind a prefix (location text and
// kind text), adds the CWE and option tags, lets the end callback quote the
// source, and finally decides what happens next: go on, stop with status 1
// (fatal errors, -Wfatal-errors, the error limit) or stop with status 4
// after the internal-error report.
//
// The drivers have no line table: every location is 0 and the location
// text is the program name, so a driver error reads "vorn++: error: ...".
//
// Broken invariants of the common library end in internal_abort
// (invariant.h), which reports an internal error through the engine when
// it has a printer and otherwise writes the one-line report itself and
// aborts.
//
// Once the engine has finished (its printer is gone: on the fatal and
// internal exits, or before it was ever set up), reports still work: they
// go plainly to standard error, so that exit handlers can report without
// touching freed state.  Nothing here may be called from a signal handler.
#ifndef VORN_DIAGNOSTIC_H
#define VORN_DIAGNOSTIC_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "hash-table.h"
#include "invariant.h"
#include "libprep/line-map.h"
#include "pretty-print.h"
#include "support/alloc.h"
#include "vec.h"

// The engine's callbacks and fields only point to these: the path module
// builds on the engine (diagnostic-path.h includes this header), and json
// and the edit context are used by the engine's code alone.
class event_path;
class json_value;
struct edit_session;

enum diagnostic_kind : int {
  DK_UNSPECIFIED = 0,  // no classification
  DK_IGNORED = 1,      // suppressed
  DK_FATAL = 2,
  DK_ICE = 3,  // internal error, reported with a backtrace
  DK_ERROR = 4,
  DK_SORRY = 5,
  DK_WARNING = 6,
  DK_ANACHRONISM = 7,
  DK_NOTE = 8,
  DK_DEBUG = 9,
  DK_PATH = 10,
  DK_PEDWARN = 11,    // becomes an error or a warning before printing
  DK_PERMERROR = 12,  // becomes an error or a warning in the entry point
  DK_WERROR = 13,     // counter slot of warnings shown as errors
  DK_ICE_NOBT = 14,   // internal error without backtrace
  DK_LAST_DIAGNOSTIC_KIND = 15,
  DK_POP = 16  // marks a pop in the classification history
};

// The text that starts a message of each kind, and the colour name of that
// text (null for none).
extern const char *const diagnostic_kind_text[DK_LAST_DIAGNOSTIC_KIND + 1];
extern const char *const diagnostic_kind_color[DK_LAST_DIAGNOSTIC_KIND + 1];

// The address the internal-error report sends users to.
extern const char *const bug_report_url;

// How the CWE tag links to the definition of a weakness.
extern const char *const cwe_site_url;

// Location-scoped classification, or a pop (kind DK_POP, OPTION the
// history length its push recorded).
struct classification_entry {
  location_t location;
  int option;
  int kind;
};

// First field: the CWE identifier of the weakness (0 for none).
struct diagnostic_cwe_metadata {
  int cwe;
};

// Inline room of a record's location list.
const uint32_t DIAGNOSTIC_INLINE_LOCATIONS = 8;

struct diagnostic_record;
struct diagnostic_engine;

typedef void (*diagnostic_begin_fn)(diagnostic_engine *engine, diagnostic_record *record);
typedef void (*diagnostic_span_heading_fn)(diagnostic_engine *engine,
                                           expanded_source_location where);
typedef void (*diagnostic_end_fn)(diagnostic_engine *engine, diagnostic_record *record,
                                  diagnostic_kind incoming_kind);
typedef void (*diagnostic_internal_error_fn)(diagnostic_engine *engine, const char *format,
                                             va_list *args);
typedef int (*diagnostic_option_enabled_fn)(int option, unsigned lang_mask, void *option_state);
// Returns a string from checked allocation, or null.
typedef char *(*diagnostic_option_name_fn)(diagnostic_engine *engine, int option,
                                           diagnostic_kind incoming_kind,
                                           diagnostic_kind final_kind);
typedef char *(*diagnostic_option_url_fn)(diagnostic_engine *engine, int option);
typedef void (*diagnostic_print_path_fn)(diagnostic_engine *engine, const event_path *path);
typedef json_value *(*diagnostic_path_to_json_fn)(diagnostic_engine *engine,
                                                  const event_path *path);
typedef void (*diagnostic_engine_fn)(diagnostic_engine *engine);
typedef void (*diagnostic_set_locations_fn)(diagnostic_engine *engine, diagnostic_record *record);

// Which column diagnostics count.
enum diagnostic_column_unit : int { COLUMN_UNIT_DISPLAY = 0, COLUMN_UNIT_BYTE = 1 };

// How quoted source shows the characters it escapes.
enum diagnostic_escape_format : int { ESCAPE_FORMAT_UNICODE = 0, ESCAPE_FORMAT_BYTES = 1 };

// What VORN_EXTRA_DIAGNOSTIC_OUTPUT and -fdiagnostics-parseable-fixits ask
// for after each diagnostic.
enum diagnostic_extra_output : int {
  EXTRA_OUTPUT_NONE = 0,
  EXTRA_OUTPUT_FIXITS_V1 = 1,  // machine-readable fix-its, byte columns
  EXTRA_OUTPUT_FIXITS_V2 = 2   // the same with display columns
};

// The one engine.  Every field is zero until diagnostic_engine_init; the
// option handlers change the settings directly between diagnostics.  The
// engine's source-file cache is `diagnostic_file_cache` (input.h).
struct diagnostic_engine {
  pp_printer *printer;  // owned; null before init and after finish
  int counts[DK_LAST_DIAGNOSTIC_KIND];  // per kind; DK_WERROR counts promoted warnings
  bool warnings_are_errors;             // -Werror
  int option_count;                     // option identifiers known
  diagnostic_kind *option_kinds;        // owned, option_count entries
  vec<classification_entry> *history;   // owned
  vec<int> *push_stack;                 // owned: history lengths at each push
  bool show_caret;                      // -fdiagnostics-show-caret
  int caret_width;                      // -fmessage-length=
  char caret_chars[3];
  bool show_cwe;             // -fdiagnostics-show-cwe
  int path_format;           // -fdiagnostics-path-format=
  bool show_path_depths;     // -fdiagnostics-show-path-depths
  bool show_option;          // -fdiagnostics-show-option
  bool abort_on_error;       // errors and fatal errors abort the process
  bool show_column;          // -fshow-column
  bool pedantic_errors;      // -pedantic-errors
  bool permissive;           // permissive errors become warnings
  int permissive_option;     // carried by permissive errors
  bool fatal_errors;         // -Wfatal-errors
  bool inhibit_warnings;     // -w
  bool warn_system_headers;  // -Wsystem-headers
  unsigned max_errors;       // -fmax-errors=; 0 for no limit
  diagnostic_begin_fn begin;
  diagnostic_span_heading_fn start_span;
  diagnostic_end_fn end;
  diagnostic_internal_error_fn internal_error_hook;
  diagnostic_option_enabled_fn option_enabled;
  void *option_state;
  diagnostic_option_name_fn option_name;
  diagnostic_option_url_fn option_url;
  diagnostic_print_path_fn print_path;
  diagnostic_path_to_json_fn path_to_json;
  void *client_data;
  location_t last_quoted_location;
  const ordinary_map *last_include_map;
  int lock;  // reports in progress
  unsigned lang_mask;
  bool inhibit_notes;
  bool colorize_source;
  bool show_labels;         // -fdiagnostics-show-labels
  bool show_line_numbers;   // -fdiagnostics-show-line-numbers
  int min_margin_width;     // -fdiagnostics-minimum-margin-width=
  bool show_ruler;
  bool report_bug;          // -freport-bug
  diagnostic_extra_output extra_output;
  diagnostic_column_unit column_unit;      // -fdiagnostics-column-unit=
  int column_origin;                       // -fdiagnostics-column-origin=
  int tab_stop;                            // -ftabstop=
  diagnostic_escape_format escape_format;  // -fdiagnostics-escape-format=
  edit_session *edit_context;  // owned, or null
  int group_depth;
  int group_emissions;
  diagnostic_engine_fn begin_group;
  diagnostic_engine_fn end_group;
  diagnostic_engine_fn final;
  diagnostic_set_locations_fn set_locations;
  hash_table<location_set_traits> *include_seen;  // owned, made on first use
};

extern diagnostic_engine *global_diagnostic_engine;

// The location text of driver diagnostics and the name in the final
// warnings-as-errors line; the driver sets it at start-up.
extern const char *program_base_name;
// Where the entry points that take no location report.
extern location_t current_input_location;

// Set-up and settings.

void diagnostic_engine_init(diagnostic_engine *engine, int option_count);
// Runs the final callback, then frees the source-file cache, the option
// kinds, the printer, the edit context and the include-seen set.
void diagnostic_engine_finish(diagnostic_engine *engine);
// The caret width from -fmessage-length=VALUE; 0 means the terminal's.
void diagnostic_set_caret_width(diagnostic_engine *engine, int value);
// COLUMNS as a positive integer, else INT_MAX.
int terminal_width_from_env();
// MODE is a diagnostic_color_mode; a negative mode means automatic.
void diagnostic_color_setup(diagnostic_engine *engine, int mode);
void diagnostic_urls_setup(diagnostic_engine *engine, int mode);
typedef const char *(*input_charset_fn)(const char *path);
void diagnostic_set_input_context(diagnostic_engine *engine, input_charset_fn charset_callback,
                                  bool skip_bom);

// Prints the unified diff of the fix-its gathered in the engine's edit
// context on the printer's stream, unwrapped; nothing without one.
void diagnostic_print_edit_diff(diagnostic_engine *engine, bool show_file_names);

// Records and reporting.

struct diagnostic_record {
  format_call message;
  annotated_location *location;  // the same as the message's
  const diagnostic_cwe_metadata *metadata;
  void *client_data;  // the message's data points here while it is reported
  diagnostic_kind kind;
  int option;  // 0: not controlled by an option
  vec<location_t> *locations;  // starts on location_storage
  // Inline room for the location list: a vec header and 8 locations.
  alignas(uint32_t) unsigned char location_storage[2 * sizeof(uint32_t) +
                                                   DIAGNOSTIC_INLINE_LOCATIONS *
                                                       sizeof(location_t)];
  void *spare;
  bool all_in_system_headers;
};

// Fills RECORD (errno saved, option 0, no metadata, an empty location
// list); a null LOCATION is an internal error.
void diagnostic_set_info(diagnostic_record *record, const char *format, va_list *args,
                         annotated_location *location, diagnostic_kind kind);
void diagnostic_set_info_translated(diagnostic_record *record, const char *format,
                                    va_list *args, annotated_location *location,
                                    diagnostic_kind kind);
// Frees what reporting RECORD added to it.
void diagnostic_release_record(diagnostic_record *record);
// Reports RECORD; returns whether it was shown.
bool report_one_diagnostic(diagnostic_engine *engine, diagnostic_record *record);
// What happens after a diagnostic of KIND was printed: nothing, or the end
// of the process.
void diagnostic_action_after_output(diagnostic_engine *engine, diagnostic_kind kind);
// Ends the process with status 1 when the error limit is reached, after
// finishing the engine when FLUSH is set.
void diagnostic_check_error_limit(diagnostic_engine *engine, bool flush);

// Classification.

// Classifies OPTION as KIND from LOCATION on (0: everywhere); returns the
// kind it had.
diagnostic_kind diagnostic_classify_option(diagnostic_engine *engine, int option,
                                           diagnostic_kind kind, location_t location);
void diagnostic_push_classification(diagnostic_engine *engine);
void diagnostic_pop_classification(diagnostic_engine *engine, location_t location);
// Runs RECORD's filters: its locations, the option's state, system
// headers, the classification history and the per-option kinds.
bool diagnostic_passes_filters(diagnostic_engine *engine, diagnostic_record *record);
// Whether a warning for OPTION at LOCATION would be shown.
bool warning_enabled_at(location_t location, int option);

// Groups: reports between the outermost begin and end form one unit.

void diagnostic_group_begin();
void diagnostic_group_end();
struct diagnostic_group_scope {
  diagnostic_group_scope() { diagnostic_group_begin(); }
  ~diagnostic_group_scope() { diagnostic_group_end(); }
  diagnostic_group_scope(const diagnostic_group_scope &) = delete;
  diagnostic_group_scope &operator=(const diagnostic_group_scope &) = delete;
};

// Text of diagnostics.

char *diagnostic_build_prefix(diagnostic_engine *engine, diagnostic_record *record);
char *diagnostic_location_text(diagnostic_engine *engine, expanded_source_location where);
char *diagnostic_file_prefix(diagnostic_engine *engine, const char *text);
int converted_column_number(diagnostic_engine *engine, expanded_source_location where);
void default_diagnostic_begin(diagnostic_engine *engine, diagnostic_record *record);
void default_span_heading_callback(diagnostic_engine *engine, expanded_source_location where);
void default_diagnostic_end(diagnostic_engine *engine, diagnostic_record *record,
                            diagnostic_kind incoming_kind);
void default_diagnostic_final(diagnostic_engine *engine);
void print_cwe_tag(diagnostic_engine *engine, diagnostic_record *record);
void print_option_tag(diagnostic_engine *engine, diagnostic_record *record,
                      diagnostic_kind incoming_kind);
// One "fix-it:" line per fix-it of LOCATION; MODE is an extra output.
void print_parseable_fixits(pp_printer *printer, annotated_location *location,
                            diagnostic_extra_output mode, diagnostic_engine *engine);
// TEXT in double quotes with C escapes; bytes outside printable ASCII octal.
void print_escaped_string(pp_printer *printer, const char *text);
void diagnostic_report_include_chain(diagnostic_engine *engine, location_t location);
bool include_chain_already_reported(diagnostic_engine *engine, const ordinary_map *map);

// Quotes the source lines of LOCATION under a diagnostic of KIND
// (diagnostic-show-locus.h).
void show_source_locus(diagnostic_engine *engine, annotated_location *location,
                       diagnostic_kind kind);

// Backtraces of internal errors.
//
// The stack-trace library walks the stack for the report and the demangler
// names its functions; a test may install a provider of its own.

// Called per frame (FILE and FUNCTION may be null); non-zero stops the walk.
typedef int (*backtrace_frame_fn)(void *data, uintptr_t pc, const char *file, int line,
                                  const char *function);
// ERRNUM: negative for nothing to say, 0 for MESSAGE alone, else an errno.
typedef void (*backtrace_error_fn)(void *data, const char *message, int errnum);

struct backtrace_provider {
  // Walks the calling thread's stack past SKIP frames, calling FRAME on each
  // until it returns non-zero; failures go to ERROR.  Both receive DATA.
  void (*walk)(int skip, backtrace_frame_fn frame, backtrace_error_fn error, void *data);
  // The demangled NAME under OPTIONS from malloc, or null; may be null.
  char *(*demangle)(const char *name, int options);
};

// The stack-trace library and the demangler; installed until replaced.
extern const backtrace_provider stackwalk_backtrace_provider;

// Installs PROVIDER (null removes it); returns the previous one.
const backtrace_provider *set_backtrace_provider(const backtrace_provider *provider);

const int BACKTRACE_MAX_FRAMES = 20;
const int BACKTRACE_DEMANGLE_OPTIONS = 0x400b;

struct backtrace_walk {
  int frames;   // frames counted towards the limit
  int printed;  // frames written
};

// The frame callback: skips the engine's own frames at the top, stops at
// 20 frames or at main, writes "0x%lx %s\n\t%s:%d\n".
int backtrace_frame_report(void *data, uintptr_t pc, const char *file, int line,
                           const char *function);
void backtrace_error_report(void *data, const char *message, int errnum);
// Writes a backtrace of the caller on standard error; returns the number of
// frames written.
int print_backtrace();

// Entry points.

// Formats without wrapping or prefix and flushes; nothing is counted.
void print_verbatim(const char *format, ...);
// A note printed directly: no filtering, counting, group or tags.
void append_note(diagnostic_engine *engine, location_t location, const char *format, ...);
bool emit_diagnostic_at(diagnostic_kind kind, location_t location, int option,
                        const char *format, ...);
bool emit_diagnostic_common(annotated_location *location,
                            const diagnostic_cwe_metadata *metadata, int option,
                            const char *format, va_list *args, diagnostic_kind kind);
bool emit_diagnostic_rich(diagnostic_kind kind, annotated_location *location, int option,
                          const char *format, ...);
bool emit_diagnostic_with_args(diagnostic_kind kind, location_t location, int option,
                               const char *format, va_list *args);
void inform(location_t location, const char *format, ...);
void inform(annotated_location *location, const char *format, ...);
void inform_plural(location_t location, uint64_t n, const char *singular, const char *plural,
                   ...);
bool warning_at_input(int option, const char *format, ...);
bool warning_at(location_t location, int option, const char *format, ...);
bool warning_at(annotated_location *location, int option, const char *format, ...);
bool warning_meta(annotated_location *location, const diagnostic_cwe_metadata *metadata,
                  int option, const char *format, ...);
bool warning_n(annotated_location *location, int option, uint64_t n, const char *singular,
               const char *plural, ...);
bool warning_n(location_t location, int option, uint64_t n, const char *singular,
               const char *plural, ...);
bool pedwarn(location_t location, int option, const char *format, ...);
bool pedwarn(annotated_location *location, int option, const char *format, ...);
bool permerror(location_t location, const char *format, ...);
bool permerror(annotated_location *location, const char *format, ...);
void error_at_input(const char *format, ...);
void error_plural(location_t location, uint64_t n, const char *singular, const char *plural,
                  ...);
void error_at(location_t location, const char *format, ...);
void error_at(annotated_location *location, const char *format, ...);
void sorry_at_input(const char *format, ...);
void sorry_at_location(location_t location, const char *format, ...);
[[noreturn]] void fatal_error(location_t location, const char *format, ...);
[[noreturn]] void internal_error(const char *format, ...);
[[noreturn]] void internal_error_no_backtrace(const char *format, ...);
// Whether an error or a "sorry" was counted (promoted warnings are not).
bool any_errors_seen();

// Plain text: printf formats, no prefix, nothing counted.
void print_notice(FILE *stream, const char *format, ...) VORN_PRINTF(2, 3);
char *format_message_string(const char *format, ...) VORN_PRINTF(1, 2);

// Small helpers.

// PATH below the directory it shares with this module's own source file:
// "diagnostic.cc" for this file, "libprep/line-map.cc" for a file in the
// sibling directory.  Leading "../" groups are skipped; a path that is not
// absolute after them is returned whole.
const char *trim_source_path(const char *path);

// The number of decimal digits of N (1 for 0); a negative N is an internal
// error.
int num_digits(int n);

#endif
