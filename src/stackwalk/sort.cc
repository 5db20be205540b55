// The library's own quicksort, which needs no memory beyond the stack.
//
// The middle element is swapped to the front as the pivot; elements strictly
// smaller than it are gathered behind it, and the pivot is swapped to the end
// of that group.  The smaller side is sorted by recursion and the larger one
// by the loop, so the recursion depth stays logarithmic even on sorted or
// reverse-sorted input.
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
    size_t middle = 0;
    for (size_t i = 1; i < count; i++) {
      if (compare(elements, elements + i * element_size) > 0) {
        middle++;
        if (middle != i)
          swap_elements(elements + middle * element_size, elements + i * element_size,
                        element_size);
      }
    }
    if (middle != 0) swap_elements(elements, elements + middle * element_size, element_size);
    size_t after = count - middle - 1;
    if (2 * middle < count) {
      stackwalk_sort(elements, middle, element_size, compare);
      elements += (middle + 1) * element_size;
      count = after;
    } else {
      stackwalk_sort(elements + (middle + 1) * element_size, after, element_size, compare);
      count = middle;
    }
  }
}
