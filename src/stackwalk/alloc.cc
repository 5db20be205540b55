// The page allocator and the vectors built on it.
//
// Memory comes from anonymous private mappings rounded up to whole pages;
// a small request maps 64 KiB at once, its pages made present in the same
// call, and the part of a fresh mapping beyond the request is kept as a
// free block.  Every free block of at least 16 bytes is kept, whatever its
// size, in one of the size classes of a table that lives at the start of
// the first mapping (the context's free-list field points to it): four
// classes per power of two, so that blocks of one class differ by less
// than a quarter.  An allocation looks at a few blocks of the request's own
// class for one that is large enough, then takes the first block of the
// next non-empty larger class (found through a bitmap), which always fits;
// the rest of a block beyond the request goes back into its class.  Only
// when no kept block fits are fresh pages mapped, so that memory given back
// is used again before the system is asked for more: mapping and first
// touching fresh pages is what costs most when many units are read.
// Page-aligned blocks of at least 64 KiB go back to the system, and a
// vector made of such pages grows by moving them (mremap) instead of
// copying.  A block that must go back whatever the lock is mapped apart
// (stackwalk_alloc_pages): a kept block that serves a request may lie
// anywhere.  In threaded mode the table is guarded by a lock word taken with
// an atomic exchange and never waited for: an allocation that finds it
// busy maps just the pages it needs, a free that finds it busy drops the
// block.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stackwalk/internal.h"

namespace {

const size_t unmap_threshold = 0x10000;
// Smaller requests that no kept block fits map this much at once, with its
// pages made present in the same call: the rest serves the requests that
// follow, and one call costs less than a fault on each page.
const size_t min_mapping = 0x10000;
// Blocks of the request's own class looked at before a larger class is
// used: enough to reuse blocks of about the right size, few enough that an
// allocation never walks a long list.
const int class_probes = 8;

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

void *map_pages(size_t length, stackwalk_failure_callback error_callback, void *data,
                int flags = 0) {
  void *region =
      mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
  if (region == MAP_FAILED) {
    if (error_callback) error_callback(data, "mmap", errno);
    return nullptr;
  }
  return region;
}

void set_bit(stackwalk_free_table *table, unsigned index) {
  table->nonempty[index / 64] |= uint64_t(1) << (index % 64);
}

void clear_bit(stackwalk_free_table *table, unsigned index) {
  table->nonempty[index / 64] &= ~(uint64_t(1) << (index % 64));
}

// The first non-empty class above INDEX, or STACKWALK_FREE_CLASSES.
unsigned next_nonempty_class(const stackwalk_free_table *table, unsigned index) {
  unsigned start = index + 1;
  for (unsigned word = start / 64; word < STACKWALK_FREE_WORDS; word++) {
    uint64_t bits = table->nonempty[word];
    if (word == start / 64) bits &= ~uint64_t(0) << (start % 64);
    if (bits) return word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
  }
  return STACKWALK_FREE_CLASSES;
}

void insert_free_block(stackwalk_free_table *table, void *block, size_t size) {
  unsigned index = stackwalk_free_class(size);
  auto *entry = static_cast<stackwalk_free_block *>(block);
  entry->size = size;
  entry->next = table->heads[index];
  table->heads[index] = entry;
  set_bit(table, index);
}

void unlink_block(stackwalk_free_table *table, unsigned index, stackwalk_free_block **link) {
  *link = (*link)->next;
  if (!table->heads[index]) clear_bit(table, index);
}

// A kept block of at least SIZE bytes, unlinked; the part beyond the
// request (rounded to 8) goes back to the table when it is 16 bytes or
// more.
void *take_free_block(stackwalk_free_table *table, size_t size) {
  unsigned index = stackwalk_free_class(size < sizeof(stackwalk_free_block)
                                            ? sizeof(stackwalk_free_block)
                                            : size);
  stackwalk_free_block **link = &table->heads[index];
  for (int probe = 0; *link && (*link)->size < size; probe++) {
    if (probe == class_probes) {
      link = nullptr;
      break;
    }
    link = &(*link)->next;
  }
  if (!link || !*link) {
    index = next_nonempty_class(table, index);
    if (index == STACKWALK_FREE_CLASSES) return nullptr;
    link = &table->heads[index];
  }
  stackwalk_free_block *found = *link;
  unlink_block(table, index, link);
  size_t rounded = round_up(size, 8);
  if (found->size >= rounded && found->size - rounded >= sizeof(stackwalk_free_block))
    insert_free_block(table, reinterpret_cast<char *>(found) + rounded, found->size - rounded);
  return found;
}

// The table of a context whose lock is held, made at the start of a fresh
// page when there is none yet; null when no page can be mapped.
stackwalk_free_table *free_table(stackwalk_context *context,
                                 stackwalk_failure_callback error_callback, void *data) {
  if (context->free_list) return static_cast<stackwalk_free_table *>(context->free_list);
  size_t length = round_up(sizeof(stackwalk_free_table), page_size());
  void *region = map_pages(length, error_callback, data);
  if (!region) return nullptr;
  auto *table = static_cast<stackwalk_free_table *>(region);
  memset(table, 0, sizeof *table);
  size_t used = round_up(sizeof *table, 8);
  if (length - used >= sizeof(stackwalk_free_block))
    insert_free_block(table, static_cast<char *>(region) + used, length - used);
  context->free_list = table;
  return table;
}

}  // namespace

unsigned stackwalk_free_class(uint64_t size) {
  unsigned top = 63 - static_cast<unsigned>(__builtin_clzll(size));
  unsigned quarter = static_cast<unsigned>(size >> (top - 2)) & 3;
  return (top - 4) * 4 + quarter;
}

void *stackwalk_alloc(stackwalk_context *context, size_t size,
                      stackwalk_failure_callback error_callback, void *data) {
  if (size == 0) size = 1;
  bool locked = lock_free_list(context);
  if (locked) {
    stackwalk_free_table *table = free_table(context, error_callback, data);
    void *block = table ? take_free_block(table, size) : nullptr;
    unlock_free_list(context);
    if (!table) return nullptr;
    if (block) return block;
  }
  size_t page = page_size();
  if (size > SIZE_MAX - page) {
    if (error_callback) error_callback(data, "mmap", ENOMEM);
    return nullptr;
  }
  size_t length = round_up(size, page);
  int flags = 0;
  if (length < min_mapping && locked) {
    // Only a block that will be kept is worth mapping ahead.
    length = min_mapping;
#ifdef MAP_POPULATE
    flags = MAP_POPULATE;
#endif
  }
  void *region = map_pages(length, error_callback, data, flags);
  if (!region) return nullptr;
  size_t used = round_up(size, 8);
  if (used < length)
    stackwalk_free(context, static_cast<char *>(region) + used, length - used, error_callback, data);
  return region;
}

void *stackwalk_alloc_pages(size_t *size, stackwalk_failure_callback error_callback, void *data) {
  size_t page = page_size();
  if (*size > SIZE_MAX - page) {
    if (error_callback) error_callback(data, "mmap", ENOMEM);
    return nullptr;
  }
  size_t length = round_up(*size < unmap_threshold ? unmap_threshold : *size, page);
  void *region = map_pages(length, error_callback, data);
  if (region) *size = length;
  return region;
}

void stackwalk_free(stackwalk_context *context, void *block, size_t size,
                    stackwalk_failure_callback error_callback, void *data) {
  if (size >= unmap_threshold && reinterpret_cast<uintptr_t>(block) % page_size() == 0 &&
      size % page_size() == 0 && munmap(block, size) == 0)
    return;
  if (size < sizeof(stackwalk_free_block) || !lock_free_list(context)) return;
  stackwalk_free_table *table = free_table(context, error_callback, data);
  if (table) insert_free_block(table, block, size);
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

// Moves the pages of a vector that owns whole pages (the blocks that a free
// gives back to the system) to a larger place with the kernel, which
// neither copies nor touches them: growing large tables by copying into
// fresh pages costs most of the time of reading big units.  False where the
// system cannot do that, or when it fails.
static bool move_pages(stackwalk_vector *vector, size_t capacity) {
#ifdef MREMAP_MAYMOVE
  size_t page = page_size(), old_capacity = vector->size + vector->free;
  if (old_capacity < unmap_threshold || old_capacity % page != 0 || capacity % page != 0 ||
      reinterpret_cast<uintptr_t>(vector->base) % page != 0)
    return false;
  void *moved = mremap(vector->base, old_capacity, capacity, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return false;
  vector->base = moved;
  vector->free = capacity - vector->size;
  return true;
#else
  (void)vector;
  (void)capacity;
  return false;
#endif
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
    if (vector->base && move_pages(vector, capacity)) {
      void *result = static_cast<char *>(vector->base) + vector->size;
      vector->size += count;
      vector->free -= count;
      return result;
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
