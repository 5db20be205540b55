// What a piece of code writes to a stream, as a string.
#ifndef VORN_TESTS_TESTLIB_CAPTURE_H
#define VORN_TESTS_TESTLIB_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs WRITE with a memory stream and returns what it wrote.
template <typename Write>
std::string capture(Write write) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  write(stream);
  fclose(stream);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// What BODY writes on standard output (through a temporary file, so that
// writes to the descriptor are caught too).
template <typename Body>
std::string capture_stdout(Body body) {
  fflush(stdout);
  FILE *file = tmpfile();
  int saved = dup(STDOUT_FILENO);
  if (!file || saved < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) return "(no capture)";
  body();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  rewind(file);
  std::string text;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  fclose(file);
  return text;
}

#endif
