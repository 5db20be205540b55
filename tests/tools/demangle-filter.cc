// Reads one symbol name per line on standard input and prints, one per
// line, its demangled form under the options of a full demangle
// (parameters included).  A name the demangler refuses prints as
// "FAILED: " and the name, and makes the exit status 1, so that a caller
// can both see every failure and test for any.  With --options N the
// options word is N (decimal or 0x hexadecimal) instead.  With --record a
// refused name prints as an empty line and the status stays 0: the form
// of the demangler corpus's recorded outputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demangle/demangle.h"

int main(int argc, char **argv) {
  int options = DEMANGLE_WITH_PARAMS | 0x2;
  bool record = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
      options = static_cast<int>(strtol(argv[++i], nullptr, 0));
    } else if (strcmp(argv[i], "--record") == 0) {
      record = true;
    } else {
      fprintf(stderr, "usage: demangle-filter [--options N] [--record] < names\n");
      return 2;
    }
  }
  int status = 0;
  std::string line;
  int c;
  for (;;) {
    line.clear();
    while ((c = getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    char *text = demangle_symbol(line.c_str(), options);
    if (text) {
      printf("%s\n", text);
      free(text);
    } else if (record) {
      putchar('\n');
    } else {
      printf("FAILED: %s\n", line.c_str());
      status = 1;
    }
  }
  return ferror(stdout) ? 1 : status;
}
