// Quoting of source lines: golden texts over small files with a real line
// table.
#include <climits>
#include <cstring>
#include <string>

#include "diagnostic-fixture.h"
#include "diagnostic-show-locus.h"
#include "input.h"

namespace {

// A label with a fixed text per range index; texts marked owned are handed
// out as copies the layout must free.
class fixed_label : public source_range_label {
 public:
  // Keeps the pointer and not a copy of the text, so the text must outlive the label. The tests
  // pass string literals.
  explicit fixed_label(const char *text, bool owned = false) : text_(text), owned_(owned) {}
  owned_label_text get_text(unsigned) const override {
    // A null text is passed on as null, which the layout takes as no label at all. The owned path
    // must not be reached with it, as there would be nothing to duplicate.
    if (!text_) return owned_label_text::borrow(nullptr);
    return owned_ ? owned_label_text::take(checked_strdup(text_))
                  : owned_label_text::borrow(text_);
  }

 private:
  const char *text_;
  bool owned_;
};

class ShowLocus : public EngineTest {
 protected:
  // The base set-up runs first, so the flag set here is what every test starts from. With it off,
  // quoting prints nothing.
  void SetUp() override {
    EngineTest::SetUp();
    engine->show_caret = true;
  }

  // What quoting WHERE prints.
  std::string quote(annotated_location &where, diagnostic_kind kind = DK_ERROR) {
    // The finished text is copied out before the printer is emptied, so each call returns its own
    // output and nothing from an earlier one. The engine does remember the last place quoted,
    // which is why tests that quote a place again first set last_quoted_location to 0.
    show_source_locus(engine, &where, kind);
    std::string out = pp_finished_text(engine->printer);
    pp_discard_output(engine->printer);
    return out;
  }

  // A range on LINE of FILE from column START to FINISH with its caret at
  // CARET.
  location_t span(const char *file, int line, int caret, int start, int finish) {
    // The caret goes first here, then the start and the finish. Columns count from 1 and the
    // finish is included, so a range from 3 to 7 covers five columns.
    return make_range_location(loc(file, line, caret), loc(file, line, start),
                               loc(file, line, finish));
  }
  // The caret sits on the start of the range.
  location_t span2(const char *file, int start_line, int start, int finish_line, int finish) {
    return make_range_location(loc(file, start_line, start), loc(file, start_line, start),
                               loc(file, finish_line, finish));
  }

  // Colours the annotations. Colouring the quoted source text as well takes the separate flag
  // colorize_source.
  void colour() {
    engine->printer->colour_on = true;
  }

  // Columns 1 to 4 of every line hold the word "line", which is what the four-wide ranges below
  // underline.
  std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
};

const std::string SGR_STOP = "\033[m\033[K";
const std::string ERROR_COLOUR = "\033[01;31m\033[K";
const std::string RANGE1 = "\033[32m\033[K";
const std::string RANGE2 = "\033[34m\033[K";
// The same sequence as RANGE1, so in an expected text only the row tells an insertion from a
// range.
const std::string FIXIT_INSERT = "\033[32m\033[K";
const std::string FIXIT_DELETE = "\033[31m\033[K";
const std::string PATH_COLOUR = "\033[01;36m\033[K";

TEST_F(ShowLocus, CaretUnderTheColumn) {
  const char *file = add_source("t.c", "a\nb\nc\nd\nint x = y;\n");
  annotated_location where(&set, loc(file, 5, 3));
  // A quoted row starts with a one-space margin, so without tabs column n has n characters before
  // it. The caret for column 3 follows three spaces. With line numbers on, the same margin comes
  // after the bar.
  EXPECT_EQ(quote(where), " int x = y;\n   ^\n");
  engine->show_line_numbers = true;
  annotated_location again(&set, loc(file, 5, 3));
  engine->last_quoted_location = 0;
  EXPECT_EQ(quote(again), "5 | int x = y;\n  |   ^\n");
}

TEST_F(ShowLocus, ThroughTheEngine) {
  const char *file = add_source("t.c", "int x = y;\n");
  error_at(loc(file, 1, 9), "%qs undeclared", "y");
  // The heading gives the line but not the column, so column 9 shows only in the caret's position.
  EXPECT_EQ(text(), std::string(file) + ":1: error: 'y' undeclared\n int x = y;\n         ^\n");
}

TEST_F(ShowLocus, NothingWithoutCaretOrLocation) {
  const char *file = add_source("t.c", "int x;\n");
  annotated_location unknown(&set, UNKNOWN_LOCATION);
  EXPECT_EQ(quote(unknown), "");
  annotated_location builtin(&set, BUILTINS_LOCATION);
  EXPECT_EQ(quote(builtin), "");
  engine->show_caret = false;
  // This location is a real one, so the empty result comes from show_caret alone.
  annotated_location where(&set, loc(file, 1, 1));
  EXPECT_EQ(quote(where), "");
}

TEST_F(ShowLocus, TheSamePlaceIsQuotedOnceInARow) {
  const char *file = add_source("t.c", "int x;\n");
  annotated_location first(&set, loc(file, 1, 5));
  EXPECT_EQ(quote(first), " int x;\n     ^\n");
  // A new object for the same place is still skipped: what counts is the location, not the object
  // that carries it.
  annotated_location second(&set, loc(file, 1, 5));
  EXPECT_EQ(quote(second), "");
  // A fix-it, a label or a second range is worth quoting again.
  annotated_location with_fixit(&set, loc(file, 1, 5));
  with_fixit.add_fixit_insert_before("y");
  EXPECT_NE(quote(with_fixit), "");
  fixed_label label("here");
  engine->show_labels = true;
  annotated_location labelled(&set, loc(file, 1, 5), &label);
  EXPECT_EQ(quote(labelled), " int x;\n     ^\n     |\n     here\n");
  // Another place in between makes the first one new again.
  annotated_location other(&set, loc(file, 1, 1));
  EXPECT_NE(quote(other), "");
  annotated_location third(&set, loc(file, 1, 5));
  EXPECT_EQ(quote(third), " int x;\n     ^\n");
}

TEST_F(ShowLocus, RangesAndUnderlines) {
  const char *file = add_source("t.c", "  foo = bar + baz;  \n");
  struct Case {
    const char *name;
    int caret, start, finish;
    std::string want;
  };
  // The text starts at column 3 and ends at column 18, with blanks at 19 and 20. The quoted row
  // loses those trailing blanks.
  const std::string source = "   foo = bar + baz;\n";
  for (const Case &c : {
           Case{"caret at start", 3, 3, 7, "   ^~~~~\n"},
           Case{"caret inside", 9, 3, 11, "   ~~~~~~^~~\n"},
           // Blanks at the ends are never underlined; a caret on one is drawn.
           Case{"whole line", 1, 1, 20, " ^ ~~~~~~~~~~~~~~~~  \n"},
       }) {
    // Forgets the place quoted by the previous case, so that no case depends on the one before it.
    engine->last_quoted_location = 0;
    annotated_location where(&set, span(file, 1, c.caret, c.start, c.finish));
    // For the whole line, the caret stands on the blank in column 1, column 2 stays empty and the
    // underline runs from 3 to 18. The row still has spaces for columns 19 and 20, though the
    // source row above it was trimmed. Blanks inside the text, such as column 6, are underlined.
    EXPECT_EQ(quote(where), source + c.want) << c.name;
  }
}

TEST_F(ShowLocus, CaretCharactersAndRangeColours) {
  const char *file = add_source("t.c", "f(a, b, c, d);\n");
  annotated_location where(&set, loc(file, 1, 1));
  for (int column : {3, 6, 9, 12}) where.append_range(loc(file, 1, column), 0, nullptr);
  // The index is that of the range, with the primary as 0, so these two belong to the carets at
  // columns 3 and 6. Ranges without a character of their own fall back to '^'.
  engine->caret_chars[1] = '1';
  engine->caret_chars[2] = '2';
  EXPECT_EQ(quote(where), " f(a, b, c, d);\n ^ 1  2  ^  ^\n");
  colour();
  engine->last_quoted_location = 0;
  // The primary range takes the kind's colour, the others alternate.
  EXPECT_EQ(quote(where), " f(a, b, c, d);\n " + ERROR_COLOUR + "^" + SGR_STOP + " " + RANGE1 +
                              "1" + SGR_STOP + "  " + RANGE2 + "2" + SGR_STOP + "  " + RANGE1 +
                              "^" + SGR_STOP + "  " + RANGE2 + "^" + SGR_STOP + "\n");
  // A path diagnostic draws every range in the path colour.
  engine->last_quoted_location = 0;
  std::string path_row = " " + PATH_COLOUR + "^" + SGR_STOP + " " + PATH_COLOUR + "1" + SGR_STOP +
                         "  " + PATH_COLOUR + "2" + SGR_STOP + "  " + PATH_COLOUR + "^" +
                         SGR_STOP + "  " + PATH_COLOUR + "^" + SGR_STOP + "\n";
  EXPECT_EQ(quote(where, DK_PATH), " f(a, b, c, d);\n" + path_row);
}

TEST_F(ShowLocus, ColouredSource) {
  const char *file = add_source("t.c", "f(a, b);\n");
  annotated_location where(&set, loc(file, 1, 1));
  where.append_range(loc(file, 1, 3), 1, nullptr);
  colour();
  engine->colorize_source = true;
  // Source characters under a range take the colour of their annotation, while the bracket and the
  // rest of the line stay plain. The second range was added without a caret, so it is drawn as
  // '~'.
  EXPECT_EQ(quote(where), " " + ERROR_COLOUR + "f" + SGR_STOP + "(" + RANGE1 + "a" + SGR_STOP +
                              ", b);\n " + ERROR_COLOUR + "^" + SGR_STOP + " " + RANGE1 + "~" +
                              SGR_STOP + "\n");
}

TEST_F(ShowLocus, LinesOnlyRanges) {
  const char *file = add_source("t.c", "a = b;\nc = d;\n");
  // A range that shows only its lines draws nothing ...
  annotated_location drawn(&set, loc(file, 1, 1));
  drawn.append_range(span(file, 2, 1, 1, 5), SHOW_LINES_WITHOUT_RANGE, nullptr);
  EXPECT_EQ(quote(drawn), " a = b;\n ^\n c = d;\n");
  // ... and stops the ranges after it from drawing their row.
  annotated_location silent(&set, loc(file, 2, 1));
  // Here the lines-only range takes the primary's place at index 0, so the caret asked for at
  // column 5 comes after it and is lost.
  silent.replace_range(0, span(file, 2, 1, 1, 5), SHOW_LINES_WITHOUT_RANGE);
  silent.append_range(loc(file, 2, 5), 0, nullptr);
  EXPECT_EQ(quote(silent), " c = d;\n");
}

TEST_F(ShowLocus, TabsWidenTheLine) {
  const char *file = add_source("t.c", "\tx = 1;\nab\tc;\n");
  annotated_location first(&set, loc(file, 1, 2));
  // Locations count bytes while rows are laid out in display columns. The tab is byte 1 and fills
  // eight columns, so x, at byte 2, is drawn in column 9.
  EXPECT_EQ(quote(first), "         x = 1;\n         ^\n");
  engine->tab_stop = 4;
  annotated_location second(&set, span(file, 2, 4, 2, 4));
  // With stops every 4 columns, the tab after "ab" fills columns 3 and 4 and c lands in column 5.
  // The underline covers b and both columns of the tab.
  EXPECT_EQ(quote(second), " ab  c;\n  ~~~^\n");
}

TEST_F(ShowLocus, SpansWithAndWithoutLineNumbers) {
  const char *file = add_source("t.c", numbered_lines(20));
  std::string f = file;
  auto two_ranges = [&](annotated_location &where) {
    where.append_range(span(file, 12, 1, 1, 4), SHOW_RANGE_WITHOUT_CARET, nullptr);
  };
  annotated_location plain(&set, loc(file, 10, 1));
  two_ranges(plain);
  EXPECT_EQ(quote(plain), " line 10\n ^\n" + f + ":12:\n line 12\n ~~~~\n");
  engine->show_line_numbers = true;
  engine->last_quoted_location = 0;
  annotated_location numbered(&set, loc(file, 10, 1));
  two_ranges(numbered);
  // With numbers on, the single line between the two is quoted as well, which joins them into one
  // span with neither a heading nor a gap row.
  EXPECT_EQ(quote(numbered),
            "10 | line 10\n   | ^\n11 | line 11\n12 | line 12\n   | ~~~~\n");
}

TEST_F(ShowLocus, GapRowsAndGutterWidth) {
  const char *file = add_source("t.c", numbered_lines(9));
  engine->show_line_numbers = true;
  annotated_location where(&set, loc(file, 2, 1));
  where.append_range(span(file, 9, 1, 1, 4), SHOW_RANGE_WITHOUT_CARET, nullptr);
  // Two spans: the gutter is at least 3 wide, and a row of dots parts them.
  EXPECT_EQ(quote(where), "  2 | line 2\n    | ^\n....\n  9 | line 9\n    | ~~~~\n");
  // The number field is one narrower than this minimum, so 6 gives five columns. The row of dots
  // is one wider than the field: four dots for a field of 3, six for a field of 5.
  engine->min_margin_width = 6;
  engine->last_quoted_location = 0;
  EXPECT_EQ(quote(where),
            "    2 | line 2\n      | ^\n......\n    9 | line 9\n      | ~~~~\n");
}

TEST_F(ShowLocus, HeadingBeforeAFirstSpanAboveThePrimaryLine) {
  const char *file = add_source("t.c", numbered_lines(9));
  std::string f = file;
  annotated_location where(&set, loc(file, 9, 1));
  where.append_range(span(file, 2, 3, 3, 3), 0, nullptr);
  EXPECT_EQ(quote(where), f + ":2:\n line 2\n   ^\n" + f + ":9:\n line 9\n ^\n");
}

TEST_F(ShowLocus, UnreadableLinesAreSkipped) {
  const char *file = add_source("t.c", "a = b;\n", 0, 3);
  annotated_location where(&set, span2(file, 1, 1, 3, 2));
  EXPECT_EQ(quote(where), " a = b;\n ^~~~~~\n");
}

TEST_F(ShowLocus, RangesOverSeveralLines) {
  const char *file = add_source("t.c", "  call(a,\n       b);\n");
  annotated_location where(&set, span2(file, 1, 3, 2, 9));
  // The first line is underlined to its last non-blank column, the last one
  // from its first non-blank column.
  EXPECT_EQ(quote(where), "   call(a,\n   ^~~~~~~\n        b);\n        ~~\n");
}

TEST_F(ShowLocus, Labels) {
  const char *file = add_source("t.c", "abcdefghijklmnop\n");
  engine->show_labels = true;
  struct Case {
    const char *name;
    const char *left, *right;
    int right_column;
    std::string want;
  };
  // Labels are placed from the right. "first" would fill columns 5 to 9 and run into the label at
  // 8, so it drops to a lower row and keeps a bar beside "second". "ab" ends at column 6 and
  // shares the row. Labels at one column share a bar and are listed in range order.
  for (const Case &c : {
           Case{"overlapping", "first", "second", 8,
                "     |  |\n     |  second\n     first\n"},
           Case{"side by side", "ab", "x", 8, "     |  |\n     ab x\n"},
           Case{"same column", "zero", "one", 5, "     |\n     zero\n     one\n"},
       }) {
    // One label lends its text and the other hands over a copy, so both kinds of ownership go
    // through the same layout.
    fixed_label left(c.left), right(c.right, true);
    annotated_location where(&set, loc(file, 1, 5), &left);
    where.append_range(loc(file, 1, c.right_column), 0, &right);
    engine->last_quoted_location = 0;
    // Two ranges at the same column leave a single caret.
    std::string carets = c.right_column == 5 ? "     ^\n" : "     ^  ^\n";
    EXPECT_EQ(quote(where), " abcdefghijklmnop\n" + carets + c.want) << c.name;
  }
}

TEST_F(ShowLocus, LabelsWithoutTextOrInAPath) {
  const char *file = add_source("t.c", "abcdefghijklmnop\n");
  engine->show_labels = true;
  fixed_label none(nullptr), text("here");
  // A label whose text is null gets no bar either, so the output is that of a plain caret.
  annotated_location unlabelled(&set, loc(file, 1, 5), &none);
  EXPECT_EQ(quote(unlabelled), " abcdefghijklmnop\n     ^\n");
  colour();
  annotated_location path(&set, loc(file, 1, 3), &text);
  // The bar takes the path colour, the text none.
  EXPECT_EQ(quote(path, DK_PATH), " abcdefghijklmnop\n   " + PATH_COLOUR + "^" + SGR_STOP +
                                      "\n   " + PATH_COLOUR + "|" + SGR_STOP + "\n   here\n");
}

TEST_F(ShowLocus, FixitRows) {
  const char *file = add_source("t.c", "int a;\nint foo = bar;\n");
  struct Case {
    const char *name;
    bool exact_range;
    int start, next;
    const char *text;
    std::string want;
  };
  const std::string source = " int foo = bar;\n";
  // The second position is one past the end: 5 to 8 covers "foo", and equal positions make an
  // insertion. An empty text is a removal. Dashes mark the columns that go, except where the
  // primary range already underlines exactly those columns, as in the third case. The removal from
  // 4 to 8 is wider than the range and gets its four dashes.
  for (const Case &c : {
           Case{"insertion", false, 5, 5, "new_", "     ^\n     new_\n"},
           Case{"replacement", false, 5, 8, "bar", "     ^\n     ---\n     bar\n"},
           Case{"replacement underlined", true, 5, 8, "bar", "     ^~~\n     bar\n"},
           Case{"removal", true, 4, 8, "", "     ^~~\n    ----\n"},
       }) {
    location_t primary = c.exact_range ? span(file, 2, 5, 5, 7) : loc(file, 2, 5);
    // No reset of the last place is needed in this loop, because a location that carries a fix-it
    // is quoted again.
    annotated_location where(&set, primary);
    where.add_fixit(loc(file, 2, c.start), loc(file, 2, c.next), c.text);
    EXPECT_EQ(quote(where), source + c.want) << c.name;
  }
}

TEST_F(ShowLocus, FixitsOfOneLineDrawnAndMerged) {
  const char *file = add_source("t.c", "int foo = bar;\n");
  annotated_location apart(&set, loc(file, 1, 5));
  apart.add_fixit(loc(file, 1, 11), loc(file, 1, 14), "y");
  apart.add_fixit(loc(file, 1, 5), loc(file, 1, 8), "x");
  // Sorted by position; each text goes on a row below its dashes.
  EXPECT_EQ(quote(apart), " int foo = bar;\n     ^\n     ---\n     x     ---\n           y\n");
  // A text that reaches the next fix-it takes it in, with the bytes between.
  annotated_location merged(&set, loc(file, 1, 5));
  // The new name is 11 characters long from column 5 and so runs past column 11, where the next
  // fix-it starts. The two become one replacement of columns 5 to 13, nine dashes wide, and the "
  // = " between them is copied into its text.
  merged.add_fixit(loc(file, 1, 5), loc(file, 1, 8), "longer_name");
  merged.add_fixit(loc(file, 1, 11), loc(file, 1, 14), "z");
  EXPECT_EQ(quote(merged),
            " int foo = bar;\n     ^\n     ---------\n     longer_name = z\n");
  // Two insertions close together become one text.
  annotated_location insertions(&set, loc(file, 1, 1));
  // "const_" is six wide from column 5 and reaches past column 8, so "foo" is taken in between.
  // The merged insertion is then drawn as a replacement, with dashes under "foo".
  insertions.add_fixit_insert_before(loc(file, 1, 5), "const_");
  insertions.add_fixit_insert_before(loc(file, 1, 8), "_t");
  EXPECT_EQ(quote(insertions), " int foo = bar;\n ^\n     ---\n     const_foo_t\n");
}

TEST_F(ShowLocus, WholeLineInsertions) {
  const char *file = add_source("t.c", "int a;\nint foo = bar;\n");
  annotated_location where(&set, loc(file, 2, 5));
  where.add_fixit_insert_before(loc(file, 2, 1), "#include <x.h>\n");
  // A text inserted at column 1 that ends in a newline is shown as a row of its own, marked '+',
  // above the line it precedes. The line before is quoted too, to show where the new one goes.
  EXPECT_EQ(quote(where), " int a;\n+#include <x.h>\n int foo = bar;\n     ^\n");
  engine->show_line_numbers = true;
  engine->last_quoted_location = 0;
  EXPECT_EQ(quote(where), "1 | int a;\n+ |+#include <x.h>\n2 | int foo = bar;\n  |     ^\n");
  engine->min_margin_width = 6;
  engine->last_quoted_location = 0;
  // Pluses stand where the number would be: one in a field one wide, three after two blanks in a
  // field of five.
  EXPECT_EQ(quote(where),
            "    1 | int a;\n  +++ |+#include <x.h>\n    2 | int foo = bar;\n      |     ^\n");
}

TEST_F(ShowLocus, FixitColours) {
  const char *file = add_source("t.c", "int a;\nint foo = bar;\n");
  annotated_location where(&set, loc(file, 2, 5));
  where.add_fixit_insert_before(loc(file, 2, 1), "#include <x.h>\n");
  where.add_fixit(loc(file, 2, 5), loc(file, 2, 8), "x");
  colour();
  // The '+' that marks the new line stays uncoloured and its text takes the insertion colour,
  // which stops before the newline. The replacement on the same line is drawn separately below the
  // caret, its dashes in the deletion colour.
  EXPECT_EQ(quote(where), " int a;\n+" + FIXIT_INSERT + "#include <x.h>" + SGR_STOP +
                              "\n int foo = bar;\n     " + ERROR_COLOUR + "^" + SGR_STOP +
                              "\n     " + FIXIT_DELETE + "---" + SGR_STOP + "\n     " +
                              FIXIT_INSERT + "x" + SGR_STOP + "\n");
}

}  // namespace
