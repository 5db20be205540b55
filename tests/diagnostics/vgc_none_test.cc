/*
 * Checks an allocator that leaves sizes unrounded, has its blocks released by hand and aborts when
 * given a finalizer.
 */
#include "vgc-none.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

// Only its non-null address matters; the abort is expected at allocation.
void finalize(void *) {}

TEST(VgcNone, PlainHeapMemory) {
  EXPECT_EQ(vgc_round_alloc_size(13), 13u);
  char *block = static_cast<char *>(vgc_internal_cleared_alloc(64, nullptr, 8, 8));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
  block = static_cast<char *>(vgc_realloc(block, 4096));
  memset(block, 1, 4096);
  gc_free(block);
  // A request for zero bytes must still yield a block with one writable byte.
  block = static_cast<char *>(vgc_internal_alloc(0, nullptr, 0, 0));
  block[0] = 'x';
  gc_free(block);
  vgc_grow();
  vgc_trim();
}

TEST(VgcNoneDeath, FinalizersAreRejected) {
  EXPECT_EXIT(vgc_internal_alloc(8, finalize, 8, 1), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in vgc_internal_alloc, at vgc-none.cc:[0-9]+\n");
  EXPECT_EXIT(vgc_internal_cleared_alloc(8, finalize, 8, 1), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in vgc_internal_cleared_alloc, at vgc-none.cc:[0-9]+\n");
}

}  // namespace
