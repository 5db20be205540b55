// Directives-only processing: the input is scanned as raw bytes, only to
// find the lines that are directives (and, with modules, module control
// lines); those run through the directive machinery, and every other byte
// goes to the client unchanged, in blocks with their line counts.
#ifndef VORN_LIBPREP_DIRECTIVES_ONLY_H
#define VORN_LIBPREP_DIRECTIVES_ONLY_H

#include <cstddef>

struct preproc_reader;

// What a call of the client's callback carries.
enum directive_only_task : int {
  // (reader, DO_TEXT, data, unsigned line_ends, const unsigned char *text,
  // size_t length)
  DO_TEXT = 0,
  // (reader, DO_POSITION, data, location_t line): the line after a directive
  DO_POSITION = 1,
  // (reader, DO_TOKEN, data, const preproc_token *token, location_t location)
  DO_TOKEN = 2,
};

typedef void (*directive_only_callback)(preproc_reader *reader, int task,
                                        void *data, ...);

// Processes the reader's buffers until none is left.
void cpp_directive_only_process(preproc_reader *reader, void *data,
                                directive_only_callback callback);

#endif
