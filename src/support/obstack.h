// Obstacks: chunked stack allocation of objects that grow in place.
//
// An object is built by appending bytes after `next_free`; finishing it
// leaves it where it is and starts the next object at the following aligned
// address.  Chunks come from a caller-supplied pair of functions and form a
// list from the newest chunk back to the first; every chunk begins with a
// header whose first word is the chunk's end address.  When the object being
// built no longer fits, it alone is copied to a new, larger chunk: finished
// objects never move.  Memory goes back only by releasing the stack to an
// earlier object, which frees every chunk allocated after that object's chunk.
//
// The growing operations are inline: a bounds test and a copy, with the
// out-of-line `obstack_move_to_new_chunk` run only when a chunk is full.
#ifndef VORN_SUPPORT_OBSTACK_H
#define VORN_SUPPORT_OBSTACK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The header of every chunk; the object area follows at the first address
// after it that is a multiple of the obstack's alignment.
struct obstack_chunk {
  char *limit;          // end of the chunk (first word: the block pool reads it)
  obstack_chunk *prev;  // chunk allocated before this one, null for the first
};

enum obstack_flag_bits : unsigned {
  OBSTACK_USES_ARG = 1,            // chunk functions take the extra argument first
  OBSTACK_MAYBE_EMPTY_OBJECT = 2,  // an empty object may sit at the object base
  OBSTACK_ALLOC_FAILED = 4,        // kept for the record's layout; never set
};

typedef void *(*obstack_alloc_fn)(size_t size);
typedef void (*obstack_free_fn)(void *chunk);
typedef void *(*obstack_alloc_arg_fn)(void *arg, size_t size);
typedef void (*obstack_free_arg_fn)(void *arg, void *chunk);

struct obstack {
  size_t chunk_size;     // size of a regular chunk
  obstack_chunk *chunk;  // current (newest) chunk
  char *object_base;     // start of the object being built
  char *next_free;       // first byte after the object being built
  char *chunk_limit;     // end of the current chunk
  union {
    ptrdiff_t i;
    void *p;
  } scratch;              // for callers' inline operations
  size_t alignment_mask;  // alignment - 1
  union {
    obstack_alloc_fn plain;
    obstack_alloc_arg_fn with_arg;
  } chunk_alloc;
  union {
    obstack_free_fn plain;
    obstack_free_arg_fn with_arg;
  } chunk_free;
  void *extra_arg;  // passed first to both functions under OBSTACK_USES_ARG
  unsigned flags;   // obstack_flag_bits
};

enum : size_t {
  OBSTACK_DEFAULT_CHUNK_SIZE = 4064,
  OBSTACK_DEFAULT_ALIGNMENT = 16,
};

// Called when a chunk cannot be allocated or a size computation overflows;
// it must not return.  Initially obstack_report_exhausted.
extern void (*obstack_failure_handler)(void);

// Writes "memory exhausted" to standard error and exits with status 1.
[[noreturn]] void obstack_report_exhausted(void);
// Calls obstack_failure_handler; aborts should the handler return.
[[noreturn]] void obstack_fail(void);

// Begins OB with its first chunk.  A CHUNK_SIZE of 0 means 4064 bytes and an
// ALIGNMENT of 0 means 16.  Chunks the record held before are not freed.
int obstack_begin_sized(obstack *ob, size_t chunk_size, size_t alignment,
                        obstack_alloc_fn alloc_fn, obstack_free_fn free_fn);
// As obstack_begin_sized; the functions are called with ARG first.
int obstack_begin_with_arg(obstack *ob, size_t chunk_size, size_t alignment,
                           obstack_alloc_arg_fn alloc_fn, obstack_free_arg_fn free_fn, void *arg);

// Moves the object being built to a new chunk with room for LENGTH more bytes.
void obstack_move_to_new_chunk(obstack *ob, size_t length);
// Whether ADDRESS lies in a chunk of OB (a chunk's end address counts as inside).
bool obstack_contains(const obstack *ob, const void *address);
// Frees everything allocated after OBJECT, which becomes the object being
// built; null frees every chunk.  Aborts when OBJECT lies in no chunk.
void obstack_release_to(obstack *ob, void *object);
// The summed size of OB's chunks.
size_t obstack_bytes_used(const obstack *ob);

inline char *obstack_base(const obstack *ob) { return ob->object_base; }
inline char *obstack_next_free(const obstack *ob) { return ob->next_free; }
inline size_t obstack_room(const obstack *ob) {
  return static_cast<size_t>(ob->chunk_limit - ob->next_free);
}
inline size_t obstack_object_size(const obstack *ob) {
  return static_cast<size_t>(ob->next_free - ob->object_base);
}

// Makes room for N more bytes and leaves them unwritten.
inline void obstack_blank(obstack *ob, size_t n) {
  if (obstack_room(ob) < n) obstack_move_to_new_chunk(ob, n);
  ob->next_free += n;
}

inline void obstack_grow(obstack *ob, const void *data, size_t n) {
  if (obstack_room(ob) < n) obstack_move_to_new_chunk(ob, n);
  if (n != 0) memcpy(ob->next_free, data, n);
  ob->next_free += n;
}

// As obstack_grow, followed by a NUL.
inline void obstack_grow0(obstack *ob, const void *data, size_t n) {
  if (n == SIZE_MAX) obstack_fail();
  if (obstack_room(ob) < n + 1) obstack_move_to_new_chunk(ob, n + 1);
  if (n != 0) memcpy(ob->next_free, data, n);
  ob->next_free += n;
  *ob->next_free++ = '\0';
}

inline void obstack_1grow(obstack *ob, char c) {
  if (ob->next_free == ob->chunk_limit) obstack_move_to_new_chunk(ob, 1);
  *ob->next_free++ = c;
}

// Ends the object being built and returns its address; the next object
// starts at the following aligned address (or at the chunk's end).
inline void *obstack_finish(obstack *ob) {
  char *result = ob->object_base;
  if (ob->next_free == result) ob->flags |= OBSTACK_MAYBE_EMPTY_OBJECT;
  uintptr_t end = reinterpret_cast<uintptr_t>(ob->next_free);
  size_t pad = static_cast<size_t>(-end) & ob->alignment_mask;
  if (pad > obstack_room(ob))
    ob->next_free = ob->chunk_limit;
  else
    ob->next_free += pad;
  ob->object_base = ob->next_free;
  return result;
}

inline void *obstack_alloc(obstack *ob, size_t n) {
  obstack_blank(ob, n);
  return obstack_finish(ob);
}

inline void *obstack_copy(obstack *ob, const void *data, size_t n) {
  obstack_grow(ob, data, n);
  return obstack_finish(ob);
}

inline void *obstack_copy0(obstack *ob, const void *data, size_t n) {
  obstack_grow0(ob, data, n);
  return obstack_finish(ob);
}

// Frees OBJECT and everything allocated after it.
inline void obstack_free(obstack *ob, void *object) {
  uintptr_t address = reinterpret_cast<uintptr_t>(object);
  if (reinterpret_cast<uintptr_t>(ob->chunk) < address &&
      address < reinterpret_cast<uintptr_t>(ob->chunk_limit))
    ob->object_base = ob->next_free = static_cast<char *>(object);
  else
    obstack_release_to(ob, object);
}

#endif
