// Compiles a random pattern under a random syntax word and runs it on a
// random text, checking that the engine agrees with itself: a search with a
// fastmap finds what a search without one finds, a text split in two pieces
// matches like the joined text, a match at the found position has the found
// length, and every register lies inside the text.
//
// Input: one mode byte, three syntax bytes, one split byte, then the
// pattern up to the first NUL and the text after it.  Sizes and the number
// of repetition operators are bounded (at most two of them intervals)
// because a backtracking matcher that looks for the longest match takes
// exponential time on some patterns by nature.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/regex.h"

namespace {

constexpr size_t MAX_PATTERN = 32;
constexpr size_t MAX_TEXT = 8;
constexpr int MAX_BRACES = 2;
constexpr int MAX_REPETITIONS = 6;
constexpr unsigned long KNOWN_SYNTAX_BITS = 0x2fffff;

void check(bool ok) {
  if (!ok) abort();
}

struct result {
  int at;
  int start[8];
  int end[8];
};

result search(regex_pattern *pattern, const char *text1, int length1, const char *text2,
              int length2, int start, int range) {
  regex_registers regs{};
  result r{};
  r.at = regex_search_split_text(pattern, text1, length1, text2, length2, start, range, &regs,
                                 length1 + length2);
  int total = length1 + length2;
  check(r.at >= -2 && r.at <= total);
  for (unsigned i = 0; i < 8; ++i) r.start[i] = r.end[i] = -1;
  if (r.at >= 0 && regs.num_regs > 0) {
    check(regs.start[0] == r.at && regs.end[0] >= r.at && regs.end[0] <= total);
    for (unsigned i = 0; i < regs.num_regs; ++i) {
      bool unset = regs.start[i] == -1 && regs.end[i] == -1;
      check(unset || (regs.start[i] >= 0 && regs.start[i] <= regs.end[i] && regs.end[i] <= total));
      if (i < 8) {
        r.start[i] = regs.start[i];
        r.end[i] = regs.end[i];
      }
    }
  }
  free(regs.start);
  free(regs.end);
  return r;
}

bool same(const result &a, const result &b) {
  if (a.at != b.at) return false;
  for (int i = 0; i < 8; ++i)
    if (a.start[i] != b.start[i] || a.end[i] != b.end[i]) return false;
  return true;
}

unsigned long pick_syntax(const uint8_t *data) {
  static const unsigned long posix[] = {REGEX_SYNTAX_POSIX_BASIC, REGEX_SYNTAX_POSIX_EXTENDED,
                                        REGEX_SYNTAX_POSIX_BASIC_NEWLINE,
                                        REGEX_SYNTAX_POSIX_EXTENDED_NEWLINE};
  if (data[0] & 0x80)
    return (data[1] | static_cast<unsigned long>(data[2]) << 8 |
            static_cast<unsigned long>(data[3]) << 16) & KNOWN_SYNTAX_BITS;
  return posix[data[0] & 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  unsigned long syntax = pick_syntax(data);
  bool icase = data[0] & 0x04;
  bool anchor = data[0] & 0x08;
  unsigned split_byte = data[4];
  const char *rest = reinterpret_cast<const char *>(data + 5);
  size_t rest_size = size - 5;
  const char *nul = static_cast<const char *>(memchr(rest, 0, rest_size));
  size_t pattern_size = nul ? static_cast<size_t>(nul - rest) : rest_size;
  std::string pattern(rest, pattern_size);
  std::string text = nul ? std::string(nul + 1, rest_size - pattern_size - 1) : std::string();
  if (pattern.size() > MAX_PATTERN || text.size() > MAX_TEXT) return 0;
  int braces = 0;
  int repetitions = 0;
  for (char c : pattern) {
    braces += c == '{';
    repetitions += c == '{' || c == '*' || c == '+' || c == '?';
  }
  if (braces > MAX_BRACES || repetitions > MAX_REPETITIONS) return 0;

  unsigned char lower[256];
  for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(tolower(c));

  regex_pattern with_map{};
  regex_pattern without_map{};
  with_map.fastmap = static_cast<char *>(malloc(256));
  with_map.translate = without_map.translate = icase ? lower : nullptr;
  if (anchor) with_map.flags = without_map.flags = REGEX_NEWLINE_ANCHOR;
  int code = regex_build_program(pattern.data(), pattern.size(), syntax, &with_map);
  check(code == regex_build_program(pattern.data(), pattern.size(), syntax, &without_map));
  check(code >= 0 && code <= 16);
  if (code == 0) {
    int length = static_cast<int>(text.size());
    int split = length ? static_cast<int>(split_byte % (length + 1)) : 0;
    const char *t = text.data();
    result plain = search(&without_map, nullptr, 0, t, length, 0, length);
    result mapped = search(&with_map, nullptr, 0, t, length, 0, length);
    result pieces = search(&without_map, t, split, t + split, length - split, 0, length);
    if (plain.at != -2 && mapped.at != -2) check(same(plain, mapped));
    if (plain.at != -2 && pieces.at != -2) check(same(plain, pieces));
    if (plain.at >= 0) {
      int matched = regex_match(&without_map, t, length, plain.at, nullptr);
      check(matched == -2 || matched == plain.end[0] - plain.at);
    }
    result backward = search(&without_map, nullptr, 0, t, length, length, -length);
    result backward_mapped = search(&with_map, nullptr, 0, t, length, length, -length);
    if (backward.at != -2 && backward_mapped.at != -2) check(same(backward, backward_mapped));
  }
  free(with_map.program);
  free(with_map.fastmap);
  free(without_map.program);
  return 0;
}
