// Reading the running program: the executable file first, then every
// object the dynamic linker has loaded (dl_iterate_phdr), each with its
// load address.  A position-independent executable is left for the
// loaded-object walk, which knows its load address.  The lookup functions
// are installed only once the readers are complete.
#include <link.h>

#include "stackwalk/elf.h"

namespace {

// Carries the state from one visit to the next. Its pointers lead to locals of
// elf_read_executable, so it must not outlive that call.
struct phdr_walk {
  stackwalk_context *context;
  stackwalk_failure_callback error_callback;
  void *data;
  stackwalk_pc_lookup_function *lookup;
  int *found_symbols;
  int *found_dwarf;
  const char *executable_name;
  int *executable_descriptor;
};

// Returns 0 whatever happens, which keeps dl_iterate_phdr going: an object that cannot be opened
// or read does not stop the walk.
int visit_object(dl_phdr_info *info, size_t size, void *walk_data) {
  auto *walk = static_cast<phdr_walk *>(walk_data);
  const char *file_name;
  int descriptor;
  if (info->dlpi_name && info->dlpi_name[0]) {
    if (*walk->executable_descriptor >= 0) {
      stackwalk_close_file(*walk->executable_descriptor, walk->error_callback, walk->data);
      *walk->executable_descriptor = -1;
    }
    int does_not_exist;
    file_name = info->dlpi_name;
    descriptor = stackwalk_open_file(file_name, walk->error_callback, walk->data, &does_not_exist);
    if (descriptor < 0) return 0;
  } else {
    // With no descriptor held there is nothing to read the unnamed main program from, as when a
    // fixed-address executable was read before the walk.
    if (*walk->executable_descriptor < 0) return 0;
    // elf_read_object closes the descriptor it is given, so the held one is cleared here;
    // otherwise elf_read_executable would close it a second time.
    descriptor = *walk->executable_descriptor;
    file_name = walk->executable_name;
    *walk->executable_descriptor = -1;
  }
  int found_dwarf = 0;
  stackwalk_pc_lookup_function lookup = nullptr;
  elf_read_request request{};
  request.context = walk->context;
  request.file_name = file_name;
  request.descriptor = descriptor;
  request.base_address = info->dlpi_addr;
  request.error_callback = walk->error_callback;
  request.data = walk->data;
  request.lookup = &lookup;
  request.found_symbols = walk->found_symbols;
  request.found_dwarf = &found_dwarf;
  // elf_read_object clears this flag before it reads, so without the saved value an object lacking
  // symbols would wipe out what earlier ones found.
  int found_symbols_before = *walk->found_symbols;
  if (elf_read_object(&request) == 1 && found_dwarf) {
    *walk->found_dwarf = 1;
    *walk->lookup = lookup;
  }
  // The shared flag records whether any object had symbols.
  if (found_symbols_before) *walk->found_symbols = 1;
  return 0;
}

}  // namespace

int elf_phdr_visit(dl_phdr_info *info, size_t size, void *walk_data) {
  return visit_object(info, size, walk_data);
}

int elf_read_executable(stackwalk_context *context, const char *file_name, int descriptor,
                        stackwalk_failure_callback error_callback, void *data,
                        stackwalk_pc_lookup_function *lookup_out) {
  // Stays in place unless some object yields DWARF, so that addresses can still be named from
  // symbols alone.
  stackwalk_pc_lookup_function lookup = elf_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  elf_read_request request{};
  request.context = context;
  request.file_name = file_name;
  request.descriptor = descriptor;
  request.error_callback = error_callback;
  request.data = data;
  request.lookup = &lookup;
  request.found_symbols = &found_symbols;
  request.found_dwarf = &found_dwarf;
  request.is_executable = 1;
  int result = elf_read_object(&request);
  if (result == 0) return 0;

  // A result of -1 means a position-independent executable, whose descriptor is still open for the
  // walk; after a result of 1 it is already closed.
  int held_descriptor = result == -1 ? descriptor : -1;
  phdr_walk walk{context,       error_callback, data,      &lookup,
                 &found_symbols, &found_dwarf,  file_name, &held_descriptor};
  dl_iterate_phdr(elf_phdr_visit, &walk);
  if (held_descriptor >= 0) stackwalk_close_file(held_descriptor, error_callback, data);

  if (found_symbols) {
    // The release store pairs with the acquire load in elf_nodebug_lookup: a thread that sees the
    // function also sees the writes made before it.
    __atomic_store_n(&context->symbol_lookup, elf_lookup_symbol, __ATOMIC_RELEASE);
  } else {
    // The marker is stored only over null, so a real lookup installed by an earlier call stays.
    stackwalk_symbol_function expected = nullptr;
    __atomic_compare_exchange_n(&context->symbol_lookup, &expected, elf_no_symbols, false,
                                __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }
  // An installed lookup other than elf_nodebug_lookup is kept, so a read that found no DWARF does
  // not displace it.
  stackwalk_pc_lookup_function installed = __atomic_load_n(&context->pc_lookup, __ATOMIC_ACQUIRE);
  *lookup_out = installed && installed != elf_nodebug_lookup ? installed : lookup;
  return 1;
}
