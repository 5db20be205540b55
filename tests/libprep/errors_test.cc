/*
 * Checks what the preprocessor's reporting functions hand to the report_diagnostic hook: level,
 * reason, location, column and formatted message. Tests on the fixture make a call and then
 * inspect the newest recorded diagnostic. The functions differ in where the location comes from:
 * the reader's current state, an explicit location with an optional column, or an annotated
 * location. Their return value is the hook's own answer, which one test shows by swapping in a
 * hook that declines.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libprep/errors.h"
#include "reader-fixture.h"

namespace {

class PreprocDiagnostics : public ReaderFixture {
 protected:
  // Needs at least one recorded diagnostic, since back() on an empty container is undefined. Call
  // it only after a report that reached the recording hook.
  const recorded_diagnostic &last() const { return recorded_diagnostics().back(); }
};

TEST_F(PreprocDiagnostics, FirstTokenOfARunHasNoLocation) {
  // No token has been read yet, so there is no previous token whose location could be used.
  EXPECT_TRUE(preproc_error_here(reader, DL_ERROR, "bad %s", "thing"));
  EXPECT_EQ(last().location, UNKNOWN_LOCATION);
  EXPECT_EQ(last().level, DL_ERROR);
  EXPECT_EQ(last().reason, PW_NONE);
  EXPECT_EQ(last().message, "bad thing");
}

TEST_F(PreprocDiagnostics, CurrentLocationIsThePreviousToken) {
  location_t at7 = column(7);
  reader->cur_token->location = at7;
  // The location goes into the slot that cur_token then steps past, as the "here" functions look
  // at the token just before cur_token.
  ++reader->cur_token;
  EXPECT_TRUE(preproc_warning_here(reader, PW_COMMENTS, "w%d", 1));
  EXPECT_EQ(last().location, at7);
  EXPECT_EQ(last().level, DL_WARNING);
  EXPECT_EQ(last().reason, PW_COMMENTS);
  preproc_pedwarning_here(reader, PW_PEDANTIC, "p");
  EXPECT_EQ(last().level, DL_PEDWARN);
  EXPECT_EQ(last().reason, PW_PEDANTIC);
  preproc_syshdr_warning_here(reader, PW_WARNING_DIRECTIVE, "s");
  EXPECT_EQ(last().level, DL_WARNING_SYSHDR);
  EXPECT_EQ(last().location, at7);
}

TEST_F(PreprocDiagnostics, TraditionalModeUsesTheLine) {
  reader->opts.traditional_mode = 1;
  reader->cur_token->location = column(9);
  ++reader->cur_token;
  preproc_error_here(reader, DL_ERROR, "x");
  // The previous token's column 9 is ignored in this mode. Outside a directive the highest line so
  // far is used, and inside one the directive's line.
  EXPECT_EQ(last().location, set.highest_line);
  reader->state.in_directive = 1;
  reader->directive_line = column(2);
  preproc_error_here(reader, DL_ERROR, "x");
  EXPECT_EQ(last().location, reader->directive_line);
}

TEST_F(PreprocDiagnostics, ColumnOverride) {
  location_t at3 = column(3);
  // A column of 0 means no override, so the column recorded is 3, taken from the location itself.
  // A non-zero one replaces it: the next call records 5 for the same location.
  preproc_warning_at_line(reader, PW_TRIGRAPHS, at3, 0, "keep");
  EXPECT_EQ(last().location, at3);
  EXPECT_EQ(last().column, 3);
  preproc_warning_at_line(reader, PW_TRIGRAPHS, at3, 5, "override");
  EXPECT_EQ(last().column, 5);
  EXPECT_EQ(last().reason, PW_TRIGRAPHS);
  preproc_error_at_line(reader, DL_FATAL, at3, 2, "fatal");
  EXPECT_EQ(last().level, DL_FATAL);
  EXPECT_EQ(last().column, 2);
  preproc_pedwarning_at_line(reader, PW_NONE, at3, 0, "p");
  EXPECT_EQ(last().level, DL_PEDWARN);
  preproc_syshdr_warning_at_line(reader, PW_NONE, at3, 0, "s");
  EXPECT_EQ(last().level, DL_WARNING_SYSHDR);
}

TEST_F(PreprocDiagnostics, GivenLocations) {
  location_t at4 = column(4);
  preproc_error_at_location(reader, DL_ICE, at4, "ice");
  EXPECT_EQ(last().level, DL_ICE);
  EXPECT_EQ(last().location, at4);
  annotated_location where(&set, at4);
  EXPECT_TRUE(preproc_error_at_annotated(reader, DL_NOTE, &where, "note"));
  EXPECT_EQ(last().level, DL_NOTE);
  preproc_warning_at_annotated(reader, PW_BIDIRECTIONAL, &where, "b");
  EXPECT_EQ(last().reason, PW_BIDIRECTIONAL);
  EXPECT_EQ(last().level, DL_WARNING);
  preproc_pedwarning_at_annotated(reader, PW_NORMALIZE, &where, "n");
  EXPECT_EQ(last().level, DL_PEDWARN);
  // One record for each of the four calls above, so none was dropped or reported twice.
  EXPECT_EQ(recorded_diagnostics().size(), 4u);
}

// Has the hook's signature but records nothing, so last() is of no use after it has been
// installed.
bool decline(preproc_reader *, int, int, annotated_location *, const char *, va_list *) {
  return false;
}

TEST_F(PreprocDiagnostics, ReturnsTheHooksAnswer) {
  reader->cb.report_diagnostic = decline;
  // The same functions return true under the fixture's hook, so false here can only come from
  // decline.
  EXPECT_FALSE(preproc_warning_here(reader, PW_UNDEF, "not shown"));
  EXPECT_FALSE(preproc_error_at_line(reader, DL_ERROR, column(1), 1, "not shown"));
}

TEST_F(PreprocDiagnostics, ErrnoMessages) {
  // errno is set afresh before each call because the message is built from its value at that time,
  // and other library calls may change it.
  errno = ENOENT;
  // An empty file name stands for standard output and is shown as "stdout".
  preproc_errno_file_error(reader, DL_ERROR, "", column(1));
  EXPECT_EQ(last().message, std::string("stdout: ") + strerror(ENOENT));
  errno = EACCES;
  preproc_errno_file_error(reader, DL_ERROR, "out.d", column(1));
  EXPECT_EQ(last().message, std::string("out.d: ") + strerror(EACCES));
  errno = EISDIR;
  preproc_errno_error(reader, DL_ERROR, "reading");
  EXPECT_EQ(last().message, std::string("reading: ") + strerror(EISDIR));
}

TEST(PreprocDiagnosticsDeath, NoHookIsAnInternalError) {
  // Built directly instead of through the fixture, so that no hook is set.
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, nullptr);
  // The statement dies in a child process, so the parent still has a live reader to destroy. The
  // pattern stops partway through the file name because it only has to match a part of the output.
  EXPECT_DEATH(preproc_error_here(reader, DL_ERROR, "x"), "internal compiler error: in cpp_diagnostic_at, at libprep/errors");
  preproc_reader_destroy(reader);
}

}  // namespace
