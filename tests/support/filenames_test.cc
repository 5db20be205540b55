/*
 * Tests file name comparison, hashing and splitting, path resolution, relocation of an
 * installation prefix, and a few host helpers for streams and limits. Relocation takes the
 * program's actual location and the configured binary and library prefixes, and yields a path that
 * leads from the program's directory to the library. Several tests change PATH, the current
 * directory or process limits, so they either restore them or work in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/filenames.h"
#include "testlib/test-files.h"

namespace {

// Takes ownership of s and frees it. A null result becomes "<null>", so it can be compared like
// any other string.
std::string take(char *s) {
  std::string r = s ? s : "<null>";
  free(s);
  return r;
}

TEST(FileNames, CompareHashAndBaseNames) {
  EXPECT_LT(filename_compare("a", "b"), 0);
  EXPECT_EQ(filename_ncompare("abc", "abd", 2), 0);
  EXPECT_EQ(same_file_name("x/y", "x/y"), 1);
  EXPECT_EQ(same_file_name("x/y", "X/y"), 0);
  EXPECT_EQ(filename_hash_value(""), 0u);
  // The hash folds case and backslashes although same_file_name tells "x/y" from "X/y". That is
  // harmless to lookups: equal names still hash alike, and only extra collisions result.
  EXPECT_EQ(filename_hash_value("A\\b"), filename_hash_value("a/b"));
  // The result is unsigned, so 97 - 113 = -16 wraps around to 4294967280.
  EXPECT_EQ(filename_hash_value("a"), 97u - 113u);

  EXPECT_STREQ(base_name("/a/b/"), "");
  EXPECT_STREQ(base_name("abc"), "abc");
  EXPECT_STREQ(base_name("/x/y.c"), "y.c");
  // The DOS variant also ends the directory part at a backslash or after a drive letter's colon,
  // so "x:" has an empty base name.
  EXPECT_STREQ(base_name_dos("C:foo\\bar"), "bar");
  EXPECT_STREQ(base_name_dos("x:"), "");
  EXPECT_STREQ(base_name_dos("a/b\\c"), "c");
}

TEST(FileNames, RealPaths) {
  TempDir dir;
  std::string file = dir.write("f", "");
  std::string link = dir.path() + "/l";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // The temporary directory may itself be reached through a link, so the expected path is resolved
  // as well.
  char *resolved_dir = realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(take(real_path_dup(link.c_str())), std::string(resolved_dir) + "/f");
  free(resolved_dir);
  // A path that cannot be resolved comes back as a copy of the input rather than null.
  EXPECT_EQ(take(real_path_dup("/no/such/file")), "/no/such/file");
  EXPECT_EQ(real_paths_match(file.c_str(), link.c_str()), 1);
  EXPECT_EQ(real_paths_match(file.c_str(), "/no/such"), 0);

  // Paths longer than 1024 bytes resolve in full.
  std::string deep = dir.path();
  // mkdir creates only the last component, so the path is built one level at a time, 101
  // characters per round.
  while (deep.size() < 2000) {
    deep += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  std::string resolved = take(real_path_dup((deep + "/.").c_str()));
  EXPECT_GT(resolved.size(), 2000u);
  EXPECT_EQ(resolved.substr(resolved.size() - 100), std::string(100, 'd'));
}

TEST(FileNames, SplitPathComponents) {
  struct Case { const char *path; std::vector<std::string> want; };
  // Components keep their trailing slashes, so joining them gives back the path: "/usr//lib/x"
  // becomes "/", "usr//", "lib/" and "x". A path made only of slashes is a single component.
  const Case cases[] = {
      {"/usr//lib/x", {"/", "usr//", "lib/", "x"}},
      {"a", {"a"}},
      {"/a/b/", {"/", "a/", "b/"}},
      {"//", {"//"}},
  };
  for (const Case &c : cases) {
    // Starts at -1 to prove that the call stores the count.
    int count = -1;
    char **list = split_path_components(c.path, &count);
    std::vector<std::string> got;
    for (char **p = list; *p; ++p) {
      got.push_back(*p);
      free(*p);
    }
    free(list);
    EXPECT_EQ(got, c.want) << c.path;
    EXPECT_EQ(count, static_cast<int>(c.want.size()));
  }
  EXPECT_EQ(split_path_components("", nullptr), nullptr);
}

TEST(Relocation, PrefixRelativeToTheProgram) {
  // The two configured prefixes share /usr/local/, leaving "bin/" to climb out of and "lib/vorn/"
  // to descend into. Hence one ".." after the program's real directory, followed by lib/vorn/.
  EXPECT_EQ(take(make_relocated_prefix_no_links("/opt/x/bin/vorn++", "/usr/local/bin/",
                                                "/usr/local/lib/vorn/")),
            "/opt/x/bin/../lib/vorn/");
  // Deeper and shallower installations.
  EXPECT_EQ(take(make_relocated_prefix_no_links("/a/b/c/vorn", "/usr/local/bin/",
                                                "/usr/local/libexec/vorn/arm/12.4.0/")),
            "/a/b/c/../libexec/vorn/arm/12.4.0/");
  // The program already sits in its configured directory, so there is nothing to relocate and the
  // result is null.
  EXPECT_EQ(take(make_relocated_prefix_no_links("/usr/local/bin/vorn++", "/usr/local/bin/",
                                                "/usr/local/lib/vorn/")),
            "<null>");
  // Only the root shared: every directory of the binary prefix is climbed.
  EXPECT_EQ(take(make_relocated_prefix_no_links("/opt/bin/vorn", "/usr/bin/", "/opt/lib/")),
            "/opt/bin/../../opt/lib/");
  // Nothing shared between the binary directory and the prefix.
  EXPECT_EQ(take(make_relocated_prefix_no_links("/opt/bin/vorn", "usr/bin/", "/opt/lib/")),
            "<null>");
  EXPECT_EQ(take(make_relocated_prefix_no_links(nullptr, "/usr/bin/", "/usr/lib/")), "<null>");
}

TEST(Relocation, BareNamesFollowPathAndLinksResolve) {
  TempDir dir;
  std::string first = dir.path() + "/first/bin", second = dir.path() + "/second/bin";
  ASSERT_TRUE(make_directories(first) && make_directories(second));
  std::string prog = second + "/vorn";
  dir.write("second/bin/vorn", "#!/bin/sh\n");
  ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
  // This file comes first on PATH but is not executable, so the search must pass over it and reach
  // second/bin.
  dir.write("first/bin/vorn", "not executable");

  const char *saved = getenv("PATH");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string saved_path = saved ? saved : "";
  setenv("PATH", (first + ":" + second).c_str(), 1);
  EXPECT_EQ(take(make_relocated_prefix_no_links("vorn", "/usr/local/bin/", "/usr/local/lib/")),
            second + "/../lib/");
  // An empty PATH element is the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(second.c_str()), 0);
  setenv("PATH", ":/nonexistent", 1);
  EXPECT_EQ(take(make_relocated_prefix_no_links("vorn", "/usr/local/bin/", "/usr/local/lib/")),
            "./../lib/");
  // Found nowhere: the name itself, a path relative to the current directory.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(take(make_relocated_prefix_no_links("vorn", "/usr/local/bin/", "/usr/local/lib/")),
            "../lib/");
  ASSERT_EQ(chdir(cwd), 0);
  setenv("PATH", saved_path.c_str(), 1);

  std::string link_dir = dir.path() + "/links";
  ASSERT_EQ(mkdir(link_dir.c_str(), 0700), 0);
  ASSERT_EQ(symlink(prog.c_str(), (link_dir + "/vorn").c_str()), 0);
  char *real_second = realpath(second.c_str(), nullptr);
  // This variant follows the link to the program before relocating, so the result starts in
  // second/bin and not in the links directory.
  EXPECT_EQ(take(make_relocated_prefix((link_dir + "/vorn").c_str(), "/usr/local/bin/",
                                       "/usr/local/lib/")),
            std::string(real_second) + "/../lib/");
  free(real_second);
}

TEST(Host, DescriptorsAndStreams) {
  EXPECT_EQ(fd_is_valid(0), 1);
  EXPECT_EQ(fd_is_valid(987654), 0);
  make_streams_lock_free();
  FILE *f = open_stream("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

// Runs BODY in a child with the given stack limits and returns the soft
// limit the child ends with.
rlim_t soft_limit_after(rlim_t soft, rlim_t hard, unsigned long request) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  // The limits are changed in a child because an unprivileged process cannot raise its hard limit
  // again after lowering it.
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {soft, hard};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(2);
    raise_stack_limit(request);
    getrlimit(RLIMIT_STACK, &limit);
    // The value travels through a pipe, since an exit status has room for only 8 bits.
    if (write(fds[1], &limit.rlim_cur, sizeof limit.rlim_cur) != sizeof limit.rlim_cur) _exit(3);
    _exit(0);
  }
  // With the parent's write end closed, the read below sees end of file if the child dies before
  // writing, instead of blocking.
  close(fds[1]);
  rlim_t result = 0;
  if (read(fds[0], &result, sizeof result) != sizeof result) result = 0;
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return result;
}

TEST(Host, RaiseStackLimitInChildren) {
  const rlim_t mib = 1 << 20;
  struct rlimit now;
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &now), 0);
  // An inherited hard limit below 64 MiB cannot be raised without privilege, so the cases could
  // not be set up.
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < 64 * mib) GTEST_SKIP();
  // The request of 64 MiB is cut to the hard limit of 32 MiB.
  EXPECT_EQ(soft_limit_after(8 * mib, 32 * mib, 64 * mib), 32 * mib);
  EXPECT_EQ(soft_limit_after(8 * mib, RLIM_INFINITY, 64 * mib), 64 * mib);
  EXPECT_EQ(soft_limit_after(8 * mib, 8 * mib, 64 * mib), 8 * mib);
  // A soft limit already above the request is kept, not lowered; the unlimited case below follows
  // the same rule.
  EXPECT_EQ(soft_limit_after(128 * mib, RLIM_INFINITY, 64 * mib), 128 * mib);
  EXPECT_EQ(soft_limit_after(RLIM_INFINITY, RLIM_INFINITY, 64 * mib), RLIM_INFINITY);
}

}  // namespace
