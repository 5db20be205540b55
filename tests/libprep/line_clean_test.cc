/*
 * Checks how raw source text becomes cleaned logical lines, and how the changes are reported
 * later. _cpp_prepare_line joins spliced lines, replaces trigraphs and leaves a note at each such
 * place, with a '\n' note as the sentinel behind them. _cpp_process_line_notes then handles the
 * notes up to buffer.cur, issuing diagnostics and moving the line map on. So a test pushes text,
 * prepares a line, moves the cursor and only then processes the notes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libprep/errors.h"
#include "libprep/line-clean.h"
#include "reader-fixture.h"

namespace {

class LineCleaning : public ReaderFixture {
 protected:
  // The notes of the prepared line as (offset in the line, kind) pairs.
  std::vector<std::pair<int, unsigned>> notes() const {
    std::vector<std::pair<int, unsigned>> list;
    for (unsigned i = 0; i < buffer.notes_used; ++i)
      list.emplace_back(int(buffer.notes[i].pos - buffer.line_base), buffer.notes[i].type);
    return list;
  }
  // Moves the cursor to the end of the cleaned line and processes the notes.
  void process_all(bool in_comment) {
    // Relies on a prepared line, which ends in a newline byte that stops the scan.
    const unsigned char *end = buffer.cur;
    while (*end != '\n') ++end;
    buffer.cur = end;
    _cpp_process_line_notes(reader, in_comment);
  }
  // Read from the highest line started in the map, so it shows how far note processing has
  // advanced the source line.
  uint32_t current_line() {
    return ordinary_map_line(linemap_last_ordinary_map(&set), set.highest_line);
  }
};

typedef std::vector<std::pair<int, unsigned>> note_list;

TEST_F(LineCleaning, CleansLinesAsAByteScanWould) {
  // Note offsets count in the cleaned line, next_line in the raw text. The sentinel lies one past
  // the closing newline: "abc" has its newline at 3 and the sentinel at 4. In the row that cleans
  // to "x#yz", the trigraph becomes # at 1, the splice falls at 3 before z, and the raw text is
  // used up at 9. A trigraph that forms a backslash before a newline leaves two notes at one
  // offset.
  struct row {
    std::string text;
    bool trigraphs;
    std::string line;
    note_list notes;
    int next_line;  // offset of the next line in the text
  } rows[] = {
      {"abc\ndef", false, "abc", {{4, '\n'}}, 4},
      {"a\r\nb", false, "a", {{2, '\n'}}, 3},
      {"a\rb", false, "a", {{2, '\n'}}, 2},
      {"a\r", false, "a", {{2, '\n'}}, 2},  // the terminating newline stays its own line
      {"a\\\nb\n", false, "ab", {{1, '\\'}, {3, '\n'}}, 5},
      {"a\\ \t\nb\n", false, "ab", {{1, ' '}, {3, '\n'}}, 7},
      {"a\\\r\nb\n", false, "ab", {{1, '\\'}, {3, '\n'}}, 6},
      {"a\\x\nb", false, "a\\x", {{4, '\n'}}, 4},
      {"x?\?=y\\\nz\n", true, "x#yz", {{1, '='}, {3, '\\'}, {5, '\n'}}, 9},
      {"x?\?=y\n", false, "x?\?=y", {{1, '='}, {6, '\n'}}, 6},
      {"?\?\?=\n", true, "?#", {{1, '='}, {3, '\n'}}, 5},
      {"?\?/\nx\n", true, "x", {{0, '/'}, {0, '\\'}, {2, '\n'}}, 6},
      {"?\?/\nx\n", false, "?\?/", {{0, '/'}, {4, '\n'}}, 4},
      {"a\\\n\\\nb\n", false, "ab", {{1, '\\'}, {1, '\\'}, {3, '\n'}}, 7},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.text);
    push_text(c.text);
    // The option is consulted while the line is prepared, so setting it after push_text is early
    // enough.
    reader->opts.trigraphs_on = c.trigraphs;
    _cpp_prepare_line(reader);
    EXPECT_EQ(cleaned_line(), c.line);
    EXPECT_EQ(notes(), c.notes);
    EXPECT_EQ(buffer.next_line - buffer.buf, c.next_line);
    EXPECT_EQ(buffer.cur, buffer.line_base);
    EXPECT_FALSE(buffer.need_line);
  }
}

TEST_F(LineCleaning, CleanBuffersAreOnlySplitIntoLines) {
  // The second argument marks the text as already clean: backslash and trigraph stay as they are
  // and leave no note. \r\n still counts as one line end, so the second line runs from 3 to 9.
  push_text("a\\\nb?\?=\r\nc", true);
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "a\\");
  EXPECT_EQ(notes(), (note_list{{3, '\n'}}));
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "b?\?=");
  EXPECT_EQ(buffer.next_line - buffer.buf, 9);
}

TEST_F(LineCleaning, SpacedSpliceWarnsOutsideComments) {
  push_text("a \\  \nb\n");
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "a b");
  process_all(false);
  ASSERT_EQ(messages(), std::vector<std::string>{"backslash and newline separated by space"});
  // Columns refer to the raw line, where the backslash is the third character.
  EXPECT_EQ(recorded_diagnostics()[0].column, 3);
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_WARNING);
  EXPECT_EQ(current_line(), 2u);  // the map moved to the continuation line

  recorded_diagnostics().clear();
  push_text("a \\  \nb\n");
  _cpp_prepare_line(reader);
  process_all(true);
  EXPECT_TRUE(messages().empty());
}

TEST_F(LineCleaning, BackslashNewlineAtEndOfFile) {
  push_text("a\\\n");
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "a");
  // The splice used up the last newline, so next_line lies beyond the limit. Processing recognises
  // the end of the file by this and then pulls next_line back to the limit.
  EXPECT_GT(buffer.next_line, buffer.limit);
  process_all(false);
  ASSERT_EQ(messages(), std::vector<std::string>{"backslash-newline at end of file"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_PEDWARN);
  EXPECT_EQ(buffer.next_line, buffer.limit);

  // Only the splice that ends the text is at the end of the file: not one
  // inside a last line that lacks its newline.
  const struct {
    const char *text;
    std::vector<unsigned> columns;
  } cases[] = {{"a \\\nb", {}}, {"a\\\nb\\\n", {2}}, {"a \\ \n", {3}}};
  // In the first text b follows the splice, so nothing is reported. In the second only the splice
  // after b counts, at column 2 of the second line. In the third the backslash is at column 3, and
  // the blank after it makes no difference.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    recorded_diagnostics().clear();
    push_text(c.text);
    _cpp_prepare_line(reader);
    process_all(false);
    std::vector<unsigned> columns;
    // Other messages are ignored, since a spaced splice has a warning of its own.
    for (const recorded_diagnostic &d : recorded_diagnostics())
      if (d.message == "backslash-newline at end of file") columns.push_back(unsigned(d.column));
    EXPECT_EQ(columns, c.columns);
  }
}

TEST_F(LineCleaning, TrigraphWarnings) {
  reader->opts.trigraph_warning = 1;
  push_text("x ?\?( y");
  reader->opts.trigraphs_on = 1;
  _cpp_prepare_line(reader);
  process_all(false);
  ASSERT_EQ(messages(), std::vector<std::string>{"trigraph ?\?( converted to ["});
  EXPECT_EQ(recorded_diagnostics()[0].reason, PW_TRIGRAPHS);
  EXPECT_EQ(recorded_diagnostics()[0].column, 3);

  recorded_diagnostics().clear();
  // With conversion off the trigraph still gets a note, so the user can be told that it was left
  // alone.
  reader->opts.trigraphs_on = 0;
  push_text("x ?\?( y");
  _cpp_prepare_line(reader);
  process_all(false);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"trigraph ?\?( ignored, use -trigraphs to enable"});

  // Inside comments only ?\?/ is reported.
  recorded_diagnostics().clear();
  push_text("x ?\?( y");
  _cpp_prepare_line(reader);
  process_all(true);
  EXPECT_TRUE(messages().empty());

  recorded_diagnostics().clear();
  reader->opts.trigraph_warning = 0;
  push_text("x ?\?( y");
  _cpp_prepare_line(reader);
  process_all(false);
  EXPECT_TRUE(messages().empty());
}

TEST_F(LineCleaning, SplicingTrigraphInAComment) {
  reader->opts.trigraph_warning = 1;
  reader->opts.trigraphs_on = 1;
  // This trigraph turns into a backslash that joins the next line to the comment, so it is worth a
  // warning even there.
  push_text("c ?\?/\nd\n");
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "c d");
  process_all(true);
  EXPECT_EQ(messages(), std::vector<std::string>{"trigraph ?\?/ converted to \\"});

  // Not converted: reported in a comment only when it ends the line.
  recorded_diagnostics().clear();
  reader->opts.trigraphs_on = 0;
  // The blank and tab before the newline do not matter: with conversion on, this would still be a
  // splice.
  push_text("c ?\?/ \t\nd\n");
  _cpp_prepare_line(reader);
  process_all(true);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"trigraph ?\?/ ignored, use -trigraphs to enable"});
  recorded_diagnostics().clear();
  push_text("c ?\?/ e\n");
  _cpp_prepare_line(reader);
  process_all(true);
  EXPECT_TRUE(messages().empty());
}

TEST_F(LineCleaning, NotesBeyondTheCursorWait) {
  // The splices leave notes at offsets 2 and 4 of "abcdef".
  push_text("ab\\\ncd\\\nef\n");
  _cpp_prepare_line(reader);
  EXPECT_EQ(cleaned_line(), "abcdef");
  // Offset 1 is short of the first note, so nothing is handled; at 2 the cursor has reached it. A
  // note counts as reached when its position equals the cursor.
  buffer.cur = buffer.line_base + 1;
  _cpp_process_line_notes(reader, false);
  EXPECT_EQ(buffer.cur_note, 0u);
  buffer.cur = buffer.line_base + 2;
  _cpp_process_line_notes(reader, false);
  EXPECT_EQ(buffer.cur_note, 1u);
  EXPECT_EQ(current_line(), 2u);
  process_all(false);
  EXPECT_EQ(buffer.cur_note, 2u);  // the sentinel stays
  EXPECT_EQ(current_line(), 3u);
}

TEST_F(LineCleaning, ManyNotesGrowTheVector) {
  std::string text;
  // Each of the 500 splices leaves a note, and the sentinel makes 501.
  for (int i = 0; i < 500; ++i) text += "x\\\n";
  push_text(text + "\n");
  _cpp_prepare_line(reader);
  EXPECT_EQ(buffer.notes_used, 501u);
  EXPECT_GE(buffer.notes_cap, 501u);
  EXPECT_EQ(cleaned_line(), std::string(500, 'x'));
}

TEST_F(LineCleaning, HandledNotesAreSkipped) {
  push_text("abc\n");
  _cpp_prepare_line(reader);
  // The note is appended behind the sentinel, where processing would not get to it.
  push_line_note(&buffer, buffer.line_base, NOTE_HANDLED);
  // Move the handled note before the sentinel.
  std::swap(buffer.notes[0], buffer.notes[1]);
  buffer.cur = buffer.line_base;
  _cpp_process_line_notes(reader, false);
  // The handled note is stepped over without a message, and the sentinel is now current.
  EXPECT_EQ(buffer.cur_note, 1u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(LineCleaning, UnknownNoteIsAnInternalError) {
  push_text("abc\n");
  _cpp_prepare_line(reader);
  // Turns the sentinel into a note of an unknown type right under the cursor; processing must
  // abort instead of passing over it.
  buffer.notes[0].pos = buffer.line_base;
  buffer.notes[0].type = 'q';
  EXPECT_DEATH(_cpp_process_line_notes(reader, false), "_cpp_process_line_notes");
}

TEST(TokenIsIdentifier, ComparesNames) {
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, nullptr);
  preproc_token token = {};
  token.kind = TK_NAME;
  // The node belongs to the reader, so the token is used only before the reader is destroyed.
  token.value.ident.node = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("once"), 4);
  EXPECT_TRUE(token_is_identifier(&token, "once"));
  // A mere prefix does not match; the whole name is compared.
  EXPECT_FALSE(token_is_identifier(&token, "onc"));
  // The token still holds the node of "once", so only the check of its kind can refuse it.
  token.kind = TK_NUMBER;
  EXPECT_FALSE(token_is_identifier(&token, "once"));
  preproc_reader_destroy(reader);
}

}  // namespace
