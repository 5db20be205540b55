// Pooled buffers and token runs: the allocation under the lexer.
//
// A buffer of n requested bytes gets max(8000, n rounded up to 8) bytes of
// data with its trailer right behind them, all in one allocation.  Buffers
// go back to the reader's free chain rather than to the allocator; a request
// takes the first free buffer whose size lies in [n, 1.5n + 8000], which
// bounds both the waste and the number of fresh allocations.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/reader.h"
#include "libprep/token-run.h"
#include "support/alloc.h"

namespace {

size_t buffer_size_for(size_t n) {
  size_t rounded = (n + 7) & ~size_t(7);
  if (rounded < n)
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "new_buff",
                        "no request comes near SIZE_MAX, so rounding it up cannot wrap");
  return rounded < POOLED_BUFFER_MIN_SIZE ? POOLED_BUFFER_MIN_SIZE : rounded;
}

pooled_buffer *new_buffer(size_t n) {
  size_t size = buffer_size_for(n);
  if (size > SIZE_MAX - sizeof(pooled_buffer))
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "new_buff",
                        "no request comes near SIZE_MAX, so the header still fits");
  unsigned char *base = static_cast<unsigned char *>(checked_malloc(size + sizeof(pooled_buffer)));
  pooled_buffer *result = reinterpret_cast<pooled_buffer *>(base + size);
  result->base = base;
  result->cur = base;
  result->limit = base + size;
  result->next = nullptr;
  return result;
}

// The data size of BUFF.
size_t buffer_size(const pooled_buffer *buff) { return size_t(buff->limit - buff->base); }

// Takes a buffer for N bytes and makes it the head of *POOL.
pooled_buffer *push_on_pool(preproc_reader *reader, pooled_buffer **pool, size_t n) {
  pooled_buffer *buff = _cpp_acquire_buff(reader, n);
  buff->next = *pool;
  *pool = buff;
  return buff;
}

}  // namespace

void _cpp_setup_token_run(token_run *run, unsigned count) {
  run->base = static_cast<preproc_token *>(checked_calloc(count, sizeof(preproc_token)));
  run->limit = run->base + count;
  run->next = nullptr;
}

token_run *_cpp_next_token_run(token_run *run) {
  token_run *next = static_cast<token_run *>(checked_calloc(1, sizeof(token_run)));
  _cpp_setup_token_run(next, TOKEN_RUN_SIZE);
  next->prev = run;
  run->next = next;
  return next;
}

pooled_buffer *_cpp_acquire_buff(preproc_reader *reader, size_t n) {
  // 1.5n plus the slack; a request too large for that accepts any larger
  // buffer.
  size_t most =
      n <= SIZE_MAX / 2 - POOLED_BUFFER_MIN_SIZE ? n + n / 2 + POOLED_BUFFER_MIN_SIZE : SIZE_MAX;
  for (pooled_buffer **link = &reader->free_buffs; *link; link = &(*link)->next) {
    pooled_buffer *buff = *link;
    size_t size = buffer_size(buff);
    if (n <= size && size <= most) {
      *link = buff->next;
      buff->next = nullptr;
      buff->cur = buff->base;
      return buff;
    }
  }
  return new_buffer(n);
}

void _cpp_return_buffs(preproc_reader *reader, pooled_buffer *chain) {
  if (!chain) return;
  pooled_buffer *end = chain;
  while (end->next) end = end->next;
  end->next = reader->free_buffs;
  reader->free_buffs = chain;
}

namespace {

// A buffer of at least N plus twice the unused text of OLD, holding that
// text at its base.
pooled_buffer *grown_copy(preproc_reader *reader, const pooled_buffer *old, size_t n) {
  size_t used = size_t(old->limit - old->cur);
  pooled_buffer *buff = _cpp_acquire_buff(reader, n + 2 * used);
  if (used) memcpy(buff->base, old->cur, used);
  return buff;
}

}  // namespace

void _cpp_grow_buff(preproc_reader *reader, pooled_buffer **buff, size_t n) {
  pooled_buffer *grown = grown_copy(reader, *buff, n);
  grown->next = *buff;
  *buff = grown;
}

pooled_buffer *_cpp_append_buff(preproc_reader *reader, pooled_buffer *buff, size_t n) {
  pooled_buffer *grown = grown_copy(reader, buff, n);
  buff->next = grown;
  return grown;
}

void _cpp_free_buff_chain(pooled_buffer *chain) {
  while (chain) {
    pooled_buffer *next = chain->next;
    free(chain->base);
    chain = next;
  }
}

namespace {

// Moves BUFF's current position up to the next multiple of 8 (buffer bases
// are malloc-aligned and sizes multiples of 8, so this stays in the buffer).
void align_current(pooled_buffer *buff) {
  size_t offset = size_t(buff->cur - buff->base);
  buff->cur = buff->base + ((offset + 7) & ~size_t(7));
}

}  // namespace

void *_cpp_pool_alloc(preproc_reader *reader, size_t n) {
  pooled_buffer *buff = reader->aligned_pool;
  if (buff) align_current(buff);
  if (!buff || pooled_buffer_room(buff) < n) buff = push_on_pool(reader, &reader->aligned_pool, n);
  void *result = buff->cur;
  buff->cur += n;
  return result;
}

unsigned char *_cpp_unaligned_alloc(preproc_reader *reader, size_t n) {
  pooled_buffer *buff = reader->unaligned_pool;
  if (!buff || pooled_buffer_room(buff) < n) buff = push_on_pool(reader, &reader->unaligned_pool, n);
  unsigned char *result = buff->cur;
  buff->cur += n;
  return result;
}

unsigned char *_cpp_unaligned_copy(preproc_reader *reader, const unsigned char *text, size_t n) {
  unsigned char *copy = _cpp_unaligned_alloc(reader, n + 1);
  if (n) memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

unsigned char *_cpp_finish_buff(preproc_reader *reader, size_t n) {
  pooled_buffer *buff = reader->aligned_pool;
  if (reader->idents && reader->idents->alloc_name) {
    unsigned char *copy = static_cast<unsigned char *>(reader->idents->alloc_name(n));
    if (n) memcpy(copy, buff->cur, n);
    return copy;
  }
  if (pooled_buffer_room(buff) < n)
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_commit_buff",
                        "callers commit only what they reserved in the current buffer");
  unsigned char *result = buff->cur;
  buff->cur += n;
  return result;
}

void text_chain_append(preproc_reader *reader, text_chain *chain, const unsigned char *text,
                       size_t n) {
  if (!chain->first) chain->first = chain->last = _cpp_acquire_buff(reader, n);
  chain->total += n;
  pooled_buffer *last = chain->last;
  size_t room = pooled_buffer_room(last);
  if (room >= n) {
    if (n) memcpy(last->cur, text, n);
    last->cur += n;
    return;
  }
  memcpy(last->cur, text, room);
  last->cur += room;
  // The old buffer is full: the new one starts empty.
  pooled_buffer *grown = _cpp_append_buff(reader, last, n - room);
  memcpy(grown->cur, text + room, n - room);
  grown->cur += n - room;
  chain->last = grown;
}

void text_chain_finish(preproc_reader *reader, text_chain *chain, unsigned char *out) {
  for (pooled_buffer *buff = chain->first; buff; buff = buff->next) {
    size_t used = size_t(buff->cur - buff->base);
    if (out && used) memcpy(out, buff->base, used);
    if (out) out += used;
    if (buff == chain->last) break;
  }
  if (chain->last) chain->last->next = nullptr;
  _cpp_return_buffs(reader, chain->first);
  *chain = text_chain();
}
