// The xz container around LZMA2-compressed blocks.
//
// An xz stream is a 12-byte header (magic, flags, CRC-32), blocks, an
// index listing each block's unpadded and uncompressed sizes, and a 12-byte
// footer that gives the index's size.  The footer and index are read first:
// the index must account for every byte between the header and itself, so
// the output buffer can be allocated at its final size (the sum of the
// blocks' sizes) before any block is decoded.  Each block starts a fresh
// LZMA2 stream and is decoded into its own part of the output, then checked
// against its index record (sizes) and its check field: a CRC-32 or SHA-256
// of its output is verified, a CRC-64 is skipped.
#include <cstring>

#include "stackwalk/decompress-lzma.h"
#include "stackwalk/decompress.h"
#include "stackwalk/internal.h"

namespace {

const size_t HEADER_SIZE = 12;
const size_t FOOTER_SIZE = 12;
const unsigned char stream_magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
const unsigned MAX_CHECK_TYPE = 0x0F;  // the high bits of the flag byte are reserved
const unsigned CHECK_NONE = 0;
const unsigned CHECK_CRC32 = 1;
const unsigned CHECK_CRC64 = 4;
const unsigned CHECK_SHA256 = 10;
const size_t SHA256_SIZE = 32;
const unsigned BLOCK_FLAG_RESERVED = 0x3C;
const unsigned BLOCK_FLAG_FILTER_COUNT = 0x03;
const unsigned BLOCK_FLAG_COMPRESSED_SIZE = 0x40;
const unsigned BLOCK_FLAG_UNCOMPRESSED_SIZE = 0x80;
const uint64_t FILTER_LZMA2 = 0x21;
const unsigned MAX_DICTIONARY_BYTE = 40;
const unsigned MAX_VARINT_BYTES = 9;
// An LZMA2 chunk of at least 10 bytes yields at most 2 MiB, so no block
// expands by more than this factor; a larger claimed size is damage.
const uint64_t MAX_EXPANSION = 1u << 18;

uint32_t read_le32(const unsigned char *p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool crc_matches(const unsigned char *data, size_t size, const unsigned char *stored) {
  return stackwalk_crc32(0, data, size) == read_le32(stored);
}

size_t round_up4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// What the index says about the blocks.
struct xz_stream_layout {
  unsigned check_type;
  size_t index_start;
  uint64_t record_count;
  size_t records_start;       // the first record in the index
  uint64_t uncompressed_size;  // of all blocks together
};

// The size of a check field; 0 for the types this reader does not know
// (they are refused before any block is read).
size_t check_size(unsigned check_type) {
  switch (check_type) {
    case CHECK_NONE: return 0;
    case CHECK_CRC32: return 4;
    case CHECK_CRC64: return 8;
    case CHECK_SHA256: return SHA256_SIZE;
    default: return 0;
  }
}

bool check_supported(unsigned check_type) {
  return check_type == CHECK_NONE || check_type == CHECK_CRC32 || check_type == CHECK_CRC64 ||
         check_type == CHECK_SHA256;
}

// stream-header := magic 0x00 check-type crc32(flags)
int read_stream_header(const unsigned char *input, unsigned *check_type) {
  if (memcmp(input, stream_magic, sizeof stream_magic) != 0)
    return 0;
  if (input[6] != 0 || input[7] > MAX_CHECK_TYPE || !crc_matches(input + 6, 2, input + 8))
    return 0;
  *check_type = input[7];
  return 1;
}

// stream-footer := crc32(backward-size flags) backward-size flags "YZ";
// gives where the index starts, which must be after the stream header.
int read_stream_footer(const unsigned char *input, size_t size, size_t *index_start) {
  const unsigned char *footer = input + size - FOOTER_SIZE;
  if (footer[10] != 'Y' || footer[11] != 'Z' || memcmp(footer + 8, input + 6, 2) != 0 ||
      !crc_matches(footer + 4, 6, footer))
    return 0;
  uint64_t index_size = (static_cast<uint64_t>(read_le32(footer + 4)) + 1) * 4;
  if (index_size > size - FOOTER_SIZE - HEADER_SIZE)
    return 0;
  *index_start = size - FOOTER_SIZE - index_size;
  return 1;
}

// index := 0x00 count (unpadded-size uncompressed-size)^count padding crc32
// The padded blocks must fill the space between the stream header and the
// index exactly, and the index the space up to the footer.
int read_index(const unsigned char *input, size_t size, xz_stream_layout *layout) {
  size_t index_end = size - FOOTER_SIZE;
  size_t pos = layout->index_start;
  if (input[pos++] != 0 || !xz_read_varint(input, index_end, &pos, &layout->record_count))
    return 0;
  layout->records_start = pos;
  uint64_t blocks_size = 0, uncompressed_total = 0;
  size_t blocks_space = layout->index_start - HEADER_SIZE;
  for (uint64_t i = 0; i < layout->record_count; ++i) {
    uint64_t unpadded, uncompressed;
    if (!xz_read_varint(input, index_end, &pos, &unpadded) ||
        !xz_read_varint(input, index_end, &pos, &uncompressed))
      return 0;
    // Each sum stays below the input's size or the expansion limit, so
    // neither can overflow.
    if (unpadded == 0 || unpadded > blocks_space - blocks_size ||
        round_up4(unpadded) > blocks_space - blocks_size ||
        uncompressed > (blocks_space + HEADER_SIZE) * MAX_EXPANSION - uncompressed_total)
      return 0;
    blocks_size += round_up4(unpadded);
    uncompressed_total += uncompressed;
  }
  if (blocks_size != blocks_space)
    return 0;
  layout->uncompressed_size = uncompressed_total;
  size_t padded = layout->index_start + round_up4(pos - layout->index_start);
  if (padded > index_end || index_end - padded != 4)
    return 0;
  for (; pos < padded; ++pos)
    if (input[pos] != 0)
      return 0;
  return crc_matches(input + layout->index_start, padded - layout->index_start, input + padded);
}

// The block header's optional sizes (UINT64_MAX when absent).
struct block_sizes {
  uint64_t compressed;
  uint64_t uncompressed;
};

// block-header := size flags [compressed-size] [uncompressed-size]
//                 filter-id(0x21) property-size(1) dictionary padding crc32
// Returns the header's size, or 0 when it is damaged or unsupported.
size_t read_block_header(const unsigned char *input, size_t start, size_t block_limit,
                         block_sizes *sizes) {
  size_t header_size = (static_cast<size_t>(input[start]) + 1) * 4;
  if (header_size > block_limit - start)
    return 0;
  size_t fields_end = start + header_size - 4;
  size_t pos = start + 1;
  if (pos >= fields_end)
    return 0;
  unsigned flags = input[pos++];
  if ((flags & BLOCK_FLAG_RESERVED) != 0 || (flags & BLOCK_FLAG_FILTER_COUNT) != 0)
    return 0;
  sizes->compressed = UINT64_MAX;
  sizes->uncompressed = UINT64_MAX;
  if ((flags & BLOCK_FLAG_COMPRESSED_SIZE) &&
      !xz_read_varint(input, fields_end, &pos, &sizes->compressed))
    return 0;
  if ((flags & BLOCK_FLAG_UNCOMPRESSED_SIZE) &&
      !xz_read_varint(input, fields_end, &pos, &sizes->uncompressed))
    return 0;
  uint64_t filter, property_size;
  if (!xz_read_varint(input, fields_end, &pos, &filter) || filter != FILTER_LZMA2 ||
      !xz_read_varint(input, fields_end, &pos, &property_size) || property_size != 1 ||
      pos >= fields_end || input[pos] > MAX_DICTIONARY_BYTE)
    return 0;
  if (!crc_matches(input + start, header_size - 4, input + fields_end))
    return 0;
  return header_size;
}

// The check field of a block whose output is OUTPUT.
bool check_matches(unsigned check_type, const unsigned char *output, size_t size,
                   const unsigned char *stored) {
  if (check_type == CHECK_CRC32)
    return crc_matches(output, size, stored);
  if (check_type == CHECK_SHA256) {
    unsigned char digest[SHA256_SIZE];
    stackwalk_sha256(output, size, digest);
    return memcmp(digest, stored, SHA256_SIZE) == 0;
  }
  return true;
}

// One block at START, holding UNPADDED bytes (header, LZMA2 data, check)
// plus padding before the check, whose output is the next UNCOMPRESSED
// bytes at OUTPUT.  Every size that the block header and the index state
// must agree with the data.
int decode_block(const unsigned char *input, size_t start, uint64_t unpadded,
                 uint64_t uncompressed, unsigned check_type, lzma_probabilities *probabilities,
                 unsigned char *output) {
  size_t block_end = start + round_up4(unpadded);
  block_sizes sizes;
  size_t header_size = read_block_header(input, start, block_end, &sizes);
  if (header_size == 0)
    return 0;
  if (sizes.uncompressed != UINT64_MAX && sizes.uncompressed != uncompressed)
    return 0;
  size_t check_bytes = check_size(check_type);
  if (block_end - start < header_size + check_bytes)
    return 0;
  size_t data_start = start + header_size, pos = data_start, produced;
  if (!lzma2_decode(input, block_end - check_bytes, &pos, probabilities, output, uncompressed,
                    &produced))
    return 0;
  if (produced != uncompressed)
    return 0;
  if (sizes.compressed != UINT64_MAX && sizes.compressed != pos - data_start)
    return 0;
  if (pos - start + check_bytes != unpadded)
    return 0;
  size_t check_start = round_up4(pos);
  if (check_start + check_bytes != block_end)
    return 0;
  for (; pos < check_start; ++pos)
    if (input[pos] != 0)
      return 0;
  return check_matches(check_type, output, produced, input + check_start);
}

// The blocks in the order the index lists them.
int decode_blocks(const unsigned char *input, size_t input_size, const xz_stream_layout &layout,
                  lzma_probabilities *probabilities, unsigned char *output) {
  size_t index_end = input_size - FOOTER_SIZE;
  size_t record = layout.records_start;
  size_t block_start = HEADER_SIZE, produced = 0;
  for (uint64_t i = 0; i < layout.record_count; ++i) {
    uint64_t unpadded, uncompressed;
    // The index was read once already; these reads cannot fail.
    xz_read_varint(input, index_end, &record, &unpadded);
    xz_read_varint(input, index_end, &record, &uncompressed);
    if (!decode_block(input, block_start, unpadded, uncompressed, layout.check_type,
                      probabilities, output + produced))
      return 0;
    block_start += round_up4(unpadded);
    produced += uncompressed;
  }
  return 1;
}

}  // namespace

// varint := (1xxxxxxx){0,8} 0xxxxxxx, least significant group first
int xz_read_varint(const unsigned char *input, size_t input_size, size_t *position,
                   uint64_t *value) {
  uint64_t result = 0;
  for (unsigned i = 0; i < MAX_VARINT_BYTES; ++i) {
    if (*position >= input_size)
      return 0;
    unsigned byte = input[(*position)++];
    result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) {
      *value = result;
      return 1;
    }
  }
  return 0;
}

// xz-stream := stream-header block* index stream-footer
int xz_decompress(stackwalk_context *context, const unsigned char *input, size_t input_size,
                  stackwalk_failure_callback error_callback, void *callback_data,
                  unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  xz_stream_layout layout = {};
  if (input_size < HEADER_SIZE + FOOTER_SIZE || !read_stream_header(input, &layout.check_type) ||
      !read_stream_footer(input, input_size, &layout.index_start) ||
      !read_index(input, input_size, &layout))
    return 0;
  if (layout.record_count == 0)
    return 1;
  if (!check_supported(layout.check_type))
    return 0;
  size_t size = layout.uncompressed_size;
  unsigned char *output = nullptr;
  if (size > 0) {
    output = static_cast<unsigned char *>(
        stackwalk_alloc(context, size, error_callback, callback_data));
    if (output == nullptr)
      return 0;
  }
  void *work_area = stackwalk_alloc(context, LZMA_WORK_AREA_SIZE, error_callback, callback_data);
  if (work_area == nullptr) {
    if (output != nullptr)
      stackwalk_free(context, output, size, error_callback, callback_data);
    return 0;
  }
  int ok = decode_blocks(input, input_size, layout, static_cast<lzma_probabilities *>(work_area),
                         output);
  stackwalk_free(context, work_area, LZMA_WORK_AREA_SIZE, error_callback, callback_data);
  if (!ok) {
    if (output != nullptr)
      stackwalk_free(context, output, size, error_callback, callback_data);
    return 0;
  }
  *out = output;
  *out_size = size;
  return 1;
}
