// The memory-block pool: a global singly linked free list of 64 KiB blocks.
//
// Allocation pops the head of the list (or takes a new block from checked
// allocation when the list is empty); freeing pushes the block back.  Whether
// a freed chunk is a pool block is read from its first word: an obstack chunk
// begins with its end address, which lies exactly 64 KiB after the start
// only for a block of the pool's size.
#include "block-pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

free_block *block_pool = nullptr;

void *pool_chunk_alloc(size_t size) {
  if (size != BLOCK_POOL_BLOCK_SIZE || block_pool == nullptr) return checked_malloc(size);
  free_block *block = block_pool;
  block_pool = block->next;
  return block;
}

void pool_chunk_free(void *chunk) {
  uintptr_t limit;
  memcpy(&limit, chunk, sizeof limit);
  if (limit - reinterpret_cast<uintptr_t>(chunk) != BLOCK_POOL_BLOCK_SIZE) {
    free(chunk);
    return;
  }
  free_block *block = static_cast<free_block *>(chunk);
  block->next = block_pool;
  block_pool = block;
}

void block_list_init(free_block **head) { *head = nullptr; }

void block_list_trim(free_block **head, int keep) {
  free_block **link = head;
  for (int i = 0; i < keep && *link != nullptr; i++) link = &(*link)->next;
  free_block *rest = *link;
  *link = nullptr;
  while (rest != nullptr) {
    free_block *next = rest->next;
    free(rest);
    rest = next;
  }
}

void block_pool_trim(int keep) { block_list_trim(&block_pool, keep); }

int obstack_begin(obstack *ob, size_t chunk_size) {
  return obstack_begin_sized(ob, chunk_size, 0, pool_chunk_alloc, pool_chunk_free);
}
