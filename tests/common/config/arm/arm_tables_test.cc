// The generated ARM tables: sizes, the 65-bit sets, aliases, per-row
// feature lists, and agreement with the option enumerations that come from
// the same data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/config/arm/arm-common.h"
#include "opts-records.h"

namespace {

// The lists end at a 0 byte, so bit 0 can never be a member of one.
std::vector<int> bits_of(const uint8_t *list) {
  std::vector<int> bits;
  for (; *list; ++list) bits.push_back(*list);
  return bits;
}

// Searches by exact name up to the end row. A miss records a failure and returns that end row, so
// the reference stays valid, but its name is null.
const arm_arch_row &arch(const char *name) {
  for (const arm_arch_row *row = arm_all_architectures; row->common.name; ++row)
    if (strcmp(row->common.name, name) == 0) return *row;
  ADD_FAILURE() << "no architecture " << name;
  return arm_all_architectures[arm_arch_count];
}

// Compares the main names and not the aliases, so "ares" would fail here although find_cpu_by_name
// accepts it.
const arm_cpu_row &cpu(const char *name) {
  for (const arm_cpu_row *row = arm_all_cpus; row->common.name; ++row)
    if (strcmp(row->common.name, name) == 0) return *row;
  ADD_FAILURE() << "no processor " << name;
  return arm_all_cpus[arm_cpu_count];
}

TEST(ArmTables, SizesAndEndRows) {
  EXPECT_EQ(arm_arch_count, 34u);
  EXPECT_EQ(arm_cpu_count, 88u);
  EXPECT_EQ(arm_fpu_count, 21u);
  EXPECT_EQ(arm_feature_list_count, 76u);
  EXPECT_EQ(arm_all_architectures[arm_arch_count].common.name, nullptr);
  EXPECT_EQ(arm_all_cpus[arm_cpu_count].common.name, nullptr);
  // Counts the non-null lists and, in the set, their distinct addresses. Two rows sharing one list
  // would leave lists at 76 and make distinct smaller.
  unsigned lists = 0;
  std::set<const arm_feature_row *> distinct;
  for (unsigned i = 0; i < arm_arch_count; ++i)
    if (const arm_feature_row *f = arm_all_architectures[i].common.features) lists++, distinct.insert(f);
  for (unsigned i = 0; i < arm_cpu_count; ++i)
    if (const arm_feature_row *f = arm_all_cpus[i].common.features) lists++, distinct.insert(f);
  EXPECT_EQ(lists, 76u);
  EXPECT_EQ(distinct.size(), 76u) << "every row with a list has a copy of its own";
}

TEST(ArmTables, ArchitectureColumns) {
  const arm_arch_row &ve = arch("armv7ve");
  EXPECT_STREQ(ve.code, "7A");
  EXPECT_EQ(ve.base, 7);
  EXPECT_EQ(ve.profile, 'A');
  // The comparison includes the order of the bits, not just their membership.
  EXPECT_EQ(bits_of(ve.common.isa_bits),
            (std::vector<int>{3, 16, 23, 25, 26, 28, 29, 33, 35, 43, 46, 48, 53, 56, 62}));
  EXPECT_EQ(arch("armv4").common.features, nullptr);
  EXPECT_EQ(arch("armv4").profile, 0);
  EXPECT_STREQ(arch("armv8-m.base").code, "8M_BASE");
  EXPECT_EQ(arch("armv8.1-m.main").profile, 'M');
  EXPECT_EQ(arch("armv9-a").base, 9);
  EXPECT_STREQ(arm_all_architectures[33].common.name, "iwmmxt2");
  // tune_cpu is an index into arm_all_cpus; the end row at arm_cpu_count is not a valid target.
  for (unsigned i = 0; i < arm_arch_count; ++i) {
    int tune = arm_all_architectures[i].tune_cpu;
    EXPECT_TRUE(tune >= 0 && tune < static_cast<int>(arm_cpu_count)) << arm_all_architectures[i].common.name;
  }
}

TEST(ArmTables, Bit64IsASetMember) {
  // armv8.5-a carries bit 64: a single 64-bit word could not hold the set.
  sbitmap *set = arm_isa_create();
  // 65 bits need two 64-bit words, and bit 64 is the lowest bit of the second, which is why
  // words()[1] equals 1 below.
  EXPECT_EQ(set->n_bits, 65u);
  EXPECT_EQ(set->size, 2u);
  isa_list_to_bitmap(set, arch("armv8.5-a").common.isa_bits);
  EXPECT_TRUE(sbitmap_bit_p(set, 64));
  EXPECT_EQ(set->words()[1], 1u);
  EXPECT_FALSE(sbitmap_bit_p(set, 0));
  // A new list replaces the old one entirely.
  isa_list_to_bitmap(set, arch("armv4").common.isa_bits);
  EXPECT_EQ(set->words()[1], 0u);
  EXPECT_EQ(set->words()[0], (uint64_t{1} << 29) | (uint64_t{1} << 48));
  free(set);
}

TEST(ArmTables, ProcessorsAddTheirBitsToTheArchitecture) {
  const arm_cpu_row &a9 = cpu("cortex-a9");
  EXPECT_STREQ(arm_all_architectures[a9.arch].common.name, "armv7-a");
  // Two runs show how the list is put together: 16 to 53 from the architecture, then 2 to 62 added
  // by the processor. The list as a whole is therefore not sorted.
  EXPECT_EQ(bits_of(a9.common.isa_bits),
            (std::vector<int>{16, 23, 25, 26, 29, 33, 35, 46, 48, 53, 2, 5, 32, 45, 51, 56, 61, 62}));
  const arm_cpu_row &m23 = cpu("cortex-m23");
  // This processor adds no bits, so its list equals that of its architecture.
  EXPECT_EQ(bits_of(m23.common.isa_bits), bits_of(arch("armv8-m.base").common.isa_bits));
  EXPECT_EQ(m23.common.features, nullptr);
}

TEST(ArmTables, AliasesWithVisibility) {
  const arm_cpu_row &strongarm = cpu("strongarm");
  // Has to stop the test, since the loop below would read through a null pointer; rows without
  // aliases, such as arm8, hold null.
  ASSERT_NE(strongarm.aliases, nullptr);
  std::string seen;
  for (const arm_cpu_alias *a = strongarm.aliases; a->name; ++a)
    seen += std::string(a->name) + (a->visible ? "" : "(hidden)") + " ";
  EXPECT_EQ(seen, "strongarm110 strongarm1100(hidden) strongarm1110(hidden) ");
  const arm_cpu_row &n1 = cpu("neoverse-n1");
  ASSERT_NE(n1.aliases, nullptr);
  EXPECT_STREQ(n1.aliases[0].name, "ares");
  EXPECT_FALSE(n1.aliases[0].visible);
  EXPECT_EQ(n1.aliases[1].name, nullptr);
  EXPECT_EQ(cpu("arm8").aliases, nullptr);
}

TEST(ArmTables, FeatureListKinds) {
  const arm_feature_row *list = arch("armv7-a").common.features;
  std::string seen;
  for (const arm_feature_row *f = list; f->name; ++f)
    seen += std::string(f->name) + (f->remove ? "-" : f->alias ? "=" : "") + " ";
  EXPECT_EQ(seen,
            "mp sec fp vfpv3 vfpv3-d16-fp16 vfpv3-fp16 vfpv4-d16 vfpv4 simd neon-fp16 neon-vfpv4 nosimd- nofp- "
            "vfpv3-d16= neon= neon-vfpv3= ");
  const arm_feature_row *m55 = cpu("cortex-m55").common.features;
  EXPECT_STREQ(m55[2].name, "nofp");
  // A "nofp" can take more than the FPU mask tested below: 17, 18, 21, 27, 49 and 60 are not in
  // that mask.
  EXPECT_EQ(bits_of(m55[2].isa_bits),
            (std::vector<int>{2, 5, 7, 17, 18, 21, 27, 32, 39, 45, 49, 51, 58, 60, 61}));
}

TEST(ArmTables, FpuMaskIsTheUnionOfTheFpus) {
  sbitmap *mask = arm_isa_create();
  isa_list_to_bitmap(mask, arm_fpu_isa_bits);
  // The set bits are 2, 5 and 7 from the low byte a4, and 32, 39, 45, 51, 58 and 61 from the upper
  // half.
  EXPECT_EQ(mask->words()[0], 0x24082081000000a4u);
  EXPECT_EQ(mask->words()[1], 0u);
  free(mask);
  EXPECT_STREQ(arm_all_fpus[0].name, "vfp");
  EXPECT_STREQ(arm_all_fpus[arm_fpu_count - 1].name, "vfp3");
  // Bit 2 leads every FPU's list. The array has no end row, so it is walked by its size.
  for (const arm_fpu_row &fpu : arm_all_fpus) EXPECT_EQ(fpu.isa_bits[0], 2) << fpu.name;
}

// The -march=, -mcpu= and -mfpu= enumerations value each name by its table
// position.
void expect_enum_matches(unsigned enumeration, const std::vector<const char *> &names) {
  unsigned found = 0;
  for (const option_enum_value *v = option_enum_table[enumeration].values; v->text; ++v) {
    // Values outside the rows belong to extra entries and are skipped. The sign is tested first
    // because the cast would turn a negative value into a large one.
    if (v->value < 0 || static_cast<unsigned>(v->value) >= names.size()) continue;
    EXPECT_STREQ(v->text, names[v->value]);
    ++found;
  }
  // A row without an entry in the enumeration would leave the count short, which the loop alone
  // would not notice.
  EXPECT_EQ(found, names.size());
}

TEST(ArmTables, EnumerationsComeFromTheSameRows) {
  std::vector<const char *> archs, cpus, fpus;
  // Going by the counts keeps the null names of the end rows out of the vectors.
  for (unsigned i = 0; i < arm_arch_count; ++i) archs.push_back(arm_all_architectures[i].common.name);
  for (unsigned i = 0; i < arm_cpu_count; ++i) cpus.push_back(arm_all_cpus[i].common.name);
  for (const arm_fpu_row &fpu : arm_all_fpus) fpus.push_back(fpu.name);
  expect_enum_matches(OPT_ENUM_arm_arch, archs);
  expect_enum_matches(OPT_ENUM_arm_cpu, cpus);
  expect_enum_matches(OPT_ENUM_arm_fpu, fpus);
}

}  // namespace
