// Detection of a make jobserver passed down in MAKEFLAGS.
//
// make names its jobserver with "--jobserver-auth=" followed either by
// "fifo:PATH" or by the read and write descriptors "R,W"; the last
// occurrence counts.  Descriptors that are not open make the jobserver
// unusable, and the caller then hands its children a MAKEFLAGS without the
// option, so that they do not try a dead channel.
#include "jobserver.h"

#include <cstdlib>
#include <cstring>

#include "int-prefix.h"
#include "support/filenames.h"

namespace {

const char auth_option[] = "--jobserver-auth=";

// descriptors := decimal ',' decimal
bool read_descriptors(const char *p, int *read_fd, int *write_fd) {
  if (!read_int_prefix(p, read_fd) || *p++ != ',') return false;
  return read_int_prefix(p, write_fd);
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
