// Decoding command lines into decoded_option records: what each word means,
// with every problem recorded as an error bit for processing to report.
//
// One option is decoded in these steps:
//   1. Lookup.  The word, without its first '-', is looked up in the option
//      table.  A word no row matches may be another spelling of a prefix
//      (option_prefix_map, tried in order): "-fno-inline" is "-finline"
//      negated, "--machine" "arm" is "-marm" over two words, "--std=c99" is
//      "-std=c99".  The first respelling that some row matches wins.  A word
//      that stays unmatched, or a negated respelling of a row without a
//      negative form, becomes a record of the unknown identifier.
//   2. The argument.  A joined row takes the rest of its word; when that is
//      empty (and the row does not allow it), the next word if the row may
//      also take a separate argument.  A separate row takes the next one to
//      four words.
//   3. Aliases.  An alias row is replaced by its target, with the argument
//      the alias supplies and the value flipped for a negative alias.
//   4. The language.  A row is of the wrong language when its classes do
//      not meet the caller's mask (option_wrong_language has the rule for
//      target rows); so is "-Werror=NAME" where "-WNAME" is.
//   5. The value.  A lower-cased argument is copied, an integer argument is
//      read and checked against the row's range, an enumeration word (or a
//      comma-separated list of them) gives its value and mask.
//   6. The record.  Canonical words spell the option as its row does (the
//      negative "-fno-" form, the argument joined or separate), the original
//      text joins the words as typed.
// Strings made on the way live in option_string_obstack, so records may
// point into it for the rest of the run.  Options the program sets itself
// get the same records from generate_option.
//
// A whole command line becomes an array of records: the program name, the
// input files and the options, with "--param NAME=VALUE" read as one word
// and "-fdiagnostics-plain-output" as the five options it stands for.
// Pruning then drops the options that a later one overrides.  Walking the
// array backwards, each option that can be cancelled first checks whether a
// later option marked it, then marks every row on its cycle of negatives
// ("-marm" marks "-mthumb" and itself, "-fPIC" the four PIC and PIE options,
// "-fX" its one row, which "-fno-X" shares); so each option costs the length
// of its cycle and the pass stays linear.  The last "-fdiagnostics-color="
// alone is kept, right after the program name.
#include "opts-records.h"

#include "block-pool.h"
#include "diagnostic.h"
#include "opts-records-internal.h"
#include "support/char-class.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- The option string obstack ----

obstack option_string_obstack;

void begin_option_obstack(void) {
  if (option_obstack_begun()) return;
  obstack_begin(&option_string_obstack, BLOCK_POOL_BLOCK_SIZE);
}

bool option_obstack_begun(void) { return option_string_obstack.chunk != nullptr; }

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

// The record of a word that stands for itself (the program name, an input
// file): the word is its argument, its text and its canonical spelling.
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

}  // namespace

char *join_option_strings(const char *first, ...) {
  va_list args;
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *)) grow_text(text);
  va_end(args);
  return finish_text();
}

// ---- Spellings of option prefixes ----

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

namespace {

// find_option on PREFIX followed by REST, a word built for the lookup only.
size_t find_prefixed_option(const char *prefix, const char *rest, unsigned class_mask) {
  char *word = join_option_strings(prefix, rest, nullptr);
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

// respelling: spelled rest                 ("-fno-" "inline": "-finline")
//           | spelled next-word-prefix rest  ("--machine" "no-thumb")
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
    size_t found = find_prefixed_option(map.replacement, rest, class_mask);
    if (found == option_unknown) continue;
    int adjustment = static_cast<int>(matched_length) - static_cast<int>(strlen(map.replacement));
    return {found, extra_words, adjustment, map.negated};
  }
  return {option_unknown, 0, 0, false};
}

}  // namespace

// ---- Decoding one option ----

namespace {

// The record of a word that is no option: the word is the argument and its
// own canonical spelling; its text shows an empty word.
void fill_unknown_word(const char *word, int64_t value, uint32_t errors, decoded_option *decoded) {
  fill_word_record(option_unknown, word, decoded);
  decoded->original_text = join_original_text(&word, 1);
  decoded->value = value;
  decoded->errors = errors;
}

// Whether a row takes a separate argument under CLASS_MASK.
bool takes_separate_argument(const option_row &row, unsigned class_mask) {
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

// argument: joined-text              (the rest of the option's word)
//         | word {word}              (one to four words of their own)
// Takes the argument of the option held in WORDS[EXTRA], whose text ends
// at OFFSET in that word.  An empty joined text stands for the next word
// when the row also takes a separate argument.
void take_argument(const char *const *words, unsigned extra, ptrdiff_t offset, unsigned class_mask, decoding &d) {
  const option_row &row = *d.row;
  bool separate = takes_separate_argument(row, class_mask);
  if (takes_joined_argument(row)) {
    const char *holder = words[extra];
    VORN_ASSERT(offset >= 0 && static_cast<size_t>(offset) <= strlen(holder),
                "the option's text ends inside the word that holds it");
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
  return takes_joined_argument(row) || takes_separate_argument(row, class_mask);
}

// Replaces an alias by its target, with the alias's arguments.
void resolve_alias(unsigned class_mask, decoding &d) {
  const option_row &alias = *d.row;
  size_t target = alias.alias_target;
  if (target == option_ignored || target == option_removed) {
    VORN_ASSERT(!alias.alias_argument && !alias.negative_alias_argument,
                "an ignored or removed option has no argument to pass on");
    d.identifier = target;
    d.argument = nullptr;
    return;
  }
  VORN_ASSERT(target < option_count, "an alias names a row of the table");
  const option_row &row = option_table[target];
  bool has_alias_arguments = alias.alias_argument || alias.negative_alias_argument;
  // The option table's rules for aliases.
  VORN_ASSERT(row.alias_target == option_none || (row.attributes & OPTION_ATTR_SEPARATE_ALIAS),
              "an alias's target is no alias, unless only for separate arguments");
  VORN_ASSERT(!alias.negative_alias_argument || alias.alias_argument,
              "a negative alias argument comes with a positive one");
  VORN_ASSERT((!has_alias_arguments || (!(alias.class_flags & (OPTION_CLASS_JOINED | OPTION_CLASS_SEPARATE)) &&
                                        !(alias.attributes & OPTION_ATTR_NEGATIVE_ALIAS))),
              "an alias that supplies arguments takes none and does not flip the value");
  VORN_ASSERT(!(alias.warning && row.warning), "alias and target do not both warn");
  VORN_ASSERT((alias.attributes & OPTION_ATTR_SEPARATE_ARGS) == (row.attributes & OPTION_ATTR_SEPARATE_ARGS),
              "alias and target take the same number of separate words");
  if (alias.negative_alias_argument) {
    d.argument = d.value ? alias.alias_argument : alias.negative_alias_argument;
    d.value = 1;
  } else if (alias.alias_argument) {
    d.argument = alias.alias_argument;
    d.value = 1;
  } else if (alias.attributes & OPTION_ATTR_NEGATIVE_ALIAS) {
    d.value = !d.value;
  }
  VORN_ASSERT(d.value != 0 || !(row.attributes & OPTION_ATTR_REJECT_NEGATIVE),
              "a negated alias stands for a negated target, which must allow it");
  d.identifier = target;
  d.row = &row;
  if (!(d.errors & OPTION_ERROR_MISSING_ARGUMENT)) {
    if (takes_argument(row, class_mask)) {
      if (!d.argument && (row.attributes & OPTION_ATTR_MISSING_OK)) d.argument = "";
      VORN_ASSERT(d.argument, "a target that takes an argument gets one from the word or the alias");
    } else {
      VORN_ASSERT(!d.argument, "a target without an argument gets none from its alias");
    }
  }
  if (!d.warning) d.warning = row.warning;
  if (row.attributes & OPTION_ATTR_DISABLED) d.errors |= OPTION_ERROR_DISABLED;
}

// "-Werror=NAME" is of the wrong language where "-WNAME" is.
bool werror_target_wrong_language(const char *name, unsigned class_mask) {
  size_t found = find_prefixed_option("-W", name, class_mask);
  return found != option_unknown && option_wrong_language(option_table[found].class_flags, class_mask);
}

// list: item {"," item}, each item a word of the enumeration.  Bit-set
// items add their bits; set items add their value and cover every value of
// their set, and a set may be named only once.
void decode_enum_list(const option_enum_value *values, bool bit_set, unsigned class_mask, decoding &d) {
  int64_t value = 0;
  int64_t mask = 0;
  uint64_t sets_seen = 0;
  for (const char *start = d.argument;;) {
    enum_list_item item = read_enum_list_item(start, values, class_mask);
    if (item.index < 0) {
      d.errors |= OPTION_ERROR_BAD_ENUM_LIST;
      return;
    }
    int64_t item_value = values[item.index].value;
    unsigned set = set_of_item(values, item);
    if (bit_set) {
      VORN_ASSERT(set == 0, "the words of a bit-set enumeration belong to no set");
      value |= item_value;
      mask |= item_value;
    } else {
      VORN_ASSERT(set > 0 && set < 64, "every word of a set enumeration names one of sets 1 to 63");
      if (sets_seen & (uint64_t(1) << set)) {
        d.errors |= OPTION_ERROR_BAD_ENUM_LIST;
        return;
      }
      sets_seen |= uint64_t(1) << set;
      value |= item_value;
      for (int i = 0; values[i].text; ++i)
        if ((values[i].flags >> OPTION_ENUM_SET_SHIFT) == set) mask |= values[i].value;
    }
    if (item.last()) break;
    start = item.next();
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
  VORN_ASSERT(d.value == 1, "plain enumerations reject negative forms");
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
    d.value = integer_argument_value(row, d.argument, &error);
    if (error) d.errors |= OPTION_ERROR_BAD_INTEGER;
    bool has_range = !(row.range_min == -1 && row.range_max == -1);
    if (has_range && (d.value < row.range_min || d.value > row.range_max)) d.errors |= OPTION_ERROR_OUT_OF_RANGE;
  }
  if (row.kind == OPTION_KIND_ENUM) decode_enum_argument(class_mask, d);
}

// WORDS[EXTRA] holds the option; the words before it are part of its
// spelling ("--machine" "arm").
void fill_decoded(const char *const *words, unsigned extra, const decoding &d, decoded_option *decoded) {
  VORN_ASSERT(d.consumed >= 1 && d.consumed <= 4, "a record holds at most four words");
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
      VORN_ASSERT(d.consumed == extra + 1 + i, "these are the words take_argument consumed");
      decoded->canonical_count = 1 + i;
    }
  }
  decoded->original_text = join_original_text(words, d.consumed);
}

}  // namespace

bool option_wrong_language(uint32_t row_class, unsigned class_mask) {
  if ((row_class & class_mask) == 0) return true;
  const uint32_t languages_or_driver = OPTION_CLASS_LANGUAGES | OPTION_CLASS_DRIVER;
  const uint32_t beyond_target_and_common = ~uint32_t(OPTION_CLASS_TARGET | OPTION_CLASS_COMMON);
  return (row_class & OPTION_CLASS_TARGET) && (row_class & languages_or_driver) &&
         (row_class & class_mask & beyond_target_and_common) == 0;
}

// option: option-text [argument]
//       | respelling [argument]
unsigned decode_cmdline_option(const char *const *words, unsigned class_mask, decoded_option *decoded) {
  VORN_ASSERT(option_obstack_begun(), "decoded strings live in the option obstack, which must be begun");
  const char *word = words[0];
  prefix_match match = {find_option(word + 1, class_mask), 0, 0, false};
  if (match.identifier == option_unknown) match = find_through_prefix_map(words, class_mask);
  if (match.identifier == option_unknown) {
    fill_unknown_word(word, 1, 0, decoded);
    return 1;
  }
  const option_row &row = option_table[match.identifier];
  if (match.negated && (row.attributes & OPTION_ATTR_REJECT_NEGATIVE)) {
    fill_unknown_word(word, 0, OPTION_ERROR_NEGATIVE_REJECTED, decoded);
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

// ---- Records the program makes ----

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
    VORN_ASSERT(takes_joined_argument(row), "an argument that cannot stand alone is joined");
    decoded->canonical[0] = join_option_strings(text, argument, nullptr);
    decoded->canonical[1] = nullptr;
    decoded->canonical_count = 1;
  } else {
    decoded->canonical[0] = text;
    decoded->canonical[1] = argument;
    decoded->canonical_count = 2;
  }
}

void generate_option(size_t identifier, const char *argument, int64_t value, unsigned class_mask,
                     decoded_option *decoded) {
  VORN_ASSERT(identifier < option_count, "only a row of the table can be generated");
  const option_row &row = option_table[identifier];
  decoded->identifier = identifier;
  decoded->warning = nullptr;
  decoded->argument = argument;
  decoded->value = value;
  decoded->mask = 0;
  decoded->errors = option_wrong_language(row.class_flags, class_mask) ? OPTION_ERROR_WRONG_LANGUAGE : 0;
  generate_canonical_option(identifier, argument, value, decoded);
  if (decoded->canonical_count == 1) {
    decoded->original_text = decoded->canonical[0];
    return;
  }
  VORN_ASSERT(decoded->canonical_count == 2, "an option with one argument is spelled in one word or two");
  decoded->original_text = join_option_strings(decoded->canonical[0], " ", decoded->canonical[1], nullptr);
}

// ---- Whole command lines ----

namespace {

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

// command-line: program-name {input-file | "--param" parameter | option}
void decode_options_to_array(unsigned count, const char **words, unsigned class_mask,
                             decoded_option **decoded, unsigned *decoded_count) {
  VORN_ASSERT(words[count] == nullptr, "decoding reads the words after an option up to a null one");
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
  return !takes_joined_argument(row) ||
         (static_cast<size_t>(row.negative_index) == identifier && (row.attributes & OPTION_ATTR_REJECT_NEGATIVE));
}

// Marks the options that LATER cancels: its chain of negatives from its
// own negative up to the first return to LATER.
void mark_cancelled(size_t later, bool *cancelled) {
  size_t steps = 0;
  for (int32_t next = option_table[later].negative_index; next >= 0; next = option_table[next].negative_index) {
    cancelled[next] = true;
    if (static_cast<size_t>(next) == later) return;
    ++steps;
    VORN_ASSERT(steps <= option_count, "the table generator refuses a negative chain that is not a cycle");
  }
  VORN_UNREACHABLE("the table generator refuses a negative chain that is not a cycle");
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
    VORN_ASSERT(identifier < option_count, "the special identifiers beyond the table are always kept");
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
