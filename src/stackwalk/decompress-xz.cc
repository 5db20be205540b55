// The xz container around one LZMA2-compressed block.
//
// An xz stream is a 12-byte header (magic, flags, CRC-32), blocks, an
// index listing each block's unpadded and uncompressed sizes, and a 12-byte
// footer that gives the index's size.  The footer and index are read first,
// so that the output buffer can be allocated at its final size before the
// one block is decoded into it; every size the stream states about itself
// is then checked against what decoding found.
#include <cstring>

#include "stackwalk/decompress-lzma.h"
#include "stackwalk/decompress.h"
#include "stackwalk/internal.h"

namespace {

const size_t HEADER_SIZE = 12;
const size_t FOOTER_SIZE = 12;
const unsigned char stream_magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
const unsigned MAX_CHECK_TYPE = 7;
const unsigned CHECK_NONE = 0;
const unsigned CHECK_CRC32 = 1;
const unsigned CHECK_CRC64 = 4;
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

// What the index says about the one block.
struct xz_stream_layout {
  unsigned check_type;
  size_t index_start;
  uint64_t record_count;
  uint64_t unpadded_size;
  uint64_t uncompressed_size;
};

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

// index := 0x00 count (unpadded-size uncompressed-size)^count padding crc32;
// only streams of one block are read, and the index must fill the space up
// to the footer exactly.
int read_index(const unsigned char *input, size_t size, xz_stream_layout *layout) {
  size_t index_end = size - FOOTER_SIZE;
  size_t pos = layout->index_start;
  if (input[pos++] != 0 || !xz_read_varint(input, index_end, &pos, &layout->record_count))
    return 0;
  if (layout->record_count == 0)
    return 1;
  if (layout->record_count != 1 ||
      !xz_read_varint(input, index_end, &pos, &layout->unpadded_size) ||
      !xz_read_varint(input, index_end, &pos, &layout->uncompressed_size))
    return 0;
  pos = layout->index_start + round_up4(pos - layout->index_start);
  if (pos > index_end || index_end - pos != 4)
    return 0;
  return crc_matches(input + layout->index_start, pos - layout->index_start, input + pos);
}

size_t check_size(unsigned check_type) {
  return check_type == CHECK_CRC32 ? 4 : check_type == CHECK_CRC64 ? 8 : 0;
}

// The block header's optional sizes (UINT64_MAX when absent).
struct block_sizes {
  uint64_t compressed;
  uint64_t uncompressed;
};

// block-header := size flags [compressed-size] [uncompressed-size]
//                 filter-id(0x21) property-size(1) dictionary padding crc32
// Returns the header's size, or 0 when it is damaged or unsupported.
size_t read_block_header(const unsigned char *input, size_t block_limit, block_sizes *sizes) {
  size_t start = HEADER_SIZE;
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

// The block: header, LZMA2 data, padding to 4 bytes, check.  Every size
// that the block header and the index state must agree with the data.
int decode_block(const unsigned char *input, const xz_stream_layout &layout,
                 lzma_probabilities *probabilities, unsigned char *output) {
  block_sizes sizes;
  size_t header_size = read_block_header(input, layout.index_start, &sizes);
  if (header_size == 0)
    return 0;
  if (sizes.uncompressed != UINT64_MAX && sizes.uncompressed != layout.uncompressed_size)
    return 0;
  size_t data_start = HEADER_SIZE + header_size, pos = data_start, produced;
  if (!lzma2_decode(input, layout.index_start, &pos, probabilities, output,
                    layout.uncompressed_size, &produced))
    return 0;
  if (produced != layout.uncompressed_size)
    return 0;
  if (sizes.compressed != UINT64_MAX && sizes.compressed != pos - data_start)
    return 0;
  size_t check_start = round_up4(pos);
  size_t block_end = check_start + check_size(layout.check_type);
  if (block_end != layout.index_start ||
      layout.unpadded_size > layout.index_start ||
      HEADER_SIZE + round_up4(layout.unpadded_size) != block_end)
    return 0;
  if (layout.check_type == CHECK_CRC32)
    return crc_matches(output, produced, input + check_start);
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

// xz-stream := stream-header block index stream-footer (one block, or none)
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
  if (layout.check_type != CHECK_NONE && layout.check_type != CHECK_CRC32 &&
      layout.check_type != CHECK_CRC64)
    return 0;
  size_t size = layout.uncompressed_size;
  if (size / MAX_EXPANSION > layout.index_start)
    return 0;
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
  int ok = decode_block(input, layout, static_cast<lzma_probabilities *>(work_area), output);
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
