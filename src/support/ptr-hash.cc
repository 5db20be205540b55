// Pointer hash table: open addressing with double hashing over prime sizes.
//
// Probing: the first slot is h mod p; when it neither is empty nor holds the
// key, the search moves on in steps of 1 + h mod (p - 2), wrapping at p,
// until an empty slot ends it or an entry matches.  Removed slots never end
// a search; an insertion remembers the first one it passes and fills that
// instead of the empty slot.  Before an insertion finds the table three
// quarters full (removed slots counted) the table is rebuilt: the entries
// move to a fresh array, at twice the live count when the old size is too
// small or more than eight times too large, else at the same size.
//
// Memory comes from one of two allocator pairs: the plain pair
// (count, size) and the pair that also takes an argument.  The plain pair is
// used whenever it is set, for allocating and releasing alike, so a block is
// always returned to the allocator that produced it.
#include "support/ptr-hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "support/primes.h"

namespace {

void *const EMPTY_ENTRY = nullptr;
void *const DELETED_ENTRY = PTR_HASH_DELETED_ENTRY;

// Arrays of more slots than this are replaced, not cleared, when emptied.
const uint64_t LARGEST_CLEARED_IN_PLACE = 1024 * 1024 / sizeof(void *);
const uint64_t EMPTIED_SIZE_REQUEST = 1024 / sizeof(void *);

bool is_live(const void *entry) { return entry != EMPTY_ENTRY && entry != DELETED_ENTRY; }

unsigned prime_index_or_abort(uint64_t n) {
  unsigned index = prime_index_at_least(n);
  if (index == PRIME_TABLE_ROWS) {
    fprintf(stderr, "Cannot find prime bigger than %lu\n", static_cast<unsigned long>(n));
    abort();  // no table of the system grows past 4294967291 slots
  }
  return index;
}

void **allocate_slots(ptr_hash_table *table, uint64_t count) {
  if (table->allocate) return static_cast<void **>(table->allocate(count, sizeof(void *)));
  if (table->allocate_with_argument)
    return static_cast<void **>(
        table->allocate_with_argument(table->alloc_argument, count, sizeof(void *)));
  return nullptr;
}

void release_block(ptr_hash_table *table, void *block) {
  if (table->release)
    table->release(block);
  else if (table->release_with_argument)
    table->release_with_argument(table->alloc_argument, block);
}

void fill_record(ptr_hash_table *table, unsigned index, ptr_hash_fn hash, ptr_equal_fn equal,
                 ptr_delete_fn del) {
  table->hash = hash;
  table->equal = equal;
  table->del = del;
  table->size = prime_table[index].prime;
  table->elements = 0;
  table->deleted = 0;
  table->searches = 0;
  table->collisions = 0;
  table->prime_index = index;
}

// Places ENTRY in the first empty slot of its probe sequence in a fresh
// array, which holds no removed slots.
void place_entry(ptr_hash_table *table, void *entry) {
  uint32_t hash = table->hash(entry);
  uint64_t index = prime_table_mod(hash, table->prime_index);
  void **slot = &table->slots[index];
  if (*slot == EMPTY_ENTRY) {
    *slot = entry;
    return;
  }
  uint64_t step = 1 + prime_table_mod_minus_2(hash, table->prime_index);
  for (;;) {
    if (*slot == DELETED_ENTRY) abort();  // a fresh array has no removed slots
    index += step;
    if (index >= table->size) index -= table->size;
    slot = &table->slots[index];
    if (*slot == EMPTY_ENTRY) {
      *slot = entry;
      return;
    }
  }
}

// Moves the live entries to a new array sized for them.  False, with the
// table unchanged, when the array cannot be allocated.
bool rebuild(ptr_hash_table *table) {
  uint64_t live = table->elements - table->deleted;
  unsigned index = table->prime_index;
  if (table->size < 2 * live || (table->size > 32 && live * 8 < table->size))
    index = prime_index_or_abort(2 * live);
  uint64_t size = prime_table[index].prime;
  void **slots = allocate_slots(table, size);
  if (!slots) return false;
  void **old_slots = table->slots;
  uint64_t old_size = table->size;
  table->slots = slots;
  table->size = size;
  table->prime_index = index;
  table->elements = live;
  table->deleted = 0;
  for (uint64_t i = 0; i < old_size; ++i)
    if (is_live(old_slots[i])) place_entry(table, old_slots[i]);
  release_block(table, old_slots);
  return true;
}

void delete_live_entries(ptr_hash_table *table) {
  if (!table->del) return;
  for (uint64_t i = table->size; i-- > 0;)
    if (is_live(table->slots[i])) table->del(table->slots[i]);
}

}  // namespace

namespace {

// A table whose record comes from ALLOCATE_RECORD (or, when that is null,
// from the argument allocator) and whose slots and later blocks come from
// the allocators of ALLOCATORS.
ptr_hash_table *create_table(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                             ptr_delete_fn del, const ptr_hash_table &allocators,
                             ptr_alloc_fn allocate_record) {
  unsigned index = prime_index_or_abort(size);
  void *record = allocate_record ? allocate_record(1, sizeof(ptr_hash_table))
                                 : allocators.allocate_with_argument(
                                       allocators.alloc_argument, 1, sizeof(ptr_hash_table));
  if (!record) return nullptr;
  auto *table = static_cast<ptr_hash_table *>(record);
  *table = allocators;
  fill_record(table, index, hash, equal, del);
  table->slots = allocate_slots(table, table->size);
  if (!table->slots) {
    release_block(table, table);
    return nullptr;
  }
  return table;
}

}  // namespace

ptr_hash_table *ptr_hash_table_create_split(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                            ptr_delete_fn del, ptr_alloc_fn allocate_record,
                                            ptr_alloc_fn allocate, ptr_free_fn release) {
  ptr_hash_table allocators = {};
  allocators.allocate = allocate;
  allocators.release = release;
  return create_table(size, hash, equal, del, allocators, allocate_record);
}

ptr_hash_table *ptr_hash_table_create_with_allocator(size_t size, ptr_hash_fn hash,
                                                     ptr_equal_fn equal, ptr_delete_fn del,
                                                     ptr_alloc_fn allocate, ptr_free_fn release) {
  return ptr_hash_table_create_split(size, hash, equal, del, allocate, allocate, release);
}

ptr_hash_table *ptr_hash_table_create(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                      ptr_delete_fn del) {
  return ptr_hash_table_create_with_allocator(size, hash, equal, del, checked_calloc, free);
}

ptr_hash_table *ptr_hash_table_try_create(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                          ptr_delete_fn del) {
  return ptr_hash_table_create_with_allocator(size, hash, equal, del, calloc, free);
}

ptr_hash_table *ptr_hash_table_create_with_argument(size_t size, ptr_hash_fn hash,
                                                    ptr_equal_fn equal, ptr_delete_fn del,
                                                    void *argument,
                                                    ptr_alloc_arg_fn allocate_with_argument,
                                                    ptr_free_arg_fn release_with_argument) {
  ptr_hash_table allocators = {};
  allocators.alloc_argument = argument;
  allocators.allocate_with_argument = allocate_with_argument;
  allocators.release_with_argument = release_with_argument;
  return create_table(size, hash, equal, del, allocators, nullptr);
}

void ptr_hash_table_set_functions(ptr_hash_table *table, ptr_hash_fn hash, ptr_equal_fn equal,
                                  ptr_delete_fn del, void *argument,
                                  ptr_alloc_arg_fn allocate_with_argument,
                                  ptr_free_arg_fn release_with_argument) {
  table->hash = hash;
  table->equal = equal;
  table->del = del;
  table->alloc_argument = argument;
  table->allocate_with_argument = allocate_with_argument;
  table->release_with_argument = release_with_argument;
}

void *ptr_hash_table_find_by_hash(ptr_hash_table *table, const void *key, uint32_t hash) {
  table->searches++;
  uint64_t index = prime_table_mod(hash, table->prime_index);
  void *entry = table->slots[index];
  if (entry == EMPTY_ENTRY) return nullptr;
  if (entry != DELETED_ENTRY && table->equal(entry, key)) return entry;
  uint64_t step = 1 + prime_table_mod_minus_2(hash, table->prime_index);
  for (;;) {
    table->collisions++;
    index += step;
    if (index >= table->size) index -= table->size;
    entry = table->slots[index];
    if (entry == EMPTY_ENTRY) return nullptr;
    if (entry != DELETED_ENTRY && table->equal(entry, key)) return entry;
  }
}

void *ptr_hash_table_find(ptr_hash_table *table, const void *key) {
  return ptr_hash_table_find_by_hash(table, key, table->hash(key));
}

void **ptr_hash_table_slot_by_hash(ptr_hash_table *table, const void *key, uint32_t hash,
                                   int insert) {
  if (insert && table->elements * 4 >= table->size * 3 && !rebuild(table)) return nullptr;
  table->searches++;
  void **first_deleted = nullptr;
  uint64_t index = prime_table_mod(hash, table->prime_index);
  void **slot = &table->slots[index];
  if (*slot != EMPTY_ENTRY) {
    if (*slot == DELETED_ENTRY)
      first_deleted = slot;
    else if (table->equal(*slot, key))
      return slot;
    uint64_t step = 1 + prime_table_mod_minus_2(hash, table->prime_index);
    for (;;) {
      table->collisions++;
      index += step;
      if (index >= table->size) index -= table->size;
      slot = &table->slots[index];
      if (*slot == EMPTY_ENTRY) break;
      if (*slot == DELETED_ENTRY) {
        if (!first_deleted) first_deleted = slot;
      } else if (table->equal(*slot, key)) {
        return slot;
      }
    }
  }
  if (!insert) return nullptr;
  if (first_deleted) {
    table->deleted--;
    *first_deleted = EMPTY_ENTRY;
    return first_deleted;
  }
  table->elements++;
  return slot;
}

void **ptr_hash_table_slot(ptr_hash_table *table, const void *key, int insert) {
  return ptr_hash_table_slot_by_hash(table, key, table->hash(key), insert);
}

void ptr_hash_table_remove_by_hash(ptr_hash_table *table, const void *key, uint32_t hash) {
  void **slot = ptr_hash_table_slot_by_hash(table, key, hash, 0);
  if (!slot) return;
  if (table->del) table->del(*slot);
  *slot = DELETED_ENTRY;
  table->deleted++;
}

void ptr_hash_table_remove(ptr_hash_table *table, const void *key) {
  ptr_hash_table_remove_by_hash(table, key, table->hash(key));
}

void ptr_hash_table_clear_slot(ptr_hash_table *table, void **slot) {
  // Callers clear a live slot that a lookup in this same table gave them.
  if (slot < table->slots || slot >= table->slots + table->size || !is_live(*slot)) abort();
  if (table->del) table->del(*slot);
  *slot = DELETED_ENTRY;
  table->deleted++;
}

void ptr_hash_table_for_each_noresize(ptr_hash_table *table, ptr_visit_fn visit,
                                      void *argument) {
  for (uint64_t i = 0; i < table->size; ++i)
    if (is_live(table->slots[i]) && !visit(&table->slots[i], argument)) return;
}

void ptr_hash_table_for_each(ptr_hash_table *table, ptr_visit_fn visit, void *argument) {
  uint64_t live = table->elements - table->deleted;
  if (table->size > 32 && live * 8 < table->size) rebuild(table);
  ptr_hash_table_for_each_noresize(table, visit, argument);
}

void ptr_hash_table_empty(ptr_hash_table *table) {
  delete_live_entries(table);
  void **fresh = nullptr;
  unsigned index = 0;
  if (table->size > LARGEST_CLEARED_IN_PLACE) {
    index = prime_index_or_abort(EMPTIED_SIZE_REQUEST);
    fresh = allocate_slots(table, prime_table[index].prime);
  }
  if (fresh) {
    // The large array goes back; a failed allocation keeps it, cleared.
    release_block(table, table->slots);
    table->slots = fresh;
    table->size = prime_table[index].prime;
    table->prime_index = index;
  } else {
    memset(table->slots, 0, table->size * sizeof(void *));
  }
  table->elements = 0;
  table->deleted = 0;
}

void ptr_hash_table_destroy(ptr_hash_table *table) {
  if (!table) return;
  delete_live_entries(table);
  release_block(table, table->slots);
  release_block(table, table);
}

size_t ptr_hash_table_count(const ptr_hash_table *table) {
  return table->elements - table->deleted;
}

size_t ptr_hash_table_size(const ptr_hash_table *table) { return table->size; }

double ptr_hash_table_collision_ratio(const ptr_hash_table *table) {
  if (table->searches == 0) return 0;
  return static_cast<double>(table->collisions) / table->searches;
}

uint32_t hash_string_value(const char *text) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
    h = h * 67 + *p - 113;
  return h;
}

// The nine subtract-subtract-xor steps of lookup2's mix.
void hash_mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}

namespace {

const uint32_t GOLDEN_RATIO = 0x9e3779b9;

// Bytes P[0..COUNT) as a little-endian word.
uint32_t little_endian_word(const unsigned char *p, size_t count) {
  uint32_t word = 0;
  for (size_t i = count; i-- > 0;) word = (word << 8) | p[i];
  return word;
}

}  // namespace

uint32_t hash_bytes_with_seed(const void *bytes, size_t length, uint32_t seed) {
  const unsigned char *k = static_cast<const unsigned char *>(bytes);
  uint32_t a = GOLDEN_RATIO;
  uint32_t b = GOLDEN_RATIO;
  uint32_t c = seed;
  size_t left = length;
  for (; left >= 12; left -= 12, k += 12) {
    a += little_endian_word(k, 4);
    b += little_endian_word(k + 4, 4);
    c += little_endian_word(k + 8, 4);
    hash_mix(a, b, c);
  }
  c += static_cast<uint32_t>(length);
  // The last 0 to 11 bytes: 0-3 into a, 4-7 into b, 8-10 into c above its
  // low byte, which the length took.
  a += little_endian_word(k, left < 4 ? left : 4);
  if (left > 4) b += little_endian_word(k + 4, left < 8 ? left - 4 : 4);
  if (left > 8) c += little_endian_word(k + 8, left - 8) << 8;
  hash_mix(a, b, c);
  return c;
}

uint32_t hash_pointer_value(const void *p) {
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  uint32_t a = static_cast<uint32_t>(v >> 32) + GOLDEN_RATIO;
  uint32_t b = static_cast<uint32_t>(v) + GOLDEN_RATIO;
  uint32_t c = 0x42135234;
  hash_mix(a, b, c);
  return c;
}

int ptr_hash_pointer_equal(const void *a, const void *b) { return a == b; }

int ptr_hash_string_equal(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}
