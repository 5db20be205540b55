// Option enumerations: lookups between enumeration words and values.
//
// Every value list is in byte order of its words and ends with an entry
// without a word.  Lookups scan a list from its start, so when several words
// share a value the first of them in list order wins; entries marked
// driver-only are skipped unless the class mask holds the driver class.
#include "opts-common.h"

#include "diagnostic.h"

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
