// Option lookup: the row of an option word, the value of an enumeration
// word and the value of an integer argument, each read from fixed data (the
// generated option table, the enumerations' value lists, the size units).
//
// An option word is looked up without its first '-'.  The table is sorted by
// option text, so the rows that can match a word are found in two steps.  A
// binary search finds the last row whose text, over its own length, is not
// after the word; it runs only among the rows of the word's first character
// and the row before them, since every row of an earlier character is not
// after the word and every row of a later one is.  The rows that match are
// then that row and the joined rows that are prefixes of it ("-W" of
// "-Wall"), which the generator links through each row's back chain, longest
// first.  The first match whose classes meet the caller's mask wins; a match
// of other classes only is returned all the same, for the decoder to mark as
// of the wrong language.  A "--" word that no row matches may abbreviate one
// long option: the row after the search point, alone or with its joined "X="
// twin.  Other spellings of a prefix ("-fno-", "--machine=") are the
// decoder's: it respells the word and looks it up again.
//
// An enumeration's value list is in byte order of its words and ends with an
// entry without a word.  Lookups scan a list from its start, so when several
// words share a value the first of them in list order wins; entries marked
// driver-only are skipped unless the class mask holds the driver class.
//
// An integer argument is read as decimal digits first, so "010" is ten; a row
// with size units may then name one unit ("64KiB"), and a row without them
// may write the number in hexadecimal instead ("0x1f").  A number beyond 64
// bits saturates.
//
// The names of the "-fsanitize=" kinds end the file: a table that the option
// handlers and the spelling suggestions read.
#include "opts-records.h"

#include "diagnostic.h"
#include "opts-records-internal.h"
#include "support/char-class.h"

#include <cerrno>
#include <cstring>

// ---- Enumerations ----

int enum_text_to_value(const option_enum_value *values, const char *text, size_t length, int64_t *value,
                       unsigned class_mask) {
  for (int i = 0; values[i].text; ++i) {
    if (!enum_value_allowed(values[i], class_mask)) continue;
    bool matches = length == 0 ? strcmp(values[i].text, text) == 0
                               : strncmp(values[i].text, text, length) == 0 && values[i].text[length] == '\0';
    if (matches) {
      *value = values[i].value;
      return i;
    }
  }
  return -1;
}

bool enum_value_to_text(const option_enum_value *values, const char **text, int64_t value, unsigned class_mask) {
  const char *first = nullptr;
  for (int i = 0; values[i].text; ++i) {
    if (!enum_value_allowed(values[i], class_mask) || values[i].value != value) continue;
    if (values[i].flags & OPTION_ENUM_CANONICAL) {
      *text = values[i].text;
      return true;
    }
    if (!first) first = values[i].text;
  }
  *text = first;
  return false;
}

bool opt_enum_arg_to_value(size_t identifier, const char *text, int64_t *value, unsigned class_mask) {
  const option_row &row = option_table[identifier];
  VORN_ASSERT(row.kind == OPTION_KIND_ENUM, "only a row of kind enum has enumeration words");
  return enum_text_to_value(option_enum_table[row.enumeration].values, text, 0, value, class_mask) >= 0;
}

void option_enum_set(void *variable, int64_t value) { *static_cast<int32_t *>(variable) = static_cast<int32_t>(value); }

int64_t option_enum_get(const void *variable) { return *static_cast<const int32_t *>(variable); }

// ---- Lookup ----

namespace {

// Whether ROW's text (without '-') is TEXT, or a prefix of TEXT that a joined
// argument follows.
bool row_matches(const char *text, const option_row &row) {
  return strncmp(text, row.text + 1, row.text_length) == 0 &&
         (text[row.text_length] == '\0' || takes_joined_argument(row));
}

// Whether TEXT, of LENGTH characters, begins ROW's text without its '-'.
bool begins_row(const char *text, size_t length, size_t row) {
  return strncmp(text, option_table[row].text + 1, length) == 0;
}

// A long option abbreviated: TEXT must begin the row after the search
// POINT, and no other row, except that row's joined "X=" twin.
size_t find_abbreviation(const char *text, size_t point) {
  size_t length = strlen(text);
  size_t n = point + 1;
  if (n >= option_count || !begins_row(text, length, n) || takes_joined_argument(option_table[n]))
    return option_unknown;
  if (n + 1 == option_count || !begins_row(text, length, n + 1)) return n;
  const option_row &row = option_table[n];
  const option_row &twin = option_table[n + 1];
  bool is_twin = takes_joined_argument(twin) && twin.text_length == row.text_length + 1 &&
                 strncmp(twin.text, row.text, row.text_length + 1) == 0;
  if (is_twin && (n + 2 == option_count || !begins_row(text, length, n + 2))) return n;
  return option_unknown;
}

}  // namespace

size_t find_option(const char *text, unsigned class_mask) {
  // The last row whose text (over its own length) is not after TEXT.  Every
  // row of an earlier first character is not after it and every row of a
  // later one is, so the search is among the rows of TEXT's first
  // character and the one before them.
  unsigned first = static_cast<unsigned char>(text[0]);
  size_t first_row = option_first_rows[first];
  size_t low = first_row > 0 ? first_row - 1 : 0;
  size_t high = option_first_rows[first + 1];
  while (high - low > 1) {
    size_t mid = (low + high) / 2;
    const option_row &row = option_table[mid];
    if (strncmp(text, row.text + 1, row.text_length) >= 0)
      low = mid;
    else
      high = mid;
  }
  size_t first_match = option_none;
  for (size_t i = low; i != option_none; i = option_table[i].back_chain) {
    const option_row &row = option_table[i];
    if (!row_matches(text, row)) continue;
    if (row.class_flags & class_mask) return i;
    // A word the guard "-gno-" matches is decoded through the prefix map.
    if (option_is_prefix_guard(row)) return option_unknown;
    if (first_match == option_none) first_match = i;
  }
  // A row of other classes; the decoder marks it as of the wrong language.
  if (first_match != option_none) return first_match;
  if (text[0] == '-') return find_abbreviation(text, low);
  return option_unknown;
}

bool option_is_prefix_guard(const option_row &row) {
  const uint32_t classes = OPTION_CLASS_LANGUAGES | OPTION_CLASS_DRIVER | OPTION_CLASS_TARGET | OPTION_CLASS_COMMON |
                           OPTION_CLASS_JOINED | OPTION_CLASS_UNDOCUMENTED;
  return (row.class_flags & classes) == (OPTION_CLASS_JOINED | OPTION_CLASS_UNDOCUMENTED);
}

// ---- Integer arguments ----

namespace {

// Reads the digits of BASE at TEXT up to the first other character (*END).
// A number beyond 64 bits saturates and sets errno to ERANGE.
uint64_t read_digits(const char *text, unsigned base, const char **end) {
  uint64_t value = 0;
  bool overflow = false;
  unsigned digit;
  for (; (digit = char_digit_value(*text)) < base; ++text) {
    if (value > (UINT64_MAX - digit) / base) overflow = true;
    value = value * base + digit;
  }
  *end = text;
  if (!overflow) return value;
  errno = ERANGE;
  return UINT64_MAX;
}

// number: "0x" hex-digits | "0" octal-digits | decimal-digits
uint64_t read_number_with_base(const char *text, const char **end) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && char_digit_value(text[2]) < 16)
    return read_digits(text + 2, 16, end);
  return read_digits(text, text[0] == '0' ? 8 : 10, end);
}

struct size_unit {
  const char *name;
  uint64_t multiplier;
  bool exact_case;
};

const size_unit size_units[] = {
    {"kB", 1000, true},
    {"KB", 1024, true},
    {"MB", 1000000, true},
    {"KiB", uint64_t(1) << 10, false},
    {"MiB", uint64_t(1) << 20, false},
    {"GB", 1000000000, false},
    {"GiB", uint64_t(1) << 30, false},
    {"TB", 1000000000000, false},
    {"TiB", uint64_t(1) << 40, false},
    {"PB", 1000000000000000, false},
    {"PiB", uint64_t(1) << 50, false},
    {"EB", 1000000000000000000, false},
    {"EiB", uint64_t(1) << 60, false},
};

bool same_ignoring_case(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (char_to_lower(*a) != char_to_lower(*b)) return false;
  return *a == *b;
}

// unit: "kB" | "KB" | "MB" | "KiB" | "MiB" | "GB" | "GiB" | ... | "EB" | "EiB"
// The multiplier of the unit TEXT, or 0 when TEXT is no unit; from "KiB" on
// the case of the letters does not matter.
uint64_t size_multiplier(const char *text) {
  for (const size_unit &unit : size_units)
    if (unit.exact_case ? strcmp(text, unit.name) == 0 : same_ignoring_case(text, unit.name)) return unit.multiplier;
  return 0;
}

}  // namespace

// argument: decimal-digits [unit] | "0x" hex-digits | "0" octal-digits
uint64_t parse_integral_argument(const char *text, int *error, bool size_suffixes) {
  int &err = error ? *error : errno;
  if (!char_is_digit(text[0])) {
    err = EINVAL;
    return UINT64_MAX;
  }
  err = 0;
  errno = 0;
  const char *end;
  // Decimal first, so that "010" is ten; a number too large saturates.
  uint64_t value = read_digits(text, 10, &end);
  if (*end == '\0') return value;
  if (size_suffixes) {
    uint64_t multiplier = size_multiplier(end);
    if (multiplier == 0) {
      err = EINVAL;
      return UINT64_MAX;
    }
    if (value <= UINT64_MAX / multiplier) return value * multiplier;
    // The largest number in any unit stays the largest ("no limit");
    // another product beyond 64 bits is no valid size.
    if (value == UINT64_MAX) return UINT64_MAX;
    err = EINVAL;
    return UINT64_MAX;
  }
  errno = 0;
  value = read_number_with_base(text, &end);
  if (*end == '\0') return value;
  err = errno ? errno : EINVAL;
  return UINT64_MAX;
}

// ---- Sanitizer names ----

#define SANITIZER(name, mask, recoverable) {name, mask, sizeof name - 1, recoverable}
const sanitizer_name_row sanitizer_names[sanitizer_name_count + 1] = {
    SANITIZER("address", 0x3, true),
    SANITIZER("hwaddress", 0x30000000, true),
    SANITIZER("kernel-address", 0x5, true),
    SANITIZER("kernel-hwaddress", 0x50000000, true),
    SANITIZER("pointer-compare", 0x4000000, true),
    SANITIZER("pointer-subtract", 0x8000000, true),
    SANITIZER("thread", 0x8, false),
    SANITIZER("leak", 0x10, false),
    SANITIZER("shift", 0x60, true),
    SANITIZER("shift-base", 0x20, true),
    SANITIZER("shift-exponent", 0x40, true),
    SANITIZER("integer-divide-by-zero", 0x80, true),
    SANITIZER("undefined", 0x37e7fe0, true),
    SANITIZER("unreachable", 0x100, false),
    SANITIZER("vla-bound", 0x200, true),
    SANITIZER("return", 0x800, false),
    SANITIZER("null", 0x400, true),
    SANITIZER("signed-integer-overflow", 0x1000, true),
    SANITIZER("bool", 0x2000, true),
    SANITIZER("enum", 0x4000, true),
    SANITIZER("float-divide-by-zero", 0x8000, true),
    SANITIZER("float-cast-overflow", 0x10000, true),
    SANITIZER("bounds", 0x20000, true),
    SANITIZER("bounds-strict", 0x820000, true),
    SANITIZER("alignment", 0x40000, true),
    SANITIZER("nonnull-attribute", 0x80000, true),
    SANITIZER("returns-nonnull-attribute", 0x100000, true),
    SANITIZER("object-size", 0x200000, true),
    SANITIZER("vptr", 0x400000, true),
    SANITIZER("pointer-overflow", 0x1000000, true),
    SANITIZER("builtin", 0x2000000, true),
    SANITIZER("shadow-call-stack", 0x80000000, false),
    SANITIZER("all", 0xffffffff, true),
    {nullptr, 0, 0, false},
};
#undef SANITIZER
