// Multilib selection: which variant of the target libraries the switches
// ask for.
//
// Five specs describe the variants.  multilib holds one line per variant,
// 'PATH OPTION... ;', PATH being 'DIR', 'DIR:OSDIR' or 'DIR:OSDIR:ARCH'
// and an OPTION a switch text, '!' negating it; multilib_reuse adds lines
// of the same form.  multilib_matches maps user switches to multilib
// options ('OPTION MATCH;'), multilib_defaults names options that count as
// given, and multilib_exclusions lists option combinations that rule out
// every variant.
//
// An option is in use when a cache built on first use holds it: the
// matches of the live switches, then every default whose group in
// multilib_options has no member in use yet.  Selection walks the lines:
// the first line whose options all hold (an option also holds when it is a
// default) names the multilib directory; the first line whose options all
// hold by the switches alone and whose PATH has a ':' names the OS
// directory and the multiarch directory, and ends the walk.
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "support/alloc.h"
#include "support/char-class.h"
#include "vorn.h"

multilib_option_cache multilib_options_in_use;

namespace {

obstack multilib_obstack;

// The words of multilib_defaults.
multilib_option *default_table;
int default_count;

char *copy_to_obstack(const char *text, size_t length) {
  return static_cast<char *>(obstack_copy0(&multilib_obstack, text, length));
}

void begin_multilib_obstack() {
  if (!multilib_obstack.chunk) obstack_begin(&multilib_obstack, 0);
}

bool same_option(const multilib_option &option, const char *text, int length) {
  return option.length == length && memcmp(option.text, text, static_cast<size_t>(length)) == 0;
}

bool cache_holds(const multilib_option_cache *cache, const char *text, int length) {
  for (int i = 0; i < cache->count; ++i)
    if (same_option(cache->entries[i], text, length)) return true;
  return false;
}

void add_to_cache(multilib_option_cache *cache, const char *text, int length) {
  if (cache->count == cache->capacity) {
    cache->capacity *= 2;
    cache->entries = static_cast<multilib_option *>(
        checked_realloc(cache->entries, sizeof(multilib_option) * static_cast<size_t>(cache->capacity)));
  }
  cache->entries[cache->count++] = multilib_option{text, length};
}

// pairs := (OPTION ' ' MATCH (';' | end))*
// Reads the pair at P into OPTION and MATCH and returns the position after
// it; a malformed pair is fatal.
const char *read_match_pair(const char *p, multilib_option *option, multilib_option *match) {
  const char *matches = multilib_matches_spec;
  option->text = p;
  while (*p && *p != ' ' && *p != ';') ++p;
  if (*p != ' ') fatal_error(UNKNOWN_LOCATION, "multilib spec %qs is invalid", matches);
  option->length = static_cast<int>(p - option->text);
  match->text = ++p;
  while (*p && *p != ';') {
    if (*p == ' ') fatal_error(UNKNOWN_LOCATION, "multilib spec %qs is invalid", matches);
    ++p;
  }
  match->length = static_cast<int>(p - match->text);
  return *p == ';' ? p + 1 : p;
}

// Adds the MATCH of every pair whose OPTION is a live switch.
void add_matched_switches(multilib_option_cache *cache) {
  multilib_option option, match;
  for (const char *p = multilib_matches_spec; *p;) p = read_match_pair(p, &option, &match);
  for (int i = 0; i < switch_count; ++i) {
    const switch_entry &sw = switch_table[i];
    if (sw.live & SWITCH_IGNORE) continue;
    int length = static_cast<int>(strlen(sw.text));
    for (const char *p = multilib_matches_spec; *p;) {
      p = read_match_pair(p, &option, &match);
      if (same_option(option, sw.text, length)) add_to_cache(cache, match.text, match.length);
    }
  }
}

// The end of the alternative at ALT of a group 'A/B/C' that ends at END.
const char *alternative_end(const char *alt, const char *end) {
  while (alt < end && *alt != '/') ++alt;
  return alt;
}

// The group of multilib_options that has TEXT as one of its alternatives:
// its start, with *END set after it; null when none has.
const char *find_option_group(const char *text, int length, const char **end) {
  multilib_option group;
  for (const char *p = multilib_options_spec; next_multilib_word(p, '\0', &group);) {
    for (const char *alt = group.text; alt < p;) {
      const char *alt_end = alternative_end(alt, p);
      if (alt_end - alt == length && memcmp(alt, text, static_cast<size_t>(length)) == 0) {
        *end = p;
        return group.text;
      }
      alt = alt_end < p ? alt_end + 1 : p;
    }
  }
  return nullptr;
}

bool group_in_use(const multilib_option_cache *cache, const char *group, const char *end) {
  for (const char *alt = group; alt < end;) {
    const char *alt_end = alternative_end(alt, end);
    if (cache_holds(cache, alt, static_cast<int>(alt_end - alt))) return true;
    alt = alt_end < end ? alt_end + 1 : end;
  }
  return false;
}

void build_option_cache(multilib_option_cache *cache) {
  cache->count = 0;
  cache->capacity = default_count + switch_count > 0 ? default_count + switch_count : 1;
  cache->entries = static_cast<multilib_option *>(
      checked_malloc(sizeof(multilib_option) * static_cast<size_t>(cache->capacity)));
  add_matched_switches(cache);
  for (int i = 0; i < default_count; ++i) {
    const char *end;
    const char *group = find_option_group(default_table[i].text, default_table[i].length, &end);
    if (group && !group_in_use(cache, group, end))
      add_to_cache(cache, default_table[i].text, default_table[i].length);
  }
}

// Copies the blank-separated words of multilib_defaults into the default
// table.
void build_default_table() {
  begin_multilib_obstack();
  const char *defaults = multilib_defaults_spec;
  default_count = 0;
  multilib_option word;
  for (const char *p = defaults; next_multilib_word(p, '\0', &word);) ++default_count;
  default_table = static_cast<multilib_option *>(
      obstack_alloc(&multilib_obstack, sizeof(multilib_option) * static_cast<size_t>(default_count + 1)));
  int n = 0;
  for (const char *p = defaults; next_multilib_word(p, '\0', &word);) {
    const char *text = copy_to_obstack(word.text, static_cast<size_t>(word.length));
    default_table[n++] = multilib_option{text, word.length};
  }
}

bool held_by_switches(const multilib_line_option &option) {
  return multilib_option_in_use(&multilib_options_in_use, option.text, option.length) != option.negated;
}

bool option_held_by_switches(const multilib_line_option &option, void *) {
  return held_by_switches(option);
}

// Whether a line of multilib_exclusions rules out every multilib.
bool multilib_excluded() { return multilib_exclusion_matches(option_held_by_switches, nullptr, false); }

const char *dir_text(const char *start, const char *end) {
  return copy_to_obstack(start, static_cast<size_t>(end - start));
}

// PATH's ':OSDIR[:ARCH]' part as the OS and multiarch directories.
void set_os_directories(const char *colon, const char *path_end) {
  const char *os = colon + 1;
  const char *os_end = os;
  while (os_end < path_end && *os_end != ':') ++os_end;
  multilib_os_dir = os_end == os ? "." : dir_text(os, os_end);
  if (os_end < path_end) multiarch_dir = dir_text(os_end + 1, path_end);
}

// select := ('\n'* PATH ' ' OPTION... ';')*
void walk_select_lines(const char *select) {
  bool directory_chosen = false;
  for (const char *p = select;;) {
    while (*p == '\n') ++p;
    if (!*p) return;
    const char *path = p;
    while (*p && *p != ' ') ++p;
    if (!*p) fatal_error(UNKNOWN_LOCATION, "multilib select %qs %qs is invalid", select, multilib_reuse_spec);
    const char *path_end = p;

    bool holds = true;             // every option holds, defaults counting
    bool held_by_switches_alone = true;
    multilib_line_option option;
    while (next_multilib_option(p, &option)) {
      if (!holds) continue;
      bool by_switches = held_by_switches(option);
      held_by_switches_alone = held_by_switches_alone && by_switches;
      holds = by_switches || is_multilib_default(option.text, option.length);
    }
    if (!*p) fatal_error(UNKNOWN_LOCATION, "multilib select %qs %qs is invalid", select, multilib_reuse_spec);
    ++p;

    if (holds && !directory_chosen) {
      directory_chosen = true;
      const char *dir_end = path;
      while (dir_end < path_end && *dir_end != ':') ++dir_end;
      if (!(path_end - path == 1 && path[0] == '.')) multilib_dir = dir_text(path, dir_end);
    }
    if (holds && held_by_switches_alone && path_end > path) {
      const char *colon = static_cast<const char *>(memchr(path, ':', static_cast<size_t>(path_end - path)));
      if (colon) {
        set_os_directories(colon, path_end);
        return;
      }
    }
  }
}

}  // namespace

bool next_multilib_word(const char *&p, char end, multilib_option *word) {
  while (char_is_blank(*p)) ++p;
  if (*p == end || *p == '\0') return false;
  word->text = p;
  while (*p && *p != end && !char_is_blank(*p)) ++p;
  word->length = static_cast<int>(p - word->text);
  return true;
}

bool next_multilib_option(const char *&p, multilib_line_option *option) {
  multilib_option word;
  if (!next_multilib_word(p, ';', &word)) return false;
  option->negated = word.text[0] == '!';
  option->text = option->negated ? word.text + 1 : word.text;
  option->length = option->negated ? word.length - 1 : word.length;
  return true;
}

// exclusions := ('\n'* OPTION... ';')*
bool multilib_exclusion_matches(bool (*holds)(const multilib_line_option &option, void *data), void *data,
                                bool listing) {
  const char *exclusions = multilib_exclusions_spec;
  for (const char *p = exclusions;;) {
    while (*p == '\n') ++p;
    if (!*p) return false;
    bool all_hold = true;
    multilib_line_option option;
    while (next_multilib_option(p, &option))
      if (all_hold) all_hold = holds(option, data);
    if (!*p) {
      if (listing) fatal_error(UNKNOWN_LOCATION, "multilib exclusion %qs is invalid", exclusions);
      fatal_error(UNKNOWN_LOCATION, "multilib exclusions %qs is invalid", exclusions);
    }
    ++p;
    if (all_hold) return true;
  }
}

void assemble_multilib_tables() {
  begin_multilib_obstack();
  const char **specs[] = {&multilib_spec, &multilib_matches_spec, &multilib_exclusions_spec,
                          &multilib_reuse_spec, &multilib_defaults_spec};
  for (const char **slot : specs) set_static_spec(slot, copy_to_obstack(*slot, strlen(*slot)), false);
}

bool multilib_option_in_use(multilib_option_cache *cache, const char *text, int length) {
  if (!cache->entries) build_option_cache(cache);
  return cache_holds(cache, text, length);
}

void release_multilib_option_cache(multilib_option_cache *cache) {
  free(cache->entries);
  cache->entries = nullptr;
  cache->count = 0;
  cache->capacity = 0;
}

bool is_multilib_default(const char *text, int length) {
  for (int i = 0; i < default_count; ++i)
    if (same_option(default_table[i], text, length)) return true;
  return false;
}

void select_multilib() {
  multilib_dir = nullptr;
  multilib_os_dir = nullptr;
  multiarch_dir = nullptr;
  build_default_table();
  if (multilib_excluded()) return;
  obstack_grow(&multilib_obstack, multilib_spec, strlen(multilib_spec));
  obstack_grow0(&multilib_obstack, multilib_reuse_spec, strlen(multilib_reuse_spec));
  walk_select_lines(static_cast<const char *>(obstack_finish(&multilib_obstack)));
  if (!multilib_dir && multilib_os_dir && strcmp(multilib_os_dir, ".") == 0) multilib_os_dir = nullptr;
  if (multilib_dir && !multilib_os_dir) multilib_os_dir = multilib_dir;
}

void reset_multilib() {
  release_multilib_option_cache(&multilib_options_in_use);
  if (multilib_obstack.chunk) obstack_free(&multilib_obstack, nullptr);
  multilib_obstack = obstack();
  default_table = nullptr;
  default_count = 0;
}
