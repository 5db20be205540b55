// The diagnostic engine's reporting path, its endings and entry points.
//
// report_one_diagnostic runs a record through a fixed sequence: visibility
// (inhibited warnings and notes, system headers, -Werror), the re-entry
// guard, the filters, the error limit, the internal-error checks, counting,
// formatting behind the prefix, the tags, the end callback, the
// machine-readable fix-its and the after-output action, which may end the
// process.  Every end of the process goes through end_process: the engine
// is finished first, so reports from exit handlers find no printer and go
// plainly to standard error, and a report made while the process is
// already exiting never calls exit a second time.
//
// trim_source_path measures a path against this file's own absolute path,
// which the compiler records in __FILE__ (the build passes absolute source
// paths): the common leading directories are dropped so that reports name
// files relative to the source tree.  The backtrace filter skips frames of
// this file at the top of the stack, which is why everything that is on
// the stack while a backtrace is taken lives here.
#include "diagnostic.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "diagnostic-color.h"
#include "diagnostic-path.h"
#include "edit-context.h"
#include "hash-table.h"
#include "input.h"
#include "support/filenames.h"
#include "vec.h"
#include "vorn-config.h"

// report_one_diagnostic and diagnostic_build_prefix index this table and the colour table by
// record kind, so the order of both must follow the kind enumeration. The texts that get printed
// carry their own ": ", because the prefix adds no separator between the kind and the message.
const char *const diagnostic_kind_text[DK_LAST_DIAGNOSTIC_KIND + 1] = {
    "",
    "",
    "fatal error: ",
    "internal compiler error: ",
    "error: ",
    "sorry, unimplemented: ",
    "warning: ",
    "anachronism: ",
    "note: ",
    "debug: ",
    "path: ",
    "pedwarn: ",
    "permerror: ",
    "error: ",
    "internal compiler error: ",
    "must-not-happen",
};

// A null entry gives that kind plain text: the colour helpers turn a null name into empty start
// and stop sequences. The bracketed tags after a message use the same entry as the kind text.
const char *const diagnostic_kind_color[DK_LAST_DIAGNOSTIC_KIND + 1] = {
    nullptr, nullptr, "error", "error", "error", "error", "warning", "warning",
    "note",  "note",  "path",  nullptr, nullptr, nullptr, "error",   nullptr,
};

const char *const bug_report_url = VORN_BUG_REPORT_URL;
const char *const cwe_site_url = "https://cwe.mitre.org";

const char *program_base_name = "";
// The entry points that take no location report here: warning_at_input, error_at_input,
// sorry_at_input and both internal_error functions.
location_t current_input_location = UNKNOWN_LOCATION;

namespace {

// Static storage starts zeroed, so until diagnostic_engine_init runs the printer is null and a
// report takes the report_plainly route.
diagnostic_engine engine_instance;

const char OWN_SOURCE_PATH[] = __FILE__;

// Status 1 ends a fatal error, a reached error limit and a run stopped by -Wfatal-errors. Status 4
// is kept for internal errors, including the "confused by earlier errors" ending.
const int FATAL_EXIT_CODE = 1;
const int ICE_EXIT_CODE = 4;

// May be replaced by set_backtrace_provider, even with null. Both users test for that:
// print_backtrace then prints nothing and backtrace_frame_report leaves names as they are.
const backtrace_provider *installed_backtrace_provider = &stackwalk_backtrace_provider;

// diagnostic_set_info constructs this type with placement new inside the record's
// location_storage. The two assertions stop the build if a larger inline count or a stricter
// alignment no longer fits that space.
typedef vec_storage<location_t, DIAGNOSTIC_INLINE_LOCATIONS> record_location_storage;
static_assert(sizeof(record_location_storage) <= sizeof(diagnostic_record::location_storage),
              "the record holds its inline location list");
static_assert(alignof(record_location_storage) <= alignof(uint32_t),
              "the record's inline location list is aligned");

// The status the process is ending with, once an end has begun.
int ending_status = -1;

// Ends the process with STATUS.  A second end (from an exit handler run by
// the first) leaves at once with the first status instead of running the
// exit handlers again.
[[noreturn]] void end_process(int status) {
  if (ending_status >= 0) {
    // _exit does not flush stdio, so text still buffered in open streams has to be written here or
    // it would be lost.
    fflush(nullptr);
    _exit(ending_status);
  }
  // Recorded before exit is called, because the exit handlers run inside that call and a report
  // from one of them must already see that an end has begun.
  ending_status = status;
  exit(status);
}

[[noreturn]] void finish_and_end_process(diagnostic_engine *engine, int status) {
  diagnostic_engine_finish(engine);
  end_process(status);
}

// Both kinds share the error-limit exemption, the nested-report exception and exit status 4. They
// part in diagnostic_action_after_output, where only DK_ICE asks for a backtrace.
bool is_internal_error(diagnostic_kind kind) { return kind == DK_ICE || kind == DK_ICE_NOBT; }

// COLUMNS as atoi reads it, or 0 when unset.
int columns_from_env() {
  const char *columns = getenv("COLUMNS");
  // Text without a leading number also gives 0, so callers treat an unreadable value like an unset
  // one with a single test for positive values.
  return columns ? atoi(columns) : 0;
}

// The caret width of a terminal of VALUE columns (INT_MAX below 2).
int caret_width_of(int value) { return value < 2 ? INT_MAX : value - 1; }

// The caret width when no message length is given: unlimited off a
// terminal, else COLUMNS (unset or not positive: INT_MAX - 1).
int caret_width_from_terminal(const pp_printer *printer) {
  if (!isatty(fileno(printer->buffer->stream))) return INT_MAX;
  int columns = columns_from_env();
  // On a terminal, COLUMNS=80 gives 79. An unset value goes in as INT_MAX and comes out as INT_MAX
  // - 1, while COLUMNS=1 is below the minimum of 2 and gives INT_MAX.
  return caret_width_of(columns < 1 ? INT_MAX : columns);
}

diagnostic_extra_output extra_output_from_env() {
  const char *value = getenv("VORN_EXTRA_DIAGNOSTIC_OUTPUT");
  // Only the two exact spellings switch the machine-readable output on; an unset variable and an
  // unknown value both mean none, without a complaint.
  if (!value) return EXTRA_OUTPUT_NONE;
  if (strcmp(value, "fixits-v1") == 0) return EXTRA_OUTPUT_FIXITS_V1;
  if (strcmp(value, "fixits-v2") == 0) return EXTRA_OUTPUT_FIXITS_V2;
  return EXTRA_OUTPUT_NONE;
}

// The edit context of a client applies the fix-its of every shown
// diagnostic that may be applied automatically to copies of the sources.
void add_fixits_to_edit_context(diagnostic_engine *engine, annotated_location *location) {
  if (engine->edit_context && !location->not_auto_applicable)
    edit_session_add_fixits(engine->edit_context, location);
}

void destroy_edit_context(diagnostic_engine *engine) {
  // Deleting null does nothing, so this may run without a context. Clearing the pointer keeps
  // later reports from adding fix-its to a deleted one.
  delete engine->edit_context;
  engine->edit_context = nullptr;
}

// Reports dumped from the line-map dumps as notes.
void note_for_location_dump(location_t location, const char *format, va_list args) {
  diagnostic_group_scope group;
  // On platforms where va_list is an array type, a va_list parameter is really a pointer, and its
  // address would not be a va_list *. The local copy is a genuine va_list whose address can be
  // passed on.
  va_list copy;
  va_copy(copy, args);
  emit_diagnostic_with_args(DK_NOTE, location, 0, format, &copy);
  va_end(copy);
}

void print_bug_report_request(const diagnostic_engine *engine, int frames) {
  print_notice(stderr, "%s",
               engine->report_bug
                   ? "Please submit a full bug report, with preprocessed source.\n"
                   : "Please submit a full bug report, with preprocessed source (by using "
                     "-freport-bug).\n");
  // A count of 0 covers both a backtrace that was not wanted and one that printed no frame; asking
  // the user to include it would make no sense in either case.
  if (frames > 0)
    print_notice(stderr, "Please include the complete backtrace with any bug report.\n");
  print_notice(stderr, "See <%s> for instructions.\n", bug_report_url);
}

// The end of an internal error: a backtrace when asked for, the bug-report
// request, status 4.  An internal error raised while this runs (a broken
// backtrace provider, say) ends the process at once.
[[noreturn]] void end_with_bug_report(diagnostic_engine *engine, bool with_backtrace) {
  static bool ending = false;
  // The nested call skips the backtrace, the request and the finishing of the engine, since any of
  // these may be what raised the second error.
  if (ending) end_process(ICE_EXIT_CODE);
  ending = true;
  // The backtrace comes before the abort test, so a run with abort_on_error still shows where it
  // failed. The bug-report request is left out in that case, because abort does not return.
  int frames = with_backtrace ? print_backtrace() : 0;
  if (engine->abort_on_error) abort();
  print_bug_report_request(engine, frames);
  finish_and_end_process(engine, ICE_EXIT_CODE);
}

// A report started while another one is in progress.
[[noreturn]] void diagnostic_reentered(diagnostic_engine *engine) {
  // The lock is 1 when an ordinary report was interrupted by another ordinary one, and 2 when an
  // internal error admitted into a report was itself interrupted. The unfinished line is closed
  // first so that the notice starts on its own line.
  if (engine->lock <= 2) pp_end_line_and_flush(engine->printer);
  print_notice(stderr, "internal compiler error: error reporting routines re-entered.\n");
  end_with_bug_report(engine, true);
}

// An internal error after real errors is most likely their consequence.
[[noreturn]] void bail_out_confused(diagnostic_engine *engine, location_t location) {
  // This runs before the internal error is counted or formatted, so its own message does not
  // appear; this line replaces it. There is no backtrace and no bug-report request, but the status
  // is still 4.
  expanded_source_location where = expand_source_location(location);
  print_notice(stderr, "%s:%d: confused by earlier errors, bailing out\n",
               where.file ? where.file : program_base_name, where.line);
  finish_and_end_process(engine, ICE_EXIT_CODE);
}

// An internal error raised while the printer was converting a message's
// arguments (a broken format, say) would be printed without the prefix and
// wrapping that the conversion suspends.  It gets a fresh printer with the
// old one's output settings; the interrupted report never resumes.
void replace_printer_in_mid_format(diagnostic_engine *engine) {
  pp_printer *old = engine->printer;
  // Output directed at the formatted buffer means that no argument conversion is under way, so the
  // existing printer can be kept.
  if (old->buffer->current == &old->buffer->formatted) return;
  auto *fresh = new pp_printer(0);
  fresh->buffer->stream = old->buffer->stream;
  fresh->colour_on = old->colour_on;
  fresh->link_format = old->link_format;
  pp_set_wrap_width(fresh, old->max_line_length);
  // The engine is switched to the new printer before the old one is deleted, so it does not hold a
  // dangling pointer in between. Deleting is possible only because the caller restricts this to
  // internal errors: the outer report's frames still refer to the old printer but are not returned
  // to. The old prefix is not carried over; the begin callback builds one for the new record.
  engine->printer = fresh;
  pp_printer_delete(old);
}

bool location_in_system_header(location_t location) {
  // Without a line table no location can be looked up, and the answer is then "not a system
  // header", which leaves the warning visible.
  return global_line_table && linemap_in_system_header(global_line_table, location) != 0;
}

void count_diagnostic(diagnostic_engine *engine, diagnostic_kind kind,
                      diagnostic_kind incoming_kind) {
  // Warnings promoted by -Werror have a counter of their own. The error limit adds it to the real
  // errors, and default_diagnostic_final uses it for its closing line, but any_errors_seen and the
  // "confused by earlier errors" test leave it out.
  if (kind == DK_ERROR && incoming_kind == DK_WARNING)
    ++engine->counts[DK_WERROR];
  else
    ++engine->counts[kind];
}

// A report when the engine has no printer (not set up yet, or finished on
// the way out of the process): the prefix without colours and the message,
// straight to standard error.  Fatal and internal errors still end the
// process.
bool report_plainly(diagnostic_engine *engine, diagnostic_record *record) {
  diagnostic_kind incoming_kind = record->kind;
  // Pedantic warnings are settled before the inhibit test, as in the normal path. With
  // pedantic_errors they become errors, which inhibit_warnings does not suppress; otherwise they
  // are warnings and can be dropped.
  if (incoming_kind == DK_PEDWARN) incoming_kind = engine->pedantic_errors ? DK_ERROR : DK_WARNING;
  if ((incoming_kind == DK_WARNING && engine->inhibit_warnings) ||
      (incoming_kind == DK_NOTE && engine->inhibit_notes))
    return false;
  record->kind = incoming_kind;
  if (record->kind == DK_WARNING && engine->warnings_are_errors) record->kind = DK_ERROR;
  count_diagnostic(engine, record->kind, incoming_kind);
  // With no engine printer the colour helpers yield empty strings, which is what keeps this prefix
  // free of escape sequences.
  char *prefix = diagnostic_build_prefix(engine, record);
  // This printer only converts the message into text; the line itself is written by fprintf.
  // Filters, error limit, callbacks, tags and source quoting are all bypassed, and the lock is not
  // taken.
  pp_printer printer(0);
  pp_format(&printer, &record->message);
  pp_output_formatted_text(&printer);
  fprintf(stderr, "%s%s\n", prefix, pp_finished_text(&printer));
  free(prefix);
  if (record->kind == DK_FATAL) {
    fputs("compilation terminated.\n", stderr);
    end_process(FATAL_EXIT_CODE);
  }
  if (is_internal_error(record->kind)) end_process(ICE_EXIT_CODE);
  return true;
}

// The engine's printer, or TEMPORARY (writing to standard error) when it
// has none.
pp_printer *printer_or(diagnostic_engine *engine, pp_printer *temporary) {
  return engine->printer ? engine->printer : temporary;
}

}  // namespace

diagnostic_engine *global_diagnostic_engine = &engine_instance;

// Set-up and settings.

void diagnostic_engine_init(diagnostic_engine *engine, int option_count) {
  // The printer has to exist before the caret width is worked out below, because that reads the
  // printer's line length and, when this is 0, its output stream.
  engine->printer = new pp_printer(0);
  memset(engine->counts, 0, sizeof engine->counts);
  engine->warnings_are_errors = false;
  engine->option_count = option_count;
  // One zeroed kind per option. A negative count is raised to 0 first, since converting it to
  // size_t would ask for an enormous block.
  engine->option_kinds = static_cast<diagnostic_kind *>(checked_calloc(
      static_cast<size_t>(option_count > 0 ? option_count : 0), sizeof(diagnostic_kind)));
  engine->show_caret = false;
  int width = engine->printer->max_line_length;
  engine->caret_width =
      width != 0 ? caret_width_of(width) : caret_width_from_terminal(engine->printer);
  engine->caret_chars[0] = engine->caret_chars[1] = engine->caret_chars[2] = '^';
  engine->show_cwe = false;
  engine->path_format = 0;
  engine->show_path_depths = false;
  engine->show_option = false;
  engine->abort_on_error = false;
  engine->show_column = false;
  engine->pedantic_errors = false;
  engine->permissive = false;
  engine->permissive_option = 0;
  engine->fatal_errors = false;
  engine->inhibit_warnings = false;
  engine->warn_system_headers = false;
  engine->max_errors = 0;
  engine->begin = default_diagnostic_begin;
  engine->start_span = default_span_heading_callback;
  engine->end = default_diagnostic_end;
  engine->internal_error_hook = nullptr;
  engine->option_enabled = nullptr;
  engine->option_state = nullptr;
  engine->option_name = nullptr;
  engine->option_url = nullptr;
  engine->client_data = nullptr;
  engine->last_quoted_location = UNKNOWN_LOCATION;
  engine->last_include_map = nullptr;
  engine->lock = 0;
  engine->inhibit_notes = false;
  engine->colorize_source = false;
  engine->show_labels = false;
  engine->show_line_numbers = false;
  engine->min_margin_width = 0;
  engine->show_ruler = false;
  engine->report_bug = false;
  engine->extra_output = extra_output_from_env();
  engine->column_unit = COLUMN_UNIT_DISPLAY;
  engine->column_origin = 1;
  engine->tab_stop = 8;
  engine->escape_format = ESCAPE_FORMAT_UNICODE;
  engine->edit_context = nullptr;
  engine->group_depth = 0;
  engine->group_emissions = 0;
  engine->begin_group = nullptr;
  engine->end_group = nullptr;
  engine->final = default_diagnostic_final;
  engine->include_seen = nullptr;
  // From here on location dumps arrive as notes through note_for_location_dump.
  // diagnostic_engine_finish takes the hook out again.
  set_location_note_hook(note_for_location_dump);
}

void diagnostic_engine_finish(diagnostic_engine *engine) {
  if (!engine->printer) return;  // not set up, or finished already
  diagnostic_engine_fn final = engine->final;
  // Cleared before the call, so that if the final callback itself ends the process, the nested
  // finish does not run it again. The printer is still in place at this point because the default
  // callback prints its -Werror summary through it.
  engine->final = nullptr;
  if (final) final(engine);
  source_file_cache_discard();
  free(engine->option_kinds);
  engine->option_kinds = nullptr;
  engine->option_count = 0;
  pp_printer *printer = engine->printer;
  // Detached before deletion, so a report raised while the printer is being destroyed goes to
  // standard error by way of report_plainly and does not touch a half-destroyed object.
  engine->printer = nullptr;
  pp_printer_delete(printer);
  destroy_edit_context(engine);
  // The line-map dumps write their notes plainly again.
  location_note_fn hook = set_location_note_hook(nullptr);
  // Setting the hook returns the one that was installed. If someone else had replaced the engine's
  // hook in the meantime, theirs is put back.
  if (hook != note_for_location_dump) set_location_note_hook(hook);
  if (engine->include_seen) {
    // The set was placed in memory from checked_malloc when the first include chain was looked up,
    // so it is disposed of and then freed; delete would not match that allocation.
    engine->include_seen->dispose();
    free(engine->include_seen);
    engine->include_seen = nullptr;
  }
}

void diagnostic_set_caret_width(diagnostic_engine *engine, int value) {
  // Zero means "find out from the terminal" and needs the engine's printer. Other values are taken
  // as a column count: 100 gives 99, while 1 or a negative number gives INT_MAX.
  engine->caret_width =
      value == 0 ? caret_width_from_terminal(engine->printer) : caret_width_of(value);
}

int terminal_width_from_env() {
  int columns = columns_from_env();
  // Unlike the caret width, this returns the full count: COLUMNS=80 gives 80, and an unset or
  // non-positive value gives INT_MAX.
  return columns > 0 ? columns : INT_MAX;
}

void diagnostic_color_setup(diagnostic_engine *engine, int mode) {
  VORN_ASSERT(engine->printer, "the engine is initialised before its colours");
  // A negative mode selects automatic detection. The result is stored in the printer, not in the
  // engine, so code that makes a substitute printer has to copy it, as
  // replace_printer_in_mid_format does for colours and links.
  engine->printer->colour_on = colorize_init(mode < 0 ? DIAGNOSTICS_COLOR_AUTO : mode);
}

void diagnostic_urls_setup(diagnostic_engine *engine, int mode) {
  VORN_ASSERT(engine->printer, "the engine is initialised before its links");
  engine->printer->link_format = determine_url_format(mode < 0 ? DIAGNOSTICS_COLOR_AUTO : mode);
}

void diagnostic_set_input_context(diagnostic_engine *, input_charset_fn charset_callback,
                                  bool skip_bom) {
  source_file_cache_set_input_context(diagnostic_file_cache_init(), charset_callback, skip_bom);
}

void diagnostic_print_edit_diff(diagnostic_engine *engine, bool show_file_names) {
  if (!engine->edit_context || !engine->printer) return;
  // Diff lines are printed as they are: this printer never wraps.
  pp_printer diff_printer(0);
  // Writing to the engine's own stream keeps the diff in the same place as the diagnostics. The
  // separate printer also carries no prefix left over from the last report.
  diff_printer.buffer->stream = engine->printer->buffer->stream;
  diff_printer.colour_on = engine->printer->colour_on;
  edit_session_print_diff(engine->edit_context, &diff_printer, show_file_names);
  pp_flush_output(&diff_printer);
}

// Records.

void diagnostic_set_info(diagnostic_record *record, const char *format, va_list *args,
                         annotated_location *location, diagnostic_kind kind) {
  VORN_ASSERT(location, "the location_t entry points make one; callers of the others pass theirs");
  record->message.format = format;
  // Only the pointer is kept, so the caller's va_list must stay open until the record has been
  // reported. The entry points call va_end after the report for this reason.
  record->message.args = args;
  // Taken while the record is being filled in, because the work between here and formatting may
  // change errno.
  record->message.saved_errno = errno;
  record->message.data = nullptr;
  record->message.location = location;
  record->location = location;
  record->metadata = nullptr;
  record->client_data = nullptr;
  record->kind = kind;
  record->option = 0;
  // The location list begins in space inside the record itself. Each record set up here needs a
  // matching diagnostic_release_record before it goes out of scope, as emit_diagnostic_common and
  // append_note do.
  auto *storage = new (record->location_storage) record_location_storage;
  record->locations = vec_init_inline(*storage);
  record->spare = nullptr;
  record->all_in_system_headers = false;
}

void diagnostic_set_info_translated(diagnostic_record *record, const char *format, va_list *args,
                                    annotated_location *location, diagnostic_kind kind) {
  diagnostic_set_info(record, format, args, location, kind);
}

void diagnostic_release_record(diagnostic_record *record) { vec_release(record->locations); }

// Reporting.

bool report_one_diagnostic(diagnostic_engine *engine, diagnostic_record *record) {
  VORN_ASSERT(record->kind >= DK_UNSPECIFIED && record->kind < DK_LAST_DIAGNOSTIC_KIND,
              "callers report with a kind of the engine's table");
  if (!engine->printer) return report_plainly(engine, record);
  location_t location = record->location->location_at(0);
  // Keeps the kind as it was before -Werror promotes it. Counting, the option tag and the end
  // callback need it to tell a promoted warning from a real error.
  diagnostic_kind incoming_kind = record->kind;

  bool warning_in_system_header = false;
  if (record->kind == DK_WARNING || record->kind == DK_PEDWARN) {
    if (engine->inhibit_warnings) return false;
    if (location_in_system_header(location) && !engine->warn_system_headers) {
      // A pedantic warning in a system header is dropped at once. An ordinary warning is only
      // marked, because whether every location involved lies in system headers is looked at after
      // the filters have run.
      if (record->kind == DK_PEDWARN) return false;
      warning_in_system_header = true;
    } else if (record->kind == DK_PEDWARN) {
      record->kind = engine->pedantic_errors ? DK_ERROR : DK_WARNING;
      // Updated together with the record so that a pedantic error counts as a plain error. With
      // pedantic_errors off and -Werror on, the record becomes a warning here and an error further
      // down, while this stays DK_WARNING, so DK_WERROR is the counter that goes up.
      incoming_kind = record->kind;
    }
  }
  if (record->kind == DK_NOTE && engine->inhibit_notes) return false;

  if (engine->lock > 0) {
    // One internal error may break into a running report. It raises the lock to 2, so anything
    // reported during it fails this test and ends in diagnostic_reentered.
    if (is_internal_error(record->kind) && engine->lock == 1) {
      replace_printer_in_mid_format(engine);
      pp_end_line_and_flush(engine->printer);
    } else
      diagnostic_reentered(engine);
  }
  // Promotion happens before the filters, so they are given the record as an error, with the
  // original kind no longer in it.
  if (engine->warnings_are_errors && record->kind == DK_WARNING) record->kind = DK_ERROR;
  record->message.data = &record->client_data;

  // A rejected record returns before the lock is taken and before anything is counted, so there is
  // nothing to undo.
  if (!diagnostic_passes_filters(engine, record)) return false;
  if (warning_in_system_header && record->all_in_system_headers) return false;
  // Notes, fatal errors and internal errors are exempt from the limit, so a
  // fatal or internal ending after N errors still prints its own message.
  if (record->kind != DK_NOTE && record->kind != DK_FATAL && !is_internal_error(record->kind))
    diagnostic_check_error_limit(engine, true);

  // Held from here through the hook, the formatting, the callbacks and the after-output action.
  // The early returns are all above this line, which keeps the increment paired with the decrement
  // below.
  ++engine->lock;
  if (is_internal_error(record->kind)) {
    // Under abort_on_error this shortcut is skipped, so the full message and backtrace appear
    // before the abort.
    if (!engine->abort_on_error && (engine->counts[DK_ERROR] > 0 || engine->counts[DK_SORRY] > 0))
      bail_out_confused(engine, location);
    if (engine->internal_error_hook)
      engine->internal_error_hook(engine, record->message.format, record->message.args);
  }
  count_diagnostic(engine, record->kind, incoming_kind);
  // The begin callback waits for the first diagnostic that is really shown. A group whose
  // diagnostics were all suppressed therefore triggers neither this callback nor the one for its
  // end.
  if (engine->group_emissions == 0 && engine->begin_group) engine->begin_group(engine);
  ++engine->group_emissions;

  // Formatting only converts the message into the buffer. The begin callback can then print the
  // include chain and set the prefix, and the message is written after both.
  pp_format(engine->printer, &record->message);
  if (engine->begin) engine->begin(engine, record);
  pp_output_formatted_text(engine->printer);
  // The tags belong on the message's line, so they must come before the end callback, whose
  // default version ends that line and then quotes the source.
  print_cwe_tag(engine, record);
  print_option_tag(engine, record, incoming_kind);
  if (engine->end) engine->end(engine, record, incoming_kind);
  if (engine->extra_output == EXTRA_OUTPUT_FIXITS_V1 ||
      engine->extra_output == EXTRA_OUTPUT_FIXITS_V2)
    print_parseable_fixits(engine->printer, record->location, engine->extra_output, engine);
  // For fatal and internal errors this does not return, and for errors it may not; the cleanup
  // below runs only when compilation goes on.
  diagnostic_action_after_output(engine, record->kind);

  record->message.data = nullptr;
  record->client_data = nullptr;
  if (engine->edit_context && !record->location->not_auto_applicable)
    add_fixits_to_edit_context(engine, record->location);
  // Released before the path is shown, so a diagnostic reported while the path is printed is not
  // taken for a re-entry.
  --engine->lock;
  diagnostic_show_any_path(engine, record);
  return true;
}

void diagnostic_action_after_output(diagnostic_engine *engine, diagnostic_kind kind) {
  switch (kind) {
    case DK_DEBUG:
    case DK_NOTE:
    case DK_ANACHRONISM:
    case DK_WARNING:
      return;
    case DK_ERROR:
    case DK_SORRY:
      if (engine->abort_on_error) abort();
      if (engine->fatal_errors) {
        print_notice(stderr, "compilation terminated due to -Wfatal-errors.\n");
        finish_and_end_process(engine, FATAL_EXIT_CODE);
      }
      return;
    case DK_FATAL:
      if (engine->abort_on_error) abort();
      // Finishing first lets the final callback speak before the closing line: "some warnings
      // being treated as errors" comes out ahead of "compilation terminated."
      diagnostic_engine_finish(engine);
      print_notice(stderr, "compilation terminated.\n");
      end_process(FATAL_EXIT_CODE);
    // No break is needed from here on: end_process above and end_with_bug_report below do not
    // return, so no case falls through.
    case DK_ICE:
      end_with_bug_report(engine, true);
    case DK_ICE_NOBT:
      end_with_bug_report(engine, false);
    default:
      VORN_UNREACHABLE("a printed record has its final kind: pedantic and permissive ones were "
                       "resolved, and ignored ones are not printed");
  }
}

void diagnostic_check_error_limit(diagnostic_engine *engine, bool flush) {
  if (engine->max_errors == 0) return;
  // Summed in long long so that adding the three counters cannot overflow an int.
  long long errors = static_cast<long long>(engine->counts[DK_ERROR]) + engine->counts[DK_SORRY] +
                     engine->counts[DK_WERROR];
  // The limit is tested before the new record is counted. With a limit of 2, two errors are
  // printed in full and the next report ends the process, even if it is only a warning, because
  // the caller exempts just notes, fatal errors and internal errors.
  if (errors < static_cast<long long>(engine->max_errors)) return;
  print_notice(stderr, "compilation terminated due to -fmax-errors=%u.\n", engine->max_errors);
  // Without flush the engine is left unfinished, and its final callback does not run from here.
  if (flush) diagnostic_engine_finish(engine);
  end_process(FATAL_EXIT_CODE);
}

// Groups.

void diagnostic_group_begin() { ++global_diagnostic_engine->group_depth; }

void diagnostic_group_end() {
  diagnostic_engine *engine = global_diagnostic_engine;
  // Only the outermost group has an effect. Ending an inner one takes the depth from 2 to 1 and
  // keeps the emission count, so the whole nest counts as one group.
  if (--engine->group_depth != 0) return;
  if (engine->group_emissions > 0 && engine->end_group) engine->end_group(engine);
  engine->group_emissions = 0;
}

// Backtraces.

const backtrace_provider *set_backtrace_provider(const backtrace_provider *provider) {
  const backtrace_provider *previous = installed_backtrace_provider;
  // Only the pointer is stored, so the provider must outlive its installation. Returning the
  // previous one lets a caller restore it.
  installed_backtrace_provider = provider;
  return previous;
}

namespace {

// Whether NAME is WORD, alone or followed by its parameter list.
bool names_function(const char *name, const char *word) {
  size_t length = strlen(word);
  // "main" and "main(int, char**)" both match "main"; "main_loop" does not, because the character
  // after the word is neither the end nor a parenthesis.
  return strncmp(name, word, length) == 0 && (name[length] == '\0' || name[length] == '(');
}

}  // namespace

int backtrace_frame_report(void *data, uintptr_t pc, const char *file, int line,
                           const char *function) {
  auto *walk = static_cast<backtrace_walk *>(data);
  // Returning 0 lets the walk go on and 1 stops it. A frame with neither file nor function is
  // passed over without using up the frame limit.
  if (!file && !function) return 0;
  // Applies only until the first frame has been counted, so the reporting machinery at the top is
  // hidden but later frames from this file are printed. Base names are compared, which makes
  // differing directory spellings irrelevant.
  if (walk->frames == 0 && file && strcmp(base_name(file), base_name(OWN_SOURCE_PATH)) == 0)
    return 0;
  if (walk->frames == BACKTRACE_MAX_FRAMES) return 1;
  // Counted before the test for the outermost functions, so this can end up one higher than the
  // number printed. The bug-report request relies on the printed count instead.
  ++walk->frames;
  char *demangled = nullptr;
  // The demangled name is owned here and freed on both ways out. If demangling is unavailable or
  // gives null, the raw name is used.
  if (function && installed_backtrace_provider && installed_backtrace_provider->demangle)
    demangled = installed_backtrace_provider->demangle(function, BACKTRACE_DEMANGLE_OPTIONS);
  const char *name = demangled ? demangled : function;
  // The program's outer functions end the trace without being printed themselves, as nothing below
  // them helps to locate an error.
  if (name && (names_function(name, "main") || names_function(name, "driver_context::run"))) {
    free(demangled);
    return 1;
  }
  fprintf(stderr, "0x%lx %s\n\t%s:%d\n", static_cast<unsigned long>(pc), name ? name : "???",
          file ? file : "???", line);
  free(demangled);
  ++walk->printed;
  return 0;
}

void backtrace_error_report(void *, const char *message, int errnum) {
  // A negative number is dropped silently, 0 prints the message alone, and a positive one adds the
  // system's error text.
  if (errnum < 0) return;
  if (errnum == 0)
    fprintf(stderr, "%s\n", message);
  else
    fprintf(stderr, "%s: %s\n", message, error_text(errnum));
}

int print_backtrace() {
  const backtrace_provider *provider = installed_backtrace_provider;
  if (!provider || !provider->walk) return 0;
  backtrace_walk walk = {0, 0};
  provider->walk(2, backtrace_frame_report, backtrace_error_report, &walk);
  return walk.printed;
}

void internal_abort(const char *file, int line, const char *function) {
  // With a printer, internal_error ends the process and control does not come back. Without one,
  // the lines below write directly with stdio, skipping report_plainly and its formatting, and
  // abort without running exit handlers.
  if (global_diagnostic_engine->printer)
    internal_error("in %s, at %s:%d", function, trim_source_path(file), line);
  fprintf(stderr, "internal compiler error: in %s, at %s:%d\n", function, trim_source_path(file),
          line);
  print_backtrace();
  abort();
}

// Entry points.

void print_verbatim(const char *format, ...) {
  // Saved first, because setting up the printer may change errno before the message is formatted.
  int saved_errno = errno;
  va_list args;
  va_start(args, format);
  pp_printer temporary(0);
  pp_printer *printer = printer_or(global_diagnostic_engine, &temporary);
  format_call call = {format, &args, saved_errno, nullptr, nullptr};
  pp_format_unwrapped(printer, &call);
  pp_end_line_and_flush(printer);
  va_end(args);
}

void append_note(diagnostic_engine *engine, location_t location, const char *format, ...) {
  // This function writes straight to the printer and does not go through report_one_diagnostic. It
  // is not counted, filtered or stopped by the lock, so it can be used while another report is in
  // progress.
  if (engine->inhibit_notes) return;
  va_list args;
  va_start(args, format);
  annotated_location where(global_line_table, location);
  diagnostic_record record;
  diagnostic_set_info(&record, format, &args, &where, DK_NOTE);
  pp_printer temporary(0);
  pp_printer *printer = printer_or(engine, &temporary);
  // The prefix in use is set aside, replaced for the note's own line, cleared for the quoted
  // source and restored at the end. An enclosing report then carries on with its prefix unchanged.
  char *saved_prefix = pp_release_prefix(printer);
  pp_replace_prefix(printer, diagnostic_build_prefix(engine, &record));
  pp_format(printer, &record.message);
  pp_output_formatted_text(printer);
  pp_replace_prefix(printer, nullptr);
  pp_end_line(printer);
  // The quoted lines take no prefix: outside a report the one saved is the
  // last diagnostic's.
  show_source_locus(engine, &where, DK_NOTE);
  pp_replace_prefix(printer, saved_prefix);
  // Inside a report the report's end flushes the note with it; on its own
  // the note is written now, so that it is not lost.
  if (engine->lock == 0 || printer == &temporary) pp_flush_output(printer);
  diagnostic_release_record(&record);
  va_end(args);
}

bool emit_diagnostic_common(annotated_location *location, const diagnostic_cwe_metadata *metadata,
                            int option, const char *format, va_list *args, diagnostic_kind kind) {
  diagnostic_engine *engine = global_diagnostic_engine;
  if (kind == DK_PERMERROR) {
    kind = engine->permissive ? DK_WARNING : DK_ERROR;
    // The caller's option is replaced, so the tag names the option that governs permissiveness. In
    // permissive mode the record is from here on an ordinary warning that can be inhibited or
    // promoted by -Werror.
    option = engine->permissive_option;
  } else if (kind != DK_WARNING && kind != DK_PEDWARN) {
    // Other kinds are not controlled by an option. This also turns the -1 passed by fatal_error
    // and the internal_error functions into 0.
    option = 0;
  }
  diagnostic_record record;
  diagnostic_set_info(&record, format, args, location, kind);
  record.option = option;
  record.metadata = metadata;
  bool shown = report_one_diagnostic(engine, &record);
  // Reached whether the record was shown or suppressed, so the location list is released either
  // way.
  diagnostic_release_record(&record);
  return shown;
}

namespace {

// The shared body of the entry points on a plain location.
bool report_at(location_t location, const diagnostic_cwe_metadata *metadata, int option,
               const char *format, va_list *args, diagnostic_kind kind) {
  // The annotated location lives on this stack frame, and the record keeps only a pointer to it,
  // which is enough because the report completes before this returns.
  annotated_location where(global_line_table, location);
  return emit_diagnostic_common(&where, metadata, option, format, args, kind);
}

}  // namespace

// Each entry point opens a group, starts its argument list and reports.
#define REPORT_IN_GROUP(result, call, last_named) \
  diagnostic_group_scope group;                   \
  va_list args;                                   \
  va_start(args, last_named);                     \
  result = call;                                  \
  va_end(args)

bool emit_diagnostic_at(diagnostic_kind kind, location_t location, int option, const char *format,
                        ...) {
  bool shown;
  // The macro expands to several statements, including a group object that lives until the
  // function returns. The group therefore closes after va_end, and the result variable has to be
  // declared beforehand.
  REPORT_IN_GROUP(shown, report_at(location, nullptr, option, format, &args, kind), format);
  return shown;
}

bool emit_diagnostic_rich(diagnostic_kind kind, annotated_location *location, int option,
                          const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, emit_diagnostic_common(location, nullptr, option, format, &args, kind),
                  format);
  return shown;
}

bool emit_diagnostic_with_args(diagnostic_kind kind, location_t location, int option,
                               const char *format, va_list *args) {
  // Opens no group, unlike the variadic entry points. A caller should hold a
  // diagnostic_group_scope, as note_for_location_dump does; otherwise the emission count stays
  // raised until some later group ends.
  return report_at(location, nullptr, option, format, args, kind);
}

void inform(location_t location, const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(location, nullptr, 0, format, &args, DK_NOTE), format);
  (void)shown;
}

void inform(annotated_location *location, const char *format, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(shown, emit_diagnostic_common(location, nullptr, 0, format, &args, DK_NOTE),
                  format);
  (void)shown;
}

void inform_plural(location_t location, uint64_t n, const char *singular, const char *plural, ...) {
  bool shown;
  // va_start needs the last named parameter, which here is the plural text. The arguments begin
  // after it, so n only selects the text; a message that prints the number needs it passed again.
  REPORT_IN_GROUP(
      shown, report_at(location, nullptr, 0, plural_choice(n, singular, plural), &args, DK_NOTE),
      plural);
  (void)shown;
}

bool warning_at_input(int option, const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(
      shown, report_at(current_input_location, nullptr, option, format, &args, DK_WARNING), format);
  // False means the warning was suppressed and nothing was printed, so a caller can leave out
  // notes that would only make sense after it.
  return shown;
}

bool warning_at(location_t location, int option, const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(location, nullptr, option, format, &args, DK_WARNING), format);
  return shown;
}

bool warning_at(annotated_location *location, int option, const char *format, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(
      shown, emit_diagnostic_common(location, nullptr, option, format, &args, DK_WARNING), format);
  return shown;
}

bool warning_meta(annotated_location *location, const diagnostic_cwe_metadata *metadata, int option,
                  const char *format, ...) {
  VORN_ASSERT(location, "a warning with metadata is raised where its finding was made");
  bool shown;
  REPORT_IN_GROUP(
      shown, emit_diagnostic_common(location, metadata, option, format, &args, DK_WARNING), format);
  return shown;
}

bool warning_n(annotated_location *location, int option, uint64_t n, const char *singular,
               const char *plural, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(shown,
                  emit_diagnostic_common(location, nullptr, option,
                                         plural_choice(n, singular, plural), &args, DK_WARNING),
                  plural);
  return shown;
}

bool warning_n(location_t location, int option, uint64_t n, const char *singular,
               const char *plural, ...) {
  bool shown;
  REPORT_IN_GROUP(
      shown,
      report_at(location, nullptr, option, plural_choice(n, singular, plural), &args, DK_WARNING),
      plural);
  return shown;
}

bool pedwarn(location_t location, int option, const char *format, ...) {
  bool shown;
  // Reported as DK_PEDWARN and turned into a warning or an error by report_one_diagnostic, which
  // also drops it in system headers unless warnings there are wanted.
  REPORT_IN_GROUP(shown, report_at(location, nullptr, option, format, &args, DK_PEDWARN), format);
  return shown;
}

bool pedwarn(annotated_location *location, int option, const char *format, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(
      shown, emit_diagnostic_common(location, nullptr, option, format, &args, DK_PEDWARN), format);
  return shown;
}

bool permerror(location_t location, const char *format, ...) {
  bool shown;
  // The 0 is only a placeholder, since emit_diagnostic_common puts the permissive option in its
  // place.
  REPORT_IN_GROUP(shown, report_at(location, nullptr, 0, format, &args, DK_PERMERROR), format);
  return shown;
}

bool permerror(annotated_location *location, const char *format, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(shown, emit_diagnostic_common(location, nullptr, 0, format, &args, DK_PERMERROR),
                  format);
  return shown;
}

void error_at_input(const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(current_input_location, nullptr, 0, format, &args, DK_ERROR),
                  format);
  (void)shown;
}

void error_plural(location_t location, uint64_t n, const char *singular, const char *plural, ...) {
  bool shown;
  REPORT_IN_GROUP(
      shown, report_at(location, nullptr, 0, plural_choice(n, singular, plural), &args, DK_ERROR),
      plural);
  (void)shown;
}

void error_at(location_t location, const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(location, nullptr, 0, format, &args, DK_ERROR), format);
  (void)shown;
}

void error_at(annotated_location *location, const char *format, ...) {
  VORN_ASSERT(location, "a caller without an annotated location uses the location_t overload");
  bool shown;
  REPORT_IN_GROUP(shown, emit_diagnostic_common(location, nullptr, 0, format, &args, DK_ERROR),
                  format);
  (void)shown;
}

void sorry_at_input(const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(current_input_location, nullptr, 0, format, &args, DK_SORRY),
                  format);
  (void)shown;
}

void sorry_at_location(location_t location, const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(location, nullptr, 0, format, &args, DK_SORRY), format);
  (void)shown;
}

void fatal_error(location_t location, const char *format, ...) {
  bool shown;
  // Exit does not unwind the stack, so on this path neither va_end nor the end of the group is
  // reached.
  REPORT_IN_GROUP(shown, report_at(location, nullptr, -1, format, &args, DK_FATAL), format);
  (void)shown;
  // The report comes back only if the filters reject the record, so filters must let fatal errors
  // through; the same holds for the internal errors below.
  VORN_UNREACHABLE("the report of a fatal error ends the process");
}

void internal_error(const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(current_input_location, nullptr, -1, format, &args, DK_ICE),
                  format);
  (void)shown;
  VORN_UNREACHABLE("the report of an internal error ends the process");
}

void internal_error_no_backtrace(const char *format, ...) {
  bool shown;
  REPORT_IN_GROUP(shown, report_at(current_input_location, nullptr, -1, format, &args, DK_ICE_NOBT),
                  format);
  (void)shown;
  VORN_UNREACHABLE("the report of an internal error ends the process");
}

#undef REPORT_IN_GROUP

bool any_errors_seen() {
  // Warnings promoted by -Werror are not included; they are counted under DK_WERROR.
  return global_diagnostic_engine->counts[DK_ERROR] != 0 ||
         global_diagnostic_engine->counts[DK_SORRY] != 0;
}

void print_notice(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Uses stdio directly, so notices still work after the engine's printer has been deleted.
  vfprintf(stream, format, args);
  va_end(args);
}

char *format_message_string(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = checked_vasprintf(format, args);
  va_end(args);
  // The text is allocated for the caller, who has to free it.
  return text;
}

// Small helpers.

const char *trim_source_path(const char *path) {
  while (strncmp(path, "../", 3) == 0) path += 3;
  if (path[0] != '/') return path;
  // If this file is /w/src/diagnostic.cc, then /w/support/vec.cc matches up to "/w/s" and differs
  // at the next character. Backing up to just after the last slash gives "support/vec.cc", so a
  // partly matching directory name is not cut in half. The result points into the argument and
  // lives as long as it does.
  const char *p = path + 1;
  const char *own = OWN_SOURCE_PATH + 1;
  while (*p && *own && *p == *own) {
    ++p;
    ++own;
  }
  while (p > path && p[-1] != '/') --p;
  return p;
}

int num_digits(int n) {
  VORN_ASSERT(n >= 0, "callers count the digits of line numbers and locations, never negative");
  // Starting at 1 makes 0 count as one digit. For 1234 the loop runs three times, through 123, 12
  // and 1, which gives 4.
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}
