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

// The largest distance at which a candidate of CANDIDATE_LENGTH characters
// may be suggested for a text of GOAL_LENGTH characters.
unsigned edit_distance_cutoff(size_t goal_length, size_t candidate_length);

// The candidate closest to TARGET within the cutoff, the earliest of equally
// close ones; null when none is close enough or TARGET itself is a
// candidate.  A null vector is an empty list.
const char *find_closest_string(const char *target, const vec<const char *> *candidates);

// Writes the candidates into *JOINED (new memory for the caller to free),
// separated by blanks, and returns find_closest_string (TEXT, CANDIDATES).
// The list must not be empty.
const char *join_candidates_and_hint(const char *text, char **joined, const vec<const char *> *candidates);

#endif
