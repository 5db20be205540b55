// Open-addressing hash table of pointers, and three stand-alone hashes.
//
// A table holds untyped entries in a slot array whose size is one of the
// primes of support/primes.h.  A slot is 0 when empty, 1 when its entry was
// removed, and otherwise holds an entry.  Lookups probe with double hashing:
// first slot h mod p, then steps of 1 + h mod (p - 2) until an empty slot or
// a matching entry.  Insertion reuses the first removed slot it passes,
// rebuilds the table before it gets three quarters full, and a traversal
// first shrinks a table that has become nearly empty.
#ifndef VORN_SUPPORT_PTR_HASH_H
#define VORN_SUPPORT_PTR_HASH_H

#include <cstddef>
#include <cstdint>

typedef uint32_t (*ptr_hash_fn)(const void *entry);
typedef int (*ptr_equal_fn)(const void *entry, const void *key);
typedef void (*ptr_delete_fn)(void *entry);
typedef void *(*ptr_alloc_fn)(size_t count, size_t size);
typedef void (*ptr_free_fn)(void *block);
typedef void *(*ptr_alloc_arg_fn)(void *argument, size_t count, size_t size);
typedef void (*ptr_free_arg_fn)(void *argument, void *block);
// A traversal callback; returning 0 stops the traversal.
typedef int (*ptr_visit_fn)(void **slot, void *argument);

struct ptr_hash_table {
  ptr_hash_fn hash;
  ptr_equal_fn equal;
  ptr_delete_fn del;
  void **slots;
  uint64_t size;
  uint64_t elements;  // entries stored, removed slots included
  uint64_t deleted;   // removed slots
  uint32_t searches;
  uint32_t collisions;
  ptr_alloc_fn allocate;
  ptr_free_fn release;
  void *alloc_argument;
  ptr_alloc_arg_fn allocate_with_argument;
  ptr_free_arg_fn release_with_argument;
  uint32_t prime_index;
};

// The slot value of a removed entry.
#define PTR_HASH_DELETED_ENTRY (reinterpret_cast<void *>(1))

ptr_hash_table *ptr_hash_table_create(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                      ptr_delete_fn del);
ptr_hash_table *ptr_hash_table_create_with_allocator(size_t size, ptr_hash_fn hash,
                                                     ptr_equal_fn equal, ptr_delete_fn del,
                                                     ptr_alloc_fn allocate, ptr_free_fn release);
ptr_hash_table *ptr_hash_table_create_split(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                            ptr_delete_fn del, ptr_alloc_fn allocate_record,
                                            ptr_alloc_fn allocate, ptr_free_fn release);
ptr_hash_table *ptr_hash_table_create_with_argument(size_t size, ptr_hash_fn hash,
                                                    ptr_equal_fn equal, ptr_delete_fn del,
                                                    void *argument,
                                                    ptr_alloc_arg_fn allocate_with_argument,
                                                    ptr_free_arg_fn release_with_argument);
// As ptr_hash_table_create, but with the C library's allocator: null when
// memory runs out.
ptr_hash_table *ptr_hash_table_try_create(size_t size, ptr_hash_fn hash, ptr_equal_fn equal,
                                          ptr_delete_fn del);
void ptr_hash_table_set_functions(ptr_hash_table *table, ptr_hash_fn hash, ptr_equal_fn equal,
                                  ptr_delete_fn del, void *argument,
                                  ptr_alloc_arg_fn allocate_with_argument,
                                  ptr_free_arg_fn release_with_argument);

void *ptr_hash_table_find_by_hash(ptr_hash_table *table, const void *key, uint32_t hash);
void *ptr_hash_table_find(ptr_hash_table *table, const void *key);
// The slot holding KEY's entry.  When there is none: null for INSERT 0; for
// INSERT 1 an empty slot the caller fills (null when growth fails).
void **ptr_hash_table_slot_by_hash(ptr_hash_table *table, const void *key, uint32_t hash,
                                   int insert);
void **ptr_hash_table_slot(ptr_hash_table *table, const void *key, int insert);
void ptr_hash_table_remove_by_hash(ptr_hash_table *table, const void *key, uint32_t hash);
void ptr_hash_table_remove(ptr_hash_table *table, const void *key);
void ptr_hash_table_clear_slot(ptr_hash_table *table, void **slot);
void ptr_hash_table_for_each(ptr_hash_table *table, ptr_visit_fn visit, void *argument);
void ptr_hash_table_for_each_noresize(ptr_hash_table *table, ptr_visit_fn visit,
                                      void *argument);
void ptr_hash_table_empty(ptr_hash_table *table);
void ptr_hash_table_destroy(ptr_hash_table *table);
size_t ptr_hash_table_count(const ptr_hash_table *table);
size_t ptr_hash_table_size(const ptr_hash_table *table);
double ptr_hash_table_collision_ratio(const ptr_hash_table *table);

// h = h * 67 + c - 113 over the bytes of TEXT.
uint32_t hash_string_value(const char *text);
// Bob Jenkins' 1996 lookup2 hash of LENGTH bytes, started from SEED.
uint32_t hash_bytes_with_seed(const void *bytes, size_t length, uint32_t seed);
// One lookup2 mixing round of P's two halves.
uint32_t hash_pointer_value(const void *p);
// The lookup2 mixing round on three words.
void hash_mix(uint32_t &a, uint32_t &b, uint32_t &c);

int ptr_hash_pointer_equal(const void *a, const void *b);
int ptr_hash_string_equal(const void *a, const void *b);

#endif
