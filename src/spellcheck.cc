// Edit distance and closest-candidate search.
//
// The distance is the optimal-string-alignment distance (Levenshtein with
// adjacent transpositions), computed over three rows of the dynamic-
// programming table: the row of the previous character of T, the one before
// it (for transpositions) and the current one.  The search measures only
// candidates whose length difference alone could still beat the best so far
// and stay within the cutoff.
#include "spellcheck.h"

#include <cstdint>
#include <cstring>

#include "invariant.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

unsigned substitution_cost(char a, char b) {
  if (a == b) return 0;
  return char_to_lower(a) == char_to_lower(b) ? 1 : 2;
}

unsigned smallest(unsigned a, unsigned b) { return a < b ? a : b; }

}  // namespace

unsigned edit_distance(const char *s, size_t m, const char *t, size_t n) {
  if (m == 0) return static_cast<unsigned>(2 * n);
  if (n == 0) return static_cast<unsigned>(2 * m);
  // Option texts are short: their rows fit on the stack.
  unsigned local[3 * 65];
  unsigned *rows = m < 65 ? local : static_cast<unsigned *>(checked_malloc(3 * (m + 1) * sizeof(unsigned)));
  unsigned *before = rows;  // for t[i - 2]
  unsigned *previous = rows + (m + 1);
  unsigned *current = rows + 2 * (m + 1);
  for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<unsigned>(2 * j);
  for (size_t i = 0; i < n; ++i) {
    current[0] = static_cast<unsigned>(2 * (i + 1));
    for (size_t j = 0; j < m; ++j) {
      unsigned cost = smallest(current[j] + 2, previous[j + 1] + 2);
      cost = smallest(cost, previous[j] + substitution_cost(s[j], t[i]));
      if (i > 0 && j > 0 && s[j] == t[i - 1] && s[j - 1] == t[i]) cost = smallest(cost, before[j - 1] + 2);
      current[j + 1] = cost;
    }
    unsigned *spare = before;
    before = previous;
    previous = current;
    current = spare;
  }
  unsigned result = previous[m];
  if (rows != local) free(rows);
  return result;
}

unsigned edit_distance_strings(const char *s, const char *t) { return edit_distance(s, strlen(s), t, strlen(t)); }

unsigned edit_distance_cutoff(size_t goal_length, size_t candidate_length) {
  size_t longer = goal_length > candidate_length ? goal_length : candidate_length;
  size_t shorter = goal_length > candidate_length ? candidate_length : goal_length;
  if (longer < 2) return 0;
  if (longer - shorter <= 1) return longer < 6 ? 2 : static_cast<unsigned>(2 * (longer / 3));
  return static_cast<unsigned>((2 * longer + 4) / 3);
}

const char *find_closest_string(const char *target, const vec<const char *> *candidates) {
  VORN_ASSERT(target, "callers look up a word they were given");
  size_t target_length = strlen(target);
  const char *best = nullptr;
  size_t best_length = 0;
  unsigned best_distance = UINT32_MAX;
  for (uint32_t i = 0; i < vec_length(candidates); ++i) {
    const char *candidate = (*candidates)[i];
    VORN_ASSERT(candidate, "candidate lists hold the names of things, never null");
    size_t length = strlen(candidate);
    size_t difference = length > target_length ? length - target_length : target_length - length;
    if (difference >= best_distance || difference > edit_distance_cutoff(target_length, length)) continue;
    unsigned distance = edit_distance(target, target_length, candidate, length);
    if (distance < best_distance) {
      best = candidate;
      best_length = length;
      best_distance = distance;
    }
  }
  if (!best || best_distance == 0 || best_distance > edit_distance_cutoff(target_length, best_length)) return nullptr;
  return best;
}

const char *join_candidates_and_hint(const char *text, char **joined, const vec<const char *> *candidates) {
  VORN_ASSERT(vec_length(candidates) > 0, "a hint names at least one candidate");
  size_t size = 0;
  for (const char *candidate : *candidates) size += strlen(candidate) + 1;
  char *out = static_cast<char *>(checked_malloc(size));
  char *end = out;
  for (const char *candidate : *candidates) {
    size_t length = strlen(candidate);
    memcpy(end, candidate, length);
    end += length;
    *end++ = ' ';
  }
  end[-1] = '\0';
  *joined = out;
  return find_closest_string(text, candidates);
}
