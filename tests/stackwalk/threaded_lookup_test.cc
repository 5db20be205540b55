// Lookups on a threaded context.  Each lookup puts its frames' file names
// together in buffers of its own: a lookup made from inside a frame
// callback leaves the name that callback was given alone, nothing a lookup
// takes is left behind when the allocator's lock is busy (a lookup that
// kept or dropped a buffer would grow the process round after round), and
// threads that look up at once all get their answers.  The objects are
// crafted: names that fit a small buffer, names of a 65,535-byte directory,
// and named functions.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Reads the objects; true when every one gave DWARF.
bool read_objects(crafted_context *set) {
  set->reader.context.threaded = 1;
  set->objects = {crafted::long_directory(65535, 4, false), crafted::long_directory(24, 4, false),
                  crafted::shared_line_program(2, 64)};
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

long peak_kilobytes() {
  rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// What the child of LookupsLeaveNothingBehindWithTheLockHeld reports.
struct rounds_outcome {
  int read_ok;
  int wrong;
  long peak_after_few;
  long peak_after_many;
};

const int few_rounds = 4, many_rounds = 100;

// The rounds, with the allocator's lock word held as by another thread all
// along: every allocation maps pages of its own and every free that does
// not unmap drops its block, so whatever a lookup does not give back to
// the system stays mapped.
rounds_outcome run_rounds() {
  rounds_outcome outcome{};
  crafted_context set;
  outcome.read_ok = read_objects(&set);
  if (!outcome.read_ok) return outcome;
  set.reader.context.alloc_lock = 1;
  for (int round = 0; round < many_rounds; round++) {
    outcome.wrong += round_of_lookups(&set, 0);
    if (round + 1 == few_rounds) outcome.peak_after_few = peak_kilobytes();
  }
  outcome.peak_after_many = peak_kilobytes();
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
  ASSERT_GT(outcome.peak_after_few, 0);
  // A lookup that left a page behind would add 6 MB here (16 lookups a
  // round, nested ones included).
  EXPECT_LE(outcome.peak_after_many - outcome.peak_after_few, 256)
      << few_rounds << " rounds: " << outcome.peak_after_few << " KB, " << many_rounds
      << " rounds: " << outcome.peak_after_many << " KB";
}

TEST(ThreadedLookupTest, ThreadsLookingUpAtOnceGetTheirAnswers) {
  crafted_context set;
  ASSERT_TRUE(read_objects(&set)) << (set.failures.empty() ? "no DWARF" : set.failures[0]);
  const int thread_count = 4, rounds = 20;
  std::vector<int> wrong(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; t++)
    threads.emplace_back([&set, &wrong, t] {
      for (int round = 0; round < rounds; round++) wrong[t] += round_of_lookups(&set, t);
    });
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < thread_count; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
