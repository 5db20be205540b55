// The compilation of each input: the spec of its compiler-table row runs
// through the interpreter; an input no row accepts goes to the linker as
// it is.  A failing input has its delete-on-failure files removed and
// counts one error, and the next input is still compiled.
//
// Under -fcompare-debug an input that compiled is compiled a second time
// with the second switch set (the compare-debug mode negated, so that
// dumps and temporaries get ".gk" names), and the final-insns dumps of the
// two compilations must hold the same bytes.  The dumps are compared
// through memory maps, or through buffered streams when a file cannot be
// mapped.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "options.h"
#include "vorn.h"

namespace {

void raise_error_count() { ++global_diagnostic_engine->counts[DK_ERROR]; }

void free_dump_names() {
  for (char *&name : compare_debug_dump_names) {
    free(name);
    name = nullptr;
  }
}

// Maps the SIZE bytes of the open file FD, or null.
void *map_file(int fd, off_t size) {
  void *map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  return map == MAP_FAILED ? nullptr : map;
}

// Compares the two files byte by byte through streams; -1 when one
// cannot be opened (reported), else whether they are equal.
int compare_streams(const char *input, const char *const names[2]) {
  FILE *files[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    files[i] = fopen(names[i], "r");
    if (files[i]) continue;
    error_at(UNKNOWN_LOCATION, "%s: could not open compare-debug file %s", input, names[i]);
    if (files[0]) fclose(files[0]);
    return -1;
  }
  int equal = 1;
  for (;;) {
    int a = getc(files[0]);
    int b = getc(files[1]);
    if (a != b) {
      equal = 0;
      break;
    }
    if (a == EOF) break;
  }
  fclose(files[0]);
  fclose(files[1]);
  return equal;
}

// Runs the input's spec a second time with the second compilation's
// switches; false when it failed.
bool recompile_for_compare_debug(const char *spec) {
  if (verbose_requested()) inform(UNKNOWN_LOCATION, "recompiling with %<-fcompare-debug%>");
  compare_debug_mode = -compare_debug_mode;
  switch_table_set first;
  swap_in_switch_set(compare_debug_switch_sets[1], &first);
  int value = run_spec_string(spec);
  swap_in_switch_set(first, &compare_debug_switch_sets[1]);
  compare_debug_mode = -compare_debug_mode;
  if (value < 0) {
    error_at(UNKNOWN_LOCATION, "during %<-fcompare-debug%> recompilation");
    return false;
  }
  return true;
}

// The second compilation and the comparison of the dumps; false when the
// input failed.
bool check_compare_debug(const char *input, const char *spec) {
  bool ok = recompile_for_compare_debug(spec);
  VORN_ASSERT(compare_debug_dump_names[0] && compare_debug_dump_names[1],
              "each compilation named its dump through %:compare-debug-dump-opt");
  VORN_ASSERT(strcmp(compare_debug_dump_names[0], compare_debug_dump_names[1]) != 0,
              "the second compilation dumps beside the first, not over it");
  // Under -### nothing ran, so there is nothing to compare.
  if (verbose_only_count == 0) {
    if (verbose_requested()) inform(UNKNOWN_LOCATION, "comparing final insns dumps");
    if (!compare_debug_dumps(input, compare_debug_dump_names[0], compare_debug_dump_names[1]))
      ok = false;
  }
  free_dump_names();
  return ok;
}

// Compiles input I; false when it failed.
bool compile_input(driver_context &driver, int i) {
  input_file_entry &input = input_table[i];
  output_files[i] = input.name;
  input_compiler = find_compiler_entry(input.name, strlen(input.name), input.language);
  if (!input_compiler) {
    driver.explicit_link_files[i] = 1;
    return true;
  }
  const char *spec = input_compiler->spec;
  if (spec[0] == '#') {
    error_at(UNKNOWN_LOCATION, "%s: %s compiler not installed on this system", input.name, spec + 1);
    return false;
  }
  if (compare_debug_mode) free_dump_names();
  int value = run_spec_string(spec);
  input.compiled = 1;
  if (value < 0) return false;
  if (compare_debug_mode && compare_debug_dump_names[0]) return check_compare_debug(input.name, spec);
  return true;
}

}  // namespace

bool compare_debug_dumps(const char *input, const char *first, const char *second) {
  const char *const names[2] = {first, second};
  struct stat st[2];
  for (int i = 0; i < 2; ++i) {
    if (stat(names[i], &st[i]) != 0 || !S_ISREG(st[i].st_mode)) {
      error_at(UNKNOWN_LOCATION, "%s: could not determine length of compare-debug file %s", input,
               names[i]);
      return false;
    }
  }
  if (st[0].st_size != st[1].st_size) {
    error_at(UNKNOWN_LOCATION, "%s: %<-fcompare-debug%> failure (length)", input);
    return false;
  }

  int fds[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    fds[i] = open(names[i], O_RDONLY);
    if (fds[i] >= 0) continue;
    error_at(UNKNOWN_LOCATION, "%s: could not open compare-debug file %s", input, names[i]);
    if (fds[0] >= 0) close(fds[0]);
    return false;
  }
  void *maps[2] = {map_file(fds[0], st[0].st_size), map_file(fds[1], st[1].st_size)};
  int equal;
  if (maps[0] && maps[1])
    equal = memcmp(maps[0], maps[1], static_cast<size_t>(st[0].st_size)) == 0;
  else
    equal = compare_streams(input, names);
  for (int i = 0; i < 2; ++i) {
    if (maps[i]) munmap(maps[i], static_cast<size_t>(st[i].st_size));
    close(fds[i]);
  }
  if (equal < 0) return false;
  if (!equal) error_at(UNKNOWN_LOCATION, "%s: %<-fcompare-debug%> failure", input);
  return equal != 0;
}

void do_spec_on_infiles(driver_context &driver) {
  for (int i = 0; i < input_count; ++i) {
    input_file_number = i;
    set_current_input(input_table[i].name);
    if (input_table[i].compiled) continue;
    if (compile_input(driver, i)) {
      clear_temp_file_queue(&failure_delete_queue);
      continue;
    }
    delete_queue_files(failure_delete_queue, verbose_requested());
    clear_temp_file_queue(&failure_delete_queue);
    raise_error_count();
  }

  // Names in the link command derive from the first input that is
  // compiled or has a language of its own.
  for (int i = 0; i < input_count; ++i) {
    const char *language = input_table[i].language;
    if (input_table[i].compiler || (language && language[0] != '*')) {
      input_file_number = i;
      set_current_input(input_table[i].name);
      break;
    }
  }
  if (!any_errors_seen()) {
    input_file_number = input_count;
    if (pre_link_hook() != 0) raise_error_count();
  }
}
