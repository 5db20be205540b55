// The source-file cache: line N of a file without rereading it from the
// start.
//
// Each of the 16 slots holds one file, read through a stream in growing
// chunks only as far as the lines asked for (or converted whole to UTF-8
// when the client names a character set for it).  A slot hands out lines
// in order; when the line table knows the file's line count, it samples
// line positions at about 1% steps (at most 100 records), so that an
// earlier line is reached by rereading at most about 1% of the file.  A
// new file goes to the free slot or the one used least; a lookup that hits
// adds 2 to a slot's use count.  Slots keep their own copy of the path.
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
  slot->line_number = 0;
  vec_truncate(slot->line_records, 0);
}

void clear_slot(source_file_slot *slot) {
  *slot = {};
  slot->missing_final_newline = true;
}

// The file's line count as the line table knows it, 0 when it does not.
uint64_t total_lines_num(const char *path) {
  location_t last;
  if (!global_line_table || !linemap_last_location_of_file(global_line_table, path, &last))
    return 0;
  VORN_ASSERT(last >= RESERVED_LOCATION_COUNT, "the line table gives no file a reserved location");
  return static_cast<uint64_t>(expand_location_1(last, true, LOCATION_ASPECT_CARET).line);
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

void add_line_record(source_file_slot *slot, uint64_t line, uint64_t start, uint64_t end) {
  uint64_t total = slot->total_lines;
  if (total < line) return;
  uint32_t count = vec_length(slot->line_records);
  bool wanted;
  if (count == 0)
    wanted = true;
  else if (count >= SOURCE_LINE_RECORD_LIMIT)
    wanted = false;
  else if (total <= SOURCE_LINE_RECORD_LIMIT)
    wanted = count < line;
  else
    wanted = line * SOURCE_LINE_RECORD_LIMIT / total >= count;
  if (wanted) vec_push(slot->line_records, source_line_record{line, start, end});
}

// Hands out the line after the last one.
bool get_next_line(source_file_slot *slot, char_span *line) {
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
  slot->missing_final_newline = !newline;
  if (slot->stream && ferror(slot->stream)) return false;
  slot->line_number++;
  add_line_record(slot, slot->line_number, slot->line_start, end);
  *line = {slot->data + slot->line_start, static_cast<size_t>(end - slot->line_start)};
  slot->line_start = newline ? end + 1 : end;
  return true;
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
  slot->total_lines = total_lines_num(copy);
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
    slot->total_lines = 0;
    slot->use_count = 0;
    slot->missing_final_newline = true;
  }
}

char_span read_line_num(source_file_slot *slot, uint64_t number) {
  VORN_ASSERT(number != 0, "lines count from 1: read_source_line stops before lower numbers");
  char_span line = {nullptr, 0};
  if (number <= slot->line_number) {
    // Go back: to the nearest sampled line at or before NUMBER, else to the
    // start.
    uint32_t count = vec_length(slot->line_records);
    uint64_t total = slot->total_lines;
    uint64_t index = count;
    if (count > 0) {
      if (total > SOURCE_LINE_RECORD_LIMIT)
        index = number > total ? count - 1 : number * SOURCE_LINE_RECORD_LIMIT / total;
      else
        index = number > total ? total - 1 : number - 1;
    }
    if (index >= count) {
      slot->line_start = 0;
      slot->line_number = 0;
    } else {
      const source_line_record &record = (*slot->line_records)[static_cast<uint32_t>(index)];
      VORN_ASSERT(record.line <= number,
                  "the record at a line's sampled index holds that line or an earlier one");
      if (record.line == number)
        return {slot->data + record.start, static_cast<size_t>(record.end - record.start)};
      slot->line_start = record.start;
      slot->line_number = record.line - 1;
    }
  }
  while (slot->line_number < number - 1)
    if (!get_next_line(slot, &line)) return {nullptr, 0};
  if (!get_next_line(slot, &line)) return {nullptr, 0};
  return line;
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
