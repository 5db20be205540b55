// Helpers of the decompression tests: one context for all of them, a deflate bit writer for hand-made streams, and the
// reader of the vector file that the generator script writes.
#ifndef VORN_TESTS_STACKWALK_DECOMPRESS_TEST_SUPPORT_H
#define VORN_TESTS_STACKWALK_DECOMPRESS_TEST_SUPPORT_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stackwalk/decompress.h"
#include "stackwalk/stackwalk.h"
#include "stackwalk/test-callbacks.h"

using bytes = std::vector<unsigned char>;

// One context for the whole test program, as in a real process.
inline stackwalk_context *test_context() {
  static stackwalk_context context{};
  return &context;
}

inline bytes to_bytes(const std::string &text) { return bytes(text.begin(), text.end()); }

// Bits least significant first, as deflate packs its fields.
struct bit_writer {
  bytes out;
  unsigned used = 0;  // bits used in the last byte

  void put(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used == 0)
        out.push_back(0);
      out.back() |= static_cast<unsigned char>(((value >> i) & 1) << used);
      used = (used + 1) % 8;
    }
  }
  // A Huffman code, sent most significant bit first.
  void put_code(unsigned code, unsigned length) {
    for (unsigned i = length; i-- > 0;)
      put((code >> i) & 1, 1);
  }
  void align() { used = 0; }
};

// Deflate's fixed literal/length code (RFC 1951 3.2.6).
inline void put_fixed_literal(bit_writer *w, unsigned symbol) {
  if (symbol < 144)
    w->put_code(0x30 + symbol, 8);
  else if (symbol < 256)
    w->put_code(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    w->put_code(symbol - 256, 7);
  else
    w->put_code(0xC0 + symbol - 280, 8);
}

inline uint32_t reference_adler32(const bytes &data) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Wraps deflate data in a zlib header and the Adler-32 of EXPECTED.
inline bytes zlib_wrap(const bytes &deflate, const bytes &expected) {
  bytes out = {0x78, 0x9C};
  out.insert(out.end(), deflate.begin(), deflate.end());
  uint32_t adler = reference_adler32(expected);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(adler >> shift));
  return out;
}

// Inflates INPUT into a buffer of exactly SIZE bytes (so that the address
// sanitizer sees any write past it).
inline int inflate_exact(const bytes &input, size_t size, bytes *output) {
  static inflate_work_area work;
  output->assign(size, 0xAA);
  return inflate_zlib(input.data(), input.size(), &work, output->data(), size);
}

struct test_vector {
  std::string name;
  char kind;  // 'z'/'Z': zlib good/bad, 'x'/'X': xz good/bad
  bytes input;
  bytes output;
};

inline uint32_t read_le32(const bytes &data, size_t pos) {
  return data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) |
         (static_cast<uint32_t>(data[pos + 3]) << 24);
}

// The records written by decompress_vectors.py.
inline std::vector<test_vector> read_test_vectors() {
  std::ifstream in(DECOMPRESS_VECTORS_FILE, std::ios::binary);
  bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<test_vector> vectors;
  size_t pos = 0;
  while (pos < all.size()) {
    test_vector v;
    size_t name_length = all[pos++];
    v.name.assign(all.begin() + pos, all.begin() + pos + name_length);
    pos += name_length;
    v.kind = static_cast<char>(all[pos++]);
    size_t size = read_le32(all, pos);
    v.input.assign(all.begin() + pos + 4, all.begin() + pos + 4 + size);
    pos += 4 + size;
    size = read_le32(all, pos);
    v.output.assign(all.begin() + pos + 4, all.begin() + pos + 4 + size);
    pos += 4 + size;
    vectors.push_back(v);
  }
  return vectors;
}

#endif
