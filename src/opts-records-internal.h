// What option lookup (opts-lookup.cc), decoding (opts-decode.cc) and
// processing (opts-process.cc) ask of an option row: whether it takes a
// joined argument, the value of its integer argument, and the items of an
// enumeration list.  Private to those three files; everyone else reads
// opts-records.h.
#ifndef VORN_OPTS_RECORDS_INTERNAL_H
#define VORN_OPTS_RECORDS_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "opts-records.h"

// Whether ROW's argument may follow its text in the same word ("-ofile",
// "-std=c99"): a joined row matches every word its text begins.
inline bool takes_joined_argument(const option_row &row) { return (row.class_flags & OPTION_CLASS_JOINED) != 0; }

// The value of ARGUMENT for ROW, a row of unsigned or wide integers: 0 for
// the empty text (an argument that may be missing), else the number with the
// size units the row accepts.  A bad number sets *ERROR.
inline int64_t integer_argument_value(const option_row &row, const char *argument, int *error) {
  if (argument[0] == '\0') return 0;
  return static_cast<int64_t>(parse_integral_argument(argument, error, row.attributes & OPTION_ATTR_SIZE_SUFFIX));
}

// One item of an enumeration list ("address,undefined"): where it is and
// what it matched.
struct enum_list_item {
  const char *text;
  size_t length;
  int index;  // in the value list, or -1
  bool last() const { return text[length] == '\0'; }
  const char *next() const { return text + length + 1; }
};

// list: item {"," item}
// The item that begins at START.
inline enum_list_item read_enum_list_item(const char *start, const option_enum_value *values, unsigned class_mask) {
  const char *comma = strchr(start, ',');
  size_t length = comma ? static_cast<size_t>(comma - start) : strlen(start);
  int64_t value;
  int index = length == 0 ? -1 : enum_text_to_value(values, start, length, &value, class_mask);
  return {start, length, index};
}

// The set an item names (0 for the items of a bit-set enumeration).
inline unsigned set_of_item(const option_enum_value *values, const enum_list_item &item) {
  return values[item.index].flags >> OPTION_ENUM_SET_SHIFT;
}

#endif
