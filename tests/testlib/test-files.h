// Temporary directories and files for tests.
#ifndef VORN_TESTS_TESTLIB_TEST_FILES_H
#define VORN_TESTS_TESTLIB_TEST_FILES_H

#include <dirent.h>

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
  ~TempDir() {
    if (!path_.empty()) {
      std::string command = "rm -rf '" + path_ + "'";
      if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
    }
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
  std::string path_;
};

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
