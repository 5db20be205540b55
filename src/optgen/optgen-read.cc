// Readers of the option data files.
//
// All four files share one line syntax: blank lines and lines whose first
// non-blank character is '#' are ignored; a line starting in column one opens
// a record, and indented lines add "keyword value..." entries to it.  Values
// are split at blanks; a value in double quotes may hold blanks (\" and \\
// escape a quote and a backslash), and an unquoted word starting with '#'
// begins a comment.  The keywords "help" and "synopsis" take the rest of the
// line as free text, so help texts need no quoting.
#include "optgen/optgen.h"

#include <cerrno>
#include <cstdlib>

namespace optgen {

bool parse_integer(const std::string &text, int64_t &value) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  long long v = strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

void diagnostics::error(const std::string &file, int line, const std::string &message) {
  messages.push_back(file + ":" + std::to_string(line) + ": " + message);
}

namespace {

struct word {
  std::string text;
  bool quoted = false;
};

struct def_line {
  int number = 0;
  bool indented = false;
  std::string key;
  std::vector<word> words;  // after the key
  std::string rest;         // the raw text after the key, trimmed
};

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank_or_cr(s[b])) ++b;
  while (e > b && is_blank_or_cr(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Splits TEXT into words; false on an unterminated quoted value.
bool split_words(const std::string &text, std::vector<word> &out) {
  size_t i = 0, n = text.size();
  while (true) {
    while (i < n && is_blank_or_cr(text[i])) ++i;
    if (i >= n) return true;
    word w;
    if (text[i] == '"') {
      w.quoted = true;
      ++i;
      while (i < n && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < n) ++i;
        w.text += text[i++];
      }
      if (i >= n) return false;
      ++i;
    } else {
      if (text[i] == '#') return true;
      while (i < n && !is_blank_or_cr(text[i])) w.text += text[i++];
    }
    out.push_back(w);
  }
}

// Cuts TEXT into def_lines; reports malformed quoting.
std::vector<def_line> split_lines(const std::string &file, const std::string &text,
                                  diagnostics &diags) {
  std::vector<def_line> lines;
  size_t pos = 0;
  int number = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    std::string body = trim(raw);
    if (body.empty() || body[0] == '#') continue;
    def_line line;
    line.number = number;
    line.indented = is_blank_or_cr(raw[0]);
    size_t key_end = 0;
    while (key_end < body.size() && !is_blank_or_cr(body[key_end])) ++key_end;
    line.key = body.substr(0, key_end);
    line.rest = trim(body.substr(key_end));
    if (!split_words(line.rest, line.words)) {
      diags.error(file, number, "unterminated quoted value");
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

bool parse_bits(const std::vector<word> &words, std::vector<int> &bits) {
  for (const word &w : words) {
    int64_t v;
    if (w.quoted || !parse_integer(w.text, v) || v < 1 || v > 64) return false;
    bits.push_back(static_cast<int>(v));
  }
  return !bits.empty();
}

bool known_language(const std::string &name) {
  for (const char *l : language_names)
    if (name == l) return true;
  return false;
}

// Reads one indented entry of an option record.
void option_entry(const std::string &file, const def_line &line, option_record &r,
                  diagnostics &diags) {
  const std::string &k = line.key;
  const std::vector<word> &w = line.words;
  auto bad = [&](const std::string &why) { diags.error(file, line.number, why); };
  if (k == "lang") {
    for (const word &x : w)
      if (known_language(x.text)) r.langs.push_back(x.text);
      else bad("unknown language '" + x.text + "'");
  } else if (k == "class") {
    for (const word &x : w)
      if (class_bit(x.text)) r.classes.push_back(x.text);
      else bad("unknown class '" + x.text + "'");
  } else if (k == "attr") {
    for (size_t i = 0; i < w.size(); ++i) {
      int64_t n;
      if (w[i].text == "args") {
        if (i + 1 < w.size() && parse_integer(w[i + 1].text, n) && n >= 1 && n <= 4) {
          r.args = static_cast<int>(n);
          ++i;
        } else {
          bad("'args' needs a count from 1 to 4");
        }
      } else if (attribute_bit(w[i].text)) {
        r.attrs.push_back(w[i].text);
      } else {
        bad("unknown attribute '" + w[i].text + "'");
      }
    }
  } else if (k == "kind") {
    if (w.empty()) return bad("'kind' needs a kind");
    r.kind = w[0].text;
    if (r.kind == "equal") {
      if (w.size() != 2 || !parse_integer(w[1].text, r.kind_value)) bad("'kind equal' needs a value");
    } else if (r.kind == "bit-set" || r.kind == "bit-clear" || r.kind == "enum") {
      if (w.size() != 2) bad("'kind " + r.kind + "' needs a name");
      else r.kind_name = w[1].text;
    } else if (r.kind == "integer" || r.kind == "size" || r.kind == "string" ||
               r.kind == "deferred") {
      if (w.size() != 1) bad("'kind " + r.kind + "' takes no value");
    } else {
      bad("unknown kind '" + r.kind + "'");
    }
  } else if (k == "var") {
    if (w.size() != 1) bad("'var' needs one name");
    else r.var = w[0].text;
  } else if (k == "init") {
    if (w.size() != 1) return bad("'init' needs one value");
    r.has_init = true;
    r.init = w[0].quoted ? "\"" + w[0].text + "\"" : w[0].text;
  } else if (k == "alias") {
    if (w.empty() || w.size() > 3) return bad("'alias' needs a target and at most two arguments");
    r.is_alias = true;
    r.alias_target = w[0].text;
    for (size_t i = 1; i < w.size(); ++i)
      if (!w[i].quoted) bad("alias arguments must be quoted");
    if (w.size() > 1) r.has_alias_arg = true, r.alias_arg = w[1].text;
    if (w.size() > 2) r.has_negative_alias_arg = true, r.negative_alias_arg = w[2].text;
  } else if (k == "ignored" || k == "removed") {
    if (!w.empty()) bad("'" + k + "' takes no value");
    (k == "ignored" ? r.ignored : r.removed) = true;
  } else if (k == "negative") {
    if (w.size() != 1) return bad("'negative' needs one option or 'self'");
    r.has_negative = true;
    r.negative = w[0].text;
  } else if (k == "range") {
    if (w.size() != 2 || !parse_integer(w[0].text, r.range_min) ||
        !parse_integer(w[1].text, r.range_max))
      return bad("'range' needs a minimum and a maximum");
    r.has_range = true;
  } else if (k == "missing" || k == "warn") {
    if (w.size() != 1 || !w[0].quoted) return bad("'" + k + "' needs one quoted message");
    if (k == "missing") r.has_missing = true, r.missing = w[0].text;
    else r.has_warning = true, r.warning = w[0].text;
  } else if (k == "synopsis" || k == "help") {
    if (line.rest.empty()) return bad("'" + k + "' needs a text");
    (k == "help" ? r.help : r.synopsis) = line.rest;
  } else {
    bad("unknown keyword '" + k + "'");
  }
}

}  // namespace

void read_options(const std::string &name, const std::string &text, input_data &data,
                  diagnostics &diags) {
  std::vector<def_line> lines = split_lines(name, text, diags);
  option_record *current = nullptr;
  for (const def_line &line : lines) {
    if (!line.indented) {
      if (!line.rest.empty() || line.key.empty() || line.key[0] != '-') {
        diags.error(name, line.number, "a record must start with one option text beginning with '-'");
        current = nullptr;
        continue;
      }
      data.options.emplace_back();
      current = &data.options.back();
      current->file = name;
      current->line = line.number;
      current->text = line.key;
      continue;
    }
    if (!current) {
      diags.error(name, line.number, "entry outside an option record");
      continue;
    }
    option_entry(name, line, *current, diags);
  }
}

void read_enums(const std::string &name, const std::string &text, input_data &data,
                diagnostics &diags) {
  std::vector<def_line> lines = split_lines(name, text, diags);
  enum_record *current = nullptr;
  for (const def_line &line : lines) {
    auto bad = [&](const std::string &why) { diags.error(name, line.number, why); };
    const std::vector<word> &w = line.words;
    if (!line.indented) {
      current = nullptr;
      if (line.key != "enum" || w.size() != 1) {
        bad("expected 'enum NAME'");
        continue;
      }
      data.enums.emplace_back();
      current = &data.enums.back();
      current->file = name;
      current->line = line.number;
      current->name = w[0].text;
      continue;
    }
    if (!current) {
      bad("entry outside an enum record");
      continue;
    }
    if (line.key == "heading" || line.key == "unknown") {
      if (w.size() != 1 || !w[0].quoted) {
        bad("'" + line.key + "' needs one quoted text");
      } else if (line.key == "heading") {
        current->has_heading = true;
        current->heading = w[0].text;
      } else {
        current->has_unknown = true;
        current->unknown = w[0].text;
      }
    } else if (line.key == "header") {
      if (w.size() != 1 || !w[0].quoted) bad("'header' needs one quoted file name");
      else current->header = w[0].text;
    } else if (line.key == "type") {
      if (w.size() == 1 && w[0].text == "plain") current->type = 0;
      else if (w.size() == 1 && w[0].text == "set") current->type = 1;
      else if (w.size() == 1 && w[0].text == "bit-set") current->type = 2;
      else bad("'type' is plain, set or bit-set");
    } else if (line.key == "values") {
      if (w.size() != 1 || (w[0].text != "arm-arch" && w[0].text != "arm-cpu" && w[0].text != "arm-fpu"))
        bad("'values' names arm-arch, arm-cpu or arm-fpu");
      else current->values_from = w[0].text;
    } else if (line.key == "value") {
      enum_value_record v;
      if (w.size() < 2 || w[1].quoted) {
        bad("'value' needs a word and a number or enumerator");
        continue;
      }
      if (!parse_integer(w[1].text, v.value)) v.enumerator = w[1].text;
      v.text = w[0].text;
      for (size_t i = 2; i < w.size(); ++i) {
        int64_t n;
        if (w[i].text == "canonical") v.canonical = true;
        else if (w[i].text == "driver-only") v.driver_only = true;
        else if (w[i].text == "set" && i + 1 < w.size() && parse_integer(w[i + 1].text, n) && n >= 1 &&
                 n < (1 << 29))
          v.set = static_cast<int>(n), ++i;
        else bad("unknown value flag '" + w[i].text + "'");
      }
      current->values.push_back(v);
    } else {
      bad("unknown keyword '" + line.key + "'");
    }
  }
}

void read_arm(const std::string &name, const std::string &text, input_data &data,
              diagnostics &diags) {
  arm_data &arm = data.arm;
  arm.file = name;
  std::vector<def_line> lines = split_lines(name, text, diags);
  enum { none, features, arch, cpu, fpu } section = none;
  for (const def_line &line : lines) {
    auto bad = [&](const std::string &why) { diags.error(name, line.number, why); };
    const std::vector<word> &w = line.words;
    if (!line.indented) {
      section = none;
      if (w.size() != 1) {
        bad("expected 'features', 'arch', 'cpu' or 'fpu' and one name");
        continue;
      }
      if (line.key == "features") {
        section = features;
        arm.feature_lists.push_back({w[0].text, line.number, {}});
      } else if (line.key == "arch") {
        section = arch;
        arm.archs.emplace_back();
        arm.archs.back().name = w[0].text;
        arm.archs.back().line = line.number;
      } else if (line.key == "cpu") {
        section = cpu;
        arm.cpus.emplace_back();
        arm.cpus.back().name = w[0].text;
        arm.cpus.back().line = line.number;
      } else if (line.key == "fpu") {
        section = fpu;
        arm.fpus.emplace_back();
        arm.fpus.back().name = w[0].text;
        arm.fpus.back().line = line.number;
      } else {
        bad("unknown record '" + line.key + "'");
      }
      continue;
    }
    std::vector<word> tail(w.begin() + (w.empty() ? 0 : 1), w.end());
    const std::string &k = line.key;
    if (section == features) {
      arm_feature f;
      f.remove = k == "remove";
      f.alias = k == "alias";
      if ((k != "feature" && !f.remove && !f.alias) || w.empty()) {
        bad("expected 'feature', 'remove' or 'alias' with a name and ISA bits");
        continue;
      }
      f.name = w[0].text;
      if (!parse_bits(tail, f.isa)) bad("bad ISA bit list");
      arm.feature_lists.back().features.push_back(f);
    } else if (section == arch) {
      arm_arch &a = arm.archs.back();
      int64_t n;
      if (k == "code" && w.size() == 1) a.code = w[0].text;
      else if (k == "base" && w.size() == 1 && parse_integer(w[0].text, n)) a.base = static_cast<int>(n);
      else if (k == "profile" && w.size() == 1 && (w[0].text == "A" || w[0].text == "R" || w[0].text == "M"))
        a.profile = w[0].text;
      else if (k == "isa") {
        if (!parse_bits(w, a.isa)) bad("bad ISA bit list");
      } else if (k == "features" && w.size() == 1) a.features = w[0].text;
      else if (k == "tune" && w.size() == 1) a.tune = w[0].text;
      else bad("bad architecture entry '" + k + "'");
    } else if (section == cpu) {
      arm_cpu &c = arm.cpus.back();
      if (k == "arch" && w.size() == 1) c.arch = w[0].text;
      else if (k == "alias" && (w.size() == 1 || (w.size() == 2 && w[1].text == "hidden")))
        c.aliases.push_back({w[0].text, w.size() == 2});
      else if (k == "isa") {
        if (!parse_bits(w, c.isa)) bad("bad ISA bit list");
      } else if (k == "features" && w.size() == 1) c.features = w[0].text;
      else bad("bad processor entry '" + k + "'");
    } else if (section == fpu) {
      if (k != "isa" || !parse_bits(w, arm.fpus.back().isa)) bad("an FPU takes one 'isa' entry");
    } else {
      bad("entry outside a record");
    }
  }
}

void read_fields(const std::string &name, const std::string &text, input_data &data,
                 diagnostics &diags) {
  for (const def_line &line : split_lines(name, text, diags)) {
    const std::vector<word> &w = line.words;
    if (line.indented || line.key != "field" || w.size() < 2 || w.size() > 3) {
      diags.error(name, line.number, "expected 'field NAME TYPE [INIT]'");
      continue;
    }
    field_record f;
    f.file = name;
    f.line = line.number;
    f.name = w[0].text;
    f.type = w[1].text;
    if (w.size() == 3) f.init = w[2].text;
    data.fields.push_back(f);
  }
}

}  // namespace optgen
