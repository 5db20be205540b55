// Make-style dependency output.
//
// Every name that enters the record is cleaned first: a vpath directory it
// starts with (the last one given wins) is dropped, then any leading "./".
// Targets keep two groups: those given already quoted for make lead the
// list and are written as they are; the rest are quoted when written.
//
// The rules are written word by word through one writer that tracks the
// column; a word that would pass the width starts a continuation line
// (" \\\n" then a blank).  Quoting for make escapes blanks, tabs and '#'
// with a backslash, doubles the backslashes that stand right before a blank
// and writes '$' as "$$".
//
// The binary form holds only the prerequisites: an 8-byte count, then per
// name an 8-byte length and the bytes.  Reading it back trusts nothing: the
// buffer grows only as bytes actually arrive, and a name that no file can
// have (empty, or holding a NUL) ends the read with a failure.
#include "libprep/mkdeps.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "support/filenames.h"

namespace {

const size_t first_allocation = 16;

void push_name(deps_name_list *list, char *name) {
  if (list->count == list->allocated) {
    list->allocated = list->allocated ? list->allocated * 2 : first_allocation;
    list->names =
        static_cast<char **>(checked_realloc(list->names, list->allocated * sizeof(char *)));
  }
  list->names[list->count++] = name;
}

void free_names(deps_name_list *list) {
  for (size_t i = 0; i < list->count; ++i) free(list->names[i]);
  free(list->names);
}

// Name clean-up: drops the vpath directory NAME starts with (tried from
// the last added; a directory followed by "../" is left alone, and an
// empty one never matches, since it would strip the root of an absolute
// name), then every leading "./" with the run of '/' after it.  A name
// that would be left empty ("./", or a vpath directory with its '/') is
// kept as given: make has no empty word.
const char *clean_name(const deps_record *record, const char *given) {
  const char *name = given;
  for (size_t i = record->vpath_count; i-- > 0;) {
    const deps_vpath_entry &entry = record->vpath[i];
    if (entry.length == 0 || filename_ncompare(entry.text, name, entry.length) != 0) continue;
    const char *rest = name + entry.length;
    if (rest[0] != '/') continue;
    if (rest[1] == '.' && rest[2] == '.' && rest[3] == '/') continue;
    name = rest + 1;
    break;
  }
  while (name[0] == '.' && name[1] == '/') {
    name += 2;
    while (name[0] == '/') ++name;
  }
  return name[0] != '\0' ? name : given;
}

// The rules being written: the stream, the width (0: no wrapping), the
// column the next byte goes to, and the buffer a name is quoted in.
struct rule_writer {
  FILE *stream;
  size_t width;
  size_t column;
  char *quoted;
  size_t quoted_size;
};

void reserve_quote_room(rule_writer *writer, size_t used) {
  if (writer->quoted_size - used >= 4) return;
  writer->quoted_size = writer->quoted_size * 2 + 32;
  writer->quoted = static_cast<char *>(checked_realloc(writer->quoted, writer->quoted_size));
}

// Quoting for make: TEXT with blanks, tabs and '#' escaped by a backslash,
// the backslashes right before a blank or tab doubled, and '$' as "$$";
// valid until the writer quotes the next name.
const char *quote_for_make(rule_writer *writer, const char *text) {
  size_t used = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    reserve_quote_room(writer, used);
    char c = text[i];
    if (c == '\\') {
      size_t run = strspn(text + i, "\\");
      bool doubled = char_is_blank(text[i + run]);
      for (size_t k = 0; k < run; ++k) {
        reserve_quote_room(writer, used);
        writer->quoted[used++] = '\\';
        if (doubled) writer->quoted[used++] = '\\';
      }
      i += run;
      continue;
    }
    if (char_is_blank(c) || c == '#') {
      writer->quoted[used++] = '\\';
      writer->quoted[used++] = c;
    } else if (c == '$') {
      writer->quoted[used++] = '$';
      writer->quoted[used++] = '$';
    } else {
      writer->quoted[used++] = c;
    }
    ++i;
  }
  reserve_quote_room(writer, used);
  writer->quoted[used] = '\0';
  return writer->quoted;
}

// Word writer: a word after the first on a line is preceded by a blank,
// and by a line break first when it would pass the width.
void write_word(rule_writer *writer, const char *word) {
  size_t length = strlen(word);
  if (writer->column > 0) {
    if (writer->width > 0 && writer->column + length > writer->width) {
      fputs(" \\\n", writer->stream);
      writer->column = 0;
    }
    fputc(' ', writer->stream);
    writer->column++;
  }
  fputs(word, writer->stream);
  writer->column += length;
}

void write_quoted_word(rule_writer *writer, const char *name) {
  write_word(writer, quote_for_make(writer, name));
}

// A module name as its make target: the name with ".c++m", quoted.
void write_module_word(rule_writer *writer, const char *module_name) {
  char *target = concat_strings(module_name, ".c++m", nullptr);
  write_quoted_word(writer, target);
  free(target);
}

// Text that is not a word: written as it stands, never wrapped.
void write_text(rule_writer *writer, const char *text) {
  fputs(text, writer->stream);
  writer->column += strlen(text);
}

void end_line(rule_writer *writer) {
  fputc('\n', writer->stream);
  writer->column = 0;
}

// The I-th target as it is written: quoted unless given already quoted.
void write_target(rule_writer *writer, const deps_record *record, size_t i) {
  const char *target = record->targets.names[i];
  if (i < record->quoted_count)
    write_word(writer, target);
  else
    write_quoted_word(writer, target);
}

// The targets of a rule, with the module's interface file when module
// rules are on.
void write_rule_targets(rule_writer *writer, const deps_record *record, bool modules) {
  for (size_t i = 0; i < record->targets.count; ++i) write_target(writer, record, i);
  if (modules && record->module_interface_name)
    write_quoted_word(writer, record->module_interface_name);
}

void write_module_imports(rule_writer *writer, const deps_record *record) {
  for (size_t i = 0; i < record->module_imports.count; ++i)
    write_module_word(writer, record->module_imports.names[i]);
  end_line(writer);
}

// The targets depend on the prerequisites; with PHONY_TARGETS each
// prerequisite but the first also gets an empty rule, so that make goes on
// when the file has gone.
void write_main_rule(rule_writer *writer, const deps_record *record, bool modules,
                     bool phony_targets) {
  write_rule_targets(writer, record, modules);
  write_text(writer, ":");
  for (size_t i = 0; i < record->prerequisites.count; ++i)
    write_quoted_word(writer, record->prerequisites.names[i]);
  end_line(writer);
  if (!phony_targets) return;
  for (size_t i = 1; i < record->prerequisites.count; ++i)
    fprintf(writer->stream, "%s:\n", quote_for_make(writer, record->prerequisites.names[i]));
}

// The module's target is made by its interface file and is phony; the
// interface file is made (order-only) with the first target.
void write_module_target_rules(rule_writer *writer, const deps_record *record) {
  write_module_word(writer, record->module_name);
  write_text(writer, ":");
  write_quoted_word(writer, record->module_interface_name);
  end_line(writer);
  write_text(writer, ".PHONY:");
  write_module_word(writer, record->module_name);
  end_line(writer);
  if (record->is_header_unit || record->targets.count == 0) return;
  write_quoted_word(writer, record->module_interface_name);
  write_text(writer, ":|");
  write_target(writer, record, 0);
  end_line(writer);
}

void write_module_rules(rule_writer *writer, const deps_record *record) {
  bool imports = record->module_imports.count > 0;
  if (imports) {
    write_rule_targets(writer, record, true);
    write_text(writer, ":");
    write_module_imports(writer, record);
  }
  if (record->module_name && record->module_interface_name)
    write_module_target_rules(writer, record);
  if (imports) {
    write_text(writer, "CXX_IMPORTS +=");
    write_module_imports(writer, record);
  }
}

}  // namespace

deps_record *deps_create() {
  return static_cast<deps_record *>(checked_calloc(1, sizeof(deps_record)));
}

void deps_destroy(deps_record *record) {
  if (!record) return;
  free_names(&record->targets);
  free_names(&record->prerequisites);
  free_names(&record->module_imports);
  for (size_t i = 0; i < record->vpath_count; ++i) free(record->vpath[i].text);
  free(record->vpath);
  free(record->module_name);
  free(record->module_interface_name);
  free(record);
}

void deps_push_target(deps_record *record, const char *name, bool quote) {
  deps_name_list *targets = &record->targets;
  push_name(targets, checked_strdup(clean_name(record, name)));
  if (quote) return;
  // The new name takes the slot after the already-quoted group; the name
  // that held it moves to the end.
  size_t last = targets->count - 1;
  if (last != record->quoted_count) {
    char *moved = targets->names[record->quoted_count];
    targets->names[record->quoted_count] = targets->names[last];
    targets->names[last] = moved;
  }
  record->quoted_count++;
}

void deps_add_implicit_target(deps_record *record, const char *source) {
  if (record->targets.count > 0) return;
  if (source[0] == '\0') {
    deps_push_target(record, "-", true);
    return;
  }
  const char *base = base_name(source);
  const char *dot = strrchr(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - base) : strlen(base);
  char *object = static_cast<char *>(checked_malloc(stem + 3));
  memcpy(object, base, stem);
  memcpy(object + stem, ".o", 3);
  deps_push_target(record, object, true);
  free(object);
}

void deps_add_dep(deps_record *record, const char *name) {
  VORN_ASSERT(name[0] != '\0', "a prerequisite has a name");
  push_name(&record->prerequisites, checked_strdup(clean_name(record, name)));
}

void deps_set_vpath_list(deps_record *record, const char *list) {
  for (;;) {
    const char *colon = strchr(list, ':');
    size_t length = colon ? static_cast<size_t>(colon - list) : strlen(list);
    if (record->vpath_count == record->vpath_allocated) {
      record->vpath_allocated =
          record->vpath_allocated ? record->vpath_allocated * 2 : first_allocation;
      record->vpath = static_cast<deps_vpath_entry *>(
          checked_realloc(record->vpath, record->vpath_allocated * sizeof(deps_vpath_entry)));
    }
    record->vpath[record->vpath_count++] = {checked_strndup(list, length), length};
    if (!colon) return;
    list = colon + 1;
  }
}

void deps_add_module_target(deps_record *record, const char *module_name,
                            const char *interface_name, bool is_header_unit) {
  VORN_ASSERT(!record->has_module_target, "a unit declares at most one module");
  record->has_module_target = true;
  record->module_name = module_name ? checked_strdup(module_name) : nullptr;
  record->module_interface_name = interface_name ? checked_strdup(interface_name) : nullptr;
  record->is_header_unit = is_header_unit;
}

void deps_push_module_import(deps_record *record, const char *name) {
  push_name(&record->module_imports, checked_strdup(name));
}

void deps_write_make_rules(const deps_record *record, FILE *stream, unsigned column_limit,
                           bool modules, bool phony_targets) {
  rule_writer writer = {stream, column_limit, 0, nullptr, 0};
  if (column_limit > 0 && column_limit < 34) writer.width = 34;
  if (record->prerequisites.count > 0) write_main_rule(&writer, record, modules, phony_targets);
  if (modules) write_module_rules(&writer, record);
  free(writer.quoted);
}

namespace {

// The reader's record, made on first request.
deps_record *reader_deps(preproc_reader *reader) {
  if (!reader->deps) reader->deps = deps_create();
  return reader->deps;
}

}  // namespace

void deps_add_main_target(preproc_reader *reader, const char *file_name) {
  deps_add_implicit_target(reader_deps(reader), file_name);
}

void deps_add_dependency(preproc_reader *reader, const char *file_name) {
  deps_add_dep(reader_deps(reader), file_name);
}

void deps_write_rules(preproc_reader *reader, FILE *stream) { deps_emit_rules(reader, stream, 72); }

void free_deps(preproc_reader *reader) {
  deps_destroy(reader->deps);
  reader->deps = nullptr;
}

void deps_emit_rules(preproc_reader *reader, FILE *stream, unsigned column_limit) {
  if (!reader->deps) return;
  deps_write_make_rules(reader->deps, stream, column_limit, reader->opts.dep_modules != 0,
                        reader->opts.dep_phony_targets != 0);
}

int deps_write_binary(const deps_record *record, FILE *stream) {
  uint64_t count = record->prerequisites.count;
  if (fwrite(&count, sizeof count, 1, stream) != 1) return -1;
  for (size_t i = 0; i < record->prerequisites.count; ++i) {
    const char *name = record->prerequisites.names[i];
    uint64_t length = strlen(name);
    if (fwrite(&length, sizeof length, 1, stream) != 1) return -1;
    if (length > 0 && fwrite(name, length, 1, stream) != 1) return -1;
  }
  return 0;
}

namespace {

// Reads a saved name of LENGTH bytes into *BUFFER and terminates it.  The
// buffer grows to the bytes needed plus 512, but a block at a time as the
// bytes arrive, so that a corrupt length fails at the end of the stream
// instead of asking for its size in memory.
bool read_saved_name(FILE *stream, uint64_t length, char **buffer, size_t *allocated) {
  const uint64_t block = 64 * 1024;
  uint64_t have = 0;
  do {
    uint64_t chunk = length - have < block ? length - have : block;
    size_t need = static_cast<size_t>(have + chunk + 1);
    if (need > *allocated) {
      *allocated = need + 512;
      *buffer = static_cast<char *>(checked_realloc(*buffer, *allocated));
    }
    if (chunk > 0 && fread(*buffer + have, chunk, 1, stream) != 1) return false;
    have += chunk;
  } while (have < length);
  (*buffer)[length] = '\0';
  return true;
}

}  // namespace

int deps_read_binary(deps_record *record, FILE *stream, const char *self) {
  // Without a record there is nowhere to restore to: that is a failure,
  // not an empty success.
  if (!record) return -1;
  uint64_t count;
  if (fread(&count, sizeof count, 1, stream) != 1) return -1;
  char *buffer = nullptr;
  size_t allocated = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t length;
    // No file has an empty name or one holding a NUL.
    if (fread(&length, sizeof length, 1, stream) != 1 || length == 0 ||
        !read_saved_name(stream, length, &buffer, &allocated) || strlen(buffer) != length) {
      free(buffer);
      return -1;
    }
    if (self && filename_compare(buffer, self) != 0) deps_add_dep(record, buffer);
  }
  free(buffer);
  return 0;
}
