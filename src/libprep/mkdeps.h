// Make-style dependency output: the record of a run's targets and the files
// it read, written at the end as make rules, and saved to and restored from
// a binary stream beside a precompiled header.
#ifndef VORN_LIBPREP_MKDEPS_H
#define VORN_LIBPREP_MKDEPS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct preproc_reader;

// A growable list of heap strings: 16 slots first, then doubling.
struct deps_name_list {
  char **names;
  size_t count;
  size_t allocated;
};

// A directory prefix stripped from target and prerequisite names.
struct deps_vpath_entry {
  char *text;
  size_t length;
};

struct deps_record {
  // The first `quoted_count` targets were given already quoted and are
  // written as they are; the rest are quoted on output.
  deps_name_list targets;
  size_t quoted_count;
  deps_name_list prerequisites;  // in the order added
  deps_vpath_entry *vpath;
  size_t vpath_count;
  size_t vpath_allocated;
  deps_name_list module_imports;  // module names this unit imports
  char *module_name;              // or null
  char *module_interface_name;    // the module's interface file, or null
  bool is_header_unit;
  bool has_module_target;  // deps_add_module_target has run
};

deps_record *deps_create();
// Frees RECORD and everything it owns; null is accepted.
void deps_destroy(deps_record *record);

// Adds the target NAME after the name clean-up.  With QUOTE false the name
// is already quoted for make: it joins the leading already-quoted group.
void deps_push_target(deps_record *record, const char *name, bool quote);
// When no target exists yet, adds the object file named after SOURCE
// ("dir/file.c" gives "file.o"), or "-" for standard input (an empty name).
void deps_add_implicit_target(deps_record *record, const char *source);
// Adds the prerequisite NAME after the name clean-up; NAME is not empty.
void deps_add_dep(deps_record *record, const char *name);
// Adds each ':'-separated directory of LIST to the vpath.
void deps_set_vpath_list(deps_record *record, const char *list);
// Records the module this unit provides; called at most once.  Either name
// may be null.
void deps_add_module_target(deps_record *record, const char *module_name,
                            const char *interface_name, bool is_header_unit);
void deps_push_module_import(deps_record *record, const char *name);

// Writes the make rules of RECORD to STREAM, breaking lines at
// COLUMN_LIMIT (0: never; 1 to 33 are taken as 34).  MODULES adds the C++
// module rules, PHONY_TARGETS an empty rule per prerequisite but the first.
void deps_write_make_rules(const deps_record *record, FILE *stream, unsigned column_limit,
                           bool modules, bool phony_targets);
// As deps_write_make_rules for READER's record, with READER's options
// `dep_modules` and `dep_phony_targets`; nothing without a record.
void deps_emit_rules(preproc_reader *reader, FILE *stream, unsigned column_limit);

// The reader's dependency output: the main file's implicit target and each
// header read (the record is made on first request), the rules at the
// finish step (72 columns), and the record's release.
void deps_add_main_target(preproc_reader *reader, const char *file_name);
void deps_add_dependency(preproc_reader *reader, const char *file_name);
void deps_write_rules(preproc_reader *reader, FILE *stream);
void free_deps(preproc_reader *reader);

// Saves the prerequisites of RECORD: their count, then each one's length
// and bytes.  Returns 0, or -1 when a write fails.
int deps_write_binary(const deps_record *record, FILE *stream);
// Reads what deps_write_binary wrote and, when SELF is given, adds every
// name but SELF as a prerequisite.  Returns 0, or -1 when RECORD is null
// or the stream ends early, fails or holds a name that cannot be a file
// name.
int deps_read_binary(deps_record *record, FILE *stream, const char *self);

#endif
