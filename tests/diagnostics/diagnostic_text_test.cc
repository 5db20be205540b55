// The text of diagnostics with a line table: location texts, columns,
// machine-readable fix-its, escaped strings and include chains.
#include <cstring>

#include "testlib/diagnostic-fixture.h"

namespace {

typedef EngineTest DiagnosticText;

// Builds the expanded form by hand, without the line table, so that a test can combine values
// freely, such as a null file with a line number.
expanded_source_location at(const char *file, int line, int column) {
  return expanded_source_location{file, line, column, nullptr, false};
}

// The engine returns heap memory that the caller must free; the text is copied first.
std::string location_text(diagnostic_engine *engine, expanded_source_location where) {
  char *text = diagnostic_location_text(engine, where);
  std::string result = text;
  free(text);
  return result;
}

TEST_F(DiagnosticText, LocationTexts) {
  const char *file = add_source("t.c", "\tx = 1;\n");
  struct Case {
    expanded_source_location where;
    bool show_column;
    diagnostic_column_unit unit;
    int origin;
    std::string want;
  };
  std::string f = file;
  for (const Case &c : {
           Case{at(nullptr, 0, 0), false, COLUMN_UNIT_DISPLAY, 1, "prog:"},
           Case{at(nullptr, 4, 0), false, COLUMN_UNIT_DISPLAY, 1, "prog:4:"},
           Case{at("<built-in>", 3, 2), true, COLUMN_UNIT_BYTE, 1, "<built-in>:"},
           Case{at(file, 0, 3), true, COLUMN_UNIT_BYTE, 1, f + ":"},
           Case{at(file, 1, 3), false, COLUMN_UNIT_BYTE, 1, f + ":1:"},
           Case{at(file, 1, 3), true, COLUMN_UNIT_BYTE, 1, f + ":1:3:"},
           Case{at(file, 1, 0), true, COLUMN_UNIT_BYTE, 1, f + ":1:"},
           Case{at(file, 1, 5), true, COLUMN_UNIT_BYTE, 0, f + ":1:4:"},
           // A tab before the caret: display column 10 of byte column 3.
           Case{at(file, 1, 3), true, COLUMN_UNIT_DISPLAY, 1, f + ":1:10:"},
           Case{at(file, 1, 3), true, COLUMN_UNIT_DISPLAY, 0, f + ":1:9:"},
       }) {
    // All three settings are assigned for each case because the engine is shared and would carry
    // over the previous values.
    engine->show_column = c.show_column;
    engine->column_unit = c.unit;
    engine->column_origin = c.origin;
    EXPECT_EQ(location_text(engine, c.where), c.want);
  }
}

TEST_F(DiagnosticText, ColouredLocationAndFilePrefix) {
  engine->printer->colour_on = true;
  // The colour covers the final colon of a location. In the file prefix below, the separating
  // space comes after the reset.
  EXPECT_EQ(location_text(engine, at("a.c", 2, 0)), "\033[01m\033[Ka.c:2:\033[m\033[K");
  char *prefix = diagnostic_file_prefix(engine, "a.c");
  EXPECT_STREQ(prefix, "\033[01m\033[Ka.c:\033[m\033[K ");
  free(prefix);
  engine->printer->colour_on = false;
  prefix = diagnostic_file_prefix(engine, "a.c");
  EXPECT_STREQ(prefix, "a.c: ");
  free(prefix);
}

TEST_F(DiagnosticText, ConvertedColumns) {
  const char *file = add_source("t.c", "ab\tc\n");
  engine->tab_stop = 4;
  // With a tab stop of 4, "a" and "b" take columns 1 and 2, the tab reaches through 4, and "c"
  // lands on 5, though it is the fourth byte. Columns of zero or less give -1 in either unit.
  EXPECT_EQ(converted_column_number(engine, at(file, 1, 4)), 5);
  EXPECT_EQ(converted_column_number(engine, at(file, 1, 0)), -1);
  engine->column_unit = COLUMN_UNIT_BYTE;
  EXPECT_EQ(converted_column_number(engine, at(file, 1, 4)), 4);
  EXPECT_EQ(converted_column_number(engine, at(file, 1, -2)), -1);
  child_outcome outcome = run([&] {
    // The value 7 matches no unit. It is set in the child, so this process keeps a valid engine.
    engine->column_unit = static_cast<diagnostic_column_unit>(7);
    converted_column_number(engine, at(file, 1, 4));
  });
  expect_internal_abort(outcome, "convert_column_unit", "diagnostic-text.cc");
}

TEST_F(DiagnosticText, LocatedDiagnostics) {
  const char *file = add_source("a.c", "int x;\nint y;\n");
  // Columns are off when the engine starts, so this first message has just the line; the second
  // one is made after switching them on.
  error_at(loc(file, 2, 5), "redefinition of %qs", "y");
  engine->show_column = true;
  warning_at(loc(file, 2, 5), 0, "w");
  EXPECT_EQ(text(),
            std::string(file) + ":2: error: redefinition of 'y'\n" + file + ":2:5: warning: w\n");
}

TEST_F(DiagnosticText, PrefixOfAnUnknownKindIsAnInternalError) {
  child_outcome outcome = run([&] {
    // The record is given the address of this location, so the location has to outlive it.
    annotated_location where(global_line_table, UNKNOWN_LOCATION);
    diagnostic_record record;
    diagnostic_set_info(&record, "x", nullptr, &where, DK_LAST_DIAGNOSTIC_KIND);
    diagnostic_build_prefix(engine, &record);
  });
  expect_internal_abort(outcome, "diagnostic_build_prefix", "diagnostic-text.cc");
}

TEST_F(DiagnosticText, SpanHeading) {
  // The heading goes to the printer's buffer, so it has to be flushed before text() can see it.
  engine->start_span(engine, at("h.c", 12, 0));
  pp_flush_output(engine->printer);
  EXPECT_EQ(text(), "h.c:12:\n");
}

std::string escaped(diagnostic_engine *engine, const char *text) {
  pp_printer *printer = engine->printer;
  // The buffer is read without a flush and then discarded, so the next string starts empty and
  // nothing reaches the test's output. The copy has to come before the discard.
  print_escaped_string(printer, text);
  std::string result = pp_finished_text(printer);
  pp_discard_output(printer);
  return result;
}

TEST_F(DiagnosticText, EscapedStrings) {
  struct Case {
    const char *text;
    const char *want;
  };
  // Quote, backslash, tab and newline get short escapes. Other control bytes and bytes from 0x7f
  // up become three octal digits: 0x7f is 177, 0xc3 is 303, and a carriage return is 015. UTF-8
  // text is thus escaped byte by byte.
  for (const Case &c :
       {Case{"", "\"\""}, Case{"plain text", "\"plain text\""}, Case{"q\"b\\", "\"q\\\"b\\\\\""},
        Case{"t\tn\n", "\"t\\tn\\n\""}, Case{"\x01\x7f", "\"\\001\\177\""},
        Case{"\xc3\xa9", "\"\\303\\251\""}, Case{"\r", "\"\\015\""}}) {
    EXPECT_EQ(escaped(engine, c.text), c.want) << c.text;
  }
  expect_internal_abort(run([&] { print_escaped_string(engine->printer, nullptr); }),
                        "print_escaped_string", "diagnostic-text.cc");
}

TEST_F(DiagnosticText, MachineReadableFixits) {
  const char *file = add_source("f.c", "1\n2\n3\n4\n5\n6\n\tabcdef\n");
  std::string f = file;
  for (diagnostic_extra_output mode : {EXTRA_OUTPUT_FIXITS_V1, EXTRA_OUTPUT_FIXITS_V2}) {
    // text() holds all output so far, so each round compares what was added after this point.
    size_t start = text().size();
    engine->extra_output = mode;
    // The replaced range names its last character, but the printed end is one past it. Bytes 3 to
    // 5, "bcd", print as 3-6. The tab moves "b" to display column 10, which gives 10-13. An
    // insertion has equal ends: "a" is byte 2 and display column 9.
    annotated_location where(global_line_table, loc(file, 7, 3));
    where.add_replacement_fixit(source_range{loc(file, 7, 3), loc(file, 7, 5)}, "x\ty");
    where.add_fixit_insert_before(loc(file, 7, 2), "\"new\"");
    error_at(&where, "with fix-its");
    // Mode 1 gives byte columns, mode 2 display columns after the tab.
    std::string want =
        mode == 1
            ? f + ":7: error: with fix-its\nfix-it:\"" + f + "\":{7:3-7:6}:\"x\\ty\"\nfix-it:\"" +
                  f + "\":{7:2-7:2}:\"\\\"new\\\"\"\n"
            : f + ":7: error: with fix-its\nfix-it:\"" + f + "\":{7:10-7:13}:\"x\\ty\"\nfix-it:\"" +
                  f + "\":{7:9-7:9}:\"\\\"new\\\"\"\n";
    EXPECT_EQ(text().substr(start), want) << mode;
  }
  // The column origin does not apply to fix-it lines.
  size_t start = text().size();
  engine->extra_output = EXTRA_OUTPUT_FIXITS_V1;
  engine->column_origin = 0;
  // A removal is printed as a replacement by the empty string; the single byte 3 gives 3-4. The
  // same location is used again below with the extra output switched off.
  annotated_location where(global_line_table, loc(file, 7, 3));
  where.add_fixit_remove(source_range{loc(file, 7, 3), loc(file, 7, 3)});
  warning_at(&where, 0, "w");
  EXPECT_EQ(text().substr(start), f + ":7: warning: w\nfix-it:\"" + f + "\":{7:3-7:4}:\"\"\n");
  // Without extra output there are no fix-it lines.
  start = text().size();
  engine->extra_output = EXTRA_OUTPUT_NONE;
  warning_at(&where, 0, "w");
  EXPECT_EQ(text().substr(start), f + ":7: warning: w\n");
}

TEST_F(DiagnosticText, FixitLinesNeedPrinterAndLocation) {
  expect_internal_abort(run([&] { print_parseable_fixits(engine->printer, nullptr, EXTRA_OUTPUT_FIXITS_V1, engine); }),
                        "print_parseable_fixits", "diagnostic-text.cc");
}

// main.c includes a.h at its line 3; a.h includes b.h at its line 2.
class IncludeChain : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    main_file = path_of("main.c");
    a_file = path_of("a.h");
    b_file = path_of("b.h");
    enter(main_file);
    for (uint32_t i = 1; i <= 3; ++i) main_line[i] = line(i);
    enter(a_file);
    line(1);
    line(2);
    enter(b_file);
    b_line1 = line(1);
    b_line2 = line(2);
    linemap_start_map(&set, LC_LEAVE, 0, nullptr, 0);
    a_line3 = line(3);
  }

  const char *main_file, *a_file, *b_file;
  location_t main_line[4];
  location_t b_line1, b_line2, a_line3;
};

TEST_F(IncludeChain, TwoLevelsThenNothingAgain) {
  // The chain runs from the nearest includer outwards, with a comma while another line follows and
  // a colon at the end. It is not repeated within b.h, nor after an error in main.c, since its
  // includers were already reported.
  error_at(b_line1, "first");
  error_at(b_line2, "same file");
  error_at(main_line[2], "main file");
  error_at(b_line1, "back in b.h");
  std::string m = main_file, a = a_file, b = b_file;
  EXPECT_EQ(text(), "In file included from " + a + ":2,\n                 from " + m + ":3:\n" + b +
                        ":1: error: first\n" + b + ":2: error: same file\n" + m +
                        ":2: error: main file\n" + b + ":1: error: back in b.h\n");
}

TEST_F(IncludeChain, AChainStopsAtAnIncluderAlreadyReported) {
  // This first error reports main.c:3 as the includer of a.h. The chain for b.h can then end at
  // a.h:2, with a colon because nothing more follows.
  error_at(a_line3, "in a.h");
  error_at(b_line1, "in b.h");
  std::string m = main_file, a = a_file, b = b_file;
  EXPECT_EQ(text(), "In file included from " + m + ":3:\n" + a + ":3: error: in a.h\n" +
                        "In file included from " + a + ":2:\n" + b + ":1: error: in b.h\n");
}

TEST_F(IncludeChain, ColouredChain) {
  engine->printer->colour_on = true;
  error_at(a_line3, "x");
  std::string m = main_file;
  // The colour covers the file and line, while the closing colon stays outside. Only the first
  // line is compared, so the error text does not matter here.
  EXPECT_EQ(text().substr(0, text().find('\n') + 1),
            "In file included from \033[01m\033[K" + m + ":3\033[m\033[K:\n");
}

TEST_F(IncludeChain, MainFileCountsAsReported) {
  const ordinary_map *main_map = map_at(0);
  // The query also marks the map as reported: a.h answers false once and true from then on, so the
  // order of these checks matters. The main file has no includer to report and answers true at
  // once.
  EXPECT_TRUE(include_chain_already_reported(engine, main_map));
  const ordinary_map *a_map = map_at(1);
  EXPECT_FALSE(include_chain_already_reported(engine, a_map));
  EXPECT_TRUE(include_chain_already_reported(engine, a_map));
}

}  // namespace
