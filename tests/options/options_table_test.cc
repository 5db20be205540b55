// Census of the generated option table against the counts the table must
// have, and a few identities of named rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "options.h"

namespace {

// The predicate's bool adds 0 or 1 per row. Rows can satisfy several predicates, so the totals of
// different calls need not add up to the table size.
int count_rows(const std::function<bool(const option_row &)> &predicate) {
  int n = 0;
  for (const option_row &row : option_table) n += predicate(row);
  return n;
}

// A linear search by full text, dash included. A miss returns option_none, which equals the row
// count and is therefore not a valid index.
unsigned find_row(const char *text) {
  for (unsigned i = 0; i < option_count; ++i)
    if (strcmp(option_table[i].text, text) == 0) return i;
  return option_none;
}

// All the given bits must be present, so passing two classes counts the rows that have both.
bool has_class(const option_row &row, uint32_t bits) { return (row.class_flags & bits) == bits; }
// One shared bit is enough here, unlike has_class; the callers pass a single attribute.
bool has_attr(const option_row &row, uint32_t bit) { return (row.attributes & bit) != 0; }

// The special identifiers follow the last row without a gap: 1971 rows have the indices 0 to 1970,
// and 1971 to 1976 are markers. A test for "below option_count" thus tells a real row from a
// marker, which the alias checks rely on.
TEST(OptionTableCensus, RowCountsAndSpecialIdentifiers) {
  EXPECT_EQ(option_count, 1971u);
  EXPECT_EQ(option_language_count, 12u);
  EXPECT_EQ(option_none, 1971u);
  EXPECT_EQ(option_unknown, 1972u);
  EXPECT_EQ(option_ignored, 1973u);
  EXPECT_EQ(option_removed, 1974u);
  EXPECT_EQ(option_program_name, 1975u);
  EXPECT_EQ(option_input_file, 1976u);
  const char *const names[] = {"Ada", "AdaSCIL", "AdaWhy", "C",   "C++",  "D",
                               "Fortran", "Go", "LTO",    "LTOView", "ObjC", "ObjC++"};
  for (unsigned i = 0; i < option_language_count; ++i) EXPECT_STREQ(option_language_names[i], names[i]);
}

// A row can belong to several classes and is then counted under each one, so the numbers add up to
// more than 1971. The bits 0x1 to 0x800 are the twelve languages.
TEST(OptionTableCensus, RowsPerClass) {
  struct {
    uint32_t bit;
    int rows;
  } const classes[] = {
      {0x1, 19},       {0x2, 17},       {0x4, 17},       {0x8, 373},      {0x10, 502},     {0x20, 105},
      {0x40, 213},     {0x80, 18},      {0x100, 64},     {0x200, 16},     {0x400, 393},    {0x800, 508},
      {OPTION_CLASS_PARAM, 278},        {OPTION_CLASS_WARNING, 398},      {OPTION_CLASS_OPTIMIZATION, 507},
      {OPTION_CLASS_DRIVER, 237},       {OPTION_CLASS_TARGET, 56},        {OPTION_CLASS_COMMON, 948},
      {OPTION_CLASS_JOINED, 597},       {OPTION_CLASS_SEPARATE, 85},      {OPTION_CLASS_UNDOCUMENTED, 48},
      {OPTION_CLASS_NO_RECORD, 2},
  };
  for (const auto &c : classes)
    EXPECT_EQ(count_rows([&](const option_row &r) { return has_class(r, c.bit); }), c.rows) << std::hex << c.bit;
  // The pair tests count overlaps: 35 rows take their argument both joined and separate, so they
  // are part of the 597 as well as of the 85.
  EXPECT_EQ(count_rows([](const option_row &r) { return has_class(r, OPTION_CLASS_JOINED | OPTION_CLASS_SEPARATE); }),
            35);
  EXPECT_EQ(count_rows([](const option_row &r) { return has_class(r, OPTION_CLASS_DRIVER | OPTION_CLASS_COMMON); }),
            70);
  // No row uses a bit outside the listed classes, and one row has none.
  const uint32_t known = 0x3ff0fff;
  // The mask is the twelve language bits plus the ten named classes, so a new class bit must be
  // added here and given a count above.
  EXPECT_EQ(count_rows([&](const option_row &r) { return (r.class_flags & ~known) != 0; }), 0);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.class_flags == 0; }), 1);
  // Names the one row without a class, so that the count of 1 cannot be met by some other row.
  EXPECT_EQ(option_table[OPT_fkeep_inline_dllexport].class_flags, 0u);
  EXPECT_TRUE(has_class(option_table[OPT_cpp_eq], OPTION_CLASS_NO_RECORD));
  EXPECT_TRUE(has_class(option_table[OPT_mlibarch_eq], OPTION_CLASS_NO_RECORD));
  // The one joined undocumented row of no language, driver, target or
  // common class, which stops "-gno-X" from matching "-g".
  EXPECT_EQ(count_rows([](const option_row &r) { return (r.class_flags & 0x1780fff) == 0x1400000; }), 1);
  // The mask covers bits that must be clear as well as the two that must be set, so one comparison
  // checks both. Applied to the named row, it shows that this is the row just counted.
  EXPECT_EQ(option_table[OPT_gno_].class_flags & 0x1780fff, 0x1400000u);
  // Every "--param=" row and no other is a parameter.
  for (const option_row &r : option_table)
    EXPECT_EQ(has_class(r, OPTION_CLASS_PARAM), strncmp(r.text, "--param=", 8) == 0) << r.text;
}

// The list has 70 names, the number that the class census finds for the same pair of classes.
TEST(OptionTableCensus, DriverAndCommonRows) {
  // The rows that reach the common handler in a driver run.
  const char *const rows[] = {
      "--completion=", "--dumpbase", "--dumpbase-ext", "--dumpdir", "--help", "--help=", "--output", "--output=",
      "--target-help", "--verbose", "--version", "-dumpbase", "-dumpbase-ext", "-dumpdir",
      "-fcompare-debug-second", "-fcompare-debug=", "-fdiagnostics-color=", "-fdiagnostics-plain-output",
      "-fdiagnostics-urls=", "-fhelp", "-fhelp=", "-foffload-options=", "-freport-bug",
      "-fsanitize-address-use-after-scope", "-fsanitize-undefined-trap-on-error", "-fsanitize=", "-ftarget-help",
      "-fuse-ld=objlib", "-fuse-ld=ironld", "-fuse-ld=lld", "-fuse-ld=mold", "-fversion", "-g", "-gas-loc-support",
      "-gas-locview-support", "-gbtf", "-gcoff", "-gcoff1", "-gcoff2", "-gcoff3", "-gcolumn-info", "-gctf",
      "-gdescribe-dies", "-gdwarf", "-gdwarf-", "-gdwarf32", "-gdwarf64", "-gtdbg", "-gkolu-pubnames",
      "-ginline-points", "-ginternal-reset-location-views", "-gno-pubnames", "-gpubnames", "-grecord-vorn-switches",
      "-gsplit-dwarf", "-gstabs", "-gstabs+", "-gstatement-frontiers", "-gstrict-dwarf", "-gtoggle",
      "-gvariable-location-views", "-gvariable-location-views=incompat5", "-gvms", "-gxcoff", "-gxcoff+", "-gz",
      "-gz=", "-o", "-stdlib=", "-v"};
  // Sets make the order of the list irrelevant, and comparing them for equality catches a missing
  // row as well as an extra one.
  std::set<std::string> expected(std::begin(rows), std::end(rows)), found;
  for (const option_row &r : option_table)
    if (has_class(r, OPTION_CLASS_DRIVER | OPTION_CLASS_COMMON)) found.insert(r.text);
  EXPECT_EQ(found, expected);
}

// Three attributes have no rows at all. Their zeros are checked like the other counts, so the
// first row to use one of them shows up here.
TEST(OptionTableCensus, RowsPerAttribute) {
  struct {
    uint32_t bit;
    int rows;
  } const attrs[] = {{OPTION_ATTR_DISABLED, 1},   {OPTION_ATTR_SEPARATE_ARGS, 0},   {OPTION_ATTR_SEPARATE_ALIAS, 0},
                     {OPTION_ATTR_NEGATIVE_ALIAS, 0}, {OPTION_ATTR_DRIVER_NO_SEPARATE, 4},
                     {OPTION_ATTR_DRIVER_REJECT, 4},  {OPTION_ATTR_REJECT_NEGATIVE, 313},
                     {OPTION_ATTR_MISSING_OK, 39},   {OPTION_ATTR_UINTEGER, 332},
                     {OPTION_ATTR_WIDE, 7},          {OPTION_ATTR_LOWER, 4},
                     {OPTION_ATTR_SIZE_SUFFIX, 6}};
  for (const auto &a : attrs)
    EXPECT_EQ(count_rows([&](const option_row &r) { return has_attr(r, a.bit); }), a.rows) << std::hex << a.bit;
  EXPECT_TRUE(has_attr(option_table[OPT_fkeep_inline_dllexport], OPTION_ATTR_DISABLED));
  // This list and the next two have four rows each, equal to the counts above, so together they
  // name every row with these attributes.
  for (unsigned id : {OPT__write_dependencies, OPT__write_user_dependencies, OPT_MD, OPT_MMD})
    EXPECT_TRUE(has_attr(option_table[id], OPTION_ATTR_DRIVER_NO_SEPARATE)) << option_table[id].text;
  for (unsigned id : {OPT_imultiarch, OPT_lang_asm, OPT_quiet, OPT_version})
    EXPECT_TRUE(has_attr(option_table[id], OPTION_ATTR_DRIVER_REJECT)) << option_table[id].text;
  for (unsigned id : {OPT_finit_real_eq, OPT_march_eq, OPT_mcpu_eq, OPT_mtune_eq})
    EXPECT_TRUE(has_attr(option_table[id], OPTION_ATTR_LOWER)) << option_table[id].text;
  // The 39 texts match the count for this attribute, so the list is complete: a row that gains or
  // loses it breaks one check or the other.
  const char *const missing_ok[] = {
      "--for-assembler=", "--for-linker=", "--include-prefix=", "--include-with-prefix-after=",
      "--include-with-prefix-before=", "--include-with-prefix=", "--prefix=", "--print-file-name=",
      "--print-prog-name=", "--sysroot=", "-O", "-Wa,", "-Wl,", "-Wp,", "-assert=", "-defsym=", "-fcheck=",
      "-fcompare-debug=", "-ffpe-summary=", "-ffpe-trap=", "-ftrack-macro-expansion", "-ftrack-macro-expansion=",
      "-g", "-gbtf", "-gctf", "-gdwarf", "-gstabs", "-gstabs+", "-gtdbg", "-gvms", "-gxcoff", "-gxcoff+",
      "-mlibarch=", "-print-file-name=", "-print-prog-name=", "-rpath-link=", "-rpath=", "-soname=", "-time="};
  for (const char *t : missing_ok) EXPECT_TRUE(has_attr(option_table[find_row(t)], OPTION_ATTR_MISSING_OK)) << t;
  // "-O" parses its argument by hand: it is no plain integer option.
  EXPECT_FALSE(has_attr(option_table[OPT_O], OPTION_ATTR_UINTEGER));
  // This row is one of the 7 wide ones but not one of the 6 that accept a size suffix, so a 64-bit
  // value does not imply a suffix.
  EXPECT_FALSE(has_attr(option_table[OPT_fconstexpr_ops_limit_eq], OPTION_ATTR_SIZE_SUFFIX));
  EXPECT_TRUE(has_attr(option_table[OPT_fconstexpr_ops_limit_eq], OPTION_ATTR_WIDE));
}

TEST(OptionTableCensus, RowsPerKindAndVariables) {
  // The eight counts add up to 1971, so every row has a kind from 0 to 7 and none falls outside
  // the loop.
  const int kinds[] = {1578, 51, 4, 20, 6, 234, 58, 20};
  for (unsigned k = 0; k < 8; ++k)
    EXPECT_EQ(count_rows([&](const option_row &r) { return r.kind == k; }), kinds[k]) << "kind " << k;
  // That leaves 1378 rows with a variable for 1278 different fields, so some fields are written by
  // more than one option.
  EXPECT_EQ(count_rows([](const option_row &r) { return r.variable == option_no_variable; }), 593);
  std::set<unsigned> fields;
  for (const option_row &r : option_table)
    if (r.variable != option_no_variable) fields.insert(r.variable);
  EXPECT_EQ(fields.size(), 1278u);
  // Fields named by rows come first; the handlers' own fields follow.
  EXPECT_EQ(*fields.rbegin(), 1277u);
  EXPECT_GT(option_field_count, 1278u);
  // Kinds 2 and 3 share the target flags, and the deferred rows one list.
  std::set<unsigned> bit_fields, deferred_fields;
  // The fields are gathered by kind, and a set of size one then proves that all rows of the group
  // write to the same variable.
  for (const option_row &r : option_table) {
    if (r.kind == OPTION_KIND_BIT_SET || r.kind == OPTION_KIND_BIT_CLEAR) bit_fields.insert(r.variable);
    if (r.kind == OPTION_KIND_DEFERRED) deferred_fields.insert(r.variable);
  }
  EXPECT_EQ(bit_fields.size(), 1u);
  EXPECT_EQ(deferred_fields.size(), 1u);
  for (unsigned id : {OPT_marm, OPT_mbe32, OPT_mlittle_endian, OPT_mvectorize_with_neon_quad})
    EXPECT_EQ(option_table[id].kind, OPTION_KIND_BIT_CLEAR) << option_table[id].text;
  // Both spellings write one variable and differ in the stored value, 2 against 1, so the last of
  // them on the command line overwrites the other.
  EXPECT_EQ(option_table[OPT_fPIC].variable, option_table[OPT_fpic].variable);
  EXPECT_EQ(option_table[OPT_fPIC].value, 2);
  EXPECT_EQ(option_table[OPT_fpic].value, 1);
  EXPECT_EQ(option_table[OPT_fsigned_char].variable, option_table[OPT_funsigned_char].variable);
  // These options have no storage of their own, so a reader must test for option_no_variable
  // before asking for an address.
  for (unsigned id : {OPT_c, OPT_o, OPT____}) EXPECT_EQ(option_table[id].variable, option_no_variable);
}

// The first three counts are disjoint, because the markers for ignored and removed options lie
// above option_count. Together 284 of the 1971 rows are redirected, ignored or removed.
TEST(OptionTableCensus, AliasesNegativesMessagesRangesHelp) {
  EXPECT_EQ(count_rows([](const option_row &r) { return r.alias_target < option_count; }), 188);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.alias_target == option_ignored; }), 44);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.alias_target == option_removed; }), 52);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.missing_argument_message != nullptr; }), 41);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.warning != nullptr; }), 1);
  // A row without limits has -1 at both ends; one end that differs is enough to count as a range.
  EXPECT_EQ(count_rows([](const option_row &r) { return r.range_min != -1 || r.range_max != -1; }), 116);
  EXPECT_EQ(count_rows([](const option_row &r) { return r.help != nullptr; }), 1685);
  int own = 0;
  // A row that is its own negative belongs to a chain of one. The cast is needed because
  // negative_index is signed and can be -1, while the loop counter is unsigned.
  for (unsigned i = 0; i < option_count; ++i) own += option_table[i].negative_index == static_cast<int32_t>(i);
  EXPECT_EQ(own, 1026);
  size_t longest = 0;
  for (const option_row &r : option_table) longest = std::max(longest, strlen(r.text));
  EXPECT_EQ(longest, 52u);
  // Shows which text reaches the maximum. Code that sizes a buffer by the longest option has to
  // allow for these 52 characters and the terminator.
  EXPECT_EQ(strlen(option_table[find_row("--param=max-inline-functions-called-once-loop-depth=")].text), 52u);
}

TEST(OptionTableCensus, Enumerations) {
  EXPECT_EQ(option_enum_count, 58u);
  int values = 0;
  // Each value list ends with an entry whose text is null; a list without that end would send the
  // inner loop past its array.
  for (const option_enum &e : option_enum_table)
    for (const option_enum_value *v = e.values; v->text; ++v) ++values;
  EXPECT_EQ(values, 323);
}

// The order is plain strcmp order, and the strict comparison also rules out two rows with the same
// text. A search by halves depends on both.
TEST(OptionTableIdentities, OrderAndNamedRows) {
  EXPECT_STREQ(option_table[0].text, "-###");
  EXPECT_STREQ(option_table[option_count - 1].text, "-z");
  for (unsigned i = 1; i < option_count; ++i)
    EXPECT_LT(strcmp(option_table[i - 1].text, option_table[i].text), 0) << option_table[i].text;
  // The stored length leaves out the leading dash, so "-z" has length 1 and "--help" has length 5.
  for (const option_row &r : option_table) EXPECT_EQ(r.text_length, strlen(r.text) - 1);
  // A text that begins later texts sorts before them; "--param=" rows sit
  // between "--output=" and "--pass-exit-codes".
  EXPECT_LT(OPT_W, OPT_WNSObject_attribute);
  EXPECT_LT(OPT_g, OPT_gant);
  EXPECT_LT(OPT_O, OPT_Ofast);
  // Neighbouring identifiers pin the whole block of parameters: nothing may slip in before its
  // first row or after its last.
  EXPECT_EQ(OPT__param_eq_align_loop_iterations_eq, OPT__output_eq + 1);
  EXPECT_EQ(OPT__pass_exit_codes, OPT__param_eq_vrp2_mode_eq + 1);
  // The two texts differ just in their last character, "-" against "=", so the identifiers must
  // stay distinct although they look alike.
  EXPECT_NE(OPT_Wlarger_than_, OPT_Wlarger_than_eq);
  EXPECT_STREQ(option_table[OPT_Wlarger_than_].text, "-Wlarger-than-");
  EXPECT_STREQ(option_table[OPT_Wlarger_than_eq].text, "-Wlarger-than=");
  struct {
    unsigned id;
    const char *text;
  } const named[] = {{OPT_std_eq_cxx11, "-std=c++11"}, {OPT_gstabs_plus, "-gstabs+"},
                     {OPT_Wa_comma, "-Wa,"},          {OPT__help, "--help"},
                     {OPT_help, "-help"},             {OPT_fsanitize_eq, "-fsanitize="},
                     {OPT_std_eq_iso9899_1990, "-std=iso9899:1990"}};
  for (const auto &n : named) EXPECT_STREQ(option_table[n.id].text, n.text);
  // A TAB separates the argument synopsis from the description.
  const char *help = option_table[OPT_fadrix_encodings_eq].help;
  ASSERT_NE(help, nullptr);
  // The prefix is 37 characters long: 18 for the option with its "=", 18 for the bracketed choices
  // and 1 for the TAB.
  EXPECT_EQ(strncmp(help, "-fadrix-encodings=[all|tdbg|minimal]\t", 37), 0) << help;
  // A "::" inside a description stays in it.
  EXPECT_STREQ(option_table[OPT_Wpessimizing_move].help,
               "Warn about std::move calls that prevent copy elision.");
  EXPECT_STREQ(option_table[OPT_Wredundant_move].help, "Warn about redundant calls to std::move.");
  // Every synopsis shows how its option is written.
  for (unsigned i = 0; i < option_count; ++i) {
    const char *h = option_table[i].help;
    // Help without a TAB has no synopsis and is skipped, as is a row without help. For the others
    // the text before the description must begin with the option itself.
    if (h && strchr(h, '\t'))
      EXPECT_EQ(strncmp(h, option_table[i].text, strlen(option_table[i].text)), 0) << h;
  }
}

// The chain leads from an option to a shorter one that its text begins with: "-gdwarf-" to
// "-gdwarf", then to "-g", then to option_none. "-Wlarger-than=" has no link to "-Wlarger-than-",
// since the two are equally long and neither begins the other.
TEST(OptionTableIdentities, BackChains) {
  EXPECT_EQ(option_table[OPT_gdwarf_].back_chain, OPT_gdwarf);
  EXPECT_EQ(option_table[OPT_gdwarf].back_chain, OPT_g);
  EXPECT_EQ(option_table[OPT_g].back_chain, option_none);
  EXPECT_EQ(option_table[OPT_Wframe_larger_than_eq].back_chain, option_none);
  EXPECT_EQ(option_table[OPT_fdump_ada_spec].back_chain, OPT_fdump_);
  EXPECT_EQ(option_table[OPT_Wlarger_than_eq].back_chain, option_none);
  EXPECT_EQ(option_table[OPT_fgo_debug_escape_hash_eq].back_chain, OPT_fgo_debug_escape);
}

// An alias can carry an argument for the positive form and another for the negated form.
// "-Wno-stack-usage" has both, while "--include-barrier" has just the first and a null for the
// second.
TEST(OptionTableIdentities, AliasesAndNegativeChains) {
  const option_row &no_stack = option_table[OPT_Wno_stack_usage];
  EXPECT_EQ(no_stack.alias_target, OPT_Wstack_usage_eq);
  EXPECT_STREQ(no_stack.alias_argument, "18446744073709551615EiB");
  EXPECT_STREQ(no_stack.negative_alias_argument, "none");
  EXPECT_EQ(option_table[OPT__include_barrier].alias_target, OPT_I);
  EXPECT_STREQ(option_table[OPT__include_barrier].alias_argument, "-");
  EXPECT_EQ(option_table[OPT__include_barrier].negative_alias_argument, nullptr);
  EXPECT_EQ(option_table[OPT_fptrwatch].alias_target, option_removed);
  EXPECT_EQ(option_table[OPT_fzee].alias_target, option_ignored);
  EXPECT_STREQ(option_table[OPT_fhandle_exceptions].warning,
               "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> (and is now on by default)");
  EXPECT_STREQ(option_table[OPT_o].missing_argument_message, "missing filename after %qs");
  // The four links form a ring: fPIC, fPIE, fpic, fpie and back to fPIC. From any member all the
  // others can be reached, so the four spellings are treated as alternatives of one another.
  EXPECT_EQ(option_table[OPT_fPIC].negative_index, OPT_fPIE);
  EXPECT_EQ(option_table[OPT_fPIE].negative_index, OPT_fpic);
  EXPECT_EQ(option_table[OPT_fpic].negative_index, OPT_fpie);
  EXPECT_EQ(option_table[OPT_fpie].negative_index, OPT_fPIC);
  EXPECT_EQ(option_table[OPT_cpp_eq].negative_index, OPT_nocpp);
  // "-march=" points to itself, so it is an alternative to its own earlier uses. The -1 of "-c"
  // means that it takes part in no chain.
  EXPECT_EQ(option_table[OPT_march_eq].negative_index, OPT_march_eq);
  EXPECT_EQ(option_table[OPT_c].negative_index, -1);
  const option_row &combine = option_table[OPT__param_eq_max_combine_insns_eq];
  // Both ends belong to the row, so the accepted values run from 2 to 4.
  EXPECT_EQ(combine.range_min, 2);
  EXPECT_EQ(combine.range_max, 4);
}

// The rules the decoder relies on hold for the whole table.
TEST(OptionTableRules, DecoderInvariants) {
  // The expectations carry the option text, so a broken row is named and the walk goes on to find
  // the others.
  for (const option_row &r : option_table) {
    if (r.kind == OPTION_KIND_ENUM && r.value == OPTION_ENUM_PLAIN)
      EXPECT_TRUE(has_attr(r, OPTION_ATTR_REJECT_NEGATIVE)) << r.text;
    // An argument can be left out only where it would have been joined to the option; a separate
    // argument that is missing would swallow the next word.
    if (has_attr(r, OPTION_ATTR_MISSING_OK)) EXPECT_TRUE(has_class(r, OPTION_CLASS_JOINED)) << r.text;
    // A negated alias without an argument of its own would have nothing to pass on, so such rows
    // must refuse negation. "--include-barrier", with "-" and a null, is one of them.
    if (r.alias_argument && !r.negative_alias_argument)
      EXPECT_TRUE(has_attr(r, OPTION_ATTR_REJECT_NEGATIVE)) << r.text;
    if (r.alias_target < option_count) {
      const option_row &t = option_table[r.alias_target];
      // The target must not lead to another row, so resolving an alias takes one step and cannot
      // loop.
      EXPECT_GE(t.alias_target, option_count) << r.text;
      // The alias and its target must take the same number of separate words, or the replacement
      // would read too few or too many.
      EXPECT_EQ(r.attributes & OPTION_ATTR_SEPARATE_ARGS, t.attributes & OPTION_ATTR_SEPARATE_ARGS) << r.text;
    }
    // There is no target row to receive an argument when the option is ignored or removed.
    if (r.alias_target == option_ignored || r.alias_target == option_removed)
      EXPECT_EQ(r.alias_argument, nullptr) << r.text;
    if (r.range_min != -1 || r.range_max != -1) {
      EXPECT_EQ(r.kind, OPTION_KIND_INTEGER) << r.text;
      // Limits apply to integer options alone and may not be reversed. A row with a lower limit of
      // 0 or more therefore needs a real upper limit too, since -1 would fall below it.
      EXPECT_LE(r.range_min, r.range_max) << r.text;
    }
  }
  // Negated plain enumerations are rejected by the table, so the decoder
  // reports them as ordinary errors.
  EXPECT_TRUE(has_attr(option_table[OPT_fvisibility_eq], OPTION_ATTR_REJECT_NEGATIVE));
}

}  // namespace
