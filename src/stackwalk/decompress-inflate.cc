// Inflation of zlib streams (RFC 1950) holding deflate data (RFC 1951)
// straight into a buffer of the final size.
//
// Input bits are taken least significant first from a 64-bit bit buffer
// that is refilled four bytes at a time whenever it holds 14 bits or fewer,
// so one refill covers any single code or group of extra bits.  Huffman
// symbols are decoded with the two-level tables of the table builder: the
// next 8 bits index the primary table, whose entry either is the symbol or
// leads to a secondary table indexed by the following bits.  The output
// buffer is the LZ77 window.  After the final block the stream's Adler-32
// follows; another zlib stream may follow that, continuing the output.
#include <cstring>

#include "stackwalk/decompress.h"

namespace {

const unsigned PRIMARY_BITS = 8;
const unsigned REFILL_THRESHOLD = 14;
const uint32_t ADLER_MODULUS = 65521;
// The most bytes whose sums cannot overflow 32 bits before reduction.
const size_t ADLER_BLOCK = 5552;

// Deflate's length symbols 257-285 and distance symbols 0-29.
const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block sends the code-length code's lengths.
const uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

const unsigned END_OF_BLOCK = 256;
const unsigned LAST_LENGTH_SYMBOL = 285;
const unsigned LAST_DISTANCE_SYMBOL = 29;

struct bit_reader {
  const unsigned char *next;
  const unsigned char *end;
  uint64_t bits;
  unsigned count;
};

// Tops the bit buffer up when it runs low.  Near the end of the input the
// last bytes are loaded one by one: a code may end in them, so running out
// is a failure only when bits that are really needed are missing.
void refill(bit_reader *reader) {
  if (reader->count > REFILL_THRESHOLD)
    return;
  for (unsigned i = 0; i < 4 && reader->next < reader->end; ++i) {
    reader->bits |= static_cast<uint64_t>(*reader->next++) << reader->count;
    reader->count += 8;
  }
}

// Takes N bits (at most 15); 0 when the input has run out.
int take_bits(bit_reader *reader, unsigned n, unsigned *value) {
  refill(reader);
  if (reader->count < n)
    return 0;
  *value = static_cast<unsigned>(reader->bits & ((1u << n) - 1));
  reader->bits >>= n;
  reader->count -= n;
  return 1;
}

// Goes back to the byte boundary: the partial byte is dropped and whole
// bytes still in the bit buffer are given back to the input.
void align_to_byte(bit_reader *reader) {
  unsigned whole = reader->count / 8;
  reader->next -= whole;
  reader->bits = 0;
  reader->count = 0;
}

// Decodes one symbol with TABLE; -1 when the input has run out, or when
// ALLOW_SECONDARY is 0 and the code is longer than 8 bits.
int decode_symbol(bit_reader *reader, const uint16_t *table, bool allow_secondary) {
  refill(reader);
  uint16_t entry = table[reader->bits & (INFLATE_PRIMARY_ENTRIES - 1)];
  unsigned field = (entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK;
  unsigned used = field + 1;
  if (entry & INFLATE_SECONDARY) {
    if (!allow_secondary)
      return -1;
    unsigned index = static_cast<unsigned>(reader->bits >> PRIMARY_BITS) & ((1u << field) - 1);
    entry = table[INFLATE_PRIMARY_ENTRIES + (entry & INFLATE_SYMBOL_MASK) + index];
    used = PRIMARY_BITS + ((entry >> INFLATE_LENGTH_SHIFT) & INFLATE_LENGTH_MASK);
  }
  if (reader->count < used)
    return -1;
  reader->bits >>= used;
  reader->count -= used;
  return entry & INFLATE_SYMBOL_MASK;
}

struct output_window {
  unsigned char *start;  // start of this zlib stream's output
  unsigned char *next;
  unsigned char *end;
};

uint32_t adler32(const unsigned char *data, size_t size) {
  uint32_t low = 1, high = 0;
  while (size > 0) {
    size_t block = size < ADLER_BLOCK ? size : ADLER_BLOCK;
    size -= block;
    while (block-- > 0) {
      low += *data++;
      high += low;
    }
    low %= ADLER_MODULUS;
    high %= ADLER_MODULUS;
  }
  return (high << 16) | low;
}

// zlib header: method 8 (deflate), a window of at most 32 KiB (top bit of
// the first byte clear), no preset dictionary, a multiple of 31.
int read_zlib_header(bit_reader *reader) {
  if (reader->end - reader->next < 2)
    return 0;
  unsigned cmf = reader->next[0];
  unsigned flags = reader->next[1];
  reader->next += 2;
  if ((cmf & 0x0F) != 8 || (cmf & 0x80) != 0 || (flags & 0x20) != 0)
    return 0;
  return ((cmf << 8) | flags) % 31 == 0;
}

// Stored block: LEN, its complement NLEN, then LEN bytes copied as they are.
int copy_stored_block(bit_reader *reader, output_window *out) {
  align_to_byte(reader);
  if (reader->end - reader->next < 4)
    return 0;
  unsigned len = reader->next[0] | (reader->next[1] << 8);
  unsigned nlen = reader->next[2] | (reader->next[3] << 8);
  reader->next += 4;
  if ((len ^ nlen) != 0xFFFF)
    return 0;
  if (len > static_cast<size_t>(reader->end - reader->next) ||
      len > static_cast<size_t>(out->end - out->next))
    return 0;
  memcpy(out->next, reader->next, len);
  out->next += len;
  reader->next += len;
  return 1;
}

// Copies LENGTH bytes from DISTANCE back; pieces of at most DISTANCE bytes
// never overlap their source.
void copy_match(output_window *out, size_t length, size_t distance) {
  unsigned char *from = out->next - distance;
  if (distance == 1) {
    memset(out->next, *from, length);
    out->next += length;
    return;
  }
  while (length > 0) {
    size_t piece = length < distance ? length : distance;
    memcpy(out->next, from, piece);
    out->next += piece;
    from += piece;
    length -= piece;
  }
}

// A length symbol followed by its distance: the match is copied.
int decode_match(bit_reader *reader, const uint16_t *distance_table, unsigned symbol,
                 output_window *out) {
  unsigned index = symbol - (END_OF_BLOCK + 1);
  unsigned extra;
  if (!take_bits(reader, length_extra[index], &extra))
    return 0;
  size_t length = length_base[index] + extra;
  int distance_symbol = decode_symbol(reader, distance_table, true);
  if (distance_symbol < 0 || static_cast<unsigned>(distance_symbol) > LAST_DISTANCE_SYMBOL)
    return 0;
  if (!take_bits(reader, distance_extra[distance_symbol], &extra))
    return 0;
  size_t distance = distance_base[distance_symbol] + extra;
  if (distance > static_cast<size_t>(out->next - out->start) ||
      length > static_cast<size_t>(out->end - out->next))
    return 0;
  copy_match(out, length, distance);
  return 1;
}

// The symbols of one Huffman-coded block, up to its end-of-block code.
int decode_block_data(bit_reader *reader, const uint16_t *literal_table,
                      const uint16_t *distance_table, output_window *out) {
  for (;;) {
    int symbol = decode_symbol(reader, literal_table, true);
    if (symbol < 0)
      return 0;
    if (symbol < static_cast<int>(END_OF_BLOCK)) {
      if (out->next == out->end)
        return 0;
      *out->next++ = static_cast<unsigned char>(symbol);
    } else if (symbol == static_cast<int>(END_OF_BLOCK)) {
      return 1;
    } else if (symbol <= static_cast<int>(LAST_LENGTH_SYMBOL)) {
      if (!decode_match(reader, distance_table, static_cast<unsigned>(symbol), out))
        return 0;
    } else {
      return 0;
    }
  }
}

// The code lengths of a dynamic block, run-length coded with the
// code-length code: 0-15 literal lengths, 16 repeats the previous length
// 3-6 times, 17 gives 3-10 zeros, 18 gives 11-138 zeros.
int read_code_lengths(bit_reader *reader, const uint16_t *code_length_table, uint8_t *lengths,
                      unsigned total) {
  unsigned filled = 0;
  while (filled < total) {
    int symbol = decode_symbol(reader, code_length_table, false);
    if (symbol < 0)
      return 0;
    if (symbol < 16) {
      lengths[filled++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat, value = 0, extra;
    if (symbol == 16) {
      if (filled == 0 || !take_bits(reader, 2, &extra))
        return 0;
      value = lengths[filled - 1];
      repeat = 3 + extra;
    } else if (symbol == 17) {
      if (!take_bits(reader, 3, &extra))
        return 0;
      repeat = 3 + extra;
    } else if (symbol == 18) {
      if (!take_bits(reader, 7, &extra))
        return 0;
      repeat = 11 + extra;
    } else {
      return 0;
    }
    if (repeat > total - filled)
      return 0;
    memset(lengths + filled, static_cast<int>(value), repeat);
    filled += repeat;
  }
  return 1;
}

// Dynamic block header: HLIT, HDIST, HCLEN, the code-length code, then the
// literal/length and distance code lengths; builds both tables.
int read_dynamic_tables(bit_reader *reader, inflate_work_area *work) {
  unsigned hlit, hdist, hclen;
  if (!take_bits(reader, 5, &hlit) || !take_bits(reader, 5, &hdist) ||
      !take_bits(reader, 4, &hclen))
    return 0;
  if (hlit > 29 || hdist > 29)
    return 0;
  uint8_t *lengths = work->code_lengths;
  memset(lengths, 0, sizeof code_length_order);
  for (unsigned i = 0; i < hclen + 4; ++i) {
    unsigned length;
    if (!take_bits(reader, 3, &length))
      return 0;
    lengths[code_length_order[i]] = static_cast<uint8_t>(length);
  }
  if (!inflate_build_table(lengths, sizeof code_length_order, work, work->literal_table))
    return 0;
  unsigned literal_count = hlit + 257, distance_count = hdist + 1;
  if (!read_code_lengths(reader, work->literal_table, lengths, literal_count + distance_count))
    return 0;
  if (lengths[END_OF_BLOCK] == 0)
    return 0;
  return inflate_build_table(lengths, literal_count, work, work->literal_table) &&
         inflate_build_table(lengths + literal_count, distance_count, work,
                             work->distance_table);
}

// The blocks of one deflate stream, up to and including the final one.
int inflate_blocks(bit_reader *reader, inflate_work_area *work, output_window *out) {
  unsigned final_block;
  do {
    unsigned type;
    if (!take_bits(reader, 1, &final_block) || !take_bits(reader, 2, &type))
      return 0;
    int ok;
    if (type == 0)
      ok = copy_stored_block(reader, out);
    else if (type == 1)
      ok = decode_block_data(reader, inflate_fixed_literal_table, inflate_fixed_distance_table,
                             out);
    else if (type == 2)
      ok = read_dynamic_tables(reader, work) &&
           decode_block_data(reader, work->literal_table, work->distance_table, out);
    else
      ok = 0;
    if (!ok)
      return 0;
  } while (!final_block);
  return 1;
}

// One zlib stream: header, deflate blocks, and the big-endian Adler-32 of
// the bytes this stream produced.
int inflate_one_stream(bit_reader *reader, inflate_work_area *work, output_window *out) {
  if (!read_zlib_header(reader))
    return 0;
  out->start = out->next;
  if (!inflate_blocks(reader, work, out))
    return 0;
  align_to_byte(reader);
  if (reader->end - reader->next < 4)
    return 0;
  uint32_t expected = stackwalk_read_be32(reader->next);
  reader->next += 4;
  return adler32(out->start, static_cast<size_t>(out->next - out->start)) == expected;
}

}  // namespace

// zlib-stream := header deflate-blocks adler32, repeated while at least 5
// bytes follow; the output must come out exactly full.
int inflate_zlib(const unsigned char *input, size_t input_size, inflate_work_area *work_area,
                 unsigned char *output, size_t output_size) {
  if (input_size < 5) {
    static const unsigned char empty_adler[4] = {0, 0, 0, 1};
    return output_size == 0 && input_size == 4 && memcmp(input, empty_adler, 4) == 0;
  }
  bit_reader reader = {input, input + input_size, 0, 0};
  output_window out = {output, output, output + output_size};
  for (;;) {
    if (!inflate_one_stream(&reader, work_area, &out))
      return 0;
    size_t rest = static_cast<size_t>(reader.end - reader.next);
    if (rest == 0)
      break;
    if (rest < 5)
      return 0;
  }
  return out.next == out.end;
}
