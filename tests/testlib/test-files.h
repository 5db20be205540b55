// Temporary directories and files for tests.
#ifndef VORN_TESTS_TESTLIB_TEST_FILES_H
#define VORN_TESTS_TESTLIB_TEST_FILES_H

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A fresh directory under the temporary directory, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-test-XXXXXX";
    char *made = mkdtemp(pattern.data());
    if (made) path_ = made;
  }
  // Removes the tree depth first, itself (no program, so no PATH needed).
  ~TempDir() {
    if (!path_.empty() && nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0)
      fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }

  // Writes CONTENTS to NAME in the directory; returns the file's path.
  std::string write(const std::string &name, const std::string &contents) const {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

 private:
  static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
  }

  std::string path_;
};

// Makes the directory PATH and any missing parents (like mkdir -p, without
// running a program); returns false when one cannot be made.
inline bool make_directories(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0 && mkdir(prefix.c_str(), 0755) != 0) return false;
    if (slash == std::string::npos) return true;
  }
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The number of descriptors the process has open (the entries of
// /proc/self/fd, the one that lists them and "." and ".." included), or -1
// when they cannot be listed: compared before and after a case to show
// that it leaves no descriptor open.
inline int open_descriptor_count() {
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

// The names in the directory PATH, less those beginning with '.'.
inline std::vector<std::string> directory_entries(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(path.c_str())) {
    while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

#endif
