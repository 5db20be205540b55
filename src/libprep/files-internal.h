// Helpers shared by the modules of the include search.
#ifndef VORN_LIBPREP_FILES_INTERNAL_H
#define VORN_LIBPREP_FILES_INTERNAL_H

#include "libprep/include-search.h"

struct preproc_reader;

// A new file_lookup_entry, carved from the reader's entry blocks.
file_lookup_entry *new_lookup_entry(preproc_reader *reader);
// The slot of NAME in the file hash; with INSERT an empty slot is made.
file_lookup_entry **file_hash_slot(preproc_reader *reader, const char *name, bool insert);
// Enters PATH in the negative table.
void remember_missing_path(preproc_reader *reader, const char *path);
// DIR's name followed by NAME, with a '/' between them unless DIR's name
// is empty or already ends in one (heap text).
char *join_dir_and_name(const char *dir, const char *name);

#endif
