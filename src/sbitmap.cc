// Fixed-size bit sets: creation, whole-map operations, ranges and dumps.
#include "sbitmap.h"

#include <cstring>

#include "invariant.h"
#include "support/alloc.h"

namespace {

// Rounds up to whole words: 0 bits need 0 words, 64 need 1 and 65 need 2.
unsigned words_for(unsigned n_bits) { return (n_bits + 63) / 64; }

// The words follow the header in the same allocation, so the size is the header plus 8 bytes for
// each word.
size_t bytes_for(unsigned words) { return sizeof(sbitmap) + words * sizeof(uint64_t); }

// Mask of the bits of a map's last word that lie below its bit count.
uint64_t last_word_mask(unsigned n_bits) {
  unsigned used = n_bits % 64;
  // A multiple of 64 gets a full mask, since the last word is then wholly used. For 70 bits, used
  // is 6 and the mask is 0x3f.
  return used ? (uint64_t{1} << used) - 1 : ~uint64_t{0};
}

void cut_last_word(sbitmap *map) {
  // A map of 0 bits has no words, so there is no last word to mask.
  if (map->size) map->words()[map->size - 1] &= last_word_mask(map->n_bits);
}

// Mask of bits FROM to TO - 1 of one word (0 <= FROM < TO <= 64).
uint64_t word_bits(unsigned from, unsigned to) {
  // Shifting a 64-bit value by 64 is undefined, so TO == 64 is handled apart. For FROM 2 and TO 5,
  // high is 0b11111 and the result 0b11100.
  uint64_t high = to == 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
  return high & ~((uint64_t{1} << from) - 1);
}

}  // namespace

// Only the two counts are set here. The words are left unwritten, so a caller must clear, fill or
// copy into the map before reading bits.
sbitmap *sbitmap_create(unsigned n_bits) {
  sbitmap *map = static_cast<sbitmap *>(checked_malloc(bytes_for(words_for(n_bits))));
  map->n_bits = n_bits;
  map->size = words_for(n_bits);
  return map;
}

// Changes the bit count and gives the added bits the value of DEFAULT_BIT. Growing to more words
// may move the map, so the caller must go on with the returned pointer. Shrinking keeps the
// allocation and only lowers the counts.
sbitmap *sbitmap_resize(sbitmap *map, unsigned n_bits, int default_bit) {
  unsigned old_bits = map->n_bits, old_words = map->size;
  unsigned new_words = words_for(n_bits);
  if (new_words > old_words) {
    map = static_cast<sbitmap *>(checked_realloc(map, bytes_for(new_words)));
    uint64_t fill = default_bit ? ~uint64_t{0} : 0;
    for (unsigned i = old_words; i < new_words; ++i) map->words()[i] = fill;
  }
  // The old last word may hold unused bits, which now become part of the map and need the default
  // too. Going from 70 to 130 bits with default 1 sets bits 6 to 63 of word 1 here, after the loop
  // has filled word 2.
  if (default_bit && n_bits > old_bits && old_words && old_bits % 64)
    map->words()[old_words - 1] |= ~last_word_mask(old_bits);
  map->n_bits = n_bits;
  map->size = new_words;
  // Clears what the fill set past the new count, and on shrinking the dropped bits, so that a
  // later growth with default 0 finds zeros there.
  cut_last_word(map);
  return map;
}

// Unlike sbitmap_resize, this gives added bits no value and never lowers the word count. The map
// may move when it grows.
sbitmap *sbitmap_set_size(sbitmap *map, unsigned n_bits) {
  unsigned new_words = words_for(n_bits);
  if (new_words > map->size) {
    map = static_cast<sbitmap *>(checked_realloc(map, bytes_for(new_words)));
    map->size = new_words;
  }
  map->n_bits = n_bits;
  return map;
}

// Puts the pointer table and all the maps in one block. The maps are therefore not separate
// allocations: none may be passed to a function that reallocates it, and the block is released as
// a whole through the returned pointer.
sbitmap **sbitmap_vector_create(unsigned count, unsigned n_bits) {
  size_t map_bytes = bytes_for(words_for(n_bits));
  // Rounded up to a multiple of 8 so that the 64-bit words of the maps behind the table stay
  // aligned.
  size_t pointer_bytes = (count * sizeof(sbitmap *) + 7) & ~size_t{7};
  char *block = static_cast<char *>(checked_malloc(pointer_bytes + count * map_bytes));
  sbitmap **vector = reinterpret_cast<sbitmap **>(block);
  for (unsigned i = 0; i < count; ++i) {
    vector[i] = reinterpret_cast<sbitmap *>(block + pointer_bytes + i * map_bytes);
    vector[i]->n_bits = n_bits;
    vector[i]->size = words_for(n_bits);
  }
  return vector;
}

void sbitmap_clear_all(sbitmap *map) { memset(map->words(), 0, map->size * sizeof(uint64_t)); }

void sbitmap_set_all(sbitmap *map) {
  memset(map->words(), 0xff, map->size * sizeof(uint64_t));
  cut_last_word(map);
}

// Copies as many words as DST has, so SRC needs at least that many. The counts of DST stay as they
// are.
void sbitmap_copy_bits(sbitmap *dst, const sbitmap *src) {
  memmove(dst->words(), src->words(), dst->size * sizeof(uint64_t));
}

// Compares the words of A only and ignores the bit counts. B needs at least as many words, and
// stray bits above the count would make equal sets differ.
bool sbitmap_same_p(const sbitmap *a, const sbitmap *b) {
  return memcmp(a->words(), b->words(), a->size * sizeof(uint64_t)) == 0;
}

bool sbitmap_all_clear_p(const sbitmap *map) {
  for (unsigned i = 0; i < map->size; ++i)
    if (map->words()[i]) return false;
  return true;
}

// A is a subset when no word has a bit that B lacks. B must have at least as many words as A.
bool sbitmap_subset_p(const sbitmap *a, const sbitmap *b) {
  for (unsigned i = 0; i < a->size; ++i)
    if (a->words()[i] & ~b->words()[i]) return false;
  return true;
}

bool sbitmap_intersects_p(const sbitmap *a, const sbitmap *b) {
  // Words that only the longer map has cannot intersect anything, so the sizes may differ.
  unsigned n = a->size < b->size ? a->size : b->size;
  for (unsigned i = 0; i < n; ++i)
    if (a->words()[i] & b->words()[i]) return true;
  return false;
}

void sbitmap_not(sbitmap *dst, const sbitmap *src) {
  for (unsigned i = 0; i < dst->size; ++i) dst->words()[i] = ~src->words()[i];
  // Complementing turns the unused high bits of the last word into ones, and this clears them
  // again. The mask comes from SRC, so both maps need the same bit count.
  if (dst->size) dst->words()[dst->size - 1] &= last_word_mask(src->n_bits);
}

void bitmap_and_compl(sbitmap *dst, const sbitmap *a, const sbitmap *b) {
  if (a->size < dst->size)
    VORN_UNREACHABLE_AT(__FILE__, __LINE__, "bitmap_and_compl",
                        "every caller passes ARM ISA sets, which all have one size");
  unsigned n = dst->size < b->size ? dst->size : b->size;
  unsigned i = 0;
  for (; i < n; ++i) dst->words()[i] = a->words()[i] & ~b->words()[i];
  // Beyond the end of B there is nothing to remove, so the words of A are taken unchanged.
  for (; i < dst->size; ++i) dst->words()[i] = a->words()[i];
}

namespace {

// Runs OP over DST's words and reports whether any word changed.
template <typename Op>
bool combine_changed(sbitmap *dst, Op op) {
  uint64_t changed = 0;
  for (unsigned i = 0; i < dst->size; ++i) {
    // The new word is computed before the old one is overwritten, so DST may also be one of the
    // operands.
    uint64_t word = op(i);
    // XOR leaves a one wherever a bit differs: old 0101 and new 0111 give 0010. Collecting these
    // with OR makes the result non-zero if any word changed.
    changed |= word ^ dst->words()[i];
    dst->words()[i] = word;
  }
  return changed != 0;
}

}  // namespace

bool sbitmap_and_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b) {
  return combine_changed(dst, [&](unsigned i) { return a->words()[i] & b->words()[i]; });
}

bool sbitmap_ior_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b) {
  return combine_changed(dst, [&](unsigned i) { return a->words()[i] | b->words()[i]; });
}

bool sbitmap_xor_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b) {
  return combine_changed(dst, [&](unsigned i) { return a->words()[i] ^ b->words()[i]; });
}

bool sbitmap_ior_and_compl_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                                   const sbitmap *c) {
  return combine_changed(
      dst, [&](unsigned i) { return a->words()[i] | (b->words()[i] & ~c->words()[i]); });
}

bool sbitmap_or_and_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                            const sbitmap *c) {
  return combine_changed(
      dst, [&](unsigned i) { return a->words()[i] | (b->words()[i] & c->words()[i]); });
}

bool sbitmap_and_or_changed(sbitmap *dst, const sbitmap *a, const sbitmap *b,
                            const sbitmap *c) {
  return combine_changed(
      dst, [&](unsigned i) { return a->words()[i] & (b->words()[i] | c->words()[i]); });
}

namespace {

// Applies SET or clear to bits START to START + COUNT - 1: the partial
// first and last words are masked, the words between filled at once.
void change_range(sbitmap *map, unsigned start, unsigned count, bool set) {
  // With START and COUNT both 0, end - 1 below would wrap around.
  if (count == 0) return;
  unsigned end = start + count;  // one past the last bit
  // The last word is taken from the last bit, not from end, so a range that stops at a word
  // boundary does not touch the next word. START 60 and COUNT 10 give end 70, hence bits 60 to 63
  // of word 0 and bits 0 to 5 of word 1.
  unsigned first = start / 64, last = (end - 1) / 64;
  uint64_t *w = map->words();
  auto apply = [&](unsigned i, uint64_t mask) { w[i] = set ? w[i] | mask : w[i] & ~mask; };
  if (first == last) {
    apply(first, word_bits(start % 64, (end - 1) % 64 + 1));
    return;
  }
  apply(first, word_bits(start % 64, 64));
  for (unsigned i = first + 1; i < last; ++i) w[i] = set ? ~uint64_t{0} : 0;
  apply(last, word_bits(0, (end - 1) % 64 + 1));
}

}  // namespace

void sbitmap_clear_range(sbitmap *map, unsigned start, unsigned count) {
  change_range(map, start, count, false);
}

void sbitmap_set_range(sbitmap *map, unsigned start, unsigned count) {
  change_range(map, start, count, true);
}

// END is the last bit tested, not one past it, unlike the start and count of the range setters.
// START must not exceed END, and END must lie in the map.
bool sbitmap_any_in_range(const sbitmap *map, unsigned start, unsigned end) {
  unsigned first = start / 64, last = end / 64;
  const uint64_t *w = map->words();
  if (first == last) return (w[first] & word_bits(start % 64, end % 64 + 1)) != 0;
  if (w[first] & word_bits(start % 64, 64)) return true;
  for (unsigned i = first + 1; i < last; ++i)
    if (w[i]) return true;
  return (w[last] & word_bits(0, end % 64 + 1)) != 0;
}

// Counts whole words, so the result is right only while the unused bits of the last word are
// clear.
unsigned sbitmap_count_bits(const sbitmap *map) {
  unsigned count = 0;
  for (unsigned i = 0; i < map->size; ++i)
    if (map->words()[i]) count += static_cast<unsigned>(__builtin_popcountll(map->words()[i]));
  return count;
}

int sbitmap_first_set_bit(const sbitmap *map) {
  for (unsigned i = 0; i < map->size; ++i)
    if (map->words()[i]) return static_cast<int>(i * 64 + __builtin_ctzll(map->words()[i]));
  return -1;
}

int sbitmap_last_set_bit(const sbitmap *map) {
  // The decrement sits in the condition because an unsigned index could not end the loop by going
  // below 0.
  for (unsigned i = map->size; i-- > 0;)
    if (map->words()[i]) return static_cast<int>(i * 64 + 63 - __builtin_clzll(map->words()[i]));
  return -1;
}

void sbitmap_vector_clear(sbitmap **vector, unsigned count) {
  // Each map is cleared by itself, since the headers between the maps must survive.
  for (unsigned i = 0; i < count; ++i) sbitmap_clear_all(vector[i]);
}

void sbitmap_vector_set_all(sbitmap **vector, unsigned count) {
  for (unsigned i = 0; i < count; ++i) sbitmap_set_all(vector[i]);
}

void sbitmap_dump_bits(FILE *stream, const sbitmap *map) {
  fputs("  ", stream);
  for (unsigned i = 0; i < map->n_bits; ++i) {
    // A space goes before every tenth bit except the first, so 12 clear bits print as 0000000000
    // 00.
    if (i && i % 10 == 0) fputc(' ', stream);
    fprintf(stream, "%d", sbitmap_bit_p(map, i) ? 1 : 0);
  }
  fputc('\n', stream);
}

void sbitmap_debug_bits(const sbitmap *map) { sbitmap_dump_bits(stderr, map); }

void sbitmap_debug_bits_or_nil(const sbitmap *map) {
  if (map)
    sbitmap_debug_bits(map);
  else
    fputs("<nil>\n", stderr);
}

// The set bits, several to a line: the column starts at 30 and grows by the
// printed width of each index; past column 70 a new line begins.
void sbitmap_dump_set(FILE *stream, const sbitmap *map) {
  fprintf(stream, "n_bits = %d, set = {", static_cast<int>(map->n_bits));
  unsigned column = 30;
  for (unsigned i = 0; i < map->n_bits; ++i) {
    if (!sbitmap_bit_p(map, i)) continue;
    // Tested before printing, so an index that starts at or before column 70 may run past it.
    if (column > 70) {
      fputs("\n  ", stream);
      column = 0;
    }
    fprintf(stream, "%d ", static_cast<int>(i));
    // One digit and the space make 2, and each further digit up to the fourth adds 1: index 7
    // takes 2 columns and 123 takes 4.
    column += 2 + (i > 9) + (i > 99) + (i > 999);
  }
  fputs("}\n", stream);
}

void sbitmap_debug_set(const sbitmap *map) { sbitmap_dump_set(stderr, map); }

void sbitmap_debug_set_or_nil(const sbitmap *map) {
  if (map)
    sbitmap_debug_set(map);
  else
    fputs("<nil>\n", stderr);
}

void sbitmap_vector_dump(FILE *stream, const char *title, const char *label, sbitmap **vector,
                         unsigned count) {
  fprintf(stream, "%s\n", title);
  for (unsigned i = 0; i < count; ++i) {
    fprintf(stream, "%s %d\n", label, static_cast<int>(i));
    sbitmap_dump_bits(stream, vector[i]);
  }
  fputc('\n', stream);
}
