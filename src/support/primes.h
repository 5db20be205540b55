// The prime sizes of the open-addressing hash tables.
//
// Both the pointer hash table of the support library and the common
// library's hash_table size their slot arrays from the same 30 primes, the
// largest below 2^k for k = 3 to 32.  Every lookup needs h mod p and
// h mod (p - 2); each row carries reciprocal multipliers so that these are
// computed with a multiplication and shifts instead of a division
// (division by invariant integers: t = (h * m) >> 32,
// q = (t + ((h - t) >> 1)) >> shift, remainder = h - q * d).
#ifndef VORN_SUPPORT_PRIMES_H
#define VORN_SUPPORT_PRIMES_H

#include <cstdint>

struct prime_row {
  uint32_t prime;
  uint32_t inverse;          // multiplier for the prime
  uint32_t inverse_minus_2;  // multiplier for the prime minus 2
  uint32_t shift;
};

enum { PRIME_TABLE_ROWS = 30 };
extern const prime_row prime_table[PRIME_TABLE_ROWS];

// The smallest row whose prime is at least N, or PRIME_TABLE_ROWS when N is
// above the largest prime.
unsigned prime_index_at_least(uint64_t n);

inline uint32_t prime_table_mod_1(uint32_t x, uint32_t divisor, uint32_t inverse,
                                  uint32_t shift) {
  uint32_t t = static_cast<uint32_t>((static_cast<uint64_t>(x) * inverse) >> 32);
  uint32_t q = (t + ((x - t) >> 1)) >> shift;
  return x - q * divisor;
}

// H mod the prime of row INDEX.
inline uint32_t prime_table_mod(uint32_t h, unsigned index) {
  const prime_row &row = prime_table[index];
  return prime_table_mod_1(h, row.prime, row.inverse, row.shift);
}

// H mod (the prime of row INDEX minus 2), the base of the probe step.
inline uint32_t prime_table_mod_minus_2(uint32_t h, unsigned index) {
  const prime_row &row = prime_table[index];
  return prime_table_mod_1(h, row.prime - 2, row.inverse_minus_2, row.shift);
}

#endif
