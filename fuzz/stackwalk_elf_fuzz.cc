// Reads arbitrary ELF images and DWARF sections through the stack-trace
// library and looks up pcs in whatever it accepted.
//
// The first byte picks the form: 'D' makes the rest nine DWARF sections
// (each preceded by its 16-bit little-endian length), anything else reads
// the rest as an in-memory ELF image.  Every text the library hands back is
// read to its end, so a pointer outside the input shows up under the
// address sanitizer.
//
// The library never gives memory back to the system, so each run takes its
// blocks from one arena that is mapped anew (discarding its pages) before
// the next run; only requests larger than the arena map pages of their own.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "stackwalk/dwarf.h"
#include "stackwalk/elf.h"
#include "stackwalk/internal.h"

namespace {

const size_t arena_size = 64 << 20;

// A context whose allocator table lies at the start of the arena, with the
// rest of the arena as its one free block.
void reset_context(stackwalk_context *context) {
  static void *arena = nullptr;
  arena = mmap(arena, arena_size, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | (arena ? MAP_FIXED : 0), -1, 0);
  if (arena == MAP_FAILED) __builtin_trap();
  *context = stackwalk_context{};
  auto *table = static_cast<stackwalk_free_table *>(arena);
  memset(table, 0, sizeof *table);
  context->free_list = table;
  // Not page-aligned, so kept rather than unmapped.
  size_t used = (sizeof *table + 7) / 8 * 8;
  stackwalk_free(context, static_cast<char *>(arena) + used, arena_size - used, nullptr, nullptr);
}

volatile size_t text_bytes;

void touch(const char *text) {
  if (text) text_bytes = text_bytes + strlen(text);
}

void ignore_failure(void *data, const char *message, int errnum) { touch(message); }

int check_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  touch(file);
  touch(function);
  return 0;
}

void check_symbol(void *data, uint64_t pc, const char *name, uint64_t address, uint64_t size) {
  touch(name);
}

// Looks up pcs at the edges and middles of the first address ranges.
void look_up_everything(stackwalk_context *context) {
  for (auto *object = static_cast<dwarf_object *>(context->pc_lookup_data); object;
       object = object->next) {
    for (size_t i = 0; i < object->address_map_count && i < 16; i++) {
      const unit_address_range &range = object->address_map[i];
      for (uint64_t pc : {range.low, range.low + (range.high - range.low) / 2, range.high - 1})
        dwarf_lookup(context, pc, check_frame, ignore_failure, nullptr);
    }
  }
  for (auto *table = static_cast<elf_symbol_table *>(context->symbol_data); table;
       table = table->next)
    for (size_t i = 0; i < table->count && i < 16; i++)
      elf_lookup_symbol(context, table->symbols[i].address, check_symbol, ignore_failure,
                        nullptr);
}

void read_dwarf_sections(stackwalk_context *context, const uint8_t *data, size_t size) {
  dwarf_sections sections{};
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
    size_t length = 0;
    if (size >= 2) {
      length = data[0] | data[1] << 8;
      data += 2;
      size -= 2;
    }
    if (length > size) length = size;
    sections.data[i] = data;
    sections.size[i] = length;
    data += length;
    size -= length;
  }
  stackwalk_pc_lookup_function lookup = nullptr;
  dwarf_add_units(context, 0x400000, &sections, 0, nullptr, ignore_failure, nullptr, &lookup,
                  nullptr);
}

void read_elf_image(stackwalk_context *context, const uint8_t *data, size_t size) {
  int found_symbols = 0, found_dwarf = 0;
  stackwalk_pc_lookup_function lookup = nullptr;
  elf_read_request request{};
  request.context = context;
  request.file_name = "";
  request.descriptor = -1;
  request.image = data;
  request.image_size = size;
  request.base_address = 0x10000;
  request.error_callback = ignore_failure;
  request.lookup = &lookup;
  request.found_symbols = &found_symbols;
  request.found_dwarf = &found_dwarf;
  elf_read_object(&request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  stackwalk_context context;
  reset_context(&context);
  if (data[0] == 'D')
    read_dwarf_sections(&context, data + 1, size - 1);
  else
    read_elf_image(&context, data + 1, size - 1);
  look_up_everything(&context);
  return 0;
}
