// The initial image of options_struct and init_options_struct.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "options.h"

namespace {

// Reads a field through its table row, so a test checks the row and the storage together. The
// option must have a variable, and that variable must be 32 bits wide; memcpy avoids a cast to a
// possibly wrong type.
int32_t int_field(options_struct &opts, unsigned option) {
  int32_t v;
  memcpy(&v, option_field_address(&opts, option_table[option].variable), sizeof v);
  return v;
}

// The counterpart for 64-bit fields. The width must match the field: reading a narrow field here
// would mix in its neighbour.
int64_t wide_field(options_struct &opts, unsigned option) {
  int64_t v;
  memcpy(&v, option_field_address(&opts, option_table[option].variable), sizeof v);
  return v;
}

class InitOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A recognisable filler, so a byte that initialisation fails to write shows up as 0x5a instead
    // of passing as zero.
    memset(&opts, 0x5a, sizeof opts);
    memset(&set, 0x5a, sizeof set);
    // This must come before init_options_struct, which stops with an internal error when the
    // obstack has not been begun.
    begin_option_obstack();
    init_options_struct(&opts, &set);
  }
  options_struct opts;
  options_struct set;
};

TEST_F(InitOptions, SetTwinIsCleared) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&set);
  // The fatal assertion stops at the first wrong byte; otherwise one mistake could report every
  // byte of the record.
  for (size_t i = 0; i < sizeof set; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(InitOptions, StartupSettingsOverrideTheImage) {
  // The image says 1 and the started record says 0, so the value was replaced after the image was
  // copied. Reading it by name and through the row shows that both reach the same storage.
  EXPECT_EQ(options_initial_image.flag_signed_char, 1);
  EXPECT_EQ(opts.flag_signed_char, 0);
  EXPECT_EQ(int_field(opts, OPT_fsigned_char), 0);
  EXPECT_EQ(opts.flag_short_enums, 2);
  EXPECT_EQ(int_field(opts, OPT_fshort_enums), 2);
}

TEST_F(InitOptions, NamedInitialValues) {
  // These limits start at the largest 64-bit value, so no size exceeds them until the user sets a
  // lower one.
  for (unsigned id : {OPT_Walloc_size_larger_than_eq, OPT_Walloca_larger_than_eq, OPT_Wframe_larger_than_eq,
                      OPT_Wlarger_than_eq, OPT_Wstack_usage_eq, OPT_Wvla_larger_than_eq})
    EXPECT_EQ(wide_field(opts, id), std::numeric_limits<int64_t>::max()) << option_table[id].text;
  // The 32-bit start values. A -1 marks a setting that nobody has decided, such as "-fPIC", which
  // finalisation later settles to 0 when no word asks for it.
  struct {
    unsigned option;
    int32_t value;
  } const values[] = {
      {OPT_fdiagnostics_path_format_eq, 2}, {OPT_fdiagnostics_urls_eq, 2},
      {OPT_fdiagnostics_color_eq, 0},       {OPT_fdiagnostics_minimum_margin_width_eq, 6},
      {OPT_fdiagnostics_show_caret, 1},     {OPT_fdiagnostics_show_cwe, 1},
      {OPT_fdiagnostics_show_labels, 1},    {OPT_fdiagnostics_show_line_numbers, 1},
      {OPT_fdiagnostics_show_option, 1},    {OPT_ftemplate_backtrace_limit_eq, 10},
      {OPT_fconstexpr_depth_eq, 512},       {OPT_fconstexpr_loop_limit_eq, 262144},
      {OPT_mfpu_eq, 21},                    {OPT_mfloat_abi_eq, 2},
      {OPT_mabi_eq, 4},                     {OPT_fPIC, -1},
      {OPT_fPIE, -1},                       {OPT_fstack_protector, -1},
      {OPT_Wmain, -1},                      {OPT_Wimplicit_int, -1},
      {OPT__param_eq_max_unroll_times_eq, 8}, {OPT__param_eq_vgc_min_expand_eq, 30},
      {OPT__param_eq_vgc_min_heapsize_eq, 4096}, {OPT__param_eq_l1_cache_line_size_eq, 32},
      {OPT__param_eq_lto_partitions_eq, 128}, {OPT__param_eq_ssp_buffer_size_eq, 8},
  };
  for (const auto &v : values) EXPECT_EQ(int_field(opts, v.option), v.value) << option_table[v.option].text;
  // The value would fit in 32 bits, but the field is wide and has to be read as such.
  EXPECT_EQ(wide_field(opts, OPT_fconstexpr_ops_limit_eq), 33554432);
  EXPECT_EQ(opts.sanitize_recover_flags, 0x43fff6e4u);
  // A plain "-gdwarf" takes the current DWARF version, which must be one
  // that "-gdwarf-" accepts.
  EXPECT_GE(int_field(opts, OPT_gdwarf_), 2);
  EXPECT_LE(int_field(opts, OPT_gdwarf_), 5);
  // Rows with no variable and rows that share one.
  EXPECT_EQ(&opts.flag_pic, option_field_address(&opts, option_table[OPT_fpic].variable));
  EXPECT_EQ(opts.common_deferred_options, nullptr);
  EXPECT_EQ(opts.help_requests, nullptr);
}

TEST(InitOptionsOrder, ObstackNotBegunIsAnInternalError) {
  // The child re-runs only this test, so the option obstack is not begun
  // there (no other test began it first).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If the obstack had already been begun, the early abort would end the child without the
  // expected text and the test would fail, so it cannot pass for the wrong reason.
  EXPECT_DEATH(
      {
        if (option_obstack_begun()) abort();
        options_struct opts;
        init_options_struct(&opts, nullptr);
      },
      "internal compiler error: in init_options_struct");
}

TEST(OptionsImage, NonZeroWords) {
  // The image is zero except 567 32-bit words (a 64-bit field counts as
  // two words); options_struct has no padding between its fields.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&options_initial_image);
  int nonzero = 0;
  for (size_t i = 0; i + 4 <= sizeof options_initial_image; i += 4) {
    uint32_t word;
    memcpy(&word, bytes + i, sizeof word);
    // A comparison adds 0 or 1. The largest 64-bit value adds 2, since both its halves are
    // non-zero, while a wide field holding 33554432 adds 1.
    nonzero += word != 0;
  }
  EXPECT_EQ(nonzero, 567);
}

TEST(OptionsImage, TargetFlagsOfTheTargetDefault) {
  // The target's default flags (0xa000) are the masks of -msched-prolog and
  // -mthumb-interwork.
  EXPECT_EQ(TARGET_MASK_SCHED_PROLOG | TARGET_MASK_INTERWORK, 0xa000);
  EXPECT_EQ(option_table[OPT_msched_prolog].value, TARGET_MASK_SCHED_PROLOG);
  EXPECT_EQ(option_table[OPT_mthumb_interwork].value, TARGET_MASK_INTERWORK);
  // The two options share one mask: they are opposite ways to write the same bit, so their rows
  // must agree on it.
  EXPECT_EQ(option_table[OPT_marm].value, option_table[OPT_mthumb].value);
  // The default flags are not part of the image, so they have to be added after it is copied.
  EXPECT_EQ(options_initial_image.target_flags, 0);
}

}  // namespace
