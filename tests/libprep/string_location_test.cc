/*
 * Checks that byte positions inside a string literal are mapped back to source columns, and that
 * locations which cannot be mapped are refused with a specific message. The fixture writes a small
 * source file and registers its lines in the line maps, because the lookup reads the literal's
 * text again from disk. A helper turns each result into either the error text or the caret, start
 * and finish columns. Later tests combine locations from different lines, files and macro
 * expansions to reach the separate refusals.
 */
#include <gtest/gtest.h>

#include <string>

#include "input.h"
#include "libprep/charset-reader.h"
#include "libprep/string-location.h"
#include "reader-fixture.h"
#include "testlib/test-files.h"

namespace {

// Literals in a real file, located through the line maps.
class Substrings : public ReaderFixture {
 protected:
  // The map must be started before any line or column is asked for, and each range is made while
  // its own line is current. The column numbers below follow the text written here, so the two
  // have to change together.
  void SetUp() override {
    ReaderFixture::SetUp();
    init_reader_converters(reader);
    path = dir.write("s.c",
                     "const char *s = \"ab%dcd\";\n"
                     "  \"xy\" \"z\\x41\";\n"
                     "\"q\"\n");
    linemap_start_map(&set, LC_ENTER, 0, path.c_str(), 1);
    line(1);
    first = range(17, 24);
    line(2);
    xy = range(3, 6);
    zx41 = range(8, 14);
    // The third line is only three columns wide; the range runs on to column 10 on purpose.
    line(3);
    short_line = range(1, 10);
  }
  void TearDown() override {
    // Drops the lines read from the temporary file, so that they do not outlast the test.
    source_file_cache_discard();
    ReaderFixture::TearDown();
  }

  // Columns count from 1, in the line most recently begun with line(), and the caret sits at the
  // start.
  location_t range(unsigned start, unsigned finish) {
    return linemap_combine_location(&set, column(start), source_range{column(start), column(finish)},
                                    nullptr);
  }

  // The located columns: caret, start and finish.
  std::string located(location_t loc, int caret, int start, int end,
                      string_concat_db *concats = nullptr, token_kind kind = TK_STRING) {
    location_t out = 0;
    const char *error =
        get_location_within_string(reader, concats, loc, kind, caret, start, end, &out);
    if (error) return error;
    source_range r = linemap_location_range(&set, out);
    return std::to_string(expand(out).column) + " " + std::to_string(expand(r.start).column) +
           "-" + std::to_string(expand(r.finish).column);
  }

  TempDir dir;
  std::string path;
  location_t first = 0, xy = 0, zx41 = 0, short_line = 0;
};

// Both checks of the entry point report under the operation they guard and
// its fixed line.
TEST_F(Substrings, NoOutputOrNoReaderIsAnInternalAbortAtItsFixedLine) {
  EXPECT_DEATH(get_location_within_string(reader, nullptr, first, TK_STRING, 0, 0, 0, nullptr),
               "internal compiler error: in get_location_within_string, at input:1711\n");
  location_t out = 0;
  // With an output pointer given, the call passes its first check and stops in the function it
  // calls next.
  EXPECT_DEATH(get_location_within_string(nullptr, nullptr, first, TK_STRING, 0, 0, 0, &out),
               "internal compiler error: in get_substring_ranges_for_loc, at input:1540\n");
}

TEST_F(Substrings, BytesOfOneLiteral) {
  // The opening quote is in column 17, so byte i of this literal is in column 18 + i: the % at
  // index 2 is in column 20.
  EXPECT_EQ(located(first, 2, 2, 3), "20 20-21");  // "%d"
  EXPECT_EQ(located(first, 0, 0, 5), "18 18-23");
  // The terminator has no character of its own and is placed on the closing quote. It is index 6,
  // so 7 is the first index out of range.
  EXPECT_EQ(located(first, 6, 6, 6), "24 24-24");  // the terminator
  EXPECT_EQ(located(first, 7, 0, 0), "caret_idx out of range");
  EXPECT_EQ(located(first, 0, -1, 0), "start_idx out of range");
  EXPECT_EQ(located(first, 0, 0, 7), "end_idx out of range");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Substrings, ConcatenatedPieces) {
  string_concat_db *db = create_string_concat_db();
  location_t pieces[2] = {xy, zx41};
  // The whole string is found by the location of its first piece. That piece's terminator takes no
  // index, so z directly follows y as index 2.
  record_string_concatenation(db, 2, pieces);
  // x y z A and the terminator; A is the escape \x41 in columns 10-13.
  EXPECT_EQ(located(xy, 3, 2, 3, db), "10 9-13");
  EXPECT_EQ(located(xy, 4, 4, 4, db), "14 14-14");
  EXPECT_EQ(located(xy, 5, 0, 0, db), "caret_idx out of range");
  // Without the database the first piece stands alone.
  EXPECT_EQ(located(xy, 2, 2, 2), "6 6-6");
  free_string_concat_db(db);
}

TEST_F(Substrings, RefusedLocations) {
  EXPECT_EQ(located(UNKNOWN_LOCATION, 0, 0, 0), "unknown location");
  // Only the kind differs from the calls that succeed: a wide string is refused before its text
  // matters.
  EXPECT_EQ(located(first, 0, 0, 0, nullptr, TK_WSTRING),
            "execution character set != source character set");
  line(1);
  EXPECT_EQ(located(linemap_combine_location(&set, column(24),
                                             source_range{column(24), column(17)}, nullptr),
                    0, 0, 0),
            "range endpoints are reversed");
  // Column 0 stands for the line as a whole, not for a character in it.
  location_t line_start = column(0);
  EXPECT_EQ(located(linemap_combine_location(&set, line_start, source_range{line_start, column(5)},
                                             nullptr),
                    0, 0, 0),
            "zero start column");
  location_t on_line_one = column(17);
  line(2);
  EXPECT_EQ(located(linemap_combine_location(&set, on_line_one,
                                             source_range{on_line_one, column(6)}, nullptr),
                    0, 0, 0),
            "range endpoints are on different lines");
  EXPECT_EQ(located(short_line, 0, 0, 0), "line is not wide enough");

  // A literal that is not one.
  line(1);
  // Columns 1 to 5 hold the word const, which can be read from the file but not interpreted as a
  // string.
  EXPECT_EQ(located(range(1, 5), 0, 0, 0), "cpp_interpret_string_1 failed");

  linemap_start_map(&set, LC_ENTER, 0, "/nonexistent/file.c", 1);
  line(1);
  EXPECT_EQ(located(range(1, 3), 0, 0, 0), "unable to read source line");

  // These settings persist in the reader and the line maps and would refuse good locations too, so
  // they come last. The value goes back to 2 before the next check, or it would still be the
  // reason given.
  reader->opts.track_macro_expansion = 1;
  EXPECT_EQ(located(first, 0, 0, 0), "track_macro_expansion != 2");
  reader->opts.track_macro_expansion = 2;
  set.line_directive_seen = true;
  EXPECT_EQ(located(first, 0, 0, 0), "seen line directive");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Substrings, LiteralsFromMacroExpansions) {
  static const test_macro_name name = {"STR"};
  // The map holds one token that is both spelled and expanded at a literal which can be located
  // directly, so the refusal comes from the virtual location alone.
  const macro_map *map = linemap_open_macro_map(&set, macro_named(name), first, 1);
  location_t virtual_loc = linemap_record_macro_token(map, 0, first, first);
  EXPECT_EQ(located(virtual_loc, 0, 0, 0), "macro expansion");
}

TEST_F(Substrings, RangesAcrossFiles) {
  location_t in_first_file = first;
  linemap_start_map(&set, LC_ENTER, 0, "other.c", 1);
  line(1);
  location_t elsewhere = column(3);
  // The start lies in the fixture's file and the finish in the map begun above. No other.c is
  // written, as the range is refused without its text.
  location_t spanning = linemap_combine_location(
      &set, in_first_file, source_range{linemap_location_range(&set, in_first_file).start, elsewhere},
      nullptr);
  EXPECT_EQ(located(spanning, 0, 0, 0), "range endpoints are in different files");
}

}  // namespace
