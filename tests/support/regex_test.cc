#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "regex-built.h"
#include "support/regex.h"

namespace {

using Span = std::pair<int, int>;
using Spans = std::vector<Span>;
const Span NONE{-1, -1};

// A pattern compiled through the POSIX interface.
struct Posix {
  regex_pattern pattern{};
  int code;
  Posix(const char *text, int flags) : code(regex_posix_compile(&pattern, text, flags)) {}
  ~Posix() { regex_posix_free(&pattern); }
  Posix(const Posix &) = delete;
  Posix &operator=(const Posix &) = delete;

  // The first COUNT match entries, or nothing when the text does not match.
  Spans exec(const char *text, size_t count = 4, int flags = 0) const {
    std::vector<regex_match_entry> entries(count + 1, regex_match_entry{-7, -7});
    if (regex_posix_execute(&pattern, text, count, entries.data(), flags) != 0) return {};
    EXPECT_EQ(entries[count].start, -7) << "wrote past the match array";
    Spans spans;
    for (size_t i = 0; i < count; ++i) spans.push_back({entries[i].start, entries[i].end});
    return spans;
  }
  bool matches(const char *text, int flags = 0) const {
    return regex_posix_execute(&pattern, text, 0, nullptr, flags) == 0;
  }
};

// A pattern compiled under an explicit syntax word.
struct Built : BuiltPattern {
  using BuiltPattern::BuiltPattern;

  // Where the leftmost match lies: NONE without one, {-2, -2} when the
  // search failed.
  Span search(const std::string &text) {
    regex_registers regs{};
    int length = static_cast<int>(text.size());
    int at = regex_search(&pattern, text.data(), length, 0, length, &regs);
    Span found = at >= 0 ? Span{regs.start[0], regs.end[0]} : Span{at, at};
    if (at >= 0) EXPECT_EQ(at, regs.start[0]);
    free(regs.start);
    free(regs.end);
    return found;
  }
};

constexpr int ERE = REGEX_POSIX_EXTENDED;

struct SpanCase {
  const char *pattern;
  const char *text;
  Span want;  // the leftmost-longest match, NONE for none
};

void expect_leftmost(const std::vector<SpanCase> &cases, int flags) {
  for (const SpanCase &c : cases) {
    Posix p(c.pattern, flags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    Spans got = p.exec(c.text, 1);
    EXPECT_EQ(got.empty() ? NONE : got[0], c.want) << c.pattern << " on " << c.text;
  }
}

TEST(RegexVersionPattern, AcceptsVersionsOnly) {
  Posix p("^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$", ERE | REGEX_POSIX_NOSUB);
  ASSERT_EQ(p.code, 0);
  for (const char *good : {"1.2.10", "0", "10.0.1", "12.4.0"}) EXPECT_TRUE(p.matches(good)) << good;
  for (const char *bad : {"01.2", "1..2", "", "1.", ".1", "1.02", "a"})
    EXPECT_FALSE(p.matches(bad)) << bad;
}

// Each syntax bit, shown by a pattern that behaves differently with and
// without it.  Base word 0: '\(' groups, '\|' alternation, '+' and '?'
// operators, no intervals.
TEST(RegexSyntaxBits, EachBitChangesTheDialect) {
  struct Case {
    unsigned long syntax;
    const char *pattern;
    std::string text;
    Span with;     // result with the bit set
    Span without;  // result with the bit clear
  };
  const unsigned long braces = REGEX_INTERVALS | REGEX_PLAIN_BRACES;
  const Case cases[] = {
      {REGEX_LIST_BACKSLASH_ESCAPES, "[\\]]", "\\]", {1, 2}, {0, 2}},
      {REGEX_BACKSLASH_PLUS_QUESTION, "a+", "aa+", {1, 3}, {0, 2}},
      {REGEX_BACKSLASH_PLUS_QUESTION, "a\\+", "aa+", {0, 2}, {1, 3}},
      {REGEX_CLASS_NAMES, "[[:digit:]]", "d]5", {2, 3}, {0, 2}},
      {REGEX_ANCHORS_ANYWHERE, "a^b", "a^b", NONE, {0, 3}},
      {REGEX_ANCHORS_ANYWHERE, "a$b", "a$b", NONE, {0, 3}},
      {REGEX_OPERATORS_ANYWHERE, "*a", "*a", {1, 2}, {0, 2}},
      {REGEX_DOT_MATCHES_NEWLINE, "a.b", "a\nb", {0, 3}, NONE},
      {REGEX_DOT_NOT_NUL, "a.b", std::string("a\0b", 3), NONE, {0, 3}},
      {REGEX_NEGATED_LIST_NOT_NEWLINE, "[^a]", "\n", NONE, {0, 1}},
      {REGEX_INTERVALS, "a\\{2\\}", "a{2}aa", {4, 6}, {0, 4}},
      {REGEX_LIMITED_OPERATORS, "a+", "aa+", {1, 3}, {0, 2}},
      {REGEX_LIMITED_OPERATORS, "a\\|b", "b", NONE, {0, 1}},
      {REGEX_NEWLINE_ALTERNATES, "a\nb", "b", {0, 1}, NONE},
      {REGEX_INTERVALS | REGEX_PLAIN_BRACES, "a{2}", "a{2}aa", {4, 6}, {0, 4}},
      {REGEX_PLAIN_PARENS, "(a)", "(a)", {1, 2}, {0, 3}},
      {REGEX_NO_BACK_REFERENCES, "\\(a\\)\\1", "aa1", {1, 3}, {0, 2}},
      {REGEX_PLAIN_BAR, "a|b", "b", {0, 1}, NONE},
      {REGEX_FIRST_MATCH | REGEX_PLAIN_BAR, "a|ab", "ab", {0, 1}, {0, 2}},
      {REGEX_NO_WORD_OPERATORS, "\\w", "xw", {1, 2}, {0, 1}},
      {REGEX_NO_WORD_OPERATORS, "a\\>", "a>", {0, 2}, {0, 1}},
      {REGEX_EMPTY_RANGE_ERROR, "[c-ax]", "x", {-2, -2}, {0, 1}},
      {REGEX_LONE_OPERATOR_ERROR, "*a", "*a", {-2, -2}, {0, 2}},
      {REGEX_UNMATCHED_CLOSE_ORDINARY | REGEX_PLAIN_PARENS, "a)", "a)", {0, 2}, {-2, -2}},
      {REGEX_INVALID_INTERVAL_ORDINARY | braces, "a{x", "a{x", {0, 3}, {-2, -2}},
      {REGEX_INVALID_INTERVAL_ORDINARY | braces, "a{1", "a{1", {0, 3}, {-2, -2}},
  };
  // The bits a case does not test but needs in both runs.
  auto fixed = [](const Case &c) {
    unsigned long keep = 0;
    if (c.syntax & REGEX_PLAIN_BAR) keep |= c.syntax & REGEX_FIRST_MATCH ? REGEX_PLAIN_BAR : 0;
    if ((c.syntax & REGEX_PLAIN_BRACES) && (c.syntax & REGEX_INVALID_INTERVAL_ORDINARY))
      keep |= REGEX_INTERVALS | REGEX_PLAIN_BRACES;
    if ((c.syntax & REGEX_PLAIN_PARENS) && (c.syntax & REGEX_UNMATCHED_CLOSE_ORDINARY))
      keep |= REGEX_PLAIN_PARENS;
    return keep;
  };
  for (const Case &c : cases) {
    for (bool set : {true, false}) {
      unsigned long syntax = set ? c.syntax : fixed(c);
      Built b(syntax, c.pattern);
      Span want = set ? c.with : c.without;
      SCOPED_TRACE(std::string(c.pattern) + (set ? " with" : " without") + " bits " +
                   std::to_string(c.syntax));
      if (want.first == -2) {
        EXPECT_NE(b.code, 0);
        continue;
      }
      ASSERT_EQ(b.code, 0);
      EXPECT_EQ(b.search(c.text), want);
    }
  }
}

TEST(RegexDialects, NewlineSeparatesAlternatives) {
  // '^' after the separator and '$' before it are anchors.
  Built b(REGEX_NEWLINE_ALTERNATES, "a$\n^b");
  ASSERT_EQ(b.code, 0);
  b.pattern.flags |= REGEX_NEWLINE_ANCHOR;
  EXPECT_EQ(b.search("xa\ny"), (Span{1, 2}));
  EXPECT_EQ(b.search("x\nb"), (Span{2, 3}));
  EXPECT_EQ(b.search("ab"), NONE);
}

TEST(RegexDialects, BasicAndExtendedPlus) {
  Posix basic("a+", 0);
  EXPECT_EQ(basic.exec("xa+", 1), (Spans{{1, 3}}));
  EXPECT_TRUE(basic.exec("aa", 1).empty());
  Posix extended("a+", ERE);
  EXPECT_EQ(extended.exec("baa", 1), (Spans{{1, 3}}));
  // In the basic dialect '*' at the start and after '\(' is ordinary.
  Posix star("*a\\(*b\\)", 0);
  ASSERT_EQ(star.code, 0);
  EXPECT_EQ(star.exec("*a*b", 2), (Spans{{0, 4}, {2, 4}}));
}

TEST(RegexPosixFlags, NewlineSensitivity) {
  Posix plain("^b", ERE);
  EXPECT_FALSE(plain.matches("a\nb"));
  Posix newline("^b", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_EQ(newline.exec("a\nb", 1), (Spans{{2, 3}}));
  Posix end("a$", REGEX_POSIX_NEWLINE);
  EXPECT_EQ(end.exec("a\nb", 1), (Spans{{0, 1}}));
  Posix dot("a.b", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_FALSE(dot.matches("a\nb"));
  Posix dot_plain("a.b", ERE);
  EXPECT_TRUE(dot_plain.matches("a\nb"));
  Posix negated("x[^a]y", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_FALSE(negated.matches("x\ny"));
  EXPECT_TRUE(negated.matches("xby"));
}

TEST(RegexPosixFlags, NotBolAndNotEol) {
  Posix start("^a", ERE);
  EXPECT_TRUE(start.matches("a"));
  EXPECT_FALSE(start.matches("a", REGEX_POSIX_NOT_BOL));
  Posix finish("a$", ERE);
  EXPECT_FALSE(finish.matches("a", REGEX_POSIX_NOT_EOL));
  Posix lines("^a$", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_EQ(lines.exec("a\na", 1, REGEX_POSIX_NOT_BOL | REGEX_POSIX_NOT_EOL), Spans{});
  EXPECT_EQ(lines.exec("b\na\nc", 1, REGEX_POSIX_NOT_BOL | REGEX_POSIX_NOT_EOL),
            (Spans{{2, 3}}));
}

TEST(RegexPosixFlags, IgnoreCase) {
  int icase = ERE | REGEX_POSIX_ICASE;
  expect_leftmost({
      {"abc", "xABCx", {1, 4}},
      {"ABC", "xabcx", {1, 4}},
      {"[a-c]+", "zCbA", {1, 4}},
      {"[[:upper:]]+", "xy", {0, 2}},
      {"[^a]", "Ab", {1, 2}},
      {"(a)\\1", "aA", {0, 2}},
      {"\\W", "A-", {1, 2}},  // the escaped letter stays an operator
      {"\\Bb", "AB", {1, 2}},
  }, icase);
  Posix exact("abc", ERE);
  EXPECT_FALSE(exact.matches("ABC"));
}

TEST(RegexErrors, CodesForBadPatterns) {
  struct Case {
    const char *pattern;
    int flags;
    int code;
  };
  const Case cases[] = {
      {"a{2,1}", ERE, REGEX_BAD_INTERVAL},
      {"a{40000}", ERE, REGEX_BAD_INTERVAL},
      {"a{1,40000}", ERE, REGEX_BAD_INTERVAL},
      {"a{x}", ERE, REGEX_BAD_INTERVAL},
      {"a{1", ERE, REGEX_UNMATCHED_BRACE},
      {"a\\{1", 0, REGEX_UNMATCHED_BRACE},
      {"(a", ERE, REGEX_UNMATCHED_OPEN_PAREN},
      {"\\(a", 0, REGEX_UNMATCHED_OPEN_PAREN},
      {"a\\)", 0, REGEX_UNMATCHED_OPEN_PAREN},  // 16 is reported as 8
      {"[[:foo:]]", ERE, REGEX_BAD_CLASS_NAME},
      {"[z-a]", ERE, REGEX_BAD_RANGE_END},
      {"[a-c-e]", ERE, REGEX_BAD_RANGE_END},
      {"a\\", ERE, REGEX_TRAILING_BACKSLASH},
      {"(a)\\2", ERE, REGEX_BAD_BACK_REFERENCE},
      {"(a\\1)", ERE, REGEX_BAD_BACK_REFERENCE},
      {"[a", ERE, REGEX_UNMATCHED_BRACKET},
      {"[^", 0, REGEX_UNMATCHED_BRACKET},
      {"[[.ab.]]", ERE, REGEX_BAD_COLLATION},
      {"[[:alpha", ERE, REGEX_PREMATURE_END},
      {"*a", ERE, REGEX_BAD_REPETITION},
      {"a|+", ERE, REGEX_BAD_REPETITION},
      {"({1})", ERE, REGEX_BAD_REPETITION},
  };
  for (const Case &c : cases) {
    Posix p(c.pattern, c.flags);
    EXPECT_EQ(p.code, c.code) << c.pattern;
    EXPECT_EQ(p.pattern.program, nullptr) << "a failed compile keeps nothing";
  }
  // The compiler itself tells an unmatched ')' apart.
  Built b(REGEX_SYNTAX_POSIX_BASIC, "a\\)");
  EXPECT_EQ(b.code, REGEX_UNMATCHED_CLOSE_PAREN);
}

TEST(RegexErrors, UnmatchedCloseIsOrdinaryInExtended) {
  // The extended word makes an unmatched ')' ordinary, so 'a)' compiles.
  Posix p("a)", ERE);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.exec("ba)", 1), (Spans{{1, 3}}));
}

TEST(RegexErrors, MessageTexts) {
  const char *texts[] = {"Success",
                         "No match",
                         "Invalid regular expression",
                         "Invalid collation character",
                         "Invalid character class name",
                         "Trailing backslash",
                         "Invalid back reference",
                         "Unmatched [ or [^",
                         "Unmatched ( or \\(",
                         "Unmatched \\{",
                         "Invalid content of \\{\\}",
                         "Invalid range end",
                         "Memory exhausted",
                         "Invalid preceding regular expression",
                         "Premature end of regular expression",
                         "Regular expression too big",
                         "Unmatched ) or \\)"};
  char buffer[64];
  for (int code = 0; code <= 16; ++code) {
    EXPECT_EQ(regex_posix_error(code, nullptr, buffer, sizeof buffer), strlen(texts[code]) + 1);
    EXPECT_STREQ(buffer, texts[code]);
  }
  regex_pattern scratch{};
  regex_set_syntax(REGEX_SYNTAX_POSIX_BASIC);
  EXPECT_STREQ(regex_compile_pattern("a\\{1", 4, &scratch), "Unmatched \\{");
  EXPECT_EQ(regex_compile_pattern("a\\{1\\}", 6, &scratch), nullptr);
  regex_set_syntax(0);
  free(scratch.program);
}

TEST(RegexErrors, ErrorTextTruncates) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(regex_posix_error(1, nullptr, buffer, 4), 9u);
  EXPECT_STREQ(buffer, "No ");
  EXPECT_EQ(buffer[4], 'x');
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(regex_posix_error(1, nullptr, buffer, 0), 9u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(regex_posix_error(0, nullptr, buffer, 8), 8u);
  EXPECT_STREQ(buffer, "Success");
  EXPECT_EXIT(regex_posix_error(17, nullptr, buffer, 8), testing::KilledBySignal(SIGABRT), "");
}

TEST(RegexMatching, LeftmostLongest) {
  expect_leftmost({
      {"a|ab", "ab", {0, 2}},
      {"ab|a", "xab", {1, 3}},
      {"(a|ab)(c|bcd)", "abcd", {0, 4}},
      {"(a*)(ab)*b", "aabab", {0, 3}},
      {"a*(ab)+", "aabab", {0, 5}},
      {"x*", "aaa", {0, 0}},
      {"a*", "baaa", {0, 0}},
      {"(a|b)*c|(a|ab)*c", "abc", {0, 3}},
      {"a+b+", "xaabbbc", {1, 6}},
      {"(a|ab)*", "abab", {0, 4}},  // the loop keeps the alternative's point
      {"(a|ab)*c", "ababc", {0, 5}},
      {"(ab|a)(bc|c)*", "abcbc", {0, 5}},
  }, ERE);
}

TEST(RegexMatching, GroupsAndRegisters) {
  struct Case {
    const char *pattern;
    const char *text;
    Spans want;
  };
  const Case cases[] = {
      {"(a)|(b)", "b", {{0, 1}, {-1, -1}, {0, 1}, {-1, -1}}},
      {"(a)?b", "b", {{0, 1}, {-1, -1}, {-1, -1}, {-1, -1}}},
      {"(a)*b", "aab", {{0, 3}, {1, 2}, {-1, -1}, {-1, -1}}},
      {"(a*)b\\1", "aabaa", {{0, 5}, {0, 2}, {-1, -1}, {-1, -1}}},
      {"(a)(b)\\2\\1", "xabba", {{1, 5}, {1, 2}, {2, 3}, {-1, -1}}},
      {"(ab){2}", "ababab", {{0, 4}, {2, 4}, {-1, -1}, {-1, -1}}},
      {"(a|b){3}", "abba", {{0, 3}, {2, 3}, {-1, -1}, {-1, -1}}},
      {"((a)|b)+", "ab", {{0, 2}, {1, 2}, {0, 1}, {-1, -1}}},
      {"(a*)*", "b", {{0, 0}, {0, 0}, {-1, -1}, {-1, -1}}},
      {"(a*)*", "aa", {{0, 2}, {0, 2}, {-1, -1}, {-1, -1}}},
      {"(a*)+", "b", {{0, 0}, {0, 0}, {-1, -1}, {-1, -1}}},
      {"(|a)*", "aa", {{0, 2}, {1, 2}, {-1, -1}, {-1, -1}}},
  };
  for (const Case &c : cases) {
    Posix p(c.pattern, ERE);
    ASSERT_EQ(p.code, 0) << c.pattern;
    EXPECT_EQ(p.exec(c.text, 4), c.want) << c.pattern << " on " << c.text;
  }
}

TEST(RegexMatching, Intervals) {
  expect_leftmost({
      {"a{2,3}", "aaaa", {0, 3}},
      {"a{2}", "aaaa", {0, 2}},
      {"a{2,}", "baaaaa", {1, 6}},
      {"a{3,}", "aab", NONE},
      {"a{0}b", "ab", {1, 2}},
      {"a{,2}b", "aaab", {1, 4}},
      {"a{1,1}", "a", {0, 1}},
      {"^(a|ab){2}$", "abab", {0, 4}},  // counters are undone on backtracking
      {"x(a|ab){2,3}y", "xaababy", {0, 7}},
      {"(a{2}){2}", "aaaaa", {0, 4}},
      {"(){3}x", "x", {0, 1}},
      {"a{32767}", "a", NONE},
  }, ERE);
  Posix basic("a\\{2\\}", 0);
  EXPECT_EQ(basic.exec("aaa", 1), (Spans{{0, 2}}));
}

// The leftmost-longest match of each pattern, compiled under its syntax
// word, in the whole text, searched with regex_search.
struct SyntaxCase {
  unsigned long syntax;
  const char *pattern;
  const char *text;
  Span want;
};

void expect_searches(const std::vector<SyntaxCase> &cases) {
  for (const SyntaxCase &c : cases) {
    Built b(c.syntax, c.pattern);
    ASSERT_EQ(b.code, 0) << c.pattern;
    EXPECT_EQ(b.search(c.text), c.want) << c.pattern << " on " << c.text;
  }
}

const unsigned long ERE_SYNTAX = REGEX_SYNTAX_POSIX_EXTENDED;
const unsigned long BRE_SYNTAX = REGEX_SYNTAX_POSIX_BASIC;

// A loop whose pass consumes nothing ends there, however the pass is made
// (an inner counted loop, whose front begins with a counter, an
// alternative, or a loop written '{1,}', '{0,1}' or '{0,}'), rather than
// going round at one place until the failure stack is full.
TEST(RegexLoops, EmptyPassesEndTheLoop) {
  expect_searches({
      {ERE_SYNTAX, "(|){2}*", "ab", {0, 0}},
      {ERE_SYNTAX, "(|a){2}*", "ab", {0, 1}},
      {ERE_SYNTAX, "(|a){2,}*", "aab", {0, 2}},
      {ERE_SYNTAX, "(|a){2}+", "ab", {0, 1}},
      {ERE_SYNTAX, "x(|a){2}*", "xaaa", {0, 4}},
      {ERE_SYNTAX, "(|a){0,2}*b", "aab", {0, 3}},
      {ERE_SYNTAX, "()+{1,}", "", {0, 0}},
      {ERE_SYNTAX, "()?{0,}", "", {0, 0}},
      {ERE_SYNTAX, "a*{1,}*", "", {0, 0}},
      {BRE_SYNTAX, "a*\\{1,\\}*", "", {0, 0}},
      {ERE_SYNTAX, "((|){0,2}*)", "abababab", {0, 0}},
  });
}

// An empty pass that a counted loop's minimum requires is made wherever a
// later pass needs it: here a pass that only a zero-width test lets
// through comes first, and one that consumes follows at the same place.
TEST(RegexLoops, RequiredEmptyPassesAreMadeWhereNeeded) {
  expect_searches({
      {ERE_SYNTAX, "(^|a){2}", "a", {0, 1}},
      {ERE_SYNTAX, "(a|^){3}", "aa", {0, 2}},
      {ERE_SYNTAX, "(^|a){2}$", "a", {0, 1}},
      {ERE_SYNTAX, "(^|a|b){3}", "ab", {0, 2}},
      {ERE_SYNTAX, "(^|a){1,2}", "a", {0, 1}},
      {BRE_SYNTAX, "\\(a\\b\\>\\|^\\)\\{2,\\}", "a", {0, 1}},
      // The first pass of '+' is required as well: its empty pass sets the
      // group that the second pass reads.
      {ERE_SYNTAX, "(()|a\\2)+", "aa", {0, 2}},
      {ERE_SYNTAX, "(()|a\\2){1,}", "a", {0, 1}},
      // A required count far beyond the text costs one empty pass, not
      // the count.
      {ERE_SYNTAX, "(|){32767}", "ab", {0, 0}},
      {ERE_SYNTAX, "(^|a){32767}", "aab", {0, 2}},
      {ERE_SYNTAX, "(a*){32767}b", "aab", {0, 3}},
  });
}

// A back reference after the empty passes that a loop's minimum requires
// reads the last of them.  A pass the loop could do without counts only as
// its first: an empty last pass of a star keeps the pass before it.
TEST(RegexLoops, BackReferencesReadTheLastRequiredPass) {
  expect_searches({
      {BRE_SYNTAX, "\\(a*\\)\\{3\\}\\1", "a", {0, 1}},
      {BRE_SYNTAX, "\\(a*\\)\\{3\\}b\\1", "ab", {0, 2}},
      {BRE_SYNTAX, "b\\(b*\\)\\{2,\\}\\1", "bb", {0, 2}},
      // The empty passes may come first, and the last pass consume.
      {BRE_SYNTAX, "\\(a*\\)\\{3\\}b\\1", "aba", {0, 3}},
      {BRE_SYNTAX, "\\(a*\\)*\\1", "a", {0, 0}},
      // A star's first pass, begun by an outer loop's later pass, is no
      // repeated pass of the star: its empty match stays, and the outer
      // pass, which consumes the 'x', keeps it.
      {ERE_SYNTAX, "((a*)*x){1,2}\\2", "axx", {0, 3}},
      // Ending a loop before an empty pass stays a way of its own when the
      // pass changed a group that a back reference reads.
      {ERE_SYNTAX, "b(a?){2}+b\\1", "baba", {0, 4}},
  });
  // The registers of the group hold the last required pass.
  Posix p("(a*){2}", ERE);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.exec("a", 2), (Spans{{0, 1}, {1, 1}}));
}

// A pass that the loop throws away (an empty one after others, which the
// minimum does not require) leaves no register behind, in any group of its
// body: a group nested in another keeps its place inside it, and a back
// reference reads the pass before.
TEST(RegexLoops, AThrownAwayPassLeavesNoRegister) {
  struct Case {
    int flags;
    const char *pattern;
    const char *text;
    Spans want;  // the match and groups 1 and 2; nothing for no match
  } cases[] = {
      {ERE, "((a|))*", "a", {{0, 1}, {0, 1}, {0, 1}}},
      {ERE, "((a|)x*)*", "a", {{0, 1}, {0, 1}, {0, 1}}},
      {ERE, "((\\B|a)){3}\\1\\2", "baa", {{1, 2}, {2, 2}, {2, 2}}},
      {0, "\\(\\(a\\{0,1\\}\\)\\)\\{0,2\\}\\1\\2", "aa", {{0, 0}, {0, 0}, {0, 0}}},
      {0, "a\\(x*\\(b*\\)x*\\)*\\2a", "aba", {}},
      // A pass that consumes keeps what it recorded; a later one that does
      // not reach a group leaves that group alone.
      {ERE, "(x(a|)|y)*", "xay", {{0, 3}, {2, 3}, {1, 2}}},
  };
  for (const Case &c : cases) {
    Posix p(c.pattern, c.flags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    EXPECT_EQ(p.exec(c.text, 3), c.want) << c.pattern << " on " << c.text;
  }
}

TEST(RegexMatching, WordOperatorsAndAnchors) {
  expect_leftmost({
      {"\\<foo\\>", "a foo b", {2, 5}},
      {"\\<foo\\>", "afoo foox", NONE},
      {"\\bfoo\\b", "foo", {0, 3}},
      {"\\Bo\\B", "foo.", {1, 2}},
      {"\\w+", "  ab_1 ", {2, 6}},
      {"\\W+", "ab, c", {2, 4}},
      {"\\`a", "ba", NONE},
      {"\\`b", "ba", {0, 1}},
      {"a\\'", "ab", NONE},
      {"a\\'", "ba", {1, 2}},
      {"a^b", "a^b", NONE},  // extended anchors are anchors everywhere
      {"(^a|b)", "ca", NONE},
      {"x$|y", "xy", {1, 2}},
  }, ERE);
  Posix basic("a^b$c", 0);  // ordinary in the middle of a basic pattern
  EXPECT_TRUE(basic.matches("a^b$c"));
}

TEST(RegexMatching, BracketLists) {
  expect_leftmost({
      {"[[:digit:]]+", "ab123c", {2, 5}},
      {"[[:alpha:][:digit:]]+", "-a1b-", {1, 4}},
      {"[^[:space:]]+", "  xy ", {2, 4}},
      {"[[:punct:]]", "ab;", {2, 3}},
      {"[[:xdigit:]]+", "xfF9g", {1, 4}},
      {"[]a]+", "x]a]", {1, 4}},
      {"[^]a]", "]ab", {2, 3}},
      {"[a-]+", "x-a-", {1, 4}},
      {"[-a]", "-", {0, 1}},
      {"[%--]+", "a%+-", {1, 4}},
      {"[[.a.]-c]+", "xabc", {1, 4}},
      {"[[=b=]]", "ab", {1, 2}},
      {"[\\]+", "a\\\\", {1, 3}},  // no escapes inside POSIX lists
      {"[[:alpha:]x]", "1x", {1, 2}},
      {"[^\x01-\x7f]", "a\xe9", {1, 2}},
  }, ERE);
  // Without the empty-range bit a backward range matches nothing.
  Built b(0, "[c-a]");
  ASSERT_EQ(b.code, 0);
  EXPECT_EQ(b.search("abc"), NONE);
}

TEST(RegexMatching, KeepTextLoopBeforeNewline) {
  Posix line(".*\n", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_EQ(line.exec("ab\ncd\n", 1), (Spans{{0, 3}}));
  // The loop before the newline never jumps across a line.
  Posix next(".*\nxy", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_EQ(next.exec("s\nx\nxy", 1), (Spans{{2, 6}}));
  Posix optional(".*\n?b", ERE | REGEX_POSIX_NEWLINE);
  EXPECT_EQ(optional.exec("abc", 1), (Spans{{0, 2}}));
}

TEST(RegexInterfaces, TwoPieceText) {
  regex_pattern p{};
  regex_set_syntax(REGEX_SYNTAX_POSIX_EXTENDED);
  ASSERT_EQ(regex_compile_pattern("bc", 2, &p), nullptr);
  regex_registers regs{};
  EXPECT_EQ(regex_search_split_text(&p, "ab", 2, "cd", 2, 0, 4, &regs, 4), 1);
  EXPECT_EQ(regs.start[0], 1);
  EXPECT_EQ(regs.end[0], 3);
  EXPECT_GE(regs.num_regs, 30u);
  // A new compile forgets the arrays (register mode unallocated again).
  free(regs.start);
  free(regs.end);
  regs = regex_registers{};

  ASSERT_EQ(regex_compile_pattern("(ab)\\1$", 7, &p), nullptr);
  EXPECT_EQ(p.flags & REGEX_REGISTER_MODE_MASK, REGEX_REGISTERS_UNALLOCATED);
  EXPECT_EQ(regex_search_split_text(&p, "xaba", 4, "b", 1, 0, 5, &regs, 5), 1);
  EXPECT_EQ(regs.start[1], 1);
  EXPECT_EQ(regs.end[1], 3);
  EXPECT_EQ(regs.end[0], 5);
  EXPECT_EQ(regs.start[2], -1);

  // A stop offset ends the text early for matching.
  ASSERT_EQ(regex_compile_pattern("abc$", 4, &p), nullptr);
  EXPECT_EQ(regex_match_split(&p, "ab", 2, "cd", 2, 0, nullptr, 3), 3);
  EXPECT_EQ(regex_match_split(&p, "ab", 2, "cd", 2, 0, nullptr, 4), -1);
  EXPECT_EQ(regex_match(&p, "abc", 3, 0, nullptr), 3);
  EXPECT_EQ(regex_match(&p, "xabc", 4, 1, nullptr), 3);
  EXPECT_EQ(regex_match(&p, "xabc", 4, 0, nullptr), -1);

  free(regs.start);
  free(regs.end);
  free(p.program);
  regex_free_loops(&p);
  regex_set_syntax(0);
}

TEST(RegexInterfaces, SearchDirectionsAndBounds) {
  Posix p("a", ERE);
  regex_pattern *rp = &p.pattern;
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 0, 5, nullptr), 2);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 3, 2, nullptr), 4);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 3, -3, nullptr), 2);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 0, 1, nullptr), -1);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 6, 0, nullptr), -1);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, -1, 3, nullptr), -1);
  EXPECT_EQ(regex_search(rp, "xxaxa", 5, 1, 100, nullptr), 2);
  Posix anchored("^a", ERE);
  EXPECT_EQ(regex_search(&anchored.pattern, "aa", 2, 1, 1, nullptr), -1);
  EXPECT_EQ(regex_search(&anchored.pattern, "aa", 2, 1, -1, nullptr), 0);
}

TEST(RegexInterfaces, RegisterModes) {
  regex_set_syntax(REGEX_SYNTAX_POSIX_EXTENDED);
  regex_pattern p{};
  ASSERT_EQ(regex_compile_pattern("(a)(b)(c)", 9, &p), nullptr);

  // Fixed registers: never written past the caller's count.
  int starts[4] = {9, 9, 9, 9}, ends[4] = {9, 9, 9, 9};
  regex_registers regs{2, starts, ends};
  p.flags = static_cast<unsigned char>((p.flags & ~REGEX_REGISTER_MODE_MASK) |
                                       (REGEX_REGISTERS_FIXED << 1));
  EXPECT_EQ(regex_search(&p, "abc", 3, 0, 3, &regs), 0);
  EXPECT_EQ(starts[1], 0);
  EXPECT_EQ(ends[1], 1);
  EXPECT_EQ(starts[2], 9);
  EXPECT_EQ(ends[3], 9);

  // Caller arrays taken over in reallocate mode and grown to fit.
  int *given_starts = static_cast<int *>(malloc(sizeof(int)));
  int *given_ends = static_cast<int *>(malloc(sizeof(int)));
  regex_set_registers(&p, &regs, 1, given_starts, given_ends);
  EXPECT_EQ(p.flags & REGEX_REGISTER_MODE_MASK, REGEX_REGISTERS_REALLOCATE << 1);
  EXPECT_EQ(regex_search(&p, "xabc", 4, 0, 4, &regs), 1);
  EXPECT_EQ(regs.num_regs, 5u);
  EXPECT_EQ(regs.start[3], 3);
  EXPECT_EQ(regs.end[3], 4);
  EXPECT_EQ(regs.start[4], -1);
  free(regs.start);
  free(regs.end);
  regex_set_registers(&p, &regs, 0, nullptr, nullptr);
  EXPECT_EQ(p.flags & REGEX_REGISTER_MODE_MASK, 0);
  EXPECT_EQ(regs.num_regs, 0u);

  // No sub-matches: the registers are left alone.
  p.flags |= REGEX_NO_SUB;
  int untouched_start = 5, untouched_end = 5;
  regex_registers none{1, &untouched_start, &untouched_end};
  p.flags = static_cast<unsigned char>((p.flags & ~REGEX_REGISTER_MODE_MASK) |
                                       (REGEX_REGISTERS_FIXED << 1));
  EXPECT_EQ(regex_search(&p, "abc", 3, 0, 3, &none), 0);
  EXPECT_EQ(untouched_start, 5);
  free(p.program);
  regex_free_loops(&p);
  regex_set_syntax(0);
}

TEST(RegexInterfaces, SinglePattern) {
  EXPECT_STREQ(regex_compile_single(nullptr), "No previous regular expression");
  EXPECT_EQ(regex_execute_single("anything"), 0);
  EXPECT_EQ(regex_set_syntax(REGEX_SYNTAX_POSIX_EXTENDED), 0u);
  EXPECT_EQ(regex_compile_single("b+c"), nullptr);
  EXPECT_EQ(regex_execute_single("abbc"), 1);
  EXPECT_EQ(regex_execute_single("ac"), 0);
  EXPECT_EQ(regex_compile_single(nullptr), nullptr);
  EXPECT_EQ(regex_execute_single("bc"), 1);
  EXPECT_STREQ(regex_compile_single("(x"), "Unmatched ( or \\(");
  EXPECT_EQ(regex_execute_single("x"), 0);
  // Newline anchoring is on for the single pattern.
  EXPECT_EQ(regex_compile_single("^b"), nullptr);
  EXPECT_EQ(regex_execute_single("a\nb"), 1);
  EXPECT_EQ(regex_set_syntax(0), REGEX_SYNTAX_POSIX_EXTENDED);
}

TEST(RegexFastmap, MarksPossibleFirstBytes) {
  Posix p("(x|yz)+w|v", ERE);
  ASSERT_NE(p.pattern.fastmap, nullptr);
  EXPECT_TRUE(p.pattern.flags & REGEX_FASTMAP_ACCURATE);
  EXPECT_FALSE(p.pattern.flags & REGEX_CAN_BE_EMPTY);
  std::string marked;
  for (int c = 0; c < 256; ++c)
    if (p.pattern.fastmap[c]) marked += static_cast<char>(c);
  EXPECT_EQ(marked, "vxy");
  EXPECT_EQ(p.exec("aazxw", 1), (Spans{{3, 5}}));

  Posix icase("Q", ERE | REGEX_POSIX_ICASE);
  EXPECT_TRUE(icase.pattern.fastmap[int{'q'}]);
  EXPECT_EQ(icase.exec("aQ", 1), (Spans{{1, 2}}));

  // A pattern that can match the empty string is tried everywhere.
  Posix empty("b*", ERE);
  EXPECT_TRUE(empty.pattern.flags & REGEX_CAN_BE_EMPTY);
  EXPECT_EQ(empty.exec("ab", 1), (Spans{{0, 0}}));
  Posix word("\\<", ERE);
  EXPECT_TRUE(word.pattern.flags & REGEX_CAN_BE_EMPTY);
  EXPECT_EQ(word.exec("  a", 1), (Spans{{2, 2}}));

  // A stale fastmap is recomputed by the search.
  regex_set_syntax(REGEX_SYNTAX_POSIX_EXTENDED);
  regex_pattern q{};
  q.fastmap = static_cast<char *>(malloc(256));
  ASSERT_EQ(regex_compile_pattern("k", 1, &q), nullptr);
  EXPECT_FALSE(q.flags & REGEX_FASTMAP_ACCURATE);
  EXPECT_EQ(regex_search(&q, "abk", 3, 0, 3, nullptr), 2);
  EXPECT_TRUE(q.flags & REGEX_FASTMAP_ACCURATE);
  EXPECT_TRUE(q.fastmap[int{'k'}]);
  EXPECT_FALSE(q.fastmap[int{'a'}]);
  regex_posix_free(&q);
  regex_set_syntax(0);
}

// The fastmap holds the bytes each kind of instruction can start with, as
// the search looks them up: translated, also for the word tests, which
// themselves look at the byte untranslated.
TEST(RegexFastmap, EachConsumingInstruction) {
  std::string word_chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  std::string lower_word_chars = "0123456789_abcdefghijklmnopqrstuvwxyz";
  auto all_but = [](const std::string &left_out) {
    std::string bytes;
    for (int c = 0; c < 256; ++c)
      if (left_out.find(static_cast<char>(c)) == std::string::npos) bytes += static_cast<char>(c);
    return bytes;
  };
  struct Case {
    const char *pattern;
    int flags;
    std::string marked;
  };
  const Case cases[] = {
      {"kq", ERE, "k"},
      {"[b-d]", ERE, "bcd"},
      // Bytes past the stored bitmap are outside the list, so in its negation.
      {"[^a-y]", ERE, all_but("abcdefghijklmnopqrstuvwxy")},
      {".", ERE, all_but("")},
      {".", ERE | REGEX_POSIX_NEWLINE, all_but("\n")},
      {"\\w", ERE, word_chars},
      {"\\W", ERE, all_but(word_chars)},
      {"\\w", ERE | REGEX_POSIX_ICASE, lower_word_chars},
      {"[B-D]", ERE | REGEX_POSIX_ICASE, "bcd"},
  };
  for (const Case &c : cases) {
    Posix p(c.pattern, c.flags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    std::string marked;
    for (int byte = 0; byte < 256; ++byte)
      if (p.pattern.fastmap[byte]) marked += static_cast<char>(byte);
    EXPECT_EQ(marked, c.marked) << c.pattern << " flags " << c.flags;
  }
}

TEST(RegexLimits, ProgramTooBig) {
  std::string huge(70000, 'a');
  Posix big(huge.c_str(), ERE);
  EXPECT_EQ(big.code, REGEX_TOO_BIG);

  // The program fits, but the alternative's jump would not fit in 16 bits.
  std::string far = std::string(40000, 'a') + "|b";
  Posix wide(far.c_str(), ERE);
  EXPECT_EQ(wide.code, REGEX_TOO_BIG);
  std::string loop = "(" + std::string(33000, 'a') + ")*";
  Posix looped(loop.c_str(), ERE);
  EXPECT_EQ(looped.code, REGEX_TOO_BIG);

  // Just below the jump limit everything works.
  std::string near = std::string(30000, 'a') + "|b";
  Posix fits(near.c_str(), ERE);
  ASSERT_EQ(fits.code, 0);
  EXPECT_EQ(fits.exec("cb", 1), (Spans{{1, 2}}));
  std::string text(30000, 'a');
  EXPECT_EQ(fits.exec(text.c_str(), 1), (Spans{{0, 30000}}));
}

TEST(RegexLimits, LoopsRunInBoundedStack) {
  std::string text(100000, 'a');
  text += 'b';
  for (const char *pattern : {"a*b", "a+b", "(a)*b", "[a]*b", "a*"}) {
    Posix p(pattern, ERE);
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.exec(text.c_str(), 1), (Spans{{0, pattern[2] == 0 ? 100000 : 100001}}))
        << pattern;
  }
  // A loop that must keep a failure point per pass runs out of stack: the
  // search reports an internal failure and the POSIX interface no match.
  std::string as(6400, 'a');
  Posix alternatives("(a|b)*c", ERE);
  EXPECT_EQ(regex_search(&alternatives.pattern, as.c_str(), 6400, 0, 6400, nullptr), -2);
  EXPECT_FALSE(alternatives.matches(as.c_str()));
  Posix dots(".*c", ERE);  // '.' may match the 'c', so every pass keeps its point
  EXPECT_EQ(regex_search(&dots.pattern, text.c_str(), 100001, 0, 100001, nullptr), -2);
  int saved = regex_max_failures;
  regex_max_failures = 100000;
  EXPECT_EQ(regex_search(&alternatives.pattern, as.c_str(), 6400, 0, 6400, nullptr), -1);
  regex_max_failures = saved;
  // Two loops taking turns, each with its own answer: 'a*' drops its points
  // (no 'a' can be the 'b' after it), '[ab]*' keeps them (it must give the
  // last 'b' back).
  std::string block = std::string(40000, 'a') + "babbc";
  std::string blocks = block + block + block;
  Posix turns("(a*b[ab]*bc)+", ERE);
  EXPECT_EQ(turns.exec(blocks.c_str(), 1), (Spans{{0, static_cast<int>(blocks.size())}}));
}

// A loop whose every pass consumes text takes no room on the failure
// stack but for the failure points its passes keep, so the stack (4000 x
// 19 items) fits as many passes as those points allow, and one more pass
// reports an internal failure.  A failure point takes 4 items and 2 for
// each group it saves.
TEST(RegexLimits, PassesThatConsumeKeepOnlyTheirFailurePoints) {
  struct Case {
    const char *pattern;
    const char *pass;  // the text of one pass
    const char *after;
    int passes;        // the most that fit
  } cases[] = {
      // The loop's point and the first alternative's, 6 items each.
      {"(a|b)*c", "a", "c", 6332},
      {"(ab|cd)*e", "ab", "e", 6332},
      {"(a|bc)+d", "a", "d", 6332},
      {"(a|b*b)*c", "a", "c", 6332},
      // The last alternative keeps no point.
      {"(a|bc)+d", "bc", "d", 12665},
      // Two groups: 8 items a point.
      {"((a|b)c)*d", "ac", "d", 4749},
      // A loop over a counted loop: three points of 6 items and seven
      // records of the counted loop's cells (3 items each) a pass.
      {"(a|b){2}*c", "aa", "c", 1948},
  };
  ASSERT_EQ(regex_max_failures, 4000);
  for (const Case &c : cases) {
    Built built(REGEX_SYNTAX_POSIX_EXTENDED, c.pattern);
    ASSERT_EQ(built.code, 0) << c.pattern;
    std::string text;
    for (int i = 0; i < c.passes; ++i) text += c.pass;
    text += c.after;
    EXPECT_EQ(built.search(text), (Span{0, static_cast<int>(text.size())})) << c.pattern;
    text.insert(0, c.pass);
    EXPECT_EQ(built.search(text), (Span{-2, -2})) << c.pattern;
  }
}

TEST(RegexLimits, ManyGroups) {
  std::string pattern;
  for (int i = 0; i < 300; ++i) pattern += "(a)";
  Posix p(pattern.c_str(), ERE);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.pattern.group_count, 300u);
  std::string text(300, 'a');
  Spans got = p.exec(text.c_str(), 300);
  ASSERT_EQ(got.size(), 300u);
  EXPECT_EQ(got[0], (Span{0, 300}));
  EXPECT_EQ(got[255], (Span{254, 255}));
  EXPECT_EQ(got[299], NONE);  // groups past 255 record nothing
}

}  // namespace
