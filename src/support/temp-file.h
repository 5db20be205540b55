// Temporary files.
//
// The directory is chosen once per process: the first of $TMPDIR, $TMP,
// $TEMP (each only when set), "/tmp/", "/var/tmp" and "/tmp" that is a
// directory the process may read, write and search, else ".".  A '/' is
// always appended, so "/tmp/" gives "/tmp//".  Each file is created empty
// and exclusively by mkstemps, so no other process can take its name; the
// caller owns the returned name and deletes the file.
#ifndef VORN_SUPPORT_TEMP_FILE_H
#define VORN_SUPPORT_TEMP_FILE_H

// The temporary directory, ending in '/'; computed on the first call.
const char *find_temp_directory();

// Forgets the chosen directory, so that the next call reads the
// environment again: for a process (a test's child) whose TMPDIR changed
// after a temporary file was made.
void forget_temp_directory();

// Creates the empty file directory + PREFIX (default "cc") + six unique
// characters + SUFFIX (default "") and returns its newly allocated name.
// When no file can be created the process prints a message and aborts.
char *create_temp_file_prefixed(const char *prefix, const char *suffix);
char *create_temp_file(const char *suffix);

#endif
