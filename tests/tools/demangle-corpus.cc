// Demangles every line of a file of mangled names with the options of a
// full demangle (parameters included) and writes one line per name: the
// demangled text, or an empty line where the demangler gives nothing.
// Its output for the corpus is the corpus's file of expected outputs.
//
// Usage: demangle-corpus NAMES-FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demangle/demangle.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s NAMES-FILE\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "r");
  if (!in) {
    fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  char *line = nullptr;
  size_t size = 0;
  ssize_t length;
  while ((length = getline(&line, &size, in)) >= 0) {
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    char *text = demangle_symbol(line, DEMANGLE_WITH_PARAMS | 0x2);
    if (text) fputs(text, stdout);
    putchar('\n');
    free(text);
  }
  free(line);
  fclose(in);
  return ferror(stdout) ? 1 : 0;
}
