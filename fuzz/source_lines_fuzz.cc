// Reads arbitrary files through the source-file cache and checks every line
// it hands out against a plain split of the bytes at newlines.
//
// The first input byte picks the options: whether a UTF-8 byte-order mark is
// skipped, and how many lines the line table claims for the file (none, the
// true count, or a wrong one), which decides the sampled line records that
// backward requests use.  The second byte seeds the order of the requests;
// the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz-temp-file.h"
#include "input.h"
#include "libprep/line-map.h"

namespace {

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line table that gives the file CLAIMED lines.
void fill_line_table(linemap_set *set, uint32_t claimed) {
  linemap_prepare_set(set, BUILTINS_LOCATION);
  if (claimed == 0) return;
  linemap_start_map(set, LC_ENTER, 0, fuzz_temp_path(), 1);
  for (uint32_t line = 1; line <= claimed; ++line) linemap_begin_line(set, line, 80);
}

void free_line_table(linemap_set *set) {
  free(set->ordinary_maps);
  free(set->adhoc_array);
  linemap_free_adhoc_table(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint8_t options = data[0];
  uint32_t state = data[1] * 2654435761u + 1;
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  if (!write_fuzz_temp_file(text)) return 0;
  bool skip_bom = options & 1;
  std::string visible = text;
  if (skip_bom && visible.compare(0, 3, "\xEF\xBB\xBF") == 0) visible.erase(0, 3);
  std::vector<std::string> lines = split_lines(visible);
  uint32_t count = static_cast<uint32_t>(lines.size());
  uint32_t claims[] = {0, count, count / 2, count + 7};
  linemap_set set;
  fill_line_table(&set, claims[(options >> 1) & 3]);
  global_line_table = &set;
  source_file_cache cache;
  source_file_cache_init(&cache);
  source_file_cache_set_input_context(&cache, nullptr, skip_bom);
  source_file_slot *slot = source_file_cache_add_file(&cache, fuzz_temp_path());
  if (!slot) abort();
  for (int i = 0; i < 64; ++i) {
    state = state * 1103515245u + 12345u;
    uint32_t n = (state >> 8) % (count + 2) + 1;
    char_span line = read_line_num(slot, n);
    if (n > count) {
      if (line) abort();
    } else if (!line || std::string(line.text, line.length) != lines[n - 1]) {
      abort();
    }
  }
  // Read afresh, the last line tells whether the file ends in a newline.
  forcibly_evict_file(&cache, fuzz_temp_path());
  slot = source_file_cache_add_file(&cache, fuzz_temp_path());
  if (!slot) abort();
  if (count > 0 &&
      (!read_line_num(slot, count) || slot->missing_final_newline != (visible.back() != '\n')))
    abort();
  source_file_cache_release(&cache);
  global_line_table = nullptr;
  free_line_table(&set);
  return 0;
}
