// Building and checking the option table.
//
// The records are sorted by the bytes of their texts; a record's position is
// its identifier.  Every computed column comes from that order: back chains
// (the longest earlier prefix that takes a joined argument), alias targets,
// negative indices, field indices (fields numbered by the first row naming
// them) and bit masks of the target flags (numbered by first use).  The
// checks then enforce what the decoder and option processing rely on; each
// broken rule becomes a diagnostic naming the record's file and line.
#include "optgen/optgen.h"

#include "support/char-class.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace optgen {

namespace {

// These offsets start at the row count, so a sentinel can never equal a row's identifier.
// check_row relies on that when it treats every alias target at or above the count as no row.
constexpr unsigned option_none_offset = 0;  // option_none == row count
constexpr unsigned ignored_offset = 2;      // option_ignored == row count + 2
constexpr unsigned removed_offset = 3;      // option_removed == row count + 3

bool has(const std::vector<std::string> &list, const char *word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Tests the shape first, then refuses the listed keywords, which have the shape of an identifier
// but cannot name anything in C++. An empty name fails before s[0] is looked at.
bool is_identifier(const std::string &s) {
  if (s.empty() || !(char_is_alpha(s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(char_is_alnum(c) || c == '_')) return false;
  static const std::set<std::string> reserved = {
      "int", "char", "long", "short", "bool", "void", "auto", "case", "class", "const", "default",
      "delete", "do", "double", "else", "enum", "float", "for", "if", "new", "operator", "private",
      "public", "register", "return", "signed", "sizeof", "static", "struct", "switch", "template",
      "this", "union", "unsigned", "virtual", "volatile", "while", "namespace", "using", "true",
      "false", "nullptr", "typedef", "typename", "extern", "inline", "friend", "goto", "try",
      "catch", "throw", "mutable", "explicit", "export", "protected", "continue", "break"};
  return !reserved.count(s);
}

// Rows whose decoded value can be 0: a negating prefix can reach them, or
// using them flips the value.
bool can_be_negated(const option_record &r) {
  // The order matters: a row with both attributes counts as negatable, because negative-alias is
  // tested first. Only check_row asks this, to compare an alias with its target.
  if (has(r.attrs, "negative-alias")) return true;
  if (has(r.attrs, "reject-negative")) return false;
  const std::string &t = r.text;
  return t.size() > 1 && (t[1] == 'f' || t[1] == 'W' || t[1] == 'm' || t[1] == 'g');
}

// The ARM name lists behind the enumerations that take their values from
// arm-cpus.def.
void fill_arm_values(enum_record &e, const arm_data &arm) {
  // The value is the entry's place in the ARM list, fixed here before build_enums sorts the words.
  // Lists holding "b" then "a" give b=0 and a=1, and after sorting a still carries 1, so a value
  // keeps leading back to its list entry. Any other values_from adds nothing.
  int position = 0;
  if (e.values_from == "arm-arch")
    for (const arm_arch &a : arm.archs) e.values.push_back({a.name, position++, false, false, 0});
  else if (e.values_from == "arm-cpu")
    for (const arm_cpu &c : arm.cpus) e.values.push_back({c.name, position++, false, false, 0});
  else if (e.values_from == "arm-fpu")
    for (const arm_fpu &f : arm.fpus) e.values.push_back({f.name, position++, false, false, 0});
}

// Collects names in the order they are referred to: feature lists first, then architectures, then
// processors, so each lookup sees the complete set it needs. Problems are only reported, and
// checking goes on, so one run shows them all.
void check_arm(const arm_data &arm, diagnostics &diags) {
  std::set<std::string> lists;
  for (const arm_feature_list &l : arm.feature_lists) {
    if (!lists.insert(l.name).second) diags.error(arm.file, l.line, "feature list '" + l.name + "' defined twice");
    std::set<std::string> names;
    for (const arm_feature &f : l.features)
      if (!names.insert(f.name).second)
        diags.error(arm.file, l.line, "feature '" + f.name + "' twice in list '" + l.name + "'");
  }
  std::set<std::string> archs, cpus, fpus;
  for (const arm_arch &a : arm.archs) {
    if (!archs.insert(a.name).second) diags.error(arm.file, a.line, "architecture '" + a.name + "' defined twice");
    // A base of 0 counts as not given, just like an empty code or isa.
    if (a.code.empty() || a.base == 0 || a.isa.empty())
      diags.error(arm.file, a.line, "architecture '" + a.name + "' needs code, base and isa");
    if (!a.features.empty() && !lists.count(a.features))
      diags.error(arm.file, a.line, "unknown feature list '" + a.features + "'");
  }
  for (const arm_cpu &c : arm.cpus) {
    if (!cpus.insert(c.name).second) diags.error(arm.file, c.line, "processor '" + c.name + "' defined twice");
    // Aliases go into the same set as processor names, so an alias may equal neither a processor
    // seen so far nor another alias. A later processor that takes an alias's name is caught by its
    // own insert.
    for (const arm_alias &al : c.aliases)
      if (!cpus.insert(al.name).second) diags.error(arm.file, c.line, "processor name '" + al.name + "' used twice");
    if (!archs.count(c.arch)) diags.error(arm.file, c.line, "processor '" + c.name + "' names an unknown architecture");
    if (!c.features.empty() && !lists.count(c.features))
      diags.error(arm.file, c.line, "unknown feature list '" + c.features + "'");
  }
  // This needs its own pass over the architectures once the processors are known. It searches the
  // processor records rather than the set of names, because that set also holds aliases and a tune
  // must give a processor's main name.
  for (const arm_arch &a : arm.archs)
    if (!a.tune.empty() && std::none_of(arm.cpus.begin(), arm.cpus.end(),
                                        [&](const arm_cpu &c) { return c.name == a.tune; }))
      diags.error(arm.file, a.line, "architecture '" + a.name + "' is tuned for an unknown processor");
  for (const arm_fpu &f : arm.fpus) {
    if (!fpus.insert(f.name).second) diags.error(arm.file, f.line, "FPU '" + f.name + "' defined twice");
    if (f.isa.empty()) diags.error(arm.file, f.line, "FPU '" + f.name + "' needs isa");
  }
}

// Copies each enumeration into the table, fills in and sorts its values, and records its position
// under its name for build_row. It must run before the rows are built, since rows of kind enum
// look up both the position and the type there.
void build_enums(const input_data &data, option_table &table, diagnostics &diags) {
  for (const enum_record &source : data.enums) {
    enum_record e = source;
    auto bad = [&](const std::string &why) { diags.error(e.file, e.line, "enumeration '" + e.name + "': " + why); };
    if (!is_identifier(e.name)) bad("the name is no identifier");
    // The position is the size before the push at the end of the loop. A duplicate name keeps its
    // first position, and its record is still pushed, so the positions of later enumerations stay
    // right.
    if (!table.enum_index.emplace(e.name, static_cast<unsigned>(table.enums.size())).second)
      bad("defined twice");
    fill_arm_values(e, data.arm);
    if (e.values.empty()) bad("no values");
    // Sorting puts equal words next to each other, so comparing each value with the one before it
    // finds every duplicate. The ARM values must already be in the list by then.
    std::sort(e.values.begin(), e.values.end(),
              [](const enum_value_record &a, const enum_value_record &b) { return a.text < b.text; });
    for (size_t i = 0; i < e.values.size(); ++i) {
      const enum_value_record &v = e.values[i];
      if (i && v.text == e.values[i - 1].text) bad("the word '" + v.text + "' appears twice");
      if (v.value < INT32_MIN || v.value > INT32_MAX) bad("value of '" + v.text + "' is not a 32-bit integer");
      // Type 1 marks a set enumeration, and set number 0 means none was given. So every value of a
      // set enumeration needs a nonzero number, and the values of other types must have none.
      if (e.type == 1 && v.set == 0) bad("'" + v.text + "' of a set enumeration needs a set number");
      if (e.type != 1 && v.set != 0) bad("'" + v.text + "' has a set number, but the enumeration is no set");
      if (!v.enumerator.empty() && !is_identifier(v.enumerator))
        bad("the value of '" + v.text + "' is neither a number nor an enumerator");
      else if (!v.enumerator.empty() && e.header.empty())
        bad("'" + v.text + "' names the enumerator " + v.enumerator + ", but the enumeration names no header");
    }
    // A header and enumerator values belong together: the loop refuses an enumerator without a
    // header, and this refuses a header that no value uses.
    bool names_enumerator = std::any_of(e.values.begin(), e.values.end(),
                                        [](const enum_value_record &v) { return !v.enumerator.empty(); });
    if (!e.header.empty() && !names_enumerator) bad("a header, but no value names an enumerator");
    table.enums.push_back(e);
  }
}

// Works in three steps: it collects one field per distinct variable in row order, then settles the
// initial values, then appends the extra field records. Initial values wait for the second step
// because any row sharing a variable may supply one, not just the first.
void build_fields_of_rows(const input_data &data, option_table &table, diagnostics &diags) {
  std::unordered_map<std::string, unsigned> field_index;
  // Both lists run parallel to table.fields while the rows are read: entry i holds the initial
  // text of field i and the row that gave it, or null. Whatever adds a field in this loop must
  // extend both.
  std::vector<std::string> init_of;
  std::vector<const option_record *> init_row;
  for (size_t id = 0; id < table.rows.size(); ++id) {
    const option_record &r = *table.rows[id].record;
    if (r.var.empty()) continue;
    std::string type;
    // The type follows from kind and attributes alone. Enumerations, bit masks and "equal" rows
    // all end up as int, and wide matters only for integer and size rows.
    if (r.kind == "string") type = "string";
    else if (r.kind == "deferred") type = "deferred";
    else if ((r.kind == "integer" || r.kind == "size") && has(r.attrs, "wide")) type = "int64";
    else type = "int";
    auto found = field_index.find(r.var);
    unsigned index;
    if (found == field_index.end()) {
      if (!is_identifier(r.var)) diags.error(r.file, r.line, "variable '" + r.var + "' is no identifier");
      index = static_cast<unsigned>(table.fields.size());
      field_index.emplace(r.var, index);
      // The initial value stays empty here and is filled in below. The last member is the first
      // row naming the variable, which later serves as the place to report when no row gave an
      // initial value.
      table.fields.push_back({r.var, type, "", static_cast<int>(id)});
      init_of.emplace_back();
      init_row.push_back(nullptr);
    } else {
      index = found->second;
      if (table.fields[index].type != type)
        diags.error(r.file, r.line, "variable '" + r.var + "' is used with different types");
    }
    table.rows[id].variable = index;
    if (r.has_init) {
      // Several rows may repeat the same initial value; only a differing one is an error. The
      // texts are compared, not the numbers, so "0" and "00" count as different.
      if (init_row[index] && init_of[index] != r.init)
        diags.error(r.file, r.line, "variable '" + r.var + "' has two different initial values");
      init_of[index] = r.init;
      init_row[index] = &r;
    }
  }
  for (size_t i = 0; i < table.fields.size(); ++i) {
    struct_field &f = table.fields[i];
    // A variable without an initial value starts as "0", which becomes nullptr for texts and
    // deferred lists and the number 0 otherwise.
    std::string init = init_of[i].empty() ? "0" : init_of[i];
    const option_record *where = init_row[i] ? init_row[i] : table.rows[f.first_row].record;
    int64_t v = 0;
    if (f.type == "string") {
      if (init == "0") f.init = "nullptr";
      else if (init.size() >= 2 && init.front() == '"') f.init = init;
      else diags.error(where->file, where->line, "a text variable needs a quoted initial value");
    } else if (f.type == "deferred") {
      if (init != "0") diags.error(where->file, where->line, "a deferred list starts empty");
      f.init = "nullptr";
    } else if (!parse_integer(init, v) || (f.type == "int" && (v < INT32_MIN || v > INT32_MAX))) {
      diags.error(where->file, where->line, "initial value '" + init + "' does not fit the variable");
    } else {
      // Printing the parsed number gives one plain decimal form, whatever spelling the record
      // used.
      f.init = std::to_string(v);
    }
  }
  // These fields come after all option variables, so the indices already stored in the rows do not
  // move. The same map is used for both, so a name clashing with a variable or with an earlier
  // extra field is reported.
  for (const field_record &x : data.fields) {
    if (!is_identifier(x.name)) diags.error(x.file, x.line, "field '" + x.name + "' is no identifier");
    if (field_index.count(x.name)) diags.error(x.file, x.line, "field '" + x.name + "' is also an option variable");
    field_index.emplace(x.name, static_cast<unsigned>(table.fields.size()));
    static const std::set<std::string> types = {"int", "uint", "byte", "list", "flags-rows", "flags-enums"};
    if (!types.count(x.type)) diags.error(x.file, x.line, "unknown field type '" + x.type + "'");
    int64_t v = 0;
    // Each numeric type has its own limits, for example 0 to 255 for byte. The other types accept
    // only "0", and the line building init then turns it into the empty value of that type.
    bool sized = x.type == "int" ? parse_integer(x.init, v) && v >= INT32_MIN && v <= INT32_MAX
                 : x.type == "uint" ? parse_integer(x.init, v) && v >= 0 && v <= UINT32_MAX
                 : x.type == "byte" ? parse_integer(x.init, v) && v >= 0 && v <= 255
                                    : x.init == "0";
    if (!sized) diags.error(x.file, x.line, "initial value '" + x.init + "' does not fit the field");
    std::string init = x.type == "list" ? "nullptr" : x.type.compare(0, 6, "flags-") == 0 ? "{}" : std::to_string(v);
    // The -1 says that no option row stands behind this field.
    table.fields.push_back({x.name, x.type, init, -1});
  }
}

// Computes the columns of one row that need only its own record and the
// text-to-identifier map.
void build_row(table_row &row, size_t id, const std::unordered_map<std::string, unsigned> &ids,
               unsigned count, option_table &table, diagnostics &diags) {
  // Rows are built in identifier order, so only earlier rows have their columns filled at this
  // point. Anything that needs a later row's columns belongs in the checks that run afterwards;
  // the map of identifiers, though, is already complete.
  const option_record &r = *row.record;
  auto bad = [&](const std::string &why) { diags.error(r.file, r.line, r.text + ": " + why); };
  row.constant = option_constant(r.text);
  // The length leaves out the leading '-', so the longest text accepted has 256 characters with
  // it. The text must not be empty, or the subtraction wraps.
  row.text_length = static_cast<unsigned>(r.text.size() - 1);
  if (row.text_length > 255) bad("text longer than 255 characters");
  // A TAB separates synopsis from help in the joined text below, so a TAB inside either one would
  // shift that split.
  if (r.help.find('\t') != std::string::npos || r.synopsis.find('\t') != std::string::npos)
    bad("help texts hold no TAB");
  if (!r.help.empty() || !r.synopsis.empty()) {
    row.help = r.synopsis.empty() ? r.help : r.synopsis + "\t" + r.help;
    if (r.help.empty()) bad("a synopsis needs a help text");
    // A synopsis shows how the option is written; one that does not begin
    // with it is a help text cut in two.
    if (!r.synopsis.empty() && r.synopsis.compare(0, r.text.size(), r.text) != 0)
      bad("the synopsis does not begin with the option's text");
  }
  // Languages take the bits from 0 upwards and class_bit starts at 0x10000, so the two groups
  // share one word as long as there are no more than 16 languages.
  for (size_t i = 0; i < language_count; ++i)
    if (has(r.langs, language_names[i])) row.class_flags |= 1u << i;
  for (const std::string &c : r.classes) row.class_flags |= class_bit(c);
  for (const std::string &a : r.attrs) row.attributes |= attribute_bit(a);
  // The number of argument words, less one, goes into bits 1 and 2, which attribute_bit leaves
  // free. Three words give 2 << 1 = 4. The count must lie between 1 and 4: five would give 8, the
  // bit of separate-alias.
  row.attributes |= static_cast<uint32_t>(r.args - 1) << 1;

  bool is_param = r.text.compare(0, 8, "--param=") == 0;
  // The comparison works both ways: a "--param=" row without the class is as wrong as the class on
  // another row.
  if (is_param != has(r.classes, "param")) bad("the param class belongs exactly to the \"--param=\" rows");

  // Rows that are no alias keep this "none" value, and so does an alias whose target is not found,
  // which keeps later code from taking it for a row.
  row.alias_target = count + option_none_offset;
  int special = r.ignored + r.removed + r.is_alias;
  if (special > 1) bad("an option is at most one of alias, ignored and removed");
  if (r.ignored) row.alias_target = count + ignored_offset;
  if (r.removed) row.alias_target = count + removed_offset;
  if (r.is_alias) {
    // The target may sort after this row, because build_table enters every text in the map before
    // it builds the first row.
    auto t = ids.find(r.alias_target);
    if (t == ids.end()) bad("alias target '" + r.alias_target + "' is no option");
    else row.alias_target = t->second;
  } else if (r.has_alias_arg) {
    bad("alias arguments without an alias");
  }

  if (r.has_negative) {
    if (r.negative == "self") {
      row.negative_index = static_cast<int32_t>(id);
    } else {
      auto t = ids.find(r.negative);
      if (t == ids.end()) bad("negative '" + r.negative + "' is no option");
      else row.negative_index = static_cast<int32_t>(t->second);
    }
  } else if ((r.text[1] == 'f' || r.text[1] == 'W' || r.text[1] == 'm') && !has(r.attrs, "reject-negative")) {
    row.negative_index = static_cast<int32_t>(id);
  }

  // The position in this array is the number stored as the row's kind, so reordering or inserting
  // names renumbers the kinds.
  static const char *const kinds[] = {"integer", "equal", "bit-clear", "bit-set",
                                      "size",    "string", "enum",     "deferred"};
  for (unsigned k = 0; k < 8; ++k)
    if (r.kind == kinds[k]) row.kind = k;
  if (r.kind == "equal") row.value = r.kind_value;
  if (r.kind == "bit-set" || r.kind == "bit-clear") {
    // Mask names are shared by all rows, so a bit-set and a bit-clear row with the same name act
    // on the same bit. The third distinct name has position 2 and gets the value 1 << 2 = 4.
    auto m = std::find(table.mask_names.begin(), table.mask_names.end(), r.kind_name);
    if (m == table.mask_names.end()) {
      table.mask_names.push_back(r.kind_name);
      m = table.mask_names.end() - 1;
    }
    size_t bit = static_cast<size_t>(m - table.mask_names.begin());
    // Positions 0 to 30 are allowed, so the largest mask is 1 << 30 and every mask stays positive
    // in a 32-bit int.
    if (bit >= 31) bad("more than 31 target flag masks");
    else row.value = int64_t(1) << bit;
    if (!is_identifier(r.kind_name)) bad("mask name '" + r.kind_name + "' is no identifier");
  }
  if (r.kind == "enum") {
    auto e = table.enum_index.find(r.kind_name);
    if (e == table.enum_index.end()) {
      bad("unknown enumeration '" + r.kind_name + "'");
    } else {
      row.enumeration = e->second;
      // For an enumeration row the value column holds the enumeration's type; check_row reads 0
      // there as a plain enumeration.
      row.value = table.enums[e->second].type;
    }
  }
  if (r.has_range) {
    if (r.range_min < INT32_MIN || r.range_max > INT32_MAX || r.range_min > r.range_max)
      bad("the range is not a valid 32-bit range");
    row.range_min = static_cast<int32_t>(r.range_min);
    row.range_max = static_cast<int32_t>(r.range_max);
  }
}

// The rules every row must satisfy on its own.
void check_row(const table_row &row, const option_table &table, unsigned count, diagnostics &diags) {
  const option_record &r = *row.record;
  auto bad = [&](const std::string &why) { diags.error(r.file, r.line, r.text + ": " + why); };
  bool joined = has(r.classes, "joined"), separate = has(r.classes, "separate");
  bool uinteger = has(r.attrs, "uinteger"), wide = has(r.attrs, "wide");
  // These kinds only make sense by storing something, so they need a variable; integer and string
  // rows may go without one.
  bool needs_var = r.kind == "equal" || r.kind == "bit-set" || r.kind == "bit-clear" ||
                   r.kind == "enum" || r.kind == "deferred" || r.kind == "size";
  if (needs_var && r.var.empty()) bad("kind " + r.kind + " needs a variable");
  if (r.kind == "string" && !joined && !separate) bad("a string option takes an argument");
  if (r.kind == "integer" && (joined || separate) && !uinteger && !wide)
    bad("an integer option with an argument needs uinteger or wide (or kind string)");
  if ((uinteger || wide) && r.kind != "integer" && r.kind != "size")
    bad("integer attributes on a row that is no integer");
  // Together with the test above, this refuses a size row without an argument, while an integer
  // row may carry the attributes without one.
  if ((uinteger || wide) && !joined && !separate && r.kind != "integer")
    bad("integer attributes on a row without argument");
  if (has(r.attrs, "size-suffix") && !(uinteger || wide)) bad("a size suffix needs an integer argument");
  if (has(r.attrs, "missing-ok") && !joined) bad("a missing argument is allowed only on joined rows");
  if (has(r.attrs, "driver-no-separate") && !separate) bad("driver-no-separate on a row without separate argument");
  if (r.args > 1 && !separate) bad("argument words on a row without separate argument");
  if (r.has_range) {
    // The decoder applies a range to integer arguments only: to rows of
    // kind integer that parse one, or to aliases, whose target parses it.
    if (r.kind != "integer" || (!r.is_alias && !uinteger && !wide)) bad("a range only on integer rows");
  }
  if (r.has_missing && !joined && !separate) bad("a missing-argument message on a row without argument");
  if (r.kind == "enum" && row.value == 0 && !has(r.attrs, "reject-negative"))
    bad("a plain enumeration must reject negative forms");
  // Bits are numbered once for the whole table, so masks must all live in one variable. This and
  // the next test bind the two together in both directions: nothing else writes target_flags, and
  // masks go nowhere else.
  if (r.var == "target_flags" && r.kind != "bit-set" && r.kind != "bit-clear")
    bad("target_flags is set only through bit masks");
  if ((r.kind == "bit-set" || r.kind == "bit-clear") && r.var != "target_flags")
    bad("bit masks act on target_flags");
  if (r.kind == "deferred" && r.var != "common_deferred_options")
    bad("deferred options share common_deferred_options");

  if (r.ignored || r.removed) {
    if (r.has_alias_arg || r.has_negative_alias_arg) bad("ignored and removed options take no alias arguments");
  }
  // Everything below indexes the rows with the alias target. Leaving here keeps out rows that are
  // no alias and aliases whose target was not found, which hold a value at or above the count.
  if (!r.is_alias || row.alias_target >= count) return;
  const table_row &target = table.rows[row.alias_target];
  const option_record &t = *target.record;
  // Aliases are otherwise one step deep. The exception is a target marked separate-alias, which
  // may itself be an alias.
  if (t.is_alias && !has(t.attrs, "separate-alias")) bad("alias of an alias '" + t.text + "'");
  if (r.has_negative_alias_arg && !r.has_alias_arg) bad("a negative alias argument without an alias argument");
  if ((r.has_alias_arg || r.has_negative_alias_arg) && (joined || separate))
    bad("an alias with arguments takes no argument of its own");
  if ((r.has_alias_arg || r.has_negative_alias_arg) && has(r.attrs, "negative-alias"))
    bad("an alias with arguments cannot flip the value");
  // With no argument given for the negative form, that form would have nothing to pass to the
  // target, so it must be refused.
  if (r.has_alias_arg && !r.has_negative_alias_arg && !has(r.attrs, "reject-negative"))
    bad("an alias with only a positive argument must reject negative forms");
  // A negative-alias row, for example, turns a plain use into the value 0, which a target with
  // reject-negative does not take.
  if (!r.has_alias_arg && !r.has_negative_alias_arg && can_be_negated(r) && has(t.attrs, "reject-negative"))
    bad("the alias can be negated but its target '" + t.text + "' rejects negative forms");
  if (r.has_warning && t.has_warning) bad("alias and target both carry a warning");
  if (r.args != t.args) bad("alias and target '" + t.text + "' differ in separate argument words");
}

// Negative chains: a named negative always has a negative itself, and every
// row that option pruning follows from a later record (a row with a
// negative that takes no joined argument, or that rejects negative forms
// and cancels itself) lies on its own cycle.
void check_negative_chains(const option_table &table, diagnostics &diags) {
  size_t count = table.rows.size();
  for (size_t id = 0; id < count; ++id) {
    const table_row &row = table.rows[id];
    const option_record &r = *row.record;
    if (row.negative_index < 0) continue;
    const table_row &next = table.rows[static_cast<size_t>(row.negative_index)];
    if (next.negative_index < 0) {
      diags.error(r.file, r.line, r.text + ": negative chain ends at '" + next.record->text + "'");
      continue;
    }
    bool joined = row.class_flags & class_bit("joined");
    // A row that names itself as its negative is its own cycle and passes without a step. A joined
    // row is looked at only when it cancels itself and rejects negative forms; other joined rows
    // are skipped.
    bool pruned = !joined || (row.negative_index == static_cast<int32_t>(id) && has(r.attrs, "reject-negative"));
    if (!pruned) continue;
    size_t at = static_cast<size_t>(row.negative_index), steps = 0;
    while (at != id && steps++ < count) at = static_cast<size_t>(table.rows[at].negative_index);
    if (at != id) diags.error(r.file, r.line, r.text + ": negative chain does not come back to this option");
  }
}

}  // namespace

// Turns the text after the leading '-' into a C++ name: "-std=c++17" becomes OPT_std_eq_cxx17 and
// "-fsanitize=" becomes OPT_fsanitize_eq. Different texts can give the same name, as "-a-b" and
// "-a_b" both give OPT_a_b, so build_table checks for clashes.
std::string option_constant(const std::string &text) {
  std::string out = "OPT_";
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (char_is_alnum(c) || c == '_') {
      out += c;
    } else if (c == '-' || c == ':' || c == '#') {
      out += '_';
    } else if (c == '=') {
      out += i + 1 < text.size() ? "_eq_" : "_eq";
    } else if (c == '+') {
      // A pair of plus signs is consumed together, hence the extra step of i; a single one becomes
      // "_plus".
      if (i + 1 < text.size() && text[i + 1] == '+') out += "xx", ++i;
      else out += "_plus";
    } else if (c == ',') {
      out += "_comma";
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "_x";
      // Any other character is written as two hex digits, so '.' (0x2e) gives "_x2e". The cast
      // keeps the index from going negative for bytes above 0x7f where char is signed.
      out += hex[static_cast<unsigned char>(c) >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Unknown words give 0, so they add nothing to a row's flags and no error is raised here. The low
// 16 bits stay unused for the languages, which build_row numbers from bit 0.
uint32_t class_bit(const std::string &word) {
  static const std::pair<const char *, uint32_t> bits[] = {
      {"param", 0x10000},   {"warning", 0x20000},   {"optimization", 0x40000},
      {"driver", 0x80000},  {"target", 0x100000},   {"common", 0x200000},
      {"joined", 0x400000}, {"separate", 0x800000}, {"undocumented", 0x1000000},
      {"no-record", 0x2000000}};
  for (const auto &b : bits)
    if (word == b.first) return b.second;
  return 0;
}

// Bits 0x2 and 0x4 are left out on purpose, since build_row stores the argument word count there.
// A new attribute must not take them. Unknown words give 0.
uint32_t attribute_bit(const std::string &word) {
  static const std::pair<const char *, uint32_t> bits[] = {
      {"disabled", 0x1},           {"separate-alias", 0x8},   {"negative-alias", 0x10},
      {"driver-no-separate", 0x20}, {"driver-reject", 0x40},   {"reject-negative", 0x80},
      {"missing-ok", 0x100},        {"uinteger", 0x200},       {"wide", 0x400},
      {"lower", 0x800},             {"size-suffix", 0x1000}};
  for (const auto &b : bits)
    if (word == b.first) return b.second;
  return 0;
}

// Runs the whole build in dependency order: ARM data and enumerations, then identifiers, then row
// columns, then fields, then the checks across rows. The rows keep pointers to the option records
// in DATA, so DATA must outlive TABLE and its options must not be moved.
void build_table(const input_data &data, option_table &table, diagnostics &diags) {
  check_arm(data.arm, diags);
  build_enums(data, table, diags);

  std::vector<const option_record *> sorted;
  for (const option_record &r : data.options) sorted.push_back(&r);
  // Byte order puts a text before every longer text that begins with it. The back chain search
  // below depends on that.
  std::sort(sorted.begin(), sorted.end(),
            [](const option_record *a, const option_record *b) { return a->text < b->text; });
  std::unordered_map<std::string, unsigned> ids;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!ids.emplace(sorted[i]->text, static_cast<unsigned>(i)).second)
      diags.error(sorted[i]->file, sorted[i]->line, sorted[i]->text + ": defined twice");
    table_row row;
    row.record = sorted[i];
    table.rows.push_back(row);
  }
  // The later steps take each text to have exactly one identifier, so building stops here on any
  // error so far, including those from the ARM data and the enumerations.
  if (diags.failed()) return;
  unsigned count = static_cast<unsigned>(table.rows.size());
  // The limit leaves room for the sentinels above the last row: 0xfff0 + 3 = 0xfff3 still fits in
  // 16 bits.
  if (count > 0xfff0) {
    diags.error(data.options.front().file, 1, "too many options for 16-bit identifiers");
    return;
  }
  std::unordered_map<std::string, unsigned> constants;
  for (size_t id = 0; id < count; ++id) {
    table_row &row = table.rows[id];
    build_row(row, id, ids, count, table, diags);
    auto clash = constants.emplace(row.constant, static_cast<unsigned>(id));
    if (!clash.second)
      diags.error(row.record->file, row.record->line,
                  row.record->text + ": named constant " + row.constant + " clashes with '" +
                      table.rows[clash.first->second].record->text + "'");
    // Back chain: the longest shorter prefix that takes a joined argument.
    row.back_chain = count + option_none_offset;
    const std::string &text = row.record->text;
    // Tries ever shorter prefixes, down to two characters, so a bare '-' is never matched. With
    // "-W" as the only joined prefix, "-Wall" tries "-Wal" and "-Wa" before it settles on "-W". A
    // prefix sorts earlier, so its class flags are already filled in.
    for (size_t len = text.size() - 1; len >= 2; --len) {
      auto p = ids.find(text.substr(0, len));
      if (p != ids.end() && (table.rows[p->second].class_flags & class_bit("joined"))) {
        row.back_chain = p->second;
        break;
      }
    }
  }
  build_fields_of_rows(data, table, diags);
  for (const table_row &row : table.rows) check_row(row, table, count, diags);
  // The chains can be followed only now, when every row has its negative index, since a negative
  // may name a later row.
  check_negative_chains(table, diags);
}

}  // namespace optgen
