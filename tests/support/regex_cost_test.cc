// What searches cost, by the count of the instructions the matcher executes
// (regex_search_counted), which no clock disturbs: loops whose passes may
// be empty (the minimum a counted loop requires, a position test, a back
// reference reading a group of the body) grow with the text as they grew
// before loops made the empty passes their minimum requires, and the
// search's limit on the count stops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "regex-built.h"
#include "support/regex-internal.h"
#include "support/regex.h"

namespace {

using Span = std::pair<int, int>;
const Span NONE{-1, -1};

// An extended pattern compiled with a fastmap.
struct Compiled : BuiltPattern {
  explicit Compiled(const std::string &text)
      : BuiltPattern(REGEX_SYNTAX_POSIX_EXTENDED, text, true) {}

  // The search over the whole of TEXT as regex_search makes it, with
  // registers: the match (NONE without one, {-2, -2} when the search
  // failed), and in *COUNT the instructions it executed.
  Span search(const std::string &text, long *count, long limit = 0) {
    regex_registers regs{};
    regex_search_cost cost{0, limit};
    int length = static_cast<int>(text.size());
    int at = regex_search_counted(&pattern, nullptr, 0, text.data(), length, 0, length, &regs,
                                  length, &cost);
    Span found = at >= 0 ? Span{regs.start[0], regs.end[0]} : Span{at, at};
    free(regs.start);
    free(regs.end);
    *count = cost.instructions;
    return found;
  }
};

std::string repeat(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct Length {
  int times;        // the text is the piece this many times, then the end
  long before;      // what the search cost before
  Span want;        // the match then and now
};

struct Family {
  const char *pattern;
  const char *piece;
  const char *end;
  std::vector<Length> lengths;
};

// Each family at a few lengths of text, with what the search cost on the
// matcher of commit 28804bd, before loops made the empty passes that their
// minimum requires.  Measured once on a copy of that matcher's sources
// that counted, as regex_search_counted does, one for each instruction the
// interpreter executed (each turn of its loop), over every start position
// the search tried: the extended pattern compiled by regex_build_program
// with a fastmap, searched by regex_search over the whole text with
// registers.  The count now may be at most twice that.  Where the loops
// walked every way through their required empty passes, the same searches
// counted up to thousands of times as much, and more with each byte.
const Family FAMILIES[] = {
    // A position test inside counted loops inside a star.
    {"((\\B|a){3})*x", "a", "", {{6, 1687, NONE}, {10, 20998, NONE}, {14, 242825, NONE}}},
    {"(((\\B|a){2}){2})*x", "a", "", {{6, 5459, NONE}, {8, 29968, NONE}, {10, 161664, NONE}}},
    {"(((\\B|a){3}){3})*x", "a", "", {{4, 1107, NONE}, {6, 9002, NONE}, {8, 68834, NONE}}},
    // A back reference to a group of a counted loop.
    {"((a?){3})*\\2", "a", "b", {{6, 1043, {0, 6}}, {10, 12111, {0, 10}}, {14, 138783, {0, 14}}}},
    {"(((a?){3}){3})+\\3",
     "a",
     "b",
     {{4, 1396, {0, 4}}, {5, 3868, {0, 5}}, {6, 10655, {0, 6}}, {7, 29317, {0, 7}}}},
    // A star whose passes may be empty inside a counted loop inside a star.
    {"(((^|a)*){2,})*", "a", "b", {{5, 3887, {0, 5}}, {8, 104975, {0, 8}}, {11, 2834351, {0, 11}}}},
    {"((a*)*(|a)*(a*$)**){3}{2,3}\\2",
     "a",
     "b",
     {{3, 5420, {0, 3}}, {4, 28701, {0, 4}}, {5, 142534, {0, 5}}}},
    // Patterns one writes, with a position test in a counted loop.
    {"((^|,)[a-z]*){3}x", "ab,", "", {{10, 1034, NONE}, {100, 10754, NONE}}},
    {"(\\b[a-z]*\\b ?){2,}x", "ab ", "", {{5, 3448, NONE}, {10, 122218, NONE}}},
};

TEST(RegexCost, EmptyPassesCostWhatTheyDidBefore) {
  for (const Family &f : FAMILIES) {
    Compiled c(f.pattern);
    ASSERT_EQ(c.code, 0) << f.pattern;
    for (const Length &l : f.lengths) {
      long count = 0;
      std::string text = repeat(f.piece, l.times) + f.end;
      EXPECT_EQ(c.search(text, &count), l.want) << f.pattern << " on " << text;
      EXPECT_LE(count, 2 * l.before) << f.pattern << " on " << text;
    }
  }
}

// Another empty way through a pass that a counted loop's minimum requires,
// found by backtracking into the pass after an empty way through it went
// round the loop, fails at once.  Otherwise it too goes round, and only the
// state noted at the loop's front stops it there.  Measured on this
// matcher, the first search below costs 628 instructions, and 1,366
// without the first of the two.  A body that consumes nothing on any way
// ends its loop after a required empty pass, as no later pass could make
// room for the passes still owed: without the 'x', the loops never go
// round, and the search costs 45 instructions, where the matcher of
// commit 28804bd (measured as above) took 35.
TEST(RegexCost, AnotherEmptyWayThroughARequiredPassFailsAtOnce) {
  long count = 0;
  Compiled c("(((((|^|x){3}){3}){3}){3}){3}cd");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(c.search("c", &count), NONE);
  EXPECT_LE(count, 700);
  EXPECT_EQ(c.search("xcd", &count), (Span{0, 3}));
  Compiled nothing_consumed("(((((|^){3}){3}){3}){3}){3}cd");
  ASSERT_EQ(nothing_consumed.code, 0);
  EXPECT_EQ(nothing_consumed.search("c", &count), NONE);
  EXPECT_LE(count, 2 * 35);
}

// A search that passes its limit stops there and reports an internal
// failure; the count says where it stopped.
TEST(RegexCost, TheLimitStopsTheSearch) {
  Compiled c("(a|b)*c");
  ASSERT_EQ(c.code, 0);
  std::string text = repeat("ab", 50);
  long unlimited = 0;
  EXPECT_EQ(c.search(text, &unlimited), NONE);
  long count = 0;
  EXPECT_EQ(c.search(text, &count, unlimited), NONE);
  EXPECT_EQ(count, unlimited);
  EXPECT_EQ(c.search(text, &count, unlimited - 1), (Span{-2, -2}));
  EXPECT_EQ(count, unlimited);
}

}  // namespace
