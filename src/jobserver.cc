// Detection of a make jobserver passed down in MAKEFLAGS.
//
// make names its jobserver with "--jobserver-auth=" followed either by
// "fifo:PATH" or by the read and write descriptors "R,W"; the last
// occurrence counts.  Descriptors that are not open make the jobserver
// unusable, and the caller then hands its children a MAKEFLAGS without the
// option, so that they do not try a dead channel.
#include "jobserver.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/char-class.h"
#include "support/filenames.h"

namespace {

const char auth_option[] = "--jobserver-auth=";

// decimal := space* ('+' | '-')? digit+ -- as a "%d" conversion reads it,
// except that a value outside int is refused instead of wrapping.
bool read_decimal(const char *&p, int *value) {
  while (char_is_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!char_is_digit(*p)) return false;
  long long v = 0;
  for (; char_is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

// descriptors := decimal ',' decimal
bool read_descriptors(const char *p, int *read_fd, int *write_fd) {
  if (!read_decimal(p, read_fd) || *p++ != ',') return false;
  return read_decimal(p, write_fd);
}

const char *last_occurrence(const char *text, const char *needle) {
  const char *last = nullptr;
  for (const char *p = strstr(text, needle); p; p = strstr(p + 1, needle)) last = p;
  return last;
}

}  // namespace

void read_jobserver_status(jobserver_status *status) {
  *status = jobserver_status();
  const char *makeflags = getenv("MAKEFLAGS");
  if (!makeflags) {
    status->message = "%<MAKEFLAGS%> environment variable is unset";
  } else if (const char *option = last_occurrence(makeflags, auth_option)) {
    const char *value = option + sizeof auth_option - 1;
    int r, w;
    if (strncmp(value, "fifo:", 5) == 0) {
      const char *path = value + 5;
      status->fifo_path.assign(path, strcspn(path, " "));
      status->active = true;
    } else if (read_descriptors(value, &r, &w) && r > 0 && w > 0 && fd_is_valid(r) &&
               fd_is_valid(w)) {
      status->read_fd = r;
      status->write_fd = w;
      status->active = true;
    } else {
      status->stripped_makeflags = "MAKEFLAGS=";
      status->stripped_makeflags.append(makeflags, static_cast<size_t>(option - makeflags));
      if (const char *blank = strchr(option, ' ')) status->stripped_makeflags += blank;
      status->message = "cannot access %<--jobserver-auth=%> file descriptors";
    }
  } else {
    status->message = "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>";
  }
  if (!status->message.empty()) status->message.insert(0, "jobserver is not available: ");
}
