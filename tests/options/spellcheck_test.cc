// Edit distance, the suggestion cutoff and the closest-candidate search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "spellcheck.h"

namespace {

struct distance_case {
  const char *s;
  const char *t;
  unsigned distance;
};

TEST(EditDistance, Table) {
  const distance_case cases[] = {
      {"", "", 0},
      {"", "abc", 6},
      {"abc", "", 6},
      {"abc", "abc", 0},
      // Case-only substitutions cost half.
      {"foo", "FOO", 3},
      {"foo", "Foo", 1},
      // A transposition of adjacent characters is one edit.
      {"ab", "ba", 2},
      {"fsanitze", "fsanitize", 2},
      {"abcd", "acbd", 2},
      // Optimal string alignment: no edit of a transposed pair.
      {"ca", "abc", 6},
      {"kitten", "sitting", 6},
      {"flaw", "lawn", 4},
      {"Wall", "wall", 1},
      {"Wextra", "Wextar", 2},
      // Characters outside ASCII compare as bytes.
      {"\xc3\xa9", "\xc3\x89", 2},
  };
  for (const distance_case &c : cases) {
    EXPECT_EQ(edit_distance_strings(c.s, c.t), c.distance) << c.s << " / " << c.t;
    EXPECT_EQ(edit_distance_strings(c.t, c.s), c.distance) << c.t << " / " << c.s;
  }
  // Lengths bound the texts compared.
  EXPECT_EQ(edit_distance("abcdef", 3, "abcxyz", 3), 0u);
}

TEST(EditDistanceCutoff, Table) {
  struct {
    size_t a, b;
    unsigned cutoff;
  } const cases[] = {
      {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {2, 2, 2}, {5, 5, 2}, {5, 4, 2}, {6, 6, 4},
      {9, 9, 6}, {9, 8, 6}, {3, 8, 6}, {8, 3, 6}, {2, 0, 2}, {10, 3, 8},
  };
  for (const auto &c : cases) EXPECT_EQ(edit_distance_cutoff(c.a, c.b), c.cutoff) << c.a << ", " << c.b;
}

class Candidates {
 public:
  Candidates(std::initializer_list<const char *> texts) {
    for (const char *text : texts) vec_push(list, text);
  }
  ~Candidates() { vec_release(list); }
  vec<const char *> *list = nullptr;
};

struct closest_case {
  const char *target;
  const char *expected;  // null: no suggestion
};

TEST(FindClosestString, Table) {
  Candidates candidates = {"fsanitize=address", "fsanitize=thread", "fsanitize=leak", "Wall", "wall",
                           "Wextra", "ftemplate-depth=", "ftemplate-backtrace-limit="};
  const closest_case cases[] = {
      {"fsanitze=address", "fsanitize=address"},
      {"fsanitize=thraed", "fsanitize=thread"},
      // A candidate identical to the target is no suggestion.
      {"fsanitize=leak", nullptr},
      // Equally close candidates: the earlier wins.
      {"WalL", "Wall"},
      // Case-only differences add up: three are beyond the cutoff of 2.
      {"wALL", nullptr},
      {"waLl", "wall"},
      {"Wextar", "Wextra"},
      {"ftemplate-dpeth=", "ftemplate-depth="},
      // Too far from everything.
      {"xyz", nullptr},
      {"fno-such-option", nullptr},
      {"", nullptr},
  };
  for (const closest_case &c : cases) {
    const char *found = find_closest_string(c.target, candidates.list);
    EXPECT_STREQ(found ? found : "(none)", c.expected ? c.expected : "(none)") << c.target;
  }
}

TEST(FindClosestString, EarlierOfEqualDistancesWins) {
  Candidates forward = {"abcx", "abcy"};
  Candidates backward = {"abcy", "abcx"};
  EXPECT_STREQ(find_closest_string("abcz", forward.list), "abcx");
  EXPECT_STREQ(find_closest_string("abcz", backward.list), "abcy");
}

TEST(FindClosestString, EmptyListAndMissingTarget) {
  Candidates none = {};
  EXPECT_EQ(find_closest_string("abc", none.list), nullptr);
  EXPECT_DEATH(find_closest_string(nullptr, none.list), "internal compiler error: in find_closest_string");
  Candidates with_null = {"abc", nullptr};
  EXPECT_DEATH(find_closest_string("abd", with_null.list), "internal compiler error: in find_closest_string");
}

TEST(JoinCandidatesAndHint, JoinsWithBlanks) {
  Candidates candidates = {"always", "auto", "never"};
  char *joined = nullptr;
  EXPECT_STREQ(join_candidates_and_hint("nevre", &joined, candidates.list), "never");
  EXPECT_STREQ(joined, "always auto never");
  free(joined);
  Candidates one = {"hidden"};
  EXPECT_EQ(join_candidates_and_hint("zzzzzz", &joined, one.list), nullptr);
  EXPECT_STREQ(joined, "hidden");
  free(joined);
}

}  // namespace
