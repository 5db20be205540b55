// Measures how much stack the stack-trace library takes when a crash
// handler uses it: on a signal handler's alternate stack, which is small
// and has a guard page below it.
//
// Before each signal the alternate stack is painted with one byte value;
// after the handler has returned, the lowest byte that no longer holds it
// marks how deep the stack went.  The handler makes one kind of lookup per
// signal, and each figure is its depth minus that of the same handler
// making none, so that neither the kernel's signal frame nor the handler's
// own frame counts.  No function may be bound lazily on the small stack,
// or the dynamic linker's resolver, which saves the vector registers,
// would count: the program is linked with -z now, and it runs itself again
// with LD_BIND_NOW set, so that the objects it loads (the unwinder among
// them) are bound at start-up too.  The unwinder's own frames do count, as
// they would in a crash handler.
//
//   stackwalk-stack-depth [STACK_BYTES]
//
// STACK_BYTES (default 65536, rounded up to whole pages) is the size of
// the alternate stack; a lookup that needs more runs into the guard page
// and the program dies of SIGSEGV.  Prints one "WHAT BYTES" line each for:
//   signal-frame  the handler alone, the kernel's signal frame included;
//   cold-lookup   the first lookup of a pc, which reads the executable, the
//                 loaded objects, the unit's line program and functions;
//   warm-lookup   the same lookup again, with everything read;
//   cold-walk     a frame walk with lookups on a context not used before.
// Exits 1, saying why, when a lookup did not name the function it looked
// up or the walk reported no named frame.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stackwalk/stackwalk.h"

namespace {

const unsigned char paint = 0xa5;

enum class action { none, lookup, walk };

// What the handler does at the next signal, and what it found; the handler
// reads and writes nothing else.
struct handler_task {
  action what;
  stackwalk_context *context;
  uint64_t pc;
  int frames;
  int named_frames;
  int target_found;
};

handler_task task;

// The function whose pc the lookups ask for.
__attribute__((noinline)) int lookup_target(int value) {
  __asm__ volatile("" : "+r"(value));
  return value + 1;
}

int note_frame(void *, uint64_t pc, const char *, int, const char *function) {
  task.frames++;
  if (function) task.named_frames++;
  if (function && pc == task.pc && strstr(function, "lookup_target")) task.target_found = 1;
  return 0;
}

void ignore_failure(void *, const char *, int) {}

void handler(int) {
  switch (task.what) {
    case action::none: break;
    case action::lookup:
      stackwalk_lookup_pc(task.context, task.pc, note_frame, ignore_failure, nullptr);
      break;
    case action::walk:
      stackwalk_visit_frames(task.context, 0, note_frame, ignore_failure, nullptr);
      break;
  }
}

struct alternate_stack {
  unsigned char *low;  // the lowest usable byte, just above the guard page
  size_t size;
};

// Runs the handler once for WHAT on a freshly painted stack; returns the
// depth it reached.
size_t depth_of(const alternate_stack &stack, action what) {
  task.what = what;
  task.frames = task.named_frames = task.target_found = 0;
  memset(stack.low, paint, stack.size);
  raise(SIGUSR1);
  size_t untouched = 0;
  while (untouched < stack.size && stack.low[untouched] == paint) untouched++;
  return stack.size - untouched;
}

}  // namespace

int main(int argc, char **argv) {
  if (!getenv("LD_BIND_NOW")) {
    setenv("LD_BIND_NOW", "1", 1);
    execv("/proc/self/exe", argv);
    perror("stackwalk-stack-depth: /proc/self/exe");
    return 2;
  }
  size_t page = static_cast<size_t>(getpagesize());
  size_t size = argc > 1 ? strtoul(argv[1], nullptr, 0) : 65536;
  size = (size + page - 1) / page * page;
  if (size == 0) {
    fprintf(stderr, "usage: stackwalk-stack-depth [STACK_BYTES]\n");
    return 2;
  }
  auto *region = static_cast<unsigned char *>(mmap(
      nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (region == MAP_FAILED || mprotect(region, page, PROT_NONE) != 0) {
    perror("stackwalk-stack-depth: mmap");
    return 2;
  }
  // The guard page, then the stack.
  alternate_stack stack{region + page, size};
  stack_t alternate{};
  alternate.ss_sp = stack.low;
  alternate.ss_size = size;
  struct sigaction on_signal {};
  on_signal.sa_handler = handler;
  on_signal.sa_flags = SA_ONSTACK;
  sigemptyset(&on_signal.sa_mask);
  if (sigaltstack(&alternate, nullptr) != 0 || sigaction(SIGUSR1, &on_signal, nullptr) != 0) {
    perror("stackwalk-stack-depth: sigaltstack");
    return 2;
  }

  size_t alone = depth_of(stack, action::none);
  printf("signal-frame %zu\n", alone);
  task.pc = reinterpret_cast<uint64_t>(&lookup_target);
  task.context = stackwalk_open_context(nullptr, 0, ignore_failure, nullptr);
  if (!task.context) return 2;
  const char *kinds[] = {"cold-lookup", "warm-lookup"};
  for (const char *kind : kinds) {
    size_t depth = depth_of(stack, action::lookup);
    printf("%s %zu\n", kind, depth - alone);
    if (!task.target_found) {
      fprintf(stderr, "stackwalk-stack-depth: the %s did not name lookup_target\n", kind);
      return 1;
    }
  }
  task.context = stackwalk_open_context(nullptr, 0, ignore_failure, nullptr);
  if (!task.context) return 2;
  size_t walk = depth_of(stack, action::walk);
  printf("cold-walk %zu\n", walk - alone);
  if (task.named_frames == 0) {
    fprintf(stderr, "stackwalk-stack-depth: the walk named no frame (%d frames)\n", task.frames);
    return 1;
  }
  return lookup_target(0) == 1 ? 0 : 1;
}
