// Builds small 64-bit ELF images in memory for the ELF reader's tests.
#ifndef VORN_TESTS_STACKWALK_ELF_BUILDER_H
#define VORN_TESTS_STACKWALK_ELF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "stackwalk/elf.h"

// Lays out a 64-bit ELF image in a string: a 64-byte file header, the data of each section padded
// to 8 bytes, then the section header table. The multi-byte fields go through put_number, so one
// flag picks the byte order of the whole image. A test can patch the returned image through set,
// then hand its bytes to object_read, which fills a request and collects what the reader reports.
struct elf_section_def {
  std::string name;
  uint32_t type = 0;
  std::string data;
  uint32_t link = 0;
  uint64_t flags = 0;
};

// Overwrites bytes in place and never grows the string, so offset + size must already lie inside
// it. Bits of the value above size bytes are dropped.
inline void put_number(std::string &image, size_t offset, uint64_t value, int size, bool big) {
  for (int i = 0; i < size; i++) {
    // For 0x0102 in two bytes, big order shifts by 8 and then 0, storing 01 02; little order
    // shifts by 0 and then 8, storing 02 01.
    int shift = big ? 8 * (size - 1 - i) : 8 * i;
    image[offset + i] = static_cast<char>((value >> shift) & 0xff);
  }
}

inline std::string number_bytes(uint64_t value, int size, bool big) {
  std::string bytes(size, '\0');
  put_number(bytes, 0, value, size, big);
  return bytes;
}

// One symbol table entry.
inline std::string elf_symbol(uint32_t name, uint8_t info, uint16_t section, uint64_t value,
                              uint64_t size, bool big) {
  // The pieces add up to the fixed 24 bytes of a 64-bit symbol (4 + 1 + 1 + 2 + 8 + 8), so entries
  // can simply be concatenated into a table.
  return number_bytes(name, 4, big) + std::string(1, static_cast<char>(info)) + std::string(1, '\0') +
         number_bytes(section, 2, big) + number_bytes(value, 8, big) + number_bytes(size, 8, big);
}

struct elf_image {
  std::string bytes;
  bool big;
  uint64_t section_headers;  // offset of section header 0
  size_t header_offset(size_t index) const { return section_headers + index * 64; }
  void set(size_t offset, uint64_t value, int size) { put_number(bytes, offset, value, size, big); }
};

// SECTIONS become sections 1..n; the one at NAMES_INDEX (1-based) gets the
// section-name table as its data.
inline elf_image build_elf(std::vector<elf_section_def> sections, size_t names_index,
                           bool big = false, uint16_t type = 3) {
  // The leading NUL makes offset 0 the empty name. With ".text" first and ".data" second, the
  // offsets are 1 and 7.
  std::string names(1, '\0');
  std::vector<uint32_t> name_offsets;
  for (auto &s : sections) {
    if (s.name.empty()) {
      name_offsets.push_back(0);
      continue;
    }
    name_offsets.push_back(static_cast<uint32_t>(names.size()));
    names += s.name;
    names += '\0';
  }
  // Must come before the layout loop, which takes offsets from the data sizes. Whatever data and
  // type the caller gave this section are replaced, and names_index must be between 1 and the
  // number of sections.
  sections[names_index - 1].data = names;
  sections[names_index - 1].type = 3;
  elf_image image{std::string(64, '\0'), big, 0};
  std::vector<uint64_t> offsets;
  for (auto &s : sections) {
    while (image.bytes.size() % 8) image.bytes += '\0';
    offsets.push_back(image.bytes.size());
    image.bytes += s.data;
  }
  while (image.bytes.size() % 8) image.bytes += '\0';
  image.section_headers = image.bytes.size();
  image.bytes += std::string(64 * (sections.size() + 1), '\0');
  std::string &b = image.bytes;
  b[0] = 0x7f;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  b[4] = 2;
  b[5] = big ? 2 : 1;
  b[6] = 1;
  image.set(16, type, 2);
  image.set(18, 62, 2);
  image.set(20, 1, 4);
  image.set(40, image.section_headers, 8);
  image.set(52, 64, 2);
  image.set(58, 64, 2);
  size_t count = sections.size() + 1;
  // ELF reserves section numbers from 0xff00 up, so larger values are replaced by the markers 0
  // and 0xffff here and the real ones belong in section header 0. That header stays all zero, so a
  // test that needs them there writes them with set.
  image.set(60, count < 0xff00 ? count : 0, 2);
  image.set(62, names_index < 0xff00 ? names_index : 0xffff, 2);
  for (size_t i = 0; i < sections.size(); i++) {
    // Section i of the vector has header i + 1, because header 0 is the reserved null entry.
    // Fields not set below, such as the address at 16, keep the zero fill.
    size_t h = image.header_offset(i + 1);
    image.set(h, name_offsets[i], 4);
    image.set(h + 4, sections[i].type, 4);
    image.set(h + 8, sections[i].flags, 8);
    image.set(h + 24, offsets[i], 8);
    image.set(h + 32, sections[i].data.size(), 8);
    image.set(h + 40, sections[i].link, 4);
  }
  return image;
}

// One object read with its own context and outputs.
struct object_read {
  stackwalk_context context{};
  int found_symbols = 0;
  int found_dwarf = 0;
  stackwalk_pc_lookup_function lookup = nullptr;

  // Reads a file through DESCRIPTOR, or IMAGE when the descriptor is -1.
  int read(const char *file_name, int descriptor, const std::string *image, uint64_t base,
           stackwalk_failure_callback error_callback, void *data) {
    elf_read_request request{};
    request.context = &context;
    request.file_name = file_name;
    request.descriptor = descriptor;
    if (image) {
      // The request borrows the string's bytes, so the string must stay alive and unchanged at
      // least during the call.
      request.image = reinterpret_cast<const unsigned char *>(image->data());
      request.image_size = image->size();
    }
    request.base_address = base;
    request.error_callback = error_callback;
    request.data = data;
    request.lookup = &lookup;
    request.found_symbols = &found_symbols;
    request.found_dwarf = &found_dwarf;
    return elf_read_object(&request);
  }
};

#endif
