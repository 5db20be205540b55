// Parsers of the option arguments that have a small language of their own:
// sanitizer lists, register-clearing names, alignment values, patchable
// entries and comma lists.
//
// Each parser reads its text once, left to right.  Sanitizer names must
// match a row of sanitizer_names exactly; an unknown one is reported with
// the closest allowed name, found with the suggestion machinery's edit
// distance and cutoff.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "opts.h"
#include "spellcheck.h"
#include "support/char-class.h"

namespace {

// The pieces of TEXT between SEPARATOR characters, one at a time.
struct piece_cursor {
  const char *next;  // null after the last piece
};

bool next_piece(piece_cursor &cursor, char separator, const char **piece, size_t *length) {
  if (!cursor.next) return false;
  const char *end = strchr(cursor.next, separator);
  *piece = cursor.next;
  *length = end ? static_cast<size_t>(end - cursor.next) : strlen(cursor.next);
  cursor.next = end ? end + 1 : nullptr;
  return true;
}

// ---- Sanitizers ----

const sanitizer_name_row *find_sanitizer(const char *name, size_t length) {
  for (const sanitizer_name_row *row = sanitizer_names; row->name; ++row)
    if (row->length == length && memcmp(row->name, name, length) == 0) return row;
  return nullptr;
}

bool is_all(const sanitizer_name_row &row) { return strcmp(row.name, "all") == 0; }

// Whether ROW may be suggested for option CODE in the form given by VALUE.
bool suggestion_allowed(const sanitizer_name_row &row, size_t code, int64_t value) {
  if (!value) return true;
  if (code == OPT_fsanitize_recover_eq) return row.recoverable;
  return !is_all(row);
}

// The allowed sanitizer name closest to NAME, or null.
const char *closest_sanitizer(const char *name, size_t length, size_t code, int64_t value) {
  closest_string_search search = closest_search_begin(name, length);
  for (const sanitizer_name_row *row = sanitizer_names; row->name; ++row)
    if (suggestion_allowed(*row, code, value)) closest_search_add(&search, row->name, row->length);
  return closest_search_result(search);
}

void report_unknown_sanitizer(location_t location, const char *name, size_t length, size_t code, int64_t value) {
  const char *negation = value ? "" : "no-";
  const char *recover = code == OPT_fsanitize_recover_eq ? "-recover" : "";
  int shown = static_cast<int>(length);
  if (const char *hint = closest_sanitizer(name, length, code, value))
    error_at(location, "unrecognized argument to %<-f%ssanitize%s=%> option: %q.*s; did you mean %qs?", negation,
             recover, shown, name, hint);
  else
    error_at(location, "unrecognized argument to %<-f%ssanitize%s=%> option: %q.*s", negation, recover, shown, name);
}

// The flags FLAGS with sanitizer ROW added for option CODE.
uint32_t add_sanitizer(const sanitizer_name_row &row, size_t code, uint32_t flags, location_t location,
                       bool complain) {
  if (code == OPT_fsanitize_recover_eq) {
    // "unreachable" and "return" cannot continue: "undefined" and "all"
    // recover everything else.
    if (is_all(row)) return flags | 0x7ffff6e7;
    if (strcmp(row.name, "undefined") == 0) return flags | 0x37e76e0;
    return flags | row.mask;
  }
  if (is_all(row)) {
    if (complain) error_at(location, "%<-fsanitize=all%> option is not valid");
    return flags;
  }
  return flags | row.mask;
}

// ---- Register clearing ----

struct zero_regs_row {
  const char *name;
  uint32_t flags;
};

const zero_regs_row zero_call_used_regs_names[] = {
    {"skip", 0x1},     {"used-gpr-arg", 0x1e}, {"used-gpr", 0x16}, {"used-arg", 0x1a}, {"used", 0x12},
    {"all-gpr-arg", 0x1c}, {"all-gpr", 0x14},  {"all-arg", 0x18},  {"all", 0x10},
};

// ---- Numbers ----

// decimal: digit { digit }, at most 65536 read exactly (larger saturates).
bool read_decimal(const char *text, size_t length, unsigned *value) {
  if (length == 0) return false;
  unsigned result = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!char_is_digit(text[i])) return false;
    if (result <= 65536) result = result * 10 + static_cast<unsigned>(text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace

// list: [name] { "," [name] }; empty names are skipped.
uint32_t parse_sanitizer_list(const char *text, location_t location, size_t option, uint32_t flags, int64_t value,
                              bool complain) {
  piece_cursor cursor = {text};
  const char *name;
  size_t length;
  while (next_piece(cursor, ',', &name, &length)) {
    if (length == 0) continue;
    const sanitizer_name_row *row = find_sanitizer(name, length);
    if (!row) {
      if (complain) report_unknown_sanitizer(location, name, length, option, value);
    } else if (value) {
      flags = add_sanitizer(*row, option, flags, location, complain);
    } else {
      flags &= ~row->mask;
      // The shared address bit stays while either address sanitizer does.
      if (flags & (SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS)) flags |= SANITIZE_ADDRESS;
    }
  }
  return flags;
}

// list: name { "," name }
uint32_t parse_sanitize_exclusions(const char *text) {
  uint32_t flags = 0;
  piece_cursor cursor = {text};
  const char *name;
  size_t length;
  while (next_piece(cursor, ',', &name, &length)) {
    if (const sanitizer_name_row *row = find_sanitizer(name, length)) {
      flags |= row->mask;
      // Excluding "undefined" excludes the checks it does not name as well.
      if (strcmp(row->name, "undefined") == 0) flags |= 0x818000;
    } else {
      char *word = checked_strndup(name, length);
      warning_at(current_input_location, OPT_Wattributes, "%qs attribute directive ignored", word);
      free(word);
    }
  }
  return flags;
}

uint32_t parse_zero_call_used_regs(const char *text) {
  for (const zero_regs_row &row : zero_call_used_regs_names)
    if (strcmp(text, row.name) == 0) return row.flags;
  error_at(current_input_location, "unrecognized argument to %<-fzero-call-used-regs=%>: %qs", text);
  return 0;
}

// values: decimal { ":" decimal }, one to four of them, each at most 65536.
bool parse_align_values(const char *text, const char *name, vec<unsigned> **values, bool report,
                        location_t location) {
  piece_cursor cursor = {text};
  const char *piece;
  size_t length;
  unsigned count = 0;
  while (next_piece(cursor, ':', &piece, &length)) {
    unsigned value;
    if (!read_decimal(piece, length, &value)) {
      if (report) error_at(location, "invalid arguments for %<-falign-%s%> option: %qs", name, text);
      return false;
    }
    vec_push(*values, value);
    ++count;
  }
  if (count > 4) {
    if (report) error_at(location, "invalid number of arguments for %<-falign-%s%> option: %qs", name, text);
    return false;
  }
  for (unsigned value : **values) {
    if (value > 65536) {
      if (report) error_at(location, "%<-falign-%s%> is not between 0 and %d", name, 65536);
      return false;
    }
  }
  return true;
}

void parse_align_option(location_t location, const char *text, const char *name, int32_t *flag,
                        const char **text_field) {
  vec<unsigned> *values = nullptr;
  parse_align_values(text, name, &values, true, location);
  // An alignment of 0 asks for the target's default.
  if (vec_length(values) >= 1 && (*values)[0] == 0) {
    *flag = 1;
    *text_field = nullptr;
  }
  vec_release(values);
}

// entry: count ["," offset]
bool parse_patchable_entry(const char *text, bool report, uint64_t *count, uint64_t *offset) {
  *count = 0;
  *offset = 0;
  const char *comma = strchr(text, ',');
  char *count_text = comma ? checked_strndup(text, static_cast<size_t>(comma - text)) : checked_strdup(text);
  int error = 0;
  *count = parse_integral_argument(count_text, &error, false);
  free(count_text);
  if (comma) *offset = parse_integral_argument(comma + 1, &error, false);
  bool valid = *count < 65536 && *offset < 65536 && *offset <= *count;
  if (!valid && report) error_at(current_input_location, "invalid arguments for %<-fpatchable-function-entry%>");
  return valid;
}

// list: piece { "," piece }, where "\," is a comma inside a piece.
void add_comma_list(option_string_list **list, const char *text) {
  for (const char *p = text;; ++p) {
    if (*p == '\\' && p[1] == ',') {
      ++p;
      obstack_1grow(&option_string_obstack, ',');
    } else if (*p == ',' || *p == '\0') {
      obstack_1grow(&option_string_obstack, '\0');
      push_string(list, static_cast<const char *>(obstack_finish(&option_string_obstack)));
      if (*p == '\0') return;
    } else {
      obstack_1grow(&option_string_obstack, *p);
    }
  }
}
