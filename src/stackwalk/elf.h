// The ELF reader of the stack-trace library: 64-bit ELF files of either
// byte order, their symbol tables, their DWARF sections and the separate
// debugging files they point to.
#ifndef VORN_STACKWALK_ELF_H
#define VORN_STACKWALK_ELF_H

#include <cstddef>
#include <cstdint>

#include "stackwalk/dwarf.h"
#include "stackwalk/internal.h"

// An unsigned number of SIZE bytes in the object's byte order.
inline uint64_t elf_get_number(const unsigned char *p, int size, int big_endian) {
  uint64_t value = 0;
  for (int i = 0; i < size; i++) {
    int shift = big_endian ? 8 * (size - 1 - i) : 8 * i;
    value |= static_cast<uint64_t>(p[i]) << shift;
  }
  return value;
}

struct symbol_entry {
  const char *name;
  uint64_t address;
  uint64_t size;
};

struct elf_symbol_table {
  elf_symbol_table *next;
  symbol_entry *symbols;  // sorted by address
  size_t count;
};

// The function-descriptor table of big-endian 64-bit PowerPC objects.
struct elf_opd_table {
  const unsigned char *data;
  uint64_t address;
  uint64_t size;
};

// The files read so far on behalf of one object: the object itself, then
// its separate debugging file, then a supplementary file.  A candidate file
// already among them is not opened again, so links that name the object
// itself, or two files that name each other, end at once.
struct elf_file_chain {
  const elf_file_chain *outer;
  uint64_t device;
  uint64_t inode;
};

// The arguments of one object read.
struct elf_read_request {
  stackwalk_context *context;
  const char *file_name;
  int descriptor;              // or -1 for an in-memory image
  const unsigned char *image;  // instead of a descriptor
  uint64_t image_size;
  uint64_t base_address;
  stackwalk_failure_callback error_callback;
  void *data;
  stackwalk_pc_lookup_function *lookup;
  int *found_symbols;
  int *found_dwarf;
  dwarf_object **dwarf_out;  // where a supplementary file's DWARF goes
  int is_executable;
  int is_debug_file;
  // A supplementary file holds DWARF for another object and leads nowhere
  // further: its own links and embedded data are not followed.
  int is_supplementary;
  const unsigned char *expected_build_id;
  size_t expected_build_id_size;
  // The files already read for the object this read serves (null at first).
  const elf_file_chain *chain;
};

int elf_read_executable(stackwalk_context *context, const char *file_name, int descriptor,
                        stackwalk_failure_callback error_callback, void *data,
                        stackwalk_pc_lookup_function *lookup);
// The loaded-object walk's visitor; always 0, so every object is visited.
struct dl_phdr_info;
int elf_phdr_visit(dl_phdr_info *info, size_t size, void *walk_data);
// 1 read, 0 failed (reported), -1 a position-independent executable left
// for the loaded-object walk (its descriptor stays open).
int elf_read_object(const elf_read_request *request);

// A view of OFFSET..OFFSET+SIZE of a file or of an in-memory image.  For a
// file, IMAGE_SIZE is the file's size, so that no view reaches past its end.
int elf_get_view(stackwalk_context *context, int descriptor, const unsigned char *image,
                 uint64_t image_size, uint64_t offset, uint64_t size,
                 stackwalk_failure_callback error_callback, void *data, file_view *view);

// The path a debugging file was opened by, from the page allocator: SIZE
// bytes that its holder gives back.
struct elf_opened_path {
  char *path;
  size_t size;
};

// Both open only regular files that are not in CHAIN (which may be null),
// without blocking; anything else is passed over like a missing file.
// When OPENED is given, a file opened leaves its path there.
int elf_open_by_build_id(stackwalk_context *context, const unsigned char *build_id,
                         size_t length, const elf_file_chain *chain,
                         stackwalk_failure_callback error_callback, void *data,
                         elf_opened_path *opened);
int elf_open_debuglink(stackwalk_context *context, const char *file_name, const char *link_name,
                       uint32_t crc, const elf_file_chain *chain,
                       stackwalk_failure_callback error_callback, void *data,
                       elf_opened_path *opened);

int elf_read_symbol_table(stackwalk_context *context, uint64_t base_address,
                          const unsigned char *symbols, uint64_t symbols_size,
                          const unsigned char *strings, uint64_t strings_size, int big_endian,
                          stackwalk_failure_callback error_callback, void *data,
                          elf_symbol_table *table, const elf_opd_table *opd);
void elf_add_symbol_table(stackwalk_context *context, elf_symbol_table *table);
void elf_lookup_symbol(stackwalk_context *context, uint64_t pc,
                       stackwalk_symbol_callback symbol_callback,
                       stackwalk_failure_callback error_callback, void *data);
void elf_no_symbols(stackwalk_context *context, uint64_t pc,
                    stackwalk_symbol_callback symbol_callback,
                    stackwalk_failure_callback error_callback, void *data);
int elf_nodebug_lookup(stackwalk_context *context, uint64_t pc,
                       stackwalk_frame_callback frame_callback,
                       stackwalk_failure_callback error_callback, void *data);

// The adapters by which a symbol lookup answers a pc lookup.
struct stackwalk_symbol_adapter {
  stackwalk_frame_callback frame_callback;
  stackwalk_failure_callback error_callback;
  void *data;
  int result;
};
void stackwalk_symbol_as_frame(void *adapter, uint64_t pc, const char *symbol_name,
                               uint64_t address, uint64_t size);
void stackwalk_forward_error(void *adapter, const char *message, int errnum);

#endif
