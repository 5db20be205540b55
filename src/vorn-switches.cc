// Looking switches up for the specs, and whether a switch still counts.
//
// An index of the switch table finds the switches whose text is a given
// text (a "-D NAME" given as two words is also indexed as "DNAME"), each
// text with the switches that have it in table order, and chains the
// switches of each first letter in table order: a name without '*' costs
// one look-up however many switches there are, a starred one walks only the
// switches of its first letter.  Switches added at the table's end are
// added to the index; a table cleared or exchanged is indexed anew.  Every
// use of the switches a spec names is one walk of the index with what to
// do with each switch as its visitor: an atom asks whether one is live, an
// ordered set marks them, "%<" ignores them, a body with "%*" runs for
// each, validation accepts them.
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

text_key text_of(const indexed_text &entry) { return text_key{entry.key, entry.length}; }
typedef text_key_traits<indexed_text, text_of> indexed_text_traits;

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

void release_index(switch_index &index) {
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
    release_index(index);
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

void release_switch_index() {
  release_index(current_index);
  free(current_index.scratch);
  current_index = switch_index();
}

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

bool visit_named_switches(switch_name &name, bool two_words, switch_visitor visit, void *data) {
  switch_index &index = index_of_switches();
  if (name.length == 0) {
    // Every switch begins with the empty text; none is it.
    if (!name.prefix) return false;
    for (int i = 0; i < switch_count; ++i)
      if (visit(i, MATCH_TEXT, data)) return true;
    return false;
  }
  // Every switch the name names has its first letter (also one given as
  // two words): most names name a letter no switch has, and need no hash.
  int first = index.first_of_letter[static_cast<unsigned char>(name.text[0])];
  if (first < 0) return false;
  if (!name.prefix) {
    if (!name.hash_known) {
      name.hash = text_hash(name.text, name.length);
      name.hash_known = true;
    }
    const indexed_text *entry = find_text(index, name.text, name.length, name.hash);
    if (!entry) return false;
    // The switches of the text, and those given as two words whose letter
    // and argument make it (whose text is the letter alone).
    for (int node = entry->head; node >= 0; node = index.nodes[node].next) {
      int i = index.nodes[node].switch_index;
      bool letter_alone = name.length > 1 && switch_table[i].text[1] == '\0';
      switch_match how = letter_alone ? MATCH_TWO_WORDS : MATCH_TEXT;
      if ((how == MATCH_TEXT || two_words) && visit(i, how, data)) return true;
    }
    return false;
  }
  for (int i = first; i >= 0; i = index.next_of_letter[i]) {
    const switch_entry &sw = switch_table[i];
    if (matches_name(sw.text, name.text, name.length, true) && visit(i, MATCH_TEXT, data)) return true;
    if (two_words && (sw.text[0] == 'D' || sw.text[0] == 'U') && sw.text[1] == '\0' && sw.args &&
        strncmp(sw.args[0], name.text + 1, name.length - 1) == 0 && visit(i, MATCH_TWO_WORDS, data))
      return true;
  }
  return false;
}

bool switch_is_given(switch_name &name) {
  // A switch given as "-D ARG" or "-U ARG" counts as live for a prefix.
  auto live = [](int i, switch_match how, void *data) {
    const switch_name &name = *static_cast<const switch_name *>(data);
    if (how == MATCH_TWO_WORDS && name.prefix) return true;
    return switch_is_live(i, name.prefix && how == MATCH_TEXT ? static_cast<int>(name.length) : -1);
  };
  return visit_named_switches(name, true, live, &name);
}
