// Read-only file views: private mappings of a file range.  The mapping
// starts at the offset rounded down to a page and covers the range rounded
// out to whole pages; the view's data points at the requested offset inside.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "stackwalk/internal.h"

int file_view_map(stackwalk_context *context, int descriptor, off_t offset, uint64_t size,
                  stackwalk_failure_callback error_callback, void *data, file_view *view) {
  uint64_t page = static_cast<uint64_t>(getpagesize());
  if (offset < 0) {
    error_callback(data, "mmap", EINVAL);
    return 0;
  }
  uint64_t inside = static_cast<uint64_t>(offset) % page;
  if (size > SIZE_MAX - inside - page) {
    error_callback(data, "mmap", ENOMEM);
    return 0;
  }
  size_t length = static_cast<size_t>((size + inside + page - 1) / page * page);
  void *base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor,
                    static_cast<off_t>(static_cast<uint64_t>(offset) - inside));
  if (base == MAP_FAILED) {
    error_callback(data, "mmap", errno);
    return 0;
  }
  view->data = static_cast<const char *>(base) + inside;
  view->base = base;
  view->length = length;
  view->release = 1;
  return 1;
}

void file_view_release(stackwalk_context *context, file_view *view,
                       stackwalk_failure_callback error_callback, void *data) {
  if (!view->release) return;
  if (munmap(view->base, view->length) != 0) error_callback(data, "munmap", errno);
  view->release = 0;
}
