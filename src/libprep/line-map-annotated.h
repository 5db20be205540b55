// Annotated locations: where one diagnostic applies, and its fix-it hints.
//
// An annotated_location holds the diagnostic's ranges (range 0 is the
// primary one; the first three live inside the object, later ones in a heap
// array of 16 slots that doubles), an optional column override for the
// primary range, and fix-it hints that replace a run of columns on one line
// or insert text.  A hint is accepted only when both of its ends expand to
// the same file (the same name pointer) and line with known columns; the
// first impossible hint discards every hint of the location and refuses all
// later ones, so a diagnostic never shows a partial set of edits.  A hint
// that starts where the previous one ends is folded into it, unless the
// previous text ends in a newline.
#ifndef VORN_LIBPREP_LINE_MAP_ANNOTATED_H
#define VORN_LIBPREP_LINE_MAP_ANNOTATED_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map.h"

// Supplied by the source-line display and the diagnostic paths; an
// annotated location only carries pointers to them.
class source_range_label;
class event_path;

enum range_display_kind : uint32_t {
  SHOW_RANGE_WITH_CARET = 0,
  SHOW_RANGE_WITHOUT_CARET = 1,
  SHOW_LINES_WITHOUT_RANGE = 2
};

struct location_range {
  location_t loc;
  uint32_t display_kind;            // range_display_kind
  const source_range_label *label;  // not owned
};

// Replace the columns from START up to (not including) NEXT by TEXT; an
// insertion has NEXT equal to START.
class fixit_edit {
 public:
  fixit_edit(location_t start, location_t next, const char *text);
  ~fixit_edit();
  fixit_edit(const fixit_edit &) = delete;
  fixit_edit &operator=(const fixit_edit &) = delete;

  location_t start() const { return start_; }
  location_t next() const { return next_; }
  const char *text() const { return text_; }
  size_t length() const { return length_; }
  bool is_insertion() const { return start_ == next_; }

  bool has_trailing_newline() const;
  // Whether the edit lies on lines of FILE (the same name pointer) that
  // include LINE.
  bool touches_line(const char *file, int line) const;
  // Extends this edit by one that starts where it ends; false otherwise.
  bool append_if_adjacent(location_t start, location_t next, const char *text);

 private:
  location_t start_;
  location_t next_;
  char *text_;
  size_t length_;
};

class annotated_location {
 public:
  static const unsigned INLINE_RANGES = 3;
  static const unsigned INLINE_FIXITS = 2;
  static const unsigned FIRST_HEAP_CAPACITY = 16;

  annotated_location(linemap_set *line_table, location_t loc,
                     const source_range_label *label = nullptr);
  ~annotated_location();
  annotated_location(const annotated_location &) = delete;
  annotated_location &operator=(const annotated_location &) = delete;

  linemap_set *line_table() const { return line_table_; }

  // Ranges.
  unsigned range_count() const { return range_count_; }
  void append_range(location_t loc, uint32_t display_kind, const source_range_label *label);
  void replace_range(unsigned index, location_t loc, uint32_t display_kind);
  location_t location_at(unsigned index) const { return range_at(index).loc; }
  const location_range &range_at(unsigned index) const;
  location_range &range_at(unsigned index);
  unsigned range_capacity() const { return range_capacity_; }

  // The expansion of range INDEX at its spelling point; range 0's is kept
  // and takes the column override.
  expanded_source_location expand_range(unsigned index);
  void set_column_override(unsigned column);

  // Fix-it hints.
  void add_fixit_insert_before(const char *text);
  void add_fixit_insert_before(location_t where, const char *text);
  void add_fixit_insert_after(const char *text);
  void add_fixit_insert_after(location_t where, const char *text);
  void add_fixit_replace(const char *text);
  void add_fixit_replace(location_t where, const char *text);
  void add_fixit_remove();
  void add_fixit_remove(location_t where);
  void add_fixit_remove(source_range range);
  void add_replacement_fixit(source_range range, const char *text);
  void add_fixit(location_t start, location_t next, const char *text);

  void refuse_fixits();
  // True when hints are refused, after refusing them when LOC carries no
  // column information.
  bool refuse_impossible_fixit(location_t loc);
  bool fixits_refused() const { return fixits_refused_; }

  unsigned fixit_count() const { return fixit_count_; }
  unsigned fixit_capacity() const { return fixit_capacity_; }
  fixit_edit *fixit_at(unsigned index) const;
  fixit_edit *last_fixit() const;

  // Set by clients: the hints may be shown but not applied automatically.
  bool not_auto_applicable = false;
  // Quote source lines with escapes.
  bool escape_source = false;
  const event_path *path = nullptr;

 private:
  void push_fixit(fixit_edit *edit);
  void delete_fixits();
  location_t start_of_range(location_t loc);
  location_t finish_of_range(location_t loc);

  linemap_set *line_table_;
  unsigned range_count_;
  location_range inline_ranges_[INLINE_RANGES];
  unsigned range_capacity_;
  location_range *heap_ranges_;  // range i at index i - INLINE_RANGES
  unsigned column_override_;
  bool have_expanded_;
  bool fixits_refused_;
  expanded_source_location expanded_;
  unsigned fixit_count_;
  fixit_edit *inline_fixits_[INLINE_FIXITS];
  unsigned fixit_capacity_;
  fixit_edit **heap_fixits_;  // fix-it i at index i - INLINE_FIXITS
};

#endif
