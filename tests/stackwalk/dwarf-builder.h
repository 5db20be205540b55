// Small writers of DWARF sections for the reader's tests: byte strings with
// little-endian numbers and LEB128, abbreviation tables, unit headers and
// line programs.
#ifndef VORN_TESTS_STACKWALK_DWARF_BUILDER_H
#define VORN_TESTS_STACKWALK_DWARF_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stackwalk/dwarf.h"

struct byte_writer {
  std::string bytes;
  byte_writer &u8(uint64_t v) {
    bytes += static_cast<char>(v & 0xff);
    return *this;
  }
  byte_writer &number(uint64_t v, int size) {
    for (int i = 0; i < size; i++) u8(v >> (8 * i));
    return *this;
  }
  byte_writer &u16(uint64_t v) { return number(v, 2); }
  byte_writer &u32(uint64_t v) { return number(v, 4); }
  byte_writer &u64(uint64_t v) { return number(v, 8); }
  byte_writer &uleb(uint64_t v) {
    do {
      uint8_t byte = v & 0x7f;
      v >>= 7;
      u8(v ? byte | 0x80 : byte);
    } while (v);
    return *this;
  }
  byte_writer &sleb(int64_t v) {
    for (;;) {
      uint8_t byte = v & 0x7f;
      v >>= 7;
      bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
      u8(done ? byte : byte | 0x80);
      if (done) return *this;
    }
  }
  byte_writer &str(const std::string &s) {
    bytes += s;
    bytes += '\0';
    return *this;
  }
  byte_writer &raw(const std::string &s) {
    bytes += s;
    return *this;
  }
  size_t size() const { return bytes.size(); }
};

struct abbrev_def {
  uint64_t code;
  uint64_t tag;
  bool children;
  std::vector<std::pair<uint64_t, uint64_t>> attributes;  // (name, form)
};

inline std::string abbrev_table(const std::vector<abbrev_def> &defs) {
  byte_writer w;
  for (const abbrev_def &d : defs) {
    w.uleb(d.code).uleb(d.tag).u8(d.children ? 1 : 0);
    for (auto &a : d.attributes) w.uleb(a.first).uleb(a.second);
    w.uleb(0).uleb(0);
  }
  w.uleb(0);
  return w.bytes;
}

// A 32-bit DWARF 2-4 unit: its DIEs start 11 bytes into the unit.
inline std::string unit_v4(const std::string &dies, int version = 4, uint32_t abbrev_offset = 0) {
  byte_writer w;
  w.u32(2 + 4 + 1 + dies.size()).u16(version).u32(abbrev_offset).u8(8).raw(dies);
  return w.bytes;
}

// A 32-bit DWARF 5 unit of TYPE: DIEs start 12 bytes in (20 for a type unit).
inline std::string unit_v5(const std::string &dies, uint8_t type = DW_UT_compile) {
  byte_writer header;
  header.u16(5).u8(type).u8(8).u32(0);
  if (type == DW_UT_type) header.u64(0x1234).u32(0);
  byte_writer w;
  w.u32(header.size() + dies.size()).raw(header.bytes).raw(dies);
  return w.bytes;
}

// A 32-bit line program of VERSION 2 to 4 with opcode base 13, line base
// -5 and line range 14.
inline std::string line_program(const std::vector<std::string> &directories,
                                const std::vector<std::pair<std::string, int>> &files,
                                const std::string &program, int version = 4) {
  byte_writer header;
  header.u8(1);  // minimum instruction length
  if (version >= 4) header.u8(1);
  header.u8(1).u8(static_cast<uint8_t>(-5)).u8(14).u8(13);
  for (int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) header.u8(n);
  for (auto &d : directories) header.str(d);
  header.u8(0);
  for (auto &f : files) header.str(f.first).uleb(f.second).uleb(0).uleb(0);
  header.u8(0);
  byte_writer w;
  w.u16(version).u32(header.size()).raw(header.bytes).raw(program);
  byte_writer unit;
  unit.u32(w.size()).raw(w.bytes);
  return unit.bytes;
}

// A 32-bit version-5 line program with the same parameters: directory and
// file tables with inline-string paths and ULEB128 directory indices.
inline std::string line_program_v5(const std::vector<std::string> &directories,
                                   const std::vector<std::pair<std::string, int>> &files,
                                   const std::string &program) {
  byte_writer header;
  header.u8(1).u8(1).u8(1).u8(static_cast<uint8_t>(-5)).u8(14).u8(13);
  for (int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) header.u8(n);
  header.u8(1).uleb(DW_LNCT_path).uleb(DW_FORM_string).uleb(directories.size());
  for (auto &d : directories) header.str(d);
  header.u8(2).uleb(DW_LNCT_path).uleb(DW_FORM_string);
  header.uleb(DW_LNCT_directory_index).uleb(DW_FORM_udata);
  header.uleb(files.size());
  for (auto &f : files) header.str(f.first).uleb(f.second);
  byte_writer w;
  w.u16(5).u8(8).u8(0).u32(header.size()).raw(header.bytes).raw(program);
  byte_writer unit;
  unit.u32(w.size()).raw(w.bytes);
  return unit.bytes;
}

// Line-program opcodes.
struct line_ops : byte_writer {
  line_ops &set_address(uint64_t a) {
    u8(DW_LNS_extended_op).uleb(9).u8(DW_LNE_set_address).u64(a);
    return *this;
  }
  line_ops &advance_pc(uint64_t n) {
    u8(DW_LNS_advance_pc).uleb(n);
    return *this;
  }
  line_ops &advance_line(int64_t n) {
    u8(DW_LNS_advance_line).sleb(n);
    return *this;
  }
  line_ops &set_file(uint64_t n) {
    u8(DW_LNS_set_file).uleb(n);
    return *this;
  }
  line_ops &copy() {
    u8(DW_LNS_copy);
    return *this;
  }
  line_ops &define_file(const std::string &name, uint64_t directory) {
    byte_writer operands;
    operands.u8(DW_LNE_define_file).str(name).uleb(directory).uleb(0).uleb(0);
    u8(DW_LNS_extended_op).uleb(operands.size()).raw(operands.bytes);
    return *this;
  }
  line_ops &end_sequence() {
    u8(DW_LNS_extended_op).uleb(1).u8(DW_LNE_end_sequence);
    return *this;
  }
};

// Owns the section texts and points a dwarf_sections at them.
struct section_set {
  std::string text[DEBUG_SECTION_COUNT];
  dwarf_sections view() const {
    dwarf_sections s{};
    for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
      s.data[i] = reinterpret_cast<const unsigned char *>(text[i].data());
      s.size[i] = text[i].size();
    }
    return s;
  }
};

#endif
