// Quotes arbitrary source files under diagnostics with arbitrary ranges,
// labels and fix-its, and checks that every quotation is whole lines.
//
// Input: byte 0 holds the display flags (line numbers, labels, escaping
// and its format, colour, coloured source, ruler); byte 1 the tab stop,
// byte 2 the caret width (0 for unlimited), byte 3 the minimum margin
// width, byte 4 the number of ranges and byte 5 the number of fix-its.
// Then 6 bytes per range (caret line and column, start column, finish
// line offset and column, display kind) and 4 per fix-it (line, column,
// replaced length, text).  The rest is the file.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostic-show-locus.h"
#include "diagnostic.h"
#include "fuzz-temp-file.h"
#include "input.h"
#include "libprep/line-map.h"

namespace {

class fuzz_label : public source_range_label {
 public:
  owned_label_text get_text(unsigned index) const override {
    static const char *const texts[] = {"label", nullptr, "a much longer label", "\xe4\xb8\xad"};
    return owned_label_text::borrow(texts[index % 4]);
  }
};

const unsigned MAX_COLUMN = 127;

struct reader {
  const uint8_t *data;
  size_t size;
  uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  reader in = {data, size};
  uint8_t flags = in.next();
  int tab_stop = 1 + in.next() % 16;
  uint8_t caret_width = in.next();
  int min_margin = in.next() % 8;
  unsigned range_count = 1 + in.next() % 5;
  unsigned fixit_count = in.next() % 4;
  uint8_t range_bytes[5][6];
  for (unsigned i = 0; i < range_count; ++i)
    for (uint8_t &b : range_bytes[i]) b = in.next();
  uint8_t fixit_bytes[3][4];
  for (unsigned i = 0; i < fixit_count; ++i)
    for (uint8_t &b : fixit_bytes[i]) b = in.next();
  std::string text(reinterpret_cast<const char *>(in.data), in.size);
  if (!write_fuzz_temp_file(text)) return 0;

  static bool engine_ready = false;
  diagnostic_engine *engine = global_diagnostic_engine;
  if (!engine_ready) {
    diagnostic_engine_init(engine, 0);
    engine_ready = true;
  }
  engine->show_caret = true;
  engine->show_line_numbers = flags & 1;
  engine->show_labels = flags & 2;
  engine->escape_format = static_cast<diagnostic_escape_format>((flags >> 3) & 1);
  engine->printer->colour_on = flags & 16;
  engine->colorize_source = flags & 32;
  engine->show_ruler = flags & 64;
  engine->tab_stop = tab_stop;
  engine->caret_width = caret_width == 0 ? INT_MAX : caret_width;
  engine->min_margin_width = min_margin;
  engine->last_quoted_location = UNKNOWN_LOCATION;
  diagnostics_file_cache_forcibly_evict_file(fuzz_temp_path());

  unsigned lines = 1;
  for (char c : text) lines += c == '\n';
  linemap_set set;
  linemap_prepare_set(&set, BUILTINS_LOCATION);
  linemap_start_map(&set, LC_ENTER, 0, fuzz_temp_path(), 1);
  for (unsigned line = 1; line <= lines + 2; ++line) linemap_begin_line(&set, line, MAX_COLUMN + 1);
  linemap_location_for_column(&set, MAX_COLUMN);
  global_line_table = &set;
  const ordinary_map *map = &set.ordinary_maps[0];
  auto at = [&](unsigned line, unsigned column) {
    line = 1 + line % (lines + 2);
    return linemap_location_for_line_column(&set, map, line, column % (MAX_COLUMN + 1));
  };

  fuzz_label label;
  annotated_location where(&set, UNKNOWN_LOCATION);
  for (unsigned i = 0; i < range_count; ++i) {
    const uint8_t *b = range_bytes[i];
    location_t caret = at(b[0], b[1]);
    location_t loc = make_range_location(caret, at(b[0], b[2]), at(b[0] + b[3] % 4, b[4]));
    uint32_t kind = b[5] % 3;
    if (i == 0)
      where.replace_range(0, loc, kind);
    else
      where.append_range(loc, kind, (b[5] & 4) ? &label : nullptr);
  }
  static const char *const fixit_texts[] = {"", "x", "longer text", "line\n", "\t\xc3\xa9"};
  for (unsigned i = 0; i < fixit_count; ++i) {
    const uint8_t *b = fixit_bytes[i];
    unsigned column = 1 + b[1] % MAX_COLUMN;
    unsigned next = std::min(MAX_COLUMN, column + b[2] % 6);
    where.add_fixit(at(b[0], column), at(b[0], next), fixit_texts[b[3] % 5]);
  }
  where.escape_source = flags & 4;

  show_source_locus(engine, &where, (flags & 128) ? DK_PATH : DK_ERROR);
  std::string out = pp_finished_text(engine->printer);
  pp_discard_output(engine->printer);
  if (!out.empty() && out.back() != '\n') abort();

  global_line_table = nullptr;
  free(set.ordinary_maps);
  free(set.adhoc_array);
  linemap_free_adhoc_table(&set);
  return 0;
}
