// The source-file cache: line N of a file without rereading it from the
// start.
//
// Each of the 16 slots holds one file, read through a stream in growing
// chunks only as far as the lines asked for (or converted whole to UTF-8
// when the client names a character set for it).  A slot hands out lines
// in order and remembers the last one, so asking for it again (as every
// diagnostic on one line does) costs nothing.  Going elsewhere starts at
// a checkpoint: of the bytes read so far, cut into aligned windows of
// record_window bytes, the first line that starts in each window is
// recorded.  When the checkpoints reach SOURCE_LINE_RECORD_LIMIT the
// window doubles and only the first checkpoint of each new window stays;
// since every window of the larger size begins one of the smaller, the
// checkpoints are the same whatever order the lines were asked in.  A
// window holds at most about 1% of the bytes read (doubling happens when
// 200 windows are in use), so any line is reached by rereading at most
// that much before it, however much of the file the line table knows.  A
// new file goes to the free slot or the one used least; a lookup that
// hits adds 2 to a slot's use count.  Slots keep their own copy of the
// path.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "input.h"
#include "libprep/charset.h"
#include "libprep/files.h"
#include "support/alloc.h"

source_file_cache *diagnostic_file_cache = nullptr;

namespace {

const char *no_input_charset(const char *) { return nullptr; }

bool slot_is_free(const source_file_slot &slot) { return slot.path == nullptr; }

char *slot_allocation(const source_file_slot *slot) {
  return slot->data ? slot->data - slot->data_offset : nullptr;
}

// Takes back the bytes skipped at the start of the buffer.
void undo_data_offset(source_file_slot *slot) {
  if (!slot->data) return;
  slot->data -= slot->data_offset;
  slot->size += static_cast<uint64_t>(slot->data_offset);
  slot->data_offset = 0;
}

void close_slot_stream(source_file_slot *slot) {
  if (slot->stream) fclose(slot->stream);
  slot->stream = nullptr;
}

void reset_slot_reading(source_file_slot *slot) {
  slot->bytes_read = 0;
  slot->line_start = 0;
  slot->last_line = {};
  vec_truncate(slot->line_records, 0);
  slot->record_window = 1;
}

void clear_slot(source_file_slot *slot) {
  *slot = {};
  slot->missing_final_newline = true;
}

// Doubles the buffer (the first is 4096 bytes), keeping the data offset.
void cache_slot_grow(source_file_slot *slot) {
  uint64_t allocated = slot->size + static_cast<uint64_t>(slot->data_offset);
  uint64_t wanted = 2 * allocated;
  if (wanted < SOURCE_FILE_FIRST_BUFFER) wanted = SOURCE_FILE_FIRST_BUFFER;
  char *base = static_cast<char *>(checked_realloc(slot_allocation(slot), wanted));
  slot->data = base + slot->data_offset;
  slot->size = wanted - static_cast<uint64_t>(slot->data_offset);
}

// One read into the free part of the buffer; whether any byte came.
bool cache_slot_read_more(source_file_slot *slot) {
  if (!slot->stream || feof(slot->stream) || ferror(slot->stream)) return false;
  if (slot->bytes_read == slot->size) cache_slot_grow(slot);
  size_t got = fread(slot->data + slot->bytes_read, 1, slot->size - slot->bytes_read, slot->stream);
  slot->bytes_read += got;
  if (ferror(slot->stream)) return false;
  return got > 0;
}

uint64_t window_of(const source_file_slot *slot, uint64_t offset) {
  return offset / slot->record_window;
}

// Doubles the window and keeps the first checkpoint of each new window.
void widen_record_window(source_file_slot *slot) {
  slot->record_window *= 2;
  vec<source_line_record> *records = slot->line_records;
  uint32_t kept = 0;
  for (const source_line_record &record : *records)
    if (kept == 0 || window_of(slot, record.start) != window_of(slot, (*records)[kept - 1].start))
      (*records)[kept++] = record;
  vec_truncate(records, kept);
}

// Records LINE when it is the first to start in its window.  The
// checkpoints then in use lie in as many windows, so a doubled window is
// still at most about 1% of the bytes read.
void add_line_record(source_file_slot *slot, const source_line_record &line) {
  if (vec_length(slot->line_records) > 0 &&
      window_of(slot, line.start) <= window_of(slot, vec_last(slot->line_records).start))
    return;
  vec_push(slot->line_records, line);
  while (vec_length(slot->line_records) >= SOURCE_LINE_RECORD_LIMIT) widen_record_window(slot);
}

// The checkpoint of the highest line at or before NUMBER; null when none.
const source_line_record *record_at_or_before(const source_file_slot *slot, uint64_t number) {
  const vec<source_line_record> *records = slot->line_records;
  uint32_t low = 0, high = vec_length(records);
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if ((*records)[middle].line <= number)
      low = middle + 1;
    else
      high = middle;
  }
  return low > 0 ? &(*records)[low - 1] : nullptr;
}

char_span text_of_line(const source_file_slot *slot, const source_line_record &line) {
  return {slot->data + line.start, static_cast<size_t>(line.end - line.start)};
}

// Hands out the line after the last one: it becomes the last line.
bool get_next_line(source_file_slot *slot) {
  if (slot->stream && (slot->bytes_read == 0 || slot->bytes_read == slot->size ||
                       slot->line_start >= slot->bytes_read))
    cache_slot_read_more(slot);
  if (slot->line_start >= slot->bytes_read) return false;
  uint64_t scanned = slot->line_start;
  uint64_t end;
  bool newline;
  for (;;) {
    const void *found = memchr(slot->data + scanned, '\n', slot->bytes_read - scanned);
    if (found) {
      end = static_cast<uint64_t>(static_cast<const char *>(found) - slot->data);
      newline = true;
      break;
    }
    scanned = slot->bytes_read;
    // A buffer left partly empty by the last read holds the whole rest of
    // the file.
    bool rest_is_read = !slot->stream || slot->bytes_read != slot->size;
    if (rest_is_read || !cache_slot_read_more(slot)) {
      end = slot->bytes_read;
      newline = false;
      break;
    }
  }
  if (slot->stream && ferror(slot->stream)) return false;
  slot->missing_final_newline = !newline;
  slot->last_line = {slot->last_line.line + 1, slot->line_start, end};
  add_line_record(slot, slot->last_line);
  slot->line_start = newline ? end + 1 : end;
  return true;
}

// Moves the reading position to just after the checkpoint LINE, as if it
// had just been handed out.  A checkpoint is a whole line: it ends at a
// newline before the last byte read, or at the end of the file.
void resume_after(source_file_slot *slot, const source_line_record &line) {
  bool newline = line.end < slot->bytes_read;
  slot->last_line = line;
  slot->line_start = newline ? line.end + 1 : line.end;
  slot->missing_final_newline = !newline;
}

// Opens SLOT for the file at PATH, already open as STREAM.  False when the
// file's conversion failed.
bool cache_slot_open(source_file_slot *slot, const source_file_cache *cache, const char *path,
                     FILE *stream, uint32_t highest) {
  close_slot_stream(slot);
  char *copy = checked_strdup(path);
  free(slot->path);
  slot->path = copy;
  slot->stream = stream;
  undo_data_offset(slot);
  reset_slot_reading(slot);
  slot->use_count = highest + 1;
  slot->missing_final_newline = true;
  if (const char *charset = cache->charset_callback(copy)) {
    close_slot_stream(slot);
    decoded_source_text text = read_converted_source(copy, charset);
    if (!text.text) return false;
    free(slot_allocation(slot));
    slot->data = reinterpret_cast<char *>(const_cast<unsigned char *>(text.text));
    slot->data_offset = static_cast<int32_t>(text.text - text.allocation);
    slot->size = slot->bytes_read = text.length;
  } else if (cache->skip_bom && cache_slot_read_more(slot)) {
    size_t bom =
        utf8_bom_length(reinterpret_cast<const unsigned char *>(slot->data), slot->bytes_read);
    slot->data += bom;
    slot->data_offset += static_cast<int32_t>(bom);
    slot->size -= bom;
    slot->bytes_read -= bom;
  }
  return true;
}

void release_slot(source_file_slot *slot) {
  close_slot_stream(slot);
  free(slot_allocation(slot));
  vec_release(slot->line_records);
  free(slot->path);
  clear_slot(slot);
}

}  // namespace

void source_file_cache_init(source_file_cache *cache) {
  cache->slots = static_cast<source_file_slot *>(
      checked_malloc(SOURCE_FILE_CACHE_SLOTS * sizeof(source_file_slot)));
  for (unsigned i = 0; i < SOURCE_FILE_CACHE_SLOTS; ++i) clear_slot(&cache->slots[i]);
  cache->charset_callback = no_input_charset;
  cache->skip_bom = false;
}

void source_file_cache_set_input_context(source_file_cache *cache, input_charset_fn callback,
                                         bool skip_bom) {
  cache->charset_callback = callback ? callback : no_input_charset;
  cache->skip_bom = skip_bom;
}

void source_file_cache_release(source_file_cache *cache) {
  for (unsigned i = SOURCE_FILE_CACHE_SLOTS; i-- > 0;) release_slot(&cache->slots[i]);
  free(cache->slots);
  cache->slots = nullptr;
}

source_file_slot *lookup_file(source_file_cache *cache, const char *path) {
  VORN_ASSERT(path, "callers name a file: read_source_line stops before a null name");
  source_file_slot *hit = nullptr;
  for (unsigned i = 0; i < SOURCE_FILE_CACHE_SLOTS; ++i) {
    source_file_slot *slot = &cache->slots[i];
    if (slot->path && strcmp(slot->path, path) == 0) {
      slot->use_count++;
      hit = slot;
    }
  }
  if (hit) hit->use_count++;
  return hit;
}

source_file_slot *cache_victim_slot(source_file_cache *cache, uint32_t *highest) {
  source_file_slot *slots = cache->slots;
  unsigned candidate = 0;
  uint32_t top = slots[0].use_count;
  for (unsigned i = 1; i < SOURCE_FILE_CACHE_SLOTS; ++i) {
    const source_file_slot &slot = slots[i];
    bool free_slot = slot_is_free(slot);
    if (slot.use_count < slots[candidate].use_count ||
        (free_slot && !slot_is_free(slots[candidate])))
      candidate = i;
    if (slot.use_count > top) top = slot.use_count;
    if (free_slot) break;
  }
  *highest = top;
  return &slots[candidate];
}

source_file_slot *source_file_cache_add_file(source_file_cache *cache, const char *path) {
  VORN_ASSERT(path, "callers name a file: read_source_line stops before a null name");
  FILE *stream = fopen(path, "r");
  if (!stream) return nullptr;
  uint32_t highest;
  source_file_slot *slot = cache_victim_slot(cache, &highest);
  return cache_slot_open(slot, cache, path, stream, highest) ? slot : nullptr;
}

void forcibly_evict_file(source_file_cache *cache, const char *path) {
  VORN_ASSERT(path, "callers evict a file they name");
  for (unsigned i = 0; i < SOURCE_FILE_CACHE_SLOTS; ++i) {
    source_file_slot *slot = &cache->slots[i];
    if (!slot->path || strcmp(slot->path, path) != 0) continue;
    free(slot->path);
    slot->path = nullptr;
    close_slot_stream(slot);
    reset_slot_reading(slot);
    slot->use_count = 0;
    slot->missing_final_newline = true;
  }
}

char_span read_line_num(source_file_slot *slot, uint64_t number) {
  VORN_ASSERT(number != 0, "lines count from 1: read_source_line stops before lower numbers");
  const source_line_record *record = record_at_or_before(slot, number);
  if (record && record->line == number) return text_of_line(slot, *record);
  // Reading goes on from the nearest checkpoint when the line lies before
  // the last one handed out (line 1 is a checkpoint once anything was
  // read), or when that checkpoint lies beyond it; otherwise from where it
  // stands, so the last line asked again is returned at once.
  if (number < slot->last_line.line) {
    VORN_ASSERT(record, "line 1 is a checkpoint once a line was handed out, so an earlier line has one");
    resume_after(slot, *record);
  } else if (record && record->line > slot->last_line.line) {
    resume_after(slot, *record);
  }
  while (slot->last_line.line < number)
    if (!get_next_line(slot)) return {nullptr, 0};
  return text_of_line(slot, slot->last_line);
}

// The engine's cache.

source_file_cache *diagnostic_file_cache_init() {
  if (!diagnostic_file_cache) {
    diagnostic_file_cache =
        static_cast<source_file_cache *>(checked_malloc(sizeof(source_file_cache)));
    source_file_cache_init(diagnostic_file_cache);
  }
  return diagnostic_file_cache;
}

void source_file_cache_discard() {
  if (!diagnostic_file_cache) return;
  source_file_cache_release(diagnostic_file_cache);
  free(diagnostic_file_cache);
  diagnostic_file_cache = nullptr;
}

void diagnostics_file_cache_forcibly_evict_file(const char *path) {
  VORN_ASSERT(path, "callers evict a file they name");
  if (diagnostic_file_cache) forcibly_evict_file(diagnostic_file_cache, path);
}

namespace {

source_file_slot *find_or_open(const char *path) {
  source_file_cache *cache = diagnostic_file_cache_init();
  source_file_slot *slot = lookup_file(cache, path);
  return slot ? slot : source_file_cache_add_file(cache, path);
}

}  // namespace

char_span read_source_line(const char *path, int line) {
  if (line <= 0 || !path) return {nullptr, 0};
  source_file_slot *slot = find_or_open(path);
  if (!slot) return {nullptr, 0};
  return read_line_num(slot, static_cast<uint64_t>(line));
}

bool source_file_lacks_final_newline(const char *path) {
  source_file_slot *slot = find_or_open(path);
  return slot && slot->missing_final_newline;
}
