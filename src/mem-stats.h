// Memory-usage registries: how much memory each allocation site holds.
//
// A registry keeps three hash tables: allocation sites (usage_origin) to
// their usage records, objects to the record of their site, and a third map
// of the same shape.  Registering an object finds or makes the record of
// its site; the record then accumulates sizes and counts.  The vector
// registry is built before main runs and torn down at exit; the hash-table
// registry is built on first use.  memory_usage_dump prints one origin's
// sites as a table on standard error, smallest use first.
#ifndef VORN_MEM_STATS_H
#define VORN_MEM_STATS_H

#include <cstddef>
#include <cstdint>

#include "hash-table.h"

enum usage_origin_kind : uint32_t {
  HASH_TABLE_ORIGIN,
  HASH_MAP_ORIGIN,
  HASH_SET_ORIGIN,
  VEC_ORIGIN,
  BITMAP_ORIGIN,
  VGC_ORIGIN,
  ALLOC_POOL_ORIGIN,
  USAGE_ORIGIN_COUNT
};
extern const char *const usage_origin_names[USAGE_ORIGIN_COUNT];

// An allocation site.  Two sites are equal when their file pointer,
// function pointer and line are.
struct usage_origin {
  const char *file;
  const char *function;
  uint32_t line;
  uint32_t origin;
};
uint32_t usage_origin_hash(const usage_origin *site);

// What the vectors of one site hold.
struct usage_record {
  uint64_t allocated;  // bytes
  uint64_t times;      // registrations
  uint64_t peak;       // bytes
  uint64_t instances;  // objects sharing the record
  uint64_t items;
  uint64_t peak_items;
  uint64_t element_size;
};

// What the hash tables of one site hold.
struct hash_table_usage_record {
  uint64_t allocated;
  uint64_t times;
  uint64_t peak;
  uint64_t instances;
};

template <typename Record>
struct usage_location_traits {
  typedef pointer_map_entry<usage_origin, Record *> value_type;
  typedef const usage_origin *compare_type;
  static uint32_t hash(const value_type &v) { return usage_origin_hash(v.key); }
  static bool equal(const value_type &v, const usage_origin *site) {
    return v.key->file == site->file && v.key->function == site->function &&
           v.key->line == site->line;
  }
};

template <typename Record>
struct usage_object_entry {
  const void *key;
  Record *record;
  uint64_t size;
};

template <typename Record>
struct usage_object_traits {
  typedef usage_object_entry<Record> value_type;
  typedef const void *compare_type;
  static uint32_t hash(const value_type &v) { return hash_table_pointer_hash(v.key); }
  static bool equal(const value_type &v, const void *object) { return v.key == object; }
};

template <typename Record>
struct memory_usage_registry {
  hash_table<usage_location_traits<Record>> locations;
  hash_table<usage_object_traits<Record>> objects;
  hash_table<usage_object_traits<Record>> reverse_objects;
};

template <typename Record>
void memory_usage_registry_create(memory_usage_registry<Record> &registry) {
  registry.locations.create(13, false, false);
  registry.objects.create(13, false, false);
  registry.reverse_objects.create(13, false, false);
}

// Deletes every site and record, then the maps' slot arrays.
template <typename Record>
void memory_usage_registry_destroy(memory_usage_registry<Record> &registry) {
  registry.locations.for_each([](pointer_map_entry<usage_origin, Record *> &entry) {
    free(entry.key);
    free(entry.value);
  });
  registry.locations.dispose();
  registry.objects.dispose();
  registry.reverse_objects.dispose();
}

// Enters OBJECT under SITE, a heap record that the registry takes over (and
// frees at once when the site is known already).  Returns the site's record.
template <typename Record>
Record *register_descriptor(memory_usage_registry<Record> &registry, const void *object,
                            usage_origin *site) {
  uint32_t hash = usage_origin_hash(site);
  auto *location = registry.locations.slot_for_hash(site, hash, true);
  Record *record;
  if (location->key) {
    free(site);
    record = location->value;
    record->instances++;
  } else {
    record = static_cast<Record *>(checked_calloc(1, sizeof(Record)));
    record->instances = 1;
    location->key = site;
    location->value = record;
  }
  auto *entry = registry.objects.slot_for_hash(object, hash_table_pointer_hash(object), true);
  if (!entry->key) {
    entry->key = object;
    entry->record = record;
    entry->size = 0;
  }
  return record;
}

// The vector registry.
void vec_memory_stats_init(void);
void vec_memory_stats_fini(void);
memory_usage_registry<usage_record> &vec_usage_registry(void);
// Counts ELEMENTS elements of ELEMENT_SIZE bytes newly held by OBJECT.
void vec_register_overhead(const void *object, size_t elements, size_t element_size);
// Counts BYTES and ELEMENTS given back by OBJECT; REMOVE forgets the object.
void release_overhead(const void *object, size_t bytes, size_t elements, bool remove);
// Adds ELEMENTS elements of ELEMENT_SIZE bytes to RECORD's counts.
void usage_record_add(usage_record &record, size_t elements, size_t element_size);

void memory_usage_dump(memory_usage_registry<usage_record> &registry, usage_origin_kind origin);
void vec_memory_stats_dump(void);

// The hash-table registry, made on first use.
memory_usage_registry<hash_table_usage_record> &hash_table_usage_registry(void);

#endif
