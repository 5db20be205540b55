// The option-table generator: computed columns of a small table, named
// constants, and refusal of data that breaks the table's rules.
#include <gtest/gtest.h>

#include <string>

#include "optgen/optgen.h"

namespace {

// The only processor is cortex-a9, with a hidden alias. The cpus enumeration below draws its names
// from here through arm-cpu.
const char arm_text[] =
    "features base\n  feature fp 2 61\n  remove nofp 2 61\n"
    "arch armv7-a\n  code 7A\n  base 7\n  isa 16 48\n  features base\n"
    "cpu cortex-a9\n  arch armv7-a\n  alias a9 hidden\n"
    "fpu vfp\n  isa 2 61\n";

// The order matters to ComputedColumnsOfASmallTable, which finds cpus at index 2. In bidi, a set
// enumeration, each value carries a set number; visibility is a plain one and has none.
const char enums_text[] =
    "enum visibility\n  unknown \"bad %qs\"\n  value default 0\n  value hidden 2\n"
    "enum bidi\n  type set\n  value none 0 set 1\n  value ucn 4 set 2\n"
    "enum cpus\n  values arm-cpu\n  value native -1 driver-only\n";

// No option uses this field, so it reaches the table through read_fields alone.
const char fields_text[] = "field recover uint 0x10\n";

// A small valid table; the tests break one rule at a time.
const char options_text[] =
    "-g\n  class common joined\n  attr missing-ok\n  kind string\n  help Generate debug information.\n"
    "-gdwarf\n  class common joined\n  attr missing-ok reject-negative\n  kind string\n  negative -gdwarf-\n"
    "-gdwarf-\n  class common joined\n  attr uinteger reject-negative\n  var dwarf_version\n  init 5\n"
    "  negative -gdwarf\n"
    "-fvisibility=\n  class common joined\n  attr reject-negative\n  kind enum visibility\n  var vis\n"
    "-Wbidi-chars=\n  class warning joined\n  kind enum bidi\n  var bidi\n"
    "-Wbidi\n  class warning\n  alias -Wbidi-chars= \"ucn\" \"none\"\n"
    "-fpic\n  class common\n  kind equal 1\n  var pic\n  init -1\n  negative -fPIC\n"
    "-fPIC\n  class common\n  kind equal 2\n  var pic\n  negative -fpic\n"
    "-mthumb\n  class target\n  attr reject-negative\n  kind bit-set THUMB\n  var target_flags\n"
    "-mbig\n  class target\n  kind bit-set BIG\n  var target_flags\n"
    "-marm\n  class target\n  attr reject-negative\n  kind bit-clear THUMB\n  var target_flags\n"
    "-fzee\n  class common\n  ignored\n"
    "--param=x=\n  class param common joined\n  attr uinteger\n  var param_x\n  range 1 9\n"
    "-o\n  class common joined separate\n  kind string\n  missing \"missing filename after %qs\"\n"
    "  synopsis -o <file>\n  help Write the output to <file>.\n";

// Rows reach their option record through a pointer, and the input data is kept here beside the
// table for as long as the rows are read.
struct built {
  optgen::input_data data;
  optgen::option_table table;
  optgen::diagnostics diags;
};

// All four inputs are read before the error check, so messages from several readers can appear
// together. A reader's error keeps build_table from running, so a test of a table rule needs input
// that every reader accepts.
void build(built &b, const std::string &options, const std::string &enums = enums_text) {
  optgen::read_arm("arm", arm_text, b.data, b.diags);
  optgen::read_enums("enums", enums, b.data, b.diags);
  optgen::read_fields("fields", fields_text, b.data, b.diags);
  optgen::read_options("options", options, b.data, b.diags);
  if (!b.diags.failed()) optgen::build_table(b.data, b.table, b.diags);
}

std::string all_messages(const built &b) {
  std::string s;
  for (const std::string &m : b.diags.messages) s += m + "\n";
  return s;
}

// Returns the row's index, or ~0u when no row has that text. That value lies outside the table, so
// a caller that indexes rows with the result must name an option that is present.
unsigned row_of(const built &b, const char *text) {
  for (size_t i = 0; i < b.table.rows.size(); ++i)
    if (b.table.rows[i].record->text == text) return static_cast<unsigned>(i);
  return ~0u;
}

TEST(Optgen, ComputedColumnsOfASmallTable) {
  built b;
  build(b, options_text);
  ASSERT_FALSE(b.diags.failed()) << all_messages(b);
  // Row indices run from 0 to n - 1, which leaves n and above free for special meanings: n ends a
  // back chain, and n + 2 marks an ignored option in alias_target.
  unsigned n = static_cast<unsigned>(b.table.rows.size());
  EXPECT_EQ(row_of(b, "--param=x="), 0u);  // byte order: '-' sorts before letters
  const optgen::table_row &gdwarf_ = b.table.rows[row_of(b, "-gdwarf-")];
  // The back chain leads to the longest other option that begins the same text: -gdwarf- goes to
  // -gdwarf, then to -g, and there it ends with n.
  EXPECT_EQ(gdwarf_.back_chain, row_of(b, "-gdwarf"));
  EXPECT_EQ(b.table.rows[row_of(b, "-gdwarf")].back_chain, row_of(b, "-g"));
  EXPECT_EQ(b.table.rows[row_of(b, "-g")].back_chain, n);
  EXPECT_EQ(b.table.rows[row_of(b, "-g")].help, "Generate debug information.");
  // A synopsis is put before the help text with a tab between them; a row without one, such as -g,
  // keeps its help unchanged.
  EXPECT_EQ(b.table.rows[row_of(b, "-o")].help, "-o <file>\tWrite the output to <file>.");
  // -f, -W and -m rows without reject-negative cancel themselves.
  EXPECT_EQ(b.table.rows[row_of(b, "-Wbidi-chars=")].negative_index, static_cast<int>(row_of(b, "-Wbidi-chars=")));
  EXPECT_EQ(b.table.rows[row_of(b, "-fvisibility=")].negative_index, -1);
  // The two rows name each other in their negative lines, so the chain from -fpic goes to -fPIC
  // and back again.
  EXPECT_EQ(b.table.rows[row_of(b, "-fpic")].negative_index, static_cast<int>(row_of(b, "-fPIC")));
  EXPECT_EQ(b.table.rows[row_of(b, "-fzee")].alias_target, n + 2);
  EXPECT_EQ(b.table.rows[row_of(b, "-Wbidi")].alias_target, row_of(b, "-Wbidi-chars="));
  // Masks are numbered by first use in row order.
  EXPECT_EQ(b.table.rows[row_of(b, "-marm")].value, 1);
  // The rows sort as -marm, -mbig, -mthumb. So -marm claims mask 1 for THUMB, -mbig gets 2 for
  // BIG, and -mthumb reuses 1, although -mthumb comes first in the text.
  EXPECT_EQ(b.table.rows[row_of(b, "-mbig")].value, 2);
  EXPECT_EQ(b.table.rows[row_of(b, "-mthumb")].value, 1);
  EXPECT_EQ(b.table.rows[row_of(b, "-Wbidi-chars=")].value, 1);
  // Enumerations: ARM names by table position, sorted with the extras.
  const optgen::enum_record &cpus = b.table.enums[2];
  // One processor plus native makes two. The hidden alias a9 must not show up as a value.
  ASSERT_EQ(cpus.values.size(), 2u);
  EXPECT_EQ(cpus.values[0].text, "cortex-a9");
  EXPECT_EQ(cpus.values[1].text, "native");
  // Shared fields, initial values and the fields.def fields after them.
  EXPECT_EQ(b.table.rows[row_of(b, "-fpic")].variable, b.table.rows[row_of(b, "-fPIC")].variable);
  // Only -fpic gives an initial value, and it holds for the field that both rows share.
  EXPECT_EQ(b.table.fields[b.table.rows[row_of(b, "-fpic")].variable].init, "-1");
  EXPECT_EQ(b.table.fields.back().name, "recover");
  // The input says 0x10; the table keeps the number in decimal.
  EXPECT_EQ(b.table.fields.back().init, "16");
  std::string header = optgen::emit_header(b.table), source = optgen::emit_source(b.table);
  EXPECT_NE(header.find("OPT_gdwarf_ = "), std::string::npos);
  EXPECT_NE(header.find("TARGET_MASK_THUMB = 0x1;"), std::string::npos);
  // The tab in the help must reach the generated source as the two characters of an escape, since
  // it stands inside a string literal there.
  EXPECT_NE(source.find("\"-o <file>\\tWrite the output to <file>.\""), std::string::npos);
}

// A value that names a C++ enumerator is written as the enumerator, and the
// source includes the header that declares it, once however many
// enumerations name that header.
TEST(Optgen, ValuesNamingEnumeratorsAreWrittenAsThem) {
  built b;
  // The new enumerations are added after the usual ones because options_text still refers to
  // visibility and bidi. The side enumeration mixes an enumerator with a plain number, to show
  // that each value is written in its own way.
  std::string enums = std::string(enums_text) +
                      "enum side\n  header \"side.h\"\n  value left SIDE_LEFT\n  value none 0\n"
                      "enum edge\n  header \"side.h\"\n  value top EDGE_TOP\n";
  build(b, options_text, enums);
  ASSERT_FALSE(b.diags.failed()) << all_messages(b);
  std::string source = optgen::emit_source(b.table);
  size_t include = source.find("#include \"side.h\"\n");
  // This has to stop the test on failure: npos + 1 wraps to 0, so the next search would start from
  // the beginning and mean nothing.
  ASSERT_NE(include, std::string::npos) << source.substr(0, 200);
  EXPECT_EQ(source.find("#include \"side.h\"", include + 1), std::string::npos);
  EXPECT_NE(source.find("{\"left\", SIDE_LEFT, 0x0},"), std::string::npos);
  EXPECT_NE(source.find("{\"none\", 0, 0x0},"), std::string::npos);
  EXPECT_NE(source.find("{\"top\", EDGE_TOP, 0x0},"), std::string::npos);
}

TEST(Optgen, NamedConstantsDoNotCollide) {
  EXPECT_EQ(optgen::option_constant("-Wlarger-than-"), "OPT_Wlarger_than_");
  EXPECT_EQ(optgen::option_constant("-Wlarger-than="), "OPT_Wlarger_than_eq");
  // Each dash and each # becomes an underscore after OPT, so the four characters of -### give four
  // underscores.
  EXPECT_EQ(optgen::option_constant("-###"), "OPT____");
  EXPECT_EQ(optgen::option_constant("--help"), "OPT__help");
  EXPECT_EQ(optgen::option_constant("-std=c++11"), "OPT_std_eq_cxx11");
  EXPECT_EQ(optgen::option_constant("-gstabs+"), "OPT_gstabs_plus");
  EXPECT_EQ(optgen::option_constant("-Wa,"), "OPT_Wa_comma");
  // Texts whose constants would still collide are refused.
  built b;
  // A dash and an underscore both end up as an underscore, so both added options would be named
  // OPT_fa_b.
  build(b, std::string(options_text) + "-fa-b\n  class common\n-fa_b\n  class common\n");
  EXPECT_NE(all_messages(b).find("clashes with"), std::string::npos) << all_messages(b);
}

struct refusal {
  const char *name;
  std::string from, to;  // replace FROM in the valid table by TO
  const char *message;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// refusal. It makes a failing case print its name instead of the object's raw bytes.
void PrintTo(const refusal &r, std::ostream *out) { *out << r.name; }

class OptgenRefuses : public ::testing::TestWithParam<refusal> {};

TEST_P(OptgenRefuses, BrokenRule) {
  const refusal &r = GetParam();
  std::string options = options_text;
  // Only the first match is replaced, so the text in from must be long enough to hit the intended
  // record first. The newline in "  negative -gdwarf\n", for example, keeps it from matching the
  // line that names -gdwarf-.
  size_t at = options.find(r.from);
  // If options_text changes and a case no longer matches, the case fails here instead of testing
  // the unbroken table.
  ASSERT_NE(at, std::string::npos) << r.from;
  options.replace(at, r.from.size(), r.to);
  built b;
  build(b, options);
  EXPECT_TRUE(b.diags.failed());
  EXPECT_NE(all_messages(b).find(r.message), std::string::npos) << all_messages(b);
}

// Each case makes one edit to the valid table. In NegativeChainIsNoCycle, -fpic leads to -fPIC,
// then to -gdwarf and -gdwarf-, which point at each other, so the chain never returns to -fpic. In
// NegativeChainEnds, -gdwarf- leads to -o, which has no negative.
const refusal refusals[] = {
    {"PlainEnumAcceptsNegatives", "  attr reject-negative\n  kind enum visibility", "  kind enum visibility",
     "a plain enumeration must reject negative forms"},
    {"PositiveOnlyAliasAcceptsNegatives", "\"ucn\" \"none\"", "\"ucn\"",
     "an alias with only a positive argument must reject negative forms"},
    {"MissingOkWithoutJoined", "-fzee\n  class common\n", "-fzee\n  class common\n  attr missing-ok\n",
     "a missing argument is allowed only on joined rows"},
    {"RangeOnTextOption", "  range 1 9\n", "  range 1 9\n-fstr=\n  class common joined\n  var s\n  range 0 3\n",
     "a range only on integer rows"},
    {"SeparateWordsDiffer", "-Wbidi\n  class warning\n", "-Wbidi\n  class warning separate\n  attr args 2\n",
     "differ in separate argument words"},
    {"NegativeChainIsNoCycle", "  negative -fpic\n", "  negative -gdwarf\n",
     "negative chain does not come back"},
    {"NegativeChainEnds", "  negative -gdwarf\n", "  negative -o\n", "negative chain ends"},
    {"DuplicateText", "-fzee\n", "-fpic\n  class common\n-fzee\n", "defined twice"},
    {"AliasOfAlias", "-fzee\n  class common\n  ignored\n", "-fzee\n  class common\n  alias -Wbidi\n",
     "alias of an alias"},
    {"UnknownAliasTarget", "alias -Wbidi-chars=", "alias -Wnothing=", "is no option"},
    {"UnknownEnumeration", "kind enum visibility", "kind enum colours", "unknown enumeration"},
    {"VariableTypesDiffer", "  missing \"missing filename", "  var pic\n  missing \"missing filename",
     "different types"},
    {"InitialValuesDiffer", "  kind equal 2\n  var pic\n", "  kind equal 2\n  var pic\n  init 3\n",
     "two different initial values"},
    {"EqualWithoutVariable", "  kind equal 2\n  var pic\n", "  kind equal 2\n", "needs a variable"},
    {"IgnoredWithArguments", "  ignored\n", "  ignored\n  alias -g \"x\"\n", "at most one of"},
    {"UnknownKeyword", "  help Generate debug information.\n", "  hlep Generate debug information.\n",
     "unknown keyword 'hlep'"},
    {"UnterminatedQuote", "\"missing filename after %qs\"", "\"missing filename", "unterminated quoted value"},
    {"IntegerArgumentUnparsed", "  attr uinteger\n  var param_x\n", "  var param_x\n",
     "needs uinteger or wide"},
    {"ParamClassElsewhere", "-fzee\n  class common\n", "-fzee\n  class common param\n",
     "the param class belongs exactly"},
    // A help text split at "::" into a synopsis and a help.
    {"SynopsisWithoutTheOption", "  synopsis -o <file>\n", "  synopsis Write the output to std\n",
     "the synopsis does not begin with the option's text"},
    {"SynopsisOfAnotherOption", "  synopsis -o <file>\n", "  synopsis -g <file>\n",
     "the synopsis does not begin with the option's text"},
};

// The case name becomes the end of the test's name, as in
// Rules/OptgenRefuses.BrokenRule/AliasOfAlias. GoogleTest therefore needs each name to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, OptgenRefuses, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal> &info) { return std::string(info.param.name); });

TEST(Optgen, DiagnosticsNameFileAndLine) {
  built b;
  std::string options = options_text;
  const std::string rejecting = "  attr reject-negative\n  kind enum visibility";
  options.replace(options.find(rejecting), rejecting.size(), "  kind enum visibility");
  build(b, options);
  // One broken rule must give exactly one message, and the check also makes sure that messages[0]
  // exists.
  ASSERT_EQ(b.diags.messages.size(), 1u) << all_messages(b);
  // The record of "-fvisibility=" starts on line 17.
  EXPECT_EQ(b.diags.messages[0].compare(0, 11, "options:17:"), 0) << b.diags.messages[0];
}

// Each text here replaces enums_text entirely. The value 4294967296 is 2 to the power 32, one more
// than the largest unsigned 32-bit number.
TEST(Optgen, EnumerationRules) {
  struct {
    std::string enums;
    const char *message;
  } const cases[] = {
      {"enum visibility\n  value a 0\n  value a 1\n", "appears twice"},
      {"enum visibility\n  type set\n  value a 0\n", "needs a set number"},
      {"enum visibility\n  value a 0 set 1\n", "no set"},
      {"enum visibility\n", "no values"},
      {"enum visibility\n  value a 4294967296\n", "not a 32-bit integer"},
      {"enum visibility\n  value a VIS_A\n", "names the enumerator VIS_A, but the enumeration names no header"},
      {"enum visibility\n  header \"vis.h\"\n  value a 0\n", "a header, but no value names an enumerator"},
      {"enum visibility\n  header \"vis.h\"\n  value a 1st\n", "neither a number nor an enumerator"},
      {"enum visibility\n  value a \"VIS_A\"\n", "needs a word and a number or enumerator"},
      {"enum visibility\n  header vis.h\n  value a VIS_A\n", "'header' needs one quoted file name"},
  };
  for (const auto &c : cases) {
    built b;
    // A table with a single option is used because these texts define only visibility;
    // options_text would also ask for bidi and add an unrelated error.
    build(b, "-fvisibility=\n  class common joined\n  attr reject-negative\n  kind enum visibility\n  var v\n",
          c.enums);
    EXPECT_NE(all_messages(b).find(c.message), std::string::npos) << c.enums << all_messages(b);
  }
}

}  // namespace
