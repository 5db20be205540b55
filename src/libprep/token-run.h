// Storage under the lexer: token runs and pooled buffers.
//
// A token run is a fixed array of tokens with links to the runs before and
// after it; the reader embeds the first run and chains further ones behind
// it as a line needs them, keeping them until it is destroyed.
//
// A pooled buffer is a data area with its trailer placed right after it
// (the trailer's own address is the area's limit).  Buffers are handed out
// from a free chain when one of a fitting size is there, so short-lived text
// such as token spellings and expansion buffers rarely reaches the
// allocator.  The reader keeps an aligned pool, an unaligned pool and the
// free chain; a pool is a chain of buffers whose head is being filled.
#ifndef VORN_LIBPREP_TOKEN_RUN_H
#define VORN_LIBPREP_TOKEN_RUN_H

#include <cstddef>

#include "libprep/token.h"

struct preproc_reader;

struct token_run {
  token_run *next;
  token_run *prev;
  preproc_token *base;
  preproc_token *limit;
};

// Tokens in every run.
const unsigned TOKEN_RUN_SIZE = 250;

struct pooled_buffer {
  pooled_buffer *next;
  unsigned char *base;
  unsigned char *cur;  // first free byte
  unsigned char *limit;  // the trailer itself
};

// The smallest data area of a pooled buffer.
const size_t POOLED_BUFFER_MIN_SIZE = 8000;

// Allocates COUNT tokens for RUN, which is linked to nothing after it.
void _cpp_setup_token_run(token_run *run, unsigned count);
// A new run after RUN (which has none), set up for TOKEN_RUN_SIZE tokens.
token_run *_cpp_next_token_run(token_run *run);

// A buffer of at least N bytes from the free chain (one of no more than
// 1.5N + 8000 bytes) or newly made; its next pointer is null.
pooled_buffer *_cpp_acquire_buff(preproc_reader *reader, size_t n);
// Puts CHAIN in front of the reader's free chain.
void _cpp_return_buffs(preproc_reader *reader, pooled_buffer *chain);
// Replaces *BUFF by a buffer of at least N + 2 * (limit - cur) bytes that
// starts with the bytes from cur to limit of the old one, which is linked
// behind the new one.
void _cpp_grow_buff(preproc_reader *reader, pooled_buffer **buff, size_t n);
// As _cpp_grow_buff, but the new buffer is linked after the old one, which
// keeps its text; returns the new buffer.
pooled_buffer *_cpp_append_buff(preproc_reader *reader, pooled_buffer *buff, size_t n);
void _cpp_free_buff_chain(pooled_buffer *chain);

inline size_t pooled_buffer_room(const pooled_buffer *buff) {
  return size_t(buff->limit - buff->cur);
}

// N bytes from the aligned pool (8-byte aligned) or the unaligned pool.
void *_cpp_pool_alloc(preproc_reader *reader, size_t n);
unsigned char *_cpp_unaligned_alloc(preproc_reader *reader, size_t n);
// A NUL-terminated copy of TEXT[0..N) in the unaligned pool.
unsigned char *_cpp_unaligned_copy(preproc_reader *reader, const unsigned char *text, size_t n);
// The caller has written N bytes at the aligned pool's current position:
// keeps them there (or in memory from the identifier table's name
// allocator) and returns their address.
unsigned char *_cpp_finish_buff(preproc_reader *reader, size_t n);

#endif
