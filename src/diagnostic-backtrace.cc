// The backtrace of an internal error, from the stack-trace library and the
// demangler: the engine's default backtrace provider.
//
// One stack-trace context serves the whole process.  It is opened on the
// first walk, not at start-up, so a run without an internal error pays
// nothing; it records no executable name (the library finds the running
// program itself) and is not threaded (the drivers have one thread).
#include "diagnostic.h"
#include "demangle/demangle.h"
#include "stackwalk/stackwalk.h"

namespace {

// What a walk hands through the library to the engine's callbacks.
struct walk_relay {
  backtrace_frame_fn frame;
  backtrace_error_fn error;
  void *data;
};

int relay_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  auto *relay = static_cast<walk_relay *>(data);
  return relay->frame(relay->data, static_cast<uintptr_t>(pc), file, line, function);
}

void relay_error(void *data, const char *message, int errnum) {
  auto *relay = static_cast<walk_relay *>(data);
  relay->error(relay->data, message, errnum);
}

void walk_with_stackwalk(int skip, backtrace_frame_fn frame, backtrace_error_fn error, void *data) {
  static stackwalk_context *context = nullptr;
  walk_relay relay = {frame, error, data};
  if (!context) context = stackwalk_open_context(nullptr, 0, relay_error, &relay);
  if (!context) return;
  stackwalk_visit_frames(context, skip, relay_frame, relay_error, &relay);
  // Keeps this frame on the stack during the walk (no tail call), so that
  // SKIP counts the same frames whatever the optimisation.
  asm volatile("" ::: "memory");
}

}  // namespace

const backtrace_provider stackwalk_backtrace_provider = {walk_with_stackwalk, demangle_symbol};
