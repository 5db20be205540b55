// Quoting of source lines: golden texts over small files with a real line
// table.
#include <climits>
#include <cstring>
#include <string>

#include "testlib/diagnostic-fixture.h"
#include "diagnostic-show-locus.h"
#include "input.h"

namespace {

// A label with a fixed text per range index; texts marked owned are handed
// out as copies the layout must free.
class fixed_label : public source_range_label {
 public:
  // Only the pointer is stored, so the text must outlive the label; the tests pass string
  // literals.
  explicit fixed_label(const char *text, bool owned = false) : text_(text), owned_(owned) {}
  owned_label_text get_text(unsigned) const override {
    // A null text is handed out as a borrowed null, which LabelsWithoutTextOrInAPath uses to show
    // that such a label draws no bar.
    if (!text_) return owned_label_text::borrow(nullptr);
    // An owned text is duplicated at each call, so the receiver can free its copy while text_
    // stays usable for the next call.
    return owned_ ? owned_label_text::take(checked_strdup(text_))
                  : owned_label_text::borrow(text_);
  }

 private:
  const char *text_;
  bool owned_;
};

// Tests set switches on the engine, build an annotated_location and compare the whole quoted text.
// Without line numbers each quoted row starts with one blank, so column N of the source stands at
// offset N of the expected string.
class ShowLocus : public EngineTest {
 protected:
  // The caret is switched on after the base set-up because nothing at all is quoted while
  // show_caret is false.
  void SetUp() override {
    EngineTest::SetUp();
    engine->show_caret = true;
  }

  // What quoting WHERE prints.
  std::string quote(annotated_location &where, diagnostic_kind kind = DK_ERROR) {
    // The text is copied out before the printer is emptied, so each call returns just its own
    // output. The engine still remembers the place: a test that quotes a plain location again has
    // to set last_quoted_location to 0 first, or it gets an empty string.
    show_source_locus(engine, &where, kind);
    std::string out = pp_finished_text(engine->printer);
    pp_discard_output(engine->printer);
    return out;
  }

  // A range on LINE of FILE from column START to FINISH with its caret at
  // CARET.
  location_t span(const char *file, int line, int caret, int start, int finish) {
    // FINISH is inclusive: start 3 and finish 7 mark five columns. The caret may lie anywhere in
    // the range, not just at its start.
    return make_range_location(loc(file, line, caret), loc(file, line, start),
                               loc(file, line, finish));
  }
  // For a range over several lines the caret sits at the start.
  location_t span2(const char *file, int start_line, int start, int finish_line, int finish) {
    return make_range_location(loc(file, start_line, start), loc(file, start_line, start),
                               loc(file, finish_line, finish));
  }

  // Colours are off until a test calls this; from then on the expected strings must contain the
  // escape sequences.
  void colour() {
    engine->printer->colour_on = true;
  }

  // Lines count from 1 and each one ends in a newline, so the text of a line names its own number
  // in the expected output.
  std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
};

// Resets the attributes and erases to the end of the line; it closes each coloured run in the
// expected strings.
const std::string SGR_STOP = "\033[m\033[K";
const std::string ERROR_COLOUR = "\033[01;31m\033[K";
const std::string RANGE1 = "\033[32m\033[K";
const std::string RANGE2 = "\033[34m\033[K";
// Same sequence as RANGE1; the separate name tells which role a coloured run has in an expected
// string.
const std::string FIXIT_INSERT = "\033[32m\033[K";
// Red without the bold attribute, which sets deleted text apart from the error colour.
const std::string FIXIT_DELETE = "\033[31m\033[K";
const std::string PATH_COLOUR = "\033[01;36m\033[K";

TEST_F(ShowLocus, CaretUnderTheColumn) {
  const char *file = add_source("t.c", "a\nb\nc\nd\nint x = y;\n");
  annotated_location where(&set, loc(file, 5, 3));
  EXPECT_EQ(quote(where), " int x = y;\n   ^\n");
  engine->show_line_numbers = true;
  annotated_location again(&set, loc(file, 5, 3));
  // The new object names the same column of the same line as the first, so it would be taken for a
  // repeat and print nothing.
  engine->last_quoted_location = 0;
  EXPECT_EQ(quote(again), "5 | int x = y;\n  |   ^\n");
}

TEST_F(ShowLocus, ThroughTheEngine) {
  const char *file = add_source("t.c", "int x = y;\n");
  error_at(loc(file, 1, 9), "%qs undeclared", "y");
  // The heading gives the line but no column; only the caret row tells that column 9 is meant.
  EXPECT_EQ(text(), std::string(file) + ":1: error: 'y' undeclared\n int x = y;\n         ^\n");
}

TEST_F(ShowLocus, NotesAppendedAfterAReportQuoteWithoutPrefix) {
  const char *file = add_source("t.c", "int x;\n");
  std::string f = file;
  error_at(loc(file, 1, 5), "e");
  append_note(engine, loc(file, 1, 1), "n");
  // The note lies on the line just quoted but at another column, so the line is quoted again.
  // Quoted rows start with a blank and not with the file and line.
  EXPECT_EQ(text(), f + ":1: error: e\n int x;\n     ^\n" + f + ":1: note: n\n int x;\n ^\n");
}

// Each case yields an empty string, not an empty line: two reserved locations that have no source
// line, then a real location with the caret switched off.
TEST_F(ShowLocus, NothingWithoutCaretOrLocation) {
  const char *file = add_source("t.c", "int x;\n");
  annotated_location unknown(&set, UNKNOWN_LOCATION);
  EXPECT_EQ(quote(unknown), "");
  annotated_location builtin(&set, BUILTINS_LOCATION);
  EXPECT_EQ(quote(builtin), "");
  engine->show_caret = false;
  annotated_location where(&set, loc(file, 1, 1));
  EXPECT_EQ(quote(where), "");
}

TEST_F(ShowLocus, TheSamePlaceIsQuotedOnceInARow) {
  const char *file = add_source("t.c", "int x;\n");
  annotated_location first(&set, loc(file, 1, 5));
  EXPECT_EQ(quote(first), " int x;\n     ^\n");
  annotated_location second(&set, loc(file, 1, 5));
  // The comparison uses the location, not the object: a second annotated_location at the same
  // column is still a repeat.
  EXPECT_EQ(quote(second), "");
  // A fix-it, a label or a second range is worth quoting again.
  annotated_location with_fixit(&set, loc(file, 1, 5));
  with_fixit.add_fixit_insert_before("y");
  EXPECT_NE(quote(with_fixit), "");
  fixed_label label("here");
  // Labels need this switch besides the label on the range. It stays on to the end of the test and
  // changes nothing for ranges that carry no label.
  engine->show_labels = true;
  annotated_location labelled(&set, loc(file, 1, 5), &label);
  EXPECT_EQ(quote(labelled), " int x;\n     ^\n     |\n     here\n");
  // Another place in between makes the first one new again.
  annotated_location other(&set, loc(file, 1, 1));
  // Quoting column 1 replaces the remembered location, which is what makes column 5 new for the
  // next check.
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
  // The two blanks at the end of the source line are dropped when it is quoted, but the row of
  // marks below still runs to the end of the range. In the whole-line case columns 3 to 18 carry
  // 16 tildes and columns 19 and 20 are printed as blanks.
  const std::string source = "   foo = bar + baz;\n";
  for (const Case &c : {
           Case{"caret at start", 3, 3, 7, "   ^~~~~\n"},
           Case{"caret inside", 9, 3, 11, "   ~~~~~~^~~\n"},
           // Blanks at the ends are never underlined; a caret on one is drawn.
           Case{"whole line", 1, 1, 20, " ^ ~~~~~~~~~~~~~~~~  \n"},
       }) {
    engine->last_quoted_location = 0;
    annotated_location where(&set, span(file, 1, c.caret, c.start, c.finish));
    EXPECT_EQ(quote(where), source + c.want) << c.name;
  }
}

TEST_F(ShowLocus, CaretCharactersAndRangeColours) {
  const char *file = add_source("t.c", "f(a, b, c, d);\n");
  annotated_location where(&set, loc(file, 1, 1));
  // These are the columns of a, b, c and d, so with the primary there are five ranges, each with a
  // caret of its own.
  for (int column : {3, 6, 9, 12}) where.append_range(loc(file, 1, column), 0, nullptr);
  // Entries are picked by range index. Ranges 1 and 2 get digits, while 0, 3 and 4 keep the
  // default caret.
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
  // The same five marks in the same columns as before; just the colours differ, and the primary
  // range gets no special one.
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
  // The source characters inside a range take the colour of the marks below them: f in the error
  // colour, a in the first range colour. The text between and after the ranges stays uncoloured.
  engine->colorize_source = true;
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
  silent.replace_range(0, span(file, 2, 1, 1, 5), SHOW_LINES_WITHOUT_RANGE);
  // Column 5 would otherwise get a caret under d. The lines-only range comes first and also covers
  // that column.
  silent.append_range(loc(file, 2, 5), 0, nullptr);
  EXPECT_EQ(quote(silent), " c = d;\n");
}

TEST_F(ShowLocus, TabsWidenTheLine) {
  const char *file = add_source("t.c", "\tx = 1;\nab\tc;\n");
  annotated_location first(&set, loc(file, 1, 2));
  // With the default tab stop the tab fills columns 1 to 8, so x, which is byte 2, is drawn in
  // column 9 and the caret follows it there.
  EXPECT_EQ(quote(first), "         x = 1;\n         ^\n");
  engine->tab_stop = 4;
  annotated_location second(&set, span(file, 2, 4, 2, 4));
  // With stops every 4 columns the tab after ab fills columns 3 and 4. Bytes 2 to 4 therefore
  // cover columns 2 to 5: three tildes for b and the tab, then the caret under c.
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
  // With line numbers a gap of a single line is filled by quoting that line, so 11 appears
  // although no range touches it, and no heading is needed.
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
  // The minimum margin counts the blank after the number: a margin of 6 leaves a gutter 5 wide,
  // and the row of dots fills all 6 columns.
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
  // A label may share a row with the one to its right only if it ends early enough. From column 5,
  // ab ends in column 6 and leaves column 7 free before x in column 8; first would reach column 9,
  // so it moves down a row and the bar is repeated. Labels of one column share a bar and are
  // stacked in range order.
  for (const Case &c : {
           Case{"overlapping", "first", "second", 8,
                "     |  |\n     |  second\n     first\n"},
           Case{"side by side", "ab", "x", 8, "     |  |\n     ab x\n"},
           Case{"same column", "zero", "one", 5, "     |\n     zero\n     one\n"},
       }) {
    // The left text is borrowed and the right one owned, so every case takes both ways of handing
    // out a text.
    fixed_label left(c.left), right(c.right, true);
    annotated_location where(&set, loc(file, 1, 5), &left);
    where.append_range(loc(file, 1, c.right_column), 0, &right);
    engine->last_quoted_location = 0;
    // Two ranges at column 5 draw a single caret.
    std::string carets = c.right_column == 5 ? "     ^\n" : "     ^  ^\n";
    EXPECT_EQ(quote(where), " abcdefghijklmnop\n" + carets + c.want) << c.name;
  }
}

TEST_F(ShowLocus, LabelsWithoutTextOrInAPath) {
  const char *file = add_source("t.c", "abcdefghijklmnop\n");
  engine->show_labels = true;
  fixed_label none(nullptr), text("here");
  annotated_location unlabelled(&set, loc(file, 1, 5), &none);
  // A label without text leaves out the bar as well as the text row.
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
  // The next column is exclusive: 5 to 8 replaces columns 5 to 7, and 5 to 5 is a pure insertion.
  // Dashes mark what is replaced, unless the underline of the primary range already covers exactly
  // those columns. A removal keeps its dashes, as it has no text to show.
  for (const Case &c : {
           Case{"insertion", false, 5, 5, "new_", "     ^\n     new_\n"},
           Case{"replacement", false, 5, 8, "bar", "     ^\n     ---\n     bar\n"},
           Case{"replacement underlined", true, 5, 8, "bar", "     ^~~\n     bar\n"},
           Case{"removal", true, 4, 8, "", "     ^~~\n    ----\n"},
       }) {
    location_t primary = c.exact_range ? span(file, 2, 5, 5, 7) : loc(file, 2, 5);
    annotated_location where(&set, primary);
    where.add_fixit(loc(file, 2, c.start), loc(file, 2, c.next), c.text);
    EXPECT_EQ(quote(where), source + c.want) << c.name;
  }
}

TEST_F(ShowLocus, FixitsOfOneLineDrawnAndMerged) {
  const char *file = add_source("t.c", "int foo = bar;\n");
  annotated_location apart(&set, loc(file, 1, 5));
  // Added right to left on purpose, so that the expected text proves the sorting.
  apart.add_fixit(loc(file, 1, 11), loc(file, 1, 14), "y");
  apart.add_fixit(loc(file, 1, 5), loc(file, 1, 8), "x");
  // Sorted by position; each text goes on a row below its dashes.
  EXPECT_EQ(quote(apart), " int foo = bar;\n     ^\n     ---\n     x     ---\n           y\n");
  // A text that reaches the next fix-it takes it in, with the bytes between.
  annotated_location merged(&set, loc(file, 1, 5));
  // The text is 11 columns wide and starts in column 5, so it would run to column 15, past the
  // next fix-it at 11. The merged fix-it replaces columns 5 to 13, hence nine dashes.
  merged.add_fixit(loc(file, 1, 5), loc(file, 1, 8), "longer_name");
  merged.add_fixit(loc(file, 1, 11), loc(file, 1, 14), "z");
  EXPECT_EQ(quote(merged),
            " int foo = bar;\n     ^\n     ---------\n     longer_name = z\n");
  // Two insertions close together become one text.
  annotated_location insertions(&set, loc(file, 1, 1));
  // Six columns from column 5 reach column 10, past the second insertion at 8. The foo between
  // them joins the text, and so three dashes appear although nothing was to be deleted.
  insertions.add_fixit_insert_before(loc(file, 1, 5), "const_");
  insertions.add_fixit_insert_before(loc(file, 1, 8), "_t");
  EXPECT_EQ(quote(insertions), " int foo = bar;\n ^\n     ---\n     const_foo_t\n");
}

TEST_F(ShowLocus, WholeLineInsertions) {
  const char *file = add_source("t.c", "int a;\nint foo = bar;\n");
  annotated_location where(&set, loc(file, 2, 5));
  where.add_fixit_insert_before(loc(file, 2, 1), "#include <x.h>\n");
  EXPECT_EQ(quote(where), " int a;\n+#include <x.h>\n int foo = bar;\n     ^\n");
  engine->show_line_numbers = true;
  engine->last_quoted_location = 0;
  EXPECT_EQ(quote(where), "1 | int a;\n+ |+#include <x.h>\n2 | int foo = bar;\n  |     ^\n");
  engine->min_margin_width = 6;
  engine->last_quoted_location = 0;
  // The gutter of an inserted line holds plus signs instead of a number: one in a gutter 1 wide,
  // three aligned to the right in one 5 wide.
  EXPECT_EQ(quote(where),
            "    1 | int a;\n  +++ |+#include <x.h>\n    2 | int foo = bar;\n      |     ^\n");
}

TEST_F(ShowLocus, FixitColours) {
  const char *file = add_source("t.c", "int a;\nint foo = bar;\n");
  annotated_location where(&set, loc(file, 2, 5));
  where.add_fixit_insert_before(loc(file, 2, 1), "#include <x.h>\n");
  where.add_fixit(loc(file, 2, 5), loc(file, 2, 8), "x");
  colour();
  // The plus in front of an inserted line stays uncoloured; the colour starts with the text and
  // stops before the newline. Dashes take the delete colour and the replacement the insert colour.
  EXPECT_EQ(quote(where), " int a;\n+" + FIXIT_INSERT + "#include <x.h>" + SGR_STOP +
                              "\n int foo = bar;\n     " + ERROR_COLOUR + "^" + SGR_STOP +
                              "\n     " + FIXIT_DELETE + "---" + SGR_STOP + "\n     " +
                              FIXIT_INSERT + "x" + SGR_STOP + "\n");
}

TEST_F(ShowLocus, EscapedSource) {
  const char *file = add_source("t.c", "s = \"\xc3\xa9\";\nc = '\x01';\nb = \xff;\n");
  struct Case {
    diagnostic_escape_format format;
    int line, caret;
    std::string want;
  };
  // One source character may become several columns, and the marks cover its whole escaped form:
  // the caret goes under the first column and tildes under the rest.
  for (const Case &c : {
           // U+00E9 as its two bytes: 8 columns.
           Case{ESCAPE_FORMAT_BYTES, 1, 6, " s = \"<c3><a9>\";\n      ^~~~~~~~\n"},
           Case{ESCAPE_FORMAT_UNICODE, 1, 6, " s = \"<U+00E9>\";\n      ^~~~~~~~\n"},
           Case{ESCAPE_FORMAT_BYTES, 2, 6, " c = '<01>';\n      ^~~~\n"},
           Case{ESCAPE_FORMAT_UNICODE, 2, 6, " c = '<U+0001>';\n      ^~~~~~~~\n"},
           // An undecodable byte takes 4 columns in both formats.
           Case{ESCAPE_FORMAT_UNICODE, 3, 5, " b = <ff>;\n     ^~~~\n"},
       }) {
    engine->escape_format = c.format;
    engine->last_quoted_location = 0;
    annotated_location where(&set, span(file, c.line, c.caret, c.caret, c.caret));
    where.escape_source = true;
    EXPECT_EQ(quote(where), c.want) << c.format << " " << c.line;
  }
}

TEST_F(ShowLocus, PlainSourceShowsBytesAsTheyAre) {
  const char text[] = "x = '\xe4\xb8\xad';\na\rb = c;\nn\0l;\n";
  // The length is passed because the text holds a NUL, at which a plain C string would end; the
  // subtraction drops the terminator.
  const char *file = add_source("t.c", std::string(text, sizeof text - 1));
  annotated_location wide(&set, loc(file, 1, 10));
  // The wide character takes two columns: the caret on ';' (byte 10) is
  // drawn at column 9.
  EXPECT_EQ(quote(wide), " x = '\xe4\xb8\xad';\n         ^\n");
  // A carriage return or a NUL inside the line prints as a blank.
  annotated_location controls(&set, loc(file, 2, 3));
  EXPECT_EQ(quote(controls), " a b = c;\n   ^\n");
  annotated_location nul(&set, loc(file, 3, 3));
  EXPECT_EQ(quote(nul), " n l;\n   ^\n");
}

TEST_F(ShowLocus, HorizontalScrolling) {
  std::string digits;
  for (int i = 0; i < 6; ++i) digits += "0123456789";
  // Column 32 holds a wide character that the offset cuts in two.
  std::string wide = digits.substr(0, 31) + "\xe4\xb8\xad" + digits.substr(33);
  const char *file = add_source("t.c", digits + "\n" + wide + "\n");
  diagnostic_set_caret_width(engine, 30);
  // Width 60, caret at 50, caret width 29: 32 columns are skipped so that
  // the caret and ten columns after it fit.
  annotated_location where(&set, loc(file, 1, 50));
  // Column 33 is the first one shown and holds digit 2. The caret moves by the same 32 columns,
  // from 50 to 18.
  EXPECT_EQ(quote(where), " 2345678901234567890123456789\n" + std::string(18, ' ') + "^\n");
  // Just the right half of the wide character would remain in column 33. It is printed as a blank,
  // so the digits after it still line up with the caret at 51 - 32 = 19.
  annotated_location cut(&set, loc(file, 2, 52));
  // Byte 52 is column 51 after the wide character.
  EXPECT_EQ(quote(cut), "  345678901234567890123456789\n" + std::string(19, ' ') + "^\n");
  engine->show_line_numbers = true;
  engine->last_quoted_location = 0;
  // The gutter takes 4 columns of the width: 35 are skipped.
  EXPECT_EQ(quote(where), "1 | 5678901234567890123456789\n  | " + std::string(14, ' ') + "^\n");
}

TEST_F(ShowLocus, ScrollingFollowsColumnsOnATerminal) {
  std::string digits;
  for (int i = 0; i < 6; ++i) digits += "0123456789";
  const char *file = add_source("t.c", digits + "\n");
  location_t caret = loc(file, 1, 50);
  int status = run_with_stderr(stderr_kind::terminal, {{"COLUMNS", "30"}}, [&] {
    // The width is taken from the terminal behind the printer's stream, so the stream points to
    // stderr while the width is set. It is put back before quoting; the expected text is the one
    // for an explicit width of 30.
    engine->printer->buffer->stream = stderr;
    diagnostic_set_caret_width(engine, 0);
    engine->printer->buffer->stream = stream;
    annotated_location where(&set, caret);
    // The comparison is returned as a status, 0 for equal, and checked outside the callback.
    return quote(where) == " 2345678901234567890123456789\n" + std::string(18, ' ') + "^\n"
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(ShowLocus, RulerIsAsWideAsTheQuotedLines) {
  const char *file = add_source("t.c", "abcdefghijkl\n" + std::string(120, 'x') + "\n");
  engine->show_ruler = true;
  // The caret width is unlimited here: the ruler stops with the line.
  annotated_location short_line(&set, loc(file, 1, 2));
  // Twelve columns give a row of tens and a row of units. Just the multiples of ten carry a digit
  // in the tens row.
  EXPECT_EQ(quote(short_line), "          1  \n 123456789012\n abcdefghijkl\n  ^\n");
  annotated_location long_line(&set, loc(file, 2, 1));
  std::string tens, hundreds, units;
  // Beyond 99 columns a third row is added on top. Its digit is also printed at the multiples
  // below 100, as a 0: at k = 10 the rows read 0, 1, 0 and at k = 100 they read 1, 0, 0.
  for (int k = 1; k <= 120; ++k) {
    hundreds += k % 10 ? ' ' : char('0' + k / 100 % 10);
    tens += k % 10 ? ' ' : char('0' + k / 10 % 10);
    units += char('0' + k % 10);
  }
  EXPECT_EQ(quote(long_line), " " + hundreds + "\n " + tens + "\n " + units + "\n " +
                                  std::string(120, 'x') + "\n ^\n");
  // A limited caret width ends the ruler earlier.
  diagnostic_set_caret_width(engine, 6);
  engine->last_quoted_location = 0;
  // Of a width of 6 five columns remain for the ruler. The tens row is printed even though it is
  // blank, and the source line itself is not cut.
  EXPECT_EQ(quote(short_line), "      \n 12345\n abcdefghijkl\n  ^\n");
}

TEST_F(ShowLocus, LineNumbersBelowOneTakeNoDigits) {
  const char *file = path_of("zero.c");
  linemap_start_map(&set, LC_ENTER, 0, file, 0);
  line(0);
  location_t at = column(3);
  engine->show_line_numbers = true;
  annotated_location where(&set, at);
  source_layout layout;
  source_layout_init(&layout, engine, &where, DK_ERROR);
  EXPECT_EQ(layout.linenum_width, 0);
  source_layout_destroy(&layout);
  EXPECT_EQ(quote(where), "");
}

TEST_F(ShowLocus, LayoutOfRanges) {
  const char *a = add_source("a.c", "one;\ntwo;\nthree;\n");
  const char *b = add_source("b.c", "other;\n");
  annotated_location where(&set, loc(a, 2, 1));
  where.append_range(loc(b, 1, 1), 0, nullptr);             // another file
  where.append_range(span2(a, 3, 1, 3, 5), 1, nullptr);     // kept
  source_layout layout;
  source_layout_init(&layout, engine, &where, DK_ERROR);
  ASSERT_EQ(vec_length(layout.ranges), 2u);
  const display_range &kept = (*layout.ranges)[1];
  // A dropped range closes the gap in the layout: the range stands at position 1 but keeps 2, its
  // index in the annotated_location.
  EXPECT_EQ(kept.original_index, 2u);
  EXPECT_EQ(kept.start.line, 3);
  EXPECT_EQ(kept.finish.display_column, 5);
  ASSERT_EQ(vec_length(layout.spans), 1u);
  EXPECT_EQ((*layout.spans)[0].first_line, 2u);
  EXPECT_EQ((*layout.spans)[0].last_line, 3u);
  // Restricted to the quoted lines, a range on line 1 is refused.
  location_range above = {loc(a, 1, 1), SHOW_RANGE_WITHOUT_CARET, nullptr};
  EXPECT_FALSE(maybe_add_location_range(&layout, &above, 3, true));
  EXPECT_TRUE(maybe_add_location_range(&layout, &above, 3, false));

  point_state state = {-1, false};
  // The arguments after the line are the column asked about and the first and last non-blank
  // columns: 1 and 4 for "two;".
  EXPECT_TRUE(layout_state_at_point(&layout, 2, 1, 1, 4, LAYOUT_DISPLAY_COLUMNS, &state));
  EXPECT_EQ(state.range_index, 0);
  EXPECT_TRUE(state.draw_caret);
  EXPECT_TRUE(layout_state_at_point(&layout, 3, 2, 1, 6, LAYOUT_DISPLAY_COLUMNS, &state));
  // The index is the position among the kept ranges, not the original index 2.
  EXPECT_EQ(state.range_index, 1);
  EXPECT_FALSE(state.draw_caret);
  // Outside the non-blank columns only a caret counts.
  EXPECT_FALSE(layout_state_at_point(&layout, 3, 2, 3, 6, LAYOUT_DISPLAY_COLUMNS, &state));
  // Column 6 is the semicolon: inside the non-blank columns but past the finish of the range in
  // column 5.
  EXPECT_FALSE(layout_state_at_point(&layout, 3, 6, 1, 6, LAYOUT_DISPLAY_COLUMNS, &state));
  source_layout_destroy(&layout);
}

TEST_F(ShowLocus, RangesThatCannotBeShownCollapseOrGo) {
  const char *file = add_source("t.c", "abc;\ndef;\n");
  // A range whose finish lies before its start shows as its caret.
  annotated_location backwards(&set, make_range_location(loc(file, 2, 2), loc(file, 2, 1),
                                                          loc(file, 1, 3)));
  EXPECT_EQ(quote(backwards), " def;\n  ^\n");
  // As a later range it is dropped.
  annotated_location later(&set, loc(file, 2, 4));
  later.append_range(make_range_location(loc(file, 2, 2), loc(file, 2, 1), loc(file, 1, 3)), 0,
                     nullptr);
  // A collapsed range would have left a second caret in column 2; its absence proves that the
  // range is gone.
  EXPECT_EQ(quote(later), " def;\n    ^\n");
}

TEST_F(ShowLocus, AddRangeIfNearby) {
  const char *file = add_source("t.c", "a;\nb;\nc;\nd;\n");
  annotated_location where(&set, loc(file, 2, 1));
  fixed_label label("there");
  EXPECT_FALSE(add_range_if_nearby(&where, loc(file, 4, 1), true, &label));
  EXPECT_EQ(where.range_count(), 1u);
  EXPECT_TRUE(add_range_if_nearby(&where, loc(file, 2, 2), true, &label));
  EXPECT_TRUE(add_range_if_nearby(&where, loc(file, 4, 1), false, nullptr));
  ASSERT_EQ(where.range_count(), 3u);
  EXPECT_EQ(where.range_at(1).display_kind, static_cast<uint32_t>(SHOW_RANGE_WITHOUT_CARET));
  // The very pointer is kept, not a copy, so the label has to live as long as the location is
  // quoted.
  EXPECT_EQ(where.range_at(1).label, &label);
}

class LocationsCompatible : public ShowLocus {};

TEST_F(LocationsCompatible, ByMapAndFile) {
  const char *a = add_source("a.c", "x;\ny;\n");
  location_t a1 = loc(a, 1, 1), a2 = loc(a, 2, 1);
  const char *b = add_source("b.c", "z;\n");
  location_t b1 = loc(b, 1, 1);
  // a.c again, in a map of its own.
  linemap_start_map(&set, LC_ENTER, 0, a, 1);
  location_t again = line(1);
  EXPECT_TRUE(locations_compatible(a1, a2));
  // Two maps of the same file are compatible: the file decides, not the map.
  EXPECT_TRUE(locations_compatible(a1, again));
  EXPECT_FALSE(locations_compatible(a1, b1));
  EXPECT_TRUE(locations_compatible(UNKNOWN_LOCATION, UNKNOWN_LOCATION));
  // A reserved location matches no real one, and the two reserved locations do not match each
  // other.
  EXPECT_FALSE(locations_compatible(UNKNOWN_LOCATION, a1));
  EXPECT_FALSE(locations_compatible(BUILTINS_LOCATION, UNKNOWN_LOCATION));
  // A range is reduced to its caret's location.
  EXPECT_TRUE(locations_compatible(span(a, 1, 1, 1, 2), a2));

  test_macro_name name = {"M"};
  const macro_map *map = linemap_open_macro_map(&set, macro_named(name), a2, 3);
  // Tokens 0 and 2 come from the definition on line 1, token 1 is an
  // argument spelled on line 2.
  location_t t0 = linemap_record_macro_token(map, 0, a1, a1);
  location_t t1 = linemap_record_macro_token(map, 1, a2, a1);
  location_t t2 = linemap_record_macro_token(map, 2, a1, a1);
  EXPECT_TRUE(locations_compatible(t0, t2));
  // Both tokens belong to the same expansion, but one comes from the definition and the other from
  // an argument.
  EXPECT_FALSE(locations_compatible(t0, t1));
  // An ordinary location never pairs with a token of an expansion here, even though this token is
  // spelled at that very place.
  EXPECT_FALSE(locations_compatible(t0, a1));
}

using ShowLocusDeath = ShowLocus;

// Each block breaks one rule, and the check names the function and the source file that must
// report it, so a failure somewhere else does not pass.
TEST_F(ShowLocusDeath, BrokenInvariantsAreInternalErrors) {
  const char *file = add_source("t.c", "x;\n");
  expect_internal_abort(run([&] {
                          // The value 7 matches no format. The location also asks for escaped
                          // source, because the format matters only then.
                          engine->escape_format = static_cast<diagnostic_escape_format>(7);
                          annotated_location where(&set, loc(file, 1, 1));
                          where.escape_source = true;
                          quote(where);
                        }),
                        "make_policy", "diagnostic-show-locus.cc");
  expect_internal_abort(run([&] {
                          annotated_location where(&set, loc(file, 1, 1));
                          source_layout layout;
                          source_layout_init(&layout, engine, &where, DK_ERROR);
                          // A state number below the valid ones must be refused, not used to pick
                          // a colour.
                          begin_state(&layout, -4);
                        }),
                        "begin_state", "diagnostic-show-locus.cc");
  expect_internal_abort(run([&] {
                          annotated_location where(&set, loc(file, 1, 1));
                          source_layout layout;
                          source_layout_init(&layout, engine, &where, DK_ERROR);
                          // The null range has to be caught on entry, before its fields are read.
                          maybe_add_location_range(&layout, nullptr, 1, false);
                        }),
                        "maybe_add_location_range", "diagnostic-show-locus.cc");
}

}  // namespace
