/*
 * Checks a bit map stored in 64-bit words, with bit counts and positions chosen on or next to word
 * edges, where masking errors show. Fixed-size maps sit in an owner that clears them on
 * construction and frees them on exit. The resize and vector tests hold raw pointers and free them
 * once at the end. Results are read back as bit counts, single bits and word values, so a stray
 * one above the declared bit count is noticed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sbitmap.h"

namespace {

// Owns a map for the length of a test.
struct Map {
  sbitmap *map;
  // Pass false for clear only when the test writes the whole map before reading it.
  Map(unsigned bits, bool clear = true) : map(sbitmap_create(bits)) {
    if (clear) sbitmap_clear_all(map);
  }
  // Keep one Map per sbitmap: a copy would share the pointer and free it twice.
  ~Map() { free(map); }
  sbitmap *operator->() { return map; }
  operator sbitmap *() { return map; }
};

// Captures what a dump function prints. The stream's buffer and size are dependable only after
// fclose, and the buffer then belongs to the caller, so it is copied before being freed.
std::string dump(void (*fn)(FILE *, const sbitmap *), const sbitmap *map) {
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  fn(stream, map);
  fclose(stream);
  std::string result(text, size);
  free(text);
  return result;
}

TEST(Sbitmap, WordCountsAndSetAllAtWordBoundaries) {
  struct Case { unsigned bits, words; uint64_t last; };
  for (Case c : {Case{64, 1, ~0ull}, Case{65, 2, 1}, Case{128, 2, ~0ull}, Case{0, 0, 0},
                 Case{1, 1, 1}}) {
    Map m(c.bits, false);
    EXPECT_EQ(m->size, c.words);
    sbitmap_set_all(m);
    // A map of 0 bits has no last word, and words - 1 would wrap around.
    if (c.words) EXPECT_EQ(m->words()[c.words - 1], c.last) << c.bits;
    EXPECT_EQ(sbitmap_count_bits(m), c.bits);
  }
}

// With 65 bits the complement must hold 64 ones. Inverting both words without masking the second
// would give 127.
TEST(Sbitmap, NotCutsToTheSourceBitCount) {
  for (unsigned bits : {64u, 65u, 128u}) {
    Map a(bits), b(bits);
    sbitmap_set_bit(a, 3);
    sbitmap_not(b, a);
    EXPECT_EQ(sbitmap_count_bits(b), bits - 1) << bits;
    EXPECT_FALSE(sbitmap_bit_p(b, 3));
  }
}

TEST(Sbitmap, ResizeGrowsWithDefaultBitAndShrinks) {
  sbitmap *m = sbitmap_create(10);
  sbitmap_clear_all(m);
  sbitmap_set_bit(m, 2);
  m = sbitmap_resize(m, 100, 1);
  EXPECT_EQ(m->n_bits, 100u);
  EXPECT_EQ(m->size, 2u);
  EXPECT_EQ(sbitmap_count_bits(m), 91u);  // bit 2 and bits 10-99
  // Bit 9 shares word 0 with the new ones, so growth must fill that word from bit 10 only.
  EXPECT_FALSE(sbitmap_bit_p(m, 9));
  EXPECT_TRUE(sbitmap_bit_p(m, 64));
  EXPECT_EQ(sbitmap_last_set_bit(m), 99);
  // The word count stays at 2, so bits 65-99 have to be cleared inside the kept word. The next
  // resize would expose any left behind.
  m = sbitmap_resize(m, 65, 0);
  EXPECT_EQ(m->size, 2u);
  EXPECT_EQ(sbitmap_last_set_bit(m), 64);
  m = sbitmap_resize(m, 128, 0);
  EXPECT_EQ(sbitmap_last_set_bit(m), 64);  // no ones appear above the old count
  m = sbitmap_resize(m, 64, 0);
  EXPECT_EQ(m->size, 1u);
  EXPECT_EQ(sbitmap_count_bits(m), 55u);  // bit 2 and bits 10-63
  m = sbitmap_set_size(m, 200);
  EXPECT_EQ(m->size, 4u);
  EXPECT_EQ(m->n_bits, 200u);
  free(m);
}

TEST(Sbitmap, RangesAcrossWords) {
  Map m(130);
  // Set and clear take a start and a count: 60 and 10 cover bits 60-63 of word 0 and 64-69 of word
  // 1. sbitmap_any_in_range takes first and last bit instead, both included.
  sbitmap_set_range(m, 60, 10);
  EXPECT_EQ(sbitmap_count_bits(m), 10u);
  EXPECT_EQ(sbitmap_first_set_bit(m), 60);
  EXPECT_EQ(sbitmap_last_set_bit(m), 69);
  EXPECT_TRUE(sbitmap_any_in_range(m, 69, 100));
  EXPECT_FALSE(sbitmap_any_in_range(m, 70, 129));
  EXPECT_FALSE(sbitmap_any_in_range(m, 0, 59));
  sbitmap_clear_range(m, 60, 10);
  EXPECT_TRUE(sbitmap_all_clear_p(m));

  sbitmap_set_range(m, 0, 130);  // a whole word between partial ones
  EXPECT_EQ(sbitmap_count_bits(m), 130u);
  sbitmap_clear_range(m, 1, 128);
  EXPECT_EQ(sbitmap_count_bits(m), 2u);
  EXPECT_TRUE(sbitmap_bit_p(m, 0));
  EXPECT_TRUE(sbitmap_bit_p(m, 129));
  // A count of zero sets nothing. Bit 5 was cleared just above, so it would reveal a write.
  sbitmap_set_range(m, 5, 0);
  EXPECT_FALSE(sbitmap_bit_p(m, 5));
  sbitmap_set_bit(m, 5);
  EXPECT_TRUE(sbitmap_any_in_range(m, 5, 5));
  EXPECT_FALSE(sbitmap_any_in_range(m, 6, 6));
  sbitmap_set_range(m, 64, 64);  // exactly one whole word
  EXPECT_EQ(m->words()[1], ~0ull);
}

// An empty map gives -1. Bit 64 starts the second of three words, so the forward search must pass
// an empty word 0 and the backward search an empty word 2.
TEST(Sbitmap, FirstAndLastSetBits) {
  Map m(130);
  EXPECT_EQ(sbitmap_first_set_bit(m), -1);
  EXPECT_EQ(sbitmap_last_set_bit(m), -1);
  sbitmap_set_bit(m, 64);
  EXPECT_EQ(sbitmap_first_set_bit(m), 64);
  EXPECT_EQ(sbitmap_last_set_bit(m), 64);
}

// Each call reports whether d differs from what it held before, so the order of the calls matters:
// d goes {}, {1, 65}, {}, {1}, {1, 65}, {}. Bits 1 and 65 lie in different words, so both words
// take part.
TEST(Sbitmap, CombiningOperationsReportChanges) {
  Map a(70), b(70), c(70), d(70);
  sbitmap_set_bit(a, 1);
  sbitmap_set_bit(b, 65);
  sbitmap_set_bit(c, 65);
  EXPECT_TRUE(sbitmap_ior_changed(d, a, b));
  EXPECT_FALSE(sbitmap_ior_changed(d, a, b));  // a | b equals d already
  EXPECT_EQ(sbitmap_count_bits(d), 2u);
  EXPECT_TRUE(sbitmap_and_changed(d, a, b));
  EXPECT_TRUE(sbitmap_all_clear_p(d));
  EXPECT_TRUE(sbitmap_xor_changed(d, b, c) == false);
  EXPECT_TRUE(sbitmap_ior_and_compl_changed(d, a, b, c) == true);  // a | (b & ~c) = a
  EXPECT_TRUE(sbitmap_same_p(d, a));
  EXPECT_TRUE(sbitmap_or_and_changed(d, a, b, c));  // a | (b & c) = {1, 65}
  EXPECT_EQ(sbitmap_count_bits(d), 2u);
  EXPECT_TRUE(sbitmap_and_or_changed(d, a, b, c));  // a & (b | c) = {}
  EXPECT_TRUE(sbitmap_all_clear_p(d));

  EXPECT_TRUE(sbitmap_subset_p(b, c));
  EXPECT_FALSE(sbitmap_subset_p(a, c));
  EXPECT_TRUE(sbitmap_intersects_p(b, c));
  EXPECT_FALSE(sbitmap_intersects_p(a, c));
  sbitmap_copy_bits(d, b);
  EXPECT_TRUE(sbitmap_same_p(d, b));
}

TEST(Sbitmap, AndComplementAcrossSizes) {
  Map dst(130), a(130), b(64);
  sbitmap_set_all(a);
  sbitmap_set_bit(b, 7);
  bitmap_and_compl(dst, a, b);
  EXPECT_EQ(sbitmap_count_bits(dst), 129u);  // words past b's copied from a
  EXPECT_FALSE(sbitmap_bit_p(dst, 7));
}

// The maps are empty, so only the sizes can trigger the abort: a has one word where dst has three.
TEST(SbitmapDeath, AndComplementWithAShortFirstOperand) {
  Map dst(130), a(64), b(130);
  EXPECT_DEATH(bitmap_and_compl(dst, a, b), "internal compiler error: in bitmap_and_compl");
}

TEST(Sbitmap, Vectors) {
  sbitmap **v = sbitmap_vector_create(3, 70);
  sbitmap_vector_clear(v, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sbitmap_all_clear_p(v[i]));
  sbitmap_vector_set_all(v, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sbitmap_count_bits(v[i]), 70u);
  sbitmap_clear_bit(v[1], 0);
  EXPECT_EQ(sbitmap_count_bits(v[0]), 70u);  // the maps do not overlap
  // The maps are not freed one by one; releasing the vector is enough.
  free(v);
}

TEST(Sbitmap, Dumps) {
  Map m(12);
  sbitmap_set_bit(m, 0);
  sbitmap_set_bit(m, 11);
  // Bits print lowest first, with a space after ten, so bit 11 is the second digit of the second
  // group.
  EXPECT_EQ(dump(sbitmap_dump_bits, m), "  1000000000 01\n");
  EXPECT_EQ(dump(sbitmap_dump_set, m), "n_bits = 12, set = {0 11 }\n");

  Map big(1200);
  for (unsigned i = 0; i < 1200; i += 100) sbitmap_set_bit(big, i);
  sbitmap_set_bit(big, 1001);
  // Column 30, then 2 for "0 ", 4 each for "100 " to "900 ", 5 for "1000 ":
  // past 70 only after 1000.
  EXPECT_EQ(dump(sbitmap_dump_set, big),
            "n_bits = 1200, set = {0 100 200 300 400 500 600 700 800 900 1000 \n"
            "  1001 1100 }\n");

  sbitmap **v = sbitmap_vector_create(2, 3);
  sbitmap_vector_clear(v, 2);
  sbitmap_set_bit(v[1], 2);
  char *text = nullptr;
  size_t size = 0;
  // The vector printer takes other arguments than dump() accepts, so the stream is handled here in
  // the same order: close, read, free.
  FILE *stream = open_memstream(&text, &size);
  sbitmap_vector_dump(stream, "title", "map", v, 2);
  fclose(stream);
  EXPECT_STREQ(text, "title\nmap 0\n  000\nmap 1\n  001\n\n");
  free(text);
  free(v);
}

}  // namespace
