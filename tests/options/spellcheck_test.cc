// Edit distance, the suggestion cutoff and the closest-candidate search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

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

// The distance written plainly, with the whole table: optimal string
// alignment with insertions and deletions at 2, substitutions at 2 (1 when
// the two differ only in case) and swaps of adjacent equal bytes at 2.  The
// tests below measure their expected answers with it, not with the library.
unsigned plain_distance(const std::string &s, const std::string &t) {
  std::vector<std::vector<unsigned>> d(s.size() + 1, std::vector<unsigned>(t.size() + 1));
  for (size_t i = 0; i <= s.size(); ++i) d[i][0] = static_cast<unsigned>(2 * i);
  for (size_t j = 0; j <= t.size(); ++j) d[0][j] = static_cast<unsigned>(2 * j);
  for (size_t i = 1; i <= s.size(); ++i) {
    for (size_t j = 1; j <= t.size(); ++j) {
      char a = s[i - 1], b = t[j - 1];
      unsigned change = a == b ? 0 : std::tolower(static_cast<unsigned char>(a)) ==
                                              std::tolower(static_cast<unsigned char>(b))
                                          ? 1
                                          : 2;
      unsigned best = std::min({d[i - 1][j] + 2, d[i][j - 1] + 2, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a == t[j - 2] && s[i - 2] == b) best = std::min(best, d[i - 2][j - 2] + 2);
      d[i][j] = best;
    }
  }
  return d[s.size()][t.size()];
}

// Random texts over a few letters of both cases, so that equal letters,
// case-only differences and transpositions are frequent.
std::string random_text(std::mt19937 &random, size_t most) {
  static const char letters[] = "abcAB-";
  std::string text(random() % (most + 1), ' ');
  for (char &c : text) c = letters[random() % (sizeof letters - 1)];
  return text;
}

TEST(BoundedEditDistance, ExactBelowTheLimitAndAtLeastTheLimitElsewhere) {
  std::mt19937 random(54);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string s = random_text(random, 12), t = random_text(random, 12);
    unsigned full = plain_distance(s, t);
    ASSERT_EQ(edit_distance(s.data(), s.size(), t.data(), t.size()), full) << s << " / " << t;
    for (unsigned limit = 0; limit <= 26; ++limit) {
      unsigned bounded = bounded_edit_distance(s.data(), s.size(), t.data(), t.size(), limit);
      if (full < limit)
        ASSERT_EQ(bounded, full) << s << " / " << t << " below " << limit;
      else
        ASSERT_GE(bounded, limit) << s << " / " << t << " below " << limit;
    }
  }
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

// A candidate beyond its own cutoff that is closer than a later one hides
// it, even when the later one is within its cutoff: abcdeFx, at 5 (above
// its cutoff of 4), is the closest, so abcdez, at 6 (its cutoff), is not
// suggested.  In either order.
TEST(FindClosestString, CloserCandidateBeyondItsCutoffHidesALaterOne) {
  EXPECT_EQ(edit_distance_strings("abcdefgh", "abcdeFx"), 5u);
  EXPECT_EQ(edit_distance_strings("abcdefgh", "abcdez"), 6u);
  Candidates forward = {"abcdeFx", "abcdez"};
  Candidates backward = {"abcdez", "abcdeFx"};
  EXPECT_EQ(find_closest_string("abcdefgh", forward.list), nullptr);
  EXPECT_EQ(find_closest_string("abcdefgh", backward.list), nullptr);
  Candidates alone = {"abcdez"};
  EXPECT_STREQ(find_closest_string("abcdefgh", alone.list), "abcdez");
}

// The search against its definition, with every distance computed in full:
// in order, a candidate whose length difference is below the best distance
// and within the cutoff is measured, a strictly smaller distance replaces
// the best, and the best is suggested when within its cutoff and not 0.
const char *closest_measuring_every_candidate(const std::string &target, const std::vector<std::string> &list) {
  const std::string *best = nullptr;
  unsigned best_distance = UINT32_MAX;
  for (const std::string &candidate : list) {
    size_t difference = candidate.size() > target.size() ? candidate.size() - target.size()
                                                           : target.size() - candidate.size();
    if (difference >= best_distance || difference > edit_distance_cutoff(target.size(), candidate.size())) continue;
    unsigned distance = plain_distance(target, candidate);
    if (distance < best_distance) {
      best = &candidate;
      best_distance = distance;
    }
  }
  if (!best || best_distance == 0 || best_distance > edit_distance_cutoff(target.size(), best->size()))
    return nullptr;
  return best->c_str();
}

// TEXT with up to three letters changed, dropped, added or swapped.
std::string misspelt(std::mt19937 &random, std::string text) {
  for (int edits = random() % 4; edits > 0 && !text.empty(); --edits) {
    size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = "abcAB-"[random() % 6]; break;
      case 1: text.erase(at, 1); break;
      case 2: text.insert(at, 1, "abcAB-"[random() % 6]); break;
      default:
        if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
    }
  }
  return text;
}

// Lists of random texts and of misspellings of the target, which share its
// ends, tie with each other and hide one another.
TEST(FindClosestString, SameAsMeasuringEveryCandidate) {
  std::mt19937 random(1054);
  for (int trial = 0; trial < 1000; ++trial) {
    std::string target = random_text(random, 12);
    std::vector<std::string> list;
    for (int i = random() % 30; i > 0; --i)
      list.push_back(random() % 2 ? random_text(random, 14) : misspelt(random, target));
    vec<const char *> *candidates = nullptr;
    for (const std::string &candidate : list) vec_push(candidates, candidate.c_str());
    const char *expected = closest_measuring_every_candidate(target, list);
    const char *found = find_closest_string(target.c_str(), candidates);
    vec_release(candidates);
    ASSERT_EQ(found, expected) << target << " found " << (found ? found : "(none)") << ", expected "
                               << (expected ? expected : "(none)");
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
