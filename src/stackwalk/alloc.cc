// The page allocator and the vectors built on it.
//
// Memory comes from anonymous private mappings rounded up to whole pages;
// the part of a fresh mapping beyond the request goes onto a free list kept
// in the context.  The list holds at most 16 blocks: allocation takes the
// first block that is large enough (first fit) and puts the rest of it back;
// a free onto a full list replaces the smallest block when the new one is
// larger, and is dropped otherwise.  Page-aligned blocks of at least 64 KiB
// go back to the system.  In threaded mode the list is guarded by a lock word
// taken with an atomic exchange and never waited for: an allocation that
// finds it busy maps fresh pages, a free that finds it busy drops the block.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stackwalk/internal.h"

namespace {

// The start of every block on the free list.
struct free_block {
  free_block *next;
  uint64_t size;
};

const size_t max_free_blocks = 16;
const size_t unmap_threshold = 0x10000;

size_t round_up(size_t value, size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

size_t page_size() { return static_cast<size_t>(getpagesize()); }

// Takes the lock of a threaded context; false when another thread holds it.
bool lock_free_list(stackwalk_context *context) {
  if (!context->threaded) return true;
  return __atomic_exchange_n(&context->alloc_lock, 1, __ATOMIC_ACQUIRE) == 0;
}

void unlock_free_list(stackwalk_context *context) {
  if (context->threaded) __atomic_store_n(&context->alloc_lock, 0, __ATOMIC_RELEASE);
}

// The insertion rule: below 16 blocks the new one goes to the head; on a
// full list it replaces the smallest block when it is larger than that one.
void insert_free_block(stackwalk_context *context, void *block, size_t size) {
  free_block **head = reinterpret_cast<free_block **>(&context->free_list);
  size_t count = 0;
  free_block **smallest = nullptr;
  for (free_block **link = head; *link; link = &(*link)->next) {
    count++;
    if (!smallest || (*link)->size < (*smallest)->size) smallest = link;
  }
  if (count >= max_free_blocks) {
    if ((*smallest)->size >= size) return;
    *smallest = (*smallest)->next;
  }
  free_block *entry = static_cast<free_block *>(block);
  entry->size = size;
  entry->next = *head;
  *head = entry;
}

// First fit: unlinks the first block of at least SIZE bytes and returns the
// part beyond the request (rounded to 8) to the list when it is 16 bytes or
// more.
void *take_free_block(stackwalk_context *context, size_t size) {
  free_block **link = reinterpret_cast<free_block **>(&context->free_list);
  while (*link && (*link)->size < size) link = &(*link)->next;
  free_block *found = *link;
  if (!found) return nullptr;
  *link = found->next;
  size_t rounded = round_up(size, 8);
  if (found->size >= rounded && found->size - rounded >= sizeof(free_block))
    insert_free_block(context, reinterpret_cast<char *>(found) + rounded, found->size - rounded);
  return found;
}

}  // namespace

void *stackwalk_alloc(stackwalk_context *context, size_t size,
                      stackwalk_failure_callback error_callback, void *data) {
  if (size == 0) size = 1;
  if (lock_free_list(context)) {
    void *block = take_free_block(context, size);
    unlock_free_list(context);
    if (block) return block;
  }
  size_t page = page_size();
  if (size > SIZE_MAX - page) {
    if (error_callback) error_callback(data, "mmap", ENOMEM);
    return nullptr;
  }
  size_t length = round_up(size, page);
  void *region = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    if (error_callback) error_callback(data, "mmap", errno);
    return nullptr;
  }
  size_t used = round_up(size, 8);
  if (used < length)
    stackwalk_free(context, static_cast<char *>(region) + used, length - used, error_callback, data);
  return region;
}

void stackwalk_free(stackwalk_context *context, void *block, size_t size,
                    stackwalk_failure_callback error_callback, void *data) {
  size_t page = page_size();
  if (size >= unmap_threshold && reinterpret_cast<uintptr_t>(block) % page == 0 &&
      size % page == 0 && munmap(block, size) == 0)
    return;
  if (!lock_free_list(context)) return;
  if (size >= sizeof(free_block)) insert_free_block(context, block, size);
  unlock_free_list(context);
}

// The new capacity: 16 times the request for an empty vector; else twice the
// needed total, capped at a page below a page and rounded up to whole pages
// above it.  0 when the total cannot be represented.
static size_t vector_capacity(const stackwalk_vector *vector, size_t count) {
  size_t page = page_size();
  if (vector->size == 0) return count > SIZE_MAX / 16 ? 0 : count * 16;
  if (count > SIZE_MAX / 2 - vector->size) return 0;
  size_t total = vector->size + count;
  if (total < page) return total * 2 < page ? total * 2 : page;
  if (total * 2 > SIZE_MAX - page) return 0;
  return round_up(total * 2, page);
}

void *stackwalk_vector_grow(stackwalk_context *context, size_t count,
                            stackwalk_failure_callback error_callback, void *data,
                            stackwalk_vector *vector) {
  if (count > vector->free) {
    size_t capacity = vector_capacity(vector, count);
    if (capacity == 0) {
      if (error_callback) error_callback(data, "mmap", ENOMEM);
      return nullptr;
    }
    void *block = stackwalk_alloc(context, capacity, error_callback, data);
    if (!block) return nullptr;
    if (vector->base) {
      memcpy(block, vector->base, vector->size);
      stackwalk_free(context, vector->base, vector->size + vector->free, error_callback, data);
    }
    vector->base = block;
    vector->free = capacity - vector->size;
  }
  void *result = static_cast<char *>(vector->base) + vector->size;
  vector->size += count;
  vector->free -= count;
  return result;
}

void *stackwalk_vector_take(stackwalk_context *context, stackwalk_vector *vector) {
  void *result = vector->base;
  if (vector->base) vector->base = static_cast<char *>(vector->base) + vector->size;
  vector->size = 0;
  return result;
}

int stackwalk_vector_trim(stackwalk_context *context, stackwalk_vector *vector,
                          stackwalk_failure_callback error_callback, void *data) {
  size_t kept = round_up(vector->size, 8);
  size_t capacity = vector->size + vector->free;
  if (vector->base && kept < capacity)
    stackwalk_free(context, static_cast<char *>(vector->base) + kept, capacity - kept,
                   error_callback, data);
  vector->free = 0;
  if (vector->size == 0) vector->base = nullptr;
  return 1;
}
