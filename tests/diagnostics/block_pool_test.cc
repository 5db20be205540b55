/*
 * Checks a free list of 64 KiB blocks that sits between obstacks and the allocator. A freed chunk
 * of that size goes on the global list block_pool, and the next 64 KiB request takes it back; the
 * other sizes tried here go past the list. The end address in a chunk's first word tells the two
 * apart, so take_chunk() writes it as an obstack would. The list is shared by the whole process,
 * so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "block-pool.h"

namespace {

int list_length(const free_block *head) {
  int n = 0;
  for (; head != nullptr; head = head->next) n++;
  return n;
}

// A block as an obstack leaves it: its first word is its end address.
char *take_chunk(size_t size) {
  char *chunk = static_cast<char *>(pool_chunk_alloc(size));
  char *limit = chunk + size;
  // pool_chunk_free() is given no size, so this word must be set before a chunk is handed to it.
  memcpy(chunk, &limit, sizeof limit);
  return chunk;
}

// Follows prev from the current chunk back to the first. A set lets two rounds compare equal
// whatever order the recycled blocks are handed out in.
std::set<char *> chunks_of(const obstack &ob) {
  std::set<char *> chunks;
  for (obstack_chunk *c = ob.chunk; c != nullptr; c = c->prev)
    chunks.insert(reinterpret_cast<char *>(c));
  return chunks;
}

class BlockPool : public testing::Test {
 protected:
  void SetUp() override { block_pool_trim(0); }
  void TearDown() override { block_pool_trim(0); }
};

TEST_F(BlockPool, A64KiBChunkIsReused) {
  char *block = take_chunk(65536);
  pool_chunk_free(block);
  EXPECT_EQ(reinterpret_cast<char *>(block_pool), block);
  EXPECT_EQ(list_length(block_pool), 1);
  EXPECT_EQ(pool_chunk_alloc(65536), block);
  EXPECT_EQ(block_pool, nullptr);
  // Off the list, the block belongs to the test again; the trim in TearDown() would not reach it.
  free(block);
}

TEST_F(BlockPool, OtherSizesPassThrough) {
  // 65535 and 65537 miss the block size by one byte on either side, and 4064 is the default
  // obstack chunk size.
  for (size_t size : {size_t{4064}, size_t{65535}, size_t{65537}, size_t{200000}}) {
    pool_chunk_free(take_chunk(size));
    EXPECT_EQ(block_pool, nullptr) << size;
  }
  // A 64 KiB request whose chunk claims another end is not a pool block.
  char *odd = static_cast<char *>(pool_chunk_alloc(65536));
  char *limit = odd + 4096;
  memcpy(odd, &limit, sizeof limit);
  pool_chunk_free(odd);
  EXPECT_EQ(block_pool, nullptr);
}

TEST_F(BlockPool, TrimKeepsTheHeadOfTheList) {
  char *blocks[3];
  for (char *&b : blocks) b = take_chunk(65536);
  for (char *b : blocks) pool_chunk_free(b);
  free_block *head = block_pool;
  ASSERT_EQ(list_length(block_pool), 3);
  block_pool_trim(1);
  EXPECT_EQ(block_pool, head);
  EXPECT_EQ(list_length(block_pool), 1);
  // A limit above the length changes nothing, and a negative one empties the list just as 0 does.
  block_pool_trim(5);
  EXPECT_EQ(list_length(block_pool), 1);
  block_pool_trim(-1);
  EXPECT_EQ(block_pool, nullptr);
}

TEST_F(BlockPool, ListsOfTheirOwn) {
  free_block *list;
  block_list_init(&list);
  EXPECT_EQ(list, nullptr);
  for (int i = 0; i < 4; i++) {
    free_block *b = static_cast<free_block *>(malloc(64));
    b->next = list;
    list = b;
  }
  free_block *second = list->next;
  // Four nodes become two, and the two that stay are the front ones, so the link from head to
  // second is intact.
  block_list_trim(&list, 2);
  EXPECT_EQ(list->next, second);
  EXPECT_EQ(list_length(list), 2);
  block_list_trim(&list, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(BlockPool, AnObstackWith64KiBChunksRecyclesItsBlocks) {
  obstack ob;
  obstack_begin(&ob, 65536);
  EXPECT_EQ(ob.chunk_size, 65536u);
  // A block holds three objects of 20000 bytes (60000) but not four (80000), so ten objects spread
  // over blocks as 3 + 3 + 3 + 1, which makes four.
  for (int i = 0; i < 10; i++) obstack_alloc(&ob, 20000);
  std::set<char *> first_round = chunks_of(ob);
  ASSERT_EQ(first_round.size(), 4u);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(list_length(block_pool), 4);

  // Releasing to null gave up every chunk, so the obstack has to be begun again before it is used.
  obstack_begin(&ob, 65536);
  for (int i = 0; i < 10; i++) obstack_alloc(&ob, 20000);
  EXPECT_EQ(chunks_of(ob), first_round);
  EXPECT_EQ(block_pool, nullptr);

  // An object larger than a block gets a chunk of its own size, which goes
  // back to the allocator; the block it left stays in the obstack.
  obstack_alloc(&ob, 100000);
  // The four blocks and the oversized chunk make five, of which only the four end up on the list.
  EXPECT_EQ(chunks_of(ob).size(), 5u);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(list_length(block_pool), 4);
}

TEST_F(BlockPool, AnObjectAloneInABlockReturnsItWhenItMoves) {
  obstack ob;
  obstack_begin(&ob, 65536);
  char *block = reinterpret_cast<char *>(ob.chunk);
  // The growing object is the only thing in the first block, so once it has moved to a larger
  // chunk that block is freed at once, before any release.
  obstack_blank(&ob, 70000);
  EXPECT_EQ(reinterpret_cast<char *>(block_pool), block);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(list_length(block_pool), 1);
}

TEST_F(BlockPool, DefaultChunksNeverEnterTheList) {
  obstack ob;
  obstack_begin(&ob, 0);
  EXPECT_EQ(ob.chunk_size, 4064u);
  EXPECT_EQ(ob.alignment_mask, 15u);
  for (int i = 0; i < 10; i++) obstack_copy0(&ob, "some text", 9);
  obstack_alloc(&ob, 10000);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(block_pool, nullptr);
}

}  // namespace
