// Option enumerations, option lookup, command-line decoding and the
// processing of decoded options.
//
// Enumerations: every value list is in byte order of its words and ends with
// an entry without a word.  Lookups scan a list from its start, so when
// several words share a value the first of them in list order wins; entries
// marked driver-only are skipped unless the class mask holds the driver
// class.
//
// Lookup: the table is sorted by option text, so a binary search finds the
// last row not after the word; the rows that can match the word are that row
// and the joined rows that are prefixes of it, which the generator links
// through each row's back chain.  A word that no row matches may be an
// alternative spelling (option_prefix_map) or, for "--" words, a unique
// abbreviation of the next row.
//
// Decoding turns one option and its argument words into a decoded_option:
// the row, the argument (joined or separate), alias resolution, the
// language check and the parsed value.  It only describes: every problem is
// an error bit for the caller to report.  Whole command lines are decoded
// into an array, from which pruning drops options that a later option
// overrides (found by walking the later option's chain of negatives
// backwards over the array, so the pass stays linear).
//
// Processing reads one decoded option at a time: its errors are reported
// (or, for an option of another language alone, handed to the caller's
// callback), its value is stored into the options record through the row's
// field offset and kind (the set twin marks it as given), and the handlers
// whose class masks meet the row run in list order.  Options the program
// sets itself are generated in the decoder's own form, so the handlers see
// no difference.
#include "opts-common.h"

#include "block-pool.h"
#include "diagnostic.h"
#include "spellcheck.h"
#include "support/char-class.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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
  // A row of another kind is a caller's error.
  if (row.kind != OPTION_KIND_ENUM) internal_abort(__FILE__, __LINE__, __func__);
  return enum_text_to_value(option_enum_table[row.enumeration].values, text, 0, value, class_mask) >= 0;
}

void option_enum_set(void *variable, int64_t value) { *static_cast<int32_t *>(variable) = static_cast<int32_t>(value); }

int64_t option_enum_get(const void *variable) { return *static_cast<const int32_t *>(variable); }

// ---- The option string obstack ----

obstack option_string_obstack;

void begin_option_obstack(void) {
  if (option_obstack_begun()) return;
  obstack_begin(&option_string_obstack, BLOCK_POOL_BLOCK_SIZE);
}

bool option_obstack_begun(void) { return option_string_obstack.chunk != nullptr; }

char *join_option_strings(const char *first, ...) {
  va_list args;
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *))
    obstack_grow(&option_string_obstack, text, strlen(text));
  va_end(args);
  obstack_1grow(&option_string_obstack, '\0');
  return static_cast<char *>(obstack_finish(&option_string_obstack));
}

// ---- Tables ----

const option_prefix_row option_prefix_map[option_prefix_count] = {
    {"-Wno-", nullptr, "-W", false, true},
    {"-fno-", nullptr, "-f", false, true},
    {"-gno-", nullptr, "-g", false, true},
    {"-mno-", nullptr, "-m", false, true},
    {"--debug=", nullptr, "-g", false, false},
    {"--machine-", nullptr, "-m", true, false},
    {"--machine-no-", nullptr, "-m", false, true},
    {"--machine=", nullptr, "-m", false, false},
    {"--machine=no-", nullptr, "-m", false, true},
    {"--machine", "", "-m", false, false},
    {"--machine", "no-", "-m", false, true},
    {"--optimize=", nullptr, "-O", false, false},
    {"--std=", nullptr, "-std=", false, false},
    {"--std", "", "-std=", false, false},
    {"--warn-", nullptr, "-W", true, false},
    {"--warn-no-", nullptr, "-W", false, true},
    {"--", nullptr, "-f", true, false},
    {"--no-", nullptr, "-f", false, true},
};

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

// ---- Lookup ----

namespace {

bool row_joined(const option_row &row) { return (row.class_flags & OPTION_CLASS_JOINED) != 0; }

// Whether ROW's text (without '-') is TEXT, or a prefix of TEXT that a joined
// argument follows.
bool row_matches(const char *text, const option_row &row) {
  return strncmp(text, row.text + 1, row.text_length) == 0 && (text[row.text_length] == '\0' || row_joined(row));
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
  if (n >= option_count || !begins_row(text, length, n) || row_joined(option_table[n])) return option_unknown;
  if (n + 1 == option_count || !begins_row(text, length, n + 1)) return n;
  const option_row &row = option_table[n];
  const option_row &twin = option_table[n + 1];
  bool is_twin = row_joined(twin) && twin.text_length == row.text_length + 1 &&
                 strncmp(twin.text, row.text, row.text_length + 1) == 0;
  if (is_twin && (n + 2 == option_count || !begins_row(text, length, n + 2))) return n;
  return option_unknown;
}

// The first row whose text's first character (after '-') is C or after
// it, found once per character: the table is sorted, so the rows of one
// first character are together.
size_t first_row_from(unsigned c) {
  static size_t rows[257];
  static bool known[257];
  if (known[c]) return rows[c];
  size_t low = 0;
  size_t high = option_count;
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (static_cast<unsigned char>(option_table[mid].text[1]) < c)
      low = mid + 1;
    else
      high = mid;
  }
  known[c] = true;
  return rows[c] = low;
}

}  // namespace

size_t find_option(const char *text, unsigned class_mask) {
  // The last row whose text (over its own length) is not after TEXT.  Every
  // row of an earlier first character is not after it and every row of a
  // later one is, so the search is among the rows of TEXT's first
  // character and the one before them.
  unsigned first = static_cast<unsigned char>(text[0]);
  size_t first_row = first_row_from(first);
  size_t low = first_row > 0 ? first_row - 1 : 0;
  size_t high = first_row_from(first + 1);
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

bool option_wrong_language(uint32_t row_class, unsigned class_mask) {
  if ((row_class & class_mask) == 0) return true;
  const uint32_t languages_or_driver = OPTION_CLASS_LANGUAGES | OPTION_CLASS_DRIVER;
  const uint32_t beyond_target_and_common = ~uint32_t(OPTION_CLASS_TARGET | OPTION_CLASS_COMMON);
  return (row_class & OPTION_CLASS_TARGET) && (row_class & languages_or_driver) &&
         (row_class & class_mask & beyond_target_and_common) == 0;
}

// ---- Integer arguments ----

namespace {

// The value of digit C, or 36 when C is none.
unsigned digit_value(char c) {
  if (char_is_digit(c)) return static_cast<unsigned>(c - '0');
  if (char_is_alpha(c)) return static_cast<unsigned>(char_to_lower(c) - 'a' + 10);
  return 36;
}

// Reads the digits of BASE at TEXT up to the first other character (*END).
// A number beyond 64 bits saturates and sets errno to ERANGE.
uint64_t read_digits(const char *text, unsigned base, const char **end) {
  uint64_t value = 0;
  bool overflow = false;
  unsigned digit;
  for (; (digit = digit_value(*text)) < base; ++text) {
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
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && digit_value(text[2]) < 16)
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

// The multiplier of the unit TEXT, or 0 when TEXT is no unit.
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

// ---- Decoding one option ----

namespace {

// Building a string in option_string_obstack.
void grow_text(const char *text) { obstack_grow(&option_string_obstack, text, strlen(text)); }

char *finish_text() {
  obstack_1grow(&option_string_obstack, '\0');
  return static_cast<char *>(obstack_finish(&option_string_obstack));
}

char *copy_lower(const char *text) {
  for (; *text; ++text) obstack_1grow(&option_string_obstack, static_cast<char>(char_to_lower(*text)));
  return finish_text();
}

// The COUNT words at WORDS joined with blanks; an empty word is written as
// two double quotes.
char *join_original_text(const char *const *words, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0) obstack_1grow(&option_string_obstack, ' ');
    grow_text(words[i][0] ? words[i] : "\"\"");
  }
  return finish_text();
}

// find_option on REPLACEMENT followed by REST, built for the lookup only.
size_t find_replaced(const char *replacement, const char *rest, unsigned class_mask) {
  char *word = join_option_strings(replacement, rest, nullptr);
  size_t found = find_option(word + 1, class_mask);
  obstack_free(&option_string_obstack, word);
  return found;
}

// What a spelling of option_prefix_map found.
struct prefix_match {
  size_t identifier;
  unsigned extra_words;  // words before the one holding the option
  int adjustment;        // the option text's offset in its word minus that in the table
  bool negated;
};

// The first row of option_prefix_map that turns WORDS into a known option.
prefix_match find_through_prefix_map(const char *const *words, unsigned class_mask) {
  const char *word = words[0];
  for (const option_prefix_row &map : option_prefix_map) {
    // Every spelling begins with '-' and one more character: most rows are
    // told apart by that one.
    if (word[1] != map.spelled[1]) continue;
    size_t spelled_length = strlen(map.spelled);
    if (strncmp(word, map.spelled, spelled_length) != 0) continue;
    const char *rest = word + spelled_length;
    size_t matched_length = spelled_length;
    unsigned extra_words = 0;
    if (map.next_word) {
      // The rest is in the next word, after its own prefix.
      size_t next_length = strlen(map.next_word);
      if (!words[1] || strncmp(words[1], map.next_word, next_length) != 0) continue;
      rest = words[1] + next_length;
      matched_length = next_length;
      extra_words = 1;
    }
    if (map.another_char_needed && rest[0] == '\0') continue;
    size_t found = find_replaced(map.replacement, rest, class_mask);
    if (found == option_unknown) continue;
    int adjustment = static_cast<int>(matched_length) - static_cast<int>(strlen(map.replacement));
    return {found, extra_words, adjustment, map.negated};
  }
  return {option_unknown, 0, 0, false};
}

// The record of a word that is no option: the word is the argument and its
// own canonical spelling.
void fill_unknown(const char *word, int64_t value, uint32_t errors, decoded_option *decoded) {
  decoded->identifier = option_unknown;
  decoded->warning = nullptr;
  decoded->argument = word;
  decoded->original_text = join_original_text(&word, 1);
  decoded->canonical[0] = word;
  decoded->canonical[1] = decoded->canonical[2] = decoded->canonical[3] = nullptr;
  decoded->canonical_count = 1;
  decoded->value = value;
  decoded->mask = 0;
  decoded->errors = errors;
}

// Whether a row takes a separate argument under CLASS_MASK.
bool separate_allowed(const option_row &row, unsigned class_mask) {
  return (row.class_flags & OPTION_CLASS_SEPARATE) &&
         !((class_mask & OPTION_CLASS_DRIVER) && (row.attributes & OPTION_ATTR_DRIVER_NO_SEPARATE));
}

unsigned separate_word_count(const option_row &row) { return ((row.attributes & OPTION_ATTR_SEPARATE_ARGS) >> 1) + 1; }

// The option being decoded.
struct decoding {
  size_t identifier;
  const option_row *row;
  const char *argument;
  bool separate_argument;  // the argument came as a word of its own
  unsigned consumed;
  int64_t value;
  int64_t mask;
  uint32_t errors;
  const char *warning;
};

// Takes the argument of the option held in WORDS[EXTRA], whose text ends
// at OFFSET in that word.
void take_argument(const char *const *words, unsigned extra, ptrdiff_t offset, unsigned class_mask, decoding &d) {
  const option_row &row = *d.row;
  bool separate = separate_allowed(row, class_mask);
  if (row_joined(row)) {
    const char *holder = words[extra];
    VORN_ASSERT(offset >= 0 && static_cast<size_t>(offset) <= strlen(holder));
    d.argument = holder + offset;
    if (d.argument[0] != '\0' || (row.attributes & OPTION_ATTR_MISSING_OK)) return;
    d.argument = separate ? words[extra + 1] : nullptr;
    if (d.argument) {
      d.separate_argument = true;
      d.consumed++;
    } else {
      d.errors |= OPTION_ERROR_MISSING_ARGUMENT;
    }
  } else if (separate) {
    unsigned wanted = separate_word_count(row);
    unsigned present = 0;
    while (present < wanted && words[extra + 1 + present]) ++present;
    d.consumed += present;
    if (present < wanted) d.errors |= OPTION_ERROR_MISSING_ARGUMENT;
    d.argument = present > 0 ? words[extra + 1] : nullptr;
    d.separate_argument = present > 0;
  }
}

bool takes_argument(const option_row &row, unsigned class_mask) {
  return row_joined(row) || separate_allowed(row, class_mask);
}

// Replaces an alias by its target, with the alias's arguments.
void resolve_alias(unsigned class_mask, decoding &d) {
  const option_row &alias = *d.row;
  size_t target = alias.alias_target;
  if (target == option_ignored || target == option_removed) {
    // Such rows carry no alias arguments.
    VORN_ASSERT(!alias.alias_argument && !alias.negative_alias_argument);
    d.identifier = target;
    d.argument = nullptr;
    return;
  }
  VORN_ASSERT(target < option_count);
  const option_row &row = option_table[target];
  bool has_alias_arguments = alias.alias_argument || alias.negative_alias_argument;
  // The table's alias rules: the target is no alias itself (unless it applies
  // only to separate arguments), a negative alias argument comes with a
  // positive one, an alias with arguments takes none and does not flip the
  // value, alias and target do not both warn, and both take the same number
  // of separate words.
  VORN_ASSERT(row.alias_target == option_none || (row.attributes & OPTION_ATTR_SEPARATE_ALIAS));
  VORN_ASSERT(!alias.negative_alias_argument || alias.alias_argument);
  VORN_ASSERT(!has_alias_arguments ||
              (!(alias.class_flags & (OPTION_CLASS_JOINED | OPTION_CLASS_SEPARATE)) &&
               !(alias.attributes & OPTION_ATTR_NEGATIVE_ALIAS)));
  VORN_ASSERT(!(alias.warning && row.warning));
  VORN_ASSERT((alias.attributes & OPTION_ATTR_SEPARATE_ARGS) == (row.attributes & OPTION_ATTR_SEPARATE_ARGS));
  if (alias.negative_alias_argument) {
    d.argument = d.value ? alias.alias_argument : alias.negative_alias_argument;
    d.value = 1;
  } else if (alias.alias_argument) {
    d.argument = alias.alias_argument;
    d.value = 1;
  } else if (alias.attributes & OPTION_ATTR_NEGATIVE_ALIAS) {
    d.value = !d.value;
  }
  // A negated alias stands for a negated target, which must allow it.
  VORN_ASSERT(d.value != 0 || !(row.attributes & OPTION_ATTR_REJECT_NEGATIVE));
  d.identifier = target;
  d.row = &row;
  if (!(d.errors & OPTION_ERROR_MISSING_ARGUMENT)) {
    if (takes_argument(row, class_mask)) {
      if (!d.argument && (row.attributes & OPTION_ATTR_MISSING_OK)) d.argument = "";
      VORN_ASSERT(d.argument);
    } else {
      VORN_ASSERT(!d.argument);
    }
  }
  if (!d.warning) d.warning = row.warning;
  if (row.attributes & OPTION_ATTR_DISABLED) d.errors |= OPTION_ERROR_DISABLED;
}

// "-Werror=NAME" is of the wrong language where "-WNAME" is.
bool werror_target_wrong_language(const char *name, unsigned class_mask) {
  size_t found = find_replaced("-W", name, class_mask);
  return found != option_unknown && option_wrong_language(option_table[found].class_flags, class_mask);
}

// list: item {"," item}, each item a word of the enumeration.  Bit-set
// items add their bits; set items add their value and cover every value of
// their set, and a set may be named only once.
void decode_enum_list(const option_enum_value *values, bool bit_set, unsigned class_mask, decoding &d) {
  int64_t value = 0;
  int64_t mask = 0;
  uint64_t sets_seen = 0;
  const char *item = d.argument;
  for (;;) {
    const char *comma = strchr(item, ',');
    size_t length = comma ? static_cast<size_t>(comma - item) : strlen(item);
    int64_t item_value;
    int index = length == 0 ? -1 : enum_text_to_value(values, item, length, &item_value, class_mask);
    if (index < 0) {
      d.errors |= OPTION_ERROR_BAD_ENUM_LIST;
      return;
    }
    unsigned set = values[index].flags >> OPTION_ENUM_SET_SHIFT;
    if (bit_set) {
      VORN_ASSERT(set == 0);
      value |= item_value;
      mask |= item_value;
    } else {
      VORN_ASSERT(set > 0 && set < 64);
      if (sets_seen & (uint64_t(1) << set)) {
        d.errors |= OPTION_ERROR_BAD_ENUM_LIST;
        return;
      }
      sets_seen |= uint64_t(1) << set;
      value |= item_value;
      for (int i = 0; values[i].text; ++i)
        if ((values[i].flags >> OPTION_ENUM_SET_SHIFT) == set) mask |= values[i].value;
    }
    if (!comma) break;
    item = comma + 1;
  }
  if (d.value == 1) d.value = value;
  d.mask = mask;
}

void decode_enum_argument(unsigned class_mask, decoding &d) {
  const option_row &row = *d.row;
  const option_enum_value *values = option_enum_table[row.enumeration].values;
  if (row.value != OPTION_ENUM_PLAIN) {
    decode_enum_list(values, row.value == OPTION_ENUM_BIT_SET, class_mask, d);
    return;
  }
  // Plain enumerations reject negative forms.
  VORN_ASSERT(d.value == 1);
  int64_t value;
  if (enum_text_to_value(values, d.argument, 0, &value, class_mask) < 0) {
    d.errors |= OPTION_ERROR_BAD_ENUM_VALUE;
    return;
  }
  d.value = value;
  enum_value_to_text(values, &d.argument, value, class_mask);
}

void decode_argument_value(unsigned class_mask, decoding &d) {
  const option_row &row = *d.row;
  if (row.attributes & OPTION_ATTR_LOWER) d.argument = copy_lower(d.argument);
  if (row.attributes & (OPTION_ATTR_UINTEGER | OPTION_ATTR_WIDE)) {
    int error = 0;
    d.value = d.argument[0] == '\0'
                  ? 0
                  : static_cast<int64_t>(
                        parse_integral_argument(d.argument, &error, row.attributes & OPTION_ATTR_SIZE_SUFFIX));
    if (error) d.errors |= OPTION_ERROR_BAD_INTEGER;
    bool has_range = !(row.range_min == -1 && row.range_max == -1);
    if (has_range && (d.value < row.range_min || d.value > row.range_max)) d.errors |= OPTION_ERROR_OUT_OF_RANGE;
  }
  if (row.kind == OPTION_KIND_ENUM) decode_enum_argument(class_mask, d);
}

// WORDS[EXTRA] holds the option; the words before it are part of its
// spelling ("--machine" "arm").
void fill_decoded(const char *const *words, unsigned extra, const decoding &d, decoded_option *decoded) {
  VORN_ASSERT(d.consumed >= 1 && d.consumed <= 4);
  decoded->identifier = d.identifier;
  decoded->warning = d.warning;
  decoded->argument = d.argument;
  decoded->value = d.value;
  decoded->mask = d.mask;
  decoded->errors = d.errors;
  decoded->canonical[0] = decoded->canonical[1] = decoded->canonical[2] = decoded->canonical[3] = nullptr;
  decoded->canonical_count = d.consumed;
  if (d.identifier < option_count) {
    generate_canonical_option(d.identifier, d.argument, d.value, decoded);
    unsigned wanted = separate_word_count(*d.row);
    if (wanted > 1) {
      // Every separate word follows the option text.
      unsigned i = 0;
      for (; i < wanted && words[extra + 1 + i]; ++i) decoded->canonical[1 + i] = words[extra + 1 + i];
      VORN_ASSERT(d.consumed == extra + 1 + i);
      decoded->canonical_count = 1 + i;
    }
  }
  decoded->original_text = join_original_text(words, d.consumed);
}

}  // namespace

unsigned decode_cmdline_option(const char *const *words, unsigned class_mask, decoded_option *decoded) {
  VORN_ASSERT(option_obstack_begun());
  const char *word = words[0];
  prefix_match match = {find_option(word + 1, class_mask), 0, 0, false};
  if (match.identifier == option_unknown) match = find_through_prefix_map(words, class_mask);
  if (match.identifier == option_unknown) {
    fill_unknown(word, 1, 0, decoded);
    return 1;
  }
  const option_row &row = option_table[match.identifier];
  if (match.negated && (row.attributes & OPTION_ATTR_REJECT_NEGATIVE)) {
    fill_unknown(word, 0, OPTION_ERROR_NEGATIVE_REJECTED, decoded);
    return 1;
  }

  decoding d = {};
  d.identifier = match.identifier;
  d.row = &row;
  d.consumed = match.extra_words + 1;
  d.value = match.negated || row.kind == OPTION_KIND_SIZE ? 0 : 1;
  d.errors = (row.attributes & OPTION_ATTR_DISABLED) ? OPTION_ERROR_DISABLED : 0;
  d.warning = row.warning;

  ptrdiff_t offset = static_cast<ptrdiff_t>(row.text_length) + match.adjustment + 1;
  take_argument(words, match.extra_words, offset, class_mask, d);

  if (row.alias_target != option_none && (!(row.attributes & OPTION_ATTR_SEPARATE_ALIAS) || d.separate_argument))
    resolve_alias(class_mask, d);

  // Ignored and removed options are checked against their own row.
  if (option_wrong_language(d.row->class_flags, class_mask))
    d.errors |= OPTION_ERROR_WRONG_LANGUAGE;
  else if (d.identifier == OPT_Werror_eq && d.argument && !strchr(word + 1, ',') &&
           werror_target_wrong_language(d.argument, class_mask))
    d.errors |= OPTION_ERROR_WRONG_LANGUAGE;

  if (d.argument && d.identifier < option_count) decode_argument_value(class_mask, d);
  fill_decoded(words, match.extra_words, d, decoded);
  return d.consumed;
}

void generate_canonical_option(size_t identifier, const char *argument, int64_t value, decoded_option *decoded) {
  const option_row &row = option_table[identifier];
  const char *text = row.text;
  char letter = text[1];
  if (value == 0 && !(row.attributes & OPTION_ATTR_REJECT_NEGATIVE) &&
      (letter == 'W' || letter == 'f' || letter == 'm' || letter == 'g')) {
    // "-gno-split-dwarf" too: the "-g" switches have negative forms.
    const char prefix[] = {'-', letter, 'n', 'o', '-', '\0'};
    text = join_option_strings(prefix, row.text + 2, nullptr);
  }
  decoded->canonical[2] = decoded->canonical[3] = nullptr;
  if (!argument) {
    decoded->canonical[0] = text;
    decoded->canonical[1] = nullptr;
    decoded->canonical_count = 1;
  } else if (!(row.class_flags & OPTION_CLASS_SEPARATE) || (row.attributes & OPTION_ATTR_SEPARATE_ALIAS)) {
    VORN_ASSERT(row_joined(row));
    decoded->canonical[0] = join_option_strings(text, argument, nullptr);
    decoded->canonical[1] = nullptr;
    decoded->canonical_count = 1;
  } else {
    decoded->canonical[0] = text;
    decoded->canonical[1] = argument;
    decoded->canonical_count = 2;
  }
}

// ---- Whole command lines ----

namespace {

void fill_word_record(size_t identifier, const char *word, decoded_option *decoded) {
  decoded->identifier = identifier;
  decoded->warning = nullptr;
  decoded->argument = word;
  decoded->original_text = word;
  decoded->canonical[0] = word;
  decoded->canonical[1] = decoded->canonical[2] = decoded->canonical[3] = nullptr;
  decoded->canonical_count = 1;
  decoded->value = 1;
  decoded->mask = 0;
  decoded->errors = 0;
}

// The options "-fdiagnostics-plain-output" stands for, in order.
const char *const plain_output_options[] = {
    "-fno-diagnostics-show-caret",
    "-fno-diagnostics-show-line-numbers",
    "-fdiagnostics-color=never",
    "-fdiagnostics-urls=never",
    "-fdiagnostics-path-format=separate-events",
};
constexpr unsigned plain_output_count = sizeof plain_output_options / sizeof plain_output_options[0];

// An array of decoded records that grows when one word gives several.
struct record_array {
  decoded_option *records;
  unsigned count;
  unsigned capacity;
};

void reserve_records(record_array &array, unsigned wanted) {
  if (array.capacity - array.count >= wanted) return;
  unsigned capacity = array.capacity + array.capacity / 2;
  if (capacity < array.count + wanted) capacity = array.count + wanted;
  array.records = static_cast<decoded_option *>(checked_realloc(array.records, capacity * sizeof *array.records));
  array.capacity = capacity;
}

bool is_option_word(const char *word) { return word[0] == '-' && word[1] != '\0'; }

}  // namespace

void init_input_file_option(const char *file_name, decoded_option *decoded) {
  fill_word_record(option_input_file, file_name, decoded);
}

void init_program_name_option(const char *program_name, decoded_option *decoded) {
  fill_word_record(option_program_name, program_name, decoded);
}

void decode_options_to_array(unsigned count, const char **words, unsigned class_mask,
                             decoded_option **decoded, unsigned *decoded_count) {
  VORN_ASSERT(words[count] == nullptr);
  record_array array = {static_cast<decoded_option *>(checked_malloc((count ? count : 1) * sizeof(decoded_option))), 0,
                        count};
  if (count > 0) init_program_name_option(words[0], &array.records[array.count++]);
  for (unsigned i = 1; i < count;) {
    const char *word = words[i];
    if (!is_option_word(word)) {
      init_input_file_option(word, &array.records[array.count++]);
      ++i;
    } else if (strcmp(word, "--param") == 0 && i + 1 < count) {
      // "--param NAME=VALUE" is "--param=NAME=VALUE".
      words[i + 1] = join_option_strings("--param=", words[i + 1], nullptr);
      ++i;
    } else if (strcmp(word, "-fdiagnostics-plain-output") == 0) {
      // The word stands for five options; the array has room for one.
      reserve_records(array, plain_output_count + (count - i - 1));
      for (const char *text : plain_output_options) {
        const char *expansion[] = {text, nullptr};
        decode_cmdline_option(expansion, class_mask, &array.records[array.count++]);
      }
      ++i;
    } else {
      i += decode_cmdline_option(words + i, class_mask, &array.records[array.count++]);
    }
  }
  prune_options(&array.records, &array.count);
  *decoded = array.records;
  *decoded_count = array.count;
}

// ---- Pruning ----

namespace {

// Records pruning never drops: errors beyond the wrong language, and the
// special identifiers.
bool always_kept(const decoded_option &decoded) {
  return (decoded.errors & ~uint32_t(OPTION_ERROR_WRONG_LANGUAGE)) != 0 ||
         (decoded.identifier >= option_unknown && decoded.identifier <= option_input_file);
}

// Options that another cancels: rows with a negative that take no joined
// argument, or that are their own negative and have no negative form (as
// "-march=": a later one replaces an earlier one).
bool cancellable(size_t identifier) {
  const option_row &row = option_table[identifier];
  if (row.negative_index < 0) return false;
  return !row_joined(row) ||
         (static_cast<size_t>(row.negative_index) == identifier && (row.attributes & OPTION_ATTR_REJECT_NEGATIVE));
}

// Marks the options that LATER cancels: its chain of negatives from its
// own negative up to the first return to LATER.
void mark_cancelled(size_t later, bool *cancelled) {
  size_t steps = 0;
  for (int32_t next = option_table[later].negative_index; next >= 0; next = option_table[next].negative_index) {
    cancelled[next] = true;
    if (static_cast<size_t>(next) == later) return;
    // Every chain pruning follows is a cycle through its rows.
    if (++steps > option_count) VORN_UNREACHABLE();
  }
  VORN_UNREACHABLE();
}

}  // namespace

void prune_options(decoded_option **decoded, unsigned *count) {
  decoded_option *old = *decoded;
  unsigned old_count = *count;
  decoded_option *kept = static_cast<decoded_option *>(checked_malloc((old_count ? old_count : 1) * sizeof *kept));
  // Walking backwards, an option is dropped when a later one has marked it.
  bool cancelled[option_count] = {};
  const decoded_option *color = nullptr;
  unsigned first = old_count;
  for (unsigned i = old_count; i-- > 0;) {
    const decoded_option &option = old[i];
    if (always_kept(option)) {
      kept[--first] = option;
      continue;
    }
    size_t identifier = option.identifier;
    if (identifier >= option_count) VORN_UNREACHABLE();
    bool dropped = false;
    if (cancellable(identifier)) {
      dropped = cancelled[identifier];
      mark_cancelled(identifier, cancelled);
    }
    if (identifier == OPT_fdiagnostics_color_eq) {
      // Only the last one counts, and it goes first.
      if (!color) color = &option;
    } else if (!dropped) {
      kept[--first] = option;
    }
  }
  unsigned kept_count = old_count - first;
  memmove(kept, kept + first, kept_count * sizeof *kept);
  if (color) {
    unsigned at = kept_count > 0 ? 1 : 0;
    memmove(kept + at + 1, kept + at, (kept_count - at) * sizeof *kept);
    kept[at] = *color;
    ++kept_count;
  }
  free(old);
  *decoded = static_cast<decoded_option *>(checked_realloc(kept, (kept_count ? kept_count : 1) * sizeof *kept));
  *count = kept_count;
}

// ---- Processing ----

void generate_option(size_t identifier, const char *argument, int64_t value, unsigned class_mask,
                     decoded_option *decoded) {
  VORN_ASSERT(identifier < option_count);
  const option_row &row = option_table[identifier];
  decoded->identifier = identifier;
  decoded->warning = nullptr;
  decoded->argument = argument;
  decoded->value = value;
  decoded->mask = 0;
  decoded->errors = option_wrong_language(row.class_flags, class_mask) ? OPTION_ERROR_WRONG_LANGUAGE : 0;
  generate_canonical_option(identifier, argument, value, decoded);
  if (decoded->canonical_count == 1)
    decoded->original_text = decoded->canonical[0];
  else if (decoded->canonical_count == 2)
    decoded->original_text = join_option_strings(decoded->canonical[0], " ", decoded->canonical[1], nullptr);
  else
    VORN_UNREACHABLE();
}

namespace {

// Field layout: the generator gives 64-bit fields to integer and size rows
// with the wide attribute and 32-bit fields to the other numeric kinds.
bool wide_field(const option_row &row) {
  return (row.attributes & OPTION_ATTR_WIDE) && (row.kind == OPTION_KIND_INTEGER || row.kind == OPTION_KIND_SIZE);
}

void *field_address(const option_row &row, const options_struct *options) {
  return const_cast<char *>(reinterpret_cast<const char *>(options)) + option_field_offsets[row.variable];
}

int64_t read_number(const option_row &row, const void *field) {
  if (wide_field(row)) return *static_cast<const int64_t *>(field);
  return *static_cast<const int32_t *>(field);
}

void write_number(const option_row &row, void *field, int64_t value) {
  if (wide_field(row))
    *static_cast<int64_t *>(field) = value;
  else
    *static_cast<int32_t *>(field) = static_cast<int32_t>(value);
}

bool has_variable(const option_row &row) { return row.variable != option_no_variable; }

// The value texts of an enumeration allowed under CLASS_MASK, in table order.
vec<const char *> *enum_value_texts(const option_enum_value *values, unsigned class_mask) {
  vec<const char *> *texts = nullptr;
  for (const option_enum_value *value = values; value->text; ++value)
    if (enum_value_allowed(*value, class_mask)) vec_push(texts, value->text);
  return texts;
}

// An unknown enumeration word BAD for ROW (typed as TEXT): the error, then
// the valid words with the closest of them.
void report_unknown_enum_value(location_t location, const option_row &row, const char *text, const char *bad,
                               unsigned class_mask) {
  const option_enum &enumeration = option_enum_table[row.enumeration];
  diagnostic_group_scope group;
  if (enumeration.unknown_message)
    error_at(location, enumeration.unknown_message, bad);
  else
    error_at(location, "unrecognized argument in option %qs", text);
  vec<const char *> *texts = enum_value_texts(enumeration.values, class_mask);
  // Every enumeration has words; one may be all driver-only.
  if (vec_length(texts) == 0) return;
  char *joined;
  const char *hint = join_candidates_and_hint(bad, &joined, texts);
  if (hint)
    inform(location, "valid arguments to %qs are: %s; did you mean %qs?", row.text, joined, hint);
  else
    inform(location, "valid arguments to %qs are: %s", row.text, joined);
  free(joined);
  vec_release(texts);
}

// One item of an enumeration list: where it is and what it matched.
struct list_item {
  const char *text;
  size_t length;
  int index;  // in the value list, or -1
};

list_item next_list_item(const char *start, const option_enum_value *values, unsigned class_mask) {
  const char *comma = strchr(start, ',');
  size_t length = comma ? static_cast<size_t>(comma - start) : strlen(start);
  int64_t value;
  int index = length == 0 ? -1 : enum_text_to_value(values, start, length, &value, class_mask);
  return {start, length, index};
}

unsigned item_set(const option_enum_value *values, const list_item &item) {
  return values[item.index].flags >> OPTION_ENUM_SET_SHIFT;
}

// A bad list of a set or bit-set enumeration, scanned again item by item:
// an unknown item, or two items of the same set.
bool report_bad_enum_list(location_t location, const option_row &row, const char *text, const char *argument,
                          unsigned class_mask) {
  const option_enum_value *values = option_enum_table[row.enumeration].values;
  bool set_enum = row.value == OPTION_ENUM_SET;
  uint64_t sets_seen = 0;
  const char *start = argument;
  for (;;) {
    list_item item = next_list_item(start, values, class_mask);
    if (item.index < 0) {
      char *bad = checked_strndup(item.text, item.length);
      report_unknown_enum_value(location, row, text, bad, class_mask);
      free(bad);
      return true;
    }
    if (set_enum) {
      unsigned set = item_set(values, item);
      if (set < 64 && (sets_seen & (uint64_t(1) << set))) {
        // The first item of that set names the other half of the pair.
        list_item first = next_list_item(argument, values, class_mask);
        while (first.index < 0 || item_set(values, first) != set)
          first = next_list_item(first.text + first.length + 1, values, class_mask);
        char *earlier = checked_strndup(first.text, first.length);
        char *later = checked_strndup(item.text, item.length);
        diagnostic_group_scope group;
        error_at(location, "invalid argument in option %qs", text);
        if (strcmp(earlier, later) == 0)
          inform(location, "%qs specified multiple times in the same option", later);
        else
          inform(location, "%qs is mutually exclusive with %qs and cannot be specified together", earlier, later);
        free(earlier);
        free(later);
        return true;
      }
      if (set < 64) sets_seen |= uint64_t(1) << set;
    }
    if (item.text[item.length] == '\0') return false;
    start = item.text + item.length + 1;
  }
}

}  // namespace

bool report_option_error(location_t location, const option_row &row, const char *text, const char *argument,
                         uint32_t errors, unsigned class_mask) {
  if (errors & OPTION_ERROR_DISABLED) {
    error_at(location, "command-line option %qs is not supported by this configuration", text);
    return true;
  }
  if (errors & OPTION_ERROR_MISSING_ARGUMENT) {
    error_at(location, row.missing_argument_message ? row.missing_argument_message : "missing argument to %qs",
             text);
    return true;
  }
  if (errors & OPTION_ERROR_BAD_INTEGER) {
    if (row.attributes & OPTION_ATTR_SIZE_SUFFIX)
      error_at(location,
               "argument to %qs should be a non-negative integer optionally followed by a size unit", row.text);
    else
      error_at(location, "argument to %qs should be a non-negative integer", row.text);
    return true;
  }
  if (errors & OPTION_ERROR_OUT_OF_RANGE) {
    error_at(location, "argument to %qs is not between %d and %d", row.text, row.range_min, row.range_max);
    return true;
  }
  if ((errors & OPTION_ERROR_BAD_ENUM_LIST) && report_bad_enum_list(location, row, text, argument, class_mask))
    return true;
  if (errors & OPTION_ERROR_BAD_ENUM_VALUE) {
    report_unknown_enum_value(location, row, text, argument, class_mask);
    return true;
  }
  return false;
}

void *option_variable(size_t identifier, options_struct *options) {
  const option_row &row = option_table[identifier];
  if (!options || !has_variable(row)) return nullptr;
  return field_address(row, options);
}

namespace {

void store_integer(const option_row &row, void *field, void *set_field, int64_t value, location_t location) {
  if (!(row.attributes & OPTION_ATTR_WIDE) && value >= int64_t(2147483648)) {
    error_at(location, "argument to %qs is bigger than %d", row.text, 2147483647);
    return;
  }
  write_number(row, field, value);
  if (set_field) write_number(row, set_field, 1);
}

void store_bits(const option_row &row, void *field, void *set_field, bool set_bits) {
  int64_t bits = read_number(row, field);
  write_number(row, field, set_bits ? bits | row.value : bits & ~row.value);
  if (set_field) write_number(row, set_field, read_number(row, set_field) | row.value);
}

void store_deferred(size_t identifier, void *field, void *set_field, int64_t value, const char *argument) {
  deferred_option_list *&list = *static_cast<deferred_option_list **>(field);
  if (!list) list = static_cast<deferred_option_list *>(checked_calloc(1, sizeof *list));
  deferred_option option = {static_cast<unsigned>(identifier), argument, value};
  vec_push(list->options, option);
  if (set_field) *static_cast<deferred_option_list **>(set_field) = list;
}

}  // namespace

void store_option_value(options_struct *options, options_struct *options_set, size_t identifier, int64_t value,
                        const char *argument, diagnostic_kind kind, location_t location, diagnostic_engine *engine,
                        int64_t mask) {
  const option_row &row = option_table[identifier];
  if (!options || !has_variable(row)) return;
  void *field = field_address(row, options);
  void *set_field = options_set ? field_address(row, options_set) : nullptr;
  if (kind != DK_UNSPECIFIED && engine)
    diagnostic_classify_option(engine, static_cast<int>(identifier), kind, location);
  switch (row.kind) {
    case OPTION_KIND_INTEGER:
      store_integer(row, field, set_field, value, location);
      break;
    case OPTION_KIND_EQUAL:
      write_number(row, field, value ? row.value : !row.value);
      if (set_field) write_number(row, set_field, 1);
      break;
    case OPTION_KIND_SIZE:
      write_number(row, field, value);
      if (set_field) write_number(row, set_field, value);
      break;
    case OPTION_KIND_STRING:
      *static_cast<const char **>(field) = argument;
      if (set_field) *static_cast<const char **>(set_field) = "";
      break;
    case OPTION_KIND_ENUM: {
      const option_enum &enumeration = option_enum_table[row.enumeration];
      if (mask) value |= enumeration.get(field) & ~mask;
      enumeration.set(field, value);
      if (set_field) enumeration.set(set_field, 1);
      break;
    }
    case OPTION_KIND_BIT_SET:
      store_bits(row, field, set_field, value != 0);
      break;
    case OPTION_KIND_BIT_CLEAR:
      store_bits(row, field, set_field, value == 0);
      break;
    case OPTION_KIND_DEFERRED:
      store_deferred(identifier, field, set_field, value, argument);
      break;
  }
}

int option_enabled_state(size_t identifier, unsigned class_mask, const options_struct *options) {
  const option_row &row = option_table[identifier];
  uint32_t languages = row.class_flags & OPTION_CLASS_LANGUAGES;
  if (languages && !(languages & class_mask) && !(row.class_flags & OPTION_CLASS_COMMON)) return 0;
  if (!options || !has_variable(row)) return -1;
  const void *field = field_address(row, options);
  switch (row.kind) {
    case OPTION_KIND_INTEGER: {
      int64_t value = read_number(row, field);
      return value == 0 ? 0 : value > 0 ? 1 : -1;
    }
    case OPTION_KIND_EQUAL:
      return read_number(row, field) == row.value;
    case OPTION_KIND_BIT_CLEAR:
      return (read_number(row, field) & row.value) == 0;
    case OPTION_KIND_BIT_SET:
      return (read_number(row, field) & row.value) != 0;
    case OPTION_KIND_SIZE:
      return read_number(row, field) != -1;
    default:
      return -1;
  }
}

bool get_option_value_state(const options_struct *options, size_t identifier, option_value_state *state) {
  const option_row &row = option_table[identifier];
  if (!has_variable(row)) return false;
  const void *field = field_address(row, options);
  switch (row.kind) {
    case OPTION_KIND_BIT_SET:
    case OPTION_KIND_BIT_CLEAR:
      state->byte = static_cast<uint8_t>(option_enabled_state(identifier, UINT32_MAX, options));
      state->data = &state->byte;
      state->size = 1;
      return true;
    case OPTION_KIND_STRING: {
      const char *text = *static_cast<const char *const *>(field);
      state->data = text ? text : "";
      state->size = strlen(static_cast<const char *>(state->data)) + 1;
      return true;
    }
    case OPTION_KIND_ENUM:
      state->data = field;
      state->size = option_enum_table[row.enumeration].variable_size;
      return true;
    case OPTION_KIND_DEFERRED:
      return false;
    default:
      state->data = field;
      state->size = wide_field(row) ? 8 : 4;
      return true;
  }
}

namespace {

// Runs the handlers of HANDLERS whose masks meet DECODED's row, in order;
// false when one refuses the option.  The count is read again after every
// call, as a handler may change the list.
bool run_handlers(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                  unsigned class_mask, diagnostic_kind kind, location_t location, const option_handlers *handlers,
                  diagnostic_engine *engine) {
  const option_row &row = option_table[decoded->identifier];
  for (size_t i = 0; i < handlers->handler_count; ++i) {
    const option_handler_entry &entry = handlers->handlers[i];
    if (!(row.class_flags & entry.mask)) continue;
    if (!entry.handler(options, options_set, decoded, class_mask, kind, location, handlers, engine,
                       handlers->target_override))
      return false;
  }
  return true;
}

}  // namespace

void read_cmdline_option(options_struct *options, options_struct *options_set, const decoded_option *decoded,
                         location_t location, unsigned class_mask, const option_handlers *handlers,
                         diagnostic_engine *engine) {
  if (decoded->warning) warning_at(location, 0, decoded->warning, decoded->original_text);
  switch (decoded->identifier) {
    case option_removed:
      if (decoded->value != 0) warning_at(location, 0, "switch %qs is no longer supported", decoded->original_text);
      return;
    case option_ignored:
      return;
    case option_unknown:
      if (handlers->unknown_option(decoded))
        error_at(location, "unrecognized command-line option %qs", decoded->argument);
      return;
    default:
      break;
  }
  VORN_ASSERT(decoded->identifier < option_count);
  const option_row &row = option_table[decoded->identifier];
  if (decoded->errors) {
    if (report_option_error(location, row, decoded->original_text, decoded->argument, decoded->errors, class_mask))
      return;
    if (!(decoded->errors & OPTION_ERROR_WRONG_LANGUAGE)) VORN_UNREACHABLE();
    handlers->wrong_language(decoded, class_mask);
    return;
  }
  if (options && has_variable(row))
    store_option_value(options, options_set, decoded->identifier, decoded->value, decoded->argument,
                       DK_UNSPECIFIED, location, engine, decoded->mask);
  if (!run_handlers(options, options_set, decoded, class_mask, DK_UNSPECIFIED, location, handlers, engine))
    error_at(location, "unrecognized command-line option %qs", decoded->original_text);
}

bool apply_generated_option(options_struct *options, options_struct *options_set, size_t identifier,
                            const char *argument, int64_t value, unsigned class_mask, diagnostic_kind kind,
                            location_t location, const option_handlers *handlers, bool generated,
                            diagnostic_engine *engine) {
  decoded_option decoded;
  generate_option(identifier, argument, value, class_mask, &decoded);
  if (options && has_variable(option_table[identifier]))
    store_option_value(options, generated ? nullptr : options_set, identifier, decoded.value, decoded.argument,
                       kind, location, engine, decoded.mask);
  return run_handlers(options, options_set, &decoded, class_mask, kind, location, handlers, engine);
}

void control_warning_option(size_t identifier, diagnostic_kind kind, const char *argument, bool enable,
                            location_t location, unsigned class_mask, const option_handlers *handlers,
                            options_struct *options, options_struct *options_set, diagnostic_engine *engine) {
  const option_row *row = &option_table[identifier];
  if (row->alias_target != option_none) {
    // A warning alias stands for its target whatever its argument form.
    VORN_ASSERT(!(row->attributes & (OPTION_ATTR_SEPARATE_ALIAS | OPTION_ATTR_NEGATIVE_ALIAS)));
    if (row->alias_argument) argument = row->alias_argument;
    identifier = row->alias_target;
  }
  if (identifier == option_ignored || identifier == option_removed) return;
  row = &option_table[identifier];
  if (engine) diagnostic_classify_option(engine, static_cast<int>(identifier), kind, location);
  if (!enable || !(row->kind == OPTION_KIND_INTEGER || row->kind == OPTION_KIND_SIZE || row->kind == OPTION_KIND_ENUM))
    return;
  int64_t value = 1;
  if (argument && argument[0] == '\0' && !(row->attributes & OPTION_ATTR_MISSING_OK)) argument = nullptr;
  if (!argument && row_joined(*row)) {
    error_at(location, row->missing_argument_message ? row->missing_argument_message : "missing argument to %qs",
             row->text);
    return;
  }
  if (argument && (row->attributes & (OPTION_ATTR_UINTEGER | OPTION_ATTR_WIDE))) {
    int error = 0;
    value = argument[0] == '\0'
                ? 0
                : static_cast<int64_t>(
                      parse_integral_argument(argument, &error, row->attributes & OPTION_ATTR_SIZE_SUFFIX));
    if (error) {
      report_option_error(location, *row, row->text, argument, OPTION_ERROR_BAD_INTEGER, class_mask);
      return;
    }
  }
  if (argument && row->kind == OPTION_KIND_ENUM) {
    const option_enum_value *values = option_enum_table[row->enumeration].values;
    if (enum_text_to_value(values, argument, 0, &value, class_mask) < 0) {
      report_option_error(location, *row, row->text, argument, OPTION_ERROR_BAD_ENUM_VALUE, class_mask);
      return;
    }
    const char *canonical;
    if (enum_value_to_text(values, &canonical, value, class_mask)) argument = canonical;
  }
  apply_generated_option(options, options_set, identifier, argument, value, class_mask, kind, location, handlers,
                         false, engine);
}
