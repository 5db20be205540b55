// The DWARF pc lookup: object, unit, line row and function, with the
// functions inlined at the pc.
//
// The address map of each object is searched by bisection for the unit
// holding the pc.  On a unit's first use its line program is read and its
// DIEs are walked again for subprograms and inlined subroutines, which make
// a sorted table of function ranges; each function keeps its own sorted
// table of the functions inlined into it.  A lookup then reports the
// innermost inlined function with the row's file and line, each enclosing
// function with the call position of the one inlined into it, and last the
// real function.
//
// A unit's line program may be shared with other units that name it (see
// dwarf-units.cc): the first of them to need it reads it, the others take
// its rows, and each unit reads its own functions.  Each table is published
// whole, behind one pointer set once (see dwarf_unit), so that threads that
// read a unit at once never store into a record another thread may be
// reading.  A file name is put together for the frame it is reported in, in
// a buffer that the lookup owns (see frame_names).
#include <cstring>

#include "stackwalk/dwarf.h"

namespace {

// Damaged data could chain specifications without end.
const int max_reference_depth = 16;

dwarf_line_table failed_line_table;
dwarf_unit_tables failed_unit_tables;

// The file that a unit's name and compilation directory name.
const line_file unit_file{nullptr, nullptr, 0, 0,
                          LINE_FILE_UNIT_NAME | LINE_FILE_UNIT_DIRECTORY};

int function_range_compare(const void *a, const void *b) {
  auto *x = static_cast<const function_range *>(a);
  auto *y = static_cast<const function_range *>(b);
  if (x->low != y->low) return x->low < y->low ? -1 : 1;
  if (x->high != y->high) return x->high > y->high ? -1 : 1;
  return strcmp(x->function->name, y->function->name);
}

int add_function_range(stackwalk_context *context, void *add_data, uint64_t low, uint64_t high,
                       stackwalk_failure_callback error_callback, void *data,
                       counted_vector *vector) {
  return dwarf_append_range<function_range, &function_range::function>(
      context, static_cast<dwarf_function *>(add_data), low, high, error_callback, data, vector);
}

// The entries of VECTOR from the FIRST on, in a sorted table of exactly
// their count and the all-ones entry; VECTOR is cut back to FIRST entries,
// keeping its capacity for the next function.  Gathering in one vector and
// copying out avoids a vector per function, whose trimmed tails would
// be left as small holes everywhere.
function_range *take_ranges(stackwalk_context *context, counted_vector *vector, size_t first,
                            stackwalk_failure_callback error_callback, void *data) {
  size_t count = vector->count - first;
  auto *table = static_cast<function_range *>(
      stackwalk_alloc(context, (count + 1) * sizeof(function_range), error_callback, data));
  if (!table) return nullptr;
  memcpy(table, static_cast<function_range *>(vector->vector.base) + first,
         count * sizeof(function_range));
  table[count].low = table[count].high = UINT64_MAX;
  table[count].function = nullptr;
  stackwalk_sort(table, count, sizeof(function_range), function_range_compare);
  vector->vector.free += count * sizeof(function_range);
  vector->vector.size -= count * sizeof(function_range);
  vector->count = first;
  return table;
}

// Ends a range vector with its all-ones entry, trims and sorts it.
bool finish_ranges(stackwalk_context *context, counted_vector *vector,
                   stackwalk_failure_callback error_callback, void *data) {
  auto *end = static_cast<function_range *>(stackwalk_vector_grow(
      context, sizeof(function_range), error_callback, data, &vector->vector));
  if (!end) return false;
  end->low = end->high = UINT64_MAX;
  end->function = nullptr;
  stackwalk_vector_trim(context, &vector->vector, error_callback, data);
  stackwalk_sort(vector->vector.base, vector->count, sizeof(function_range),
                 function_range_compare);
  return true;
}

// The unit of OBJECT whose DIEs hold the .debug_info OFFSET.
dwarf_unit *unit_at_offset(const dwarf_object *object, uint64_t offset) {
  size_t low = 0, high = object->unit_count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    dwarf_unit *unit = object->units[middle];
    if (offset < unit->offset)
      high = middle;
    else if (offset >= unit->end_offset)
      low = middle + 1;
    else
      return unit;
  }
  return nullptr;
}

const char *read_referenced_name(stackwalk_context *context, const dwarf_object *object,
                                 const dwarf_unit *unit, uint64_t offset,
                                 stackwalk_failure_callback error_callback, void *data,
                                 int depth);

// The name of the DIE an abstract origin or specification points to.
const char *referenced_name(stackwalk_context *context, const dwarf_object *object,
                            const dwarf_unit *unit, const dwarf_attribute_spec *spec,
                            const attribute_value *value,
                            stackwalk_failure_callback error_callback, void *data, int depth) {
  if (spec->name != DW_AT_abstract_origin && spec->name != DW_AT_specification) return nullptr;
  if (spec->form == DW_FORM_ref_sig8 || depth > max_reference_depth) return nullptr;
  switch (value->value_class) {
    case ATTR_UNSIGNED:
    case ATTR_UNIT_REFERENCE:
      return read_referenced_name(context, object, unit, value->number, error_callback, data,
                                  depth);
    case ATTR_INFO_REFERENCE: {
      const dwarf_unit *target = unit_at_offset(object, value->number);
      if (!target) return nullptr;
      return read_referenced_name(context, object, target, value->number - target->offset,
                                  error_callback, data, depth);
    }
    case ATTR_SUP_REFERENCE: {
      const dwarf_object *sup = object->supplementary;
      const dwarf_unit *target = sup ? unit_at_offset(sup, value->number) : nullptr;
      if (!target) return nullptr;
      return read_referenced_name(context, sup, target, value->number - target->offset,
                                  error_callback, data, depth);
    }
    default:
      return nullptr;
  }
}

const char *read_referenced_name(stackwalk_context *context, const dwarf_object *object,
                                 const dwarf_unit *unit, uint64_t offset,
                                 stackwalk_failure_callback error_callback, void *data,
                                 int depth) {
  if (offset < unit->die_offset || offset - unit->die_offset >= unit->die_bytes) {
    error_callback(data, "abstract origin or specification out of range", 0);
    return nullptr;
  }
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_info", unit->first_die, unit->die_bytes, object->big_endian,
                    error_callback, data);
  // Positions in messages are offsets in the section.
  buffer.start = unit->first_die - (unit->offset + unit->die_offset);
  dwarf_skip(&buffer, offset - unit->die_offset);
  uint64_t code = dwarf_read_uleb128(&buffer);
  if (buffer.reported_underflow) return nullptr;
  if (code == 0) {
    dwarf_buffer_error(&buffer, "invalid abstract origin or specification", 0);
    return nullptr;
  }
  const dwarf_abbrev *abbrev = dwarf_find_abbrev(unit, code, error_callback, data);
  if (!abbrev) return nullptr;
  const char *name = nullptr;
  for (size_t i = 0; i < abbrev->attribute_count; i++) {
    const dwarf_attribute_spec *spec = &abbrev->attributes[i];
    attribute_value value;
    if (!dwarf_read_attribute(spec->form, spec->implicit_const, &buffer, unit->is_dwarf64,
                              unit->version, unit->address_size, &object->sections,
                              object->supplementary, &value))
      return name;
    const char *text = nullptr;
    switch (spec->name) {
      case DW_AT_name:
        if (!name &&
            dwarf_resolve_string(&object->sections, unit->is_dwarf64, object->big_endian,
                                 unit->str_offsets_base, &value, error_callback, data, &text))
          name = text;
        break;
      case DW_AT_linkage_name:
      case DW_AT_MIPS_linkage_name:
        if (dwarf_resolve_string(&object->sections, unit->is_dwarf64, object->big_endian,
                                 unit->str_offsets_base, &value, error_callback, data, &text) &&
            text)
          return text;
        break;
      case DW_AT_specification:
        text = referenced_name(context, object, unit, spec, &value, error_callback, data,
                               depth + 1);
        if (text) name = text;
        break;
      default:
        break;
    }
  }
  return name;
}

struct function_walk {
  stackwalk_context *context;
  dwarf_object *object;
  dwarf_unit *unit;
  const dwarf_line_table *lines;
  stackwalk_failure_callback error_callback;
  void *data;
  // Inlined ranges being gathered, those of enclosing functions first.
  counted_vector *inlined_work;
};

bool is_function_tag(uint32_t tag) {
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine ||
         tag == DW_TAG_entry_point;
}

// The attributes of one DIE: a unit's low pc becomes the base pc; a
// function's name, addresses and call position are collected.
int read_die_attributes(function_walk *walk, const dwarf_abbrev *abbrev, dwarf_buffer *buffer,
                        uint64_t *base_pc, dwarf_function *function, pc_range_set *ranges) {
  dwarf_unit *unit = walk->unit;
  dwarf_object *object = walk->object;
  bool is_unit = dwarf_is_unit_tag(abbrev->tag);
  bool have_linkage_name = false;
  for (size_t i = 0; i < abbrev->attribute_count; i++) {
    const dwarf_attribute_spec *spec = &abbrev->attributes[i];
    attribute_value value;
    if (!dwarf_read_attribute(spec->form, spec->implicit_const, buffer, unit->is_dwarf64,
                              unit->version, unit->address_size, &object->sections,
                              object->supplementary, &value))
      return 0;
    if (is_unit && spec->name == DW_AT_low_pc) {
      if (value.value_class == ATTR_ADDRESS) {
        *base_pc = value.number;
      } else if (value.value_class == ATTR_ADDRESS_INDEX &&
                 !dwarf_resolve_address(&object->sections, unit, value.number,
                                        object->big_endian, walk->error_callback, walk->data,
                                        base_pc)) {
        return 0;
      }
    }
    if (!function) continue;
    const char *text = nullptr;
    switch (spec->name) {
      case DW_AT_name:
        if (function->name) break;
        if (!dwarf_resolve_string(&object->sections, unit->is_dwarf64, object->big_endian,
                                  unit->str_offsets_base, &value, walk->error_callback,
                                  walk->data, &text))
          return 0;
        function->name = text;
        break;
      case DW_AT_abstract_origin:
      case DW_AT_specification:
        if (have_linkage_name) break;
        text = referenced_name(walk->context, object, unit, spec, &value, walk->error_callback,
                               walk->data, 0);
        if (text) function->name = text;
        break;
      case DW_AT_linkage_name:
      case DW_AT_MIPS_linkage_name:
        if (!dwarf_resolve_string(&object->sections, unit->is_dwarf64, object->big_endian,
                                  unit->str_offsets_base, &value, walk->error_callback,
                                  walk->data, &text))
          return 0;
        if (text) {
          function->name = text;
          have_linkage_name = true;
        }
        break;
      case DW_AT_call_file:
        if (value.value_class != ATTR_UNSIGNED) break;
        if (value.number >= walk->lines->file_count) {
          walk->error_callback(walk->data, "invalid file number in DW_AT_call_file attribute", 0);
          return 0;
        }
        function->call_file = &walk->lines->files[value.number];
        break;
      case DW_AT_call_line:
        if (value.value_class == ATTR_UNSIGNED)
          function->call_line = static_cast<int>(static_cast<int64_t>(value.number));
        break;
      default:
        dwarf_update_pc_range(spec->name, &value, ranges);
        break;
    }
  }
  return 1;
}

// One DIE, whose abbreviation has been read: its attributes, and for a
// function with a name and addresses its ranges, which go to FUNCTIONS (or
// to INLINED for an inlined subroutine); *FUNCTION is then that function,
// whose children get a table of their own, else null.  A function without
// name or addresses is given back.  Apart from the walk over the children,
// so that each level of that recursion keeps only a few values on the
// stack: functions are read while a lookup runs, maybe on a signal
// handler's small stack.
__attribute__((noinline)) int read_die(function_walk *walk, const dwarf_abbrev *abbrev,
                                       dwarf_buffer *buffer, uint64_t *base_pc,
                                       counted_vector *functions, counted_vector *inlined,
                                       dwarf_function **function_out) {
  *function_out = nullptr;
  dwarf_function *function = nullptr;
  if (is_function_tag(abbrev->tag)) {
    function = static_cast<dwarf_function *>(stackwalk_alloc(
        walk->context, sizeof(dwarf_function), walk->error_callback, walk->data));
    if (!function) return 0;
    memset(function, 0, sizeof *function);
  }
  pc_range_set ranges{};
  if (!read_die_attributes(walk, abbrev, buffer, base_pc, function, &ranges)) return 0;
  if (!function) return 1;
  bool has_addresses = ranges.have_ranges || (ranges.have_low_pc && ranges.have_high_pc);
  if (!function->name || !has_addresses) {
    stackwalk_free(walk->context, function, sizeof(dwarf_function), walk->error_callback,
                   walk->data);
    return 1;
  }
  counted_vector *target = abbrev->tag == DW_TAG_inlined_subroutine ? inlined : functions;
  if (!dwarf_add_ranges(walk->context, &walk->object->sections, walk->object->base_address,
                        walk->object->big_endian, walk->unit, *base_pc, &ranges,
                        add_function_range, function, walk->error_callback, walk->data, target))
    return 0;
  *function_out = function;
  return 1;
}

int read_functions(function_walk *walk, uint64_t base_pc, dwarf_buffer *buffer,
                   counted_vector *functions, counted_vector *inlined, int depth) {
  for (;;) {
    const dwarf_abbrev *abbrev;
    int next = dwarf_next_die(walk->unit, buffer, depth, &abbrev);
    if (next <= 0) return next == 0;
    dwarf_function *function;
    if (!read_die(walk, abbrev, buffer, &base_pc, functions, inlined, &function)) return 0;
    if (!abbrev->has_children) continue;
    if (!function) {
      // The children of other DIEs go to the caller's vectors.
      if (!read_functions(walk, base_pc, buffer, functions, inlined, depth + 1)) return 0;
      continue;
    }
    // The functions inlined into FUNCTION get a table of its own; nested
    // subprograms still go to the function table.
    counted_vector *own = walk->inlined_work;
    size_t first = own->count;
    if (!read_functions(walk, base_pc, buffer, functions, own, depth + 1)) return 0;
    if (own->count == first) continue;
    size_t count = own->count - first;
    function->inlined = take_ranges(walk->context, own, first, walk->error_callback, walk->data);
    if (!function->inlined) return 0;
    function->inlined_count = count;
  }
}

// The last of the COUNT entries of TABLE, sorted by KEY, whose KEY is not
// above PC, or null.  Each step halves the entries still in question with
// one comparison and no test for a match, which takes fewer instructions
// than a bisection that stops early: a lookup bisects several large tables.
template <typename Entry, uint64_t Entry::*key>
const Entry *last_not_above(const Entry *table, size_t count, uint64_t pc) {
  if (count == 0 || table->*key > pc) return nullptr;
  const Entry *first = table;
  while (count > 1) {
    size_t half = count / 2;
    first = first[half].*key <= pc ? first + half : first;
    count -= half;
  }
  return first;
}

// The range holding PC in a table of COUNT entries followed by an all-ones
// entry, sorted by low pc and then high pc descending: of the entries with
// the last low pc not above PC, the innermost one that holds it.
template <typename Range>
const Range *find_range(const Range *table, size_t count, uint64_t pc) {
  if (pc == UINT64_MAX) return nullptr;
  const Range *found = last_not_above<Range, &Range::low>(table, count, pc);
  if (!found) return nullptr;
  for (;;) {
    if (pc < found->high) return found;
    if (found == table || found[-1].low != found->low) return nullptr;
    found--;
  }
}

// The row for PC in a table of COUNT rows followed by an all-ones row: the
// last row at the greatest pc not above PC.
const line_row *find_row(const line_row *rows, size_t count, uint64_t pc) {
  const line_row *found = last_not_above<line_row, &line_row::pc>(rows, count, pc);
  return found && pc < found[1].pc ? found : nullptr;
}

// Where one lookup puts together the full names of its frames' files: a
// buffer on the stack of the function that reports the frames (and only
// there: lookups also run on a signal handler's small stack), which most
// names fit, and for a longer name a block of whole pages.  Blocks outlive
// the lookup: the context keeps a few, each taken by one lookup at a time
// with an atomic exchange and put back when the lookup returns, so that a
// long name costs no mapping once a block is made.  A lookup that finds
// none kept (all taken by lookups of other threads or by the lookup whose
// frame callback it runs in, or none made yet) maps one; a block that is
// too small for a name, or that finds no free place when it is put back,
// is unmapped.  Blocks come from stackwalk_alloc_pages, so that giving one
// back never depends on the allocator's lock.  A name lives until the
// frame callback it was made for returns.
struct name_block {
  size_t size;  // of the whole block, this header included
};

struct frame_names {
  name_block *block = nullptr;  // null until a name does not fit SMALL
  char small[384];
};

// What every frame reported for one pc shares.
struct frame_report {
  stackwalk_context *context;
  const dwarf_unit *unit;
  const dwarf_unit_tables *tables;
  uint64_t pc;
  stackwalk_frame_callback frame_callback;
  stackwalk_failure_callback error_callback;
  void *data;
  frame_names *names;
};

const size_t name_places =
    sizeof(stackwalk_context::name_blocks) / sizeof(stackwalk_context::name_blocks[0]);

// Where a lookup whose names are at NAMES looks first for a kept block, and
// puts its block back.  Threads run on stacks of their own, far apart: the
// address spreads them over the places, so that each tends to find the
// block it put back, in a place that no other thread takes from.
size_t first_place(const frame_names *names) {
  uint64_t key = reinterpret_cast<uintptr_t>(names) >> 6;
  return static_cast<size_t>(((key * 0x9e3779b97f4a7c15u) >> 32) % name_places);
}

// A block that the context keeps, now the caller's, or null.
name_block *take_name_block(stackwalk_context *context, const frame_names *names) {
  size_t first = first_place(names);
  for (size_t i = 0; i < name_places; i++) {
    void **slot = &context->name_blocks[(first + i) % name_places].block;
    if (!__atomic_load_n(slot, __ATOMIC_RELAXED)) continue;
    if (void *block = __atomic_exchange_n(slot, nullptr, __ATOMIC_ACQUIRE))
      return static_cast<name_block *>(block);
  }
  return nullptr;
}

void free_name_block(const frame_report &report, name_block *block) {
  stackwalk_free(report.context, block, block->size, report.error_callback, report.data);
}

// Puts the report's block back among the context's, or unmaps it.
void put_back_name_block(const frame_report &report) {
  name_block *block = report.names->block;
  if (!block) return;
  size_t first = first_place(report.names);
  for (size_t i = 0; i < name_places; i++) {
    void **slot = &report.context->name_blocks[(first + i) % name_places].block;
    void *none = nullptr;
    if (__atomic_compare_exchange_n(slot, &none, block, false, __ATOMIC_RELEASE,
                                    __ATOMIC_RELAXED))
      return;
  }
  free_name_block(report, block);
}

// Room for SIZE bytes of text in the report's buffers; null when there is
// no memory for it.
char *name_space(const frame_report &report, size_t size) {
  frame_names *names = report.names;
  if (size <= sizeof names->small) return names->small;
  name_block *&block = names->block;
  if (!block) block = take_name_block(report.context, names);
  if (block && block->size - sizeof *block < size) {
    free_name_block(report, block);
    block = nullptr;
  }
  if (!block) {
    size_t block_size = sizeof *block + size;
    block = static_cast<name_block *>(
        stackwalk_alloc_pages(&block_size, report.error_callback, report.data));
    if (!block) return nullptr;
    block->size = block_size;
  }
  return reinterpret_cast<char *>(block + 1);
}

// Appends PART (LENGTH bytes, none when it is empty) to the text from
// START to END, after a "/" unless it is the first part; returns the end.
char *append_part(const char *start, char *end, const char *part, size_t length) {
  if (length == 0) return end;
  if (end != start) *end++ = '/';
  memcpy(end, part, length);
  return end + length;
}

// OUTER, DIRECTORY and NAME (texts of the given lengths) that are not
// empty, joined with "/" in the report's buffers; null when there is no
// memory for it.
const char *join_names(const frame_report &report, const char *outer, size_t outer_length,
                       const char *directory, size_t directory_length, const char *name,
                       size_t name_length) {
  size_t parts = (outer_length > 0) + (directory_length > 0) + (name_length > 0);
  // The texts, a "/" between each two and the NUL.
  size_t size = outer_length + directory_length + name_length + (parts > 1 ? parts - 1 : 0) + 1;
  char *text = name_space(report, size);
  if (!text) return nullptr;
  char *end = append_part(text, text, outer, outer_length);
  end = append_part(text, end, directory, directory_length);
  end = append_part(text, end, name, name_length);
  *end = '\0';
  return text;
}

// The full name of FILE as the unit names it (see line_file), or null: a
// text of the sections, or one put together in the report's buffer.
const char *file_name(const frame_report &report, const line_file *file) {
  if (!file) return nullptr;
  const dwarf_unit *unit = report.unit;
  const char *name = file->name, *directory = file->directory;
  size_t name_length = file->name_length, directory_length = file->directory_length;
  if (file->parts & LINE_FILE_UNIT_NAME) {
    name = unit->file_name;
    name_length = unit->file_name_length;
  }
  if (file->parts & LINE_FILE_UNIT_DIRECTORY) {
    directory = unit->comp_dir;
    directory_length = unit->comp_dir_length;
  }
  if (!name || name[0] == '/' || !directory) return name;
  size_t outer_length =
      file->parts & LINE_FILE_IN_COMPILATION_DIRECTORY ? unit->comp_dir_length : 0;
  return join_names(report, unit->comp_dir, outer_length, directory, directory_length, name,
                    name_length);
}

// Calls the frame callback with FILE's full name.
int report_frame(const frame_report &report, const line_file *file, int line,
                 const char *function) {
  return report.frame_callback(report.data, report.pc, file_name(report, file), line, function);
}

int report_inlined(const frame_report &report, const dwarf_function *function,
                   const line_file **file, int *line) {
  const function_range *found = find_range(function->inlined, function->inlined_count, report.pc);
  if (!found) return 0;
  const dwarf_function *inner = found->function;
  int result = report_inlined(report, inner, file, line);
  if (result) return result;
  result = report_frame(report, *file, *line, inner->name);
  if (result) return result;
  *file = inner->call_file;
  *line = inner->call_line;
  return 0;
}

// The frames at the pc of ROW: the functions inlined there, innermost
// first, then the function that holds them.
int report_frames(const frame_report &report, const line_row *row) {
  const dwarf_unit_tables *tables = report.tables;
  const function_range *function =
      find_range(tables->functions, tables->function_count, report.pc);
  if (!function) return report_frame(report, row->file, row->line, nullptr);
  const line_file *file = row->file;
  int line = row->line;
  int result = report_inlined(report, function->function, &file, &line);
  if (result) return result;
  return report_frame(report, file, line, function->function->name);
}

// Publishes TABLE (a complete record or the failure marker) as *SLOT
// unless another thread has published one; returns the one published.
// The record of a thread that comes second is not used.
template <typename Table>
Table *publish(Table **slot, Table *table) {
  Table *published = nullptr;
  if (__atomic_compare_exchange_n(slot, &published, table, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return table;
  return published;
}

// The unit's line table, read and published when no unit that shares it
// has published it yet.  Reading fails once for all of them.
const dwarf_line_table *unit_line_table(stackwalk_context *context, dwarf_object *object,
                                        dwarf_unit *unit,
                                        stackwalk_failure_callback error_callback, void *data) {
  dwarf_line_table *published = __atomic_load_n(unit->lines, __ATOMIC_ACQUIRE);
  if (published) return published;
  auto *table = static_cast<dwarf_line_table *>(
      stackwalk_alloc(context, sizeof(dwarf_line_table), error_callback, data));
  if (!table) return dwarf_line_table_failed();
  if (!dwarf_read_line_program(context, object, unit, error_callback, data, table)) {
    stackwalk_free(context, table, sizeof *table, error_callback, data);
    return publish(unit->lines, dwarf_line_table_failed());
  }
  published = publish(unit->lines, table);
  if (published != table) {
    dwarf_free_line_table(context, table, error_callback, data);
    stackwalk_free(context, table, sizeof *table, error_callback, data);
  }
  return published;
}

// Reads the function table of a unit, whose line table TABLES holds, from
// its DIEs into FUNCTIONS, sorted and ended by its all-ones entry, and
// hands it to TABLES (no table when the unit has no function); false when
// the DIEs cannot be read.
bool read_function_table(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                         counted_vector *functions, counted_vector *inlined,
                         stackwalk_failure_callback error_callback, void *data,
                         dwarf_unit_tables *tables) {
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_info", unit->first_die, unit->die_bytes, object->big_endian,
                    error_callback, data);
  buffer.start = unit->first_die - (unit->offset + unit->die_offset);
  function_walk walk{context, object, unit, tables->lines, error_callback, data, inlined};
  bool ok = read_functions(&walk, 0, &buffer, functions, functions, 0);
  if (ok && functions->count > 0) ok = finish_ranges(context, functions, error_callback, data);
  tables->functions = nullptr;
  tables->function_count = ok ? functions->count : 0;
  if (ok && functions->count > 0)
    tables->functions =
        static_cast<function_range *>(stackwalk_vector_take(context, &functions->vector));
  // What the table did not take (all of it after a failure) becomes free
  // capacity again.
  functions->vector.free += functions->vector.size;
  functions->vector.size = 0;
  functions->count = 0;
  return ok;
}

// Reads the functions of a unit on its first use, and its rows unless
// another unit has read them, and publishes them; returns the unit's
// tables as published (by this lookup or by another thread's).  Apart
// from the reporting of frames, so that neither keeps its locals on the
// stack while the other runs.
__attribute__((noinline)) const dwarf_unit_tables *read_unit_tables(
    stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
    stackwalk_failure_callback error_callback, void *data) {
  const dwarf_line_table *lines = unit_line_table(context, object, unit, error_callback, data);
  auto *tables = lines == dwarf_line_table_failed()
                     ? nullptr
                     : static_cast<dwarf_unit_tables *>(stackwalk_alloc(
                           context, sizeof(dwarf_unit_tables), error_callback, data));
  if (!tables) return publish(&unit->tables, dwarf_unit_tables_failed());
  // Threaded lookups build their function table and gather inlined ranges
  // apart; otherwise the object's work vectors are reused from unit to unit.
  counted_vector local{}, local_inlined{};
  counted_vector *functions = context->threaded ? &local : &object->work;
  counted_vector *inlined = context->threaded ? &local_inlined : &object->inlined_work;
  functions->count = 0;
  inlined->vector.free += inlined->vector.size;
  inlined->vector.size = 0;
  inlined->count = 0;
  tables->lines = lines;
  bool ok = read_function_table(context, object, unit, functions, inlined, error_callback, data,
                                tables);
  if (local_inlined.vector.base)
    stackwalk_free(context, local_inlined.vector.base,
                   local_inlined.vector.size + local_inlined.vector.free, error_callback, data);
  if (!ok) {
    // Damaged DIEs fail the whole unit, like a damaged line program; the
    // rows stay for the units that share them.
    stackwalk_free(context, tables, sizeof *tables, error_callback, data);
    return publish(&unit->tables, dwarf_unit_tables_failed());
  }
  dwarf_unit_tables *published = publish(&unit->tables, tables);
  if (published != tables) stackwalk_free(context, tables, sizeof *tables, error_callback, data);
  return published;
}

// Reports the frames at PC in a unit whose tables are read.  Apart from the
// reading of the tables, so that the name buffer is on the stack only while
// frames are reported.
__attribute__((noinline)) int report_lookup(stackwalk_context *context, const dwarf_unit *unit,
                                            const dwarf_unit_tables *tables, uint64_t pc,
                                            stackwalk_frame_callback frame_callback,
                                            stackwalk_failure_callback error_callback,
                                            void *data) {
  frame_names names;
  frame_report report{context, unit, tables, pc, frame_callback, error_callback, data, &names};
  const line_row *row = find_row(tables->lines->rows, tables->lines->row_count, pc);
  // Without a row the unit's own file is reported, with no line.
  int result = row ? report_frames(report, row) : report_frame(report, &unit_file, 0, nullptr);
  put_back_name_block(report);
  return result;
}

int lookup_in_object(stackwalk_context *context, dwarf_object *object, uint64_t pc,
                     stackwalk_frame_callback frame_callback,
                     stackwalk_failure_callback error_callback, void *data, int *found) {
  *found = 1;
  const unit_address_range *entry = find_range(object->address_map, object->address_map_count, pc);
  if (!entry) {
    *found = 0;
    return 0;
  }
  dwarf_unit *unit = entry->unit;
  const dwarf_unit_tables *tables = __atomic_load_n(&unit->tables, __ATOMIC_ACQUIRE);
  while (tables == dwarf_unit_tables_failed() && entry > object->address_map &&
         entry[-1].low <= pc && pc < entry[-1].high) {
    entry--;
    unit = entry->unit;
    tables = __atomic_load_n(&unit->tables, __ATOMIC_ACQUIRE);
  }
  if (!tables) tables = read_unit_tables(context, object, unit, error_callback, data);
  if (tables == dwarf_unit_tables_failed()) return frame_callback(data, pc, nullptr, 0, nullptr);
  return report_lookup(context, unit, tables, pc, frame_callback, error_callback, data);
}

}  // namespace

dwarf_line_table *dwarf_line_table_failed() { return &failed_line_table; }
dwarf_unit_tables *dwarf_unit_tables_failed() { return &failed_unit_tables; }

int dwarf_lookup(stackwalk_context *context, uint64_t pc, stackwalk_frame_callback frame_callback,
                 stackwalk_failure_callback error_callback, void *data) {
  auto *object = static_cast<dwarf_object *>(__atomic_load_n(&context->pc_lookup_data,
                                                             __ATOMIC_ACQUIRE));
  for (; object; object = __atomic_load_n(&object->next, __ATOMIC_ACQUIRE)) {
    int found;
    int result = lookup_in_object(context, object, pc, frame_callback, error_callback, data,
                                  &found);
    if (result || found) return result;
  }
  return frame_callback(data, pc, nullptr, 0, nullptr);
}
