// Line-number programs (DWARF 2 to 5).
//
// The header gives the directory and file tables (listed texts up to an
// empty one before version 5, described entry tables from version 5 on);
// the program is then run through the DWARF state machine, and every row it
// emits (address, file, line) is kept unless it repeats the previous row.
// The rows are sorted by pc, ties by the order the program produced them,
// so that a lookup takes the last row at an address.
//
// A file is kept as the directory and name texts that the sections hold
// (or as the unit's name and compilation directory, which the header
// stands for before version 5), and its full name is put together only
// when a row in it is reported.  A header that lists many files in one
// long directory, or a program that defines many files, then costs a few
// pointers per file rather than a copy of the directory each.  The file
// table lives as long as the rows, which point into it; the directory
// table is given back once the header is read.  As no text of the unit
// enters the rows, the units that name one program can share them.
#include <cstring>

#include "stackwalk/dwarf.h"

namespace {

// The header of one line program, kept while the program is read.
struct line_program_header {
  int version;
  int is_dwarf64;  // of the program, which need not be that of its unit
  int address_size;
  unsigned minimum_instruction_length;
  unsigned maximum_operations;
  int default_is_statement;
  int line_base;
  unsigned line_range;
  unsigned opcode_base;
  const unsigned char *argument_counts;  // opcode_base - 1 bytes
  size_t directory_count;
  line_file *directories;  // only their names and parts are used
  size_t file_count;
  line_file *files;
};

// The file of the state machine while a program has fewer than two files.
const line_file no_file{nullptr, "", 0, 0, 0};

int row_compare(const void *a, const void *b) {
  auto *x = static_cast<const line_row *>(a);
  auto *y = static_cast<const line_row *>(b);
  if (x->pc != y->pc) return x->pc < y->pc ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index;
}

// A table of files built in a vector.
bool push_file(stackwalk_context *context, counted_vector *table, const line_file &file,
               stackwalk_failure_callback error_callback, void *data) {
  auto *slot = static_cast<line_file *>(
      stackwalk_vector_grow(context, sizeof(line_file), error_callback, data, &table->vector));
  if (!slot) return false;
  *slot = file;
  table->count++;
  return true;
}

void free_files(stackwalk_context *context, line_file *files, size_t count,
                stackwalk_failure_callback error_callback, void *data) {
  if (files) stackwalk_free(context, files, count * sizeof(line_file), error_callback, data);
}

// Ends the table built in VECTOR and hands it over.
void take_files(stackwalk_context *context, counted_vector *vector,
                stackwalk_failure_callback error_callback, void *data, line_file **files,
                size_t *count) {
  stackwalk_vector_trim(context, &vector->vector, error_callback, data);
  *files = static_cast<line_file *>(vector->vector.base);
  *count = vector->count;
}

// The file NAME in directory INDEX of the table; a name that is absolute
// stands alone.
bool file_in_directory(const line_program_header *header, uint64_t index, const char *name,
                       size_t name_length, dwarf_buffer *buffer, const char *message,
                       line_file *file) {
  *file = line_file{nullptr, name, 0, name_length, 0};
  if (name[0] == '/') return true;
  if (index >= header->directory_count) {
    dwarf_buffer_error(buffer, message, 0);
    return false;
  }
  const line_file &directory = header->directories[index];
  if (directory.parts & LINE_FILE_UNIT_DIRECTORY) {
    file->parts = LINE_FILE_UNIT_DIRECTORY;
    return true;
  }
  file->directory = directory.name;
  file->directory_length = directory.name_length;
  if (index != 0 && directory.name[0] != '/') file->parts = LINE_FILE_IN_COMPILATION_DIRECTORY;
  return true;
}

// Directory and file tables before version 5: directory 0 is the unit's
// compilation directory and file 0 the unit's name.
int read_v2_tables(stackwalk_context *context, dwarf_buffer *buffer, line_program_header *header) {
  counted_vector directories{}, files{};
  stackwalk_failure_callback error_callback = buffer->error_callback;
  void *data = buffer->data;
  bool ok = push_file(context, &directories, {nullptr, nullptr, 0, 0, LINE_FILE_UNIT_DIRECTORY},
                      error_callback, data);
  while (ok) {
    size_t length = 0;
    const char *directory = dwarf_read_string(buffer, &length);
    if (!directory) ok = false;
    else if (!*directory) break;
    else ok = push_file(context, &directories, {nullptr, directory, 0, length, 0}, error_callback, data);
  }
  take_files(context, &directories, error_callback, data, &header->directories,
             &header->directory_count);
  ok = ok && push_file(context, &files, {nullptr, nullptr, 0, 0, LINE_FILE_UNIT_NAME},
                       error_callback, data);
  while (ok) {
    size_t length = 0;
    const char *name = dwarf_read_string(buffer, &length);
    if (!name) {
      ok = false;
      break;
    }
    if (!*name) break;
    uint64_t index = dwarf_read_uleb128(buffer);
    dwarf_read_uleb128(buffer);
    dwarf_read_uleb128(buffer);
    if (buffer->reported_underflow) {
      ok = false;
      break;
    }
    line_file file;
    ok = file_in_directory(header, index, name, length, buffer,
                           "invalid directory index in line number program header", &file) &&
         push_file(context, &files, file, error_callback, data);
  }
  take_files(context, &files, error_callback, data, &header->files, &header->file_count);
  return ok;
}

// One directory or file table of a version-5 header.  The (content type,
// form) pairs that describe an entry are read again from the header for
// each entry rather than kept: up to 255 pairs would take more stack than
// a lookup made on a signal handler's small stack can spare.
int read_v5_entry_table(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                        dwarf_buffer *buffer, line_program_header *header, size_t *count_out,
                        line_file **table_out) {
  stackwalk_failure_callback error_callback = buffer->error_callback;
  void *data = buffer->data;
  uint8_t format_count = dwarf_read_u8(buffer);
  const dwarf_buffer formats = *buffer;
  for (unsigned i = 0; i < 2 * format_count; i++) dwarf_read_uleb128(buffer);
  uint64_t count = dwarf_read_uleb128(buffer);
  if (buffer->reported_underflow) return 0;
  counted_vector table{};
  bool ok = true;
  for (uint64_t entry = 0; ok && entry < count; entry++) {
    const char *name = nullptr;
    size_t name_length = 0;
    bool has_directory = false;
    uint64_t directory = 0;
    // The pairs were read whole once, so reading them again cannot fail.
    dwarf_buffer format = formats;
    for (unsigned i = 0; ok && i < format_count; i++) {
      attribute_value value;
      uint64_t content = dwarf_read_uleb128(&format);
      uint64_t form = dwarf_read_uleb128(&format);
      ok = dwarf_read_attribute(form > 0xffffffff ? 0 : static_cast<uint32_t>(form), 0, buffer,
                                header->is_dwarf64, unit->version, header->address_size,
                                &object->sections, object->supplementary, &value);
      if (!ok) break;
      if (content == DW_LNCT_path) {
        ok = dwarf_resolve_string(&object->sections, header->is_dwarf64, object->big_endian,
                                  unit->str_offsets_base, &value, error_callback, data, &name,
                                  &name_length);
      } else if (content == DW_LNCT_directory_index && value.value_class == ATTR_UNSIGNED) {
        if (value.number >= header->directory_count) {
          dwarf_buffer_error(buffer, "invalid directory index in line number program header", 0);
          ok = false;
        }
        has_directory = true;
        directory = value.number;
      }
    }
    if (ok && !name) {
      dwarf_buffer_error(buffer, "missing file name in line number program header", 0);
      ok = false;
    }
    line_file file{nullptr, name, 0, name_length, 0};
    ok = ok &&
         (!has_directory ||
          file_in_directory(header, directory, name, name_length, buffer,
                            "invalid directory index in line number program header", &file)) &&
         push_file(context, &table, file, error_callback, data);
  }
  take_files(context, &table, error_callback, data, table_out, count_out);
  return ok;
}

// Reads the header up to the first opcode; BUFFER is left at the program.
int read_header(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                dwarf_buffer *buffer, line_program_header *header) {
  header->version = dwarf_read_u16(buffer);
  if (buffer->reported_underflow) return 0;
  if (header->version < 2 || header->version > 5) {
    dwarf_buffer_error(buffer, "unsupported line number version", -1);
    return 0;
  }
  header->address_size = unit->address_size;
  if (header->version == 5) {
    header->address_size = dwarf_read_u8(buffer);
    uint8_t selector_size = dwarf_read_u8(buffer);
    if (buffer->reported_underflow) return 0;
    if (selector_size != 0) {
      dwarf_buffer_error(buffer, "non-zero segment_selector_size not supported", -1);
      return 0;
    }
  }
  uint64_t header_length = dwarf_read_offset(buffer, header->is_dwarf64);
  if (buffer->reported_underflow) return 0;
  if (header_length > buffer->left) {
    dwarf_buffer_error(buffer, "DWARF underflow", 0);
    return 0;
  }
  dwarf_buffer program = *buffer;
  dwarf_skip(&program, header_length);
  header->minimum_instruction_length = dwarf_read_u8(buffer);
  header->maximum_operations = header->version >= 4 ? dwarf_read_u8(buffer) : 1;
  header->default_is_statement = dwarf_read_u8(buffer);
  header->line_base = dwarf_read_s8(buffer);
  header->line_range = dwarf_read_u8(buffer);
  header->opcode_base = dwarf_read_u8(buffer);
  header->argument_counts = buffer->pos;
  if (header->opcode_base > 1) dwarf_skip(buffer, header->opcode_base - 1);
  if (buffer->reported_underflow) return 0;
  // Both are divisors of the state machine's arithmetic.
  if (header->line_range == 0 || header->maximum_operations == 0) {
    dwarf_buffer_error(buffer, "invalid line range or maximum operations in line number program",
                       0);
    return 0;
  }
  int ok;
  if (header->version < 5) {
    ok = read_v2_tables(context, buffer, header);
  } else {
    ok = read_v5_entry_table(context, object, unit, buffer, header, &header->directory_count,
                             &header->directories) &&
         read_v5_entry_table(context, object, unit, buffer, header, &header->file_count,
                             &header->files);
  }
  if (!ok) return 0;
  *buffer = program;
  return 1;
}

struct line_state {
  uint64_t address;
  uint64_t operation_index;
  const line_file *file;
  uint64_t line;
};

void reset_state(line_state *state, const line_program_header *header) {
  state->address = 0;
  state->operation_index = 0;
  state->file = header->file_count >= 2 ? &header->files[1] : &no_file;
  state->line = 1;
}

void advance(line_state *state, const line_program_header *header, uint64_t operations) {
  uint64_t total = state->operation_index + operations;
  state->address += header->minimum_instruction_length * (total / header->maximum_operations);
  state->operation_index = total % header->maximum_operations;
}

bool emit_row(stackwalk_context *context, const dwarf_object *object, const line_state *state,
              counted_vector *rows, stackwalk_failure_callback error_callback, void *data) {
  uint64_t pc = state->address + object->base_address;
  int line = static_cast<int>(static_cast<int64_t>(state->line));
  if (rows->count > 0) {
    auto *last = static_cast<line_row *>(rows->vector.base) + rows->count - 1;
    if (last->pc == pc && last->file == state->file && last->line == line) return true;
  }
  auto *row = static_cast<line_row *>(
      stackwalk_vector_grow(context, sizeof(line_row), error_callback, data, &rows->vector));
  if (!row) return false;
  row->pc = pc;
  row->file = state->file;
  row->line = line;
  row->index = static_cast<int>(rows->count);
  rows->count++;
  return true;
}

// One extended opcode (after its 0 byte).
bool run_extended(stackwalk_context *context, const line_program_header *header,
                  dwarf_buffer *buffer, line_state *state) {
  uint64_t length = dwarf_read_uleb128(buffer);
  uint8_t opcode = dwarf_read_u8(buffer);
  if (buffer->reported_underflow) return false;
  switch (opcode) {
    case DW_LNE_end_sequence: reset_state(state, header); return true;
    case DW_LNE_set_address:
      state->address = dwarf_read_address(buffer, header->address_size);
      break;
    case DW_LNE_define_file: {
      // A defined file is a record of its own, as the rows point to it.
      size_t name_length = 0;
      const char *name = dwarf_read_string(buffer, &name_length);
      uint64_t index = dwarf_read_uleb128(buffer);
      dwarf_read_uleb128(buffer);
      dwarf_read_uleb128(buffer);
      if (buffer->reported_underflow) return false;
      line_file file;
      if (!file_in_directory(header, index, name, name_length, buffer,
                             "invalid directory index in line number program", &file))
        return false;
      auto *defined = static_cast<line_file *>(
          stackwalk_alloc(context, sizeof(line_file), buffer->error_callback, buffer->data));
      if (!defined) return false;
      *defined = file;
      state->file = defined;
      break;
    }
    case DW_LNE_set_discriminator: dwarf_read_uleb128(buffer); break;
    default: dwarf_skip(buffer, length - 1); break;
  }
  return !buffer->reported_underflow;
}

// Runs the state machine over the program, emitting rows.
bool run_program(stackwalk_context *context, const dwarf_object *object,
                 const line_program_header *header, dwarf_buffer *buffer, counted_vector *rows) {
  stackwalk_failure_callback error_callback = buffer->error_callback;
  void *data = buffer->data;
  line_state state;
  reset_state(&state, header);
  while (buffer->left > 0) {
    unsigned opcode = dwarf_read_u8(buffer);
    if (opcode >= header->opcode_base) {
      unsigned adjusted = opcode - header->opcode_base;
      advance(&state, header, adjusted / header->line_range);
      state.line += static_cast<uint64_t>(static_cast<int64_t>(header->line_base) +
                                          adjusted % header->line_range);
      if (!emit_row(context, object, &state, rows, error_callback, data)) return false;
      continue;
    }
    switch (opcode) {
      case DW_LNS_extended_op:
        if (!run_extended(context, header, buffer, &state)) return false;
        break;
      case DW_LNS_copy:
        if (!emit_row(context, object, &state, rows, error_callback, data)) return false;
        break;
      case DW_LNS_advance_pc: advance(&state, header, dwarf_read_uleb128(buffer)); break;
      case DW_LNS_advance_line:
        state.line += static_cast<uint64_t>(dwarf_read_sleb128(buffer));
        break;
      case DW_LNS_set_file: {
        uint64_t index = dwarf_read_uleb128(buffer);
        if (buffer->reported_underflow) return false;
        if (index >= header->file_count) {
          dwarf_buffer_error(buffer, "invalid file number in line number program", 0);
          return false;
        }
        state.file = &header->files[index];
        break;
      }
      case DW_LNS_set_column:
      case DW_LNS_set_isa: dwarf_read_uleb128(buffer); break;
      case DW_LNS_negate_stmt:
      case DW_LNS_set_basic_block:
      case DW_LNS_set_prologue_end:
      case DW_LNS_set_epilogue_begin: break;
      case DW_LNS_const_add_pc:
        advance(&state, header, (255 - header->opcode_base) / header->line_range);
        break;
      case DW_LNS_fixed_advance_pc:
        state.address += dwarf_read_u16(buffer);
        state.operation_index = 0;
        break;
      default:
        for (unsigned i = 0; i < header->argument_counts[opcode - 1]; i++)
          dwarf_read_uleb128(buffer);
        break;
    }
    if (buffer->reported_underflow) return false;
  }
  return true;
}

// Gives back the directory and file tables of a header.
void free_tables(stackwalk_context *context, line_program_header *header,
                 stackwalk_failure_callback error_callback, void *data) {
  free_files(context, header->directories, header->directory_count, error_callback, data);
  free_files(context, header->files, header->file_count, error_callback, data);
}

}  // namespace

int dwarf_read_line_program(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                            stackwalk_failure_callback error_callback, void *data,
                            dwarf_line_table *table) {
  line_program_header header{};
  uint64_t size = object->sections.size[DEBUG_LINE];
  if (unit->line_offset >= size) {
    error_callback(data, "unit line offset out of range", 0);
    return 0;
  }
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_line", object->sections.data[DEBUG_LINE], size,
                    object->big_endian, error_callback, data);
  dwarf_skip(&buffer, unit->line_offset);
  uint64_t length = dwarf_read_initial_length(&buffer, &header.is_dwarf64);
  if (buffer.reported_underflow) return 0;
  if (length > buffer.left) {
    dwarf_buffer_error(&buffer, "DWARF underflow", 0);
    return 0;
  }
  buffer.left = length;
  counted_vector rows{};
  bool ok = read_header(context, object, unit, &buffer, &header) &&
            run_program(context, object, &header, &buffer, &rows) && rows.count > 0;
  line_row *end = ok ? static_cast<line_row *>(stackwalk_vector_grow(
                           context, sizeof(line_row), error_callback, data, &rows.vector))
                     : nullptr;
  if (!end) {
    if (rows.vector.base)
      stackwalk_free(context, rows.vector.base, rows.vector.size + rows.vector.free,
                     error_callback, data);
    free_tables(context, &header, error_callback, data);
    return 0;
  }
  end->pc = UINT64_MAX;
  end->file = nullptr;
  end->line = 0;
  end->index = 0;
  stackwalk_vector_trim(context, &rows.vector, error_callback, data);
  stackwalk_sort(rows.vector.base, rows.count, sizeof(line_row), row_compare);
  free_files(context, header.directories, header.directory_count, error_callback, data);
  table->rows = static_cast<line_row *>(rows.vector.base);
  table->row_count = rows.count;
  table->files = header.files;
  table->file_count = header.file_count;
  return 1;
}

void dwarf_free_line_table(stackwalk_context *context, dwarf_line_table *table,
                           stackwalk_failure_callback error_callback, void *data) {
  // The rows were trimmed to their count and the all-ones row.
  stackwalk_free(context, table->rows, (table->row_count + 1) * sizeof(line_row), error_callback,
                 data);
  free_files(context, table->files, table->file_count, error_callback, data);
}
