// A second reading of the POSIX basic and extended dialects, for checking
// the matcher's answers and registers over small patterns and texts.  It
// is written from the dialects' own terms, not from the matcher's ways of
// meeting them, and shares no code with the engine, so that a fault in
// those ways cannot hide here too: the pattern text is parsed into a tree
// of its own, and the tree is matched by brute force, trying every way it
// can meet the text.  The
// match is the leftmost start at which some way matches and the rightmost
// end among the ways that match there; the caller gets the registers of
// every way that makes that match.  Where those ways differ, POSIX's rules
// for subexpressions choose among them; this reading does not, so any of
// them is an answer it accepts.
//
// The ways it reads:
// - a group records where it starts when it is entered and where it ends
//   when it is left, so it holds its latest match: a later pass of a loop
//   around it in which it takes no part leaves it as it was.  A back
//   reference matches the text its group holds at that moment, and fails
//   when the group holds none;
// - a repetition makes from MIN to MAX passes (a run of '*', '+' and '?'
//   is one repetition: repeated when any of them is '*' or '+', skippable
//   when any is '*' or '?'; '{0}' drops its expression and '{1}' leaves it
//   as it is).  POSIX lets a repeated expression match the empty string
//   only when that is the repetition's only match or when the exact or
//   minimum number of occurrences needs it.  Read strictly, a pass that
//   consumes nothing is made only as one of the first MIN passes, which
//   more passes may follow, or as the only pass; any other such pass is
//   not made at all.  The repetition has then ended after the pass before
//   it, and since the pass never happened it leaves nothing behind: every
//   register of every group in the body, nested groups included, holds
//   what it held before the pass.  Position tests ('^', '$', '\<', '\>',
//   '\b', '\B') in the body decide where an empty pass can be made, and
//   back references after the loop read what the passes made left.
//
// Only the syntax words REGEX_SYNTAX_POSIX_BASIC and
// REGEX_SYNTAX_POSIX_EXTENDED are read, and of bracket lists only plain
// members and ranges.  Texts hold no newline and no NUL byte.
#ifndef VORN_TESTS_SUPPORT_REGEX_REFERENCE_H
#define VORN_TESTS_SUPPORT_REGEX_REFERENCE_H

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace regex_reference {

enum class kind {
  byte,        // one byte, `value`
  list,        // one byte of `set` (negated: not of it)
  any,         // '.'
  word,        // '\w' (negated: '\W')
  line_start,  // '^'
  line_end,    // '$'
  text_start,  // '\`'
  text_end,    // '\''
  word_start,  // '\<'
  word_end,    // '\>'
  boundary,    // '\b' (negated: '\B')
  back_reference,
  group,
  sequence,
  alternation,
  repetition,
};

constexpr int UNBOUNDED = -1;
// Back references name groups 1 to 9.
constexpr unsigned REFERABLE_GROUPS = 9;
// A state holds the registers of groups 1 to this; a group past it takes
// part in the match but records nothing, so no caller may ask for its
// registers.
constexpr unsigned RECORDED_GROUPS = 12;

struct node {
  kind what;
  unsigned char value = 0;
  bool negated = false;
  std::bitset<256> set;
  unsigned group = 0;
  int min = 0;
  int max = 0;
  std::vector<int> parts;  // a group's or repetition's body is parts[0]
};

struct tree {
  std::vector<node> nodes;
  int root = -1;
  unsigned groups = 0;  // how many groups the pattern has
};

// Parses PATTERN under the basic (EXTENDED false) or extended syntax into
// *OUT; false when the engine must refuse the pattern.
class parser {
 public:
  parser(const std::string &pattern, bool extended, tree *out)
      : p_(pattern), ere_(extended), t_(out) {}

  bool parse() {
    t_->nodes.clear();
    t_->root = alternation(0);
    t_->groups = groups_;
    return ok_ && i_ == p_.size();
  }

 private:
  int add(node n) {
    t_->nodes.push_back(std::move(n));
    return static_cast<int>(t_->nodes.size()) - 1;
  }
  int leaf(kind what, unsigned char value = 0, bool negated = false) {
    node n{what};
    n.value = value;
    n.negated = negated;
    return add(std::move(n));
  }
  bool fail() { return ok_ = false; }
  bool at(const char *text) const { return p_.compare(i_, strlen(text), text) == 0; }

  bool at_close() const { return ere_ ? at(")") : at("\\)"); }
  bool at_separator() const { return ere_ ? at("|") : at("\\|"); }
  // The length of a '*', '+' or '?' token here, 0 for none.
  size_t repetition_token(char *op) const {
    if (at("*")) return *op = '*', 1;
    if (ere_ && (at("+") || at("?"))) return *op = p_[i_], 1;
    if (!ere_ && (at("\\+") || at("\\?"))) return *op = p_[i_ + 1], 2;
    return 0;
  }

  int alternation(int depth) {
    std::vector<int> alternatives{sequence(depth)};
    while (ok_ && i_ < p_.size() && at_separator()) {
      i_ += ere_ ? 1 : 2;
      alternatives.push_back(sequence(depth));
    }
    if (alternatives.size() == 1) return alternatives[0];
    node n{kind::alternation};
    n.parts = alternatives;
    return add(std::move(n));
  }

  int sequence(int depth) {
    node seq{kind::sequence};
    int last = -1;  // the item a repetition operator would repeat
    bool start = true;
    while (ok_ && i_ < p_.size() && !at_separator() && !(depth > 0 && at_close())) {
      item(seq.parts, last, start, depth);
      start = false;
    }
    return add(std::move(seq));
  }

  // An assertion, which nothing can repeat.
  void assertion(std::vector<int> &items, int &last, kind what, bool negated = false) {
    items.push_back(leaf(what, 0, negated));
    last = -1;
  }
  void atom(std::vector<int> &items, int &last, int n) {
    items.push_back(n);
    last = static_cast<int>(items.size()) - 1;
  }
  void literal(std::vector<int> &items, int &last, unsigned char byte) {
    atom(items, last, leaf(kind::byte, byte));
  }

  void item(std::vector<int> &items, int &last, bool start, int depth) {
    char op;
    if (size_t length = repetition_token(&op)) {
      if (last < 0 && ere_) return static_cast<void>(fail());
      if (last < 0) return i_ += length, literal(items, last, static_cast<unsigned char>(op));
      i_ += length;
      repetition(items[static_cast<size_t>(last)], op);
      return;
    }
    if (ere_ ? at("{") : at("\\{")) {
      i_ += ere_ ? 1 : 2;
      if (last < 0 && ere_) return static_cast<void>(fail());
      if (last < 0) return literal(items, last, '{');
      interval(items[static_cast<size_t>(last)]);
      return;
    }
    if (ere_ ? at("(") : at("\\(")) {
      i_ += ere_ ? 1 : 2;
      unsigned number = ++groups_;
      node g{kind::group};
      g.group = number;
      g.parts = {alternation(depth + 1)};
      if (!ok_) return;
      if (!at_close()) return static_cast<void>(fail());
      i_ += ere_ ? 1 : 2;
      if (number <= REFERABLE_GROUPS) completed_ |= 1u << number;
      return atom(items, last, add(std::move(g)));
    }
    if (!ere_ && at("\\)")) return static_cast<void>(fail());  // unmatched
    unsigned char c = static_cast<unsigned char>(p_[i_++]);
    switch (c) {
      case '^':
        if (ere_ || start) return assertion(items, last, kind::line_start);
        return literal(items, last, c);
      case '$':
        if (ere_ || i_ == p_.size() || at_close() || at_separator())
          return assertion(items, last, kind::line_end);
        return literal(items, last, c);
      case '.':
        return atom(items, last, leaf(kind::any));
      case '[':
        return list(items, last);
      case '\\':
        return escape(items, last);
      default:
        return literal(items, last, c);
    }
  }

  void escape(std::vector<int> &items, int &last) {
    if (i_ == p_.size()) return static_cast<void>(fail());
    unsigned char c = static_cast<unsigned char>(p_[i_++]);
    if (c >= '1' && c <= '9') {
      unsigned number = c - '0';
      if (!(completed_ & (1u << number))) return static_cast<void>(fail());
      node n{kind::back_reference};
      n.group = number;
      return atom(items, last, add(std::move(n)));
    }
    switch (c) {
      case '<': return assertion(items, last, kind::word_start);
      case '>': return assertion(items, last, kind::word_end);
      case 'b': return assertion(items, last, kind::boundary);
      case 'B': return assertion(items, last, kind::boundary, true);
      case '`': return assertion(items, last, kind::text_start);
      case '\'': return assertion(items, last, kind::text_end);
      case 'w': return atom(items, last, leaf(kind::word));
      case 'W': return atom(items, last, leaf(kind::word, 0, true));
      default: return literal(items, last, c);
    }
  }

  // '[' members ']' with C just past the '['.
  void list(std::vector<int> &items, int &last) {
    node n{kind::list};
    if (at("^")) n.negated = true, ++i_;
    bool first = true;
    while (i_ < p_.size() && (first || p_[i_] != ']')) {
      unsigned char low = static_cast<unsigned char>(p_[i_++]);
      unsigned char high = low;
      if (at("-") && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        high = static_cast<unsigned char>(p_[i_ + 1]);
        i_ += 2;
        if (high < low) return static_cast<void>(fail());
      }
      for (unsigned b = low; b <= high; ++b) n.set.set(b);
      first = false;
    }
    if (i_ == p_.size()) return static_cast<void>(fail());
    ++i_;
    atom(items, last, add(std::move(n)));
  }

  // Wraps ITEM in one repetition for the run of operators starting with OP.
  void repetition(int &item, char op) {
    bool repeat = op != '?';
    bool skip = op != '+';
    while (size_t length = repetition_token(&op)) {
      i_ += length;
      repeat = repeat || op != '?';
      skip = skip || op != '+';
    }
    wrap(item, skip ? 0 : 1, repeat ? UNBOUNDED : 1);
  }

  int bound() {
    if (i_ == p_.size() || p_[i_] < '0' || p_[i_] > '9') return UNBOUNDED;
    long value = 0;
    while (i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9')
      value = std::min(value * 10 + (p_[i_++] - '0'), 100000L);
    return static_cast<int>(value);
  }

  // '{' lower? (',' upper?)? '}' with C just past the '{'.
  void interval(int &item) {
    int lower = bound();
    int upper = lower;
    if (at(",")) {
      ++i_;
      upper = bound();
      if (lower == UNBOUNDED) lower = 0;
    }
    if (!(ere_ ? at("}") : at("\\}"))) return static_cast<void>(fail());
    i_ += ere_ ? 1 : 2;
    if (lower == UNBOUNDED || lower > 32767 || upper > 32767 || (upper != UNBOUNDED && lower > upper))
      return static_cast<void>(fail());
    if (upper == 0) {
      item = add(node{kind::sequence});
      return;
    }
    if (lower != 1 || upper != 1) wrap(item, lower, upper);
  }

  void wrap(int &item, int min, int max) {
    node n{kind::repetition};
    n.min = min;
    n.max = max;
    n.parts = {item};
    item = add(std::move(n));
  }

  const std::string &p_;
  bool ere_;
  tree *t_;
  size_t i_ = 0;
  bool ok_ = true;
  unsigned groups_ = 0;
  unsigned completed_ = 0;  // bit N: group N is closed
};

// Where a way through the text stands: the text position and the
// registers of the recorded groups (-1 for unset).  Entry 0 holds the
// match: its start from the way's beginning, its end once the way is
// done.
struct state {
  int pos;
  int start[RECORDED_GROUPS + 1];
  int end[RECORDED_GROUPS + 1];
  bool operator<(const state &o) const {
    if (pos != o.pos) return pos < o.pos;
    int c = memcmp(start, o.start, sizeof start);
    return c ? c < 0 : memcmp(end, o.end, sizeof end) < 0;
  }
  bool operator==(const state &o) const {
    return pos == o.pos && !memcmp(start, o.start, sizeof start) && !memcmp(end, o.end, sizeof end);
  }
};

// Every state the tree's nodes can reach over a text.  The lists of states
// it works with are kept from search to search, one set per level of
// nesting.
class matcher {
 public:
  explicit matcher(const tree &t) : t_(t) {}

  // The ways that make the leftmost-longest match in TEXT, each once,
  // with the match in entry 0 of its registers; none when nothing
  // matches.  The list lasts until the next search.
  const std::vector<state> &search(const std::string &text) {
    text_ = &text;
    int length = static_cast<int>(text.size());
    std::vector<state> &found = lists(0).now;
    ways_.clear();
    for (int start = 0; start <= length && ways_.empty(); ++start) {
      state s{start, {}, {}};
      std::fill(std::begin(s.start), std::end(s.start), -1);
      std::fill(std::begin(s.end), std::end(s.end), -1);
      s.start[0] = start;
      found.clear();
      depth_ = 1;
      reach(t_.root, s, found);
      int best = -1;
      for (const state &one : found) best = std::max(best, one.pos);
      for (const state &one : found) {
        if (one.pos != best) continue;
        ways_.push_back(one);
        ways_.back().end[0] = best;
      }
    }
    unique(ways_);
    return ways_;
  }

 private:
  struct state_lists {
    std::vector<state> now, next, after;
  };

  // The lists of the nesting level DEPTH.
  state_lists &lists(size_t depth) {
    while (levels_.size() <= depth) levels_.emplace_back();
    return levels_[depth];
  }

  static bool is_word(unsigned char c) { return isalnum(c) || c == '_'; }
  bool word_before(int pos) const { return pos > 0 && is_word(byte(pos - 1)); }
  bool word_after(int pos) const { return pos < size() && is_word(byte(pos)); }
  int size() const { return static_cast<int>(text_->size()); }
  unsigned char byte(int pos) const { return static_cast<unsigned char>((*text_)[static_cast<size_t>(pos)]); }
  static bool recorded(unsigned group) { return group <= RECORDED_GROUPS; }

  static void unique(std::vector<state> &states) {
    if (states.size() < 2) return;
    std::sort(states.begin(), states.end());
    states.erase(std::unique(states.begin(), states.end()), states.end());
  }

  // After a one-byte test or an assertion: S moved by WIDTH when it HOLDS.
  static void step(const state &s, bool holds, int width, std::vector<state> &out) {
    if (!holds) return;
    out.push_back(s);
    out.back().pos += width;
  }

  // Adds to OUT every state that the node at INDEX can reach from S.
  void reach(int index, const state &s, std::vector<state> &out) {
    const node &n = t_.nodes[static_cast<size_t>(index)];
    int pos = s.pos;
    bool more = pos < size();
    switch (n.what) {
      case kind::byte: return step(s, more && byte(pos) == n.value, 1, out);
      case kind::list: return step(s, more && n.set.test(byte(pos)) != n.negated, 1, out);
      case kind::any: return step(s, more, 1, out);
      case kind::word: return step(s, more && is_word(byte(pos)) != n.negated, 1, out);
      case kind::line_start:
      case kind::text_start: return step(s, pos == 0, 0, out);
      case kind::line_end:
      case kind::text_end: return step(s, pos == size(), 0, out);
      case kind::word_start: return step(s, !word_before(pos) && word_after(pos), 0, out);
      case kind::word_end: return step(s, word_before(pos) && !word_after(pos), 0, out);
      case kind::boundary:
        return step(s, (word_before(pos) != word_after(pos)) != n.negated, 0, out);
      case kind::back_reference: {
        int from = s.start[n.group];
        int to = s.end[n.group];
        if (from < 0 || to < from || pos + (to - from) > size()) return;
        bool same = text_->compare(static_cast<size_t>(from), static_cast<size_t>(to - from),
                                   *text_, static_cast<size_t>(pos),
                                   static_cast<size_t>(to - from)) == 0;
        return step(s, same, to - from, out);
      }
      case kind::group: {
        if (!recorded(n.group)) return reach(n.parts[0], s, out);
        state inside = s;
        inside.start[n.group] = pos;
        size_t first = out.size();
        reach(n.parts[0], inside, out);
        for (size_t i = first; i < out.size(); ++i) out[i].end[n.group] = out[i].pos;
        return;
      }
      case kind::sequence: {
        state_lists &l = lists(depth_++);
        l.now.assign(1, s);
        for (int part : n.parts) {
          l.next.clear();
          for (const state &one : l.now) reach(part, one, l.next);
          unique(l.next);
          l.now.swap(l.next);
        }
        out.insert(out.end(), l.now.begin(), l.now.end());
        --depth_;
        return;
      }
      case kind::alternation:
        for (int part : n.parts) reach(part, s, out);
        return;
      case kind::repetition:
        return passes(n, s, out);
    }
  }

  // Adds to OUT the states in which repetition N can end, begun in S: pass
  // after pass, the states after the same number of passes together.  A
  // pass that consumes nothing goes on to the next while the minimum is
  // not met, and is the repetition's last when it is its first; any other
  // is not made, and the state before it, which ended the repetition
  // already, stands.
  void passes(const node &n, const state &s, std::vector<state> &out) {
    state_lists &l = lists(depth_++);
    l.now.assign(1, s);
    for (int done = 0; !l.now.empty(); ++done) {
      if (done >= n.min) out.insert(out.end(), l.now.begin(), l.now.end());
      if (n.max != UNBOUNDED && done >= n.max) break;
      l.next.clear();
      for (const state &before : l.now) {
        l.after.clear();
        reach(n.parts[0], before, l.after);
        for (const state &one : l.after) {
          if (one.pos != before.pos || done < n.min) l.next.push_back(one);
          else if (done == 0) out.push_back(one);
        }
      }
      unique(l.next);
      l.now.swap(l.next);
    }
    --depth_;
  }

  const tree &t_;
  const std::string *text_ = nullptr;
  std::deque<state_lists> levels_;  // by nesting level
  std::vector<state> ways_;         // the latest search's answer
  size_t depth_ = 0;
};

}  // namespace regex_reference

#endif
