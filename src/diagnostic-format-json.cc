// Diagnostics as one JSON document.
//
// The end callback turns the diagnostic just formatted into an object: the
// printer holds its message (the JSON begin callback installs no prefix, so
// the text is the message alone), which is taken and the printer emptied.
// The first diagnostic counted in a group goes to the top-level array and
// gets a "children" array for the rest of its group; the end-group
// callback forgets it.  Since every entry point wraps its report in a
// group of its own, only diagnostics inside an explicitly opened group
// become children.
//
// Member order in the output is the slot order of the objects' hash
// tables, so members are set here in one fixed order to keep documents
// byte-identical from run to run.
#include "diagnostic-format-json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic-path.h"
#include "diagnostic-show-locus.h"
#include "input.h"

namespace {

// The document, from the format's installation to the final callback.
json_array *top_level_array = nullptr;
// The first diagnostic of the current group and its "children".
json_object *group_object = nullptr;
json_array *group_children = nullptr;

void set_string(json_object *object, const char *key, const char *text) {
  object->set(key, new string(text));
}

// Sets KEY to a callback's TEXT (checked allocation, freed here) when it
// gave one.
void set_owned_string(json_object *object, const char *key, char *text) {
  if (!text) return;
  set_string(object, key, text);
  free(text);
}

// The kind text without its trailing ": ".
void set_kind(json_object *object, diagnostic_kind kind) {
  const char *text = diagnostic_kind_text[kind];
  size_t length = strlen(text);
  if (length < 3 || strcmp(text + length - 2, ": ") != 0)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "json_end_diagnostic",
                        "a shown diagnostic's kind text is a word followed by \": \"");
  char *kind_text = checked_strndup(text, length - 2);
  set_string(object, "kind", kind_text);
  free(kind_text);
}

json_object *json_from_location_range(diagnostic_engine *engine, const location_range &range,
                                      unsigned index) {
  linemap_set *set = global_line_table;
  location_t caret = linemap_strip_range(set, range.loc);
  if (caret == UNKNOWN_LOCATION) return nullptr;
  source_range source = linemap_location_range(set, range.loc);
  auto *object = new json_object;
  object->set("caret", json_from_expanded_location(engine, caret));
  if (source.start != UNKNOWN_LOCATION && source.start != caret)
    object->set("start", json_from_expanded_location(engine, source.start));
  if (source.finish != UNKNOWN_LOCATION && source.finish != caret)
    object->set("finish", json_from_expanded_location(engine, source.finish));
  if (range.label) {
    owned_label_text text = range.label->get_text(index);
    if (text.text()) set_string(object, "label", text.text());
  }
  return object;
}

json_array *json_locations(diagnostic_engine *engine, annotated_location *location) {
  auto *locations = new json_array;
  if (!global_line_table) return locations;
  for (unsigned i = 0; i < location->range_count(); ++i)
    if (json_object *object = json_from_location_range(engine, location->range_at(i), i))
      locations->append(object);
  return locations;
}

json_object *json_from_fixit(diagnostic_engine *engine, const fixit_edit *fixit) {
  auto *object = new json_object;
  object->set("start", json_from_expanded_location(engine, fixit->start()));
  object->set("next", json_from_expanded_location(engine, fixit->next()));
  set_string(object, "string", fixit->text());
  return object;
}

json_object *json_metadata(const diagnostic_cwe_metadata *metadata) {
  auto *object = new json_object;
  if (metadata->cwe != 0) object->set("cwe", new json_integer(metadata->cwe));
  return object;
}

// Where a new diagnostic object goes: a child of the current group's
// first diagnostic, or a new top-level entry that starts the group.
void file_diagnostic(diagnostic_engine *engine, json_object *object) {
  if (group_object) {
    if (!group_children)
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "json_end_diagnostic",
                          "a group's object is made together with its children array");
    group_children->append(object);
    return;
  }
  if (!top_level_array) top_level_array = new json_array;
  top_level_array->append(object);
  group_object = object;
  group_children = new json_array;
  object->set("children", group_children);
  object->set("column-origin", new json_integer(engine->column_origin));
}

}  // namespace

void diagnostic_output_format_init(diagnostic_engine *engine, int format) {
  switch (format) {
    case DIAGNOSTICS_OUTPUT_FORMAT_TEXT:
      return;
    case DIAGNOSTICS_OUTPUT_FORMAT_JSON:
      break;
    default:
      VORN_UNREACHABLE_AT(__FILE__, __LINE__, "diagnostic_output_format_init",
                          "-fdiagnostics-format= stores only text or json");
  }
  if (!top_level_array) top_level_array = new json_array;
  engine->begin = json_begin_diagnostic;
  engine->end = json_end_diagnostic;
  engine->begin_group = json_begin_group;
  engine->end_group = json_end_group;
  engine->final = json_final;
  engine->print_path = nullptr;
  engine->show_cwe = false;
  engine->show_option = false;
  if (engine->printer) {
    engine->printer->colour_on = false;
    // A diagnostic printed as text before leaves its prefix behind; the
    // messages of the document are the messages alone.
    pp_replace_prefix(engine->printer, nullptr);
  }
}

json_object *json_from_expanded_location(diagnostic_engine *engine, location_t location) {
  expanded_source_location where = expand_source_location(location);
  auto *object = new json_object;
  if (where.file) set_string(object, "file", where.file);
  object->set("line", new json_integer(where.line));
  diagnostic_column_unit saved_unit = engine->column_unit;
  engine->column_unit = COLUMN_UNIT_DISPLAY;
  int display_column = converted_column_number(engine, where);
  engine->column_unit = COLUMN_UNIT_BYTE;
  int byte_column = converted_column_number(engine, where);
  engine->column_unit = saved_unit;
  object->set("display-column", new json_integer(display_column));
  object->set("byte-column", new json_integer(byte_column));
  switch (saved_unit) {
    case COLUMN_UNIT_DISPLAY:
      object->set("column", new json_integer(display_column));
      return object;
    case COLUMN_UNIT_BYTE:
      object->set("column", new json_integer(byte_column));
      return object;
  }
  VORN_UNREACHABLE_AT(__FILE__, __LINE__, "json_from_expanded_location",
                      "-fdiagnostics-column-unit= stores only display or byte");
}

void json_begin_diagnostic(diagnostic_engine *, diagnostic_record *) {}

void json_end_diagnostic(diagnostic_engine *engine, diagnostic_record *record,
                         diagnostic_kind incoming_kind) {
  auto *object = new json_object;
  set_kind(object, record->kind);
  pp_printer *printer = engine->printer;
  set_string(object, "message", pp_finished_text(printer));
  pp_discard_output(printer);
  if (engine->option_name)
    set_owned_string(object, "option",
                     engine->option_name(engine, record->option, incoming_kind, record->kind));
  if (engine->option_url)
    set_owned_string(object, "option_url", engine->option_url(engine, record->option));
  file_diagnostic(engine, object);

  annotated_location *location = record->location;
  object->set("locations", json_locations(engine, location));
  if (location->fixit_count() > 0) {
    auto *fixits = new json_array;
    for (unsigned i = 0; i < location->fixit_count(); ++i)
      fixits->append(json_from_fixit(engine, location->fixit_at(i)));
    object->set("fixits", fixits);
  }
  if (record->metadata) object->set("metadata", json_metadata(record->metadata));
  if (location->path && engine->path_to_json)
    if (json_value *path = engine->path_to_json(engine, location->path)) object->set("path", path);
  object->set("escape-source", new json_literal(location->escape_source ? JSON_TRUE : JSON_FALSE));
}

void json_begin_group(diagnostic_engine *) {}

void json_end_group(diagnostic_engine *) {
  group_object = nullptr;
  group_children = nullptr;
}

void json_final(diagnostic_engine *) {
  group_object = nullptr;
  group_children = nullptr;
  if (!top_level_array) return;
  json_value_dump(top_level_array, stderr);
  fputc('\n', stderr);
  delete top_level_array;
  top_level_array = nullptr;
}
