// MD5 message digests (RFC 1321).
//
// A state absorbs input in 64-byte blocks; bytes that do not yet fill a
// block wait in the state's buffer.  Finishing pads the message with 0x80,
// zeros and the 64-bit little-endian bit length, processes what is left and
// yields the 16 digest bytes: the four state words, each little-endian.
// The one-call stream function takes its read buffer from the C library's
// allocator and reports failure through its result.
#ifndef VORN_SUPPORT_MD5_H
#define VORN_SUPPORT_MD5_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct md5_state {
  uint32_t a, b, c, d;
  uint32_t total[2];  // bytes processed so far: low word, high word
  uint32_t buffered;  // bytes waiting in buffer
  alignas(4) unsigned char buffer[128];
};

enum { MD5_DIGEST_SIZE = 16 };

void md5_init(md5_state *state);
// LENGTH must be a multiple of 64.
void md5_feed_block(const void *data, size_t length, md5_state *state);
void md5_feed_bytes(const void *data, size_t length, md5_state *state);
// The digest of what the compression function has seen so far (no padding).
void *md5_read_digest(const md5_state *state, void *result);
void *md5_finish(md5_state *state, void *result);

void *md5_digest_buffer(const void *data, size_t length, void *result);
// 0 with the digest of everything readable from STREAM in RESULT; 1 when
// the stream reports an error or no buffer could be had (RESULT untouched).
int md5_digest_stream(FILE *stream, void *result);

#endif
