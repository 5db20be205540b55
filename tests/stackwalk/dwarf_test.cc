#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stackwalk/dwarf-builder.h"
#include "stackwalk/dwarf.h"
#include "stackwalk/test-callbacks.h"

namespace {

struct frame {
  uint64_t pc;
  std::string file;
  int line;
  std::string function;
  bool operator==(const frame &o) const {
    return pc == o.pc && file == o.file && line == o.line && function == o.function;
  }
};

std::ostream &operator<<(std::ostream &out, const frame &f) {
  return out << "{" << std::hex << f.pc << std::dec << " " << f.file << ":" << f.line << " "
             << f.function << "}";
}

struct frame_log {
  std::vector<frame> frames;
  int stop_after = 0;
};

int record_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  auto *log = static_cast<frame_log *>(data);
  log->frames.push_back({pc, file ? file : "<none>", line, function ? function : "<none>"});
  return log->stop_after && static_cast<int>(log->frames.size()) == log->stop_after ? 7 : 0;
}

// The lookup and the failure callbacks share one user-data pointer.
struct walk_log : frame_log, failure_log {};

int record_walk_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  return record_frame(static_cast<frame_log *>(static_cast<walk_log *>(data)), pc, file, line,
                      function);
}

void record_walk_failure(void *data, const char *message, int errnum) {
  record_failure(static_cast<failure_log *>(static_cast<walk_log *>(data)), message, errnum);
}

class DwarfTest : public ::testing::Test {
 protected:
  stackwalk_context context{};
  section_set sections;
  walk_log log;
  dwarf_object *object = nullptr;

  int add(uint64_t base = 0) {
    dwarf_sections view = sections.view();
    stackwalk_pc_lookup_function lookup = nullptr;
    int ok = dwarf_add_units(&context, base, &view, 0, nullptr, record_walk_failure, &log,
                             &lookup, &object);
    if (ok) EXPECT_EQ(lookup, dwarf_lookup);
    return ok;
  }
  std::vector<frame> lookup(uint64_t pc) {
    log.frames.clear();
    dwarf_lookup(&context, pc, record_walk_frame, record_walk_failure, &log);
    return log.frames;
  }
  std::vector<std::pair<uint64_t, uint64_t>> map() const {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (size_t i = 0; i < object->address_map_count; i++)
      ranges.push_back({object->address_map[i].low, object->address_map[i].high});
    return ranges;
  }
};

const abbrev_def cu_with_pcs{1, DW_TAG_compile_unit, true,
                             {{DW_AT_name, DW_FORM_string},
                              {DW_AT_comp_dir, DW_FORM_string},
                              {DW_AT_stmt_list, DW_FORM_sec_offset},
                              {DW_AT_low_pc, DW_FORM_addr},
                              {DW_AT_high_pc, DW_FORM_data8}}};
const abbrev_def cu_plain{2, DW_TAG_compile_unit, true,
                          {{DW_AT_name, DW_FORM_string},
                           {DW_AT_comp_dir, DW_FORM_string},
                           {DW_AT_stmt_list, DW_FORM_sec_offset}}};
const abbrev_def subprogram{
    3, DW_TAG_subprogram, true,
    {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}}};
const abbrev_def declaration{4, DW_TAG_subprogram, false, {{DW_AT_name, DW_FORM_string}}};
const abbrev_def inlined{5, DW_TAG_inlined_subroutine, true,
                         {{DW_AT_abstract_origin, DW_FORM_ref4},
                          {DW_AT_low_pc, DW_FORM_addr},
                          {DW_AT_high_pc, DW_FORM_data8},
                          {DW_AT_call_file, DW_FORM_data1},
                          {DW_AT_call_line, DW_FORM_data1}}};
const abbrev_def linkage_declaration{
    6, DW_TAG_subprogram, false,
    {{DW_AT_name, DW_FORM_string}, {DW_AT_linkage_name, DW_FORM_string}}};
const abbrev_def specified{7, DW_TAG_subprogram, false,
                           {{DW_AT_specification, DW_FORM_ref4},
                            {DW_AT_low_pc, DW_FORM_addr},
                            {DW_AT_high_pc, DW_FORM_data8}}};
const abbrev_def cu_ranges{8, DW_TAG_compile_unit, false, {{DW_AT_ranges, DW_FORM_sec_offset}}};

const std::vector<abbrev_def> all_abbrevs{cu_with_pcs, cu_plain,           subprogram, declaration,
                                          inlined,     linkage_declaration, specified, cu_ranges};

TEST_F(DwarfTest, UnitPcsWithDataHighPc) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  byte_writer dies;
  dies.uleb(1).str("a.c").str("/src").u32(0).u64(0x1000).u64(0x20).u8(0);
  sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
  ASSERT_EQ(add(0x50000), 1);
  EXPECT_EQ(map(), (std::vector<std::pair<uint64_t, uint64_t>>{{0x51000, 0x51020}}));
  EXPECT_EQ(object->address_map[1].low, UINT64_MAX);
  EXPECT_EQ(context.pc_lookup_data, object);
}

TEST_F(DwarfTest, AdjacentSubprogramRangesMerge) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  byte_writer dies;
  dies.uleb(2).str("b.c").str("/src").u32(0);
  dies.uleb(3).str("f").u64(0x10).u64(0x10).u8(0);
  dies.uleb(3).str("g").u64(0x20).u64(0x10).u8(0);
  dies.u8(0);
  sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(map(), (std::vector<std::pair<uint64_t, uint64_t>>{{0x10, 0x30}}));
}

TEST_F(DwarfTest, RangesWithBaseSelection) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  byte_writer ranges;
  ranges.u64(0).u64(0);  // another list before ours
  ranges.u64(UINT64_MAX).u64(0x4000).u64(0x10).u64(0x20).u64(0).u64(0);
  sections.text[DEBUG_RANGES] = ranges.bytes;
  byte_writer dies;
  dies.uleb(8).u32(16);
  sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
  ASSERT_EQ(add(0x100000), 1);
  EXPECT_EQ(map(), (std::vector<std::pair<uint64_t, uint64_t>>{{0x104010, 0x104020}}));
}

// A version-5 range list with an entry of every kind, its indices into
// .debug_addr past that section's 8-byte header; an unknown kind rejects
// the object.
TEST_F(DwarfTest, RangeListEntriesOfEveryKind) {
  const abbrev_def unit_with_range_list{
      1, DW_TAG_compile_unit, false,
      {{DW_AT_addr_base, DW_FORM_sec_offset}, {DW_AT_ranges, DW_FORM_sec_offset}}};
  sections.text[DEBUG_ABBREV] = abbrev_table({unit_with_range_list});
  byte_writer addresses;
  addresses.u64(0).u64(0x2000).u64(0x2100).u64(0x2200).u64(0x3040);
  sections.text[DEBUG_ADDR] = addresses.bytes;
  byte_writer list;
  list.u8(DW_RLE_end_of_list);  // another list before ours
  list.u8(DW_RLE_offset_pair).uleb(0x10).uleb(0x20);  // from the unit's base pc, 0
  list.u8(DW_RLE_base_addressx).uleb(0);
  list.u8(DW_RLE_offset_pair).uleb(0x0).uleb(0x8);
  list.u8(DW_RLE_startx_endx).uleb(1).uleb(2);
  list.u8(DW_RLE_startx_length).uleb(3).uleb(0x10);
  list.u8(DW_RLE_base_address).u64(0x5000);
  list.u8(DW_RLE_offset_pair).uleb(0x4).uleb(0x8);
  list.u8(DW_RLE_start_end).u64(0x6000).u64(0x6010);
  list.u8(DW_RLE_start_length).u64(0x7000).uleb(0x20);
  list.u8(DW_RLE_end_of_list);
  sections.text[DEBUG_RNGLISTS] = list.bytes;
  byte_writer dies;
  dies.uleb(1).u32(8).u32(1);
  sections.text[DEBUG_INFO] = unit_v5(dies.bytes);
  ASSERT_EQ(add(0x100000), 1) << (log.messages.empty() ? "" : log.messages[0]);
  EXPECT_EQ(map(), (std::vector<std::pair<uint64_t, uint64_t>>{{0x100010, 0x100020},
                                                                {0x102000, 0x102008},
                                                                {0x102100, 0x102200},
                                                                {0x103040, 0x103050},
                                                                {0x105004, 0x105008},
                                                                {0x106000, 0x106010},
                                                                {0x107000, 0x107020}}));
  EXPECT_TRUE(log.messages.empty());

  stackwalk_context fresh{};
  sections.text[DEBUG_RNGLISTS] = list.bytes.substr(0, list.size() - 1) + "\x08";
  dwarf_sections view = sections.view();
  failure_log failures;
  stackwalk_pc_lookup_function lookup = nullptr;
  EXPECT_EQ(dwarf_add_units(&fresh, 0, &view, 0, nullptr, record_failure, &failures, &lookup,
                            nullptr),
            0);
  ASSERT_EQ(failures.messages.size(), 1u);
  EXPECT_EQ(failures.messages[0],
            "unrecognized DW_RLE value in .debug_rnglists at " + std::to_string(list.size()));
  EXPECT_EQ(failures.errnums[0], -1);
}

TEST_F(DwarfTest, TypeUnitIsPassedOver) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  byte_writer type_dies;
  type_dies.uleb(4).str("t");
  byte_writer dies;
  dies.uleb(1).str("c.c").str("/src").u32(0).u64(0x1000).u64(0x20).u8(0);
  std::string type_unit = unit_v5(type_dies.bytes, DW_UT_type);
  sections.text[DEBUG_INFO] = type_unit + unit_v5(dies.bytes);
  ASSERT_EQ(add(), 1);
  ASSERT_EQ(object->unit_count, 1u);
  EXPECT_EQ(object->units[0]->offset, type_unit.size());
  EXPECT_EQ(object->units[0]->die_offset, 12u);
  EXPECT_STREQ(object->units[0]->file_name, "c.c");
  EXPECT_EQ(map(), (std::vector<std::pair<uint64_t, uint64_t>>{{0x1000, 0x1020}}));
}

// Units that name one abbreviation table share one copy of it, whatever
// the order in which they name it; a unit naming another table gets that,
// and a unit naming a later entry of a table whose codes ascend gets the
// tail of that table's copy.  A table whose codes do not ascend is sorted,
// so a unit naming one of its later entries reads its own.
TEST_F(DwarfTest, UnitsNamingOneTableShareIt) {
  std::string first = abbrev_table(all_abbrevs);
  // Code 1 here has other attributes than in the first table.
  const std::vector<std::pair<uint64_t, uint64_t>> name_and_pcs{
      {DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}};
  const abbrev_def short_unit{1, DW_TAG_compile_unit, false, name_and_pcs};
  const abbrev_def short_function{2, DW_TAG_subprogram, false, name_and_pcs};
  std::string second_table = abbrev_table({short_unit});
  // Where entry K of a table made of DEFS begins: the bytes of the
  // entries before it, without the table's closing 0.
  auto entry_offset = [](std::vector<abbrev_def> defs, size_t k) {
    defs.resize(k);
    return static_cast<uint32_t>(abbrev_table(defs).size() - 1);
  };
  const uint32_t second = static_cast<uint32_t>(first.size());
  const uint32_t third = second + static_cast<uint32_t>(second_table.size());
  sections.text[DEBUG_ABBREV] = first + second_table + abbrev_table({short_function, short_unit});
  // Each unit's first DIE has the layout of its abbreviation.
  enum layout { full_unit, short_one, function, ranges_unit };
  struct unit_case {
    const char *name;
    uint32_t table;
    uint64_t code;
    layout die;
    size_t owner;  // the unit whose copy this one uses
    size_t first_entry;
    size_t count;
  };
  const size_t all = all_abbrevs.size();
  const std::vector<unit_case> units{
      {"one.c", 0, 1, full_unit, 0, 0, all},
      {"two.c", second, 1, short_one, 1, 0, 1},
      {"three.c", 0, 1, full_unit, 0, 0, all},
      {"tail_function", entry_offset(all_abbrevs, 2), 3, function, 0, 2, all - 2},
      {"four.c", 0, 1, full_unit, 0, 0, all},
      {"five.c", second, 1, short_one, 1, 0, 1},
      {"last_entry", entry_offset(all_abbrevs, all - 1), 8, ranges_unit, 0, all - 1, 1},
      {"descending_function", third, 2, function, 7, 0, 2},
      {"descending_tail.c", third + entry_offset({short_function}, 1), 1, short_one, 8, 0, 1},
  };
  uint64_t low = 0x1000;
  for (const unit_case &u : units) {
    byte_writer dies;
    dies.uleb(u.code);
    if (u.die == full_unit) {
      dies.str(u.name).str("/src").u32(0).u64(low).u64(0x10).u8(0);
    } else if (u.die == ranges_unit) {
      dies.u32(0);
      sections.text[DEBUG_RANGES] = byte_writer().u64(low).u64(low + 0x10).u64(0).u64(0).bytes;
    } else {
      dies.str(u.name).u64(low).u64(0x10);
    }
    if (u.die == function && u.code == 3) dies.u8(0);  // the end of its children
    sections.text[DEBUG_INFO] += unit_v4(dies.bytes, 4, u.table);
    low += 0x100;
  }
  ASSERT_EQ(add(), 1) << (log.messages.empty() ? "" : log.messages[0]);
  ASSERT_EQ(object->unit_count, units.size());
  for (size_t i = 0; i < units.size(); i++) {
    const dwarf_unit *unit = object->units[i];
    SCOPED_TRACE(units[i].name);
    if (units[i].die == full_unit || units[i].die == short_one)
      EXPECT_STREQ(unit->file_name, units[i].name);
    EXPECT_EQ(unit->abbrevs, object->units[units[i].owner]->abbrevs + units[i].first_entry);
    EXPECT_EQ(unit->abbrev_count, units[i].count);
  }
  EXPECT_NE(object->units[0]->abbrevs, object->units[1]->abbrevs);
  // The tail of the descending table was read on its own.
  const dwarf_abbrev *descending = object->units[7]->abbrevs;
  const dwarf_abbrev *tail = object->units[8]->abbrevs;
  EXPECT_TRUE(tail < descending || tail >= descending + 2);
  EXPECT_EQ(object->units[8]->abbrevs[0].tag, DW_TAG_compile_unit);
  EXPECT_EQ(map().size(), units.size());
  EXPECT_TRUE(log.messages.empty());
}

// Damaged or unknown data: a formatted message, and the object gets nothing.
TEST_F(DwarfTest, RejectedUnits) {
  struct rejected {
    std::string abbrevs;
    std::string info;
    std::string message;
    int errnum;
  };
  byte_writer form2;
  form2.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(0x02).uleb(0).uleb(0).uleb(0);
  byte_writer die;
  die.uleb(1).u64(0);
  byte_writer unknown_code;
  unknown_code.uleb(9);
  byte_writer good_unit;
  good_unit.uleb(1).str("a.c").str("/src").u32(0).u64(0x1000).u64(0x20).u8(0);
  byte_writer short_unit;
  short_unit.u32(100).u16(4);
  byte_writer strp_abbrev;
  strp_abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0);
  strp_abbrev.uleb(DW_AT_name).uleb(DW_FORM_strp).uleb(0).uleb(0).uleb(0);
  byte_writer strp_die;
  strp_die.uleb(1).u32(0);
  byte_writer nested_abbrev;
  nested_abbrev.uleb(1).uleb(0x0b).u8(1).uleb(0).uleb(0).uleb(0);
  byte_writer nested;
  for (int i = 0; i < 600; i++) nested.uleb(1);
  std::vector<rejected> cases{
      // A text that does not end inside .debug_str (set below).
      {strp_abbrev.bytes, unit_v4(strp_die.bytes), "DW_FORM_strp out of range in .debug_info at 16",
       0},
      {nested_abbrev.bytes, unit_v4(nested.bytes),
       "DWARF DIE nesting too deep in .debug_info at 524", 0},
      {form2.bytes, unit_v4(die.bytes), "unrecognized DWARF form in .debug_info at 12", -1},
      {abbrev_table(all_abbrevs), unit_v4(die.bytes, 6), "unrecognized DWARF version in .debug_info at 6",
       -1},
      {abbrev_table(all_abbrevs), unit_v4(unknown_code.bytes), "invalid abbreviation code", 0},
      // A good unit and a bad one sharing a table: the table is given back once.
      {abbrev_table(all_abbrevs), unit_v4(good_unit.bytes) + unit_v4(unknown_code.bytes),
       "invalid abbreviation code", 0},
      {abbrev_table(all_abbrevs), unit_v4(die.bytes, 4, 5000), "abbrev offset out of range", 0},
      {abbrev_table(all_abbrevs), short_unit.bytes, "DWARF underflow in .debug_info at 4", 0},
  };
  for (const rejected &c : cases) {
    stackwalk_context fresh{};
    section_set set;
    set.text[DEBUG_ABBREV] = c.abbrevs;
    set.text[DEBUG_INFO] = c.info;
    set.text[DEBUG_STR] = "no end";
    dwarf_sections view = set.view();
    failure_log failures;
    stackwalk_pc_lookup_function lookup = nullptr;
    EXPECT_EQ(dwarf_add_units(&fresh, 0, &view, 0, nullptr, record_failure, &failures, &lookup,
                              nullptr),
              0)
        << c.message;
    ASSERT_EQ(failures.messages.size(), 1u) << c.message;
    EXPECT_EQ(failures.messages[0], c.message);
    EXPECT_EQ(failures.errnums[0], c.errnum);
    EXPECT_EQ(fresh.pc_lookup_data, nullptr);
    EXPECT_EQ(lookup, nullptr);
  }
}

TEST(DwarfBufferTest, OverlongLeb128IsReportedOnceAndSkipped) {
  byte_writer w;
  for (int i = 0; i < 10; i++) w.u8(0x81);
  w.u8(0x01).u8(0x2a);
  failure_log log;
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, "test", reinterpret_cast<const unsigned char *>(w.bytes.data()),
                    w.size(), 0, record_failure, &log);
  dwarf_read_uleb128(&buffer);
  EXPECT_EQ(dwarf_read_u8(&buffer), 0x2a);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("LEB128 overflows uint64_t in test at ", 0), 0u);
  EXPECT_EQ(log.errnums[0], 0);
  // Past the end: one underflow message however often it is read.
  EXPECT_EQ(dwarf_read_u32(&buffer), 0u);
  EXPECT_EQ(dwarf_read_u8(&buffer), 0u);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[1], "DWARF underflow in test at 12");
}

TEST(DwarfBufferTest, NumbersInBothByteOrders) {
  const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x7f, 0x40, 0x80, 0x7f};
  failure_log log;
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, "t", bytes, sizeof bytes, 1, record_failure, &log);
  EXPECT_EQ(dwarf_read_u24(&buffer), 0x123456u);
  EXPECT_EQ(dwarf_read_sleb128(&buffer), -1);
  EXPECT_EQ(dwarf_read_sleb128(&buffer), -64);
  EXPECT_EQ(dwarf_read_sleb128(&buffer), -128);
  dwarf_buffer_init(&buffer, "t", bytes, sizeof bytes, 0, record_failure, &log);
  EXPECT_EQ(dwarf_read_u16(&buffer), 0x3412u);
  EXPECT_EQ(dwarf_read_address(&buffer, 3), 0u);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "unrecognized address size in t at 2");
}

// A unit f() at [0x1000, 0x1100) into which g is inlined at [0x1010,
// 0x1030), into which h is inlined at [0x1018, 0x1020).
class InlineTest : public DwarfTest {
 protected:
  void build(const std::string &program, int line_version = 4, uint64_t unit_low = 0x1000) {
    sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
    byte_writer dies;
    dies.uleb(1).str("a.c").str("/src").u32(0).u64(unit_low).u64(0x1100 - unit_low);
    uint32_t g_offset = 11 + dies.size();
    dies.uleb(4).str("g");
    uint32_t h_offset = 11 + dies.size();
    dies.uleb(4).str("h");
    dies.uleb(3).str("f").u64(0x1000).u64(0x100);
    dies.uleb(5).u32(g_offset).u64(0x1010).u64(0x20).u8(1).u8(10);
    dies.uleb(5).u32(h_offset).u64(0x1018).u64(0x8).u8(2).u8(20);
    dies.u8(0).u8(0).u8(0).u8(0);
    sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
    sections.text[DEBUG_LINE] =
        line_program({"/src/inc"}, {{"a.c", 0}, {"b.h", 1}}, program, line_version);
  }
  static std::string standard_program() {
    line_ops ops;
    ops.set_address(0x1000).copy();                        // a.c:1
    ops.advance_pc(0x18).advance_line(29).set_file(2).copy();  // b.h:30 at 0x1018
    ops.advance_pc(0x28).advance_line(10).set_file(1).copy();  // a.c:40 at 0x1040
    ops.advance_pc(0xc0).end_sequence();
    return ops.bytes;
  }
};

TEST_F(InlineTest, InlinedFramesInnermostFirst) {
  build(standard_program());
  ASSERT_EQ(add(), 1) << (log.messages.empty() ? "" : log.messages[0]);
  std::vector<frame> expected{{0x101a, "/src/inc/b.h", 30, "h"},
                              {0x101a, "/src/inc/b.h", 20, "g"},
                              {0x101a, "/src/a.c", 10, "f"}};
  EXPECT_EQ(lookup(0x101a), expected);
  EXPECT_EQ(lookup(0x1045), (std::vector<frame>{{0x1045, "/src/a.c", 40, "f"}}));
  EXPECT_EQ(lookup(0x1012), (std::vector<frame>{{0x1012, "/src/a.c", 1, "g"},
                                                {0x1012, "/src/a.c", 10, "f"}}));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(InlineTest, FrameCallbackResultStopsTheReport) {
  build(standard_program());
  ASSERT_EQ(add(), 1);
  log.stop_after = 2;
  EXPECT_EQ(dwarf_lookup(&context, 0x101a, record_walk_frame, record_walk_failure, &log), 7);
  EXPECT_EQ(log.frames.size(), 2u);
}

// A frame callback that looks up another pc of the same context before it
// reads its own file name again: the name must still be its own.
struct nested_lookup {
  stackwalk_context *context;
  uint64_t inner_pc;
  walk_log inner;
  std::vector<frame> outer;
};

int record_around_nested_lookup(void *data, uint64_t pc, const char *file, int line,
                                const char *function) {
  auto *nested = static_cast<nested_lookup *>(data);
  std::string before = file ? file : "<none>";
  nested->inner.frames.clear();
  dwarf_lookup(nested->context, nested->inner_pc, record_walk_frame, record_walk_failure,
               &nested->inner);
  std::string after = file ? file : "<none>";
  EXPECT_EQ(after, before) << "the name changed during the nested lookup";
  nested->outer.push_back({pc, after, line, function ? function : "<none>"});
  return 0;
}

TEST_F(InlineTest, FileNamesLastUntilTheirCallbackReturns) {
  build(standard_program());
  ASSERT_EQ(add(), 1);
  // Names of one length, then longer ones, then shorter ones again.
  EXPECT_EQ(lookup(0x1045), (std::vector<frame>{{0x1045, "/src/a.c", 40, "f"}}));
  nested_lookup nested{&context, 0x1045, {}, {}};
  dwarf_lookup(&context, 0x101a, record_around_nested_lookup, record_walk_failure, &nested);
  EXPECT_EQ(nested.outer, (std::vector<frame>{{0x101a, "/src/inc/b.h", 30, "h"},
                                              {0x101a, "/src/inc/b.h", 20, "g"},
                                              {0x101a, "/src/a.c", 10, "f"}}));
  EXPECT_EQ(nested.inner.frames, (std::vector<frame>{{0x1045, "/src/a.c", 40, "f"}}));
  nested.inner_pc = 0x101a;
  nested.outer.clear();
  dwarf_lookup(&context, 0x1045, record_around_nested_lookup, record_walk_failure, &nested);
  EXPECT_EQ(nested.outer, (std::vector<frame>{{0x1045, "/src/a.c", 40, "f"}}));
  EXPECT_EQ(nested.inner.frames.size(), 3u);
  EXPECT_EQ(lookup(0x101a).front(), (frame{0x101a, "/src/inc/b.h", 30, "h"}));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(nested.inner.messages.empty());
}

TEST_F(InlineTest, PcOutsideEveryUnitHasNoFile) {
  build(standard_program());
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x2000), (std::vector<frame>{{0x2000, "<none>", 0, "<none>"}}));
}

TEST_F(InlineTest, PcBelowEveryRowGivesTheUnitFile) {
  build(standard_program(), 4, 0x800);
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x900), (std::vector<frame>{{0x900, "/src/a.c", 0, "<none>"}}));
}

TEST_F(InlineTest, UnsupportedLineVersionFailsTheUnitOnce) {
  build(standard_program(), 4);
  // Patch the version field of the line program to 6.
  sections.text[DEBUG_LINE][4] = 6;
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x101a), (std::vector<frame>{{0x101a, "<none>", 0, "<none>"}}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "unsupported line number version in .debug_line at 6");
  EXPECT_EQ(log.errnums[0], -1);
  EXPECT_EQ(lookup(0x1045), (std::vector<frame>{{0x1045, "<none>", 0, "<none>"}}));
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(InlineTest, EndSequenceAndRepeatedPcs) {
  line_ops ops;
  ops.set_address(0x1000).copy().advance_line(4).copy();  // two rows at 0x1000
  ops.advance_pc(0x10).end_sequence();
  ops.set_address(0x1060).advance_line(49).copy().advance_pc(0x10).end_sequence();
  build(ops.bytes);
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x1000).back(), (frame{0x1000, "/src/a.c", 5, "f"}));
  EXPECT_EQ(lookup(0x1050).back(), (frame{0x1050, "/src/a.c", 5, "f"}));
  EXPECT_EQ(lookup(0x1060).back(), (frame{0x1060, "/src/a.c", 50, "f"}));
}

TEST_F(InlineTest, BadFileNumberFailsTheUnit) {
  line_ops ops;
  ops.set_address(0x1000).set_file(9).copy();
  build(ops.bytes);
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x1000), (std::vector<frame>{{0x1000, "<none>", 0, "<none>"}}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("invalid file number in line number program in .debug_line", 0),
            0u);
}

TEST_F(DwarfTest, SpecificationWithLinkageName) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  byte_writer dies;
  dies.uleb(2).str("s.cc").str("/src").u32(0);
  uint32_t declaration_offset = 11 + dies.size();
  dies.uleb(6).str("m").str("_ZN1S1mEv");
  dies.uleb(7).u32(declaration_offset).u64(0x3000).u64(0x40);
  dies.u8(0);
  sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
  line_ops ops;
  ops.set_address(0x3000).advance_line(6).copy().advance_pc(0x40).end_sequence();
  sections.text[DEBUG_LINE] = line_program({}, {{"s.cc", 0}}, ops.bytes);
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x3010), (std::vector<frame>{{0x3010, "/src/s.cc", 7, "_ZN1S1mEv"}}));
}

// Units that name one line program share its rows, yet each reports its
// files in its own compilation directory and file 0 under its own name; a
// unit whose DIEs are damaged fails alone, even when it read the program
// first; a unit that reads the program with another address size has rows
// of its own.
TEST_F(DwarfTest, UnitsNamingOneLineProgramShareItsRows) {
  line_ops ops;
  for (uint64_t start : {0x1000, 0x2000, 0x3000}) {
    ops.set_address(start).copy();                             // a.c:1
    ops.advance_pc(0x80).set_file(0).copy();                   // the unit's name, line 1
    ops.advance_pc(0x80).set_file(2).advance_line(9).copy();   // inc/b.h:10
    ops.advance_pc(0x100).end_sequence();
  }
  sections.text[DEBUG_LINE] = line_program({"inc"}, {{"a.c", 0}, {"b.h", 1}}, ops.bytes);
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  struct unit_case {
    const char *name;
    const char *comp_dir;
    uint64_t low;
    bool damaged;
  };
  const std::vector<unit_case> units{{"bad.c", "/bad", 0x3000, true},
                                     {"one.c", "/first", 0x1000, false},
                                     {"two.c", "/second", 0x2000, false}};
  for (const unit_case &u : units) {
    byte_writer dies;
    dies.uleb(1).str(u.name).str(u.comp_dir).u32(0).u64(u.low).u64(0x200);
    if (u.damaged) dies.uleb(99);
    else dies.uleb(3).str(std::string(u.name, 3)).u64(u.low).u64(0x200).u8(0).u8(0);
    sections.text[DEBUG_INFO] += unit_v4(dies.bytes);
  }
  // A unit with 4-byte addresses over the program's last sequence, which
  // it reads otherwise: the 8-byte operand of its set-address opcode is not
  // read whole.
  byte_writer narrow;
  narrow.uleb(2).str("narrow.c").str("/narrow").u32(0).u8(0);
  std::string narrow_unit = unit_v4(narrow.bytes);
  narrow_unit[10] = 4;
  sections.text[DEBUG_INFO] += narrow_unit;
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x3010), (std::vector<frame>{{0x3010, "<none>", 0, "<none>"}}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "invalid abbreviation code");
  const std::vector<frame> expected{
      {0x1010, "/first/a.c", 1, "one"},       {0x1090, "one.c", 1, "one"},
      {0x1110, "/first/inc/b.h", 10, "one"},  {0x2010, "/second/a.c", 1, "two"},
      {0x2090, "two.c", 1, "two"},            {0x2110, "/second/inc/b.h", 10, "two"}};
  for (const frame &f : expected) EXPECT_EQ(lookup(f.pc), (std::vector<frame>{f}));
  EXPECT_EQ(log.messages.size(), 1u);
  ASSERT_EQ(object->unit_count, 4u);
  const dwarf_unit *bad = object->units[0], *one = object->units[1], *two = object->units[2];
  EXPECT_EQ(one->lines, bad->lines);
  EXPECT_EQ(two->lines, bad->lines);
  EXPECT_EQ(one->tables->lines, two->tables->lines);
  EXPECT_EQ(bad->tables, dwarf_unit_tables_failed());
  EXPECT_NE(object->units[3]->lines, bad->lines);
}

// A relative include directory lies in the compilation directory, in
// every line-table version and for files of the define-file opcode; the
// directory 0 of a version-5 table is the compilation directory itself.
TEST_F(DwarfTest, RelativeDirectoriesJoinTheCompilationDirectory) {
  const abbrev_def cu_without_directory{9, DW_TAG_compile_unit, true,
                                        {{DW_AT_name, DW_FORM_string},
                                         {DW_AT_stmt_list, DW_FORM_sec_offset},
                                         {DW_AT_low_pc, DW_FORM_addr},
                                         {DW_AT_high_pc, DW_FORM_data8}}};
  std::vector<abbrev_def> abbrevs = all_abbrevs;
  abbrevs.push_back(cu_without_directory);
  const std::vector<std::string> dirs{"src/generated", "/usr/include", "../shared"};
  const std::vector<std::pair<std::string, int>> files{
      {"options-data.cc", 1}, {"stdio.h", 2}, {"common.h", 3}, {"main.cc", 0}, {"/abs.h", 1}};
  const std::vector<std::string> dirs_v5{"/build", "src/generated", "/usr/include", "../shared"};
  const std::vector<std::pair<std::string, int>> files_v5{
      {"main.cc", 0}, {"options-data.cc", 1}, {"stdio.h", 2}, {"common.h", 3}, {"/abs.h", 1}};
  struct {
    int version;
    bool comp_dir;
    int file;  // set-file operand; -1: the file of the define-file opcode
    const char *expected;
  } cases[] = {
      {4, true, 1, "/build/src/generated/options-data.cc"},
      {4, true, 2, "/usr/include/stdio.h"},
      {4, true, 3, "/build/../shared/common.h"},
      {4, true, 4, "/build/main.cc"},
      {4, true, 5, "/abs.h"},
      {4, true, -1, "/build/src/generated/defined.h"},
      {3, true, 1, "/build/src/generated/options-data.cc"},
      {2, true, 1, "/build/src/generated/options-data.cc"},
      {2, true, -1, "/build/src/generated/defined.h"},
      {5, true, -1, "/build/src/generated/defined.h"},
      {5, true, 0, "/build/main.cc"},
      {5, true, 1, "/build/src/generated/options-data.cc"},
      {5, true, 2, "/usr/include/stdio.h"},
      {5, true, 3, "/build/../shared/common.h"},
      {4, false, 1, "src/generated/options-data.cc"},
      {4, false, 4, "main.cc"},
      {4, false, -1, "src/generated/defined.h"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " file " << c.file
                                    << (c.comp_dir ? "" : " without compilation directory"));
    context = stackwalk_context{};
    sections = section_set{};
    sections.text[DEBUG_ABBREV] = abbrev_table(abbrevs);
    byte_writer dies;
    if (c.comp_dir)
      dies.uleb(1).str("main.cc").str("/build").u32(0).u64(0x1000).u64(0x100).u8(0);
    else
      dies.uleb(9).str("main.cc").u32(0).u64(0x1000).u64(0x100).u8(0);
    sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
    line_ops ops;
    ops.set_address(0x1000);
    if (c.file < 0) ops.define_file("defined.h", 1);
    else ops.set_file(c.file);
    ops.advance_line(6).copy().advance_pc(0x100).end_sequence();
    sections.text[DEBUG_LINE] = c.version == 5 ? line_program_v5(dirs_v5, files_v5, ops.bytes)
                                               : line_program(dirs, files, ops.bytes, c.version);
    ASSERT_EQ(add(), 1);
    EXPECT_EQ(lookup(0x1010), (std::vector<frame>{{0x1010, c.expected, 7, "<none>"}}));
    EXPECT_TRUE(log.messages.empty()) << log.messages[0];
  }
}

}  // namespace

namespace {

TEST_F(InlineTest, ZeroLineRangeIsRejected) {
  build(standard_program());
  sections.text[DEBUG_LINE][14] = 0;  // line_range
  ASSERT_EQ(add(), 1);
  EXPECT_EQ(lookup(0x101a), (std::vector<frame>{{0x101a, "<none>", 0, "<none>"}}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("invalid line range or maximum operations", 0), 0u);
}

TEST_F(DwarfTest, SpecificationCycleEnds) {
  sections.text[DEBUG_ABBREV] = abbrev_table(all_abbrevs);
  const abbrev_def self_specified{9, DW_TAG_subprogram, false,
                                  {{DW_AT_specification, DW_FORM_ref4}}};
  std::vector<abbrev_def> abbrevs = all_abbrevs;
  abbrevs.push_back(self_specified);
  sections.text[DEBUG_ABBREV] = abbrev_table(abbrevs);
  byte_writer dies;
  dies.uleb(2).str("s.cc").str("/src").u32(0);
  uint32_t loop_offset = 11 + dies.size();
  dies.uleb(9).u32(loop_offset);
  dies.uleb(7).u32(loop_offset).u64(0x3000).u64(0x40);
  dies.u8(0);
  sections.text[DEBUG_INFO] = unit_v4(dies.bytes);
  line_ops ops;
  ops.set_address(0x3000).copy().advance_pc(0x40).end_sequence();
  sections.text[DEBUG_LINE] = line_program({}, {{"s.cc", 0}}, ops.bytes);
  ASSERT_EQ(add(), 1);
  // No name is ever found, so the function is not in the table.
  EXPECT_EQ(lookup(0x3010), (std::vector<frame>{{0x3010, "/src/s.cc", 1, "<none>"}}));
}

}  // namespace
