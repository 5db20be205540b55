// The option-table generator: reads the option data files, builds the
// sorted table with every computed column, checks it against the rules the
// decoder relies on, and writes the C++ header and source of the table.
//
// The generator runs at build time on the host.  Everything the programs
// need at run time is emitted as constant data, so nothing is built at
// start-up.  Problems in the data are collected as "file:line: message"
// diagnostics; any diagnostic fails the build.
#ifndef VORN_OPTGEN_OPTGEN_H
#define VORN_OPTGEN_OPTGEN_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace optgen {

// Diagnostics collected while reading and checking.
struct diagnostics {
  std::vector<std::string> messages;
  void error(const std::string &file, int line, const std::string &message);
  bool failed() const { return !messages.empty(); }
};

// One record of options.def, as written.
struct option_record {
  std::string file;
  int line = 0;
  std::string text;
  std::vector<std::string> langs, classes, attrs;
  int args = 1;  // separate argument words
  std::string kind = "integer";
  int64_t kind_value = 0;  // equal: the value stored
  std::string kind_name;   // enum: enumeration name; bit-set/bit-clear: mask name
  std::string var;
  bool has_init = false;
  std::string init;  // as written: an integer or a quoted text
  bool is_alias = false;
  std::string alias_target;
  bool has_alias_arg = false, has_negative_alias_arg = false;
  std::string alias_arg, negative_alias_arg;
  bool ignored = false, removed = false;
  bool has_negative = false;
  std::string negative;  // an option text, or "self"
  bool has_range = false;
  int64_t range_min = -1, range_max = -1;
  bool has_missing = false, has_warning = false;
  std::string missing, warning;
  std::string synopsis, help;
};

struct enum_value_record {
  std::string text;
  int64_t value = 0;
  bool canonical = false, driver_only = false;
  int set = 0;
  std::string enumerator;  // the C++ enumerator that gives the value, or empty for VALUE
};

// One record of enums.def.
struct enum_record {
  std::string file;
  int line = 0;
  std::string name;
  bool has_heading = false, has_unknown = false;
  std::string heading, unknown;
  std::string header;  // declares the enumerators the values name, or empty
  int type = 0;  // 0 plain, 1 set, 2 bit set (the option rows' value)
  std::vector<enum_value_record> values;  // sorted by text once read
  std::string values_from;                // arm-arch, arm-cpu, arm-fpu or empty
};

// arm-cpus.def.
struct arm_feature {
  std::string name;
  bool remove = false, alias = false;
  std::vector<int> isa;
};
struct arm_feature_list {
  std::string name;
  int line = 0;
  std::vector<arm_feature> features;
};
struct arm_alias {
  std::string name;
  bool hidden = false;
};
struct arm_arch {
  std::string name, code, profile, features, tune;
  int line = 0, base = 0;
  std::vector<int> isa;
};
struct arm_cpu {
  std::string name, arch, features;
  int line = 0;
  std::vector<arm_alias> aliases;
  std::vector<int> isa;
};
struct arm_fpu {
  std::string name;
  int line = 0;
  std::vector<int> isa;
};
struct arm_data {
  std::string file;
  std::vector<arm_feature_list> feature_lists;
  std::vector<arm_arch> archs;
  std::vector<arm_cpu> cpus;
  std::vector<arm_fpu> fpus;
};

// fields.def.
struct field_record {
  std::string file;
  int line = 0;
  std::string name, type;
  std::string init = "0";
};

// One rule of implications.def.
struct implication_record {
  std::string file;
  int line = 0;
  int section = -1;  // -1: the common rules; else a language's index
  std::string trigger, implied;
  std::string value;  // a value word, or empty for the trigger's value
};

struct input_data {
  std::vector<option_record> options;
  std::vector<enum_record> enums;
  arm_data arm;
  std::vector<field_record> fields;
  std::vector<implication_record> implications;
};

// Readers: each parses the text of one file (NAME is used in diagnostics).
void read_options(const std::string &name, const std::string &text, input_data &data,
                  diagnostics &diags);
void read_enums(const std::string &name, const std::string &text, input_data &data,
                diagnostics &diags);
void read_arm(const std::string &name, const std::string &text, input_data &data,
              diagnostics &diags);
void read_fields(const std::string &name, const std::string &text, input_data &data,
                 diagnostics &diags);
void read_implications(const std::string &name, const std::string &text, input_data &data,
                       diagnostics &diags);

// One field of options_struct.
struct struct_field {
  std::string name;
  std::string type;  // int, uint, int64, string, byte, list, deferred, flags-rows, flags-enums
  std::string init;  // C++ initializer text
  int first_row = -1;  // first row naming it, -1 for fields.def fields
};

// One row of the generated table, every column computed.
struct table_row {
  const option_record *record = nullptr;
  std::string constant;  // named constant
  std::string help;      // synopsis, TAB, description
  unsigned alias_target = 0;
  unsigned back_chain = 0;
  unsigned text_length = 0;
  int32_t negative_index = -1;
  uint32_t class_flags = 0;
  uint32_t attributes = 0;
  unsigned variable = 0xffff;
  unsigned enumeration = 0;
  unsigned kind = 0;
  int64_t value = 0;
  int32_t range_min = -1, range_max = -1;
};

// A rule with its options resolved to rows, and its value's constant.
struct implication_rule_row {
  unsigned trigger = 0, implied = 0;
  std::string value;
};

// The common rules, then one list per language; each sorted by trigger
// (rules of one trigger keep their order).
constexpr unsigned implication_sets = 13;

struct option_table {
  std::vector<implication_rule_row> implications[implication_sets];
  std::vector<table_row> rows;
  std::vector<struct_field> fields;  // row fields first, by first row
  std::vector<std::string> mask_names;
  std::map<std::string, unsigned> enum_index;
  std::vector<enum_record> enums;  // with the ARM lists filled in
};

// Sorts, numbers and computes every column; checks the consistency rules.
void build_table(const input_data &data, option_table &table, diagnostics &diags);

// The named constant of an option text ("-Wlarger-than=" -> "OPT_Wlarger_than_eq").
std::string option_constant(const std::string &text);

// The generated header and source.
std::string emit_header(const option_table &table);
std::string emit_source(const option_table &table);

// Resolves the implication rules against the built table; every option
// named must exist and an implied option must have a variable (its set
// twin decides whether the rule applies).
void build_implications(const input_data &data, option_table &table, diagnostics &diags);
// The implication tables, part of the generated source.
std::string emit_implications(const option_table &table);

// The generated header and source of the ARM architecture, processor and
// FPU tables (arm-cpu-data.h and arm-cpu-data.cc).
std::string emit_arm_header(const arm_data &arm);
std::string emit_arm_source(const arm_data &arm);

// TEXT as a C++ string literal.
std::string literal(const std::string &text);

// Whether C separates the words of a data file's line: a blank, or the
// carriage return of a DOS line end.
inline bool is_blank_or_cr(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An integer in decimal, octal or hexadecimal; false unless TEXT is one.
bool parse_integer(const std::string &text, int64_t &value);

// Languages in class-bit order, and the class and attribute words.
inline constexpr const char *language_names[] = {
    "Ada", "AdaSCIL", "AdaWhy", "C", "C++", "D", "Fortran", "Go", "LTO", "LTOView", "ObjC", "ObjC++"};
constexpr size_t language_count = sizeof language_names / sizeof language_names[0];
static_assert(language_count <= 16, "the language bits stay below the class bits of class_bit");
uint32_t class_bit(const std::string &word);
uint32_t attribute_bit(const std::string &word);

}  // namespace optgen

#endif
