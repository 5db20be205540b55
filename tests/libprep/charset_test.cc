/*
 * Tests the converters and the input-buffer preparation without a reader: null is passed in its
 * place, so failures show up as return values and errno instead of messages. The first group picks
 * a conversion function from two charset names and runs it over byte strings, appending to a
 * malloc'd conversion_buffer that the caller frees. The second hands a heap buffer to
 * convert_input_buffer, which may reuse, grow or replace it, and checks the text, the end marker
 * behind it and which pointer now owns the memory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "libprep/charset.h"

namespace {

// iconv_open reports failure with this value, and the converters use it to mean that there is
// nothing to close.
const iconv_t no_handle = reinterpret_cast<iconv_t>(-1);

// Builds strings from a list because UTF-16 and UTF-32 text contains zero bytes, where a string
// made from a plain literal would end.
std::string bytes(std::initializer_list<unsigned> list) {
  std::string s;
  for (unsigned b : list) s += static_cast<char>(b);
  return s;
}

// Borrows the string's storage, so the result is valid only while that string lives; a temporary
// lasts just to the end of the full expression.
const unsigned char *ubytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// Runs CONVERTER over INPUT into a fresh buffer; returns the output, or
// "errno N" on failure.
std::string convert(const charset_converter &converter, const std::string &input) {
  // A zeroed buffer is a valid start: the converter allocates on first use.
  conversion_buffer out = {};
  // Cleared so that a failure which sets no errno shows as "errno 0" and not as a leftover from an
  // earlier call.
  errno = 0;
  bool ok = converter.convert(&converter, ubytes(input), input.size(), &out);
  std::string result = ok ? std::string(reinterpret_cast<char *>(out.text), out.length)
                          : "errno " + std::to_string(errno);
  // Freed on failure too, since output may have been allocated before the bad byte was met.
  free(out.text);
  return result;
}

std::string convert(const char *to, const char *from, const std::string &input) {
  charset_converter converter = make_charset_converter(nullptr, to, from);
  std::string result = convert(converter, input);
  close_charset_converter(&converter);
  return result;
}

// The built-in converters follow iconv's convention: EINVAL for input that ends inside a
// character, EILSEQ for a sequence that can never be valid.
const std::string einval = "errno " + std::to_string(EINVAL);
const std::string eilseq = "errno " + std::to_string(EILSEQ);

TEST(CharsetConverter, ChoosesCopyBuiltInIconvOrFallback) {
  // Names match without regard to case. Equal names copy, even for a charset with no built-in
  // support, and an unknown charset also ends up copying, silently here because there is no reader
  // to report to.
  struct row {
    const char *to, *from;
    charset_convert_fn convert;
    bool big_endian;
  } rows[] = {
      {"utf-8", "UTF-8", copy_without_conversion, false},
      {"ISO-8859-1", "iso-8859-1", copy_without_conversion, false},
      {"UTF-32LE", "UTF-8", utf8_to_utf32, false},
      {"utf-32be", "utf-8", utf8_to_utf32, true},
      {"UTF-16LE", "UTF-8", utf8_to_utf16, false},
      {"UTF-16BE", "UTF-8", utf8_to_utf16, true},
      {"UTF-8", "UTF-32LE", utf32_to_utf8, false},
      {"UTF-8", "Utf-32Be", utf32_to_utf8, true},
      {"UTF-8", "UTF-16LE", utf16_to_utf8, false},
      {"UTF-8", "UTF-16BE", utf16_to_utf8, true},
      {"UTF-8", "NO-SUCH-CHARSET", copy_without_conversion, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    charset_converter c = make_charset_converter(nullptr, r.to, r.from);
    EXPECT_EQ(c.convert, r.convert);
    EXPECT_EQ(c.big_endian, r.big_endian);
    // A built-in's byte order never poses as an iconv handle.
    EXPECT_EQ(c.iconv_handle, no_handle);
    // Creation leaves the width unset.
    EXPECT_EQ(c.width, -1);
    // These compare pointers, not text: the converter keeps the caller's name strings, which
    // therefore have to outlive it.
    EXPECT_EQ(c.to, r.to);
    EXPECT_EQ(c.from, r.from);
    close_charset_converter(&c);
  }
}

TEST(CharsetConverter, OtherPairsGoThroughIconv) {
  charset_converter c = make_charset_converter(nullptr, "UTF-8", "ISO-8859-1");
  EXPECT_EQ(c.convert, convert_with_iconv);
  EXPECT_NE(c.iconv_handle, no_handle);
  EXPECT_EQ(convert(c, "caf\xe9"), "caf\xc3\xa9");
  // A second run starts from a reset state.
  EXPECT_EQ(convert(c, "\xe0"), "\xc3\xa0");
  close_charset_converter(&c);
  // Closing puts the no-handle value back, and that is what lets a second close do nothing.
  EXPECT_EQ(c.iconv_handle, no_handle);
  close_charset_converter(&c);  // closing twice is harmless

  // A stateful target gets its final shift back to ASCII, even when the
  // text filled the buffer exactly and the flush needs more room.
  c = make_charset_converter(nullptr, "ISO-2022-JP", "UTF-8");
  conversion_buffer out = {};
  // The character needs exactly 5 bytes, ESC $ B F |, which fills the buffer. The closing ESC ( B
  // adds 3 more, so the flush has to grow the buffer to reach 8.
  out.capacity = 5;
  // Must come from malloc, because the converter may reallocate it.
  out.text = static_cast<unsigned char *>(malloc(out.capacity));
  std::string kanji = "\xe6\x97\xa5";
  ASSERT_TRUE(c.convert(&c, ubytes(kanji), kanji.size(), &out));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.text), out.length), "\x1b$BF|\x1b(B");
  free(out.text);
  close_charset_converter(&c);

  EXPECT_EQ(convert("ISO-8859-1", "UTF-8", "\xe2\x82\xac"), eilseq);  // no euro sign
  EXPECT_EQ(convert("ISO-8859-1", "UTF-8", "caf\xc3"), einval);       // cut off
}

TEST(CharsetConverter, BuiltInConversions) {
  // U+1F600 recurs in the rows: less 0x10000 it is 0xF600, whose upper ten bits give the high
  // surrogate D83D and lower ten the low surrogate DE00. A U+FEFF at the start is converted like
  // any other character; dropping it is left to convert_input_buffer. Some literals are split in
  // two because a hex escape takes in every hex digit that follows, so "\x80a" would be a single
  // escape.
  struct row {
    const char *to, *from;
    std::string input, output;
  } rows[] = {
      {"UTF-16LE", "UTF-8", "\xf0\x9f\x98\x80", bytes({0x3d, 0xd8, 0x00, 0xde})},
      {"UTF-16BE", "UTF-8", "\xf0\x9f\x98\x80", bytes({0xd8, 0x3d, 0xde, 0x00})},
      {"UTF-16BE", "UTF-8", "a\xc3\xa9", bytes({0, 'a', 0, 0xe9})},
      {"UTF-32LE", "UTF-8", "\xf0\x9f\x98\x80", bytes({0x00, 0xf6, 0x01, 0x00})},
      {"UTF-32BE", "UTF-8", "\xe4\xb8\x80", bytes({0, 0, 0x4e, 0x00})},
      // Five- and six-byte forms fit UTF-32 but not UTF-16.
      {"UTF-32BE", "UTF-8", "\xfd\xbf\xbf\xbf\xbf\xbf", bytes({0x7f, 0xff, 0xff, 0xff})},
      {"UTF-32BE", "UTF-8", "\xf8\x88\x80\x80\x80", bytes({0, 0x20, 0, 0})},
      {"UTF-16LE", "UTF-8", "\xf4\x90\x80\x80", eilseq},  // U+110000
      {"UTF-8", "UTF-32BE", bytes({0x7f, 0xff, 0xff, 0xff}), "\xfd\xbf\xbf\xbf\xbf\xbf"},
      {"UTF-8", "UTF-32LE", bytes({0x00, 0xf6, 0x01, 0x00}), "\xf0\x9f\x98\x80"},
      {"UTF-8", "UTF-16LE", bytes({0x3d, 0xd8, 0x00, 0xde, 'a', 0}), "\xf0\x9f\x98\x80" "a"},
      {"UTF-8", "UTF-16BE", bytes({0xfe, 0xff, 0, 'x'}), "\xef\xbb\xbf" "x"},
      {"UTF-8", "UTF-16LE", "", ""},
      // Invalid sequences.
      {"UTF-32LE", "UTF-8", "\xed\xa0\x80", eilseq},  // a surrogate
      {"UTF-16LE", "UTF-8", "\xed\xa0\x80", eilseq},
      {"UTF-32BE", "UTF-8", "\xed\xa0\x80", eilseq},
      {"UTF-16BE", "UTF-8", "\xed\xa0\x80", eilseq},
      {"UTF-16LE", "UTF-8", "\xc0\x80", eilseq},          // overlong NUL
      {"UTF-16LE", "UTF-8", "\xe0\x9f\xbf", eilseq},      // overlong U+07FF
      {"UTF-32LE", "UTF-8", "\xfc\x83\xbf\xbf\xbf\xbf", eilseq},  // overlong
      {"UTF-16LE", "UTF-8", "\x80", eilseq},              // stray continuation
      {"UTF-16LE", "UTF-8", "\xfe", eilseq},
      {"UTF-16LE", "UTF-8", "\xe2\x41\x41", eilseq},      // bad continuation
      {"UTF-16LE", "UTF-8", "\xe2\x41", eilseq},          // bad even though cut off
      {"UTF-16LE", "UTF-8", "ab\xe2\x82", einval},        // cut off
      {"UTF-32LE", "UTF-8", "\xf0\x9f\x98", einval},
      {"UTF-8", "UTF-32LE", bytes({'a', 0, 0}), einval},
      {"UTF-8", "UTF-32BE", bytes({0x80, 0, 0, 0}), eilseq},
      {"UTF-8", "UTF-32BE", bytes({0, 0, 0xdc, 0x00}), eilseq},
      {"UTF-8", "UTF-16LE", bytes({'a'}), einval},
      {"UTF-8", "UTF-16LE", bytes({0x3d, 0xd8}), einval},              // high at the end
      {"UTF-8", "UTF-16LE", bytes({0x3d, 0xd8, 0x01}), einval},
      {"UTF-8", "UTF-16LE", bytes({0x3d, 0xd8, 'a', 0}), eilseq},      // high, then no low
      {"UTF-8", "UTF-16LE", bytes({0x00, 0xde, 'a', 0}), eilseq},      // low alone
  };
  for (const row &r : rows) {
    // The row number comes from the element's address, since several rows share the same pair of
    // charsets.
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to + " row " + std::to_string(&r - rows));
    EXPECT_EQ(convert(r.to, r.from, r.input), r.output);
  }
}

// Every Unicode scalar value survives UTF-32 -> UTF-8 -> UTF-16 -> UTF-8.
TEST(CharsetConverter, EveryScalarValueRoundTrips) {
  std::string utf32;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values, and a single one would make the whole conversion fail with
    // EILSEQ.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Lowest byte first, to match UTF-32LE: U+1F600 becomes 00 F6 01 00.
    for (int i = 0; i < 4; ++i) utf32 += static_cast<char>(c >> (8 * i));
  }
  std::string utf8 = convert("UTF-8", "UTF-32LE", utf32);
  // Size over 4 is the number of characters, and UTF-8 needs at least one byte for each. A failed
  // conversion returns a short "errno" string, which stops the test here.
  ASSERT_GT(utf8.size(), utf32.size() / 4);
  std::string utf16 = convert("UTF-16BE", "UTF-8", utf8);
  EXPECT_EQ(convert("UTF-8", "UTF-16BE", utf16), utf8);
  EXPECT_EQ(convert("UTF-32LE", "UTF-8", utf8), utf32);
}

TEST(CharsetConverter, AppendsToWhatTheBufferHolds) {
  charset_converter c = make_charset_converter(nullptr, "UTF-8", "UTF-16LE");
  conversion_buffer out = {};
  std::string a = bytes({'a', 0}), b = bytes({0xe9, 0});
  ASSERT_TRUE(c.convert(&c, ubytes(a), a.size(), &out));
  // The second call writes behind the length left by the first: one byte for "a", then two for
  // U+00E9, without restarting at the front.
  ASSERT_TRUE(c.convert(&c, ubytes(b), b.size(), &out));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.text), out.length), "a\xc3\xa9");
  free(out.text);
}

// Appending a megabyte one small piece at a time must not reallocate for
// every few hundred bytes: the buffer grows geometrically.
TEST(CharsetConverter, OutputBuffersGrowGeometrically) {
  // The six pairs cover the four Unicode conversion functions, iconv and plain copying, as each
  // manages the buffer on its own.
  const char *pairs[][2] = {{"UTF-8", "UTF-16LE"},  {"UTF-32BE", "UTF-8"},
                            {"UTF-16LE", "UTF-8"},  {"UTF-8", "UTF-32LE"},
                            {"UTF-8", "ISO-8859-1"}, {"UTF-8", "UTF-8"}};
  // Piece i is U+00E9 in the source charset of pair i, so the two arrays must be kept in the same
  // order.
  const std::string pieces[] = {bytes({0xe9, 0}), "\xc3\xa9", "\xc3\xa9",
                                bytes({0xe9, 0, 0, 0}), "\xe9", "\xc3\xa9"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(std::string(pairs[i][1]) + " -> " + pairs[i][0]);
    charset_converter c = make_charset_converter(nullptr, pairs[i][0], pairs[i][1]);
    conversion_buffer out = {};
    std::set<size_t> capacities;
    // A piece adds 4 bytes for UTF-32 output and 2 otherwise, which makes hundreds of thousands of
    // calls per pair.
    while (out.length < (1u << 20)) {
      ASSERT_TRUE(c.convert(&c, ubytes(pieces[i]), pieces[i].size(), &out));
      capacities.insert(out.capacity);
    }
    // Each distinct capacity stands for one growth step. Growing by a fixed 256 bytes would pass
    // through 4096 of them on the way to a megabyte, far over this limit.
    EXPECT_LT(capacities.size(), 80u);
    free(out.text);
    close_charset_converter(&c);
  }
}

TEST(CharsetNames, ByteOrderMarkAndDefaultEncoding) {
  EXPECT_EQ(utf8_bom_length(ubytes("\xef\xbb\xbf" "a"), 4), 3u);
  EXPECT_EQ(utf8_bom_length(ubytes("\xef\xbb\xbf"), 3), 3u);
  // Only the complete three-byte mark counts; a part of it or a wrong last byte gives 0, never a
  // partial length.
  EXPECT_EQ(utf8_bom_length(ubytes("\xef\xbb"), 2), 0u);
  EXPECT_EQ(utf8_bom_length(ubytes("\xef\xbb\xbe"), 3), 0u);
  EXPECT_STREQ(default_encoding_name(), "UTF-8");
  EXPECT_TRUE(is_trivial_input_conversion("utf-8"));
  EXPECT_TRUE(is_trivial_input_conversion("UTF-8"));
  // The whole name is compared, ignoring case only, so the spelling without a hyphen does not
  // count as the trivial case.
  EXPECT_FALSE(is_trivial_input_conversion("UTF8"));
  EXPECT_FALSE(is_trivial_input_conversion("UTF-8X"));
}

struct converted {
  // Kept only to compare addresses: the conversion may have freed or moved this memory, so it must
  // be neither read nor freed.
  unsigned char *input;
  // May point past the start of the allocation, so it is never the pointer to free.
  unsigned char *result;
  unsigned char *allocation;
  // Counts the text alone, without the end marker behind it.
  size_t length;
  std::string text() const { return std::string(reinterpret_cast<char *>(result), length); }
};

// convert_input_buffer over a heap copy of INPUT with SPARE bytes after it.
converted convert_input(const char *charset, const std::string &input, size_t spare = 16) {
  converted c = {};
  c.input = static_cast<unsigned char *>(malloc(input.size() + spare));
  memcpy(c.input, input.data(), input.size());
  // The capacity is passed apart from the text length, which is how the function knows whether the
  // marker fits without reallocating.
  c.result = convert_input_buffer(nullptr, charset, c.input, input.size() + spare, input.size(),
                                  &c.allocation, &c.length);
  return c;
}

std::string after_text(const converted &c) {
  // Reads 16 bytes beyond the text, which is in bounds only because a successful conversion puts
  // the marker and 15 zero bytes there.
  return std::string(reinterpret_cast<char *>(c.result) + c.length, 16);
}

TEST(ConvertInputBuffer, Utf8IsUsedInPlaceWithSentinel) {
  converted c = convert_input("utf-8", "int x;");
  EXPECT_EQ(c.allocation, c.input);
  EXPECT_EQ(c.result, c.allocation);
  EXPECT_EQ(c.text(), "int x;");
  EXPECT_EQ(after_text(c), "\n" + std::string(15, '\0'));
  free(c.allocation);
}

// The marker is '\r' when the text ends in '\r', otherwise '\n', also for empty text. Adding '\n'
// after a final '\r' would turn the two into a single "\r\n" line ending.
TEST(ConvertInputBuffer, SentinelFollowsTheLastByte) {
  struct row {
    std::string input;
    char sentinel;
  } rows[] = {{"a\r", '\r'}, {"a\r\n", '\n'}, {"\r", '\r'}, {"", '\n'}, {"x", '\n'}};
  for (const row &r : rows) {
    // Too little room after the text makes it reallocate first.
    for (size_t spare : {0, 3, 16, 5000}) {
      converted c = convert_input("UTF-8", r.input, spare);
      EXPECT_EQ(c.text(), r.input);
      EXPECT_EQ(after_text(c), r.sentinel + std::string(15, '\0'));
      free(c.allocation);
    }
  }
}

TEST(ConvertInputBuffer, ByteOrderMarkIsSkipped) {
  converted c = convert_input("UTF-8", "\xef\xbb\xbf" "int");
  EXPECT_EQ(c.allocation, c.input);
  // The mark is skipped by moving the result 3 bytes along, not by shifting the text, so the start
  // of the allocation has to be kept for free().
  EXPECT_EQ(c.result, c.allocation + 3);
  EXPECT_EQ(c.text(), "int");
  free(c.allocation);

  // A UTF-16 byte-order mark becomes a UTF-8 one, which is skipped too.
  c = convert_input("UTF-16LE", bytes({0xff, 0xfe, 'a', 0, '\n', 0}));
  EXPECT_EQ(c.result, c.allocation + 3);
  EXPECT_EQ(c.text(), "a\n");
  EXPECT_EQ(after_text(c), "\n" + std::string(15, '\0'));
  free(c.allocation);
}

TEST(ConvertInputBuffer, LargeConversionsKeepEveryByte) {
  // 200000 two-byte characters: three times the first output buffer.
  std::string input, expected;
  for (int i = 0; i < 200000; ++i) {
    input += bytes({0xe9, 0});
    expected += "\xc3\xa9";
  }
  converted c = convert_input("UTF-16LE", input);
  // The output is 400000 bytes, so the buffer grows while converting, and what was written earlier
  // must survive the moves.
  EXPECT_EQ(c.text(), expected);
  EXPECT_EQ(after_text(c), "\n" + std::string(15, '\0'));
  free(c.allocation);
}

TEST(ConvertInputBuffer, FailureGivesNull) {
  // The first two bytes form one unit and the third is half of another. Without a reader, failure
  // returns null and length 0 and leaves the caller nothing to free, unlike the call with a
  // reader, which keeps the converted part.
  converted c = convert_input("UTF-16LE", "abc");
  EXPECT_EQ(c.result, nullptr);
  EXPECT_EQ(c.allocation, nullptr);
  EXPECT_EQ(c.length, 0u);
}

TEST(ConvertInputBuffer, UnknownCharsetCopies) {
  converted c = convert_input("NO-SUCH-CHARSET", "caf\xe9");
  // Falling back to a copy reuses the input buffer, and the lone E9 byte passes through although
  // it is not valid UTF-8.
  EXPECT_EQ(c.allocation, c.input);
  EXPECT_EQ(c.text(), "caf\xe9");
  free(c.allocation);
}

TEST(ConvertInputBuffer, IconvConversion) {
  converted c = convert_input("ISO-8859-1", "caf\xe9\r");
  EXPECT_EQ(c.text(), "caf\xc3\xa9\r");
  // The marker is chosen from the converted text, so the rule for a final '\r' holds for iconv
  // output as well.
  EXPECT_EQ(after_text(c), "\r" + std::string(15, '\0'));
  free(c.allocation);
}

}  // namespace
