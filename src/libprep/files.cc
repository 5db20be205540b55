// Whole-file reading of source files.
//
// A regular file is read into a buffer of exactly its size (plus 16 bytes
// for the scanner's sentinel) and reading stops once that size has been
// read; any other file (a pipe, a terminal) starts at 8192 bytes and doubles
// whenever the buffer fills.  The bytes read are then converted to UTF-8 by
// convert_input_buffer, which reuses the buffer when no conversion is needed.
#include "libprep/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/alloc.h"

bool open_source_file(source_file *file) {
  if (file->path[0] == '\0') {
    file->fd = STDIN_FILENO;
  } else {
    file->fd = open(file->path, O_RDONLY | O_NOCTTY, 0666);
    if (file->fd == -1) {
      file->open_errno = errno == ENOTDIR ? ENOENT : errno;
      return false;
    }
  }
  if (fstat(file->fd, &file->file_status) == 0) {
    if (!S_ISDIR(file->file_status.st_mode)) {
      file->open_errno = 0;
      return true;
    }
    errno = ENOENT;
  }
  int error = errno;
  close_source_file(file);
  file->open_errno = error;
  return false;
}

void close_source_file(source_file *file) {
  bool standard_input = file->path[0] == '\0' && file->fd == STDIN_FILENO;
  if (file->fd != -1 && !standard_input) close(file->fd);
  file->fd = -1;
}

bool read_file_contents(preproc_reader *reader, source_file *file, uint32_t location,
                        const char *charset) {
  const reader_reporting *report = reporting_for(reader);
  mode_t mode = file->file_status.st_mode;
  if (S_ISBLK(mode)) {
    if (report) report->error_at(reader, 3, location, "%s is a block device", file->path);
    return false;
  }
  bool regular = S_ISREG(mode);
  size_t size = regular ? size_t(file->file_status.st_size) : 8192;
  unsigned char *buffer = static_cast<unsigned char *>(checked_malloc(size + 16));
  size_t total = 0;
  ssize_t count;
  while ((count = read(file->fd, buffer + total, size - total)) > 0) {
    total += size_t(count);
    if (total == size) {
      if (regular) break;
      size *= 2;
      buffer = static_cast<unsigned char *>(checked_realloc(buffer, size + 16));
    }
  }
  if (count < 0) {
    if (report) report->errno_file_error(reader, 3, file->path, location);
    free(buffer);
    return false;
  }
  // A regular file that ended before its size is used as far as it goes.
  if (regular && total < size && report)
    report->error_at(reader, 0, location, "%s is shorter than expected", file->path);
  size_t length;
  file->buffer =
      convert_input_buffer(reader, charset, buffer, size + 16, total, &file->buffer_base, &length);
  file->file_status.st_size = off_t(length);
  if (file->buffer)
    file->flags |= SOURCE_FILE_BUFFER_VALID;
  else
    file->flags &= ~SOURCE_FILE_BUFFER_VALID;
  return file->buffer != nullptr;
}

decoded_source_text read_converted_source(const char *path, const char *charset) {
  source_file file = {};
  file.fd = -1;
  file.path = path;
  decoded_source_text result = {};
  if (!open_source_file(&file)) return result;
  bool ok = read_file_contents(nullptr, &file, 0, charset);
  close_source_file(&file);
  if (ok) result = {file.buffer_base, file.buffer, size_t(file.file_status.st_size)};
  return result;
}
