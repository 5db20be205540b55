// The allocation layer for collector-aware code, without a collector.
//
// Memory that such code would hand to a garbage collector is ordinary heap
// memory from the checked allocator; finalizers are not supported and
// passing one is an internal error.
#ifndef VORN_VGC_NONE_H
#define VORN_VGC_NONE_H

#include <cstddef>

typedef void (*vgc_finalizer)(void *);

size_t vgc_round_alloc_size(size_t size);
void *vgc_internal_alloc(size_t size, vgc_finalizer finalizer, size_t element_size,
                         size_t count);
void *vgc_internal_cleared_alloc(size_t size, vgc_finalizer finalizer, size_t element_size,
                                 size_t count);
void *vgc_realloc(void *block, size_t size);
void gc_free(void *block);
// Collection hooks; there is nothing to collect.
void vgc_grow(void);
void vgc_trim(void);

#endif
