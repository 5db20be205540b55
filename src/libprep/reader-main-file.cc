// Entering the main file, and the reader's finish step.
//
// Preprocessed input starts with a linemarker naming the original file.
// When that linemarker renamed the map the file entry had just opened, the
// two maps describe the same place, and they are folded into one so that
// the main file has a single map at the start.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libprep/directives.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/include-search.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/mkdeps.h"
#include "libprep/reader.h"
#include "libprep/source-file.h"

namespace {

// Include types for stacking the main file.
const int INCLUDE_MAIN = 5;
const int INCLUDE_MAIN_PREPROCESSED = 6;

// Main-file search places.
const uint8_t SEARCH_QUOTE_CHAIN = 2;
const uint8_t SEARCH_BRACKET_CHAIN = 3;

include_dir *main_file_directory(preproc_reader *reader) {
  if (reader->opts.input_preprocessed) return &reader->no_search_path;
  switch (reader->opts.main_file_search) {
    case SEARCH_QUOTE_CHAIN:
      return reader->quote_include;
    case SEARCH_BRACKET_CHAIN:
      return reader->bracket_include;
    default:
      return &reader->no_search_path;
  }
}

// Whether TEXT (LENGTH bytes) starts with a linemarker for line 0 or 1.
bool starts_with_line_one_marker(const unsigned char *text, size_t length) {
  return length > 4 && text[0] == '#' && text[1] == ' ' && (text[2] == '0' || text[2] == '1') &&
         text[3] == ' ';
}

// Runs the linemarker that starts a preprocessed input file; false, with
// the tokens looked at left to be read again, when there is none.
bool run_initial_linemarker(preproc_reader *reader) {
  const preproc_token *token = _cpp_lex_direct(reader);
  if (token->kind == TK_HASH) {
    const preproc_token *next = _cpp_lex_direct(reader);
    _cpp_backup_tokens(reader, 1);
    if (next->kind == TK_NUMBER && dispatch_directive(reader, token->flags & TOK_WHITE_BEFORE))
      return true;
  }
  _cpp_backup_tokens(reader, 1);
  return false;
}

// A verbatim rename to line 1 of MAP's file: the start of a preprocessed
// main file without a linemarker of its own.
void announce_main_file(preproc_reader *reader, const ordinary_map *map) {
  notify_file_change(reader, LC_RENAME_VERBATIM, map->file, 1, map->sysp);
}

}  // namespace

bool fold_verbatim_rename(linemap_set *set) {
  if (set->ordinary_used < 2) return false;
  ordinary_map *last = &set->ordinary_maps[set->ordinary_used - 1];
  // The line maps record a verbatim rename as a plain rename.
  if (last->reason != LC_RENAME) return false;
  ordinary_map *earlier = last - 1;
  set->highest_location = earlier->start;
  set->highest_line = earlier->start;
  earlier->sysp = last->sysp;
  earlier->column_and_range_bits = last->column_and_range_bits;
  earlier->range_bits = last->range_bits;
  earlier->file = last->file;
  earlier->first_line = last->first_line;
  earlier->included_from = last->included_from;
  --set->ordinary_used;
  set->ordinary_cache = 0;
  return true;
}

void read_working_directory_line(preproc_reader *reader) {
  const input_buffer *buffer = reader->buffer;
  if (!buffer) return;
  const unsigned char *line = buffer->next_line;
  size_t left = buffer->limit > line ? size_t(buffer->limit - line) : 0;
  if (!starts_with_line_one_marker(line, left)) return;

  preproc_token *hash = _cpp_lex_direct(reader);
  uint8_t saved = reader->state.in_directive;
  reader->state.in_directive = 1;
  preproc_token *number = _cpp_lex_direct(reader);
  preproc_token *name = _cpp_lex_direct(reader);
  reader->state.in_directive = saved;
  (void)number;
  const unsigned char *text = name->value.str.text;
  size_t length = name->value.str.length;
  if (hash->kind == TK_HASH && name->kind == TK_STRING && length >= 5 &&
      text[length - 3] == '/' && text[length - 2] == '/') {
    if (reader->cb.on_dir_change) {
      // The directory keeps one slash of the two.
      char *directory = static_cast<char *>(malloc(length - 2));
      memcpy(directory, text + 1, length - 3);
      directory[length - 3] = 0;
      reader->cb.on_dir_change(reader, directory);
      free(directory);
    }
    return;
  }
  _cpp_backup_tokens_direct(reader, 3);
}

const char *preproc_enter_main_file(preproc_reader *reader, const char *file_name, bool injected) {
  if (reader->deps || reader->opts.dep_style) deps_add_main_target(reader, file_name);

  source_file *file = find_main_file(reader, main_file_directory(reader), file_name);
  if (!file) return nullptr;
  reader->main_file = file;
  bool preprocessed = reader->opts.input_preprocessed;
  int include_type = injected || preprocessed ? INCLUDE_MAIN_PREPROCESSED : INCLUDE_MAIN;
  if (!stack_main_file(reader, file, include_type)) return nullptr;

  if (preprocessed) {
    const unsigned char *text = file->buffer;
    size_t length = size_t(file->file_status.st_size);
    if (text && starts_with_line_one_marker(text, length) && run_initial_linemarker(reader)) {
      read_working_directory_line(reader);
      fold_verbatim_rename(reader->line_maps);
    } else if (ordinary_map *map = linemap_last_ordinary_map(reader->line_maps)) {
      map->first_line = 1;
      announce_main_file(reader, map);
    }
  }
  ordinary_map *map = linemap_last_ordinary_map(reader->line_maps);
  if (!map) return nullptr;
  reader->main_loc = map->start;
  return map->file;
}

void preproc_finish(preproc_reader *reader, FILE *deps_stream) {
  if (reader->opts.unused_macro_warning) warn_unused_macros(reader);
  pop_all_buffers(reader);
  if (deps_stream) deps_write_rules(reader, deps_stream);
  if (reader->opts.list_included_names) report_include_guards(reader);
}
