// Array sorting: a merge sort whose short runs are ordered by sorting networks.
//
// Elements are opaque blocks of SIZE bytes; the comparator returns a
// negative, zero or positive result.  The stable entries keep equal elements
// in their original order.  A SIZE with its top bit set is the bitwise
// complement of the real size and selects the other kind of sort, so
// sort_elements(base, n, ~size, compare) sorts stably.
#ifndef VORN_SORT_H
#define VORN_SORT_H

#include <cstddef>

typedef int (*sort_compare_fn)(const void *a, const void *b);
typedef int (*sort_compare_data_fn)(const void *a, const void *b, void *data);

void sort_elements(void *base, size_t n, size_t size, sort_compare_fn compare);
void stable_sort_array(void *base, size_t n, size_t size, sort_compare_fn compare);
void sort_array_with_data(void *base, size_t n, size_t size, sort_compare_data_fn compare,
                          void *data);
void stable_sort_array_with_data(void *base, size_t n, size_t size, sort_compare_data_fn compare,
                                 void *data);

#endif
