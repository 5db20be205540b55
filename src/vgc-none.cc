// Collector-less allocation: plain checked heap memory.
#include "vgc-none.h"

#include <cstdlib>

#include "invariant.h"
#include "support/alloc.h"

size_t vgc_round_alloc_size(size_t size) { return size; }

// The block's size comes from the first argument alone; the element size and count are ignored.
void *vgc_internal_alloc(size_t size, vgc_finalizer finalizer, size_t, size_t) {
  VORN_ASSERT(!finalizer, "no caller asks for a finalizer, which needs a collector");
  return checked_malloc(size);
}

void *vgc_internal_cleared_alloc(size_t size, vgc_finalizer finalizer, size_t, size_t) {
  // A finalizer would never run, since gc_free just frees the block.
  VORN_ASSERT(!finalizer, "no caller asks for a finalizer, which needs a collector");
  return checked_calloc(size, 1);
}

// The block may move, so callers must keep the returned pointer.
void *vgc_realloc(void *block, size_t size) { return checked_realloc(block, size); }

void gc_free(void *block) { free(block); }

void vgc_grow(void) {}

void vgc_trim(void) {}
