// Source input for diagnostics: the source-file cache, location expansion,
// string-concatenation records and the line-table dumps.
//
// Everything here that takes a location reads `global_line_table`, which
// the client sets; the drivers have no line table and never call these
// with one missing.  The source-file cache is owned by the diagnostic
// engine and made on first use: 16 slots of partly read files, each
// remembering a sample of line positions so that going back is cheap
// (input-cache.cc).  Expansion turns a location into file, line and
// column (input.cc); the dumps print the line table's statistics and its
// location map (input-dump.cc).
#ifndef VORN_INPUT_H
#define VORN_INPUT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hash-table.h"
#include "libprep/line-map.h"
#include "vec.h"

struct column_width_policy;

// The line table every location is looked up in; null when there is none.
extern linemap_set *global_line_table;

// Which point of a location's range an expansion describes.
enum location_aspect {
  LOCATION_ASPECT_CARET = 0,
  LOCATION_ASPECT_START = 1,
  LOCATION_ASPECT_FINISH = 2
};

// Expansion.

// LOC expanded at its expansion point (EXPANSION_POINT) or at its spelling
// point after unwinding past macros of system headers; ASPECT picks the
// caret or an end of its range.  Ad-hoc locations give their client data.
expanded_source_location expand_location_1(location_t loc, bool expansion_point, int aspect);
expanded_source_location expand_source_location(location_t loc);
expanded_source_location expand_spelling_location(location_t loc,
                                                  int aspect = LOCATION_ASPECT_CARET);
expanded_source_location expand_at_spelling_point(location_t loc, int aspect);
location_t expansion_point_of(location_t loc);
// LOC, unless it lies in a system header and its expansion point does not.
location_t system_header_expansion_point(location_t loc);
// CARET's pure location combined with the range from START's start to
// FINISH's finish.
location_t make_range_location(location_t caret, location_t start, location_t finish);
location_t make_location_with_range(location_t caret, source_range range);
// The display column of XLOC's byte column, measured on its source line.
int display_column_of(const column_width_policy &policy, const expanded_source_location &xloc);
// Whether LOC was spelled at the built-in location.
bool spelled_at_builtin_location(location_t loc);
// Whether A and B, the file names of expansions or of line maps (null for
// none), name the same file.
bool same_file(const char *a, const char *b);

// String-literal concatenation: which pieces were joined into one literal.

struct concat_record {
  int32_t count;
  location_t *locations;  // owned
};

struct string_concat_entry {
  location_t key;  // 0 empty, 1 deleted
  concat_record *record;
};

struct string_concat_traits {
  typedef string_concat_entry value_type;
  typedef location_t compare_type;
  static uint32_t hash(const value_type &v) { return v.key; }
  static bool equal(const value_type &v, location_t key) { return v.key == key; }
};

struct string_concat_db {
  hash_table<string_concat_traits> map;
};

string_concat_db *create_string_concat_db();
// Frees the records and the database.
void free_string_concat_db(string_concat_db *db);
// The key the records of LOC are filed under: the start of the range of
// its spelling point.
location_t string_concat_key(location_t loc);
// Records that COUNT (at least 2) pieces at LOCATIONS were joined; filed
// under the first piece, replacing an earlier record of it.  Nothing is
// recorded for a first piece at a reserved location.
void record_string_concatenation(string_concat_db *db, int count, const location_t *locations);
// The pieces of the literal at LOC; false when none were recorded.
bool get_string_concatenation(string_concat_db *db, location_t loc, int *count,
                              location_t **locations);
// The slot holding KEY, or the empty slot that ends its probe sequence.
string_concat_entry *string_concat_map_find_slot(string_concat_db *db, location_t key);

// Dumps of the global line table.

void print_line_table_statistics();
void dump_location_info(FILE *stream);
// Writes the statistics line for VALUE: "%5lu%c" with a unit of ' ', 'k'
// or 'M'.
void print_scaled_statistic(FILE *stream, const char *label, uint64_t value);

// Where dump_location_info sends its notes about locations.  Until the
// diagnostic engine installs its own, notes go plainly to standard error.
typedef void (*location_note_fn)(location_t loc, const char *format, va_list args);
// Installs HOOK (null restores the plain one); returns the previous hook.
location_note_fn set_location_note_hook(location_note_fn hook);

// The source-file cache.

// One line of a file: its text without the newline; TEXT is null for none.
struct char_span {
  const char *text;
  size_t length;
  explicit operator bool() const { return text != nullptr; }
};

// Where a line lies in a slot's data.
struct source_line_record {
  uint64_t line;
  uint64_t start;  // offset of its first byte
  uint64_t end;    // offset of its newline, or of the end of the data
};

const unsigned SOURCE_FILE_CACHE_SLOTS = 16;
// Checkpoints kept per file: when they reach this many, the window they
// sample doubles until fewer remain (input-cache.cc).
const unsigned SOURCE_LINE_RECORD_LIMIT = 200;
const size_t SOURCE_FILE_FIRST_BUFFER = 4096;

struct source_file_slot {
  uint32_t use_count;   // 0 for a free slot
  char *path;           // owned copy; null for a free slot
  FILE *stream;         // open while bytes remain to be read
  char *data;           // the file's bytes
  int32_t data_offset;  // bytes from the allocation to DATA
  uint64_t size;        // usable bytes after DATA
  uint64_t bytes_read;
  uint64_t line_start;            // offset of the next line to hand out
  source_line_record last_line;   // the last one handed out; line 0 before the first
  bool missing_final_newline;     // of the last line handed out
  // Checkpoints by line: the first line that starts in each window of
  // RECORD_WINDOW bytes read so far.
  vec<source_line_record> *line_records;
  uint64_t record_window;  // a power of two; 1 until the checkpoints first fill up
};

// Names the character set of the file at PATH, or null for none.
typedef const char *(*input_charset_fn)(const char *path);

struct source_file_cache {
  source_file_slot *slots;
  input_charset_fn charset_callback;
  bool skip_bom;
};

void source_file_cache_init(source_file_cache *cache);
void source_file_cache_set_input_context(source_file_cache *cache, input_charset_fn callback,
                                         bool skip_bom);
// Frees CACHE's slots (not the record itself).
void source_file_cache_release(source_file_cache *cache);
source_file_slot *lookup_file(source_file_cache *cache, const char *path);
source_file_slot *source_file_cache_add_file(source_file_cache *cache, const char *path);
void forcibly_evict_file(source_file_cache *cache, const char *path);
// Line NUMBER (1-based) of SLOT's file.
char_span read_line_num(source_file_slot *slot, uint64_t number);
// The slot the next file opened in CACHE goes to, and the highest use
// count seen while choosing it.
source_file_slot *cache_victim_slot(source_file_cache *cache, uint32_t *highest);

// The diagnostic engine's cache, made on first use; null until then.
extern source_file_cache *diagnostic_file_cache;
source_file_cache *diagnostic_file_cache_init();
// Destroys the engine's cache.
void source_file_cache_discard();
void diagnostics_file_cache_forcibly_evict_file(const char *path);

// Line LINE (1-based) of the file at PATH, read through the engine's cache.
char_span read_source_line(const char *path, int line);
// Whether the last line handed out of the file at PATH lacked a newline.
bool source_file_lacks_final_newline(const char *path);

#endif
