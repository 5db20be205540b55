// Symbolises addresses of a program through the stack-trace library's public
// interface, for comparing it with other symbolisers: reads one hexadecimal
// address per line of standard input and prints, as llvm-symbolizer does,
// the address, then a function line and a "file:line" line for each frame
// at that address (inlined frames first), then an empty line.  Unknown
// functions and files print as "??", an unknown line as 0.  The program must
// not be position-independent: its addresses are taken as they are.
//
//   stackwalk-lookup PROGRAM < ADDRESSES
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "stackwalk/stackwalk.h"

namespace {

int print_frame(void *, uint64_t, const char *file, int line, const char *function) {
  printf("%s\n%s:%d\n", function ? function : "??", file ? file : "??", line);
  return 0;
}

void print_failure(void *, const char *message, int errnum) {
  if (errnum > 0)
    fprintf(stderr, "stackwalk-lookup: %s: errno %d\n", message, errnum);
  else
    fprintf(stderr, "stackwalk-lookup: %s\n", message);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stackwalk-lookup PROGRAM < ADDRESSES\n");
    return 2;
  }
  stackwalk_context *context = stackwalk_open_context(argv[1], 0, print_failure, nullptr);
  if (!context) return 1;
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    char *end;
    uint64_t pc = strtoull(line, &end, 16);
    if (end == line) continue;
    printf("0x%" PRIx64 "\n", pc);
    stackwalk_lookup_pc(context, pc, print_frame, print_failure, nullptr);
    printf("\n");
  }
  return 0;
}
