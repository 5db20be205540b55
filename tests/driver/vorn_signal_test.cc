// The built driver interrupted during a run: SIGINT deletes the files of
// both temporary-file queues and the driver dies of SIGINT; a SIGINT its
// parent ignores stays ignored.  The driver runs with the fake tools, the
// assembler sleeping, in a process group of its own.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testlib/test-files.h"

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes = std::string(VORN_TEST_TOOLS_DIR) + "/fakes";
    tmp = dir.path() + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    dir.write("x.cc", "int x;\n");
    // An object from an earlier build: the assembler's output file, on the
    // delete-on-failure queue while the assembler runs.
    object = dir.write("x.o", "old object\n");
  }

  // Starts the driver compiling x.cc with the assembler sleeping SECONDS;
  // IGNORE_SIGINT starts it with SIGINT ignored.
  pid_t start_driver(int seconds, bool ignore_sigint) {
    std::string sleep = std::to_string(seconds);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      // Not what this process inherited: a shell ignores SIGINT in the
      // commands it starts in the background.
      signal(SIGINT, ignore_sigint ? SIG_IGN : SIG_DFL);
      setenv("TMPDIR", tmp.c_str(), 1);
      setenv("PATH", fakes.c_str(), 1);
      setenv("FAKE_AS_SLEEP", sleep.c_str(), 1);
      setenv("FAKE_AS_STARTED", started_mark().c_str(), 1);
      setenv("FAKE_TOOL_LOG", (dir.path() + "/log").c_str(), 1);
      std::string dash_b = "-B" + fakes + "/";
      execl(VORN_CXX_DRIVER, "vorn++", dash_b.c_str(), "-c", "x.cc",
            static_cast<char *>(nullptr));
      _exit(121);
    }
    setpgid(child, child);
    return child;
  }

  // The file the assembler creates when it starts.
  std::string started_mark() { return dir.path() + "/as-started"; }

  // Waits until the assembler has started (the compiler has written the
  // temporary assembler file by then); the driver is then waiting for it.
  bool wait_for_assembler() {
    for (int i = 0; i < 1200; ++i) {
      if (exists(started_mark())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  TempDir dir;
  std::string fakes, tmp, object;
};

TEST_F(InterruptTest, SigintDeletesBothQueuesAndKillsTheDriver) {
  pid_t driver = start_driver(30, false);
  ASSERT_GT(driver, 0);
  bool started = wait_for_assembler();
  std::vector<std::string> temporaries = directory_entries(tmp);
  // As a terminal does: the whole process group gets the signal.
  kill(-driver, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(driver, &status, 0), driver);
  ASSERT_TRUE(started);
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(temporaries[0].substr(temporaries[0].size() - 2), ".s");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(directory_entries(tmp).empty());
  EXPECT_FALSE(exists(object));
}

TEST_F(InterruptTest, AnIgnoredSigintStaysIgnored) {
  pid_t driver = start_driver(1, true);
  ASSERT_GT(driver, 0);
  bool started = wait_for_assembler();
  kill(driver, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(driver, &status, 0), driver);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(object), "fake as output\n");
  EXPECT_TRUE(directory_entries(tmp).empty());
}

}  // namespace
