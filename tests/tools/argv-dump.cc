// Expands response files in its own command line, then prints the count and
// every argument in brackets, one per line; with --write FILE it first writes
// the arguments after FILE to FILE in response-file form.
#include <cstdio>
#include <cstring>

#include "support/argv.h"

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "--write") == 0) {
    FILE *f = fopen(argv[2], "w");
    int failed = write_argument_file(argv + 3, f);
    if (f) fclose(f);
    return failed;
  }
  char **original = argv;
  expand_response_files(&argc, &argv);
  printf("argc=%d%s\n", argc, argv == original ? "" : " expanded");
  for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
  return 0;
}
