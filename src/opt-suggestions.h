// Option spelling suggestions and shell completions.
//
// An option_suggester holds every spelling a user might have meant: each
// option text without its leading '-', its alternative prefixes ("fno-",
// "-machine-" ...), "-param NAME" for parameters, and the option followed by
// each value for enumerations and sanitizer lists.  The list is built on
// first use only, since a run that needs no suggestion never pays for it.
#ifndef VORN_OPT_SUGGESTIONS_H
#define VORN_OPT_SUGGESTIONS_H

#include <cstdlib>

#include "opts-records.h"
#include "vec.h"

struct option_suggester {
  vec<const char *> *candidates;  // null until built; each text is owned
};

option_suggester *option_suggester_create(void);
// Frees every candidate, the list and SUGGESTER itself.
void option_suggester_destroy(option_suggester *suggester);

// Adds to *CANDIDATES (new texts) the spellings of TEXT, the text of ROW:
// TEXT without its '-' and its spellings through option_prefix_map (only
// the non-negating ones when ROW rejects negative forms), and for
// "--param=NAME" also "-param NAME".
void add_misspelling_candidates(vec<const char *> **candidates, const option_row *row, const char *text);

// Builds the list of SUGGESTER, which must not have one yet.  PREFIX is what
// a completion asks for, or null.
void build_option_suggestions(option_suggester *suggester, const char *prefix);

// The spelling closest to TEXT (both without the leading '-'), or null.
const char *suggest_option(option_suggester *suggester, const char *text);

// Appends to *RESULTS, as new texts with a leading '-', every candidate that
// begins with PREFIX (one leading '-' of PREFIX aside), in list order.
void get_completions(option_suggester *suggester, const char *prefix, vec<char *> **results);
// Writes the completions of PREFIX to standard output, one per line.
void print_completions(option_suggester *suggester, const char *prefix);

#endif
