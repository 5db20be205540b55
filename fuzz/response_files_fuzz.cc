// Expands a command line whose response files come from the fuzzer's input.
// The input holds up to four files separated by NUL bytes; file K can name
// file J as '@J', so nesting, self-reference and empty files all occur.
// Each input leaves in the target's directory only the files it wrote, so
// that it expands alike whatever ran before it, and it never reaches the
// expansion's budget of '@' arguments, whose exit is a designed end with a
// test of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/argv.h"

namespace {

const size_t max_files = 4;

char work_dir[] = "/tmp/vorn-fuzz-XXXXXX";

void remove_work_dir() {
  std::string command = std::string("rm -rf ") + work_dir;
  if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", work_dir);
}

// The files live in a directory of their own, removed at exit.
void enter_work_dir() {
  static bool entered;
  if (entered) return;
  if (!mkdtemp(work_dir) || chdir(work_dir) != 0) abort();
  atexit(remove_work_dir);
  entered = true;
}

// Defuses every '@' of FILES (turning it into 'x') but those that name a
// later file and keep the expansion within LIMIT '@' arguments.  A file may
// name only later files, so expansion always terminates; '@.' or '@/'
// would name a directory, which ends the process by design.  Every '@'
// kept may start an argument, which names the file of the digit after it
// or none; so the most '@' arguments a file's expansion can meet is, over
// its '@' kept, one plus the most of the file named: worked out from the
// last file to the first, keeping an '@' only while its file's count stays
// within LIMIT.
void defuse_references(std::vector<std::string> &files, long limit) {
  std::vector<long> most(files.size(), 0);
  for (size_t k = files.size(); k-- > 0;) {
    std::string &text = files[k];
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '@') continue;
      size_t named = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9'
                         ? static_cast<size_t>(text[i + 1] - '0')
                         : 0;
      long cost = 1 + (named < files.size() ? most[named] : 0);
      if (named > k && most[k] + cost <= limit)
        most[k] += cost;
      else
        text[i] = 'x';
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enter_work_dir();
  std::vector<std::string> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      if (files.size() == max_files) break;
      files.emplace_back();
    } else {
      files.back() += static_cast<char>(data[i]);
    }
  }

  char prog[] = "prog", first[] = "@0", plain[] = "plain", missing[] = "@missing";
  char *original[] = {prog, first, plain, missing, nullptr};
  int argc = 4;
  // The command line's own '@' arguments count too: "@0", which file 0's
  // expansion follows, and "@missing".
  long command_line = 0;
  for (int i = 1; i < argc; ++i) command_line += original[i][0] == '@';
  defuse_references(files, response_file_budget - 1 - command_line);

  for (size_t k = 0; k < max_files; ++k) {
    std::string name = std::to_string(k);
    if (k >= files.size()) {
      if (unlink(name.c_str()) != 0 && access(name.c_str(), F_OK) == 0) abort();
      continue;
    }
    FILE *f = fopen(name.c_str(), "w");
    if (!f) abort();
    fwrite(files[k].data(), 1, files[k].size(), f);
    fclose(f);
  }

  char **argv = original;
  expand_response_files(&argc, &argv);
  if (argv[argc] != nullptr) abort();
  for (int i = 0; i < argc; ++i)
    if (!argv[i]) abort();
  if (strcmp(original[1], "@0") != 0) abort();
  if (argv != original) free_argument_vector(argv);
  return 0;
}
