// Preprocessor diagnostics: every entry point builds an annotated location
// on the stack and hands it, with the level, the reason, the format and the
// argument list, to the client's report_diagnostic hook.  A reader without
// the hook cannot report anything; its first diagnostic is a broken
// invariant.
#include "libprep/errors.h"

#include <cerrno>
#include <cstdarg>

#include "diagnostic.h"
#include "libprep/line-map-annotated.h"
#include "libprep/reader.h"
#include "support/alloc.h"

namespace {

// Last stop of every entry point, so the hook check here covers them all. The result is whatever
// the hook returns. FUNCTION only names the caller in the broken-invariant message.
bool report(preproc_reader *reader, int level, int reason, annotated_location *location,
            const char *format, va_list *args, const char *function) {
  if (!reader->cb.report_diagnostic)
    VORN_UNREACHABLE_AT("libprep/errors", __LINE__, function,
                        "a client installs its diagnostic hook before it reads anything");
  return reader->cb.report_diagnostic(reader, level, reason, location, format, args);
}

// The annotated location is a local object, so the pointer the hook receives is good only until
// the hook returns.
bool at_location(preproc_reader *reader, int level, int reason, location_t loc,
                 const char *format, va_list *args) {
  annotated_location location(reader->line_maps, loc);
  return report(reader, level, reason, &location, format, args, "cpp_diagnostic_at");
}

bool at_line(preproc_reader *reader, int level, int reason, location_t loc, unsigned column,
             const char *format, va_list *args) {
  annotated_location location(reader->line_maps, loc);
  // Column 0 means "no override", which leaves the column encoded in LOC in force.
  if (column) location.set_column_override(column);
  return report(reader, level, reason, &location, format, args, "cpp_diagnostic_with_line");
}

// The location is looked up at the moment of the call, so a caller that lexes further tokens first
// reports at a later place.
bool here(preproc_reader *reader, int level, int reason, const char *format, va_list *args) {
  return at_location(reader, level, reason, preproc_current_diagnostic_location(reader), format,
                     args);
}

// The location object belongs to the caller and is passed on as it is; nothing is built on the
// stack here.
bool annotated(preproc_reader *reader, int level, int reason, annotated_location *location,
               const char *format, va_list *args) {
  return report(reader, level, reason, location, format, args, "cpp_diagnostic_at");
}

}  // namespace

location_t preproc_current_diagnostic_location(const preproc_reader *reader) {
  if (reader->opts.traditional_mode) {
    // Inside a directive the line of the directive itself is used, even if reading has moved on
    // from it.
    if (reader->state.in_directive) return reader->directive_line;
    return reader_current_line(reader);
  }
  // The last token lexed sits just before cur_token. At the base of the run there is no such
  // element, so indexing with -1 would read outside the array.
  if (reader->cur_token == reader->cur_run->base) return UNKNOWN_LOCATION;
  return reader->cur_token[-1].location;
}

// The entry points differ only in level, reason and location; each starts
// its argument list and passes it on.
#define FORWARD(call)        \
  va_list args;              \
  va_start(args, format);    \
  bool result = call;        \
  va_end(args);              \
  return result

// FORWARD contains the return statement, so it has to be the whole body, and it expects the last
// named parameter to be called "format" because va_start refers to it. PW_NONE leaves the
// diagnostic without a controlling option; LEVEL alone sets its severity.
bool preproc_error_here(preproc_reader *reader, int level, const char *format, ...) {
  FORWARD(here(reader, level, PW_NONE, format, &args));
}

bool preproc_warning_here(preproc_reader *reader, int reason, const char *format, ...) {
  FORWARD(here(reader, DL_WARNING, reason, format, &args));
}

bool preproc_pedwarning_here(preproc_reader *reader, int reason, const char *format, ...) {
  FORWARD(here(reader, DL_PEDWARN, reason, format, &args));
}

// Differs from preproc_warning_here only in the level, which keeps the warning visible when the
// current location is in a system header.
bool preproc_syshdr_warning_here(preproc_reader *reader, int reason, const char *format, ...) {
  FORWARD(here(reader, DL_WARNING_SYSHDR, reason, format, &args));
}

bool preproc_warning_at_annotated(preproc_reader *reader, int reason,
                                  annotated_location *location, const char *format, ...) {
  FORWARD(annotated(reader, DL_WARNING, reason, location, format, &args));
}

bool preproc_pedwarning_at_annotated(preproc_reader *reader, int reason,
                                     annotated_location *location, const char *format, ...) {
  FORWARD(annotated(reader, DL_PEDWARN, reason, location, format, &args));
}

// Unlike the two annotated functions above, the level comes from the caller and no reason can be
// given.
bool preproc_error_at_annotated(preproc_reader *reader, int level, annotated_location *location,
                                const char *format, ...) {
  FORWARD(annotated(reader, level, PW_NONE, location, format, &args));
}

// A caller with no better column passes 0 and gets the column of LOCATION.
bool preproc_error_at_line(preproc_reader *reader, int level, location_t location,
                           unsigned column, const char *format, ...) {
  FORWARD(at_line(reader, level, PW_NONE, location, column, format, &args));
}

bool preproc_warning_at_line(preproc_reader *reader, int reason, location_t location,
                             unsigned column, const char *format, ...) {
  FORWARD(at_line(reader, DL_WARNING, reason, location, column, format, &args));
}

bool preproc_pedwarning_at_line(preproc_reader *reader, int reason, location_t location,
                                unsigned column, const char *format, ...) {
  FORWARD(at_line(reader, DL_PEDWARN, reason, location, column, format, &args));
}

bool preproc_syshdr_warning_at_line(preproc_reader *reader, int reason, location_t location,
                                    unsigned column, const char *format, ...) {
  FORWARD(at_line(reader, DL_WARNING_SYSHDR, reason, location, column, format, &args));
}

// Takes the path without a column override, so the column is always the one LOCATION holds.
bool preproc_error_at_location(preproc_reader *reader, int level, location_t location,
                               const char *format, ...) {
  FORWARD(at_location(reader, level, PW_NONE, location, format, &args));
}

#undef FORWARD

bool preproc_errno_error(preproc_reader *reader, int level, const char *text) {
  // errno is copied before any other call, since the location lookup or the hook may change it.
  int error = errno;
  return preproc_error_here(reader, level, "%s: %s", text, error_text(error));
}

bool preproc_errno_file_error(preproc_reader *reader, int level, const char *file_name,
                              location_t location) {
  int error = errno;
  // A null name must be replaced before it reaches "%s". With a null or empty name and ENOENT the
  // arguments are "stdout" and the text of ENOENT.
  if (!file_name || *file_name == 0) file_name = "stdout";
  return preproc_error_at_location(reader, level, location, "%s: %s", file_name,
                                   error_text(error));
}
