// Searches arbitrary header names through a small include tree whose first
// directory has an arbitrary remap file.  The input is the remap file's
// text, a NUL byte, then names separated by newlines.  Inputs whose names
// or paths could leave the tree (absolute names, "..") are skipped, so
// that only the tree's own files are opened.  Every search gives a record
// for the name; a second search gives the same record; every found file is
// entered; nothing leaks when the reader goes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libprep/include-search.h"
#include "libprep/line-map.h"
#include "libprep/reader.h"
#include "support/alloc.h"

namespace {

bool ignore_diagnostic(preproc_reader *, int, int, annotated_location *, const char *,
                       va_list *) {
  return true;
}

std::string &tree() {
  static std::string base;
  return base;
}

void remove_tree() {
  std::string command = "rm -rf '" + tree() + "'";
  if (system(command.c_str()) != 0) return;
}

bool make_tree() {
  if (!tree().empty()) return true;
  char pattern[] = "/tmp/vorn-fuzz-tree-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  tree() = pattern;
  atexit(remove_tree);
  mkdir((tree() + "/inc").c_str(), 0755);
  mkdir((tree() + "/inc/sub").c_str(), 0755);
  mkdir((tree() + "/sys").c_str(), 0755);
  for (const char *name : {"/inc/a.h", "/inc/sub/b.h", "/sys/c.h"}) {
    FILE *f = fopen((tree() + name).c_str(), "w");
    if (!f) return false;
    fputs("int x;\n", f);
    fclose(f);
  }
  return true;
}

bool stays_in_tree(const std::string &text) {
  if (text.find("..") != std::string::npos) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    unsigned char before = i ? static_cast<unsigned char>(text[i - 1]) : '\n';
    if (before <= ' ') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t split = input.find('\0');
  if (split == std::string::npos || !stays_in_tree(input) || !make_tree()) return 0;
  FILE *remap = fopen((tree() + "/inc/header.vorn").c_str(), "w");
  if (!remap) return 0;
  fwrite(input.data(), 1, split, remap);
  fclose(remap);

  linemap_set set;
  linemap_prepare_set(&set, 1);
  linemap_start_map(&set, LC_ENTER, 0, "main.c", 1);
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, &set);
  reader->cb.report_diagnostic = ignore_diagnostic;
  reader->opts.use_remap_files = true;
  reader->opts.canonicalise_system_paths = true;
  include_dir inc = {}, sys = {};
  inc.name = checked_strdup((tree() + "/inc").c_str());
  sys.name = checked_strdup((tree() + "/sys").c_str());
  sys.system_level = 1;
  inc.next = &sys;
  set_search_chains(reader, &inc, &sys, true);

  size_t start = split + 1;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string name = input.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name.find('\0') != std::string::npos) continue;
    bool angle = name.size() % 2;
    header_exists(reader, name.c_str(), angle, INCLUDE_PLAIN);
    include_dir *dir = first_search_dir(reader, name.c_str(), angle, INCLUDE_PLAIN);
    source_file *file = find_file_record(reader, name.c_str(), dir, angle, FIND_NORMAL, 0);
    if (!file || find_file_record(reader, name.c_str(), dir, angle, FIND_NORMAL, 0) != file)
      abort();
    if (!file->open_errno) enter_file_buffer(reader, file, INCLUDE_PLAIN, 0);
  }
  preproc_reader_destroy(reader);
  free(inc.name);
  free(sys.name);
  free(set.ordinary_maps);
  free(set.adhoc_array);
  linemap_free_adhoc_table(&set);
  return 0;
}
