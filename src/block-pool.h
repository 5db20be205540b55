// The memory-block pool: a free list of 64 KiB blocks for obstack chunks.
//
// pool_chunk_alloc and pool_chunk_free are the chunk functions of every
// obstack of the system.  Requests of exactly BLOCK_POOL_BLOCK_SIZE bytes are
// served from the free list and freed chunks of that size go back on it, so
// an obstack with 64 KiB chunks reuses its blocks instead of returning them
// to the allocator; every other size passes through to checked allocation.
// A chunk in use starts with its end address (the obstack chunk header), by
// which pool_chunk_free recognises a pooled block; a free block's first word
// links to the next free block.
#ifndef VORN_BLOCK_POOL_H
#define VORN_BLOCK_POOL_H

#include <cstddef>

#include "support/obstack.h"

enum : size_t { BLOCK_POOL_BLOCK_SIZE = 65536 };

struct free_block {
  free_block *next;
};

// Head of the pool's free list; null when the list is empty.
extern free_block *block_pool;

void *pool_chunk_alloc(size_t size);
void pool_chunk_free(void *chunk);

// Keeps the first KEEP blocks of the list at *HEAD and frees the rest;
// KEEP of 0 or less frees all.
void block_list_trim(free_block **head, int keep);
void block_list_init(free_block **head);
// block_list_trim on the pool's own free list.
void block_pool_trim(int keep);

// Begins OB with the pool's chunk functions and 16-byte alignment; a
// CHUNK_SIZE of 0 means the default of 4064 bytes.
int obstack_begin(obstack *ob, size_t chunk_size);

#endif
