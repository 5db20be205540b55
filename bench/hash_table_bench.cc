// Insertion into and lookup in the open-addressing hash tables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hash-table.h"
#include "support/ptr-hash.h"

namespace {

typedef hash_table<location_set_traits> location_set;

// The fixed seed gives the same keys on every run, so timings compare like with like. Values 0 and
// 1 are dropped and redrawn until there are count keys. Repeats are possible.
std::vector<uint32_t> keys(size_t count) {
  std::mt19937 random(1);
  std::vector<uint32_t> result;
  while (result.size() < count) {
    uint32_t key = random();
    if (key > 1) result.push_back(key);
  }
  return result;
}

void BM_HashTableInsert(benchmark::State &state) {
  std::vector<uint32_t> input = keys(state.range(0));
  for (auto _ : state) {
    location_set set;
    // Creating and disposing happen inside the timed loop, so each iteration fills a fresh table
    // and pays for both.
    set.create(13, false, false);
    // The key doubles as its own hash. The call only returns a slot, so the key must be stored at
    // once to complete the insertion.
    for (uint32_t key : input) set.slot_for_hash(key, key, true)->key = key;
    benchmark::DoNotOptimize(set.entries);
    set.dispose();
  }
  state.SetItemsProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_HashTableInsert)->Arg(1000)->Arg(100000);

void BM_HashTableLookup(benchmark::State &state) {
  std::vector<uint32_t> input = keys(state.range(0));
  location_set set;
  set.create(13, false, false);
  // Filled once before timing starts, so every timed lookup is for a key that is present.
  for (uint32_t key : input) set.slot_for_hash(key, key, true)->key = key;
  for (auto _ : state)
    for (uint32_t key : input) benchmark::DoNotOptimize(set.slot_for_hash(key, key, false));
  state.SetItemsProcessed(state.iterations() * input.size());
  set.dispose();
}
BENCHMARK(BM_HashTableLookup)->Arg(1000)->Arg(100000);

// Entries are integers cast to pointers and are never dereferenced, so narrowing one gives back
// its 32-bit key.
uint32_t value_hash(const void *entry) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
}

void BM_PtrHashTableInsertAndFind(benchmark::State &state) {
  std::vector<uint32_t> input = keys(state.range(0));
  for (auto _ : state) {
    ptr_hash_table *table = ptr_hash_table_create(0, value_hash, ptr_hash_pointer_equal, nullptr);
    for (uint32_t key : input) {
      void *entry = reinterpret_cast<void *>(static_cast<uintptr_t>(key));
      *ptr_hash_table_slot(table, entry, 1) = entry;
    }
    for (uint32_t key : input)
      benchmark::DoNotOptimize(
          ptr_hash_table_find(table, reinterpret_cast<void *>(static_cast<uintptr_t>(key))));
    ptr_hash_table_destroy(table);
  }
  // Doubled because each key is inserted once and looked up once.
  state.SetItemsProcessed(state.iterations() * input.size() * 2);
}
BENCHMARK(BM_PtrHashTableInsertAndFind)->Arg(1000)->Arg(100000);

}  // namespace
