#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "libprep/reader.h"
#include "libprep/token-run.h"

namespace {

struct PooledBuffers : ::testing::Test {
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, nullptr);
  ~PooledBuffers() override { preproc_reader_destroy(reader); }
  size_t size(const pooled_buffer *buff) { return size_t(buff->limit - buff->base); }
};

TEST_F(PooledBuffers, SizesAndTrailer) {
  pooled_buffer *small = _cpp_acquire_buff(reader, 10);
  EXPECT_EQ(size(small), 8000u);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(small), small->limit);  // trailer at the limit
  EXPECT_EQ(small->cur, small->base);
  EXPECT_EQ(small->next, nullptr);
  pooled_buffer *large = _cpp_acquire_buff(reader, 10001);
  EXPECT_EQ(size(large), 10008u);
  _cpp_return_buffs(reader, small);
  _cpp_return_buffs(reader, large);
}

TEST_F(PooledBuffers, ReusesFreeBuffersWithinTheRange) {
  pooled_buffer *big = _cpp_acquire_buff(reader, 40000);
  big->cur += 100;
  _cpp_return_buffs(reader, big);
  // 40000 is more than 1.5 * 1000 + 8000: a fresh buffer.
  pooled_buffer *fresh = _cpp_acquire_buff(reader, 1000);
  EXPECT_NE(fresh, big);
  // 40000 lies within [30000, 53000].
  pooled_buffer *reused = _cpp_acquire_buff(reader, 30000);
  EXPECT_EQ(reused, big);
  EXPECT_EQ(reused->cur, reused->base);
  EXPECT_EQ(reused->next, nullptr);
  _cpp_return_buffs(reader, fresh);
  _cpp_return_buffs(reader, reused);
}

TEST_F(PooledBuffers, GrowKeepsTheUnusedTail) {
  pooled_buffer *buff = _cpp_acquire_buff(reader, 8000);
  buff->cur = buff->limit - 3;
  memcpy(buff->cur, "abc", 3);
  pooled_buffer *old = buff;
  _cpp_grow_buff(reader, &buff, 8000);
  EXPECT_NE(buff, old);
  EXPECT_EQ(buff->next, old);
  EXPECT_GE(size(buff), 8006u);
  EXPECT_EQ(memcmp(buff->base, "abc", 3), 0);
  pooled_buffer *appended = _cpp_append_buff(reader, old, 10);
  EXPECT_EQ(old->next, appended);
  EXPECT_EQ(memcmp(appended->base, "abc", 3), 0);
  _cpp_return_buffs(reader, buff);
}

TEST_F(PooledBuffers, PoolsBumpAndAlign) {
  unsigned char *a = _cpp_unaligned_alloc(reader, 3);
  unsigned char *b = _cpp_unaligned_alloc(reader, 5);
  EXPECT_EQ(b, a + 3);
  unsigned char *copy = _cpp_unaligned_copy(reader, reinterpret_cast<const unsigned char *>("xy"), 2);
  EXPECT_STREQ(reinterpret_cast<char *>(copy), "xy");
  void *p = _cpp_pool_alloc(reader, 3);
  void *q = _cpp_pool_alloc(reader, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
  EXPECT_EQ(static_cast<unsigned char *>(q), static_cast<unsigned char *>(p) + 8);
  // A request larger than the head buffer's room starts a new head.
  pooled_buffer *head = reader->aligned_pool;
  void *big = _cpp_pool_alloc(reader, 9000);
  EXPECT_NE(reader->aligned_pool, head);
  EXPECT_EQ(reader->aligned_pool->next, head);
  EXPECT_EQ(big, reader->aligned_pool->base);
}

TEST_F(PooledBuffers, FinishKeepsWrittenBytes) {
  unsigned char *start = reader->aligned_pool->cur;
  memcpy(start, "text", 5);
  EXPECT_EQ(_cpp_finish_buff(reader, 5), start);
  EXPECT_EQ(reader->aligned_pool->cur, start + 5);
}

TEST(TokenRuns, ChainedRuns) {
  token_run first = {};
  _cpp_setup_token_run(&first, TOKEN_RUN_SIZE);
  EXPECT_EQ(first.limit - first.base, 250);
  token_run *second = _cpp_next_token_run(&first);
  EXPECT_EQ(first.next, second);
  EXPECT_EQ(second->prev, &first);
  EXPECT_EQ(second->next, nullptr);
  free(second->base);
  free(second);
  free(first.base);
}

}  // namespace
