// Option spelling suggestions and shell completions.
//
// The candidate list follows the option table's order; every option adds
// its spellings through add_misspelling_candidates, so a candidate list and
// a completion list name options exactly as the decoder accepts them.
// Duplicates are kept: a completion lists what the table spells, and the
// closest-string search lets the earlier of equal candidates win.
#include "opt-suggestions.h"

#include <cstdio>
#include <cstring>

#include "diagnostic.h"
#include "hooks.h"
#include "spellcheck.h"
#include "support/alloc.h"

option_suggester *option_suggester_create(void) {
  return static_cast<option_suggester *>(checked_calloc(1, sizeof(option_suggester)));
}

void option_suggester_destroy(option_suggester *suggester) {
  if (!suggester) return;
  for (uint32_t i = 0; i < vec_length(suggester->candidates); ++i)
    free(const_cast<char *>((*suggester->candidates)[i]));
  vec_release(suggester->candidates);
  free(suggester);
}

namespace {

bool begins_with(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

void add_candidate(vec<const char *> **candidates, char *text) { vec_push(*candidates, static_cast<const char *>(text)); }

void add_spellings(vec<const char *> **candidates, const option_row &row, const char *text, bool negatable) {
  // The spelling guard "-gno-" is no option to suggest.
  if (option_is_prefix_guard(row)) return;
  add_candidate(candidates, checked_strdup(text + 1));
  for (const option_prefix_row &map : option_prefix_map) {
    if (map.negated && !negatable) continue;
    if (!begins_with(text, map.replacement)) continue;
    add_candidate(candidates, concat_strings(map.spelled + 1, text + strlen(map.replacement), nullptr));
  }
  static const char param[] = "--param=";
  if (begins_with(text, param)) add_candidate(candidates, concat_strings("-param ", text + strlen(param), nullptr));
}

// The option text of ROW followed by WORD, through add_spellings.
void add_with_word(vec<const char *> **candidates, const option_row &row, const char *word, bool negatable) {
  char *text = concat_strings(row.text, word, nullptr);
  add_spellings(candidates, row, text, negatable);
  free(text);
}

bool rejects_negative(const option_row &row) { return (row.attributes & OPTION_ATTR_REJECT_NEGATIVE) != 0; }

// "-fsanitize=" and "-fsanitize-recover=" with each sanitizer name; "all"
// is valid for "-fsanitize=" only in its negative form.
void add_sanitizer_spellings(vec<const char *> **candidates, size_t identifier) {
  const option_row &row = option_table[identifier];
  add_spellings(candidates, row, row.text, !rejects_negative(row));
  for (const sanitizer_name_row *name = sanitizer_names; name->name; ++name) {
    if (identifier == OPT_fsanitize_eq && strcmp(name->name, "all") == 0)
      add_spellings(candidates, row, "-fno-sanitize=all", false);
    else
      add_with_word(candidates, row, name->name, !rejects_negative(row));
  }
}

void add_enum_spellings(vec<const char *> **candidates, const option_row &row) {
  for (const option_enum_value *value = option_enum_table[row.enumeration].values; value->text; ++value)
    add_with_word(candidates, row, value->text, !rejects_negative(row));
  add_spellings(candidates, row, row.text, !rejects_negative(row));
}

// The option text of target row IDENTIFIER with each value the target
// offers for PREFIX; false when it offers none (this target never does).
bool add_target_values(vec<const char *> **candidates, size_t identifier, const char *prefix) {
  vec<const char *> *values = common_target_hooks.valid_option_values(static_cast<int>(identifier), prefix);
  bool any = vec_length(values) > 0;
  for (uint32_t i = 0; i < vec_length(values); ++i)
    add_with_word(candidates, option_table[identifier], (*values)[i], !rejects_negative(option_table[identifier]));
  vec_release(values);
  return any;
}

void ensure_built(option_suggester *suggester, const char *prefix) {
  if (!suggester->candidates) build_option_suggestions(suggester, prefix);
}

}  // namespace

void add_misspelling_candidates(vec<const char *> **candidates, const option_row *row, const char *text) {
  VORN_ASSERT(candidates && row && text, "the caller passes its list and a row of the table with its text");
  add_spellings(candidates, *row, text, !rejects_negative(*row));
}

void build_option_suggestions(option_suggester *suggester, const char *prefix) {
  VORN_ASSERT(!suggester->candidates, "ensure_built builds the candidates only when there are none");
  vec_reserve(suggester->candidates, 8192);
  for (size_t i = 0; i < option_count; ++i) {
    const option_row &row = option_table[i];
    if (i == OPT_fsanitize_eq || i == OPT_fsanitize_recover_eq)
      add_sanitizer_spellings(&suggester->candidates, i);
    else if (row.kind == OPTION_KIND_ENUM)
      add_enum_spellings(&suggester->candidates, row);
    else if (!(row.class_flags & OPTION_CLASS_TARGET) || !add_target_values(&suggester->candidates, i, prefix))
      add_misspelling_candidates(&suggester->candidates, &row, row.text);
  }
}

const char *suggest_option(option_suggester *suggester, const char *text) {
  ensure_built(suggester, nullptr);
  return find_closest_string(text, suggester->candidates);
}

void get_completions(option_suggester *suggester, const char *prefix, vec<char *> **results) {
  if (!prefix || prefix[0] == '\0') return;
  if (prefix[0] == '-') ++prefix;
  ensure_built(suggester, prefix);
  size_t length = strlen(prefix);
  for (const char *candidate : *suggester->candidates)
    if (strncmp(candidate, prefix, length) == 0) vec_push(*results, concat_strings("-", candidate, nullptr));
}

void print_completions(option_suggester *suggester, const char *prefix) {
  vec<char *> *results = nullptr;
  get_completions(suggester, prefix, &results);
  for (uint32_t i = 0; i < vec_length(results); ++i) {
    puts((*results)[i]);
    free((*results)[i]);
  }
  vec_release(results);
}
