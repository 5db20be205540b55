/*
 * Pins down the text of the line table's reports: the allocation statistics, which go to stderr,
 * and the dump of the location space, which goes to a stream. Apart from the scaling test, each
 * test adds small sources or macro maps to the fixture's table, runs a report under capture and
 * compares the output with text built from hand-worked numbers and a few values read back from the
 * table. Notes about macro tokens leave the dump separately, through a hook or to stderr.
 * Locations are handed out in order, so reordering a test's set-up changes its expected numbers.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testlib/input-fixture.h"
#include "input.h"

namespace {

using LineTableStatistics = InputFixture;
using LocationInfo = InputFixture;

// Values below 10 * 1024 print unscaled, those below 10 * 1024 * 1024 in k and the larger ones
// here in M, right-aligned in five places. The division truncates: 10485759 is one short of 10240k
// and prints as 10239k, while 10485760 becomes 10M. The unscaled form ends in a blank where the
// unit would stand.
TEST(ScaledStatistic, UnitsAndThresholds) {
  struct Case {
    uint64_t value;
    const char *text;
  };
  for (Case c : {Case{0, "x:    0 \n"}, Case{10239, "x:10239 \n"}, Case{10240, "x:   10k\n"},
                 Case{10485759, "x:10239k\n"}, Case{10485760, "x:   10M\n"},
                 Case{uint64_t{5} << 30, "x: 5120M\n"}}) {
    std::string text =
        capture([&](FILE *stream) { print_scaled_statistic(stream, "x:", c.value); });
    EXPECT_EQ(text, c.text) << c.value;
  }
}

// Expected lines come from the same printer that the report uses, so the statistics test checks
// labels, order and figures, while the scaling itself is pinned by the test above.
std::string scaled(const char *label, uint64_t value) {
  return capture([&](FILE *stream) { print_scaled_statistic(stream, label, value); });
}

TEST_F(LineTableStatistics, EveryLineInOrder) {
  add_source("main.c", "a\nb\n");
  test_macro_name m = {"M"};
  // The map has room for three tokens, but only tokens 0 and 1 are recorded, so token 2 keeps the
  // locations 0, 0. Three tokens with two 4-byte locations each give the 24 bytes of macro map
  // locations expected below.
  const macro_map *map = linemap_open_macro_map(&set, macro_named(m), 2, 3);
  linemap_record_macro_token(map, 0, 2, 2);
  linemap_record_macro_token(map, 1, 2, 3);
  set.packed_ranges = 7;
  set.unpacked_ranges = 12000;
  // These two counters are globals, not part of the fixture's table, so they are saved here and
  // put back at the end. The checks in between are EXPECT, not ASSERT, so a failure can't skip the
  // restoring.
  uint32_t saved_expansions = expanded_macro_count, saved_tokens = macro_token_count;
  // With no expansions there is nothing to divide by and the average line has to be absent. With 4
  // expansions and 10 tokens the average is 10 / 4, truncated to 2.
  for (uint32_t expansions : {0u, 4u}) {
    expanded_macro_count = expansions;
    macro_token_count = 10;
    linemap_stats s;
    linemap_collect_stats(&set, &s);
    std::string expected = "Number of expanded macros:                     " +
                           std::string(expansions ? "    4" : "    0") + "\n";
    if (expansions) expected += "Average number of tokens per macro expansion:      2\n";
    expected += "\nLine Table allocations during the compilation process\n";
    expected += scaled("Number of ordinary maps used:        ", 1);
    expected += scaled("Ordinary map used size:              ", 24);
    // Allocated amounts are read from the collected statistics, so the test doesn't fix how much
    // room the table reserves. The used amounts are written out: one ordinary map of 24 bytes and
    // one macro map of 32.
    expected += scaled("Number of ordinary maps allocated:   ", s.ordinary_maps_allocated);
    expected += scaled("Ordinary maps allocated size:        ", s.ordinary_maps_allocated * 24);
    expected += scaled("Number of macro maps used:           ", 1);
    expected += scaled("Macro maps used size:                ", 32);
    expected += scaled("Macro maps locations size:           ", 24);
    expected += scaled("Macro maps size:                     ", 56);
    // Tokens 0 and 2 have equal locations (2, 2 and 0, 0).
    expected += scaled("Duplicated maps locations size:      ", 8);
    expected += scaled("Total allocated maps size:           ",
                       s.ordinary_maps_allocated * 24 + s.macro_map_bytes_allocated + 24);
    expected += scaled("Total used maps size:                ", 24 + 32 + 24);
    expected += scaled("Ad-hoc table size:                   ", s.adhoc_bytes_allocated);
    expected += scaled("Ad-hoc table entries used:           ", 0);
    expected += scaled("optimized_ranges:                    ", 7);
    expected += scaled("unoptimized_ranges:                  ", 12000) + "\n";
    // Guards the expected text itself: 12000 / 1024 truncates to 11, so at least one figure must
    // have gone through the scaling.
    EXPECT_NE(expected.find("   11k\n"), std::string::npos);
    testing::internal::CaptureStderr();
    print_line_table_statistics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  }
  expanded_macro_count = saved_expansions;
  macro_token_count = saved_tokens;
}

struct Note {
  location_t loc;
  std::string text;
};
// Filled by record_note in the order the dump emits its notes. It outlives a single test, so a
// test clears it before installing the hook.
std::vector<Note> notes;

// Has the signature of the note hook. The format may hold %< and %> as quote marks, which
// vsnprintf doesn't know, so they become [ and ] first; the other conversions stay in place and
// consume the arguments in order. For example, "has %<x%>" becomes "has [x]".
void record_note(location_t loc, const char *format, va_list args) {
  std::string plain;
  for (const char *p = format; *p; ++p) {
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>'))
      plain += (*++p == '<') ? "[" : "]";
    else
      plain += *p;
  }
  char text[256];
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, sizeof text, plain.c_str(), args);
#pragma clang diagnostic pop
  notes.push_back({loc, text});
}

// The dump ends with the same two sections whatever the table holds. Ad-hoc locations begin at
// 2147483648, which is 2 to the power 31, so they are the ones with the top bit set.
std::string reserved_and_unallocated_tail() {
  return "MAX_LOCATION_T\n  location_t interval: 2147483647 <= loc < 2147483648\n\n"
         "AD-HOC LOCATIONS\n  location_t interval: 2147483648 <= loc < 4294967295\n\n";
}

// One file of two lines, "ab" and "c"; the map's locations end at column
// 127 of line 2.
TEST_F(LocationInfo, OrdinaryMapWithRulers) {
  const char *path = add_source("m.c", "ab\nc\n");
  ASSERT_EQ(set.highest_location, 257u);
  std::string p = path;
  std::string indent(p.size() + 3 + 5 + 6, ' ');
  std::string expected =
      "RESERVED LOCATIONS\n  location_t interval: 0 <= loc < 2\n\n"
      "ORDINARY MAP: 0\n  location_t interval: 2 <= loc < 257\n  file: " +
      p +
      "\n"
      "  starting at line: 1\n  column and range bits: 7\n  column bits: 7\n  range bits: 0\n"
      "  reason: 0 (LC_ENTER)\n  included from location: 0\n" +
      p + ":  1|loc:    2|ab\n" + indent + "00\n" + indent + "00\n" + indent + "34\n" + p +
      ":  2|loc:  130|c\n" + indent + "1\n" + indent + "3\n" + indent + "1\n" +
      "\n"
      "UNALLOCATED LOCATIONS\n  location_t interval: 257 <= loc < 2147483648\n\n" +
      reserved_and_unallocated_tail();
  EXPECT_EQ(capture(dump_location_info), expected);
}

TEST_F(LocationInfo, IncludedUnreadableFileAndRangeBits) {
  // Has to be set before the first source is added, since the maps opened afterwards carry these
  // bits: 7 column bits plus 2 range bits give the 9 in the heading.
  set.default_range_bits = 2;
  add_source("main.c", "x\n");
  const char *header = path_of("gone.h");
  enter(header);
  line(1, 80);
  column(2);
  std::string text = capture(dump_location_info);
  // The included map names its includer; its file cannot be read, so no
  // source line follows its heading.
  std::string heading =
      "ORDINARY MAP: 1\n  location_t interval: " + std::to_string(map_at(1)->start) + " <= loc < " +
      std::to_string(set.highest_location) + "\n  file: " + header +
      "\n  starting at line: 1\n  column and range bits: 9\n"
      "  column bits: 7\n  range bits: 2\n  reason: 0 (LC_ENTER)\n"
      "  included from location: " +
      std::to_string(map_at(1)->included_from) + " (in ordinary map 0)\n\nUNALLOCATED";
  EXPECT_NE(text.find(heading), std::string::npos) << text;
  // With range bits, consecutive columns are 4 locations apart.
  std::string main_line = std::string(path_of("main.c")) + ":  1|loc:    4|x\n";
  EXPECT_NE(text.find(main_line), std::string::npos) << text;
  std::string indent(strlen(path_of("main.c")) + 3 + 5 + 6, ' ');
  // The line starts at 4 and column 1 lies one step of 4 further on, so the ruler reads 0, 0, 8.
  EXPECT_NE(text.find(main_line + indent + "0\n" + indent + "0\n" + indent + "8\n\n"),
            std::string::npos)
      << text;
}

TEST_F(LocationInfo, MacroMapsNewestFirstWithTheirNotes) {
  const char *path = add_source("m.c", "a\n");
  location_t a = loc(path, 1, 1);
  ASSERT_EQ(a, 3u);
  test_macro_name first = {"FIRST"}, second = {"SECOND"};
  const macro_map *one = linemap_open_macro_map(&set, macro_named(first), a, 1);
  linemap_record_macro_token(one, 0, a, a);
  // Macro maps are handed out downwards from 2147483648: FIRST takes one location, 2147483647, and
  // SECOND the two below it, from 2147483645. The unallocated interval therefore ends where the
  // newest map starts.
  const macro_map *two = linemap_open_macro_map(&set, macro_named(second), 2, 2);
  // Token 1 is given its own virtual location as both of its locations. The dump prints such a
  // token as an encoded token number and emits no note for it.
  location_t self = two->start + 1;
  linemap_record_macro_token(two, 0, a, 2);
  linemap_record_macro_token(two, 1, self, self);
  notes.clear();
  location_note_fn previous = set_location_note_hook(record_note);
  std::string text = capture(dump_location_info);
  set_location_note_hook(previous);
  std::string expected_macros =
      "MACRO 1: SECOND (2 tokens)\n"
      "  location_t interval: 2147483645 <= loc < 2147483647\n"
      "  map->start_location: 2147483645\n  macro_locations:\n"
      "    0: 3, 2\n    1: 2147483646, 2147483646\n"
      "x-location == y-location == 2147483646 encodes token # 1\n\n"
      "MACRO 0: FIRST (1 tokens)\n"
      "  location_t interval: 2147483647 <= loc < 2147483648\n"
      "  map->start_location: 2147483647\n  macro_locations:\n    0: 3, 3\n\n";
  EXPECT_NE(text.find("UNALLOCATED LOCATIONS\n  location_t interval: " +
                      std::to_string(set.highest_location) + " <= loc < 2147483645\n\n" +
                      expected_macros + reserved_and_unallocated_tail()),
            std::string::npos)
      << text;
  struct Expected {
    location_t loc;
    const char *text;
  };
  // SECOND comes first, as in the dump. Its token 0 has two different locations and so gets two
  // notes, both placed at the x-location 3; the token of FIRST has equal ones and gets a single
  // combined note.
  const Expected expected_notes[] = {{2, "expansion point is location 2"},
                                     {3, "token 0 has [x-location == 3]"},
                                     {3, "token 0 has [y-location == 2]"},
                                     {3, "expansion point is location 3"},
                                     {3, "token 0 has [x-location == y-location == 3]"}};
  ASSERT_EQ(notes.size(), 5u);
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].loc, expected_notes[i].loc) << i;
    EXPECT_EQ(notes[i].text, expected_notes[i].text) << i;
  }
}

TEST_F(LocationInfo, PlainNotesWithoutAnEngine) {
  const char *path = add_source("m.c", "a\n");
  location_t a = loc(path, 1, 1);
  test_macro_name name = {"N"};
  const macro_map *map = linemap_open_macro_map(&set, macro_named(name), a, 1);
  linemap_record_macro_token(map, 0, a, a);
  // No hook is installed, so the notes go to stderr with a file, line and column prefix and real
  // quote marks. The dump is still captured, but its text is dropped.
  testing::internal::CaptureStderr();
  capture(dump_location_info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(path) + ":1:1: note: expansion point is location 3\n" + path +
                ":1:1: note: token 0 has 'x-location == y-location == 3'\n");
}

}  // namespace
