// A directory of the include search: the quote and bracket chains link
// these, and the reader holds one with an empty name for files named with
// a full path and for the main file.
#ifndef VORN_LIBPREP_INCLUDE_DIR_H
#define VORN_LIBPREP_INCLUDE_DIR_H

#include <cstdint>
#include <sys/types.h>

struct remap_pair;

struct include_dir {
  include_dir *next;
  char *name;  // owned (the reader's empty-named directory excepted)
  uint32_t len;
  uint8_t system_level;  // 0, or the system-header level of headers found here
  bool user_supplied;
  char *canonical_name;
  remap_pair *remap_pairs;  // loaded on first use
  // Optional: builds the path of NAME in DIR (heap text), or null.
  char *(*path_builder)(const char *name, const include_dir *dir);
  ino_t inode;
  dev_t device;
};

#endif
