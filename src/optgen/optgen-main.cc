// optgen DATA-DIR OUT-DIR: reads options.def, enums.def, arm-cpus.def and
// fields.def from DATA-DIR and writes options-data.h and options-data.cc to
// OUT-DIR, with the ARM tables in arm-cpu-data.h and arm-cpu-data.cc.  A file is rewritten only when its contents change, so that an
// unchanged table does not rebuild its users.  Any problem in the data is
// printed as "file:line: message" and the exit status is 1.
// implications.def adds the implication rules to options-data.cc.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "optgen/optgen.h"

namespace {

bool read_file(const std::string &path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool write_if_changed(const std::string &path, const std::string &text) {
  std::string old;
  if (read_file(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: optgen DATA-DIR OUT-DIR\n");
    return 1;
  }
  std::string data_dir = argv[1], out_dir = argv[2];
  optgen::input_data data;
  optgen::diagnostics diags;
  struct {
    const char *name;
    void (*reader)(const std::string &, const std::string &, optgen::input_data &, optgen::diagnostics &);
  } const files[] = {{"arm-cpus.def", optgen::read_arm},
                     {"enums.def", optgen::read_enums},
                     {"fields.def", optgen::read_fields},
                     {"options.def", optgen::read_options},
                     {"implications.def", optgen::read_implications}};
  for (const auto &f : files) {
    std::string path = data_dir + "/" + f.name, text;
    if (!read_file(path, text)) {
      fprintf(stderr, "optgen: cannot read %s\n", path.c_str());
      return 1;
    }
    f.reader(path, text, data, diags);
  }
  optgen::option_table table;
  if (!diags.failed()) optgen::build_table(data, table, diags);
  if (!diags.failed()) optgen::build_implications(data, table, diags);
  if (diags.failed()) {
    for (const std::string &m : diags.messages) fprintf(stderr, "%s\n", m.c_str());
    fprintf(stderr, "optgen: %zu problem(s) in the option data; nothing written\n", diags.messages.size());
    return 1;
  }
  if (!write_if_changed(out_dir + "/options-data.h", optgen::emit_header(table)) ||
      !write_if_changed(out_dir + "/options-data.cc", optgen::emit_source(table)) ||
      !write_if_changed(out_dir + "/arm-cpu-data.h", optgen::emit_arm_header(data.arm)) ||
      !write_if_changed(out_dir + "/arm-cpu-data.cc", optgen::emit_arm_source(data.arm))) {
    fprintf(stderr, "optgen: cannot write to %s\n", out_dir.c_str());
    return 1;
  }
  return 0;
}
