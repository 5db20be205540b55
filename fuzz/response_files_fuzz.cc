// Expands a command line whose response files come from the fuzzer's input.
// The input holds up to four files separated by NUL bytes; file K can name
// file J as '@J', so nesting, self-reference and empty files all occur.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/argv.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enter_work_dir();
  std::vector<std::string> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      if (files.size() == 4) break;
      files.emplace_back();
    } else {
      files.back() += static_cast<char>(data[i]);
    }
  }
  // A file may name only later files, so expansion always terminates, and
  // every other '@' is defused: '@.' or '@/' would name a directory, which
  // ends the process by design.
  for (size_t k = 0; k < files.size(); ++k) {
    std::string text = files[k];
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '@' && !(i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
                              static_cast<size_t>(text[i + 1] - '0') > k))
        text[i] = 'x';
    FILE *f = fopen(std::to_string(k).c_str(), "w");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  char prog[] = "prog", first[] = "@0", plain[] = "plain", missing[] = "@missing";
  char *original[] = {prog, first, plain, missing, nullptr};
  int argc = 4;
  char **argv = original;
  expand_response_files(&argc, &argv);
  if (argv[argc] != nullptr) abort();
  for (int i = 0; i < argc; ++i)
    if (!argv[i]) abort();
  if (strcmp(original[1], "@0") != 0) abort();
  if (argv != original) free_argument_vector(argv);
  return 0;
}
