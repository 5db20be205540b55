// LZMA2 chunk decoding and the LZMA decoder proper.
//
// An LZMA2 stream is a sequence of chunks, each opened by a control byte:
// uncompressed chunks are copied, LZMA chunks are decoded with a fresh range
// decoder but may keep the previous chunk's probabilities, state and
// repeated distances; control bits reset the dictionary, the decoder state
// or carry new literal/position parameters.  LZMA itself codes a sequence of
// literals and matches bit by bit with adaptive 11-bit probabilities: the
// range decoder splits its range in proportion to the probability of a 0,
// adapts the probability by 1/32 towards the decoded bit, and shifts in a new
// input byte whenever the range drops below 2^24.  The whole output buffer
// is the dictionary; every match is checked to reach neither before the last
// dictionary reset nor past the end of its chunk.
#include "stackwalk/decompress-lzma.h"

#include <cstring>

namespace {

const unsigned PROBABILITY_BITS = 11;
const uint16_t PROBABILITY_ONE = 1 << PROBABILITY_BITS;
const uint16_t PROBABILITY_HALF = PROBABILITY_ONE / 2;
const unsigned ADAPT_SHIFT = 5;
const uint32_t RANGE_TOP = 1u << 24;

const unsigned LITERAL_STATES = 7;  // states below this one follow a literal
const unsigned MIN_MATCH_LENGTH = 2;
const unsigned DISTANCE_MODEL_END = 14;  // first slot with aligned low bits
const unsigned ALIGN_BITS = 4;

// LZMA2 chunk limits and control bytes.
const unsigned CONTROL_END = 0x00;
const unsigned CONTROL_COPY_RESET = 0x01;
const unsigned CONTROL_COPY = 0x02;
const unsigned CONTROL_LZMA = 0x80;
const unsigned CONTROL_RESET_STATE = 0xA0;
const unsigned CONTROL_NEW_PROPERTIES = 0xC0;
const unsigned CONTROL_RESET_DICTIONARY = 0xE0;
const unsigned MAX_PROPERTIES = 224;  // pb 4, lp 4, lc 8 at most: (4 * 5 + 4) * 9 + 8
const unsigned MAX_LC_PLUS_LP = 4;
const size_t RANGE_INIT_BYTES = 5;

struct range_decoder {
  const unsigned char *next;
  const unsigned char *end;
  uint32_t range;
  uint32_t code;
  // Set when a byte beyond the chunk was needed; checked once per symbol.
  bool overrun;
};

struct lzma_decoder {
  lzma_probabilities *probs;
  unsigned lc, lp, pb;
  bool have_properties;
  unsigned state;
  uint32_t rep[4];
  unsigned char *out;
  size_t out_size;
  size_t pos;          // bytes produced so far
  size_t dict_start;   // position of the last dictionary reset
  range_decoder rc;
};

void normalize(range_decoder *rc) {
  if (rc->range >= RANGE_TOP)
    return;
  rc->range <<= 8;
  if (rc->next == rc->end) {
    rc->overrun = true;
    rc->code <<= 8;
    return;
  }
  rc->code = (rc->code << 8) | *rc->next++;
}

unsigned decode_bit(range_decoder *rc, uint16_t *probability) {
  normalize(rc);
  uint32_t bound = (rc->range >> PROBABILITY_BITS) * *probability;
  if (rc->code < bound) {
    rc->range = bound;
    *probability += static_cast<uint16_t>((PROBABILITY_ONE - *probability) >> ADAPT_SHIFT);
    return 0;
  }
  rc->range -= bound;
  rc->code -= bound;
  *probability -= static_cast<uint16_t>(*probability >> ADAPT_SHIFT);
  return 1;
}

// COUNT bits of equal probability, most significant first.
uint32_t decode_direct_bits(range_decoder *rc, unsigned count) {
  uint32_t result = 0;
  while (count-- > 0) {
    normalize(rc);
    rc->range >>= 1;
    unsigned bit = rc->code >= rc->range;
    if (bit)
      rc->code -= rc->range;
    result = (result << 1) | bit;
  }
  return result;
}

// A BITS-bit symbol coded most significant bit first through a binary tree
// of probabilities (node 1 is the root).
unsigned decode_tree(range_decoder *rc, uint16_t *probs, unsigned bits) {
  unsigned node = 1;
  for (unsigned i = 0; i < bits; ++i)
    node = (node << 1) | decode_bit(rc, &probs[node]);
  return node - (1u << bits);
}

// The same with the symbol's bits least significant first; node N uses
// PROBS[N - 1], so a tree of BITS bits takes 2^BITS - 1 probabilities.
unsigned decode_reverse_tree(range_decoder *rc, uint16_t *probs, unsigned bits) {
  unsigned node = 1, symbol = 0;
  for (unsigned i = 0; i < bits; ++i) {
    unsigned bit = decode_bit(rc, &probs[node - 1]);
    node = (node << 1) | bit;
    symbol |= bit << i;
  }
  return symbol;
}

void reset_probabilities(lzma_decoder *d) {
  uint16_t *all = reinterpret_cast<uint16_t *>(d->probs);
  for (size_t i = 0; i < sizeof(lzma_probabilities) / sizeof(uint16_t); ++i)
    all[i] = PROBABILITY_HALF;
  d->state = 0;
  memset(d->rep, 0, sizeof d->rep);
}

// The properties byte: (pb * 5 + lp) * 9 + lc.
int set_properties(lzma_decoder *d, unsigned byte) {
  if (byte > MAX_PROPERTIES)
    return 0;
  unsigned pb = byte / 45, lp = (byte % 45) / 9, lc = byte % 9;
  if (lc + lp > MAX_LC_PLUS_LP)
    return 0;
  d->pb = pb;
  d->lp = lp;
  d->lc = lc;
  d->have_properties = true;
  return 1;
}

size_t dictionary_fill(const lzma_decoder *d) { return d->pos - d->dict_start; }

// A literal: coded plainly after a literal, or, after a match, bit by bit
// against the byte at the last match distance until the first difference.
int decode_literal(lzma_decoder *d) {
  size_t fill = dictionary_fill(d);
  unsigned previous = fill > 0 ? d->out[d->pos - 1] : 0;
  size_t context = ((fill & ((1u << d->lp) - 1)) << d->lc) + (previous >> (8 - d->lc));
  uint16_t *probs = d->probs->literal[context];
  unsigned symbol = 1;
  if (d->state >= LITERAL_STATES) {
    if (d->rep[0] >= fill)
      return 0;
    unsigned match_byte = d->out[d->pos - d->rep[0] - 1];
    while (symbol < 0x100) {
      unsigned match_bit = (match_byte >> 7) & 1;
      match_byte <<= 1;
      unsigned bit = decode_bit(&d->rc, &probs[0x100 + (match_bit << 8) + symbol]);
      symbol = (symbol << 1) | bit;
      if (bit != match_bit)
        break;
    }
  }
  while (symbol < 0x100)
    symbol = (symbol << 1) | decode_bit(&d->rc, &probs[symbol]);
  d->out[d->pos++] = static_cast<unsigned char>(symbol);
  d->state = d->state < 4 ? 0 : d->state < 10 ? d->state - 3 : d->state - 6;
  return 1;
}

unsigned decode_length(range_decoder *rc, lzma_length_coder *coder, unsigned pos_state) {
  if (!decode_bit(rc, &coder->choice))
    return MIN_MATCH_LENGTH + decode_tree(rc, coder->low[pos_state], 3);
  if (!decode_bit(rc, &coder->choice2))
    return MIN_MATCH_LENGTH + 8 + decode_tree(rc, coder->mid[pos_state], 3);
  return MIN_MATCH_LENGTH + 16 + decode_tree(rc, coder->high, 8);
}

// A match distance (minus one): a 6-bit slot per length class, then the
// slot's low bits, modelled for small slots and direct plus 4 aligned bits
// for large ones.
uint32_t decode_distance(lzma_decoder *d, unsigned length) {
  unsigned length_class = length - MIN_MATCH_LENGTH < 3 ? length - MIN_MATCH_LENGTH : 3;
  unsigned slot = decode_tree(&d->rc, d->probs->distance_slot[length_class], 6);
  if (slot < 4)
    return slot;
  unsigned footer_bits = (slot >> 1) - 1;
  uint32_t distance = (2 | (slot & 1)) << footer_bits;
  if (slot < DISTANCE_MODEL_END)
    return distance + decode_reverse_tree(&d->rc, d->probs->distance_special + (distance - slot),
                                          footer_bits);
  distance += decode_direct_bits(&d->rc, footer_bits - ALIGN_BITS) << ALIGN_BITS;
  return distance + decode_reverse_tree(&d->rc, d->probs->distance_align, ALIGN_BITS);
}

// The kinds of match after the is-match bit: a new distance, a short
// repeat of one byte at the last distance, or one of the four last
// distances with a length.  Returns the length; the distance is rep[0].
unsigned decode_match_kind(lzma_decoder *d, unsigned pos_state) {
  lzma_probabilities *p = d->probs;
  unsigned s = d->state;
  if (!decode_bit(&d->rc, &p->is_rep[s])) {
    unsigned length = decode_length(&d->rc, &p->match_length, pos_state);
    d->state = s < LITERAL_STATES ? 7 : 10;
    d->rep[3] = d->rep[2];
    d->rep[2] = d->rep[1];
    d->rep[1] = d->rep[0];
    d->rep[0] = decode_distance(d, length);
    return length;
  }
  if (!decode_bit(&d->rc, &p->is_rep0[s])) {
    if (!decode_bit(&d->rc, &p->is_rep0_long[s][pos_state])) {
      d->state = s < LITERAL_STATES ? 9 : 11;
      return 1;
    }
  } else {
    uint32_t distance;
    if (!decode_bit(&d->rc, &p->is_rep1[s])) {
      distance = d->rep[1];
    } else {
      if (!decode_bit(&d->rc, &p->is_rep2[s])) {
        distance = d->rep[2];
      } else {
        distance = d->rep[3];
        d->rep[3] = d->rep[2];
      }
      d->rep[2] = d->rep[1];
    }
    d->rep[1] = d->rep[0];
    d->rep[0] = distance;
  }
  d->state = s < LITERAL_STATES ? 8 : 11;
  return decode_length(&d->rc, &p->rep_length, pos_state);
}

int copy_match(lzma_decoder *d, unsigned length, size_t chunk_end) {
  size_t distance = static_cast<size_t>(d->rep[0]) + 1;
  if (distance > dictionary_fill(d) || length > chunk_end - d->pos)
    return 0;
  unsigned char *to = d->out + d->pos;
  const unsigned char *from = to - distance;
  for (unsigned i = 0; i < length; ++i)
    to[i] = from[i];
  d->pos += length;
  return 1;
}

// One LZMA chunk: PACKED bytes of range-coded data that decode to UNPACKED
// bytes of output.
int decode_lzma_chunk(lzma_decoder *d, const unsigned char *data, size_t packed, size_t unpacked) {
  if (packed < RANGE_INIT_BYTES)
    return 0;
  d->rc.next = data + RANGE_INIT_BYTES;
  d->rc.end = data + packed;
  d->rc.range = 0xFFFFFFFF;
  d->rc.code = stackwalk_read_be32(data + 1);
  d->rc.overrun = false;
  size_t chunk_end = d->pos + unpacked;
  unsigned pos_mask = (1u << d->pb) - 1;
  while (d->pos < chunk_end) {
    if (d->rc.overrun)
      return 0;
    unsigned pos_state = static_cast<unsigned>(dictionary_fill(d)) & pos_mask;
    int ok;
    if (!decode_bit(&d->rc, &d->probs->is_match[d->state][pos_state]))
      ok = decode_literal(d);
    else
      ok = copy_match(d, decode_match_kind(d, pos_state), chunk_end);
    if (!ok)
      return 0;
  }
  return !d->rc.overrun;
}

unsigned read_be16(const unsigned char *p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// An uncompressed chunk: a 16-bit size less one, then the bytes.
int copy_chunk(lzma_decoder *d, const unsigned char *input, size_t input_size, size_t *position) {
  if (input_size - *position < 2)
    return 0;
  size_t size = read_be16(input + *position) + 1;
  *position += 2;
  if (size > input_size - *position || size > d->out_size - d->pos)
    return 0;
  memcpy(d->out + d->pos, input + *position, size);
  d->pos += size;
  *position += size;
  return 1;
}

// An LZMA chunk header: unpacked size (5 bits of the control byte and 16
// bits, less one), packed size (16 bits, less one), an optional properties
// byte; then the packed data.
int lzma_chunk(lzma_decoder *d, unsigned control, const unsigned char *input, size_t input_size,
               size_t *position) {
  if (input_size - *position < 4)
    return 0;
  size_t unpacked = ((control & 0x1F) << 16) + read_be16(input + *position) + 1;
  size_t packed = read_be16(input + *position + 2) + 1;
  *position += 4;
  if (control >= CONTROL_RESET_DICTIONARY)
    d->dict_start = d->pos;
  if (control >= CONTROL_NEW_PROPERTIES) {
    if (*position == input_size || !set_properties(d, input[*position]))
      return 0;
    ++*position;
  } else if (!d->have_properties) {
    return 0;
  }
  if (control >= CONTROL_RESET_STATE)
    reset_probabilities(d);
  if (packed > input_size - *position || unpacked > d->out_size - d->pos)
    return 0;
  if (!decode_lzma_chunk(d, input + *position, packed, unpacked))
    return 0;
  *position += packed;
  return 1;
}

}  // namespace

// lzma2-data := chunk* 0x00; chunk := (0x01 | 0x02) size data
//                                   | 0x80-0xFF sizes [properties] packed-data
int lzma2_decode(const unsigned char *input, size_t input_size, size_t *position,
                 lzma_probabilities *probabilities, unsigned char *output, size_t output_size,
                 size_t *produced) {
  lzma_decoder d = {};
  d.probs = probabilities;
  d.out = output;
  d.out_size = output_size;
  *produced = 0;
  for (;;) {
    if (*position >= input_size)
      return 0;
    unsigned control = input[(*position)++];
    int ok;
    if (control == CONTROL_END)
      break;
    if (control == CONTROL_COPY_RESET || control == CONTROL_COPY) {
      if (control == CONTROL_COPY_RESET)
        d.dict_start = d.pos;
      ok = copy_chunk(&d, input, input_size, position);
    } else if (control >= CONTROL_LZMA) {
      ok = lzma_chunk(&d, control, input, input_size, position);
    } else {
      ok = 0;
    }
    if (!ok)
      return 0;
  }
  *produced = d.pos;
  return 1;
}
