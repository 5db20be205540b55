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

struct listed_block {
  listed_block *next;
  uint64_t size;
};

std::vector<std::pair<char *, uint64_t>> free_list(const stackwalk_context &context) {
  std::vector<std::pair<char *, uint64_t>> blocks;
  for (auto *b = static_cast<listed_block *>(context.free_list); b; b = b->next)
    blocks.push_back({reinterpret_cast<char *>(b), b->size});
  return blocks;
}

bool is_mapped(void *address) {
  size_t page = getpagesize();
  void *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(address) / page * page);
  return msync(start, page, MS_ASYNC) == 0;
}

class AllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getpagesize() != 4096) GTEST_SKIP() << "the sizes below assume 4096-byte pages";
  }
  stackwalk_context context{};
  failure_log log;
};

TEST_F(AllocTest, FreshPageTailServesTheNextRequest) {
  char *first = static_cast<char *>(stackwalk_alloc(&context, 72, record_failure, &log));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4096, 0u);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].first, first + 72);
  EXPECT_EQ(blocks[0].second, 4024u);

  char *second = static_cast<char *>(stackwalk_alloc(&context, 100, record_failure, &log));
  EXPECT_EQ(second, first + 72);
  blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].first, first + 72 + 104);
  EXPECT_EQ(blocks[0].second, 3920u);
  memset(first, 1, 72);
  memset(second, 2, 100);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AllocTest, FirstFitHandsOutWholeBlockWhenTheRestIsTooSmall) {
  char *page = static_cast<char *>(stackwalk_alloc(&context, 4096, nullptr, nullptr));
  ASSERT_NE(page, nullptr);
  stackwalk_free(&context, page, 64, nullptr, nullptr);          // tail of the list
  stackwalk_free(&context, page + 1024, 200, nullptr, nullptr);  // head
  // 70 rounds to 72: the 200-byte head block is first and large enough.
  EXPECT_EQ(stackwalk_alloc(&context, 70, nullptr, nullptr), page + 1024);
  auto blocks = free_list(context);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].first, page + 1024 + 72);
  EXPECT_EQ(blocks[0].second, 128u);
  // 56 of the 64-byte block leaves 8 bytes: the whole block is handed out.
  EXPECT_EQ(stackwalk_alloc(&context, 120, nullptr, nullptr), page + 1024 + 72);
  EXPECT_EQ(stackwalk_alloc(&context, 56, nullptr, nullptr), page);
  EXPECT_TRUE(free_list(context).empty());
}

TEST_F(AllocTest, SmallBlocksAreNotKept) {
  char *page = static_cast<char *>(stackwalk_alloc(&context, 4096, nullptr, nullptr));
  stackwalk_free(&context, page, 12, nullptr, nullptr);
  EXPECT_TRUE(free_list(context).empty());
  stackwalk_free(&context, page, 16, nullptr, nullptr);
  EXPECT_EQ(free_list(context).size(), 1u);
}

TEST_F(AllocTest, FullListKeepsOnlyTheLargerBlocks) {
  char *page = static_cast<char *>(stackwalk_alloc(&context, 4096 * 4, nullptr, nullptr));
  for (int i = 0; i < 16; i++) stackwalk_free(&context, page + i * 512, 64 + i * 8, nullptr, nullptr);
  auto before = free_list(context);
  ASSERT_EQ(before.size(), 16u);

  stackwalk_free(&context, page + 9000, 48, nullptr, nullptr);
  EXPECT_EQ(free_list(context), before);
  stackwalk_free(&context, page + 9000, 64, nullptr, nullptr);  // equal to the smallest
  EXPECT_EQ(free_list(context), before);

  stackwalk_free(&context, page + 9000, 300, nullptr, nullptr);
  auto after = free_list(context);
  ASSERT_EQ(after.size(), 16u);
  EXPECT_EQ(after[0].first, page + 9000);
  EXPECT_EQ(after[0].second, 300u);
  for (auto &block : after) EXPECT_NE(block.second, 64u);
}

TEST_F(AllocTest, LargePageAlignedBlocksGoBackToTheSystem) {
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
  char *page = static_cast<char *>(stackwalk_alloc(&context, 4096, nullptr, nullptr));
  stackwalk_free(&context, page, 1024, nullptr, nullptr);
  ASSERT_EQ(free_list(context).size(), 1u);
  EXPECT_EQ(context.alloc_lock, 0);

  context.alloc_lock = 1;  // another thread holds the list
  char *fresh = static_cast<char *>(stackwalk_alloc(&context, 100, nullptr, nullptr));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, page);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 4096, 0u);
  stackwalk_free(&context, page + 2048, 512, nullptr, nullptr);  // dropped
  EXPECT_EQ(free_list(context).size(), 1u);
  context.alloc_lock = 0;
  EXPECT_EQ(stackwalk_alloc(&context, 100, nullptr, nullptr), page);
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
