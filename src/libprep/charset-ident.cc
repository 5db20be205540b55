// Universal character names and extended characters in identifiers.
//
// A code point's range row (found by binary search over ranges sorted by
// their last code point) says in which identifier sets it lies, whether it
// may start an identifier, its canonical combining class and how it
// affects normalisation.  The normalisation state of an identifier gets
// worse, never better, as its characters are checked: a combining mark out
// of canonical order, or a character that composes with the one before it,
// means the identifier is not in NFC; a character that is NFC but not NFKC
// means it is not in NFKC.
#include <algorithm>
#include <iterator>

#include "diagnostic.h"
#include "libprep/charset-reader.h"
#include "libprep/errors.h"
#include "libprep/reader.h"
#include "libprep/string-location.h"
#include "support/char-class.h"

namespace {

const ucnid_range ucnid_ranges[] = {
#define UCNID_RANGES
#include "libprep/ucnid-table.inc"
#undef UCNID_RANGES
};

struct composition_pair {
  uint32_t second;
  uint32_t first;
};

// Sorted by the second character, then the first.
const composition_pair composition_pairs[] = {
#define UCNID_COMPOSITIONS
#include "libprep/ucnid-table.inc"
#undef UCNID_COMPOSITIONS
};

// The identifier sets in force: with -pedantic the language's own, else
// all four.
unsigned allowed_sets(const preproc_options &opts) {
  const unsigned all = UCNID_C99 | UCNID_CXX | UCNID_C11 | UCNID_CXX23;
  if (!opts.pedantic_mode) return all;
  if (opts.is_cxx) return UCNID_CXX23;
  if (opts.c11_identifier_set) return UCNID_C11;
  if (opts.c99_rules) return UCNID_C99;
  return all;
}

// Whether, with -pedantic, the set in force keeps FLAGS from the start.
bool pedantic_not_at_start(const preproc_options &opts, unsigned flags) {
  if (opts.is_cxx) return flags & UCNID_NXX23;
  if (opts.c11_identifier_set) return flags & UCNID_N11;
  if (opts.c99_rules) return flags & UCNID_N99;
  return false;
}

bool may_start_in_some_set(unsigned flags) {
  return ((flags & UCNID_C99) && !(flags & UCNID_N99)) || (flags & UCNID_CXX) ||
         ((flags & UCNID_C11) && !(flags & UCNID_N11)) ||
         ((flags & UCNID_CXX23) && !(flags & UCNID_NXX23));
}

void update_normalisation(preproc_reader *reader, uint32_t c, const ucnid_range &row,
                          normalisation_tracker *state) {
  uint32_t p = state->previous;
  if (row.combine != 0 && row.combine < state->prev_class) {
    state->level = NORMALIZED_NONE;
  } else if (row.flags & UCNID_CTX) {
    // Hangul syllables compose algorithmically: a vowel after a leading
    // consonant, a trailing consonant after an LV syllable.
    if (c >= 0x1161 && c <= 0x1175) {
      if (p >= 0x1100 && p <= 0x1112)
        state->level = std::max<uint32_t>(state->level, NORMALIZED_IDENTIFIER_C);
    } else if (c >= 0x11A8 && c <= 0x11C2) {
      if (p >= 0xAC00 && p <= 0xD7A3 && (p - 0xAC00) % 28 == 0)
        state->level = std::max<uint32_t>(state->level, NORMALIZED_IDENTIFIER_C);
    } else if (!composes_with_previous(reader, c, p)) {
      state->level = NORMALIZED_NONE;
    }
  } else if (row.flags & UCNID_NKC) {
    // Fully normalised: no change.
  } else if (row.flags & UCNID_NFC) {
    state->level = std::max<uint32_t>(state->level, NORMALIZED_C);
  } else if (row.flags & UCNID_CID) {
    state->level = std::max<uint32_t>(state->level, NORMALIZED_IDENTIFIER_C);
  } else {
    state->level = NORMALIZED_NONE;
  }
  if (row.combine == 0) state->previous = c;
  state->prev_class = row.combine;
}

// The diagnostics on the use of a UCN at all.
void warn_about_ucn_use(preproc_reader *reader, int identifier_position, int letter) {
  const preproc_options &opts = reader->opts;
  bool traditional = identifier_position == UCN_IN_LITERAL && opts.traditional_warning;
  if (opts.is_cxx) {
    if (traditional)
      preproc_warning_here(reader, PW_TRADITIONAL, "the meaning of '\\%c' is different in traditional C",
                           letter);
  } else if (!opts.c99_rules) {
    preproc_warning_here(reader, PW_NONE, "universal character names are only valid in C++ and C99");
  } else if (opts.c90_c99_compat_warning > 0) {
    preproc_warning_here(reader, PW_C90_C99_COMPAT,
                         "C99's universal character names are incompatible with C90");
  } else if (traditional) {
    preproc_warning_here(reader, PW_TRADITIONAL, "the meaning of '\\%c' is different in traditional C",
                         letter);
  }
}

// A code point a UCN may name at all: from U+00A0 (any in C++), and the
// three basic characters '$', '@' and '`'; never a surrogate.
bool acceptable_ucn(const preproc_options &opts, uint32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == '$' || c == '@' || c == '`') return true;
  if (c >= 0x80000000) return false;
  return c >= 0xA0 || opts.is_cxx;
}

}  // namespace

const ucnid_range *find_ucnid_range(uint32_t c) {
  const ucnid_range *end = std::end(ucnid_ranges);
  const ucnid_range *found = std::lower_bound(
      std::begin(ucnid_ranges), end, c, [](const ucnid_range &row, uint32_t v) { return row.end < v; });
  return found == end ? nullptr : found;
}

int check_ucn_ident_char(preproc_reader *reader, uint32_t c, normalisation_tracker *state) {
  if (c >= 0x110000) return 0;
  const ucnid_range *row = find_ucnid_range(c);
  if (!row) return 0;
  const preproc_options &opts = reader->opts;
  if (!(row->flags & allowed_sets(opts))) return 0;
  if (state) update_normalisation(reader, c, *row, state);
  if (opts.pedantic_mode) return pedantic_not_at_start(opts, row->flags) ? 2 : 1;
  return may_start_in_some_set(row->flags) ? 1 : 2;
}

bool composes_with_previous(preproc_reader *reader, uint32_t c, uint32_t previous) {
  const composition_pair *begin = std::begin(composition_pairs);
  const composition_pair *end = std::end(composition_pairs);
  const composition_pair *first = std::lower_bound(
      begin, end, c, [](const composition_pair &pair, uint32_t v) { return pair.second < v; });
  if (first == end || first->second != c) {
    preproc_error_here(reader, DL_ICE, "Character %x might not be NFKC", c);
    return true;
  }
  for (const composition_pair *pair = first; pair != end && pair->second == c; ++pair)
    if (pair->first == previous) return false;
  return true;
}

// A UCN: "\u" and 4 hexadecimal digits, or "\U" and 8.
bool _cpp_valid_ucn(preproc_reader *reader, const unsigned char **cursor,
                    const unsigned char *limit, int identifier_position,
                    normalisation_tracker *state, uint32_t *code_point, source_range *char_range,
                    string_location_reader *location_reader) {
  const unsigned char *str = *cursor;
  const unsigned char *base = str - 2;
  const preproc_options &opts = reader->opts;
  warn_about_ucn_use(reader, identifier_position, str[-1]);

  unsigned length;
  if (str[-1] == 'u') {
    length = 4;
  } else if (str[-1] == 'U') {
    length = 8;
  } else {
    preproc_error_here(reader, DL_ICE, "In _cpp_valid_ucn but not a UCN");
    length = 4;
  }

  uint32_t result = 0;
  while (length && str < limit && char_is_xdigit(*str)) {
    if (location_reader) {
      if (!char_range)
        VORN_UNREACHABLE_AT("libprep/charset", 1116, "_cpp_valid_ucn",
                            "a location reader comes with the range it extends");
      char_range->finish = next_location_range(location_reader).finish;
    }
    result = (result << 4) | uint32_t(char_digit_value(*str));
    ++str;
    --length;
  }

  // Too few digits in an identifier: the identifier ends before the "\".
  if (length && identifier_position != UCN_IN_LITERAL) return false;
  *cursor = str;
  int spelled = int(str - base);

  if (length) {
    preproc_error_here(reader, DL_ERROR, "incomplete universal character name %.*s", spelled, base);
    result = 1;
  } else if (!acceptable_ucn(opts, result)) {
    preproc_error_here(reader, DL_ERROR, "%.*s is not a valid universal character", spelled, base);
    result = 1;
  } else if (identifier_position == UCN_IN_LITERAL) {
    if (result > 0x10FFFF && (!opts.is_cxx || cxx_standard_at_least(opts.language_row, LANG_CXX20)))
      preproc_pedwarning_here(reader, PW_NONE, "%.*s is outside the UCS codespace", spelled, base);
  } else if (result == '$' && opts.dollar_in_identifiers) {
    if (reader->opts.dollar_warning && !reader->state.skipping) {
      preproc_pedwarning_here(reader, PW_NONE, "'$' in identifier or number");
      reader->opts.dollar_warning = 0;
    }
    if (state) {
      state->previous = '$';
      state->prev_class = 0;
    }
  } else {
    int validity = check_ucn_ident_char(reader, result, state);
    if (validity == 0)
      preproc_error_here(reader, DL_ERROR, "universal character %.*s is not valid in an identifier",
                         spelled, base);
    else if (validity == 2 && identifier_position == UCN_IDENT_START)
      preproc_error_here(reader, DL_ERROR,
                         "universal character %.*s is not valid at the start of an identifier",
                         spelled, base);
  }
  *code_point = result;
  return true;
}

bool check_utf8_ident_char(preproc_reader *reader, const unsigned char **cursor,
                           const unsigned char *limit, int mode, normalisation_tracker *state,
                           uint32_t *code_point) {
  const unsigned char *p = *cursor;
  size_t left = limit > p ? size_t(limit - p) : 0;
  uint32_t c = 0;
  if (left == 0 || decode_utf8_char(&p, &left, &c) != 0) {
    *code_point = 0;
    return false;
  }
  if (mode != 0) {
    int spelled = int(p - *cursor);
    int validity = check_ucn_ident_char(reader, c, state);
    if (validity == 2 && mode == UCN_IDENT_START) {
      preproc_error_here(reader, DL_ERROR,
                         "extended character %.*s is not valid at the start of an identifier",
                         spelled, *cursor);
    } else if (validity == 0) {
      if (!reader->opts.is_cxx) {
        *code_point = 0;
        return false;
      }
      preproc_error_here(reader, DL_ERROR, "extended character %.*s is not valid in an identifier",
                         spelled, *cursor);
    }
  }
  *cursor = p;
  *code_point = c;
  return true;
}
