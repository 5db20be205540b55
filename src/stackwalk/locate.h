// Finding the running executable's file.
#ifndef VORN_STACKWALK_LOCATE_H
#define VORN_STACKWALK_LOCATE_H

#include <cstddef>

#include "stackwalk/internal.h"

// Reads the executable on first need; 1 when the lookups are installed.
int stackwalk_locate_executable(stackwalk_context *context,
                                stackwalk_failure_callback error_callback, void *data);

// Reads the executable from the first of COUNT candidate paths that exists,
// else from the system's executable-path queries; a failure is reported
// once and marks the context failed for good.
int stackwalk_read_executable(stackwalk_context *context, const char *const *candidates,
                              size_t count, stackwalk_failure_callback error_callback,
                              void *data);

// Opens the first of COUNT candidate paths (null ones are passed over) that
// exists: its descriptor, with the path in *FOUND_NAME.  -1 when every one
// was missing or inaccessible, -2 when another failure was reported.
int stackwalk_find_executable(stackwalk_context *context, const char *const *candidates,
                              size_t count, stackwalk_failure_callback error_callback,
                              void *data, const char **found_name);

// The path the system's executable-path query NAME gives, allocated from
// the page allocator; null when the query fails.
char *stackwalk_sysctl_path(stackwalk_context *context, const int *name, unsigned length,
                            stackwalk_failure_callback error_callback, void *data);

#endif
