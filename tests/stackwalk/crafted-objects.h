// Crafted executables whose debugging information is small on disk but
// asks a careless reader for memory out of proportion to it: long include
// directories named by many files, many files defined in the line program,
// many units naming one line program, units naming tables that start inside
// one abbreviation table, and units naming one long range list.  Each
// object comes with the lookups that check it: a pc and the frame expected
// there.  The sizes are parameters, so that the same layouts serve small
// and large.
#ifndef VORN_TESTS_STACKWALK_CRAFTED_OBJECTS_H
#define VORN_TESTS_STACKWALK_CRAFTED_OBJECTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "stackwalk/dwarf-builder.h"
#include "stackwalk/elf-builder.h"

struct crafted_lookup {
  uint64_t pc;
  std::string function;  // empty: none
  std::string file;
  int line;
};

struct crafted_object {
  std::string image;  // an ELF executable
  std::vector<crafted_lookup> lookups;
};

namespace crafted {

// Where the described code lies.
const uint64_t code_start = 0x400000;
const char comp_dir[] = "/src";
const char unit_name[] = "crafted.c";

const abbrev_def unit_with_pcs{
    1, DW_TAG_compile_unit, true,
    {{DW_AT_name, DW_FORM_string}, {DW_AT_comp_dir, DW_FORM_string},
     {DW_AT_stmt_list, DW_FORM_sec_offset}, {DW_AT_low_pc, DW_FORM_addr},
     {DW_AT_high_pc, DW_FORM_data8}}};
const abbrev_def function{
    2, DW_TAG_subprogram, false,
    {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}}};
const abbrev_def unit_with_ranges{
    3, DW_TAG_compile_unit, false,
    {{DW_AT_name, DW_FORM_string}, {DW_AT_comp_dir, DW_FORM_string},
     {DW_AT_stmt_list, DW_FORM_sec_offset}, {DW_AT_ranges, DW_FORM_sec_offset}}};

// A compile unit DIE of abbreviation CODE (laid out as unit_with_pcs) over
// [LOW, LOW + SIZE) whose line program is at offset 0.
inline byte_writer &unit_die(byte_writer &dies, uint64_t code, uint64_t low, uint64_t size) {
  return dies.uleb(code).str(unit_name).str(comp_dir).u32(0).u64(low).u64(size);
}

// An executable holding the given DWARF sections and nothing else.
inline std::string executable(const std::string &info, const std::string &abbrev,
                              const std::string &line, const std::string &ranges = "") {
  const uint32_t progbits = 1;
  std::vector<elf_section_def> sections{{".debug_info", progbits, info},
                                        {".debug_abbrev", progbits, abbrev},
                                        {".debug_line", progbits, line}};
  if (!ranges.empty()) sections.push_back({".debug_ranges", progbits, ranges});
  sections.push_back({".shstrtab"});
  const uint16_t type_executable = 2;
  return build_elf(sections, sections.size(), false, type_executable).bytes;
}

// Special opcode of the builder's line programs (opcode base 13, line base
// -5, line range 14) that advances the line by one and the address by
// ADDRESS_STEP (at most 17).
inline uint8_t next_line_opcode(unsigned address_step) { return 13 + address_step * 14 + 6; }

// A line program of ROWS rows, row r at code_start + r * STEP on line r + 1,
// all in FILE of directory 0 (the unit's compilation directory).
inline std::string counting_lines(size_t rows, unsigned step) {
  line_ops ops;
  ops.set_address(code_start).copy();
  for (size_t r = 1; r < rows; r++) ops.u8(next_line_opcode(step));
  ops.advance_pc(step).end_sequence();
  return line_program({}, {{unit_name, 0}}, ops.bytes);
}

inline std::string in_comp_dir(const std::string &name) {
  return std::string(comp_dir) + "/" + name;
}

// One unit whose line header lists DIRECTORY_LENGTH bytes of include
// directory and FILE_COUNT files in it; the program has one row in each of
// the first, a middle and the last file (16 bytes of code each).  With
// DEFINED set, the header lists no file and the program defines each file
// with DW_LNE_define_file instead, with one row in each.
inline crafted_object long_directory(size_t directory_length, size_t file_count, bool defined) {
  std::string directory = "/" + std::string(directory_length - 1, 'd');
  auto file_name = [](size_t number) { return "f" + std::to_string(number) + ".c"; };
  std::vector<size_t> reported;
  line_ops ops;
  ops.set_address(code_start);
  std::vector<std::pair<std::string, int>> files;
  if (defined) {
    for (size_t number = 1; number <= file_count; number++) {
      ops.define_file(file_name(number), 1).advance_line(1).copy().advance_pc(16);
      reported.push_back(number);
    }
  } else {
    for (size_t number = 1; number <= file_count; number++) files.push_back({file_name(number), 1});
    reported = {1, file_count / 2 + 1, file_count};
    for (size_t number : reported) ops.set_file(number).advance_line(1).copy().advance_pc(16);
  }
  ops.end_sequence();
  crafted_object object;
  for (size_t i : {size_t(0), reported.size() / 2, reported.size() - 1})
    object.lookups.push_back(
        {code_start + 16 * i + 5, "", directory + "/" + file_name(reported[i]), int(i) + 2});
  byte_writer dies;
  unit_die(dies, 1, code_start, 16 * reported.size()).u8(0);
  object.image = executable(unit_v4(dies.bytes), abbrev_table({unit_with_pcs}),
                            line_program({directory}, files, ops.bytes));
  return object;
}

// UNIT_COUNT units over consecutive parts of one line program of ROW_COUNT
// rows, one byte of code each; each unit has one function over its part.
inline crafted_object shared_line_program(size_t unit_count, size_t row_count) {
  size_t part = row_count / unit_count;
  byte_writer info;
  crafted_object object;
  for (size_t k = 0; k < unit_count; k++) {
    std::string name = "unit" + std::to_string(k) + "_function";
    uint64_t low = code_start + k * part;
    byte_writer dies;
    unit_die(dies, 1, low, part).uleb(2).str(name).u64(low).u64(part).u8(0);
    info.raw(unit_v4(dies.bytes));
    size_t row = k * part + part / 2;
    object.lookups.push_back({code_start + row, name, in_comp_dir(unit_name), int(row) + 1});
  }
  object.image = executable(info.bytes, abbrev_table({unit_with_pcs, function}),
                            counting_lines(row_count, 1));
  return object;
}

// One abbreviation table of ENTRY_COUNT compile-unit entries with codes
// 128 and up, 16 bytes each; unit k names the table that starts at entry k
// (offset 16k) and uses its first code.  The units share a line program
// with one row per unit.
inline crafted_object abbreviation_offsets(size_t entry_count) {
  std::vector<abbrev_def> entries;
  for (size_t k = 0; k < entry_count; k++) {
    abbrev_def entry = unit_with_pcs;
    entry.code = 128 + k;
    entry.children = false;
    entries.push_back(entry);
  }
  const uint32_t entry_size = 16;
  byte_writer info;
  crafted_object object;
  for (size_t k = 0; k < entry_count; k++) {
    byte_writer dies;
    unit_die(dies, 128 + k, code_start + 16 * k, 16);
    info.raw(unit_v4(dies.bytes, 4, static_cast<uint32_t>(entry_size * k)));
  }
  for (size_t k : {size_t(0), entry_count / 2, entry_count - 1})
    object.lookups.push_back({code_start + 16 * k + 3, "", in_comp_dir(unit_name), int(k) + 1});
  object.image = executable(info.bytes, abbrev_table(entries), counting_lines(entry_count, 16));
  return object;
}

// UNIT_COUNT units that all name one .debug_ranges list of RANGE_COUNT
// ranges of 16 bytes, 32 bytes apart; the units share a line program with
// one row per range.
inline crafted_object shared_range_list(size_t unit_count, size_t range_count) {
  byte_writer ranges;
  for (size_t i = 0; i < range_count; i++)
    ranges.u64(code_start + 32 * i).u64(code_start + 32 * i + 16);
  ranges.u64(0).u64(0);
  byte_writer dies;
  dies.uleb(3).str(unit_name).str(comp_dir).u32(0).u32(0);
  byte_writer info;
  for (size_t k = 0; k < unit_count; k++) info.raw(unit_v4(dies.bytes));
  line_ops ops;
  ops.set_address(code_start).copy();
  for (size_t i = 1; i < range_count; i++) ops.advance_pc(32).u8(next_line_opcode(0));
  ops.advance_pc(32).end_sequence();
  crafted_object object;
  for (size_t i : {size_t(0), range_count / 2, range_count - 1})
    object.lookups.push_back({code_start + 32 * i + 7, "", in_comp_dir(unit_name), int(i) + 1});
  object.image = executable(info.bytes, abbrev_table({unit_with_ranges}),
                            line_program({}, {{unit_name, 0}}, ops.bytes), ranges.bytes);
  return object;
}

}  // namespace crafted

#endif
