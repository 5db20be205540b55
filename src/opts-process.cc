// Processing of decoded options: reporting their errors, storing their
// values into an options record, and running the handlers that give them
// their effect.
//
// read_cmdline_option takes one record from the decoder.  The row's warning,
// if it has one, comes first.  A removed option gets a warning, an ignored
// one nothing, an unknown one an error when the caller's callback asks for
// it.  A record with errors gets the report of the first of them that
// report_option_error reports (disabled, missing argument, bad integer, out
// of range, bad enumeration list, unknown enumeration word); a record whose
// only error is the wrong language goes to the caller's wrong_language
// callback instead.  Any other record has its value stored and its
// handlers run.
//
// Storing: a row with a variable names a field of options_struct by index;
// option_field_offsets gives the field's offset and the row's kind how the
// value gets there: an integer or size as it is, a fixed value for equal
// rows, bits set or cleared for bit rows, an enumeration through its own
// setter (a list's mask keeps the other bits), the argument for strings, a
// new entry for deferred options.  The same field of the set twin records
// that the option was given.  Integer and size fields are 64 bits wide for
// rows with the wide attribute, 32 bits otherwise.
//
// Handlers: the caller's list holds up to three, each with the classes it
// serves.  Every handler whose classes meet the row's runs, in list order;
// the first that refuses the option ends the run and makes the option
// unrecognized.
//
// Options the program sets itself (apply_generated_option, and
// control_warning_option for "-Werror=NAME" and "-Wno-error=NAME") are
// generated in the decoder's own form, so the handlers see no difference; a
// value generated as a default does not mark the set twin, so it does not
// count as given.
#include "opts-records.h"

#include "diagnostic.h"
#include "opts-records-internal.h"
#include "spellcheck.h"

#include <cstdlib>
#include <cstring>

// ---- Option variables ----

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

}  // namespace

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

// ---- Error reports ----

namespace {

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

// list: item {"," item}
// A bad list of a set or bit-set enumeration, scanned again item by item:
// an unknown item, or two items of the same set.
bool report_bad_enum_list(location_t location, const option_row &row, const char *text, const char *argument,
                          unsigned class_mask) {
  const option_enum_value *values = option_enum_table[row.enumeration].values;
  bool set_enum = row.value == OPTION_ENUM_SET;
  uint64_t sets_seen = 0;
  const char *start = argument;
  for (;;) {
    enum_list_item item = read_enum_list_item(start, values, class_mask);
    if (item.index < 0) {
      char *bad = checked_strndup(item.text, item.length);
      report_unknown_enum_value(location, row, text, bad, class_mask);
      free(bad);
      return true;
    }
    if (set_enum) {
      unsigned set = set_of_item(values, item);
      if (set < 64 && (sets_seen & (uint64_t(1) << set))) {
        // The first item of that set names the other half of the pair.
        enum_list_item first = read_enum_list_item(argument, values, class_mask);
        while (first.index < 0 || set_of_item(values, first) != set)
          first = read_enum_list_item(first.next(), values, class_mask);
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
    if (item.last()) return false;
    start = item.next();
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

// ---- Handling an option ----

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
  VORN_ASSERT(decoded->identifier < option_count, "the special identifiers are handled above");
  const option_row &row = option_table[decoded->identifier];
  if (decoded->errors) {
    if (report_option_error(location, row, decoded->original_text, decoded->argument, decoded->errors, class_mask))
      return;
    VORN_ASSERT(decoded->errors & OPTION_ERROR_WRONG_LANGUAGE, "an error left unreported is the wrong language");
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
    VORN_ASSERT(!(row->attributes & (OPTION_ATTR_SEPARATE_ALIAS | OPTION_ATTR_NEGATIVE_ALIAS)),
                "a warning alias stands for its target whatever its argument form");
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
  if (!argument && takes_joined_argument(*row)) {
    error_at(location, row->missing_argument_message ? row->missing_argument_message : "missing argument to %qs",
             row->text);
    return;
  }
  if (argument && (row->attributes & (OPTION_ATTR_UINTEGER | OPTION_ATTR_WIDE))) {
    int error = 0;
    value = integer_argument_value(*row, argument, &error);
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
