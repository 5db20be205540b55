// The text of diagnostics: location texts and prefixes, the engine's
// default callbacks, the CWE and option tags, machine-readable fix-it
// lines and the "In file included from" chain.
//
// A diagnostic line reads LOCATION ": " KIND-TEXT MESSAGE [TAGS], where
// LOCATION is "file:line[:column]", or the program name when the location
// has no file (every driver diagnostic).  The location is wrapped in the
// "locus" colour and the kind text in the kind's colour when the printer
// colours.  The include chain names each includer once per run: the
// include points already reported are kept in a set, so a second
// diagnostic in the same header prints no chain.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "diagnostic-color.h"
#include "diagnostic.h"
#include "hash-table.h"
#include "input.h"
#include "libprep/charset.h"
#include "support/char-class.h"

namespace {

// The line part (":%d" or ":%d:%d") of the latest location text.
char line_part_buffer[32];

const char BUILTIN_FILE_NAME[] = "<built-in>";

const char *const INCLUDE_PHRASES[] = {
    nullptr,
    "                 from",
    "In file included from",
    "        included from",
    "In module",
    "of module",
    "In module imported at",
    "imported at",
};

bool colour_on(const diagnostic_engine *engine) {
  return engine->printer && engine->printer->colour_on;
}

const char *colour_start(const diagnostic_engine *engine, const char *name) {
  return name ? color_start_sequence(colour_on(engine), name, strlen(name)) : "";
}

const char *colour_stop(const diagnostic_engine *engine, const char *name) {
  return name ? color_stop_sequence(colour_on(engine)) : "";
}

column_width_policy engine_column_policy(const diagnostic_engine *engine) {
  return column_width_policy{engine->tab_stop, 1, codepoint_display_width};
}

int convert_column_unit(const diagnostic_engine *engine, diagnostic_column_unit unit,
                        expanded_source_location where) {
  if (where.column <= 0) return -1;
  switch (unit) {
    case COLUMN_UNIT_BYTE:
      return where.column + engine->column_origin - 1;
    case COLUMN_UNIT_DISPLAY: {
      int column = display_column_of(engine_column_policy(engine), where);
      return column <= 0 ? -1 : column + engine->column_origin - 1;
    }
  }
  VORN_UNREACHABLE("-fdiagnostics-column-unit= and the JSON output set only the two units");
}

// Writes ":LINE" or ":LINE:COLUMN" (nothing for line 0, no column when it
// is negative) into the line-part buffer.
const char *format_line_part(int line, int column) {
  if (line == 0)
    line_part_buffer[0] = '\0';
  else if (column < 0)
    snprintf(line_part_buffer, sizeof line_part_buffer, ":%d", line);
  else
    snprintf(line_part_buffer, sizeof line_part_buffer, ":%d:%d", line, column);
  return line_part_buffer;
}

// Appends TEXT without prefix or wrapping.
void append_plain(pp_printer *printer, const char *text) {
  pp_append_text(printer, text, text + strlen(text));
}

// Appends " [", the kind's colour, then hands over for the tag's text.
void begin_tag(diagnostic_engine *engine, const diagnostic_record *record) {
  pp_printer *printer = engine->printer;
  append_plain(printer, " [");
  append_plain(printer, colour_start(engine, diagnostic_kind_color[record->kind]));
}

void end_tag(diagnostic_engine *engine, const diagnostic_record *record) {
  pp_printer *printer = engine->printer;
  append_plain(printer, colour_stop(engine, diagnostic_kind_color[record->kind]));
  append_plain(printer, "]");
}

// A fix-it column: -1 when unknown, else the byte or the display column.
int fixit_column(diagnostic_engine *engine, diagnostic_extra_output mode,
                 expanded_source_location where) {
  if (where.column <= 0) return -1;
  if (mode == EXTRA_OUTPUT_FIXITS_V1) return where.column;
  return display_column_of(engine_column_policy(engine), where);
}

bool is_module_map(const ordinary_map *map) { return map->reason == LC_MODULE; }

// The phrase of one include-chain line.
int include_phrase_index(bool left_module, bool includer_module, bool first, bool after_import) {
  int index = left_module ? 6 : includer_module ? 4 : (first || after_import) ? 2 : 0;
  return first ? index : index + 1;
}

// The line part of include point POINT in MAP (a column only on the first
// line of a chain, with -fshow-column).
const char *include_point_line_part(diagnostic_engine *engine, const ordinary_map *map,
                                    location_t point, bool first) {
  int line = static_cast<int>(ordinary_map_line(map, point));
  int column = -1;
  if (first && engine->show_column) {
    expanded_source_location where = {
        map->file, line, static_cast<int>(ordinary_map_column(map, point)), nullptr, false};
    column = converted_column_number(engine, where);
  }
  return format_line_part(line, column);
}

}  // namespace

int converted_column_number(diagnostic_engine *engine, expanded_source_location where) {
  return convert_column_unit(engine, engine->column_unit, where);
}

char *diagnostic_location_text(diagnostic_engine *engine, expanded_source_location where) {
  const char *file = where.file ? where.file : program_base_name;
  const char *line_part = "";
  if (strcmp(file, BUILTIN_FILE_NAME) != 0) {
    int column = engine->show_column ? converted_column_number(engine, where) : -1;
    line_part = format_line_part(where.line, column);
  }
  return checked_asprintf("%s%s%s:%s", colour_start(engine, "locus"), file, line_part,
                          colour_stop(engine, "locus"));
}

char *diagnostic_build_prefix(diagnostic_engine *engine, diagnostic_record *record) {
  VORN_ASSERT(record->kind >= DK_UNSPECIFIED && record->kind < DK_LAST_DIAGNOSTIC_KIND,
              "records reach here through report_one_diagnostic, which checked the kind");
  const char *colour = diagnostic_kind_color[record->kind];
  char *location = diagnostic_location_text(engine, record->location->expand_range(0));
  char *prefix = checked_asprintf("%s %s%s%s", location, colour_start(engine, colour),
                                  diagnostic_kind_text[record->kind], colour_stop(engine, colour));
  free(location);
  return prefix;
}

char *diagnostic_file_prefix(diagnostic_engine *engine, const char *text) {
  return checked_asprintf("%s%s:%s ", colour_start(engine, "locus"), text,
                          colour_stop(engine, "locus"));
}

// Default callbacks.

void default_diagnostic_begin(diagnostic_engine *engine, diagnostic_record *record) {
  diagnostic_report_include_chain(engine, record->location->location_at(0));
  pp_replace_prefix(engine->printer, diagnostic_build_prefix(engine, record));
}

void default_span_heading_callback(diagnostic_engine *engine, expanded_source_location where) {
  char *text = diagnostic_location_text(engine, where);
  pp_append_cstring(engine->printer, text);
  free(text);
  pp_end_line(engine->printer);
}

void default_diagnostic_end(diagnostic_engine *engine, diagnostic_record *record, diagnostic_kind) {
  pp_printer *printer = engine->printer;
  char *saved_prefix = pp_release_prefix(printer);
  pp_end_line(printer);
  show_source_locus(engine, record->location, record->kind);
  pp_replace_prefix(printer, saved_prefix);
  pp_flush_output(printer);
}

void default_diagnostic_final(diagnostic_engine *engine) {
  if (engine->counts[DK_WERROR] == 0) return;
  pp_printer *printer = engine->printer;
  pp_print_unwrapped(printer,
                     engine->warnings_are_errors ? "%s: all warnings being treated as errors"
                                                 : "%s: some warnings being treated as errors",
                     program_base_name);
  pp_end_line_and_flush(printer);
}

// Tags.

void print_cwe_tag(diagnostic_engine *engine, diagnostic_record *record) {
  if (!engine->show_cwe || !record->metadata || record->metadata->cwe == 0) return;
  pp_printer *printer = engine->printer;
  char *saved_prefix = pp_release_prefix(printer);
  begin_tag(engine, record);
  bool linked = printer->link_format != 0;
  if (linked) {
    char *url =
        checked_asprintf("%s/data/definitions/%i.html", cwe_site_url, record->metadata->cwe);
    pp_begin_url(printer, url);
    free(url);
  }
  pp_print_formatted(printer, "CWE-%i", record->metadata->cwe);
  pp_replace_prefix(printer, saved_prefix);
  if (linked) pp_close_url(printer);
  end_tag(engine, record);
}

void print_option_tag(diagnostic_engine *engine, diagnostic_record *record,
                      diagnostic_kind incoming_kind) {
  if (!engine->show_option || !engine->option_name) return;
  char *name = engine->option_name(engine, record->option, incoming_kind, record->kind);
  if (!name) return;
  pp_printer *printer = engine->printer;
  char *url = nullptr;
  if (engine->option_url && printer->link_format != 0)
    url = engine->option_url(engine, record->option);
  begin_tag(engine, record);
  if (url) pp_begin_url(printer, url);
  pp_append_cstring(printer, name);
  if (url) pp_close_url(printer);
  free(url);
  end_tag(engine, record);
  free(name);
}

// Machine-readable fix-its.

void print_parseable_fixits(pp_printer *printer, annotated_location *location,
                            diagnostic_extra_output mode, diagnostic_engine *engine) {
  VORN_ASSERT(printer && location, "the engine prints fix-its on its printer for a record");
  char *saved_prefix = pp_release_prefix(printer);
  for (unsigned i = 0; i < location->fixit_count(); ++i) {
    const fixit_edit *edit = location->fixit_at(i);
    expanded_source_location start = expand_source_location(edit->start());
    expanded_source_location next = expand_source_location(edit->next());
    append_plain(printer, "fix-it:");
    print_escaped_string(printer, start.file);
    char *span = checked_asprintf(":{%i:%i-%i:%i}:", start.line, fixit_column(engine, mode, start),
                                  next.line, fixit_column(engine, mode, next));
    append_plain(printer, span);
    free(span);
    print_escaped_string(printer, edit->text());
    pp_end_line(printer);
  }
  pp_replace_prefix(printer, saved_prefix);
  pp_flush_output(printer);
}

void print_escaped_string(pp_printer *printer, const char *text) {
  VORN_ASSERT(text, "callers quote a fix-it's file and text, which every fix-it has");
  size_t length = strlen(text);
  // Each byte takes at most 4 bytes; then the quotes and the terminator.
  char *escaped = static_cast<char *>(checked_malloc(4 * length + 3));
  char *out = escaped;
  *out++ = '"';
  for (const char *p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        *out++ = '\\';
        *out++ = '"';
        break;
      case '\\':
        *out++ = '\\';
        *out++ = '\\';
        break;
      case '\t':
        *out++ = '\\';
        *out++ = 't';
        break;
      case '\n':
        *out++ = '\\';
        *out++ = 'n';
        break;
      default:
        if (char_is_print(c)) {
          *out++ = static_cast<char>(c);
        } else {
          *out++ = '\\';
          *out++ = static_cast<char>('0' + ((c >> 6) & 3));
          *out++ = static_cast<char>('0' + ((c >> 3) & 7));
          *out++ = static_cast<char>('0' + (c & 7));
        }
    }
  }
  *out++ = '"';
  *out = '\0';
  append_plain(printer, escaped);
  free(escaped);
}

// The include chain.

bool include_chain_already_reported(diagnostic_engine *engine, const ordinary_map *map) {
  if (!map || map->included_from < RESERVED_LOCATION_COUNT) return true;
  // A module's source file shows up as a renamed map inside the module's
  // map, so a renamed map is a module's when its includer is.  A renamed
  // map of an ordinary file (a file's text goes on in a new map after a
  // long line, say) keeps the file's own include point, which is what is
  // looked up.
  const ordinary_map *probe =
      map->reason == LC_RENAME ? linemap_includer_map(global_line_table, map) : map;
  if (probe && is_module_map(probe)) return false;
  if (!engine->include_seen) {
    auto *set = static_cast<hash_table<location_set_traits> *>(
        checked_malloc(sizeof(hash_table<location_set_traits>)));
    set->create(13, false, false);
    engine->include_seen = set;
  }
  location_t point = map->included_from;
  location_set_entry *slot = engine->include_seen->slot_for_hash(point, point, true);
  if (slot->key == point) return true;
  slot->key = point;
  return false;
}

void diagnostic_report_include_chain(diagnostic_engine *engine, location_t location) {
  pp_printer *printer = engine->printer;
  if (printer->newline_pending) pp_end_line(printer);
  if (location < RESERVED_LOCATION_COUNT || !global_line_table) return;
  const ordinary_map *map = nullptr;
  linemap_resolve_location(global_line_table, location, LRK_MACRO_DEFINITION_LOCATION, &map);
  if (!map || map == engine->last_include_map) return;
  engine->last_include_map = map;
  if (include_chain_already_reported(engine, map)) return;

  bool first = true;
  bool after_import = false;
  for (const ordinary_map *left = map;;) {
    location_t point = left->included_from;
    const ordinary_map *includer = linemap_includer_map(global_line_table, left);
    if (!includer) break;
    bool imported = is_module_map(left);
    const char *line_part = include_point_line_part(engine, includer, point, first);
    const char *separator = first ? "" : imported ? ", " : ",\n";
    int phrase = include_phrase_index(imported, is_module_map(includer), first, after_import);
    pp_print_unwrapped(printer, "%s%s %r%s%s%R", separator, INCLUDE_PHRASES[phrase], "locus",
                       includer->file, line_part);
    if (include_chain_already_reported(engine, includer)) {
      pp_print_unwrapped(printer, ":");
      pp_end_line(printer);
      break;
    }
    first = false;
    after_import = imported;
    left = includer;
  }
}
