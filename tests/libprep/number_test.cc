/*
 * Checks how the spelling of a number is turned into class flags and then into a value. A test
 * wraps the text in a number token, classifies it, and compares the flags, the diagnostics, or the
 * integer computed from the token and its flags. A class of 0 means the number was rejected.
 * Classification depends on the reader's language and options, so tests that need a certain
 * dialect set it first. The last test covers the mapping between plain and user-defined literal
 * kinds.
 */
#include <gtest/gtest.h>

#include "libprep/directive-fixture.h"
#include "libprep/errors.h"
#include "libprep/number.h"

namespace {

class Numbers : public DirectiveFixture {
 protected:
  // The token points at TEXT and does not copy it, so TEXT must outlive the token. String
  // literals, which the tests pass, do.
  preproc_token number(const char *text) {
    preproc_token token = preproc_token();
    token.kind = TK_NUMBER;
    token.value.str.text = reinterpret_cast<const unsigned char *>(text);
    token.value.str.length = uint32_t(strlen(text));
    return token;
  }
  uint32_t classify(const char *text, const char **suffix = nullptr) {
    // Earlier diagnostics are dropped first, so messages() afterwards shows only what this one
    // number caused.
    recorded_diagnostics().clear();
    preproc_token token = number(text);
    return classify_pp_number(reader, &token, suffix, 0);
  }
  // The flags from classification go into the evaluation, which relies on them for the radix.
  // Unlike classify, this keeps earlier diagnostics, and it returns only the low half of the
  // result.
  uint64_t value_of(const char *text) {
    preproc_token token = number(text);
    uint32_t cls = classify_pp_number(reader, &token, nullptr, 0);
    return integer_constant_value(reader, &token, cls).low;
  }
};

// No suffix, "l" and "ll" select small, medium and large. The two letters of "ll" must have the
// same case, so "12LL" passes and "12lL" does not. One "u" may stand before or after them but not
// between, which rules out "12lul".
TEST_F(Numbers, IntegerSuffixesAndRadix) {
  struct row {
    const char *text;
    uint32_t flags;
  };
  const row rows[] = {
      {"7", NUM_INTEGER | NUM_SMALL | NUM_DECIMAL},
      {"12u", NUM_INTEGER | NUM_SMALL | NUM_DECIMAL | NUM_UNSIGNED},
      {"12l", NUM_INTEGER | NUM_MEDIUM | NUM_DECIMAL},
      {"12LL", NUM_INTEGER | NUM_LARGE | NUM_DECIMAL},
      {"12uLL", NUM_INTEGER | NUM_LARGE | NUM_DECIMAL | NUM_UNSIGNED},
      {"12llu", NUM_INTEGER | NUM_LARGE | NUM_DECIMAL | NUM_UNSIGNED},
      {"0x1F", NUM_INTEGER | NUM_SMALL | NUM_HEX},
      {"017", NUM_INTEGER | NUM_SMALL | NUM_OCTAL},
      {"0b101", NUM_INTEGER | NUM_SMALL | NUM_BINARY},
      {"12lL", 0},
      {"12lul", 0},
      {"12uu", 0},
      {"12x", 0},
      {"5i", NUM_INTEGER | NUM_SMALL | NUM_DECIMAL | NUM_IMAGINARY},
  };
  for (const row &r : rows) EXPECT_EQ(classify(r.text), r.flags) << r.text;
  // Classified again because each call in the loop cleared the messages of the one before, and
  // "12x" is not the last row.
  EXPECT_EQ(classify("12x"), 0u);
  EXPECT_EQ(messages(), strings{"invalid suffix \"x\" on integer constant"});
}

// For the fN and fNx suffixes the width is kept inside the flags, shifted by NUM_FLOATN_SHIFT.
// Widths are checked, so f96 and f16x are rejected. "08.5" is decimal despite its leading zero,
// because the point rules out octal. "2ulr" has no point or exponent, yet its "r" makes it a
// fixed-point fraction in the floating category.
TEST_F(Numbers, FloatingSuffixes) {
  struct row {
    const char *text;
    uint32_t flags;
  };
  const row rows[] = {
      {"1.0", NUM_FLOATING | NUM_DEFAULT | NUM_DECIMAL},
      {"1.0f", NUM_FLOATING | NUM_SMALL | NUM_DECIMAL},
      {"1e5L", NUM_FLOATING | NUM_LARGE | NUM_DECIMAL},
      {"1.0dd", NUM_FLOATING | NUM_DFLOAT | NUM_MEDIUM | NUM_DECIMAL},
      {"1.0DF", NUM_FLOATING | NUM_DFLOAT | NUM_SMALL | NUM_DECIMAL},
      {"1.0dD", 0},
      {"1.0f16", NUM_FLOATING | NUM_FLOATN | (16u << NUM_FLOATN_SHIFT) | NUM_DECIMAL},
      {"1.0f32x", NUM_FLOATING | NUM_FLOATNX | (32u << NUM_FLOATN_SHIFT) | NUM_DECIMAL},
      {"1.0f128", NUM_FLOATING | NUM_FLOATN | (128u << NUM_FLOATN_SHIFT) | NUM_DECIMAL},
      {"1.0f96", 0},
      {"1.0f16x", 0},
      {"1.0fl", 0},
      {"0x1p3", NUM_FLOATING | NUM_DEFAULT | NUM_HEX},
      {"0x1.8p-1f", NUM_FLOATING | NUM_SMALL | NUM_HEX},
      {"08.5", NUM_FLOATING | NUM_DEFAULT | NUM_DECIMAL},
      {"1.5k", NUM_FLOATING | NUM_ACCUM | NUM_DECIMAL},
      {"2ulr", NUM_FLOATING | NUM_FRACT | NUM_UNSIGNED | NUM_MEDIUM | NUM_DECIMAL},
  };
  for (const row &r : rows) EXPECT_EQ(classify(r.text), r.flags) << r.text;
}

TEST_F(Numbers, MalformedNumbers) {
  struct row {
    const char *text;
    const char *message;
  };
  const row rows[] = {
      {"08", "invalid digit \"8\" in octal constant"},
      {"0b102", "invalid digit \"2\" in binary constant"},
      {"1.2.3", "too many decimal points in number"},
      {"1e+", "exponent has no digits"},
      {"0x.p1", "no digits in hexadecimal floating constant"},
      {"0x1.8", "hexadecimal floating constants require an exponent"},
      {"0b1.0", "invalid prefix \"0b\" for floating constant"},
      {"1.0q2", "invalid suffix \"q2\" on floating constant"},
      {"0x1p1dd", "invalid suffix \"dd\" with hexadecimal floating constant"},
  };
  // The whole message list is compared, so a bad number must give exactly one diagnostic, with no
  // follow-up about the same text.
  for (const row &r : rows) {
    EXPECT_EQ(classify(r.text), 0u) << r.text;
    EXPECT_EQ(messages(), strings{r.message}) << r.text;
  }
}

// Separators are skipped in the value: 0x1'0 is 0x10, or 16. One is allowed only between two
// digits, and the message depends on what it touches instead: the base prefix, another separator,
// the decimal point or the exponent.
TEST_F(Numbers, DigitSeparators) {
  use_language(LANG_CXX14);
  EXPECT_EQ(value_of("1'000"), 1000u);
  EXPECT_EQ(value_of("0x1'0"), 16u);
  struct row {
    const char *text;
    const char *message;
  };
  const row rows[] = {
      {"0b'1", "digit separator after base indicator"},
      {"0x'1", "digit separator after base indicator"},
      {"1''0", "digit separator outside digit sequence"},
      {"1'.0", "digit separator adjacent to decimal point"},
      {"1.'0", "digit separator adjacent to decimal point"},
      {"1'e5", "digit separator adjacent to exponent"},
  };
  for (const row &r : rows) {
    EXPECT_EQ(classify(r.text), 0u) << r.text;
    EXPECT_EQ(messages(), strings{r.message}) << r.text;
  }
}

TEST_F(Numbers, UserDefinedSuffixesInCxx) {
  use_language(LANG_CXX17);
  const char *suffix = nullptr;
  // The suffix does not choose the type here. A literal operator takes the widest type, unsigned
  // long long or long double, hence the unsigned and large flags for the integer and the large
  // flag for 1.0_m.
  EXPECT_EQ(classify("12_km", &suffix),
            NUM_INTEGER | NUM_USERDEF | NUM_UNSIGNED | NUM_LARGE | NUM_DECIMAL);
  EXPECT_STREQ(suffix, "_km");
  EXPECT_EQ(classify("1.0_m", &suffix), NUM_FLOATING | NUM_USERDEF | NUM_LARGE | NUM_DECIMAL);
  EXPECT_STREQ(suffix, "_m");
  // fN is C only; in C++ it is a user-defined suffix.
  EXPECT_EQ(classify("1.0f16", &suffix) & NUM_USERDEF, NUM_USERDEF);
  // "i" and "il" belong to the library's literals from C++14.
  EXPECT_EQ(classify("1i", &suffix) & NUM_USERDEF, NUM_USERDEF);
  // The same spelling "1i" changes meaning with the language: here it is a built-in imaginary
  // constant and not a user-defined literal.
  use_language(LANG_KOLUCXX11);
  EXPECT_EQ(classify("1i"), NUM_INTEGER | NUM_SMALL | NUM_DECIMAL | NUM_IMAGINARY);
  use_language(LANG_CXX17);
  // The suffix is newer than the chosen language, so it is reported but still classified. A
  // diagnostic need not mean a class of 0. Without a "u" the constant is the signed counterpart of
  // size_t, as the message says.
  EXPECT_EQ(classify("12z"), NUM_INTEGER | NUM_SIZE_T | NUM_DECIMAL);
  EXPECT_EQ(messages(), strings{"use of C++23 %<make_signed_t<size_t>%> integer constant"});
}

// Only the messages matter in this test, so the returned flags are ignored. Each call replaces the
// messages of the last, which lets the checks follow one another.
TEST_F(Numbers, LanguageDiagnostics) {
  reader->opts.pedantic_mode = 1;
  use_language(LANG_STDC89);
  // Set once more after the language switch, so that the value holds whatever that switch does to
  // the options.
  reader->opts.pedantic_mode = 1;
  reader->opts.long_long_warning = 1;
  classify("1LL");
  EXPECT_EQ(messages(), strings{"use of C99 long long integer constant"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_PEDWARN);
  classify("0b1");
  EXPECT_EQ(messages(), strings{"binary constants are a C2X feature or VORN extension"});
  classify("0x1p1");
  EXPECT_EQ(messages(), strings{"use of C99 hexadecimal floating constant"});
  classify("1.0d");
  EXPECT_EQ(messages(), strings{"suffix for double constant is a VORN extension"});
  classify("2i");
  EXPECT_EQ(messages(), strings{"imaginary constants are a VORN extension"});
}

TEST_F(Numbers, Values) {
  EXPECT_EQ(value_of("0"), 0u);
  EXPECT_EQ(value_of("1234567890123"), 1234567890123u);
  EXPECT_EQ(value_of("0x7fffFFFF"), 0x7fffffffu);
  EXPECT_EQ(value_of("0777"), 0777u);
  EXPECT_EQ(value_of("0b1011"), 11u);
  // The largest 64-bit value, which must come through without being cut off or wrapped.
  EXPECT_EQ(value_of("18446744073709551615u"), ~uint64_t(0));
  preproc_token token = number("0xffffffffffffffff");
  // The flags come from a second token with the same text, which is enough because they depend on
  // the spelling. The constant has no "u" but is too large for a signed 64-bit type, so it becomes
  // unsigned. It still fits in 64 bits and is therefore no overflow.
  preproc_num n = integer_constant_value(reader, &token, classify("0xffffffffffffffff"));
  EXPECT_TRUE(n.unsignedp);
  EXPECT_FALSE(n.overflow);
}

TEST_F(Numbers, LiteralKindMapping) {
  EXPECT_EQ(userdef_string_type(TK_STRING), TK_STRING_USERDEF);
  EXPECT_EQ(plain_string_type(TK_UTF8STRING_USERDEF), TK_UTF8STRING);
  EXPECT_EQ(userdef_char_type(TK_WCHAR), TK_WCHAR_USERDEF);
  EXPECT_EQ(plain_char_type(TK_CHAR32_USERDEF), TK_CHAR32);
  // A kind with no user-defined form comes back unchanged, so callers can pass other tokens
  // through.
  EXPECT_EQ(plain_char_type(TK_NAME), TK_NAME);
  EXPECT_TRUE(is_userdef_string_type(TK_STRING16_USERDEF));
  EXPECT_FALSE(is_userdef_char_type(TK_STRING_USERDEF));
  preproc_token token = preproc_token();
  token.kind = TK_STRING_USERDEF;
  // The apostrophe inside the string must not be taken for the closing quote. The suffix starts
  // after the last double quote, at index 7 of these 9 characters.
  const char *text = "u8\"a'b\"_x";
  token.value.str.text = reinterpret_cast<const unsigned char *>(text);
  token.value.str.length = uint32_t(strlen(text));
  EXPECT_STREQ(userdef_suffix_start(&token), "_x");
}

}  // namespace
