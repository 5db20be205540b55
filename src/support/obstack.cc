// Obstacks: beginning, moving the growing object to a new chunk, releasing.
//
// A new chunk is large enough for the moved object, the requested bytes and
// the alignment padding, plus an eighth of the object and 100 bytes so that
// an object growing byte by byte does not move at every step; it is never
// smaller than the regular chunk size.  The object's old chunk is given back
// when the object was the only thing in it.  Releasing walks the chunks from
// the newest back and frees each one until it finds the chunk holding the
// object it releases to.
#include "support/obstack.h"

#include <cstdio>
#include <cstdlib>

void (*obstack_failure_handler)(void) = obstack_report_exhausted;

void obstack_report_exhausted(void) {
  fprintf(stderr, "%s\n", "memory exhausted");
  exit(1);
}

void obstack_fail(void) {
  obstack_failure_handler();
  abort();  // a failure handler must not return: the request cannot be met
}

namespace {

uintptr_t address_of(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// The first address after CHUNK's header that is a multiple of the alignment.
char *object_area(const obstack *ob, obstack_chunk *chunk) {
  char *after_header = reinterpret_cast<char *>(chunk + 1);
  size_t pad = static_cast<size_t>(-address_of(after_header)) & ob->alignment_mask;
  return after_header + pad;
}

bool chunk_holds(const obstack_chunk *chunk, const void *address) {
  return address_of(chunk) < address_of(address) && address_of(address) <= address_of(chunk->limit);
}

obstack_chunk *call_alloc(obstack *ob, size_t size) {
  void *block = (ob->flags & OBSTACK_USES_ARG) ? ob->chunk_alloc.with_arg(ob->extra_arg, size)
                                               : ob->chunk_alloc.plain(size);
  if (block == nullptr) obstack_fail();
  return static_cast<obstack_chunk *>(block);
}

void call_free(obstack *ob, obstack_chunk *chunk) {
  if (ob->flags & OBSTACK_USES_ARG)
    ob->chunk_free.with_arg(ob->extra_arg, chunk);
  else
    ob->chunk_free.plain(chunk);
}

// The common part of both ways of beginning; the functions are already stored.
int begin_first_chunk(obstack *ob, size_t chunk_size, size_t alignment) {
  if (alignment == 0) alignment = OBSTACK_DEFAULT_ALIGNMENT;
  // The mask arithmetic needs a power of two.
  if ((alignment & (alignment - 1)) != 0) abort();
  if (chunk_size == 0) chunk_size = OBSTACK_DEFAULT_CHUNK_SIZE;
  // A chunk must at least hold its header and the padding to the object
  // area, or the first object would start beyond the chunk's end.
  size_t smallest = sizeof(obstack_chunk) + (alignment - 1);
  if (chunk_size < smallest) chunk_size = smallest;
  ob->chunk_size = chunk_size;
  ob->alignment_mask = alignment - 1;

  obstack_chunk *chunk = call_alloc(ob, chunk_size);
  ob->chunk = chunk;
  ob->object_base = ob->next_free = object_area(ob, chunk);
  ob->chunk_limit = chunk->limit = reinterpret_cast<char *>(chunk) + chunk_size;
  chunk->prev = nullptr;
  ob->flags &= ~(OBSTACK_MAYBE_EMPTY_OBJECT | OBSTACK_ALLOC_FAILED);
  return 1;
}

}  // namespace

int obstack_begin_sized(obstack *ob, size_t chunk_size, size_t alignment,
                        obstack_alloc_fn alloc_fn, obstack_free_fn free_fn) {
  ob->chunk_alloc.plain = alloc_fn;
  ob->chunk_free.plain = free_fn;
  ob->extra_arg = nullptr;
  ob->flags = 0;
  return begin_first_chunk(ob, chunk_size, alignment);
}

int obstack_begin_with_arg(obstack *ob, size_t chunk_size, size_t alignment,
                           obstack_alloc_arg_fn alloc_fn, obstack_free_arg_fn free_fn, void *arg) {
  ob->chunk_alloc.with_arg = alloc_fn;
  ob->chunk_free.with_arg = free_fn;
  ob->extra_arg = arg;
  ob->flags = OBSTACK_USES_ARG;
  return begin_first_chunk(ob, chunk_size, alignment);
}

void obstack_move_to_new_chunk(obstack *ob, size_t length) {
  size_t object_size = obstack_object_size(ob);
  size_t need;
  if (__builtin_add_overflow(object_size, length, &need) ||
      __builtin_add_overflow(need, ob->alignment_mask, &need))
    obstack_fail();
  size_t new_size;
  if (__builtin_add_overflow(need, object_size / 8 + 100, &new_size)) new_size = need;
  if (new_size < ob->chunk_size) new_size = ob->chunk_size;

  obstack_chunk *old_chunk = ob->chunk;
  obstack_chunk *new_chunk = call_alloc(ob, new_size);
  new_chunk->prev = old_chunk;
  ob->chunk_limit = new_chunk->limit = reinterpret_cast<char *>(new_chunk) + new_size;
  ob->chunk = new_chunk;

  char *new_base = object_area(ob, new_chunk);
  if (object_size != 0) memcpy(new_base, ob->object_base, object_size);

  // The object had the old chunk to itself: nothing else refers to it.
  if (!(ob->flags & OBSTACK_MAYBE_EMPTY_OBJECT) && ob->object_base == object_area(ob, old_chunk)) {
    new_chunk->prev = old_chunk->prev;
    call_free(ob, old_chunk);
  }
  ob->object_base = new_base;
  ob->next_free = new_base + object_size;
  ob->flags &= ~OBSTACK_MAYBE_EMPTY_OBJECT;
}

bool obstack_contains(const obstack *ob, const void *address) {
  for (const obstack_chunk *chunk = ob->chunk; chunk != nullptr; chunk = chunk->prev)
    if (chunk_holds(chunk, address)) return true;
  return false;
}

void obstack_release_to(obstack *ob, void *object) {
  obstack_chunk *chunk = ob->chunk;
  while (chunk != nullptr) {
    if (chunk_holds(chunk, object)) {
      ob->object_base = ob->next_free = static_cast<char *>(object);
      ob->chunk_limit = chunk->limit;
      ob->chunk = chunk;
      return;
    }
    obstack_chunk *prev = chunk->prev;
    call_free(ob, chunk);
    ob->flags |= OBSTACK_MAYBE_EMPTY_OBJECT;
    chunk = prev;
  }
  // Every chunk is gone; the record must be begun again before further use.
  ob->chunk = nullptr;
  ob->object_base = ob->next_free = ob->chunk_limit = nullptr;
  if (object != nullptr) abort();  // callers release to an object of this obstack
}

size_t obstack_bytes_used(const obstack *ob) {
  size_t total = 0;
  for (const obstack_chunk *chunk = ob->chunk; chunk != nullptr; chunk = chunk->prev)
    total += static_cast<size_t>(chunk->limit - reinterpret_cast<const char *>(chunk));
  return total;
}
