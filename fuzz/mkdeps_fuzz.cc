// Feeds arbitrary bytes to the dependency record twice over.
//
// First the bytes after the options byte are restored as a saved
// dependency list: the restore must fail cleanly or add only non-empty
// names.  Then the same bytes, split at newlines, become a vpath list (the
// first line) and targets, prerequisites and module imports (the rest, by
// turns); the rules are written with the width and options of the first
// byte, the prerequisites must survive a save and restore unchanged, and
// every target name, quoted for make on its own, must decode back to the
// name recorded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libprep/mkdeps.h"

namespace {

std::vector<std::string> split_lines(const uint8_t *data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(data[i]);
  }
  return lines;
}

// What a memory stream holds after WRITE.
template <typename Write>
std::string written(Write write) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  if (!stream) abort();
  write(stream);
  fclose(stream);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// Undoes quoting for make; false when TEXT holds something quoting cannot
// have made (a lone '$', an unescaped blank or '#').
bool unquote(const std::string &text, std::string *out) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '$') {
      if (i + 1 >= text.size() || text[i + 1] != '$') return false;
      *out += '$';
      i += 2;
    } else if (c == '\\') {
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      char next = i + run < text.size() ? text[i + run] : '\0';
      if (next == ' ' || next == '\t') {
        if (run % 2 == 0) return false;
        out->append(run / 2, '\\');
        *out += next;
        i += run + 1;
      } else if (next == '#') {
        out->append(run - 1, '\\');
        *out += '#';
        i += run + 1;
      } else {
        out->append(run, '\\');
        i += run;
      }
    } else if (c == ' ' || c == '\t' || c == '#') {
      return false;
    } else {
      *out += c;
      ++i;
    }
  }
  return true;
}

void check_restore(const uint8_t *data, size_t size) {
  FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!stream) abort();
  deps_record *record = deps_create();
  if (deps_read_binary(record, stream, "self") == 0) {
    for (size_t i = 0; i < record->prerequisites.count; ++i)
      if (record->prerequisites.names[i][0] == '\0') abort();
  }
  fclose(stream);
  deps_destroy(record);
}

void check_round_trip(const deps_record *record) {
  std::string saved = written([&](FILE *stream) {
    if (deps_write_binary(record, stream) != 0) abort();
  });
  FILE *stream = fmemopen(saved.data(), saved.size(), "rb");
  if (!stream) abort();
  deps_record *restored = deps_create();
  // A self name no saved name can equal: every name comes back.
  if (deps_read_binary(restored, stream, "") != 0) abort();
  if (restored->prerequisites.count != record->prerequisites.count) abort();
  for (size_t i = 0; i < record->prerequisites.count; ++i)
    if (strcmp(restored->prerequisites.names[i], record->prerequisites.names[i]) != 0) abort();
  fclose(stream);
  deps_destroy(restored);
}

void check_quoting(const std::string &name, const char *vpath) {
  if (name.empty() || name.find('\0') != std::string::npos) return;
  deps_record *record = deps_create();
  deps_set_vpath_list(record, vpath);
  deps_push_target(record, name.c_str(), true);
  deps_add_dep(record, "d");
  std::string text =
      written([&](FILE *stream) { deps_write_make_rules(record, stream, 0, false, false); });
  const std::string tail = ": d\n";
  if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    abort();
  std::string decoded;
  if (!unquote(text.substr(0, text.size() - tail.size()), &decoded)) abort();
  if (decoded != record->targets.names[0]) abort();
  deps_destroy(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint8_t options = data[0];
  ++data;
  --size;
  check_restore(data, size);

  std::vector<std::string> lines = split_lines(data, size);
  const std::string &vpath = lines[0];
  deps_record *record = deps_create();
  deps_set_vpath_list(record, vpath.c_str());
  for (size_t i = 1; i < lines.size(); ++i) {
    const char *name = lines[i].c_str();
    switch (i % 4) {
      case 0:
        deps_push_target(record, name, true);
        break;
      case 1:
        deps_push_target(record, name, false);
        break;
      case 2:
        if (name[0] != '\0') deps_add_dep(record, name);
        break;
      default:
        deps_push_module_import(record, name);
        break;
    }
  }
  if (options & 1) {
    const char *module_name = lines.size() > 1 ? lines[1].c_str() : nullptr;
    const char *interface_name = lines.size() > 2 ? lines[2].c_str() : nullptr;
    deps_add_module_target(record, module_name, interface_name, options & 2);
  }
  const unsigned widths[] = {0, 10, 34, 72};
  written([&](FILE *stream) {
    deps_write_make_rules(record, stream, widths[(options >> 2) & 3], options & 16, options & 32);
  });
  check_round_trip(record);
  deps_destroy(record);

  for (size_t i = 1; i < lines.size() && i < 16; ++i) check_quoting(lines[i], vpath.c_str());
  return 0;
}
