/*
 * Checks a stack walker from inside a running process: whether walks and lookups report the right
 * functions, files and lines, and how failures are reported. The tests pass a log as the callback
 * data; the callbacks append frames and failures to it, and the assertions then read it. Most
 * walks start in a pair of nested helper functions that record their own call lines in globals, so
 * a test must run the helpers before comparing with those globals. Further tests cover the search
 * for the executable, failure after a bad open, one context used by several threads, and the
 * memory layout of the context.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <string>
#include <vector>

#include "stackwalk/locate.h"
#include "stackwalk/stackwalk.h"
#include "stackwalk/test-callbacks.h"
#include "testlib/test-files.h"

namespace {

struct walk_frame {
  uint64_t pc;
  std::string file;
  int line;
  std::string function;
};

struct walk_log {
  std::vector<walk_frame> frames;
  failure_log failures;
  // Number of frames after which on_frame ends the walk; 0 lets the walk run to its end.
  int stop_at = 0;
};

// A null file or function is stored as an empty string, because a std::string must not be built
// from a null pointer. The result 7 is an arbitrary nonzero value that a test can recognise when
// the walk returns it.
int on_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  auto *log = static_cast<walk_log *>(data);
  log->frames.push_back({pc, file ? file : "", line, function ? function : ""});
  return log->stop_at && static_cast<int>(log->frames.size()) == log->stop_at ? 7 : 0;
}

void on_failure(void *data, const char *message, int errnum) {
  record_failure(&static_cast<walk_log *>(data)->failures, message, errnum);
}

// One context for the process, as the library expects.
stackwalk_context *shared_context() {
  // Opened with threading off, so tests that use this context must stay on one thread;
  // ThreadedTest opens its own.
  static stackwalk_context *context = stackwalk_open_context(nullptr, 0, nullptr, nullptr);
  return context;
}

int walk_line;

// Must keep a frame of its own, since the tests expect it as frame 0; inlining would merge it into
// its caller.
__attribute__((noinline)) int walk_from_here(walk_log *log, int skip) {
  // The walk must stay on the very next line: __LINE__ + 1 is the line number the first frame is
  // expected to report.
  walk_line = __LINE__ + 1;
  int result = stackwalk_visit_frames(shared_context(), skip, on_frame, on_failure, log);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return result;
}

int outer_line;

__attribute__((noinline)) int walk_through_outer(walk_log *log, int skip) {
  // Same pairing as in walk_from_here: the call has to follow directly, or the line expected for
  // the second frame is wrong.
  outer_line = __LINE__ + 1;
  int result = walk_from_here(log, skip);
  asm volatile("" ::: "memory");
  return result;
}

bool ends_with(const std::string &text, const std::string &end) {
  // The size test comes first because the subtraction is unsigned and would wrap around for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(BacktraceTest, FirstFrameIsTheCallingFunction) {
  ASSERT_NE(shared_context(), nullptr);
  walk_log log;
  EXPECT_EQ(walk_through_outer(&log, 0), 0);
  // Three frames are the two helpers and the test body that called them.
  ASSERT_GE(log.frames.size(), 3u);
  const walk_frame &first = log.frames[0];
  EXPECT_NE(first.function.find("walk_from_here"), std::string::npos) << first.function;
  EXPECT_TRUE(ends_with(first.file, "backtrace_test.cc")) << first.file;
  EXPECT_EQ(first.line, walk_line);
  const walk_frame &second = log.frames[1];
  EXPECT_NE(second.function.find("walk_through_outer"), std::string::npos) << second.function;
  EXPECT_EQ(second.line, outer_line);
  for (const std::string &message : log.failures.messages) ADD_FAILURE() << message;
}

TEST(BacktraceTest, SkipPassesOverCallers) {
  walk_log all, skipped;
  walk_through_outer(&all, 0);
  walk_through_outer(&skipped, 1);
  ASSERT_GE(all.frames.size(), 3u);
  // Skipping one frame drops walk_from_here and nothing else, so frame i of the skipped walk
  // matches frame i + 1 of the full one.
  ASSERT_EQ(skipped.frames.size(), all.frames.size() - 1);
  EXPECT_NE(skipped.frames[0].function.find("walk_through_outer"), std::string::npos);
  EXPECT_EQ(skipped.frames[0].line, outer_line);
  // Frame 1 is this test's own body, called from two places; above it the
  // stacks agree.
  EXPECT_EQ(skipped.frames[1].function, all.frames[2].function);
  for (size_t i = 2; i < skipped.frames.size(); i++)
    EXPECT_EQ(skipped.frames[i].pc, all.frames[i + 1].pc) << i;
}

TEST(BacktraceTest, NonzeroCallbackResultEndsTheWalk) {
  walk_log log;
  log.stop_at = 3;
  EXPECT_EQ(walk_through_outer(&log, 0), 7);
  EXPECT_EQ(log.frames.size(), 3u);
}

// Reuses walk_frame for symbols: pc holds the symbol's start address, file its name and line its
// size.
void on_symbol(void *data, uint64_t pc, const char *name, uint64_t address, uint64_t size) {
  auto *log = static_cast<walk_log *>(data);
  log->frames.push_back({address, name ? name : "", static_cast<int>(size), ""});
}

TEST(BacktraceTest, SymbolLookupFindsTheFunction) {
  walk_log log;
  auto address = reinterpret_cast<uint64_t>(&walk_from_here);
  // Asks for an address one byte into the function, so the lookup has to map an inner address back
  // to the symbol's start, which the pc check below confirms.
  EXPECT_EQ(stackwalk_lookup_symbol(shared_context(), address + 1, on_symbol, on_failure, &log), 1);
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_NE(log.frames[0].file.find("walk_from_here"), std::string::npos);
  EXPECT_EQ(log.frames[0].pc, address);
  EXPECT_GT(log.frames[0].line, 1);
}

TEST(BacktraceTest, UnreadableExecutableFailsOnceForGood) {
  TempDir dir;
  std::string path = dir.write("not-elf", "#!/bin/sh\necho this is no ELF file\n");
  walk_log log;
  stackwalk_context *context = stackwalk_open_context(path.c_str(), 0, on_failure, &log);
  ASSERT_NE(context, nullptr);
  // Opening reported nothing; the executable is first examined by this lookup, which delivers the
  // one specific message. Later calls on the context get only the general message with errnum -1.
  EXPECT_EQ(stackwalk_lookup_pc(context, 0x1234, on_frame, on_failure, &log), 0);
  ASSERT_EQ(log.failures.messages.size(), 1u);
  EXPECT_EQ(log.failures.messages[0], "executable file is not ELF");
  EXPECT_EQ(log.failures.errnums[0], 0);
  EXPECT_EQ(stackwalk_visit_frames(context, 0, on_frame, on_failure, &log), 0);
  EXPECT_TRUE(log.frames.empty());
  ASSERT_GT(log.failures.messages.size(), 1u);
  for (size_t i = 1; i < log.failures.messages.size(); i++) {
    EXPECT_EQ(log.failures.messages[i], "failed to read executable information");
    EXPECT_EQ(log.failures.errnums[i], -1);
  }
}

TEST(LocateTest, CandidatesAreTriedInOrder) {
  stackwalk_context context{};
  failure_log log;
  const char *found = nullptr;
  // A null candidate is passed over like a missing file, and running out of candidates gives -1
  // without calling the error callback.
  const char *missing[] = {nullptr, "/nonexistent/a", "/nonexistent/b"};
  EXPECT_EQ(stackwalk_find_executable(&context, missing, 3, record_failure, &log, &found), -1);
  EXPECT_TRUE(log.messages.empty());

  // Another failure than a missing file is reported and ends the search.
  const char *broken[] = {"/nonexistent/a", "/proc/self/exe/child", "/proc/self/exe"};
  // The second candidate treats a regular file as a directory, hence ENOTDIR. The third could be
  // opened, but the search has already ended with -2.
  EXPECT_EQ(stackwalk_find_executable(&context, broken, 3, record_failure, &log, &found), -2);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "/proc/self/exe/child");
  EXPECT_EQ(log.errnums[0], ENOTDIR);

  const char *present[] = {"/nonexistent/a", "/proc/self/exe"};
  int descriptor = stackwalk_find_executable(&context, present, 2, record_failure, &log, &found);
  ASSERT_GE(descriptor, 0);
  EXPECT_STREQ(found, "/proc/self/exe");
  stackwalk_close_file(descriptor, record_failure, &log);
}

// Without any of the usual places: the given name is reported as missing
// once; every later lookup only hears that the context failed.
TEST(LocateTest, MissingExecutableIsReportedOnce) {
  struct missing_case {
    const char *name;
    const char *message;
    int errnum;
  };
  for (const missing_case &c : {missing_case{"/nonexistent/prog", "/nonexistent/prog", ENOENT},
                                missing_case{nullptr,
                                             "libstackwalk could not find executable to open", 0}}) {
    walk_log log;
    stackwalk_context *context = stackwalk_open_context(c.name, 0, on_failure, &log);
    ASSERT_NE(context, nullptr);
    const char *candidates[] = {c.name, "/nonexistent/proc/self/exe"};
    EXPECT_EQ(stackwalk_read_executable(context, candidates, 2, on_failure, &log), 0);
    ASSERT_EQ(log.failures.messages.size(), 1u);
    EXPECT_EQ(log.failures.messages[0], c.message);
    EXPECT_EQ(log.failures.errnums[0], c.errnum);
    EXPECT_EQ(stackwalk_lookup_pc(context, 0x1000, on_frame, on_failure, &log), 0);
    EXPECT_EQ(stackwalk_lookup_symbol(context, 0x1000, on_symbol, on_failure, &log), 0);
    EXPECT_TRUE(log.frames.empty());
    // One message came from reading the executable and one from each of the two lookups.
    ASSERT_EQ(log.failures.messages.size(), 3u);
    EXPECT_EQ(log.failures.messages[2], "failed to read executable information");
    EXPECT_EQ(log.failures.errnums[2], -1);
  }
}

// Threads sharing one threaded context all get whole backtraces.
TEST(ThreadedTest, ConcurrentWalksAgree) {
  stackwalk_context *context = stackwalk_open_context(nullptr, 1, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  // Static, so that the lambda can use it without a capture; only a captureless lambda converts to
  // the function pointer pthread_create takes.
  static stackwalk_context *shared;
  shared = context;
  auto worker = [](void *) -> void * {
    for (int i = 0; i < 20; i++) {
      // Each walk has its own log, so the threads share nothing but the context. A bad walk is
      // signalled by a non-null thread result, which the main thread checks after joining.
      walk_log log;
      stackwalk_visit_frames(shared, 0, on_frame, on_failure, &log);
      if (log.frames.empty() || log.frames[0].file.empty() || !log.failures.messages.empty())
        return reinterpret_cast<void *>(1);
    }
    return nullptr;
  };
  pthread_t threads[4];
  for (pthread_t &t : threads) ASSERT_EQ(pthread_create(&t, nullptr, worker, nullptr), 0);
  for (pthread_t &t : threads) {
    void *failed = nullptr;
    pthread_join(t, &failed);
    EXPECT_EQ(failed, nullptr);
  }
}

TEST(LocateTest, OpenContextMapsItsOwnRecord) {
  const char *name = "some-name";
  stackwalk_context *context = stackwalk_open_context(name, 1, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->executable_name, name);
  EXPECT_EQ(context->threaded, 1);
  // Opening a context reads no executable: no lookup function is set yet and no failure is noted,
  // even though the name is made up.
  EXPECT_EQ(context->pc_lookup, nullptr);
  EXPECT_EQ(context->init_failed, 0);
  // The rest of the first page is already on the context's free list.
  EXPECT_NE(context->free_list, nullptr);
}

// Each place that keeps a name block is a cache line of its own: a thread
// that takes or puts back a block there disturbs no other place, nor the
// line of the fields every lookup reads and of the allocator's lock.
TEST(LocateTest, NamePlacesHaveCacheLinesOfTheirOwn) {
  stackwalk_context *context = stackwalk_open_context(nullptr, 1, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  auto line_of = [](const void *field) { return reinterpret_cast<uintptr_t>(field) / stackwalk_cache_line; };
  auto last_line_of = [](const void *field, size_t size) {
    return (reinterpret_cast<uintptr_t>(field) + size - 1) / stackwalk_cache_line;
  };
  EXPECT_EQ(reinterpret_cast<uintptr_t>(context) % stackwalk_cache_line, 0u);
  EXPECT_LT(last_line_of(&context->free_list, sizeof context->free_list), line_of(&context->name_blocks[0]));
  EXPECT_LT(last_line_of(&context->alloc_lock, sizeof context->alloc_lock), line_of(&context->name_blocks[0]));
  for (size_t i = 0; i < 16; ++i) {
    const void *block = &context->name_blocks[i].block;
    EXPECT_EQ(line_of(block), last_line_of(block, sizeof(void *))) << i;
    // A difference of exactly one means that neighbouring blocks share no line and that no line is
    // left empty between them.
    if (i > 0) EXPECT_EQ(line_of(block), line_of(&context->name_blocks[i - 1].block) + 1) << i;
  }
}

}  // namespace
