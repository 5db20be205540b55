// Prime-size lookup, the checking error and the hash-table usage registry.
#include "hash-table.h"

#include <cstdio>
#include <cstdlib>

#include "mem-stats.h"

// The assertion runs before the return because the search can yield PRIME_TABLE_ROWS for an
// oversized N, and callers index prime_table with the result unchecked.
unsigned hash_table_higher_prime_index(uint64_t n) {
  unsigned index = prime_index_at_least(n);
  VORN_ASSERT(index < PRIME_TABLE_ROWS, "the last prime, near 2^32, is beyond any table's size");
  return index;
}

void hashtab_chk_error(void) {
  fprintf(stderr,
          "hash table checking failed: equal operator returns true for a pair of values "
          "with a different hash value\n");
  VORN_UNREACHABLE("every table's traits give equal values equal hashes");
}

namespace {

// Null until the first request for the registry, and null again after the exit handler has run.
memory_usage_registry<hash_table_usage_record> *table_registry = nullptr;

void destroy_table_registry(void) {
  memory_usage_registry_destroy(*table_registry);
  free(table_registry);
  table_registry = nullptr;
}

}  // namespace

memory_usage_registry<hash_table_usage_record> &hash_table_usage_registry(void) {
  if (!table_registry) {
    // The storage is raw zeroed memory and no constructor runs, so the create call below sets it
    // up, and teardown pairs the destroy call with free.
    table_registry = static_cast<memory_usage_registry<hash_table_usage_record> *>(
        checked_calloc(1, sizeof(memory_usage_registry<hash_table_usage_record>)));
    memory_usage_registry_create(*table_registry);
    atexit(destroy_table_registry);
  }
  return *table_registry;
}
