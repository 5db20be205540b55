// Host operations of the process pipelines: files, pipes, streams, and
// starting and waiting for children with vfork and exec.
//
// A child reports a failure between vfork and a successful exec through a
// close-on-exec pipe: it writes the failed step's text (a pointer, valid
// because a vfork child shares the parent's memory) and errno, then exits.
// The parent reads the pipe until end of file; end of file without a report
// means the exec succeeded and closed the pipe.  A child that reported a
// failure is reaped at once, so it never lingers as a zombie.  The child
// never touches the parent's environment: an environment given for the
// stage is passed straight to execve/execvpe (the PATH search itself uses
// the parent's PATH).
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/alloc.h"
#include "support/pex.h"

namespace {

const int VFORK_TRIES = 4;

// What a child whose exec failed sends back: 16 bytes on this host.
struct exec_failure {
  const char *step;
  int error;
};

bool write_text(int fd, const char *text) {
  size_t length = strlen(text);
  return write(fd, text, length) == ssize_t(length);
}

// In the child: reports STEP and ERROR through CHANNEL, or, failing that,
// as a message on its standard error, and exits.
[[noreturn]] void child_fail(const pex_pipeline *pipeline, int channel, const char *executable,
                             const char *step, int error) {
  if (channel >= 0) {
    exec_failure report;
    memset(&report, 0, sizeof report);
    report.step = step;
    report.error = error;
    if (write(channel, &report, sizeof report) == ssize_t(sizeof report)) _exit(-1);
  }
  const char *name = pipeline->program_name ? pipeline->program_name : "";
  bool written = write_text(STDERR_FILENO, name) &&
                 write_text(STDERR_FILENO, ": error trying to exec '") &&
                 write_text(STDERR_FILENO, executable) && write_text(STDERR_FILENO, "': ") &&
                 write_text(STDERR_FILENO, step) && write_text(STDERR_FILENO, ": ") &&
                 write_text(STDERR_FILENO, error_text(error)) &&
                 write_text(STDERR_FILENO, "\n");
  _exit(written ? -1 : -2);
}

// In the child: makes FROM the descriptor TARGET.
void move_descriptor(const pex_pipeline *pipeline, int channel, const char *executable, int from,
                     int target) {
  if (from == target) return;
  if (dup2(from, target) < 0) child_fail(pipeline, channel, executable, "dup2", errno);
  if (close(from) < 0) child_fail(pipeline, channel, executable, "close", errno);
}

[[noreturn]] void run_child(const pex_pipeline *pipeline, int flags, const char *executable,
                            char *const *argv, char *const *env, int in, int out, int err,
                            int to_close, const int channel[2]) {
  if (channel[0] >= 0) close(channel[0]);
  int report = channel[1];
  move_descriptor(pipeline, report, executable, in, STDIN_FILENO);
  move_descriptor(pipeline, report, executable, out, STDOUT_FILENO);
  move_descriptor(pipeline, report, executable, err, STDERR_FILENO);
  if (to_close >= 0 && close(to_close) < 0)
    child_fail(pipeline, report, executable, "close", errno);
  if ((flags & PEX_MERGE_STDERR) && dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
    child_fail(pipeline, report, executable, "dup2", errno);
  char *const *environment = env ? env : environ;
  if (flags & PEX_PATH_SEARCH) {
    execvpe(executable, argv, environment);
    child_fail(pipeline, report, executable, "execvp", errno);
  }
  execve(executable, argv, environment);
  child_fail(pipeline, report, executable, "execv", errno);
}

pid_t reap(pid_t pid) {
  int status;
  pid_t result;
  do result = waitpid(pid, &status, 0);
  while (result < 0 && errno == EINTR);
  return result;
}

// Reads the child's report; true when it reported a failure.
bool read_report(int channel, exec_failure *report) {
  ssize_t got;
  do got = read(channel, report, sizeof *report);
  while (got < 0 && errno == EINTR);
  return got == ssize_t(sizeof *report);
}

// In the parent, after a successful start: closes the stage's descriptors.
int close_stage_descriptors(int in, int out, int err) {
  int error = 0;
  if (in != STDIN_FILENO && close(in) < 0) error = errno;
  if (out != STDOUT_FILENO && close(out) < 0 && !error) error = errno;
  if (err != STDERR_FILENO && close(err) < 0 && !error) error = errno;
  return error;
}

int host_open_read(pex_pipeline *, const char *name, int) { return open(name, O_RDONLY); }

int host_open_write(pex_pipeline *, const char *name, int, int append) {
  return open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
}

pid_t host_spawn(pex_pipeline *pipeline, int flags, const char *executable, char *const *argv,
                 char *const *env, int in, int out, int err, int to_close, const char **errmsg,
                 int *error) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) < 0) channel[0] = channel[1] = -1;

  pid_t pid = -1;
  unsigned delay = 1;
  for (int tries = 0; tries < VFORK_TRIES; ++tries) {
    pid = vfork();
    if (pid >= 0) break;
    *error = errno;
    sleep(delay);
    delay *= 2;
  }
  if (pid < 0) {
    if (channel[0] >= 0) {
      close(channel[0]);
      close(channel[1]);
    }
    *errmsg = "vfork";
    return -1;
  }
  if (pid == 0) run_child(pipeline, flags, executable, argv, env, in, out, err, to_close, channel);

  if (channel[0] >= 0) {
    close(channel[1]);
    exec_failure report;
    bool failed = read_report(channel[0], &report);
    close(channel[0]);
    if (failed) {
      reap(pid);
      *errmsg = report.step;
      *error = report.error;
      return -1;
    }
  }
  int close_error = close_stage_descriptors(in, out, err);
  if (close_error) {
    // The descriptors are gone either way; the child cannot be handed
    // back, so it is stopped and reaped rather than left behind.
    kill(pid, SIGTERM);
    reap(pid);
    *errmsg = "close";
    *error = close_error;
    return -1;
  }
  return pid;
}

int host_close(pex_pipeline *, int descriptor) { return close(descriptor); }

int host_wait(pex_pipeline *, pid_t pid, int *status, pex_time *time, int abandon,
              const char **errmsg, int *error) {
  if (abandon) kill(pid, SIGTERM);
  pid_t result;
  if (time) {
    struct rusage usage;
    do result = wait4(pid, status, 0, &usage);
    while (result < 0 && errno == EINTR);
    if (result >= 0) {
      time->user_seconds = usage.ru_utime.tv_sec;
      time->user_microseconds = usage.ru_utime.tv_usec;
      time->system_seconds = usage.ru_stime.tv_sec;
      time->system_microseconds = usage.ru_stime.tv_usec;
    }
  } else {
    do result = waitpid(pid, status, 0);
    while (result < 0 && errno == EINTR);
  }
  if (result < 0) {
    *error = errno;
    *errmsg = "wait";
    return -1;
  }
  return 0;
}

int host_pipe(pex_pipeline *, int fds[2], int) { return pipe(fds); }

FILE *host_fdopen_read(pex_pipeline *, int descriptor, int) { return fdopen(descriptor, "r"); }

// The write end of an input pipe must not reach the children, or the
// first stage would never see end of file.
FILE *host_fdopen_write(pex_pipeline *, int descriptor, int) {
  if (fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0) return nullptr;
  return fdopen(descriptor, "w");
}

void host_cleanup(pex_pipeline *) {}

}  // namespace

const pex_host_operations pex_host_ops = {
    host_open_read, host_open_write,  host_spawn,        host_close,   host_wait,
    host_pipe,      host_fdopen_read, host_fdopen_write, host_cleanup,
};

pex_pipeline *pex_init(int flags, const char *program_name, const char *temp_base) {
  return pex_init_with_ops(flags, program_name, temp_base, &pex_host_ops);
}
