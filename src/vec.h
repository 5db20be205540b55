// Growable arrays of plain records.
//
// A vector is a block: a 32-bit allocation word (the low 31 bits are the
// capacity, bit 31 marks storage inside an owner, which the vector code
// never frees), a 32-bit count, then the elements.  A vector that never got
// storage is a null pointer, capacity and count 0.  An owner may embed
// inline storage (vec_storage) and point at it; the first reservation that
// does not fit moves the elements to a heap block.
//
// Growth: a null vector gets max(4, k) places for k new elements, a vector
// on inline storage max(4, count + k), and a heap vector the capacity
// calculate_allocation_1 gives (4 from 0, doubling below 16, then half again,
// never less than needed).  An exact reservation takes count + k.
#ifndef VORN_VEC_H
#define VORN_VEC_H

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "invariant.h"
#include "support/alloc.h"

const uint32_t VEC_INLINE_BIT = 0x80000000u;
const uint32_t VEC_MAX_CAPACITY = 0x7fffffffu;

// The capacity after growing CAPACITY to hold at least WANTED elements;
// CAPACITY must be below WANTED.
uint32_t calculate_allocation_1(uint32_t capacity, uint32_t wanted);

template <typename T>
struct vec {
  static_assert(std::is_trivially_copyable<T>::value, "vec holds plain records");

  uint32_t allocation;
  uint32_t count;

  // Offset of the elements from the start of the block.
  static constexpr size_t header_size() {
    return alignof(T) > 2 * sizeof(uint32_t) ? alignof(T) : 2 * sizeof(uint32_t);
  }
  static size_t block_size(uint32_t capacity) { return header_size() + capacity * sizeof(T); }

  uint32_t capacity() const { return allocation & VEC_MAX_CAPACITY; }
  bool is_inline() const { return (allocation & VEC_INLINE_BIT) != 0; }
  T *address() { return reinterpret_cast<T *>(reinterpret_cast<char *>(this) + header_size()); }
  const T *address() const {
    return reinterpret_cast<const T *>(reinterpret_cast<const char *>(this) + header_size());
  }
  T &operator[](uint32_t i) { return address()[i]; }
  const T &operator[](uint32_t i) const { return address()[i]; }
  T *begin() { return address(); }
  T *end() { return address() + count; }
  const T *begin() const { return address(); }
  const T *end() const { return address() + count; }
};

// Inline storage for N elements that an owner embeds.
template <typename T, uint32_t N>
struct vec_storage {
  static_assert(N > 0 && N <= VEC_MAX_CAPACITY, "inline capacity");
  vec<T> head;
  alignas(T) unsigned char elements[N * sizeof(T)];
};

// Readies STORAGE as an empty vector of N places and returns it.
template <typename T, uint32_t N>
vec<T> *vec_init_inline(vec_storage<T, N> &storage) {
  typedef vec_storage<T, N> storage_type;
  static_assert(offsetof(storage_type, elements) == vec<T>::header_size(),
                "inline elements follow the header");
  storage.head.allocation = N | VEC_INLINE_BIT;
  storage.head.count = 0;
  return &storage.head;
}

template <typename T>
uint32_t vec_length(const vec<T> *v) {
  return v ? v->count : 0;
}

template <typename T>
uint32_t vec_capacity(const vec<T> *v) {
  return v ? v->capacity() : 0;
}

// Whether V has room for K more elements.
template <typename T>
bool vec_space(const vec<T> *v, uint32_t k) {
  return vec_capacity(v) - vec_length(v) >= k;
}

// Makes room for K more elements in V, which may move.
template <typename T>
void vec_reserve(vec<T> *&v, uint32_t k, bool exact = false) {
  if (vec_space(v, k)) return;
  uint32_t count = vec_length(v);
  VORN_ASSERT(k <= VEC_MAX_CAPACITY - count, "the system's vectors stay far below 2^31 elements");
  uint32_t wanted = count + k;
  uint32_t capacity;
  if (exact)
    capacity = wanted;
  else if (!v || v->is_inline())
    capacity = wanted > 4 ? wanted : 4;
  else
    capacity = calculate_allocation_1(v->capacity(), wanted);
  vec<T> *block;
  if (v && v->is_inline()) {
    block = static_cast<vec<T> *>(checked_malloc(vec<T>::block_size(capacity)));
    memcpy(static_cast<void *>(block->address()), v->address(), count * sizeof(T));
  } else {
    block = static_cast<vec<T> *>(checked_realloc(v, vec<T>::block_size(capacity)));
  }
  block->allocation = capacity;
  block->count = count;
  v = block;
}

template <typename T>
void vec_reserve_exact(vec<T> *&v, uint32_t k) {
  vec_reserve(v, k, true);
}

// Appends X to V, which must have room.
template <typename T>
T *vec_quick_push(vec<T> *v, const T &x) {
  VORN_ASSERT(v && v->count < v->capacity(), "callers reserve room before a quick push");
  T *slot = &v->address()[v->count++];
  *slot = x;
  return slot;
}

// Appends X to V, growing it when full.
template <typename T>
T *vec_push(vec<T> *&v, const T &x) {
  if (!vec_space(v, 1)) vec_reserve(v, 1);
  return vec_quick_push(v, x);
}

template <typename T>
T &vec_last(vec<T> *v) {
  VORN_ASSERT(v && v->count > 0, "callers ask for the last element of a vector they filled");
  return v->address()[v->count - 1];
}

template <typename T>
T vec_pop(vec<T> *v) {
  VORN_ASSERT(v && v->count > 0, "callers pop only what they pushed");
  return v->address()[--v->count];
}

template <typename T>
void vec_truncate(vec<T> *v, uint32_t length) {
  VORN_ASSERT(vec_length(v) >= length, "callers truncate to a length the vector had");
  if (v) v->count = length;
}

// Frees a heap vector (V becomes null) or empties inline storage.
template <typename T>
void vec_release(vec<T> *&v) {
  if (!v) return;
  if (v->is_inline()) {
    v->count = 0;
    return;
  }
  free(v);
  v = nullptr;
}

#endif
