// Pipelines with real children (sh, cat, tr, env, sleep from the machine,
// found in the system's standard directories, not on the caller's PATH).  Every test checks that the process
// has the same open descriptors afterwards and no child left unreaped.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/pex.h"
#include "testlib/test-files.h"

namespace {

// The path of NAME in the directories of the system's standard PATH
// (confstr's _CS_PATH), or "" when none has it.
std::string find_program(const char *name) {
  char standard[256];
  // confstr returns the length it needs, null included: 0 means no value, and more than the buffer
  // means the text was cut short. Both cases use the fixed list instead.
  size_t length = confstr(_CS_PATH, standard, sizeof standard);
  std::string dirs = length > 0 && length <= sizeof standard ? standard : "/bin:/usr/bin";
  size_t start = 0;
  // For "/bin:/usr/bin" the first round tries positions 0 to 4, the second starts at 5. The last
  // round puts start past the end, which stops the loop; an empty entry is skipped by the end >
  // start test.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Sets PATH while it lives, then gives the caller's back.
class path_setting {
 public:
  explicit path_setting(const std::string &path) {
    const char *caller = getenv("PATH");
    // Keeps an unset PATH apart from an empty one, so that the destructor can restore either.
    had_path_ = caller != nullptr;
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (caller) caller_ = caller;
    setenv("PATH", path.c_str(), 1);
  }
  ~path_setting() {
    if (had_path_)
      setenv("PATH", caller_.c_str(), 1);
    else
      unsetenv("PATH");
  }
  // A copy would restore PATH a second time, at the wrong moment.
  path_setting(const path_setting &) = delete;
  path_setting &operator=(const path_setting &) = delete;

 private:
  bool had_path_;
  std::string caller_;
};

bool no_children_left() {
  int status;
  // With WNOHANG, waitpid gives 0 for a child still running and an id for one that has ended, so
  // -1 with ECHILD is the only answer that means no child at all. An ended child found here is
  // reaped by the check.
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Entries of DIR whose names start with PREFIX.
std::vector<std::string> entries(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> found;
  DIR *d = opendir(dir.c_str());
  // A directory that cannot be opened counts as having no entries.
  if (!d) return found;
  while (dirent *entry = readdir(d))
    if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(entry->d_name);
  closedir(d);
  return found;
}

// Reads to end of file, so on a pipe it blocks until the last writer has closed its end. The
// stream stays open.
std::string read_stream(FILE *stream) {
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

// A null-terminated argument vector built from strings.
class Args {
 public:
  Args(std::initializer_list<std::string> words) : words_(words) {
    // The pointers refer to the strings inside words_, which is complete by now and does not
    // change later, so they stay valid as long as this object does. &word[0] gives the writable
    // char * that an argument vector needs.
    for (std::string &word : words_) pointers_.push_back(&word[0]);
    pointers_.push_back(nullptr);
  }
  char *const *argv() const { return pointers_.data(); }
  const char *program() const { return words_[0].c_str(); }

 private:
  std::vector<std::string> words_;
  std::vector<char *> pointers_;
};

// Finds the programs, then compares the descriptor count and the children before and after the
// test. A test must therefore have released its pipelines and closed its own files when its body
// ends.
class Pex : public testing::Test {
 protected:
  void SetUp() override {
    // The order here has to match the indexes used below. A program that is not found ends SetUp
    // with a fatal failure, and the test body does not run.
    for (const char *name : {"sh", "cat", "tr", "env", "sleep"}) {
      std::string path = find_program(name);
      ASSERT_FALSE(path.empty()) << name << " is in no directory of the standard PATH";
      paths_.push_back(path);
    }
    sh = paths_[0];
    cat = paths_[1];
    tr = paths_[2];
    env = paths_[3];
    sleep = paths_[4];
    // Taken last, when the temporary directory exists and the searches are over, so that only the
    // test body can change the count.
    descriptors_ = open_descriptor_count();
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(open_descriptor_count(), descriptors_) << "descriptors leaked";
    EXPECT_TRUE(no_children_left()) << "children left unreaped";
  }

  // Waits for every child and releases the pipeline.
  void finish(pex_pipeline *p) {
    int status;
    // Asking for one status still waits for all the stages; the value itself is not examined, only
    // that collecting worked.
    EXPECT_EQ(pex_collect_status(p, 1, &status), 1);
    pex_release(p);
  }

  // Runs one stage; expects it to start.
  void run(pex_pipeline *p, int flags, const Args &args, const char *out = nullptr,
           const char *err_name = nullptr) {
    int err = -1;
    const char *message = pex_run_stage(p, flags, args.program(), args.argv(), out, err_name, &err);
    // A null message means the stage started. The text after the check is evaluated only on
    // failure, when message is not null and may be printed.
    EXPECT_EQ(message, nullptr) << args.program() << ": " << message << " " << strerror(err);
  }

  Args shell(const std::string &script) const { return Args{sh, "-c", script}; }

  // Inside the tests these members hide the library functions of the same name: sleep is a path
  // here.
  std::string sh, cat, tr, env, sleep;
  TempDir dir;

 private:
  std::vector<std::string> paths_;
  int descriptors_ = 0;
};

TEST_F(Pex, PipesCarryDataBetweenStages) {
  std::string out = dir.path() + "/out";
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, 0, shell("printf hello"));
  run(p, PEX_FINAL_STAGE, Args{tr, "a-z", "A-Z"}, out.c_str());
  // Starting at -1 shows a slot that was never written, since the checks expect 0.
  int statuses[2] = {-1, -1};
  EXPECT_EQ(pex_collect_status(p, 2, statuses), 1);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], 0);
  pex_release(p);
  EXPECT_EQ(read_file(out), "HELLO");
}

// Without pipes the stages exchange temporary files named after the
// temporary base; release deletes them unless they are to be kept.
TEST_F(Pex, TemporaryFilesCarryDataBetweenStages) {
  for (int keep : {0, PEX_KEEP_TEMPS}) {
    // Each round has its own base name, so files kept by one are not counted in the other.
    std::string base = dir.path() + (keep ? "/kept" : "/gone");
    std::string out = dir.path() + "/out";
    pex_pipeline *p = pex_init(keep, "pex-test", base.c_str());
    run(p, 0, shell("printf hello"));
    // With this flag ".i" is added to the temporary base, and the result names the output file.
    // The first stage has no name given and gets a generated one that also starts with the base,
    // which makes two files.
    run(p, PEX_OUTPUT_IS_SUFFIX, Args{tr, "a-z", "A-Z"}, ".i");
    run(p, PEX_FINAL_STAGE, Args{cat}, out.c_str());
    int statuses[3];
    EXPECT_EQ(pex_collect_status(p, 3, statuses), 1);
    const std::string prefix = keep ? "kept" : "gone";
    // Listed after the children have ended but before the release, the one point where both files
    // must exist in either mode.
    std::vector<std::string> temps = entries(dir.path(), prefix);
    ASSERT_EQ(temps.size(), 2u);
    EXPECT_EQ(read_file(base + ".i"), "HELLO");
    pex_release(p);
    EXPECT_EQ(read_file(out), "HELLO");
    EXPECT_EQ(entries(dir.path(), prefix).size(), keep ? 2u : 0u);
  }
}

// Without a temporary base the files come from the temporary directory.
TEST_F(Pex, TemporaryFilesWithoutBase) {
  std::string out = dir.path() + "/out";
  pex_pipeline *p = pex_init(0, "pex-test", nullptr);
  run(p, 0, shell("printf abc"));
  ASSERT_NE(p->next_input_name, nullptr);
  // Copied, because the name is needed after the pipeline has been released.
  std::string temp = p->next_input_name;
  EXPECT_TRUE(exists(temp));
  run(p, PEX_FINAL_STAGE, Args{tr, "a-c", "x-z"}, out.c_str());
  int status = -1;
  EXPECT_EQ(pex_collect_status(p, 1, &status), 1);
  EXPECT_EQ(status, 0);
  pex_release(p);
  EXPECT_FALSE(exists(temp));
  EXPECT_EQ(read_file(out), "xyz");
}

// Lowers the core size limit while it lives. Children inherit the limit, so a stage that dies of
// SIGSEGV leaves no core file.
class NoCoreDumps {
 public:
  NoCoreDumps() {
    getrlimit(RLIMIT_CORE, &saved_);
    rlimit none = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &saved_); }

 private:
  rlimit saved_;
};

TEST_F(Pex, RawStatusesInStageOrder) {
  NoCoreDumps no_cores;
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, 0, shell("exit 3"));
  // $$ is the shell's own process id, so the stage itself dies of the signal.
  run(p, 0, shell("kill -SEGV $$"));
  run(p, PEX_FINAL_STAGE, shell("cat >/dev/null; exit 0"));
  // Two slots more than there are stages: the surplus must come back as 0, not keep its -1.
  int statuses[5] = {-1, -1, -1, -1, -1};
  ASSERT_EQ(pex_collect_status(p, 5, statuses), 1);
  EXPECT_TRUE(WIFEXITED(statuses[0]) && WEXITSTATUS(statuses[0]) == 3) << statuses[0];
  EXPECT_TRUE(WIFSIGNALED(statuses[1]) && WTERMSIG(statuses[1]) == SIGSEGV) << statuses[1];
  EXPECT_EQ(statuses[2], 0);
  EXPECT_EQ(statuses[3], 0);
  EXPECT_EQ(statuses[4], 0);
  // Children are waited for once; later calls copy the same statuses.
  int first = -1;
  EXPECT_EQ(pex_collect_status(p, 1, &first), 1);
  EXPECT_EQ(first, statuses[0]);
  pex_release(p);
}

TEST_F(Pex, ChildTimes) {
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES | PEX_TIME_CHILDREN, "pex-test", nullptr);
  // A busy loop uses processor time, so the total checked below cannot be zero.
  run(p, PEX_FINAL_STAGE, shell("i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done"));
  pex_time times[2];
  // Fills the array with one bits, so a signed field left alone reads -1 and the zeros expected in
  // the surplus slot must have been written.
  memset(times, 0xff, sizeof times);
  ASSERT_EQ(pex_collect_times(p, 2, times), 1);
  EXPECT_GE(times[0].user_microseconds, 0);
  EXPECT_LT(times[0].user_microseconds, 1000000);
  EXPECT_LT(times[0].system_microseconds, 1000000);
  EXPECT_GT(times[0].user_seconds * 1000000 + times[0].user_microseconds +
                times[0].system_seconds * 1000000 + times[0].system_microseconds,
            0);
  EXPECT_EQ(times[1].user_seconds, 0);
  EXPECT_EQ(times[1].system_microseconds, 0);
  pex_release(p);

  p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, PEX_FINAL_STAGE, shell("exit 0"));
  // Times are kept only when the pipeline was made with PEX_TIME_CHILDREN; otherwise the call
  // returns 0. The release still has to reap the child.
  EXPECT_EQ(pex_collect_times(p, 1, times), 0);
  pex_release(p);
}

TEST_F(Pex, StandardErrorRouting) {
  // The order matters twice: merged output must show it, and the end of the error stream implies
  // that "out" has been written.
  const std::string script = "echo out; echo err >&2";
  std::string out = dir.path() + "/out", errors = dir.path() + "/err";

  // Into a pipe the parent reads.
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, PEX_FINAL_STAGE | PEX_STDERR_TO_PIPE, shell(script), out.c_str());
  FILE *error_stream = pex_open_error_stream(p, 0);
  ASSERT_NE(error_stream, nullptr);
  // Ends when the child exits and the last write end of the pipe closes. The parent must not hold
  // one itself, or this read would never return.
  EXPECT_EQ(read_stream(error_stream), "err\n");
  // The error pipe can be turned into a stream once; the second request gets null.
  EXPECT_EQ(pex_open_error_stream(p, 0), nullptr);
  // The stream is not closed here, so the fixture's descriptor count also checks that the release
  // does it. The output file is complete by now, although the child was never collected.
  pex_release(p);
  EXPECT_EQ(read_file(out), "out\n");

  // Merged with standard output.
  p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, PEX_FINAL_STAGE | PEX_MERGE_STDERR, shell(script), out.c_str());
  finish(p);
  EXPECT_EQ(read_file(out), "out\nerr\n");

  // Into files, truncated or appended to.
  dir.write("out", "old\n");
  dir.write("err", "old\n");
  p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, PEX_FINAL_STAGE | PEX_APPEND_OUTPUT | PEX_APPEND_ERROR, shell(script), out.c_str(),
      errors.c_str());
  finish(p);
  EXPECT_EQ(read_file(out), "old\nout\n");
  EXPECT_EQ(read_file(errors), "old\nerr\n");
  p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  // Without the append flags the files that hold "old" from the step before are emptied first.
  run(p, PEX_FINAL_STAGE, shell(script), out.c_str(), errors.c_str());
  finish(p);
  EXPECT_EQ(read_file(out), "out\n");
  EXPECT_EQ(read_file(errors), "err\n");
}

// Each failing step, its text and error number; every case releases
// cleanly afterwards (checked by the fixture).
TEST_F(Pex, StepFailures) {
  // The parent directory is absent too, so even an open that may create the file fails with
  // ENOENT.
  const std::string missing = dir.path() + "/no/such";
  // Exists but is not executable, so exec fails with EACCES instead of ENOENT.
  const std::string plain = dir.write("plain", "not a program\n");
  // The search for a program by name looks in an empty directory only, not
  // on the caller's PATH.
  const std::string empty = dir.path() + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  path_setting path(empty);
  // One failing call and the state that leads to it. An empty base, out or err_name is passed on
  // as null.
  struct Case {
    const char *name;
    int pipeline_flags;
    std::string base;
    // Runs the stages before the failing one.
    std::function<void(pex_pipeline *)> before;
    int flags;
    std::string program;
    std::string out, err_name;
    const char *expected;
    // Stays 0 where pex reports no system error number with its message.
    int expected_error;
  } cases[] = {
      {"after the final stage", PEX_PIPE_STAGES, "",
       [&](pex_pipeline *p) { run(p, PEX_FINAL_STAGE, shell("exit 0")); }, PEX_FINAL_STAGE, sh,
       "", "", "pipeline already complete", 0},
      {"error file and error pipe", PEX_PIPE_STAGES, "", nullptr,
       PEX_FINAL_STAGE | PEX_STDERR_TO_PIPE, sh, "", dir.path() + "/e",
       "both ERRNAME and PEX_STDERR_TO_PIPE specified.", 0},
      {"stage after an error pipe", PEX_PIPE_STAGES, "",
       [&](pex_pipeline *p) { run(p, PEX_STDERR_TO_PIPE, shell("exit 0")); }, PEX_FINAL_STAGE,
       sh, "", "", "PEX_STDERR_TO_PIPE used in the middle of pipeline", 0},
      {"output file", PEX_PIPE_STAGES, "", nullptr, PEX_FINAL_STAGE, sh, missing, "",
       "open temporary output file", ENOENT},
      {"error file", PEX_PIPE_STAGES, "", nullptr, PEX_FINAL_STAGE, sh, "", missing,
       "open error file", ENOENT},
      {"temporary from a bad base", 0, missing, nullptr, 0, sh, "", "",
       "could not create temporary file", 0},
      {"vanished temporary", 0, "",
       [&](pex_pipeline *p) {
         // A named output file becomes the input of the next stage. Deleting it between the two
         // makes the next stage fail when it opens its input.
         std::string mid = dir.path() + "/mid";
         run(p, 0, shell("exit 0"), mid.c_str());
         unlink(mid.c_str());
       },
       PEX_FINAL_STAGE, sh, "", "", "open temporary file", ENOENT},
      {"missing program", PEX_PIPE_STAGES, "", nullptr, PEX_FINAL_STAGE, missing, "", "",
       "execv", ENOENT},
      {"program not on PATH", PEX_PIPE_STAGES, "", nullptr, PEX_FINAL_STAGE | PEX_PATH_SEARCH,
       "vorn-no-such-program", "", "", "execvp", ENOENT},
      {"not executable", PEX_PIPE_STAGES, "", nullptr, PEX_FINAL_STAGE, plain, "", "", "execv",
       EACCES},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer refers to the string passed in, here a member of the case, which outlives the
    // calls.
    auto text = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    pex_pipeline *p = pex_init(c.pipeline_flags, "pex-test", text(c.base));
    if (c.before) c.before(p);
    Args args{c.program, "-c", "exit 0"};
    // Starts at -1, so the cases that expect 0 prove that the number was stored.
    int err = -1;
    const char *message = pex_run_stage(p, c.flags, args.program(), args.argv(), text(c.out),
                                        text(c.err_name), &err);
    EXPECT_STREQ(message, c.expected);
    EXPECT_EQ(err, c.expected_error) << strerror(err);
    pex_release(p);
  }
}

// A failed exec prints nothing, leaves no zombie behind and gives back the
// stage's descriptors.
TEST_F(Pex, ExecFailureIsQuietAndReaped) {
  std::string captured = dir.path() + "/stderr";
  // Keeps a second descriptor for the real standard error, so it can be put back after the
  // capture.
  int saved = dup(STDERR_FILENO);
  int capture = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  dup2(capture, STDERR_FILENO);
  close(capture);

  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, 0, shell("printf data"));
  Args missing{dir.path() + "/absent"};
  int err = 0;
  const char *message =
      pex_run_stage(p, PEX_FINAL_STAGE, missing.program(), missing.argv(), nullptr, nullptr, &err);
  int statuses[1] = {-1};
  // The first stage is still a rightful child until it is collected here. Only afterwards does a
  // leftover child mean that the failed exec was not reaped.
  pex_collect_status(p, 1, statuses);
  bool reaped = no_children_left();

  // Standard error is restored before the results are checked. They wait in variables, so no fatal
  // check can return while it is redirected.
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_STREQ(message, "execv");
  EXPECT_EQ(err, ENOENT);
  EXPECT_TRUE(reaped);
  EXPECT_EQ(read_file(captured), "");
  pex_release(p);
}

TEST_F(Pex, EnvironmentForOneStage) {
  // The stage's environment must take effect in the child only; the pointer and the number of
  // entries are compared again after the runs.
  char **parent_environment = environ;
  size_t parent_count = 0;
  while (environ[parent_count]) ++parent_count;
  ASSERT_EQ(getenv("VORN_PEX_ONLY"), nullptr);

  std::string out = dir.path() + "/out";
  char entry[] = "VORN_PEX_ONLY=stage";
  // This is the child's whole environment, so env, run without arguments, prints exactly one line.
  // It holds no PATH, so the search by name has to use the PATH of the parent.
  char *const stage_environment[] = {entry, nullptr};
  // The search by name looks in env's own directory, not on the caller's PATH.
  path_setting path(env.substr(0, env.rfind('/')));
  for (bool search : {false, true}) {
    pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
    Args args{search ? "env" : env};
    int err = 0;
    const char *message =
        pex_run_stage_env(p, PEX_FINAL_STAGE | (search ? PEX_PATH_SEARCH : 0), args.program(),
                          args.argv(), stage_environment, out.c_str(), nullptr, &err);
    EXPECT_EQ(message, nullptr);
    int status = -1;
    EXPECT_EQ(pex_collect_status(p, 1, &status), 1);
    EXPECT_EQ(status, 0);
    pex_release(p);
    EXPECT_EQ(read_file(out), "VORN_PEX_ONLY=stage\n");
  }
  EXPECT_EQ(environ, parent_environment);
  size_t count = 0;
  while (environ[count]) ++count;
  EXPECT_EQ(count, parent_count);
  EXPECT_EQ(getenv("VORN_PEX_ONLY"), nullptr);

  // Without one the child gets the parent's environment.
  setenv("VORN_PEX_INHERITED", "yes", 1);
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, PEX_FINAL_STAGE, shell("printf %s \"$VORN_PEX_INHERITED\""), out.c_str());
  // The file may be read only after the child has ended, so the pipeline is finished first.
  finish(p);
  unsetenv("VORN_PEX_INHERITED");
  EXPECT_EQ(read_file(out), "yes");
}

// Children never collected are sent SIGTERM and reaped at release, also
// those started after an earlier stage had been waited for.
TEST_F(Pex, ReleaseTerminatesUncollectedChildren) {
  // Both pipelines contain 30-second sleeps. Staying below 10 seconds in total shows that the
  // release ends the children and does not wait for them.
  auto start = std::chrono::steady_clock::now();
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, 0, Args{sleep, "30"});
  run(p, PEX_FINAL_STAGE, Args{sleep, "30"});
  pex_release(p);
  EXPECT_TRUE(no_children_left());

  // Without pipes the second stage starts only after the first has been waited for, so the release
  // must not take that earlier wait as covering the sleep.
  p = pex_init(0, "pex-test", nullptr);
  run(p, 0, shell("printf x"));
  run(p, PEX_FINAL_STAGE, Args{sleep, "30"});
  pex_release(p);
  EXPECT_TRUE(no_children_left());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Turns a hang into a failure: unless it is cancelled in time, SIGALRM ends the process. A process
// has one alarm only, so two of these must not overlap.
class Alarm {
 public:
  explicit Alarm(unsigned seconds) { alarm(seconds); }
  ~Alarm() { alarm(0); }
};

// Input written through a stream, three cats, output read through a
// stream: the chain ends and every descriptor is given back.
TEST_F(Pex, ThreeCatsThroughStreams) {
  Alarm guard(60);
  const std::string text = "through three cats\n";
  for (int flags : {PEX_PIPE_STAGES, 0}) {
    SCOPED_TRACE(flags ? "pipes" : "temporary files");
    // Counted in each round, so a leak is tied to pipes or to temporary files.
    int before = open_descriptor_count();
    pex_pipeline *p = pex_init(flags, "pex-test", nullptr);
    FILE *input = flags ? pex_open_input_pipe(p, 0) : pex_open_input_file(p, 0, nullptr);
    ASSERT_NE(input, nullptr);
    // Only file input has a name to remember; for the pipe the empty string skips the last check
    // of the round.
    std::string input_name = p->next_input_name ? p->next_input_name : "";
    // Once the input has been opened, by either function, a second request is refused with EINVAL.
    EXPECT_EQ(pex_open_input_pipe(p, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
    // The text may still be in the stream's buffer. The test never closes the stream, so starting
    // the first stage has to flush and close it, or cat would wait for more input.
    fputs(text.c_str(), input);
    // None of the cats is marked as the final stage, which leaves the last one's output for the
    // stream opened below.
    for (int i = 0; i < 3; ++i) run(p, 0, Args{cat});
    // Input can no longer be supplied after stages have started.
    EXPECT_EQ(pex_open_input_file(p, 0, nullptr), nullptr);
    FILE *output = pex_open_output_stream(p, 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(read_stream(output), text);
    int statuses[3] = {-1, -1, -1};
    EXPECT_EQ(pex_collect_status(p, 3, statuses), 1);
    for (int status : statuses) EXPECT_EQ(status, 0);
    pex_release(p);
    EXPECT_EQ(open_descriptor_count(), before);
    if (!input_name.empty()) EXPECT_FALSE(exists(input_name)) << input_name;
  }
  pex_pipeline *p = pex_init(0, "pex-test", nullptr);
  // An input pipe needs a pipeline made with PEX_PIPE_STAGES.
  EXPECT_EQ(pex_open_input_pipe(p, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  pex_release(p);
}

// A stage that fails after taking its input descriptor closes it once: a
// descriptor that later reuses the number survives the release.
TEST_F(Pex, FailedStageClosesItsInputOnce) {
  pex_pipeline *p = pex_init(PEX_PIPE_STAGES, "pex-test", nullptr);
  run(p, 0, shell("printf data"));
  int err = 0;
  Args args{cat};
  std::string missing = dir.path() + "/no/such";
  EXPECT_STREQ(pex_run_stage(p, PEX_FINAL_STAGE, args.program(), args.argv(), missing.c_str(),
                             nullptr, &err),
               "open temporary output file");
  // open returns the lowest free number, so it picks up the one the failed stage has just given
  // back. If the pipeline still remembered that number, the release would close this file.
  int reused = open("/dev/null", O_RDONLY);
  ASSERT_GE(reused, 0);
  pex_release(p);
  EXPECT_NE(fcntl(reused, F_GETFD), -1) << "release closed a descriptor it no longer owned";
  close(reused);
}

TEST_F(Pex, HostOperations) {
  pex_pipeline *p = pex_init(0, "pex-test", nullptr);
  bool std_open[3];
  // Records which standard descriptors are open to begin with, since a test runner may have closed
  // some.
  for (int fd = 0; fd < 3; ++fd) std_open[fd] = fcntl(fd, F_GETFD) != -1;

  Args args = shell("exit 7");
  const char *errmsg = nullptr;
  int err = 0;
  // The child gets the parent's own descriptors 0, 1 and 2. The spawn must not close them in the
  // parent, which is compared below.
  pid_t pid = pex_host_ops.spawn(p, 0, args.program(), args.argv(), nullptr, 0, 1, 2, -1,
                                 &errmsg, &err);
  ASSERT_GT(pid, 0);
  int status = -1;
  pex_time time;
  EXPECT_EQ(pex_host_ops.wait(p, pid, &status, &time, 0, &errmsg, &err), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(fcntl(fd, F_GETFD) != -1, std_open[fd]) << fd;
  // The child has been reaped already, so waiting again fails with ECHILD and names the step.
  EXPECT_EQ(pex_host_ops.wait(p, pid, &status, nullptr, 0, &errmsg, &err), -1);
  EXPECT_STREQ(errmsg, "wait");
  EXPECT_EQ(err, ECHILD);

  std::string file = dir.path() + "/appended";
  // The last argument selects appending. The file does not exist yet, so this open has to create
  // it as well.
  int fd = pex_host_ops.open_write(p, file.c_str(), 0, 1);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "one", 3), 3);
  pex_host_ops.close(p, fd);
  fd = pex_host_ops.open_write(p, file.c_str(), 0, 1);
  EXPECT_EQ(write(fd, "two", 3), 3);
  pex_host_ops.close(p, fd);
  EXPECT_EQ(read_file(file), "onetwo");
  // Without appending, merely opening the file empties it, even though nothing is written.
  fd = pex_host_ops.open_write(p, file.c_str(), 0, 0);
  pex_host_ops.close(p, fd);
  EXPECT_EQ(read_file(file), "");
  pex_release(p);
}

// With no descriptor left for the report channel, a child whose exec fails
// says so on its standard error and exits with status 255; the parent
// cannot tell and returns the child's id.
void spawn_without_channel(const std::string &program) {
  // Runs inside a death test's child process, so the lowered limit and the descriptors used up
  // here do not affect other tests.
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  // A small soft limit keeps the loop that fills the descriptor table short.
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_NOFILE, &limit);
  int last = -1;
  // Opens until it fails, and remembers the last number that was obtained.
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) last = fd;
  close(last);  // one free descriptor: too few for a pipe
  pex_pipeline *p = pex_init(0, "pex-test", nullptr);
  Args args{program};
  const char *errmsg = nullptr;
  int err = 0;
  pid_t pid = pex_host_ops.spawn(p, 0, args.program(), args.argv(), nullptr, 0, 1, 2, -1,
                                 &errmsg, &err);
  int status = 0;
  // Waited for directly, not through the pipeline, because the exit status alone shows what
  // happened to the exec.
  if (pid > 0) waitpid(pid, &status, 0);
  // _exit: with no descriptor free, the exit-time work of the process
  // (GoogleTest's destructors, and the sanitizers' checks in them, which
  // need a pipe to probe memory) cannot run as it should.
  _exit(pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 255 ? 0 : 1);
}

TEST_F(Pex, ExecFailureWithoutChannelIsPrinted) {
  std::string absent = dir.path() + "/absent";
  // Exit code 0 says that the spawned child ended with 255. The anchored pattern requires its
  // message to be the only text on standard error.
  EXPECT_EXIT(spawn_without_channel(absent), testing::ExitedWithCode(0),
              "^pex-test: error trying to exec '" + absent +
                  "': execv: No such file or directory\n$");
}

// Many short pipelines, collected, abandoned or failing, leave nothing
// behind: no children, no descriptors, no temporary files.
TEST_F(Pex, StressLeavesNothingBehind) {
  Alarm guard(240);
  std::string base = dir.path() + "/t";
  for (int i = 0; i < 200; ++i) {
    // 0 collects piped stages, 1 collects stages joined by temporary files, 2 abandons a running
    // child and 3 fails to start the second stage.
    int kind = i % 4;
    pex_pipeline *p = pex_init(kind == 1 ? 0 : PEX_PIPE_STAGES, "pex-test", base.c_str());
    // 4 and 5 have no common factor, so in 20 rounds each kind meets each exit code; round 7, for
    // example, is kind 3 with code 2.
    std::string code = std::to_string(i % 5);
    run(p, 0, shell("exit " + code));
    if (kind == 2) {
      // There are 50 such rounds. Waiting out 5 seconds in each would take 250, more than the
      // alarm allows, so the release has to end the sleep.
      run(p, PEX_FINAL_STAGE, Args{sleep, "5"});
      pex_release(p);
      continue;
    }
    if (kind == 3) {
      Args missing{dir.path() + "/absent"};
      int err = 0;
      EXPECT_STREQ(pex_run_stage(p, PEX_FINAL_STAGE, missing.program(), missing.argv(), nullptr,
                                 nullptr, &err),
                   "execv");
      pex_release(p);
      continue;
    }
    // The first stage writes nothing, so cat ends at once and prints nothing on the test's own
    // output.
    run(p, PEX_FINAL_STAGE, Args{cat});
    int statuses[2] = {-1, -1};
    ASSERT_EQ(pex_collect_status(p, 2, statuses), 1);
    EXPECT_EQ(WEXITSTATUS(statuses[0]), i % 5);
    EXPECT_EQ(statuses[1], 0);
    pex_release(p);
  }
  EXPECT_TRUE(no_children_left());
  // The temporary files of kind 1 start with "t", as the base does, and each release must have
  // deleted its own.
  EXPECT_TRUE(entries(dir.path(), "t").empty());
}

}  // namespace
