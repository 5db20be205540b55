// The environment manager and the variables exported for the children.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "testlib/vorn-fixture.h"

namespace {

// Checks the manager through which the driver sets environment variables, and the exports built on
// it. xput() takes a whole NAME=value string, echoes it under -v and, when configured to,
// remembers the old value for restore_all(). The export functions turn driver state, such as the
// assembler options or the joiner's path, into COLLECT_ variables and others that the child
// programs read. Since the environment belongs to the whole process, the fixture clears the
// variables after each test.
class EnvTest : public DriverTest {
 protected:
  void TearDown() override {
    for (const char *name : {"COLLECT_AS_OPTIONS", "COLLECT_VORN", "COLLECT_LTO_JOINER",
                             "OFFLOAD_TARGET_NAMES", "VORN_TEST_A", "VORN_TEST_B"})
      unsetenv(name);
    driver_env.configure(false, false);
    DriverTest::TearDown();
  }
  TempDir dir;
};

TEST_F(EnvTest, AssignmentsAreEchoedUnderVerbose) {
  child_outcome outcome = in_child([&] {
    // Set before the flag, so it must be missing from the expected output.
    driver_env.xput("VORN_TEST_A=quiet");
    global_opts.verbose_flag = 1;
    driver_env.xput("VORN_TEST_B=loud");
    if (std::string(getenv("VORN_TEST_B")) != "loud") abort();
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "VORN_TEST_B=loud\n");
}

TEST_F(EnvTest, AnAssignmentHandedAgainHoldsWhateverChangedTheVariable) {
  // The environment keeps the string itself: it must live on.
  static const char assignment[] = "VORN_TEST_A=one";
  driver_env.xput(assignment);
  driver_env.xput(assignment);
  EXPECT_STREQ(getenv("VORN_TEST_A"), "one");
  // setenv() swaps the string in the environment for another, so the manager cannot skip an
  // assignment because it was handed the same pointer before.
  setenv("VORN_TEST_A", "other", 1);
  driver_env.xput(assignment);
  EXPECT_STREQ(getenv("VORN_TEST_A"), "one");
  driver_env.xput(assignment);
  unsetenv("VORN_TEST_A");
  driver_env.xput(assignment);
  EXPECT_STREQ(getenv("VORN_TEST_A"), "one");
  // A new variable can make the C library move the environment array, so a remembered position in
  // it may be out of date.
  setenv("VORN_TEST_B", "grows the environment", 1);
  setenv("VORN_TEST_A", "again", 1);
  driver_env.xput(assignment);
  EXPECT_STREQ(getenv("VORN_TEST_A"), "one");
}

TEST_F(EnvTest, RestorePutsBackOldValues) {
  setenv("VORN_TEST_A", "old", 1);
  unsetenv("VORN_TEST_B");
  driver_env.configure(true, false);
  driver_env.xput("VORN_TEST_A=first");
  // The second assignment saves "first" as the old value, or nothing; either way the restore has
  // to end at "old". VORN_TEST_B was unset and must be unset again, not empty.
  driver_env.xput("VORN_TEST_A=second");
  driver_env.xput("VORN_TEST_B=new");
  EXPECT_STREQ(getenv("VORN_TEST_A"), "second");
  driver_env.restore_all();
  EXPECT_STREQ(getenv("VORN_TEST_A"), "old");
  EXPECT_EQ(getenv("VORN_TEST_B"), nullptr);
  EXPECT_EQ(vec_length(driver_env.saved), 0u);
  vec_release(driver_env.saved);
}

TEST_F(EnvTest, DebugTraceAndMisuse) {
  child_outcome outcome = in_child([&] {
    // The first flag turns on saving for a restore, the second the trace.
    driver_env.configure(true, true);
    setenv("VORN_TEST_A", "a", 1);
    driver_env.getenv("VORN_TEST_A");
    driver_env.xput("VORN_TEST_B=b");
  });
  EXPECT_EQ(outcome.err,
            "env_manager::getenv (VORN_TEST_A) -> a\n"
            "env_manager::xput (VORN_TEST_B=b)\n"
            "saving old value: NULL\n");
  // The earlier configure() happened in another child, so here saving is off and a restore is an
  // internal error, status 4.
  outcome = in_child([&] { driver_env.restore_all(); });
  EXPECT_EQ(outcome.status, 4);
  // With saving on, the name has to be cut out at the '=', so a string without one is an internal
  // error.
  outcome = in_child([&] {
    driver_env.configure(true, false);
    driver_env.xput("NO_EQUALS");
  });
  EXPECT_EQ(outcome.status, 4);
}

TEST_F(EnvTest, AssemblerOptionsAreQuotedForTheShell) {
  export_collect_as_options();
  EXPECT_EQ(getenv("COLLECT_AS_OPTIONS"), nullptr);
  collect_assembler_option("-a", 2);
  collect_assembler_option("", 0);
  // The length is passed along: 13 characters, quotes included. Each quote inside becomes '\'' so
  // that a shell reads the option back as one word.
  collect_assembler_option("-defsym=x='1'", 13);
  export_collect_as_options();
  EXPECT_STREQ(getenv("COLLECT_AS_OPTIONS"), "'-a' '' '-defsym=x='\\''1'\\'''");
}

TEST_F(EnvTest, CollectProgramAndOffloadTargets) {
  export_collect_program("/bin/vorn++");
  EXPECT_STREQ(getenv("COLLECT_VORN"), "/bin/vorn++");
  // An empty list is released like any other but sets no variable.
  offload_target_list = checked_strdup("");
  export_offload_targets();
  EXPECT_EQ(getenv("OFFLOAD_TARGET_NAMES"), nullptr);
  EXPECT_EQ(offload_target_list, nullptr);
  offload_target_list = checked_strdup("amdgcn:nvptx");
  export_offload_targets();
  EXPECT_STREQ(getenv("OFFLOAD_TARGET_NAMES"), "amdgcn:nvptx");
  EXPECT_EQ(offload_target_list, nullptr);
}

TEST_F(EnvTest, LtoJoinerPathIsEscapedAndExported) {
  // The space in the directory name makes the escaping visible; without it a spec would split the
  // path into two words.
  std::string tools = dir.path() + "/my tools/";
  ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
  std::string joiner = dir.write("my tools/lto-joiner", "");
  chmod(joiner.c_str(), 0755);
  add_search_prefix(&exec_prefixes, tools.c_str(), nullptr, 0, 0, 0);
  // When the run stops before linking, nothing is exported and the spec stays empty.
  stop_before_link = 1;
  export_lto_joiner_path();
  EXPECT_EQ(getenv("COLLECT_LTO_JOINER"), nullptr);
  EXPECT_STREQ(lto_joiner_spec, "");
  stop_before_link = 0;
  export_lto_joiner_path();
  std::string escaped = dir.path() + "/my\\ tools/lto-joiner";
  EXPECT_EQ(lto_joiner_spec, escaped);
  EXPECT_STREQ(getenv("COLLECT_LTO_JOINER"), escaped.c_str());
  // The spec names the same joiner as one word.
  EXPECT_EQ(command_of("ld -plugin-opt=%(lto_joiner)"), (words{"ld", "-plugin-opt=" + joiner}));
}

}  // namespace
