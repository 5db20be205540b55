/*
 * Checks how the spellings of string and character literals become bytes, values and source
 * ranges, and how identifiers written with universal character names are interned. The fixture
 * builds tokens straight from spellings, without lexing, and hands them to the translation
 * functions; the results are compared together with the recorded diagnostics. The reader's
 * converters are set up from its options, so a test that changes a character set, a width or the
 * byte order has to rebuild them before translating. Unless a test says otherwise, the target is
 * big-endian with a 32-bit wchar_t and a signed char.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libprep/charset-literal.h"
#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/string-location.h"
#include "reader-fixture.h"

namespace {

// Owns the spellings that tokens point into, and keeps the reader's converters in step with its
// options.
class Literals : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    init_reader_converters(reader);
  }
  void TearDown() override {
    for (std::string *text : texts) delete text;
    ReaderFixture::TearDown();
  }

  // Converters follow the options; call after changing them.
  void reset_converters() {
    close_reader_converters(reader);
    init_reader_converters(reader);
  }

  // Makes a token for SPELLING, prefix, quotes and suffix included. The token only points at the
  // text, so each copy gets its own heap string: its address stays valid while the vector of
  // pointers grows, and TearDown deletes it.
  preproc_token literal(const std::string &spelling, token_kind kind) {
    texts.push_back(new std::string(spelling));
    preproc_token token = {};
    token.kind = kind;
    token.value.str.length = uint32_t(spelling.size());
    token.value.str.text = reinterpret_cast<const unsigned char *>(texts.back()->c_str());
    return token;
  }

  // The interpreted bytes, terminator included; "<failed>" on failure.
  std::string interpret_pieces(const std::vector<std::string> &spellings, token_kind kind) {
    std::vector<preproc_token> tokens;
    for (const std::string &s : spellings) tokens.push_back(literal(s, kind));
    preproc_string out = {};
    if (!translate_string_tokens(reader, tokens.data(), tokens.size(), &out, kind))
      return "<failed>";
    // The length is passed because the bytes hold NULs, at least the terminator. The translated
    // text is the caller's to free once copied.
    std::string bytes(reinterpret_cast<const char *>(out.text), out.length);
    free(const_cast<unsigned char *>(out.text));
    return bytes;
  }
  std::string interpret(const std::string &spelling, token_kind kind = TK_STRING) {
    return interpret_pieces({spelling}, kind);
  }

  std::vector<std::string *> texts;
};

// Takes ints so that values above 127 can be listed as they are, and builds a string that may hold
// NULs, which a plain C string would cut short.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

struct string_case {
  const char *spelling;
  token_kind kind;
  std::string expected;
  const char *message;  // the one diagnostic expected, or null
};

// Escapes out of range keep their low bits: \x100 becomes 0 in a narrow string and \x10000 becomes
// 0 in a 16-bit one. An octal escape takes three digits at most, so \1234 is \123 ('S') and a '4'.
// U+1F600 becomes a surrogate pair in UTF-16: 0xF600 above 0x10000 splits into 0x3D and 0x200,
// giving D83D DE00. A raw string keeps its backslashes, and a user-defined suffix adds no bytes.
TEST_F(Literals, StringsOfEveryKind) {
  const string_case cases[] = {
      {"\"abc\"", TK_STRING, bytes({'a', 'b', 'c', 0}), nullptr},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\e\\E\"", TK_STRING, bytes({7, 8, 12, 10, 13, 9, 11, 27, 27, 0}),
       nullptr},
      {"\"\\\\\\\"\\'\\?\"", TK_STRING, bytes({'\\', '"', '\'', '?', 0}), nullptr},
      {"\"\\x41\\x7e\"", TK_STRING, bytes({'A', '~', 0}), nullptr},
      {"\"\\101\\0\\1234\"", TK_STRING, bytes({'A', 0, 'S', '4', 0}), nullptr},
      {"\"\\x100\"", TK_STRING, bytes({0, 0}), "hex escape sequence out of range"},
      {"\"\\x123456789abcdef012\"", TK_STRING, bytes({0x12, 0}), "hex escape sequence out of range"},
      {"\"\\400\"", TK_STRING, bytes({0, 0}), "octal escape sequence out of range"},
      {"\"\\x\"", TK_STRING, bytes({0}), "\\x used with no following hex digits"},
      {"\"\\q\"", TK_STRING, bytes({'q', 0}), "unknown escape sequence: '\\q'"},
      {"\"\\\x01\"", TK_STRING, bytes({1, 0}), "unknown escape sequence: '\\001'"},
      {"\"\\\xc3\xa9\"", TK_STRING, bytes({0xc3, 0xa9, 0}), "unknown escape sequence: '\\303'"},
      {"\"\\(\"", TK_STRING, bytes({'(', 0}), nullptr},
      {"\"\\u00e9\"", TK_STRING, bytes({0xc3, 0xa9, 0}), nullptr},
      {"\"\\u00\"", TK_STRING, bytes({1, 0}), "incomplete universal character name \\u00"},
      {"u8\"\xc3\xa9\"", TK_UTF8STRING, bytes({0xc3, 0xa9, 0}), nullptr},
      {"L\"\\u00e9\"", TK_WSTRING, bytes({0, 0, 0, 0xe9, 0, 0, 0, 0}), nullptr},
      {"L\"\\x12345678\"", TK_WSTRING, bytes({0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}), nullptr},
      {"u\"\\U0001F600\"", TK_STRING16, bytes({0xd8, 0x3d, 0xde, 0x00, 0, 0}), nullptr},
      {"u\"\\x10000\"", TK_STRING16, bytes({0, 0, 0, 0}), "hex escape sequence out of range"},
      {"U\"a\\n\"", TK_STRING32, bytes({0, 0, 0, 'a', 0, 0, 0, 10, 0, 0, 0, 0}), nullptr},
      {"R\"x(a\\n)x\"", TK_STRING, bytes({'a', '\\', 'n', 0}), nullptr},
      {"R\"(a)\")\"", TK_STRING, bytes({'a', 0}), nullptr},
      {"LR\"(\\u00e9)\"", TK_WSTRING,
       bytes({0, 0, 0, '\\', 0, 0, 0, 'u', 0, 0, 0, '0', 0, 0, 0, '0', 0, 0, 0, 'e', 0, 0, 0, '9',
              0, 0, 0, 0}),
       nullptr},
      {"\"ab\"_suffix", TK_STRING_USERDEF, bytes({'a', 'b', 0}), nullptr},
      {"L\"a\"_s", TK_WSTRING_USERDEF, bytes({0, 0, 0, 'a', 0, 0, 0, 0}), nullptr},
  };
  for (const string_case &c : cases) {
    // Cleared for each row, so that the count below is of this row's diagnostics alone.
    recorded_diagnostics().clear();
    EXPECT_EQ(interpret(c.spelling, c.kind), c.expected) << c.spelling;
    std::vector<std::string> seen = messages();
    if (c.message) {
      // This has to be an ASSERT, since seen[0] does not exist when nothing was reported.
      ASSERT_EQ(seen.size(), 1u) << c.spelling;
      EXPECT_EQ(seen[0], c.message) << c.spelling;
    } else {
      EXPECT_TRUE(seen.empty()) << c.spelling << ": " << (seen.empty() ? "" : seen[0]);
    }
  }
}

TEST_F(Literals, PedanticAndTraditionalEscapes) {
  // The options add diagnostics, in the order of the escapes, but leave the bytes as they are.
  // Without them \( and \e pass silently, as the table above shows.
  reader->opts.pedantic_mode = 1;
  reader->opts.traditional_warning = 1;
  EXPECT_EQ(interpret("\"\\(\\e\\a\\x41\""), bytes({'(', 27, 7, 'A', 0}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "unknown escape sequence: '\\('",
                            "non-ISO-standard escape sequence, '\\e'",
                            "the meaning of '\\a' is different in traditional C",
                            "the meaning of '\\x' is different in traditional C"}));
  EXPECT_EQ(recorded_diagnostics()[2].reason, PW_TRADITIONAL);
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_PEDWARN);
}

// The narrow "a" is widened to four bytes beside L"b". The pieces share a single terminator at the
// end, and plain, escaped and raw pieces can be mixed.
TEST_F(Literals, PiecesJoinInTheWidestKind) {
  EXPECT_EQ(interpret_pieces({"\"a\"", "L\"b\""}, TK_WSTRING), bytes({0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0}));
  EXPECT_EQ(interpret_pieces({"\"a\"", "\"\\x62\"", "R\"(c)\""}, TK_STRING), bytes({'a', 'b', 'c', 0}));
}

TEST_F(Literals, LittleEndianTargetsStoreUnitsLowByteFirst) {
  reader->opts.target_big_endian = 0;
  // The byte order is part of the converters, so changing the option has to be followed by a
  // rebuild.
  reset_converters();
  EXPECT_EQ(interpret("L\"\\x12345678\"", TK_WSTRING), bytes({0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
  EXPECT_EQ(interpret("u\"\\u00e9\"", TK_STRING16), bytes({0xe9, 0, 0, 0}));
}

TEST_F(Literals, SixteenBitWideCharactersUseUtf16) {
  reader->opts.wchar_bits = 16;
  reset_converters();
  // Each character takes two bytes here, and \xabcd fills one unit exactly.
  EXPECT_EQ(interpret("L\"\\u00e9\\xabcd\"", TK_WSTRING), bytes({0, 0xe9, 0xab, 0xcd, 0, 0}));
}

TEST_F(Literals, NarrowExecutionCharacterSet) {
  reader->opts.narrow_charset_option = "ISO-8859-1";
  reset_converters();
  ASSERT_EQ(reader->narrow_cset.convert, convert_with_iconv);
  EXPECT_EQ(interpret("\"\xc3\xa9\\u00e9\\xff\""), bytes({0xe9, 0xe9, 0xff, 0}));
  EXPECT_TRUE(messages().empty());

  // A character the set lacks.
  EXPECT_EQ(interpret("\"\\u20ac\"").back(), '\0');
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].rfind("converting UCN to execution character set: ", 0), 0u);
  recorded_diagnostics().clear();
  // The same character written directly in UTF-8 makes the whole translation fail.
  EXPECT_EQ(interpret("\"\xe2\x82\xac\""), "<failed>");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].rfind("converting to execution character set: ", 0), 0u);

  // File names and pragma strings are copied as they stand.
  preproc_token token = literal("\"\xc3\xa9\"", TK_STRING);
  preproc_string out = {};
  // The two UTF-8 bytes come out unchanged although the narrow set is ISO-8859-1.
  ASSERT_TRUE(translate_string_tokens_narrow(reader, &token, 1, &out, TK_STRING));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.text), out.length), bytes({0xc3, 0xa9, 0}));
  free(const_cast<unsigned char *>(out.text));
  // The call must leave the reader's own converter in place, or later strings would no longer be
  // converted.
  EXPECT_EQ(reader->narrow_cset.convert, convert_with_iconv);
}

// One constant with the value, character count and signedness expected of it. The level counts
// only where there is a message.
struct constant_case {
  const char *spelling;
  token_kind kind;
  uint32_t value;
  unsigned chars;
  bool is_unsigned;
  const char *message;
  int level;
};

TEST_F(Literals, CharacterConstants) {
  // In C++ an overlong constant of the UTF-16 or UTF-32 kind is an error, so the warning levels in
  // this table need C.
  reader->opts.is_cxx = 0;
  // A narrow constant shifts its characters in from the right: 'ab' is 0x6162, and 'abcde' keeps
  // the last four, 0x62636465, with a count of 4. A single '\xff' is sign-extended to 0xffffffff,
  // but u8'\xff' stays 0xff. The other kinds keep their last unit, so 'ab' gives 'b' and U+1F600
  // in 16 bits gives its low surrogate, 0xde00. An empty constant has value 0, count 0, and is not
  // unsigned.
  const constant_case cases[] = {
      {"'a'", TK_CHAR, 'a', 1, false, nullptr, 0},
      {"'\\xff'", TK_CHAR, 0xffffffff, 1, false, nullptr, 0},
      {"'\\377'", TK_CHAR, 0xffffffff, 1, false, nullptr, 0},
      {"'ab'", TK_CHAR, 0x6162, 2, false, "multi-character character constant", DL_WARNING},
      {"'\\xff\\xff\\xff\\xff'", TK_CHAR, 0xffffffff, 4, false, "multi-character character constant",
       DL_WARNING},
      {"'abcde'", TK_CHAR, 0x62636465, 4, false, "character constant too long for its type",
       DL_WARNING},
      {"''", TK_CHAR, 0, 0, false, "empty character constant", DL_ERROR},
      {"u8'a'", TK_UTF8CHAR, 'a', 1, true, nullptr, 0},
      {"u8'\\xff'", TK_UTF8CHAR, 0xff, 1, true, nullptr, 0},
      {"u8'ab'", TK_UTF8CHAR, 'b', 1, true, "character constant too long for its type", DL_ERROR},
      {"u8''", TK_UTF8CHAR, 0, 0, false, "empty character constant", DL_ERROR},
      {"L'a'", TK_WCHAR, 'a', 1, true, nullptr, 0},
      {"L'ab'", TK_WCHAR, 'b', 1, true, "character constant too long for its type", DL_WARNING},
      {"L''", TK_WCHAR, 0, 0, false, "empty character constant", DL_ERROR},
      {"L'\\u00e9'", TK_WCHAR, 0xe9, 1, true, nullptr, 0},
      {"u'\\xffff'", TK_CHAR16, 0xffff, 1, true, nullptr, 0},
      {"u'\\U0001F600'", TK_CHAR16, 0xde00, 1, true, "character constant too long for its type",
       DL_WARNING},
      {"U'\\U0001F600'", TK_CHAR32, 0x1f600, 1, true, nullptr, 0},
      {"'a'_x", TK_CHAR_USERDEF, 'a', 1, false, nullptr, 0},
  };
  for (const constant_case &c : cases) {
    recorded_diagnostics().clear();
    preproc_token token = literal(c.spelling, c.kind);
    // Both outputs start with wrong values, so a call that failed to set one of them would not
    // pass.
    unsigned chars = 99;
    bool is_unsigned = !c.is_unsigned;
    EXPECT_EQ(char_constant_value(reader, &token, &chars, &is_unsigned), c.value) << c.spelling;
    EXPECT_EQ(chars, c.chars) << c.spelling;
    EXPECT_EQ(is_unsigned, c.is_unsigned) << c.spelling;
    std::vector<std::string> seen = messages();
    if (c.message) {
      ASSERT_EQ(seen.size(), 1u) << c.spelling;
      EXPECT_EQ(seen[0], c.message) << c.spelling;
      EXPECT_EQ(recorded_diagnostics()[0].level, c.level) << c.spelling;
    } else {
      EXPECT_TRUE(seen.empty()) << c.spelling;
    }
  }
  EXPECT_EQ(recorded_diagnostics().size(), 0u);
}

TEST_F(Literals, CharacterConstantOptions) {
  unsigned chars;
  bool is_unsigned;
  preproc_token high = literal("'\\xff'", TK_CHAR);
  // With unsigned char the value is no longer sign-extended: 0xff and not 0xffffffff.
  reader->opts.char_is_unsigned = 1;
  EXPECT_EQ(char_constant_value(reader, &high, &chars, &is_unsigned), 0xffu);
  EXPECT_TRUE(is_unsigned);

  reader->opts.multichar_warning = 0;
  preproc_token pair = literal("'ab'", TK_CHAR);
  EXPECT_EQ(char_constant_value(reader, &pair, &chars, &is_unsigned), 0x6162u);
  // A constant of several characters stays signed even though char is unsigned now.
  EXPECT_FALSE(is_unsigned);
  EXPECT_TRUE(messages().empty());

  // Too long is an error for UTF-16 and UTF-32 constants only in C++.
  reader->opts.is_cxx = 1;
  preproc_token two = literal("U'ab'", TK_CHAR32);
  EXPECT_EQ(char_constant_value(reader, &two, &chars, &is_unsigned), uint32_t('b'));
  // Nothing had been reported before this constant, so the one diagnostic is its own.
  ASSERT_EQ(recorded_diagnostics().size(), 1u);
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ERROR);

  // A signed 16-bit wchar_t.
  reader->opts.wchar_bits = 16;
  // Signed, the 16-bit value 0xffff is -1, and extended to 32 bits it is 0xffffffff.
  reader->opts.wchar_is_unsigned = 0;
  reset_converters();
  preproc_token wide = literal("L'\\xffff'", TK_WCHAR);
  EXPECT_EQ(char_constant_value(reader, &wide, &chars, &is_unsigned), 0xffffffffu);
  EXPECT_FALSE(is_unsigned);
}

TEST_F(Literals, IdentifiersSpelledWithUcns) {
  struct {
    const char *spelling;
    const char *name;
  } cases[] = {
      {"\\u00c0x", "\xc3\x80x"},
      {"a\\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
      {"\\u0024y", "$y"},
      {"plain", "plain"},
      {"\\U03659659", "\xfb\x99\x99\x99\x99"},  // beyond four bytes of UTF-8
  };
  for (const auto &c : cases) {
    std::string spelling = c.spelling;
    ident_node *node = intern_ucn_identifier(
        reader, reinterpret_cast<const unsigned char *>(spelling.data()), spelling.size());
    EXPECT_STREQ(reinterpret_cast<const char *>(node->text), c.name);
    // Looking up the UTF-8 name must find the very same node, so that both spellings are one
    // identifier.
    EXPECT_EQ(node, lookup_identifier(reader, reinterpret_cast<const unsigned char *>(c.name),
                                      strlen(c.name)));
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Literals, RangesOfEveryByte) {
  // "a\x41g\u00e9" starting in column 5.
  location_t start = column(5);
  preproc_token token = literal("\"a\\x41g\\u00e9\"", TK_STRING);
  string_location_reader loc_reader;
  string_location_reader_init(&loc_reader, start, &set);
  substring_range_list ranges;
  substring_ranges_init(&ranges);
  // Null means success; otherwise the function returns the text of an error.
  ASSERT_EQ(string_token_char_ranges(reader, &token, &loc_reader, 1, &ranges, TK_STRING), nullptr);
  // a, \x41, g, two bytes of \u00e9, the terminator.
  ASSERT_EQ(ranges.count, 6);
  const int expected[6][2] = {{6, 6}, {7, 10}, {11, 11}, {12, 17}, {12, 17}, {18, 18}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(expand(ranges.ranges[i].start).column, expected[i][0]) << i;
    EXPECT_EQ(expand(ranges.ranges[i].finish).column, expected[i][1]) << i;
  }
  substring_ranges_release(&ranges);

  // Ranges need the bytes of the source.
  substring_ranges_init(&ranges);
  // Taking ranges moves the reader along, so it is set back to the opening quote before it is used
  // again.
  string_location_reader_init(&loc_reader, start, &set);
  EXPECT_STREQ(string_token_char_ranges(reader, &token, &loc_reader, 1, &ranges, TK_WSTRING),
               "execution character set != source character set");
  // Without quotes this is no string literal, so the translation fails. The error is only
  // returned: no diagnostic is recorded, as the check below confirms.
  preproc_token name = literal("abc", TK_STRING);
  EXPECT_STREQ(string_token_char_ranges(reader, &name, &loc_reader, 1, &ranges, TK_STRING),
               "cpp_interpret_string_1 failed");
  EXPECT_TRUE(messages().empty());
  substring_ranges_release(&ranges);
}

TEST_F(Literals, RangeListGrowsByDoubling) {
  substring_range_list list;
  substring_ranges_init(&list);
  EXPECT_EQ(list.capacity, 8);
  // Eight pushes fill the list and the ninth doubles it, so the last range stands at index 8.
  for (uint32_t i = 0; i < 9; ++i) substring_ranges_push(&list, source_range{i, i});
  EXPECT_EQ(list.capacity, 16);
  EXPECT_EQ(list.ranges[8].finish, 8u);
  substring_ranges_release(&list);

  // A reader past the last location with columns stays where it is.
  string_location_reader stuck = {LINE_MAP_MAX_LOCATION_WITH_COLS + 10, 32};
  // Both the range handed out and the reader's own location keep the starting value.
  EXPECT_EQ(next_location_range(&stuck).start, LINE_MAP_MAX_LOCATION_WITH_COLS + 10);
  EXPECT_EQ(stuck.loc, LINE_MAP_MAX_LOCATION_WITH_COLS + 10);
}

}  // namespace
