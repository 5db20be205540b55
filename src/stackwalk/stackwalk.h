// libstackwalk: turns the running program's call stack into frames with
// program counter, source file, line and function name.
//
// A caller opens one context per process and asks it to visit the frames of
// the current stack.  The executable and its loaded objects are read on the
// first lookup; everything the library needs comes from its own page
// allocator, never from the C library's heap, so that a backtrace can be
// taken after the heap has been damaged.  Every problem is reported through
// the caller's failure callback.
#ifndef VORN_STACKWALK_STACKWALK_H
#define VORN_STACKWALK_STACKWALK_H

#include <cstddef>
#include <cstdint>

struct stackwalk_context;

// One frame: nonzero ends the walk and becomes its result.  The file name
// is put together for the call and lives only until the callback returns;
// the function name lives as long as the context.
typedef int (*stackwalk_frame_callback)(void *data, uint64_t pc, const char *file_name, int line,
                                        const char *function_name);

// A problem: errnum -1 means no debugging information is available, 0 that
// the message stands alone, and a positive value is an errno that goes with
// the message (then usually a file name or a system call's name).
typedef void (*stackwalk_failure_callback)(void *data, const char *message, int errnum);

// The symbol covering a pc (name null and address 0 when there is none).
typedef void (*stackwalk_symbol_callback)(void *data, uint64_t pc, const char *symbol_name,
                                          uint64_t symbol_address, uint64_t symbol_size);

// Maps a pc to file, line and function through the frame callback.
typedef int (*stackwalk_pc_lookup_function)(stackwalk_context *context, uint64_t pc,
                                            stackwalk_frame_callback frame_callback,
                                            stackwalk_failure_callback error_callback, void *data);

// Finds the symbol covering a pc.
typedef void (*stackwalk_symbol_function)(stackwalk_context *context, uint64_t pc,
                                          stackwalk_symbol_callback symbol_callback,
                                          stackwalk_failure_callback error_callback, void *data);

// The size of a cache line, which the context's name places are apart.
constexpr size_t stackwalk_cache_line = 64;

// The per-process state.  Made by stackwalk_open_context and never freed.
struct stackwalk_context {
  // As given at creation; kept by reference.
  const char *executable_name;
  // Nonzero when several threads may use the context at once.
  int threaded;
  // Null until the executable has been read.
  stackwalk_pc_lookup_function pc_lookup;
  // Head of the list of per-object DWARF records.
  void *pc_lookup_data;
  // Null until the executable has been read.
  stackwalk_symbol_function symbol_lookup;
  // Head of the list of per-object symbol tables.
  void *symbol_data;
  // Once set, stays set for the life of the process.
  int init_failed;
  // Guards the free list in threaded mode.
  int alloc_lock;
  // Head of the page allocator's list of free blocks.
  void *free_list;
  // Pages kept for file names too long for a lookup's own buffer, each
  // taken by one lookup at a time (null: none kept in that place).  Each
  // place is a cache line of its own (the context starts on a line), so
  // that threads that use different places do not slow each other down,
  // nor the lookups that read the fields above or the allocator's lock.
  struct alignas(stackwalk_cache_line) {
    void *block;
  } name_blocks[16];
};

// Makes a context; null (after error_callback(data, "mmap", errno)) when no
// page can be mapped.  EXECUTABLE_NAME may be null and is not copied.
stackwalk_context *stackwalk_open_context(const char *executable_name, int threaded,
                                          stackwalk_failure_callback error_callback, void *data);

// Calls FRAME_CALLBACK for each frame of the current stack, innermost first,
// after passing over SKIP frames above the caller.  Returns the nonzero value
// that ended the walk, or 0 when the stack ran out.
int stackwalk_visit_frames(stackwalk_context *context, int skip,
                           stackwalk_frame_callback frame_callback,
                           stackwalk_failure_callback error_callback, void *data);

// Looks up one pc: the frame callback is called for it (once per inlined
// level) unless the executable could not be read.
int stackwalk_lookup_pc(stackwalk_context *context, uint64_t pc,
                        stackwalk_frame_callback frame_callback,
                        stackwalk_failure_callback error_callback, void *data);

// Looks up the symbol covering PC; 1 when the symbol callback was reached.
int stackwalk_lookup_symbol(stackwalk_context *context, uint64_t pc,
                            stackwalk_symbol_callback symbol_callback,
                            stackwalk_failure_callback error_callback, void *data);

#endif
