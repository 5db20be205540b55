/*
 * Checks how the jobserver option in MAKEFLAGS is read into a status. Each test sets the variable
 * through a scoped guard, calls the reader, and compares the descriptors or fifo path, the message
 * and the stripped copy of the flags. Real pipes supply descriptors that are open, or closed on
 * purpose. The environment belongs to the whole process, so the guard has to restore it before the
 * next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "jobserver.h"

namespace {

// Sets MAKEFLAGS for one test and restores it afterwards.
class Makeflags {
 public:
  explicit Makeflags(const char *value) {
    const char *old = getenv("MAKEFLAGS");
    // Remembered apart from the text, since a variable set to an empty string must come back as
    // empty and not as unset.
    had_ = old != nullptr;
    // Copied, because setenv or unsetenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    if (value)
      setenv("MAKEFLAGS", value, 1);
    else
      unsetenv("MAKEFLAGS");
  }
  ~Makeflags() {
    if (had_)
      setenv("MAKEFLAGS", old_.c_str(), 1);
    else
      unsetenv("MAKEFLAGS");
  }

 private:
  bool had_;
  std::string old_;
};

jobserver_status read_with(const std::string &makeflags) {
  // Lives until the function returns, so the variable is changed only for the one read.
  Makeflags m(makeflags.c_str());
  jobserver_status status;
  read_jobserver_status(&status);
  return status;
}

struct Pipe {
  int fds[2];
  Pipe() {
    if (pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
};

TEST(Jobserver, OpenDescriptorsAreActive) {
  Pipe p;
  std::string flags = "-j4 --jobserver-auth=" + std::to_string(p.fds[0]) + "," +
                      std::to_string(p.fds[1]);
  jobserver_status s = read_with(flags);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.read_fd, p.fds[0]);
  EXPECT_EQ(s.write_fd, p.fds[1]);
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(s.stripped_makeflags, "");
}

TEST(Jobserver, ClosedDescriptorIsStripped) {
  Pipe p;
  int w = p.fds[1];
  close(w);
  // Keeps the destructor from closing this number again; by then it could belong to another file.
  p.fds[1] = -1;
  jobserver_status s = read_with("-j4 --jobserver-auth=" + std::to_string(p.fds[0]) + "," +
                                 std::to_string(w));
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.read_fd, -1);
  // Only the option is cut out; the blank before it stays.
  EXPECT_EQ(s.stripped_makeflags, "MAKEFLAGS=-j4 ");
  EXPECT_EQ(s.message,
            "jobserver is not available: cannot access %<--jobserver-auth=%> file descriptors");
}

TEST(Jobserver, InactiveForms) {
  struct Case { const char *flags; const char *stripped; };
  // The third entry is 2^32 + 3, which would wrap to descriptor 3 in 32 bits.
  const Case cases[] = {
      {"--jobserver-auth=0,1", "MAKEFLAGS="},  // 0 is not greater than 0
      {"k --jobserver-auth=x,y -l2", "MAKEFLAGS=k  -l2"},
      {"--jobserver-auth=4294967299,1", "MAKEFLAGS="},  // overflow is invalid, not wrapped
      {"--jobserver-auth=99999999999999999999,1 z", "MAKEFLAGS= z"},
      {"--jobserver-auth=5", "MAKEFLAGS="},
  };
  for (const Case &c : cases) {
    jobserver_status s = read_with(c.flags);
    EXPECT_FALSE(s.active) << c.flags;
    EXPECT_EQ(s.stripped_makeflags, c.stripped) << c.flags;
  }
}

TEST(Jobserver, FifoAndLastOccurrence) {
  jobserver_status s = read_with("--jobserver-auth=fifo:/tmp/gmfifo -l2");
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.fifo_path, "/tmp/gmfifo");
  EXPECT_EQ(s.message, "");

  Pipe p;
  s = read_with("--jobserver-auth=fifo:/x --jobserver-auth=" + std::to_string(p.fds[0]) + "," +
                std::to_string(p.fds[1]));
  EXPECT_TRUE(s.active);
  // The later pipe form replaces the fifo completely, so no path is left over.
  EXPECT_EQ(s.fifo_path, "");
  EXPECT_EQ(s.read_fd, p.fds[0]);
}

TEST(Jobserver, MissingOptionOrVariable) {
  jobserver_status s = read_with("-j4");
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.message,
            "jobserver is not available: %<--jobserver-auth=%> is not present in %<MAKEFLAGS%>");
  EXPECT_EQ(s.stripped_makeflags, "");
  Makeflags unset(nullptr);
  read_jobserver_status(&s);
  EXPECT_EQ(s.message, "jobserver is not available: %<MAKEFLAGS%> environment variable is unset");
}

}  // namespace
