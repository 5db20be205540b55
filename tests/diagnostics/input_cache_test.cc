/*
 * Checks the cache that hands out single lines of source files for diagnostics. A request by path
 * finds or fills one of a fixed number of slots; the slot reads its file into a growing buffer and
 * keeps line records, the checkpoints from which earlier lines are reached again. Some tests go
 * through read_source_line and the shared diagnostic_file_cache, then look into the slot behind
 * it; others build a local cache so that use counts and victims are exact. Looking up a slot
 * raises its use count, so even inspection changes the order of eviction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "testlib/input-fixture.h"
#include "input.h"

namespace {

using SourceFileCache = InputFixture;
using SourceFileCacheDeath = InputFixture;

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

std::string text_of(char_span span) {
  return span ? std::string(span.text, span.length) : "<none>";
}

std::string line_of(const char *path, int line) { return text_of(read_source_line(path, line)); }

// Finds the slot without adding the file, so the result is null for a path that was not read. The
// lookup itself adds two to the slot's use count.
source_file_slot *engine_slot(const char *path) { return lookup_file(diagnostic_file_cache, path); }

TEST_F(SourceFileCache, ReadsLinesInAnyOrder) {
  const char *path = add_source("ten.c", numbered_lines(10));
  EXPECT_EQ(line_of(path, 1), "line 1");
  EXPECT_EQ(line_of(path, 10), "line 10");
  EXPECT_EQ(line_of(path, 4), "line 4");
  // Lines past the end, line numbers below 1, a null path and a missing file all give an absent
  // line here, not an error.
  EXPECT_EQ(line_of(path, 11), "<none>");
  EXPECT_EQ(line_of(path, 0), "<none>");
  EXPECT_EQ(line_of(path, -3), "<none>");
  EXPECT_EQ(line_of(nullptr, 1), "<none>");
  EXPECT_EQ(line_of(path_of("missing.c"), 1), "<none>");
}

TEST_F(SourceFileCache, GoingBackTakesTheLineRecord) {
  const char *path = add_source("ten.c", numbered_lines(10));
  EXPECT_EQ(line_of(path, 5), "line 5");
  source_file_slot *slot = engine_slot(path);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(vec_length(slot->line_records), 5u);  // few lines: every one
  EXPECT_EQ(line_of(path, 3), "line 3");
  // Served from its record: the reading position did not move.
  EXPECT_EQ(slot->last_line.line, 5u);
  const source_line_record &third = (*slot->line_records)[2];
  EXPECT_EQ(third.line, 3u);
  EXPECT_EQ(third.start, 14u);
  EXPECT_EQ(third.end, 20u);
}

// Shapes of files for the checkpoint tests: many short lines, lines longer
// than the first buffer among short ones, runs of empty lines, with and
// without a final newline.
struct FileShape {
  const char *name;
  std::string text;
};

std::vector<FileShape> checkpoint_shapes() {
  std::string wide;
  std::string blank_runs;
  for (int i = 1; i <= 600; ++i) {
    // Every 50th line is longer than the first buffer, by 50 to 600 bytes, so the buffer has to
    // grow in the middle of a line.
    wide += i % 50 == 0 ? std::string(SOURCE_FILE_FIRST_BUFFER + i, 'w') : "short " + std::to_string(i);
    wide += '\n';
    blank_runs += i % 7 == 0 ? "x" + std::to_string(i) + "\n" : "\n";
  }
  std::string short_lines = numbered_lines(20000);
  std::string open_end = short_lines + "no newline";
  return {{"short.c", short_lines}, {"open-end.c", open_end}, {"wide.c", wide},
          {"blank.c", blank_runs}, {"wide-open.c", wide + std::string(5000, 'e')}};
}

// The plain model the cache is compared with. A final newline ends the last line and opens no
// further one: "a\n" gives one line, and "a\nb" gives two, because the failed search for a newline
// is clamped to the end of the text.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The checkpoints of SLOT as {line, start, end}.
std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> records_of(const source_file_slot *slot) {
  // Plain tuples can be compared as whole vectors with EXPECT_EQ.
  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> records;
  for (uint32_t i = 0; i < vec_length(slot->line_records); ++i) {
    const source_line_record &r = (*slot->line_records)[i];
    records.emplace_back(r.line, r.start, r.end);
  }
  return records;
}

// Lines asked for in any order, forwards and backwards across checkpoints,
// come out as a plain split gives them, and the checkpoints come out the
// same as those of reading the file straight through.
TEST_F(SourceFileCache, AnyOrderGivesTheLinesAndTheCheckpointsOfAStraightRead) {
  for (const FileShape &shape : checkpoint_shapes()) {
    SCOPED_TRACE(shape.name);
    std::vector<std::string> lines = split_lines(shape.text);
    int count = static_cast<int>(lines.size());
    // The same text goes under two names, so each copy gets its own slot and its own checkpoints.
    const char *straight = path_of(std::string("straight-") + shape.name);
    const char *jumping = path_of(shape.name);
    dir.write(std::string("straight-") + shape.name, shape.text);
    dir.write(shape.name, shape.text);
    // One request for the last line reads the whole file in a single forward pass.
    ASSERT_EQ(line_of(straight, count), lines.back());
    // The fixed seed repeats the same requests on every run.
    std::mt19937 random(11);
    int n = 1;
    for (int i = 0; i < 400; ++i) {
      // Every other request near the one before, as diagnostics come.
      if (i % 2)
        n = static_cast<int>(random() % (count + 1)) + 1;
      else
        n = std::max(1, std::min(count + 1, n + static_cast<int>(random() % 7) - 3));
      ASSERT_EQ(line_of(jumping, n), n <= count ? lines[n - 1] : "<none>") << n;
    }
    // Brings the jumping copy to the end of the file too; checkpoints can be compared only when
    // both copies have read everything.
    ASSERT_EQ(line_of(jumping, count), lines.back());
    const source_file_slot *one = engine_slot(straight), *other = engine_slot(jumping);
    EXPECT_EQ(records_of(one), records_of(other));
    EXPECT_EQ(one->record_window, other->record_window);
    EXPECT_LT(vec_length(one->line_records), SOURCE_LINE_RECORD_LIMIT);
    EXPECT_EQ((*one->line_records)[0].line, 1u);
    EXPECT_EQ(source_file_lacks_final_newline(jumping), shape.text.back() != '\n');
  }
}

// Any earlier line is reached by rereading at most one window before it,
// and a window is about 1% of the file.  The bytes before that stretch are
// spoilt in the cache's buffer, so a request that reread them would get a
// wrong line.  The line handed out last comes back without rereading
// anything before it.
TEST_F(SourceFileCache, GoingBackRereadsAtMostOnePercent) {
  for (const FileShape &shape : checkpoint_shapes()) {
    SCOPED_TRACE(shape.name);
    std::vector<std::string> lines = split_lines(shape.text);
    uint32_t count = static_cast<uint32_t>(lines.size());
    const char *path = path_of(shape.name);
    dir.write(shape.name, shape.text);
    // starts[i] is the offset of line i + 1: the line before it adds its length and one byte for
    // the newline.
    std::vector<uint64_t> starts = {0};
    for (uint32_t i = 1; i < count; ++i) starts.push_back(starts.back() + lines[i - 1].size() + 1);
    for (uint32_t n : {count, count / 2 + 1, count / 3 + 2, 7u, count - 1}) {
      // Asking for the last line first puts the whole file in the buffer and makes that line the
      // last one handed out, whatever the round before asked for.
      ASSERT_EQ(line_of(path, static_cast<int>(count)), lines.back());
      source_file_slot *slot = engine_slot(path);
      uint64_t window = slot->record_window;
      // The window is counted in bytes and may be at most 1.01% of the file, with a little room
      // for rounding.
      EXPECT_LE(window * 100, shape.text.size() * 101 / 100 + 1) << "window " << window;
      // The last line handed out: spoil everything before it.
      uint64_t start = starts[n - 1];
      // The last line needs nothing before its own start. Other lines may reread one window, so
      // only the bytes before that are spoilt; with a start of 5000 and a window of 2048 these are
      // the first 2952. A line within the first window leaves nothing to spoil.
      uint64_t spoilt = n == count ? start : start > window ? start - window : 0;
      std::string saved(slot->data, spoilt);
      // Newlines are the filler because each one counts as a line end: a scan through them would
      // arrive at the wrong line number.
      memset(slot->data, '\n', spoilt);
      EXPECT_EQ(line_of(path, static_cast<int>(n)), lines[n - 1]) << n;
      // The next round needs the true bytes again. The check above is an EXPECT, which does not
      // leave the function, so this runs even after a mismatch.
      memcpy(slot->data, saved.data(), spoilt);
    }
  }
}

TEST_F(SourceFileCache, MissingFinalNewline) {
  const char *open_end = add_source("open.c", "first\nlast");
  const char *closed = add_source("closed.c", "first\nlast\n");
  EXPECT_EQ(line_of(open_end, 2), "last");
  EXPECT_TRUE(source_file_lacks_final_newline(open_end));
  EXPECT_EQ(line_of(closed, 2), "last");
  EXPECT_FALSE(source_file_lacks_final_newline(closed));
  EXPECT_EQ(line_of(closed, 3), "<none>");
  // A file that cannot be read is not reported as lacking its newline.
  EXPECT_FALSE(source_file_lacks_final_newline(path_of("missing.c")));
}

TEST_F(SourceFileCache, EmptyFilesAndEmptyLines) {
  const char *empty = add_source("empty.c", "");
  const char *blank = add_source("blank.c", "\n\nx\n");
  EXPECT_EQ(line_of(empty, 1), "<none>");
  EXPECT_EQ(line_of(blank, 1), "");
  EXPECT_EQ(line_of(blank, 2), "");
  EXPECT_EQ(line_of(blank, 3), "x");
}

TEST_F(SourceFileCache, LinesLongerThanTheBuffer) {
  // 3 * 4096 + 17 = 12305 bytes, so the whole text takes 24615.
  std::string wide(3 * SOURCE_FILE_FIRST_BUFFER + 17, 'w');
  std::string text = "a\n" + wide + "\nb\n" + wide;
  const char *path = add_source("wide.c", text);
  EXPECT_EQ(line_of(path, 2), wide);
  EXPECT_EQ(line_of(path, 3), "b");
  EXPECT_EQ(line_of(path, 4), wide);
  EXPECT_EQ(line_of(path, 1), "a");
  source_file_slot *slot = engine_slot(path);
  EXPECT_EQ(slot->bytes_read, text.size());
  // The buffer holds the file from its first byte, so 16384 is too small for 24615 bytes and the
  // third doubling gives 32768.
  EXPECT_EQ(slot->size, 8 * SOURCE_FILE_FIRST_BUFFER);  // 4096 doubled three times
}

TEST_F(SourceFileCache, ByteOrderMarkSkippedOnlyWhenAsked) {
  const char *path = add_source("bom.c", "\xEF\xBB\xBFint x;\nint y;\n");
  EXPECT_EQ(line_of(path, 1), "\xEF\xBB\xBFint x;");
  // The file is already cached with its mark, so the cache has to go before the new setting can
  // show on the same path.
  source_file_cache_discard();
  source_file_cache_set_input_context(diagnostic_file_cache_init(), nullptr, true);
  EXPECT_EQ(line_of(path, 1), "int x;");
  EXPECT_EQ(line_of(path, 2), "int y;");
  source_file_slot *slot = engine_slot(path);
  EXPECT_EQ(slot->data_offset, 3);
  // A file without a mark keeps its first bytes.
  const char *plain = add_source("plain.c", "\xEF\xBBx\n");
  EXPECT_EQ(line_of(plain, 1), "\xEF\xBBx");
}

// The cache calls this with a path to learn the file's encoding; null means that the bytes are
// taken as they are.
const char *utf16_files(const char *path) { return strstr(path, ".u16") ? "UTF-16LE" : nullptr; }

TEST_F(SourceFileCache, ConvertsFilesTheClientNames) {
  // "a\nb" in UTF-16LE after a byte-order mark.
  const char *path = add_source("text.u16",
                                std::string("\xFF\xFE"
                                            "a\0\n\0b\0",
                                            8),
                                0, 2);
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once.
  const char *bad = add_source("bad.u16", std::string("\x00\xDC", 2), 0, 1);
  const char *plain = add_source("plain.c", "p\n");
  source_file_cache_set_input_context(diagnostic_file_cache_init(), utf16_files, false);
  EXPECT_EQ(line_of(path, 2), "b");
  EXPECT_EQ(line_of(path, 1), "a");
  EXPECT_TRUE(source_file_lacks_final_newline(path));
  source_file_slot *slot = engine_slot(path);
  // A converted file is held complete in memory, so no stream stays open. The size is that of the
  // converted text, "a\nb", without the mark.
  EXPECT_EQ(slot->stream, nullptr);
  EXPECT_EQ(slot->size, 3u);
  EXPECT_EQ(line_of(bad, 1), "<none>");  // a lone low surrogate
  EXPECT_EQ(line_of(plain, 1), "p");
}

TEST_F(SourceFileCache, KeepsItsOwnCopyOfThePath) {
  const char *path = add_source("copy.c", "one\ntwo\n");
  std::string *temporary = new std::string(path);
  EXPECT_EQ(line_of(temporary->c_str(), 2), "two");
  source_file_slot *slot = engine_slot(path);
  ASSERT_NE(slot, nullptr);
  // This has to be checked while the temporary string still exists; afterwards its address means
  // nothing.
  EXPECT_NE(slot->path, temporary->c_str());
  // The caller's string goes away; the cache still finds the file.
  delete temporary;
  EXPECT_EQ(engine_slot(path), slot);
  EXPECT_EQ(line_of(path, 1), "one");
}

TEST_F(SourceFileCache, LookupsAddTwoAndNewFilesTopTheCounts) {
  // A local cache, so that no other request disturbs the counts.
  source_file_cache cache;
  source_file_cache_init(&cache);
  std::vector<const char *> files;
  for (int i = 0; i < 3; ++i) files.push_back(add_source("f" + std::to_string(i), "x\n"));
  for (const char *f : files) ASSERT_NE(source_file_cache_add_file(&cache, f), nullptr);
  // A new file gets the highest count so far plus one, so the newest file is never the least used
  // one at once.
  EXPECT_EQ(cache.slots[0].use_count, 1u);
  EXPECT_EQ(cache.slots[1].use_count, 2u);
  EXPECT_EQ(cache.slots[2].use_count, 3u);
  EXPECT_EQ(lookup_file(&cache, files[0]), &cache.slots[0]);
  // The lookup in the line above raised this from 1 to 3.
  EXPECT_EQ(cache.slots[0].use_count, 3u);
  EXPECT_EQ(lookup_file(&cache, path_of("other")), nullptr);
  EXPECT_EQ(source_file_cache_add_file(&cache, path_of("missing")), nullptr);
  source_file_cache_release(&cache);
}

// With all 16 slots taken, the 17th file replaces the slot used least,
// and its lines and checkpoints owe nothing to the file that was there.
TEST_F(SourceFileCache, SeventeenthFileEvictsTheLeastUsed) {
  struct Case {
    bool look_up_first;
    int evicted;
  };
  auto text_of_file = [](unsigned file) {
    std::string text;
    for (int i = 1; i <= 1000; ++i) text += "g" + std::to_string(file) + " " + std::to_string(i) + "\n";
    return text;
  };
  for (Case c : {Case{false, 0}, Case{true, 1}}) {
    source_file_cache cache;
    source_file_cache_init(&cache);
    std::vector<const char *> files;
    for (unsigned i = 0; i <= SOURCE_FILE_CACHE_SLOTS; ++i)
      files.push_back(add_source("g" + std::to_string(i), i < SOURCE_FILE_CACHE_SLOTS ? text_of_file(i) : "x\ny\n"));
    for (unsigned i = 0; i < SOURCE_FILE_CACHE_SLOTS; ++i) {
      source_file_slot *slot = source_file_cache_add_file(&cache, files[i]);
      ASSERT_EQ(slot, &cache.slots[i]);
      // Reading all 1000 lines leaves the slot with checkpoints of its own, which would show up
      // later if eviction failed to clear them.
      ASSERT_EQ(text_of(read_line_num(slot, 1000)), "g" + std::to_string(i) + " 1000");
    }
    if (c.look_up_first) lookup_file(&cache, files[0]);
    source_file_slot *slot = source_file_cache_add_file(&cache, files[SOURCE_FILE_CACHE_SLOTS]);
    EXPECT_EQ(slot, &cache.slots[c.evicted]);
    // The highest count among the slots is 16 in both cases, so the new file gets 17.
    EXPECT_EQ(slot->use_count, SOURCE_FILE_CACHE_SLOTS + 1);
    EXPECT_EQ(lookup_file(&cache, files[c.evicted]), nullptr);
    EXPECT_NE(lookup_file(&cache, files[1 - c.evicted]), nullptr);
    // These two are checked before the first read, while the slot must still be in its starting
    // state.
    EXPECT_EQ(vec_length(slot->line_records), 0u);
    EXPECT_EQ(slot->record_window, 1u);
    EXPECT_EQ(text_of(read_line_num(slot, 2)), "y");
    EXPECT_EQ(text_of(read_line_num(slot, 1)), "x");
    EXPECT_EQ(text_of(read_line_num(slot, 3)), "<none>");
    EXPECT_EQ(text_of(read_line_num(slot, 40)), "<none>");
    source_file_cache_release(&cache);
  }
}

TEST_F(SourceFileCache, ForcedEvictionRereadsTheFile) {
  const char *path = add_source("edited.c", "old text\n");
  EXPECT_EQ(line_of(path, 1), "old text");
  source_file_slot *slot = engine_slot(path);
  dir.write("edited.c", "new text\n");
  // The cache does not notice a change on disk; the old text is served until the file is evicted.
  EXPECT_EQ(line_of(path, 1), "old text");
  diagnostics_file_cache_forcibly_evict_file(path);
  EXPECT_EQ(slot->path, nullptr);
  EXPECT_EQ(slot->use_count, 0u);
  EXPECT_EQ(slot->stream, nullptr);
  EXPECT_NE(slot->data, nullptr);  // the buffer is kept for the next file
  EXPECT_EQ(vec_length(slot->line_records), 0u);
  EXPECT_EQ(slot->last_line.line, 0u);
  EXPECT_EQ(line_of(path, 1), "new text");
  EXPECT_EQ(engine_slot(path), slot);  // the freed slot is the victim
  // Evicting a file that is not in the cache does nothing.
  diagnostics_file_cache_forcibly_evict_file(path_of("never-read.c"));
}

TEST_F(SourceFileCache, FreedSlotInTheMiddleIsReusedFirst) {
  source_file_cache cache;
  source_file_cache_init(&cache);
  std::vector<const char *> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(add_source("h" + std::to_string(i), "x\n"));
    source_file_cache_add_file(&cache, files.back());
  }
  forcibly_evict_file(&cache, files[2]);
  uint32_t highest = 0;
  // The search stops at the first free slot. Slots 0 and 1 have the counts 1 and 2, so the highest
  // seen is 2, although slots 3 and 4 hold larger counts.
  EXPECT_EQ(cache_victim_slot(&cache, &highest), &cache.slots[2]);
  EXPECT_EQ(highest, 2u);  // only the slots before the free one were examined
  source_file_cache_release(&cache);
}

TEST_F(SourceFileCache, DirectoriesGiveNoLines) {
  // The path exists but has no text to read, so it is treated like a missing file.
  EXPECT_EQ(line_of(dir.path().c_str(), 1), "<none>");
}

TEST_F(SourceFileCache, DiscardForgetsTheCache) {
  const char *path = add_source("a.c", "a\n");
  EXPECT_EQ(line_of(path, 1), "a");
  EXPECT_NE(diagnostic_file_cache, nullptr);
  source_file_cache_discard();
  EXPECT_EQ(diagnostic_file_cache, nullptr);
  // Discarding twice is allowed; the second call finds no cache.
  source_file_cache_discard();
  // Eviction must not create a cache just to look for the file in it.
  diagnostics_file_cache_forcibly_evict_file(path);  // nothing without a cache
  EXPECT_EQ(diagnostic_file_cache, nullptr);
}

TEST_F(SourceFileCacheDeath, NullPathsAndLineZeroAreInternalErrors) {
  source_file_cache *cache = diagnostic_file_cache_init();
  EXPECT_EXIT(lookup_file(cache, nullptr), testing::KilledBySignal(SIGABRT), "in lookup_file");
  EXPECT_EXIT(forcibly_evict_file(cache, nullptr), testing::KilledBySignal(SIGABRT),
              "in forcibly_evict_file");
  EXPECT_EXIT(diagnostics_file_cache_forcibly_evict_file(nullptr), testing::KilledBySignal(SIGABRT),
              "in diagnostics_file_cache_forcibly_evict_file");
  const char *path = add_source("a.c", "a\n");
  source_file_slot *slot = source_file_cache_add_file(cache, path);
  EXPECT_EXIT(read_line_num(slot, 0), testing::KilledBySignal(SIGABRT), "in read_line_num");
}

}  // namespace
