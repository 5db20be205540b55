// Stream wrappers, descriptor tests and the stack limit.
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>

#include "support/filenames.h"

FILE *open_stream(const char *name, const char *mode) { return fopen(name, mode); }

FILE *open_fd_stream(int descriptor, const char *mode) { return fdopen(descriptor, mode); }

FILE *reopen_stream(const char *name, const char *mode, FILE *stream) {
  return freopen(name, mode, stream);
}

// Streams need no set-up on this host.
void make_streams_lock_free() {}

// F_GETFD only reads the descriptor's flags, so the test leaves the descriptor as it was.
int fd_is_valid(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

void raise_stack_limit(unsigned long bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  // A soft limit that already suffices is left alone, so this function never lowers it.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes) return;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur) {
    rlim_t wanted = bytes;
    // With a hard limit of 64 MB, a request for 128 MB yields 64 MB. A failing setrlimit is
    // ignored and the old limit stays.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max
                         ? wanted
                         : limit.rlim_max;
    setrlimit(RLIMIT_STACK, &limit);
  }
}
