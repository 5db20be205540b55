// Diagnostic paths: the ordered events (location, function, stack depth,
// description) that lead to a problem, attached to an annotated location.
//
// The engine hands a shown diagnostic's path to the client's print-path
// callback; the library prints no path itself.  recorded_path is the one
// concrete path: events appended one by one, each description formatted
// through the printer's format language when it is appended.
#ifndef VORN_DIAGNOSTIC_PATH_H
#define VORN_DIAGNOSTIC_PATH_H

#include "diagnostic.h"
#include "vec.h"

// A label text, owned or borrowed.
class owned_label_text {
 public:
  static owned_label_text borrow(const char *text) { return owned_label_text(text, false); }
  // TEXT comes from checked allocation and is freed with the label.
  static owned_label_text take(char *text) { return owned_label_text(text, true); }
  owned_label_text(owned_label_text &&other) noexcept : text_(other.text_), owned_(other.owned_) {
    other.text_ = nullptr;
    other.owned_ = false;
  }
  owned_label_text(const owned_label_text &) = delete;
  owned_label_text &operator=(const owned_label_text &) = delete;
  ~owned_label_text();

  const char *text() const { return text_; }
  bool owned() const { return owned_; }

 private:
  owned_label_text(const char *text, bool owned) : text_(text), owned_(owned) {}
  const char *text_;
  bool owned_;
};

class path_event {
 public:
  virtual ~path_event();
  virtual location_t location() const = 0;
  // Identifies the function the event lies in; may be null.
  virtual const void *function() const = 0;
  virtual int stack_depth() const = 0;
  virtual owned_label_text description() const = 0;
};

class event_path {
 public:
  virtual ~event_path();
  virtual unsigned event_count() const = 0;
  virtual const path_event &event_at(unsigned index) const = 0;
};

class recorded_path_event : public path_event {
 public:
  // Copies DESCRIPTION.
  recorded_path_event(location_t location, const void *function, int stack_depth,
                      const char *description);
  ~recorded_path_event() override;
  recorded_path_event(const recorded_path_event &) = delete;
  recorded_path_event &operator=(const recorded_path_event &) = delete;

  location_t location() const override { return location_; }
  const void *function() const override { return function_; }
  int stack_depth() const override { return stack_depth_; }
  // Borrowed: the event keeps its description.
  owned_label_text description() const override;

 private:
  location_t location_;
  const void *function_;
  int stack_depth_;
  char *description_;
};

class recorded_path : public event_path {
 public:
  // Descriptions are formatted with PRINTER, which the path does not own.
  explicit recorded_path(pp_printer *printer);
  ~recorded_path() override;
  recorded_path(const recorded_path &) = delete;
  recorded_path &operator=(const recorded_path &) = delete;

  unsigned event_count() const override { return vec_length(events_); }
  const path_event &event_at(unsigned index) const override;

  // Appends an event described by FORMAT (the printer's format language);
  // returns its index.
  unsigned append_event(location_t location, const void *function, int stack_depth,
                        const char *format, ...);

 private:
  vec<recorded_path_event *> *events_;
  pp_printer *printer_;
};

// Whether some event lies in another function or at another depth than the
// first one.
bool diagnostic_path_is_interprocedural(const event_path *path);
// Hands the path of RECORD's location to the print-path callback.
void diagnostic_show_any_path(diagnostic_engine *engine, diagnostic_record *record);
// Reports the note "debug path" at location 0 carrying PATH.
void debug_path_inform(const event_path *path);

#endif
