// The library's own quicksort, which needs no memory beyond the stack.
//
// The middle element is swapped to the front as the pivot and stays there
// while the rest is split three ways in one pass: elements smaller than the
// pivot to the front, larger ones to the back, equal ones between them.
// The pivot then joins the equal group, which is in place; only the smaller
// and larger groups are sorted further.  Gathering the equal elements keeps
// input with many equal keys (symbols at one address, units naming one
// table) from costing the square of its length.  The shorter side is sorted
// by recursion and the longer one by the loop, so the recursion depth stays
// logarithmic even on sorted or reverse-sorted input.  The split is a
// function of its own, so that each level of the recursion keeps only the
// few values it needs on the stack: symbol tables are sorted while a lookup
// runs, maybe on a signal handler's small stack.
#include <cstddef>

#include "stackwalk/internal.h"

namespace {

struct sort_order {
  size_t element_size;
  int (*compare)(const void *, const void *);
};

// The groups of a split of COUNT elements: [0, smaller) are smaller than
// the pivot, [smaller, greater) equal to it, [greater, COUNT) larger.
struct split_groups {
  size_t smaller;
  size_t greater;
};

void swap_elements(char *a, char *b, size_t size) {
  for (size_t i = 0; i < size; i++) {
    char byte = a[i];
    a[i] = b[i];
    b[i] = byte;
  }
}

__attribute__((noinline)) split_groups split(char *elements, size_t count,
                                             const sort_order &order) {
  size_t element_size = order.element_size;
  swap_elements(elements, elements + count / 2 * element_size, element_size);
  // [1, less) smaller than the pivot, [less, next) equal to it,
  // [greater, count) larger; [next, greater) not yet looked at.
  size_t less = 1, next = 1, greater = count;
  while (next < greater) {
    char *element = elements + next * element_size;
    int comparison = order.compare(element, elements);
    if (comparison < 0) {
      if (less != next) swap_elements(elements + less * element_size, element, element_size);
      less++;
      next++;
    } else if (comparison > 0) {
      greater--;
      swap_elements(element, elements + greater * element_size, element_size);
    } else {
      next++;
    }
  }
  // The pivot goes to the end of the smaller group, which now ends before
  // it at LESS - 1; the equal group runs from there to GREATER.
  size_t smaller = less - 1;
  if (smaller != 0) swap_elements(elements, elements + smaller * element_size, element_size);
  return {smaller, greater};
}

void sort_part(char *elements, size_t count, const sort_order &order) {
  while (count > 1) {
    split_groups groups = split(elements, count, order);
    size_t larger = count - groups.greater;
    char *larger_part = elements + groups.greater * order.element_size;
    if (groups.smaller < larger) {
      sort_part(elements, groups.smaller, order);
      elements = larger_part;
      count = larger;
    } else {
      sort_part(larger_part, larger, order);
      count = groups.smaller;
    }
  }
}

}  // namespace

void stackwalk_sort(void *base, size_t count, size_t element_size,
                    int (*compare)(const void *, const void *)) {
  sort_order order{element_size, compare};
  sort_part(static_cast<char *>(base), count, order);
}
