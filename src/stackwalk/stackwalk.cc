// The front end of the stack-trace library: the per-process context, the
// walk over the unwinder's frames, and the lazy reading of the running
// executable on the first lookup.
//
// A walk passes over the frames the caller asked to skip (plus its own),
// turns each return address into the pc of the call instruction and looks
// it up; when the page allocator cannot even hand out one page, frames are
// reported with their pc only.  The executable is searched for once per
// process, among the given name, the /proc links and the system's
// executable-path queries; a failure is remembered for good.
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "stackwalk/elf.h"
#include "stackwalk/locate.h"

#if defined(__FreeBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
#include <sys/sysctl.h>
#define STACKWALK_HAVE_SYSCTL 1
#endif

namespace {

struct stackwalk_walk_record {
  int skip;
  stackwalk_context *context;
  stackwalk_frame_callback frame_callback;
  stackwalk_failure_callback error_callback;
  void *data;
  int result;
  int can_allocate;
};

const int probe_size = 4096;

// The system's executable-path query; fails where the system has none.
int query_sysctl(const int *name, unsigned length, void *value, size_t *size) {
#ifdef STACKWALK_HAVE_SYSCTL
  return sysctl(name, length, value, size, nullptr, 0);
#else
  (void)name;
  (void)length;
  (void)value;
  (void)size;
  errno = ENOENT;
  return -1;
#endif
}

_Unwind_Reason_Code frame_step(_Unwind_Context *unwind_context, void *walk_data) {
  auto *walk = static_cast<stackwalk_walk_record *>(walk_data);
  int before_instruction = 0;
  uintptr_t ip = _Unwind_GetIPInfo(unwind_context, &before_instruction);
  if (walk->skip > 0) {
    walk->skip--;
    return _URC_NO_REASON;
  }
  uint64_t pc = before_instruction ? ip : ip - 1;
  if (walk->can_allocate)
    walk->result = stackwalk_lookup_pc(walk->context, pc, walk->frame_callback,
                                       walk->error_callback, walk->data);
  else
    walk->result = walk->frame_callback(walk->data, pc, nullptr, 0, nullptr);
  return walk->result ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

char *stackwalk_sysctl_path(stackwalk_context *context, const int *name, unsigned length,
                            stackwalk_failure_callback error_callback, void *data) {
  size_t size = 0;
  if (query_sysctl(name, length, nullptr, &size) < 0 || size == 0) return nullptr;
  auto *buffer = static_cast<char *>(stackwalk_alloc(context, size, error_callback, data));
  if (!buffer) return nullptr;
  size_t got = size;
  if (query_sysctl(name, length, buffer, &got) < 0 || got == 0 || got > size) {
    stackwalk_free(context, buffer, size, error_callback, data);
    return nullptr;
  }
  buffer[got - 1] = '\0';
  return buffer;
}

int stackwalk_find_executable(stackwalk_context *context, const char *const *candidates,
                              size_t count, stackwalk_failure_callback error_callback,
                              void *data, const char **found_name) {
  for (size_t i = 0; i < count; i++) {
    const char *name = candidates[i];
    if (!name) continue;
    int does_not_exist;
    int descriptor = stackwalk_open_file(name, error_callback, data, &does_not_exist);
    if (descriptor >= 0) {
      *found_name = name;
      return descriptor;
    }
    // Anything but a missing or inaccessible file has been reported.
    if (!does_not_exist) return -2;
  }
  return -1;
}

int stackwalk_read_executable(stackwalk_context *context, const char *const *candidates,
                              size_t count, stackwalk_failure_callback error_callback,
                              void *data) {
  static const int path_query[] = {1, 7, -1, 12};
  static const int process_query[] = {1, 14, 12, -1};
  const char *found_name = nullptr;
  int descriptor = stackwalk_find_executable(context, candidates, count, error_callback, data,
                                             &found_name);
  // The system queries are asked only when every file above was missing.
  for (const int *query : {path_query, process_query}) {
    if (descriptor != -1) break;
    const char *path = stackwalk_sysctl_path(context, query, 4, error_callback, data);
    if (path)
      descriptor = stackwalk_find_executable(context, &path, 1, error_callback, data, &found_name);
  }
  if (descriptor == -1) {
    if (context->executable_name)
      error_callback(data, context->executable_name, ENOENT);
    else
      error_callback(data, "libstackwalk could not find executable to open", 0);
  }
  stackwalk_pc_lookup_function lookup = nullptr;
  if (descriptor < 0 ||
      !elf_read_executable(context, found_name, descriptor, error_callback, data, &lookup)) {
    __atomic_store_n(&context->init_failed, 1, __ATOMIC_RELEASE);
    return 0;
  }
  __atomic_store_n(&context->pc_lookup, lookup, __ATOMIC_RELEASE);
  return 1;
}

int stackwalk_locate_executable(stackwalk_context *context,
                                stackwalk_failure_callback error_callback, void *data) {
  if (__atomic_load_n(&context->init_failed, __ATOMIC_ACQUIRE)) {
    error_callback(data, "failed to read executable information", -1);
    return 0;
  }
  if (__atomic_load_n(&context->pc_lookup, __ATOMIC_ACQUIRE)) return 1;
  char process_path[64];
  snprintf(process_path, sizeof process_path, "/proc/%ld/object/a.out",
           static_cast<long>(getpid()));
  const char *candidates[] = {context->executable_name, "/proc/self/exe", "/proc/curproc/file",
                              process_path};
  return stackwalk_read_executable(context, candidates, 4, error_callback, data);
}

stackwalk_context *stackwalk_open_context(const char *executable_name, int threaded,
                                          stackwalk_failure_callback error_callback, void *data) {
  stackwalk_context initial{};
  initial.executable_name = executable_name;
  initial.threaded = threaded;
  // The record starts on a cache line, as its name places must; the
  // allocator's blocks need not, so the block has room to move it up.
  const size_t alignment = alignof(stackwalk_context);
  void *block = stackwalk_alloc(&initial, sizeof(stackwalk_context) + alignment - 1, error_callback, data);
  if (!block) return nullptr;
  uintptr_t start = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~uintptr_t(alignment - 1);
  auto *context = reinterpret_cast<stackwalk_context *>(start);
  *context = initial;
  return context;
}

int stackwalk_visit_frames(stackwalk_context *context, int skip,
                           stackwalk_frame_callback frame_callback,
                           stackwalk_failure_callback error_callback, void *data) {
  stackwalk_walk_record walk{skip + 1, context, frame_callback, error_callback, data, 0, 0};
  void *probe = stackwalk_alloc(context, probe_size, nullptr, nullptr);
  if (probe) {
    stackwalk_free(context, probe, probe_size, nullptr, nullptr);
    walk.can_allocate = 1;
  }
  _Unwind_Backtrace(frame_step, &walk);
  return walk.result;
}

int stackwalk_lookup_pc(stackwalk_context *context, uint64_t pc,
                        stackwalk_frame_callback frame_callback,
                        stackwalk_failure_callback error_callback, void *data) {
  if (!stackwalk_locate_executable(context, error_callback, data)) return 0;
  stackwalk_pc_lookup_function lookup = __atomic_load_n(&context->pc_lookup, __ATOMIC_ACQUIRE);
  return lookup(context, pc, frame_callback, error_callback, data);
}

int stackwalk_lookup_symbol(stackwalk_context *context, uint64_t pc,
                            stackwalk_symbol_callback symbol_callback,
                            stackwalk_failure_callback error_callback, void *data) {
  if (!stackwalk_locate_executable(context, error_callback, data)) return 0;
  stackwalk_symbol_function lookup = __atomic_load_n(&context->symbol_lookup, __ATOMIC_ACQUIRE);
  lookup(context, pc, symbol_callback, error_callback, data);
  return 1;
}
