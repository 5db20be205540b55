// Spelling suggestions: a weighted edit distance and the closest of a list
// of candidates.
//
// Distances count half-units: inserting, deleting or substituting a
// character, or transposing two adjacent ones, costs 2; substituting a letter
// by the same letter in the other case costs 1.  A candidate is suggested
// only when it lies within a cutoff that grows with the lengths compared.
#ifndef VORN_SPELLCHECK_H
#define VORN_SPELLCHECK_H

#include <cstddef>
#include <cstdlib>

#include "vec.h"

// The distance between S, of M characters, and T, of N characters.
unsigned edit_distance(const char *s, size_t m, const char *t, size_t n);
unsigned edit_distance_strings(const char *s, const char *t);
// The same when the distance is below LIMIT; otherwise some value of at
// least LIMIT, found without finishing the computation once it is sure.
unsigned bounded_edit_distance(const char *s, size_t m, const char *t, size_t n, unsigned limit);

// The largest distance at which a candidate of CANDIDATE_LENGTH characters
// may be suggested for a text of GOAL_LENGTH characters.
unsigned edit_distance_cutoff(size_t goal_length, size_t candidate_length);

// The search of find_closest_string over candidates given one at a time:
// begin with the target and its length, add each candidate in order, and
// read the result.
struct closest_string_search {
  const char *target;
  size_t target_length;
  const char *best;        // the first closest candidate so far, or null
  size_t best_length;
  // BEST's distance; while there is no BEST, the distance a candidate must
  // come below to become it (UINT32_MAX from closest_search_begin).
  unsigned best_distance;
};
closest_string_search closest_search_begin(const char *target, size_t length);
// Measures CANDIDATE, of LENGTH characters, when its length alone does not
// rule it out, and keeps it when it is strictly closer than the best so far.
void closest_search_add(closest_string_search *search, const char *candidate, size_t length);
// The best candidate when it lies within the cutoff and is not the target
// itself, else null.
const char *closest_search_result(const closest_string_search &search);

// The candidate closest to TARGET within the cutoff, the earliest of equally
// close ones; null when none is close enough or TARGET itself is a
// candidate.  A null vector is an empty list.
const char *find_closest_string(const char *target, const vec<const char *> *candidates);

// Writes the candidates into *JOINED (new memory for the caller to free),
// separated by blanks, and returns find_closest_string (TEXT, CANDIDATES).
// The list must not be empty.
const char *join_candidates_and_hint(const char *text, char **joined, const vec<const char *> *candidates);

#endif
