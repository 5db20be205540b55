// Braced conditionals, switch liveness and validation.
//
// A '%{...}' construct is either an ordered set, atoms joined by '&' whose
// matching switches are copied into the command in command-line order
// ('%{I*&D*}'), or a disjunction: alternatives separated by ';', each a
// list of atoms joined by '|' followed by ':' and a body, of which the
// first alternative that holds has its body interpreted ('%{c|S:X;:Y}').
// An atom names a switch (a trailing '*' matches by prefix), an input
// suffix ('.s'), a language (',c++') or a spec-function call ('%:gt(...)');
// '!' negates it.
//
// Whether a switch counts is decided once and cached in its live bits: a
// later -O option cancels an earlier one, and "-fno-X" and "-fX" (likewise
// for -W, -g and -m) cancel each other, the later one winning.
//
// Atom names and body copies live in an obstack of their own, released to
// its mark when the construct ends.
//
// An atom without '*' finds its switches through an index of the switch
// table by text (a "-D NAME" given as two words is also indexed as
// "DNAME"), each text with the switches that have it in table order: a
// spec costs the same however many switches there are.  A starred atom
// walks only the switches of its first letter, chained in table order.
// Switches added at the table's end are added to the index; a table
// cleared or exchanged is indexed anew.
//
// Validation of the whole run (validate_all_switches) concerns only the
// switches no handler accepted.  It walks the specs once, gathering the
// switch names they mention into a hash table, each with how it was named
// (exactly or as a prefix, by a built-in or a user's spec); each pending
// switch looks up its text and each prefix of it, whenever as much spec
// text has been walked as those lookups cost, and the walk ends when no
// switch is pending.  The cost is at most twice the length of the specs
// plus that of the switch texts, whatever the number of switches.
//
// A construct interpreted once is kept parsed (see expand_braces), so
// that the specs run for each input are not read again; the kept pieces of
// a spec text link to the constructs in it, which are then replayed without
// being looked up.  A kept construct whose atoms all name switches is
// decided at once while no switch begins with one of their first letters
// (most constructs name switches the command line does not have).
#include <cstdlib>
#include <cstring>

#include "address-table.h"
#include "block-pool.h"
#include "diagnostic.h"
#include "hash-table.h"
#include "support/char-class.h"
#include "vorn.h"

namespace {

obstack braces_obstack;

struct atom {
  const char *name;  // without escapes, in braces_obstack
  size_t length;
  bool negated;
  bool starred;
  bool suffix;
  bool language;
  bool function;
  bool empty;
  const char *call;  // a function atom: its call, after "%:"
  bool hashed;       // a kept switch atom: HASH is that of its name
  uint32_t hash;
};

[[noreturn]] void invalid_at(const char *construct, char c) {
  fatal_error(UNKNOWN_LOCATION, "braced spec %qs is invalid at %qc", construct, c);
}

bool is_name_char(char c) {
  return char_is_alnum(c) || c == '_' || c == '+' || c == ',' || c == '-' || c == '.' ||
         c == '=' || c == '@';
}

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// name := (name-char | '\' any)*
// A name without escapes is used where it stands in the spec (it is not
// terminated: its length bounds it); one with escapes is copied without
// them.
const char *read_name(const char *construct, const char *p, atom *a) {
  const char *start = p;
  while (is_name_char(*p)) ++p;
  if (*p != '\\') {
    a->name = start;
    a->length = static_cast<size_t>(p - start);
    return p;
  }
  p = start;
  while (is_name_char(*p) || *p == '\\') {
    if (*p == '\\') {
      if (!p[1]) fatal_error(UNKNOWN_LOCATION, "braced spec %qs ends in escape", construct);
      ++p;
    }
    obstack_1grow(&braces_obstack, *p++);
  }
  a->length = obstack_object_size(&braces_obstack);
  obstack_1grow(&braces_obstack, '\0');
  a->name = static_cast<const char *>(obstack_finish(&braces_obstack));
  return p;
}

// Skips a spec-function call that is not evaluated: NAME '(' balanced ')'.
const char *skip_function_call(const char *p) {
  while (char_is_alnum(*p) || *p == '-' || *p == '_') ++p;
  if (*p != '(') {
    if (!*p) fatal_error(UNKNOWN_LOCATION, "no arguments for spec function");
    fatal_error(UNKNOWN_LOCATION, "malformed spec function name");
  }
  for (int depth = 0;; ++p) {
    if (!*p) fatal_error(UNKNOWN_LOCATION, "malformed spec function arguments");
    if (*p == '(') ++depth;
    if (*p == ')' && --depth == 0) return p + 1;
  }
}

// atom := '!'? blank* ('.' name | ',' name | "%:" call | name) '*'?
// A function atom's call is made (through *HELD) only when EVALUATE.
const char *read_atom(const char *construct, const char *p, atom *a, bool evaluate, bool *held) {
  *a = atom();
  *held = false;
  p = skip_blanks(p);
  if (*p == '!') {
    a->negated = true;
    p = skip_blanks(p + 1);
  }
  if (*p == '%' && p[1] == ':') {
    a->function = true;
    a->call = p + 2;
    if (evaluate) {
      p = call_spec_function(p + 2, held, nullptr);
      if (!p) return nullptr;
    } else {
      p = skip_function_call(p + 2);
    }
    a->name = "";
    return skip_blanks(p);
  }
  if (*p == '.') {
    a->suffix = true;
    ++p;
  } else if (*p == ',') {
    a->language = true;
    ++p;
  }
  p = read_name(construct, p, a);
  if (*p == '*') {
    a->starred = true;
    ++p;
  }
  a->empty = a->length == 0 && !a->suffix && !a->language;
  return skip_blanks(p);
}

// Whether TEXT is exactly the LENGTH characters at NAME.
bool text_is(const char *text, const char *name, size_t length) {
  return strncmp(text, name, length) == 0 && text[length] == '\0';
}

bool exact_switch_is_given(const char *atom_text, size_t length, uint32_t hash);
uint32_t hash_of(const char *text, size_t length);

bool atom_test(const atom &a) {
  if (a.hashed) return exact_switch_is_given(a.name, a.length, a.hash);
  if (a.suffix) return input_suffix && text_is(input_suffix, a.name, a.length);
  if (a.language)
    return input_compiler && input_compiler->suffix[0] == '@' &&
           text_is(input_compiler->suffix + 1, a.name, a.length);
  return switch_is_given(a.name, a.name + a.length, a.starred);
}

// The first letters of the switches, from the switch index.
struct letter_set;
const letter_set &letters_of_switches();

// How many switches have their ordering mark set.
int marked_for_ordering;

// Marks the live switches an ordered-set atom names.
void mark_ordered(const atom &a) {
  for (int i = first_switch_of_letter(static_cast<unsigned char>(a.name[0])); i >= 0;
       i = next_switch_of_letter(i)) {
    const char *text = switch_table[i].text;
    if (strncmp(text, a.name, a.length) != 0 ||
        (!a.starred && text[a.length] != '\0'))
      continue;
    if (switch_is_live(i, a.starred ? static_cast<int>(a.length) : -1) &&
        !switch_table[i].ordering) {
      switch_table[i].ordering = 1;
      ++marked_for_ordering;
    }
  }
}

// The marked switches in table order; the walk ends at the last of them
// (an ordered set that names no given switch walks nothing).
void emit_ordered() {
  for (int i = 0; i < switch_count && marked_for_ordering > 0; ++i)
    if (switch_table[i].ordering) {
      switch_table[i].ordering = 0;
      --marked_for_ordering;
      emit_switch(i, false);
    }
}

// body := text up to the ';' or '}' that closes it at brace depth 1.
// *HAS_STAR tells whether "%*" appears at depth 1.
const char *find_body_end(const char *body, bool *has_star) {
  *has_star = false;
  int depth = 1;
  // Only '%', braces and ';' matter: the text between is skipped in one
  // library scan.
  for (const char *p = body; *(p += strcspn(p, "%{};")); ++p) {
    if (*p == '%' && p[1] == '*' && depth == 1) {
      *has_star = true;
      ++p;
    } else if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) return p;
    } else if (*p == ';' && depth == 1) {
      return p;
    }
  }
  size_t length = strlen(body);
  char *text = static_cast<char *>(obstack_copy0(&braces_obstack, body, length));
  fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid", text);
}

// Runs BODY (once, or once per live switch the held atom names when the
// body holds "%*").  False when a run failed.  A body that is a lasting
// copy finds its pieces through *LINK (see do_lasting_spec).
bool run_body(const char *body, bool has_star, const atom &held, split_spec **link) {
  if (!has_star) return do_lasting_spec(body, nullptr, link) >= 0;
  for (int i = 0; i < switch_count; ++i) {
    const char *text = switch_table[i].text;
    if ((held.length > 0 && text[0] != held.name[0]) || strncmp(text, held.name, held.length) != 0)
      continue;
    if (!switch_is_live(i, static_cast<int>(held.length))) continue;
    if (do_lasting_spec(body, text + held.length, link) < 0) return false;
    emit_switch(i, true);
    substitution_suffix = nullptr;
  }
  return true;
}

// A construct interpreted once is kept parsed, found by where its text
// lies and checked against a copy of that text, so that the same spec text
// met again (for each input) is not read again: its atoms, and for each
// alternative its body (a lasting copy, so that the constructs nested in
// it are found again too) and whether the body holds "%*".  Each use
// still tests the atoms and runs the bodies, in the same order.
const int CACHED_ATOMS_AT_MOST = 64;
const int CACHED_ALTERNATIVES_AT_MOST = 32;

// The name and call of an atom point into the text where it lies (the
// construct is used only where its text is the same), or for a name
// without its escapes into a lasting copy.
struct cached_atom {
  atom a;
  int alternative;  // the alternative the atom belongs to
};

struct cached_alternative {
  const char *body;  // trimmed, lasting copy
  bool has_star;
  split_spec *split;  // the body's pieces, once read
};

// The first letters of switch names, one bit each.
struct letter_set {
  uint64_t bits[4];
};

void add_letter(letter_set &set, unsigned char letter) {
  set.bits[letter >> 6] |= uint64_t(1) << (letter & 63);
}

bool letters_meet(const letter_set &a, const letter_set &b) {
  return ((a.bits[0] & b.bits[0]) | (a.bits[1] & b.bits[1]) | (a.bits[2] & b.bits[2]) |
          (a.bits[3] & b.bits[3])) != 0;
}

struct cached_construct {
  const char *key;   // where the text lies
  const char *text;  // a copy of the text, from '{' excluded to after '}'
  uint32_t length;
  bool ordered_set;
  bool any_function;  // a function atom: it is skipped even after one held
  // Every atom names a switch (not negated): while no switch begins with
  // one of their first letters (LETTERS), none holds and the construct
  // does nothing.
  bool letters_decide;
  letter_set letters;
  int atom_count;
  int alternative_count;
  cached_atom *atoms;
  cached_alternative *alternatives;
};

// What one interpretation gathers on its way; given up (nothing is kept)
// past the bounds.
struct construct_record {
  bool overflow;
  bool ordered_set;
  int atom_count;
  int alternative_count;
  cached_atom atoms[CACHED_ATOMS_AT_MOST];
  cached_alternative alternatives[CACHED_ALTERNATIVES_AT_MOST];
};

obstack cache_obstack;  // lives as long as the program
address_table<cached_construct> cache_table;

cached_construct *find_cached(const char *key) {
  cached_construct *entry = address_table_find(cache_table, key);
  return entry && strncmp(entry->text, key, entry->length) == 0 ? entry : nullptr;
}

void put_cached(cached_construct *entry) { address_table_put(cache_table, entry, 256); }

void record_atom(construct_record *record, const char *construct, const char *end, const atom &a) {
  if (!record || record->overflow) return;
  if (record->atom_count == CACHED_ATOMS_AT_MOST) {
    record->overflow = true;
    return;
  }
  cached_atom &entry = record->atoms[record->atom_count++];
  entry.a = a;
  entry.alternative = record->alternative_count;
  if (!a.function && !(a.name >= construct && a.name < end))
    entry.a.name = static_cast<const char *>(obstack_copy0(&cache_obstack, a.name, a.length));

}

// The body of the alternative being read, a lasting copy when the
// construct is being recorded (else one in braces_obstack).
const char *record_body(construct_record *record, const char *body, const char *trimmed,
                        bool has_star) {
  size_t length = static_cast<size_t>(trimmed - body);
  if (!record || record->overflow)
    return static_cast<char *>(obstack_copy0(&braces_obstack, body, length));
  if (record->alternative_count == CACHED_ALTERNATIVES_AT_MOST) {
    record->overflow = true;
    return static_cast<char *>(obstack_copy0(&braces_obstack, body, length));
  }
  const char *copy = static_cast<char *>(obstack_copy0(&cache_obstack, body, length));
  record->alternatives[record->alternative_count++] = cached_alternative{copy, has_star, nullptr};
  return copy;
}

// Where the pieces of the body of the alternative just read are to be
// linked: a lasting copy's, in the record; none for a passing copy.
split_spec **body_link(construct_record *record, const char *copy) {
  if (!record || record->alternative_count == 0) return nullptr;
  cached_alternative &alternative = record->alternatives[record->alternative_count - 1];
  return alternative.body == copy ? &alternative.split : nullptr;
}

// Keeps the construct at CONSTRUCT, ending before END, as RECORD read it.
void keep_record(const construct_record &record, const char *construct, const char *end) {
  if (record.overflow) return;
  uint32_t length = static_cast<uint32_t>(end - construct);
  cached_construct *entry =
      static_cast<cached_construct *>(obstack_alloc(&cache_obstack, sizeof(cached_construct)));
  entry->key = construct;
  entry->text = static_cast<const char *>(obstack_copy0(&cache_obstack, construct, length));
  entry->length = length;
  entry->ordered_set = record.ordered_set;
  entry->any_function = false;
  entry->letters_decide = true;
  entry->letters = letter_set();
  for (int i = 0; i < record.atom_count; ++i) {
    const atom &a = record.atoms[i].a;
    entry->any_function |= a.function;
    if (a.negated || a.function || a.empty || a.suffix || a.language || a.length == 0)
      entry->letters_decide = false;
    else
      add_letter(entry->letters, static_cast<unsigned char>(a.name[0]));
  }
  entry->atom_count = record.atom_count;
  entry->alternative_count = record.alternative_count;
  entry->atoms = static_cast<cached_atom *>(obstack_copy(
      &cache_obstack, record.atoms, sizeof(cached_atom) * static_cast<size_t>(record.atom_count)));
  entry->alternatives = static_cast<cached_alternative *>(
      obstack_copy(&cache_obstack, record.alternatives,
                   sizeof(cached_alternative) * static_cast<size_t>(record.alternative_count)));
  put_cached(entry);
}

const char *expand(const char *construct, construct_record *record) {
  const char *p = construct;
  bool ordered_set = false;  // an '&' (or a plain closing '}') was seen
  bool disjunction = false;  // a '|', ':' or ';' was seen
  bool any_held = false;     // an atom of this or an earlier alternative held
  bool after_semicolon = false;
  for (;;) {  // alternatives
    bool alternative_held = false;
    bool all_starred = true;
    bool first_atom = true;
    atom held_atom = atom();
    for (;;) {  // atoms
      atom a;
      bool function_result = false;
      p = read_atom(construct, p, &a, !any_held, &function_result);
      if (!p) return nullptr;
      char c = *p;
      if (c != '&' && c != '}' && c != '|' && c != ':') invalid_at(construct, c);

      if (c == '&' || (c == '}' && !disjunction)) {
        if (disjunction || a.negated || a.empty || a.suffix || a.language || a.function ||
            a.length == 0)
          invalid_at(construct, c);
        ordered_set = true;
        record_atom(record, construct, p, a);
        mark_ordered(a);
        ++p;
        if (c == '}') {
          emit_ordered();
          if (record) {
            record->ordered_set = true;
            keep_record(*record, construct, p);
          }
          return p;
        }
        continue;
      }
      if (ordered_set || c == '}') invalid_at(construct, c);
      disjunction = true;
      if ((a.suffix || a.language) && a.starred) invalid_at(construct, c);
      if (a.empty && (a.negated || a.starred || !after_semicolon || !first_atom || c == '|' ||
                      alternative_held))
        invalid_at(construct, c);
      record_atom(record, construct, p, a);

      if (!any_held) {
        bool result;
        if (a.function)
          result = function_result;
        else if (a.empty)
          result = true;
        else
          result = atom_test(a);
        if (result != a.negated) {
          any_held = alternative_held = true;
          held_atom = a;
        }
      }
      all_starred = all_starred && a.starred;
      first_atom = false;
      ++p;
      if (c == '|') continue;

      // c == ':': the body of this alternative.
      bool has_star;
      const char *body = p;
      const char *end = find_body_end(body, &has_star);
      const char *trimmed = end;
      while (trimmed > body && (trimmed[-1] == ' ' || trimmed[-1] == '\t')) --trimmed;
      if (has_star && !all_starred) {
        char *text = static_cast<char *>(
            obstack_copy0(&braces_obstack, body, static_cast<size_t>(end - body)));
        fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid", text);
      }
      const char *copy = record_body(record, body, trimmed, has_star);
      if (alternative_held && !run_body(copy, has_star, held_atom, body_link(record, copy)))
        return nullptr;
      p = end + 1;
      if (*end == '}') {
        if (record) keep_record(*record, construct, p);
        return p;
      }
      if (a.empty) invalid_at(construct, *end);
      after_semicolon = true;
      break;
    }
  }
}

// Interprets a kept construct as expand would its text.
const char *replay(cached_construct &entry) {
  const char *construct = entry.key;
  cached_atom *atoms = entry.atoms;
  if (entry.ordered_set) {
    for (int i = 0; i < entry.atom_count; ++i) mark_ordered(atoms[i].a);
    emit_ordered();
    return construct + entry.length;
  }
  bool any_held = false;
  int next = 0;
  for (int alternative = 0; alternative < entry.alternative_count; ++alternative) {
    const atom *held_atom = nullptr;
    for (; next < entry.atom_count && atoms[next].alternative == alternative; ++next) {
      const atom &a = atoms[next].a;
      if (a.function) {
        if (any_held) {
          skip_function_call(a.call);
          continue;
        }
        bool function_result = false;
        if (!call_spec_function(a.call, &function_result, nullptr)) return nullptr;
        if (function_result != a.negated) {
          any_held = true;
          held_atom = &a;
        }
        continue;
      }
      if (any_held) continue;
      // A plain switch name is looked up by its hash, computed when the
      // construct is first used again.
      if (!a.hashed && !a.suffix && !a.language && !a.starred && a.length > 0) {
        atoms[next].a.hash = hash_of(a.name, a.length);
        atoms[next].a.hashed = true;
      }
      bool result = a.empty ? true : atom_test(a);
      if (result != a.negated) {
        any_held = true;
        held_atom = &a;
      }
    }
    if (held_atom) {
      cached_alternative &alt = entry.alternatives[alternative];
      if (!run_body(alt.body, alt.has_star, *held_atom, &alt.split)) return nullptr;
      // Later alternatives are only read, and were read well before.
      if (!entry.any_function) break;
    }
  }
  return construct + entry.length;
}

// "Xno-NAME" when TEXT is "XNAME", and the reverse, for X one letter.
bool cancels(const char *text, const char *later) {
  if (later[0] != text[0]) return false;
  if (strncmp(text + 1, "no-", 3) == 0) return strcmp(later + 1, text + 4) == 0;
  return strncmp(later + 1, "no-", 3) == 0 && strcmp(later + 4, text + 1) == 0;
}

bool is_validation_name_char(char c) {
  return char_is_alnum(c) || c == '_' || c == '+' || c == ',' || c == '-' || c == '.' ||
         c == '@' || c == '=';
}

// How a spec named a switch name, one bit each.
enum : uint8_t {
  NAMED_EXACTLY = 1,
  NAMED_EXACTLY_BY_USER = 2,  // in a user's spec: validates unknown switches too
  NAMED_AS_PREFIX = 4,
  NAMED_AS_PREFIX_BY_USER = 8,
};

// A switch name the specs mention: its characters in the spec text (which
// outlives the validation), their count and hash, and how it was named.
struct named_switch {
  const char *key;
  uint32_t hash;
  uint16_t length;  // a longer name is matched at once instead
  uint8_t how;
};

struct name_key {
  const char *text;
  size_t length;
};

// Hash-table traits of a record found by a text of known length: the
// record's key, length and hash fields.
template <typename Entry>
struct text_key_traits {
  typedef Entry value_type;
  typedef name_key compare_type;
  static uint32_t hash(const Entry &entry) { return entry.hash; }
  static bool equal(const Entry &entry, const name_key &key) {
    return entry.length == key.length && memcmp(entry.key, key.text, key.length) == 0;
  }
};

typedef text_key_traits<named_switch> named_switch_traits;

// Built-in and typical user specs name a few hundred switches.
const uint64_t NAMED_SWITCHES_AT_FIRST = 512;

// FNV-1a, one character at a time, so that a text's prefixes are hashed
// on the way to the whole text.
const uint32_t NAME_HASH_START = 2166136261u;
uint32_t name_hash_step(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

// The names gathered by validate_all_switches; null outside it, when each
// name is matched against the switches at once.
hash_table<named_switch_traits> *named_switches;

void gather_named(const char *name, size_t length, bool prefix, bool user_spec) {
  uint32_t hash = NAME_HASH_START;
  for (size_t i = 0; i < length; ++i) hash = name_hash_step(hash, name[i]);
  named_switch *slot = named_switches->slot_for_hash(name_key{name, length}, hash, true);
  if (!slot->key) *slot = named_switch{name, hash, static_cast<uint16_t>(length), 0};
  slot->how |= prefix ? NAMED_AS_PREFIX : NAMED_EXACTLY;
  if (user_spec) slot->how |= prefix ? NAMED_AS_PREFIX_BY_USER : NAMED_EXACTLY_BY_USER;
}

// Whether NAMES holds the text of the switch SW, or a prefix of it named
// as one, in a way that validates it.
bool named_by_specs(hash_table<named_switch_traits> &names, const switch_entry &sw) {
  uint32_t hash = NAME_HASH_START;
  size_t length = strlen(sw.text);
  for (size_t i = 1; i <= length; ++i) {
    hash = name_hash_step(hash, sw.text[i - 1]);
    const named_switch *entry = names.slot_for_hash(name_key{sw.text, i}, hash, false);
    if (!entry) continue;
    uint8_t how = entry->how & (NAMED_AS_PREFIX | NAMED_AS_PREFIX_BY_USER);
    if (i == length) how |= entry->how & (NAMED_EXACTLY | NAMED_EXACTLY_BY_USER);
    if (how & (NAMED_AS_PREFIX_BY_USER | NAMED_EXACTLY_BY_USER)) return true;
    if (how && sw.known) return true;
  }
  return false;
}

void validate_named(const char *name, size_t length, bool prefix, bool user_spec) {
  if (length == 0) return;  // a function atom or an empty atom names no switch
  if (named_switches && length <= UINT16_MAX) return gather_named(name, length, prefix, user_spec);
  for (int i = 0; i < switch_count; ++i) {
    switch_entry &sw = switch_table[i];
    if (strncmp(sw.text, name, length) != 0 || (!prefix && sw.text[length] != '\0')) continue;
    if (sw.known || user_spec) sw.validated = 1;
  }
}

// Walks the "%<", "%{", "%W{" and "%@{" constructs of a text, up to its
// end or, for a body, up to the ';' or '}' that closes the body.
const char *validate_constructs(const char *p, bool user_spec, bool body) {
  // Only '%' (and a body's end) matters: the text between is skipped in
  // one library scan.
  const char *stops = body ? "%;}" : "%";
  for (;;) {
    p += strcspn(p, stops);
    if (*p != '%') break;
    if (p[1] == '<')
      p = mark_spec_switches_valid(p + 2, user_spec, false);
    else if (p[1] == '{')
      p = mark_spec_switches_valid(p + 2, user_spec, true);
    else if ((p[1] == 'W' || p[1] == '@') && p[2] == '{')
      p = mark_spec_switches_valid(p + 3, user_spec, true);
    else
      p += p[1] ? 2 : 1;
  }
  return p;
}

}  // namespace

const char *expand_braces(const char *p, void **kept) {
  if (!braces_obstack.chunk) {
    obstack_begin(&braces_obstack, 0);
    obstack_begin(&cache_obstack, 0);
  }
  // A kept construct allocates nothing here (its nested constructs mark
  // their own storage).
  if (cached_construct *entry = find_cached(p)) {
    if (kept) *kept = entry;
    return replay(*entry);
  }
  void *mark = obstack_alloc(&braces_obstack, 0);
  construct_record record;
  record.overflow = false;
  record.ordered_set = false;
  record.atom_count = record.alternative_count = 0;
  const char *result = expand(p, &record);
  obstack_free(&braces_obstack, mark);
  if (kept && result) *kept = find_cached(p);
  return result;
}

const char *expand_kept_braces(void *kept) {
  cached_construct &entry = *static_cast<cached_construct *>(kept);
  // Decided here, before the frame of replay is made.
  if (entry.letters_decide && !letters_meet(entry.letters, letters_of_switches()))
    return entry.key + entry.length;
  return replay(entry);
}

void release_braces_storage() {
  // The kept pieces of spec texts link to the kept constructs.
  release_split_specs();
  if (braces_obstack.chunk) {
    obstack_free(&braces_obstack, nullptr);
    obstack_free(&cache_obstack, nullptr);
  }
  braces_obstack = obstack();
  cache_obstack = obstack();
  address_table_clear(cache_table);
}

bool switch_is_live(int index, int prefix_length) {
  switch_entry &sw = switch_table[index];
  if (sw.live != 0) return (sw.live & 3) == SWITCH_LIVE && !(sw.live & SWITCH_IGNORE_FOR_GOOD);
  if (prefix_length == 0 || prefix_length == 1) return true;
  bool dead = false;
  switch (sw.text[0]) {
    case 'O':
      for (int j = index + 1; j < switch_count && !dead; ++j) dead = switch_table[j].text[0] == 'O';
      if (dead) sw.validated = 1;
      break;
    case 'W':
    case 'f':
    case 'g':
    case 'm':
      for (int j = index + 1; j < switch_count && !dead; ++j)
        dead = cancels(sw.text, switch_table[j].text);
      if (dead && sw.known) sw.validated = 1;
      break;
    default:
      break;
  }
  sw.live = dead ? SWITCH_DEAD : SWITCH_LIVE;
  return !dead;
}

namespace {

// One text of the switch index: where its chain of switches begins and
// ends in the index's node array.
struct indexed_text {
  const char *key;  // in the index's obstack
  uint32_t length;
  uint32_t hash;
  int head;
  int tail;
};

typedef text_key_traits<indexed_text> indexed_text_traits;

struct index_node {
  int switch_index;
  int next;  // -1 at the end of a chain
};

struct switch_index {
  bool made;
  unsigned generation;
  int switch_count;  // the switches indexed so far
  hash_table<indexed_text_traits> texts;
  index_node *nodes;
  int node_count;
  int node_capacity;
  obstack keys;
  // The switches of each first letter, in table order.
  int first_of_letter[256];
  int last_of_letter[256];
  letter_set letters;  // those with a switch
  int *next_of_letter;  // per switch; -1 at the end
  int letter_capacity;
};

switch_index current_index;

uint32_t hash_of(const char *text, size_t length) {
  uint32_t hash = NAME_HASH_START;
  for (size_t i = 0; i < length; ++i) hash = name_hash_step(hash, text[i]);
  return hash;
}

void index_text(switch_index &index, const char *text, size_t length, int switch_index) {
  uint32_t hash = hash_of(text, length);
  indexed_text *slot = index.texts.slot_for_hash(name_key{text, length}, hash, true);
  if (index.node_count == index.node_capacity) {
    index.node_capacity = index.node_capacity * 2 + 32;
    index.nodes = static_cast<index_node *>(
        checked_realloc(index.nodes, sizeof(index_node) * static_cast<size_t>(index.node_capacity)));
  }
  int node = index.node_count++;
  index.nodes[node] = index_node{switch_index, -1};
  if (!slot->key) {
    const char *key = static_cast<const char *>(obstack_copy0(&index.keys, text, length));
    *slot = indexed_text{key, static_cast<uint32_t>(length), hash, node, node};
    return;
  }
  index.nodes[slot->tail].next = node;
  slot->tail = node;
}

void release_switch_index(switch_index &index) {
  if (!index.made) return;
  index.texts.dispose();
  free(index.nodes);
  free(index.next_of_letter);
  obstack_free(&index.keys, nullptr);
  index.made = false;
}

// Chains switch I to the switches of its first letter.
void index_letter(switch_index &index, int i) {
  if (i >= index.letter_capacity) {
    index.letter_capacity = index.letter_capacity * 2 + 32;
    index.next_of_letter = static_cast<int *>(
        checked_realloc(index.next_of_letter, sizeof(int) * static_cast<size_t>(index.letter_capacity)));
  }
  unsigned char letter = static_cast<unsigned char>(switch_table[i].text[0]);
  index.next_of_letter[i] = -1;
  add_letter(index.letters, letter);
  if (index.first_of_letter[letter] < 0)
    index.first_of_letter[letter] = i;
  else
    index.next_of_letter[index.last_of_letter[letter]] = i;
  index.last_of_letter[letter] = i;
}

// Brings the index of the switch table up to date (kept out of line, so
// that the test of freshness below is inlined where the index is used).
[[gnu::noinline]] switch_index &update_index_of_switches() {
  switch_index &index = current_index;
  if (!index.made || index.generation != switch_table_generation || index.switch_count > switch_count) {
    release_switch_index(index);
    index.texts.create(static_cast<uint64_t>(switch_count) * 2 + 16, false, false);
    index.nodes = nullptr;
    index.node_count = index.node_capacity = 0;
    index.next_of_letter = nullptr;
    index.letter_capacity = 0;
    for (int letter = 0; letter < 256; ++letter) index.first_of_letter[letter] = -1;
    index.letters = letter_set();
    obstack_begin(&index.keys, 0);
    index.switch_count = 0;
    index.made = true;
    index.generation = switch_table_generation;
  }
  for (int i = index.switch_count; i < switch_count; ++i) {
    const switch_entry &sw = switch_table[i];
    index_letter(index, i);
    index_text(index, sw.text, strlen(sw.text), i);
    // "-D NAME" and "-U NAME" given as two words also answer "DNAME".
    if ((sw.text[0] == 'D' || sw.text[0] == 'U') && sw.text[1] == '\0' && sw.args) {
      obstack_1grow(&index.keys, sw.text[0]);
      obstack_grow(&index.keys, sw.args[0], strlen(sw.args[0]));
      size_t length = obstack_object_size(&index.keys);
      obstack_1grow(&index.keys, '\0');
      const char *joined = static_cast<const char *>(obstack_finish(&index.keys));
      index_text(index, joined, length, i);
    }
  }
  index.switch_count = switch_count;
  return index;
}

// The index of the present switch table, brought up to date.
inline switch_index &index_of_switches() {
  switch_index &index = current_index;
  if (index.made && index.generation == switch_table_generation && index.switch_count == switch_count)
    return index;
  return update_index_of_switches();
}

}  // namespace

int first_switch_of_letter(unsigned char letter) { return index_of_switches().first_of_letter[letter]; }

int next_switch_of_letter(int i) { return current_index.next_of_letter[i]; }

namespace {

const letter_set &letters_of_switches() { return index_of_switches().letters; }

// An atom without '*': the switches whose text is the atom (or that are
// "-D"/"-U" with the rest of it as their argument), in table order, until
// one is live.
bool exact_switch_is_given(const char *atom_text, size_t length, uint32_t hash) {
  switch_index &index = index_of_switches();
  // Every indexed text begins with the first letter of its switch: most
  // atoms name a letter no switch has, and need no look-up.
  if (index.first_of_letter[static_cast<unsigned char>(atom_text[0])] < 0) return false;
  const indexed_text *entry = index.texts.slot_for_hash(name_key{atom_text, length}, hash, false);
  if (!entry) return false;
  for (int node = entry->head; node >= 0; node = index.nodes[node].next)
    if (switch_is_live(index.nodes[node].switch_index, -1)) return true;
  return false;
}

}  // namespace

bool switch_is_given(const char *atom_text, const char *end, bool starred) {
  size_t length = static_cast<size_t>(end - atom_text);
  if (!starred && length > 0) return exact_switch_is_given(atom_text, length, hash_of(atom_text, length));
  // Every switch matching the atom has its first letter (also a "-D NAME"
  // given as two words, which matches only an atom beginning with 'D').
  switch_index &index = index_of_switches();
  int first = length > 0 ? index.first_of_letter[static_cast<unsigned char>(atom_text[0])] : 0;
  for (int i = first; i >= 0 && i < switch_count;
       i = length > 0 ? index.next_of_letter[i] : i + 1) {
    const switch_entry &sw = switch_table[i];
    if (strncmp(sw.text, atom_text, length) == 0 && (starred || sw.text[length] == '\0') &&
        switch_is_live(i, starred ? static_cast<int>(length) : -1))
      return true;
    // "-D NAME" and "-U NAME" given as two words match the atom "DNAME".
    if ((sw.text[0] == 'D' || sw.text[0] == 'U') && sw.text[1] == '\0' && sw.args &&
        length > 0 && atom_text[0] == sw.text[0]) {
      const char *rest = atom_text + 1;
      size_t rest_length = length - 1;
      const char *arg = sw.args[0];
      if (starred) {
        if (strncmp(arg, rest, rest_length) == 0) return true;
      } else if (strlen(arg) == rest_length && strncmp(arg, rest, rest_length) == 0 &&
                 switch_is_live(i, -1)) {
        return true;
      }
    }
  }
  return false;
}

void emit_switch(int index, bool omit_first_word) {
  switch_entry &sw = switch_table[index];
  if (sw.live & SWITCH_IGNORE) return;
  if (!omit_first_word) {
    append_to_argument("-", 1);
    append_to_argument(sw.text, strlen(sw.text));
    if (spec_function_depth > 0) finish_current_argument();
  }
  for (const char **arg = sw.args; arg && *arg; ++arg) {
    end_argument();
    const char *text = *arg;
    if (substitution_suffix) {
      const char *slash = strrchr(text, '/');
      const char *dot = strrchr(text, '.');
      size_t keep = dot && (!slash || dot > slash) ? static_cast<size_t>(dot - text) : strlen(text);
      append_to_argument(text, keep);
      append_to_argument(substitution_suffix, strlen(substitution_suffix));
    } else {
      append_to_argument(text, strlen(text));
    }
    if (spec_function_depth > 0) finish_current_argument();
  }
  end_argument();
  sw.validated = 1;
}

const char *mark_spec_switches_valid(const char *p, bool user_spec, bool in_braces) {
  bool prefix_matching = false;
  for (;;) {
    p = skip_blanks(p);
    if (*p == '!') ++p;
    if (*p == '.' || *p == ',') {
      ++p;
      while (is_validation_name_char(*p)) ++p;
    } else {
      const char *name = p;
      while (is_validation_name_char(*p)) ++p;
      size_t length = static_cast<size_t>(p - name);
      if (*p == '*') {
        prefix_matching = true;
        p = skip_blanks(p + 1);
      }
      validate_named(name, length, prefix_matching, user_spec);
    }
    if (!in_braces) return p;
    p = skip_blanks(p);
    if (*p == '&' || *p == '|') {
      ++p;
      continue;
    }
    if (*p == ':') {
      p = validate_constructs(p + 1, user_spec, true);
      if (*p == ';') {
        ++p;
        continue;
      }
    }
    if (*p == '}') return p + 1;
    return p;
  }
}

void validate_spec_switches(const char *spec, bool user_spec) {
  validate_constructs(spec, user_spec, false);
}

namespace {

// The switches validation still has to find a name for, and the length of
// their texts (what looking them all up costs).
struct pending_switches {
  int *indexes;
  int count;
  size_t text_length;
};

// Marks the pending switches that NAMES validates and drops them.
void settle_pending(hash_table<named_switch_traits> &names, pending_switches &pending) {
  int kept = 0;
  size_t text_length = 0;
  for (int i = 0; i < pending.count; ++i) {
    switch_entry &sw = switch_table[pending.indexes[i]];
    if (named_by_specs(names, sw)) {
      sw.validated = 1;
    } else {
      pending.indexes[kept++] = pending.indexes[i];
      text_length += strlen(sw.text);
    }
  }
  pending.count = kept;
  pending.text_length = text_length;
}

// Gathers the names SPEC mentions; once as much spec text has been walked
// as looking the pending switches up costs, they are looked up (so the
// lookups cost at most what the walk does), and the walk ends when none is
// left.  True when none is left.
bool walk_for_pending(const char *spec, bool user_spec, hash_table<named_switch_traits> &names,
                      pending_switches &pending, size_t *walked) {
  const char *end = validate_constructs(spec, user_spec, false);
  *walked += static_cast<size_t>(end - spec);
  if (*walked < pending.text_length) return false;
  *walked = 0;
  settle_pending(names, pending);
  return pending.count == 0;
}

}  // namespace

void validate_all_switches() {
  init_compiler_table();
  ensure_spec_list();
  // Switches a handler accepted need no name: with none left, the specs
  // need not be walked at all.
  pending_switches pending = {nullptr, 0, 0};
  for (int i = 0; i < switch_count; ++i)
    if (!switch_table[i].validated) ++pending.count;
  if (pending.count == 0) return;
  pending.indexes = static_cast<int *>(checked_malloc(sizeof(int) * static_cast<size_t>(pending.count)));
  pending.count = 0;
  for (int i = 0; i < switch_count; ++i)
    if (!switch_table[i].validated) {
      pending.indexes[pending.count++] = i;
      pending.text_length += strlen(switch_table[i].text);
    }
  hash_table<named_switch_traits> names;
  names.create(NAMED_SWITCHES_AT_FIRST, false, false);
  named_switches = &names;
  size_t walked = 0;
  bool done = false;
  // The named specs first: they name most switches (the compilers' specs
  // mostly use them), so the walk tends to end soonest.
  for (spec_entry *entry = spec_list; entry && !done; entry = entry->next)
    done = walk_for_pending(*entry->value_slot, entry->user_defined, names, pending, &walked);
  for (int i = 0; i < compiler_count && !done; ++i)
    done = walk_for_pending(compiler_table[i].spec, false, names, pending, &walked);
  if (!done) walk_for_pending(link_command_spec, false, names, pending, &walked);
  named_switches = nullptr;
  if (pending.count > 0) settle_pending(names, pending);
  free(pending.indexes);
  names.dispose();
}
