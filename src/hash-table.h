// Open-addressing hash table with double hashing over prime sizes.
//
// One algorithm serves entries of any shape.  An entry (a slot) is a plain
// record whose first member, `key`, is a pointer or an integer; key 0 marks
// an empty slot and key 1 a deleted one, so neither can be stored.  A use
// supplies traits:
//   value_type    the slot record;
//   compare_type  what lookups are given;
//   hash(value)   the 32-bit hash of a stored entry (used when rehashing);
//   equal(value, key)  whether a stored entry matches a lookup key.
// Lookups start at hash mod size and step by 1 + hash mod (size - 2),
// wrapping at size; both remainders use the prime table's reciprocals.  An
// insertion reuses the first deleted slot on its path.  The table expands
// before an insertion would find it three quarters full, and expansion also
// shrinks a table whose live entries fill less than an eighth of it.  The
// probe order is observable through traversal, which visits slots in order.
#ifndef VORN_HASH_TABLE_H
#define VORN_HASH_TABLE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "invariant.h"
#include "support/alloc.h"
#include "support/primes.h"
#include "support/ptr-hash.h"
#include "vgc-none.h"

// The smallest row of the prime table whose prime is at least N; an
// internal error when N is above the largest prime.
unsigned hash_table_higher_prime_index(uint64_t n);

// Reports an equality function that disagrees with its hash; never returns.
[[noreturn]] void hashtab_chk_error(void);

template <typename Key>
inline uintptr_t hash_table_key_word(Key key) {
  if constexpr (std::is_pointer<Key>::value)
    return reinterpret_cast<uintptr_t>(key);
  else
    return static_cast<uintptr_t>(key);
}

template <typename Traits>
struct hash_table {
  typedef typename Traits::value_type value_type;
  typedef typename Traits::compare_type compare_type;
  typedef decltype(value_type::key) key_type;
  static_assert(std::is_trivially_copyable<value_type>::value, "slots are plain records");

  value_type *entries;
  uint64_t size;
  uint64_t elements;  // slots in use, deleted ones included
  uint64_t deleted;
  uint32_t searches;
  uint32_t collisions;
  uint32_t prime_index;
  bool collector;  // slot arrays come from the collector layer
  bool sanitize;   // recorded, not consulted

  static bool is_empty(const value_type &v) { return hash_table_key_word(v.key) == 0; }
  static bool is_deleted(const value_type &v) { return hash_table_key_word(v.key) == 1; }
  static bool is_live(const value_type &v) { return hash_table_key_word(v.key) > 1; }

  // A table of at least N slots.
  void create(uint64_t n, bool collector_memory, bool sanitize_flag) {
    prime_index = hash_table_higher_prime_index(n);
    size = prime_table[prime_index].prime;
    collector = collector_memory;
    sanitize = sanitize_flag;
    elements = 0;
    deleted = 0;
    searches = 0;
    collisions = 0;
    entries = alloc_entries(size);
  }

  // Frees the slot array; the entries' own memory is the owner's.
  void dispose() {
    free_entries(entries);
    entries = nullptr;
    size = elements = deleted = 0;
  }

  uint64_t live_count() const { return elements - deleted; }

  // The slot holding KEY, or the empty slot that ends its probe sequence.
  value_type *lookup_with_hash(const compare_type &key, uint32_t hash) {
    searches++;
    uint64_t index = prime_table_mod(hash, prime_index);
    value_type *slot = &entries[index];
    if (is_empty(*slot) || (is_live(*slot) && Traits::equal(*slot, key))) return slot;
    uint64_t step = 1 + prime_table_mod_minus_2(hash, prime_index);
    for (;;) {
      slot = next_probe(index, step);
      if (is_empty(*slot) || (is_live(*slot) && Traits::equal(*slot, key))) return slot;
    }
  }

  // The slot holding KEY.  When absent: null without INSERT; with INSERT a
  // free slot (the first deleted one passed, else the empty one that ended
  // the search) for the caller to fill.
  value_type *slot_for_hash(const compare_type &key, uint32_t hash, bool insert) {
    if (insert && elements * 4 >= size * 3) expand();
    searches++;
    value_type *first_deleted = nullptr;
    uint64_t index = prime_table_mod(hash, prime_index);
    value_type *slot = &entries[index];
    if (!is_empty(*slot)) {
      if (is_deleted(*slot))
        first_deleted = slot;
      else if (Traits::equal(*slot, key))
        return slot;
      uint64_t step = 1 + prime_table_mod_minus_2(hash, prime_index);
      for (;;) {
        slot = next_probe(index, step);
        if (is_empty(*slot)) break;
        if (is_deleted(*slot)) {
          if (!first_deleted) first_deleted = slot;
        } else if (Traits::equal(*slot, key)) {
          return slot;
        }
      }
    }
    if (!insert) return nullptr;
    if (first_deleted) {
      deleted--;
      memset(static_cast<void *>(first_deleted), 0, sizeof(value_type));
      return first_deleted;
    }
    elements++;
    return slot;
  }

  // Marks SLOT deleted.
  void empty_slot(value_type *slot) {
    if constexpr (std::is_pointer<key_type>::value)
      slot->key = reinterpret_cast<key_type>(uintptr_t{1});
    else
      slot->key = 1;
    deleted++;
  }

  // Rehashes into a fresh array: larger when live entries fill more than
  // half of the table, smaller when they fill less than an eighth of a
  // table above 32 slots, else of the same size.
  void expand() {
    uint64_t live = elements - deleted;
    unsigned index = prime_index;
    if (size < 2 * live || (size > 32 && live * 8 < size))
      index = hash_table_higher_prime_index(2 * live);
    uint64_t new_size = prime_table[index].prime;
    value_type *old_entries = entries;
    uint64_t old_size = size;
    entries = alloc_entries(new_size);
    size = new_size;
    prime_index = index;
    elements = live;
    deleted = 0;
    for (uint64_t i = 0; i < old_size; ++i)
      if (is_live(old_entries[i])) *empty_slot_for(Traits::hash(old_entries[i])) = old_entries[i];
    free_entries(old_entries);
  }

  // Calls VISIT on every live entry in slot order.
  template <typename Visit>
  void for_each(Visit visit) {
    for (uint64_t i = 0; i < size; ++i)
      if (is_live(entries[i])) visit(entries[i]);
  }

 private:
  // Moves INDEX on by STEP, counting a collision.
  value_type *next_probe(uint64_t &index, uint64_t step) {
    collisions++;
    index += step;
    if (index >= size) index -= size;
    return &entries[index];
  }

  value_type *alloc_entries(uint64_t count) {
    // Collector memory is asked for without a finalizer: the collector-less
    // layer rejects finalizers, and a table must be able to grow.
    void *block = collector ? vgc_internal_cleared_alloc(count * sizeof(value_type), nullptr,
                                                         sizeof(value_type), count)
                            : checked_calloc(count, sizeof(value_type));
    VORN_ASSERT(block, "both allocators end the run rather than return null");
    return static_cast<value_type *>(block);
  }

  void free_entries(value_type *block) {
    if (collector)
      gc_free(block);
    else
      free(block);
  }

  // The first empty slot of HASH's probe sequence, for an array that holds
  // no deleted slots.
  value_type *empty_slot_for(uint32_t hash) {
    uint64_t index = prime_table_mod(hash, prime_index);
    if (is_empty(entries[index])) return &entries[index];
    uint64_t step = 1 + prime_table_mod_minus_2(hash, prime_index);
    for (;;) {
      index += step;
      if (index >= size) index -= size;
      if (is_empty(entries[index])) return &entries[index];
    }
  }
};

// The library's kinds of entries.

// A set of 32-bit values (source locations): hashed and compared as is.
struct location_set_entry {
  uint32_t key;
};
struct location_set_traits {
  typedef location_set_entry value_type;
  typedef uint32_t compare_type;
  static uint32_t hash(const value_type &v) { return v.key; }
  static bool equal(const value_type &v, uint32_t key) { return v.key == key; }
};

// A map from pointers, hashed on the address shifted right by 3 and
// compared by identity.
inline uint32_t hash_table_pointer_hash(const void *p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 3);
}
template <typename Key, typename Value>
struct pointer_map_entry {
  Key *key;
  Value value;
};
template <typename Key, typename Value>
struct pointer_map_traits {
  typedef pointer_map_entry<Key, Value> value_type;
  typedef const Key *compare_type;
  static uint32_t hash(const value_type &v) { return hash_table_pointer_hash(v.key); }
  static bool equal(const value_type &v, const Key *key) { return v.key == key; }
};

// A map from owned NUL-terminated strings.
template <typename Value>
struct string_map_entry {
  char *key;
  Value value;
};
template <typename Value>
struct string_map_traits {
  typedef string_map_entry<Value> value_type;
  typedef const char *compare_type;
  static uint32_t hash(const value_type &v) { return hash_string_value(v.key); }
  static bool equal(const value_type &v, const char *key) { return strcmp(v.key, key) == 0; }
};

#endif
