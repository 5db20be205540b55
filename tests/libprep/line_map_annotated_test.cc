/*
 * Checks annotated_location: a source location that carries further ranges to show and edits
 * (fix-its) to suggest. The tests build one on positions in main.c, add ranges or edits, and
 * compare what is stored; fixits() turns the edits into short strings for this. Two rules run
 * through the edit tests: touching edits are folded into one, and an edit that cannot be carried
 * out discards all the others and blocks later ones. Locations come from the fixture's line-map
 * set, so a source has to be added before positions in it are asked for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testlib/input-fixture.h"
#include "input.h"
#include "libprep/line-map-annotated.h"

namespace {

// main.c has two lines of 26 letters each.
class AnnotatedLocation : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    file = add_source("main.c", "abcdefghijklmnopqrstuvwxyz\nabcdefghijklmnopqrstuvwxyz\n");
  }

  location_t at(uint32_t line_number, unsigned column_number) {
    return loc(file, line_number, column_number);
  }

  int column_of(location_t where) { return expand_spelling_location(where).column; }

  // The fix-its as "start-next:text" in columns.
  std::vector<std::string> fixits(const annotated_location &rich) {
    // next is the column after the last one replaced: 5-8 covers columns 5 to 7, and equal numbers
    // mean a pure insertion.
    std::vector<std::string> result;
    for (unsigned i = 0; i < rich.fixit_count(); ++i) {
      const fixit_edit *edit = rich.fixit_at(i);
      result.push_back(std::to_string(column_of(edit->start())) + "-" +
                       std::to_string(column_of(edit->next())) + ":" + edit->text());
    }
    return result;
  }

  typedef std::vector<std::string> Edits;
  const char *file;
};

// A made-up address that is only stored and compared; it must not be dereferenced.
const source_range_label *label_a = reinterpret_cast<const source_range_label *>(0x10);

TEST_F(AnnotatedLocation, StartsWithOneRangeAndNothingElse) {
  annotated_location rich(&set, at(1, 3), label_a);
  EXPECT_EQ(rich.line_table(), &set);
  EXPECT_EQ(rich.range_count(), 1u);
  EXPECT_EQ(rich.location_at(0), at(1, 3));
  EXPECT_EQ(rich.range_at(0).display_kind, SHOW_RANGE_WITH_CARET);
  EXPECT_EQ(rich.range_at(0).label, label_a);
  EXPECT_EQ(rich.fixit_count(), 0u);
  EXPECT_EQ(rich.last_fixit(), nullptr);
  EXPECT_FALSE(rich.fixits_refused());
  EXPECT_FALSE(rich.not_auto_applicable);
  EXPECT_FALSE(rich.escape_source);
  EXPECT_EQ(rich.path, nullptr);
}

TEST_F(AnnotatedLocation, RangesBeyondThreeGoToAGrowingHeapArray) {
  annotated_location rich(&set, at(1, 1));
  for (unsigned i = 1; i < 20; ++i) {
    rich.append_range(at(1, i + 1), SHOW_RANGE_WITHOUT_CARET, nullptr);
    unsigned count = i + 1;
    // Three ranges are held in the object itself, and the capacity counts only the heap part. Its
    // 16 slots are full at 3 + 16 = 19 ranges, so the 20th makes it grow to 32.
    unsigned expected_capacity = count <= 3 ? 0 : count <= 19 ? 16 : 32;
    EXPECT_EQ(rich.range_capacity(), expected_capacity) << count;
  }
  EXPECT_EQ(rich.range_count(), 20u);
  // Every location must survive both the first move to the heap and the later growth.
  for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(rich.location_at(i), at(1, i + 1)) << i;
  EXPECT_EQ(rich.range_at(19).display_kind, SHOW_RANGE_WITHOUT_CARET);
}

TEST_F(AnnotatedLocation, ReplacingRanges) {
  annotated_location rich(&set, at(1, 1), label_a);
  // The replacement takes no label, so a range appended this way has a null one, while a range
  // replaced in place keeps its own.
  rich.replace_range(1, at(1, 5), SHOW_LINES_WITHOUT_RANGE);  // one past the end: appended
  ASSERT_EQ(rich.range_count(), 2u);
  EXPECT_EQ(rich.range_at(1).label, nullptr);
  EXPECT_EQ(rich.range_at(1).display_kind, SHOW_LINES_WITHOUT_RANGE);
  rich.replace_range(0, at(2, 7), SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ(rich.location_at(0), at(2, 7));
  EXPECT_EQ(rich.range_at(0).label, label_a);  // the label stays
  EXPECT_EQ(rich.range_at(0).display_kind, SHOW_RANGE_WITHOUT_CARET);
}

TEST_F(AnnotatedLocation, PrimaryExpansionIsKeptAndTakesTheColumnOverride) {
  annotated_location rich(&set, at(1, 4));
  rich.append_range(at(2, 6), SHOW_RANGE_WITH_CARET, nullptr);
  // The first call expands the primary location and keeps the result for later calls.
  EXPECT_EQ(rich.expand_range(0).column, 4);
  // A change made behind its back does not reach the kept expansion.
  rich.range_at(0).loc = at(2, 9);
  EXPECT_EQ(rich.expand_range(0).line, 1);
  rich.set_column_override(12);
  expanded_source_location x = rich.expand_range(0);
  EXPECT_EQ(x.file, file);
  EXPECT_EQ(x.line, 2);
  EXPECT_EQ(x.column, 12);
  // Replacing range 0 drops the kept expansion as well, but the override stays in force.
  rich.replace_range(0, at(1, 20), SHOW_RANGE_WITH_CARET);
  x = rich.expand_range(0);
  EXPECT_EQ(x.line, 1);
  EXPECT_EQ(x.column, 12);
  EXPECT_EQ(rich.expand_range(1).column, 6);  // other ranges take no override
  // An override of 0 means none, and the real column shows again.
  rich.set_column_override(0);
  EXPECT_EQ(rich.expand_range(0).column, 20);
}

TEST_F(AnnotatedLocation, ReplacementEndsOneColumnPastItsFinish) {
  annotated_location rich(&set, at(1, 1));
  // The given range includes its finish: columns 5 to 7 are replaced, so next is 8.
  rich.add_replacement_fixit({at(1, 5), at(1, 7)}, "x");
  EXPECT_EQ(fixits(rich), (Edits{"5-8:x"}));
  // length() measures the new text, not the columns it replaces.
  EXPECT_EQ(rich.last_fixit()->length(), 1u);
  EXPECT_FALSE(rich.last_fixit()->is_insertion());
}

TEST_F(AnnotatedLocation, AdjacentEditsAreFolded) {
  annotated_location insertions(&set, at(1, 3));
  // Without a location the edit applies at the primary one, here column 3, so both insertions meet
  // there and join in the order they were added.
  insertions.add_fixit_insert_before("a");
  insertions.add_fixit_insert_before(at(1, 3), "b");
  EXPECT_EQ(fixits(insertions), (Edits{"3-3:ab"}));

  annotated_location removal_then_replacement(&set, at(1, 1));
  // The removal of columns 3 and 4 has its next at 5, exactly where the replacement starts, so the
  // two become one edit from 3 to 7.
  removal_then_replacement.add_fixit_remove(source_range{at(1, 3), at(1, 4)});
  removal_then_replacement.add_replacement_fixit({at(1, 5), at(1, 6)}, "Z");
  EXPECT_EQ(fixits(removal_then_replacement), (Edits{"3-7:Z"}));

  // A whole inserted line is never extended.
  annotated_location lines(&set, at(1, 1));
  lines.add_fixit_insert_before("#include <x>\n");
  lines.add_fixit_insert_before("y");
  EXPECT_EQ(fixits(lines), (Edits{"1-1:#include <x>\n", "1-1:y"}));

  annotated_location apart(&set, at(1, 1));
  apart.add_fixit_insert_before(at(1, 2), "p");
  // The first insertion ends at column 2 and this one starts at 4, so they stay apart.
  apart.add_fixit_insert_before(at(1, 4), "q");
  EXPECT_EQ(fixits(apart), (Edits{"2-2:p", "4-4:q"}));
}

TEST_F(AnnotatedLocation, ImpossibleEditsDiscardEveryEdit) {
  test_macro_name m = {"M"};
  // Sets up a macro map with one token, to get a location that lies in an expansion and not in a
  // file.
  const macro_map *map = linemap_open_macro_map(&set, macro_named(m), at(1, 1), 1);
  location_t macro_token = linemap_record_macro_token(map, 0, at(1, 1), at(1, 1));
  const char *other = add_source("other.c", "abcdefghij\n");
  location_t in_other = loc(other, 1, 5);
  struct Case {
    const char *what;
    std::function<void(annotated_location &)> add;
  };
  // Each entry makes one edit that cannot be expressed. An edit stores the position after its end,
  // so inserting after the last column, or removing up to it, fails for want of a following
  // column. A text with a newline is accepted only as a whole line inserted at column 1.
  const Case cases[] = {
      {"two lines",
       [&](annotated_location &r) {
         r.add_replacement_fixit({at(1, 3), at(2, 2)}, "x");
       }},
      {"newline inside",
       [&](annotated_location &r) { r.add_fixit_insert_before(at(1, 1), "a\nb"); }},
      {"line not at column 1",
       [&](annotated_location &r) { r.add_fixit_insert_before(at(1, 2), "line\n"); }},
      {"replacement by a line",
       [&](annotated_location &r) {
         r.add_replacement_fixit({at(1, 1), at(1, 2)}, "line\n");
       }},
      {"no columns", [&](annotated_location &r) { r.add_fixit_insert_before(0x60000001, "x"); }},
      {"macro location",
       [&](annotated_location &r) { r.add_fixit_insert_before(macro_token, "x"); }},
      {"last column", [&](annotated_location &r) { r.add_fixit_insert_after(at(1, 127), "x"); }},
      {"replacement to the last column",
       [&](annotated_location &r) {
         r.add_fixit_remove(source_range{at(1, 120), at(1, 127)});
       }},
      {"other file", [&](annotated_location &r) { r.add_fixit(at(1, 3), in_other, "x"); }},
      {"backwards", [&](annotated_location &r) { r.add_fixit(at(1, 5), at(1, 3), "x"); }},
      {"column 0", [&](annotated_location &r) { r.add_fixit(at(1, 0), at(1, 3), "x"); }},
      {"unknown location", [&](annotated_location &r) { r.add_fixit_insert_before(0, "x"); }},
  };
  for (const Case &c : cases) {
    annotated_location rich(&set, at(1, 10));
    // Two good edits on different lines, so they do not fold and there is something to discard.
    rich.add_fixit_insert_before("kept until now");
    rich.add_fixit_replace(at(2, 3), "too");
    ASSERT_EQ(rich.fixit_count(), 2u);
    c.add(rich);
    // Refusal is all or nothing: the two good edits go as well, since a partly applied suggestion
    // could leave broken source.
    EXPECT_TRUE(rich.fixits_refused()) << c.what;
    EXPECT_EQ(rich.fixit_count(), 0u) << c.what;
    // A refusal is final; even a good edit is ignored from here on.
    rich.add_fixit_insert_before("later");
    EXPECT_EQ(rich.fixit_count(), 0u) << c.what;
  }
}

TEST_F(AnnotatedLocation, WholeLineInsertedAtColumnOne) {
  annotated_location rich(&set, at(2, 1));
  rich.add_fixit_insert_before("#include <stdio.h>\n");
  EXPECT_EQ(fixits(rich), (Edits{"1-1:#include <stdio.h>\n"}));
  EXPECT_TRUE(rich.last_fixit()->has_trailing_newline());
  EXPECT_FALSE(rich.fixits_refused());
}

// The same file is the same name pointer: a map renaming the file to an
// equal copy of its name counts as another file.
TEST_F(AnnotatedLocation, SameFileMeansTheSameNamePointer) {
  // Equal text at another address, which tells a comparison of pointers from one of strings.
  std::string copy = file;
  for (const char *name : {file, copy.c_str()}) {
    const ordinary_map *renamed = linemap_start_map(&set, LC_RENAME, 0, name, 1);
    // The new map needs a line started in it before a column on that line can be asked for.
    line(1, 80);
    location_t later = linemap_location_for_line_column(&set, renamed, 1, 5);
    annotated_location rich(&set, at(1, 3));
    rich.add_fixit(at(1, 3), later, "x");
    EXPECT_EQ(rich.fixit_count(), name == file ? 1u : 0u) << name;
    column(127);
  }
}

TEST_F(AnnotatedLocation, InsertionsUseTheEndsOfTheRange) {
  // An ad hoc location with its caret at column 6 and a range from 4 to 9. Inserting before uses 4
  // and inserting after uses 10, so the caret plays no part.
  location_t adhoc = linemap_combine_location(&set, at(1, 6), {at(1, 4), at(1, 9)}, nullptr);
  annotated_location rich(&set, adhoc);
  rich.add_fixit_insert_before("(");
  rich.add_fixit_insert_after(")");
  EXPECT_EQ(fixits(rich), (Edits{"4-4:(", "10-10:)"}));
  annotated_location replaced(&set, adhoc);
  replaced.add_fixit_replace("v");
  EXPECT_EQ(fixits(replaced), (Edits{"4-10:v"}));
  annotated_location removed(&set, adhoc);
  removed.add_fixit_remove();
  // Column 12 does not touch the first removal, which ends at 10, so a second edit is kept.
  removed.add_fixit_remove(at(1, 12));
  EXPECT_EQ(fixits(removed), (Edits{"4-10:", "12-13:"}));
}

TEST_F(AnnotatedLocation, PackedRangesAreUnpacked) {
  // Must be set before packed.c is added, so that its lines are laid out with room for a range
  // inside the location itself.
  set.default_range_bits = 5;
  const char *packed_file = add_source("packed.c", "abcdefghij\n");
  location_t start = loc(packed_file, 1, 3);
  location_t packed =
      linemap_combine_location(&set, start, {start, loc(packed_file, 1, 6)}, nullptr);
  // The test means something only if the range 3 to 6 was packed and needed no ad hoc entry.
  ASSERT_FALSE(is_adhoc_location(packed));
  annotated_location rich(&set, packed);
  rich.add_fixit_insert_before("<");
  // The edit must start at the bare location; with the range bits left in, it would differ from
  // start.
  EXPECT_EQ(rich.last_fixit()->start(), start);
  rich.add_fixit_insert_after(">");
  EXPECT_EQ(fixits(rich), (Edits{"3-3:<", "7-7:>"}));
  annotated_location replaced(&set, packed);
  replaced.add_fixit_replace(packed, "w");
  EXPECT_EQ(fixits(replaced), (Edits{"3-7:w"}));
}

TEST_F(AnnotatedLocation, ManyEditsGrowTheirArray) {
  annotated_location rich(&set, at(1, 1));
  for (unsigned i = 0; i < 19; ++i) {
    // The insertions are two columns apart, at 2, 4, 6 and so on, so none of them fold.
    rich.add_fixit_insert_before(at(1, 2 + 2 * i), std::to_string(i).c_str());
    unsigned count = i + 1;
    // Two edits are held in the object and 16 on the heap, so the 19th is the first to need 32
    // slots.
    EXPECT_EQ(rich.fixit_capacity(), count <= 2 ? 0u : count <= 18 ? 16u : 32u) << count;
  }
  ASSERT_EQ(rich.fixit_count(), 19u);
  for (unsigned i = 0; i < 19; ++i)
    EXPECT_STREQ(rich.fixit_at(i)->text(), std::to_string(i).c_str());
  EXPECT_EQ(rich.last_fixit(), rich.fixit_at(18));
  rich.refuse_fixits();
  EXPECT_EQ(rich.fixit_count(), 0u);
}

TEST_F(AnnotatedLocation, RefusingImpossibleLocations) {
  annotated_location rich(&set, at(1, 1));
  EXPECT_FALSE(rich.refuse_impossible_fixit(at(1, 1)));
  // The limit itself still has columns; the next value up is the first refused.
  EXPECT_FALSE(rich.refuse_impossible_fixit(LINE_MAP_MAX_LOCATION_WITH_COLS));
  EXPECT_FALSE(rich.fixits_refused());
  EXPECT_TRUE(rich.refuse_impossible_fixit(LINE_MAP_MAX_LOCATION_WITH_COLS + 1));
  EXPECT_TRUE(rich.fixits_refused());
  // The answer is true even for a good location, because the object has already refused its edits.
  EXPECT_TRUE(rich.refuse_impossible_fixit(at(1, 1)));
}

TEST_F(AnnotatedLocation, EditQueries) {
  fixit_edit edit(at(2, 3), at(2, 5), "ab");
  EXPECT_TRUE(edit.touches_line(file, 2));
  EXPECT_FALSE(edit.touches_line(file, 1));
  std::string copy = file;
  // Files are matched by name pointer here too, so an equal copy of the name does not match.
  EXPECT_FALSE(edit.touches_line(copy.c_str(), 2));
  EXPECT_FALSE(edit.has_trailing_newline());
  // An empty text has no last character to look at and must simply answer no.
  EXPECT_FALSE(fixit_edit(at(1, 1), at(1, 1), "").has_trailing_newline());
  EXPECT_TRUE(fixit_edit(at(1, 1), at(1, 1), "x\n").has_trailing_newline());
  // The edit's next is column 5, so text starting at 6 leaves a gap. The failed call must change
  // nothing.
  EXPECT_FALSE(edit.append_if_adjacent(at(2, 6), at(2, 7), "no"));
  EXPECT_STREQ(edit.text(), "ab");
  // Starting exactly at next is accepted: the text is added at the end and next moves on to 9,
  // while start stays.
  EXPECT_TRUE(edit.append_if_adjacent(at(2, 5), at(2, 9), "cde"));
  EXPECT_STREQ(edit.text(), "abcde");
  EXPECT_EQ(edit.length(), 5u);
  EXPECT_EQ(edit.next(), at(2, 9));
  EXPECT_EQ(edit.start(), at(2, 3));
}

}  // namespace
