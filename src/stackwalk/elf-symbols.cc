// ELF symbol tables: the function and object symbols of each object,
// relocated by its load address and sorted by address, searched by
// bisection.  Objects without DWARF still name their functions through
// them: the pc lookup then reports the symbol's name with no file or line.
#include <cstdlib>
#include <cstring>

#include "stackwalk/elf.h"

namespace {

const size_t symbol_size = 24;
const unsigned STT_OBJECT = 1;
const unsigned STT_FUNC = 2;

// The type is the low four bits of byte 4: 0x12 gives 2, a function, whatever the binding in the
// high bits. Section 0 marks a symbol that is only referenced here and defined elsewhere, so it
// has no address to offer.
bool is_wanted_symbol(const unsigned char *symbol, int big_endian) {
  unsigned type = symbol[4] & 0xf;
  uint64_t section = elf_get_number(symbol + 6, 2, big_endian);
  return (type == STT_OBJECT || type == STT_FUNC) && section != 0;
}

// Compares instead of subtracting, because a 64-bit difference need not fit in the int that is
// returned.
int symbol_compare(const void *a, const void *b) {
  uint64_t x = static_cast<const symbol_entry *>(a)->address;
  uint64_t y = static_cast<const symbol_entry *>(b)->address;
  return x < y ? -1 : x > y;
}

// Matches the half-open range from address to address + size: with address 0x1000 and size 0x20,
// 0x101f matches and 0x1020 does not. A symbol of size 0 therefore matches no pc.
int symbol_search(const void *key, const void *entry) {
  uint64_t pc = *static_cast<const uint64_t *>(key);
  auto *symbol = static_cast<const symbol_entry *>(entry);
  if (pc < symbol->address) return -1;
  if (pc >= symbol->address + symbol->size) return 1;
  return 0;
}

}  // namespace

// Returns 1 with TABLE filled in but not yet linked into the context, or 0 with nothing kept. The
// entries point into STRINGS, so the caller must keep that view mapped for as long as the table is
// used; SYMBOLS may be released on return.
int elf_read_symbol_table(stackwalk_context *context, uint64_t base_address,
                          const unsigned char *symbols, uint64_t symbols_size,
                          const unsigned char *strings, uint64_t strings_size, int big_endian,
                          stackwalk_failure_callback error_callback, void *data,
                          elf_symbol_table *table, const elf_opd_table *opd) {
  // The division drops an incomplete record at the end: 50 bytes hold two symbols.
  size_t total = symbols_size / symbol_size;
  size_t count = 0;
  // Counting first gives the exact size to allocate. The second pass must apply the same test, or
  // it would write past the entries or leave some unset.
  for (size_t i = 0; i < total; i++)
    if (is_wanted_symbol(symbols + i * symbol_size, big_endian)) count++;
  symbol_entry *entries = nullptr;
  if (count > 0) {
    entries = static_cast<symbol_entry *>(
        stackwalk_alloc(context, count * sizeof(symbol_entry), error_callback, data));
    if (!entries) return 0;
  }
  size_t j = 0;
  for (size_t i = 0; i < total; i++) {
    const unsigned char *symbol = symbols + i * symbol_size;
    if (!is_wanted_symbol(symbol, big_endian)) continue;
    uint64_t name = elf_get_number(symbol, 4, big_endian);
    // A name must also end inside the string table.
    if (name >= strings_size || !memchr(strings + name, 0, strings_size - name)) {
      error_callback(data, "symbol string index out of range", 0);
      stackwalk_free(context, entries, count * sizeof(symbol_entry), error_callback, data);
      return 0;
    }
    uint64_t value = elf_get_number(symbol + 8, 8, big_endian);
    // Here the value addresses a descriptor in .opd, whose first 8 bytes hold the code address.
    // With the section at 0x1000 and 24 bytes long, 0x1010 is replaced, while 0x1014 has only 4
    // bytes left and is kept as it stands.
    if (opd && value >= opd->address && value - opd->address < opd->size &&
        opd->size - (value - opd->address) >= 8)
      value = elf_get_number(opd->data + (value - opd->address), 8, big_endian);
    entries[j].name = reinterpret_cast<const char *>(strings + name);
    entries[j].address = value + base_address;
    entries[j].size = elf_get_number(symbol + 16, 8, big_endian);
    j++;
  }
  // The bisection in elf_lookup_symbol depends on this order.
  stackwalk_sort(entries, count, sizeof(symbol_entry), symbol_compare);
  table->next = nullptr;
  table->symbols = entries;
  table->count = count;
  return 1;
}

// The table must be complete before it is added, since lookups may walk the list from then on.
void elf_add_symbol_table(stackwalk_context *context, elf_symbol_table *table) {
  stackwalk_append_to_list(context, reinterpret_cast<elf_symbol_table **>(&context->symbol_data),
                           table);
}

// The first table with a match wins. The callback runs exactly once, with a null name when no
// table covers PC.
void elf_lookup_symbol(stackwalk_context *context, uint64_t pc,
                       stackwalk_symbol_callback symbol_callback,
                       stackwalk_failure_callback error_callback, void *data) {
  auto *table = static_cast<elf_symbol_table *>(
      __atomic_load_n(&context->symbol_data, __ATOMIC_ACQUIRE));
  for (; table; table = __atomic_load_n(&table->next, __ATOMIC_ACQUIRE)) {
    if (table->count == 0) continue;
    auto *found = static_cast<const symbol_entry *>(
        bsearch(&pc, table->symbols, table->count, sizeof(symbol_entry), symbol_search));
    if (found) {
      symbol_callback(data, pc, found->name, found->address, found->size);
      return;
    }
  }
  symbol_callback(data, pc, nullptr, 0, 0);
}

// Doubles as a marker: elf_nodebug_lookup compares against its address to learn that no symbols
// were found. The -1 is not an errno value.
void elf_no_symbols(stackwalk_context *context, uint64_t pc,
                    stackwalk_symbol_callback symbol_callback,
                    stackwalk_failure_callback error_callback, void *data) {
  error_callback(data, "no symbol table in ELF executable", -1);
}

// The symbol callback returns nothing, so the frame callback's result is left in the adapter for
// elf_nodebug_lookup to return.
void stackwalk_symbol_as_frame(void *adapter, uint64_t pc, const char *symbol_name,
                               uint64_t address, uint64_t size) {
  auto *record = static_cast<stackwalk_symbol_adapter *>(adapter);
  record->result = record->frame_callback(record->data, pc, nullptr, 0, symbol_name);
}

// The lookup passes the adapter as its data, so the caller's own data must be put back before its
// error callback runs.
void stackwalk_forward_error(void *adapter, const char *message, int errnum) {
  auto *record = static_cast<stackwalk_symbol_adapter *>(adapter);
  record->error_callback(record->data, message, errnum);
}

int elf_nodebug_lookup(stackwalk_context *context, uint64_t pc,
                       stackwalk_frame_callback frame_callback,
                       stackwalk_failure_callback error_callback, void *data) {
  stackwalk_symbol_function lookup = __atomic_load_n(&context->symbol_lookup, __ATOMIC_ACQUIRE);
  if (!lookup || lookup == elf_no_symbols) {
    error_callback(data, "no debug info in ELF executable", -1);
    return 0;
  }
  // The result starts at 0 and stays so if the lookup reports an error without calling back for a
  // symbol.
  stackwalk_symbol_adapter adapter{frame_callback, error_callback, data, 0};
  lookup(context, pc, stackwalk_symbol_as_frame, stackwalk_forward_error, &adapter);
  return adapter.result;
}
