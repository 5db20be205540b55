// Running test code with standard error on a pseudo-terminal or a file.
//
// Decisions that depend on isatty(2) and on the environment are tested in a
// child process, so that neither the descriptor nor the environment of the
// test program changes.
#ifndef VORN_TESTS_TESTLIB_TERMINAL_H
#define VORN_TESTS_TESTLIB_TERMINAL_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

enum class stderr_kind { terminal, file };

// An environment change: NAME to the value, or unset for a null value.
typedef std::map<std::string, const char *> env_changes;

// Exit status the child uses when it cannot set up its standard error.
const int STDERR_SETUP_FAILED = 125;

inline void apply_env_changes(const env_changes &changes) {
  for (const auto &change : changes) {
    if (change.second)
      setenv(change.first.c_str(), change.second, 1);
    else
      unsetenv(change.first.c_str());
  }
}

// Points descriptor 2 at the slave side of a new pseudo-terminal, or at a
// temporary file; returns false when that fails.
inline bool redirect_stderr(stderr_kind kind) {
  int fd;
  if (kind == stderr_kind::terminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char *slave = ptsname(master);
    if (!slave) return false;
    fd = open(slave, O_RDWR | O_NOCTTY);
  } else {
    FILE *file = tmpfile();
    fd = file ? fileno(file) : -1;
  }
  return fd >= 0 && dup2(fd, STDERR_FILENO) == STDERR_FILENO;
}

// Runs BODY in a child whose environment has CHANGES applied and whose
// standard error is of KIND; returns the value BODY returned (0 to 124),
// or -1 when the child did not exit normally.
inline int run_with_stderr(stderr_kind kind, const env_changes &changes,
                           const std::function<int()> &body) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    apply_env_changes(changes);
    if (!redirect_stderr(kind)) _exit(STDERR_SETUP_FAILED);
    _exit(body());
  }
  int status;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

#endif
