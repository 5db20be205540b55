// Option implications: reading implications.def, resolving its option texts
// to rows, and emitting the rule tables.
//
// The file nests by indentation: a section line ("common" or "lang NAME")
// in column one, trigger options indented by two blanks, and the implied
// options of a trigger by four, each with an optional value word.  The
// emitted tables are sorted by trigger so that the program finds a
// trigger's rules by binary search; a stable sort keeps the rules of one
// trigger in the order written.
#include <algorithm>
#include <unordered_map>

#include "optgen/optgen.h"

namespace optgen {

namespace {

// Value words and the constants of options.h they become.
const struct {
  const char *word;
  // Text pasted into the generated source as it stands; the generator never needs the constant's
  // numeric value.
  const char *constant;
} value_words[] = {
    {"", "IMPLIED_VALUE"},
    {"1/0", "IMPLIED_1_OR_0"},
    {"2/0", "IMPLIED_2_OR_0"},
    {"3/0", "IMPLIED_3_OR_0"},
    {"format1", "IMPLIED_FORMAT_1"},
    {"format2", "IMPLIED_FORMAT_2"},
    {"unused-and-extra", "IMPLIED_UNUSED_AND_EXTRA"},
};

// The empty word matches the first row, so a rule without a value word becomes IMPLIED_VALUE. An
// unknown word gives nullptr, which read_implications turns into a diagnostic.
const char *value_constant(const std::string &word) {
  for (const auto &v : value_words)
    if (word == v.word) return v.constant;
  return nullptr;
}

// Counts blanks only: a tab ends the count, so a line indented by a tab alone has indentation 0
// and is read as a section line.
size_t indentation(const std::string &line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// The blank-separated words of TEXT.
std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank_or_cr(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_blank_or_cr(text[i])) ++i;
    // Trailing blanks lead to one last pass with i == start, which must not add an empty word;
    // read_implications reads words[0][0] unchecked.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The index follows language_names; any negative result means the name is unknown.
int language_index(const std::string &name) {
  for (size_t i = 0; i < language_count; ++i)
    if (name == language_names[i]) return static_cast<int>(i);
  return -2;
}

}  // namespace

// file: { section }
// section: ("common" | "lang" NAME) { "  " TRIGGER { "    " IMPLIED [VALUE] } }
void read_implications(const std::string &name, const std::string &text, input_data &data,
                       diagnostics &diags) {
  bool in_section = false;
  int section = -1;
  std::string trigger;
  size_t pos = 0;
  // The <= lets a last line without a newline be read: end becomes text.size() and pos then steps
  // past it, ending the loop. Counting in the loop header keeps line numbers right across every
  // continue.
  for (int number = 1; pos <= text.size(); ++number) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::string> words = words_of(line);
    // A '#' starts a comment only as the first character of the first word. In "  -Wall # x" it
    // counts as a further word, and the line is rejected.
    if (words.empty() || words[0][0] == '#') continue;
    size_t indent = indentation(line);
    if (indent == 0) {
      // Closed before the header is checked, so that lines below a bad header are reported instead
      // of joining the previous section.
      in_section = false;
      trigger.clear();
      if (words.size() == 1 && words[0] == "common") {
        section = -1;
      } else if (words.size() == 2 && words[0] == "lang") {
        section = language_index(words[1]);
        if (section < 0) {
          diags.error(name, number, "unknown language '" + words[1] + "'");
          continue;
        }
      } else {
        diags.error(name, number, "expected 'common' or 'lang NAME'");
        continue;
      }
      in_section = true;
    } else if (indent == 2 && words.size() == 1 && in_section) {
      // A trigger is set only inside a section and cleared at each section line, so the branch for
      // implied options need only test that it is not empty.
      trigger = words[0];
    } else if (indent == 4 && (words.size() == 1 || words.size() == 2) && !trigger.empty()) {
      implication_record r;
      r.file = name;
      r.line = number;
      r.section = section;
      r.trigger = trigger;
      r.implied = words[0];
      if (words.size() == 2) r.value = words[1];
      if (r.value.empty() || value_constant(r.value))
        data.implications.push_back(r);
      else
        diags.error(name, number, "unknown value '" + r.value + "'");
    } else {
      diags.error(name, number, "expected a trigger option (two blanks) or an implied option (four blanks)");
    }
  }
}

void build_implications(const input_data &data, option_table &table, diagnostics &diags) {
  std::unordered_map<std::string, unsigned> ids;
  // Ids are positions in table.rows, so build_table must have put the rows in their final order
  // first.
  for (size_t id = 0; id < table.rows.size(); ++id) ids.emplace(table.rows[id].record->text, static_cast<unsigned>(id));
  for (const implication_record &r : data.implications) {
    auto trigger = ids.find(r.trigger);
    auto implied = ids.find(r.implied);
    // Both names are looked up before the rule is dropped, so one run reports both mistakes.
    if (trigger == ids.end()) diags.error(r.file, r.line, "unknown trigger option '" + r.trigger + "'");
    if (implied == ids.end()) diags.error(r.file, r.line, "unknown implied option '" + r.implied + "'");
    if (trigger == ids.end() || implied == ids.end()) continue;
    if (table.rows[implied->second].variable == 0xffff)
      diags.error(r.file, r.line, "implied option '" + r.implied + "' has no variable");
    // Section -1 (common) goes to set 0, "Ada" (0) to set 1 and "ObjC++" (11) to set 12, the last
    // of the 13. The value word was checked on reading, so value_constant does not return nullptr
    // here.
    table.implications[r.section + 1].push_back({trigger->second, implied->second, value_constant(r.value)});
  }
  for (std::vector<implication_rule_row> &rules : table.implications)
    std::stable_sort(rules.begin(), rules.end(),
                     [](const implication_rule_row &a, const implication_rule_row &b) { return a.trigger < b.trigger; });
}

// Expects rules already sorted by build_implications. The arrays come first because the closing
// table refers to them by name.
std::string emit_implications(const option_table &table) {
  std::string s = "\nnamespace {\n\n";
  for (unsigned set = 0; set < implication_sets; ++set) {
    // C++ has no zero-length arrays, so an empty set gets none and its table entry is {nullptr,
    // 0}. The other arrays keep their set number in the name, gaps included.
    if (table.implications[set].empty()) continue;
    s += "const implication_rule implication_rules_" + std::to_string(set) + "[] = {\n";
    for (const implication_rule_row &rule : table.implications[set])
      s += "    {" + table.rows[rule.trigger].constant + ", " + table.rows[rule.implied].constant + ", " + rule.value +
           "},\n";
    s += "};\n\n";
  }
  s += "}  // namespace\n\n";
  s += "// The common rules, then those of each language.\n";
  s += "const implication_table implication_tables[" + std::to_string(implication_sets) + "] = {\n";
  for (unsigned set = 0; set < implication_sets; ++set) {
    // Undoes the section + 1 of build_implications: set 4 is language_names[3], "C".
    const char *name = set == 0 ? "common" : language_names[set - 1];
    if (table.implications[set].empty())
      s += "    {nullptr, 0},  // " + std::string(name) + "\n";
    else
      s += "    {implication_rules_" + std::to_string(set) + ", " + std::to_string(table.implications[set].size()) +
           "},  // " + name + "\n";
  }
  s += "};\n";
  return s;
}

}  // namespace optgen
