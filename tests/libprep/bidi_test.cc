#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostic-path.h"
#include "diagnostic-show-locus.h"
#include "libprep/bidi.h"
#include "libprep/errors.h"
#include "libprep/line-clean.h"
#include "reader-fixture.h"

namespace {

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Each row is one character in two spellings that must give the same kind. The last three rows are
// near misses: they share the lead byte 0xE2 with the real ones, so looking at that byte alone
// would not do.
TEST(BidiRecognition, Utf8AndUcnSpellings) {
  struct row {
    const char *utf8;
    const char *ucn;  // the digits after \u
    bidi_kind kind;
  } rows[] = {
      {"\xE2\x80\x8E", "200E", BIDI_LRM}, {"\xE2\x80\x8F", "200f", BIDI_RLM},
      {"\xE2\x80\xAA", "202A", BIDI_LRE}, {"\xE2\x80\xAB", "202b", BIDI_RLE},
      {"\xE2\x80\xAC", "202C", BIDI_PDF}, {"\xE2\x80\xAD", "202D", BIDI_LRO},
      {"\xE2\x80\xAE", "202e", BIDI_RLO}, {"\xE2\x81\xA6", "2066", BIDI_LRI},
      {"\xE2\x81\xA7", "2067", BIDI_RLI}, {"\xE2\x81\xA8", "2068", BIDI_FSI},
      {"\xE2\x81\xA9", "2069", BIDI_PDI}, {"\xE2\x80\xA9", "2029", BIDI_NONE},
      {"\xE2\x81\xA5", "2065", BIDI_NONE}, {"\xE2\x82\xAC", "20AC", BIDI_NONE},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.ucn);
    EXPECT_EQ(bidi_kind_of_utf8(u(c.utf8), 3), c.kind);
    EXPECT_EQ(bidi_kind_of_ucn(u(c.ucn), 4, false), c.kind);
    // Eight digits spell the same code point once padded: "0000" and "202A" make \U0000202A.
    std::string long_form = std::string("0000") + c.ucn;
    EXPECT_EQ(bidi_kind_of_ucn(u(long_form.c_str()), 8, true), c.kind);
  }
  // A sequence cut short, too few digits, a code point above U+FFFF whose last four digits look
  // right, and a digit that is not hexadecimal must all give no kind.
  EXPECT_EQ(bidi_kind_of_utf8(u("\xE2\x80\xAE"), 2), BIDI_NONE);
  EXPECT_EQ(bidi_kind_of_ucn(u("202"), 3, false), BIDI_NONE);
  EXPECT_EQ(bidi_kind_of_ucn(u("0001202E"), 8, true), BIDI_NONE);
  EXPECT_EQ(bidi_kind_of_ucn(u("202G"), 4, false), BIDI_NONE);
}

TEST(BidiStack, PushPopAndIsolates) {
  bidi_reset();
  bidi_on_char(BIDI_LRM, false, 5);
  EXPECT_EQ(bidi_depth(), 0u);
  // The isolate at 10 lies below the embedding at 11. Index 0 is the oldest frame, so it wants a
  // PDI while the top wants a PDF.
  bidi_on_char(BIDI_RLI, false, 10);
  bidi_on_char(BIDI_LRE, true, 11);
  EXPECT_EQ(bidi_top_closing_kind(), BIDI_PDF);
  EXPECT_TRUE(bidi_top_is_ucn());
  EXPECT_EQ(bidi_top_location(), 11u);
  EXPECT_EQ(bidi_closing_kind(0), BIDI_PDI);
  // PDF does not close an isolate; PDI pops through embeddings to it.
  bidi_on_char(BIDI_LRO, false, 12);
  bidi_on_char(BIDI_PDI, false, 13);
  EXPECT_EQ(bidi_depth(), 0u);
  // The PDF at 15 finds an isolate on top and must leave it, so the depth stays 1.
  bidi_on_char(BIDI_LRI, false, 14);
  bidi_on_char(BIDI_PDF, false, 15);
  EXPECT_EQ(bidi_depth(), 1u);
  bidi_reset();
  // A PDI without an isolate changes nothing.
  bidi_on_char(BIDI_RLE, false, 16);
  bidi_on_char(BIDI_PDI, false, 17);
  EXPECT_EQ(bidi_depth(), 1u);
  bidi_reset();
  EXPECT_EQ(bidi_top_closing_kind(), BIDI_NONE);
}

// The first sixteen frames need no heap, and capacity counts heap slots only, so it is 0 until the
// seventeenth frame lands in heap[0].
TEST(BidiStack, SeventeenthFrameGoesToTheHeap) {
  bidi_reset();
  for (unsigned i = 0; i < 16; ++i) bidi_on_char(BIDI_LRE, false, 100 + i);
  EXPECT_EQ(bidi_contexts().capacity, 0u);
  bidi_on_char(BIDI_RLO, false, 200);
  EXPECT_EQ(bidi_depth(), 17u);
  ASSERT_NE(bidi_contexts().heap, nullptr);
  EXPECT_EQ(bidi_contexts().capacity, 16u);
  EXPECT_EQ(bidi_contexts().heap[0].kind, BIDI_RLO);
  EXPECT_EQ(bidi_frame_at(16).location, 200u);
  // Twenty more frames make 37, of which 21 are on the heap: more than 16 slots, so the capacity
  // doubles to 32. Frame 36 is the last one pushed (300 + 19), and frame 3 still lies among the
  // first sixteen.
  for (unsigned i = 0; i < 20; ++i) bidi_on_char(BIDI_LRI, false, 300 + i);
  EXPECT_EQ(bidi_contexts().capacity, 32u);
  EXPECT_EQ(bidi_frame_at(36).location, 319u);
  EXPECT_EQ(bidi_frame_at(3).location, 103u);
  // The top is itself an isolate, so this PDI pops one frame and not the whole run.
  bidi_on_char(BIDI_PDI, false, 0);
  EXPECT_EQ(bidi_depth(), 36u);
  bidi_reset();
}

TEST(BidiNames, DisplayNames) {
  EXPECT_STREQ(bidi_kind_name(BIDI_PDI), "U+2069 (POP DIRECTIONAL ISOLATE)");
  EXPECT_STREQ(bidi_kind_name(BIDI_LRE), "U+202A (LEFT-TO-RIGHT EMBEDDING)");
  EXPECT_STREQ(bidi_kind_name(BIDI_RLM), "U+200F (RIGHT-TO-LEFT MARK)");
  // The death tests run the call in a child process and look for "to_str" in what it prints to
  // stderr.
  EXPECT_DEATH(bidi_kind_name(BIDI_NONE), "to_str");
  EXPECT_DEATH(bidi_kind_name(static_cast<bidi_kind>(12)), "to_str");
}

// Runs whole lines through the recognisers and warnings, with the shared context stack emptied
// before and after each test.
class BidiWarnings : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    bidi_reset();
  }
  void TearDown() override {
    bidi_reset();
    ReaderFixture::TearDown();
  }
  // Lexes nothing: recognises every control character of LINE (UTF-8 and
  // \u escapes) in order, then checks for open contexts at its end.
  void scan(const std::string &text) {
    push_text(text);
    _cpp_prepare_line(reader);
    const unsigned char *p = buffer.line_base;
    for (; *p != '\n'; ++p) {
      location_t loc = 0;
      // No continuation byte of UTF-8 can be 0xE2, so stepping one byte at a time cannot recognise
      // a character twice. BIDI_NONE is passed on to the warning as well.
      if (*p == 0xE2) {
        bidi_kind kind = bidi_recognise_utf8(reader, p, &loc);
        warn_bidi_control_char(reader, kind, false, loc);
      } else if (p[0] == '\\' && (p[1] == 'u' || p[1] == 'U')) {
        // The recogniser starts at the digits, past the backslash and the letter; a capital U
        // announces eight of them instead of four.
        bidi_kind kind = bidi_recognise_ucn(reader, p + 2, p[1] == 'U', &loc);
        warn_bidi_control_char(reader, kind, true, loc);
      }
    }
    warn_unclosed_bidi_contexts(reader, p);
  }
};

TEST_F(BidiWarnings, UnpairedUtf8) {
  // The literal is split after \xAE because the following b would otherwise be read as one more
  // hex digit.
  scan("\"a\xE2\x80\xAE" "b\"");
  ASSERT_EQ(messages(), std::vector<std::string>{"unpaired UTF-8 bidirectional control character detected"});
  const recorded_diagnostic &d = recorded_diagnostics()[0];
  EXPECT_EQ(d.reason, PW_BIDIRECTIONAL);
  EXPECT_EQ(d.level, DL_WARNING);
  // Seven bytes stand on the line, so its end is column 8. The two ranges are that end and the one
  // open context.
  EXPECT_EQ(d.column, 8);  // the line's end
  EXPECT_EQ(d.range_count, 2u);
  EXPECT_EQ(bidi_depth(), 0u);
}

TEST_F(BidiWarnings, UnpairedPluralAndPaired) {
  // An embedding and an isolate are both open at the end: two contexts and the line's end give
  // three ranges, and the message turns plural.
  scan("\xE2\x80\xAB\xE2\x81\xA6x");
  EXPECT_EQ(messages(), std::vector<std::string>{"unpaired UTF-8 bidirectional control characters detected"});
  EXPECT_EQ(recorded_diagnostics()[0].range_count, 3u);
  recorded_diagnostics().clear();
  scan("\xE2\x80\xAB" "x\xE2\x80\xAC");
  EXPECT_TRUE(messages().empty());
}

TEST_F(BidiWarnings, UcnSpellingNeedsLevelFour) {
  scan("\"\\u202E\"");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(bidi_depth(), 0u);
  reader->opts.bidi_warning_level = 5;
  scan("\"\\u202E\"");
  EXPECT_EQ(messages(), std::vector<std::string>{"unpaired UTF-8 bidirectional control character detected"});
}

TEST_F(BidiWarnings, AnyLevelReportsEveryCharacter) {
  // A PDI with nothing open is reported as a closer without a context, while a mark such as RLM,
  // which opens nothing, gets the general message below.
  reader->opts.bidi_warning_level = 2;
  scan("x\xE2\x81\xA9y");
  ASSERT_EQ(messages(), std::vector<std::string>{
                            "\"U+2069 (POP DIRECTIONAL ISOLATE)\" is closing an unopened context"});
  // The location covers the three bytes.
  source_range range = linemap_location_range(&set, recorded_diagnostics()[0].location);
  EXPECT_EQ(int(ordinary_map_column(map_at(0), range.start)), 2);
  EXPECT_EQ(int(ordinary_map_column(map_at(0), range.finish)), 4);
  recorded_diagnostics().clear();
  scan("\xE2\x80\x8F");
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "found problematic Unicode character \"U+200F (RIGHT-TO-LEFT MARK)\""});
  recorded_diagnostics().clear();
  scan("\\u200F");  // UCNs only with bit 4
  EXPECT_TRUE(messages().empty());
  // 6 is 4 + 2, so the mark is now reported in its \U spelling too.
  reader->opts.bidi_warning_level = 6;
  scan("\\U0000200f");
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(BidiWarnings, MismatchedSpellingAtLevelFive) {
  reader->opts.bidi_warning_level = 5;
  scan("\xE2\x80\xAA" "x\\u202C");
  ASSERT_EQ(messages(),
            std::vector<std::string>{
                "UTF-8 vs UCN mismatch when closing a context by \"U+202C (POP DIRECTIONAL FORMATTING)\""});
  EXPECT_EQ(recorded_diagnostics()[0].range_count, 2u);
  recorded_diagnostics().clear();
  // Without bit 4 the same line is quiet: neither a mismatch nor an unpaired context is reported.
  reader->opts.bidi_warning_level = 1;
  scan("\xE2\x80\xAA" "x\\u202C");
  EXPECT_TRUE(messages().empty());
}

TEST_F(BidiWarnings, LevelZeroStillTracks) {
  reader->opts.bidi_warning_level = 0;
  scan("\xE2\x80\xAE");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(bidi_depth(), 0u);
}

// The labels of the unpaired warning, read while the warning is reported.
std::vector<std::string> label_texts;
// The callback has no parameter for the test object, so the texts go to a variable of the file.
// Clearing it first leaves the labels of the latest diagnostic only.
bool record_labels(preproc_reader *, int, int, annotated_location *location, const char *,
                   va_list *) {
  label_texts.clear();
  for (unsigned i = 0; i < location->range_count(); ++i) {
    const source_range_label *label = location->range_at(i).label;
    label_texts.push_back(label ? label->get_text(i).text() : "(none)");
  }
  return true;
}

TEST_F(BidiWarnings, RangeLabelsNameTheContexts) {
  reader->cb.report_diagnostic = record_labels;
  scan("\xE2\x80\xAE\xE2\x81\xA7");
  // The line's end comes first, then the contexts from the outermost inwards.
  EXPECT_EQ(label_texts,
            (std::vector<std::string>{"end of bidirectional context",
                                      "U+202E (RIGHT-TO-LEFT OVERRIDE)",
                                      "U+2067 (RIGHT-TO-LEFT ISOLATE)"}));
}

}  // namespace
