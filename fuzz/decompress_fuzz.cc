// Feeds damaged compressed data to every decoder of debugging sections:
// none may crash, hang or write outside its output, and whatever claims
// success must have filled its output exactly.
//
// Input: one mode byte, then for the modes with an output of the caller's
// choosing two size bytes (little-endian, times the mode's scale), then the
// data.  Modes: zlib inflation and raw LZMA2 decoding into an exactly sized
// heap buffer (so that the address sanitizer sees any write past it), the
// xz container, the ".zdebug" and ELF compression-header forms on the
// library's page allocator, and the Huffman table builder.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stackwalk/decompress-lzma.h"
#include "stackwalk/decompress.h"
#include "stackwalk/internal.h"

namespace {

enum fuzz_mode { INFLATE, LZMA2, XZ, ZDEBUG, CHDR, TABLE, MODE_COUNT };

void check(bool ok) {
  if (!ok)
    abort();
}

void ignore_failure(void *, const char *, int) {}

stackwalk_context *context() {
  static stackwalk_context the_context{};
  return &the_context;
}

size_t output_size(const uint8_t *data, size_t scale) {
  return (data[0] | (static_cast<size_t>(data[1]) << 8)) * scale;
}

void fuzz_inflate(const uint8_t *data, size_t size) {
  static inflate_work_area work;
  size_t out_size = output_size(data, 4);
  unsigned char *out = static_cast<unsigned char *>(malloc(out_size ? out_size : 1));
  inflate_zlib(data + 2, size - 2, &work, out, out_size);
  free(out);
}

void fuzz_lzma2(const uint8_t *data, size_t size) {
  static lzma_probabilities probabilities;
  size_t out_size = output_size(data, 16);
  unsigned char *out = static_cast<unsigned char *>(malloc(out_size ? out_size : 1));
  size_t position = 2, produced = 0;
  if (lzma2_decode(data, size, &position, &probabilities, out, out_size, &produced))
    check(position <= size && produced <= out_size);
  free(out);
}

void release(unsigned char *out, size_t out_size) {
  if (out != nullptr)
    stackwalk_free(context(), out, out_size, ignore_failure, nullptr);
}

void fuzz_sections(fuzz_mode mode, const uint8_t *data, size_t size) {
  static inflate_work_area work;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  int result;
  if (mode == XZ)
    result = xz_decompress(context(), data, size, ignore_failure, nullptr, &out, &out_size);
  else if (mode == ZDEBUG)
    result = zdebug_decompress(context(), data, size, &work, ignore_failure, nullptr, &out,
                               &out_size);
  else
    result = chdr_decompress(context(), data, size, &work, ignore_failure, nullptr, &out,
                             &out_size);
  if (mode != XZ)
    check(result == 1);
  check(result == 1 || (out == nullptr && out_size == 0));
  release(out, out_size);
}

void fuzz_table(const uint8_t *data, size_t size) {
  static inflate_work_area work;
  uint8_t lengths[INFLATE_MAX_CODES];
  size_t count = size < INFLATE_MAX_CODES ? size : INFLATE_MAX_CODES;
  for (size_t i = 0; i < count; ++i)
    lengths[i] = data[i] % 17;
  uint16_t table[INFLATE_TABLE_ENTRIES];
  if (!inflate_build_table(lengths, count, &work, table))
    return;
  // Every secondary table lies inside the table.
  for (unsigned i = 0; i < INFLATE_PRIMARY_ENTRIES; ++i) {
    if (!(table[i] & INFLATE_SECONDARY))
      continue;
    unsigned width = (table[i] >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK;
    check(INFLATE_PRIMARY_ENTRIES + (table[i] & INFLATE_SYMBOL_MASK) + (1u << width) <=
          INFLATE_TABLE_ENTRIES);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  fuzz_mode mode = static_cast<fuzz_mode>(data[0] % MODE_COUNT);
  ++data;
  --size;
  switch (mode) {
  case INFLATE:
    fuzz_inflate(data, size);
    break;
  case LZMA2:
    fuzz_lzma2(data, size);
    break;
  case TABLE:
    fuzz_table(data, size);
    break;
  default:
    fuzz_sections(mode, data, size);
    break;
  }
  return 0;
}
