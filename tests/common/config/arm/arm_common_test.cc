// The ARM spec functions and their helpers: canonical architecture names
// computed over ISA bit sets, the remembered automatic FPU, the mode and
// BE8 checks, and the diagnostics for unknown names and malformed calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/config/arm/arm-common.h"
#include "testlib/diagnostic-fixture.h"

namespace {

// The words of a spec call, split at blanks.
struct words {
  // Owns the characters that argv points into, so the pointers are good only while this object
  // lives and text stays unchanged.
  std::vector<std::string> text;
  std::vector<const char *> argv;
  // Cuts the line at blanks in two passes, first the words and then the pointers. "cpu cortex-a9"
  // finds a blank at 3 and stores "cpu", restarts at 4, finds no further blank and takes the rest
  // up to 13; start becomes 14 and the loop ends.
  explicit words(const std::string &line) {
    size_t start = 0;
    while (start < line.size()) {
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      // Neighbouring blanks leave end equal to start and add no word, and an empty line leaves
      // argc at 0. Some tests below depend on that to make a call without arguments.
      if (end > start) text.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    // The pointers are taken after the last push_back. A growing vector moves its strings, and a
    // short string may keep its characters inside the object, so pointers taken earlier could
    // dangle.
    for (const std::string &w : text) argv.push_back(w.c_str());
  }
  int argc() const { return static_cast<int>(argv.size()); }
  // No null pointer follows the last word, so the called function has to stop at argc.
  const char **data() { return argv.data(); }
};

// The shared signature lets the tables below hold different spec functions in one column.
typedef const char *(*spec_function)(int, const char **);

// Returns a copy because the result may point into w, which dies on return; arm_rewrite_mcpu, for
// one, hands back one of its arguments. The function must not return null, since std::string
// cannot be built from it; "no result" is the empty text.
std::string call(spec_function fn, const std::string &line) {
  words w(line);
  return fn(w.argc(), w.data());
}

class ArmSpec : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // arm_asm_auto_mfpu changes this global and falls back on it in later calls. Resetting it
    // before each test keeps the results independent of the order in which tests run.
    auto_fpu_name = "softvfp";
  }
};

TEST_F(ArmSpec, CanonicalArchitectureNames) {
  // One input with the names expected from the two canonicalisers. They differ in the rows with
  // cdecp extensions: "arch armv8-m.main+cdecp0" keeps the extension for the driver and loses it
  // for the multilib name.
  struct {
    const char *words, *driver, *multilib;
  } const cases[] = {
      // Every plain feature from "fp" to "neon-vfpv4" fits; the widest covers the rest.
      {"arch armv7-a+neon-vfpv4", "armv7-a+neon-vfpv4", "armv7-a+neon-vfpv4"},
      {"arch armv7-a+simd+vfpv4", "armv7-a+neon-vfpv4", "armv7-a+neon-vfpv4"},
      {"cpu cortex-a9", "armv7-a+mp+sec+neon-fp16", "armv7-a+mp+sec+neon-fp16"},
      // A named FPU replaces the processor's own, through its "nofp".
      {"cpu cortex-a9 fpu vfpv3-d16", "armv7-a+mp+sec+fp", "armv7-a+mp+sec+fp"},
      {"cpu cortex-a9 fpu vfpv3-d16 abi soft", "armv7-a+mp+sec", "armv7-a+mp+sec"},
      {"cpu cortex-a9+nosimd", "armv7-a+mp+sec+vfpv3-d16-fp16", "armv7-a+mp+sec+vfpv3-d16-fp16"},
      // Without a remove feature that takes the FPU, the whole FPU part goes;
      // no feature equals neon's bits, so the first holding them is added.
      {"cpu cortex-a57 fpu neon", "armv8-a+crc+simd", "armv8-a+crc+simd"},
      {"cpu cortex-r5 fpu vfpv3xd", "armv7-r+fp.sp+idiv", "armv7-r+fp.sp+idiv"},
      {"arch armv7-a fpu vfpv3xd", "armv7-a+fp", "armv7-a+fp"},
      // Coprocessor extensions count only for the assembler.
      {"arch armv8-m.main+cdecp0", "armv8-m.main+cdecp0", "armv8-m.main"},
      {"arch armv8.1-m.main+mve.fp+cdecp7", "armv8.1-m.main+mve.fp+cdecp7", "armv8.1-m.main+mve.fp"},
      {"arch armv8-m.main+cdecp0+cdecp1+cdecp2+cdecp3+cdecp4+cdecp5+cdecp6+cdecp7+dsp",
       "armv8-m.main+dsp+cdecp0+cdecp1+cdecp2+cdecp3+cdecp4+cdecp5+cdecp6+cdecp7", "armv8-m.main+dsp"},
      // Bit 64 takes part like any other.
      {"arch armv8-a+predres", "armv8-a+predres", "armv8-a+predres"},
      {"arch armv4", "armv4", "armv4"},
      {"arch armv7-a", "armv7-a", "armv7-a"},
      {"arch armv7-a+fp+nofp", "armv7-a", "armv7-a"},
      {"arch armv7-a+nofp+fp", "armv7-a+fp", "armv7-a+fp"},
      {"arch armv7-a+mp abi soft", "armv7-a+mp", "armv7-a+mp"},
      // The last of each key wins, and an architecture wins over a processor.
      {"arch armv4 arch armv7-a+sec", "armv7-a+sec", "armv7-a+sec"},
      {"cpu cortex-a9 arch armv5te", "armv5te", "armv5te"},
      {"fpu neon fpu auto arch armv7-a", "armv7-a", "armv7-a"},
      // Aliases, hidden ones included.
      {"cpu arm946e-s", "armv5te+fp", "armv5te+fp"},
      {"cpu strongarm1100", "armv4", "armv4"},
      {"cpu generic-armv7-a", "armv7-a+fp", "armv7-a+fp"},
  };
  // Features come out in a fixed order, not as written: the row that ends in "+cdecp7+dsp" expects
  // "+dsp" in front of "+cdecp0". An expected text must therefore follow the canonical order,
  // whatever the input looks like.
  for (const auto &c : cases) {
    EXPECT_EQ(call(canon_arch_for_driver, c.words), c.driver) << c.words;
    EXPECT_EQ(call(canon_arch_for_multilib, c.words), c.multilib) << c.words;
  }
  // Checked once after the loop, as the diagnostics of all rows gather in one text. A failure here
  // doesn't tell which row printed something.
  EXPECT_EQ(text(), "");
}

TEST_F(ArmSpec, EachResultLivesUntilTheSameFunctionRunsAgain) {
  words a("cpu cortex-a9"), b("arch armv8-m.main+cdecp1");
  const char *driver = canon_arch_for_driver(a.argc(), a.data());
  // The second function gets different words on purpose: had the two shared a buffer, driver would
  // now read "armv8-m.main".
  const char *multilib = canon_arch_for_multilib(b.argc(), b.data());
  EXPECT_STREQ(driver, "armv7-a+mp+sec+neon-fp16");
  EXPECT_STREQ(multilib, "armv8-m.main");
  // This run may overwrite or release the text behind driver, so from here on driver must not be
  // read. multilib belongs to the other function and is compared once more.
  EXPECT_STREQ(canon_arch_for_driver(b.argc(), b.data()), "armv8-m.main+cdecp1");
  EXPECT_STREQ(multilib, "armv8-m.main");
  // Unlike the two wrappers, this function gives its text to the caller, who has to free it.
  char *own = arm_canon_arch_option_1(a.argc(), a.data(), false);
  EXPECT_STREQ(own, "armv7-a+mp+sec+neon-fp16");
  free(own);
}

// The hint is the name closest to the whole text, '+features' included.
TEST_F(ArmSpec, UnknownNamesGiveEmptyTextsAndErrors) {
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-x+mp"), "");
  // Counting single-letter edits, "armv7-x+mp" becomes "armv7-m" by dropping 'x', '+' and 'p',
  // which makes 3, while "armv7-a" takes 4. That is why the hint isn't the name one would expect
  // from "armv7-x" alone.
  EXPECT_EQ(text(),
            "prog: error: unrecognized -march target: armv7-x+mp\n"
            "prog: note: valid arguments are: armv4 armv4t armv5t armv5te armv5tej armv6 armv6j armv6k armv6z "
            "armv6kz armv6zk armv6t2 armv6-m armv6s-m armv7 armv7-a armv7ve armv7-r armv7-m armv7e-m armv8-a "
            "armv8.1-a armv8.2-a armv8.3-a armv8.4-a armv8.5-a armv8.6-a armv8-m.base armv8-m.main armv8-r "
            "armv8.1-m.main armv9-a iwmmxt iwmmxt2; did you mean 'armv7-m'?\n");
}

TEST_F(ArmSpec, SpellingHintsForNames) {
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-x"), "");
  EXPECT_NE(text().find("prog: error: unrecognized -march target: armv7-x\n"), std::string::npos);
  // Without the feature, armv7-a, armv7-r and armv7-m are all one letter away from "armv7-x". The
  // tie goes to armv7-a, which stands first in the list, so reordering the table can change this
  // hint.
  EXPECT_NE(text().find(" iwmmxt iwmmxt2; did you mean 'armv7-a'?\n"), std::string::npos) << text();
}

TEST_F(ArmSpec, ProcessorListsShowOnlyVisibleAliases) {
  EXPECT_EQ(call(canon_arch_for_driver, "cpu cortex-a99"), "");
  std::string t = text();
  // 46 is the length of the expected prefix up to and including "cortex"; the two numbers must
  // change together.
  EXPECT_EQ(t.compare(0, 46, "prog: error: unrecognized -mcpu target: cortex"), 0) << t;
  // Visible aliases follow the name of their processor. strongarm1100 and strongarm1110 would
  // stand between strongarm110 and fa526 if hidden aliases were listed.
  EXPECT_NE(t.find(" strongarm strongarm110 fa526 "), std::string::npos) << t;
  EXPECT_NE(t.find(" arm920t arm920 arm922t arm940t ep9312 "), std::string::npos);
  // "ares" is a hidden alias of neoverse-n1: lookups accept it, but the list leaves it out.
  EXPECT_EQ(t.find("ares"), std::string::npos);
  EXPECT_NE(t.find("did you mean 'cortex-a9'?"), std::string::npos);
}

// An unknown architecture or processor gives an empty text without a message here, whereas
// canon_arch_for_driver reports the same mistake. The silence covers these names and not features,
// as FeatureReportedByBothSelfSpecs shows.
TEST_F(ArmSpec, MultilibLookupsDoNotComplain) {
  EXPECT_EQ(call(canon_arch_for_multilib, "arch nosuch"), "");
  EXPECT_EQ(call(canon_arch_for_multilib, "cpu nosuch"), "");
  EXPECT_EQ(text(), "");
}

TEST_F(ArmSpec, UnknownFeatureListsTheRowsFeatures) {
  // A bad feature is dropped and the architecture survives, in contrast to a bad architecture
  // name, which empties the whole result.
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-a+foo"), "armv7-a");
  // The names come in table order, with the aliases vfpv3-d16, neon and neon-vfpv3 at the end. The
  // note stops without a hint, as no name counts as close enough to "foo".
  EXPECT_EQ(text(),
            "prog: error: 'armv7-a' does not support feature 'foo'\n"
            "prog: note: valid feature names are: mp sec fp vfpv3 vfpv3-d16-fp16 vfpv3-fp16 vfpv4-d16 vfpv4 simd "
            "neon-fp16 neon-vfpv4 nosimd nofp vfpv3-d16 neon neon-vfpv3\n");
}

TEST_F(ArmSpec, UnknownFeatureWithAHintAndTheNextPieceStillApplies) {
  // "crx" is reported and skipped, then parsing goes on at the next '+', so "crc" still reaches
  // the result.
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv8-a+crx+crc"), "armv8-a+crc");
  EXPECT_EQ(text(),
            "prog: error: 'armv8-a' does not support feature 'crx'\n"
            "prog: note: valid feature names are: crc simd crypto nocrypto nofp sb predres; "
            "did you mean 'crc'?\n");
}

TEST_F(ArmSpec, FeatureReportedByBothSelfSpecs) {
  // The multilib and the assembler canonicalisation each report it.
  call(canon_arch_for_multilib, "arch armv7-a+foo");
  call(canon_arch_for_driver, "arch armv7-a+foo");
  std::string t = text(), error = "prog: error: 'armv7-a' does not support feature 'foo'\n";
  size_t first = t.find(error);
  // Must stop the test on failure: npos + 1 wraps to 0, and the second search would start over
  // from the beginning.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(t.find(error, first + 1), std::string::npos);
}

TEST_F(ArmSpec, RowWithoutFeatures) {
  // The armv4 row has a null feature list, so there are no names to offer. The message is a
  // different one and doesn't mention the feature.
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv4+fp"), "armv4");
  EXPECT_EQ(text(), "prog: error: armv4 does not take any feature options\n");
}

TEST_F(ArmSpec, EmptyFeaturePieceIsUnknown) {
  // Between the two '+' lies a piece of length zero. It is looked up like any other and reported
  // as '', and "mp" after it still applies.
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-a++mp"), "armv7-a+mp");
  EXPECT_EQ(text().find("prog: error: 'armv7-a' does not support feature ''\n"), 0u) << text();
}

TEST_F(ArmSpec, UnknownFpu) {
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-a fpu neon-vfpv5"), "");
  // "neon-vfpv5" is one letter away from both neon-vfpv3 and neon-vfpv4, and the earlier one is
  // offered.
  EXPECT_EQ(text(),
            "prog: error: unrecognized '-mfpu' target: neon-vfpv5\n"
            "prog: note: valid arguments are: vfp vfpv2 vfpv3 vfpv3-fp16 vfpv3-d16 vfpv3-d16-fp16 vfpv3xd "
            "vfpv3xd-fp16 neon neon-vfpv3 neon-fp16 vfpv4 neon-vfpv4 vfpv4-d16 fpv4-sp-d16 fpv5-sp-d16 fpv5-d16 "
            "fp-armv8 neon-fp-armv8 crypto-neon-fp-armv8 vfp3; did you mean 'neon-vfpv3'?\n");
}

TEST_F(ArmSpec, FeaturesApplyInTheOrderWritten) {
  const arm_arch_row *row = find_arch_by_name(arm_all_architectures, "-march", "armv7-a", true);
  ASSERT_NE(row, nullptr);
  sbitmap *set = arm_isa_create();
  // The removal runs first and finds nothing to clear, then vfpv4 adds its bits. The opposite
  // order would leave the set empty, so bit 7 proves that the pieces are applied from left to
  // right.
  arm_parse_option_features(set, &row->common, "+nofp+vfpv4");
  EXPECT_TRUE(sbitmap_bit_p(set, 7));
  arm_parse_option_features(set, &row->common, "+nofp");
  // The set never held the bits of armv7-a itself, just those of vfpv4. It can be empty here only
  // because "nofp" covers all of them.
  EXPECT_TRUE(sbitmap_all_clear_p(set));
  // Without a set the pieces are only checked.
  arm_parse_option_features(nullptr, &row->common, "+mp+bad");
  EXPECT_NE(text().find("feature 'bad'"), std::string::npos);
  // A null feature text is allowed and leaves the set as it was.
  arm_parse_option_features(set, &row->common, nullptr);
  EXPECT_TRUE(sbitmap_all_clear_p(set));
  free(set);
}

TEST_F(ArmSpec, LookupsUseTheNameBeforePlus) {
  // Position 14 is that of armv7 counted from 0 in the table, so a row inserted before it breaks
  // these two lines.
  EXPECT_EQ(find_arch_by_name(arm_all_architectures, "-march", "armv7", false), &arm_all_architectures[14]);
  EXPECT_EQ(find_arch_by_name(arm_all_architectures, "-march", "armv7+fp", false), &arm_all_architectures[14]);
  // The part before '+' has to match a whole name. "armv7-" is neither cut back to armv7 nor
  // completed to armv7-a.
  EXPECT_EQ(find_arch_by_name(arm_all_architectures, "-march", "armv7-", false), nullptr);
  EXPECT_EQ(find_arch_by_name(arm_all_architectures, "-march", "", false), nullptr);
  // An alias leads to the row of its processor, so the name in the result differs from the name
  // asked for.
  const arm_cpu_row *row = find_cpu_by_name(arm_all_cpus, "-mcpu", "ares+crypto", false);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->common.name, "neoverse-n1");
  EXPECT_EQ(find_fpu_by_name("vfp3"), &arm_all_fpus[20]);
  EXPECT_EQ(text(), "");
  // FPU names take no features, so nothing is cut at '+' and the full text is unknown. This lookup
  // has no argument to silence it, hence the empty text is checked just before.
  EXPECT_EQ(find_fpu_by_name("neon+fp"), nullptr);
  EXPECT_NE(text().find("target: neon+fp\n"), std::string::npos);
}

// The calls build on one another and can't be reordered. An architecture with FPU bits sets the
// remembered name; one without them, such as plain armv7-a, repeats it. It thus yields softvfp at
// first and crypto-neon-fp-armv8 after the armv8-a call.
TEST_F(ArmSpec, AutomaticFpuIsRemembered) {
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-a"), "-mfpu=softvfp");
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-a+neon-vfpv4"), "-mfpu=neon-vfpv4");
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv8-a+crypto"), "-mfpu=crypto-neon-fp-armv8");
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-a"), "-mfpu=crypto-neon-fp-armv8");
  // The FPU part ignores the rest of the set (bit 49 of armv8.1-m.main's "fp").
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv8.1-m.main+fp"), "-mfpu=fpv5-sp-d16");
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-r+fp.sp"), "-mfpu=vfpv3xd");
  // The first row with equal bits wins ("vfp" before "vfpv2").
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv6+fp"), "-mfpu=vfp");
  // The last pair counts.
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-a+simd arch armv7-a+vfpv4"), "-mfpu=vfpv4");
  // A lone "arch" at the end has no value and changes nothing.
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-a+vfpv3-fp16 arch"), "-mfpu=vfpv3-fp16");
  EXPECT_EQ(text(), "");
  EXPECT_EQ(call(arm_asm_auto_mfpu, "arch armv7-q"), "");
  EXPECT_NE(text().find("unrecognized -march target: armv7-q"), std::string::npos);
  // The failed lookup returned an empty text and left the remembered name from the last successful
  // call in place.
  EXPECT_STREQ(auto_fpu_name, "vfpv3-fp16");
}

TEST_F(ArmSpec, AutomaticFpuKeepsItsTextUntilTheNextCall) {
  words a("arch armv7-a+vfpv3");
  const char *first = arm_asm_auto_mfpu(a.argc(), a.data());
  std::string kept = first;
  EXPECT_EQ(kept, "-mfpu=vfpv3");
  // A canonicalisation in between must not touch the text behind first, which belongs to
  // arm_asm_auto_mfpu.
  EXPECT_EQ(call(canon_arch_for_driver, "arch armv7-a"), "armv7-a");
  EXPECT_STREQ(first, "-mfpu=vfpv3");
}

TEST_F(ArmSpec, TargetModeCheck) {
  struct {
    const char *words, *mode;
  } const cases[] = {
      {"arch armv7-m", "-mthumb"},       {"arch armv7-a", "-marm"},          {"cpu cortex-m3", "-mthumb"},
      {"arch nosuch", "-marm"},          {"", "-marm"},                      {"cpu nosuch", "-marm"},
      {"cpu cortex-a9", "-marm"},        {"arch armv8-m.main+dsp", "-mthumb"}, {"cpu cortex-m0 arch armv7-a", "-marm"},
      {"arch armv7-a cpu cortex-m3", "-marm"}, {"arch armv7-a arch armv6-m", "-mthumb"},
      {"arch nosuch cpu cortex-m3", "-marm"},
  };
  // An architecture decides over a processor in either order, and the last architecture counts.
  // Even an unknown one hides the processor: "arch nosuch cpu cortex-m3" gives -marm. With nothing
  // usable the answer is -marm, without a message.
  for (const auto &c : cases) EXPECT_EQ(call(select_target_mode, c.words), c.mode) << c.words;
  EXPECT_EQ(text(), "");
}

TEST_F(ArmSpec, Be8LinkOption) {
  struct {
    const char *words, *option;
  } const cases[] = {
      {"big arch armv7-a", "--be8"}, {"big arch armv5te", ""},   {"little be8", ""},
      {"", ""},                      {"big", ""},                {"big be8", "--be8"},
      {"big little arch armv7-a", ""}, {"little big arch armv6", "--be8"}, {"arch armv7-a big", "--be8"},
  };
  // The option needs big endian plus either "be8" or an architecture from armv6 on; armv5te is too
  // old. The last of "big" and "little" wins, and the architecture may stand before or after it.
  for (const auto &c : cases) EXPECT_EQ(call(arm_be8_option, c.words), c.option) << c.words;
  EXPECT_EQ(text(), "");
  // "armv9" is no table name, as the row is called armv9-a. With "big" in force the name is looked
  // up aloud, unlike in the mode check.
  EXPECT_EQ(call(arm_be8_option, "big arch armv9"), "");
  EXPECT_NE(text().find("unrecognized -march target: armv9\n"), std::string::npos);
}

TEST_F(ArmSpec, RewriteReturnsTheLastWord) {
  words w("cortex-a9 cortex-a15");
  // Compares addresses, not characters: the function hands back its argument itself. With argc 1
  // in the next call, the second word is out of reach and the first one is the last.
  EXPECT_EQ(arm_rewrite_mcpu(w.argc(), w.data()), w.argv[1]);
  EXPECT_EQ(arm_rewrite_march(1, w.data()), w.argv[0]);
}

TEST_F(ArmSpec, RewriteSelectedArch) {
  const char *plain = "armv7-a";
  // Without a '+' there is nothing to rewrite, and the very same pointer comes back.
  EXPECT_EQ(arm_rewrite_selected_arch(plain), plain);
  // FPU features such as simd are dropped and the others are put in table order, so "sb" moves
  // behind "crc".
  EXPECT_STREQ(arm_rewrite_selected_arch("armv8-a+sb+simd+crc"), "armv8-a+crc+sb");
  EXPECT_STREQ(arm_rewrite_selected_arch("armv7-a+neon+mp"), "armv7-a+mp");
  EXPECT_STREQ(arm_rewrite_selected_arch("armv7-a+fp"), "armv7-a");
  // An unknown feature vanishes without a message here, whereas the canonicalisers report it.
  EXPECT_STREQ(arm_rewrite_selected_arch("armv7-a+bogus+sec"), "armv7-a+sec");
  EXPECT_EQ(text(), "");
  // An unknown architecture is reported and the text comes back as given.
  const char *unknown = "armv7-x+mp";
  EXPECT_EQ(arm_rewrite_selected_arch(unknown), unknown);
  EXPECT_EQ(text().find("prog: error: unrecognized -march target: armv7-x+mp\n"), 0u);
}

TEST_F(ArmSpec, TruncateCpuName) {
  struct {
    const char *in, *out;
  } const cases[] = {
      {"cortex-a57.cortex-a53", "cortex-a57"},
      {"cortex-m0plus.small-multiply", "cortex-m0plus"},
      {"cortex-a9+nosimd", "cortex-a9"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
      {"a+b.c", "a"},
      {"", ""},
  };
  // The name ends at the first '.' or '+', whichever comes earlier, and after 20 characters at
  // most: the alphabet is cut behind 't'.
  for (const auto &c : cases) EXPECT_STREQ(truncate_cpu_name(c.in), c.out) << c.in;
}

// Malformed calls end the run with a fatal error; "%%" prints one '%'.
TEST_F(ArmSpec, MalformedCallsAreFatal) {
  struct {
    spec_function fn;
    const char *words, *message;
  } const cases[] = {
      {canon_arch_for_driver, "arch", "prog: fatal error: %:'canon_for_mlib' takes 1 or more pairs of parameters\n"},
      {canon_arch_for_multilib, "arch armv7-a tune x", "prog: fatal error: unrecognized operand to %:'canon_for_mlib'\n"},
      {select_target_mode, "arch", "prog: fatal error: %:'target_mode_check' takes an even number of parameters\n"},
      {select_target_mode, "fpu neon", "prog: fatal error: unrecognized option passed to %:'target_mode_check'\n"},
      {arm_asm_auto_mfpu, "cpu cortex-a9", "prog: fatal error: unrecognized operand to %:'asm_auto_mfpu'\n"},
  };
  for (const auto &c : cases) {
    // The call ends its process, so it runs in a child, and the parent compares the exit status
    // and the output.
    child_outcome outcome = run([&] { call(c.fn, c.words); });
    expect_exit(outcome, 1, std::string(c.message) + "compilation terminated.\n");
  }
}

TEST_F(ArmSpec, BrokenSpecsAreInternalErrors) {
  // These calls break what the functions assume about their specs: no argument at all, a key
  // without its value, an unknown word, or neither "arch" nor "cpu". They abort with the
  // function's name instead of a user error.
  struct {
    spec_function fn;
    const char *words, *function;
  } const cases[] = {
      {arm_rewrite_mcpu, "", "arm_rewrite_mcpu"},
      {arm_rewrite_march, "", "arm_rewrite_march"},
      {arm_asm_auto_mfpu, "", "arm_asm_auto_mfpu"},
      {arm_asm_auto_mfpu, "arch", "arm_asm_auto_mfpu"},
      {arm_be8_option, "big arch", "arm_be8_option"},
      {arm_be8_option, "middle", "arm_be8_option"},
      {canon_arch_for_driver, "fpu neon abi soft", "arm_canon_arch_option_1"},
  };
  for (const auto &c : cases)
    expect_internal_abort(run([&] { call(c.fn, c.words); }), c.function, "common/config/arm/arm-common.cc");
  // Stands apart from the table because this function takes one text instead of argc and argv. A
  // remove feature such as "nofp" isn't allowed in its input.
  expect_internal_abort(run([] { arm_rewrite_selected_arch("armv7-a+nofp"); }), "arm_rewrite_selected_arch",
                        "common/config/arm/arm-common.cc");
}

}  // namespace
