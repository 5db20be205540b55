// Sets of bytes made at compile time, for scans that pass over every byte
// outside the set with one table look-up each.
#ifndef VORN_SUPPORT_BYTE_SET_H
#define VORN_SUPPORT_BYTE_SET_H

#include <cstddef>

struct byte_set {
  bool has[256];
};

// The set of the bytes of BYTES (its final NUL left out).
template <size_t N>
constexpr byte_set make_byte_set(const char (&bytes)[N]) {
  byte_set set = {};
  for (size_t i = 0; i + 1 < N; ++i) set.has[static_cast<unsigned char>(bytes[i])] = true;
  return set;
}

#endif
