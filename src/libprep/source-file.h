// The record of one source file as far as whole-file reading needs it.
//
// The preprocessor keeps one record per file it has looked for; reading a
// file fills the text fields from the open descriptor.  The fields here are
// the ones the reading uses: where the file is, how it was opened, what it
// is, and the converted text.
#ifndef VORN_LIBPREP_SOURCE_FILE_H
#define VORN_LIBPREP_SOURCE_FILE_H

#include <cstdint>
#include <sys/stat.h>

struct ident_node;
struct include_dir;

enum source_file_flags : uint8_t {
  SOURCE_FILE_BUFFER_VALID = 4,  // `buffer` holds the file's text
  SOURCE_FILE_ONCE_ONLY = 1,      // #pragma once, #import or a header unit
  SOURCE_FILE_DONT_READ = 2,      // reading failed: never read again
  SOURCE_FILE_PRE_INCLUDE = 8,    // an implicit pre-include or found from one
  SOURCE_FILE_HEADER_UNIT = 0x10,  // header-unit state: a header unit
  SOURCE_FILE_ORDINARY = 0x30,     // header-unit state: an ordinary file
  SOURCE_FILE_UNIT_STATE = 0x30,   // the header-unit state bits (0: undecided)
};

struct source_file {
  // The path opened; an empty path stands for standard input.
  const char *path;
  // Open descriptor, or -1.
  int fd;
  // 0, or the errno of a failed open (a directory, and ENOTDIR, count as
  // ENOENT).
  int open_errno;
  // fstat of the open file; once the file is read, st_size holds the length
  // of the converted text.
  struct stat file_status;
  // The file's text in UTF-8, followed by a newline or carriage-return
  // sentinel and zero bytes; `buffer_base` is the allocation to free.
  const unsigned char *buffer;
  unsigned char *buffer_base;
  uint8_t flags;  // source_file_flags
  // The include search's bookkeeping.
  const char *name;               // as written in the directive (heap)
  char *pch_name;                 // the precompiled header found for it, until read
  char *directory_part;           // directory of `path`, made on first use
  source_file *all_files_next;    // the reader's list of all files, newest first
  const ident_node *guard_macro;  // the include-guard macro detected, or null
  include_dir *dir;               // where the search stands, or where it was found
  uint16_t times_entered;
};

#endif
