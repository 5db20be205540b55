// The list of files a precompiled header was built from, and the
// validation of precompiled-header candidates.
//
// When a precompiled header is saved, every file that was entered is
// written as its size and MD5 digest (and whether it is once-only), sorted
// so that a later run can find a file by binary search.  When the header is
// used, that list is read back into one process-wide list; a file about to
// be entered whose size and digest are in it is already part of the
// precompiled header.  The comparator reads the sizes and digests as
// big-endian numbers so that its order is the order of the memcmp sort.
#include <cstdlib>
#include <cstring>

#include "libprep/files.h"
#include "libprep/include-search.h"
#include "libprep/pch-list.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/md5.h"

namespace {

pch_file_list *process_pch_list = nullptr;

const size_t LIST_HEADER_SIZE = 16;
static_assert(sizeof(pch_list_entry) == 32, "an entry is 32 bytes");
static_assert(offsetof(pch_file_list, entries) == LIST_HEADER_SIZE, "the header is 16 bytes");

// The 8 bytes at BYTES as a big-endian number.
uint64_t big_endian_value(const unsigned char *bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

int compare_big_endian(const void *a, const void *b) {
  uint64_t x = big_endian_value(static_cast<const unsigned char *>(a));
  uint64_t y = big_endian_value(static_cast<const unsigned char *>(b));
  return x < y ? -1 : x > y;
}

int compare_entries(const void *a, const void *b) { return memcmp(a, b, sizeof(pch_list_entry)); }

// Digests FILE's contents into ENTRY; false when the file cannot be opened.
bool digest_file(preproc_reader *reader, source_file *file, pch_list_entry *entry) {
  if (file->flags & SOURCE_FILE_BUFFER_VALID) {
    md5_digest_buffer(file->buffer, size_t(file->file_status.st_size), entry->digest);
    return true;
  }
  int saved_fd = file->fd;
  if (!open_source_file(file)) {
    report_open_failure(reader, file, false, 0);
    file->fd = saved_fd;
    return false;
  }
  bool digested = false;
  if (FILE *stream = fdopen(file->fd, "rb")) {
    digested = md5_digest_stream(stream, entry->digest) == 0;
    fclose(stream);  // closes the descriptor too
  } else {
    close_source_file(file);
  }
  file->fd = saved_fd;
  if (!digested) report_open_failure(reader, file, false, 0);
  return digested;
}

bool file_is_listed(const source_file *file) {
  return !(file->flags & SOURCE_FILE_DONT_READ) && !file->open_errno && file->times_entered;
}

}  // namespace

bool write_pch_file_list(preproc_reader *reader, FILE *stream) {
  size_t files = 0;
  for (source_file *file = reader->all_files; file; file = file->all_files_next) ++files;
  size_t size = LIST_HEADER_SIZE + files * sizeof(pch_list_entry);
  pch_file_list *list = static_cast<pch_file_list *>(checked_calloc(1, size));
  for (source_file *file = reader->all_files; file; file = file->all_files_next) {
    if (!file_is_listed(file)) continue;
    pch_list_entry *entry = &list->entries[list->count];
    entry->once_only = (file->flags & SOURCE_FILE_ONCE_ONLY) != 0;
    list->have_once_only |= entry->once_only;
    if (!digest_file(reader, file, entry)) {
      free(list);
      return false;
    }
    entry->size = uint64_t(file->file_status.st_size);
    ++list->count;
  }
  qsort(list->entries, list->count, sizeof(pch_list_entry), compare_entries);
  size_t used = LIST_HEADER_SIZE + list->count * sizeof(pch_list_entry);
  bool written = fwrite(list, used, 1, stream) == 1;
  free(list);
  return written;
}

bool read_pch_file_list(preproc_reader *, FILE *stream) {
  pch_file_list header;
  if (fread(&header, LIST_HEADER_SIZE, 1, stream) != 1) return false;
  // The count comes from the file: room grows with the entries actually
  // read, so that a damaged count cannot ask for more memory than the
  // stream holds.
  uint64_t room = header.count < 1024 ? header.count : 1024;
  pch_file_list *list = static_cast<pch_file_list *>(
      checked_malloc(LIST_HEADER_SIZE + size_t(room) * sizeof(pch_list_entry)));
  memcpy(list, &header, LIST_HEADER_SIZE);
  uint64_t read = 0;
  while (read < header.count) {
    if (read == room) {
      room = room * 2 < header.count ? room * 2 : header.count;
      list = static_cast<pch_file_list *>(
          checked_realloc(list, LIST_HEADER_SIZE + size_t(room) * sizeof(pch_list_entry)));
    }
    size_t got = fread(&list->entries[read], sizeof(pch_list_entry), size_t(room - read), stream);
    read += got;
    if (read < room) break;
  }
  // A list cut short keeps only the entries that were read.
  list->count = read;
  free(process_pch_list);
  process_pch_list = list;
  return read == header.count;
}

const pch_file_list *current_pch_file_list() { return process_pch_list; }

void clear_pch_file_list() {
  free(process_pch_list);
  process_pch_list = nullptr;
}

int pch_entry_compare(const void *key_pointer, const void *entry_pointer) {
  pch_entry_key *key = static_cast<pch_entry_key *>(const_cast<void *>(key_pointer));
  const pch_list_entry *entry = static_cast<const pch_list_entry *>(entry_pointer);
  uint64_t size = uint64_t(key->file->file_status.st_size);
  int order = compare_big_endian(&size, &entry->size);
  if (order) return order;
  if (!key->digest_done) {
    md5_digest_buffer(key->file->buffer, size_t(size), key->digest);
    key->digest_done = true;
  }
  order = compare_big_endian(key->digest, entry->digest);
  if (!order) order = compare_big_endian(key->digest + 8, entry->digest + 8);
  if (order) return order;
  if (key->import) return 0;
  return entry->once_only ? 0 : 1;
}

bool file_in_pch_list(source_file *file, bool import) {
  if (!process_pch_list) return false;
  pch_entry_key key = {};
  key.file = file;
  key.import = import;
  return bsearch(&key, process_pch_list->entries, process_pch_list->count,
                 sizeof(pch_list_entry), pch_entry_compare) != nullptr;
}

bool validate_pch_candidate(preproc_reader *reader, source_file *file, const char *candidate) {
  const char *saved_path = file->path;
  file->path = candidate;
  bool valid = false;
  if (open_source_file(file)) {
    valid = reader->cb.on_check_pch(reader, candidate, file->fd) & 1;
    if (!valid) close_source_file(file);
    if (reader->opts.list_included_names) {
      unsigned depth = reader->line_maps ? reader->line_maps->depth : 0;
      for (unsigned i = 1; i < depth; ++i) putc('.', stderr);
      fprintf(stderr, "%c %s\n", valid ? '!' : 'x', candidate);
    }
  }
  file->path = saved_path;
  return valid;
}
