/*
 * Drives character-set conversion, universal character names and identifier checks through a live
 * reader, so both the returned value and the recorded diagnostics can be compared. The
 * table-driven tests pick a language, run one call on a row's input and compare results.
 * Diagnostics pile up in the reader, which is why a test that makes several calls clears them in
 * between or looks only at the newest. Converter options are set before init_reader_converters
 * runs, and language-dependent options after use_language. The last two tests follow input from a
 * raw buffer and from a file, where a failure has to name the charset or the path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/files.h"
#include "reader-fixture.h"
#include "testlib/test-files.h"

namespace {

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

class ReaderCharsets : public ReaderFixture {
 protected:
  void use_language(int32_t language) { set_reader_language(reader, language); }

  // Runs _cpp_valid_ucn over ESCAPE ("\u..." or "\U...").
  struct ucn_result {
    // False means the text was not taken as an escape at all; an invalid escape that was reported
    // still counts as true.
    bool ok;
    uint32_t code_point;
    size_t consumed;  // digits
  };
  ucn_result ucn(const std::string &escape, int position,
                 normalisation_tracker *state = nullptr) {
    // Skips the backslash and the letter, so the cursor starts on the first digit. The expected
    // messages spell the escape from its backslash, so those two bytes have to stay readable in
    // front of the cursor.
    const unsigned char *start = u(escape.c_str()) + 2;
    const unsigned char *cursor = start;
    uint32_t c = 0;
    bool ok = _cpp_valid_ucn(reader, &cursor, u(escape.c_str()) + escape.size(), position, state,
                             &c, nullptr, nullptr);
    return {ok, c, size_t(cursor - start)};
  }
};

TEST_F(ReaderCharsets, ConverterTargets) {
  // The wide set follows the fixture's wchar width and byte order here: 32 bits and big-endian
  // give UTF-32BE.
  init_reader_converters(reader);
  EXPECT_STREQ(narrow_charset_name(reader), "UTF-8");
  EXPECT_STREQ(reader->utf8_cset.to, "UTF-8");
  EXPECT_STREQ(reader->utf16_cset.to, "UTF-16BE");
  EXPECT_STREQ(reader->utf32_cset.to, "UTF-32BE");
  EXPECT_STREQ(wide_charset_name(reader), "UTF-32BE");
  EXPECT_EQ(reader->narrow_cset.width, 8);
  EXPECT_EQ(reader->utf16_cset.width, 16);
  EXPECT_EQ(reader->wide_cset.width, 32);
  close_reader_converters(reader);

  // The wide set drops to UTF-16 with the narrower wchar, while utf32_cset stays UTF-32 and
  // changes only its byte order.
  reader->opts.wchar_bits = 16;
  reader->opts.target_big_endian = 0;
  init_reader_converters(reader);
  EXPECT_STREQ(wide_charset_name(reader), "UTF-16LE");
  EXPECT_STREQ(reader->utf32_cset.to, "UTF-32LE");
  EXPECT_EQ(reader->wide_cset.width, 16);
  close_reader_converters(reader);

  // An 8-bit wchar makes the wide set UTF-8, and a null narrow option also falls back to UTF-8.
  reader->opts.wchar_bits = 8;
  reader->opts.narrow_charset_option = nullptr;
  init_reader_converters(reader);
  EXPECT_STREQ(wide_charset_name(reader), "UTF-8");
  EXPECT_STREQ(narrow_charset_name(reader), "UTF-8");
  close_reader_converters(reader);

  // An explicit wide charset wins over the one derived from wchar_bits, which is still 8, and is
  // passed on as spelled with no byte-order suffix.
  reader->opts.wide_charset_option = "UCS-2";
  init_reader_converters(reader);
  EXPECT_STREQ(wide_charset_name(reader), "UCS-2");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ReaderCharsets, UnsupportedPairIsReportedAndCopies) {
  reader->opts.narrow_charset_option = "NO-SUCH-CHARSET";
  init_reader_converters(reader);
  // ASSERT rather than EXPECT, because the next check indexes the first diagnostic and an empty
  // list must end the test before that.
  ASSERT_EQ(messages(), std::vector<std::string>{
                            "conversion from UTF-8 to NO-SUCH-CHARSET not supported by iconv"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ERROR);
  // The converter keeps a callable function after the error, so later conversions pass bytes
  // through unchanged instead of calling null.
  EXPECT_EQ(reader->narrow_cset.convert, copy_without_conversion);
}

TEST_F(ReaderCharsets, HostCharToExec) {
  init_reader_converters(reader);
  EXPECT_EQ(host_char_to_exec(reader, 'A'), 'A');
  EXPECT_EQ(host_char_to_exec(reader, '\n'), '\n');
  EXPECT_TRUE(messages().empty());
  // 200 is 0xc8, outside the basic set: the caller gets 0 and the problem is reported as an
  // internal error, not as a user error.
  EXPECT_EQ(host_char_to_exec(reader, 200), 0);
  ASSERT_EQ(messages(), std::vector<std::string>{
                            "character 0xc8 is not in the basic source character set\n"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ICE);
  close_reader_converters(reader);

  recorded_diagnostics().clear();
  // In UTF-16BE 'A' becomes the two bytes 00 41, which cannot be returned as one narrow character,
  // so the result is 0 even though the conversion itself works.
  reader->opts.narrow_charset_option = "UTF-16BE";
  init_reader_converters(reader);
  EXPECT_EQ(host_char_to_exec(reader, 'A'), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "character 0x41 is not unibyte in execution character set"});
}

TEST_F(ReaderCharsets, UcnValidity) {
  struct row {
    int32_t language;
    std::string escape;
    int position;
    bool ok;
    uint32_t code_point;
    const char *message;  // null: none
  } rows[] = {
      {LANG_STDC99, "\\u00C0", UCN_IDENT_START, true, 0xC0, nullptr},
      {LANG_STDC99, "\\u0041", UCN_IN_LITERAL, true, 1, "\\u0041 is not a valid universal character"},
      {LANG_CXX11, "\\u0041", UCN_IN_LITERAL, true, 0x41, nullptr},
      {LANG_STDC11, "\\u0024", UCN_IN_LITERAL, true, '$', nullptr},
      {LANG_CXX17, "\\U0000D800", UCN_IN_LITERAL, true, 1, "\\U0000D800 is not a valid universal character"},
      {LANG_STDC11, "\\U00110000", UCN_IN_LITERAL, true, 0x110000, "\\U00110000 is outside the UCS codespace"},
      {LANG_CXX17, "\\U00110000", UCN_IN_LITERAL, true, 0x110000, nullptr},
      {LANG_CXX20, "\\U00110000", UCN_IN_LITERAL, true, 0x110000, "\\U00110000 is outside the UCS codespace"},
      {LANG_STDC11, "\\u12", UCN_IN_LITERAL, true, 1, "incomplete universal character name \\u12"},
      {LANG_STDC11, "\\u12", UCN_IDENT_REST, false, 0, nullptr},
      {LANG_STDC11, "\\u00D7", UCN_IDENT_REST, true, 0xD7, "universal character \\u00D7 is not valid in an identifier"},
      {LANG_STDC11, "\\u0300", UCN_IDENT_START, true, 0x300, "universal character \\u0300 is not valid at the start of an identifier"},
      {LANG_STDC11, "\\u0300", UCN_IDENT_REST, true, 0x300, nullptr},
      {LANG_STDC89, "\\u00C0", UCN_IN_LITERAL, true, 0xC0, "universal character names are only valid in C++ and C99"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.escape + " " + std::to_string(c.language));
    recorded_diagnostics().clear();
    use_language(c.language);
    ucn_result r = ucn(c.escape, c.position);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) EXPECT_EQ(r.code_point, c.code_point);
    EXPECT_EQ(r.consumed, c.ok ? c.escape.size() - 2 : 0u);
    if (c.message)
      EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(messages().empty());
  }
}

TEST_F(ReaderCharsets, UcnUseWarnings) {
  use_language(LANG_STDC99);
  // Set after the language, so whatever the language switch does to the options, this value
  // stands.
  reader->opts.c90_c99_compat_warning = 1;
  ucn("\\u00C0", UCN_IDENT_REST);
  EXPECT_EQ(messages(), std::vector<std::string>{"C99's universal character names are incompatible with C90"});
  EXPECT_EQ(recorded_diagnostics()[0].reason, PW_C90_C99_COMPAT);
  recorded_diagnostics().clear();
  use_language(LANG_CXX11);
  reader->opts.traditional_warning = 1;
  ucn("\\U000000C0", UCN_IN_LITERAL);
  EXPECT_EQ(messages(), std::vector<std::string>{"the meaning of '\\U' is different in traditional C"});
  recorded_diagnostics().clear();
  ucn("\\u00C0", UCN_IDENT_REST);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ReaderCharsets, DollarUcnInIdentifiers) {
  use_language(LANG_KOLU11);
  reader->opts.pedantic_mode = 1;
  // One tracker is shared by the calls below, as it would be for successive characters of one
  // identifier.
  normalisation_tracker state = {};
  EXPECT_TRUE(ucn("\\u0024", UCN_IDENT_REST, &state).ok);
  EXPECT_EQ(messages(), std::vector<std::string>{"'$' in identifier or number"});
  // The first report switches the warning off in the reader's own options, which is how the second
  // call stays quiet.
  EXPECT_EQ(reader->opts.dollar_warning, 0);
  EXPECT_EQ(state.previous, uint32_t('$'));
  ucn("\\u0024", UCN_IDENT_REST, &state);
  EXPECT_EQ(messages().size(), 1u);  // once per reader
  reader->opts.dollar_in_identifiers = 0;
  ucn("\\u0024", UCN_IDENT_REST, &state);
  // The list was not cleared, so the first warning is still at the front and the new error is at
  // the back.
  EXPECT_EQ(messages().back(), "universal character \\u0024 is not valid in an identifier");
}

TEST_F(ReaderCharsets, IdentifierSetsAndStartRules) {
  // A result of 0 means not allowed in an identifier, 1 allowed anywhere, 2 allowed except at the
  // start. Without pedantic mode, U+0660 may start an identifier although pedantic C99 gives it 2.
  // Plain 'A' gives 0, so basic characters have to be recognised before this check.
  struct row {
    int32_t language;
    bool pedantic;
    uint32_t c;
    int result;
  } rows[] = {
      {LANG_KOLU11, false, 0xC0, 1},     {LANG_KOLU11, false, 0xD7, 0},
      {LANG_KOLU11, false, 0x300, 2},    {LANG_KOLU11, false, 0x660, 1},  // a C11 start
      {LANG_STDC99, true, 0x660, 2},     {LANG_STDC99, true, 0x2070, 0},  // not in C99
      {LANG_STDC11, true, 0x100, 1},     {LANG_STDC11, true, 0x300, 2},
      {LANG_CXX23, true, 0x300, 2},      {LANG_CXX23, true, 0x2070, 0},   // C11 only
      {LANG_CXX23, true, 0x1D400, 1},    {LANG_KOLU11, false, 0x110000, 0},
      {LANG_KOLU11, false, 'A', 0},      {LANG_KOLU11, false, 0xE0000, 1},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.c);
    use_language(c.language);
    reader->opts.pedantic_mode = c.pedantic;
    // A null tracker skips the normalisation bookkeeping and asks only about the character sets.
    EXPECT_EQ(check_ucn_ident_char(reader, c.c, nullptr), c.result);
  }
}

TEST_F(ReaderCharsets, TableRows) {
  EXPECT_EQ(find_ucnid_range(0)->flags, 0x380);
  // A lookup returns the row whose range covers the code point, and end is inclusive: U+00A7 is
  // the last member of its own row.
  EXPECT_EQ(find_ucnid_range(0xA7)->end, 0xA7u);
  EXPECT_EQ(find_ucnid_range(0xAA)->flags, 0x1A9);
  const ucnid_range *hebrew = find_ucnid_range(0x5B1);
  EXPECT_EQ(hebrew->flags, 0x3E9);
  // This is the canonical combining class of U+05B1, which the normalisation check uses to compare
  // neighbouring marks.
  EXPECT_EQ(hebrew->combine, 11);
  EXPECT_EQ(find_ucnid_range(0x10FFFF)->flags, 0x380);
  // 0x10FFFF is the last code point covered; one past it gives null, so callers must test the
  // result before reading it.
  EXPECT_EQ(find_ucnid_range(0x110000), nullptr);
}

TEST_F(ReaderCharsets, NormalisationLevels) {
  // Marks are judged by combining class. U+0316 has 220 and U+0301 has 230, so in alpha, 0316,
  // 0301 the order is right but the acute is not blocked and still composes with alpha. For
  // Hangul, 1100 + 1161 composes to AC00, and AC00 + 11A8 to AC01, which already has its trailing
  // consonant.
  struct row {
    std::vector<uint32_t> identifier;
    uint32_t level;
  } rows[] = {
      {{0xC0, 0x3B1}, NORMALIZED_KC},
      {{0xAA}, NORMALIZED_C},                // NFC, but NFKC makes it 'a'
      {{0x3B1, 0x301}, NORMALIZED_NONE},     // composes to U+03AC
      {{0x3B1, 0x316}, NORMALIZED_KC},       // a mark that composes with nothing
      {{0x3B1, 0x316, 0x301}, NORMALIZED_NONE},  // U+0301 still reaches the alpha
      {{0x3B1, 0x301, 0x316}, NORMALIZED_NONE},  // 230 then 220: out of order
      {{0x1100, 0x1161}, NORMALIZED_IDENTIFIER_C},
      {{0xAC00, 0x11A8}, NORMALIZED_IDENTIFIER_C},
      {{0xAC01, 0x11A8}, NORMALIZED_KC},     // an LVT syllable takes no trailer
      {{0x212B}, NORMALIZED_NONE},           // the Angstrom sign is not NFC
  };
  use_language(LANG_CXX23);
  for (const row &c : rows) {
    normalisation_tracker state = {};
    // Characters are fed in order because the level depends on what came before; the tracker is
    // fresh for each identifier, so no mark sees the previous row.
    for (uint32_t ch : c.identifier) check_ucn_ident_char(reader, ch, &state);
    EXPECT_EQ(state.level, c.level) << std::hex << c.identifier[0] << " " << c.identifier.back();
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(ReaderCharsets, CompositionPairs) {
  // The answer is false where a precomposed letter exists (e with acute is U+00E9) and true where
  // none does, as for q. True thus means the pair may stand as it is.
  EXPECT_FALSE(composes_with_previous(reader, 0x301, 'e'));
  EXPECT_TRUE(composes_with_previous(reader, 0x301, 'q'));
  EXPECT_TRUE(messages().empty());
  // 'x' (0x78) is not a combining mark, so asking about it is an internal error; the answer is
  // still true.
  EXPECT_TRUE(composes_with_previous(reader, 'x', 'e'));
  EXPECT_EQ(messages(), std::vector<std::string>{"Character 78 might not be NFKC"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ICE);
}

TEST_F(ReaderCharsets, Utf8IdentifierCharacters) {
  struct row {
    int32_t language;
    std::string text;
    // Mode 0 only decodes, 1 tests the character as the start of an identifier, 2 as a later one.
    // In mode 2 C stops quietly at U+00D7, while C++ consumes it and reports an error.
    int mode;
    bool ok;
    size_t consumed;
    const char *message;
  } rows[] = {
      {LANG_STDC11, "\xC3\xA9x", 1, true, 2, nullptr},
      {LANG_STDC11, "\xC3\x28", 0, false, 0, nullptr},       // bad continuation
      {LANG_STDC11, "\xC0\x80", 0, false, 0, nullptr},       // overlong
      {LANG_STDC11, "\xED\xA0\x80", 0, false, 0, nullptr},   // surrogate
      {LANG_STDC11, "\xE2\x82", 0, false, 0, nullptr},       // cut off
      {LANG_STDC11, "\xC3\x97", 2, false, 0, nullptr},       // U+00D7 ends a C identifier
      {LANG_CXX11, "\xC3\x97", 2, true, 2, "extended character \xC3\x97 is not valid in an identifier"},
      {LANG_STDC11, "\xCC\x81", 1, true, 2, "extended character \xCC\x81 is not valid at the start of an identifier"},
      {LANG_STDC11, "\xCC\x81", 2, true, 2, nullptr},
      {LANG_STDC11, "\xC3\x97", 0, true, 2, nullptr},        // decoding only
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.text);
    recorded_diagnostics().clear();
    use_language(c.language);
    const unsigned char *start = u(c.text.c_str());
    const unsigned char *cursor = start;
    // Starts at a value no row expects, so the 0 checked after a failure must have been written by
    // the call.
    uint32_t code_point = 99;
    normalisation_tracker state = {};
    EXPECT_EQ(check_utf8_ident_char(reader, &cursor, start + c.text.size(), c.mode, &state,
                                    &code_point),
              c.ok);
    EXPECT_EQ(size_t(cursor - start), c.consumed);
    if (!c.ok) EXPECT_EQ(code_point, 0u);
    if (c.message)
      EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(messages().empty());
  }
}

TEST_F(ReaderCharsets, InputConversionFailureKeepsThePartConverted) {
  std::string text = "ok\xFF";
  // The 16 spare bytes leave room for the end marker. The buffer is handed over to the conversion,
  // so only the returned allocation is freed.
  unsigned char *buffer = static_cast<unsigned char *>(malloc(text.size() + 16));
  memcpy(buffer, text.data(), text.size());
  unsigned char *allocation = nullptr;
  size_t length = 0;
  // Three bytes cannot form one UTF-32 unit, so the converted part is empty. With a reader the
  // failure is reported and a usable buffer comes back, holding just the newline marker.
  const unsigned char *result = convert_input_buffer(reader, "UTF-32LE", buffer, text.size() + 16,
                                                     text.size(), &allocation, &length);
  EXPECT_EQ(messages(), std::vector<std::string>{"failure to convert UTF-32LE to UTF-8"});
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(result[0], '\n');
  free(allocation);
}

TEST_F(ReaderCharsets, FileReadingReportsThroughTheReader) {
  TempDir dir;
  std::string path = dir.path() + "/short.c";
  FILE *f = fopen(path.c_str(), "w");
  fputs("int x;\n", f);
  fclose(f);
  source_file file = {};
  file.path = path.c_str();
  file.fd = -1;
  ASSERT_TRUE(open_source_file(&file));
  // The file holds 7 bytes but 17 are now expected. Running out early is only a warning, and the
  // bytes that were read are kept.
  file.file_status.st_size += 10;  // the file shrank after it was looked at
  location_t where = column(1);
  EXPECT_TRUE(read_file_contents(reader, &file, where, "UTF-8"));
  ASSERT_EQ(messages(), std::vector<std::string>{path + " is shorter than expected"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_WARNING);
  EXPECT_EQ(recorded_diagnostics()[0].location, where);
  // The descriptor and the contents are released separately; closing does not free the buffer.
  close_source_file(&file);
  free(file.buffer_base);

  // A read error names the file.
  recorded_diagnostics().clear();
  source_file directory = {};
  directory.path = dir.path().c_str();
  directory.fd = open(directory.path, O_RDONLY);
  // Claiming a regular file gets the directory past any check on its type, so the failure comes
  // from read() itself, as EISDIR.
  directory.file_status.st_mode = S_IFREG;
  directory.file_status.st_size = 10;
  EXPECT_FALSE(read_file_contents(reader, &directory, where, "UTF-8"));
  EXPECT_EQ(messages(), std::vector<std::string>{dir.path() + ": " + strerror(EISDIR)});
  close(directory.fd);
}

}  // namespace
