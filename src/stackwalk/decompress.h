// Decompression of debugging data: zlib streams (legacy ".zdebug" sections
// with a "ZLIB" header, and sections carrying an ELF compression header) and
// xz streams of LZMA2 blocks (an object's embedded debugging image).
//
// Both decoders work from memory into a buffer of the known final size,
// which also serves as the LZ77 window or dictionary; there is no streaming.
// All memory comes from the library's page allocator, and failure is
// reported only through the results: nothing here produces a message except
// the allocator itself when no page can be mapped.
#ifndef VORN_STACKWALK_DECOMPRESS_H
#define VORN_STACKWALK_DECOMPRESS_H

#include <cstddef>
#include <cstdint>

#include "stackwalk/stackwalk.h"

// The inflater's work area, shared by every decompression of one object.
// Decoding tables: 256 primary entries indexed by the next 8 input bits,
// then up to 768 entries of secondary tables for codes longer than 8 bits.
enum {
  INFLATE_PRIMARY_ENTRIES = 256,
  INFLATE_TABLE_ENTRIES = 1024,
  INFLATE_MAX_LENGTH_CODES = 286,
  INFLATE_MAX_DISTANCE_CODES = 30,
  INFLATE_MAX_CODES = INFLATE_MAX_LENGTH_CODES + INFLATE_MAX_DISTANCE_CODES
};

struct inflate_work_area {
  uint16_t literal_table[INFLATE_TABLE_ENTRIES];
  uint16_t distance_table[INFLATE_TABLE_ENTRIES];
  // While a table is built: the next symbol with the same code length.
  uint16_t next_symbol[INFLATE_MAX_CODES];
  // The code lengths of a dynamic block: literal/length, then distance.
  uint8_t code_lengths[INFLATE_MAX_CODES];
};

enum { INFLATE_WORK_AREA_SIZE = 5044 };
static_assert(sizeof(inflate_work_area) == INFLATE_WORK_AREA_SIZE, "inflate work area layout");

// Decoding-table entry: bits 0-8 the symbol (or, with INFLATE_SECONDARY, the
// offset of a secondary table among the secondary entries), bits 9-11 a
// length field (primary: code length - 1; secondary entry: code length - 8;
// primary leading to a secondary table: that table's index width).
enum : uint16_t {
  INFLATE_SYMBOL_MASK = 0x1FF,
  INFLATE_LENGTH_SHIFT = 9,
  INFLATE_LENGTH_MASK = 7,
  INFLATE_SECONDARY = 0x1000
};

// The decoding tables of the fixed Huffman code, made by the table builder
// when the library is compiled.
extern const uint16_t (&inflate_fixed_literal_table)[INFLATE_TABLE_ENTRIES];
extern const uint16_t (&inflate_fixed_distance_table)[INFLATE_TABLE_ENTRIES];

// Builds a two-level decoding TABLE (INFLATE_TABLE_ENTRIES entries) for the
// canonical Huffman code with the COUNT code lengths LENGTHS (COUNT at most
// INFLATE_MAX_CODES, which covers the fixed code's 288 symbols).  An
// incomplete code is accepted; an over-subscribed one fails (0).
int inflate_build_table(const uint8_t *lengths, size_t count, inflate_work_area *work_area,
                        uint16_t *table);

// Inflates a zlib stream (or several, one after the other) into exactly
// OUTPUT_SIZE bytes at OUTPUT, checking each stream's Adler-32; 1 or 0.
int inflate_zlib(const unsigned char *input, size_t input_size, inflate_work_area *work_area,
                 unsigned char *output, size_t output_size);

// A ".zdebug_*" section: "ZLIB", the big-endian 64-bit size, a zlib stream.
// 0 only when memory ran out; otherwise 1, with *OUT and *OUT_SIZE set when
// the section decompressed and cleared when it did not.
int zdebug_decompress(stackwalk_context *context, const unsigned char *data, size_t size,
                      inflate_work_area *work_area, stackwalk_failure_callback error_callback,
                      void *callback_data, unsigned char **out, size_t *out_size);

// A section flagged SHF_COMPRESSED: an ELF64 compression header of type
// ELFCOMPRESS_ZLIB, then a zlib stream.  Results as for zdebug_decompress.
int chdr_decompress(stackwalk_context *context, const unsigned char *data, size_t size,
                    inflate_work_area *work_area, stackwalk_failure_callback error_callback,
                    void *callback_data, unsigned char **out, size_t *out_size);

// zdebug_decompress with a work area of its own, allocated and given back.
int zdebug_decompress_alloc(stackwalk_context *context, const unsigned char *data, size_t size,
                            stackwalk_failure_callback error_callback, void *callback_data,
                            unsigned char **out, size_t *out_size);

// The LZMA probability model: 14134 11-bit probabilities in 16 bits each.
enum { LZMA_WORK_AREA_SIZE = 28268 };

// Decodes an xz stream whose blocks each hold one LZMA2 filter, checking
// each block against the index and against its CRC-32 or SHA-256 (a CRC-64
// is skipped).  1 with the output (null and 0 for a stream without blocks
// or without bytes), or 0 on any failure.
int xz_decompress(stackwalk_context *context, const unsigned char *input, size_t input_size,
                  stackwalk_failure_callback error_callback, void *callback_data,
                  unsigned char **out, size_t *out_size);

// Reads an xz multibyte integer at INPUT[*POSITION], advancing *POSITION.
int xz_read_varint(const unsigned char *input, size_t input_size, size_t *position,
                   uint64_t *value);

// The big-endian 32-bit number at P.
inline uint32_t stackwalk_read_be32(const unsigned char *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and
// final complement all ones), continued from CRC (0 to start).
uint32_t stackwalk_crc32(uint32_t crc, const unsigned char *data, size_t size);

// The SHA-256 digest of SIZE bytes at DATA.
void stackwalk_sha256(const unsigned char *data, size_t size, unsigned char digest[32]);

#endif
