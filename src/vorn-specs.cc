// The spec store: named specs, spec files, option-default and self specs.
//
// The spec list is a singly linked list of spec_entry records.  It starts
// as the static_spec_count built-in entries in a fixed order, whose values live in driver
// variables that other modules read by name (link_spec, linker_spec ...);
// specs defined later are put at its head.  A spec file holds definitions
// "*NAME:" followed by a body that runs to the first blank line; a body
// starting with "+ " is appended to the old value; other names add rows to
// the compiler table; "%include", "%include_noerr" and "%rename" lines are
// directives (except in the installation's main "specs" file).  A body
// whose constructs nest deeper than the interpreter could run them is
// refused as it is read.
//
// A self spec is interpreted into words that are decoded as options and
// handled as if the user had given them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "hash-table.h"
#include "opts-records.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "vorn-config.h"
#include "vorn.h"

#define VORN_BUILTIN_SPEC(name, variable, value) const char *variable = value;
#include "vorn-specs.def"
#undef VORN_BUILTIN_SPEC

#define VORN_LINK_COMMAND(value) const char *link_command_spec = value;
#include "vorn-specs.def"
#undef VORN_LINK_COMMAND

spec_entry *spec_list;
self_spec_option_fn self_spec_option_handler;

static void read_spec_file_at_depth(const char *file_name, bool main_file, bool user, int depth);

namespace {

#define VORN_BUILTIN_SPEC(name, variable, value) \
  {#name, "", &variable, nullptr, sizeof #name - 1, 0, 0, value},
spec_entry static_specs[] = {
#include "vorn-specs.def"
};
#undef VORN_BUILTIN_SPEC
static_assert(sizeof static_specs / sizeof static_specs[0] == static_spec_count,
              "static_spec_count names the number of VORN_BUILTIN_SPEC rows");

struct target_spec {
  const char *name;
  const char *value;
};
#define VORN_TARGET_SPEC(name, value) {#name, value},
const target_spec target_specs[] = {
#include "vorn-specs.def"
};
#undef VORN_TARGET_SPEC
static_assert(sizeof target_specs / sizeof target_specs[0] == target_spec_count,
              "5 target specs");

spec_entry target_entries[target_spec_count];

#define VORN_LINK_COMMAND(value) value
const char *const default_link_command = 
#include "vorn-specs.def"
;
#undef VORN_LINK_COMMAND

// How a spec file, and -dumpspecs, name the link command (no entry of the
// spec list).
const char LINK_COMMAND_HEADING[] = "*link_command";

// The text that replaces a "-lvorn" word of the libvorn spec: the static
// library under the static options, else the shared one.
const char LIBVORN_REPLACEMENT[] =
    "%{static|static-libvorn|static-pie:-lvorn -lvorn_eh}%{!static:%{!static-libvorn:"
    "%{!static-pie:%{!shared-libvorn:-lvorn --push-state --as-needed -lvorn_s --pop-state}"
    "%{shared-libvorn:-lvorn_s%{!shared: -lvorn}}}}}";
const char LIBVORN_A_REPLACEMENT[] =
    "%{static|static-libvorn|static-pie:libvorn.a%s libvorn_eh.a%s}%{!static:%{!static-libvorn:"
    "%{!static-pie:%{!shared-libvorn:libvorn.a%s --push-state --as-needed -lvorn_s --pop-state}"
    "%{shared-libvorn:-lvorn_s%{!shared: libvorn.a%s}}}}}";

// Spec files being read, so that their texts stay reachable however a read
// ends; nested %include reads push further entries.
vec<char *> *open_spec_texts;
// Names a directive is using, and a body being checked, kept here while a
// nested read or the check may end the run.
vec<char *> *directive_names;

char *keep_name(char *name) {
  vec_push(directive_names, name);
  return name;
}

void drop_names(uint32_t count) {
  while (count-- > 0) free(vec_pop(directive_names));
}
const int MAX_INCLUDE_DEPTH = 200;

void link_static_specs() {
  for (int i = 0; i < static_spec_count; ++i)
    static_specs[i].next = i + 1 < static_spec_count ? &static_specs[i + 1] : nullptr;
}

bool is_static_entry(const spec_entry *entry) {
  return (entry >= static_specs && entry < static_specs + static_spec_count) ||
         (entry >= target_entries && entry < target_entries + target_spec_count);
}

void store_value(spec_entry *entry, const char *value, bool owned) {
  if (entry->owned) free(const_cast<char *>(*entry->value_slot));
  *entry->value_slot = value;
  entry->owned = owned;
}

// Replaces the "-lvorn" and "libvorn.a%s" words of the libvorn spec.
void rewrite_libvorn_spec() {
  begin_collect_obstack();
  obstack *ob = &collect_obstack;
  const char *p = libvorn_spec;
  bool word_start = true;
  while (*p) {
    if (word_start && strncmp(p, "-lvorn", 6) == 0) {
      obstack_grow(ob, LIBVORN_REPLACEMENT, sizeof LIBVORN_REPLACEMENT - 1);
      p += 6;
      word_start = false;
      continue;
    }
    if (word_start && strncmp(p, "libvorn.a%s", 11) == 0) {
      obstack_grow(ob, LIBVORN_A_REPLACEMENT, sizeof LIBVORN_A_REPLACEMENT - 1);
      p += 11;
      word_start = false;
      continue;
    }
    word_start = *p == ' ';
    obstack_1grow(ob, *p++);
  }
  obstack_1grow(ob, '\0');
  set_static_spec(&libvorn_spec, static_cast<const char *>(obstack_finish(ob)), false);
}

// ---- Reading spec files ----

[[noreturn]] void malformed(const char *text, const char *at, const char *format) {
  fatal_error(UNKNOWN_LOCATION, format, static_cast<long>(at - text));
}

// Line ends: a carriage return next to a newline is dropped (except at the
// very start of the text), any other becomes a newline.
void clean_line_ends(char *text) {
  char *out = text;
  for (char *p = text; *p; ++p) {
    if (*p != '\r') {
      *out++ = *p;
      continue;
    }
    bool after_newline = p > text && p[-1] == '\n';
    if (after_newline || p[1] == '\n') continue;
    *out++ = '\n';
  }
  *out = '\0';
}

// white space := (blank | tab | newline | '#' comment-to-end-of-line)*
// stopping at the second of three consecutive newlines, so that a blank
// line can stand for an empty body.
const char *skip_whitespace(const char *p) {
  for (;;) {
    if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n') return p + 1;
    if (*p == '\n' || char_is_blank(*p)) {
      ++p;
    } else if (*p == '#') {
      while (*p && *p != '\n') ++p;
      if (*p) ++p;
    } else {
      return p;
    }
  }
}

char *read_whole_file(const char *file_name) {
  int fd = open(file_name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    fatal_error(UNKNOWN_LOCATION, "cannot read spec file %qs: %m", file_name);
  }
  size_t size = static_cast<size_t>(st.st_size);
  char *text = static_cast<char *>(checked_malloc(size + 1));
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, text + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = n == 0 ? EIO : errno;
      close(fd);
      free(text);
      errno = saved;
      fatal_error(UNKNOWN_LOCATION, "cannot read spec file %qs: %m", file_name);
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  text[size] = '\0';
  // A NUL inside the file ends its text.
  return text;
}

// The body of a definition: backslash-newline pairs removed and '#'
// comments cut up to their line end.
char *clean_body(const char *start, const char *end) {
  char *body = static_cast<char *>(checked_malloc(static_cast<size_t>(end - start) + 1));
  char *out = body;
  for (const char *p = start; p < end; ++p) {
    if (*p == '\\' && p + 1 < end && p[1] == '\n') {
      ++p;
    } else if (*p == '#') {
      while (p + 1 < end && p[1] != '\n') ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
  return body;
}

// The text after the directive NAME at P when a blank or tab follows it;
// null when the line is no such directive.
const char *after_directive(const char *p, const char *name) {
  size_t n = strlen(name);
  if (strncmp(p, name, n) != 0 || !char_is_blank(p[n])) return nullptr;
  return p + n;
}

// include := "%include" blank+ '<' NAME '>' end-of-line
// P is the text after the directive's name.
void read_include(const char *text, const char *p, const char *line_end, bool noerr, bool user,
                  int depth) {
  p = skip_blanks(p);
  if (*p != '<' || line_end[-1] != '>' || line_end - 1 <= p)
    malformed(text, line_end, "specs %%include syntax malformed after %ld characters");
  char *name = keep_name(checked_strndup(p + 1, static_cast<size_t>(line_end - 1 - (p + 1))));
  bool found = false;
  const char *path = find_spec_file(name, &found);
  if (path != name) keep_name(const_cast<char *>(path));
  if (!found && noerr) {
    if (verbose_requested()) print_notice(stderr, "could not find specs file %s\n", name);
  } else {
    if (depth >= MAX_INCLUDE_DEPTH)
      fatal_error(UNKNOWN_LOCATION, "specs %%include nesting too deep at %qs", path);
    read_spec_file_at_depth(path, false, user, depth + 1);
  }
  drop_names(path != name ? 2 : 1);
}

bool is_name_end(char c) { return c == '\0' || char_is_space(c); }

// rename := "%rename" blank+ OLD blank+ NEW end-of-line
// P is the text after the directive's name.
void read_rename(const char *file_name, const char *text, const char *p, const char *line_end,
                 bool user) {
  const char *old_name = skip_blanks(p);
  const char *q = old_name;
  if (!char_is_alpha(*q)) malformed(text, line_end, "specs %%rename syntax malformed after %ld characters");
  while (!is_name_end(*q)) ++q;
  size_t old_length = static_cast<size_t>(q - old_name);
  const char *new_name = skip_blanks(q);
  if (new_name == q || !char_is_alpha(*new_name))
    malformed(text, line_end, "specs %%rename syntax malformed after %ld characters");
  q = new_name;
  while (!is_name_end(*q)) ++q;
  size_t new_length = static_cast<size_t>(q - new_name);
  if (q != line_end) malformed(text, line_end, "specs %%rename syntax malformed after %ld characters");

  char *old_copy = keep_name(checked_strndup(old_name, old_length));
  char *new_copy = keep_name(checked_strndup(new_name, new_length));
  spec_entry *old_entry = lookup_spec(old_name, old_length);
  if (!old_entry) fatal_error(UNKNOWN_LOCATION, "specs %s spec was not found to be renamed", old_copy);
  if (old_length == new_length && memcmp(old_name, new_name, old_length) == 0) {
    drop_names(2);
    return;
  }
  if (lookup_spec(new_name, new_length))
    fatal_error(UNKNOWN_LOCATION, "%s: attempt to rename spec %qs to already defined spec %qs",
                file_name, old_copy, new_copy);
  if (verbose_requested()) print_notice(stderr, "rename spec %s to %s\n", old_copy, new_copy);
  define_spec(new_copy, *old_entry->value_slot, user);
  store_value(old_entry, "", false);
  drop_names(2);
}

void define_from_file(const char *name, size_t name_length, char *body, bool user) {
  text_key link_command = {LINK_COMMAND_HEADING, sizeof LINK_COMMAND_HEADING - 1};
  if (name_length == 0 || link_command.equals(name, name_length)) {
    if (link_command_spec != default_link_command) free(const_cast<char *>(link_command_spec));
    link_command_spec = body;
    return;
  }
  if (name[0] == '*') {
    char *spec_name = checked_strndup(name + 1, name_length - 1);
    define_spec(spec_name, body, user);
    free(spec_name);
    free(body);
    return;
  }
  add_compiler_entry(checked_strndup(name, name_length), body);
}

}  // namespace

void ensure_spec_list() {
  if (spec_list) return;
  link_static_specs();
  spec_list = &static_specs[0];
}

namespace {

// The spec list indexed by name, in a hash table of its entries.  Entries
// come only at the list's head (define_spec), so the index takes in those
// before the head it was brought up to; a list begun anew (the head it knew
// no longer reached) is indexed anew.  Where two entries have one name the
// one nearer the head is found, as a walk of the list would find it.
struct spec_name {
  spec_entry *key;
  uint32_t hash;
};

text_key text_of(const spec_name &entry) {
  return text_key{entry.key->name, static_cast<size_t>(entry.key->name_length)};
}
typedef text_key_traits<spec_name, text_of> spec_name_traits;

struct spec_name_index {
  hash_table<spec_name_traits> table;
  bool made;
  spec_entry *head;  // the list's head when the index was last brought up to date
};
spec_name_index name_index;

void release_name_index() {
  if (name_index.made) name_index.table.dispose();
  name_index = spec_name_index();
}

// Puts ENTRY in the index, in place of an entry of its name farther from
// the head (with FARTHER_ONLY, only when there is none).
void index_entry(spec_entry *entry, bool farther_only) {
  size_t length = static_cast<size_t>(entry->name_length);
  uint32_t hash = text_hash(entry->name, length);
  spec_name *slot = name_index.table.slot_for_hash(text_key{entry->name, length}, hash, true);
  if (!farther_only || !slot->key) *slot = spec_name{entry, hash};
}

void update_name_index() {
  bool known_head_reached = !name_index.head;
  for (spec_entry *entry = spec_list; entry && !known_head_reached; entry = entry->next)
    known_head_reached = entry == name_index.head;
  if (!known_head_reached) release_name_index();
  if (!name_index.made) {
    // The whole list, nearest first: of two entries of one name the first
    // stays.
    name_index.table.create(128, false, false);
    name_index.made = true;
    for (spec_entry *entry = spec_list; entry; entry = entry->next) index_entry(entry, true);
  } else {
    // Only the entries defined since, farthest first, each in place of
    // what the index had.
    vec<spec_entry *> *added = nullptr;
    for (spec_entry *entry = spec_list; entry != name_index.head; entry = entry->next) vec_push(added, entry);
    for (uint32_t i = vec_length(added); i-- > 0;) index_entry((*added)[i], false);
    vec_release(added);
  }
  name_index.head = spec_list;
}

}  // namespace

spec_entry *lookup_spec(const char *name, size_t length) {
  ensure_spec_list();
  if (spec_list != name_index.head) update_name_index();
  spec_name *entry =
      name_index.table.slot_for_hash(text_key{name, length}, text_hash(name, length), false);
  return entry ? entry->key : nullptr;
}

void define_spec(const char *name, const char *value, bool user) {
  size_t length = strlen(name);
  spec_entry *entry = lookup_spec(name, length);
  if (!entry) {
    entry = static_cast<spec_entry *>(checked_calloc(1, sizeof(spec_entry)));
    entry->name = checked_strdup(name);
    entry->name_length = static_cast<int>(length);
    entry->own_value = "";
    entry->value_slot = &entry->own_value;
    entry->next = spec_list;
    spec_list = entry;
  }
  char *new_value;
  if (value[0] == '+' && char_is_space(value[1]))
    new_value = concat_strings(*entry->value_slot, value + 1, nullptr);
  else
    new_value = checked_strdup(value);
  store_value(entry, new_value, true);
  entry->user_defined = user;
}

void set_static_spec(const char **slot, const char *value, bool owned) {
  for (int i = 0; i < static_spec_count; ++i)
    if (static_specs[i].value_slot == slot) {
      store_value(&static_specs[i], value, owned);
      return;
    }
  internal_error("set_static_spec");
}

void init_builtin_specs() {
  if (spec_list) return;
  if (verbose_requested()) print_notice(stderr, "Using built-in specs.\n");
  link_static_specs();
  for (int i = 0; i < target_spec_count; ++i) {
    spec_entry &entry = target_entries[i];
    entry = spec_entry();
    entry.name = target_specs[i].name;
    entry.name_length = static_cast<int>(strlen(entry.name));
    entry.own_value = target_specs[i].value;
    entry.value_slot = &entry.own_value;
    entry.default_value = target_specs[i].value;
    entry.next = i + 1 < target_spec_count ? &target_entries[i + 1] : nullptr;
  }
  static_specs[static_spec_count - 1].next = &target_entries[0];
  rewrite_libvorn_spec();
  set_static_spec(&link_spec, concat_strings("%{!static|static-pie:--eh-frame-hdr} ", link_spec, nullptr),
                  true);
  spec_list = &static_specs[0];
}

const char *find_spec_file(const char *name, bool *found) {
  if (name[0] == '/' && access(name, R_OK) == 0) {
    *found = true;
    return name;
  }
  if (name[0] != '/') {
    if (char *path = find_file_in_list(&startfile_prefixes, name, R_OK, true)) {
      *found = true;
      return path;
    }
  }
  *found = false;
  return name;
}

void read_spec_file(const char *file_name, bool main_file, bool user) {
  read_spec_file_at_depth(file_name, main_file, user, 0);
}

static void read_spec_file_at_depth(const char *file_name, bool main_file, bool user, int depth) {
  if (verbose_requested()) print_notice(stderr, "Reading specs from %s\n", file_name);
  char *text = read_whole_file(file_name);
  vec_push(open_spec_texts, text);
  clean_line_ends(text);

  const char *p = text;
  for (;;) {
    p = skip_whitespace(p);
    if (!*p) break;

    if (*p == '%' && !main_file) {
      const char *line_end = strchr(p, '\n');
      if (!line_end) line_end = p + strlen(p);
      const char *rest;
      if ((rest = after_directive(p, "%include")))
        read_include(text, rest, line_end, false, user, depth);
      else if ((rest = after_directive(p, "%include_noerr")))
        read_include(text, rest, line_end, true, user, depth);
      else if ((rest = after_directive(p, "%rename")))
        read_rename(file_name, text, rest, line_end, user);
      else
        malformed(text, line_end, "specs unknown %% command after %ld characters");
      p = line_end;
      continue;
    }

    // definition := NAME blank* ':' white-space BODY (to a blank line)
    const char *colon = p;
    while (*colon && *colon != ':' && *colon != '\n') ++colon;
    if (*colon != ':') malformed(text, colon, "specs file malformed after %ld characters");
    const char *name_end = colon;
    while (name_end > p && char_is_blank(name_end[-1])) --name_end;
    const char *name = p;
    size_t name_length = static_cast<size_t>(name_end - name);

    p = skip_whitespace(colon + 1);
    if (p[0] == '\0' || p[1] == '\0') malformed(text, p, "specs file malformed after %ld characters");
    const char *body_end = p;
    while (*body_end && !(body_end[0] == '\n' && body_end[1] == '\n')) ++body_end;
    // The line end that closes the file is no part of the last body.
    const char *cut = body_end;
    if (!*body_end && cut > p && cut[-1] == '\n') --cut;
    char *body = clean_body(p, cut);
    // A spec nested deeper than the interpreter could run it is refused
    // here, whether or not it is used (kept reachable meanwhile).
    vec_push(directive_names, body);
    check_spec_nesting(body);
    vec_pop(directive_names);
    define_from_file(name, name_length, body, user);
    p = body_end;
  }

  vec_pop(open_spec_texts);
  free(text);
}

void apply_option_default_spec(const char *name, const char *spec) {
  const char *value = nullptr;
  if (strcmp(name, "cpu") == 0) value = VORN_DEFAULT_CPU;
  if (strcmp(name, "tls") == 0) value = VORN_DEFAULT_TLS;
  if (!value || !value[0]) return;
  // Every "%(VALUE)" becomes the default.
  static const char key[] = "%(VALUE)";
  size_t key_length = sizeof key - 1;
  size_t count = 0;
  for (const char *p = strstr(spec, key); p; p = strstr(p + key_length, key)) ++count;
  size_t value_length = strlen(value);
  char *text = static_cast<char *>(
      checked_malloc(strlen(spec) + count * value_length + 1));
  char *out = text;
  for (const char *p = spec; *p;) {
    if (strncmp(p, key, key_length) == 0) {
      memcpy(out, value, value_length);
      out += value_length;
      p += key_length;
    } else {
      *out++ = *p++;
    }
  }
  *out = '\0';
  run_self_spec(text);
  free(text);
}

void run_self_spec(const char *spec) {
  reset_spec_command_state();
  if (do_spec_1(spec, nullptr) == 0) {
    finish_current_argument();
    do_spec_1(" ", nullptr);
  }
  for (int i = 0; i < switch_count; ++i)
    if (switch_table[i].live & SWITCH_IGNORE) switch_table[i].live |= SWITCH_IGNORE_FOR_GOOD;

  uint32_t count = vec_length(command_args);
  if (count > 0) {
    const char **words =
        static_cast<const char **>(checked_malloc(sizeof(const char *) * (count + 2)));
    words[0] = "";
    for (uint32_t i = 0; i < count; ++i) words[i + 1] = (*command_args)[i];
    words[count + 1] = nullptr;
    begin_option_obstack();
    decoded_option *decoded = nullptr;
    unsigned decoded_count = 0;
    decode_options_to_array(count + 1, words, OPTION_CLASS_DRIVER, &decoded, &decoded_count);
    for (unsigned i = 1; i < decoded_count; ++i) {
      const decoded_option &option = decoded[i];
      switch (option.identifier) {
        case OPT_fcompare_debug:
        case OPT_fcompare_debug_second:
        case OPT_fcompare_debug_eq:
        case OPT_o:
          record_switch(option.canonical[0], static_cast<int>(option.canonical_count - 1),
                        option.canonical + 1, false, true);
          break;
        case option_input_file:
          if (strcmp(option.argument, "-") == 0)
            fatal_error(UNKNOWN_LOCATION, "spec-generated switch is just %<-%>");
          fatal_error(UNKNOWN_LOCATION, "switch %qs does not start with %<-%>", option.argument);
        default:
          if (self_spec_option_handler) self_spec_option_handler(&option);
          break;
      }
    }
    free(decoded);
    free(words);
  }
  terminate_switch_table();
}

void print_specs(FILE *stream) {
  init_builtin_specs();
  for (spec_entry *entry = spec_list; entry; entry = entry->next)
    fprintf(stream, "*%s:\n%s\n\n", entry->name, *entry->value_slot);
  fprintf(stream, "%s:\n%s\n\n", LINK_COMMAND_HEADING, link_command_spec);
}

void reset_spec_store() {
  for (spec_entry *entry = spec_list; entry && !is_static_entry(entry);) {
    spec_entry *next = entry->next;
    if (entry->owned) free(const_cast<char *>(entry->own_value));
    free(const_cast<char *>(entry->name));
    free(entry);
    entry = next;
  }
  for (int i = 0; i < static_spec_count; ++i) {
    if (static_specs[i].owned) free(const_cast<char *>(*static_specs[i].value_slot));
    static_specs[i].owned = 0;
    static_specs[i].user_defined = 0;
    *static_specs[i].value_slot = static_specs[i].default_value;
  }
  for (int i = 0; i < target_spec_count; ++i)
    if (target_entries[i].owned) free(const_cast<char *>(target_entries[i].own_value));
  if (link_command_spec != default_link_command) free(const_cast<char *>(link_command_spec));
  link_command_spec = default_link_command;
  spec_list = nullptr;
  self_spec_option_handler = nullptr;
  release_name_index();
  // Reads that a fatal error ended.
  while (vec_length(open_spec_texts) > 0) free(vec_pop(open_spec_texts));
  while (vec_length(directive_names) > 0) free(vec_pop(directive_names));
}
