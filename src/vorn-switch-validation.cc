// Switch validation: every switch a spec names is accepted before unknown
// switches are reported.
//
// The walk reads a spec for "%<", "%{", "%W{", "%@{" and "%:" and takes the
// switch names of each construct: a name followed by '*' (and every later
// name of the same construct) names a prefix; a name in a spec from a
// user's spec file validates unknown switches too.  The bodies of a
// construct and the arguments of spec-function calls are walked for
// constructs of their own; the walk keeps the bodies and calls it is inside
// on a stack of its own, bounded as the interpreter bounds nested texts, so
// that no spec nests deeper than the interpreter could run it.  The same
// walk checks each spec a spec file defines, as it is read, so that a spec
// nested too deeply is refused whether or not it is used.
//
// Validation of the whole run (validate_all_switches) concerns only the
// switches no handler accepted, and of those the unknown ones only when a
// user's spec file defined a spec.  It walks the specs once, gathering the
// switch names they mention into a hash table, each with how it was named
// (exactly or as a prefix, by a built-in or a user's spec).  Each pending
// switch of a letter that new names begin with looks up its text and the
// prefixes of it that some name has the length of, whenever the walk has
// cost as much as those lookups would, and the walk ends when no switch is
// pending.  The cost is at most twice the length of the specs
// plus that of the switch texts, whatever the number of switches.
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "hash-table.h"
#include "support/alloc.h"
#include "vorn-parsed-spec.h"

namespace {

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

text_key text_of(const named_switch &entry) { return text_key{entry.key, entry.length}; }
typedef text_key_traits<named_switch, text_of> named_switch_traits;

// The table grows as names come; most walks end after a hundred or two.
const uint64_t NAMED_SWITCHES_AT_FIRST = 128;

// What the walk does with each name.
enum name_use : uint8_t {
  NAMES_CHECK_ONLY,  // nothing: the walk checks the nesting
  NAMES_MATCH,       // the switches it names are validated at once
  NAMES_GATHER,      // it goes into the names table
};

// The names gathered by validate_all_switches and the switches still
// pending; kept here (not on the stack) so that a walk that ends the run
// with an error leaves them reachable until the driver is reset.
struct validation_scratch {
  hash_table<named_switch_traits> names;
  bool made;
  // The lengths of the names of prefixes: bit N for a length N below 64,
  // and whether any is longer.
  uint64_t prefix_lengths;
  bool long_prefixes;
  // The pending switches by first letter: those of letter C begin at
  // LETTER_START[C], LETTER_PENDING[C] of them.
  int *pending;
  int pending_count;
  int letter_start[256];
  int letter_pending[256];
  // The first letters of the names gathered since the pending switches
  // were last looked up, one bit each: a name can only validate a switch
  // of its own first letter.
  uint64_t new_name_letters[4];
  // The length of the texts of the pending switches of each first letter
  // (what looking them up costs).
  size_t pending_text_length[256];
};
validation_scratch scratch;

void gather_named(const char *name, size_t length, bool prefix, bool user_spec) {
  unsigned char letter = static_cast<unsigned char>(name[0]);
  scratch.new_name_letters[letter >> 6] |= uint64_t(1) << (letter & 63);
  uint32_t hash = text_hash(name, length);
  named_switch *slot = scratch.names.slot_for_hash(text_key{name, length}, hash, true);
  if (!slot->key) *slot = named_switch{name, hash, static_cast<uint16_t>(length), 0};
  slot->how |= prefix ? NAMED_AS_PREFIX : NAMED_EXACTLY;
  if (user_spec) slot->how |= prefix ? NAMED_AS_PREFIX_BY_USER : NAMED_EXACTLY_BY_USER;
  if (!prefix) return;
  if (length < 64)
    scratch.prefix_lengths |= uint64_t(1) << length;
  else
    scratch.long_prefixes = true;
}

void match_named(const char *text, size_t length, bool prefix, bool user_spec) {
  switch_name name = make_switch_name(text, length, prefix);
  auto validate = [](int i, switch_match, void *data) {
    switch_entry &sw = switch_table[i];
    if (sw.known || *static_cast<const bool *>(data)) sw.validated = 1;
    return false;
  };
  visit_named_switches(name, false, validate, &user_spec);
}

void take_name(name_use use, const char *name, size_t length, bool prefix, bool user_spec) {
  if (length == 0) return;  // a function atom or an empty atom names no switch
  if (use == NAMES_GATHER && length <= UINT16_MAX) return gather_named(name, length, prefix, user_spec);
  if (use != NAMES_CHECK_ONLY) match_named(name, length, prefix, user_spec);
}

// Whether the names table holds the text of the switch SW, or a prefix of
// it named as one, in a way that validates it.  Only the prefixes that some
// name of a prefix has the length of are looked up.
bool named_by_specs(const switch_entry &sw) {
  size_t length = strlen(sw.text);
  return text_hash_prefixes(sw.text, length, [&](const text_hash_prefix &prefix) {
    size_t i = prefix.length;
    bool prefix_length = i < 64 ? (scratch.prefix_lengths >> i) & 1 : scratch.long_prefixes;
    if (!prefix_length && i < length) return false;
    const named_switch *entry = scratch.names.slot_for_hash(text_key{sw.text, i}, prefix.value(), false);
    if (!entry) return false;
    uint8_t how = entry->how & (NAMED_AS_PREFIX | NAMED_AS_PREFIX_BY_USER);
    if (i == length) how |= entry->how & (NAMED_EXACTLY | NAMED_EXACTLY_BY_USER);
    if (how & (NAMED_AS_PREFIX_BY_USER | NAMED_EXACTLY_BY_USER)) return true;
    return how && sw.known;
  });
}

// What the walk knows of the construct whose atoms it reads.
struct construct_state {
  bool matching;  // an atom ended in '*': the later atoms are prefixes
  // No atom was a call: after one, the construct's atoms name no switch
  // (the rest of the construct is walked only for its nesting).
  bool naming;
};

// A text the walk is inside: the body of a construct or the arguments of
// a call.
struct walk_frame {
  bool call;                    // a call's arguments, else a body
  bool atom;                    // a call that is an atom of its construct
  construct_state construct;    // of the construct of the body or atom
  int open_parens;              // a call's: the '(' inside it not yet closed
};

// The texts the walk is inside, innermost last, each one level deeper than
// the one before; the spec itself is the first level of the interpreter's.
struct walk_nesting {
  walk_frame frames[MAX_SPEC_NESTING];
  int depth;

  walk_frame *innermost() { return depth > 0 ? &frames[depth - 1] : nullptr; }
  // Enters the text at TEXT, which runs LENGTH characters (computed only
  // for the message) when it is one level deeper than the interpreter runs
  // texts: refused then, quoting the text as the interpreter would.
  void enter(const walk_frame &frame, const char *text, size_t (*length)(const char *)) {
    if (depth + 2 > MAX_SPEC_NESTING) report_nested_too_deeply(text, length(text));
    frames[depth++] = frame;
  }
};

// The length of the body at BODY, without its trailing blanks.
size_t body_length(const char *body) {
  bool has_star = false;
  const char *end = find_body_end(body, &has_star);
  if (!end) end = body + strlen(body);
  return static_cast<size_t>(body_end_without_blanks(body, end) - body);
}

// The length of the arguments at ARGUMENTS: up to the ')' that balances
// the '(' before them, or the end of the text.
size_t arguments_length(const char *arguments) {
  const char *p = arguments;
  for (int open = 0; *(p += strcspn(p, "()")); ++p) {
    if (*p == '(')
      ++open;
    else if (open-- == 0)
      break;
  }
  return static_cast<size_t>(p - arguments);
}

// The walk of one text:
//   text := (other | '%' ('<' construct-outside-braces | ('{' | "W{" | "@{") construct
//                          | ':' call))*
//   construct := atom (('&' | '|') atom | ':' body (';' atom)?)* ('}')?
//   atom := blank* '!'? ("%:" call | '.' name | ',' name | name '*'? blank*)
//   call := call-name '(' arguments ')'
// A body runs to the ';' or '}' that ends it, the arguments of a call to
// the ')' that balances its '(' (every parenthesis counting, as in the
// interpreter); each is a text nested one level deeper, walked as the
// text's are.  After a call that is an atom its construct goes on, but
// its atoms name no more switches: a walk of names alone would end the
// construct there and read the rest as text.
const char *walk_text(const char *p, bool user_spec, name_use use) {
  walk_nesting nesting;
  nesting.depth = 0;
  construct_state construct = {false, true};
  for (;;) {
    bool in_braces = true;
    bool after_call_atom = false;
    // Text of the spec, of a body or of a call's arguments: only '%' (and
    // what ends the text) matters, and the characters between are skipped
    // in one library scan.
    walk_frame *frame = nesting.innermost();
    p += strcspn(p, !frame ? "%" : frame->call ? "%()" : "%;}");
    if (*p == '%') {
      char letter = p[1];
      if (letter == '<') {
        p += 2;
        in_braces = false;
      } else if (letter == '{') {
        p += 2;
      } else if ((letter == 'W' || letter == '@') && p[2] == '{') {
        p += 3;
      } else if (letter == ':') {
        p = skip_function_name(p + 2);
        if (*p == '(') nesting.enter(walk_frame{true, false, construct, 0}, ++p, arguments_length);
        continue;
      } else {
        // Any parenthesis counts in a call's arguments, an escaped one too.
        bool paren = letter == '(' || letter == ')';
        p += letter && !(frame && frame->call && paren) ? 2 : 1;
        continue;
      }
      construct = construct_state{false, true};
    } else if (!frame || *p == '\0') {
      return p;
    } else if (frame->call) {
      if (*p++ == '(') {
        ++frame->open_parens;
        continue;
      }
      if (frame->open_parens-- > 0) continue;
      // The end of a call's arguments: back to the text, or to the
      // construct, it is in.
      --nesting.depth;
      construct = frame->construct;
      if (!frame->atom) continue;
      after_call_atom = true;
    } else {
      // The end of a body: back to its construct.
      construct = frame->construct;
      --nesting.depth;
      if (*p == '}') {
        ++p;
        continue;
      }
      ++p;  // the ';' before the construct's next atom
    }
    // The atoms of a construct.
    for (;;) {
      if (!after_call_atom) {
        p = skip_blanks(p);
        if (*p == '!') ++p;
        if (in_braces && p[0] == '%' && p[1] == ':') {
          // A function atom: the walk goes into its arguments.
          construct.naming = false;
          p = skip_function_name(p + 2);
          if (*p == '(') {
            nesting.enter(walk_frame{true, true, construct, 0}, ++p, arguments_length);
            break;
          }
        } else if (*p == '.' || *p == ',') {
          // A suffix or language names no switch.
          ++p;
          while (is_switch_name_char(*p)) ++p;
        } else {
          const char *name = p;
          while (is_switch_name_char(*p)) ++p;
          size_t length = static_cast<size_t>(p - name);
          if (*p == '*') {
            construct.matching = true;
            p = skip_blanks(p + 1);
          }
          if (construct.naming) take_name(use, name, length, construct.matching, user_spec);
        }
        if (!in_braces) break;
      }
      after_call_atom = false;
      p = skip_blanks(p);
      if (*p == '&' || *p == '|') {
        ++p;
        continue;
      }
      if (*p == ':') {
        ++p;
        nesting.enter(walk_frame{false, false, construct, 0}, p, body_length);
      } else if (*p == '}') {
        ++p;
      }
      break;
    }
  }
}

// What looking up the pending switches that new names may validate costs.
size_t pending_lookup_cost() {
  size_t cost = 0;
  for (int word = 0; word < 4; ++word)
    for (uint64_t bits = scratch.new_name_letters[word]; bits; bits &= bits - 1)
      cost += scratch.pending_text_length[word * 64 + __builtin_ctzll(bits)];
  return cost;
}

// Marks the pending switches that the names validate and drops them (only
// those of the letters of new names are looked up).
void settle_pending() {
  for (int word = 0; word < 4; ++word)
    for (uint64_t bits = scratch.new_name_letters[word]; bits; bits &= bits - 1) {
      int letter = word * 64 + __builtin_ctzll(bits);
      int *group = scratch.pending + scratch.letter_start[letter];
      int kept = 0;
      for (int i = 0; i < scratch.letter_pending[letter]; ++i) {
        switch_entry &sw = switch_table[group[i]];
        if (named_by_specs(sw)) {
          sw.validated = 1;
          scratch.pending_text_length[letter] -= strlen(sw.text);
        } else {
          group[kept++] = group[i];
        }
      }
      scratch.pending_count -= scratch.letter_pending[letter] - kept;
      scratch.letter_pending[letter] = kept;
    }
  memset(scratch.new_name_letters, 0, sizeof scratch.new_name_letters);
}

// Walking a character of spec text (scanning it and gathering the names
// in it) costs about as much as looking up four characters of switch texts
// (hashing them into their prefixes, with a look-up for the few prefixes
// that names have the length of).
const size_t LOOKED_UP_PER_WALKED_CHARACTER = 4;

// Gathers the names SPEC mentions; once the walk has cost as much as
// looking up the pending switches that the new names may validate would,
// they are looked up (so the lookups cost at most what the walk does), and
// the walk ends when none is left.  True when none is left.
bool walk_for_pending(const char *spec, bool user_spec, size_t *walked) {
  const char *end = walk_text(spec, user_spec, NAMES_GATHER);
  *walked += static_cast<size_t>(end - spec);
  size_t cost = pending_lookup_cost();
  if (cost == 0 || *walked * LOOKED_UP_PER_WALKED_CHARACTER < cost) return false;
  *walked = 0;
  settle_pending();
  return scratch.pending_count == 0;
}

}  // namespace

void validate_spec_switches(const char *spec, bool user_spec) { walk_text(spec, user_spec, NAMES_MATCH); }

void check_spec_nesting(const char *spec) { walk_text(spec, false, NAMES_CHECK_ONLY); }

void validate_all_switches() {
  init_compiler_table();
  ensure_spec_list();
  VORN_ASSERT(!scratch.made && !scratch.pending,
              "the last validation or the driver's reset released the scratch");
  // Switches a handler accepted need no name; an unknown one needs a name
  // from a user's spec.  With none left, the specs need not be walked.
  bool user_specs = false;
  for (spec_entry *entry = spec_list; entry && !user_specs; entry = entry->next)
    user_specs = entry->user_defined;
  auto pending = [&](const switch_entry &sw) { return !sw.validated && (sw.known || user_specs); };
  int count = 0;
  for (int i = 0; i < switch_count; ++i)
    if (pending(switch_table[i])) {
      unsigned char letter = static_cast<unsigned char>(switch_table[i].text[0]);
      ++scratch.letter_pending[letter];
      scratch.pending_text_length[letter] += strlen(switch_table[i].text);
      ++count;
    }
  if (count == 0) return;
  // The switches in groups by first letter, in table order within each.
  scratch.pending = static_cast<int *>(checked_malloc(sizeof(int) * static_cast<size_t>(count)));
  scratch.pending_count = count;
  int start = 0;
  for (int letter = 0; letter < 256; ++letter) {
    scratch.letter_start[letter] = start;
    start += scratch.letter_pending[letter];
  }
  int filled[256] = {};
  for (int i = 0; i < switch_count; ++i)
    if (pending(switch_table[i])) {
      unsigned char letter = static_cast<unsigned char>(switch_table[i].text[0]);
      scratch.pending[scratch.letter_start[letter] + filled[letter]++] = i;
    }
  scratch.names.create(NAMED_SWITCHES_AT_FIRST, false, false);
  scratch.made = true;
  size_t walked = 0;
  bool done = false;
  // The named specs first: they name most switches (the compilers' specs
  // mostly use them), so the walk tends to end soonest.
  for (spec_entry *entry = spec_list; entry && !done; entry = entry->next)
    done = walk_for_pending(*entry->value_slot, entry->user_defined, &walked);
  for (int i = 0; i < compiler_count && !done; ++i)
    done = walk_for_pending(compiler_table[i].spec, false, &walked);
  if (!done) walk_for_pending(link_command_spec, false, &walked);
  if (scratch.pending_count > 0) settle_pending();
  release_validation_scratch();
}

void release_validation_scratch() {
  if (scratch.made) scratch.names.dispose();
  free(scratch.pending);
  scratch = validation_scratch();
}
