// Diagnostic paths (see diagnostic-path.h).
//
// A recorded path owns its events; each event owns a copy of its
// description, formatted when the event was appended, so later use of the
// path's printer does not change it.
#include "diagnostic-path.h"

#include <cerrno>
#include <cstdlib>

#include "input.h"

owned_label_text::~owned_label_text() {
  // Moving a label clears the source's owned flag, so only the last holder frees the text.
  if (owned_) free(const_cast<char *>(text_));
}

path_event::~path_event() {}

event_path::~event_path() {}

recorded_path_event::recorded_path_event(location_t location, const void *function, int stack_depth,
                                         const char *description)
    : location_(location),
      function_(function),
      stack_depth_(stack_depth),
      description_(checked_strdup(description)) {}

recorded_path_event::~recorded_path_event() { free(description_); }

owned_label_text recorded_path_event::description() const {
  // The label points into this event, so it must not be used after the path that owns the event is
  // destroyed.
  return owned_label_text::borrow(description_);
}

recorded_path::recorded_path(pp_printer *printer) : events_(nullptr), printer_(printer) {}

recorded_path::~recorded_path() {
  for (uint32_t i = 0; i < vec_length(events_); ++i) delete (*events_)[i];
  vec_release(events_);
}

// The array holds pointers, so a returned reference stays good when later appends grow it.
const path_event &recorded_path::event_at(unsigned index) const {
  VORN_ASSERT(index < vec_length(events_), "callers walk the events below event_count()");
  return *(*events_)[index];
}

unsigned recorded_path::append_event(location_t location, const void *function, int stack_depth,
                                     const char *format, ...) {
  // Output still pending in the printer is dropped here, or it would become part of this
  // description.
  pp_discard_output(printer_);
  va_list args;
  va_start(args, format);
  annotated_location where(global_line_table, UNKNOWN_LOCATION);
  format_call call = {format, &args, 0, nullptr, &where};
  pp_format(printer_, &call);
  pp_output_formatted_text(printer_);
  va_end(args);
  auto *event =
      new recorded_path_event(location, function, stack_depth, pp_finished_text(printer_));
  // The event has already copied the printer's text, so the discard below cannot touch it.
  vec_push(events_, event);
  pp_discard_output(printer_);
  return vec_length(events_) - 1;
}

bool diagnostic_path_is_interprocedural(const event_path *path) {
  unsigned count = path->event_count();
  if (count == 0) return false;
  const path_event &first = path->event_at(0);
  // Comparing with the first event is enough: if none differs from it, none differ from each
  // other. Depths 1, 1, 2 in one function give true at index 2; a single event gives false.
  for (unsigned i = 1; i < count; ++i) {
    const path_event &event = path->event_at(i);
    if (event.function() != first.function() || event.stack_depth() != first.stack_depth())
      return true;
  }
  return false;
}

void diagnostic_show_any_path(diagnostic_engine *engine, diagnostic_record *record) {
  const event_path *path = record->location->path;
  // Without a callback the path is skipped silently, as under the JSON format, which clears
  // print_path and writes the path into its object instead.
  if (path && engine->print_path) engine->print_path(engine, path);
}

void debug_path_inform(const event_path *path) {
  annotated_location where(global_line_table, UNKNOWN_LOCATION);
  where.path = path;
  inform(&where, "debug path");
}
