// Checked allocation, string joining and formatted allocation.
//
// Running out of memory is not an error callers handle: every routine of the
// checked family either returns usable memory or prints one message and ends
// the process with status 1.  Results are released with free().
#ifndef VORN_SUPPORT_ALLOC_H
#define VORN_SUPPORT_ALLOC_H

#include <cstdarg>
#include <cstddef>

#define VORN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#define VORN_SENTINEL __attribute__((sentinel))

void *checked_malloc(size_t size);
void *checked_calloc(size_t count, size_t size);
void *checked_realloc(void *block, size_t size);
void *checked_memdup(const void *source, size_t copy_size, size_t alloc_size);
char *checked_strdup(const char *text);
char *checked_strndup(const char *text, size_t max);

// Names the program in the out-of-memory message.  The name is not copied.
// The first call also records the program break, from which the message
// computes how much memory had been taken.
void set_alloc_program_name(const char *name);
[[noreturn]] void report_out_of_memory(size_t size);

// Optional hook run by exit_with_hook before the process exits.
extern void (*exit_cleanup_hook)(void);
[[noreturn]] void exit_with_hook(int status);

// The C library's text for an error number, never null.
const char *error_text(int errnum);

char *checked_asprintf(const char *format, ...) VORN_PRINTF(1, 2);
char *checked_vasprintf(const char *format, va_list args) VORN_PRINTF(1, 0);
// An upper bound of the bytes the formatted text needs, terminator included.
int printf_size_bound(const char *format, va_list args);

// Joins a null-terminated list of strings into a new allocation.
char *concat_strings(const char *first, ...) VORN_SENTINEL;
// As concat_strings; afterwards frees OLD, which is not part of the list.
char *concat_strings_free_first(char *old, const char *first, ...) VORN_SENTINEL;
// The summed length of a null-terminated list of strings.
size_t joined_length(const char *first, ...) VORN_SENTINEL;

#endif
