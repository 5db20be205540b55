// The link step's dump names and the jobserver check before it.
#include <fcntl.h>
#include <unistd.h>

#include "testlib/vorn-fixture.h"

namespace {

// Sets the driver's globals or MAKEFLAGS, runs one driver function and reads the state back. The
// dump cases fill in a directory, an output base and their lengths, make an input current, and
// then check that set_link_dump_names() has merged base into directory and dropped the input's
// names. The jobserver cases put descriptor numbers into MAKEFLAGS, and whether those descriptors
// are open decides if the text survives.
class LinkDumpNamesTest : public DriverTest {};

TEST_F(LinkDumpNamesTest, TheLinkOutputNamesTheDumps) {
  struct {
    const char *dump_dir;
    int trailing_dash;
    const char *out_base;
    const char *expected_dir;  // null: none
    // A final '.' put on by the step is not counted: 'dir/prog.' has nine characters but length 8,
    // while 'd/' counts both of its own.
    int expected_length;
    int expected_dash;
  } cases[] = {
      // 'vorn a.c -o dir/prog': the driver's 'dir/prog-' becomes 'dir/prog.'.
      {"dir/prog-", 1, nullptr, "dir/prog.", 8, 1},
      // An output base joins the directory.
      {"out/", 0, "a", "out/a.", 5, 1},
      {nullptr, 0, "prog", "prog.", 4, 1},
      // A directory of the user's own stays as it is.
      {"d/", 0, nullptr, "d/", 2, 0},
      {"d/", 0, "", "d/", 2, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0},
  };
  for (const auto &c : cases) {
    // The global still holds the previous row's heap string, so it is released before being
    // replaced.
    free(dump_dir);
    dump_dir = c.dump_dir ? checked_strdup(c.dump_dir) : nullptr;
    dump_dir_length = c.dump_dir ? static_cast<int>(strlen(c.dump_dir)) : 0;
    dump_dir_trailing_dash = c.trailing_dash;
    free(out_base);
    out_base = c.out_base ? checked_strdup(c.out_base) : nullptr;
    out_base_length = c.out_base ? static_cast<int>(strlen(c.out_base)) : 0;
    set_current_input("src/x.cc");
    set_link_dump_names();
    std::string label = c.dump_dir ? c.dump_dir : "(none)";
    if (c.expected_dir)
      EXPECT_STREQ(dump_dir, c.expected_dir) << label;
    else
      EXPECT_EQ(dump_dir, nullptr) << label;
    EXPECT_EQ(dump_dir_length, c.expected_length) << label;
    EXPECT_EQ(dump_dir_trailing_dash, c.expected_dash) << label;
    EXPECT_EQ(out_base, nullptr);
    EXPECT_EQ(out_base_length, 0);
    EXPECT_STREQ(input_basename, "");
    EXPECT_EQ(basename_length, 0);
    EXPECT_EQ(suffixed_basename_length, 0);
  }
}

TEST_F(LinkDumpNamesTest, SavedLinkTemporariesUseTheDirectoryWithoutItsDot) {
  save_temps_mode = 2;
  dump_dir = checked_strdup("out/prog-");
  dump_dir_length = 9;
  dump_dir_trailing_dash = 1;
  set_current_input("x.cc");
  set_link_dump_names();
  // The '%u' takes only the counted part of 'out/prog.', so '.res' follows 'out/prog' directly and
  // no second dot appears.
  EXPECT_EQ(command_of("ld -plugin-opt=-fresolution=%u.res"),
            (words{"ld", "-plugin-opt=-fresolution=out/prog.res"}));
}

class JobserverTest : public DriverTest {
 protected:
  void TearDown() override {
    // The environment must not keep the driver's strings.
    if (saved_makeflags)
      setenv("MAKEFLAGS", saved_makeflags->c_str(), 1);
    else
      unsetenv("MAKEFLAGS");
    DriverTest::TearDown();
  }

  // A descriptor number that is not open.
  int closed_descriptor() {
    // The number stays closed only until something opens a file, because the lowest free
    // descriptor is handed out first. Open nothing between this call and the check.
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
  }

  std::string makeflags() {
    const char *value = getenv("MAKEFLAGS");
    return value ? value : "(unset)";
  }

  // Copied when the fixture is built, before a test body calls setenv(). Null means the variable
  // was unset, which TearDown() restores as unset.
  std::unique_ptr<std::string> saved_makeflags =
      getenv("MAKEFLAGS") ? std::make_unique<std::string>(getenv("MAKEFLAGS")) : nullptr;
};

TEST_F(JobserverTest, AnUnusableJobserverIsRemoved) {
  int fd = closed_descriptor();
  std::string flags = "-j4 --jobserver-auth=" + std::to_string(fd) + "," + std::to_string(fd) + " -l2";
  setenv("MAKEFLAGS", flags.c_str(), 1);
  restore_jobserver_makeflags();
  // Only the jobserver word goes; the blanks on both sides of it stay, hence two spaces.
  EXPECT_EQ(makeflags(), "-j4  -l2");
}

TEST_F(JobserverTest, AUsableJobserverStays) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string flags = "-j4 --jobserver-auth=" + std::to_string(fds[0]) + "," + std::to_string(fds[1]);
  setenv("MAKEFLAGS", flags.c_str(), 1);
  restore_jobserver_makeflags();
  EXPECT_EQ(makeflags(), flags);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(JobserverTest, WithoutAJobserverMakeflagsStays) {
  setenv("MAKEFLAGS", "-k", 1);
  restore_jobserver_makeflags();
  EXPECT_EQ(makeflags(), "-k");
  unsetenv("MAKEFLAGS");
  restore_jobserver_makeflags();
  EXPECT_EQ(makeflags(), "(unset)");
}

}  // namespace
