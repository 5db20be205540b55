// Annotated locations and fix-it hints (see line-map-annotated.h).
#include "libprep/line-map-annotated.h"

#include <cstdlib>
#include <cstring>

#include "input.h"
#include "invariant.h"
#include "support/alloc.h"

// fixit_edit

fixit_edit::fixit_edit(location_t start, location_t next, const char *text)
    : start_(start), next_(next), text_(checked_strdup(text)), length_(strlen(text)) {}

// The text comes from checked_strdup and later from checked_realloc, so free() is its match.
// Copying is deleted, which leaves each text with one owner.
fixit_edit::~fixit_edit() { free(text_); }

bool fixit_edit::has_trailing_newline() const { return length_ > 0 && text_[length_ - 1] == '\n'; }

// The file names are compared as pointers, so a FILE with equal characters at another address does
// not match. Both line bounds are inclusive.
bool fixit_edit::touches_line(const char *file, int line) const {
  expanded_source_location start = expand_spelling_location(start_, LOCATION_ASPECT_START);
  expanded_source_location next = expand_spelling_location(next_, LOCATION_ASPECT_START);
  return start.file == file && next.file == file && start.line <= line && line <= next.line;
}

// Adjacency is equality of the raw location values, not of the expanded positions. An edit over
// [100, 104) with text "foo", followed by an insertion at 104 of "bar", becomes [100, 104) with
// "foobar". On false nothing has changed. TEXT must not point into this edit's own text, which the
// reallocation may move.
bool fixit_edit::append_if_adjacent(location_t start, location_t next, const char *text) {
  if (start != next_) return false;
  size_t added = strlen(text);
  text_ = static_cast<char *>(checked_realloc(text_, length_ + added + 1));
  // Copying added + 1 bytes brings the terminating NUL along; length_ leaves it out.
  memcpy(text_ + length_, text, added + 1);
  length_ += added;
  next_ = next;
  return true;
}

namespace {

// Appends ITEM to a list whose first INLINE_COUNT items live in INLINE_ITEMS
// and the rest in HEAP, a block of CAPACITY items made with 16 and doubled
// when full.
template <typename T>
void push_spilling(T *inline_items, unsigned inline_count, T *&heap, unsigned &capacity,
                   unsigned &count, const T &item) {
  if (count < inline_count) {
    inline_items[count++] = item;
    return;
  }
  // COUNT covers inline and heap items together. With three inline ranges, the fourth item finds
  // count 3, heap index 0 and capacity 0, so 16 slots are made; the twentieth finds heap index 16
  // and the block doubles to 32. Growth moves items as raw bytes, so T must be trivially copyable.
  unsigned heap_index = count - inline_count;
  if (heap_index == capacity) {
    capacity = capacity ? 2 * capacity : annotated_location::FIRST_HEAP_CAPACITY;
    heap = static_cast<T *>(checked_realloc(heap, capacity * sizeof(T)));
  }
  heap[heap_index] = item;
  count++;
}

}  // namespace

// annotated_location: ranges

annotated_location::annotated_location(linemap_set *line_table, location_t loc,
                                       const source_range_label *label)
    : line_table_(line_table),
      range_count_(1),
      inline_ranges_{},
      range_capacity_(0),
      heap_ranges_(nullptr),
      column_override_(0),
      have_expanded_(false),
      fixits_refused_(false),
      expanded_{},
      fixit_count_(0),
      inline_fixits_{},
      fixit_capacity_(0),
      heap_fixits_(nullptr) {
  // Range 0 exists from construction on, so location_at(0) is valid for the overloads that take no
  // location.
  inline_ranges_[0] = {loc, SHOW_RANGE_WITH_CARET, label};
}

// The hints go first, because delete_fixits reads the later pointers out of heap_fixits_. Labels
// are not owned and stay untouched.
annotated_location::~annotated_location() {
  delete_fixits();
  free(heap_fixits_);
  free(heap_ranges_);
}

void annotated_location::append_range(location_t loc, uint32_t display_kind,
                                      const source_range_label *label) {
  // The local copy keeps the reference passed on valid even when the heap block moves.
  location_range range = {loc, display_kind, label};
  push_spilling(inline_ranges_, INLINE_RANGES, heap_ranges_, range_capacity_, range_count_, range);
}

// An INDEX equal to the count appends a range without a label, and a larger one fails the
// assertion in range_at. Replacing an existing range keeps its label.
void annotated_location::replace_range(unsigned index, location_t loc, uint32_t display_kind) {
  if (index == range_count_) {
    append_range(loc, display_kind, nullptr);
    return;
  }
  location_range &range = range_at(index);
  range.loc = loc;
  range.display_kind = display_kind;
  // Only range 0 has a kept expansion, so only its replacement makes that stale.
  if (index == 0) have_expanded_ = false;
}

const location_range &annotated_location::range_at(unsigned index) const {
  VORN_ASSERT(index < range_count_, "callers index the ranges below range_count()");
  return index < INLINE_RANGES ? inline_ranges_[index] : heap_ranges_[index - INLINE_RANGES];
}

location_range &annotated_location::range_at(unsigned index) {
  VORN_ASSERT(index < range_count_, "callers index the ranges below range_count()");
  return index < INLINE_RANGES ? inline_ranges_[index] : heap_ranges_[index - INLINE_RANGES];
}

expanded_source_location annotated_location::expand_range(unsigned index) {
  if (index != 0) return expand_spelling_location(location_at(index), LOCATION_ASPECT_CARET);
  if (!have_expanded_) {
    expanded_ = expand_spelling_location(location_at(0), LOCATION_ASPECT_CARET);
    // An override of 0 means none. The override changes the column alone; file and line still come
    // from the location.
    if (column_override_) expanded_.column = static_cast<int>(column_override_);
    have_expanded_ = true;
  }
  return expanded_;
}

void annotated_location::set_column_override(unsigned column) {
  column_override_ = column;
  // The kept expansion has the old override built in, so it must be made again.
  have_expanded_ = false;
}

// annotated_location: fix-it hints

location_t annotated_location::start_of_range(location_t loc) {
  if (is_adhoc_location(loc)) return linemap_location_range(line_table_, loc).start;
  // A packed location carries its range length in the low bits, and stripping them gives the
  // start. Locations outside these bounds are returned as they are.
  if (loc >= RESERVED_LOCATION_COUNT && loc < LINE_MAP_PACKED_RANGE_LIMIT)
    return linemap_strip_range(line_table_, loc);
  return loc;
}

// With 5 range bits, the packed location 0x1003 starts at 0x1000 and finishes at 0x1000 + (3 << 5)
// = 0x1060.
location_t annotated_location::finish_of_range(location_t loc) {
  if (is_adhoc_location(loc) ||
      (loc >= RESERVED_LOCATION_COUNT && loc < LINE_MAP_PACKED_RANGE_LIMIT))
    return linemap_location_range(line_table_, loc).finish;
  return loc;
}

void annotated_location::add_fixit_insert_before(const char *text) {
  add_fixit_insert_before(location_at(0), text);
}

void annotated_location::add_fixit_insert_before(location_t where, const char *text) {
  location_t start = start_of_range(where);
  add_fixit(start, start, text);
}

void annotated_location::add_fixit_insert_after(const char *text) {
  add_fixit_insert_after(location_at(0), text);
}

void annotated_location::add_fixit_insert_after(location_t where, const char *text) {
  location_t finish = finish_of_range(where);
  location_t next = linemap_location_offset(line_table_, finish, 1);
  // Without a column after the finish there is nowhere to insert.
  if (next == finish) {
    refuse_fixits();
    return;
  }
  add_fixit(next, next, text);
}

void annotated_location::add_fixit_replace(const char *text) {
  add_fixit_replace(location_at(0), text);
}

void annotated_location::add_fixit_replace(location_t where, const char *text) {
  add_replacement_fixit(linemap_location_range(line_table_, where), text);
}

void annotated_location::add_fixit_remove() { add_fixit_replace(""); }

void annotated_location::add_fixit_remove(location_t where) { add_fixit_replace(where, ""); }

void annotated_location::add_fixit_remove(source_range range) { add_replacement_fixit(range, ""); }

// The range's finish is inclusive while an edit's next is exclusive: a token in columns 5 to 7
// gives start column 5 and next column 8. Stripping both ends first removes any range they carry
// themselves, so that adjacent edits compare equal where they meet.
void annotated_location::add_replacement_fixit(source_range range, const char *text) {
  location_t start = linemap_strip_range(line_table_, range.start);
  location_t finish = linemap_strip_range(line_table_, range.finish);
  location_t next = linemap_location_offset(line_table_, finish, 1);
  if (next == finish) {
    refuse_fixits();
    return;
  }
  add_fixit(start, next, text);
}

namespace {

// Whether TEXT may be inserted or substituted on one line: it holds no
// newline, or it is a whole line inserted at column 1.
bool fixit_text_fits(const char *text, bool insertion, int start_column) {
  const char *newline = strchr(text, '\n');
  if (!newline) return true;
  // The first newline must also be the last character: "int x;\n" inserted at column 1 fits, while
  // "a\nb" does not, nor does any replacement holding a newline.
  return insertion && start_column == 1 && newline[1] == '\0';
}

}  // namespace

void annotated_location::add_fixit(location_t start, location_t next, const char *text) {
  if (fixits_refused_) return;
  // The second test runs only if the first end passed; either failure has already discarded the
  // hints.
  if (refuse_impossible_fixit(start) || refuse_impossible_fixit(next)) return;
  expanded_source_location start_point = expand_spelling_location(start, LOCATION_ASPECT_START);
  expanded_source_location next_point = expand_spelling_location(next, LOCATION_ASPECT_START);
  if (start_point.file != next_point.file || start_point.line != next_point.line ||
      next_point.column < start_point.column || start_point.column == 0 || next_point.column == 0 ||
      !fixit_text_fits(text, start == next, start_point.column)) {
    refuse_fixits();
    return;
  }
  fixit_edit *previous = last_fixit();
  // The checks above come before folding, so an impossible edit refuses all hints even when it is
  // adjacent. Folding onto a text that ends in a newline would leave that newline in the middle,
  // which fixit_text_fits rules out for a single text.
  if (previous && !previous->has_trailing_newline() &&
      previous->append_if_adjacent(start, next, text))
    return;
  // The edit copies TEXT, so the caller keeps its own string; the edit itself belongs to this
  // object until delete_fixits.
  push_fixit(new fixit_edit(start, next, text));
}

void annotated_location::refuse_fixits() {
  // Nothing clears this flag again, so the refusal lasts as long as the object.
  fixits_refused_ = true;
  delete_fixits();
}

bool annotated_location::refuse_impossible_fixit(location_t loc) {
  if (fixits_refused_) return true;
  if (loc > LINE_MAP_MAX_LOCATION_WITH_COLS) {
    refuse_fixits();
    return true;
  }
  return false;
}

fixit_edit *annotated_location::fixit_at(unsigned index) const {
  VORN_ASSERT(index < fixit_count_, "callers index the fix-its below fixit_count()");
  return index < INLINE_FIXITS ? inline_fixits_[index] : heap_fixits_[index - INLINE_FIXITS];
}

fixit_edit *annotated_location::last_fixit() const {
  // Without the test for zero, the unsigned index would wrap around.
  return fixit_count_ ? fixit_at(fixit_count_ - 1) : nullptr;
}

void annotated_location::push_fixit(fixit_edit *edit) {
  push_spilling(inline_fixits_, INLINE_FIXITS, heap_fixits_, fixit_capacity_, fixit_count_, edit);
}

void annotated_location::delete_fixits() {
  for (unsigned i = 0; i < fixit_count_; ++i) delete fixit_at(i);
  // The count is reset after the loop because fixit_at asserts against it. A second call, as from
  // the destructor after a refusal, then does nothing; the heap block is left for the destructor.
  fixit_count_ = 0;
}
