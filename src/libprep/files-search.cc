// Include search: from a name and a start directory to a source_file.
//
// A search walks the directory chain from its start.  In each directory
// the name is mapped through the directory's remap file (when remap files
// are on), or joined to the directory; a path already known missing is
// skipped without a system call; a precompiled header next to the path is
// tried first while the main file is the only file found; then the path is
// opened.  When the walk reaches the head of the quote or bracket chain and
// an earlier search starting there found the name, that result is taken.
// Every result, a miss included, goes into the file hash under its start
// directory and under the chain heads the walk reached, the one that held
// the file included: one name found from any start is one record, so a
// header is entered (and its guard known) once.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/files-internal.h"
#include "libprep/files.h"
#include "libprep/input-buffer.h"
#include "libprep/mkdeps.h"
#include "libprep/pch-list.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/filenames.h"

namespace {

// How a search in one directory ended.
enum dir_result { DIR_MISSING, DIR_FOUND, DIR_FAILED };

const char *const NO_INCLUDE_PATH = "no include path in which to search for %s";

source_file *new_file_record(preproc_reader *reader, const char *name, include_dir *start,
                             int kind) {
  source_file *file = static_cast<source_file *>(checked_calloc(1, sizeof(source_file)));
  file->fd = -1;
  file->dir = start;
  file->name = checked_strdup(name);
  file->path = file->name;
  if (kind == FIND_PRE_INCLUDE)
    file->flags |= SOURCE_FILE_PRE_INCLUDE;
  else if (reader->buffer && reader->buffer->file)
    file->flags |= reader->buffer->file->flags & SOURCE_FILE_PRE_INCLUDE;
  return file;
}

void free_file_record(source_file *file) {
  if (file->path != file->name) free(const_cast<char *>(file->path));
  free(const_cast<char *>(file->name));
  free(file->pch_name);
  free(file);
}

void set_file_path(source_file *file, char *path) {
  if (file->path != file->name) free(const_cast<char *>(file->path));
  file->path = path ? path : file->name;
}

// Looks NAME up in DIR's remap pairs, then, while NAME has a directory
// part, in the remap pairs of that subdirectory with the rest of NAME.
char *remapped_path(preproc_reader *reader, include_dir *dir, const char *name) {
  for (;;) {
    if (!dir->remap_pairs) load_remap_file(dir);
    if (const char *path = find_remap_path(dir->remap_pairs, name)) return checked_strdup(path);
    const char *slash = strchr(name, '/');
    if (!slash || slash == name) return nullptr;
    char *part = checked_strndup(name, size_t(slash - name + 1));
    char *sub = join_dir_and_name(dir->name, part);
    free(part);
    dir = make_include_dir(reader, sub, dir->system_level);
    name = slash + 1;
  }
}

char *path_in_dir(preproc_reader *reader, include_dir *dir, const char *name) {
  if (reader->opts.use_remap_files)
    if (char *path = remapped_path(reader, dir, name)) return path;
  char *path = dir->path_builder ? dir->path_builder(name, dir) : join_dir_and_name(dir->name, name);
  if (path && reader->opts.canonicalise_system_paths && dir->system_level) {
    char *real = real_path_dup(path);
    if (real && strlen(real) < strlen(path)) {
      free(path);
      path = real;
    } else {
      free(real);
    }
  }
  return path;
}

// Whether a precompiled header may stand for the file being searched: only
// for an include of the main file itself, before any other file was found.
bool may_use_pch(preproc_reader *reader, const char *name) {
  if (!name[0] || !reader->cb.on_check_pch) return false;
  source_file *newest = reader->all_files;
  while (newest && (newest->flags & SOURCE_FILE_PRE_INCLUDE)) newest = newest->all_files_next;
  return newest && newest == reader->main_file;
}

// Looks for PATH.vch, a precompiled header or a directory of them.  Sets
// *EXAMINED when a candidate was looked at; returns the valid one or null.
char *probe_pch(preproc_reader *reader, source_file *file, const char *path, bool *examined) {
  char *pch = concat_strings(path, ".vch", nullptr);
  struct stat status;
  if (stat(pch, &status) != 0) {
    free(pch);
    return nullptr;
  }
  if (!S_ISDIR(status.st_mode)) {
    *examined = true;
    if (validate_pch_candidate(reader, file, pch)) return pch;
    free(pch);
    return nullptr;
  }
  char *found = nullptr;
  if (DIR *entries = opendir(pch)) {
    while (struct dirent *entry = readdir(entries)) {
      if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
      *examined = true;
      char *candidate = concat_strings(pch, "/", entry->d_name, nullptr);
      if (validate_pch_candidate(reader, file, candidate)) {
        found = candidate;
        break;
      }
      free(candidate);
    }
    closedir(entries);
  }
  free(pch);
  return found;
}

// Looks for FILE's name in FILE->dir.
dir_result search_dir(preproc_reader *reader, source_file *file, bool angle, int kind,
                      location_t location, bool *pch_examined) {
  char *path = path_in_dir(reader, file->dir, file->name);
  if (!path) return DIR_MISSING;
  if (path_known_missing(reader, path)) {
    free(path);
    return DIR_MISSING;
  }
  if (may_use_pch(reader, file->name)) {
    if (char *pch = probe_pch(reader, file, path, pch_examined)) {
      file->pch_name = pch;
      set_file_path(file, path);
      return DIR_FOUND;
    }
  }
  set_file_path(file, path);
  if (open_source_file(file)) return DIR_FOUND;
  if (file->open_errno != ENOENT) {
    // A file that exists answers an existence query without a message.
    if (kind != FIND_EXISTENCE) report_open_failure(reader, file, angle, location);
    return DIR_FAILED;
  }
  remember_missing_path(reader, path);
  set_file_path(file, nullptr);
  return DIR_MISSING;
}

// The file an earlier search from DIR found for NAME, or null.
source_file *cached_file(preproc_reader *reader, const char *name, include_dir *dir) {
  file_lookup_entry **slot = file_hash_slot(reader, name, false);
  for (file_lookup_entry *e = slot ? *slot : nullptr; e; e = e->next)
    if (e->start == dir) return e->file;
  return nullptr;
}

void add_hash_entry(preproc_reader *reader, source_file *file, include_dir *start,
                    location_t location) {
  file_lookup_entry **slot = file_hash_slot(reader, file->name, true);
  file_lookup_entry *entry = new_lookup_entry(reader);
  entry->next = *slot;
  entry->start = start;
  entry->location = location;
  entry->file = file;
  *slot = entry;
}

// The hook's path for a header no directory has, as a file of its own.
source_file *missing_header_from_hook(preproc_reader *reader, source_file *file) {
  if (!reader->cb.on_missing_header) return nullptr;
  file->dir = nullptr;
  const char *path = reader->cb.on_missing_header(reader, file->name, &file->dir);
  if (!path) return nullptr;
  set_file_path(file, checked_strdup(path));
  if (!open_source_file(file)) {
    set_file_path(file, nullptr);
    return nullptr;
  }
  file->all_files_next = reader->all_files;
  reader->all_files = file;
  return file;
}

void report_invalid_pch(preproc_reader *reader, location_t location) {
  preproc_error_at_location(reader, DL_ERROR, location,
                            "one or more PCH files were found, but they were invalid");
  if (!reader->opts.invalid_pch_warning)
    preproc_error_at_location(reader, DL_NOTE, location, "use -Winvalid-pch for more information");
}

source_file *current_file(preproc_reader *reader) {
  return reader->buffer ? reader->buffer->file : reader->main_file;
}

// The directory of the current file, as a search directory whose next is
// the quote chain.
include_dir *source_dir_of(preproc_reader *reader, source_file *file) {
  if (!file) return reader->quote_include;
  if (!file->directory_part) {
    const char *base = base_name(file->path);
    file->directory_part = checked_strndup(file->path, size_t(base - file->path));
  }
  int level = reader->buffer ? reader->buffer->sysp : 0;
  return make_include_dir(reader, checked_strdup(file->directory_part), level);
}

}  // namespace

char *join_dir_and_name(const char *dir, const char *name) {
  size_t length = strlen(dir);
  bool slash = length && dir[length - 1] != '/';
  return concat_strings(dir, slash ? "/" : "", name, nullptr);
}

include_dir *first_search_dir(preproc_reader *reader, const char *name, bool angle,
                              int include_type) {
  if (name[0] == '/') return &reader->no_search_path;
  source_file *current = current_file(reader);
  include_dir *dir;
  if (include_type == INCLUDE_NEXT && current && current->dir &&
      current->dir != &reader->no_search_path)
    dir = current->dir->next;
  else if (angle)
    dir = reader->bracket_include;
  else if (include_type == INCLUDE_COMMAND_LINE)
    dir = make_include_dir(reader, checked_strdup("./"), 0);
  else if (!reader->quote_ignores_source_dir)
    dir = source_dir_of(reader, current);
  else
    dir = reader->quote_include;
  if (!dir) preproc_error_here(reader, DL_ERROR, NO_INCLUDE_PATH, name);
  return dir;
}

source_file *find_file_record(preproc_reader *reader, const char *name, include_dir *start,
                              bool angle, int kind, location_t location) {
  // A broken invariant of the caller, reported as an internal error: the
  // search finds nothing and the reader goes on.
  if (!start) {
    preproc_error_here(reader, DL_ICE, "NULL directory in find_file");
    return nullptr;
  }
  // The slot is made when the result is recorded, so that a search whose
  // result is not kept leaves no empty slot behind.
  if (source_file *known = cached_file(reader, name, start)) return known;

  source_file *file = new_file_record(reader, name, start, kind);
  include_dir *passed_quote = nullptr;
  include_dir *passed_bracket = nullptr;
  source_file *taken = nullptr;
  bool pch_examined = false;
  if (kind != FIND_FAKE) {
    for (;;) {
      dir_result result = search_dir(reader, file, angle, kind, location, &pch_examined);
      if (result != DIR_MISSING) break;
      file->dir = file->dir->next;
      if (!file->dir) break;
      if (file->dir == reader->quote_include || file->dir == reader->bracket_include) {
        if (file->dir == reader->bracket_include)
          passed_bracket = file->dir;
        else
          passed_quote = file->dir;
        if ((taken = cached_file(reader, name, file->dir))) break;
      }
    }
  }
  include_dir *stop = file->dir;
  if (taken) {
    free_file_record(file);
    file = taken;
  } else if (kind != FIND_FAKE && !stop) {
    if (source_file *hooked = missing_header_from_hook(reader, file)) return hooked;
    if (pch_examined) report_invalid_pch(reader, location);
    if (kind == FIND_PRE_INCLUDE) {
      free_file_record(file);
      return nullptr;
    }
    if (kind != FIND_EXISTENCE) report_open_failure(reader, file, angle, location);
  }
  if (!taken) {
    file->all_files_next = reader->all_files;
    reader->all_files = file;
  }
  // A chain head the walk reached gets an entry too, so that a later
  // search starting there finds this file, wherever in the chain it lies
  // (the head itself included), without searching again.  A head that is
  // the start shares the start's entry, and a head whose own entry ended
  // the walk needs none.
  include_dir *taken_at = taken ? stop : nullptr;
  add_hash_entry(reader, file, start, location);
  if (passed_quote && start != passed_quote && taken_at != passed_quote)
    add_hash_entry(reader, file, passed_quote, location);
  if (passed_bracket && start != passed_bracket && taken_at != passed_bracket)
    add_hash_entry(reader, file, passed_bracket, location);
  return file;
}

void report_open_failure(preproc_reader *reader, source_file *file, bool angle,
                         location_t location) {
  const preproc_options &opts = reader->opts;
  bool from_system_header = reader->line_maps && reader->line_maps->highest_line >= 2 &&
                            reader->buffer && reader->buffer->sysp;
  bool wanted = opts.dep_style > (angle || from_system_header ? 1 : 0);
  if (wanted && opts.dep_missing_files && file->open_errno == ENOENT) {
    deps_add_dependency(reader, file->name);
    if (!opts.dep_missing_fatal) return;
  }
  errno = file->open_errno;
  // With dependency output a missing header is only a warning when its
  // dependency is not wanted; a wanted one would be left out of the rule.
  int level = opts.dep_style && !opts.dep_missing_fatal && !wanted ? DL_WARNING : DL_FATAL;
  preproc_errno_file_error(reader, level, file->path, location);
}

bool header_exists(preproc_reader *reader, const char *name, bool angle, int include_type) {
  include_dir *start = first_search_dir(reader, name, angle, include_type);
  if (!start) return false;
  source_file *file = find_file_record(reader, name, start, angle, FIND_EXISTENCE, 0);
  if (!file) return false;
  // The answer needs no descriptor; an #include of the file opens it again.
  close_source_file(file);
  return file->open_errno != ENOENT;
}

const char *find_header_path(preproc_reader *reader, const char *name, bool angle,
                             location_t location) {
  include_dir *start = first_search_dir(reader, name, angle, INCLUDE_PLAIN);
  if (!start) return nullptr;
  source_file *file = find_file_record(reader, name, start, angle, FIND_NORMAL, location);
  return !file || file->open_errno ? nullptr : file->path;
}

const char *find_and_claim_header(preproc_reader *reader, const char *name, bool angle,
                                  location_t location) {
  include_dir *start = first_search_dir(reader, name, angle, INCLUDE_PLAIN);
  if (!start) return nullptr;
  source_file *file = find_file_record(reader, name, start, angle, FIND_NORMAL, location);
  if (!file || file->open_errno) return nullptr;
  close_source_file(file);
  file->flags = uint8_t((file->flags & ~SOURCE_FILE_UNIT_STATE) | SOURCE_FILE_HEADER_UNIT |
                        SOURCE_FILE_ONCE_ONLY);
  reader->seen_once_only = true;
  return file->path;
}

int file_date_compare(preproc_reader *reader, const char *name, bool angle) {
  include_dir *start = first_search_dir(reader, name, angle, INCLUDE_PLAIN);
  if (!start) return -1;
  source_file *file = find_file_record(reader, name, start, angle, FIND_NORMAL, 0);
  if (!file || file->open_errno) return -1;
  close_source_file(file);
  source_file *current = current_file(reader);
  if (!current) return 0;
  return current->file_status.st_mtime < file->file_status.st_mtime ? 1 : 0;
}

void record_linemarker_include(preproc_reader *reader, const char *name) {
  source_file *current = current_file(reader);
  include_dir *dir = current && current->dir ? current->dir : &reader->no_search_path;
  find_file_record(reader, name, dir, false, FIND_FAKE, 0);
}

namespace {

// Whether a search for NAME found its file, at a location below LIMIT.
bool found_below(preproc_reader *reader, const char *name, uint64_t limit) {
  file_lookup_entry **slot = file_hash_slot(reader, name, false);
  for (file_lookup_entry *e = slot ? *slot : nullptr; e; e = e->next)
    if (e->start && e->file->open_errno == 0 && e->location < limit) return true;
  return false;
}

}  // namespace

bool file_was_included_before(preproc_reader *reader, const char *name, location_t location) {
  return found_below(reader, name, location);
}

bool file_was_included(preproc_reader *reader, const char *name) {
  return found_below(reader, name, uint64_t(1) << 32);
}

source_file *find_main_file(preproc_reader *reader, include_dir *dir, const char *name) {
  source_file *file = find_file_record(reader, name, dir, false, FIND_NORMAL, 0);
  return !file || file->open_errno ? nullptr : file;
}
