// Diagnostics as one JSON document.
//
// With the JSON format installed, diagnostics are filtered, classified and
// counted as in text mode, but nothing is printed per diagnostic: each
// becomes a JSON object (kind, message, option, locations, fix-its,
// metadata, path, escape-source) appended to a top-level array, and the
// later diagnostics of an explicitly opened group become "children" of its
// first one.  When the engine is finished the whole array is written to
// standard error, followed by a newline.
#ifndef VORN_DIAGNOSTIC_FORMAT_JSON_H
#define VORN_DIAGNOSTIC_FORMAT_JSON_H

#include "diagnostic.h"
#include "json.h"

// What -fdiagnostics-format= selects.
enum diagnostics_output_format : int {
  DIAGNOSTICS_OUTPUT_FORMAT_TEXT = 0,
  DIAGNOSTICS_OUTPUT_FORMAT_JSON = 1
};

// Installs FORMAT (a diagnostics_output_format) in ENGINE: text changes
// nothing; JSON replaces the engine's begin, end, group and final
// callbacks, clears the print-path callback, turns the CWE and option tags
// off and the printer's colours off.
void diagnostic_output_format_init(diagnostic_engine *engine, int format);

// A position object: "file", "line", "display-column", "byte-column" and
// "column" (the one of the engine's column unit).
json_object *json_from_expanded_location(diagnostic_engine *engine, location_t location);

// The format's callbacks.
void json_begin_diagnostic(diagnostic_engine *engine, diagnostic_record *record);
void json_end_diagnostic(diagnostic_engine *engine, diagnostic_record *record,
                         diagnostic_kind incoming_kind);
void json_begin_group(diagnostic_engine *engine);
void json_end_group(diagnostic_engine *engine);
// Writes the document to standard error and forgets it.
void json_final(diagnostic_engine *engine);

#endif
