/*
 * Checks the obstack allocator from outside by giving it chunk functions that note each request,
 * then comparing those notes and the obstack's own fields with exact sizes and addresses. The
 * fixture joins an obstack to such a log: begin() starts the obstack, the operations under test
 * drive log_alloc and log_free, and the test reads the log's vectors in call order. Chunks still
 * live at the end are given back by the fixture, so a test may stop without releasing. Tests of
 * fatal errors run their statement in a child process, which leaves the parent's obstack and log
 * as they were.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/obstack.h"

namespace {

// Chunk functions that record every call.  Chunks are handed out OFFSET
// bytes into their malloc block, which shows the object area's alignment.
struct chunk_log {
  size_t offset = 0;
  // While set, log_alloc returns null and records nothing, so the vectors list successful
  // allocations only.
  bool fail = false;
  std::vector<size_t> sizes;
  std::vector<char *> allocated;
  std::vector<char *> freed;
  // Chunks handed out and not yet freed. log_free removes from it, and the fixture's destructor
  // frees what remains.
  std::set<char *> live;
};

void *log_alloc(void *arg, size_t size) {
  chunk_log *log = static_cast<chunk_log *>(arg);
  if (log->fail) return nullptr;
  // The caller gets a pointer inside the malloc block, so log_free has to subtract the same
  // offset. The offset must therefore stay unchanged while chunks from this log are live.
  char *chunk = static_cast<char *>(malloc(size + log->offset)) + log->offset;
  log->sizes.push_back(size);
  log->allocated.push_back(chunk);
  log->live.insert(chunk);
  return chunk;
}

void log_free(void *arg, void *chunk) {
  chunk_log *log = static_cast<chunk_log *>(arg);
  char *c = static_cast<char *>(chunk);
  // erase() returns 1 only for a chunk that is still live, so a second free or an unknown pointer
  // fails here, before free() is reached.
  EXPECT_EQ(log->live.erase(c), 1u) << "chunk freed twice or never allocated";
  log->freed.push_back(c);
  free(c - log->offset);
}

uintptr_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Reads the pointer stored at the very start of a chunk, where the tests expect the chunk's end
// address. memcpy copies the bytes without treating the chunk as any particular type.
char *first_word(const void *chunk) {
  char *word;
  memcpy(&word, chunk, sizeof word);
  return word;
}

class Obstack : public testing::Test {
 protected:
  ~Obstack() override {
    for (char *chunk : log.live) free(chunk - log.offset);
  }
  // Zero for either argument selects the default, 4064 bytes and 16-byte alignment. A second call
  // in one test is allowed: the chunks of the first stay in log.live for the destructor.
  void begin(size_t chunk_size = 0, size_t alignment = 0) {
    obstack_begin_with_arg(&ob, chunk_size, alignment, log_alloc, log_free, &log);
  }
  // Works out independently where the first object of a chunk must start: skip the header, then
  // round up to the alignment. With a 16-byte header and mask 15, a chunk at 0x1008 gives 0x1018,
  // rounded to 0x1020, so the result is chunk + 24.
  char *area_start(char *chunk) {
    uintptr_t after = addr(chunk) + sizeof(obstack_chunk);
    return chunk + ((after + ob.alignment_mask) & ~ob.alignment_mask) - addr(chunk);
  }
  obstack ob;
  chunk_log log;
};

TEST_F(Obstack, DefaultsGiveA4064ByteChunkAnd16ByteObjects) {
  for (size_t offset : {0, 8}) {
    // A log of its own for each offset. The fixture's destructor knows only the member log, so
    // these chunks have to be released before the round ends.
    chunk_log fresh;
    fresh.offset = offset;
    obstack_begin_with_arg(&ob, 0, 0, log_alloc, log_free, &fresh);
    ASSERT_EQ(fresh.sizes, std::vector<size_t>{4064});
    char *chunk = fresh.allocated[0];
    EXPECT_EQ(ob.chunk_size, 4064u);
    EXPECT_EQ(ob.alignment_mask, 15u);
    EXPECT_EQ(reinterpret_cast<char *>(ob.chunk), chunk);
    EXPECT_EQ(ob.chunk_limit, chunk + 4064);
    EXPECT_EQ(first_word(chunk), chunk + 4064);
    EXPECT_EQ(ob.chunk->prev, nullptr);
    // Header of two pointers, then padding to the next multiple of 16.
    EXPECT_EQ(ob.object_base, chunk + (offset == 0 ? 16 : 24));
    EXPECT_EQ(addr(ob.object_base) % 16, 0u);
    EXPECT_EQ(ob.next_free, ob.object_base);
    EXPECT_EQ(obstack_bytes_used(&ob), 4064u);
    EXPECT_EQ(ob.flags, unsigned{OBSTACK_USES_ARG});
    obstack_release_to(&ob, nullptr);
    EXPECT_EQ(fresh.freed, std::vector<char *>{chunk});
  }
}

// These chunk functions receive no argument that could lead to a log, so the counts have to be
// globals.
int plain_allocs, plain_frees;
void *plain_alloc(size_t size) {
  plain_allocs++;
  return malloc(size);
}
void plain_free(void *chunk) {
  plain_frees++;
  free(chunk);
}

TEST(ObstackPlain, FunctionsWithoutArgument) {
  obstack ob;
  obstack_begin_sized(&ob, 200, 8, plain_alloc, plain_free);
  EXPECT_EQ(ob.flags, 0u);
  EXPECT_EQ(ob.alignment_mask, 7u);
  EXPECT_EQ(obstack_bytes_used(&ob), 200u);
  // 500 bytes cannot fit a 200-byte chunk, so a second one is allocated.
  obstack_blank(&ob, 500);
  EXPECT_EQ(plain_allocs, 2);
  EXPECT_EQ(plain_frees, 1);  // the object was alone in the first chunk
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(plain_frees, 2);
  EXPECT_EQ(obstack_bytes_used(&ob), 0u);
}

TEST_F(Obstack, GrowingOperationsBuildTheObject) {
  begin();
  obstack_grow(&ob, "ab", 2);
  obstack_1grow(&ob, 'c');
  // Adds the two characters and a terminating null, which makes the size 2 + 1 + 3 = 6.
  obstack_grow0(&ob, "de", 2);
  EXPECT_EQ(obstack_object_size(&ob), 6u);
  char *s = static_cast<char *>(obstack_finish(&ob));
  EXPECT_STREQ(s, "abcde");
  EXPECT_STREQ(static_cast<char *>(obstack_copy0(&ob, "xyz", 2)), "xy");
  char *copy = static_cast<char *>(obstack_copy(&ob, "123", 3));
  EXPECT_EQ(std::string(copy, 3), "123");
  char *blank = static_cast<char *>(obstack_alloc(&ob, 40));
  EXPECT_EQ(addr(blank) % 16, 0u);
  // The 40 bytes are rounded up to 48, the next multiple of 16, and the next object starts there.
  EXPECT_EQ(obstack_base(&ob), blank + 48);
  EXPECT_EQ(obstack_next_free(&ob), blank + 48);
  EXPECT_EQ(obstack_room(&ob), static_cast<size_t>(ob.chunk_limit - (blank + 48)));
  EXPECT_STREQ(s, "abcde");
}

TEST_F(Obstack, FinishRoundsUpAndEmptyObjectsShareTheirAddress) {
  begin();
  char *start = ob.object_base;
  EXPECT_EQ(obstack_copy(&ob, "abc", 3), start);
  EXPECT_EQ(ob.object_base, start + 16);
  EXPECT_EQ(ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT, 0u);

  // Nothing was grown since the last finish, so the object is empty and the base does not advance.
  // The next object gets the same address, and the flag is what records that an empty one may
  // already sit there.
  void *empty = obstack_finish(&ob);
  EXPECT_EQ(empty, start + 16);
  EXPECT_NE(ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT, 0u);
  EXPECT_EQ(obstack_copy(&ob, "x", 1), empty);
}

TEST_F(Obstack, FinishNearTheEndStopsAtTheChunkLimit) {
  // The chunk starts 8 bytes past a multiple of 16, so its end is unaligned
  // and rounding up would pass it.
  log.offset = 8;
  begin();
  ASSERT_EQ(addr(ob.chunk_limit) % 16, 8u);
  // Leaves next_free at the limit minus 3, which is 5 past a multiple of 16. Rounding up would add
  // 11 and land 8 bytes beyond the limit, so finishing has to stop at the limit instead.
  obstack_blank(&ob, obstack_room(&ob) - 3);
  obstack_finish(&ob);
  EXPECT_EQ(ob.next_free, ob.chunk_limit);
  EXPECT_EQ(ob.object_base, ob.chunk_limit);
  // One byte more needs a new chunk; the formula asks for 1 + 15 + 100, so
  // the regular size wins.
  obstack_1grow(&ob, 'q');
  EXPECT_EQ(log.sizes, (std::vector<size_t>{4064, 4064}));
  // The old chunk holds a finished object, so it must stay although the new object starts
  // elsewhere.
  EXPECT_TRUE(log.freed.empty());
}

TEST_F(Obstack, AnObjectAloneInItsChunkMovesAndGivesTheChunkBack) {
  begin();
  char *first = log.allocated[0];
  // The chunk has 4064 - 16 = 4048 bytes for objects: 4000 fit, but the 100 that follow do not and
  // force a move.
  obstack_blank(&ob, 4000);
  // Neighbouring bytes differ in this pattern, so a copy shifted by a byte would be noticed after
  // the move.
  for (int i = 0; i < 4000; i++) ob.object_base[i] = static_cast<char>(i * 7);
  std::string more(100, 'z');
  obstack_grow(&ob, more.data(), more.size());
  // 4000 + 100 + 15 needed, plus 4000 / 8 + 100.
  EXPECT_EQ(log.sizes, (std::vector<size_t>{4064, 4715}));
  EXPECT_EQ(log.freed, std::vector<char *>{first});
  char *second = log.allocated[1];
  EXPECT_EQ(ob.object_base, area_start(second));
  EXPECT_EQ(ob.chunk_limit, second + 4715);
  EXPECT_EQ(first_word(second), second + 4715);
  EXPECT_EQ(ob.chunk->prev, nullptr);
  EXPECT_EQ(obstack_object_size(&ob), 4100u);
  for (int i = 0; i < 4000; i++) ASSERT_EQ(ob.object_base[i], static_cast<char>(i * 7));
  EXPECT_EQ(std::string(ob.object_base + 4000, 100), more);
}

TEST_F(Obstack, MovingKeepsTheChunkOfFinishedObjects) {
  begin();
  char *keep = static_cast<char *>(obstack_copy0(&ob, "finished", 8));
  std::string expected;
  // The numbers and commas come to 6390 characters, well over one default chunk, and arrive in
  // pieces of 2 to 5 so that the object has to move while it is still growing.
  for (int i = 0; i < 1500; i++) {
    std::string fragment = std::to_string(i) + ",";
    obstack_grow(&ob, fragment.data(), fragment.size());
    expected += fragment;
  }
  EXPECT_EQ(std::string(ob.object_base, obstack_object_size(&ob)), expected);
  // The object moved more than once; each chunk it had to itself went back,
  // the chunk holding the finished object stayed.
  EXPECT_GT(log.allocated.size(), 2u);
  // Two chunks remain: the first, with the finished string, and the newest, with the growing
  // object.
  EXPECT_EQ(log.freed.size(), log.allocated.size() - 2);
  EXPECT_EQ(log.live, (std::set<char *>{log.allocated.front(), log.allocated.back()}));
  EXPECT_EQ(reinterpret_cast<char *>(ob.chunk->prev), log.allocated.front());
  EXPECT_STREQ(keep, "finished");
  EXPECT_TRUE(obstack_contains(&ob, keep));
}

TEST_F(Obstack, AnEmptyObjectKeepsItsChunkAlive) {
  begin();
  void *empty = obstack_finish(&ob);
  EXPECT_EQ(empty, area_start(log.allocated[0]));
  // The growing object begins at the start of the first chunk, just as if it were alone there.
  // Only the flag set by the empty finish keeps that chunk from being freed, which would leave the
  // empty object's address dangling. In the new chunk no empty object exists yet, so the flag is
  // clear again.
  obstack_blank(&ob, 5000);
  EXPECT_TRUE(log.freed.empty());
  EXPECT_EQ(ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT, 0u);
  EXPECT_TRUE(obstack_contains(&ob, empty));
  obstack_release_to(&ob, empty);
  EXPECT_EQ(log.freed.size(), 1u);
  EXPECT_EQ(ob.object_base, empty);
}

// Many objects of mixed sizes: none moves once finished, every object with
// contents is aligned (an empty one may sit at a chunk's unaligned end) and
// every chunk starts with its own end address.
TEST_F(Obstack, FinishedObjectsNeverMove) {
  // Small chunks make new allocations and moves frequent.
  begin(256);
  std::vector<std::pair<char *, std::string>> objects;
  unsigned seed = 12345;
  for (int n = 0; n < 2000; n++) {
    // Unsigned arithmetic wraps, and the fixed seed gives the same sequence in each run.
    seed = seed * 1103515245 + 12345;
    // The top four bits give 0 to 15 fragments; zero makes an empty object.
    size_t fragments = seed >> 28;
    std::string text;
    for (size_t p = 0; p < fragments; p++) {
      // Shifting the seed by p gives each fragment another length from 0 to 127, so even an object
      // with fragments can end up empty.
      std::string fragment(((seed >> (p % 16)) & 0x7f), static_cast<char>('a' + (n + p) % 26));
      obstack_grow(&ob, fragment.data(), fragment.size());
      text += fragment;
    }
    char *object = static_cast<char *>(obstack_finish(&ob));
    if (!text.empty()) ASSERT_EQ(addr(object) % 16, 0u);
    objects.emplace_back(object, text);
  }
  // Contents are compared only after all objects exist, so damage done by a later allocation shows
  // as well.
  for (auto &[object, text] : objects) {
    ASSERT_EQ(std::string(object, text.size()), text);
    ASSERT_TRUE(obstack_contains(&ob, object));
  }
  // The used size counts whole chunks, headers included, so it must equal the sum over the chain
  // of prev links.
  size_t total = 0;
  for (obstack_chunk *chunk = ob.chunk; chunk != nullptr; chunk = chunk->prev) {
    EXPECT_EQ(first_word(chunk), chunk->limit);
    total += static_cast<size_t>(chunk->limit - reinterpret_cast<char *>(chunk));
  }
  EXPECT_EQ(obstack_bytes_used(&ob), total);
}

TEST_F(Obstack, ReleaseToAnEarlierObjectFreesLaterChunks) {
  begin();
  char *first = log.allocated[0];
  char *keep = static_cast<char *>(obstack_copy0(&ob, "keep", 4));
  // Each 3000-byte object takes 3008. The first fits beside "keep" and leaves 1024 bytes, so the
  // other three need a chunk each.
  for (int i = 0; i < 4; i++) obstack_alloc(&ob, 3000);
  ASSERT_EQ(log.allocated.size(), 4u);
  EXPECT_TRUE(log.freed.empty());

  obstack_release_to(&ob, keep);
  // Stopping one short of rend() leaves out the first chunk, which holds "keep". The rest is
  // expected newest first, the order in which the chain is walked.
  std::vector<char *> newest_first(log.allocated.rbegin(), log.allocated.rend() - 1);
  EXPECT_EQ(log.freed, newest_first);
  EXPECT_EQ(reinterpret_cast<char *>(ob.chunk), first);
  EXPECT_EQ(ob.object_base, keep);
  EXPECT_EQ(ob.next_free, keep);
  EXPECT_EQ(ob.chunk_limit, first + 4064);
  EXPECT_EQ(obstack_bytes_used(&ob), 4064u);
  // After a release the obstack cannot tell whether an empty object shares this address, so the
  // flag has to be set.
  EXPECT_NE(ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT, 0u);
  EXPECT_STREQ(keep, "keep");
}

TEST_F(Obstack, FreeInsideTheCurrentChunkFreesNoChunk) {
  begin();
  obstack_alloc(&ob, 10);
  void *x = obstack_alloc(&ob, 10);
  void *y = obstack_alloc(&ob, 10);
  obstack_free(&ob, y);
  EXPECT_EQ(ob.object_base, y);
  EXPECT_EQ(ob.next_free, y);
  obstack_free(&ob, x);
  EXPECT_EQ(ob.next_free, x);
  EXPECT_TRUE(log.freed.empty());
  // Too large for the first chunk, which stays because the first 10-byte object lies before x.
  // Freeing x afterwards has to step back over the new chunk.
  obstack_alloc(&ob, 10000);
  obstack_free(&ob, x);
  EXPECT_EQ(log.freed.size(), 1u);
  EXPECT_EQ(ob.object_base, x);
  obstack_free(&ob, nullptr);
  EXPECT_EQ(log.live.size(), 0u);
}

TEST_F(Obstack, ReleaseToNullFreesEverything) {
  begin(100);
  // At 100 bytes a chunk has no room for 90 after its header, so even the first object needs
  // another chunk. Comparing both counts covers chunks given back early as well.
  for (int i = 0; i < 5; i++) obstack_alloc(&ob, 90);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(log.freed.size(), log.allocated.size());
  EXPECT_TRUE(log.live.empty());
  EXPECT_EQ(obstack_bytes_used(&ob), 0u);
  EXPECT_FALSE(obstack_contains(&ob, log.allocated[0] + 20));
  // Begun again, the record works as new.
  begin();
  EXPECT_STREQ(static_cast<char *>(obstack_copy0(&ob, "again", 5)), "again");
}

TEST_F(Obstack, AChunkLimitCountsAsInsideTheChunk) {
  begin();
  char *chunk = log.allocated[0];
  char *limit = chunk + 4064;
  // Fills the chunk to its last byte, which leaves the next object's base at the limit. An empty
  // object finished there has the limit as its address, so the limit counts as inside; the chunk's
  // own start holds the header and does not.
  obstack_alloc(&ob, obstack_room(&ob));
  EXPECT_EQ(ob.next_free, limit);
  struct Case {
    char *address;
    bool inside;
  };
  for (Case c : {Case{chunk, false}, Case{chunk + 1, true}, Case{limit, true},
                 Case{limit + 1, false}})
    EXPECT_EQ(obstack_contains(&ob, c.address), c.inside) << c.address - chunk;

  obstack_alloc(&ob, 100);
  ASSERT_EQ(log.allocated.size(), 2u);
  obstack_release_to(&ob, limit);
  EXPECT_EQ(log.freed, std::vector<char *>{log.allocated[1]});
  EXPECT_EQ(reinterpret_cast<char *>(ob.chunk), chunk);
  EXPECT_EQ(ob.object_base, limit);
  EXPECT_EQ(obstack_room(&ob), 0u);
}

TEST_F(Obstack, BeginningAgainFreesNoEarlierChunk) {
  begin();
  char *value = static_cast<char *>(obstack_copy0(&ob, "PATH=/bin", 9));
  // Starting again drops the obstack's link to the first chunk without freeing it. Strings built
  // earlier stay readable, but the obstack no longer recognises their addresses.
  begin();
  char *other = static_cast<char *>(obstack_copy0(&ob, "HOME=/root", 10));
  EXPECT_TRUE(log.freed.empty());
  EXPECT_EQ(log.allocated.size(), 2u);
  EXPECT_STREQ(value, "PATH=/bin");
  EXPECT_STREQ(other, "HOME=/root");
  EXPECT_FALSE(obstack_contains(&ob, value));
}

TEST_F(Obstack, TinyChunkSizesStillHoldTheHeader) {
  // Eight bytes cannot hold even the header, let alone the padding to a multiple of 64, so the
  // size asked for has to be raised.
  begin(8, 64);
  EXPECT_LE(ob.object_base, ob.chunk_limit);
  EXPECT_EQ(addr(ob.object_base) % 64, 0u);
  EXPECT_STREQ(static_cast<char *>(obstack_copy0(&ob, "fits", 4)), "fits");
}

using ObstackDeath = Obstack;

TEST_F(ObstackDeath, ReleaseToAForeignAddressAborts) {
  begin();
  // An array on the stack lies in no chunk, so the search through the chain runs out without
  // finding it.
  char foreign[16];
  EXPECT_EXIT(obstack_release_to(&ob, foreign), testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(obstack_free(&ob, foreign), testing::KilledBySignal(SIGABRT), "");
}

TEST_F(ObstackDeath, ExhaustionPrintsMemoryExhausted) {
  // Each case runs in its own child, so setting log.fail in one does not reach the next. In the
  // first, 1 + (SIZE_MAX - 8) + 15 would wrap to 7, and a tiny chunk would be allocated for a huge
  // object if the sum were not checked; in the second, the extra null byte alone wraps the length
  // to 0.
  std::vector<std::pair<const char *, std::function<void()>>> cases = {
      {"overflowing blank",
       [&] {
         begin();
         obstack_1grow(&ob, 'a');
         obstack_blank(&ob, SIZE_MAX - 8);
       }},
      {"overflowing grow0", [&] { begin(); obstack_grow0(&ob, "", SIZE_MAX); }},
      {"failed first chunk", [&] { log.fail = true; begin(); }},
      {"failed new chunk", [&] { begin(); log.fail = true; obstack_blank(&ob, 5000); }},
  };
  for (auto &[name, run] : cases)
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^memory exhausted\n$") << name;
}

}  // namespace
