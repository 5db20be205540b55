// File names, relocated installation prefixes, streams and host utilities.
//
// File names compare byte for byte and '/' is the only separator, except in
// base_name_dos, which also knows '\' and a drive letter.
#ifndef VORN_SUPPORT_FILENAMES_H
#define VORN_SUPPORT_FILENAMES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

int filename_compare(const char *a, const char *b);
int filename_ncompare(const char *a, const char *b, size_t n);
int same_file_name(const char *a, const char *b);
uint32_t filename_hash_value(const char *name);
int real_paths_match(const char *a, const char *b);
const char *base_name(const char *path);
const char *base_name_dos(const char *path);
// The resolved form of NAME, or a copy of NAME when it cannot be resolved;
// plain malloc memory, null only when memory runs out.
char *real_path_dup(const char *name);

// The installation prefix relative to where PROGRAM really lies, or null
// when the program lies in BIN_PREFIX itself or no relocation applies.
char *make_relocated_prefix(const char *program, const char *bin_prefix, const char *prefix);
char *make_relocated_prefix_no_links(const char *program, const char *bin_prefix,
                                     const char *prefix);
// "/usr//lib/x" -> "/", "usr//", "lib/", "x".
char **split_path_components(const char *path, int *count_out);

FILE *open_stream(const char *name, const char *mode);
FILE *open_fd_stream(int descriptor, const char *mode);
FILE *reopen_stream(const char *name, const char *mode, FILE *stream);
void make_streams_lock_free();
int fd_is_valid(int descriptor);

// Raises the soft stack limit towards BYTES, never above the hard limit.
void raise_stack_limit(unsigned long bytes);

#endif
