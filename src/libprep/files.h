// Whole-file reading: open a source file, read it whole, convert it to
// UTF-8 and terminate it so that a scanner can run past its end safely.
#ifndef VORN_LIBPREP_FILES_H
#define VORN_LIBPREP_FILES_H

#include <cstddef>
#include <cstdint>

#include "libprep/charset.h"
#include "libprep/source-file.h"

// Opens FILE->path read-only (an empty path takes standard input) and
// records its status.  On failure records the errno in FILE->open_errno,
// leaves FILE->fd at -1 and returns false; a directory fails with ENOENT.
bool open_source_file(source_file *file);

// Closes FILE's descriptor and sets it to -1.  The standard input taken for
// an empty path stays open: it belongs to the process.
void close_source_file(source_file *file);

// Reads the open FILE whole and converts it from CHARSET to UTF-8 (see
// convert_input_buffer).  LOCATION is the line-map location a reader would
// report errors at.  Sets `buffer`, `buffer_base`, the size in
// `file_status` and the buffer-valid flag; returns whether a text resulted.
// Block devices are refused.
bool read_file_contents(preproc_reader *reader, source_file *file, uint32_t location,
                        const char *charset);

// The converted text of a whole file; all zero when it could not be read.
struct decoded_source_text {
  unsigned char *allocation;  // to free
  const unsigned char *text;  // UTF-8, after a skipped byte-order mark
  size_t length;
};

// Opens, reads and converts the file at PATH from CHARSET, then closes it.
decoded_source_text read_converted_source(const char *path, const char *charset);

#endif
