// Source files and include search: finding the file an #include names,
// remembering every search, deciding whether a found file is entered, and
// stacking it as an input buffer.
//
// Every file looked for gets one source_file record on the reader's list of
// all files.  The file hash maps a name to the records found for it, one
// entry per directory a search started at, so that a second #include of
// the same name from the same place costs one probe.  The directory hash
// keeps one include_dir per directory name, and the negative table keeps
// the full paths already known not to exist, so that a directory is never
// asked twice for a missing name.
#ifndef VORN_LIBPREP_INCLUDE_SEARCH_H
#define VORN_LIBPREP_INCLUDE_SEARCH_H

#include <cstdint>
#include <sys/stat.h>

#include "libprep/include-dir.h"
#include "libprep/line-map.h"
#include "libprep/source-file.h"

struct preproc_reader;
struct input_buffer;

// What a search is for.
enum find_kind : int {
  FIND_NORMAL = 0,
  FIND_FAKE = 1,         // record only, nothing opened (linemarker flag 1)
  FIND_PRE_INCLUDE = 2,  // a missing file is silent
  FIND_EXISTENCE = 3,    // __has_include: no message
};

// How a file is being stacked.
enum include_type : int {
  INCLUDE_PLAIN = 0,
  INCLUDE_NEXT = 1,
  INCLUDE_IMPORT = 2,
  INCLUDE_COMMAND_LINE = 3,
  INCLUDE_DEFAULT = 4,
  INCLUDE_MAIN_FILE = 5,
  INCLUDE_MAIN_FILE_PREPROCESSED = 6,
};

// One entry of the file hash (a search for the file's name starting at
// START gives FILE) or of the directory hash (START null, DIR the payload).
struct file_lookup_entry {
  file_lookup_entry *next;
  include_dir *start;
  location_t location;
  union {
    source_file *file;
    include_dir *dir;
  };
};

// The tables.
void init_file_tables(preproc_reader *reader);
void free_file_tables(preproc_reader *reader);
void reset_file_tables(preproc_reader *reader);

// Directories and the search chains.  A directory made here belongs to the
// directory hash and is freed with the tables, also when it is passed to
// set_search_chains; a record the client made stays the client's.
include_dir *make_include_dir(preproc_reader *reader, char *name, int system_level);
void set_search_chains(preproc_reader *reader, include_dir *quote, include_dir *bracket,
                       bool quote_ignores_source_dir);
include_dir *first_search_dir(preproc_reader *reader, const char *name, bool angle,
                              int include_type);

// Searching.
source_file *find_file_record(preproc_reader *reader, const char *name, include_dir *start,
                              bool angle, int kind, location_t location);
void report_open_failure(preproc_reader *reader, source_file *file, bool angle,
                         location_t location);
bool header_exists(preproc_reader *reader, const char *name, bool angle, int include_type);
const char *find_and_claim_header(preproc_reader *reader, const char *name, bool angle,
                                  location_t location);
const char *find_header_path(preproc_reader *reader, const char *name, bool angle,
                             location_t location);
int file_date_compare(preproc_reader *reader, const char *name, bool angle);
void record_linemarker_include(preproc_reader *reader, const char *name);
bool file_was_included(preproc_reader *reader, const char *name);
bool file_was_included_before(preproc_reader *reader, const char *name, location_t location);

// Whether PATH is in the negative table.
bool path_known_missing(preproc_reader *reader, const char *path);

// Entering files.
bool read_source_file(preproc_reader *reader, source_file *file, location_t location);
bool enter_file_buffer(preproc_reader *reader, source_file *file, int include_type,
                       location_t location);
bool enter_include(preproc_reader *reader, const char *name, bool angle, int include_type,
                   location_t location);
void enter_command_line_include(preproc_reader *reader, const char *name);
void enter_default_include(preproc_reader *reader, const char *name);
void release_file_buffer(preproc_reader *reader, source_file *file, const unsigned char *text);
void retrofit_main_file_dir(preproc_reader *reader);
void set_system_header_level(preproc_reader *reader, bool system_header, bool c_linkage);
void mark_once_only(preproc_reader *reader, source_file *file);
void announce_file_change(preproc_reader *reader, int reason, const char *name);

// The finish-time list of files that could use include guards.
void print_guard_report(preproc_reader *reader);

// The reader's main-file and finish steps: the main file found in DIR
// (null when missing), stacked with INCLUDE_TYPE; the guard report.
source_file *find_main_file(preproc_reader *reader, include_dir *dir, const char *name);
bool stack_main_file(preproc_reader *reader, source_file *file, int include_type);
void report_include_guards(preproc_reader *reader);

// Accessors.
const char *file_name_of(const source_file *file);
const struct stat *file_stat_of(const source_file *file);
include_dir *file_dir_of(const source_file *file);
const char *include_dir_name(const include_dir *dir);
input_buffer *current_input_buffer(preproc_reader *reader);
source_file *buffer_file_of(const input_buffer *buffer);
input_buffer *previous_input_buffer(const input_buffer *buffer);

#endif
