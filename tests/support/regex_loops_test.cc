// The loop table of a compiled program (regex-loops.cc): what it says of
// each loop, and that a pattern keeps one table from search to search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "regex-built.h"
#include "support/regex-internal.h"
#include "support/regex.h"

namespace {

struct Compiled : BuiltPattern {
  explicit Compiled(const std::string &text) : BuiltPattern(REGEX_SYNTAX_POSIX_EXTENDED, text) {}
};

// What the table says of one loop, in the order of the back jumps.
struct Facts {
  unsigned char flags;
  regex_empty_pass needs;
  long parent;
};

constexpr unsigned char EMPTY = REGEX_LOOP_MAY_PASS_EMPTY;
constexpr unsigned char MARKS = REGEX_LOOP_MARKS_PASSES;
constexpr unsigned char PLUS = REGEX_LOOP_ENTERED_OVER_FRONT;
constexpr unsigned char CANNOT = REGEX_LOOP_EXIT_CANNOT_FOLLOW;
constexpr unsigned char EXIT = REGEX_LOOP_NOTES_EXIT;
constexpr unsigned char CONSUMES = REGEX_LOOP_MAY_CONSUME;
constexpr regex_empty_pass NOTHING = regex_empty_pass::nothing;
constexpr regex_empty_pass PLACE = regex_empty_pass::place;
constexpr regex_empty_pass WAYS = regex_empty_pass::ways;

TEST(RegexLoops, TheTableSaysWhatEachLoopDoes) {
  struct Case {
    const char *pattern;
    std::vector<Facts> loops;
  } cases[] = {
      // Every pass consumes; no 'a' can be the 'b' after the loop, while a
      // pass that begins with a choice may begin with anything.
      {"a*b", {{CONSUMES | CANNOT, NOTHING, -1}}},
      {"[ab]*b", {{CONSUMES, NOTHING, -1}}},
      {"x(a|b)+", {{CONSUMES | PLUS, NOTHING, -1}}},
      // A pass may be empty: the front marks where it began.
      {"(a|)*", {{CONSUMES | EMPTY | MARKS, NOTHING, -1}}},
      // A counted loop marks its passes whatever its body; nothing follows
      // this one.
      {"(ab){2}", {{CONSUMES | MARKS | CANNOT, NOTHING, -1}}},
      // Empty passes open ways to the exit beside others: one the minimum
      // requires, or an empty first pass whose registers a back reference
      // reads.
      {"(^|a){2}", {{CONSUMES | EMPTY | MARKS | EXIT, PLACE, -1}}},
      // The inner loop consumes at every pass, and is the outer loop's
      // whole pass, which may so be empty; a back reference reads the group.
      {"(a*)*\\1", {{CONSUMES, NOTHING, 1}, {CONSUMES | EMPTY | MARKS | EXIT, WAYS, -1}}},
      // Loops side by side in a body, and one after it.  What follows the
      // inner ones is a loop and the end of an alternative, which the table
      // does not look past.
      {"(b*c*|x)*d*",
       {{CONSUMES, NOTHING, 2}, {CONSUMES, NOTHING, 2}, {CONSUMES | EMPTY | MARKS, NOTHING, -1},
        {CONSUMES | CANNOT, NOTHING, -1}}},
      // A position test makes what an empty pass depends on the place,
      // in the loops around too.
      {"(x(\\b|y){3})*z",
       {{CONSUMES | EMPTY | MARKS | EXIT, PLACE, 1}, {CONSUMES | CANNOT, PLACE, -1}}},
      // Bodies that consume nothing on any way, one inside the other.
      {"((|^){2})*", {{EMPTY | MARKS | EXIT, PLACE, 1}, {EMPTY | MARKS, PLACE, -1}}},
  };
  for (const Case &c : cases) {
    Compiled compiled(c.pattern);
    ASSERT_EQ(compiled.code, 0) << c.pattern;
    ASSERT_TRUE(regex_find_loops(&compiled.pattern));
    const regex_loop_table &table = *compiled.pattern.loops;
    ASSERT_EQ(table.count, static_cast<long>(c.loops.size())) << c.pattern;
    for (size_t k = 0; k < c.loops.size(); ++k) {
      const regex_loop &loop = table.loops[k];
      SCOPED_TRACE(std::string(c.pattern) + ", loop " + std::to_string(k));
      EXPECT_EQ(loop.flags, c.loops[k].flags);
      EXPECT_EQ(loop.needs, c.loops[k].needs);
      EXPECT_EQ(loop.parent, c.loops[k].parent);
      EXPECT_EQ(regex_loop_at_front(table, loop.front), &loop);
      EXPECT_EQ(regex_loop_at_exit(table, loop.exit), &loop);
      EXPECT_EQ(regex_jump_target(compiled.pattern.program, loop.back), loop.front);
    }
  }
}

// The first search that meets a loop finds the table, and the pattern
// keeps it for the searches after; a new compile drops it.
TEST(RegexLoops, APatternKeepsItsTable) {
  Compiled c("(x|b*a)*z");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(c.pattern.loops, nullptr);
  EXPECT_EQ(regex_search(&c.pattern, "baz", 3, 0, 3, nullptr), 0);
  const regex_loop_table *table = c.pattern.loops;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(regex_search(&c.pattern, "aaz", 3, 0, 3, nullptr), 0);
  EXPECT_EQ(c.pattern.loops, table);
  ASSERT_EQ(regex_build_program("a", 1, REGEX_SYNTAX_POSIX_EXTENDED, &c.pattern), 0);
  EXPECT_EQ(c.pattern.loops, nullptr);

  // The POSIX compile finds it at once, and the POSIX execute, which
  // searches a copy of the record, uses the same.
  regex_pattern posix{};
  ASSERT_EQ(regex_posix_compile(&posix, "(x|b*a)*z", REGEX_POSIX_EXTENDED), 0);
  table = posix.loops;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(regex_posix_execute(&posix, "bbaz", 0, nullptr, 0), 0);
  EXPECT_EQ(posix.loops, table);
  regex_posix_free(&posix);
  EXPECT_EQ(posix.loops, nullptr);
}

}  // namespace
