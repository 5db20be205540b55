// DWARF records of the stack-trace library: the bounds-checked section
// reader, attribute values, abbreviations, compilation units with their
// address map, and the line and function tables that are read lazily per
// unit.  Versions 2 to 5, 32- and 64-bit DWARF, either byte order.
#ifndef VORN_STACKWALK_DWARF_H
#define VORN_STACKWALK_DWARF_H

#include <cstddef>
#include <cstdint>

#include "stackwalk/internal.h"

// The DWARF sections the library reads, in this order everywhere.
enum debug_section_index {
  DEBUG_INFO,
  DEBUG_LINE,
  DEBUG_ABBREV,
  DEBUG_RANGES,
  DEBUG_STR,
  DEBUG_ADDR,
  DEBUG_STR_OFFSETS,
  DEBUG_LINE_STR,
  DEBUG_RNGLISTS,
  DEBUG_SECTION_COUNT
};

struct dwarf_sections {
  const unsigned char *data[DEBUG_SECTION_COUNT];
  uint64_t size[DEBUG_SECTION_COUNT];
};

// A cursor on one section; every read checks the bytes left first and the
// first underflow is reported once.
struct dwarf_buffer {
  const char *name;
  const unsigned char *start;
  const unsigned char *pos;
  uint64_t left;
  int big_endian;
  stackwalk_failure_callback error_callback;
  void *data;
  int reported_underflow;
};

void dwarf_buffer_init(dwarf_buffer *buffer, const char *name, const unsigned char *start,
                       uint64_t size, int big_endian, stackwalk_failure_callback error_callback,
                       void *data);
void dwarf_buffer_error(dwarf_buffer *buffer, const char *message, int errnum);
// Moves past COUNT bytes; 0 after an underflow.
int dwarf_skip(dwarf_buffer *buffer, uint64_t count);
uint8_t dwarf_read_u8(dwarf_buffer *buffer);
int8_t dwarf_read_s8(dwarf_buffer *buffer);
uint16_t dwarf_read_u16(dwarf_buffer *buffer);
uint32_t dwarf_read_u24(dwarf_buffer *buffer);
uint32_t dwarf_read_u32(dwarf_buffer *buffer);
uint64_t dwarf_read_u64(dwarf_buffer *buffer);
uint64_t dwarf_read_offset(dwarf_buffer *buffer, int is_dwarf64);
uint64_t dwarf_read_address(dwarf_buffer *buffer, int address_size);
uint64_t dwarf_read_initial_length(dwarf_buffer *buffer, int *is_dwarf64);
uint64_t dwarf_read_uleb128(dwarf_buffer *buffer);
int64_t dwarf_read_sleb128(dwarf_buffer *buffer);
// A NUL-terminated text at the current position and its *LENGTH; null
// after an underflow.
const char *dwarf_read_string(dwarf_buffer *buffer, size_t *length);

enum attribute_class {
  ATTR_NONE,
  ATTR_ADDRESS,
  ATTR_ADDRESS_INDEX,
  ATTR_UNSIGNED,
  ATTR_SIGNED,
  ATTR_STRING,
  ATTR_STRING_INDEX,
  ATTR_UNIT_REFERENCE,
  ATTR_INFO_REFERENCE,
  ATTR_SUP_REFERENCE,
  ATTR_SECTION_OFFSET,
  ATTR_TYPE_REFERENCE,
  ATTR_RANGE_LIST_INDEX,
  ATTR_BLOCK,
  ATTR_EXPRESSION
};

struct attribute_value {
  attribute_class value_class;
  uint64_t number;     // number, address, index or offset; ATTR_STRING: its length
  const char *string;  // ATTR_STRING
};

struct dwarf_attribute_spec {
  uint32_t name;
  uint32_t form;
  int64_t implicit_const;
};

struct dwarf_abbrev {
  uint64_t code;
  uint32_t tag;
  int has_children;
  size_t attribute_count;
  dwarf_attribute_spec *attributes;
};

struct line_row;
struct line_file;
struct function_range;

// The rows of one line program and the file table of its header.  Units
// that name the same program and read it alike share one: the rows depend
// on the unit only through its address size, version and string-offsets
// base, and its name and compilation directory enter a file name only when
// a row is reported (see line_file).
struct dwarf_line_table {
  line_row *rows;
  size_t row_count;
  line_file *files;
  size_t file_count;
};

// What the lookups of one unit read: its line table and the sorted table
// of its functions.
struct dwarf_unit_tables {
  const dwarf_line_table *lines;
  function_range *functions;
  size_t function_count;
};

struct dwarf_unit {
  const unsigned char *first_die;
  uint64_t die_bytes;
  uint64_t die_offset;  // of the first DIE from the unit's start
  uint64_t offset;      // of the unit in .debug_info
  uint64_t end_offset;  // just past the unit
  int version;
  int is_dwarf64;
  int address_size;
  uint64_t line_offset;
  uint64_t str_offsets_base;
  uint64_t addr_base;
  uint64_t rnglists_base;
  const char *file_name;
  const char *comp_dir;
  size_t file_name_length;
  size_t comp_dir_length;
  // The abbreviation table at ABBREV_OFFSET of .debug_abbrev, shared with
  // every other unit of the object that names the same offset, or the tail
  // of a table that starts before it.
  uint64_t abbrev_offset;
  size_t abbrev_count;
  dwarf_abbrev *abbrevs;
  // Where the line table of the program this unit reads is published:
  // LINE_TABLE of the first unit that reads the same program alike.
  dwarf_line_table **lines;
  // Each table below is null until it is read, then points to a complete
  // record, or to the failure marker when reading failed, for good: the
  // first thread to finish publishes its record with a compare-and-swap
  // from null, and a thread that finds one published uses that one, so
  // that no field is ever stored after another thread may see it.
  dwarf_line_table *line_table;  // dwarf_line_table_failed(): not readable
  // dwarf_unit_tables_failed() when the line program or the DIEs could not
  // be read.
  dwarf_unit_tables *tables;
};

struct unit_address_range {
  uint64_t low;
  uint64_t high;
  dwarf_unit *unit;
};

// What one DIE says about its addresses.
struct pc_range_set {
  uint64_t low_pc;
  int have_low_pc;
  int low_pc_is_index;
  uint64_t high_pc;
  int have_high_pc;
  int high_pc_is_relative;
  int high_pc_is_index;
  uint64_t ranges;
  int have_ranges;
  int ranges_is_index;
};

// A vector of fixed-size elements with the count its users keep.
struct counted_vector {
  stackwalk_vector vector;
  size_t count;
};

struct dwarf_object {
  dwarf_object *next;
  dwarf_object *supplementary;
  uint64_t base_address;
  unit_address_range *address_map;
  size_t address_map_count;
  dwarf_unit **units;
  size_t unit_count;
  dwarf_sections sections;
  int big_endian;
  counted_vector work;
  // Where the ranges of the functions inlined into one function are
  // gathered before they get a table of their own size.
  counted_vector inlined_work;
};

// Line and function tables, read per unit on first use.
struct line_row {
  uint64_t pc;
  const line_file *file;
  int line;
  int index;
};

// Where a file of a line program lies.  The full name (DIRECTORY + "/" +
// NAME, or NAME alone when it is absolute or has no directory) is put
// together only when a row in the file is reported, so that a header whose
// many files lie in one long directory costs a few words per file.  The
// lengths are those that reading the texts measured.
struct line_file {
  const char *directory;
  const char *name;
  size_t directory_length;
  size_t name_length;
  int parts;  // line_file_part bits
};

enum line_file_part {
  // The name is the unit's DW_AT_name (file 0 before version 5).
  LINE_FILE_UNIT_NAME = 1,
  // The directory is the unit's compilation directory (directory 0 before
  // version 5); it does not exist when the unit has none.
  LINE_FILE_UNIT_DIRECTORY = 2,
  // A relative directory other than directory 0: it lies in the unit's
  // compilation directory, where clang writes the directories of sources
  // named by relative paths.
  LINE_FILE_IN_COMPILATION_DIRECTORY = 4,
};

struct dwarf_function;

struct function_range {
  uint64_t low;
  uint64_t high;
  dwarf_function *function;
};

struct dwarf_function {
  const char *name;
  const line_file *call_file;
  int call_line;
  function_range *inlined;
  size_t inlined_count;
};

// Reads the line program of UNIT into TABLE: the header's file table and
// the sorted rows, ended by an all-ones row.
int dwarf_read_line_program(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                            stackwalk_failure_callback error_callback, void *data,
                            dwarf_line_table *table);

// Gives back the rows and files of a line table that was never published.
void dwarf_free_line_table(stackwalk_context *context, dwarf_line_table *table,
                           stackwalk_failure_callback error_callback, void *data);

// The markers of tables that could not be read.
dwarf_line_table *dwarf_line_table_failed();
dwarf_unit_tables *dwarf_unit_tables_failed();

// DWARF tags and attributes the readers use.
enum {
  DW_TAG_entry_point = 0x03,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_skeleton_unit = 0x4a,
  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b,
  DW_AT_abstract_origin = 0x31,
  DW_AT_specification = 0x47,
  DW_AT_ranges = 0x55,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_linkage_name = 0x6e,
  DW_AT_str_offsets_base = 0x72,
  DW_AT_addr_base = 0x73,
  DW_AT_rnglists_base = 0x74,
  DW_AT_MIPS_linkage_name = 0x2007,
};

// The attribute forms dwarf_read_attribute reads: those of DWARF 2 to 5
// and the toolchain's own for split and supplementary files.
enum dwarf_form : uint32_t {
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a,
  DW_FORM_addrx = 0x1b,
  DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d,
  DW_FORM_data16 = 0x1e,
  DW_FORM_line_strp = 0x1f,
  DW_FORM_ref_sig8 = 0x20,
  DW_FORM_implicit_const = 0x21,
  DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23,
  DW_FORM_ref_sup8 = 0x24,
  DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26,
  DW_FORM_strx3 = 0x27,
  DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29,
  DW_FORM_addrx2 = 0x2a,
  DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c,
  DW_FORM_KOLU_addr_index = 0x1f01,
  DW_FORM_KOLU_str_index = 0x1f02,
  DW_FORM_KOLU_ref_alt = 0x1f20,
  DW_FORM_KOLU_strp_alt = 0x1f21,
};

// The unit types of a version-5 unit header that the reader tells apart.
enum dwarf_unit_type : uint8_t {
  DW_UT_compile = 0x01,
  DW_UT_type = 0x02,
  DW_UT_skeleton = 0x04,
  DW_UT_split_compile = 0x05,
  DW_UT_split_type = 0x06,
};

// The contents of a version-5 line header's directory and file entries
// that the reader keeps; the others are read and passed over.
enum dwarf_line_content : uint32_t {
  DW_LNCT_path = 0x1,
  DW_LNCT_directory_index = 0x2,
};

// The standard opcodes of a line-number program; opcode 0 introduces an
// extended one.
enum dwarf_line_opcode : uint8_t {
  DW_LNS_extended_op = 0x00,
  DW_LNS_copy = 0x01,
  DW_LNS_advance_pc = 0x02,
  DW_LNS_advance_line = 0x03,
  DW_LNS_set_file = 0x04,
  DW_LNS_set_column = 0x05,
  DW_LNS_negate_stmt = 0x06,
  DW_LNS_set_basic_block = 0x07,
  DW_LNS_const_add_pc = 0x08,
  DW_LNS_fixed_advance_pc = 0x09,
  DW_LNS_set_prologue_end = 0x0a,
  DW_LNS_set_epilogue_begin = 0x0b,
  DW_LNS_set_isa = 0x0c,
};

// The extended opcodes of a line-number program.
enum dwarf_line_extended_opcode : uint8_t {
  DW_LNE_end_sequence = 0x01,
  DW_LNE_set_address = 0x02,
  DW_LNE_define_file = 0x03,
  DW_LNE_set_discriminator = 0x04,
};

// The entry kinds of a version-5 range list.
enum dwarf_range_list_entry : uint8_t {
  DW_RLE_end_of_list = 0x00,
  DW_RLE_base_addressx = 0x01,
  DW_RLE_startx_endx = 0x02,
  DW_RLE_startx_length = 0x03,
  DW_RLE_offset_pair = 0x04,
  DW_RLE_base_address = 0x05,
  DW_RLE_start_end = 0x06,
  DW_RLE_start_length = 0x07,
};

int dwarf_read_attribute(uint32_t form, int64_t implicit_const, dwarf_buffer *buffer,
                         int is_dwarf64, int version, int address_size,
                         const dwarf_sections *sections, const dwarf_object *supplementary,
                         attribute_value *value);
// The text of a string or string-index VALUE in *TEXT (left as it is for a
// value of another class), and its length in *LENGTH when that is given.
int dwarf_resolve_string(const dwarf_sections *sections, int is_dwarf64, int big_endian,
                         uint64_t str_offsets_base, const attribute_value *value,
                         stackwalk_failure_callback error_callback, void *data,
                         const char **text, size_t *length = nullptr);
// The address at INDEX of the unit's .debug_addr table.
int dwarf_resolve_address(const dwarf_sections *sections, const dwarf_unit *unit, uint64_t index,
                          int big_endian, stackwalk_failure_callback error_callback, void *data,
                          uint64_t *address);
// Keeps what a low pc, high pc or ranges attribute says; 1 when taken.
int dwarf_update_pc_range(uint32_t attribute, const attribute_value *value, pc_range_set *ranges);

// Finds the abbreviation with CODE; reports a missing one.
const dwarf_abbrev *dwarf_find_abbrev(const dwarf_unit *unit, uint64_t code,
                                      stackwalk_failure_callback error_callback, void *data);

// Damaged data could nest DIEs without end; real programs stay far below.
const int dwarf_max_die_depth = 512;

// The next DIE of a sibling list at nesting DEPTH: 1 with its abbreviation,
// 0 at the list's end (code 0, or no bytes left), -1 after a reported
// failure.
int dwarf_next_die(const dwarf_unit *unit, dwarf_buffer *buffer, int depth,
                   const dwarf_abbrev **abbrev);

inline bool dwarf_is_unit_tag(uint32_t tag) {
  return tag == DW_TAG_compile_unit || tag == DW_TAG_skeleton_unit;
}

typedef int (*dwarf_add_function)(stackwalk_context *context, void *add_data, uint64_t low,
                                  uint64_t high, stackwalk_failure_callback error_callback,
                                  void *data, counted_vector *vector);

// Appends [LOW, HIGH) of OWNER to a vector of ranges, extending the last
// entry instead when it has the same owner and ends at LOW or one below.
template <typename Range, auto Range::*owner_field, typename Owner>
int dwarf_append_range(stackwalk_context *context, Owner *owner, uint64_t low, uint64_t high,
                       stackwalk_failure_callback error_callback, void *data,
                       counted_vector *vector) {
  if (vector->count > 0) {
    Range *last = static_cast<Range *>(vector->vector.base) + vector->count - 1;
    if (last->*owner_field == owner && (low == last->high || low == last->high + 1)) {
      if (high > last->high) last->high = high;
      return 1;
    }
  }
  auto *entry = static_cast<Range *>(
      stackwalk_vector_grow(context, sizeof(Range), error_callback, data, &vector->vector));
  if (!entry) return 0;
  entry->low = low;
  entry->high = high;
  entry->*owner_field = owner;
  vector->count++;
  return 1;
}

int dwarf_add_ranges(stackwalk_context *context, const dwarf_sections *sections,
                     uint64_t base_address, int big_endian, const dwarf_unit *unit,
                     uint64_t base_pc, const pc_range_set *ranges, dwarf_add_function add,
                     void *add_data, stackwalk_failure_callback error_callback, void *data,
                     counted_vector *vector);

int dwarf_add_units(stackwalk_context *context, uint64_t base_address,
                    const dwarf_sections *sections, int big_endian, dwarf_object *supplementary,
                    stackwalk_failure_callback error_callback, void *data,
                    stackwalk_pc_lookup_function *lookup, dwarf_object **object_out);

// The pc lookup function installed for objects with DWARF.
int dwarf_lookup(stackwalk_context *context, uint64_t pc, stackwalk_frame_callback frame_callback,
                 stackwalk_failure_callback error_callback, void *data);

#endif
