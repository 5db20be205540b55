#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stackwalk/internal.h"
#include "stackwalk/test-callbacks.h"

namespace {

// Every kept block: class by class, each class's list in order.
std::vector<std::pair<char *, uint64_t>> free_list(const stackwalk_context &context) {
  std::vector<std::pair<char *, uint64_t>> blocks;
  auto *table = static_cast<const stackwalk_free_table *>(context.free_list);
  if (!table) return blocks;
  for (unsigned i = 0; i < STACKWALK_FREE_CLASSES; i++) {
    bool listed = (table->nonempty[i / 64] >> (i % 64)) & 1;
    EXPECT_EQ(listed, table->heads[i] != nullptr) << "class " << i;
    for (auto *b = table->heads[i]; b; b = b->next) {
      EXPECT_EQ(stackwalk_free_class(b->size), i) << b->size;
      blocks.push_back({reinterpret_cast<char *>(b), b->size});
    }
  }
  return blocks;
}

bool is_mapped(void *address) {
  size_t page = getpagesize();
  void *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(address) / page * page);
  return msync(start, page, MS_ASYNC) == 0;
}

// Where the table leaves room in the first page.
const size_t table_size = (sizeof(stackwalk_free_table) + 7) / 8 * 8;

class AllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getpagesize() != 4096) GTEST_SKIP() << "the sizes below assume 4096-byte pages";
  }
  stackwalk_context context{};
  failure_log log;
  // A page of its own (mapped, not from the table), for placing blocks.
  char *fresh_page() {
    void *page = mmap(nullptr, 4096 * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page, MAP_FAILED);
    return static_cast<char *>(page);
  }
  // The table made, and its first page's rest used up.
  void start_table() {
    ASSERT_NE(stackwalk_alloc(&context, 4096 - table_size, record_failure, &log), nullptr);
    ASSERT_TRUE(free_list(context).empty());
  }
};

TEST(AllocClassTest, FourClassesPerPowerOfTwo) {
  struct {
    uint64_t size;
    unsigned index;
  } cases[] = {{16, 0},  {19, 0},  {20, 1},   {23, 1},   {24, 2},   {28, 3},
               {31, 3},  {32, 4},  {40, 5},   {63, 7},   {64, 8},   {4096, 32},
               {5119, 32}, {5120, 33}, {8191, 35}, {UINT64_MAX, STACKWALK_FREE_CLASSES - 1}};
  for (auto &c : cases) EXPECT_EQ(stackwalk_free_class(c.size), c.index) << c.size;
}

TEST_F(AllocTest, FirstPageHoldsTheTableThenServesRequests) {
  char *first = static_cast<char *>(stackwalk_alloc(&context, 72, record_failure, &log));
  ASSERT_NE(first, nullptr);
  char *page = static_cast<char *>(context.free_list);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  EXPECT_EQ(first, page + table_size);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].first, first + 72);
  EXPECT_EQ(blocks[0].second, 4096 - table_size - 72);

  char *second = static_cast<char *>(stackwalk_alloc(&context, 100, record_failure, &log));
  EXPECT_EQ(second, first + 72);
  blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].first, first + 72 + 104);
  EXPECT_EQ(blocks[0].second, 4096 - table_size - 72 - 104);
  memset(first, 1, 72);
  memset(second, 2, 100);
  EXPECT_TRUE(log.messages.empty());
}

// A small request that no kept block fits maps 64 KiB, whose rest serves
// the requests that follow; a large one maps just its own pages.
TEST_F(AllocTest, SmallRequestsMapAheadLargeOnesDoNot) {
  start_table();
  char *small = static_cast<char *>(stackwalk_alloc(&context, 100, record_failure, &log));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 4096, 0u);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], std::make_pair(small + 104, uint64_t(65536 - 104)));
  EXPECT_EQ(stackwalk_alloc(&context, 5000, record_failure, &log), small + 104);
  memset(small, 3, 104 + 5000);

  char *large = static_cast<char *>(stackwalk_alloc(&context, 70000, record_failure, &log));
  ASSERT_NE(large, nullptr);
  blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 2u);  // the 64 KiB block's rest, and 70000's rest of its last page
  EXPECT_EQ(blocks[0], std::make_pair(large + 70000, uint64_t(4096 * 18 - 70000)));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AllocTest, ARequestTakesABlockOfItsClassOrOfALargerOne) {
  start_table();
  char *page = fresh_page();
  stackwalk_free(&context, page, 64, nullptr, nullptr);           // class 8
  stackwalk_free(&context, page + 1024, 200, nullptr, nullptr);   // class 20
  stackwalk_free(&context, page + 2048, 208, nullptr, nullptr);   // class 20, head
  // 70 rounds to 72 (class 9, empty): the first block of class 20 is used,
  // and its rest goes to class 16.
  EXPECT_EQ(stackwalk_alloc(&context, 70, nullptr, nullptr), page + 2048);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], std::make_pair(page, uint64_t(64)));
  EXPECT_EQ(blocks[1], std::make_pair(page + 2048 + 72, uint64_t(136)));
  EXPECT_EQ(blocks[2], std::make_pair(page + 1024, uint64_t(200)));
  // Within a class the first block that is large enough: 200 passes over
  // nothing, 56 takes the whole 64-byte block (8 bytes would be left).
  EXPECT_EQ(stackwalk_alloc(&context, 200, nullptr, nullptr), page + 1024);
  EXPECT_EQ(stackwalk_alloc(&context, 56, nullptr, nullptr), page);
  EXPECT_EQ(stackwalk_alloc(&context, 136, nullptr, nullptr), page + 2048 + 72);
  EXPECT_TRUE(free_list(context).empty());
}

TEST_F(AllocTest, TooSmallBlocksOfTheClassLeadToALargerClass) {
  start_table();
  char *page = fresh_page();
  stackwalk_free(&context, page + 8192, 1024, nullptr, nullptr);  // class 24
  // Ten blocks of 800 bytes (class 22), none large enough for 900 (also
  // class 22): after a few of them the 1024-byte block is taken.
  for (int i = 0; i < 10; i++) stackwalk_free(&context, page + i * 800, 800, nullptr, nullptr);
  stackwalk_free(&context, page + 12000, 960, nullptr, nullptr);  // class 22, head
  EXPECT_EQ(stackwalk_alloc(&context, 900, nullptr, nullptr), page + 12000);
  EXPECT_EQ(stackwalk_alloc(&context, 900, nullptr, nullptr), page + 8192);
  // The 800-byte blocks, and the 56 and 120 bytes left of the two taken.
  EXPECT_EQ(free_list(context).size(), 12u);
}

TEST_F(AllocTest, SmallBlocksAreNotKept) {
  start_table();
  char *page = fresh_page();
  stackwalk_free(&context, page, 12, nullptr, nullptr);
  EXPECT_TRUE(free_list(context).empty());
  stackwalk_free(&context, page, 16, nullptr, nullptr);
  EXPECT_EQ(free_list(context).size(), 1u);
}

// Nothing given back is dropped, and all of it is used again before any
// page is mapped.
TEST_F(AllocTest, EveryBlockIsKeptAndUsedAgain) {
  start_table();
  char *page = fresh_page();
  std::vector<std::pair<char *, uint64_t>> given;
  size_t offset = 0;
  for (size_t size = 16; offset + size <= 4 * 4096; size += 24) {
    stackwalk_free(&context, page + offset, size, nullptr, nullptr);
    given.push_back({page + offset, size});
    offset += size;
  }
  ASSERT_GT(given.size(), 16u);
  EXPECT_EQ(free_list(context).size(), given.size());
  for (auto it = given.rbegin(); it != given.rend(); ++it) {
    char *block = static_cast<char *>(stackwalk_alloc(&context, it->second, nullptr, nullptr));
    EXPECT_TRUE(block >= page && block + it->second <= page + 4 * 4096) << it->second;
  }
  EXPECT_TRUE(free_list(context).empty());
}

TEST_F(AllocTest, LargePageAlignedBlocksGoBackToTheSystem) {
  start_table();
  void *big = stackwalk_alloc(&context, 65536, nullptr, nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(free_list(context).empty());
  stackwalk_free(&context, big, 65536, nullptr, nullptr);
  EXPECT_FALSE(is_mapped(big));
  EXPECT_TRUE(free_list(context).empty());

  void *almost = stackwalk_alloc(&context, 65536, nullptr, nullptr);
  stackwalk_free(&context, almost, 65535, nullptr, nullptr);
  EXPECT_TRUE(is_mapped(almost));
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].second, 65535u);
}

TEST_F(AllocTest, ImpossibleSizeReportsMmap) {
  EXPECT_EQ(stackwalk_alloc(&context, SIZE_MAX - 100, record_failure, &log), nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "mmap");
  EXPECT_EQ(log.errnums[0], ENOMEM);
  // Without a callback the failure is only the null result.
  EXPECT_EQ(stackwalk_alloc(&context, SIZE_MAX / 2, nullptr, nullptr), nullptr);
}

TEST_F(AllocTest, BusyLockNeverWaits) {
  context.threaded = 1;
  start_table();
  char *page = fresh_page();
  stackwalk_free(&context, page, 1024, nullptr, nullptr);
  ASSERT_EQ(free_list(context).size(), 1u);
  EXPECT_EQ(context.alloc_lock, 0);

  context.alloc_lock = 1;  // another thread holds the table
  char *fresh = static_cast<char *>(stackwalk_alloc(&context, 100, nullptr, nullptr));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, page);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 4096, 0u);
  stackwalk_free(&context, page + 2048, 512, nullptr, nullptr);  // dropped
  EXPECT_EQ(free_list(context).size(), 1u);
  context.alloc_lock = 0;
  EXPECT_EQ(stackwalk_alloc(&context, 100, nullptr, nullptr), page);
}

// Pages for the length of one call are mapped apart even when a kept
// block would serve, so that their free unmaps them whatever the lock: a
// kept block may lie anywhere, and freed while the lock is busy it would
// be dropped.
TEST_F(AllocTest, PagesForOneCallAreMappedApartAndUnmappedWhateverTheLock) {
  context.threaded = 1;
  start_table();
  char *kept = static_cast<char *>(stackwalk_alloc(&context, 200000, nullptr, nullptr));
  ASSERT_NE(kept, nullptr);
  stackwalk_free(&context, kept + 8, 200000 - 8, nullptr, nullptr);
  struct {
    size_t asked, mapped;
  } cases[] = {{1, 65536}, {65536, 65536}, {65537, 69632}, {70000, 73728}};
  for (auto &c : cases) {
    auto blocks = free_list(context);
    size_t size = c.asked;
    char *pages = static_cast<char *>(stackwalk_alloc_pages(&size, record_failure, &log));
    ASSERT_NE(pages, nullptr) << c.asked;
    EXPECT_EQ(size, c.mapped) << c.asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % 4096, 0u) << c.asked;
    EXPECT_TRUE(pages + size <= kept || pages >= kept + 200000) << c.asked;
    memset(pages, 1, size);
    context.alloc_lock = 1;  // another thread holds the table
    stackwalk_free(&context, pages, size, nullptr, nullptr);
    context.alloc_lock = 0;
    EXPECT_FALSE(is_mapped(pages)) << c.asked;
    EXPECT_FALSE(is_mapped(pages + size - 1)) << c.asked;
    EXPECT_EQ(free_list(context), blocks) << c.asked;
  }
  // The kept block still serves an ordinary request.
  EXPECT_EQ(stackwalk_alloc(&context, 70000, nullptr, nullptr), kept + 8);
  EXPECT_TRUE(log.messages.empty());
}

class VectorTest : public AllocTest {
 protected:
  stackwalk_vector vector{};
  void grow_by(size_t count, unsigned char fill) {
    void *p = stackwalk_vector_grow(&context, count, record_failure, &log, &vector);
    ASSERT_NE(p, nullptr);
    memset(p, fill, count);
  }
};

TEST_F(VectorTest, GrowthFromEmptyAndBeyondCapacity) {
  grow_by(24, 0);
  EXPECT_EQ(vector.size, 24u);
  EXPECT_EQ(vector.size + vector.free, 384u);
  for (int i = 1; i < 16; i++) grow_by(24, static_cast<unsigned char>(i));
  EXPECT_EQ(vector.free, 0u);
  void *old_base = vector.base;
  grow_by(24, 16);
  EXPECT_NE(vector.base, old_base);
  EXPECT_EQ(vector.size + vector.free, 816u);
  const unsigned char *bytes = static_cast<unsigned char *>(vector.base);
  for (int i = 0; i < 17; i++) EXPECT_EQ(bytes[i * 24 + 23], i) << i;
}

TEST_F(VectorTest, CapacityCapsAtAPageThenGrowsByPages) {
  grow_by(200, 1);    // capacity 3200
  grow_by(3000, 2);   // fits
  grow_by(100, 3);    // total 3300: twice is above a page, capped at 4096
  EXPECT_EQ(vector.size + vector.free, 4096u);
  grow_by(1000, 4);   // total 4300: 8600 rounded to 12288
  EXPECT_EQ(vector.size + vector.free, 12288u);
  EXPECT_EQ(static_cast<unsigned char *>(vector.base)[3299], 3);
}

// Beyond 64 KiB a vector owns whole pages, which growth moves rather than
// copies where the system can; either way the contents stay.
TEST_F(VectorTest, LargeGrowthKeepsTheContents) {
  for (int i = 0; i < 40; i++) grow_by(4096, static_cast<unsigned char>(i));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vector.base) % 4096, 0u);
  for (int i = 40; i < 100; i++) grow_by(4096, static_cast<unsigned char>(i));
  const unsigned char *bytes = static_cast<unsigned char *>(vector.base);
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(bytes[i * 4096], i) << i;
    EXPECT_EQ(bytes[i * 4096 + 4095], i) << i;
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(VectorTest, FailedGrowthLeavesTheVectorAlone) {
  grow_by(8, 7);
  stackwalk_vector saved = vector;
  EXPECT_EQ(stackwalk_vector_grow(&context, SIZE_MAX - 4, record_failure, &log, &vector), nullptr);
  EXPECT_EQ(vector.base, saved.base);
  EXPECT_EQ(vector.size, saved.size);
  EXPECT_EQ(vector.free, saved.free);
  EXPECT_FALSE(log.messages.empty());
}

TEST_F(VectorTest, TakeHandsOverTheUsedBytes) {
  grow_by(40, 9);
  char *base = static_cast<char *>(vector.base);
  size_t free_before = vector.free;
  EXPECT_EQ(stackwalk_vector_take(&context, &vector), base);
  EXPECT_EQ(vector.base, base + 40);
  EXPECT_EQ(vector.size, 0u);
  EXPECT_EQ(vector.free, free_before);
  grow_by(8, 1);  // served from the remaining capacity
  EXPECT_EQ(vector.base, base + 40);
  EXPECT_EQ(base[0], 9);
}

TEST_F(VectorTest, TrimGivesBackTheTail) {
  grow_by(20, 1);  // capacity 320
  char *base = static_cast<char *>(vector.base);
  size_t listed = free_list(context).size();
  EXPECT_EQ(stackwalk_vector_trim(&context, &vector, record_failure, &log), 1);
  EXPECT_EQ(vector.free, 0u);
  EXPECT_EQ(vector.base, base);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), listed + 1);
  EXPECT_EQ(blocks[0].first, base + 24);
  EXPECT_EQ(blocks[0].second, 296u);

  stackwalk_vector empty{};
  EXPECT_EQ(stackwalk_vector_trim(&context, &empty, record_failure, &log), 1);
  EXPECT_EQ(empty.base, nullptr);
}

TEST_F(VectorTest, TrimOfATakenVectorReleasesItsCapacity) {
  grow_by(40, 1);
  char *base = static_cast<char *>(vector.base);
  stackwalk_vector_take(&context, &vector);
  EXPECT_EQ(stackwalk_vector_trim(&context, &vector, record_failure, &log), 1);
  EXPECT_EQ(vector.base, nullptr);
  auto blocks = free_list(context);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].first, base + 40);
  EXPECT_EQ(blocks[0].second, 640u - 40u);
}

}  // namespace
