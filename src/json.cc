// JSON values and their printing.
//
// Every value prints with the printer's plain append operations (the
// temporary printers used here never wrap).  Strings and object keys go
// through one escaping routine: the two-character escapes of JSON for the
// common control bytes, the quote and the backslash, \u00XX for the other
// bytes below 0x20, and every other byte as it is.
#include "json.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "invariant.h"
#include "support/alloc.h"
#include "support/ptr-hash.h"

namespace {

// Initial slots of an object's member table.
const uint64_t OBJECT_INITIAL_SLOTS = 13;

// The two-character escape of BYTE, or 0 when it has none.
char short_escape(unsigned char byte) {
  switch (byte) {
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

void append_number_text(pp_printer *pp, const char *format, ...) VORN_PRINTF(2, 3);

// Formats into a 1024-byte buffer and appends the result.
void append_number_text(pp_printer *pp, const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  pp_append_cstring(pp, buffer);
}

}  // namespace

void json_print_string(pp_printer *pp, const char *text) {
  pp_put_char(pp, '"');
  const char *run = text;  // bytes not yet appended that need no escape
  for (const char *p = text; *p; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    char escape = short_escape(byte);
    if (!escape && byte >= 0x20) continue;
    pp_append_text(pp, run, p);
    run = p + 1;
    char buffer[8];
    if (escape)
      snprintf(buffer, sizeof buffer, "\\%c", escape);
    else
      snprintf(buffer, sizeof buffer, "\\u%04x", byte);
    pp_append_text(pp, buffer, buffer + strlen(buffer));
  }
  pp_append_text(pp, run, run + strlen(run));
  pp_put_char(pp, '"');
}

json_value::~json_value() {}

void json_value_dump(const json_value *value, FILE *stream) {
  pp_printer pp(0);
  pp.buffer->stream = stream;
  value->print(&pp);
  pp_flush_output(&pp);
}

// Objects.

json_object::json_object() { members_.create(OBJECT_INITIAL_SLOTS, false, true); }

json_object::~json_object() {
  members_.for_each([](string_map_entry<json_value *> &member) {
    free(member.key);
    delete member.value;
  });
  members_.dispose();
}

void json_object::set(const char *key, json_value *value) {
  VORN_ASSERT(key && value, "callers name members with literal keys and set values they made");
  string_map_entry<json_value *> *slot = members_.slot_for_hash(key, hash_string_value(key), true);
  if (slot->key) {
    delete slot->value;
  } else {
    slot->key = checked_strdup(key);
  }
  slot->value = value;
}

json_value *json_object::get(const char *key) const {
  VORN_ASSERT(key, "callers look members up by literal keys");
  string_map_entry<json_value *> *slot = members_.slot_for_hash(key, hash_string_value(key), false);
  return slot ? slot->value : nullptr;
}

void json_object::print(pp_printer *pp) const {
  pp_put_char(pp, '{');
  bool first = true;
  members_.for_each([&](string_map_entry<json_value *> &member) {
    if (!first) pp_append_cstring(pp, ", ");
    first = false;
    json_print_string(pp, member.key);
    pp_append_cstring(pp, ": ");
    member.value->print(pp);
  });
  pp_put_char(pp, '}');
}

// Arrays.

json_array::~json_array() {
  for (uint32_t i = 0; i < length(); ++i) delete at(i);
  vec_release(elements_);
}

void json_array::append(json_value *value) {
  VORN_ASSERT(value, "callers append values they made");
  vec_push(elements_, value);
}

void json_array::print(pp_printer *pp) const {
  pp_put_char(pp, '[');
  for (uint32_t i = 0; i < length(); ++i) {
    if (i > 0) pp_append_cstring(pp, ", ");
    at(i)->print(pp);
  }
  pp_put_char(pp, ']');
}

// Numbers.

void json_integer::print(pp_printer *pp) const { append_number_text(pp, "%" PRId64, value_); }

// JSON has no infinities and no NaN: those print as null.
void json_float::print(pp_printer *pp) const {
  if (std::isfinite(value_))
    append_number_text(pp, "%g", value_);
  else
    pp_append_cstring(pp, "null");
}

// Strings.

string::string(const char *text) {
  VORN_ASSERT(text, "callers make strings only of texts they have; a missing one is no member");
  text_ = checked_strdup(text);
}

string::~string() { free(text_); }

void string::print(pp_printer *pp) const { json_print_string(pp, text_); }

// Literals.

void json_literal::print(pp_printer *pp) const {
  switch (kind_) {
    case JSON_TRUE:
      pp_append_cstring(pp, "true");
      break;
    case JSON_FALSE:
      pp_append_cstring(pp, "false");
      break;
    case JSON_NULL:
      pp_append_cstring(pp, "null");
      break;
    default:
      VORN_UNREACHABLE("literals are made only as true, false or null");
  }
}
