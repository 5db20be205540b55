// Lookups on a threaded context.  Each lookup puts its frames' file names
// together in buffers of its own: a lookup made from inside a frame
// callback leaves the name that callback was given alone, a long name
// costs no fresh pages once the context keeps a block for it, nothing a
// lookup takes is left behind when the allocator's lock is busy (a lookup
// that kept or dropped a buffer would grow the process round after round),
// and threads that look up at once all get their answers, also when they
// start together on objects whose units no lookup has read yet (the tables
// a unit reads are published once; the ThreadSanitizer build runs these
// tests).  The objects are crafted: joined names of 383 bytes (which fit
// the lookup's own buffer with their NUL), 384 and 4,000 bytes and of a
// 65,535-byte directory, names that fit a small buffer, named functions,
// and many units that share one line program.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "stackwalk/crafted-objects.h"

namespace {

// The crafted objects read into one threaded context, each at a base
// address of its own, with the lookups that check them.
struct crafted_context {
  object_read reader;
  std::vector<crafted_object> objects;
  std::vector<crafted_lookup> lookups;  // their pcs with the bases added
  std::vector<std::string> failures;
};

void note_failure(void *data, const char *message, int) {
  static_cast<crafted_context *>(data)->failures.push_back(message);
}

// An object whose lookups report joined names of LENGTH bytes: a
// directory, "/" and a four-byte file name.
crafted_object joined_name(size_t length) {
  return crafted::long_directory(length - 5, 4, false);
}

// Names that fit the lookup's own buffer, names just too long for it,
// longer ones, and functions.
std::vector<crafted_object> mixed_objects() {
  return {crafted::long_directory(65535, 4, false),
          joined_name(383),
          joined_name(384),
          joined_name(4000),
          crafted::long_directory(24, 4, false),
          crafted::shared_line_program(2, 64)};
}

// Reads OBJECTS; true when every one gave DWARF.
bool read_objects(crafted_context *set, std::vector<crafted_object> objects) {
  set->reader.context.threaded = 1;
  set->objects = std::move(objects);
  uint64_t base = 0;
  for (const crafted_object &object : set->objects) {
    base += uint64_t(1) << 32;
    set->reader.found_dwarf = 0;
    if (set->reader.read("crafted", -1, &object.image, base, note_failure, set) != 1 ||
        !set->reader.found_dwarf)
      return false;
    for (crafted_lookup lookup : object.lookups) {
      lookup.pc += base;
      set->lookups.push_back(lookup);
    }
  }
  set->reader.context.pc_lookup = set->reader.lookup;
  return set->failures.empty();
}

bool frame_matches(const crafted_lookup &expected, uint64_t pc, const char *file, int line,
                   const char *function) {
  bool function_matches = expected.function.empty()
                              ? !function
                              : function && strcmp(function, expected.function.c_str()) == 0;
  return pc == expected.pc && file && strcmp(file, expected.file.c_str()) == 0 &&
         line == expected.line && function_matches;
}

// One lookup of lookups[INDEX] and what its callbacks saw.  With NESTED set
// the frame callback looks up the next pc before it returns RESULT.
struct lookup_check {
  stackwalk_context *context;
  const std::vector<crafted_lookup> *lookups;
  size_t index;
  bool nested;
  int result;
  int frames;
  int wrong;  // frames that differ from the expected one, and failures
};

int look_up(stackwalk_context *context, const std::vector<crafted_lookup> &lookups, size_t index,
            bool nested, int result);

int check_frame(void *data, uint64_t pc, const char *file, int line, const char *function) {
  auto *check = static_cast<lookup_check *>(data);
  const crafted_lookup &expected = (*check->lookups)[check->index];
  check->frames++;
  if (!frame_matches(expected, pc, file, line, function)) check->wrong++;
  if (check->nested) {
    size_t next = (check->index + 1) % check->lookups->size();
    check->wrong += look_up(check->context, *check->lookups, next, false, 0);
    // The name made for this frame stands until the callback returns.
    if (!frame_matches(expected, pc, file, line, function)) check->wrong++;
  }
  return check->result;
}

void count_failure(void *data, const char *, int) { static_cast<lookup_check *>(data)->wrong++; }

// The number of wrong answers of one lookup (nested ones included).
int look_up(stackwalk_context *context, const std::vector<crafted_lookup> &lookups, size_t index,
            bool nested, int result) {
  lookup_check check{context, &lookups, index, nested, result, 0, 0};
  int returned =
      stackwalk_lookup_pc(context, lookups[index].pc, check_frame, count_failure, &check);
  if (check.frames != 1 || returned != result) check.wrong++;
  return check.wrong;
}

// Every lookup once, starting at FIRST, each making a nested lookup; every
// other one's callback ends it with a nonzero result.  Allocates nothing
// from the heap, so that only the library can change the peak memory.
int round_of_lookups(crafted_context *set, size_t first) {
  int wrong = 0;
  size_t count = set->lookups.size();
  for (size_t k = 0; k < count; k++) {
    size_t index = (first + k) % count;
    wrong += look_up(&set->reader.context, set->lookups, index, true, index % 2 ? 7 : 0);
  }
  return wrong;
}

// The peak memory in kilobytes and the minor page faults so far.
struct process_cost {
  long peak_kilobytes;
  long minor_faults;
};

process_cost cost_so_far() {
  rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return {-1, -1};
  return {usage.ru_maxrss, usage.ru_minflt};
}

// What the child of LookupsLeaveNothingBehindWithTheLockHeld reports.
struct rounds_outcome {
  int read_ok;
  int wrong;
  process_cost after_few;
  process_cost after_many;
};

const int few_rounds = 4, many_rounds = 100;

// ThreadSanitizer takes memory and faults in pages of its own as the
// program runs (the history of recent accesses it keeps per thread), so
// under it neither tells of the library's.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MEMORY_OF_THE_SANITIZER 1
#endif
#endif
#ifdef MEMORY_OF_THE_SANITIZER
const bool memory_tells = false;
#else
const bool memory_tells = true;
#endif

// The rounds, with the allocator's lock word held as by another thread all
// along: every allocation maps pages of its own and every free that does
// not unmap drops its block, so whatever a lookup does not give back to
// the system stays mapped, and a page that a lookup maps afresh is faulted
// in again.
rounds_outcome run_rounds() {
  rounds_outcome outcome{};
  crafted_context set;
  outcome.read_ok = read_objects(&set, mixed_objects());
  if (!outcome.read_ok) return outcome;
  set.reader.context.alloc_lock = 1;
  for (int round = 0; round < many_rounds; round++) {
    outcome.wrong += round_of_lookups(&set, 0);
    if (round + 1 == few_rounds) outcome.after_few = cost_so_far();
  }
  outcome.after_many = cost_so_far();
  return outcome;
}

TEST(ThreadedLookupTest, LookupsLeaveNothingBehindWithTheLockHeld) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rounds_outcome outcome = run_rounds();
    bool written = write(pipe_ends[1], &outcome, sizeof outcome) == sizeof outcome;
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  rounds_outcome outcome{};
  ssize_t got = read(pipe_ends[0], &outcome, sizeof outcome);
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof outcome));
  ASSERT_TRUE(outcome.read_ok);
  EXPECT_EQ(outcome.wrong, 0);
  const process_cost &few = outcome.after_few, &many = outcome.after_many;
  ASSERT_GT(few.peak_kilobytes, 0);
  if (!memory_tells) {
    printf("memory not held to a margin under ThreadSanitizer: %ld KB and %ld minor faults "
           "after %d rounds, %ld KB and %ld after %d\n",
           few.peak_kilobytes, few.minor_faults, few_rounds, many.peak_kilobytes,
           many.minor_faults, many_rounds);
    return;
  }
  // A lookup that left a page behind would add 13 MB here (34 lookups a
  // round, nested ones included).
  EXPECT_LE(many.peak_kilobytes - few.peak_kilobytes, 256)
      << few_rounds << " rounds: " << few.peak_kilobytes << " KB, " << many_rounds
      << " rounds: " << many.peak_kilobytes << " KB";
  // A long name that took fresh pages at each lookup would fault them in
  // each time: thousands of faults more, while the peak stays flat.
  EXPECT_LE(many.minor_faults - few.minor_faults, 64)
      << few_rounds << " rounds: " << few.minor_faults << " minor faults, " << many_rounds
      << " rounds: " << many.minor_faults;
}

// The blocks the context keeps for long names.
int kept_name_blocks(const stackwalk_context &context) {
  int kept = 0;
  for (const auto &place : context.name_blocks) kept += place.block != nullptr;
  return kept;
}

// A joined name that fits the lookup's own buffer with its NUL takes no
// block; one byte more takes one, which the context keeps for the next.
TEST(ThreadedLookupTest, OnlyNamesTooLongForTheLookupsBufferTakeABlock) {
  const struct {
    size_t length;
    int blocks;
  } cases[] = {{383, 0}, {384, 1}, {4000, 1}};
  for (const auto &c : cases) {
    crafted_context set;
    ASSERT_TRUE(read_objects(&set, {joined_name(c.length)})) << c.length;
    for (size_t index = 0; index < set.lookups.size(); index++) {
      ASSERT_EQ(set.lookups[index].file.size(), c.length);
      EXPECT_EQ(look_up(&set.reader.context, set.lookups, index, false, 0), 0) << c.length;
    }
    EXPECT_EQ(kept_name_blocks(set.reader.context), c.blocks) << c.length;
  }
}

// Runs BODY(t) on THREAD_COUNT threads that start together.
template <typename Body>
void run_together(int thread_count, Body body) {
  std::atomic<int> waiting{thread_count};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; t++)
    threads.emplace_back([&waiting, &body, t] {
      waiting--;
      while (waiting.load() > 0) std::this_thread::yield();
      body(t);
    });
  for (std::thread &thread : threads) thread.join();
}

TEST(ThreadedLookupTest, ThreadsLookingUpAtOnceGetTheirAnswers) {
  crafted_context set;
  ASSERT_TRUE(read_objects(&set, mixed_objects()))
      << (set.failures.empty() ? "no DWARF" : set.failures[0]);
  const int thread_count = 4, rounds = 20;
  std::vector<int> wrong(thread_count, 0);
  run_together(thread_count, [&set, &wrong](int t) {
    for (int round = 0; round < rounds; round++) wrong[t] += round_of_lookups(&set, t);
  });
  for (int t = 0; t < thread_count; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Threads that start together on objects whose units no lookup has read
// yet read the same units at once: the first lookups of every thread ask
// for the same pcs, in the same order.  Each thread's answers are right,
// and under ThreadSanitizer no table is seen before it is complete.
TEST(ThreadedLookupTest, ThreadsStartingOnColdUnitsAgree) {
  const int thread_count = 6, attempts = 8;
  for (int attempt = 0; attempt < attempts; attempt++) {
    crafted_context set;
    ASSERT_TRUE(read_objects(&set, {crafted::shared_line_program(64, 1024),
                                    crafted::abbreviation_offsets(32), joined_name(500)}))
        << (set.failures.empty() ? "no DWARF" : set.failures[0]);
    std::vector<int> wrong(thread_count, 0);
    run_together(thread_count, [&set, &wrong](int t) {
      wrong[t] += round_of_lookups(&set, 0);
      wrong[t] += round_of_lookups(&set, t);
    });
    for (int t = 0; t < thread_count; t++)
      EXPECT_EQ(wrong[t], 0) << "attempt " << attempt << ", thread " << t;
  }
}

// The functions whose pcs the threads below look up in the running program,
// and the lines they begin on.  The test files carry line tables only, so
// a frame there has a file and a line but no function name.
const int first_target_line = __LINE__ + 1;
__attribute__((noinline)) int first_target(int value) { return value * 3 + 1; }
const int second_target_line = __LINE__ + 1;
__attribute__((noinline)) int second_target(int value) { return value * 5 + 2; }

struct program_lookup {
  int line;  // expected, in this file
  int frames;
  int wrong;
};

int check_program_frame(void *data, uint64_t, const char *file, int line, const char *) {
  auto *lookup = static_cast<program_lookup *>(data);
  lookup->frames++;
  const char *expected = "/threaded_lookup_test.cc";
  size_t length = file ? strlen(file) : 0;
  if (length < strlen(expected) || strcmp(file + length - strlen(expected), expected) != 0 ||
      line != lookup->line)
    lookup->wrong++;
  return 0;
}

void count_program_failure(void *data, const char *, int) {
  static_cast<program_lookup *>(data)->wrong++;
}

// Threads that start together on a threaded context that has not read the
// running program yet all read it, and its units, at once.
TEST(ThreadedLookupTest, ThreadsStartingOnTheColdProgramAgree) {
  stackwalk_context *context = stackwalk_open_context(nullptr, 1, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  const int thread_count = 6;
  std::vector<int> wrong(thread_count, 0);
  run_together(thread_count, [context, &wrong](int t) {
    const struct {
      int (*function)(int);
      int line;
    } targets[] = {{first_target, first_target_line}, {second_target, second_target_line}};
    for (int i = 0; i < 2; i++) {
      const auto &target = targets[(t + i) % 2];
      program_lookup lookup{target.line, 0, 0};
      stackwalk_lookup_pc(context, reinterpret_cast<uint64_t>(target.function),
                          check_program_frame, count_program_failure, &lookup);
      if (lookup.frames != 1 || lookup.wrong != 0) wrong[t]++;
    }
  });
  for (int t = 0; t < thread_count; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(first_target(1) + second_target(1), 11);
}

}  // namespace
