// Detection of a make jobserver passed down in MAKEFLAGS.
#ifndef VORN_JOBSERVER_H
#define VORN_JOBSERVER_H

#include <string>

struct jobserver_status {
  std::string message;              // why the jobserver cannot be used; empty when it can
  std::string stripped_makeflags;   // "MAKEFLAGS=" and MAKEFLAGS without the option, or empty
  int read_fd = -1;
  int write_fd = -1;
  std::string fifo_path;            // set when the jobserver is a named pipe
  bool active = false;
};

void read_jobserver_status(jobserver_status *status);

#endif
