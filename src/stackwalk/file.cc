// Opening and closing the files the readers use.  Files are opened
// read-only, close-on-exec and without blocking (a FIFO named where a file
// was expected must not stop a backtrace); a missing or inaccessible file
// may be passed over silently when the caller asks to know about it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "stackwalk/internal.h"

int stackwalk_open_file(const char *path, stackwalk_failure_callback error_callback, void *data,
                        int *does_not_exist) {
  if (does_not_exist) *does_not_exist = 0;
  int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    int error = errno;
    if (does_not_exist && (error == ENOENT || error == EACCES)) {
      *does_not_exist = 1;
      return -1;
    }
    error_callback(data, path, error);
    return -1;
  }
  // Set again for systems whose open ignores the flag.
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

int stackwalk_close_file(int descriptor, stackwalk_failure_callback error_callback, void *data) {
  if (close(descriptor) < 0) {
    error_callback(data, "close", errno);
    return 0;
  }
  return 1;
}
