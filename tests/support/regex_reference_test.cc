// The matcher's answers against the brute-force reading of
// regex-reference.h, over small patterns and texts in both POSIX syntaxes:
// every pattern of up to three tokens; every loop over a group of one or
// two short alternatives, between a short prefix and suffix; every
// position test in a counted loop, alone or beside a byte; every group
// nested in a loop's body with back references to it after the loop; and
// patterns built at random (with a fixed seed) from groups, alternatives,
// repetitions, back references and zero-width tests.  Each is searched in
// every text of up to three bytes of 'a' and 'b' and in a few with a byte
// that is no word character.  The engine and the reference must agree on
// which patterns compile and on each match; and the engine's registers,
// every group's and the match's, must be those of one of the ways the
// reference finds to that match, so that a register all those ways agree
// on is compared outright.  Registers decide matches too: a back
// reference after a loop reads what the loop's passes left in them.
// Patterns hold no more groups than the reference records (a random one
// of LONGEST_RANDOM bytes at most 12), and are written in the extended
// syntax and spelt for the basic one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "regex-reference.h"
#include "support/regex.h"

namespace {

using Span = std::pair<int, int>;

constexpr long SHOWN = 10;  // patterns whose disagreement is printed
constexpr size_t LONGEST_RANDOM = 24;

// Every text of up to three bytes of 'a' and 'b', and a few with a byte
// that is no word character.
std::vector<std::string> all_texts() {
  std::vector<std::string> texts{"", "-", "a-", "-b", "a-b"};
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].size() < 3 && texts[i].find('-') == std::string::npos)
      for (char c : {'a', 'b'}) texts.push_back(texts[i] + c);
  return texts;
}

struct Tally {
  long compared = 0;
  long disagreements = 0;
  long patterns = 0;  // with a disagreement
};

// Registers 0 to GROUPS, as "[start, end)" pairs.
std::string registers_text(const int *start, const int *end, unsigned groups) {
  std::string text;
  for (unsigned n = 0; n <= groups; ++n)
    text += (n ? " [" : "[") + std::to_string(start[n]) + ", " + std::to_string(end[n]) + ")";
  return text;
}

// Whether registers 0 to GROUPS of the engine's REGS are those of one of
// the reference's WAYS.
bool among(const regex_registers &regs, const std::vector<regex_reference::state> &ways,
           unsigned groups) {
  size_t bytes = (groups + 1) * sizeof(int);
  for (const regex_reference::state &way : ways)
    if (!memcmp(regs.start, way.start, bytes) && !memcmp(regs.end, way.end, bytes)) return true;
  return false;
}

// Compares the engine's answers for PATTERN with the reference's over
// TEXTS, adding to *TALLY.
void compare(const std::string &pattern, bool extended, const std::vector<std::string> &texts,
             Tally *tally) {
  regex_reference::tree tree;
  bool valid = regex_reference::parser(pattern, extended, &tree).parse();
  regex_pattern compiled{};
  // The pattern owns its fastmap: regex_posix_free frees it with the rest.
  compiled.fastmap = static_cast<char *>(malloc(256));
  unsigned long syntax = extended ? REGEX_SYNTAX_POSIX_EXTENDED : REGEX_SYNTAX_POSIX_BASIC;
  int code = regex_build_program(pattern.data(), pattern.size(), syntax, &compiled);
  std::string label = (extended ? "extended '" : "basic '") + pattern + "'";
  long before = tally->disagreements;
  // Reports the first disagreement of the first SHOWN patterns.
  auto disagree = [&]() -> bool {
    return tally->disagreements++ == before && tally->patterns < SHOWN;
  };
  if ((code == REGEX_SUCCESS) != valid && disagree())
    ADD_FAILURE() << label << ": the engine says " << code << ", the reference "
                  << (valid ? "valid" : "invalid");
  if (valid && tree.groups > regex_reference::RECORDED_GROUPS && disagree())
    ADD_FAILURE() << label << " has " << tree.groups << " groups, more than the reference records";
  regex_registers regs{};
  regex_reference::matcher reference(tree);
  for (const std::string &text : texts) {
    if (code != REGEX_SUCCESS || !valid || tree.groups > regex_reference::RECORDED_GROUPS) break;
    int length = static_cast<int>(text.size());
    int at = regex_search(&compiled, text.data(), length, 0, length, &regs);
    Span got = at >= 0 ? Span{regs.start[0], regs.end[0]} : Span{at, at};
    const std::vector<regex_reference::state> &ways = reference.search(text);
    Span want = ways.empty() ? Span{-1, -1} : Span{ways[0].start[0], ways[0].end[0]};
    ++tally->compared;
    if (got != want) {
      if (disagree())
        ADD_FAILURE() << label << " on '" << text << "': [" << got.first << ", " << got.second
                      << ") where the reference gives [" << want.first << ", " << want.second
                      << ")";
      continue;
    }
    if (at < 0 || among(regs, ways, tree.groups)) continue;
    if (disagree())
      ADD_FAILURE() << label << " on '" << text << "': registers "
                    << registers_text(regs.start, regs.end, tree.groups)
                    << " where the reference's " << ways.size() << " ways give, first, "
                    << registers_text(ways[0].start, ways[0].end, tree.groups);
  }
  if (tally->disagreements > before) ++tally->patterns;
  free(regs.start);
  free(regs.end);
  regex_posix_free(&compiled);
}

// PATTERN, written in the extended syntax, as the basic syntax spells it
// (when EXTENDED is false): its group, alternative and interval operators
// and '+' and '?' take a backslash.  Escapes stay as they are.
std::string spelt(const std::string &pattern, bool extended) {
  if (extended) return pattern;
  std::string basic;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      basic += pattern.substr(i++, 2);
      continue;
    }
    if (std::string("(){}|+?").find(c) != std::string::npos) basic += '\\';
    basic += c;
  }
  return basic;
}

const char *const TOKENS[] = {
    "a", "^", "$", "(", ")", "|", "*", "+", "?", "{2}", "{1,}", "{0}", "\\1", "\\<", "\\B", "()",
};

// Every pattern of up to LEFT more tokens after PREFIX.
void every_pattern(const std::string &prefix, int left, bool extended,
                   const std::vector<std::string> &texts, Tally *tally) {
  compare(spelt(prefix, extended), extended, texts, tally);
  if (left == 0) return;
  for (const char *token : TOKENS) every_pattern(prefix + token, left - 1, extended, texts, tally);
}

// Every PREFIX (BODY)REPEAT SUFFIX: loops whose passes may consume nothing,
// through an empty alternative, a zero-width test or a loop, and back
// references that read the last pass.
void every_loop(bool extended, const std::vector<std::string> &texts, Tally *tally) {
  const char *const items[] = {"", "^", "$", "a", "a*"};
  const char *const alone[] = {"\\<", "\\b", "b", "a?", "()"};
  const char *const repeats[] = {"{2}", "{3}", "{2,}", "{1,2}", "+", "{2}*"};
  std::vector<std::string> bodies(std::begin(alone), std::end(alone));
  for (const char *first : items) {
    bodies.push_back(first);
    for (const char *second : items) bodies.push_back(std::string(first) + "|" + second);
  }
  for (const char *prefix : {"", "a"})
    for (const std::string &body : bodies)
      for (const char *repeat : repeats)
        for (const char *suffix : {"", "$", "\\1", "b\\1"})
          compare(spelt(prefix + ("(" + body + ")") + repeat + suffix, extended), extended, texts,
                  tally);
}

// Every (BODY)REPEAT SUFFIX whose body holds a position test in a counted
// loop: alone, or as an alternative beside a byte or a loop.  The test
// decides where a pass may consume nothing, and so whether the passes the
// minimum needs can be made there and a later one consume from there.
// The search's every start stands for a prefix.
void every_counted_test(bool extended, const std::vector<std::string> &texts, Tally *tally) {
  const char *const tests[] = {"^", "$", "\\<", "\\>", "\\b", "\\B", "\\`", "\\'"};
  const char *const others[] = {"a", "-", "a*"};
  const char *const repeats[] = {"{2}", "{3}", "{0,2}", "{1,2}", "{2,3}", "{2,}", "{2}*"};
  std::vector<std::string> bodies;
  for (const char *test : tests) {
    bodies.push_back(test);
    for (const char *other : others) {
      bodies.push_back(std::string(test) + "|" + other);
      bodies.push_back(std::string(other) + "|" + test);
    }
  }
  for (const std::string &body : bodies)
    for (const char *repeat : repeats)
      for (const char *suffix : {"", "-", "\\1"})
        compare(spelt("(" + body + ")" + repeat + suffix, extended), extended, texts, tally);
}

// Every (BEFORE(INNER)AFTER)REPEAT SUFFIX: a group nested in the body of a
// loop, and back references after the loop to the body's group and to the
// nested one, which read what the passes made left in them.  Around the
// nested group stand nothing, loops that may match the empty string, or a
// byte that makes every pass consume.
void every_nested_group(bool extended, const std::vector<std::string> &texts, Tally *tally) {
  const char *const inners[] = {"a", "a|", "a*", "b*", "a{0,1}", "\\B|a", "^|a", "a|\\b"};
  const std::pair<const char *, const char *> arounds[] = {
      {"", ""}, {"x*", "x*"}, {"", "x*"}, {"b", ""}};
  const char *const repeats[] = {"*", "+", "{2}", "{3}", "{0,2}", "{1,2}", "{2,}"};
  const char *const suffixes[] = {"", "\\1", "\\2", "\\1\\2", "\\2a"};
  for (const auto &around : arounds)
    for (const char *inner : inners)
      for (const char *repeat : repeats)
        for (const char *suffix : suffixes)
          compare(spelt(std::string("(") + around.first + "(" + inner + ")" + around.second + ")" +
                            repeat + suffix,
                        extended),
                  extended, texts, tally);
}

// Random patterns: alternatives of sequences of items, an item being a
// zero-width test or a repeated or plain atom, an atom a byte test, a back
// reference to a closed group or a group holding alternatives again.
class pattern_maker {
 public:
  explicit pattern_maker(std::mt19937 &random) : random_(random) {}

  std::string alternatives(int depth) {
    std::string text = sequence(depth);
    while (pick(4) == 0) text += "|" + sequence(depth);
    return text;
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string sequence(int depth) {
    std::string text;
    for (int n = pick(4); n > 0; --n) text += item(depth);
    return text;
  }

  std::string item(int depth) {
    static const char *const tests[] = {"^", "$", "\\<", "\\>", "\\b", "\\B"};
    if (pick(5) == 0) return tests[pick(6)];
    std::string text = atom(depth);
    for (int n = pick(4) == 0 ? 0 : 1 + (pick(3) == 0); n > 0; --n) text += repetition();
    return text;
  }

  std::string atom(int depth) {
    static const char *const bytes[] = {"a", "b", ".", "[ab]", "\\w", "a", "b"};
    int k = pick(depth > 0 ? 10 : 7);
    if (k < 7) return bytes[k];
    if (k == 7 && closed_ > 0) return "\\" + std::to_string(1 + pick(static_cast<int>(closed_)));
    unsigned number = ++groups_;
    std::string inner = alternatives(depth - 1);
    if (number <= 9 && number > closed_) closed_ = number;
    return "(" + inner + ")";
  }

  std::string repetition() {
    int low = pick(3);
    int high = low + pick(3);
    switch (pick(9)) {
      case 0: return "*";
      case 1: return "+";
      case 2: return "?";
      case 3: return "{" + std::to_string(low) + "}";
      case 4: return "{" + std::to_string(low) + ",}";
      default: return "{" + std::to_string(low) + "," + std::to_string(high) + "}";
    }
  }

  std::mt19937 &random_;
  unsigned groups_ = 0;
  unsigned closed_ = 0;  // the highest group number closed so far, up to 9
};

// COUNT random patterns of up to LONGEST_RANDOM bytes.
void random_patterns(bool extended, unsigned seed, int count, Tally *tally) {
  std::vector<std::string> texts = all_texts();
  std::mt19937 random(seed);
  for (int made = 0; made < count;) {
    std::string pattern = pattern_maker(random).alternatives(2);
    if (pattern.size() > LONGEST_RANDOM) continue;
    compare(spelt(pattern, extended), extended, texts, tally);
    ++made;
  }
}

// The match and the registers of every group of PATTERN's leftmost-longest
// match in TEXT as the engine gives them, none for no match.
std::vector<Span> engine_answer(const std::string &pattern, bool extended,
                                const std::string &text) {
  regex_pattern compiled{};
  unsigned long syntax = extended ? REGEX_SYNTAX_POSIX_EXTENDED : REGEX_SYNTAX_POSIX_BASIC;
  std::vector<Span> answer;
  regex_registers regs{};
  if (regex_build_program(pattern.data(), pattern.size(), syntax, &compiled) == REGEX_SUCCESS) {
    int length = static_cast<int>(text.size());
    if (regex_search(&compiled, text.data(), length, 0, length, &regs) >= 0)
      for (unsigned long n = 0; n <= compiled.group_count; ++n)
        answer.emplace_back(regs.start[n], regs.end[n]);
  } else {
    ADD_FAILURE() << "'" << pattern << "' does not compile";
  }
  free(regs.start);
  free(regs.end);
  regex_posix_free(&compiled);
  return answer;
}

// The same, as the reference's ways give them, each once.
std::vector<std::vector<Span>> reference_answers(const std::string &pattern, bool extended,
                                                 const std::string &text) {
  regex_reference::tree tree;
  EXPECT_TRUE(regex_reference::parser(pattern, extended, &tree).parse()) << pattern;
  std::vector<std::vector<Span>> answers;
  regex_reference::matcher reference(tree);
  for (const regex_reference::state &way : reference.search(text)) {
    answers.emplace_back();
    for (unsigned n = 0; n <= tree.groups; ++n)
      answers.back().emplace_back(way.start[n], way.end[n]);
  }
  return answers;
}

// Searches where the strict reading of empty passes allows one way at
// most, read by hand, against both the reference and the engine.  A pass
// the loop can do without and that consumes nothing is not made, so the
// groups of its body, nested ones too, keep what the pass before left.
TEST(RegexReference, PassesNotMadeLeaveNothing) {
  struct {
    bool extended;
    const char *pattern;
    const char *text;
    std::vector<Span> registers;  // the match, then each group; none for no match
  } const cases[] = {
      // A second pass would match the empty string after 'a': both groups
      // keep the first pass's "a".
      {true, "((a|))*", "a", {{0, 1}, {0, 1}, {0, 1}}},
      // The three passes from 1 must end with an empty one, or \1\2 would
      // need "aa" after them: a, \B at 2, \B at 2; or \B, a, \B.
      {true, "((\\B|a)){3}\\1\\2", "baa", {{1, 2}, {2, 2}, {2, 2}}},
      // One pass "a" leaves too little text for \1\2, two passes "a" as
      // well, and an empty pass is made only as the only one.
      {false, "\\(\\(a\\{0,1\\}\\)\\)\\{0,2\\}\\1\\2", "aa", {{0, 0}, {0, 0}, {0, 0}}},
      // After the pass "b" an empty one is not made, so \2 reads "b".
      {false, "a\\(x*\\(b*\\)x*\\)*\\2a", "aba", {}},
      // The empty pass \> is owed, and the next consumes '-'.
      {true, "(\\>|-){2}", "a-", {{1, 2}, {1, 2}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on '" + c.text + "'");
    std::vector<std::vector<Span>> ways = reference_answers(c.pattern, c.extended, c.text);
    if (c.registers.empty()) {
      EXPECT_TRUE(ways.empty());
    } else {
      ASSERT_EQ(ways.size(), 1u);
      EXPECT_EQ(ways[0], c.registers) << "the reference";
    }
    EXPECT_EQ(engine_answer(c.pattern, c.extended, c.text), c.registers) << "the engine";
  }
}

void expect_agreement(const Tally &tally, long at_least) {
  EXPECT_EQ(tally.disagreements, 0);
  EXPECT_GE(tally.compared, at_least) << "fewer searches than meant";
}

TEST(RegexReference, ShortBasicPatterns) {
  Tally tally;
  every_pattern("", 3, false, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, ShortExtendedPatterns) {
  Tally tally;
  every_pattern("", 3, true, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, BasicLoops) {
  Tally tally;
  every_loop(false, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, ExtendedLoops) {
  Tally tally;
  every_loop(true, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, BasicCountedPositionTests) {
  Tally tally;
  every_counted_test(false, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, ExtendedCountedPositionTests) {
  Tally tally;
  every_counted_test(true, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, BasicNestedGroups) {
  Tally tally;
  every_nested_group(false, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, ExtendedNestedGroups) {
  Tally tally;
  every_nested_group(true, all_texts(), &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, RandomBasicPatterns) {
  Tally tally;
  random_patterns(false, 101, 1000, &tally);
  expect_agreement(tally, 1);
}

TEST(RegexReference, RandomExtendedPatterns) {
  Tally tally;
  random_patterns(true, 202, 1000, &tally);
  expect_agreement(tally, 1);
}

}  // namespace
