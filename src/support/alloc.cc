// Checked allocation and the out-of-memory ending.
//
// The out-of-memory message names how much the program break has grown
// since the program named itself (or since the start of its data when it
// never did), which tells a user how large the process had become.
#include "support/alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The start of the program's own data, placed by the linker.  The C
// library's environment pointer is not in the program's data on this host
// (it lives in the shared C library, above the heap), so the linker's symbol
// stands in for it as the base of the total.
extern "C" char __data_start[];

namespace {
const char *alloc_program_name = "";
char *alloc_first_break = nullptr;
char error_text_buffer[sizeof "undocumented error #" + 3 * sizeof(int) + 1];
}  // namespace

void (*exit_cleanup_hook)(void) = nullptr;

void set_alloc_program_name(const char *name) {
  alloc_program_name = name;
  if (alloc_first_break == nullptr) alloc_first_break = static_cast<char *>(sbrk(0));
}

void report_out_of_memory(size_t size) {
  char *start = alloc_first_break ? alloc_first_break : __data_start;
  char *now = static_cast<char *>(sbrk(0));
  unsigned long total = now > start ? static_cast<unsigned long>(now - start) : 0;
  fprintf(stderr, "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n",
          alloc_program_name, *alloc_program_name ? ": " : "",
          static_cast<unsigned long>(size), total);
  exit_with_hook(1);
}

void exit_with_hook(int status) {
  if (exit_cleanup_hook) exit_cleanup_hook();
  exit(status);
}

void *checked_malloc(size_t size) {
  if (size == 0) size = 1;
  void *block = malloc(size);
  if (!block) report_out_of_memory(size);
  return block;
}

void *checked_calloc(size_t count, size_t size) {
  if (count == 0 || size == 0) count = size = 1;
  void *block = calloc(count, size);
  if (!block) report_out_of_memory(count * size);
  return block;
}

void *checked_realloc(void *block, size_t size) {
  if (size == 0) size = 1;
  void *result = block ? realloc(block, size) : malloc(size);
  if (!result) report_out_of_memory(size);
  return result;
}

void *checked_memdup(const void *source, size_t copy_size, size_t alloc_size) {
  char *block = static_cast<char *>(checked_malloc(alloc_size));
  memcpy(block, source, copy_size);
  if (copy_size < alloc_size) memset(block + copy_size, 0, alloc_size - copy_size);
  return block;
}

char *checked_strdup(const char *text) {
  size_t length = strlen(text) + 1;
  return static_cast<char *>(memcpy(checked_malloc(length), text, length));
}

char *checked_strndup(const char *text, size_t max) {
  size_t length = strnlen(text, max);
  char *copy = static_cast<char *>(checked_malloc(length + 1));
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

const char *error_text(int errnum) {
  const char *text = strerror(errnum);
  if (text) return text;
  snprintf(error_text_buffer, sizeof error_text_buffer, "undocumented error #%d", errnum);
  return error_text_buffer;
}
