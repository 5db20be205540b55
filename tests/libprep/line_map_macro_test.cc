/*
 * Tests macro locations, the numbers handed out downward from 0x7FFFFFFF for the tokens of macro
 * expansions. A map is opened for an expansion with its token count, then a token is recorded with
 * two locations: where it was spelled and where it stands in the macro's definition. The two
 * fixture classes build chains of such maps on top of ordinary lines, which have to be begun
 * first, and their tests follow the chains by resolving, comparing and unwinding. The other tests
 * cover allocation limits, lookup by index and calls that must abort.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <vector>

#include "libprep/line-map-fixture.h"
#include "libprep/line-map.h"

namespace {

using LineMapMacro = LineMapFixture;
using LineMapMacroDeath = LineMapFixture;

TEST_F(LineMapMacro, MapsAreAllocatedDownward) {
  enter("main.c");
  location_t at = line(1, 80);
  test_macro_name a = {"A"}, b = {"B"};
  EXPECT_FALSE(linemap_tracks_macro_expansions(&set));
  const macro_map *first = linemap_open_macro_map(&set, macro_named(a), at, 3);
  ASSERT_NE(first, nullptr);
  // Three tokens take the top three numbers below 0x80000000, so the map starts at 0x80000000 - 3.
  // The next map ends where this one starts: 0x7FFFFFFD - 2 = 0x7FFFFFFB.
  EXPECT_EQ(first->start, 0x7FFFFFFDu);
  EXPECT_TRUE(linemap_tracks_macro_expansions(&set));
  const macro_map *second = linemap_open_macro_map(&set, macro_named(b), at, 2);
  EXPECT_EQ(second->start, 0x7FFFFFFBu);
  EXPECT_EQ(linemap_lowest_macro_location(&set), 0x7FFFFFFBu);
  // Opening a map can grow the array and move it, so the pointer is taken again from the set
  // before it is compared.
  first = &set.macro_maps[0];
  for (location_t loc : {0x7FFFFFFDu, 0x7FFFFFFEu, 0x7FFFFFFFu})
    EXPECT_EQ(linemap_find_map(&set, loc), first) << loc;
  for (location_t loc : {0x7FFFFFFBu, 0x7FFFFFFCu})
    EXPECT_EQ(linemap_find_map(&set, loc), second) << loc;
  EXPECT_TRUE(linemap_is_macro_map(first));
  EXPECT_FALSE(linemap_is_macro_map(map_at(0)));
  EXPECT_FALSE(linemap_is_macro_map(nullptr));
  EXPECT_TRUE(linemap_is_macro_location(&set, 0x7FFFFFFB));
  // One below the lowest macro location is no longer a macro location, although no ordinary map
  // has reached that number either.
  EXPECT_FALSE(linemap_is_macro_location(&set, 0x7FFFFFFA));
  EXPECT_STREQ(linemap_macro_map_name(second), "B");
  EXPECT_EQ(linemap_record_macro_token(first, 2, at, at), 0x7FFFFFFFu);
}

TEST_F(LineMapMacro, TooManyTokensAreRefused) {
  test_macro_name m = {"M"};
  // 0x80000000 - 0x10000001 is 0x6FFFFFFF, one below the limit of 0x70000000 that macro locations
  // must not cross.
  EXPECT_EQ(linemap_open_macro_map(&set, macro_named(m), 0, 0x10000001), nullptr);
  ASSERT_NE(linemap_open_macro_map(&set, macro_named(m), 0, 3), nullptr);
  // 3 locations are taken: 0x10000000 - 3 remain above the limit.
  EXPECT_EQ(linemap_open_macro_map(&set, macro_named(m), 0, 0x0FFFFFFE), nullptr);
  // A count beyond the lowest macro location must not wrap around.
  EXPECT_EQ(linemap_open_macro_map(&set, macro_named(m), 0, 0xFFFFFFFF), nullptr);
  // Taken from 0x7FFFFFFD in 32 bits, this count wraps to 0xEFFFFFFD, which a plain comparison
  // with the lower limit would accept.
  EXPECT_EQ(linemap_open_macro_map(&set, macro_named(m), 0, 0x90000000), nullptr);
  // Refused requests leave no half-made map behind; the one map is the successful request for 3
  // tokens.
  EXPECT_EQ(set.macro_used, 1);
}

// OUTER(x) is defined on line 2 as "x D1"; INNER(y) on line 3 as "y".
// Line 10 reads OUTER(a): OUTER's second token D1 expands INNER, whose one
// token is OUTER's argument token, spelled at 'a'.
class NestedExpansion : public LineMapFixture {
 protected:
  // Ordinary locations come first, in rising line order, because the macro maps refer to them.
  // OUTER then takes 0x7FFFFFFE and 0x7FFFFFFF, and INNER takes 0x7FFFFFFD, so an inner expansion
  // has lower numbers than the one around it.
  void SetUp() override {
    LineMapFixture::SetUp();
    enter("main.c");
    line(2, 80);
    d0 = column(20);
    d1 = column(25);
    line(3, 80);
    d2 = column(30);
    line(10, 80);
    expansion = column(1);
    argument = column(7);
    const macro_map *outer = linemap_open_macro_map(&set, macro_named(outer_name), expansion, 2);
    m1 = linemap_record_macro_token(outer, 0, argument, d0);
    linemap_record_macro_token(outer, 1, d1, d1);
    // INNER's expansion point is itself a macro location, OUTER's second token. This is what nests
    // the maps.
    const macro_map *inner = linemap_open_macro_map(&set, macro_named(inner_name), m1 + 1, 1);
    // The spelling is m1 rather than the argument, so finding the spelling of m2 takes two steps:
    // m2 to m1, then m1 to argument.
    m2 = linemap_record_macro_token(inner, 0, m1, d2);
  }

  // Looked up in the set at each call, so the pointer stays right if the array has moved since the
  // map was opened.
  const macro_map *outer() { return &set.macro_maps[0]; }
  const macro_map *inner() { return &set.macro_maps[1]; }

  test_macro_name outer_name = {"OUTER"}, inner_name = {"INNER"};
  location_t d0, d1, d2, expansion, argument, m1, m2;
};

TEST_F(NestedExpansion, ResolutionModes) {
  const ordinary_map *map = nullptr;
  // The three modes leave m2 by different links: spelling goes through m1 to argument, expansion
  // goes through m1 + 1 to OUTER's expansion point, and definition goes straight to d2 in INNER's
  // body.
  EXPECT_EQ(linemap_resolve_location(&set, m2, LRK_SPELLING_LOCATION, &map), argument);
  EXPECT_EQ(map, map_at(0));
  EXPECT_EQ(linemap_resolve_location(&set, m2, LRK_MACRO_EXPANSION_POINT, &map), expansion);
  EXPECT_EQ(linemap_resolve_location(&set, m2, LRK_MACRO_DEFINITION_LOCATION, &map), d2);
  EXPECT_EQ(linemap_resolve_location(&set, m1, LRK_MACRO_DEFINITION_LOCATION, &map), d0);
  // An ordinary location comes back unchanged in each mode. Location 1 has no map, and the map
  // left by the previous call must then be overwritten with null.
  for (int mode : {0, 1, 2}) {
    map = nullptr;
    EXPECT_EQ(linemap_resolve_location(&set, argument, mode, &map), argument);
    EXPECT_EQ(map, map_at(0));
    EXPECT_EQ(linemap_resolve_location(&set, 1, mode, &map), 1u);
    EXPECT_EQ(map, nullptr);
  }
  EXPECT_EQ(linemap_expansion_line(&set, m2), 10u);
  EXPECT_STREQ(linemap_expansion_file(&set, m2), "main.c");
  EXPECT_EQ(linemap_expansion_line(&set, 0), 0u);
  EXPECT_EQ(linemap_expansion_file(&set, 1), nullptr);
  EXPECT_EQ(linemap_macro_token_spelling(&set, outer(), m1), argument);
}

TEST_F(NestedExpansion, AdhocMacroLocationsResolveThroughTheirLocus) {
  int data = 0;
  // The data pointer forces an ad-hoc entry, so the result carries the high bit and is not itself
  // a number within INNER's range.
  location_t adhoc = linemap_combine_location(&set, m2, {m2, m2}, &data);
  const ordinary_map *map = nullptr;
  EXPECT_EQ(linemap_resolve_location(&set, adhoc, LRK_SPELLING_LOCATION, &map), argument);
  EXPECT_EQ(linemap_find_map(&set, adhoc), inner());
  EXPECT_TRUE(linemap_is_macro_location(&set, adhoc));
}

TEST_F(NestedExpansion, Comparison) {
  // The sign is positive when the first location comes before the second. Tokens of one map are
  // compared by their index, here 1 - 0.
  EXPECT_EQ(linemap_compare_locations(&set, m1, m1 + 1), 1);
  EXPECT_EQ(linemap_compare_locations(&set, m1 + 1, m1), -1);
  // A macro token against an ordinary location is compared by its expansion point, which makes
  // these two equal.
  EXPECT_EQ(linemap_compare_locations(&set, m1, expansion), 0);
  // INNER's token steps out to OUTER's second token, one after m1.
  EXPECT_EQ(linemap_compare_locations(&set, m2, m1), -1);
  EXPECT_EQ(linemap_compare_locations(&set, expansion, argument),
            static_cast<int>(argument - expansion));
  EXPECT_EQ(linemap_compare_locations(&set, argument, d0), -static_cast<int>(argument - d0));
}

TEST_F(NestedExpansion, CommonMacroMap) {
  location_t a = 0, b = 0;
  // m2 is stepped out of INNER to its expansion point m1 + 1, where both locations lie in OUTER.
  // The outputs receive the locations as seen in that common map.
  EXPECT_EQ(linemap_common_macro_map(&set, m2, m1, &a, &b), outer());
  EXPECT_EQ(a, m1 + 1);
  EXPECT_EQ(b, m1);
  a = b = 5;
  EXPECT_EQ(linemap_common_macro_map(&set, m2, argument, &a, &b), nullptr);
  EXPECT_EQ(a, 5u);  // written only on success
  EXPECT_EQ(b, 5u);
}

TEST_F(NestedExpansion, SpelledInMacroDefinition) {
  // D1 was recorded with the same spelling and definition location, as it comes from OUTER's body.
  // The tokens at m1 and m2 trace back to the argument, which was written outside the definition.
  EXPECT_TRUE(linemap_spelled_in_macro_definition(&set, m1 + 1));
  EXPECT_FALSE(linemap_spelled_in_macro_definition(&set, m1));
  EXPECT_FALSE(linemap_spelled_in_macro_definition(&set, m2));
  EXPECT_FALSE(linemap_spelled_in_macro_definition(&set, argument));
}

TEST_F(NestedExpansion, UnwindOneStep) {
  const line_map *map = inner();
  // m2 was spelled at a macro location, so one step leads there and not to INNER's expansion point
  // m1 + 1. D1 was spelled at an ordinary location, so its step goes to the expansion point.
  EXPECT_EQ(linemap_unwind_one_macro(&set, m2, &map), m1);
  EXPECT_EQ(map, outer());
  map = outer();
  EXPECT_EQ(linemap_unwind_one_macro(&set, m1 + 1, &map), expansion);
  EXPECT_EQ(map, map_at(0));
}

TEST_F(LineMapMacroDeath, UnknownResolutionMode) {
  enter("main.c");
  location_t loc = line(1, 80);
  // The call runs in a child process, so the abort does not end the test run. The pattern leaves
  // the source line number open.
  EXPECT_EXIT(linemap_resolve_location(&set, loc, 3, nullptr), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in linemap_resolve_location, at "
              "libprep/line-map-macro.cc:[0-9]+\n");
}

TEST_F(LineMapMacroDeath, SameExpansionPointWithoutCommonMap) {
  enter("main.c");
  line(1, 80);
  location_t at = column(4);
  test_macro_name x = {"X"}, y = {"Y"};
  // The start is read at once, so no map pointer is held while the next map is opened.
  location_t a = linemap_open_macro_map(&set, macro_named(x), at, 1)->start;
  location_t b = linemap_open_macro_map(&set, macro_named(y), at, 1)->start;
  // X and Y are siblings: neither is nested in the other, and both step out to the same point.
  // Nothing is left to order them by, so the comparison aborts.
  EXPECT_EXIT(linemap_compare_locations(&set, a, b), testing::KilledBySignal(SIGABRT),
              "^internal compiler error: in linemap_compare_locations, at "
              "libprep/line-map-macro.cc:[0-9]+\n");
}

// sys.h (a system header) defines S as "s" on its line 1; main.c expands S
// on line 5, a built-in macro B on line 6 and its own macro U on line 7.
class SystemMacros : public LineMapFixture {
 protected:
  void SetUp() override {
    LineMapFixture::SetUp();
    enter("main.c");
    line(1, 80);
    column(1);
    enter("sys.h", 1);
    line(1, 80);
    in_header = column(9);
    // Leaving restores main.c and its non-system state from the including map; the lines begun
    // after this belong to user code again.
    linemap_start_map(&set, LC_LEAVE, 0, nullptr, 0);
    line(4, 80);
    user_definition = column(12);
    line(5, 80);
    system_use = column(3);
    line(6, 80);
    builtin_use = column(3);
    line(7, 80);
    user_use = column(3);
    const macro_map *s = linemap_open_macro_map(&set, macro_named(s_name), system_use, 1);
    system_token = linemap_record_macro_token(s, 0, in_header, in_header);
    const macro_map *b = linemap_open_macro_map(&set, macro_named(b_name), builtin_use, 1);
    // A built-in macro has no text in any file, so both of its token's locations are the reserved
    // one, which has no map.
    builtin_token = linemap_record_macro_token(b, 0, BUILTINS_LOCATION, BUILTINS_LOCATION);
    const macro_map *u = linemap_open_macro_map(&set, macro_named(u_name), user_use, 1);
    user_token = linemap_record_macro_token(u, 0, user_definition, user_definition);
  }

  test_macro_name s_name = {"S"}, b_name = {"B"}, u_name = {"U"};
  location_t in_header, user_definition, system_use, builtin_use, user_use;
  location_t system_token, builtin_token, user_token;
};

TEST_F(SystemMacros, InSystemHeader) {
  EXPECT_EQ(linemap_in_system_header(&set, in_header), 1u);
  EXPECT_EQ(linemap_in_system_header(&set, system_token), 1u);
  EXPECT_EQ(linemap_in_system_header(&set, system_use), 0u);
  EXPECT_EQ(linemap_in_system_header(&set, builtin_token), 0u);  // where B was expanded
  EXPECT_EQ(linemap_in_system_header(&set, user_token), 0u);
  EXPECT_EQ(linemap_in_system_header(&set, 1), 0u);
}

TEST_F(SystemMacros, UnwindPastSystemMacros) {
  const line_map *map = nullptr;
  // Tokens from a system header or a built-in macro are moved out to their expansion point, and
  // the map follows. The token of U stays as it is, still a macro location.
  EXPECT_EQ(linemap_unwind_past_system_macros(&set, system_token, &map), system_use);
  EXPECT_EQ(map, linemap_find_map(&set, system_use));
  EXPECT_EQ(linemap_unwind_past_system_macros(&set, builtin_token, &map), builtin_use);
  EXPECT_EQ(linemap_unwind_past_system_macros(&set, user_token, &map), user_token);
  EXPECT_EQ(map, linemap_find_map(&set, user_token));
  EXPECT_EQ(linemap_unwind_past_system_macros(&set, user_use, nullptr), user_use);
}

TEST_F(LineMapMacro, IndexLookupAmongManyMaps) {
  enter("main.c");
  location_t at = line(1, 80);
  test_macro_name m = {"M"};
  std::vector<location_t> starts;
  std::mt19937 random(11);
  for (int i = 0; i < 500; ++i)
    starts.push_back(linemap_open_macro_map(&set, macro_named(m), at, 1 + random() % 5)->start);
  for (int n = 0; n < 5000; ++n) {
    int i = static_cast<int>(random() % starts.size());
    // Starts fall as the index rises, so map i ends where map i - 1 starts, and map 0 ends at
    // 0x80000000.
    location_t top = i == 0 ? 0x80000000u : starts[i - 1];
    location_t loc = starts[i] + random() % (top - starts[i]);
    ASSERT_EQ(linemap_macro_map_index(&set, loc), i) << loc;
    // The cache must hold the map just found, since the next lookup starts from it.
    ASSERT_EQ(set.macro_cache, i);
  }
  EXPECT_EQ(linemap_macro_map_index(&set, at), -1);
}

}  // namespace
