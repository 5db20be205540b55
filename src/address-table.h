// Tables of records found by the address of their key text, for the
// driver's caches of parsed spec text (kept braced constructs, kept spec
// pieces): a record is looked up by where the text lies, and the caller
// then checks the text itself against the record's copy.
//
// Open addressing with linear probing over a power-of-two slot array that
// is kept at most half full; the hash is a multiplicative hash of the
// address.  Putting a record whose key is already there replaces the old
// one (the text at that place changed).
#ifndef VORN_ADDRESS_TABLE_H
#define VORN_ADDRESS_TABLE_H

#include <cstdint>
#include <cstdlib>

#include "support/alloc.h"

template <typename Record>  // Record has a field `const char *key`
struct address_table {
  Record **slots;
  uint64_t size;  // a power of two, or 0 before the first record
  uint64_t count;
};

template <typename Record>
uint64_t address_table_slot(const address_table<Record> &table, const char *key) {
  uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9e3779b97f4a7c15ull;
  return (hash >> 20) & (table.size - 1);
}

// The record whose key is KEY itself, or null.
template <typename Record>
Record *address_table_find(const address_table<Record> &table, const char *key) {
  if (!table.size) return nullptr;
  for (uint64_t at = address_table_slot(table, key);; at = (at + 1) & (table.size - 1)) {
    Record *entry = table.slots[at];
    if (!entry || entry->key == key) return entry;
  }
}

// Puts ENTRY in; the first slot array has FIRST_SIZE slots.
template <typename Record>
void address_table_put(address_table<Record> &table, Record *entry, uint64_t first_size) {
  if ((table.count + 1) * 2 > table.size) {
    address_table<Record> old = table;
    table.size = old.size ? old.size * 2 : first_size;
    table.slots = static_cast<Record **>(
        checked_calloc(static_cast<size_t>(table.size), sizeof(Record *)));
    table.count = 0;
    for (uint64_t i = 0; i < old.size; ++i)
      if (old.slots[i]) address_table_put(table, old.slots[i], first_size);
    free(old.slots);
  }
  uint64_t at = address_table_slot(table, entry->key);
  for (; table.slots[at]; at = (at + 1) & (table.size - 1))
    if (table.slots[at]->key == entry->key) {
      table.slots[at] = entry;  // the text there changed
      return;
    }
  table.slots[at] = entry;
  ++table.count;
}

template <typename Record>
void address_table_clear(address_table<Record> &table) {
  free(table.slots);
  table = address_table<Record>();
}

#endif
