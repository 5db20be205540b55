/*
 * Checks the printed form of a line-map set and its usage counts. The fixture builds a small set
 * of two ordinary maps and one macro map, and the tests compare the output with whole strings.
 * Addresses, map starts and the highest location are read from the live set when the expected text
 * is made, so they need not be known in advance. capture() passes a stream to a dump call and
 * returns what was written to it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libprep/line-map-fixture.h"
#include "libprep/line-map.h"
#include "testlib/capture.h"

namespace {

// The form of %p is left to the C library, so the expected text is made with the same conversion.
std::string pointer_text(const void *p) {
  char text[64];
  snprintf(text, sizeof text, "%p", p);
  return text;
}

// main.c (lines 1 and 2) includes the system header a.h; a macro FOO of two
// tokens is expanded on main.c's line 2.
class LineMapDump : public LineMapFixture {
 protected:
  void SetUp() override {
    LineMapFixture::SetUp();
    enter("main.c");
    line(1, 80);
    definition = column(4);
    line(2, 80);
    // The position of FOO's expansion is taken while main.c is the current file, before a.h is
    // entered.
    expansion = column(1);
    enter("a.h", 1);
    line(1, 80);
    in_header = column(3);
    const macro_map *foo = linemap_open_macro_map(&set, macro_named(foo_name), expansion, 2);
    first_token = linemap_record_macro_token(foo, 0, expansion, definition);
    // The second token records the same location twice, which the statistics test counts as a
    // duplicate.
    linemap_record_macro_token(foo, 1, definition, definition);
  }

  std::string location_text(location_t loc) {
    return capture([&](FILE *f) { linemap_dump_location(&set, loc, f); });
  }

  // Knows just the two maps of the set-up: index 0 is main.c, and other indexes are written as
  // a.h.
  std::string ordinary_map_text(int index) {
    const ordinary_map *map = map_at(index);
    std::string text = "Map #" + std::to_string(index) + " [" + pointer_text(map) +
                       "] - LOC: " + std::to_string(map->start) + " - REASON: LC_ENTER - SYSP: ";
    text += index == 0 ? "no\nFile: main.c:1\nIncluded from: [-1] None\n\n"
                       : "yes\nFile: a.h:1\nIncluded from: [0] main.c\n\n";
    return text;
  }

  // Reads the highest location at the time of the call, so it has to be called after the last
  // change to the set.
  std::string summary() {
    return "# of ordinary maps:  2\n# of macro maps:     1\nInclude stack depth: 2\n"
           "Highest location:    " +
           std::to_string(set.highest_location) + "\n";
  }

  test_macro_name foo_name = {"FOO"};
  location_t definition, expansion, in_header, first_token;
};

TEST_F(LineMapDump, SummaryOnly) {
  // Limits of 0 leave out the maps along with their headings, and a null set prints nothing.
  EXPECT_EQ(capture([&](FILE *f) { linemap_dump(f, &set, 0, 0); }), summary());
  EXPECT_EQ(capture([&](FILE *f) { linemap_dump(f, nullptr, -1, -1); }), "");
}

TEST_F(LineMapDump, EveryMap) {
  std::string macro = "Map #0 [" + pointer_text(&set.macro_maps[0]) +
                      "] - LOC: 2147483646 - REASON: LC_ENTER_MACRO - SYSP: no\n"
                      "Macro: FOO (2 tokens)\n\n";
  std::string want = summary() + "\nOrdinary line maps\n" + ordinary_map_text(0) +
                     ordinary_map_text(1) + "\n" + "\nMacro line maps\n" + macro + "\n";
  // A limit of -1 asks for every map, while 1 and 0 give the first ordinary map and no macro
  // section.
  EXPECT_EQ(capture([&](FILE *f) { linemap_dump(f, &set, -1, -1); }), want);
  EXPECT_EQ(capture([&](FILE *f) { linemap_dump(f, &set, 1, 0); }),
            summary() + "\nOrdinary line maps\n" + ordinary_map_text(0) + "\n");
}

TEST_F(LineMapDump, NullStreamIsStandardError) {
  // Capturing has to begin before the dump, which falls back to standard error when it gets no
  // stream.
  testing::internal::CaptureStderr();
  linemap_dump_map(nullptr, &set, 1, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ordinary_map_text(1));
}

TEST_F(LineMapDump, UnknownReasonAndMissingFile) {
  // The rename adds a third map, still included from main.c. It has no file name, and its reason
  // is then overwritten with a value that has no name.
  linemap_start_map(&set, LC_RENAME, 0, nullptr, 9);
  set.ordinary_maps[2].reason = 9;
  std::string text = capture([&](FILE *f) { linemap_dump_map(f, &set, 2, false); });
  EXPECT_NE(text.find(" - REASON: ??? - SYSP: no\nFile: (null):9\nIncluded from: [0] main.c\n"),
            std::string::npos)
      << text;
}

TEST_F(LineMapDump, Locations) {
  std::string header_map = pointer_text(map_at(1));
  std::string main_map = pointer_text(map_at(0));
  std::string l = std::to_string(in_header);
  EXPECT_EQ(location_text(in_header),
            "{P:a.h;F:main.c;L:1;C:3;S:1;M:" + header_map + ";E:0,LOC:" + l + ",R:" + l + "}");
  std::string d = std::to_string(definition);
  EXPECT_EQ(location_text(definition),
            "{P:main.c;F:<NULL>;L:1;C:4;S:0;M:" + main_map + ";E:0,LOC:" + d + ",R:" + d + "}");
  // LOC keeps the location inside the expansion, while R and the line and column give the place in
  // the definition where the token is spelled.
  EXPECT_EQ(location_text(first_token),
            "{P:main.c;F:N/A;L:1;C:4;S:0;M:" + main_map + ";E:1,LOC:2147483646,R:" + d + "}");
  // Location 1 belongs to no map, so the names are empty and the numbers -1.
  EXPECT_EQ(location_text(1),
            "{P:;F:;L:-1;C:-1;S:-1;M:" + pointer_text(nullptr) + ";E:-1,LOC:1,R:-1}");
  EXPECT_EQ(location_text(0), "");
  int data = 0;
  // An ad hoc location prints exactly like the plain one it is built on; its range and data do not
  // show.
  location_t adhoc = linemap_combine_location(&set, definition, {definition, in_header}, &data);
  EXPECT_EQ(location_text(adhoc), location_text(definition));
}

TEST_F(LineMapDump, Statistics) {
  // These counters are globals that outlive the test, so they are set back to 0 at the end.
  expanded_macro_count = 3;
  macro_token_count = 7;
  int data = 0;
  // The attached data pointer forces an entry in the ad hoc table, although the range is a single
  // point.
  linemap_combine_location(&set, definition, {definition, definition}, &data);
  linemap_stats stats;
  linemap_collect_stats(&set, &stats);
  EXPECT_EQ(stats.ordinary_maps_allocated, 256u);
  EXPECT_EQ(stats.ordinary_maps_used, 2u);
  // A map takes 24 bytes: 256 allocated ones, and 2 × 24 = 48 bytes in use.
  EXPECT_EQ(stats.ordinary_map_bytes_allocated, 256u * 24);
  EXPECT_EQ(stats.ordinary_map_bytes_used, 48u);
  EXPECT_EQ(stats.macro_expansions, 3u);
  EXPECT_EQ(stats.macro_tokens, 7u);
  EXPECT_EQ(stats.macro_maps_used, 1u);
  EXPECT_EQ(stats.macro_map_bytes_allocated, 256u * 32);
  EXPECT_EQ(stats.macro_map_bytes_used, 32u);
  // Two tokens with two locations of 4 bytes each.
  EXPECT_EQ(stats.token_location_bytes, 16u);
  EXPECT_EQ(stats.duplicated_location_bytes, 4u);  // the second token's pair is equal
  EXPECT_EQ(stats.adhoc_bytes_allocated, 128u * 24);
  EXPECT_EQ(stats.adhoc_entries_used, 1u);
  expanded_macro_count = 0;
  macro_token_count = 0;
}

}  // namespace
