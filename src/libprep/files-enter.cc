// Entering found files: deciding whether a file is read at all (once-only
// files, include guards, precompiled headers, header units, identical
// copies of once-only files), reading it, stacking it as an input buffer
// with its line-map entry, and the bookkeeping when it is left.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/files-internal.h"
#include "libprep/files.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map.h"
#include "libprep/mkdeps.h"
#include "libprep/pch-list.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/ptr-hash.h"

namespace {

// The highest location the line maps leave alone when a file is entered.
const location_t LINE_MAP_CEILING = 0x6fffffff;

// Both texts must hold at least LENGTH bytes, so callers compare sizes first. Two empty texts are
// equal.
bool same_text(const unsigned char *a, const unsigned char *b, off_t length) {
  return memcmp(a, b, size_t(length)) == 0;
}

// Whether OTHER (an earlier file with FILE's size) holds FILE's text.
bool same_contents(preproc_reader *reader, source_file *file, source_file *other) {
  // FILE must already be loaded. OTHER's text is compared in place while its record still holds
  // it; once its buffer has been popped, the text has to be read from disk again.
  if (other->flags & SOURCE_FILE_BUFFER_VALID)
    return same_text(file->buffer, other->buffer, file->file_status.st_size);
  decoded_source_text copy = read_converted_source(other->path, reader->opts.input_charset_option);
  // The length is checked again on the fresh copy, because the bytes just read need not match the
  // size recorded earlier, and memcmp must not run past the shorter text. A failed read counts as
  // "different", so the file is entered rather than dropped.
  bool same = copy.text && off_t(copy.length) == file->file_status.st_size &&
              same_text(file->buffer, copy.text, file->file_status.st_size);
  // Reached on failure too; free accepts null.
  free(copy.allocation);
  return same;
}

// Whether FILE is a copy of a once-only file already seen (any earlier
// file for an #import).
bool copy_of_once_only_file(preproc_reader *reader, source_file *file, bool import) {
  for (source_file *other = reader->all_files; other; other = other->all_files_next) {
    // A file that could not be opened has no text to compare.
    if (other == file || other->open_errno) continue;
    if (!import && !(other->flags & SOURCE_FILE_ONCE_ONLY)) continue;
    // Modification time and size are cheap filters that run before a comparison which may read a
    // whole file. A 120-byte header is never compared with one of 121 bytes, and equal sizes with
    // different times are also treated as different files.
    if (other->file_status.st_mtime != file->file_status.st_mtime ||
        other->file_status.st_size != file->file_status.st_size)
      continue;
    if (same_contents(reader, file, other)) return true;
  }
  return false;
}

// The line of the highest line start, looked up in the last ordinary map. The result is 0 when
// there are no line maps or no map has been added yet, so callers that subtract from it must test
// for 0.
uint32_t current_line(preproc_reader *reader) {
  const ordinary_map *map = reader->line_maps ? linemap_last_ordinary_map(reader->line_maps)
                                              : nullptr;
  return map ? ordinary_map_line(map, reader->line_maps->highest_line) : 0;
}

const char *current_map_file(preproc_reader *reader, const char *fallback) {
  const ordinary_map *map = reader->line_maps ? linemap_last_ordinary_map(reader->line_maps)
                                              : nullptr;
  return map ? map->file : fallback;
}

// Hands the file to the client's precompiled-header reader instead.
void read_pch_instead(preproc_reader *reader, source_file *file) {
  // With a hook the descriptor is passed to the client; without one it is closed here. In both
  // cases the record then forgets it, and clearing pch_name keeps a later include from taking this
  // branch again with a freed name.
  if (reader->cb.on_read_pch)
    reader->cb.on_read_pch(reader, file->pch_name, file->fd, file->path);
  else
    close_source_file(file);
  file->fd = -1;
  free(file->pch_name);
  file->pch_name = nullptr;
}

// Offers FILE to the client as a header unit; true when it became one (its
// import line has then been pushed as text).
bool translate_to_header_unit(preproc_reader *reader, source_file *file, location_t location) {
  // Without a hook, or when the hook returns null, nothing has been pushed and the caller goes on
  // to read the file as text.
  if (!reader->cb.on_translate_include) return false;
  char *unit = reader->cb.on_translate_include(reader, reader->line_maps, location, file->path);
  if (!unit) return false;
  static const unsigned char blank_lines[] = "\n\n";
  // Buffers form a stack, so the blank lines pushed first are read after the import line pushed on
  // top of them. They are static text and get no to_free.
  push_input_buffer(reader, blank_lines, 2, true);
  char *line = concat_strings(unit, "\n", nullptr);
  free(unit);
  input_buffer *buffer =
      push_input_buffer(reader, reinterpret_cast<unsigned char *>(line), strlen(line), true);
  // The buffer takes over the heap line through to_free. If the push failed, nobody else holds the
  // line and it is freed here.
  if (buffer)
    buffer->to_free = reinterpret_cast<unsigned char *>(line);
  else
    free(line);
  // Marking the unit once-only makes enter_file_buffer reject later includes at its first test, so
  // the import line is pushed a single time.
  file->flags = uint8_t((file->flags & ~SOURCE_FILE_UNIT_STATE) | SOURCE_FILE_HEADER_UNIT |
                        SOURCE_FILE_ONCE_ONLY);
  reader->seen_once_only = true;
  return true;
}

void add_dependency_once(preproc_reader *reader, source_file *file, int level) {
  // System headers need a higher dep_style. At style 1 a file of level 0 is recorded and one of
  // level 1 or 2 is not; at style 2 both are; at style 0 neither is.
  if (reader->opts.dep_style <= (level ? 1 : 0)) return;
  // times_entered still has its value from before this entry, so this must run ahead of
  // push_file_buffer, which increments it. Otherwise no file would ever be recorded.
  if (file->times_entered || !file->path[0]) return;
  if (file == reader->main_file && reader->opts.dep_skip_main_file) return;
  deps_add_dependency(reader, file->path);
}

// Pushes FILE's text as the current buffer.
void push_file_buffer(preproc_reader *reader, source_file *file, int level) {
  bool clean = reader->opts.input_preprocessed && !reader->opts.directives_only_mode;
  ++file->times_entered;
  input_buffer *buffer =
      push_input_buffer(reader, file->buffer, size_t(file->file_status.st_size), clean);
  if (buffer) {
    // The buffer owns the text from now on; it is handed back when popped.
    file->flags &= ~SOURCE_FILE_BUFFER_VALID;
    buffer->file = file;
    buffer->sysp = uint8_t(level);
    buffer->to_free = file->buffer_base;
  }
  // Guard detection starts afresh for the new file. If the state is still valid when the file is
  // left, release_file_buffer stores the macro found in the file's record.
  reader->guard.valid = true;
  reader->guard.guard_macro = nullptr;
}

void enter_line_maps(preproc_reader *reader, source_file *file, int include_type, int level,
                     bool header_unit) {
  linemap_set *maps = reader->line_maps;
  bool from_directive = include_type == INCLUDE_PLAIN || include_type == INCLUDE_NEXT ||
                        include_type == INCLUDE_IMPORT;
  // A header unit gets no LC_ENTER, because its import line is read as part of the includer.
  if (header_unit) {
    if (from_directive && maps) {
      // Only includes that come from a directive step the location back by one; command-line,
      // default and main files do not. At the ceiling it stays as it is.
      if (maps->highest_location != LINE_MAP_CEILING) --maps->highest_location;
      uint32_t line = current_line(reader);
      linemap_begin_line(maps, line ? line - 1 : 0, 0);
    }
    return;
  }
  if (from_directive && maps && maps->highest_location != LINE_MAP_CEILING)
    --maps->highest_location;
  notify_file_change(reader, LC_ENTER, file->path,
                     include_type == INCLUDE_MAIN_FILE_PREPROCESSED ? 0 : 1, level);
}

}  // namespace

// Makes the text available in FILE->buffer, reading it at most once while it stays valid. After
// the buffer has been pushed and popped the flag is clear, so a second entry opens and reads the
// file again.
bool read_source_file(preproc_reader *reader, source_file *file, location_t location) {
  if (file->flags & SOURCE_FILE_BUFFER_VALID) return true;
  if ((file->flags & SOURCE_FILE_DONT_READ) || file->open_errno) return false;
  if (file->fd == -1 && !open_source_file(file)) {
    report_open_failure(reader, file, false, location);
    return false;
  }
  bool read = read_file_contents(reader, file, location, reader->opts.input_charset_option);
  // A failed read is remembered, and later calls return false without trying again. The descriptor
  // is closed after success and failure alike.
  if (!read) file->flags |= SOURCE_FILE_DONT_READ;
  close_source_file(file);
  return read;
}

// Returns true when something was stacked. False covers both a file that is rightly skipped and
// one that failed, so callers cannot tell these apart. The tests that need no text come first,
// which lets a guarded or once-only file be skipped without being read.
bool enter_file_buffer(preproc_reader *reader, source_file *file, int include_type,
                       location_t location) {
  if (file->flags & SOURCE_FILE_ONCE_ONLY) return false;
  bool import = include_type == INCLUDE_IMPORT;
  if (import) {
    // The file is marked even if it was entered earlier by a plain #include; in that case it is
    // skipped now and by every later include. A first #import marks it and carries on.
    mark_once_only(reader, file);
    if (file->times_entered) return false;
  }
  // The guard counts only while its macro is defined. After an #undef the file is read again.
  if (file->guard_macro && ident_is_macro(file->guard_macro)) return false;
  if (file->pch_name) {
    read_pch_instead(reader, file);
    return false;
  }
  bool main_type = include_type == INCLUDE_MAIN_FILE || include_type == INCLUDE_MAIN_FILE_PREPROCESSED;
  // The client is asked only while no unit-state bit is set. #include_next and main files are
  // never offered.
  if (include_type != INCLUDE_NEXT && !main_type && !(file->flags & SOURCE_FILE_UNIT_STATE)) {
    if (translate_to_header_unit(reader, file, location)) {
      enter_line_maps(reader, file, include_type, 0, true);
      return true;
    }
    file->flags |= SOURCE_FILE_ORDINARY;
  }
  // The text must be loaded from here on, since the search for copies below compares FILE->buffer.
  if (!read_source_file(reader, file, location)) return false;

  if (const pch_file_list *list = current_pch_file_list()) {
    // A plain #include consults the list only if it holds once-only files; an #import always does.
    // A match means the precompiled header already covers the file, so it is skipped, and the
    // #include case still needs the once-only mark that #import set above.
    if ((import || list->have_once_only) && file_in_pch_list(file, import)) {
      if (!import) mark_once_only(reader, file);
      return false;
    }
  }
  // seen_once_only spares the walk over all files while nothing is once-only. For an #import it is
  // already true, because mark_once_only ran above.
  if (reader->seen_once_only && copy_of_once_only_file(reader, file, import)) return false;

  // Read before the push, while reader->buffer is still the includer. The higher level wins: a
  // header from a level 0 directory included by a level 1 header gets level 1, so whatever a
  // system header includes is at least as much a system header.
  int level = reader->buffer ? reader->buffer->sysp : 0;
  if (file->dir) level = std::max(level, int(file->dir->system_level));
  add_dependency_once(reader, file, level);
  push_file_buffer(reader, file, level);
  enter_line_maps(reader, file, include_type, level, false);
  return true;
}

bool enter_include(preproc_reader *reader, const char *name, bool angle, int include_type,
                   location_t location) {
  // Clears the location of the last token lexed, so it does not point at unrelated text. The
  // comparison with the base keeps the -1 index inside the run when no token has been lexed.
  if (include_type == INCLUDE_COMMAND_LINE && reader->cur_token > reader->base_run.base)
    reader->cur_token[-1].location = 0;
  include_dir *dir = first_search_dir(reader, name, angle, include_type);
  if (!dir) return false;
  int kind = include_type == INCLUDE_DEFAULT ? FIND_PRE_INCLUDE : FIND_NORMAL;
  source_file *file = find_file_record(reader, name, dir, angle, kind, location);
  if (!file) return false;
  return enter_file_buffer(reader, file, include_type, location);
}

// An absolute name skips the search path; any other is looked up from "./", not from the directory
// of the main file. Failure is not reported to the caller.
void enter_command_line_include(preproc_reader *reader, const char *name) {
  if (reader->cur_token > reader->base_run.base) reader->cur_token[-1].location = 0;
  include_dir *dir = name[0] == '/' ? &reader->no_search_path
                                    : make_include_dir(reader, checked_strdup("./"), 0);
  location_t location = reader->line_maps ? reader->line_maps->highest_line : 0;
  source_file *file = find_file_record(reader, name, dir, false, FIND_NORMAL, location);
  if (file) enter_file_buffer(reader, file, INCLUDE_COMMAND_LINE, location);
}

// Relative names are searched along the bracket chain only, never the quote chain. An empty chain
// is an error rather than a silent skip.
void enter_default_include(preproc_reader *reader, const char *name) {
  include_dir *dir = name[0] == '/' ? &reader->no_search_path : reader->bracket_include;
  if (!dir) {
    preproc_error_here(reader, DL_ERROR, "no include path in which to search for %s", name);
    return;
  }
  location_t location = reader->line_maps ? reader->line_maps->highest_line : 0;
  source_file *file = find_file_record(reader, name, dir, true, FIND_PRE_INCLUDE, location);
  if (file) enter_file_buffer(reader, file, INCLUDE_DEFAULT, location);
}

void release_file_buffer(preproc_reader *reader, source_file *file, const unsigned char *text) {
  // A guard already known for the file is kept. A new one is taken only if the state stayed valid
  // to the end of the file.
  if (reader->guard.valid && !file->guard_macro) file->guard_macro = reader->guard.guard_macro;
  // Cleared so that the includer, which becomes current again, does not inherit this file's guard.
  reader->guard.valid = false;
  // push_file_buffer hands over buffer_base, so TEXT normally matches that pointer. The record's
  // pointers are dropped before the free below, or a later comparison could read freed memory.
  // Text that does not belong to the record is still freed.
  if (text && (text == file->buffer || text == file->buffer_base)) {
    file->buffer = nullptr;
    file->buffer_base = nullptr;
    file->flags &= ~SOURCE_FILE_BUFFER_VALID;
  }
  free(const_cast<unsigned char *>(text));
}

void retrofit_main_file_dir(preproc_reader *reader) {
  input_buffer *buffer = reader->buffer;
  if (!buffer || buffer->prev)
    VORN_UNREACHABLE_AT("libprep/files", 1174, "cpp_retrofit_as_include",
                        "the main file is retrofitted while its buffer is the only one");
  source_file *main = reader->main_file;
  for (include_dir *dir = reader->quote_include; main && dir; dir = dir->next) {
    size_t length = strlen(dir->name);
    // The name must continue with '/' right after the directory. With "src", "src/main.c" matches,
    // but "srcs/a.c" has 's' at index 3 and does not.
    if (strncmp(main->name, dir->name, length) != 0 || main->name[length] != '/') continue;
    main->dir = dir;
    // The main file is already stacked, so its level is raised in place, and an LC_RENAME with the
    // same name and line tells the line maps about it. The first matching directory decides.
    if (dir->system_level) {
      buffer->sysp = 1;
      notify_file_change(reader, LC_RENAME, current_map_file(reader, main->path),
                         current_line(reader), 1);
    }
    break;
  }
  // Whatever was read before this point no longer counts against a guard around the rest of the
  // file.
  reader->guard.valid = true;
  reader->guard.guard_macro = nullptr;
}

// Level 0 is an ordinary file, 1 a system header and 2 a system header with C linkage. C_LINKAGE
// has no effect unless SYSTEM_HEADER is set.
void set_system_header_level(preproc_reader *reader, bool system_header, bool c_linkage) {
  int level = system_header ? (c_linkage ? 2 : 1) : 0;
  if (reader->buffer) reader->buffer->sysp = uint8_t(level);
  const char *name = reader->buffer && reader->buffer->file ? reader->buffer->file->path : "";
  notify_file_change(reader, LC_RENAME, current_map_file(reader, name), current_line(reader),
                     level);
}

// Both writes belong together: the flag stops this file from being entered again, and
// seen_once_only turns on the search for copies under other names.
void mark_once_only(preproc_reader *reader, source_file *file) {
  file->flags |= SOURCE_FILE_ONCE_ONLY;
  reader->seen_once_only = true;
}

// Keeps the level of the current buffer, so only the reason and name change.
void announce_file_change(preproc_reader *reader, int reason, const char *name) {
  int level = reader->buffer ? reader->buffer->sysp : 0;
  notify_file_change(reader, reason, name, current_line(reader), level);
}

namespace {

// Collects the path of a file that could use an include guard.
int collect_unguarded(void **slot, void *data) {
  const file_lookup_entry *newest = static_cast<const file_lookup_entry *>(*slot);
  std::pair<preproc_reader *, std::vector<const char *> *> *out =
      static_cast<std::pair<preproc_reader *, std::vector<const char *> *> *>(data);
  if (!newest || !newest->start) return 1;
  const source_file *file = newest->file;
  // Only files entered exactly once are listed; the main file, once-only files and those with a
  // known guard are left out.
  if (file->times_entered == 1 && !(file->flags & SOURCE_FILE_ONCE_ONLY) && !file->guard_macro &&
      file != out->first->main_file)
    out->second->push_back(file->path);
  return 1;
}

}  // namespace

void print_guard_report(preproc_reader *reader) {
  std::vector<const char *> paths;
  std::pair<preproc_reader *, std::vector<const char *> *> data(reader, &paths);
  ptr_hash_table_for_each(reader->file_hash, collect_unguarded, &data);
  if (paths.empty()) return;
  // Hash order is arbitrary, so sorting makes the report repeatable. The comparison uses strcmp
  // because comparing the pointers would sort by address. The paths are borrowed from the file
  // records.
  std::sort(paths.begin(), paths.end(),
            [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  fputs("Multiple include guards may be useful for:\n", stderr);
  for (const char *path : paths) fprintf(stderr, "%s\n", path);
}

void report_include_guards(preproc_reader *reader) { print_guard_report(reader); }

// Goes through the same checks as an include, with location 0 since no directive names the main
// file.
bool stack_main_file(preproc_reader *reader, source_file *file, int include_type) {
  return enter_file_buffer(reader, file, include_type, 0);
}

// The accessors below return pointers into the records, not copies; this one gives the stored
// name, which is separate from the path used for opening.
const char *file_name_of(const source_file *file) { return file->name; }
const struct stat *file_stat_of(const source_file *file) { return &file->file_status; }
include_dir *file_dir_of(const source_file *file) { return file->dir; }
const char *include_dir_name(const include_dir *dir) { return dir->name; }
input_buffer *current_input_buffer(preproc_reader *reader) { return reader->buffer; }
source_file *buffer_file_of(const input_buffer *buffer) { return buffer->file; }
input_buffer *previous_input_buffer(const input_buffer *buffer) { return buffer->prev; }
