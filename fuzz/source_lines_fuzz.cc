// Reads arbitrary files through the source-file cache and checks every line
// it hands out against a plain split of the bytes at newlines, and its
// checkpoints against the rule that makes them: the first line starting in
// each window, the same however the lines were asked for.
//
// The first input byte picks the options: whether a UTF-8 byte-order mark is
// skipped, and the order of the requests (at random; each line twice in
// turn, as two diagnostics on every line ask; from the last line back to the
// first).  The second byte seeds the random order; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz-temp-file.h"
#include "input.h"

namespace {

struct split_line {
  uint64_t start;
  std::string text;
};

std::vector<split_line> split_lines(const std::string &text) {
  std::vector<split_line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back({start, text.substr(start, end - start)});
    start = end + 1;
  }
  return lines;
}

// The line to ask for at step I of COUNT lines (requests may pass the end).
uint32_t request(uint8_t order, uint32_t i, uint32_t count, uint32_t *state) {
  switch (order) {
    case 1:
      return i / 2 + 1;
    case 2:
      return count + 1 > i ? count + 1 - i : 1;
    default:
      *state = *state * 1103515245u + 12345u;
      return (*state >> 8) % (count + 2) + 1;
  }
}

// Whether SLOT's checkpoints, once every line was read, are the first line
// of each window among LINES.
bool checkpoints_follow_the_rule(const source_file_slot *slot,
                                 const std::vector<split_line> &lines) {
  std::vector<uint64_t> expected;
  uint64_t window = slot->record_window;
  for (uint64_t i = 0; i < lines.size(); ++i)
    if (expected.empty() || lines[i].start / window > lines[expected.back()].start / window)
      expected.push_back(i);
  if (expected.size() != vec_length(slot->line_records)) return false;
  for (uint32_t k = 0; k < expected.size(); ++k) {
    const source_line_record &record = (*slot->line_records)[k];
    const split_line &line = lines[expected[k]];
    if (record.line != expected[k] + 1 || record.start != line.start ||
        record.end != line.start + line.text.size())
      return false;
  }
  return vec_length(slot->line_records) < SOURCE_LINE_RECORD_LIMIT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint8_t options = data[0];
  uint32_t state = data[1] * 2654435761u + 1;
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  if (!write_fuzz_temp_file(text)) return 0;
  bool skip_bom = options & 1;
  uint8_t order = (options >> 1) & 3;
  std::string visible = text;
  if (skip_bom && visible.compare(0, 3, "\xEF\xBB\xBF") == 0) visible.erase(0, 3);
  std::vector<split_line> lines = split_lines(visible);
  uint32_t count = static_cast<uint32_t>(lines.size());
  source_file_cache cache;
  source_file_cache_init(&cache);
  source_file_cache_set_input_context(&cache, nullptr, skip_bom);
  source_file_slot *slot = source_file_cache_add_file(&cache, fuzz_temp_path());
  if (!slot) abort();
  uint32_t steps = order == 0 ? 64 : 2 * (count + 1);
  for (uint32_t i = 0; i < steps; ++i) {
    uint32_t n = request(order, i, count, &state);
    char_span line = read_line_num(slot, n);
    if (n > count) {
      if (line) abort();
    } else if (!line || std::string(line.text, line.length) != lines[n - 1].text) {
      abort();
    }
  }
  if (count > 0 && (!read_line_num(slot, count) || !checkpoints_follow_the_rule(slot, lines)))
    abort();
  // Read afresh, the last line tells whether the file ends in a newline.
  forcibly_evict_file(&cache, fuzz_temp_path());
  slot = source_file_cache_add_file(&cache, fuzz_temp_path());
  if (!slot) abort();
  if (count > 0 &&
      (!read_line_num(slot, count) || slot->missing_final_newline != (visible.back() != '\n')))
    abort();
  source_file_cache_release(&cache);
  return 0;
}
