// The LZMA2 decoder behind the xz container: chunks of uncompressed data
// and of LZMA data, decoded into an output buffer that is the dictionary.
#ifndef VORN_STACKWALK_DECOMPRESS_LZMA_H
#define VORN_STACKWALK_DECOMPRESS_LZMA_H

#include <cstddef>
#include <cstdint>

#include "stackwalk/decompress.h"

// The LZMA probability model, LZMA_WORK_AREA_SIZE bytes: per state (12) and
// position state (up to 16) where needed, the bit-tree coders of distances
// and lengths, and 0x300 literal probabilities per literal context.
struct lzma_length_coder {
  uint16_t choice;
  uint16_t choice2;
  uint16_t low[16][8];
  uint16_t mid[16][8];
  uint16_t high[256];
};

struct lzma_probabilities {
  uint16_t is_match[12][16];
  uint16_t is_rep[12];
  uint16_t is_rep0[12];
  uint16_t is_rep1[12];
  uint16_t is_rep2[12];
  uint16_t is_rep0_long[12][16];
  uint16_t distance_slot[4][64];
  uint16_t distance_special[114];
  uint16_t distance_align[16];
  lzma_length_coder match_length;
  lzma_length_coder rep_length;
  uint16_t literal[16][0x300];
};

static_assert(sizeof(lzma_probabilities) == LZMA_WORK_AREA_SIZE, "LZMA work area layout");

// Decodes the LZMA2 chunks starting at INPUT[*POSITION], reading no byte at
// or beyond INPUT_SIZE, up to the end-of-chunks byte, which *POSITION is
// left just after.  *PRODUCED receives the bytes written to OUTPUT, which
// never exceed OUTPUT_SIZE.  1, or 0 for data that cannot be decoded.
int lzma2_decode(const unsigned char *input, size_t input_size, size_t *position,
                 lzma_probabilities *probabilities, unsigned char *output, size_t output_size,
                 size_t *produced);

#endif
