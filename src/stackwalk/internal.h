// The library's internal interfaces: the page allocator with its growable
// vectors, read-only file views, the in-place sort and the file helpers that
// every reader of the library shares.
#ifndef VORN_STACKWALK_INTERNAL_H
#define VORN_STACKWALK_INTERNAL_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "stackwalk/stackwalk.h"

// Page allocator.  Blocks come from anonymous mappings; freed blocks of at
// least 16 bytes are kept in size classes, in a table that the context's
// free-list field points to, and used again before pages are mapped.
void *stackwalk_alloc(stackwalk_context *context, size_t size,
                      stackwalk_failure_callback error_callback, void *data);
// Gives back a block; SIZE is the size that was asked for.
void stackwalk_free(stackwalk_context *context, void *block, size_t size,
                    stackwalk_failure_callback error_callback, void *data);
// A block for the length of one call: *SIZE is rounded up to whole pages,
// at least 64 KiB, which are mapped afresh (never taken from the kept
// blocks), so that stackwalk_free of that size gives them back to the
// system whatever the state of the lock.
void *stackwalk_alloc_pages(size_t *size, stackwalk_failure_callback error_callback, void *data);

// The start of every kept free block.
struct stackwalk_free_block {
  stackwalk_free_block *next;
  uint64_t size;
};

// Four classes per power of two from 16 bytes up: class (k - 4) * 4 + q
// holds the sizes from 2^k + q * 2^(k-2) up to the next class's first size.
enum { STACKWALK_FREE_CLASSES = 240, STACKWALK_FREE_WORDS = (STACKWALK_FREE_CLASSES + 63) / 64 };

// The kept blocks: one list per class, and a bit per non-empty class.
struct stackwalk_free_table {
  stackwalk_free_block *heads[STACKWALK_FREE_CLASSES];
  uint64_t nonempty[STACKWALK_FREE_WORDS];
};

// The class of a free block of SIZE bytes (at least 16).
unsigned stackwalk_free_class(uint64_t size);

// A growable array of bytes on the page allocator.  Vectors of ranges, rows
// and functions also keep an element count of their own beside it.
struct stackwalk_vector {
  void *base;
  size_t size;  // bytes in use
  size_t free;  // bytes of capacity after the used ones
};

// Appends COUNT bytes; returns them, or null with the vector unchanged.
void *stackwalk_vector_grow(stackwalk_context *context, size_t count,
                            stackwalk_failure_callback error_callback, void *data,
                            stackwalk_vector *vector);
// Hands the used bytes to the caller; the vector restarts empty after them.
void *stackwalk_vector_take(stackwalk_context *context, stackwalk_vector *vector);
// Gives the unused capacity back; returns 1.
int stackwalk_vector_trim(stackwalk_context *context, stackwalk_vector *vector,
                          stackwalk_failure_callback error_callback, void *data);

// A read-only window on part of a file or of an in-memory image.
struct file_view {
  const void *data;  // first byte of the requested range
  void *base;        // the page-aligned mapping, null for an in-memory image
  size_t length;     // its length, 0 for an in-memory image
  int release;       // 1 when the mapping must be unmapped
};

// Maps SIZE bytes of DESCRIPTOR at OFFSET privately and read-only.
int file_view_map(stackwalk_context *context, int descriptor, off_t offset, uint64_t size,
                  stackwalk_failure_callback error_callback, void *data, file_view *view);
// Unmaps a view that holds a mapping.
void file_view_release(stackwalk_context *context, file_view *view,
                       stackwalk_failure_callback error_callback, void *data);

// In-place quicksort; COMPARE returns negative, zero or positive.  Equal
// elements keep no particular order.
void stackwalk_sort(void *base, size_t count, size_t element_size,
                    int (*compare)(const void *, const void *));

// Appends ITEM at the end of the list at HEAD, linked through its "next"
// field.  In threaded mode the last link is set with compare-and-swap,
// retrying from the head when another thread got there first.
template <typename T>
void stackwalk_append_to_list(stackwalk_context *context, T **head, T *item) {
  if (!context->threaded) {
    T **link = head;
    while (*link) link = &(*link)->next;
    *link = item;
    return;
  }
  for (;;) {
    T **link = head;
    T *next;
    while ((next = __atomic_load_n(link, __ATOMIC_ACQUIRE)) != nullptr) link = &next->next;
    T *expected = nullptr;
    if (__atomic_compare_exchange_n(link, &expected, item, false, __ATOMIC_RELEASE,
                                    __ATOMIC_RELAXED))
      return;
  }
}

// Opens PATH read-only, close-on-exec and without blocking (the readers
// only map files, on which the flag has no effect).  With DOES_NOT_EXIST
// given, a missing or inaccessible file sets it to 1 and fails silently;
// every other failure is reported as (PATH, errno).
int stackwalk_open_file(const char *path, stackwalk_failure_callback error_callback, void *data,
                        int *does_not_exist);
// 1, or 0 after error_callback(data, "close", errno).
int stackwalk_close_file(int descriptor, stackwalk_failure_callback error_callback, void *data);

#endif
