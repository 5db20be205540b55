// Help output of "--help", "--help=" and "--target-help".
//
// print_specific_help walks the option table once per section, keeping the
// rows whose classes the section asks for; every row is printed at most
// once per run (the options record remembers printed rows and listed
// enumerations).  An entry is a left column of 27 characters (the option's
// synopsis, or its text) and the description wrapped at blanks to the
// terminal width less 3; the option's current value ends the description.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "opts.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

const int help_column = 27;

// ---- Entries ----

// The end of the piece of TEXT that fits in ROOM characters: the last blank
// within ROOM, else the first blank after it (a word longer than the room
// overflows), else the end.
size_t line_break(const char *text, size_t room) {
  size_t length = strlen(text);
  if (length <= room) return length;
  size_t cut = 0;
  for (size_t i = 1; i <= room; ++i)
    if (text[i] == ' ') cut = i;
  if (cut > 0) return cut;
  const char *blank = strchr(text + room, ' ');
  return blank ? static_cast<size_t>(blank - text) : length;
}

// "  ITEM  TEXT" with ITEM in the left column and TEXT wrapped to WIDTH.
void print_entry(const char *item, const char *text, int width) {
  int item_length = static_cast<int>(strlen(item));
  const char *rest = text;
  bool first = true;
  do {
    int left = first && item_length > help_column ? item_length : help_column;
    size_t room = width - 3 > left ? static_cast<size_t>(width - 3 - left) : 0;
    size_t length = line_break(rest, room);
    size_t shown = length;
    while (shown > 0 && rest[shown - 1] == ' ') --shown;
    printf("  %-*.*s %.*s\n", help_column, first ? item_length : 0, first ? item : "", static_cast<int>(shown), rest);
    rest += length;
    while (*rest == ' ') ++rest;
    first = false;
  } while (*rest);
}

// The description of ROW (a new string): its help (after the synopsis),
// what an alias stands for, or the lack of documentation.
char *row_description(const option_row &row) {
  const char *help = row.help;
  const char *tab = help ? strchr(help, '\t') : nullptr;
  const char *own = tab ? tab + 1 : help;
  char *text;
  if (row.alias_target < option_count && option_table[row.alias_target].help) {
    const char *target = option_table[row.alias_target].text;
    if (help)
      text = checked_asprintf("%s  Same as %s.", own, target);
    else if (row.alias_argument && row.negative_alias_argument)
      text = checked_asprintf("Same as %s%s (or, in negated form, %s%s).", target, row.alias_argument, target,
                              row.negative_alias_argument);
    else if (row.alias_argument)
      text = checked_asprintf("Same as %s%s.", target, row.alias_argument);
    else
      text = checked_asprintf("Same as %s.", target);
  } else {
    text = checked_strdup(help ? own : "This option lacks documentation.");
  }
  if (row.warning) text = concat_strings_free_first(text, text, "  Uses of this option are diagnosed.", nullptr);
  return text;
}

// The left column of ROW (a new string): its synopsis or text, with its
// range.
char *row_item(const option_row &row) {
  const char *tab = row.help ? strchr(row.help, '\t') : nullptr;
  char *item = tab ? checked_strndup(row.help, static_cast<size_t>(tab - row.help)) : checked_strdup(row.text);
  if (row.range_min == -1 && row.range_max == -1) return item;
  char *range = checked_asprintf("<%d,%d>", row.range_min, row.range_max);
  item = concat_strings_free_first(item, item, range, nullptr);
  free(range);
  return item;
}

// "[available in C, C++]" (a new string) for the LANGUAGES of an option.
char *available_in(uint32_t languages) {
  char *text = checked_strdup("[available in ");
  const char *separator = "";
  for (unsigned i = 0; i < option_language_count; ++i) {
    if (!(languages & (1u << i))) continue;
    text = concat_strings_free_first(text, text, separator, option_language_names[i], nullptr);
    separator = ", ";
  }
  return concat_strings_free_first(text, text, "]", nullptr);
}

// The current value of option IDENTIFIER in OPTIONS as help shows it (a new
// string), or null.
char *row_value(size_t identifier, options_struct *options, unsigned class_mask) {
  const option_row &row = option_table[identifier];
  uint32_t languages = row.class_flags & OPTION_CLASS_LANGUAGES;
  if (languages && !(languages & class_mask) && !(row.class_flags & OPTION_CLASS_COMMON))
    return available_in(languages);
  if (!(row.class_flags & OPTION_CLASS_JOINED)) {
    switch (option_enabled_state(identifier, class_mask, options)) {
      case 1: return checked_strdup("[enabled]");
      case 0: return checked_strdup("[disabled]");
      default: return row.alias_target == option_ignored ? checked_strdup("[ignored]") : nullptr;
    }
  }
  void *field = option_variable(identifier, options);
  if (!field) return nullptr;
  switch (row.kind) {
    case OPTION_KIND_ENUM: {
      const option_enum &enumeration = option_enum_table[row.enumeration];
      const char *text;
      enum_value_to_text(enumeration.values, &text, enumeration.get(field), class_mask);
      return checked_strdup(text ? text : "[default]");
    }
    case OPTION_KIND_STRING: {
      const char *text = *static_cast<const char **>(field);
      return text ? checked_strdup(text) : nullptr;
    }
    case OPTION_KIND_INTEGER:
    case OPTION_KIND_SIZE:
      if (row.attributes & OPTION_ATTR_WIDE)
        return checked_asprintf("%llu bytes", static_cast<unsigned long long>(*static_cast<int64_t *>(field)));
      return checked_asprintf("%i", *static_cast<int32_t *>(field));
    default:
      return nullptr;
  }
}

// ---- Sections ----

// Whether ROW belongs to the section of INCLUDE, EXCLUDE and ANY.
bool row_selected(const option_row &row, unsigned include, unsigned exclude, unsigned any) {
  uint32_t flags = row.class_flags;
  if ((include == 0 || (flags & include) != include) && !(flags & any)) return false;
  if (flags & exclude) return false;
  // The driver prints the help of its own options itself.
  if ((flags & OPTION_CLASS_DRIVER) &&
      !(flags & (OPTION_CLASS_LANGUAGES | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET)))
    return false;
  // Language-independent means valid for every language.
  uint32_t languages = flags & OPTION_CLASS_LANGUAGES;
  if ((include & OPTION_CLASS_COMMON) && languages && languages != OPTION_CLASS_LANGUAGES) return false;
  return true;
}

int help_width(options_struct *options) {
  if (options->help_terminal_width == 0) {
    int width = terminal_width_from_env();
    options->help_terminal_width = width == INT_MAX ? 80 : width;
  }
  return options->help_terminal_width;
}

const char *section_heading(unsigned include, unsigned exclude, unsigned any, const char **language) {
  *language = "";
  if (include & OPTION_CLASS_PARAM) return "The following options control parameters";
  if (include & OPTION_CLASS_WARNING) return "The following options control compiler warning messages";
  if (include & OPTION_CLASS_OPTIMIZATION) return "The following options control optimizations";
  if (include & OPTION_CLASS_TARGET) return "The following options are target specific";
  if (include & OPTION_CLASS_COMMON) return "The following options are language-independent";
  for (unsigned i = 0; i < option_language_count; ++i) {
    if (!(include & (1u << i))) continue;
    *language = option_language_names[i];
    return (exclude & OPTION_CLASS_LANGUAGES) ? "The following options are specific to just the language "
                                              : "The following options are supported by the language ";
  }
  if (any & OPTION_CLASS_LANGUAGES) return "The following options are language-related";
  if (any & OPTION_CLASS_COMMON) return "The following options are language-independent";
  if (include & OPTION_CLASS_UNDOCUMENTED) return "The following options are not documented";
  if (include & OPTION_CLASS_SEPARATE) return "The following options take separate arguments";
  if (include & OPTION_CLASS_JOINED) return "The following options take joined arguments";
  internal_error("unrecognized %<include_flags 0x%x%> passed to %<print_specific_help%>", include);
}

// The enumerations of the rows printed in this section, with their values
// in lines of at most WIDTH characters (a longer value overflows).
void print_enumerations(options_struct *options, const size_t *first_row, unsigned class_mask, int width) {
  const int indent = 4;
  for (unsigned e = 0; e < option_enum_count; ++e) {
    if (options->printed_enums[e] != 1) continue;
    printf("  Known valid arguments for %s option:\n   ", option_table[first_row[e]].text);
    int column = indent - 1;
    for (const option_enum_value *value = option_enum_table[e].values; value->text; ++value) {
      if (!enum_value_allowed(*value, class_mask)) continue;
      int length = static_cast<int>(strlen(value->text));
      if (column > indent && column + 1 + length > width) {
        printf("\n   ");
        column = indent - 1;
      }
      printf(" %s", value->text);
      column += 1 + length;
    }
    printf("\n\n");
    options->printed_enums[e] = 2;
  }
}

void print_nothing_found(bool found, unsigned include) {
  if (found) {
    printf(" All options with the desired characteristics have already been displayed\n");
    return;
  }
  if (!(include & OPTION_CLASS_LANGUAGES)) {
    printf(" No options with the desired characteristics were found\n");
    return;
  }
  for (unsigned i = 0; i < option_language_count; ++i)
    if (include & (1u << i))
      printf(" None found.  Use --help=%s to show *all* the options supported by the %s front-end.\n",
             option_language_names[i], option_language_names[i]);
}

// ---- "--help=" words ----

struct help_class_word {
  const char *word;
  unsigned flag;
};

const help_class_word help_class_words[] = {
    {"optimizers", OPTION_CLASS_OPTIMIZATION}, {"target", OPTION_CLASS_TARGET},
    {"warnings", OPTION_CLASS_WARNING},        {"undocumented", OPTION_CLASS_UNDOCUMENTED},
    {"params", OPTION_CLASS_PARAM},            {"joined", OPTION_CLASS_JOINED},
    {"separate", OPTION_CLASS_SEPARATE},       {"common", OPTION_CLASS_COMMON},
};

// Whether WORD (LENGTH characters) begins NAME, ignoring case.
bool begins_ignoring_case(const char *word, size_t length, const char *name) {
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '\0' || char_to_lower(word[i]) != char_to_lower(name[i])) return false;
  return true;
}

unsigned class_word_flag(const char *word, size_t length) {
  for (const help_class_word &c : help_class_words)
    if (begins_ignoring_case(word, length, c.word)) return c.flag;
  return 0;
}

unsigned language_word_flag(const char *word, size_t length) {
  // Shorter names come first ("C" before "C++"), so "c" is C.
  for (unsigned i = 0; i < option_language_count; ++i)
    if (begins_ignoring_case(word, length, option_language_names[i])) return 1u << i;
  return 0;
}

// The class or language bit of one "--help=" word, or 0 after a warning.
unsigned help_word_flag(const char *word, size_t length) {
  unsigned class_flag = class_word_flag(word, length);
  unsigned language_flag = language_word_flag(word, length);
  int shown = static_cast<int>(length);
  if (class_flag && language_flag) {
    if (length == 1 && char_to_lower(word[0]) == 'c') return language_flag;
    warning_at(current_input_location, 0, "%<--help%> argument %q.*s is ambiguous, please be more specific", shown,
               word);
    return 0;
  }
  if (class_flag || language_flag) return class_flag | language_flag;
  warning_at(current_input_location, 0, "unrecognized argument to %<--help=%> option: %q.*s", shown, word);
  return 0;
}

}  // namespace

void print_specific_help(unsigned include, unsigned exclude, unsigned any, options_struct *options,
                         unsigned class_mask) {
  int width = help_width(options);
  const char *language;
  const char *heading = section_heading(include, exclude, any, &language);
  printf("%s%s:\n", heading, language);
  bool found = false;
  bool displayed = false;
  size_t first_row[option_enum_count] = {};
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    if (!row_selected(row, include, exclude, any)) continue;
    found = true;
    if (options->printed_rows[i]) continue;
    options->printed_rows[i] = 1;
    displayed = true;
    char *text = row_description(row);
    char *value = options->help_quiet ? nullptr : row_value(i, options, class_mask);
    if (value) text = concat_strings_free_first(text, text, "  ", value, nullptr);
    char *item = row_item(row);
    print_entry(item, text, width);
    free(item);
    free(value);
    free(text);
    if (row.kind == OPTION_KIND_ENUM && options->printed_enums[row.enumeration] == 0) {
      options->printed_enums[row.enumeration] = 1;
      first_row[row.enumeration] = i;
    }
  }
  if (!displayed) print_nothing_found(found, include);
  putchar('\n');
  print_enumerations(options, first_row, class_mask, width);
}

void parse_help_classes(options_struct *options, unsigned class_mask, const char *text) {
  if (class_mask == OPTION_CLASS_DRIVER) return;
  unsigned include = 0;
  unsigned exclude = 0;
  for (const char *word = text; *word;) {
    unsigned *flags = &include;
    if (*word == '^') {
      ++word;
      if (*word == '\0') {
        error_at(current_input_location, "missing argument to %qs", "--help=^");
        break;
      }
      flags = &exclude;
    }
    const char *comma = strchr(word, ',');
    size_t length = comma ? static_cast<size_t>(comma - word) : strlen(word);
    if (length > 0) *flags |= help_word_flag(word, length);
    if (!comma) break;
    word = comma + 1;
  }
  // Optimisation options that are warnings too belong with the warnings.
  if (include & OPTION_CLASS_OPTIMIZATION) exclude |= OPTION_CLASS_WARNING;
  if (include & OPTION_CLASS_PARAM)
    print_specific_help(include, exclude, 0, options, class_mask);
  else if (include)
    print_specific_help(include, exclude | OPTION_CLASS_PARAM, 0, options, class_mask);
}
