// Search lists, the candidate walk and program lookup.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testlib/vorn-fixture.h"

namespace {

// Builds search lists from prefixes, then checks their order, the candidate directories a walk
// derives from them, and the programs and files found that way. The list order decides which match
// wins, so most tests compare it in full. Later tests fill the lists through COMPILER_PATH,
// component roots or a relocated installation, and end with a lookup on a real directory tree.
// Tests that reach the file system work in a temporary directory owned by the fixture.
class SearchPathTest : public DriverTest {
 protected:
  std::vector<std::string> prefixes(const search_path_list &list) {
    std::vector<std::string> result;
    for (search_prefix *p = list.head; p; p = p->next) result.push_back(p->prefix);
    return result;
  }

  // Returning null keeps the walk going, so each candidate is seen. The text is copied into a
  // string, so the result does not depend on the candidate buffer afterwards.
  static void *collect(char *candidate, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(candidate);
    return nullptr;
  }

  std::vector<std::string> walk(search_path_list *list, bool multilib) {
    std::vector<std::string> seen;
    EXPECT_EQ(walk_prefix_paths(list, multilib, 0, collect, &seen), nullptr);
    return seen;
  }

  std::string make_executable(const std::string &dir_name, const std::string &name) {
    std::string d = dir.path() + "/" + dir_name;
    // The result is ignored so that several files can go into one directory. Only the last path
    // component is created.
    mkdir(d.c_str(), 0755);
    std::string path = dir.write(dir_name + "/" + name, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  TempDir dir;
};

// M is J followed by the version directory. Both end in a slash, so either can be put between a
// prefix and a file name.
const std::string M = "armv7-kolueabi-freebsd15.1/12.4.0/";
const std::string J = "armv7-kolueabi-freebsd15.1/";

TEST_F(SearchPathTest, PriorityKeepsDashBPrefixesFirstInOrder) {
  // The fourth argument is the priority, the fifth the machine suffix mode and the sixth the OS
  // multilib flag.
  add_search_prefix(&exec_prefixes, "/std/", nullptr, 1, 0, 0);
  add_search_prefix(&exec_prefixes, "/b1/", nullptr, 0, 0, 0);
  add_search_prefix(&exec_prefixes, "/other/longer/", nullptr, 1, 0, 0);
  add_search_prefix(&exec_prefixes, "/b2/", nullptr, 0, 0, 0);
  EXPECT_EQ(prefixes(exec_prefixes), (std::vector<std::string>{"/b1/", "/b2/", "/std/", "/other/longer/"}));
  // The maximum covers the whole list, not just its head: '/other/longer/' has 14 characters and
  // stands last.
  EXPECT_EQ(exec_prefixes.max_length, 14);
}

// Every prefix goes after all prefixes of lower or equal priority: the
// list is the prefixes in the order added, stably sorted by priority.
// Runs of one priority, changes of priority in both directions and a
// priority below all others, each in a fresh list.
TEST_F(SearchPathTest, PrefixesStayInPriorityThenAdditionOrder) {
  const std::vector<std::vector<int>> orders = {
      {1, 1, 1, 1},          {0, 0, 0},          {1, 1, 0, 0, 1, 1, 0},
      {0, 1, 0, 1, 0, 1},    {2, 1, 0, 2, 1, 0}, {1, 2, 2, 0, 1, 0, 2, 1},
      {2, 2, 1, 1, 0, 0},    {0, 2, 1},          {1},
  };
  for (const std::vector<int> &order : orders) {
    search_path_list list = {nullptr, 0, "test"};
    std::vector<std::pair<int, std::string>> model;
    for (size_t i = 0; i < order.size(); ++i) {
      // The index makes each prefix unique, so a swap between two of equal priority would show.
      std::string prefix = "/p" + std::to_string(i) + "/";
      add_search_prefix(&list, prefix.c_str(), nullptr, order[i], 0, 0);
      model.emplace_back(order[i], prefix);
    }
    // Only the priorities are compared, so equal ones keep the order of addition. For {0, 2, 1}
    // the result is /p0/, /p2/, /p1/.
    std::stable_sort(model.begin(), model.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> expected;
    for (const auto &entry : model) expected.push_back(entry.second);
    EXPECT_EQ(prefixes(list), expected) << ::testing::PrintToString(order);
    free_search_path_list(&list);
    EXPECT_EQ(list.head, nullptr);
    // A pointer left here would make the next addition start from a freed element.
    EXPECT_EQ(list.last_added, nullptr);
  }
}

TEST_F(SearchPathTest, CandidatesFollowTheMachineSuffixMode) {
  add_search_prefix(&exec_prefixes, "/zero/", nullptr, 1, 0, 0);
  add_search_prefix(&exec_prefixes, "/one/", nullptr, 1, 1, 0);
  add_search_prefix(&exec_prefixes, "/two/", nullptr, 1, 2, 0);
  // Mode 0 gives the versioned directory and then the bare prefix, mode 1 only the versioned one,
  // and mode 2 the versioned one and then the machine directory without a version.
  EXPECT_EQ(walk(&exec_prefixes, true),
            (std::vector<std::string>{"/zero/" + M, "/zero/", "/one/" + M, "/two/" + M, "/two/" + J}));
  multiarch_dir = "arm-fbsd";
  // The multiarch directory appears only under the mode 0 prefix, between the versioned directory
  // and the bare one.
  EXPECT_EQ(walk(&exec_prefixes, false),
            (std::vector<std::string>{"/zero/" + M, "/zero/arm-fbsd/", "/zero/", "/one/" + M,
                                      "/two/" + M, "/two/" + J}));
}

TEST_F(SearchPathTest, MultilibWalksTwice) {
  add_search_prefix(&startfile_prefixes, "/plain/", nullptr, 1, 0, 0);
  add_search_prefix(&startfile_prefixes, "/os/", nullptr, 1, 0, 1);
  multilib_dir = "ml";
  multilib_os_dir = "../lib32";
  // The first pass covers all prefixes with the multilib directory added, the second repeats them
  // without it, so a multilib match under a late prefix beats a plain one under an early prefix.
  // The OS directory replaces 'ml' only for the prefix with the OS flag, and only where no machine
  // suffix is used.
  EXPECT_EQ(walk(&startfile_prefixes, true),
            (std::vector<std::string>{"/plain/" + M + "ml/", "/plain/ml/", "/os/" + M + "ml/",
                                      "/os/../lib32/", "/plain/" + M, "/plain/", "/os/" + M, "/os/"}));
  // Without the multilib flag, or with "." selected, one pass.
  EXPECT_EQ(walk(&startfile_prefixes, false),
            (std::vector<std::string>{"/plain/" + M, "/plain/", "/os/" + M, "/os/"}));
  multilib_dir = ".";
  multilib_os_dir = nullptr;
  EXPECT_EQ(walk(&startfile_prefixes, true),
            (std::vector<std::string>{"/plain/" + M, "/plain/", "/os/" + M, "/os/"}));
}

TEST_F(SearchPathTest, ProgramLookup) {
  std::string wanted = make_executable("second", "tool");
  make_executable("first", "other");
  std::string shadow = dir.path() + "/first/tool";
  ASSERT_EQ(mkdir(shadow.c_str(), 0755), 0);  // a directory never counts as a program
  add_search_prefix(&exec_prefixes, (dir.path() + "/first/").c_str(), nullptr, 0, 0, 0);
  add_search_prefix(&exec_prefixes, (dir.path() + "/second/").c_str(), nullptr, 0, 0, 0);
  char *found = find_program_path("tool");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, wanted);
  free(found);
  EXPECT_EQ(find_program_path("nosuch"), nullptr);
  // An absolute name is checked as it stands, without the list, but it must still be executable:
  // the plain file below is not found.
  found = find_program_path(wanted.c_str());
  EXPECT_EQ(found, wanted);
  free(found);
  std::string plain = dir.write("plain", "");
  EXPECT_EQ(find_program_path(plain.c_str()), nullptr);
}

TEST_F(SearchPathTest, ConfiguredAssemblerAndLinkerComeFirst) {
  // The rest of the test needs a host without tools at the configured paths; a configured
  // assembler there would be found before the listed one.
  EXPECT_FALSE(file_exists(configured_assembler_path));
  EXPECT_FALSE(file_exists(configured_linker_path));
  std::string listed = make_executable("list", "as");
  add_search_prefix(&exec_prefixes, (dir.path() + "/list/").c_str(), nullptr, 0, 0, 0);
  char *found = find_program_path("as");
  EXPECT_EQ(found, listed);
  free(found);
  std::string configured = make_executable("conf", "arm-as");
  configured_assembler_path = configured.c_str();
  found = find_program_path("as");
  EXPECT_EQ(found, configured);
  free(found);
  // The global points into the local string above, so it must be set back before that string is
  // destroyed.
  configured_assembler_path = "/usr/local/bin/arm-kolueabi-freebsd15.1-as";
}

TEST_F(SearchPathTest, SearchPathVariable) {
  std::string existing = dir.path() + "/";
  add_search_prefix(&exec_prefixes, existing.c_str(), nullptr, 0, 0, 0);
  add_search_prefix(&exec_prefixes, "/nonexistent/", nullptr, 1, 1, 0);
  // With the third argument true, only directories that exist are listed: the versioned one below
  // the temporary directory and '/nonexistent/' both drop out. With false, as in the next check,
  // all candidates appear, joined by ':'.
  EXPECT_STREQ(make_search_path_variable(&exec_prefixes, "COMPILER_PATH", true, false),
               ("COMPILER_PATH=" + existing).c_str());
  EXPECT_STREQ(make_search_path_variable(&exec_prefixes, "", false, false),
               ("=" + existing + M + ":" + existing + ":/nonexistent/" + M).c_str());
  EXPECT_STREQ(make_search_path_variable(&include_prefixes, "LIBRARY_PATH", true, true),
               "LIBRARY_PATH=");
}

TEST_F(SearchPathTest, DirectoryTest) {
  EXPECT_TRUE(directory_exists(dir.path().c_str(), false));
  EXPECT_TRUE(directory_exists((dir.path() + "/").c_str(), true));
  EXPECT_FALSE(directory_exists(dir.write("file", "").c_str(), false));
  EXPECT_FALSE(directory_exists("/nonexistent", false));
  EXPECT_TRUE(directory_exists("/usr/lib", false));
  // The second argument excludes the system library directories, with or without a final slash.
  // /usr/lib was just found without it, so the flag makes the difference.
  for (const char *system : {"/lib", "/lib/", "/usr/lib", "/usr/lib/"})
    EXPECT_FALSE(directory_exists(system, true)) << system;
  // Names around and beyond the length put together on the stack.
  std::string deep = dir.path();
  // Each round adds 41 characters and one directory level, so the lengths pass through the limit
  // in small steps.
  while (deep.size() < 600) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    EXPECT_TRUE(directory_exists(deep.c_str(), false)) << deep.size();
    EXPECT_TRUE(directory_exists((deep + "/").c_str(), false)) << deep.size();
    // This name is as long as the one with the slash but was never created. A test that cut off
    // its last character would wrongly find the directory.
    EXPECT_FALSE(directory_exists((deep + "x").c_str(), false)) << deep.size();
  }
}

TEST_F(SearchPathTest, SystemStartfilePrefixes) {
  add_system_startfile_prefix("/usr/lib/", "ASMTOOLS");
  target_system_root = "/sys/root/";
  target_sysroot_suffix = "/sfx";
  add_system_startfile_prefix("/lib/", "ASMTOOLS");
  // The root's final slash is dropped before the suffix is added: '/sys/root/', '/sfx' and '/lib/'
  // give '/sys/root/sfx/lib/'.
  EXPECT_EQ(prefixes(startfile_prefixes), (std::vector<std::string>{"/usr/lib/", "/sys/root/sfx/lib/"}));
  EXPECT_EQ(startfile_prefixes.head->priority, 1);
  EXPECT_EQ(startfile_prefixes.head->os_multilib, 1);
  // A relative path is fatal and ends the process, so the call runs in a child.
  child_outcome outcome = in_child([&] { add_system_startfile_prefix("usr/lib/", "ASMTOOLS"); });
  EXPECT_EQ(outcome.err, fatal_text("system path 'usr/lib/' is not absolute"));
}

TEST_F(SearchPathTest, CompilerPathElements) {
  add_compiler_path_prefixes("a:b/::/c");
  // 'a' and '/c' gain a slash, 'b/' already has one, and the empty element between the two colons
  // means the current directory.
  std::vector<std::string> expected = {"a/", "b/", "./", "/c/"};
  EXPECT_EQ(prefixes(exec_prefixes), expected);
  EXPECT_EQ(prefixes(include_prefixes), expected);
  EXPECT_TRUE(prefixes(startfile_prefixes).empty());
}

// -B prefixes given after COMPILER_PATH go ahead of its elements, in their
// own order, and prefixes added later (the standard ones) go behind them;
// the elements keep their order however many there are.
TEST_F(SearchPathTest, ManyCompilerPathElementsKeepTheirPlaceBetweenTheOthers) {
  // Finding the place for each element by a scan from the head would cost about 200 million steps
  // per list at this count.
  const int count = 20000;
  std::string value;
  for (int i = 0; i < count; ++i) value += (i ? ":/e" : "/e") + std::to_string(i);
  add_compiler_path_prefixes(value.c_str());
  add_search_prefix(&exec_prefixes, "/b1/", nullptr, 0, 0, 0);
  add_search_prefix(&exec_prefixes, "/b2/", nullptr, 0, 0, 0);
  add_search_prefix(&exec_prefixes, "/std/", nullptr, 1, 0, 0);
  std::vector<std::string> expected = {"/b1/", "/b2/"};
  for (int i = 0; i < count; ++i) expected.push_back("/e" + std::to_string(i) + "/");
  // The -B prefixes were added to exec_prefixes only, so the first two entries are left out. The
  // copy is taken before '/std/' is appended, which the include list lacks too.
  std::vector<std::string> include = {expected.begin() + 2, expected.end()};
  expected.push_back("/std/");
  EXPECT_EQ(prefixes(exec_prefixes), expected);
  EXPECT_EQ(prefixes(include_prefixes), include);
}

TEST_F(SearchPathTest, StandardPrefixesUnderComponentRoots) {
  // Each component's root comes from the environment; the "dir/../" pieces
  // of directories that do not exist are removed.
  std::string root = dir.path();
  // Two different roots show which component each resulting directory belongs to.
  setenv("VORN_ROOT", (root + "/v").c_str(), 1);
  setenv("ASMTOOLS_ROOT", (root + "/t").c_str(), 1);
  add_standard_search_prefixes();
  unsetenv("VORN_ROOT");
  unsetenv("ASMTOOLS_ROOT");
  EXPECT_EQ(prefixes(exec_prefixes),
            (std::vector<std::string>{root + "/v/libexec/vorn/", root + "/t/libexec/vorn/",
                                      root + "/t/lib/vorn/", root + "/t/" + J + "bin/"}));
  std::vector<int> modes;
  for (search_prefix *p = exec_prefixes.head; p; p = p->next) modes.push_back(p->require_machine_suffix);
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 2, 0}));
  EXPECT_EQ(prefixes(startfile_prefixes), std::vector<std::string>{root + "/t/lib/vorn/"});
  // The same directory has mode 2 in the program list but mode 1 here, so startfiles are looked
  // for only in its versioned directory.
  EXPECT_EQ(startfile_prefixes.head->require_machine_suffix, 1);
}

TEST_F(SearchPathTest, RelocatedInstallationSearchesItsOwnDirectories) {
  relocated_exec_prefix = checked_strdup("/nonexistent-vorn/x/bin/../lib/vorn/");
  libexec_prefix = checked_strdup("/nonexistent-vorn/x/bin/../libexec/vorn/");
  add_standard_search_prefixes();
  EXPECT_EQ(prefixes(exec_prefixes),
            (std::vector<std::string>{"/nonexistent-vorn/x/libexec/vorn/",
                                      "/nonexistent-vorn/x/" + J + "bin/"}));
  EXPECT_EQ(exec_prefixes.head->require_machine_suffix, 0);
  EXPECT_EQ(prefixes(startfile_prefixes), std::vector<std::string>{"/nonexistent-vorn/x/lib/vorn/"});
  EXPECT_EQ(startfile_prefixes.head->require_machine_suffix, 0);
}

TEST_F(SearchPathTest, RelocatedDriverFindsItsCompilerAndPlugin) {
  std::string root = dir.path() + "/inst";
  std::string libexec = root + "/libexec/vorn/" + M;
  std::string lib = root + "/lib/vorn/" + M;
  // The bin directory is needed although it stays empty: the prefixes below go through 'bin/..',
  // which resolves only if bin exists.
  ASSERT_TRUE(make_directories(libexec) && make_directories(lib) &&
              make_directories(root + "/bin"));
  std::string compiler = dir.write("inst/libexec/vorn/" + M + "compcplus", "");
  chmod(compiler.c_str(), 0755);
  std::string plugin = dir.write("inst/lib/vorn/" + M + "libltolink.so", "");
  relocated_exec_prefix = checked_strdup((root + "/bin/../lib/vorn/").c_str());
  libexec_prefix = checked_strdup((root + "/bin/../libexec/vorn/").c_str());
  add_standard_search_prefixes();
  char *found = find_program_path("compcplus");
  ASSERT_NE(found, nullptr);
  // The found path may still contain 'bin/..', so both names are resolved before they are
  // compared.
  char *found_real = realpath(found, nullptr);
  char *compiler_real = realpath(compiler.c_str(), nullptr);
  EXPECT_STREQ(found_real, compiler_real);
  free(found_real);
  free(compiler_real);
  free(found);
  // The plugin is looked up as readable, not executable, and it was given no execute permission.
  char *library = find_file_in_list(&startfile_prefixes, "libltolink.so", R_OK, false);
  ASSERT_NE(library, nullptr);
  free(library);
}

}  // namespace
