// The include search's tables: the file hash, the directory hash and the
// negative table, and the directories of the search chains.
//
// Both hashes are keyed by a name and hold in each slot a chain of
// file_lookup_entry records; the entries are carved from blocks of 127 and
// live as long as the tables.  The negative table holds full paths copied
// into an obstack of their own.
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "libprep/files-internal.h"
#include "libprep/files.h"
#include "libprep/include-search.h"
#include "libprep/pch-list.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/obstack.h"
#include "support/ptr-hash.h"

struct file_lookup_block {
  file_lookup_block *next;
  file_lookup_entry entries[127];
};

namespace {

const size_t TABLE_SLOTS = 127;
const unsigned BLOCK_ENTRIES = 127;

uint32_t hash_file_entry(const void *entry) {
  return hash_string_value(static_cast<const file_lookup_entry *>(entry)->file->name);
}

int file_entry_has_name(const void *entry, const void *name) {
  const file_lookup_entry *e = static_cast<const file_lookup_entry *>(entry);
  return strcmp(e->file->name, static_cast<const char *>(name)) == 0;
}

uint32_t hash_dir_entry(const void *entry) {
  return hash_string_value(static_cast<const file_lookup_entry *>(entry)->dir->name);
}

int dir_entry_has_name(const void *entry, const void *name) {
  const file_lookup_entry *e = static_cast<const file_lookup_entry *>(entry);
  return strcmp(e->dir->name, static_cast<const char *>(name)) == 0;
}

uint32_t hash_path(const void *path) { return hash_string_value(static_cast<const char *>(path)); }

obstack *negative_obstack(preproc_reader *reader) {
  return static_cast<obstack *>(reader->nonexistent_files);
}

// Frees a directory the directory hash made, with its remap pairs.
int free_owned_dir(void **slot, void *) {
  for (file_lookup_entry *e = static_cast<file_lookup_entry *>(*slot); e; e = e->next) {
    free_remap_pairs(e->dir->remap_pairs);
    free(e->dir->name);
    free(e->dir->canonical_name);
    free(e->dir);
  }
  return 1;
}

}  // namespace

void init_file_tables(preproc_reader *reader) {
  reader->file_hash = ptr_hash_table_create(TABLE_SLOTS, hash_file_entry, file_entry_has_name,
                                            nullptr);
  reader->dir_hash = ptr_hash_table_create(TABLE_SLOTS, hash_dir_entry, dir_entry_has_name,
                                           nullptr);
  reader->negative_table = ptr_hash_table_create(TABLE_SLOTS, hash_path, ptr_hash_string_equal,
                                                 nullptr);
  obstack *paths = static_cast<obstack *>(checked_calloc(1, sizeof(obstack)));
  obstack_begin(paths, 0);
  reader->nonexistent_files = paths;
  reader->lookup_blocks = nullptr;
  reader->lookup_block_used = BLOCK_ENTRIES;
}

void free_file_tables(preproc_reader *reader) {
  if (!reader->file_hash) return;
  // The chains keep no remap pairs past the tables.  This comes first: a
  // chain may hold directories the directory hash made, and those go with
  // the hash just below (each record and its pairs have one owner).
  for (include_dir *dir = reader->quote_include; dir; dir = dir->next) {
    free_remap_pairs(dir->remap_pairs);
    dir->remap_pairs = nullptr;
  }
  ptr_hash_table_for_each(reader->dir_hash, free_owned_dir, nullptr);
  ptr_hash_table_destroy(reader->file_hash);
  ptr_hash_table_destroy(reader->dir_hash);
  ptr_hash_table_destroy(reader->negative_table);
  reader->file_hash = reader->dir_hash = reader->negative_table = nullptr;
  obstack_free(negative_obstack(reader), nullptr);
  free(reader->nonexistent_files);
  reader->nonexistent_files = nullptr;
  while (file_lookup_block *block = reader->lookup_blocks) {
    reader->lookup_blocks = block->next;
    free(block);
  }
  while (source_file *file = reader->all_files) {
    reader->all_files = file->all_files_next;
    if (file->fd != -1) close_source_file(file);
    free(file->buffer_base);
    if (file->path != file->name) free(const_cast<char *>(file->path));
    free(const_cast<char *>(file->name));
    free(file->pch_name);
    free(file->directory_part);
    free(file);
  }
  reader->main_file = nullptr;
}

void reset_file_tables(preproc_reader *reader) {
  free_file_tables(reader);
  init_file_tables(reader);
}

// A new entry carved from the newest block.
file_lookup_entry *new_lookup_entry(preproc_reader *reader) {
  if (reader->lookup_block_used == BLOCK_ENTRIES) {
    file_lookup_block *block =
        static_cast<file_lookup_block *>(checked_calloc(1, sizeof(file_lookup_block)));
    block->next = reader->lookup_blocks;
    reader->lookup_blocks = block;
    reader->lookup_block_used = 0;
  }
  return &reader->lookup_blocks->entries[reader->lookup_block_used++];
}

// The slot of NAME in the file hash (made empty when INSERT and absent).
file_lookup_entry **file_hash_slot(preproc_reader *reader, const char *name, bool insert) {
  return reinterpret_cast<file_lookup_entry **>(
      ptr_hash_table_slot_by_hash(reader->file_hash, name, hash_string_value(name), insert));
}

bool path_known_missing(preproc_reader *reader, const char *path) {
  return ptr_hash_table_find_by_hash(reader->negative_table, path, hash_string_value(path));
}

void remember_missing_path(preproc_reader *reader, const char *path) {
  void **slot = ptr_hash_table_slot_by_hash(reader->negative_table, path,
                                            hash_string_value(path), 1);
  if (!*slot) *slot = obstack_copy0(negative_obstack(reader), path, strlen(path));
}

include_dir *make_include_dir(preproc_reader *reader, char *name, int system_level) {
  file_lookup_entry **slot = reinterpret_cast<file_lookup_entry **>(
      ptr_hash_table_slot_by_hash(reader->dir_hash, name, hash_string_value(name), 1));
  for (file_lookup_entry *e = *slot; e; e = e->next)
    if (!e->start) {
      // The existing record stands; the caller's copy of the name is not
      // needed any more.
      free(name);
      return e->dir;
    }
  include_dir *dir = static_cast<include_dir *>(checked_calloc(1, sizeof(include_dir)));
  dir->next = reader->quote_include;
  dir->name = name;
  dir->len = uint32_t(strlen(name));
  dir->system_level = uint8_t(system_level);
  file_lookup_entry *entry = new_lookup_entry(reader);
  entry->next = *slot;
  entry->start = nullptr;
  entry->location = reader->line_maps ? reader->line_maps->highest_location : 0;
  entry->dir = dir;
  *slot = entry;
  return dir;
}

void set_search_chains(preproc_reader *reader, include_dir *quote, include_dir *bracket,
                       bool quote_ignores_source_dir) {
  reader->quote_include = quote;
  reader->bracket_include = quote;
  reader->quote_ignores_source_dir = quote_ignores_source_dir;
  for (include_dir *dir = quote; dir; dir = dir->next) {
    if (dir == bracket) reader->bracket_include = bracket;
    dir->len = uint32_t(strlen(dir->name));
    free_remap_pairs(dir->remap_pairs);
    dir->remap_pairs = nullptr;
  }
}
