// The compilation of each input: failures stay with their input, a
// placeholder row names the missing compiler, inputs without a row go to
// the linker; and the comparison of the -fcompare-debug dumps.
#include <sys/stat.h>
#include <unistd.h>

#include "support/filenames.h"
#include "vorn-command-fixture.h"

namespace {

// Drives the per-input compile step inside the test process. Each test hands a command line to
// process(), then calls classify_input_files(), which must return false, before
// do_spec_on_infiles() builds and runs the commands; results are read from the recorded commands,
// the error count and output_files.
class CompileTest : public CommandLineTest {
 protected:
  TempDir dir;
  driver_context driver{false, false};
};

// Fails every command that names an input starting with "bad".
int fail_bad_inputs() {
  // Recorded before the verdict, so a refused command still shows up in recorded_commands().
  record_command();
  // The inputs are full paths in the temporary directory, so only the last component is compared.
  for (uint32_t i = 0; i < vec_length(command_args); ++i)
    if (strncmp(base_name((*command_args)[i]), "bad", 3) == 0) return -1;
  return 0;
}

TEST_F(CompileTest, AFailingInputLosesItsOutputAndTheOthersGoOn) {
  std::string bad = dir.write("bad.t", "");
  std::string good = dir.write("good.t", "");
  // This object exists beforehand, so its absence at the end shows that the failure deleted it.
  std::string bad_object = dir.write("bad.o", "old");
  std::string spec_file = dir.write("t.specs", ".t:\ntool %i -o %w" + dir.path() + "/%b.o\n\n");
  process({"-c", bad, good, "lib.a"});
  read_spec_file(spec_file.c_str(), false, true);
  ASSERT_FALSE(driver.classify_input_files());
  spec_command_runner = fail_bad_inputs;
  do_spec_on_infiles(driver);

  ASSERT_EQ(recorded_commands().size(), 2u);
  EXPECT_EQ(recorded_commands()[1], (words{"tool", good, "-o", dir.path() + "/good.o"}));
  EXPECT_EQ(engine->counts[DK_ERROR], 1);
  EXPECT_FALSE(file_exists(bad_object));
  EXPECT_EQ(failure_delete_queue, nullptr);
  // output_files is indexed by input position: bad.t is 0, good.t is 1 and lib.a is 2.
  EXPECT_STREQ(output_files[1], (dir.path() + "/good.o").c_str());
  // The library goes to the linker as it is.
  EXPECT_EQ(driver.explicit_link_files[2], 1);
  EXPECT_STREQ(output_files[2], "lib.a");
}

TEST_F(CompileTest, AMissingCompilerIsReportedAndCountedTwice) {
  process({"-c", "a.m", "b.s"});
  ASSERT_FALSE(driver.classify_input_files());
  do_spec_on_infiles(driver);
  EXPECT_EQ(diagnostics(), "vorn++: error: a.m: Objective-C compiler not installed on this system\n");
  // The count is not the number of messages: one printed line goes with a count of 2.
  EXPECT_EQ(engine->counts[DK_ERROR], 2);
  // The assembler input still ran.
  ASSERT_EQ(recorded_commands().size(), 1u);
  EXPECT_EQ(recorded_commands()[0][0], "as");
}

TEST_F(CompileTest, TheLinkNamesComeFromTheFirstCompiledInput) {
  process({"lib.a", "sub/main.cc", "other.cc"});
  ASSERT_FALSE(driver.classify_input_files());
  do_spec_on_infiles(driver);
  // Neither lib.a, which is first but not compiled, nor other.cc, which is compiled last, may
  // supply this name.
  EXPECT_STREQ(input_filename, "sub/main.cc");
  EXPECT_EQ(input_file_number, input_count);
}

class CompareDumpsTest : public DriverTest {
 protected:
  std::string compare(const std::string &first, const std::string &second, bool expected) {
    // Diagnostics pile up over a test, so only the text added by this call is returned.
    size_t before = diagnostics().size();
    EXPECT_EQ(compare_debug_dumps("in.c", first.c_str(), second.c_str()), expected) << first << " " << second;
    return diagnostics().substr(before);
  }

  TempDir dir;
};

TEST_F(CompareDumpsTest, Cases) {
  std::string a = dir.write("a.gkd", "final insns\n");
  std::string same = dir.write("same.gkd", "final insns\n");
  std::string longer = dir.write("longer.gkd", "final insns!\n");
  // Twelve bytes, as in a.gkd, so only the contents can differ; longer.gkd has thirteen and fails
  // on length.
  std::string other = dir.write("other.gkd", "final innss\n");
  std::string empty1 = dir.write("e1.gkd", "");
  std::string empty2 = dir.write("e2.gkd", "");
  std::string missing = dir.path() + "/missing.gkd";
  EXPECT_EQ(compare(a, same, true), "");
  EXPECT_EQ(compare(empty1, empty2, true), "");
  EXPECT_EQ(compare(a, longer, false), "vorn++: error: in.c: '-fcompare-debug' failure (length)\n");
  EXPECT_EQ(compare(a, other, false), "vorn++: error: in.c: '-fcompare-debug' failure\n");
  EXPECT_EQ(compare(a, missing, false),
            "vorn++: error: in.c: could not determine length of compare-debug file " + missing + "\n");
  // A directory exists but gets the same message as a missing file, here for the first operand.
  EXPECT_EQ(compare(dir.path(), a, false),
            "vorn++: error: in.c: could not determine length of compare-debug file " + dir.path() + "\n");
}

TEST_F(CompareDumpsTest, AnUnreadableDumpCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string a = dir.write("a.gkd", "x\n");
  std::string locked = dir.write("locked.gkd", "x\n");
  // Mode 0 still lets the length be read, and both files hold two bytes, so the failure comes at
  // the open.
  chmod(locked.c_str(), 0);
  EXPECT_EQ(compare(a, locked, false), "vorn++: error: in.c: could not open compare-debug file " + locked + "\n");
}

}  // namespace
