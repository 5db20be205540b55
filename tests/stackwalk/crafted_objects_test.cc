// Small crafted objects that would make a reader that copies per file
// entry, per unit or per table take memory out of proportion to the file:
// each is written at test time, symbolised by the stackwalk-lookup tool in
// a child process, and checked for its answers and for the child's peak
// memory, against the same layout at a tiny size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "stackwalk/crafted-objects.h"
#include "testlib/test-files.h"

namespace {

struct symbolised {
  std::string output;
  std::string errors;
  long peak_kilobytes = -1;
};

// Runs the tool on OBJECT in a child process, with the object's pcs on its
// standard input.
symbolised symbolise(const TempDir &dir, const crafted_object &object) {
  symbolised result;
  std::string program = dir.write("object", object.image);
  std::string input;
  for (const crafted_lookup &lookup : object.lookups) {
    char line[32];
    snprintf(line, sizeof line, "0x%" PRIx64 "\n", lookup.pc);
    input += line;
  }
  std::string errors = dir.path() + "/errors";
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    dup2(error_file, 2);
    for (int end : {to_child[0], to_child[1], from_child[0], from_child[1], error_file}) close(end);
    execl(STACKWALK_LOOKUP_TOOL, "stackwalk-lookup", program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // The pcs fit in the pipe, so the child's output is read only after.
  if (write(to_child[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    ADD_FAILURE() << "cannot write the pcs";
  close(to_child[1]);
  char buffer[65536];
  ssize_t got;
  while ((got = read(from_child[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, got);
  close(from_child[0]);
  int status;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    result.peak_kilobytes = usage.ru_maxrss;
  result.errors = read_file(errors);
  return result;
}

// What the tool prints for the object's lookups: the pc, then a function
// line ("??" for none) and a "file:line" line, then an empty line.
std::string expected_output(const crafted_object &object) {
  std::ostringstream out;
  for (const crafted_lookup &lookup : object.lookups)
    out << "0x" << std::hex << lookup.pc << std::dec << "\n"
        << (lookup.function.empty() ? "??" : lookup.function) << "\n"
        << lookup.file << ":" << lookup.line << "\n\n";
  return out.str();
}

struct crafted_case {
  const char *what;
  std::function<crafted_object(bool large)> make;
  // What a reader may take beyond the tiny object's peak, at the large
  // size.  A copy per file entry, unit or table would take ten times more.
  size_t allowed_kilobytes;
};

TEST(CraftedObjectsTest, MemoryInProportionToTheObject) {
  const std::vector<crafted_case> cases{
      // 2,000 copies of the directory would take 131 MB.
      {"files in a 65,535-byte include directory",
       [](bool large) { return crafted::long_directory(65535, large ? 2000 : 4, false); },
       12 << 10},
      {"files in a 65,535-byte directory defined by the line program",
       [](bool large) { return crafted::long_directory(65535, large ? 2000 : 4, true); },
       12 << 10},
      // Its rows take 3 MB; a copy per unit would take 201 MB.
      {"64 units naming one line program of 131,072 rows",
       [](bool large) { return large ? crafted::shared_line_program(64, 131072)
                                     : crafted::shared_line_program(2, 64); },
       16 << 10},
      // The table takes 240 KB; the tail read again per unit 240 MB.
      {"2,000 units naming the tails of one abbreviation table",
       [](bool large) { return crafted::abbreviation_offsets(large ? 2000 : 3); }, 12 << 10},
      // The address map holds an entry per unit and range (7.5 MB here),
      // as a reader that keeps no index of range lists must.
      {"600 units naming one range list of 512 ranges",
       [](bool large) { return large ? crafted::shared_range_list(600, 512)
                                     : crafted::shared_range_list(2, 4); },
       28 << 10},
  };
  for (const crafted_case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    crafted_object tiny = c.make(false), large = c.make(true);
    symbolised reference = symbolise(dir, tiny);
    EXPECT_EQ(reference.output, expected_output(tiny));
    symbolised measured = symbolise(dir, large);
    EXPECT_EQ(measured.output, expected_output(large));
    EXPECT_EQ(measured.errors, "");
    ASSERT_GT(reference.peak_kilobytes, 0);
    ASSERT_GT(measured.peak_kilobytes, 0);
    EXPECT_LE(measured.peak_kilobytes - reference.peak_kilobytes,
              static_cast<long>(c.allowed_kilobytes))
        << "object of " << large.image.size() << " bytes";
  }
}

}  // namespace
