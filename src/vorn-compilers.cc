// The compiler table and its lookup.
//
// Each row maps a file suffix, or "@" and a language name, to the spec that
// compiles such an input; a spec "@LANG" is an alias for the row "@LANG",
// and a spec "#Title" marks a language this build does not include.  The
// built-in rows are copied to a growing table at set-up, and spec files add
// rows at its end; the lookup scans from the last row, so later rows win.
// A row, once added, never moves or changes: when the table grows the old
// array is kept, so a row an input was given stays valid.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "vorn.h"

#define VORN_COMPILER(suffix, spec, cpp_spec, combinable, needs_preprocessing) \
  {suffix, spec, cpp_spec, combinable, needs_preprocessing},
const compiler_entry default_compiler_table[default_compiler_count + 1] = {
#include "vorn-specs.def"
    {nullptr, nullptr, nullptr, 0, 0},
};
#undef VORN_COMPILER

compiler_entry *compiler_table;
int compiler_count;

namespace {
int compiler_capacity;
vec<compiler_entry *> *retired_tables;
}  // namespace

namespace {

bool is_language_row(const compiler_entry &row, const char *language, size_t length) {
  return row.suffix[0] == '@' && strlen(row.suffix + 1) == length &&
         memcmp(row.suffix + 1, language, length) == 0;
}

compiler_entry *find_language_row(const char *language, size_t length) {
  for (int i = compiler_count; i-- > 0;)
    if (is_language_row(compiler_table[i], language, length)) return &compiler_table[i];
  return nullptr;
}

// Whether ROW's suffix selects the input NAME.  The standard-input row "-"
// selects only the name "-" itself.
// The last characters are compared first: most rows differ there.
bool suffix_matches(const compiler_entry &row, const char *name, size_t length) {
  const char *suffix = row.suffix;
  if (suffix[0] == '-' && suffix[1] == '\0') return length == 1 && name[0] == '-';
  size_t suffix_length = strlen(suffix);
  if (suffix_length >= length) return false;
  return suffix_length == 0 || (name[length - 1] == suffix[suffix_length - 1] &&
                                memcmp(name + length - suffix_length, suffix, suffix_length) == 0);
}

}  // namespace

void init_compiler_table() {
  if (compiler_table) return;
  compiler_capacity = 2 * (default_compiler_count + 1);
  compiler_table = static_cast<compiler_entry *>(
      checked_malloc(sizeof(compiler_entry) * static_cast<size_t>(compiler_capacity)));
  memcpy(compiler_table, default_compiler_table, sizeof default_compiler_table);
  compiler_count = default_compiler_count;
}

void add_compiler_entry(const char *suffix, const char *spec) {
  init_compiler_table();
  if (compiler_count + 2 > compiler_capacity) {
    // Rows already chosen for inputs stay valid: the old array is kept
    // (its rows unchanged) until a reset.
    compiler_capacity *= 2;
    compiler_entry *grown = static_cast<compiler_entry *>(
        checked_malloc(sizeof(compiler_entry) * static_cast<size_t>(compiler_capacity)));
    memcpy(grown, compiler_table, sizeof(compiler_entry) * static_cast<size_t>(compiler_count + 1));
    vec_push(retired_tables, compiler_table);
    compiler_table = grown;
  }
  compiler_entry &row = compiler_table[compiler_count++];
  row = compiler_entry();
  row.suffix = suffix;
  row.spec = spec;
  compiler_table[compiler_count] = compiler_entry();
}

compiler_entry *find_compiler_entry(const char *name, size_t length, const char *language) {
  init_compiler_table();
  if (language) {
    if (language[0] == '*') return nullptr;
    compiler_entry *row = find_language_row(language, strlen(language));
    if (!row) {
      error_at(UNKNOWN_LOCATION, "language %s not recognized", language);
      return nullptr;
    }
    if (length == 1 && name[0] == '-' && !preprocess_only &&
        (strcmp(row->suffix, "@c-header") == 0 || strcmp(row->suffix, "@c++-header") == 0))
      fatal_error(UNKNOWN_LOCATION,
                  "cannot use %<-%> as input filename for a precompiled header");
    return row;
  }
  for (int i = compiler_count; i-- > 0;) {
    compiler_entry &row = compiler_table[i];
    if (!suffix_matches(row, name, length)) continue;
    if (row.spec[0] != '@') return &row;
    if (strcmp(row.spec, "@*") == 0) return nullptr;
    compiler_entry *target = find_language_row(row.spec + 1, strlen(row.spec + 1));
    if (!target) error_at(UNKNOWN_LOCATION, "language %s not recognized", row.spec + 1);
    return target;
  }
  return nullptr;
}

void reset_compiler_table() {
  // Rows from spec files own their texts.
  for (int i = default_compiler_count; i < compiler_count; ++i) {
    free(const_cast<char *>(compiler_table[i].suffix));
    free(const_cast<char *>(compiler_table[i].spec));
  }
  free(compiler_table);
  compiler_table = nullptr;
  for (uint32_t i = 0; i < vec_length(retired_tables); ++i) free((*retired_tables)[i]);
  vec_release(retired_tables);
  compiler_capacity = 0;
  compiler_count = 0;
}
