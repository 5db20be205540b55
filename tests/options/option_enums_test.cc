// Option enumerations: lookups in both directions, canonical words, set and
// bit-set enumerations, list order and driver-only words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "options.h"

namespace {

// Follows an option row to its enumeration and returns that list, which ends with an entry whose
// text is null. The option must be an enumeration row; nothing is checked here.
const option_enum_value *values_of(unsigned option) {
  return option_enum_table[option_table[option].enumeration].values;
}

TEST(OptionEnums, TextToValue) {
  // The start value of -7 belongs to no expected result, so a lookup that forgets to write the
  // value is noticed.
  int64_t value = -7;
  const option_enum_value *color = values_of(OPT_fdiagnostics_color_eq);
  // The result is the position in the list, 2 for "never", and the value 0 comes back through the
  // pointer. A length of 0 means the whole text; any other length compares that many characters,
  // so "never,x" with 5 matches "never". Prefixes and other letter case give -1.
  EXPECT_EQ(enum_text_to_value(color, "never", 0, &value, 0), 2);
  EXPECT_EQ(value, 0);
  value = -7;
  EXPECT_EQ(enum_text_to_value(color, "never,x", 5, &value, 0), 2);
  EXPECT_EQ(value, 0);
  // Length 3 of "never" names no entry of three characters.
  EXPECT_EQ(enum_text_to_value(color, "never", 3, &value, 0), -1);
  EXPECT_EQ(enum_text_to_value(color, "Never", 0, &value, 0), -1);
  EXPECT_EQ(enum_text_to_value(color, "", 0, &value, 0), -1);
  EXPECT_EQ(enum_text_to_value(color, "alway", 0, &value, 0), -1);
}

TEST(OptionEnums, DriverOnlyWords) {
  int64_t value = 0;
  const option_enum_value *archs = option_enum_table[OPT_ENUM_arm_arch].values;
  // "native" is found only when the mask contains the driver class. Its value is -1, the same
  // number that reports a failed lookup, so callers have to test the returned position and not the
  // value.
  EXPECT_EQ(enum_text_to_value(archs, "native", 0, &value, OPTION_CLASS_COMMON), -1);
  EXPECT_GE(enum_text_to_value(archs, "native", 0, &value, OPTION_CLASS_DRIVER), 0);
  EXPECT_EQ(value, -1);
  const option_enum_value *cpus = option_enum_table[OPT_ENUM_arm_cpu].values;
  EXPECT_EQ(enum_text_to_value(cpus, "native", 0, &value, OPTION_CLASS_LANG_C), -1);
  EXPECT_GE(enum_text_to_value(cpus, "native", 0, &value, OPTION_CLASS_DRIVER | OPTION_CLASS_LANG_C), 0);
  const char *text = nullptr;
  // The return value is false whether or not a word was found. The text pointer is what tells:
  // null without the driver class, "native" with it.
  EXPECT_FALSE(enum_value_to_text(archs, &text, -1, 0));
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(enum_value_to_text(archs, &text, -1, OPTION_CLASS_DRIVER));
  EXPECT_STREQ(text, "native");
}

TEST(OptionEnums, ValueToTextAndCanonicalWords) {
  const char *text = nullptr;
  // Neither "c++03" nor "c++98" is marked canonical: the first in list
  // order names the value.
  EXPECT_FALSE(enum_value_to_text(values_of(OPT_fextern_std_eq), &text, 199711, 0));
  EXPECT_STREQ(text, "c++03");
  // "-ffp-contract=on" canonicalizes to the first word with its value.
  int64_t value = 5;
  const option_enum_value *contract = values_of(OPT_ffp_contract_eq);
  ASSERT_GE(enum_text_to_value(contract, "on", 0, &value, 0), 0);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(enum_value_to_text(contract, &text, value, 0));
  EXPECT_STREQ(text, "off");
  // No word has the value 7, and the pointer is reset to null instead of keeping "off" from the
  // lookup before.
  EXPECT_FALSE(enum_value_to_text(contract, &text, 7, 0));
  EXPECT_EQ(text, nullptr);
}

// This lookup starts from an option row and returns success as a bool, not a position. For
// "-mfpu=auto" the value is 21 although "auto" comes first in its list, so position and value must
// not be mixed up.
TEST(OptionEnums, ArgumentOfAnOptionRow) {
  int64_t value = 0;
  EXPECT_TRUE(opt_enum_arg_to_value(OPT_fvect_cost_model_eq, "cheap", &value, 0));
  EXPECT_EQ(value, -2);
  EXPECT_TRUE(opt_enum_arg_to_value(OPT_fsimd_cost_model_eq, "very-cheap", &value, 0));
  EXPECT_EQ(value, -3);
  EXPECT_TRUE(opt_enum_arg_to_value(OPT_fvisibility_eq, "hidden", &value, 0));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(opt_enum_arg_to_value(OPT_fvisibility_eq, "hiden", &value, 0));
  EXPECT_TRUE(opt_enum_arg_to_value(OPT_mfpu_eq, "auto", &value, 0));
  EXPECT_EQ(value, 21);
}

TEST(OptionEnumsDeath, ArgumentOfARowOfAnotherKind) {
  int64_t value = 0;
  // OPT_c is not an enumeration row, so it has no list to search; the call must stop with the
  // internal error instead of reporting an unknown word.
  EXPECT_DEATH(opt_enum_arg_to_value(OPT_c, "x", &value, 0),
               "internal compiler error: in opt_enum_arg_to_value");
}

TEST(OptionEnums, SetAndBitSetEnumerations) {
  EXPECT_EQ(option_table[OPT_Wbidi_chars_eq].value, OPTION_ENUM_SET);
  EXPECT_EQ(option_table[OPT_fconvert_eq].value, OPTION_ENUM_SET);
  EXPECT_EQ(option_table[OPT_fsanitize_coverage_eq].value, OPTION_ENUM_BIT_SET);
  int sets = 0, bit_sets = 0;
  // The kind is tested first because the value field is compared with the set markers for
  // enumeration rows only. A new set option in the table changes these counts.
  for (const option_row &r : option_table)
    if (r.kind == OPTION_KIND_ENUM) sets += r.value == OPTION_ENUM_SET, bit_sets += r.value == OPTION_ENUM_BIT_SET;
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(bit_sets, 1);
  // Words with equal flags belong to one set and exclude each other, so "any,none" is refused
  // while "any,ucn" combines to 2 | 4 = 6. The values of the first set, 2, 0 and 1, together make
  // the mask 0x3 that "-Wbidi-chars=any" reports.
  struct {
    const char *text;
    int32_t value;
    uint32_t flags;
  } const bidi[] = {{"any", 2, 0x4}, {"none", 0, 0x4}, {"ucn", 4, 0x8}, {"unpaired", 1, 0x4}};
  const option_enum_value *v = values_of(OPT_Wbidi_chars_eq);
  for (const auto &e : bidi) {
    EXPECT_STREQ(v->text, e.text);
    EXPECT_EQ(v->value, e.value);
    EXPECT_EQ(v->flags, e.flags);
    ++v;
  }
  EXPECT_EQ(v->text, nullptr);
  const option_enum_value *r16 = values_of(OPT_fconvert_eq);
  int64_t value = 0;
  int at = enum_text_to_value(r16, "r16_ieee", 0, &value, 0);
  // A failed lookup returns -1, which must not be used as an index on the next line.
  ASSERT_GE(at, 0);
  EXPECT_EQ(r16[at].flags >> OPTION_ENUM_SET_SHIFT, 2u);
  EXPECT_EQ(value, 4);
}

TEST(OptionEnums, ListsInByteOrderWithTablePositions) {
  for (const option_enum &e : option_enum_table) {
    ASSERT_NE(e.values[0].text, nullptr);
    // Strictly less, so duplicate words fail as well as misplaced ones. The loop starts at the
    // second entry and looks back, which is why the first must not be the terminator.
    for (const option_enum_value *v = e.values + 1; v->text; ++v) EXPECT_LT(strcmp(v[-1].text, v->text), 0) << v->text;
    EXPECT_EQ(e.variable_size, 4u);
  }
  std::string words;
  for (const option_enum_value *v = option_enum_table[OPT_ENUM_arm_abi].values; v->text; ++v)
    words += std::string(v->text) + " ";
  EXPECT_EQ(words, "aapcs aapcs-linux apcs-kolu atpcs iwmmxt ");
  int64_t value = 0;
  // An ARM name's value is its position in its table.
  EXPECT_GE(enum_text_to_value(option_enum_table[OPT_ENUM_arm_arch].values, "armv7-a", 0, &value, 0), 0);
  EXPECT_EQ(value, 15);
  EXPECT_GE(enum_text_to_value(option_enum_table[OPT_ENUM_arm_arch].values, "iwmmxt2", 0, &value, 0), 0);
  EXPECT_EQ(value, 33);
  EXPECT_GE(enum_text_to_value(option_enum_table[OPT_ENUM_arm_cpu].values, "cortex-a9", 0, &value, 0), 0);
  EXPECT_EQ(value, 40);
  EXPECT_GE(enum_text_to_value(option_enum_table[OPT_ENUM_arm_fpu].values, "vfp3", 0, &value, 0), 0);
  EXPECT_EQ(value, 20);
  EXPECT_STREQ(option_enum_table[OPT_ENUM_arm_fpu].values[0].text, "auto");
  int cpus = 0;
  for (const option_enum_value *v = option_enum_table[OPT_ENUM_arm_cpu].values; v->text; ++v) ++cpus;
  EXPECT_EQ(cpus, 89);
}

TEST(OptionEnums, HeadingsAndMessages) {
  EXPECT_STREQ(option_enum_table[OPT_ENUM_arm_abi].help_heading,
               "Known ARM ABIs (for use with the -mabi= option):");
  EXPECT_EQ(option_enum_table[OPT_ENUM_arm_abi].unknown_message, nullptr);
  const option_enum &visibility = option_enum_table[option_table[OPT_fvisibility_eq].enumeration];
  EXPECT_STREQ(visibility.unknown_message, "unrecognized visibility value %qs");
  EXPECT_EQ(visibility.help_heading, nullptr);
  EXPECT_EQ(option_table[OPT_fsimd_cost_model_eq].enumeration, option_table[OPT_fvect_cost_model_eq].enumeration);
}

// The accessors stored in the enumeration and the general option_enum_get and option_enum_set are
// used on the same field in turn, so they must agree on its layout. Negative values have to
// survive the round trip, since some enumerations use them.
TEST(OptionEnums, SettersAndGetters) {
  options_struct opts;
  begin_option_obstack();
  init_options_struct(&opts, nullptr);
  const option_row &row = option_table[OPT_fvisibility_eq];
  const option_enum &e = option_enum_table[row.enumeration];
  void *field = option_field_address(&opts, row.variable);
  e.set(field, 3);
  EXPECT_EQ(e.get(field), 3);
  EXPECT_EQ(option_enum_get(field), 3);
  option_enum_set(field, -2);
  EXPECT_EQ(e.get(field), -2);
  // The setter writes 32 bits and nothing beside them.
  int32_t words[3] = {7, 0, 7};
  // 0x7fffffff is the largest value of a signed 32-bit field. A setter that wrote 64 bits here
  // would overwrite the 7 that follows.
  option_enum_table[OPT_ENUM_tls_model].set(&words[1], 0x7fffffff);
  EXPECT_EQ(words[0], 7);
  EXPECT_EQ(words[2], 7);
  EXPECT_EQ(option_enum_table[OPT_ENUM_tls_model].get(&words[1]), 0x7fffffff);
}

}  // namespace
