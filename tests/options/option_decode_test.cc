// Decoding command-line words into decoded_option records: one option with
// its arguments, whole command lines with their pruning, and sweeps over
// every row of the table.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opts-records.h"

namespace {

// A mask names the option classes a call accepts. The two language masks include
// OPTION_CLASS_COMMON, while driver and target stand alone, so the choice changes the expected
// error bits. "-fno-builtin" under driver is still recognized but gets errors=0x4; "--no-builtin"
// under lang_c decodes to the same option with errors=0.
const unsigned driver = OPTION_CLASS_DRIVER;
const unsigned common = OPTION_CLASS_COMMON;
const unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON;
const unsigned lang_cxx = OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON;
const unsigned target = OPTION_CLASS_TARGET;

std::string identifier_name(uint64_t identifier) {
  // An identifier below option_count is an index into option_table, so this test has to come first
  // and keeps the lookup inside the table. An identifier with no case in the switch, such as
  // option_none, prints as "bad" and its number, which makes the record comparison fail with a
  // readable text.
  if (identifier < option_count) return option_table[identifier].text;
  switch (identifier) {
    case option_unknown: return "unknown";
    case option_ignored: return "ignored";
    case option_removed: return "removed";
    case option_program_name: return "program";
    case option_input_file: return "input";
    default: return "bad " + std::to_string(identifier);
  }
}

// One line per record: the row, the original text, the argument, the
// canonical words, the value (and mask) and the error bits.
std::string render(const decoded_option &d) {
  // The original text is appended without a null test, so a record must have it set before it gets
  // here. The argument may be null and then prints as "none", while an empty one prints as
  // nothing. That keeps two cases apart: "-o" followed by "" gives "arg=", and a lone "-o" gives
  // "arg=none".
  std::string line = identifier_name(d.identifier) + " orig=" + d.original_text;
  line += " arg=" + std::string(d.argument ? d.argument : "none") + " canon=";
  for (uint64_t i = 0; i < d.canonical_count; ++i) {
    if (i > 0) line += ",";
    // A null entry still counts as a word. Ignored and removed options are expected to render
    // "canon=none", which takes a canonical_count of 1 with a null word; a count of 0 would render
    // "canon=". An empty word shows as a trailing comma, as in "canon=-o," for "-o" with "".
    line += d.canonical[i] ? d.canonical[i] : "none";
  }
  // Eighty bytes are enough for each piece formatted here: the longest int64_t takes 20 characters
  // after " value=", and a 64-bit mask takes 18 with its "0x". The original text, argument and
  // canonical words have no such bound and go straight into the string.
  char tail[80];
  snprintf(tail, sizeof tail, " value=%" PRId64, d.value);
  line += tail;
  // A zero mask is left out, so an expected record without "mask=" also asserts that the mask is
  // 0. This matters for rejected sets: "-Wbidi-chars=any,none" must leave no mask behind.
  if (d.mask != 0) {
    snprintf(tail, sizeof tail, " mask=%#" PRIx64, static_cast<uint64_t>(d.mask));
    line += tail;
  }
  // With "%#x" a zero prints as plain "0", without the "0x" prefix, so the expected records say
  // "errors=0" but "errors=0x4".
  snprintf(tail, sizeof tail, " errors=%#x", d.errors);
  return line + tail;
}

// The fixture runs begin_option_obstack before each test body, because the decoder puts the
// strings of its records into option_string_obstack. The two helpers turn records into std::string
// copies before they return, so an expectation never depends on the word vector or the decoded
// array, both of which are gone by then.
class OptionDecode : public ::testing::Test {
 protected:
  void SetUp() override { begin_option_obstack(); }

  // decode_cmdline_option on WORDS; the words consumed go to *CONSUMED.
  static std::string decode_one(std::vector<const char *> words, unsigned mask, unsigned *consumed) {
    // The vector is taken by value, so the terminating null is added to a copy and the case table
    // stays as written. The null is also what the decoder meets after the last word: a lone "-o"
    // finds it in place of an argument, consumes 1 word and reports errors=0x2.
    words.push_back(nullptr);
    // The record starts uninitialized and render reads nearly all of it, so decode_cmdline_option
    // has to fill in the fields for unknown words too, not just for recognized options.
    decoded_option d;
    *consumed = decode_cmdline_option(words.data(), mask, &d);
    return render(d);
  }

  static std::vector<std::string> decode_all(std::vector<const char *> words, unsigned mask) {
    // The count is taken before the null is pushed, so it covers the real words only, the program
    // name among them.
    unsigned count = static_cast<unsigned>(words.size());
    words.push_back(nullptr);
    decoded_option *decoded;
    unsigned decoded_count;
    // The callee allocates the array and hands it over through the pointer; the caller releases it
    // with free. The records have to be rendered before that. The strings they point to belong to
    // the option obstack and are not freed one by one.
    decode_options_to_array(count, words.data(), mask, &decoded, &decoded_count);
    std::vector<std::string> lines;
    for (unsigned i = 0; i < decoded_count; ++i) lines.push_back(render(decoded[i]));
    free(decoded);
    return lines;
  }
};

// One row of the OneOption table. The initializers are positional: words, mask, words consumed,
// rendered record.
struct one_case {
  std::vector<const char *> words;
  unsigned mask;
  // Counts the option word itself, so 1 means that a following word was left alone. {"-c", "x.c"}
  // expects 1, {"-o", "x.o"} expects 2, and "-MD" with "x.d" expects 1 under driver but 2 under
  // lang_c.
  unsigned consumed;
  const char *record;
};

TEST_F(OptionDecode, OneOption) {
  // Error bits add up, so a case can show several at once. For "--param=max-combine-insns=", 9
  // gives 0x10 and x gives 0x18, where 0x8 is also what a malformed size such as "2kb" gets.
  // "-fvisibility=hiden" under driver gives 0x24: 0x20 for the unknown word and 0x4 for the class.
  // A value of -1 does not by itself mean failure: "17EiB" does not fit in 64 bits, as 16 EiB is
  // already 2^64, and has 0x8 set, but "-Wno-stack-usage" yields -1 with no error.
  const one_case cases[] = {
      {{"-c"}, driver, 1, "-c orig=-c arg=none canon=-c value=1 errors=0"},
      {{"-c", "x.c"}, driver, 1, "-c orig=-c arg=none canon=-c value=1 errors=0"},
      // Joined or separate: the canonical form is two words either way.
      {{"-o", "x.o"}, driver, 2, "-o orig=-o x.o arg=x.o canon=-o,x.o value=1 errors=0"},
      {{"-ox.o"}, driver, 1, "-o orig=-ox.o arg=x.o canon=-o,x.o value=1 errors=0"},
      {{"-o", ""}, driver, 2, "-o orig=-o \"\" arg= canon=-o, value=1 errors=0"},
      {{"-o"}, driver, 1, "-o orig=-o arg=none canon=-o value=1 errors=0x2"},
      {{"-he"}, driver, 1, "-h orig=-he arg=e canon=-h,e value=1 errors=0"},
      {{"--hel"}, driver, 1, "--help orig=--hel arg=none canon=--help value=1 errors=0"},
      {{"--verb"}, driver, 1, "-v orig=--verb arg=none canon=-v value=1 errors=0"},
      {{"--ver"}, driver, 1, "unknown orig=--ver arg=--ver canon=--ver value=1 errors=0"},
      {{"-frobnicate", "x"}, driver, 1, "unknown orig=-frobnicate arg=-frobnicate canon=-frobnicate value=1 errors=0"},
      // An alias taking its target's argument from a separate word.
      {{"--sysroot", "/s"}, driver, 2, "--sysroot= orig=--sysroot /s arg=/s canon=--sysroot=/s value=1 errors=0"},
      {{"--sysroot"}, driver, 1, "--sysroot= orig=--sysroot arg=none canon=--sysroot= value=1 errors=0x2"},
      {{"--sysroot="}, driver, 1, "--sysroot= orig=--sysroot= arg= canon=--sysroot= value=1 errors=0"},
      {{"--help="}, driver, 1, "--help= orig=--help= arg=none canon=--help= value=1 errors=0x2"},
      {{"-Wa,"}, driver, 1, "-Wa, orig=-Wa, arg= canon=-Wa, value=1 errors=0"},
      // A missing argument is allowed: the empty text.
      {{"-O"}, driver, 1, "-O orig=-O arg= canon=-O value=1 errors=0x4"},
      {{"-O2"}, common, 1, "-O orig=-O2 arg=2 canon=-O2 value=1 errors=0"},
      // The driver takes no separate argument for "-MD".
      {{"-MD", "x.d"}, driver, 1, "-MD orig=-MD arg=none canon=-MD value=1 errors=0x4"},
      {{"-MD", "x.d"}, lang_c, 2, "-MD orig=-MD x.d arg=x.d canon=-MD,x.d value=1 errors=0"},
      // Alternative spellings of prefixes.
      {{"--no-builtin"}, lang_c, 1, "-fbuiltin orig=--no-builtin arg=none canon=-fno-builtin value=0 errors=0"},
      {{"-fno-builtin"}, driver, 1, "-fbuiltin orig=-fno-builtin arg=none canon=-fno-builtin value=0 errors=0x4"},
      {{"--builtin"}, lang_c, 1, "-fbuiltin orig=--builtin arg=none canon=-fbuiltin value=1 errors=0"},
      {{"--machine", "arm"}, target, 2, "-marm orig=--machine arm arg=none canon=-marm value=1 errors=0"},
      {{"--machine", "no-long-calls"}, target, 2,
       "-mlong-calls orig=--machine no-long-calls arg=none canon=-mno-long-calls value=0 errors=0"},
      {{"--machine-no-long-calls"}, target, 1,
       "-mlong-calls orig=--machine-no-long-calls arg=none canon=-mno-long-calls value=0 errors=0"},
      {{"--machine=thumb"}, target, 1, "-mthumb orig=--machine=thumb arg=none canon=-mthumb value=1 errors=0"},
      {{"--machine=no-long-calls"}, target, 1,
       "-mlong-calls orig=--machine=no-long-calls arg=none canon=-mno-long-calls value=0 errors=0"},
      {{"-mno-thumb"}, target, 1, "unknown orig=-mno-thumb arg=-mno-thumb canon=-mno-thumb value=0 errors=0x40"},
      {{"--machine-arch=armv7"}, target, 1,
       "-march= orig=--machine-arch=armv7 arg=armv7 canon=-march=armv7 value=1 errors=0"},
      {{"--machine", "arch=armv7"}, target, 2,
       "-march= orig=--machine arch=armv7 arg=armv7 canon=-march=armv7 value=1 errors=0"},
      {{"--std", "c99"}, lang_c, 2, "-std=c99 orig=--std c99 arg=none canon=-std=c99 value=1 errors=0"},
      {{"--std=c99"}, lang_c, 1, "-std=c99 orig=--std=c99 arg=none canon=-std=c99 value=1 errors=0"},
      {{"--warn-all"}, lang_c, 1, "-Wall orig=--warn-all arg=none canon=-Wall value=1 errors=0"},
      {{"--warn-no-all"}, lang_c, 1, "-Wall orig=--warn-no-all arg=none canon=-Wno-all value=0 errors=0"},
      {{"--optimize=2"}, common, 1, "-O orig=--optimize=2 arg=2 canon=-O2 value=1 errors=0"},
      {{"--debug=3"}, driver, 1, "-g orig=--debug=3 arg=3 canon=-g3 value=1 errors=0"},
      // Negative forms: the "-g" switches are negated as "-gno-".
      {{"-gno-split-dwarf"}, driver, 1,
       "-gsplit-dwarf orig=-gno-split-dwarf arg=none canon=-gno-split-dwarf value=0 errors=0"},
      {{"-gno-foo"}, driver, 1, "unknown orig=-gno-foo arg=-gno-foo canon=-gno-foo value=0 errors=0x40"},
      {{"-fno-diagnostics-color=always"}, driver, 1,
       "unknown orig=-fno-diagnostics-color=always arg=-fno-diagnostics-color=always "
       "canon=-fno-diagnostics-color=always value=0 errors=0x40"},
      {{"--machine", "no-arch=x"}, target, 1,
       "unknown orig=--machine arg=--machine canon=--machine value=0 errors=0x40"},
      // Aliases with arguments.
      {{"-Wlarger-than-100"}, common, 1,
       "-Wlarger-than= orig=-Wlarger-than-100 arg=100 canon=-Wlarger-than=100 value=100 errors=0"},
      {{"-Wno-stack-usage"}, common, 1,
       "-Wstack-usage= orig=-Wno-stack-usage arg=18446744073709551615EiB "
       "canon=-Wstack-usage=18446744073709551615EiB value=-1 errors=0"},
      {{"-fdiagnostics-color"}, driver, 1,
       "-fdiagnostics-color= orig=-fdiagnostics-color arg=always canon=-fdiagnostics-color=always value=1 errors=0"},
      {{"-fno-diagnostics-color"}, driver, 1,
       "-fdiagnostics-color= orig=-fno-diagnostics-color arg=never canon=-fdiagnostics-color=never value=0 errors=0"},
      {{"-fcf-protection"}, common, 1,
       "-fcf-protection= orig=-fcf-protection arg=full canon=-fcf-protection=full value=3 errors=0"},
      {{"-fno-cf-protection"}, common, 1,
       "unknown orig=-fno-cf-protection arg=-fno-cf-protection canon=-fno-cf-protection value=0 errors=0x40"},
      // Ignored and removed options keep no argument and no canonical words.
      {{"-fptrwatch"}, common, 1, "removed orig=-fptrwatch arg=none canon=none value=1 errors=0x4"},
      {{"-fno-ptrwatch"}, lang_cxx, 1, "removed orig=-fno-ptrwatch arg=none canon=none value=0 errors=0"},
      {{"-fstrength-reduce"}, common, 1, "ignored orig=-fstrength-reduce arg=none canon=none value=1 errors=0"},
      {{"-gcoff"}, driver, 1, "removed orig=-gcoff arg=none canon=none value=1 errors=0"},
      // Integer arguments, ranges and sizes.
      {{"--param=max-combine-insns=3"}, common, 1,
       "--param=max-combine-insns= orig=--param=max-combine-insns=3 arg=3 canon=--param=max-combine-insns=3 "
       "value=3 errors=0"},
      {{"--param=max-combine-insns=9"}, common, 1,
       "--param=max-combine-insns= orig=--param=max-combine-insns=9 arg=9 canon=--param=max-combine-insns=9 "
       "value=9 errors=0x10"},
      {{"--param=max-combine-insns=x"}, common, 1,
       "--param=max-combine-insns= orig=--param=max-combine-insns=x arg=x canon=--param=max-combine-insns=x "
       "value=-1 errors=0x18"},
      {{"-Walloc-size-larger-than=2KiB"}, lang_c, 1,
       "-Walloc-size-larger-than= orig=-Walloc-size-larger-than=2KiB arg=2KiB "
       "canon=-Walloc-size-larger-than=2KiB value=2048 errors=0"},
      {{"-Walloc-size-larger-than=2kib"}, lang_c, 1,
       "-Walloc-size-larger-than= orig=-Walloc-size-larger-than=2kib arg=2kib "
       "canon=-Walloc-size-larger-than=2kib value=2048 errors=0"},
      {{"-Walloc-size-larger-than=2kB"}, lang_c, 1,
       "-Walloc-size-larger-than= orig=-Walloc-size-larger-than=2kB arg=2kB "
       "canon=-Walloc-size-larger-than=2kB value=2000 errors=0"},
      {{"-Walloc-size-larger-than=2kb"}, lang_c, 1,
       "-Walloc-size-larger-than= orig=-Walloc-size-larger-than=2kb arg=2kb "
       "canon=-Walloc-size-larger-than=2kb value=-1 errors=0x8"},
      {{"-Walloc-size-larger-than=17EiB"}, lang_c, 1,
       "-Walloc-size-larger-than= orig=-Walloc-size-larger-than=17EiB arg=17EiB "
       "canon=-Walloc-size-larger-than=17EiB value=-1 errors=0x8"},
      {{"-fmax-errors=010"}, common, 1, "-fmax-errors= orig=-fmax-errors=010 arg=010 canon=-fmax-errors=010 value=10 errors=0"},
      {{"-fmax-errors=0x10"}, common, 1,
       "-fmax-errors= orig=-fmax-errors=0x10 arg=0x10 canon=-fmax-errors=0x10 value=16 errors=0"},
      // Enumerations: the canonical word of the value replaces the argument.
      {{"-fvisibility=hidden"}, lang_c, 1,
       "-fvisibility= orig=-fvisibility=hidden arg=hidden canon=-fvisibility=hidden value=2 errors=0"},
      {{"-fvisibility=hiden"}, driver, 1,
       "-fvisibility= orig=-fvisibility=hiden arg=hiden canon=-fvisibility=hiden value=1 errors=0x24"},
      {{"-ffp-contract=on"}, common, 1,
       "-ffp-contract= orig=-ffp-contract=on arg=off canon=-ffp-contract=off value=0 errors=0"},
      {{"-fvect-cost-model=cheap"}, common, 1,
       "-fvect-cost-model= orig=-fvect-cost-model=cheap arg=cheap canon=-fvect-cost-model=cheap value=-2 errors=0"},
      {{"-fno-vect-cost-model"}, common, 1,
       "-fvect-cost-model= orig=-fno-vect-cost-model arg=unlimited canon=-fvect-cost-model=unlimited value=0 "
       "errors=0"},
      {{"-fdiagnostics-color=never"}, driver, 1,
       "-fdiagnostics-color= orig=-fdiagnostics-color=never arg=never canon=-fdiagnostics-color=never value=0 "
       "errors=0"},
      // Driver-only words of an enumeration.
      {{"-mtp=cp15"}, target, 1, "-mtp= orig=-mtp=cp15 arg=cp15 canon=-mtp=cp15 value=2 errors=0"},
      // Set and bit-set enumerations.
      {{"-Wbidi-chars=any,ucn"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars=any,ucn arg=any,ucn canon=-Wbidi-chars=any,ucn value=6 mask=0x7 errors=0"},
      {{"-Wbidi-chars=any,none"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars=any,none arg=any,none canon=-Wbidi-chars=any,none value=1 errors=0x80"},
      {{"-Wbidi-chars=,any"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars=,any arg=,any canon=-Wbidi-chars=,any value=1 errors=0x80"},
      {{"-Wbidi-chars=any,"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars=any, arg=any, canon=-Wbidi-chars=any, value=1 errors=0x80"},
      {{"-Wbidi-chars=an"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars=an arg=an canon=-Wbidi-chars=an value=1 errors=0x80"},
      {{"-Wno-bidi-chars=any"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wno-bidi-chars=any arg=any canon=-Wno-bidi-chars=any value=0 mask=0x3 errors=0"},
      {{"-Wbidi-chars"}, lang_c, 1,
       "-Wbidi-chars= orig=-Wbidi-chars arg=any canon=-Wbidi-chars=any value=2 mask=0x3 errors=0"},
      {{"-fsanitize-coverage=trace-pc,trace-cmp"}, common, 1,
       "-fsanitize-coverage= orig=-fsanitize-coverage=trace-pc,trace-cmp arg=trace-pc,trace-cmp "
       "canon=-fsanitize-coverage=trace-pc,trace-cmp value=3 mask=0x3 errors=0"},
      // Lower-cased arguments.
      {{"-march=ARMv7-A"}, driver, 1, "-march= orig=-march=ARMv7-A arg=armv7-a canon=-march=armv7-a value=1 errors=0x4"},
      // A disabled option.
      {{"-fkeep-inline-dllexport"}, common, 1,
       "-fkeep-inline-dllexport orig=-fkeep-inline-dllexport arg=none canon=-fkeep-inline-dllexport value=1 "
       "errors=0x5"},
      // "-Werror=" follows the language of the warning it names.
      {{"-Werror=c++-compat"}, lang_c, 1,
       "-Werror= orig=-Werror=c++-compat arg=c++-compat canon=-Werror=c++-compat value=1 errors=0"},
      {{"-Werror=c++-compat"}, lang_cxx, 1,
       "-Werror= orig=-Werror=c++-compat arg=c++-compat canon=-Werror=c++-compat value=1 errors=0x4"},
      {{"-Werror=c++-compat,abi"}, lang_cxx, 1,
       "-Werror= orig=-Werror=c++-compat,abi arg=c++-compat,abi canon=-Werror=c++-compat,abi value=1 errors=0"},
      {{"-Wno-error=c++-compat"}, lang_cxx, 1,
       "-Werror= orig=-Wno-error=c++-compat arg=c++-compat canon=-Wno-error=c++-compat value=0 errors=0x4"},
      {{"-Werror=no-such-warning"}, lang_cxx, 1,
       "-Werror= orig=-Werror=no-such-warning arg=no-such-warning canon=-Werror=no-such-warning value=1 errors=0"},
  };
  // A mismatch does not stop the loop, so one run reports the wrong rows together. Several rows
  // share their first word, "--machine" for example; the expected record in the failure output
  // tells them apart.
  for (const one_case &c : cases) {
    unsigned consumed = 0;
    // The decode has to finish in a statement of its own, since it is what sets consumed for the
    // next check. The initial 0 cannot match an expected count, as the rows expect 1 or 2.
    EXPECT_EQ(decode_one(c.words, c.mask, &consumed), c.record) << c.words[0];
    EXPECT_EQ(consumed, c.consumed) << c.words[0];
  }
}

// render does not print the warning, so it needs a test of its own. "-fhandle-exceptions" is an
// alias: the identifier becomes that of "-fexceptions", while the warning still speaks of the
// spelling that was typed. The text is compared with its "%<" and "%>" quoting marks in place, so
// the decoder hands out the message format and leaves the formatting to whoever reports it.
TEST_F(OptionDecode, WarningOfTheRowOrItsTarget) {
  const char *words[] = {"-fhandle-exceptions", nullptr};
  decoded_option d;
  decode_cmdline_option(words, OPTION_CLASS_LANG_CXX, &d);
  EXPECT_EQ(identifier_name(d.identifier), "-fexceptions");
  ASSERT_NE(d.warning, nullptr);
  EXPECT_STREQ(d.warning, "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> (and is now on by default)");
}

// "-march=" lower-cases its argument, so "ARMv7" cannot be served by pointing into the typed word;
// a new string is needed. The original text and the first canonical word are checked as well,
// which shows that a record does not lean on the storage of the command line for them.
TEST_F(OptionDecode, StringsLiveInTheOptionObstack) {
  const char *words[] = {"-march=ARMv7", nullptr};
  decoded_option d;
  decode_cmdline_option(words, driver, &d);
  EXPECT_TRUE(obstack_contains(&option_string_obstack, d.argument));
  EXPECT_TRUE(obstack_contains(&option_string_obstack, d.original_text));
  EXPECT_TRUE(obstack_contains(&option_string_obstack, d.canonical[0]));
  // The argument list ends at the null pointer, not at an empty string: "" adds nothing and the
  // joining goes on to "bc". Leaving out the final nullptr would make the call read past its
  // arguments.
  char *joined = join_option_strings("a", "", "bc", nullptr);
  EXPECT_STREQ(joined, "abc");
  EXPECT_TRUE(obstack_contains(&option_string_obstack, joined));
}

// One command line and the records left after pruning, in order. The first word is the program
// name, which gets a record of its own.
struct line_case {
  std::vector<const char *> words;
  std::vector<std::string> records;
};

TEST_F(OptionDecode, CommandLines) {
  // The driver mask is used throughout, so language and target options carry 0x4, yet that bit
  // does not keep them from being pruned. In the "-march=" case the first option goes because
  // "-march=armv8-a" follows, but the one without an argument stays with errors=0x6 although a
  // later "-march=" follows it too. Where equal options repeat, the last one keeps its place:
  // "-pie x.o -pie" leaves the input first and "-pie" after it.
  const line_case cases[] = {
      {{"vorn", "-c", "x.c", "-o", "x.o", "-", "-Wl,-z,now"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-c orig=-c arg=none canon=-c value=1 errors=0",
        "input orig=x.c arg=x.c canon=x.c value=1 errors=0",
        "-o orig=-o x.o arg=x.o canon=-o,x.o value=1 errors=0",
        "input orig=- arg=- canon=- value=1 errors=0",
        "-Wl, orig=-Wl,-z,now arg=-z,now canon=-Wl,-z,now value=1 errors=0"}},
      // "--param NAME" is joined into one word.
      {{"vorn", "--param", "max-unroll-times=4", "--param"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "--param=max-unroll-times= orig=--param=max-unroll-times=4 arg=4 canon=--param=max-unroll-times=4 value=4 "
        "errors=0x4",
        "unknown orig=--param arg=--param canon=--param value=1 errors=0"}},
      // The last "-fdiagnostics-color=" goes first.
      {{"vorn", "-c", "-fdiagnostics-color=always", "x.c", "-fdiagnostics-color=never"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-fdiagnostics-color= orig=-fdiagnostics-color=never arg=never canon=-fdiagnostics-color=never value=0 "
        "errors=0",
        "-c orig=-c arg=none canon=-c value=1 errors=0",
        "input orig=x.c arg=x.c canon=x.c value=1 errors=0"}},
      // "-fdiagnostics-plain-output" stands for five options.
      {{"vorn", "x.c", "-fdiagnostics-plain-output"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-fdiagnostics-color= orig=-fdiagnostics-color=never arg=never canon=-fdiagnostics-color=never value=0 "
        "errors=0",
        "input orig=x.c arg=x.c canon=x.c value=1 errors=0",
        "-fdiagnostics-show-caret orig=-fno-diagnostics-show-caret arg=none canon=-fno-diagnostics-show-caret "
        "value=0 errors=0x4",
        "-fdiagnostics-show-line-numbers orig=-fno-diagnostics-show-line-numbers arg=none "
        "canon=-fno-diagnostics-show-line-numbers value=0 errors=0x4",
        "-fdiagnostics-urls= orig=-fdiagnostics-urls=never arg=never canon=-fdiagnostics-urls=never value=0 errors=0",
        "-fdiagnostics-path-format= orig=-fdiagnostics-path-format=separate-events arg=separate-events "
        "canon=-fdiagnostics-path-format=separate-events value=1 errors=0x4"}},
      // Later options cancel earlier ones through chains of negatives, also
      // options of other languages.
      {{"vorn", "-fPIE", "-fpie", "-fPIC", "-fpic"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-fpic orig=-fpic arg=none canon=-fpic value=1 errors=0x4"}},
      {{"vorn", "-fpic", "-fPIC"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-fPIC orig=-fPIC arg=none canon=-fPIC value=1 errors=0x4"}},
      {{"vorn", "-pie", "x.o", "-pie"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "input orig=x.o arg=x.o canon=x.o value=1 errors=0",
        "-pie orig=-pie arg=none canon=-pie value=1 errors=0"}},
      {{"vorn", "-pie", "-shared", "-no-pie"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-no-pie orig=-no-pie arg=none canon=-no-pie value=1 errors=0"}},
      {{"vorn", "-marm", "-mthumb", "-mbe8"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-mthumb orig=-mthumb arg=none canon=-mthumb value=1 errors=0x4",
        "-mbe8 orig=-mbe8 arg=none canon=-mbe8 value=1 errors=0x4"}},
      {{"vorn", "-march=armv7-a", "-march=", "-march=armv8-a"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-march= orig=-march= arg=none canon=-march= value=1 errors=0x6",
        "-march= orig=-march=armv8-a arg=armv8-a canon=-march=armv8-a value=1 errors=0x4"}},
      {{"vorn", "-fbuiltin", "-fno-builtin", "-gsplit-dwarf", "-gno-split-dwarf"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-fbuiltin orig=-fno-builtin arg=none canon=-fno-builtin value=0 errors=0x4",
        "-gsplit-dwarf orig=-gno-split-dwarf arg=none canon=-gno-split-dwarf value=0 errors=0"}},
      // Joined options that are not their own negative stay.
      {{"vorn", "-Wl,a", "-Wl,a", "-frobnicate", "-frobnicate"},
       {"program orig=vorn arg=vorn canon=vorn value=1 errors=0",
        "-Wl, orig=-Wl,a arg=a canon=-Wl,a value=1 errors=0",
        "-Wl, orig=-Wl,a arg=a canon=-Wl,a value=1 errors=0",
        "unknown orig=-frobnicate arg=-frobnicate canon=-frobnicate value=1 errors=0",
        "unknown orig=-frobnicate arg=-frobnicate canon=-frobnicate value=1 errors=0"}},
  };
  // Whole vectors are compared, so a missing, extra or misplaced record fails the case. The label
  // is the second word, which each case must therefore have.
  for (const line_case &c : cases) EXPECT_EQ(decode_all(c.words, driver), c.records) << c.words[1];
}

// Each "-fdiagnostics-plain-output" becomes five options, so 81 words give 1 + 40 * 5 + 40 = 241
// records before pruning. An array sized at one record per word would overflow, which makes this
// the test for growing it.
TEST_F(OptionDecode, ManyPlainOutputWordsGrowTheArray) {
  std::vector<const char *> words = {"vorn"};
  for (int i = 0; i < 40; ++i) {
    words.push_back("-fdiagnostics-plain-output");
    words.push_back("x.c");
  }
  std::vector<std::string> records = decode_all(words, driver);
  // Each word's caret and line-number options cancel the earlier ones; the
  // URL and path-format options stay; one colour option remains.
  ASSERT_EQ(records.size(), 1 + 1 + 40 * 3 + 2u);
  // The size was checked with ASSERT_EQ, so these indexes are in range. Record 0 is the program
  // and the surviving colour option comes next. The first group of three then follows: URL option,
  // path-format option, input. The caret and line-number options survive only from the last of the
  // 40 words, so they appear near the end, and the final "x.c" closes the list.
  EXPECT_EQ(records[1].substr(0, 21), "-fdiagnostics-color= ");
  EXPECT_EQ(records[2].substr(0, 19), "-fdiagnostics-urls=");
  EXPECT_EQ(records[3].substr(0, 26), "-fdiagnostics-path-format=");
  EXPECT_EQ(records[4].substr(0, 5), "input");
  EXPECT_EQ(records.back().substr(0, 5), "input");
}

// Not even a program name is given, so no record may be made up for it. The count starts at 7 to
// prove that the call writes the 0, and the pointer starts null so that free is valid whether or
// not an array was allocated.
TEST_F(OptionDecode, EmptyCommandLine) {
  const char *words[] = {nullptr};
  decoded_option *decoded = nullptr;
  unsigned count = 7;
  decode_options_to_array(0, words, driver, &decoded, &count);
  EXPECT_EQ(count, 0u);
  free(decoded);
}

TEST_F(OptionDecode, PruningAnIdentifierBeyondTheTableIsAnInternalError) {
  // prune_options receives the address of the array pointer, so the array is allocated with
  // malloc, the same kind of storage that decode_options_to_array returns and free releases.
  decoded_option *decoded = static_cast<decoded_option *>(malloc(2 * sizeof(decoded_option)));
  init_program_name_option("vorn", &decoded[0]);
  init_input_file_option("x.c", &decoded[1]);
  // Being past the table is not enough to fail: program names and input files have such
  // identifiers and pass through pruning in the other tests. The record is first built as a proper
  // input file so that option_none is the one thing wrong with it.
  decoded[1].identifier = option_none;
  unsigned count = 2;
  // EXPECT_DEATH runs the call in a child process. The array in this process is untouched and
  // still has to be freed below.
  EXPECT_DEATH(prune_options(&decoded, &count), "internal compiler error: in prune_options");
  free(decoded);
}

// ---- Sweeps over the table ----

TEST_F(OptionDecode, EveryRowDecodesTypedAsItsText) {
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    if (option_is_prefix_guard(row)) continue;
    // The "1" is there for rows that take a separate argument; the others must leave it unread.
    // Both outcomes are allowed, and the consumed count decides which original text is expected.
    const char *words[] = {row.text, "1", nullptr};
    decoded_option d;
    // Adding the row's own class flags makes the option acceptable wherever it belongs, so one
    // loop can cover driver, language and target rows.
    unsigned mask = row.class_flags | driver;
    unsigned consumed = decode_cmdline_option(words, mask, &d);
    ASSERT_GE(consumed, 1u);
    ASSERT_LE(consumed, 2u);
    // An alias reports its target, as "--sysroot" reports "--sysroot=". For ignored and removed
    // rows this holds only if alias_target carries option_ignored or option_removed, because those
    // are the identifiers such options decode to.
    size_t expected = row.alias_target == option_none ? i : row.alias_target;
    EXPECT_EQ(d.identifier, expected) << row.text;
    EXPECT_STREQ(d.original_text, consumed == 1 ? row.text : (std::string(row.text) + " 1").c_str());
  }
}

TEST_F(OptionDecode, CanonicalWordsDecodeToTheSameOption) {
  // For every option, positive and negated: the canonical words decode to
  // the identifier, value and argument they came from.  ("-gno-split-dwarf"
  // must not come back as "-gsplit-dwarf".)  Only "-f", "-W", "-m" and "-g"
  // options have a negative spelling: "-fno-help" is "--help" with the
  // value 0, which its canonical word cannot say.
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    if (option_is_prefix_guard(row)) continue;
    // A joined option gets its argument in the word: "0", which negates
    // integer options.
    std::string typed = std::string(row.text) + (row.class_flags & OPTION_CLASS_JOINED ? "0" : "");
    // "no-" goes in after the second character: "-fbuiltin" becomes "-fno-builtin" and "--help"
    // becomes "--no-help". substr(2) needs a text of at least two characters; for "-c" it yields
    // the empty string and the result is "-cno-".
    std::string negated = std::string("-") + typed[1] + "no-" + typed.substr(2);
    for (const std::string &text : {typed, negated}) {
      const char *words[] = {text.c_str(), "arg", nullptr};
      decoded_option d;
      unsigned mask = row.class_flags | driver;
      decode_cmdline_option(words, mask, &d);
      // Unknown, ignored and removed results have no row, and the next line indexes the table with
      // the identifier. The skip also keeps out the null canonical word of ignored and removed
      // options, which could not be decoded again.
      if (d.identifier >= option_count) continue;
      const char letter = option_table[d.identifier].text[1];
      if (d.value == 0 && !strchr("fWmg", letter)) continue;
      // The canonical words become a new command line. "--no-builtin", for one, decodes to value 0
      // with the canonical word "-fno-builtin", and that word must decode to "-fbuiltin" with
      // value 0 again. The original text is not compared, since an alias is typed differently from
      // its canonical form.
      std::vector<const char *> again(d.canonical, d.canonical + d.canonical_count);
      again.push_back(nullptr);
      decoded_option e;
      decode_cmdline_option(again.data(), mask, &e);
      EXPECT_EQ(e.identifier, d.identifier) << text;
      EXPECT_EQ(e.value, d.value) << text;
      EXPECT_STREQ(e.argument ? e.argument : "none", d.argument ? d.argument : "none") << text;
    }
  }
}

}  // namespace
