// JSON values: a small tree of objects, arrays, numbers, strings and
// literals that prints itself through a pretty printer.  There is no parser.
//
// A parent owns its children: deleting an object or an array deletes every
// value in it.  An object keeps its members in a string-keyed hash table
// (13 slots to start with) and prints them in slot order, so the member
// order follows from the key hashes and the table's probing, not from the
// order of insertion.  Whatever is printed is valid JSON: keys are escaped
// like strings, control bytes become \u00XX escapes, and a number that is
// not finite prints as null.
#ifndef VORN_JSON_H
#define VORN_JSON_H

#include <cstdint>
#include <cstdio>

#include "hash-table.h"
#include "pretty-print.h"
#include "vec.h"

enum json_kind : int {
  JSON_OBJECT = 0,
  JSON_ARRAY = 1,
  JSON_INTEGER = 2,
  JSON_FLOAT = 3,
  JSON_STRING = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7,
};

class json_value {
 public:
  json_value() = default;
  json_value(const json_value &) = delete;
  json_value &operator=(const json_value &) = delete;
  virtual ~json_value();
  virtual int kind() const = 0;
  virtual void print(pp_printer *pp) const = 0;
};

// Prints VALUE to STREAM through a temporary printer; no newline is added.
void json_value_dump(const json_value *value, FILE *stream);

class json_object : public json_value {
 public:
  json_object();
  ~json_object() override;
  int kind() const override { return JSON_OBJECT; }
  void print(pp_printer *pp) const override;

  // Adds or replaces the member KEY (copied); the object owns VALUE from
  // now on and deletes a value it replaces.
  void set(const char *key, json_value *value);
  // The value of the member KEY, or null.
  json_value *get(const char *key) const;
  uint64_t member_count() const { return members_.live_count(); }

 private:
  typedef hash_table<string_map_traits<json_value *>> member_table;
  mutable member_table members_;  // lookups count their searches
};

class json_array : public json_value {
 public:
  json_array() = default;
  ~json_array() override;
  int kind() const override { return JSON_ARRAY; }
  void print(pp_printer *pp) const override;

  // The array owns VALUE from now on.
  void append(json_value *value);
  uint32_t length() const { return vec_length(elements_); }
  json_value *at(uint32_t index) const { return (*elements_)[index]; }

 private:
  vec<json_value *> *elements_ = nullptr;
};

class json_integer : public json_value {
 public:
  explicit json_integer(int64_t value) : value_(value) {}
  int kind() const override { return JSON_INTEGER; }
  void print(pp_printer *pp) const override;
  int64_t value() const { return value_; }

 private:
  int64_t value_;
};

class json_float : public json_value {
 public:
  explicit json_float(double value) : value_(value) {}
  int kind() const override { return JSON_FLOAT; }
  void print(pp_printer *pp) const override;
  double value() const { return value_; }

 private:
  double value_;
};

// A JSON string: an owned copy of a NUL-terminated text.
class string : public json_value {
 public:
  explicit string(const char *text);
  ~string() override;
  int kind() const override { return JSON_STRING; }
  void print(pp_printer *pp) const override;
  const char *text() const { return text_; }

 private:
  char *text_;
};

// true, false or null: KIND is JSON_TRUE, JSON_FALSE or JSON_NULL.
class json_literal : public json_value {
 public:
  explicit json_literal(int kind) : kind_(kind) {}
  int kind() const override { return kind_; }
  void print(pp_printer *pp) const override;

 private:
  int kind_;
};

// Appends TEXT to PP as a quoted JSON string.
void json_print_string(pp_printer *pp, const char *text);

#endif
