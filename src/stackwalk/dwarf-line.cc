// Line-number programs (DWARF 2 to 5).
//
// The header gives the directory and file tables (listed texts up to an
// empty one before version 5, described entry tables from version 5 on);
// the program is then run through the DWARF state machine, and every row it
// emits (address, file, line) is kept unless it repeats the previous row.
// The rows are sorted by pc, ties by the order the program produced them,
// so that a lookup takes the last row at an address.
#include <cstring>

#include "stackwalk/dwarf.h"

namespace {

const uint32_t DW_LNCT_path = 1;
const uint32_t DW_LNCT_directory_index = 2;

int row_compare(const void *a, const void *b) {
  auto *x = static_cast<const line_row *>(a);
  auto *y = static_cast<const line_row *>(b);
  if (x->pc != y->pc) return x->pc < y->pc ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index;
}

// A table of texts built in a vector of pointers.
bool push_text(stackwalk_context *context, counted_vector *table, const char *text,
               stackwalk_failure_callback error_callback, void *data) {
  auto *slot = static_cast<const char **>(
      stackwalk_vector_grow(context, sizeof(const char *), error_callback, data, &table->vector));
  if (!slot) return false;
  *slot = text;
  table->count++;
  return true;
}

void free_table(stackwalk_context *context, counted_vector *table,
                stackwalk_failure_callback error_callback, void *data) {
  if (table->vector.base)
    stackwalk_free(context, table->vector.base, table->vector.size + table->vector.free,
                   error_callback, data);
  table->vector = stackwalk_vector{};
  table->count = 0;
}

// The texts of PARTS that are neither null nor empty, joined with "/".
const char *join_parts(stackwalk_context *context, const char *const *parts, size_t count,
                       stackwalk_failure_callback error_callback, void *data) {
  size_t length = 1;
  for (size_t i = 0; i < count; i++)
    if (parts[i] && *parts[i]) length += strlen(parts[i]) + 1;
  auto *text = static_cast<char *>(stackwalk_alloc(context, length, error_callback, data));
  if (!text) return nullptr;
  char *end = text;
  for (size_t i = 0; i < count; i++) {
    if (!parts[i] || !*parts[i]) continue;
    if (end != text) *end++ = '/';
    size_t part_length = strlen(parts[i]);
    memcpy(end, parts[i], part_length);
    end += part_length;
  }
  *end = '\0';
  return text;
}

// A file name relative to directory INDEX of the table; a name that is
// absolute, or whose directory entry does not exist, stays as it is.  A
// relative directory other than directory 0 (which is the compilation
// directory itself) lies in the compilation directory: clang writes the
// directories of sources named by relative paths that way.
const char *file_in_directory(stackwalk_context *context, const line_program_header *header,
                              uint64_t index, const char *name, dwarf_buffer *buffer,
                              const char *message) {
  if (name[0] == '/') return name;
  if (index >= header->directory_count) {
    dwarf_buffer_error(buffer, message, 0);
    return nullptr;
  }
  const char *directory = header->directories[index];
  if (!directory) return name;
  const char *parts[3] = {nullptr, directory, name};
  if (index != 0 && directory[0] != '/') parts[0] = header->compilation_directory;
  return join_parts(context, parts, 3, buffer->error_callback, buffer->data);
}

// Directory and file tables before version 5.
int read_v2_tables(stackwalk_context *context, dwarf_unit *unit, dwarf_buffer *buffer,
                   line_program_header *header) {
  counted_vector directories{}, files{};
  stackwalk_failure_callback error_callback = buffer->error_callback;
  void *data = buffer->data;
  bool ok = push_text(context, &directories, unit->comp_dir, error_callback, data);
  while (ok) {
    const char *directory = dwarf_read_string(buffer);
    if (!directory) ok = false;
    else if (!*directory) break;
    else ok = push_text(context, &directories, directory, error_callback, data);
  }
  stackwalk_vector_trim(context, &directories.vector, error_callback, data);
  header->directories = static_cast<const char **>(directories.vector.base);
  header->directory_count = directories.count;
  ok = ok && push_text(context, &files, unit->file_name, error_callback, data);
  while (ok) {
    const char *name = dwarf_read_string(buffer);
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
    const char *file = file_in_directory(context, header, index, name, buffer,
                                         "invalid directory index in line number program header");
    ok = file && push_text(context, &files, file, error_callback, data);
  }
  stackwalk_vector_trim(context, &files.vector, error_callback, data);
  header->files = static_cast<const char **>(files.vector.base);
  header->file_count = files.count;
  return ok;
}

// One directory or file table of a version-5 header.
int read_v5_entry_table(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                        dwarf_buffer *buffer, line_program_header *header, size_t *count_out,
                        const char ***table_out) {
  stackwalk_failure_callback error_callback = buffer->error_callback;
  void *data = buffer->data;
  uint8_t format_count = dwarf_read_u8(buffer);
  uint64_t formats[2 * 255];
  for (unsigned i = 0; i < format_count; i++) {
    formats[2 * i] = dwarf_read_uleb128(buffer);
    formats[2 * i + 1] = dwarf_read_uleb128(buffer);
  }
  uint64_t count = dwarf_read_uleb128(buffer);
  if (buffer->reported_underflow) return 0;
  counted_vector table{};
  for (uint64_t entry = 0; entry < count; entry++) {
    const char *name = nullptr;
    bool has_directory = false;
    uint64_t directory = 0;
    for (unsigned i = 0; i < format_count; i++) {
      attribute_value value;
      uint64_t form = formats[2 * i + 1];
      if (!dwarf_read_attribute(form > 0xffffffff ? 0 : static_cast<uint32_t>(form), 0, buffer,
                                unit->is_dwarf64, unit->version, header->address_size,
                                &object->sections, object->supplementary, &value)) {
        free_table(context, &table, error_callback, data);
        return 0;
      }
      if (formats[2 * i] == DW_LNCT_path) {
        if (!dwarf_resolve_string(&object->sections, unit->is_dwarf64, object->big_endian,
                                  unit->str_offsets_base, &value, error_callback, data, &name)) {
          free_table(context, &table, error_callback, data);
          return 0;
        }
      } else if (formats[2 * i] == DW_LNCT_directory_index && value.value_class == ATTR_UNSIGNED) {
        if (value.number >= header->directory_count) {
          dwarf_buffer_error(buffer, "invalid directory index in line number program header", 0);
          free_table(context, &table, error_callback, data);
          return 0;
        }
        has_directory = true;
        directory = value.number;
      }
    }
    if (!name) {
      dwarf_buffer_error(buffer, "missing file name in line number program header", 0);
      free_table(context, &table, error_callback, data);
      return 0;
    }
    const char *text =
        has_directory ? file_in_directory(context, header, directory, name, buffer,
                                          "invalid directory index in line number program header")
                      : name;
    if (!text || !push_text(context, &table, text, error_callback, data)) {
      free_table(context, &table, error_callback, data);
      return 0;
    }
  }
  stackwalk_vector_trim(context, &table.vector, error_callback, data);
  *count_out = table.count;
  *table_out = static_cast<const char **>(table.vector.base);
  return 1;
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
  header->compilation_directory = unit->comp_dir;
  if (header->version == 5) {
    header->address_size = dwarf_read_u8(buffer);
    uint8_t selector_size = dwarf_read_u8(buffer);
    if (buffer->reported_underflow) return 0;
    if (selector_size != 0) {
      dwarf_buffer_error(buffer, "non-zero segment_selector_size not supported", -1);
      return 0;
    }
  }
  uint64_t header_length = dwarf_read_offset(buffer, unit->is_dwarf64);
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
    ok = read_v2_tables(context, unit, buffer, header);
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
  const char *file;
  uint64_t line;
};

void reset_state(line_state *state, const line_program_header *header) {
  state->address = 0;
  state->operation_index = 0;
  state->file = header->file_count >= 2 ? header->files[1] : "";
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
    case 1: reset_state(state, header); return true;
    case 2: state->address = dwarf_read_address(buffer, header->address_size); break;
    case 3: {
      const char *name = dwarf_read_string(buffer);
      uint64_t index = dwarf_read_uleb128(buffer);
      dwarf_read_uleb128(buffer);
      dwarf_read_uleb128(buffer);
      if (buffer->reported_underflow) return false;
      const char *file = file_in_directory(context, header, index, name, buffer,
                                           "invalid directory index in line number program");
      if (!file) return false;
      state->file = file;
      break;
    }
    case 4: dwarf_read_uleb128(buffer); break;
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
      case 0:
        if (!run_extended(context, header, buffer, &state)) return false;
        break;
      case 1:
        if (!emit_row(context, object, &state, rows, error_callback, data)) return false;
        break;
      case 2: advance(&state, header, dwarf_read_uleb128(buffer)); break;
      case 3: state.line += static_cast<uint64_t>(dwarf_read_sleb128(buffer)); break;
      case 4: {
        uint64_t index = dwarf_read_uleb128(buffer);
        if (buffer->reported_underflow) return false;
        if (index >= header->file_count) {
          dwarf_buffer_error(buffer, "invalid file number in line number program", 0);
          return false;
        }
        state.file = header->files[index];
        break;
      }
      case 5:
      case 12: dwarf_read_uleb128(buffer); break;
      case 6:
      case 7:
      case 10:
      case 11: break;
      case 8: advance(&state, header, (255 - header->opcode_base) / header->line_range); break;
      case 9:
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

}  // namespace

const char *dwarf_join_path(stackwalk_context *context, const char *directory, const char *name,
                            stackwalk_failure_callback error_callback, void *data) {
  if (!directory || name[0] == '/') return name;
  size_t directory_length = strlen(directory), name_length = strlen(name);
  auto *text = static_cast<char *>(
      stackwalk_alloc(context, directory_length + name_length + 2, error_callback, data));
  if (!text) return nullptr;
  memcpy(text, directory, directory_length);
  text[directory_length] = '/';
  memcpy(text + directory_length + 1, name, name_length + 1);
  return text;
}

void dwarf_free_line_header(stackwalk_context *context, line_program_header *header,
                            stackwalk_failure_callback error_callback, void *data) {
  if (header->directories)
    stackwalk_free(context, header->directories, header->directory_count * sizeof(const char *),
                   error_callback, data);
  if (header->files)
    stackwalk_free(context, header->files, header->file_count * sizeof(const char *),
                   error_callback, data);
  header->directories = nullptr;
  header->files = nullptr;
  header->directory_count = header->file_count = 0;
}

int dwarf_read_line_program(stackwalk_context *context, dwarf_object *object, dwarf_unit *unit,
                            stackwalk_failure_callback error_callback, void *data,
                            line_program_header *header, line_row **rows_out,
                            size_t *row_count) {
  memset(header, 0, sizeof *header);
  uint64_t size = object->sections.size[DEBUG_LINE];
  if (unit->line_offset >= size) {
    error_callback(data, "unit line offset out of range", 0);
    return 0;
  }
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_line", object->sections.data[DEBUG_LINE], size,
                    object->big_endian, error_callback, data);
  dwarf_skip(&buffer, unit->line_offset);
  int is_dwarf64;
  uint64_t length = dwarf_read_initial_length(&buffer, &is_dwarf64);
  if (buffer.reported_underflow) return 0;
  if (length > buffer.left) {
    dwarf_buffer_error(&buffer, "DWARF underflow", 0);
    return 0;
  }
  buffer.left = length;
  // The program's offsets follow its own 32- or 64-bit form.
  dwarf_unit program_unit = *unit;
  program_unit.is_dwarf64 = is_dwarf64;
  counted_vector rows{};
  bool ok = read_header(context, object, &program_unit, &buffer, header) &&
            run_program(context, object, header, &buffer, &rows) && rows.count > 0;
  line_row *end = ok ? static_cast<line_row *>(stackwalk_vector_grow(
                           context, sizeof(line_row), error_callback, data, &rows.vector))
                     : nullptr;
  if (!end) {
    if (rows.vector.base)
      stackwalk_free(context, rows.vector.base, rows.vector.size + rows.vector.free,
                     error_callback, data);
    dwarf_free_line_header(context, header, error_callback, data);
    return 0;
  }
  end->pc = UINT64_MAX;
  end->file = nullptr;
  end->line = 0;
  end->index = 0;
  stackwalk_vector_trim(context, &rows.vector, error_callback, data);
  stackwalk_sort(rows.vector.base, rows.count, sizeof(line_row), row_compare);
  *rows_out = static_cast<line_row *>(rows.vector.base);
  *row_count = rows.count;
  return 1;
}
