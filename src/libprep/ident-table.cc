// The identifier table: interning, probing, growth, walks and statistics.
// See ident-table.h for the hashing and probing rules.
#include "libprep/ident-table.h"

#include <cstdlib>
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "support/alloc.h"

namespace {

// Nodes taken from the name obstack: the packed names leave it unaligned,
// so the node is placed at the next pointer-aligned address.
ident_node *node_from_name_obstack(ident_table *table) {
  obstack *ob = &table->names;
  uintptr_t end = reinterpret_cast<uintptr_t>(obstack_next_free(ob));
  // Negating the address and masking it gives the distance to the next multiple of the alignment:
  // with an alignment of 8, an address ending in 5 gives a pad of 3, and an aligned address gives
  // 0.
  size_t pad = static_cast<size_t>(-end) & (alignof(ident_node) - 1);
  // Room for the padding and the node together, so that a move to a new
  // chunk cannot undo the alignment.
  if (obstack_room(ob) < pad + sizeof(ident_node)) {
    obstack_move_to_new_chunk(ob, pad + sizeof(ident_node) + alignof(ident_node));
    end = reinterpret_cast<uintptr_t>(obstack_next_free(ob));
    pad = static_cast<size_t>(-end) & (alignof(ident_node) - 1);
  }
  // The padding is closed as an object of its own, so the node that follows starts exactly on the
  // aligned address. Names and nodes thus share one obstack and are released together.
  obstack_blank(ob, pad);
  obstack_finish(ob);
  void *node = obstack_alloc(ob, sizeof(ident_node));
  // Obstack memory comes uncleared; the lookup fills in only length, hash and text, so the other
  // fields must start at zero here.
  memset(node, 0, sizeof(ident_node));
  return static_cast<ident_node *>(node);
}

inline bool is_live(const ident_node *node) { return node && node != IDENT_DELETED; }

// The step is forced odd because an odd step and a power-of-two slot count have no common factor,
// so a probe visits each slot once before it repeats. With mask 7 and hash 10 the start is 2 and
// the step is (170 & 7) | 1 = 3, giving 2, 5, 0, 3, 6, 1, 4, 7.
inline uint32_t probe_step(uint32_t hash, uint32_t mask) { return ((hash * 17) & mask) | 1; }

// The empty slot of SLOTS (COUNT a power of two) where a node of HASH goes.
uint32_t free_slot_for(ident_node **slots, uint32_t count, uint32_t hash) {
  // No names are compared and no deleted markers are expected: the caller fills a fresh array with
  // nodes already known to be distinct. The loop ends only if a slot is free.
  uint32_t mask = count - 1;
  uint32_t index = hash & mask;
  if (slots[index]) {
    uint32_t step = probe_step(hash, mask);
    do index = (index + step) & mask;
    while (slots[index]);
  }
  return index;
}

// Doubles the slot array and places the live nodes again by their stored hashes. Only the pointers
// move, so node addresses held elsewhere stay valid, while pointers into the old slot array do
// not.
void expand_table(ident_table *table) {
  uint32_t count = table->slot_count * 2;
  ident_node **slots = static_cast<ident_node **>(checked_calloc(count, sizeof(ident_node *)));
  uint32_t live = 0;
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    ident_node *node = table->slots[i];
    if (!is_live(node)) continue;
    slots[free_slot_for(slots, count, node->hash)] = node;
    ++live;
  }
  // A borrowed array is left to its owner; the replacement is always the table's own.
  if (table->slots_owned) free(table->slots);
  table->slots = slots;
  table->slot_count = count;
  // The deleted markers vanish: the new array holds only the live nodes.
  table->entry_count = live;
  table->slots_owned = true;
}

const unsigned char *copy_name(ident_table *table, const unsigned char *text, size_t length) {
  // Both branches end the copy with a zero byte that the node's length does not count.
  if (table->alloc_name) {
    unsigned char *copy = static_cast<unsigned char *>(table->alloc_name(length + 1));
    if (length) memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
  }
  return static_cast<const unsigned char *>(obstack_copy0(&table->names, text, length));
}

// Hash and length are compared first, so the bytes are read only for a likely match. An empty name
// never touches the text pointer.
bool matches(const ident_node *node, const unsigned char *text, size_t length, uint32_t hash) {
  return node->hash == hash && node->length == length &&
         (length == 0 || memcmp(node->text, text, length) == 0);
}

// A size in bytes as the statistics print it: the value below 10 KiB, else
// kibibytes below 10 MiB, else mebibytes.
unsigned long scaled_value(size_t size) {
  // Shifting drops the remainder: 10239 prints as 10239, while both 10240 and 11263 print as 10
  // with the unit k.
  if (size < 10240) return size;
  if (size < 10485760) return size >> 10;
  return size >> 20;
}

// The limits must stay equal to those in scaled_value, or a number would print with the wrong
// unit.
char scaled_unit(size_t size) {
  if (size < 10240) return ' ';
  if (size < 10485760) return 'k';
  return 'M';
}

double ratio(double numerator, double denominator) {
  return denominator == 0 ? 0.0 : numerator / denominator;
}

// Square root by Newton's iteration x := x - (x^2 - v) / 2x from x = v,
// until a step is at most 0.0001.
double newton_sqrt(double v) {
  // Zero must leave early: the first step would be 0 / 0, and a NaN never passes the test that
  // ends the loop. A negative value has no root to converge to, so callers must not pass one.
  if (v == 0) return 0;
  double x = v;
  for (;;) {
    double step = (x * x - v) / (2 * x);
    x -= step;
    // Both signs are tested because the first step is negative for values below 1: from 0.25 it is
    // -0.375, which moves x up to 0.625.
    if (step <= 0.0001 && step >= -0.0001) return x;
  }
}

}  // namespace

uint32_t ident_hash_name(const unsigned char *name, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) h = ident_hash_step(h, name[i]);
  return ident_hash_finish(h, length);
}

ident_table *ident_table_create(unsigned order) {
  ident_table *table = static_cast<ident_table *>(checked_calloc(1, sizeof(ident_table)));
  // Alignment 1: names are packed one after another.
  obstack_begin_sized(&table->names, 0, 1, pool_chunk_alloc, pool_chunk_free);
  // The count must be a power of two, since hashes are reduced with a mask of count - 1.
  table->slot_count = 1u << order;
  table->slots = static_cast<ident_node **>(checked_calloc(table->slot_count, sizeof(ident_node *)));
  table->slots_owned = true;
  table->alloc_node = node_from_name_obstack;
  return table;
}

void ident_table_destroy(ident_table *table) {
  // This releases the names and nodes held in the obstack, so no node from it may be used
  // afterwards. Memory obtained through a replaced alloc_node or alloc_name is not freed here.
  obstack_free(&table->names, nullptr);
  if (table->slots_owned) free(table->slots);
  free(table);
}

ident_node *ident_table_lookup(ident_table *table, const unsigned char *text, size_t length,
                               bool insert) {
  return ident_table_lookup_hashed(table, text, length, ident_hash_name(text, length), insert);
}

// HASH must equal ident_hash_name of the same text: matching compares hashes, so a differing value
// would intern one name twice.
ident_node *ident_table_lookup_hashed(ident_table *table, const unsigned char *text,
                                      size_t length, uint32_t hash, bool insert) {
  uint32_t mask = table->slot_count - 1;
  uint32_t index = hash & mask;
  ident_node **first_deleted = nullptr;
  ++table->searches;
  ident_node *node = table->slots[index];
  if (node) {
    uint32_t step = probe_step(hash, mask);
    for (;;) {
      if (node == IDENT_DELETED) {
        // A deleted slot does not end the probe, since the name may lie further along. The first
        // one is remembered and reused if the name proves absent.
        if (!first_deleted) first_deleted = &table->slots[index];
      } else if (matches(node, text, length, hash)) {
        return node;
      }
      ++table->collisions;
      index = (index + step) & mask;
      node = table->slots[index];
      if (!node) break;
    }
  }
  if (!insert) return nullptr;

  node = table->alloc_node(table);
  *(first_deleted ? first_deleted : &table->slots[index]) = node;
  node->length = uint32_t(length);
  node->hash = hash;
  node->text = copy_name(table, text, length);
  // The node's hash must be set before this point, because expansion places nodes by it. Growth
  // starts at three quarters full, so with 16 slots the 12th entry doubles the array (12 * 4 >=
  // 48); the empty slots that remain are what ends an unsuccessful probe.
  if (++table->entry_count * uint64_t(4) >= uint64_t(table->slot_count) * 3) expand_table(table);
  return node;
}

// Returns the last callback's result, or 1 when there are no live nodes; a zero result stops the
// walk. A callback must not insert names, since an expansion would rearrange the slots during the
// walk.
int ident_table_for_each(ident_table *table, ident_walk_fn callback, void *data) {
  int result = 1;
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    ident_node *node = table->slots[i];
    if (!is_live(node)) continue;
    result = callback(table->reader, node, data);
    if (result == 0) break;
  }
  return result;
}

void ident_table_purge(ident_table *table, ident_walk_fn callback, void *data) {
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    ident_node *node = table->slots[i];
    // A nonzero result deletes the node. The slot gets a marker, not null, because an empty slot
    // would cut off names that were probed past it. The entry count stays, as the marker still
    // occupies its slot until the next expansion.
    if (is_live(node) && callback(table->reader, node, data)) table->slots[i] = IDENT_DELETED;
  }
}

// SLOT_COUNT must be a power of two and the nodes must sit where their hashes probe. With OWNED
// set, the array is later released with free.
void ident_table_replace_slots(ident_table *table, ident_node **slots, uint32_t slot_count,
                               uint32_t entry_count, bool owned) {
  if (table->slots_owned) free(table->slots);
  table->slots = slots;
  table->slot_count = slot_count;
  table->entry_count = entry_count;
  table->slots_owned = owned;
}

void ident_table_dump_statistics(ident_table *table) {
  ident_table_dump_statistics_to(table, stderr);
}

void ident_table_dump_statistics_to(ident_table *table, FILE *stream) {
  unsigned long live = 0, deleted = 0, longest = 0;
  size_t total = 0;
  double sum_of_squares = 0;
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    const ident_node *node = table->slots[i];
    if (node == IDENT_DELETED) {
      ++deleted;
    } else if (node) {
      ++live;
      total += node->length;
      // The cast makes the product a double, so squaring a long length cannot overflow 32 bits.
      sum_of_squares += double(node->length) * node->length;
      if (node->length > longest) longest = node->length;
    }
  }
  unsigned long entries = table->entry_count;
  fprintf(stream, "\nString pool\n%-32s%lu\n", "entries:", entries);
  fprintf(stream, "%-32s%lu (%.2f%%)\n", "identifiers:", live, ratio(100.0 * live, entries));
  fprintf(stream, "%-32s%lu\n", "slots:", (unsigned long)table->slot_count);
  fprintf(stream, "%-32s%lu\n", "deleted:", deleted);
  if (table->alloc_name) {
    fprintf(stream, "%-32s%lu%c\n", "VGC bytes:", scaled_value(total), scaled_unit(total));
  } else {
    size_t in_use = obstack_bytes_used(&table->names);
    // Overhead is what the obstack holds beyond the name bytes, such as terminators, padding and
    // nodes. The test keeps the unsigned subtraction from wrapping.
    size_t overhead = in_use > total ? in_use - total : 0;
    fprintf(stream, "%-32s%lu%c (%lu%c overhead)\n", "obstack bytes:", scaled_value(total),
            scaled_unit(total), scaled_value(overhead), scaled_unit(overhead));
  }
  size_t table_bytes = size_t(table->slot_count) * 8;
  fprintf(stream, "%-32s%lu%c\n", "table size:", scaled_value(table_bytes),
          scaled_unit(table_bytes));
  fprintf(stream, "%-32s%.4f\n", "coll/search:", ratio(table->collisions, table->searches));
  fprintf(stream, "%-32s%.4f\n", "ins/search:", ratio(entries, table->searches));
  double mean = ratio(double(total), entries);
  // Variance is the mean of the squares less the square of the mean: lengths 2 and 4 give 10 - 9 =
  // 1, printed as 3.00 bytes (+/- 1.00).
  double variance = ratio(sum_of_squares, entries) - mean * mean;
  // Rounding can leave a tiny negative where the true value is 0.
  if (variance < 0 && variance > -1e-9) variance = 0;
  if (variance < 0)
    VORN_UNREACHABLE_AT("libprep/ident-table", __LINE__, "ht_dump_statistics",
                        "a variance is not negative beyond the rounding forgiven above");
  fprintf(stream, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", mean, newton_sqrt(variance));
  fprintf(stream, "%-32s%lu\n", "longest entry:", longest);
}
