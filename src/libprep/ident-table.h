// The identifier table: every identifier the preprocessor sees, interned once.
//
// An ident_table is an open-addressing hash table with a power-of-two slot
// count.  A name hashes to h + length, where h starts at 0 and takes
// h * 67 + c - 113 for every byte c; the lexer computes the same value while
// it scans a name, so a lookup normally hashes nothing.  Probing is double
// hashing: the first slot is hash & (slots - 1), the step
// ((hash * 17) & (slots - 1)) | 1, which is odd and so visits every slot.
// A slot holds null (empty), the all-ones pointer (deleted) or a node.  An
// insertion reuses the first deleted slot it passed; the table doubles when
// three quarters of its slots have been used, re-inserting the live nodes by
// their stored hashes.
//
// Names are copied, NUL-terminated and packed without alignment, into the
// table's obstack, or into memory from a client's name allocator.  Nodes come
// from a node allocator; a reader installs one that takes them from its own
// obstack.
#ifndef VORN_LIBPREP_IDENT_TABLE_H
#define VORN_LIBPREP_IDENT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/obstack.h"

struct preproc_reader;
struct macro_record;
enum builtin_kind : unsigned;  // libprep/macro.h

// Node kinds (bits 25-26 of the packed word).
enum ident_kind : uint32_t {
  IDENT_VOID = 0,
  IDENT_MACRO_ARG = 1,
  IDENT_MACRO = 2,
  IDENT_BUILTIN = 3,
};

// Node flags (bits 16-24 of the packed word).
enum ident_flag : uint32_t {
  IDENT_OPERATOR = 0x1,        // a C++ alternative operator name
  IDENT_POISONED = 0x2,        // #pragma poison
  IDENT_DIAGNOSE = 0x4,        // the lexer checks every use
  IDENT_WARN_REDEFINED = 0x8,  // warn when the macro is redefined
  IDENT_DISABLED = 0x10,       // the macro is being expanded
  IDENT_USED = 0x20,           // the macro has been used
  IDENT_CONDITIONAL = 0x40,    // a conditional macro of the client
  IDENT_WARN_OPERATOR = 0x80,  // warn that the name is an operator in C++
  IDENT_MODULE_KEYWORD = 0x100,
};

// What a node's value holds depends on its kind.
union ident_value {
  macro_record *macro;      // IDENT_MACRO
  enum builtin_kind builtin_kind;  // IDENT_BUILTIN
  uint32_t argument_index;  // IDENT_MACRO_ARG, while a definition is parsed
  void *pointer;            // null for IDENT_VOID
};

struct ident_node {
  const unsigned char *text;  // NUL-terminated name (first field: the line maps read it)
  uint32_t length;
  uint32_t hash;
  // Bit 0 directive name; bits 1-7 index (directive row, or an operator's
  // token kind); bits 8-15 front-end code; bits 16-24 flags; bits 25-26 kind.
  uint32_t word;
  uint32_t deferred;  // for clients
  ident_value value;
};

static_assert(sizeof(ident_node) == 32, "identifier nodes are 32 bytes");

// Accessors of the packed word.
inline bool ident_is_directive(const ident_node *node) { return (node->word & 1) != 0; }
inline unsigned ident_index(const ident_node *node) { return (node->word >> 1) & 0x7F; }
inline unsigned ident_fe_code(const ident_node *node) { return (node->word >> 8) & 0xFF; }
inline unsigned ident_flags(const ident_node *node) { return (node->word >> 16) & 0x1FF; }
inline ident_kind ident_kind_of(const ident_node *node) {
  return static_cast<ident_kind>((node->word >> 25) & 3);
}
inline bool ident_has_flag(const ident_node *node, unsigned flag) {
  return (ident_flags(node) & flag) != 0;
}
inline void ident_set_flags(ident_node *node, unsigned flags) {
  node->word |= (flags & 0x1FF) << 16;
}
inline void ident_clear_flags(ident_node *node, unsigned flags) {
  node->word &= ~((flags & 0x1FF) << 16);
}
inline void ident_set_kind(ident_node *node, ident_kind kind) {
  node->word = (node->word & ~(3u << 25)) | (uint32_t(kind) << 25);
}
// Marks NODE as a directive name whose row in the directive table is ROW.
inline void ident_set_directive(ident_node *node, unsigned row) {
  node->word = (node->word & ~0xFFu) | ((row & 0x7F) << 1) | 1;
}
// Sets the index bits with the directive bit clear (operator names).
inline void ident_set_operator_index(ident_node *node, unsigned index) {
  node->word = (node->word & ~0xFFu) | ((index & 0x7F) << 1);
}
inline void ident_set_fe_code(ident_node *node, unsigned code) {
  node->word = (node->word & ~0xFF00u) | ((code & 0xFF) << 8);
}
inline bool ident_is_macro(const ident_node *node) {
  ident_kind kind = ident_kind_of(node);
  return kind == IDENT_MACRO || kind == IDENT_BUILTIN;
}

struct ident_table;

typedef ident_node *(*ident_node_alloc_fn)(ident_table *table);
typedef void *(*ident_name_alloc_fn)(size_t size);
// A walk callback; returning 0 stops a walk (the purge walk: non-zero
// deletes the node's slot).
typedef int (*ident_walk_fn)(preproc_reader *reader, ident_node *node, void *data);

struct ident_table {
  obstack names;  // the names, packed (alignment mask 0)
  ident_node **slots;
  ident_node_alloc_fn alloc_node;
  ident_name_alloc_fn alloc_name;  // optional
  uint32_t slot_count;             // a power of two
  uint32_t entry_count;            // entries inserted into the current array
  preproc_reader *reader;          // passed to walk callbacks
  uint32_t searches;
  uint32_t collisions;
  bool slots_owned;
};

// The slot value of a deleted entry.
ident_node *const IDENT_DELETED = reinterpret_cast<ident_node *>(~uintptr_t(0));

// The table hash of NAME[0..LENGTH).
uint32_t ident_hash_name(const unsigned char *name, size_t length);
// One step of the running hash, and its end: the lexer hashes as it scans.
inline uint32_t ident_hash_step(uint32_t h, unsigned char c) { return h * 67 + c - 113; }
inline uint32_t ident_hash_finish(uint32_t h, size_t length) { return h + uint32_t(length); }

// A table of 2^ORDER slots.  Until a client installs its own, nodes are
// taken zeroed from the name obstack.
ident_table *ident_table_create(unsigned order);
void ident_table_destroy(ident_table *table);

// The node of TEXT[0..LENGTH); when it is missing, a new one with INSERT,
// else null.
ident_node *ident_table_lookup(ident_table *table, const unsigned char *text, size_t length,
                               bool insert);
ident_node *ident_table_lookup_hashed(ident_table *table, const unsigned char *text,
                                      size_t length, uint32_t hash, bool insert);

// Calls CALLBACK(reader, node, DATA) for every live slot in slot order until
// it returns 0; returns the last result (1 for an empty table).
int ident_table_for_each(ident_table *table, ident_walk_fn callback, void *data);
// Calls CALLBACK for every live slot and deletes the slot when it returns
// non-zero; the entry count is left alone.
void ident_table_purge(ident_table *table, ident_walk_fn callback, void *data);
// Installs SLOTS as the slot array (a saved table being restored), freeing
// the old array when the table owned it.
void ident_table_replace_slots(ident_table *table, ident_node **slots, uint32_t slot_count,
                               uint32_t entry_count, bool owned);

// Prints the table's statistics to standard error (or to STREAM).
void ident_table_dump_statistics(ident_table *table);
void ident_table_dump_statistics_to(ident_table *table, FILE *stream);

#endif
