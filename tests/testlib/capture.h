// What a piece of code writes to a stream, as a string.
#ifndef VORN_TESTS_TESTLIB_CAPTURE_H
#define VORN_TESTS_TESTLIB_CAPTURE_H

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

#endif
