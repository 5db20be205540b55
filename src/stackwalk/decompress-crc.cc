// The standard CRC-32 (ISO-HDLC, as in zlib, xz and the debug-link check):
// polynomial 0x04C11DB7 taken bit-reflected (0xEDB88320), initial value and
// final complement all ones.  One table lookup per byte; the 256-entry table
// is computed by the compiler.
#include "stackwalk/decompress.h"

namespace {

const uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320;

struct crc_table {
  uint32_t entry[256];
};

constexpr crc_table make_crc_table() {
  crc_table table = {};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ REFLECTED_POLYNOMIAL : value >> 1;
    table.entry[byte] = value;
  }
  return table;
}

constexpr crc_table crc32_table = make_crc_table();

}  // namespace

uint32_t stackwalk_crc32(uint32_t crc, const unsigned char *data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i)
    crc = crc32_table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
