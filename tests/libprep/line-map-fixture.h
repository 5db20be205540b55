// A line-map set prepared for a test and released after it.
#ifndef VORN_TESTS_LIBPREP_LINE_MAP_FIXTURE_H
#define VORN_TESTS_LIBPREP_LINE_MAP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>

#include "libprep/line-map.h"

class LineMapFixture : public testing::Test {
 protected:
  void SetUp() override { linemap_prepare_set(&set, BUILTINS_LOCATION); }

  void TearDown() override {
    // Each macro map owns its token_locations array, so these go before the array of maps that
    // points to them.
    for (int i = 0; i < set.macro_used; ++i) free(set.macro_maps[i].token_locations);
    free(set.macro_maps);
    free(set.ordinary_maps);
    free(set.adhoc_array);
    linemap_free_adhoc_table(&set);
  }

  const ordinary_map *enter(const char *file, unsigned sysp = 0) {
    return linemap_start_map(&set, LC_ENTER, sysp, file, 1);
  }
  location_t line(uint32_t number, unsigned hint = 80) {
    return linemap_begin_line(&set, number, hint);
  }
  location_t column(unsigned number) { return linemap_location_for_column(&set, number); }
  const ordinary_map *map_at(int index) { return &set.ordinary_maps[index]; }
  // Works in two steps: the location is resolved to where its token is spelled, which also picks
  // the map, and the result is expanded against that map.
  expanded_source_location expand(location_t loc) {
    const ordinary_map *map = nullptr;
    location_t resolved = linemap_resolve_location(&set, loc, LRK_SPELLING_LOCATION, &map);
    return linemap_expand_location(&set, map, resolved);
  }

  linemap_set set;
};

// The name record the macro maps point at: its first field is the name.
struct test_macro_name {
  const char *name;
};

// The cast holds only while name stays the first field, since the string is looked up at the start
// of the record.
inline const ident_node *macro_named(const test_macro_name &name) {
  return reinterpret_cast<const ident_node *>(&name);
}

#endif
