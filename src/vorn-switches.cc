// Looking switches up for the specs, and whether a switch still counts.
//
// An index of the switch table finds the switches whose text is a given
// text (a "-D NAME" given as two words is also indexed as "DNAME"), each
// text with the switches that have it in table order, and chains the
// switches of each first letter in table order: an atom without '*' costs
// one look-up however many switches there are, a starred one walks only the
// switches of its first letter.  Switches added at the table's end are
// added to the index; a table cleared or exchanged is indexed anew.
//
// Whether a switch counts is decided once and cached in its live bits: a
// later -O option cancels an earlier one, and "-fno-X" and "-fX" (likewise
// for -W, -g and -m) cancel each other, the later one winning.  Both
// questions are answered from the index, so the answer costs the same
// wherever the switch stands.
#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "hash-table.h"
#include "support/alloc.h"
#include "vorn.h"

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

struct indexed_text_traits {
  typedef indexed_text value_type;
  typedef text_key compare_type;
  static uint32_t hash(const indexed_text &entry) { return entry.hash; }
  static bool equal(const indexed_text &entry, const text_key &key) {
    return key.equals(entry.key, entry.length);
  }
};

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
  int *next_of_letter;  // per switch; -1 at the end
  int letter_capacity;
  // Where a text to look up is put together.
  char *scratch;
  size_t scratch_capacity;
};

switch_index current_index;

void index_text(switch_index &index, const char *text, size_t length, int switch_index) {
  uint32_t hash = text_hash(text, length);
  indexed_text *slot = index.texts.slot_for_hash(text_key{text, length}, hash, true);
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

const indexed_text *find_text(switch_index &index, const char *text, size_t length, uint32_t hash) {
  return index.texts.slot_for_hash(text_key{text, length}, hash, false);
}

// Whether a switch after switch I cancels it: "Xno-NAME" is cancelled by a
// later "XNAME" and "XNAME" by a later "Xno-NAME", for one letter X.
bool cancelled_later(int i) {
  switch_index &index = index_of_switches();
  const char *text = switch_table[i].text;
  size_t length = strlen(text);
  bool negative = strncmp(text + 1, "no-", 3) == 0;
  size_t other_length = negative ? length - 3 : length + 3;
  if (other_length + 1 > index.scratch_capacity) {
    index.scratch_capacity = other_length * 2 + 32;
    index.scratch = static_cast<char *>(checked_realloc(index.scratch, index.scratch_capacity));
  }
  char *other = index.scratch;
  other[0] = text[0];
  if (negative) {
    memcpy(other + 1, text + 4, length - 4);
  } else {
    memcpy(other + 1, "no-", 3);
    memcpy(other + 4, text + 1, length - 1);
  }
  const indexed_text *entry = find_text(index, other, other_length, text_hash(other, other_length));
  return entry && index.nodes[entry->tail].switch_index > i;
}

}  // namespace

int first_switch_of_letter(unsigned char letter) { return index_of_switches().first_of_letter[letter]; }

int next_switch_of_letter(int i) { return current_index.next_of_letter[i]; }

bool switch_is_live(int index, int prefix_length) {
  switch_entry &sw = switch_table[index];
  if (sw.live != 0) return (sw.live & 3) == SWITCH_LIVE && !(sw.live & SWITCH_IGNORE_FOR_GOOD);
  if (prefix_length == 0 || prefix_length == 1) return true;
  bool dead = false;
  switch (sw.text[0]) {
    case 'O':
      dead = index_of_switches().last_of_letter[static_cast<unsigned char>('O')] > index;
      if (dead) sw.validated = 1;
      break;
    case 'W':
    case 'f':
    case 'g':
    case 'm':
      dead = cancelled_later(index);
      if (dead && sw.known) sw.validated = 1;
      break;
    default:
      break;
  }
  sw.live = dead ? SWITCH_DEAD : SWITCH_LIVE;
  return !dead;
}

bool exact_switch_is_given(const char *text, size_t length, uint32_t hash) {
  switch_index &index = index_of_switches();
  // Every indexed text begins with the first letter of its switch: most
  // atoms name a letter no switch has, and need no look-up.
  if (index.first_of_letter[static_cast<unsigned char>(text[0])] < 0) return false;
  const indexed_text *entry = find_text(index, text, length, hash);
  if (!entry) return false;
  for (int node = entry->head; node >= 0; node = index.nodes[node].next)
    if (switch_is_live(index.nodes[node].switch_index, -1)) return true;
  return false;
}

bool switch_is_given(const char *atom_text, const char *end, bool starred) {
  size_t length = static_cast<size_t>(end - atom_text);
  if (!starred && length > 0) return exact_switch_is_given(atom_text, length, text_hash(atom_text, length));
  // Every switch matching the atom has its first letter (also a "-D NAME"
  // given as two words, which matches only an atom beginning with 'D').
  switch_index &index = index_of_switches();
  int first = length > 0 ? index.first_of_letter[static_cast<unsigned char>(atom_text[0])] : 0;
  for (int i = first; i >= 0 && i < switch_count;
       i = length > 0 ? index.next_of_letter[i] : i + 1) {
    const switch_entry &sw = switch_table[i];
    if (matches_name(sw.text, atom_text, length, starred) &&
        switch_is_live(i, starred ? static_cast<int>(length) : -1))
      return true;
    // "-D NAME" and "-U NAME" given as two words match the atom "DNAM*"
    // (a non-empty atom here has a '*': one without was looked up in the
    // index above, which holds "DNAME" too).
    if ((sw.text[0] == 'D' || sw.text[0] == 'U') && sw.text[1] == '\0' && sw.args && length > 0 &&
        atom_text[0] == sw.text[0] && strncmp(sw.args[0], atom_text + 1, length - 1) == 0)
      return true;
  }
  return false;
}
