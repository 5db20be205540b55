// Compilation units and their address map.
//
// Every unit header of .debug_info is read first.  Then each abbreviation
// table that some unit names is read once, in the order of the tables'
// offsets, and shared by every unit that names it: units commonly share one
// table, and reading it again per unit would cost units times table in time
// and memory.  A unit that names an offset where an entry of the table read
// last begins reads the rest of that table, so it takes that table's tail
// when the table lists its codes in ascending order (its sorted array then
// keeps the entries in place).  The tables live as long as the units.
// Last, each unit's DIE tree is walked only as far as needed to learn its
// address ranges: a compile unit with its own low/high pc or range list
// stands for itself, otherwise its subprograms' ranges are collected.
// Adjacent ranges of one unit are merged as they are added, and the map is
// sorted by low pc (high pc descending, then line program offset) so that a
// pc is found by bisection.  Line programs and function tables are left for
// the first lookup that needs them; the units that name one line program
// and read it alike are given one line table to share.
#include <cstring>

#include "stackwalk/dwarf.h"

namespace {

int abbrev_compare(const void *a, const void *b) {
  uint64_t x = static_cast<const dwarf_abbrev *>(a)->code;
  uint64_t y = static_cast<const dwarf_abbrev *>(b)->code;
  return x < y ? -1 : x > y;
}

int unit_range_compare(const void *a, const void *b) {
  auto *x = static_cast<const unit_address_range *>(a);
  auto *y = static_cast<const unit_address_range *>(b);
  if (x->low != y->low) return x->low < y->low ? -1 : 1;
  if (x->high != y->high) return x->high > y->high ? -1 : 1;
  int64_t lx = static_cast<int64_t>(x->unit->line_offset);
  int64_t ly = static_cast<int64_t>(y->unit->line_offset);
  return lx < ly ? -1 : lx > ly;
}

// Reads one entry's attribute pairs; counts them, and stores them when
// SPECS is given.  0 on underflow.
int read_abbrev_attributes(dwarf_buffer *buffer, dwarf_attribute_spec *specs, size_t *count) {
  *count = 0;
  for (;;) {
    uint64_t name = dwarf_read_uleb128(buffer);
    uint64_t form = dwarf_read_uleb128(buffer);
    if (buffer->reported_underflow) return 0;
    if (name == 0 && form == 0) return 1;
    int64_t constant = form == DW_FORM_implicit_const ? dwarf_read_sleb128(buffer) : 0;
    if (specs) {
      specs[*count].name = name > 0xffffffff ? 0 : static_cast<uint32_t>(name);
      specs[*count].form = form > 0xffffffff ? 0 : static_cast<uint32_t>(form);
      specs[*count].implicit_const = constant;
    }
    ++*count;
  }
}

void free_abbrevs(stackwalk_context *context, dwarf_abbrev *abbrevs, size_t count,
                  stackwalk_failure_callback error_callback, void *data) {
  if (!abbrevs) return;
  for (size_t i = 0; i < count; i++)
    if (abbrevs[i].attributes)
      stackwalk_free(context, abbrevs[i].attributes,
                     abbrevs[i].attribute_count * sizeof(dwarf_attribute_spec), error_callback,
                     data);
  stackwalk_free(context, abbrevs, count * sizeof(dwarf_abbrev), error_callback, data);
}

bool codes_ascend(const dwarf_abbrev *abbrevs, size_t count) {
  for (size_t i = 1; i < count; i++)
    if (abbrevs[i - 1].code >= abbrevs[i].code) return false;
  return true;
}

// The abbreviation table at OFFSET: one pass counts the entries and notes
// in STARTS where each begins in the section, the second fills them; the
// array is sorted by code, which leaves it in place when *IN_FILE_ORDER is
// set.  An empty table is a null array.
int read_abbrevs(stackwalk_context *context, const dwarf_sections *sections, uint64_t offset,
                 int big_endian, stackwalk_failure_callback error_callback, void *data,
                 dwarf_abbrev **table, size_t *table_count, counted_vector *starts,
                 bool *in_file_order) {
  *table = nullptr;
  *table_count = 0;
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_abbrev", sections->data[DEBUG_ABBREV],
                    sections->size[DEBUG_ABBREV], big_endian, error_callback, data);
  dwarf_skip(&buffer, offset);
  dwarf_buffer start = buffer;
  size_t count = 0;
  for (;;) {
    uint64_t entry_offset = static_cast<uint64_t>(buffer.pos - buffer.start);
    uint64_t code = dwarf_read_uleb128(&buffer);
    if (buffer.reported_underflow) return 0;
    if (code == 0) break;
    auto *slot = static_cast<uint64_t *>(stackwalk_vector_grow(
        context, sizeof(uint64_t), error_callback, data, &starts->vector));
    if (!slot) return 0;
    *slot = entry_offset;
    starts->count++;
    dwarf_read_uleb128(&buffer);
    dwarf_skip(&buffer, 1);
    size_t attributes;
    if (!read_abbrev_attributes(&buffer, nullptr, &attributes)) return 0;
    count++;
  }
  if (count == 0) return 1;
  auto *abbrevs = static_cast<dwarf_abbrev *>(
      stackwalk_alloc(context, count * sizeof(dwarf_abbrev), error_callback, data));
  if (!abbrevs) return 0;
  memset(abbrevs, 0, count * sizeof(dwarf_abbrev));
  buffer = start;
  for (size_t i = 0; i < count; i++) {
    dwarf_abbrev *abbrev = &abbrevs[i];
    abbrev->code = dwarf_read_uleb128(&buffer);
    uint64_t tag = dwarf_read_uleb128(&buffer);
    abbrev->tag = tag > 0xffffffff ? 0 : static_cast<uint32_t>(tag);
    abbrev->has_children = dwarf_read_u8(&buffer);
    dwarf_buffer attributes_start = buffer;
    size_t attributes;
    read_abbrev_attributes(&buffer, nullptr, &attributes);
    if (attributes > 0) {
      abbrev->attributes = static_cast<dwarf_attribute_spec *>(stackwalk_alloc(
          context, attributes * sizeof(dwarf_attribute_spec), error_callback, data));
      if (!abbrev->attributes) {
        free_abbrevs(context, abbrevs, count, error_callback, data);
        return 0;
      }
      buffer = attributes_start;
      read_abbrev_attributes(&buffer, abbrev->attributes, &attributes);
      abbrev->attribute_count = attributes;
    }
  }
  *in_file_order = codes_ascend(abbrevs, count);
  if (!*in_file_order) stackwalk_sort(abbrevs, count, sizeof(dwarf_abbrev), abbrev_compare);
  *table = abbrevs;
  *table_count = count;
  return 1;
}

}  // namespace

int dwarf_next_die(const dwarf_unit *unit, dwarf_buffer *buffer, int depth,
                   const dwarf_abbrev **abbrev) {
  *abbrev = nullptr;
  if (depth > dwarf_max_die_depth) {
    dwarf_buffer_error(buffer, "DWARF DIE nesting too deep", 0);
    return -1;
  }
  if (buffer->left == 0) return 0;
  uint64_t code = dwarf_read_uleb128(buffer);
  if (buffer->reported_underflow) return -1;
  if (code == 0) return 0;
  *abbrev = dwarf_find_abbrev(unit, code, buffer->error_callback, buffer->data);
  return *abbrev ? 1 : -1;
}

const dwarf_abbrev *dwarf_find_abbrev(const dwarf_unit *unit, uint64_t code,
                                      stackwalk_failure_callback error_callback, void *data) {
  size_t count = unit->abbrev_count;
  if (code >= 1 && code - 1 < count && unit->abbrevs[code - 1].code == code)
    return &unit->abbrevs[code - 1];
  size_t low = 0, high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    uint64_t found = unit->abbrevs[middle].code;
    if (found == code) return &unit->abbrevs[middle];
    if (found < code)
      low = middle + 1;
    else
      high = middle;
  }
  error_callback(data, "invalid abbreviation code", 0);
  return nullptr;
}

static int add_unit_range(stackwalk_context *context, void *add_data, uint64_t low, uint64_t high,
                          stackwalk_failure_callback error_callback, void *data,
                          counted_vector *vector) {
  return dwarf_append_range<unit_address_range, &unit_address_range::unit>(
      context, static_cast<dwarf_unit *>(add_data), low, high, error_callback, data, vector);
}

// A DWARF 5 range list (DW_RLE entries) in .debug_rnglists.
static int add_rnglists(stackwalk_context *context, const dwarf_sections *sections,
                        uint64_t base_address, int big_endian, const dwarf_unit *unit,
                        uint64_t base_pc, const pc_range_set *ranges, dwarf_add_function add,
                        void *add_data, stackwalk_failure_callback error_callback, void *data,
                        counted_vector *vector) {
  uint64_t size = sections->size[DEBUG_RNGLISTS];
  uint64_t offset = ranges->ranges;
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_rnglists", sections->data[DEBUG_RNGLISTS], size, big_endian,
                    error_callback, data);
  if (ranges->ranges_is_index) {
    uint64_t entry_size = unit->is_dwarf64 ? 8 : 4;
    if (offset > (UINT64_MAX - unit->rnglists_base) / entry_size) offset = UINT64_MAX;
    else offset = unit->rnglists_base + offset * entry_size;
    if (offset >= size) {
      error_callback(data, "rnglists offset out of range", 0);
      return 0;
    }
    dwarf_skip(&buffer, offset);
    uint64_t entry = dwarf_read_offset(&buffer, unit->is_dwarf64);
    if (buffer.reported_underflow) return 0;
    offset = entry + unit->rnglists_base;
    if (offset < entry || offset >= size) {
      error_callback(data, "rnglists index offset out of range", 0);
      return 0;
    }
    dwarf_buffer_init(&buffer, ".debug_rnglists", sections->data[DEBUG_RNGLISTS], size,
                      big_endian, error_callback, data);
  } else if (offset >= size) {
    error_callback(data, "rnglists offset out of range", 0);
    return 0;
  }
  dwarf_skip(&buffer, offset);
  uint64_t base = base_pc;
  for (;;) {
    uint8_t code = dwarf_read_u8(&buffer);
    if (buffer.reported_underflow) return 0;
    uint64_t low = 0, high = 0;
    switch (code) {
      case DW_RLE_end_of_list: return 1;
      case DW_RLE_base_addressx:
        if (!dwarf_resolve_address(sections, unit, dwarf_read_uleb128(&buffer), big_endian,
                                   error_callback, data, &base))
          return 0;
        continue;
      case DW_RLE_startx_endx:
      case DW_RLE_startx_length: {
        uint64_t start_index = dwarf_read_uleb128(&buffer);
        uint64_t second = dwarf_read_uleb128(&buffer);
        if (buffer.reported_underflow ||
            !dwarf_resolve_address(sections, unit, start_index, big_endian, error_callback, data,
                                   &low))
          return 0;
        if (code == DW_RLE_startx_length) {
          high = low + second;
        } else if (!dwarf_resolve_address(sections, unit, second, big_endian, error_callback,
                                          data, &high)) {
          return 0;
        }
        break;
      }
      case DW_RLE_offset_pair:
        low = base + dwarf_read_uleb128(&buffer);
        high = base + dwarf_read_uleb128(&buffer);
        break;
      case DW_RLE_base_address:
        base = dwarf_read_address(&buffer, unit->address_size);
        continue;
      case DW_RLE_start_end:
        low = dwarf_read_address(&buffer, unit->address_size);
        high = dwarf_read_address(&buffer, unit->address_size);
        break;
      case DW_RLE_start_length:
        low = dwarf_read_address(&buffer, unit->address_size);
        high = low + dwarf_read_uleb128(&buffer);
        break;
      default:
        dwarf_buffer_error(&buffer, "unrecognized DW_RLE value", -1);
        return 0;
    }
    if (buffer.reported_underflow) return 0;
    if (!add(context, add_data, low + base_address, high + base_address, error_callback, data,
             vector))
      return 0;
  }
}

// A DWARF 2 to 4 range list in .debug_ranges.
static int add_ranges_list(stackwalk_context *context, const dwarf_sections *sections,
                           uint64_t base_address, int big_endian, const dwarf_unit *unit,
                           uint64_t base_pc, const pc_range_set *ranges, dwarf_add_function add,
                           void *add_data, stackwalk_failure_callback error_callback, void *data,
                           counted_vector *vector) {
  uint64_t size = sections->size[DEBUG_RANGES];
  if (ranges->ranges >= size) {
    error_callback(data, "ranges offset out of range", 0);
    return 0;
  }
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_ranges", sections->data[DEBUG_RANGES], size, big_endian,
                    error_callback, data);
  dwarf_skip(&buffer, ranges->ranges);
  int address_size = unit->address_size;
  uint64_t all_ones = address_size >= 8 ? UINT64_MAX : (uint64_t(1) << (8 * address_size)) - 1;
  uint64_t base = base_pc;
  for (;;) {
    uint64_t low = dwarf_read_address(&buffer, address_size);
    uint64_t high = dwarf_read_address(&buffer, address_size);
    if (buffer.reported_underflow) return 0;
    if (address_size != 1 && address_size != 2 && address_size != 4 && address_size != 8)
      return 0;
    if (low == 0 && high == 0) return 1;
    if (low == all_ones) {
      base = high;
    } else if (!add(context, add_data, low + base + base_address, high + base + base_address,
                    error_callback, data, vector)) {
      return 0;
    }
  }
}

int dwarf_add_ranges(stackwalk_context *context, const dwarf_sections *sections,
                     uint64_t base_address, int big_endian, const dwarf_unit *unit,
                     uint64_t base_pc, const pc_range_set *ranges, dwarf_add_function add,
                     void *add_data, stackwalk_failure_callback error_callback, void *data,
                     counted_vector *vector) {
  if (ranges->have_low_pc && ranges->have_high_pc) {
    uint64_t low = ranges->low_pc, high = ranges->high_pc;
    if (ranges->low_pc_is_index &&
        !dwarf_resolve_address(sections, unit, low, big_endian, error_callback, data, &low))
      return 0;
    if (ranges->high_pc_is_index &&
        !dwarf_resolve_address(sections, unit, high, big_endian, error_callback, data, &high))
      return 0;
    if (ranges->high_pc_is_relative) high += low;
    return add(context, add_data, low + base_address, high + base_address, error_callback, data,
               vector);
  }
  if (!ranges->have_ranges) return 1;
  if (unit->version >= 5)
    return add_rnglists(context, sections, base_address, big_endian, unit, base_pc, ranges, add,
                        add_data, error_callback, data, vector);
  return add_ranges_list(context, sections, base_address, big_endian, unit, base_pc, ranges, add,
                         add_data, error_callback, data, vector);
}

namespace {

struct unit_walk {
  stackwalk_context *context;
  const dwarf_sections *sections;
  uint64_t base_address;
  int big_endian;
  dwarf_object *supplementary;
  stackwalk_failure_callback error_callback;
  void *data;
  counted_vector *ranges;
};

// What read_unit_die found.
enum unit_die_result { UNIT_DIE_FAILED, UNIT_DIE_READ, UNIT_DIE_ENDS_UNIT };

// The attributes of one DIE, whose abbreviation has been read: a unit's
// names, line program and bases are kept, and the ranges of a unit or
// subprogram are added.  A unit DIE with ranges of its own makes the rest
// of the unit unnecessary.  Apart from the walk over the children, so that
// each level of that recursion keeps only a few values on the stack.
__attribute__((noinline)) unit_die_result read_unit_die(unit_walk *walk, dwarf_unit *unit,
                                                        const dwarf_abbrev *abbrev,
                                                        dwarf_buffer *buffer) {
  bool is_unit = dwarf_is_unit_tag(abbrev->tag);
  pc_range_set ranges{};
  attribute_value name{}, comp_dir{};
  for (size_t i = 0; i < abbrev->attribute_count; i++) {
    const dwarf_attribute_spec *spec = &abbrev->attributes[i];
    attribute_value value;
    if (!dwarf_read_attribute(spec->form, spec->implicit_const, buffer, unit->is_dwarf64,
                              unit->version, unit->address_size, walk->sections,
                              walk->supplementary, &value))
      return UNIT_DIE_FAILED;
    if (dwarf_update_pc_range(spec->name, &value, &ranges) || !is_unit) continue;
    switch (spec->name) {
      case DW_AT_name: name = value; break;
      case DW_AT_comp_dir: comp_dir = value; break;
      case DW_AT_stmt_list:
        if (value.value_class == ATTR_UNSIGNED || value.value_class == ATTR_SECTION_OFFSET)
          unit->line_offset = value.number;
        break;
      case DW_AT_str_offsets_base:
        if (value.value_class == ATTR_SECTION_OFFSET) unit->str_offsets_base = value.number;
        break;
      case DW_AT_addr_base:
        if (value.value_class == ATTR_SECTION_OFFSET) unit->addr_base = value.number;
        break;
      case DW_AT_rnglists_base:
        if (value.value_class == ATTR_SECTION_OFFSET) unit->rnglists_base = value.number;
        break;
      default: break;
    }
  }
  if (is_unit) {
    if (!dwarf_resolve_string(walk->sections, unit->is_dwarf64, walk->big_endian,
                              unit->str_offsets_base, &name, walk->error_callback, walk->data,
                              &unit->file_name, &unit->file_name_length) ||
        !dwarf_resolve_string(walk->sections, unit->is_dwarf64, walk->big_endian,
                              unit->str_offsets_base, &comp_dir, walk->error_callback,
                              walk->data, &unit->comp_dir, &unit->comp_dir_length))
      return UNIT_DIE_FAILED;
  }
  if (is_unit || abbrev->tag == DW_TAG_subprogram) {
    if (!dwarf_add_ranges(walk->context, walk->sections, walk->base_address, walk->big_endian,
                          unit, ranges.have_low_pc ? ranges.low_pc : 0, &ranges, add_unit_range,
                          unit, walk->error_callback, walk->data, walk->ranges))
      return UNIT_DIE_FAILED;
    if (is_unit && (ranges.have_ranges || (ranges.have_low_pc && ranges.have_high_pc)))
      return UNIT_DIE_ENDS_UNIT;
  }
  return UNIT_DIE_READ;
}

// Walks a list of sibling DIEs (and their children) for address ranges; sets
// *DONE when a unit DIE with its own ranges makes the rest unnecessary.
int find_unit_ranges(unit_walk *walk, dwarf_unit *unit, dwarf_buffer *buffer, int depth,
                     bool *done) {
  for (;;) {
    const dwarf_abbrev *abbrev;
    int next = dwarf_next_die(unit, buffer, depth, &abbrev);
    if (next <= 0) return next == 0;
    unit_die_result result = read_unit_die(walk, unit, abbrev, buffer);
    if (result == UNIT_DIE_FAILED) return 0;
    if (result == UNIT_DIE_ENDS_UNIT) {
      *done = true;
      return 1;
    }
    if (abbrev->has_children) {
      if (!find_unit_ranges(walk, unit, buffer, depth + 1, done)) return 0;
      if (*done) return 1;
    }
  }
}

// A table read for some units, listed so that a failure gives each back
// once.
struct read_table {
  dwarf_abbrev *abbrevs;
  size_t count;
};

// Gives back the tables listed in TABLES, when FREE_ENTRIES is set, and the
// list itself.
void free_tables(stackwalk_context *context, counted_vector *tables, bool free_entries,
                 stackwalk_failure_callback error_callback, void *data) {
  auto *list = static_cast<read_table *>(tables->vector.base);
  for (size_t i = 0; free_entries && i < tables->count; i++)
    free_abbrevs(context, list[i].abbrevs, list[i].count, error_callback, data);
  if (tables->vector.base)
    stackwalk_free(context, tables->vector.base, tables->vector.size + tables->vector.free,
                   error_callback, data);
}

// Gives back the units.
void free_units(stackwalk_context *context, counted_vector *units,
                stackwalk_failure_callback error_callback, void *data) {
  auto **list = static_cast<dwarf_unit **>(units->vector.base);
  for (size_t i = 0; i < units->count; i++)
    stackwalk_free(context, list[i], sizeof(dwarf_unit), error_callback, data);
  if (units->vector.base)
    stackwalk_free(context, units->vector.base, units->vector.size + units->vector.free,
                   error_callback, data);
}

// The size of the unit id that a version 5 skeleton or split-compile unit
// carries after its abbreviation offset, pairing the skeleton with its
// split unit.
constexpr uint64_t DWARF_UNIT_ID_SIZE = 8;

// One unit header; the unit's DIEs are walked later.  Type units are passed
// over.  Never inlined, like read_abbrev_tables: their locals would stay in
// dwarf_add_units's frame while the units' DIEs are walked.
__attribute__((noinline)) int read_unit_header(unit_walk *walk, dwarf_buffer *info,
                                               uint64_t *offset, counted_vector *units) {
  const dwarf_sections *sections = walk->sections;
  const unsigned char *unit_start = info->pos;
  int is_dwarf64;
  uint64_t length = dwarf_read_initial_length(info, &is_dwarf64);
  if (info->reported_underflow) return 0;
  if (length > info->left) {
    dwarf_buffer_error(info, "DWARF underflow", 0);
    return 0;
  }
  dwarf_buffer buffer = *info;
  buffer.left = length;
  dwarf_skip(info, length);
  uint64_t unit_offset = *offset;
  *offset += length + (is_dwarf64 ? 12 : 4);

  int version = dwarf_read_u16(&buffer);
  if (buffer.reported_underflow) return 0;
  if (version < 2 || version > 5) {
    dwarf_buffer_error(&buffer, "unrecognized DWARF version", -1);
    return 0;
  }
  uint8_t unit_type = 0;
  if (version == 5) {
    unit_type = dwarf_read_u8(&buffer);
    if (unit_type == DW_UT_type || unit_type == DW_UT_split_type) return 1;
  }
  auto **slot = static_cast<dwarf_unit **>(stackwalk_vector_grow(
      walk->context, sizeof(dwarf_unit *), walk->error_callback, walk->data, &units->vector));
  if (!slot) return 0;
  auto *unit = static_cast<dwarf_unit *>(
      stackwalk_alloc(walk->context, sizeof(dwarf_unit), walk->error_callback, walk->data));
  if (!unit) {
    units->vector.size -= sizeof(dwarf_unit *);
    units->vector.free += sizeof(dwarf_unit *);
    return 0;
  }
  memset(unit, 0, sizeof *unit);
  *slot = unit;
  units->count++;

  int address_size = 0;
  if (version == 5) address_size = dwarf_read_u8(&buffer);
  uint64_t abbrev_offset = dwarf_read_offset(&buffer, is_dwarf64);
  if (buffer.reported_underflow) return 0;
  if (abbrev_offset >= sections->size[DEBUG_ABBREV]) {
    walk->error_callback(walk->data, "abbrev offset out of range", 0);
    return 0;
  }
  if (version < 5) address_size = dwarf_read_u8(&buffer);
  if (version == 5 && (unit_type == DW_UT_skeleton || unit_type == DW_UT_split_compile))
    dwarf_skip(&buffer, DWARF_UNIT_ID_SIZE);
  if (buffer.reported_underflow) return 0;

  unit->first_die = buffer.pos;
  unit->die_bytes = buffer.left;
  unit->die_offset = static_cast<uint64_t>(buffer.pos - unit_start);
  unit->offset = unit_offset;
  unit->end_offset = unit_offset + length + (is_dwarf64 ? 12 : 4);
  unit->version = version;
  unit->is_dwarf64 = is_dwarf64;
  unit->address_size = address_size;
  unit->abbrev_offset = abbrev_offset;
  return 1;
}

// Orders units by the offset of their abbreviation table: the units naming
// one table become one run, gathered in one pass of the sort.
int unit_table_compare(const void *a, const void *b) {
  const dwarf_unit *x = *static_cast<dwarf_unit *const *>(a);
  const dwarf_unit *y = *static_cast<dwarf_unit *const *>(b);
  return x->abbrev_offset < y->abbrev_offset ? -1 : x->abbrev_offset > y->abbrev_offset;
}

// Reads each abbreviation table that a unit names once, in offset order,
// and gives it to every unit that names it, or its tail to a unit that
// names one of its later entries.  BY_TABLE (COUNT entries) holds the
// units; it is sorted into table order.  Every table read is listed in
// TABLES.
__attribute__((noinline)) int read_abbrev_tables(unit_walk *walk, dwarf_unit **by_table,
                                                 size_t count, counted_vector *tables) {
  stackwalk_sort(by_table, count, sizeof(dwarf_unit *), unit_table_compare);
  // Where the entries of the table read last begin; the units come in
  // offset order, so the first start not below a unit's offset only moves
  // forward.
  counted_vector starts{};
  size_t next_start = 0;
  bool in_file_order = false;
  const dwarf_unit *owner = nullptr;
  int ok = 1;
  for (size_t i = 0; ok && i < count; i++) {
    dwarf_unit *unit = by_table[i];
    auto *offsets = static_cast<const uint64_t *>(starts.vector.base);
    while (next_start < starts.count && offsets[next_start] < unit->abbrev_offset) next_start++;
    if (owner && next_start < starts.count && offsets[next_start] == unit->abbrev_offset &&
        (next_start == 0 || in_file_order)) {
      unit->abbrevs = owner->abbrevs + next_start;
      unit->abbrev_count = owner->abbrev_count - next_start;
      continue;
    }
    starts.vector.free += starts.vector.size;
    starts.vector.size = 0;
    starts.count = 0;
    next_start = 0;
    owner = unit;
    ok = read_abbrevs(walk->context, walk->sections, unit->abbrev_offset, walk->big_endian,
                      walk->error_callback, walk->data, &unit->abbrevs, &unit->abbrev_count,
                      &starts, &in_file_order);
    if (!ok || !unit->abbrevs) continue;
    auto *listed = static_cast<read_table *>(stackwalk_vector_grow(
        walk->context, sizeof(read_table), walk->error_callback, walk->data, &tables->vector));
    if (listed) {
      *listed = {unit->abbrevs, unit->abbrev_count};
      tables->count++;
    } else {
      free_abbrevs(walk->context, unit->abbrevs, unit->abbrev_count, walk->error_callback,
                   walk->data);
      ok = 0;
    }
  }
  if (starts.vector.base)
    stackwalk_free(walk->context, starts.vector.base, starts.vector.size + starts.vector.free,
                   walk->error_callback, walk->data);
  return ok;
}

// Orders units by how their line programs are read: the offset, and what
// of the unit the reading uses (address size, version, string-offsets
// base).  The units of one run read the same rows.
int unit_lines_compare(const void *a, const void *b) {
  const dwarf_unit *x = *static_cast<dwarf_unit *const *>(a);
  const dwarf_unit *y = *static_cast<dwarf_unit *const *>(b);
  if (x->line_offset != y->line_offset) return x->line_offset < y->line_offset ? -1 : 1;
  if (x->address_size != y->address_size) return x->address_size < y->address_size ? -1 : 1;
  if (x->version != y->version) return x->version < y->version ? -1 : 1;
  if (x->str_offsets_base != y->str_offsets_base)
    return x->str_offsets_base < y->str_offsets_base ? -1 : 1;
  return 0;
}

// Gives the units that read one line program alike one line table: that
// of the first of them.  UNITS (COUNT entries) is sorted to find them.
void share_line_tables(dwarf_unit **units, size_t count) {
  stackwalk_sort(units, count, sizeof(dwarf_unit *), unit_lines_compare);
  for (size_t i = 0; i < count; i++) {
    dwarf_unit *unit = units[i];
    bool shared = i > 0 && unit_lines_compare(&units[i - 1], &units[i]) == 0;
    unit->lines = shared ? units[i - 1]->lines : &unit->line_table;
  }
}

// The address ranges of one unit, from its first DIE.
int read_unit_ranges(unit_walk *walk, dwarf_unit *unit) {
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_info", walk->sections->data[DEBUG_INFO],
                    walk->sections->size[DEBUG_INFO], walk->big_endian, walk->error_callback,
                    walk->data);
  buffer.pos = unit->first_die;
  buffer.left = unit->die_bytes;
  bool done = false;
  return find_unit_ranges(walk, unit, &buffer, 0, &done);
}

}  // namespace

int dwarf_add_units(stackwalk_context *context, uint64_t base_address,
                    const dwarf_sections *sections, int big_endian, dwarf_object *supplementary,
                    stackwalk_failure_callback error_callback, void *data,
                    stackwalk_pc_lookup_function *lookup, dwarf_object **object_out) {
  counted_vector ranges{};
  counted_vector units{};
  unit_walk walk{context, sections, base_address, big_endian, supplementary,
                 error_callback, data, &ranges};
  dwarf_buffer info;
  dwarf_buffer_init(&info, ".debug_info", sections->data[DEBUG_INFO], sections->size[DEBUG_INFO],
                    big_endian, error_callback, data);
  uint64_t offset = 0;
  bool ok = true;
  while (ok && info.left > 0 && !info.reported_underflow)
    ok = read_unit_header(&walk, &info, &offset, &units) && !info.reported_underflow;

  // The units in table order, then in line-program order; the tables read
  // are listed so that a failure gives each back once.
  dwarf_unit **by_table = nullptr;
  size_t by_table_size = units.count * sizeof(dwarf_unit *);
  counted_vector tables{};
  if (ok && units.count > 0) {
    by_table = static_cast<dwarf_unit **>(
        stackwalk_alloc(context, by_table_size, error_callback, data));
    if (by_table) memcpy(by_table, units.vector.base, by_table_size);
    ok = by_table && read_abbrev_tables(&walk, by_table, units.count, &tables);
  }
  auto **list = static_cast<dwarf_unit **>(units.vector.base);
  for (size_t i = 0; ok && i < units.count; i++) ok = read_unit_ranges(&walk, list[i]);
  if (ok && by_table) share_line_tables(by_table, units.count);

  unit_address_range *end = nullptr;
  dwarf_object *object = nullptr;
  if (ok)
    end = static_cast<unit_address_range *>(stackwalk_vector_grow(
        context, sizeof(unit_address_range), error_callback, data, &ranges.vector));
  if (end) {
    end->low = end->high = UINT64_MAX;
    end->unit = nullptr;
    object = static_cast<dwarf_object *>(
        stackwalk_alloc(context, sizeof(dwarf_object), error_callback, data));
  }
  free_tables(context, &tables, !object, error_callback, data);
  if (by_table) stackwalk_free(context, by_table, by_table_size, error_callback, data);
  if (!object) {
    free_units(context, &units, error_callback, data);
    if (ranges.vector.base)
      stackwalk_free(context, ranges.vector.base, ranges.vector.size + ranges.vector.free,
                     error_callback, data);
    return 0;
  }
  stackwalk_vector_trim(context, &ranges.vector, error_callback, data);
  stackwalk_vector_trim(context, &units.vector, error_callback, data);
  stackwalk_sort(ranges.vector.base, ranges.count, sizeof(unit_address_range),
                 unit_range_compare);

  memset(object, 0, sizeof *object);
  object->supplementary = supplementary;
  object->base_address = base_address;
  object->address_map = static_cast<unit_address_range *>(ranges.vector.base);
  object->address_map_count = ranges.count;
  object->units = static_cast<dwarf_unit **>(units.vector.base);
  object->unit_count = units.count;
  object->sections = *sections;
  object->big_endian = big_endian;
  if (object_out) *object_out = object;

  // Published at the end of the context's list once it is complete.
  stackwalk_append_to_list(context, reinterpret_cast<dwarf_object **>(&context->pc_lookup_data),
                           object);
  *lookup = dwarf_lookup;
  return 1;
}
