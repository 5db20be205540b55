// Location lookup over a set of 10,000 ordinary maps and 10,000 macro maps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "libprep/line-map.h"

namespace {

const int MAP_COUNT = 10000;

struct name_record {
  const char *name;
};

// Adds all ordinary maps before any macro map, because the macro maps need an ordinary location to
// expand at. The loops record 10,000 * 4 * 5 = 200,000 ordinary locations.
struct populated_set {
  populated_set() {
    linemap_prepare_set(&set, BUILTINS_LOCATION);
    set.default_range_bits = 5;
    linemap_start_map(&set, LC_ENTER, 0, "main.c", 1);
    for (int i = 0; i < MAP_COUNT; ++i) {
      // The first map is already open from LC_ENTER, so renaming starts at i = 1. Each map starts
      // 1000 lines after the previous one.
      if (i) linemap_start_map(&set, LC_RENAME, 0, "main.c", i * 1000);
      for (int line = 0; line < 4; ++line) {
        linemap_begin_line(&set, i * 1000 + line + 1, 80);
        // Gives columns 1, 13, 25, 37 and 49, all below the 80 passed for the line.
        for (unsigned column = 1; column < 60; column += 12)
          ordinary.push_back(linemap_location_for_column(&set, column));
      }
    }
    location_t at = ordinary.front();
    for (int i = 0; i < MAP_COUNT; ++i) {
      // Asks for 1 to 7 tokens in turn, never zero, and places every expansion at the first
      // ordinary location.
      const macro_map *map = linemap_open_macro_map(
          &set, reinterpret_cast<const ident_node *>(&macro_name), at, 1 + i % 7);
      for (uint32_t t = 0; t < map->token_count; ++t) macro.push_back(map->start + t);
    }
  }
  ~populated_set() {
    // Each map's token_locations has to be freed before the array that holds the maps, since the
    // pointers are read from it.
    for (int i = 0; i < set.macro_used; ++i) free(set.macro_maps[i].token_locations);
    free(set.macro_maps);
    free(set.ordinary_maps);
    free(set.adhoc_array);
    linemap_free_adhoc_table(&set);
  }

  linemap_set set;
  name_record macro_name = {"M"};
  std::vector<location_t> ordinary;  // increasing
  std::vector<location_t> macro;     // decreasing
};

// Built on the first call and kept until the process ends, so all benchmarks share one set. They
// call this before their timed loops, which keeps the building out of the results.
populated_set &shared_set() {
  static populated_set *set = new populated_set;
  return *set;
}

// Shuffles a copy, leaving the shared vectors in order for the sequential benchmarks. The fixed
// seed repeats the same order on every run.
std::vector<location_t> shuffled(std::vector<location_t> locations) {
  std::mt19937 random(42);
  std::shuffle(locations.begin(), locations.end(), random);
  return locations;
}

// Source order: consecutive locations mostly hit the cached map.
void BM_OrdinaryLookupSequential(benchmark::State &state) {
  populated_set &p = shared_set();
  for (auto _ : state)
    for (location_t loc : p.ordinary) benchmark::DoNotOptimize(linemap_find_map(&p.set, loc));
  state.SetItemsProcessed(state.iterations() * p.ordinary.size());
}
BENCHMARK(BM_OrdinaryLookupSequential);

// Random order: a binary search for almost every lookup.
void BM_OrdinaryLookupRandom(benchmark::State &state) {
  populated_set &p = shared_set();
  // Shuffled before the loop so that only lookups are timed.
  std::vector<location_t> locations = shuffled(p.ordinary);
  for (auto _ : state)
    for (location_t loc : locations) benchmark::DoNotOptimize(linemap_find_map(&p.set, loc));
  state.SetItemsProcessed(state.iterations() * locations.size());
}
BENCHMARK(BM_OrdinaryLookupRandom);

// Walks the locations in the order they were recorded: rising within a map, with neighbours
// usually in the same map.
void BM_MacroLookupSequential(benchmark::State &state) {
  populated_set &p = shared_set();
  for (auto _ : state)
    for (location_t loc : p.macro) benchmark::DoNotOptimize(linemap_find_map(&p.set, loc));
  state.SetItemsProcessed(state.iterations() * p.macro.size());
}
BENCHMARK(BM_MacroLookupSequential);

void BM_MacroLookupRandom(benchmark::State &state) {
  populated_set &p = shared_set();
  std::vector<location_t> locations = shuffled(p.macro);
  for (auto _ : state)
    for (location_t loc : locations) benchmark::DoNotOptimize(linemap_find_map(&p.set, loc));
  state.SetItemsProcessed(state.iterations() * locations.size());
}
BENCHMARK(BM_MacroLookupRandom);

// Times both steps a location goes through to become readable. Only ordinary locations are used,
// so no macro expansion has to be unwound.
void BM_ExpandThroughResolution(benchmark::State &state) {
  populated_set &p = shared_set();
  std::vector<location_t> locations = shuffled(p.ordinary);
  for (auto _ : state)
    for (location_t loc : locations) {
      const ordinary_map *map;
      // Fills in map as well as the location, and the expansion below needs both, so this must run
      // first.
      location_t resolved = linemap_resolve_location(&p.set, loc, LRK_SPELLING_LOCATION, &map);
      benchmark::DoNotOptimize(linemap_expand_location(&p.set, map, resolved));
    }
  state.SetItemsProcessed(state.iterations() * locations.size());
}
BENCHMARK(BM_ExpandThroughResolution);

}  // namespace
