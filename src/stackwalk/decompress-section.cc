// Compressed debugging sections: the legacy ".zdebug_*" form ("ZLIB" and a
// big-endian 64-bit size before the zlib stream) and sections flagged
// SHF_COMPRESSED (an ELF64 compression header before it).
//
// The header gives the decompressed size, so the output buffer is taken
// from the page allocator at its final size and the zlib stream inflated
// straight into it.  Only running out of memory is a failure of the caller's
// read; a section in another form, or one that does not inflate, simply
// yields no output.
#include <cstring>

#include "stackwalk/decompress.h"
#include "stackwalk/internal.h"

namespace {

const size_t ZDEBUG_HEADER_SIZE = 12;
const size_t CHDR_SIZE = 24;  // ch_type, ch_reserved, ch_size, ch_addralign
const uint32_t ELFCOMPRESS_ZLIB = 1;
// Deflate codes at best 258 bytes in 2 bits: no stream expands further.
const uint64_t MAX_DEFLATE_EXPANSION = 1032;

// Inflates STREAM into a new buffer of SIZE bytes; the buffer becomes the
// output on success and is given back otherwise.  0 only when no buffer
// could be had.
int inflate_section(stackwalk_context *context, const unsigned char *stream, size_t stream_size,
                    uint64_t size, inflate_work_area *work_area,
                    stackwalk_failure_callback error_callback, void *callback_data,
                    unsigned char **out, size_t *out_size) {
  // A size the stream cannot possibly reach is damage, not a request for a
  // huge buffer; a size of 0 leaves nothing to keep either way.
  if (size == 0 || size / MAX_DEFLATE_EXPANSION > stream_size)
    return 1;
  unsigned char *buffer =
      static_cast<unsigned char *>(stackwalk_alloc(context, size, error_callback, callback_data));
  if (buffer == nullptr)
    return 0;
  if (inflate_zlib(stream, stream_size, work_area, buffer, size)) {
    *out = buffer;
    *out_size = size;
  } else {
    stackwalk_free(context, buffer, size, error_callback, callback_data);
  }
  return 1;
}

uint64_t read_be64(const unsigned char *p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | p[i];
  return value;
}

}  // namespace

// zdebug-section := "ZLIB" size(8 bytes, big-endian) zlib-stream
int zdebug_decompress(stackwalk_context *context, const unsigned char *data, size_t size,
                      inflate_work_area *work_area, stackwalk_failure_callback error_callback,
                      void *callback_data, unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  if (size < ZDEBUG_HEADER_SIZE || memcmp(data, "ZLIB", 4) != 0)
    return 1;
  return inflate_section(context, data + ZDEBUG_HEADER_SIZE, size - ZDEBUG_HEADER_SIZE,
                         read_be64(data + 4), work_area, error_callback, callback_data, out,
                         out_size);
}

// compressed-section := Elf64_Chdr(ch_type ELFCOMPRESS_ZLIB, host order)
//                       zlib-stream
int chdr_decompress(stackwalk_context *context, const unsigned char *data, size_t size,
                    inflate_work_area *work_area, stackwalk_failure_callback error_callback,
                    void *callback_data, unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  if (size < CHDR_SIZE)
    return 1;
  uint32_t type;
  uint64_t decompressed_size;
  memcpy(&type, data, sizeof type);
  memcpy(&decompressed_size, data + 8, sizeof decompressed_size);
  if (type != ELFCOMPRESS_ZLIB)
    return 1;
  return inflate_section(context, data + CHDR_SIZE, size - CHDR_SIZE, decompressed_size,
                         work_area, error_callback, callback_data, out, out_size);
}

int zdebug_decompress_alloc(stackwalk_context *context, const unsigned char *data, size_t size,
                            stackwalk_failure_callback error_callback, void *callback_data,
                            unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  void *work_area = stackwalk_alloc(context, sizeof(inflate_work_area), error_callback,
                                    callback_data);
  if (work_area == nullptr)
    return 0;
  int result = zdebug_decompress(context, data, size, static_cast<inflate_work_area *>(work_area),
                                 error_callback, callback_data, out, out_size);
  stackwalk_free(context, work_area, sizeof(inflate_work_area), error_callback, callback_data);
  return result;
}
