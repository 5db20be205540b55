// Edit distance and closest-candidate search.
//
// The distance is the optimal-string-alignment distance (Levenshtein with
// adjacent transpositions), computed over three rows of the dynamic-
// programming table: the row of the previous character of T, the one before
// it (for transpositions) and the current one.  The search measures only
// candidates whose length difference alone could still beat the best so far
// and stay within the cutoff, and stops measuring one as soon as it can no
// longer beat the best: the first strictly closest candidate is kept, so a
// candidate that cannot beat it changes nothing, whatever its distance.
// The cutoff is applied to the best candidate only at the end: one beyond
// its own cutoff may still be the closest and hide a later one that is
// within its cutoff, and the search keeps it so.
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

// The computation keeps to the cells that could still lie on an alignment
// cheaper than LIMIT and stops as soon as none does.  Row K of the table
// holds the distances of the prefixes of S to the first K characters of T,
// and cell J of it has J characters of S aligned; the lengths left to align
// then differ by |J - K + N - M|, and each insertion or deletion that closes
// that gap costs 2, so the cell's value plus twice the gap is a lower bound
// of every alignment through it.  A cell whose gap alone costs LIMIT is left
// out (read as LIMIT), which leaves a band of diagonals around the one that
// ends at the last cell: an alignment cheaper than LIMIT runs inside the
// band, so its cells get their exact values.  Every alignment has a cell in
// each row within its cost: a transposition that passes over row K from
// cell J - 1 of row K - 1 costs 2, and cell J of row K is reached from the
// same cell by a substitution, which costs no more, on the same diagonal.
// So once a row's bound reaches LIMIT, the distance does.
unsigned bounded_edit_distance(const char *s, size_t m, const char *t, size_t n, unsigned limit) {
  if (m == 0) return static_cast<unsigned>(2 * n);
  if (n == 0) return static_cast<unsigned>(2 * m);
  // No distance reaches 2 (M + N): a larger limit leaves out nothing.
  if (limit > 2 * (m + n)) limit = static_cast<unsigned>(2 * (m + n));
  if (limit == 0) return 0;
  const unsigned outside = limit;
  // Cells whose gap is at most WIDTH; the gap of cell J of row K is
  // |J - K + SHIFT|.
  const ptrdiff_t width = static_cast<ptrdiff_t>((limit - 1) / 2);
  const ptrdiff_t shift = static_cast<ptrdiff_t>(n) - static_cast<ptrdiff_t>(m);
  auto gap_cost = [shift](ptrdiff_t k, ptrdiff_t j) {
    ptrdiff_t gap = j - k + shift;
    return static_cast<unsigned>(2 * (gap < 0 ? -gap : gap));
  };
  // Option texts are short: their rows fit on the stack.
  unsigned local[3 * 65];
  unsigned *rows = m < 65 ? local : static_cast<unsigned *>(checked_malloc(3 * (m + 1) * sizeof(unsigned)));
  unsigned *before = rows;  // row K - 2, for transpositions
  unsigned *previous = rows + (m + 1);
  unsigned *current = rows + 2 * (m + 1);
  const ptrdiff_t last = static_cast<ptrdiff_t>(m);
  unsigned result = limit;
  for (ptrdiff_t k = 0; k <= static_cast<ptrdiff_t>(n); ++k) {
    ptrdiff_t low = k - shift - width, high = k - shift + width;
    if (low < 0) low = 0;
    if (high > last) high = last;
    if (low > high) break;  // every cell of the row is left out
    // The neighbours outside the band that the next cells read.
    if (low > 0) current[low - 1] = outside;
    if (high < last) current[high + 1] = outside;
    unsigned row_bound = UINT32_MAX;
    for (ptrdiff_t j = low; j <= high; ++j) {
      unsigned cost;
      if (k == 0 || j == 0) {
        cost = static_cast<unsigned>(2 * (k + j));
      } else {
        char sc = s[j - 1], tc = t[k - 1];
        cost = smallest(current[j - 1] + 2, previous[j] + 2);
        cost = smallest(cost, previous[j - 1] + substitution_cost(sc, tc));
        if (k > 1 && j > 1 && sc == t[k - 2] && s[j - 2] == tc) cost = smallest(cost, before[j - 2] + 2);
      }
      current[j] = cost;
      row_bound = smallest(row_bound, cost + gap_cost(k, j));
    }
    if (k == static_cast<ptrdiff_t>(n)) result = current[m];
    if (row_bound >= limit) break;
    unsigned *spare = before;
    before = previous;
    previous = current;
    current = spare;
  }
  if (rows != local) free(rows);
  return result;
}

unsigned edit_distance(const char *s, size_t m, const char *t, size_t n) {
  return bounded_edit_distance(s, m, t, n, UINT32_MAX);
}

unsigned edit_distance_strings(const char *s, const char *t) { return edit_distance(s, strlen(s), t, strlen(t)); }

unsigned edit_distance_cutoff(size_t goal_length, size_t candidate_length) {
  size_t longer = goal_length > candidate_length ? goal_length : candidate_length;
  size_t shorter = goal_length > candidate_length ? candidate_length : goal_length;
  if (longer < 2) return 0;
  if (longer - shorter <= 1) return longer < 6 ? 2 : static_cast<unsigned>(2 * (longer / 3));
  return static_cast<unsigned>((2 * longer + 4) / 3);
}

closest_string_search closest_search_begin(const char *target, size_t length) {
  return {target, length, nullptr, 0, UINT32_MAX};
}

void closest_search_add(closest_string_search *search, const char *candidate, size_t length) {
  size_t target_length = search->target_length;
  size_t difference = length > target_length ? length - target_length : target_length - length;
  if (difference >= search->best_distance || difference > edit_distance_cutoff(target_length, length)) return;
  // Only a distance below the best one counts: the computation may stop as
  // soon as the distance cannot be.
  unsigned distance = bounded_edit_distance(search->target, target_length, candidate, length, search->best_distance);
  if (distance < search->best_distance) {
    search->best = candidate;
    search->best_length = length;
    search->best_distance = distance;
  }
}

const char *closest_search_result(const closest_string_search &search) {
  if (!search.best || search.best_distance == 0 ||
      search.best_distance > edit_distance_cutoff(search.target_length, search.best_length))
    return nullptr;
  return search.best;
}

namespace {

// How many characters at either end of a text a misspelling of one or two
// letters usually leaves alone.
const size_t kept_end = 3;

// Whether CANDIDATE begins or ends with the same KEPT_END characters as
// TARGET.
bool shares_an_end(const char *candidate, size_t length, const char *target, size_t target_length) {
  if (length < kept_end || target_length < kept_end) return false;
  return memcmp(candidate, target, kept_end) == 0 ||
         memcmp(candidate + length - kept_end, target + target_length - kept_end, kept_end) == 0;
}

}  // namespace

// The search proper measures the candidates in order.  The candidates in
// an option list come in the table's order, so the best so far stays far
// from the target through most of the list and bounds little.  A first
// search over the candidates that share an end with the target (where one
// misspelt letter usually leaves the right spelling) gives a distance that
// some candidate reaches; the search proper then measures a candidate only
// as far as needed to know whether it comes closer than that, and still
// keeps the first of the closest, so the answer is the same.
const char *find_closest_string(const char *target, const vec<const char *> *candidates) {
  VORN_ASSERT(target, "callers look up a word they were given");
  size_t target_length = strlen(target);
  closest_string_search first = closest_search_begin(target, target_length);
  for (uint32_t i = 0; i < vec_length(candidates); ++i) {
    const char *candidate = (*candidates)[i];
    VORN_ASSERT(candidate, "candidate lists hold the names of things, never null");
    size_t length = strlen(candidate);
    if (shares_an_end(candidate, length, target, target_length)) closest_search_add(&first, candidate, length);
  }
  closest_string_search search = closest_search_begin(target, target_length);
  if (first.best) search.best_distance = first.best_distance + 1;
  for (uint32_t i = 0; i < vec_length(candidates); ++i)
    closest_search_add(&search, (*candidates)[i], strlen((*candidates)[i]));
  return closest_search_result(search);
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
