// Sanitizer defaults for the test programs: the out-of-memory tests ask the
// allocator for impossible sizes and expect a null result, not a report.
#include <sanitizer/asan_interface.h>

extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
