// Symbolises addresses of a program through the stack-trace library's public
// interface, for comparing it with other symbolisers: reads one hexadecimal
// address per line of standard input and prints, as llvm-symbolizer does,
// the address, then a function line and a "file:line" line for each frame
// at that address (inlined frames first), then an empty line.  Unknown
// functions and files print as "??", an unknown line as 0.  The program must
// not be position-independent: its addresses are taken as they are.
//
//   stackwalk-lookup [--repeat ROUNDS] [--threads COUNT] PROGRAM < ADDRESSES
//
// For timing the lookups alone, --repeat and --threads look every address
// up ROUNDS times (default 1) on each of COUNT threads (default 1) that
// share one context, threaded when COUNT is above 1.  The frames are then
// counted instead of printed, and one line gives the totals and the time
// the lookups took, the first ones' reading of the program included:
// "lookups N frames N with-file N with-function N seconds S".
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

struct frame_counts {
  long lookups = 0, frames = 0, with_file = 0, with_function = 0;
};

int count_frame(void *data, uint64_t, const char *file, int, const char *function) {
  auto *counts = static_cast<frame_counts *>(data);
  counts->frames++;
  if (file && *file) counts->with_file++;
  if (function) counts->with_function++;
  return 0;
}

// Looks up every pc ROUNDS times on each of THREAD_COUNT threads.
frame_counts time_lookups(stackwalk_context *context, const std::vector<uint64_t> &pcs,
                          long rounds, int thread_count) {
  std::vector<frame_counts> counts(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; t++)
    threads.emplace_back([&, t] {
      for (long round = 0; round < rounds; round++)
        for (uint64_t pc : pcs) {
          counts[t].lookups++;
          stackwalk_lookup_pc(context, pc, count_frame, print_failure, &counts[t]);
        }
    });
  frame_counts total;
  for (int t = 0; t < thread_count; t++) {
    threads[t].join();
    total.lookups += counts[t].lookups;
    total.frames += counts[t].frames;
    total.with_file += counts[t].with_file;
    total.with_function += counts[t].with_function;
  }
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  long rounds = 0;
  int thread_count = 0;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (strcmp(argv[arg], "--repeat") == 0)
      rounds = strtol(argv[arg + 1], nullptr, 10);
    else if (strcmp(argv[arg], "--threads") == 0)
      thread_count = atoi(argv[arg + 1]);
    else
      break;
  }
  bool timing = rounds != 0 || thread_count != 0;
  if (rounds == 0) rounds = 1;
  if (thread_count == 0) thread_count = 1;
  if (arg + 1 != argc || rounds < 1 || thread_count < 1) {
    fprintf(stderr,
            "usage: stackwalk-lookup [--repeat ROUNDS] [--threads COUNT] PROGRAM < ADDRESSES\n");
    return 2;
  }
  stackwalk_context *context =
      stackwalk_open_context(argv[arg], thread_count > 1, print_failure, nullptr);
  if (!context) return 1;
  char line[256];
  std::vector<uint64_t> pcs;
  while (fgets(line, sizeof line, stdin)) {
    char *end;
    uint64_t pc = strtoull(line, &end, 16);
    if (end == line) continue;
    if (timing) {
      pcs.push_back(pc);
      continue;
    }
    printf("0x%" PRIx64 "\n", pc);
    stackwalk_lookup_pc(context, pc, print_frame, print_failure, nullptr);
    printf("\n");
  }
  if (timing) {
    auto start = std::chrono::steady_clock::now();
    frame_counts total = time_lookups(context, pcs, rounds, thread_count);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    printf("lookups %ld frames %ld with-file %ld with-function %ld seconds %.4f\n",
           total.lookups, total.frames, total.with_file, total.with_function, seconds.count());
  }
  return 0;
}
