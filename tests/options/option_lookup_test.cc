// Finding the row of an option word, and parsing integer arguments.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "opts-records.h"

namespace {

const unsigned driver = OPTION_CLASS_DRIVER;

std::string row_name(size_t identifier) {
  if (identifier < option_count) return option_table[identifier].text;
  return identifier == option_unknown ? "unknown" : "special " + std::to_string(identifier);
}

struct lookup_case {
  const char *text;  // without the first '-'
  unsigned mask;
  size_t expected;
};

TEST(FindOption, Table) {
  const lookup_case cases[] = {
      // Exact texts, the first and the last row, a text before every row.
      {"###", driver, OPT____},
      {"z", driver, OPT_z},
      {"c", driver, OPT_c},
      {"!", driver, option_unknown},
      {"zdefs", driver, OPT_z},
      {"~", driver, option_unknown},
      // A joined row takes the rest of the word.
      {"ofile", driver, OPT_o},
      {"Wl,-rpath", driver, OPT_Wl_comma},
      {"gdwarf-4", driver, OPT_gdwarf_},
      // "-W" is not joined: "-Wframe-larger-than=" needs its own row.
      {"Wframe-larger-than=64", driver, OPT_Wframe_larger_than_eq},
      {"Wnonexistent", driver, option_unknown},
      // The first row of the back chain whose class meets the mask; else the
      // first match, for the caller to mark as of another language.
      {"fdump-c++-spec=x", OPTION_CLASS_LANG_D, OPT_fdump_cxx_spec_eq},
      {"fdump-c++-spec=x", OPTION_CLASS_COMMON, OPT_fdump_},
      {"fdump-c++-spec=x", driver, OPT_fdump_cxx_spec_eq},
      {"ffixed-line-length-80", OPTION_CLASS_LANG_FORTRAN, OPT_ffixed_line_length_},
      {"ffixed-line-length-80", OPTION_CLASS_COMMON, OPT_ffixed_},
      // The guard "-gno-" ends the walk before "-g" could take "no-foo".
      {"gno-foo", driver, option_unknown},
      {"gno-pubnames", driver, OPT_gno_pubnames},
      {"gsplit-dwarf", driver, OPT_gsplit_dwarf},
      // Long options: unique abbreviations, the "X"/"X=" pair counting as one.
      {"-he", driver, OPT__help},
      {"-hel", driver, OPT__help},
      {"-help", driver, OPT__help},
      {"-help=common", driver, OPT__help_eq},
      {"-sysr", driver, OPT__sysroot},
      {"-vers", driver, OPT__version},
      {"-verb", driver, OPT__verbose},
      {"-v", driver, option_unknown},
      {"-ver", driver, option_unknown},
      // Not unique: "--no-canonical-prefixes", "--no-integrated-cpp" ...
      {"-no-", driver, option_unknown},
      // The next row is joined: no abbreviation of "--output-pch=".
      {"-output-p", driver, option_unknown},
      // "-he" is "-h" with the argument "e", not an abbreviation.
      {"he", driver, OPT_h},
  };
  for (const lookup_case &c : cases)
    EXPECT_EQ(row_name(find_option(c.text, c.mask)), row_name(c.expected)) << c.text << " mask " << std::hex << c.mask;
}

TEST(FindOption, EveryRowFindsItself) {
  // The binary search and the back chains must lead every text to its row,
  // whatever the mask.
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    if (option_is_prefix_guard(row)) continue;
    ASSERT_EQ(find_option(row.text + 1, row.class_flags ? row.class_flags : driver), i) << row.text;
  }
}

TEST(OptionWrongLanguage, TargetRowsNeedMoreThanTheTargetClass) {
  EXPECT_TRUE(option_wrong_language(OPTION_CLASS_COMMON, driver));
  EXPECT_FALSE(option_wrong_language(OPTION_CLASS_COMMON | driver, driver));
  EXPECT_FALSE(option_wrong_language(OPTION_CLASS_TARGET, OPTION_CLASS_TARGET));
  // A target option of some language is valid only where that language is.
  uint32_t c_target = OPTION_CLASS_TARGET | OPTION_CLASS_LANG_C;
  EXPECT_TRUE(option_wrong_language(c_target, OPTION_CLASS_TARGET | OPTION_CLASS_COMMON));
  EXPECT_FALSE(option_wrong_language(c_target, OPTION_CLASS_TARGET | OPTION_CLASS_LANG_C));
  EXPECT_TRUE(option_wrong_language(0, driver));
}

struct integer_case {
  const char *text;
  bool suffixes;
  uint64_t value;
  int error;
};

TEST(ParseIntegralArgument, Table) {
  const integer_case cases[] = {
      {"0", false, 0, 0},
      {"42", false, 42, 0},
      // Decimal first: an all-digit text is never octal.
      {"010", false, 10, 0},
      {"0x1F", false, 31, 0},
      {"0X1f", false, 31, 0},
      {"017a", false, UINT64_MAX, EINVAL},
      {"0x", false, UINT64_MAX, EINVAL},
      {"0xg", false, UINT64_MAX, EINVAL},
      {"12abc", false, UINT64_MAX, EINVAL},
      {"", false, UINT64_MAX, EINVAL},
      {"-1", false, UINT64_MAX, EINVAL},
      {"+1", false, UINT64_MAX, EINVAL},
      {" 1", false, UINT64_MAX, EINVAL},
      {"18446744073709551615", false, UINT64_MAX, 0},
      // A decimal beyond 64 bits saturates; the error stays 0.
      {"99999999999999999999", false, UINT64_MAX, 0},
      // A hexadecimal one beyond 64 bits, consumed whole, too.
      {"0x10000000000000000", false, UINT64_MAX, 0},
      // Without suffixes a unit is a bad number; with them hex is.
      {"2KiB", false, UINT64_MAX, EINVAL},
      {"0x10", true, UINT64_MAX, EINVAL},
      {"2", true, 2, 0},
      {"2kB", true, 2000, 0},
      {"2KB", true, 2048, 0},
      {"2MB", true, 2000000, 0},
      {"2kb", true, UINT64_MAX, EINVAL},
      {"2Kb", true, UINT64_MAX, EINVAL},
      {"2mb", true, UINT64_MAX, EINVAL},
      {"2KiB", true, 2048, 0},
      {"2kib", true, 2048, 0},
      {"2MiB", true, 2u << 20, 0},
      {"3gb", true, 3000000000, 0},
      {"3GiB", true, uint64_t(3) << 30, 0},
      {"3tb", true, 3000000000000, 0},
      {"3TiB", true, uint64_t(3) << 40, 0},
      {"3PB", true, 3000000000000000, 0},
      {"3pib", true, uint64_t(3) << 50, 0},
      {"3EB", true, 3000000000000000000, 0},
      {"15EiB", true, uint64_t(15) << 60, 0},
      {"2 KiB", true, UINT64_MAX, EINVAL},
      {"2KiBx", true, UINT64_MAX, EINVAL},
      {"2B", true, UINT64_MAX, EINVAL},
      // A product beyond 64 bits is no valid size ...
      {"16EiB", true, UINT64_MAX, EINVAL},
      {"17EiB", true, UINT64_MAX, EINVAL},
      {"1000000000000000000EiB", true, UINT64_MAX, EINVAL},
      {"18446744073709551615KB", true, UINT64_MAX, 0},
      // ... except the largest number, which stays the largest ("no limit").
      {"18446744073709551615EiB", true, UINT64_MAX, 0},
      {"99999999999999999999EiB", true, UINT64_MAX, 0},
  };
  for (const integer_case &c : cases) {
    int error = -7;
    EXPECT_EQ(parse_integral_argument(c.text, &error, c.suffixes), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseIntegralArgument, WithoutAnErrorPlaceErrnoHoldsTheError) {
  errno = 0;
  EXPECT_EQ(parse_integral_argument("x", nullptr, false), UINT64_MAX);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(parse_integral_argument("7", nullptr, false), 7u);
  EXPECT_EQ(errno, 0);
  // The saturated decimal leaves the C library's range error in errno.
  int error = -7;
  EXPECT_EQ(parse_integral_argument("99999999999999999999", &error, false), UINT64_MAX);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(parse_integral_argument("99999999999999999999", nullptr, false), UINT64_MAX);
  EXPECT_EQ(errno, ERANGE);
}

}  // namespace
