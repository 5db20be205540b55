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
// logarithmic even on sorted or reverse-sorted input.
#include <cstddef>

#include "stackwalk/internal.h"

static void swap_elements(char *a, char *b, size_t size) {
  for (size_t i = 0; i < size; i++) {
    char byte = a[i];
    a[i] = b[i];
    b[i] = byte;
  }
}

void stackwalk_sort(void *base, size_t count, size_t element_size,
                    int (*compare)(const void *, const void *)) {
  char *elements = static_cast<char *>(base);
  while (count > 1) {
    swap_elements(elements, elements + count / 2 * element_size, element_size);
    // [1, less) smaller than the pivot, [less, next) equal to it,
    // [greater, count) larger; [next, greater) not yet looked at.
    size_t less = 1, next = 1, greater = count;
    while (next < greater) {
      char *element = elements + next * element_size;
      int order = compare(element, elements);
      if (order < 0) {
        if (less != next) swap_elements(elements + less * element_size, element, element_size);
        less++;
        next++;
      } else if (order > 0) {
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
    size_t larger = count - greater;
    if (smaller < larger) {
      stackwalk_sort(elements, smaller, element_size, compare);
      elements += greater * element_size;
      count = larger;
    } else {
      stackwalk_sort(elements + greater * element_size, larger, element_size, compare);
      count = smaller;
    }
  }
}
