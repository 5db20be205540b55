// Preprocessor diagnostics.
//
// The library formats no message: every diagnostic goes to the client's
// report_diagnostic hook with a level, a reason naming the option that
// controls it, an annotated location and the untranslated format with its
// arguments (in the pretty printer's syntax).  The client decides whether
// and how it is shown.  Diagnostics without an explicit location take the
// current one: the location of the token just lexed (in traditional mode,
// the directive line or the current line).
#ifndef VORN_LIBPREP_ERRORS_H
#define VORN_LIBPREP_ERRORS_H

#include "libprep/line-map.h"

struct preproc_reader;
class annotated_location;

enum preproc_diag_level : int {
  DL_WARNING = 0,
  DL_WARNING_SYSHDR = 1,  // shown even in system headers (#warning)
  DL_PEDWARN = 2,
  DL_ERROR = 3,
  DL_ICE = 4,
  DL_NOTE = 5,
  DL_FATAL = 6,
};

// The option that controls a warning; 0 when none does.  Codes 3, 9, 12 and
// 17 are not used by the library.
enum preproc_warning_reason : int {
  PW_NONE = 0,
  PW_DEPRECATED = 1,
  PW_COMMENTS = 2,
  PW_TRIGRAPHS = 4,
  PW_MULTICHAR = 5,
  PW_TRADITIONAL = 6,
  PW_LONG_LONG = 7,
  PW_ENDIF_LABELS = 8,
  PW_VARIADIC_MACROS = 10,
  PW_BUILTIN_MACRO_REDEFINED = 11,
  PW_UNDEF = 13,
  PW_UNUSED_MACROS = 14,
  PW_CXX_OPERATOR_NAMES = 15,
  PW_NORMALIZE = 16,
  PW_WARNING_DIRECTIVE = 18,
  PW_LITERAL_SUFFIX = 19,
  PW_SIZE_T_LITERALS = 20,
  PW_DATE_TIME = 21,
  PW_PEDANTIC = 22,
  PW_C90_C99_COMPAT = 23,
  PW_C11_C2X_COMPAT = 24,
  PW_CXX11_COMPAT = 25,
  PW_EXPANSION_TO_DEFINED = 26,
  PW_BIDIRECTIONAL = 27,
};

// The location of diagnostics that name none.
location_t preproc_current_diagnostic_location(const preproc_reader *reader);

// At the current location.
bool preproc_error_here(preproc_reader *reader, int level, const char *format, ...);
bool preproc_warning_here(preproc_reader *reader, int reason, const char *format, ...);
bool preproc_pedwarning_here(preproc_reader *reader, int reason, const char *format, ...);
bool preproc_syshdr_warning_here(preproc_reader *reader, int reason, const char *format, ...);

// At a given annotated location.
bool preproc_warning_at_annotated(preproc_reader *reader, int reason,
                                  annotated_location *location, const char *format, ...);
bool preproc_pedwarning_at_annotated(preproc_reader *reader, int reason,
                                     annotated_location *location, const char *format, ...);
bool preproc_error_at_annotated(preproc_reader *reader, int level, annotated_location *location,
                                const char *format, ...);

// At a given location; a non-zero COLUMN overrides the location's column.
bool preproc_error_at_line(preproc_reader *reader, int level, location_t location,
                           unsigned column, const char *format, ...);
bool preproc_warning_at_line(preproc_reader *reader, int reason, location_t location,
                             unsigned column, const char *format, ...);
bool preproc_pedwarning_at_line(preproc_reader *reader, int reason, location_t location,
                                unsigned column, const char *format, ...);
bool preproc_syshdr_warning_at_line(preproc_reader *reader, int reason, location_t location,
                                    unsigned column, const char *format, ...);
bool preproc_error_at_location(preproc_reader *reader, int level, location_t location,
                               const char *format, ...);

// "%s: %s" with TEXT and the text of errno, at the current location.
bool preproc_errno_error(preproc_reader *reader, int level, const char *text);
// "%s: %s" with FILE_NAME ("stdout" when empty) and the text of errno, at
// LOCATION.
bool preproc_errno_file_error(preproc_reader *reader, int level, const char *file_name,
                              location_t location);

#endif
