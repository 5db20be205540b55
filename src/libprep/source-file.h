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

enum source_file_flags : uint8_t {
  SOURCE_FILE_BUFFER_VALID = 4,  // `buffer` holds the file's text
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
};

#endif
