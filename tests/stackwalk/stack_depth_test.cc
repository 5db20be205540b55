// A crash handler symbolises on a small alternate signal stack: the classic
// 8,192 bytes, of which the kernel's signal frame takes a good part on a
// machine with wide vector registers.  The stackwalk-stack-depth tool
// makes a cold lookup, the same lookup warm and a cold frame walk from a
// signal handler on such a stack, guarded by an unmapped page, and reports
// how deep each went beyond the handler's own use.  Here it runs in a child
// process: the lookups must not run into the guard page, must name what
// they look up, and, in an optimised build, must stay within their
// budgets.  Sanitizers enlarge every frame, so there the tool runs on a
// larger stack and the depths are printed but not held to the budgets.
#include <gtest/gtest.h>

#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STACK_DEPTH_SANITIZED 1
#endif
#endif
#if defined(__OPTIMIZE__) && !defined(STACK_DEPTH_SANITIZED)
const bool budgets_hold = true;
#else
const bool budgets_hold = false;
#endif

// The most a cold frame walk (the unwinder's frames included) and a cold
// lookup may take, and a lookup whose units are read.
const long cold_budget = 4608, warm_budget = 1064;

// The alternate stack: 8,192 bytes unless the kernel asks more for its
// signal frame than leaves room for a cold walk, or the build is
// sanitized.
long stack_bytes() {
  if (!budgets_hold) return 1 << 20;
  long kernel_frame = static_cast<long>(getauxval(AT_MINSIGSTKSZ));
  return kernel_frame + cold_budget <= 8192 ? 8192 : kernel_frame + cold_budget;
}

struct tool_run {
  std::string output;
  int status = -1;
};

tool_run run_tool(long stack) {
  tool_run run;
  int out[2];
  if (pipe(out) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::string size = std::to_string(stack);
    execl(STACKWALK_STACK_DEPTH_TOOL, "stackwalk-stack-depth", size.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, got);
  close(out[0]);
  if (pid > 0) waitpid(pid, &run.status, 0);
  return run;
}

TEST(StackDepthTest, ColdLookupsFitACrashHandlersAlternateStack) {
  long stack = stack_bytes();
  tool_run run = run_tool(stack);
  ASSERT_FALSE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV)
      << "the lookups overflowed a " << stack << "-byte alternate stack:\n"
      << run.output;
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "status " << run.status << "\n"
      << run.output;
  std::map<std::string, long> depth;
  std::istringstream lines(run.output);
  std::string what;
  long bytes;
  while (lines >> what >> bytes) depth[what] = bytes;
  for (const char *kind : {"signal-frame", "cold-lookup", "warm-lookup", "cold-walk"})
    ASSERT_EQ(depth.count(kind), 1u) << kind << " missing from:\n" << run.output;
  if (!budgets_hold) {
    printf("stack depths not held to budgets in this build:\n%s", run.output.c_str());
    return;
  }
  EXPECT_LE(depth["cold-walk"], cold_budget) << run.output;
  EXPECT_LE(depth["cold-lookup"], cold_budget) << run.output;
  EXPECT_LE(depth["warm-lookup"], warm_budget) << run.output;
}

}  // namespace
