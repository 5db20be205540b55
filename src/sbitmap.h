// Fixed-size bit sets.
//
// A map is one allocation: its bit count, its word count and then the
// 64-bit words, bit I being bit I % 64 of word I / 64.  Whole-map operations
// run word by word; the combining ones report whether the destination
// changed as the OR of (new word ^ old word), so no operation branches per
// bit.  Operations that fill whole words with ones keep the bits of the
// last word at or above the bit count clear.
#ifndef VORN_SBITMAP_H
#define VORN_SBITMAP_H

#include <cstdint>
#include <cstdio>

struct sbitmap {
  uint32_t n_bits;  // bits in the map
  uint32_t size;    // 64-bit words in the map

  uint64_t *words() { return reinterpret_cast<uint64_t *>(this + 1); }
  const uint64_t *words() const { return reinterpret_cast<const uint64_t *>(this + 1); }
};

sbitmap *sbitmap_create(unsigned n_bits);
sbitmap *sbitmap_resize(sbitmap *map, unsigned n_bits, int default_bit);
sbitmap *sbitmap_set_size(sbitmap *map, unsigned n_bits);
sbitmap **sbitmap_vector_create(unsigned count, unsigned n_bits);

inline bool sbitmap_bit_p(const sbitmap *map, unsigned bit) {
  return (map->words()[bit / 64] >> (bit % 64)) & 1;
}
inline void sbitmap_set_bit(sbitmap *map, unsigned bit) {
  map->words()[bit / 64] |= uint64_t{1} << (bit % 64);
}
inline void sbitmap_clear_bit(sbitmap *map, unsigned bit) {
  map->words()[bit / 64] &= ~(uint64_t{1} << (bit % 64));
}

void sbitmap_clear_all(sbitmap *map);
void sbitmap_set_all(sbitmap *map);
void sbitmap_copy_bits(sbitmap *dst, const sbitmap *src);
bool sbitmap_same_p(const sbitmap *a, const sbitmap *b);
bool sbitmap_all_clear_p(const sbitmap *map);
bool sbitmap_subset_p(const sbitmap *a, const sbitmap *b);
bool sbitmap_intersects_p(const sbitmap *a, const sbitmap *b);
void sbitmap_not(sbitmap *dst, const sbitmap *src);
void bitmap_and_compl(sbitmap *dst, const sbitmap *a, const sbitmap *b);
bool sbitmap_and_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b);
bool sbitmap_ior_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b);
bool sbitmap_xor_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b);
bool sbitmap_ior_and_compl_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                                   const sbitmap *c);
bool sbitmap_or_and_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                            const sbitmap *c);
bool sbitmap_and_or_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                            const sbitmap *c);

void sbitmap_clear_range(sbitmap *map, unsigned start, unsigned count);
void sbitmap_set_range(sbitmap *map, unsigned start, unsigned count);
bool sbitmap_any_in_range(const sbitmap *map, unsigned start, unsigned end);
unsigned sbitmap_count_bits(const sbitmap *map);
int sbitmap_first_set_bit(const sbitmap *map);
int sbitmap_last_set_bit(const sbitmap *map);

void sbitmap_vector_clear(sbitmap **vector, unsigned count);
void sbitmap_vector_set_all(sbitmap **vector, unsigned count);

void sbitmap_dump_bits(FILE *stream, const sbitmap *map);
void sbitmap_debug_bits(const sbitmap *map);
void sbitmap_debug_bits_or_nil(const sbitmap *map);
void sbitmap_dump_set(FILE *stream, const sbitmap *map);
void sbitmap_debug_set(const sbitmap *map);
void sbitmap_debug_set_or_nil(const sbitmap *map);
void sbitmap_vector_dump(FILE *stream, const char *title, const char *label, sbitmap **vector,
                         unsigned count);

#endif
