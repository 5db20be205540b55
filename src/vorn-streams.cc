// Closing the streams the driver writes, and judging their errors.
//
// Every file the driver writes itself (the -time report, the bug-report
// files) and its own standard output and error are closed here.  A write
// that failed at any point, or a close that fails, is "error writing to
// NAME: %m" and an error counted; the output the C library kept back after
// an earlier failure is tried once more so that errno tells the reason.
#include <cerrno>
#include <cstdio>
#include <stdio_ext.h>
#include <unistd.h>

#include "diagnostic.h"
#include "vorn.h"

namespace {

// Flushes and closes STREAM; false when a write to it failed, now or
// before.  A stream that was never open (its descriptor closed by the
// parent) and had nothing to write is no failure.
bool close_stream_checked(FILE *stream) {
  bool failed_before = ferror(stream) != 0;
  bool pending = __fpending(stream) != 0;
  // Output kept back by an earlier failure is tried once more, so that a
  // device that is still full says so in errno.
  if (failed_before) clearerr(stream);
  errno = 0;
  bool close_failed = fclose(stream) != 0;
  if (!failed_before && !(close_failed && (pending || errno != EBADF))) return true;
  // The failure is an old one with nothing left to write: its reason is
  // gone with it.
  if (errno == 0) errno = EIO;
  return false;
}

}  // namespace

// Reports that a write to the file NAME failed, for the reason in errno.
void report_write_error(const char *name) {
  error_at(UNKNOWN_LOCATION, "error writing to %s: %m", name);
}

// Closes STREAM, written to the file NAME; false after reporting the
// error when a write or the close failed.
bool close_written_stream(FILE *stream, const char *name) {
  if (close_stream_checked(stream)) return true;
  report_write_error(name);
  return false;
}

void close_standard_streams_at_exit() {
  bool output_ok = close_written_stream(stdout, "standard output");
  bool error_ok = close_stream_checked(stderr);
  if (!output_ok || !error_ok) _exit(1);
}

