// Internal errors and small helpers of diagnostic text.
//
// internal_abort is where every broken invariant of the common library ends.
// Until a diagnostic engine with a printer exists it writes the one-line
// report itself, prints a backtrace when a provider is installed, and
// aborts the process.
#ifndef VORN_DIAGNOSTIC_H
#define VORN_DIAGNOSTIC_H

[[noreturn]] void internal_abort(const char *file, int line, const char *function);

// A broken invariant at the place of the call.
#define VORN_UNREACHABLE() internal_abort(__FILE__, __LINE__, __func__)
#define VORN_ASSERT(condition) ((condition) ? (void)0 : VORN_UNREACHABLE())

// PATH below the directory it shares with this module's own source file:
// "diagnostic.cc" for this file, "libprep/line-map.cc" for a file in the
// sibling directory.  Leading "../" groups are skipped; a path that is not
// absolute after them is returned whole.
const char *trim_source_path(const char *path);

// The number of decimal digits of N (1 for 0); a negative N is an internal
// error.
int num_digits(int n);

// Writes a backtrace of the calling thread on standard error.  None is
// installed until the stack-trace library is linked in, and then the
// internal-error report carries no frames.
typedef void (*backtrace_provider)(void);
// Installs PROVIDER (null removes it); returns the previous one.
backtrace_provider set_backtrace_provider(backtrace_provider provider);
void print_backtrace(void);

#endif
