// MD5 message digests (RFC 1321).
//
// The compression function runs the RFC's four rounds of sixteen steps over
// one 64-byte block, each step mixing one message word, one additive
// constant (the integer part of 2^32 * |sin(i + 1)|) and one rotation.
// Input is read as little-endian words byte by byte, so any alignment works;
// feeding still processes whole blocks straight from the caller's memory
// when it is word-aligned and copies them through the state's buffer
// otherwise.
#include "support/md5.h"

#include <cstdlib>
#include <cstring>

namespace {

const uint32_t step_constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts: four per round, repeated over the round's sixteen steps.
const unsigned step_rotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The masks with BLOCK - 1 need a power of two. STREAM_BLOCK has to stay a multiple of BLOCK,
// because md5_digest_stream hands full reads straight to md5_feed_block.
const size_t BLOCK = 64;
const size_t STREAM_BLOCK = 4096;

// Each byte is widened before its shift; a plain p[3] would be promoted to int, where shifting a
// high byte by 24 reaches the sign bit.
uint32_t load_le32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store_le32(uint32_t value, unsigned char *p) {
  p[0] = value & 0xff;
  p[1] = (value >> 8) & 0xff;
  p[2] = (value >> 16) & 0xff;
  p[3] = value >> 24;
}

// COUNT must lie between 1 and 31, as a shift by 32 is undefined; the rotation table stays within
// 4 to 23.
uint32_t rotate_left(uint32_t value, unsigned count) {
  return value << count | value >> (32 - count);
}

void add_to_total(md5_state *state, size_t length) {
  uint32_t low = uint32_t(length);
  state->total[0] += low;
  // An unsigned sum smaller than its addend has wrapped: 0xffffffff plus 1 gives 0, which carries
  // one into the high word.
  if (state->total[0] < low) ++state->total[1];
  state->total[1] += uint32_t(uint64_t(length) >> 32);
}

// One step's mixing function and message-word index, by round.
uint32_t mix(unsigned round, uint32_t b, uint32_t c, uint32_t d) {
  switch (round) {
    case 0: return (b & c) | (~b & d);
    case 1: return (b & d) | (c & ~d);
    case 2: return b ^ c ^ d;
    default: return c ^ (b | ~d);
  }
}

// STEP is the overall number, 0 to 63, not the one within the round; step 17 in round 1 gives 86 %
// 16 = 6. The multipliers are odd, so each round uses every message word once.
unsigned word_index(unsigned round, unsigned step) {
  switch (round) {
    case 0: return step;
    case 1: return (5 * step + 1) % 16;
    case 2: return (3 * step + 5) % 16;
    default: return (7 * step) % 16;
  }
}

void compress(const unsigned char *block, md5_state *state) {
  uint32_t words[16];
  for (unsigned i = 0; i < 16; ++i) words[i] = load_le32(block + 4 * i);
  uint32_t a = state->a, b = state->b, c = state->c, d = state->d;
  for (unsigned step = 0; step < 64; ++step) {
    unsigned round = step / 16;
    uint32_t sum = a + mix(round, b, c, d) + words[word_index(round, step)] +
                   step_constants[step];
    // The order matters: each variable is handed on before it is overwritten, and SUM was taken
    // from the old values.
    a = d;
    d = c;
    c = b;
    b = b + rotate_left(sum, step_rotations[round][step % 4]);
  }
  // Adding the block's result to the previous state chains the blocks together. The byte total is
  // left to the callers, which lets md5_finish compress padding without counting it.
  state->a += a;
  state->b += b;
  state->c += c;
  state->d += d;
}

}  // namespace

void md5_init(md5_state *state) {
  state->a = 0x67452301;
  state->b = 0xefcdab89;
  state->c = 0x98badcfe;
  state->d = 0x10325476;
  state->total[0] = state->total[1] = 0;
  state->buffered = 0;
}

// The state's buffer is not looked at, so bytes still waiting there must come later in the message
// than DATA or be DATA itself.
void md5_feed_block(const void *data, size_t length, md5_state *state) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (size_t done = 0; done + BLOCK <= length; done += BLOCK) compress(p + done, state);
  add_to_total(state, length);
}

void md5_feed_bytes(const void *data, size_t length, md5_state *state) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (state->buffered != 0) {
    size_t room = sizeof state->buffer - state->buffered;
    size_t take = length < room ? length : room;
    memcpy(state->buffer + state->buffered, p, take);
    state->buffered += take;
    p += take;
    length -= take;
    // Exactly 64 bytes may stay waiting, so BUFFERED runs from 0 to 64 between calls. With 50
    // waiting and 100 fed, 78 fill the buffer, both blocks are processed and 22 bytes remain for
    // the code below.
    if (state->buffered > BLOCK) {
      size_t whole = state->buffered & ~(BLOCK - 1);
      md5_feed_block(state->buffer, whole, state);
      state->buffered &= BLOCK - 1;
      memmove(state->buffer, state->buffer + whole, state->buffered);
    }
  }
  // Input is left over here only if the buffer was empty or has just been emptied, so the code
  // below can use it as scratch space without losing waiting bytes.
  if (length > BLOCK) {
    if (reinterpret_cast<uintptr_t>(p) % 4 == 0) {
      size_t whole = length & ~(BLOCK - 1);
      md5_feed_block(p, whole, state);
      p += whole;
      length -= whole;
    } else {
      while (length > BLOCK) {
        memcpy(state->buffer, p, BLOCK);
        md5_feed_block(state->buffer, BLOCK, state);
        p += BLOCK;
        length -= BLOCK;
      }
    }
  }
  if (length > 0) {
    memcpy(state->buffer + state->buffered, p, length);
    state->buffered += length;
  }
}

void *md5_read_digest(const md5_state *state, void *result) {
  unsigned char *out = static_cast<unsigned char *>(result);
  store_le32(state->a, out);
  store_le32(state->b, out + 4);
  store_le32(state->c, out + 8);
  store_le32(state->d, out + 12);
  return result;
}

// Rule: message + 0x80 + zeros up to 56 mod 64 + bit length (64-bit LE).
void *md5_finish(md5_state *state, void *result) {
  uint32_t buffered = state->buffered;
  // Waiting bytes are not in the total until they are processed, so they are added now, before the
  // padding, which must not count.
  add_to_total(state, buffered);
  // Leaves 8 bytes for the length at the end of a block. 10 waiting bytes take 46 of padding and
  // end at 64; 60 take another 60 and end at 128, a second block. At least one byte is always
  // added, so 0x80 has room.
  size_t padding = buffered < 56 ? 56 - buffered : 120 - buffered;
  state->buffer[buffered] = 0x80;
  memset(state->buffer + buffered + 1, 0, padding - 1);
  uint32_t bits_low = state->total[0] << 3;
  // Bytes become bits by a shift of 3, and the low word's top three bits move up: a total of
  // 0x20000000 bytes gives low 0, high 1.
  uint32_t bits_high = state->total[1] << 3 | state->total[0] >> 29;
  store_le32(bits_low, state->buffer + buffered + padding);
  store_le32(bits_high, state->buffer + buffered + padding + 4);
  size_t length = buffered + padding + 8;
  for (size_t done = 0; done < length; done += BLOCK) compress(state->buffer + done, state);
  return md5_read_digest(state, result);
}

void *md5_digest_buffer(const void *data, size_t length, void *result) {
  md5_state state;
  md5_init(&state);
  md5_feed_bytes(data, length, &state);
  return md5_finish(&state, result);
}

// Fills BLOCK from STREAM as far as it goes; the count read.
static size_t fill_block(FILE *stream, unsigned char *block) {
  size_t count = 0;
  // A single fread may come up short, so reading goes on until it returns 0; a count below
  // STREAM_BLOCK therefore means end of file or an error.
  while (count < STREAM_BLOCK) {
    size_t n = fread(block + count, 1, STREAM_BLOCK - count, stream);
    if (n == 0) break;
    count += n;
  }
  return count;
}

int md5_digest_stream(FILE *stream, void *result) {
  unsigned char *block = static_cast<unsigned char *>(malloc(STREAM_BLOCK));
  if (!block) return 1;
  md5_state state;
  md5_init(&state);
  // Full reads bypass the state's buffer, which stays empty until the last, short one. 5000 bytes
  // make one full block and a rest of 904; 4096 leave a rest of 0.
  size_t count;
  while ((count = fill_block(stream, block)) == STREAM_BLOCK) md5_feed_block(block, count, &state);
  // A short read looks the same at end of file and on an error, so the stream is asked before
  // anything is written to RESULT.
  if (ferror(stream)) {
    free(block);
    return 1;
  }
  md5_feed_bytes(block, count, &state);
  free(block);
  md5_finish(&state, result);
  return 0;
}
