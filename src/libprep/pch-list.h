// The file formats of the include machinery: the list of files a
// precompiled header was built from, the per-directory remap files, and
// the validation of precompiled-header candidates.
#ifndef VORN_LIBPREP_PCH_LIST_H
#define VORN_LIBPREP_PCH_LIST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libprep/include-dir.h"
#include "libprep/source-file.h"

struct preproc_reader;

// The list of files a precompiled header holds: a 16-byte header (the
// 64-bit entry count, a flag that some entry is once-only, 7 zero bytes)
// and 32-byte entries sorted by memcmp: the file's size (8 bytes), its MD5
// digest (16), a once-only flag (1) and 7 zero bytes.  Host byte order.
struct pch_list_entry {
  uint64_t size;
  unsigned char digest[16];
  uint8_t once_only;
  uint8_t zero[7];
};

struct pch_file_list {
  uint64_t count;
  uint8_t have_once_only;
  uint8_t zero[7];
  pch_list_entry entries[1];  // COUNT of them
};

// What pch_entry_compare looks for: a file, its digest once computed, and
// whether it is being #imported.
struct pch_entry_key {
  source_file *file;
  bool digest_done;
  unsigned char digest[16];
  bool import;
};

// Writes the entry list of every entered file of READER to STREAM; false
// (nothing written) when a file cannot be digested or the write fails.
bool write_pch_file_list(preproc_reader *reader, FILE *stream);
// Reads a list from STREAM and makes it the process-wide list (also when
// it is cut short, which gives false).
bool read_pch_file_list(preproc_reader *reader, FILE *stream);
// The process-wide list last read, or null.
const pch_file_list *current_pch_file_list();
// Drops the process-wide list.
void clear_pch_file_list();
// The bsearch comparator of a pch_entry_key against a list entry.
int pch_entry_compare(const void *key, const void *entry);
// Whether FILE (whose buffer is valid) is already in the process-wide
// list, for an #import when IMPORT.
bool file_in_pch_list(source_file *file, bool import);

// Validates CANDIDATE, a possible precompiled header for FILE, through the
// client's on_check_pch hook; a valid candidate stays open in FILE->fd.
bool validate_pch_candidate(preproc_reader *reader, source_file *file, const char *candidate);

// One mapping of a remap file: #include KEY uses PATH.  A directory's
// array ends with a null key.
struct remap_pair {
  char *key;
  char *path;
};

// Reads the remap pairs of STREAM for the directory DIR_NAME; never null.
remap_pair *read_remap_stream(FILE *stream, const char *dir_name);
// Fills DIR's remap pairs from its "header.vorn" (empty without one).
void load_remap_file(include_dir *dir);
// The path KEY maps to in PAIRS, or null.
const char *find_remap_path(const remap_pair *pairs, const char *key);
void free_remap_pairs(remap_pair *pairs);

#endif
