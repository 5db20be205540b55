/*
 * Checks the per-site memory statistics: which registrations share a record, what the site hash
 * depends on, how a table is laid out, and how the vector registry follows growth and release. The
 * MemoryUsageDump tests get a fresh registry around each test, while the VecMemoryStats tests work
 * on the one behind vec_usage_registry(), which outlives them. Those therefore compare with a
 * snapshot or search for a substring, and take back what they register. Expected tables are built
 * from small padding helpers and compared byte for byte.
 */
#include "mem-stats.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }
std::string dashes() { return std::string(140, '-') + "\n"; }

// The name column is 48 wide. An origin longer than that would wrap the unsigned subtraction and
// ask for an enormous string.
std::string header(const std::string &origin) {
  return dashes() + origin + spaces(48 - origin.size()) + " " + " sizeof(T)" + spaces(7) +
         "Leak" + spaces(12) + "Peak" + spaces(5) + "Times" + spaces(7) + "Leak items" +
         spaces(1) + "Peak items" + "\n" + dashes();
}

// Each call gives a new heap object, so two equal sites can match by content only. The file and
// function pointers are stored as given, without a copy of their text.
usage_origin *site(const char *file, const char *function, uint32_t line, uint32_t origin) {
  auto *s = static_cast<usage_origin *>(checked_malloc(sizeof(usage_origin)));
  *s = {file, function, line, origin};
  return s;
}

class MemoryUsageDump : public testing::Test {
 protected:
  void SetUp() override { memory_usage_registry_create(registry); }
  void TearDown() override { memory_usage_registry_destroy(registry); }

  std::string dump(usage_origin_kind origin) {
    testing::internal::CaptureStderr();
    memory_usage_dump(registry, origin);
    return testing::internal::GetCapturedStderr();
  }

  memory_usage_registry<usage_record> registry;
};

TEST_F(MemoryUsageDump, EmptyOriginPrintsHeadersAndZeroTotals) {
  // Values end with a unit letter or a blank, so "Total", 63 spaces and "0 " fill the same 70
  // columns as "Total", 62 spaces and "10k".
  std::string want = "\n" + header("Bitmaps") + header("Bitmaps") + "Total" + spaces(63) +
                     "0 " + spaces(24) + "0 " + spaces(15) + "0 \n" + dashes() + "\n";
  EXPECT_EQ(dump(BITMAP_ORIGIN), want);
}

TEST_F(MemoryUsageDump, RowsSmallestFirstWithScaledValues) {
  static const char file_a[] = "/build/vorn/compc/vorn/a.cc";
  static const char file_b[] = "b.cc";
  int object_a = 0, object_b = 0, object_other = 0;
  // Registered before the smaller record, so the expected order can only come from sorting.
  usage_record *a = register_descriptor(registry, &object_a, site(file_a, "make_list", 12, 3));
  *a = {10240, 3, 10485760, 1, 10239, 20000, 8};
  usage_record *b = register_descriptor(registry, &object_b, site(file_b, "f", 7, 3));
  *b = {100, 1, 100, 1, 25, 25, 4};
  // Another origin's site is left out of the table and its totals.
  usage_record *other = register_descriptor(registry, &object_other, site(file_b, "g", 1, 1));
  *other = {5000, 9, 5000, 1, 1, 1, 1};

  // Shares are of this origin's totals: 100 of 10240 + 100 bytes is 1.0%, and 1 of 3 + 1 times is
  // 25.0%.
  std::string row_b = "b.cc:7 (f)" + spaces(38) + " " + spaces(9) + "4" + spaces(7) + "100 " +
                      ": 1.0%" + spaces(6) + "100 " + spaces(9) + "1" + ":25.0%" + spaces(8) +
                      "25 " + spaces(8) + "25 \n";
  // Scaling starts at 10 * 1024: 10240 prints as 10k but 10239 in full. The division truncates, so
  // 20000 / 1024 = 19.5 prints as 19k.
  std::string row_a = "a.cc:12 (make_list)" + spaces(29) + " " + spaces(9) + "8" + spaces(8) + "10k" +
          ":99.0%" + spaces(7) + "10M" + spaces(9) + "3" + ":75.0%" + spaces(5) + "10239 " +
          spaces(8) + "19k\n";
  std::string total = "Total" + spaces(62) + "10k" + spaces(24) + "4 " + spaces(14) + "10k\n";
  std::string want = "\n" + header("Heap vectors") + row_b + row_a + header("Heap vectors") +
                     total + dashes() + "\n";
  EXPECT_EQ(dump(VEC_ORIGIN), want);
}

TEST_F(MemoryUsageDump, EqualSitesShareOneRecord) {
  // Static arrays give all three sites the same pointers, which the hash is taken from.
  static const char file[] = "x.cc";
  static const char function[] = "f";
  int first = 0, second = 0;
  usage_record *r1 = register_descriptor(registry, &first, site(file, function, 3, 3));
  usage_record *r2 = register_descriptor(registry, &second, site(file, function, 3, 3));
  usage_record *r3 = register_descriptor(registry, &second, site(file, function, 4, 3));
  EXPECT_EQ(r1, r2);
  EXPECT_NE(r1, r3);
  EXPECT_EQ(r1->instances, 2u);
  EXPECT_EQ(registry.locations.live_count(), 2u);
  EXPECT_EQ(registry.objects.live_count(), 2u);  // the second object keeps its first site
}

TEST(UsageOrigin, HashDependsOnPointersAndLine) {
  static const char file[] = "x.cc";
  static const char function[] = "f";
  usage_origin a = {file, function, 3, 3};
  usage_origin b = {file, function, 3, 5};  // the origin is not part of the hash
  usage_origin c = {file, function, 4, 3};
  EXPECT_EQ(usage_origin_hash(&a), usage_origin_hash(&b));
  EXPECT_NE(usage_origin_hash(&a), usage_origin_hash(&c));
  // The three rounds: two byte hashes of the pointers and a mix with the line.
  usage_origin null_site = {nullptr, nullptr, 0, 3};
  // Eight zero bytes are a null pointer on a 64-bit platform. The result of the first round seeds
  // the second.
  uint32_t h = hash_bytes_with_seed("\0\0\0\0\0\0\0\0", 8, 0);
  h = hash_bytes_with_seed("\0\0\0\0\0\0\0\0", 8, h);
  uint32_t x = 0x9e3779b9, y = 0;
  hash_mix(x, y, h);
  EXPECT_EQ(usage_origin_hash(&null_site), h);
}

// The false argument asks for a lookup without insertion, so an object that is not registered
// gives null.
usage_record *vec_record(const void *object) {
  auto *entry = vec_usage_registry().objects.slot_for_hash(
      object, hash_table_pointer_hash(object), false);
  return entry ? entry->record : nullptr;
}

TEST(VecMemoryStats, RegisterAndRelease) {
  ASSERT_EQ(vec_usage_registry().locations.size, 13u);  // built before main
  int object = 0;
  // Registering no elements creates the record, so that a snapshot can be taken before the counted
  // growth of 10 * 4 = 40 bytes.
  vec_register_overhead(&object, 0, 4);
  usage_record *record = vec_record(&object);
  ASSERT_NE(record, nullptr);
  usage_record before = *record;
  vec_register_overhead(&object, 10, 4);
  EXPECT_EQ(record->allocated, before.allocated + 40);
  EXPECT_EQ(record->times, before.times + 1);
  EXPECT_EQ(record->items, before.items + 10);
  EXPECT_EQ(record->element_size, 4u);
  EXPECT_GE(record->peak, record->allocated);
  EXPECT_GE(record->peak_items, record->items);
  release_overhead(&object, 16, 4, false);
  EXPECT_EQ(record->allocated, before.allocated + 24);
  EXPECT_EQ(record->items, before.items + 6);
  // The final true also drops the object's entry. The record belongs to the site, so it can still
  // be read afterwards.
  release_overhead(&object, 24, 6, true);
  EXPECT_EQ(record->allocated, before.allocated);
  EXPECT_EQ(vec_record(&object), nullptr);
}

TEST(VecMemoryStatsDeath, ReleasingMoreThanHeld) {
  EXPECT_EXIT(
      {
        int object = 0;
        vec_register_overhead(&object, 1, 4);
        release_overhead(&object, vec_record(&object)->allocated + 1, 0, false);
      },
      testing::KilledBySignal(SIGABRT),
      "internal compiler error: in release_overhead, at mem-stats.cc:[0-9]+\n");
}

TEST(VecMemoryStats, DumpNamesTheSiteWithoutFileOrFunction) {
  int object = 0;
  vec_register_overhead(&object, 3, 8);
  testing::internal::CaptureStderr();
  vec_memory_stats_dump();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("\nHeap vectors "), std::string::npos);
  EXPECT_NE(out.find("\n(null):0 ((null))" + spaces(31) + " " + spaces(9) + "8"),
            std::string::npos)
      << out;
  release_overhead(&object, 24, 3, true);
}

}  // namespace
