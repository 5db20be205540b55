// Which diagnostics pass, and as what kind: the filters and the option
// classification of the diagnostic engine.
//
// An option is classified either everywhere (its slot in the per-option
// kinds) or from a location on (an entry appended to the history).  Pushes
// and pops bracket history entries: a push remembers the history length, a
// pop appends a marker holding it, and a scan that meets a pop marker
// jumps back over everything recorded since the matching push.  A record is
// judged by scanning the history newest first for each of its locations;
// the first entry at or before the location that names the record's option
// (or every option) decides, else the per-option kind does.
#include <cstdlib>

#include "diagnostic.h"
#include "input.h"
#include "vec.h"

namespace {

bool location_in_system_header(location_t location) {
  return global_line_table && linemap_in_system_header(global_line_table, location) != 0;
}

// Whether the classification at ENTRY applies at LOCATION: ENTRY lies at or
// before it.  Without a line table locations compare as numbers.
bool entry_applies_at(location_t entry, location_t location) {
  if (!global_line_table) return entry <= location;
  return linemap_compare_locations(global_line_table, entry, location) >= 0;
}

bool option_is_enabled(const diagnostic_engine *engine, int option) {
  // Without the callback an option counts as enabled.
  return !engine->option_enabled ||
         engine->option_enabled(option, engine->lang_mask, engine->option_state) != 0;
}

bool has_option_slot(const diagnostic_engine *engine, int option) {
  return option >= 0 && option < engine->option_count && engine->option_kinds;
}

enum history_verdict { HISTORY_SILENT, HISTORY_PASSES, HISTORY_REJECTS };

// Judges RECORD at LOCATION by the classification history.
history_verdict classify_by_history(const diagnostic_engine *engine, diagnostic_record *record,
                                    location_t location) {
  const vec<classification_entry> *history = engine->history;
  for (int i = static_cast<int>(vec_length(history)) - 1; i >= 0; --i) {
    const classification_entry &entry = (*history)[static_cast<uint32_t>(i)];
    if (!entry_applies_at(entry.location, location)) continue;
    if (entry.kind == DK_POP) {
      // Skip back over everything since the matching push.
      i = entry.option;
      continue;
    }
    if (entry.option != 0 && entry.option != record->option) continue;
    if (entry.kind == DK_UNSPECIFIED) return HISTORY_SILENT;
    record->kind = static_cast<diagnostic_kind>(entry.kind);
    return record->kind != DK_IGNORED ? HISTORY_PASSES : HISTORY_REJECTS;
  }
  return HISTORY_SILENT;
}

// Fills RECORD's location list and its system-header flag.
void collect_locations(diagnostic_engine *engine, diagnostic_record *record) {
  if (engine->set_locations) {
    engine->set_locations(engine, record);
    return;
  }
  location_t location = record->location->location_at(0);
  vec_push(record->locations, location);
  record->all_in_system_headers = location_in_system_header(location);
}

}  // namespace

bool diagnostic_passes_filters(diagnostic_engine *engine, diagnostic_record *record) {
  collect_locations(engine, record);
  if (record->option == 0 || record->option == engine->permissive_option) return true;
  if (!option_is_enabled(engine, record->option)) return false;
  if (record->all_in_system_headers && !engine->warn_system_headers) {
    record->kind = DK_IGNORED;
    return false;
  }
  if (vec_length(engine->history) > 0) {
    for (location_t location : *record->locations) {
      history_verdict verdict = classify_by_history(engine, record, location);
      if (verdict != HISTORY_SILENT) return verdict == HISTORY_PASSES;
    }
  }
  if (has_option_slot(engine, record->option) &&
      engine->option_kinds[record->option] != DK_UNSPECIFIED)
    record->kind = engine->option_kinds[record->option];
  return record->kind != DK_IGNORED;
}

diagnostic_kind diagnostic_classify_option(diagnostic_engine *engine, int option,
                                           diagnostic_kind kind, location_t location) {
  if (!has_option_slot(engine, option) || kind < DK_UNSPECIFIED || kind >= DK_LAST_DIAGNOSTIC_KIND)
    return DK_UNSPECIFIED;
  diagnostic_kind old_kind = engine->option_kinds[option];
  if (location == UNKNOWN_LOCATION) {
    engine->option_kinds[option] = kind;
    return old_kind;
  }
  if (old_kind == DK_UNSPECIFIED) {
    if (!option_is_enabled(engine, option))
      old_kind = DK_IGNORED;
    else
      old_kind = engine->warnings_are_errors ? DK_ERROR : DK_WARNING;
    engine->option_kinds[option] = old_kind;
  }
  diagnostic_kind previous = old_kind;
  const vec<classification_entry> *history = engine->history;
  for (uint32_t i = vec_length(history); i > 0; --i) {
    const classification_entry &entry = (*history)[i - 1];
    // A pop marker's option field holds a history length, not an option.
    if (entry.kind != DK_POP && entry.option == option) {
      previous = static_cast<diagnostic_kind>(entry.kind);
      break;
    }
  }
  vec_push(engine->history, classification_entry{location, option, kind});
  return previous;
}

void diagnostic_push_classification(diagnostic_engine *engine) {
  vec_push(engine->push_stack, static_cast<int>(vec_length(engine->history)));
}

void diagnostic_pop_classification(diagnostic_engine *engine, location_t location) {
  int pushed = vec_length(engine->push_stack) > 0 ? vec_pop(engine->push_stack) : 0;
  vec_push(engine->history, classification_entry{location, pushed, DK_POP});
}

bool warning_enabled_at(location_t location, int option) {
  diagnostic_engine *engine = global_diagnostic_engine;
  if (engine->inhibit_warnings) return false;
  if (location_in_system_header(location) && !engine->warn_system_headers) return false;
  annotated_location where(global_line_table, location);
  diagnostic_record record;
  diagnostic_set_info(&record, nullptr, nullptr, &where, DK_WARNING);
  record.option = option;
  bool passes = diagnostic_passes_filters(engine, &record);
  diagnostic_release_record(&record);
  return passes;
}
