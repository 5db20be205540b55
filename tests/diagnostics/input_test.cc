/*
 * Checks how a location becomes a file, line and column, and how string literals made of several
 * pieces are recorded and found again. The expansion tests build ordinary, ad-hoc, packed and
 * macro locations in the fixture's table and ask for the caret, start or finish, at the expansion
 * point or the spelling point. The concatenation tests store lists of piece locations in a
 * database keyed by the first piece; its key comes from the same location resolution, so different
 * locations can reach one record. A database is created and freed within each test, and misuse is
 * checked by the abort it causes.
 */
#include "input.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "testlib/input-fixture.h"
#include "libprep/charset.h"

namespace {

using Expansion = InputFixture;
using ExpansionDeath = InputFixture;
using StringConcat = InputFixture;
using StringConcatDeath = InputFixture;

struct Where {
  const char *file;
  int line;
  int column;
};

// The file names are compared as pointers, not as text, so an expansion has to hand back the very
// pointer that add_source returned.
void expect_at(const expanded_source_location &x, Where w) {
  EXPECT_EQ(x.file, w.file);
  EXPECT_EQ(x.line, w.line);
  EXPECT_EQ(x.column, w.column);
}

// Neither reserved location belongs to a source line: the unknown one has no file at all, while
// the built-in one has a display name but line and column 0, whichever aspect is asked for.
TEST_F(Expansion, ReservedLocations) {
  expanded_source_location unknown = expand_source_location(UNKNOWN_LOCATION);
  EXPECT_EQ(unknown.file, nullptr);
  EXPECT_EQ(unknown.line, 0);
  EXPECT_EQ(unknown.column, 0);
  expanded_source_location builtin = expand_spelling_location(BUILTINS_LOCATION);
  EXPECT_STREQ(builtin.file, "<built-in>");
  EXPECT_EQ(builtin.line, 0);
  EXPECT_EQ(builtin.column, 0);
  EXPECT_FALSE(builtin.sysp);
  EXPECT_EQ(expand_location_1(BUILTINS_LOCATION, false, LOCATION_ASPECT_FINISH).line, 0);
}

TEST_F(Expansion, OrdinaryAndSystemHeaderLocations) {
  const char *main_file = add_source("main.c", "int a;\nint b;\n");
  // The last argument marks the file as a system header, which comes back as sysp in the
  // expansion.
  const char *header = add_source("sys.h", "int c;\n", 1);
  expanded_source_location x = expand_source_location(loc(main_file, 2, 5));
  expect_at(x, {main_file, 2, 5});
  EXPECT_FALSE(x.sysp);
  EXPECT_EQ(x.data, nullptr);
  x = expand_spelling_location(loc(header, 1, 3));
  expect_at(x, {header, 1, 3});
  EXPECT_TRUE(x.sysp);
}

TEST_F(Expansion, AdhocLocationsGiveTheirRangeAndData) {
  const char *file = add_source("main.c", "int value = 42;\n");
  int client = 0;
  location_t caret = loc(file, 1, 9);
  // Client data can't be held in a plain location, so this combination gets an ad-hoc entry. The
  // caret is column 9 and the range runs from 5 to 13, three different columns, so a mixed-up
  // aspect shows.
  location_t adhoc =
      linemap_combine_location(&set, caret, {loc(file, 1, 5), loc(file, 1, 13)}, &client);
  ASSERT_TRUE(is_adhoc_location(adhoc));
  struct Case {
    int aspect;
    int column;
  };
  for (Case c : {Case{LOCATION_ASPECT_CARET, 9}, Case{LOCATION_ASPECT_START, 5},
                 Case{LOCATION_ASPECT_FINISH, 13}}) {
    // Outside a macro the expansion point and the spelling point are the same, so both settings
    // must agree, and the data pointer must survive each of them.
    for (bool expansion_point : {false, true}) {
      expanded_source_location x = expand_location_1(adhoc, expansion_point, c.aspect);
      expect_at(x, {file, 1, c.column});
      EXPECT_EQ(x.data, &client) << c.aspect;
    }
  }
  // An end point at a reserved location leaves the locus to answer.
  location_t odd =
      linemap_combine_location(&set, caret, {UNKNOWN_LOCATION, UNKNOWN_LOCATION}, &client);
  expect_at(expand_spelling_location(odd, LOCATION_ASPECT_START), {file, 1, 9});
}

TEST_F(Expansion, PackedRangesGiveTheirEnds) {
  // Set before the source is added, so that its map has room for ranges. The caret equals the
  // start, there is no data, and the finish is 4 columns on, which fits in 5 bits; the range is
  // then kept in the location itself, neither ad-hoc nor pure.
  set.default_range_bits = 5;
  const char *file = add_source("main.c", "int value = 42;\n");
  location_t packed =
      linemap_combine_location(&set, loc(file, 1, 5), {loc(file, 1, 5), loc(file, 1, 9)}, nullptr);
  ASSERT_FALSE(is_adhoc_location(packed));
  ASSERT_FALSE(linemap_is_pure_location(&set, packed));
  expect_at(expand_spelling_location(packed), {file, 1, 5});
  expect_at(expand_spelling_location(packed, LOCATION_ASPECT_START), {file, 1, 5});
  expect_at(expand_spelling_location(packed, LOCATION_ASPECT_FINISH), {file, 1, 9});
  expect_at(expand_at_spelling_point(packed, LOCATION_ASPECT_FINISH), {file, 1, 9});
}

// main.c line 5 expands the macro M, defined in sys.h (a system header) as
// one token spelled on its line 2, and the macro U of user.h, spelled on
// its line 3.
class MacroExpansion : public InputFixture {
 protected:
  // The base set-up has to run first, because the sources and macro maps go into the table it
  // prepares. Recording a token returns its virtual location, which the tests then resolve. Column
  // 11 is where x and y stand in their #define lines.
  void SetUp() override {
    InputFixture::SetUp();
    main_file = add_source("main.c", "\n\n\n\nM U\n");
    header = add_source("sys.h", "\n#define M x\n", 1);
    user = add_source("user.h", "\n\n#define U y\n");
    const macro_map *m = linemap_open_macro_map(&set, macro_named(m_name), loc(main_file, 5, 1), 1);
    in_system_macro = linemap_record_macro_token(m, 0, loc(header, 2, 11), loc(header, 2, 11));
    const macro_map *u = linemap_open_macro_map(&set, macro_named(u_name), loc(main_file, 5, 3), 1);
    in_user_macro = linemap_record_macro_token(u, 0, loc(user, 3, 11), loc(user, 3, 11));
  }

  // Members rather than locals of SetUp, so the names are still there when the test bodies use the
  // maps opened for them.
  test_macro_name m_name = {"M"}, u_name = {"U"};
  const char *main_file, *header, *user;
  location_t in_system_macro, in_user_macro;
};

TEST_F(MacroExpansion, SystemMacrosAreUnwoundForTheSpellingPoint) {
  expect_at(expand_source_location(in_system_macro), {main_file, 5, 1});
  expect_at(expand_spelling_location(in_system_macro), {main_file, 5, 1});
  expect_at(expand_source_location(in_user_macro), {main_file, 5, 3});
  expect_at(expand_spelling_location(in_user_macro), {user, 3, 11});
  EXPECT_EQ(expansion_point_of(in_user_macro), loc(main_file, 5, 3));
  EXPECT_EQ(expansion_point_of(loc(user, 1, 1)), loc(user, 1, 1));
}

// Only a macro token spelled in a system header is moved to its expansion point. A token of a user
// macro, and a plain location inside the header, come back unchanged.
TEST_F(MacroExpansion, SystemHeaderExpansionPoint) {
  EXPECT_EQ(system_header_expansion_point(in_system_macro), loc(main_file, 5, 1));
  EXPECT_EQ(system_header_expansion_point(in_user_macro), in_user_macro);
  location_t plain = loc(header, 1, 1);  // in the header, not in a macro
  EXPECT_EQ(system_header_expansion_point(plain), plain);
}

TEST_F(MacroExpansion, SpelledAtTheBuiltinLocation) {
  // A second expansion of M, whose token is spelled at the built-in location instead of in a file.
  // The query follows the token to its spelling, so it holds for this token as well as for the
  // reserved location itself.
  const macro_map *b = linemap_open_macro_map(&set, macro_named(m_name), loc(main_file, 5, 1), 1);
  location_t builtin_token = linemap_record_macro_token(b, 0, BUILTINS_LOCATION, BUILTINS_LOCATION);
  EXPECT_TRUE(spelled_at_builtin_location(builtin_token));
  EXPECT_TRUE(spelled_at_builtin_location(BUILTINS_LOCATION));
  EXPECT_FALSE(spelled_at_builtin_location(in_user_macro));
  EXPECT_FALSE(spelled_at_builtin_location(UNKNOWN_LOCATION));
}

TEST_F(Expansion, MadeRanges) {
  const char *file = add_source("main.c", "x = first + second;\n");
  location_t first =
      linemap_combine_location(&set, loc(file, 1, 5), {loc(file, 1, 5), loc(file, 1, 9)}, nullptr);
  location_t second = linemap_combine_location(&set, loc(file, 1, 13),
                                               {loc(file, 1, 13), loc(file, 1, 18)}, nullptr);
  // The new range runs from the start of the second argument to the finish of the third. With
  // first at columns 5 to 9 and second at 13 to 18, the plus at 11 covers 5 to 18.
  location_t plus = make_range_location(loc(file, 1, 11), first, second);
  expect_at(expand_spelling_location(plus), {file, 1, 11});
  expect_at(expand_spelling_location(plus, LOCATION_ASPECT_START), {file, 1, 5});
  expect_at(expand_spelling_location(plus, LOCATION_ASPECT_FINISH), {file, 1, 18});
  // The caret of a made range is pure, whatever range it carried.
  location_t again = make_location_with_range(plus, {loc(file, 1, 1), loc(file, 1, 2)});
  expect_at(expand_spelling_location(again), {file, 1, 11});
  expect_at(expand_spelling_location(again, LOCATION_ASPECT_START), {file, 1, 1});
  expect_at(expand_spelling_location(again, LOCATION_ASPECT_FINISH), {file, 1, 2});
  EXPECT_EQ(linemap_adhoc_data(&set, again), nullptr);
}

TEST_F(Expansion, DisplayColumns) {
  column_width_policy policy = {8, 1, codepoint_display_width};
  const char *file = add_source("wide.c", "\tx\n\xE4\xB8\x80y\n");
  // The byte column is 2, but the tab before it fills display columns 1 to 8, so x is at 9.
  expanded_source_location x = expand_source_location(loc(file, 1, 2));
  EXPECT_EQ(display_column_of(policy, x), 9);
  // The character before y takes three bytes and two display columns, so byte column 4 becomes
  // display column 3.
  x = expand_source_location(loc(file, 2, 4));  // after a two-column character
  EXPECT_EQ(display_column_of(policy, x), 3);
  // Without a readable line each byte is one column.
  expanded_source_location missing = {path_of("missing.c"), 1, 4, nullptr, false};
  EXPECT_EQ(display_column_of(policy, missing), 4);
  // Without a usable file name or line there is no source text to measure, so the byte column is
  // returned as it is.
  for (expanded_source_location as_is : {expanded_source_location{nullptr, 1, 6, nullptr, false},
                                         expanded_source_location{"", 1, 6, nullptr, false},
                                         expanded_source_location{file, 0, 6, nullptr, false}})
    EXPECT_EQ(display_column_of(policy, as_is), 6);
  EXPECT_EQ(display_column_of(policy, expanded_source_location{file, 1, 0, nullptr, false}), 0);
}

// File names are compared by text, and no file matches only no file.
TEST(SameFile, ComparesTextsAndTakesNullForNoFile) {
  // An array of its own has a different address from the literal, so comparing pointers instead of
  // text would fail the first case.
  char copy[] = "a.c";
  struct Case {
    const char *a, *b;
    bool same;
  };
  for (const Case &c : {Case{"a.c", copy, true}, Case{"a.c", "b.c", false},
                        Case{nullptr, nullptr, true}, Case{nullptr, "a.c", false},
                        Case{"a.c", nullptr, false}}) {
    EXPECT_EQ(same_file(c.a, c.b), c.same) << (c.a ? c.a : "(none)") << " " << (c.b ? c.b : "(none)");
  }
}

// 3 is none of the three aspects. The aspect is checked even for the unknown location, which has
// no range to choose from.
TEST_F(ExpansionDeath, UnknownAspect) {
  EXPECT_EXIT(expand_location_1(UNKNOWN_LOCATION, true, 3), testing::KilledBySignal(SIGABRT),
              "in expand_location_1");
}

TEST_F(StringConcat, RecordsAndFindsThePieces) {
  const char *file = add_source("main.c", "s = \"a\" \"b\" \"c\";\n");
  string_concat_db *db = create_string_concat_db();
  EXPECT_EQ(db->map.size, 127u);
  std::vector<location_t> pieces = {loc(file, 1, 5), loc(file, 1, 9), loc(file, 1, 13)};
  record_string_concatenation(db, 3, pieces.data());
  int count = 0;
  location_t *found = nullptr;
  // The first piece alone is the key; looking up the second one fails. The returned list belongs
  // to the database, so the test doesn't free it.
  ASSERT_TRUE(get_string_concatenation(db, pieces[0], &count, &found));
  EXPECT_EQ(count, 3);
  EXPECT_NE(found, pieces.data());  // a copy
  EXPECT_EQ(std::vector<location_t>(found, found + count), pieces);
  EXPECT_FALSE(get_string_concatenation(db, pieces[1], &count, &found));
  // A later record of the same first piece replaces the earlier one.
  record_string_concatenation(db, 2, pieces.data());
  ASSERT_TRUE(get_string_concatenation(db, pieces[0], &count, &found));
  EXPECT_EQ(count, 2);
  // Recording the same key again reuses its entry, so the count of live entries stays at 1.
  EXPECT_EQ(db->map.live_count(), 1u);
  free_string_concat_db(db);
}

TEST_F(StringConcat, KeyIsTheStartOfTheSpellingPoint) {
  const char *file = add_source("main.c", "\"ab\" \"cd\"\n");
  string_concat_db *db = create_string_concat_db();
  // The caret is at column 2 but the range starts at column 1, so a key taken from the caret would
  // miss the lookup at column 1 below.
  location_t first =
      linemap_combine_location(&set, loc(file, 1, 2), {loc(file, 1, 1), loc(file, 1, 4)}, nullptr);
  location_t pieces[] = {first, loc(file, 1, 6)};
  record_string_concatenation(db, 2, pieces);
  EXPECT_EQ(string_concat_key(first), loc(file, 1, 1));
  int count = 0;
  location_t *found = nullptr;
  EXPECT_TRUE(get_string_concatenation(db, loc(file, 1, 1), &count, &found));
  EXPECT_TRUE(
      hash_table<string_concat_traits>::is_live(*string_concat_map_find_slot(db, loc(file, 1, 1))));
  // A macro token spelled there finds the same record.
  test_macro_name s = {"S"};
  const macro_map *m = linemap_open_macro_map(&set, macro_named(s), loc(file, 1, 1), 1);
  location_t token = linemap_record_macro_token(m, 0, loc(file, 1, 1), loc(file, 1, 1));
  EXPECT_TRUE(get_string_concatenation(db, token, &count, &found));
  // Looking for the slot of a key that was not recorded gives an empty slot, which tells it apart
  // from a live one.
  EXPECT_TRUE(hash_table<string_concat_traits>::is_empty(
      *string_concat_map_find_slot(db, loc(file, 1, 6))));
  free_string_concat_db(db);
}

// Reserved locations don't identify a literal, so they can't serve as keys: the record call stores
// nothing and the lookup fails. A failed lookup leaves the count as it was, which the -1 shows.
TEST_F(StringConcat, ReservedFirstPieceRecordsNothing) {
  const char *file = add_source("main.c", "x\n");
  string_concat_db *db = create_string_concat_db();
  for (location_t reserved : {UNKNOWN_LOCATION, BUILTINS_LOCATION}) {
    location_t pieces[] = {reserved, loc(file, 1, 1)};
    record_string_concatenation(db, 2, pieces);
    int count = -1;
    location_t *found = nullptr;
    EXPECT_FALSE(get_string_concatenation(db, reserved, &count, &found));
    EXPECT_EQ(count, -1);
  }
  EXPECT_EQ(db->map.live_count(), 0u);
  free_string_concat_db(db);
}

// The database grows like any other table: a thousand literals keep their
// records.
TEST_F(StringConcat, HoldsAThousandRecords) {
  const char *file = add_source("many.c", std::string(1000, '\n'));
  string_concat_db *db = create_string_concat_db();
  for (uint32_t line = 1; line <= 1000; ++line) {
    location_t pieces[] = {loc(file, line, 1), loc(file, line, 5), loc(file, line, 9)};
    // Odd lines record three pieces and even lines two, so a record returned for the wrong
    // neighbour would show in its count. The lines themselves are empty; a location can be made
    // for a column without text there.
    record_string_concatenation(db, 2 + static_cast<int>(line % 2), pieces);
  }
  EXPECT_EQ(db->map.live_count(), 1000u);
  // The table starts with 127 slots, so it must have grown, and the lookups below show that
  // records are still found after entries have moved.
  EXPECT_GT(db->map.size, 1000u);
  for (uint32_t line = 1; line <= 1000; ++line) {
    int count = 0;
    location_t *found = nullptr;
    ASSERT_TRUE(get_string_concatenation(db, loc(file, line, 1), &count, &found)) << line;
    ASSERT_EQ(count, 2 + static_cast<int>(line % 2));
    ASSERT_EQ(found[1], loc(file, line, 5));
  }
  free_string_concat_db(db);
}

// A concatenation needs at least two pieces and a list, and a lookup needs both output pointers.
// EXPECT_EXIT runs each call in a child process, so the aborts leave this process's database
// intact, to be freed at the end.
TEST_F(StringConcatDeath, MisuseIsAnInternalError) {
  const char *file = add_source("main.c", "x\n");
  string_concat_db *db = create_string_concat_db();
  location_t pieces[] = {loc(file, 1, 1), loc(file, 1, 1)};
  int count;
  location_t *found;
  EXPECT_EXIT(record_string_concatenation(db, 1, pieces), testing::KilledBySignal(SIGABRT),
              "in record_string_concatenation");
  EXPECT_EXIT(record_string_concatenation(db, 2, nullptr), testing::KilledBySignal(SIGABRT),
              "in record_string_concatenation");
  EXPECT_EXIT(get_string_concatenation(db, pieces[0], nullptr, &found),
              testing::KilledBySignal(SIGABRT), "in get_string_concatenation");
  EXPECT_EXIT(get_string_concatenation(db, pieces[0], &count, nullptr),
              testing::KilledBySignal(SIGABRT), "in get_string_concatenation");
  free_string_concat_db(db);
}

}  // namespace
