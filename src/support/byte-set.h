// Sets of bytes: made at compile time, for scans that pass over every byte
// outside the set with one table look-up each, or filled at run time (the
// bytes a regular-expression instruction can consume).
#ifndef VORN_SUPPORT_BYTE_SET_H
#define VORN_SUPPORT_BYTE_SET_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether A and B hold a byte in common.  Members are 0 or 1, so eight of
// them at a time are compared as one word.
inline bool byte_sets_meet(const byte_set &a, const byte_set &b) {
  for (size_t i = 0; i < sizeof a.has; i += sizeof(uint64_t)) {
    uint64_t x, y;
    memcpy(&x, a.has + i, sizeof x);
    memcpy(&y, b.has + i, sizeof y);
    if (x & y) return true;
  }
  return false;
}

#endif
