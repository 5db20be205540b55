// The temporary directory is chosen once per process, so every test that
// depends on the choice runs in a fresh copy of the test program (death
// tests in the "threadsafe" style re-execute the binary) and sets up its
// directories there.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp-file.h"

namespace {

// Each test body returns this count, and exit turns it into the child's status, so
// ExitedWithCode(0) in the parent holds only when no check failed.
int failures;

// A failed check is recorded and the body goes on, so one run can report several broken conditions
// on standard error.
void check(bool ok, const std::string &what) {
  if (!ok) {
    fprintf(stderr, "check failed: %s\n", what.c_str());
    ++failures;
  }
}

// mkdtemp fills in the X's in place, which is why the pattern is a writable array; the return
// copies it into a string before the array goes away. Status 3 keeps a setup failure from passing
// as success.
std::string make_directory() {
  char pattern[] = "/tmp/vorn-temp-test-XXXXXX";
  char *made = mkdtemp(pattern);
  if (!made) {
    perror("mkdtemp");
    _exit(3);
  }
  return made;
}

// Without this, variables inherited from the caller's environment could decide the directory
// instead of the values a test sets.
void clear_variables() {
  unsetenv("TMPDIR");
  unsetenv("TMP");
  unsetenv("TEMP");
}

bool starts_with(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The size test must come first: for a 1-character text and the suffix ".s", 1 - 2 would wrap to a
// huge position and compare would throw.
bool ends_with(const std::string &s, const std::string &suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Checks that NAME is DIRECTORY + PREFIX + six characters + SUFFIX and an
// empty regular file of this user only; then removes it.
void check_created(char *name, const std::string &directory, const std::string &prefix,
                   const std::string &suffix) {
  // Takes ownership of the malloc'ed name, so the text is copied before the free and callers must
  // not use the pointer afterwards.
  std::string text = name;
  free(name);
  check(starts_with(text, directory + prefix), text + " starts with " + directory + prefix);
  check(ends_with(text, suffix), text + " ends with " + suffix);
  // For "/tmp//", "cc" and ".i" this expects 6 + 2 + 6 + 2 = 16 characters.
  check(text.size() == directory.size() + prefix.size() + 6 + suffix.size(), text + " length");
  check(text.find("XXXXXX") == std::string::npos, text + " has its X's replaced");
  struct stat info;
  check(stat(text.c_str(), &info) == 0, text + " exists");
  check(S_ISREG(info.st_mode) && info.st_size == 0, text + " is an empty file");
  check((info.st_mode & 0777) == 0600, text + " is private");
  unlink(text.c_str());
}

int chosen_from_tmpdir() {
  clear_variables();
  std::string dir = make_directory(), other = make_directory();
  setenv("TMPDIR", dir.c_str(), 1);
  const char *chosen = find_temp_directory();
  check(chosen == dir + "/", std::string("directory ") + chosen);
  // The choice is kept even when the environment changes.
  setenv("TMPDIR", other.c_str(), 1);
  // This compares pointers, not text: the second call must return the very same string.
  check(find_temp_directory() == chosen, "directory computed once");
  char *first = create_temp_file(".s");
  char *second = create_temp_file(".s");
  // Both files still exist here, as check_created removes them only later.
  check(strcmp(first, second) != 0, "names are unique");
  check_created(first, dir + "/", "cc", ".s");
  check_created(second, dir + "/", "cc", ".s");
  check_created(create_temp_file_prefixed("pre", nullptr), dir + "/", "pre", "");
  check_created(create_temp_file(nullptr), dir + "/", "cc", "");
  // rmdir succeeds only on an empty directory, so the files must already have been unlinked by
  // check_created.
  rmdir(dir.c_str());
  rmdir(other.c_str());
  return failures;
}

TEST(TempFile, DirectoryFromTmpdirAndFileShape) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(chosen_from_tmpdir()), testing::ExitedWithCode(0), "");
}

// Variables naming something unusable are passed over in order.
int skips_unusable_candidates() {
  clear_variables();
  std::string dir = make_directory();
  std::string file = dir + "/file";
  // Creating the file makes TMPDIR name a path that exists but is not a directory.
  FILE *f = fopen(file.c_str(), "w");
  if (f) fclose(f);
  std::string used = make_directory();
  setenv("TMPDIR", file.c_str(), 1);
  setenv("TMP", "", 1);
  setenv("TEMP", used.c_str(), 1);
  check(find_temp_directory() == used + "/", std::string("chose ") + find_temp_directory());
  unlink(file.c_str());
  rmdir(dir.c_str());
  rmdir(used.c_str());
  return failures;
}

TEST(TempFile, UnusableCandidatesAreSkipped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(skips_unusable_candidates()), testing::ExitedWithCode(0), "");
}

int skips_unwritable_directory() {
  clear_variables();
  std::string locked = make_directory(), used = make_directory();
  // Mode 0500 keeps read and search permission, so only the missing write permission can rule the
  // directory out. Removing it later needs write permission on its parent, not on itself.
  chmod(locked.c_str(), 0500);
  setenv("TMPDIR", locked.c_str(), 1);
  setenv("TMP", used.c_str(), 1);
  check(find_temp_directory() == used + "/", std::string("chose ") + find_temp_directory());
  rmdir(locked.c_str());
  rmdir(used.c_str());
  return failures;
}

TEST(TempFile, UnwritableDirectoryIsSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "root passes every access check";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(skips_unwritable_directory()), testing::ExitedWithCode(0), "");
}

int defaults_to_tmp() {
  clear_variables();
  // The text is compared exactly, so tidying the result to "/tmp/" would fail here even though
  // both name the same directory.
  check(strcmp(find_temp_directory(), "/tmp//") == 0,
        std::string("chose ") + find_temp_directory());
  check_created(create_temp_file(".i"), "/tmp//", "cc", ".i");
  return failures;
}

TEST(TempFile, WithoutVariablesTmpGetsADoubleSlash) {
  struct stat info;
  // The default depends on the host, so the parent checks /tmp before starting a child.
  if (access("/tmp/", R_OK | W_OK | X_OK) != 0 || stat("/tmp/", &info) != 0)
    GTEST_SKIP() << "/tmp is not usable here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(defaults_to_tmp()), testing::ExitedWithCode(0), "");
}

// The directory vanishes after it was chosen: creation reports and aborts.
void create_in_vanished_directory() {
  clear_variables();
  std::string dir = make_directory();
  setenv("TMPDIR", dir.c_str(), 1);
  // Called only to fix the choice while the directory exists; otherwise the first lookup would
  // come after the rmdir.
  find_temp_directory();
  rmdir(dir.c_str());
  char *name = create_temp_file(".s");
  fprintf(stderr, "unexpectedly created %s\n", name);
  // Reached only if creation returned; a normal exit, even with status 0, does not satisfy
  // KilledBySignal.
  exit(0);
}

TEST(TempFile, FailureReportsAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern [^/]* stands for the characters mkdtemp picked, and the anchors require the
  // message to be all that was written to standard error.
  EXPECT_EXIT(create_in_vanished_directory(), testing::KilledBySignal(SIGABRT),
              "^Cannot create temporary file in /tmp/vorn-temp-test-[^/]*/: "
              "No such file or directory\n$");
}

}  // namespace
