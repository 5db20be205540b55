// Argument vectors and response files.
//
// An argument vector is a null-terminated array of separately allocated
// strings.  Response files ('@FILE' arguments) hold arguments split at white
// space, with single and double quotes and backslash escapes; what
// write_argument_file writes, split_argument_string reads back unchanged.
#ifndef VORN_SUPPORT_ARGV_H
#define VORN_SUPPORT_ARGV_H

#include <cstdio>

char **copy_argument_vector(char *const *vector);
void free_argument_vector(char **vector);
int count_arguments(char *const *vector);
char **split_argument_string(const char *text);
int write_argument_file(char *const *vector, FILE *stream);

// The number of '@' arguments one expansion may meet, those read from files
// included: the one that uses it up ends the process with "too many @-files
// encountered" and status 1, which stops a file that names itself.
constexpr int response_file_budget = 2000;

// Replaces every readable '@NAME' argument by the arguments of that file,
// nested files included.  The caller's vector is never modified: it is
// deep-copied before the first replacement, and *ARGV_POINTER then names the
// copy, so a caller can tell whether anything was expanded by comparing it
// with its original.
void expand_response_files(int *argc_pointer, char ***argv_pointer);

#endif
