// The stack of input buffers and the notices of file changes.
//
// Buffers are stacked newest first on the reader's buffer obstack: a file
// being read, or text pushed for a directive, a pragma or a client
// definition.  Popping a buffer reports the conditionals still open in it,
// frees its text, hands a file's buffer back to the file's record and
// announces the return to the including file.  A file change starts an
// ordinary line map and tells the client; a verbatim rename to line 0 of
// the file whose line-0 map has read a single line goes back to that map
// instead of starting another.
#include "libprep/input-buffer.h"

#include <cstdlib>
#include <cstring>

#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/line-map.h"
#include "libprep/reader.h"
#include "support/obstack.h"

input_buffer *push_input_buffer(preproc_reader *reader, const unsigned char *text, size_t length,
                                bool clean) {
  input_buffer *buffer =
      static_cast<input_buffer *>(obstack_alloc(&reader->buffer_obstack, sizeof(input_buffer)));
  *buffer = input_buffer();
  buffer->buf = buffer->next_line = text;
  buffer->limit = text + length;
  buffer->need_line = true;
  buffer->from_stage3 = clean;
  buffer->prev = reader->buffer;
  reader->buffer = buffer;
  return buffer;
}

void pop_input_buffer(preproc_reader *reader) {
  input_buffer *buffer = reader->buffer;
  for (const conditional_entry *c = buffer->if_stack; c; c = c->next)
    preproc_error_at_line(reader, DL_ERROR, c->line, 0, "unterminated #%s",
                          directive_name(c->kind));
  reader->state.skipping = 0;
  reader->buffer = buffer->prev;
  source_file *file = buffer->file;
  const unsigned char *to_free = buffer->to_free;
  free(buffer->notes);
  buffer->notes = nullptr;
  buffer->to_free = nullptr;
  buffer->if_stack = nullptr;
  // A buffer made by a client outside the obstack stays where it is.
  if (obstack_contains(&reader->buffer_obstack, buffer))
    obstack_free(&reader->buffer_obstack, buffer);
  if (file) {
    release_file_buffer(reader, file, to_free);
    notify_file_change(reader, LC_LEAVE, nullptr, 0, 0);
  } else {
    free(const_cast<unsigned char *>(to_free));
  }
}

void pop_all_buffers(preproc_reader *reader) {
  while (reader->buffer) pop_input_buffer(reader);
}

void notify_file_change(preproc_reader *reader, int reason, const char *file_name, uint32_t line,
                        int system_level) {
  linemap_set *maps = reader->line_maps;
  if (!maps) return;
  const ordinary_map *map = nullptr;
  ordinary_map *last = linemap_last_ordinary_map(maps);
  if (reason == LC_RENAME_VERBATIM && line == 0 && last && last->first_line == 0 && file_name &&
      last->file && strcmp(last->file, file_name) == 0 &&
      ordinary_map_line(last, maps->highest_location) == 2) {
    maps->highest_location = maps->highest_line = last->start;
    map = last;
  } else {
    map = linemap_start_map(maps, lc_reason(reason), unsigned(system_level), file_name, line);
    if (map) linemap_begin_line(maps, map->first_line, 127);
  }
  if (reader->cb.on_file_change) reader->cb.on_file_change(reader, map);
}
