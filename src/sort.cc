// Array sorting: top-down merge sort with sorting networks for short runs.
//
// merge_sort sorts N elements from an input area into an output area.  Runs
// of at most the network limit (5, or 3 for a stable sort, whose networks
// only exchange neighbours) go through a fixed sorting network that exchanges
// pointers and copies the elements out at the end.  Longer runs sort their
// right half into the right half of the output, their left half into the
// scratch area (when sorting in place) or in place (when the output is
// elsewhere, with the already copied right half of the input as scratch),
// and then merge.  A merge whose halves are already in order costs a single
// comparison.  Sorting in place needs SIZE * (N / 2) bytes of scratch: a
// stack buffer up to 256 bytes, a checked allocation above.
#include "sort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/alloc.h"

namespace {

struct sort_context {
  sort_compare_fn compare;
  sort_compare_data_fn compare_data;
  void *data;
  size_t size;
  size_t network_limit;
};

const size_t STABLE_NETWORK_LIMIT = 3;
const size_t NETWORK_LIMIT = 5;
const size_t STACK_SCRATCH_SIZE = 256;

// The sorting networks: pairs (i, j) of CMP(i, j) steps for 2 to 5 elements.
struct network {
  unsigned char step_count;
  unsigned char steps[9][2];
};
const network networks[] = {
    {1, {{0, 1}}},
    {3, {{0, 1}, {1, 2}, {0, 1}}},
    {5, {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}}},
    {9, {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {1, 4}, {0, 2}, {1, 3}, {1, 2}}},
};

int compare_elements(const sort_context *c, const char *a, const char *b) {
  return c->compare ? c->compare(a, b) : c->compare_data(a, b, c->data);
}

void copy_element(char *to, const char *from, size_t size) {
  switch (size) {
    case 8: memcpy(to, from, 8); break;
    case 4: memcpy(to, from, 4); break;
    default: memcpy(to, from, size); break;
  }
}

// Copies the Word-wide column at OFFSET of the N elements E[] to OUT,
// reading every value before writing any so that OUT may be the
// area the elements are in.
template <typename Word>
void copy_column(const char *const *e, size_t n, char *out, size_t size, size_t offset) {
  Word values[NETWORK_LIMIT];
  for (size_t i = 0; i < n; i++) memcpy(&values[i], e[i] + offset, sizeof(Word));
  for (size_t i = 0; i < n; i++) memcpy(out + i * size + offset, &values[i], sizeof(Word));
}

// Orders the N (at most 5) elements at IN with the network for N and writes
// them in order to OUT, which may be IN.
void network_sort(const sort_context *c, const char *in, char *out, size_t n) {
  const char *e[NETWORK_LIMIT];
  size_t size = c->size;
  for (size_t i = 0; i < n; i++) e[i] = in + i * size;
  if (n >= 2) {
    const network &net = networks[n - 2];
    for (unsigned s = 0; s < net.step_count; s++) {
      int i = net.steps[s][0], j = net.steps[s][1];
      if (compare_elements(c, e[j], e[i]) < 0) std::swap(e[i], e[j]);
    }
  }
  size_t offset = 0;
  for (; size - offset >= 8; offset += 8) copy_column<uint64_t>(e, n, out, size, offset);
  if (size - offset >= 4) {
    copy_column<uint32_t>(e, n, out, size, offset);
    offset += 4;
  }
  for (; offset < size; offset++) copy_column<unsigned char>(e, n, out, size, offset);
}

// Merges the NL sorted elements at LEFT (outside OUT) with the sorted
// elements from RIGHT to the end of OUT (N elements in all) into OUT.
void merge_halves(const sort_context *c, const char *left, size_t nl, char *out, size_t n) {
  size_t size = c->size;
  char *right = out + nl * size;
  const char *left_end = left + nl * size;
  if (compare_elements(c, right, left_end - size) >= 0) {
    memcpy(out, left, nl * size);
    return;
  }
  char *o = out;
  const char *r = right, *right_end = out + n * size;
  for (;;) {
    if (compare_elements(c, r, left) < 0) {
      copy_element(o, r, size);
      o += size;
      r += size;
      if (r == right_end) {
        memcpy(o, left, static_cast<size_t>(left_end - left));
        return;
      }
    } else {
      copy_element(o, left, size);
      o += size;
      left += size;
      // The left half is used up; the rest of the right half is in place.
      if (o == r) return;
    }
  }
}

// Sorts N elements from IN into OUT.  SCRATCH (SIZE * (N / 2) bytes) is used
// only when IN is OUT.
void merge_sort(const sort_context *c, char *in, char *out, char *scratch, size_t n) {
  if (n <= c->network_limit) {
    network_sort(c, in, out, n);
    return;
  }
  size_t nl = n / 2, nr = n - nl;
  char *right_in = in + nl * c->size;
  merge_sort(c, right_in, out + nl * c->size, scratch, nr);
  char *left;
  if (in == out) {
    left = scratch;
    merge_sort(c, in, left, nullptr, nl);
  } else {
    left = in;
    merge_sort(c, in, in, right_in, nl);
  }
  merge_halves(c, left, nl, out, n);
}

void sort_with(sort_context *c, void *base, size_t n, size_t size, bool stable) {
  if (n < 2) return;
  if (size & ~(SIZE_MAX >> 1)) {
    size = ~size;
    stable = !stable;
  }
  c->size = size;
  c->network_limit = stable ? STABLE_NETWORK_LIMIT : NETWORK_LIMIT;
  size_t scratch_size = size * (n / 2);
  alignas(16) char buffer[STACK_SCRATCH_SIZE];
  char *scratch =
      scratch_size <= sizeof buffer ? buffer : static_cast<char *>(checked_malloc(scratch_size));
  merge_sort(c, static_cast<char *>(base), static_cast<char *>(base), scratch, n);
  if (scratch != buffer) free(scratch);
}

}  // namespace

void sort_elements(void *base, size_t n, size_t size, sort_compare_fn compare) {
  sort_context c = {compare, nullptr, nullptr, 0, 0};
  sort_with(&c, base, n, size, false);
}

void stable_sort_array(void *base, size_t n, size_t size, sort_compare_fn compare) {
  sort_context c = {compare, nullptr, nullptr, 0, 0};
  sort_with(&c, base, n, size, true);
}

void sort_array_with_data(void *base, size_t n, size_t size, sort_compare_data_fn compare,
                          void *data) {
  sort_context c = {nullptr, compare, data, 0, 0};
  sort_with(&c, base, n, size, false);
}

void stable_sort_array_with_data(void *base, size_t n, size_t size, sort_compare_data_fn compare,
                                 void *data) {
  sort_context c = {nullptr, compare, data, 0, 0};
  sort_with(&c, base, n, size, true);
}
