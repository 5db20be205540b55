// Converts standard input from one character set to another with the
// charset converter the preprocessor library uses, and writes the result
// to standard output:
//   charset-convert FROM TO
// A pair the converter cannot open (neither built in nor known to the C
// library's iconv) or input it cannot convert ends with status 1 and a
// message.  The program is linked like the drivers (statically, unless the
// build says otherwise), so it shows whether iconv's conversion modules
// can still be loaded by such a program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libprep/charset.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: charset-convert FROM TO\n");
    return 2;
  }
  std::string input;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, stdin)) > 0;) input.append(chunk, got);

  charset_converter converter = make_charset_converter(nullptr, argv[2], argv[1]);
  bool same_set = strcmp(argv[1], argv[2]) == 0;
  if (converter.convert == copy_without_conversion && !same_set) {
    fprintf(stderr, "charset-convert: cannot convert from %s to %s\n", argv[1], argv[2]);
    return 1;
  }
  conversion_buffer out = {};
  out.capacity = input.size() * 4 + 16;
  out.text = static_cast<unsigned char *>(malloc(out.capacity));
  bool ok = converter.convert(&converter, reinterpret_cast<const unsigned char *>(input.data()),
                              input.size(), &out);
  int saved_errno = errno;
  close_charset_converter(&converter);
  if (!ok) {
    fprintf(stderr, "charset-convert: conversion failed: %s\n", strerror(saved_errno));
    free(out.text);
    return 1;
  }
  fwrite(out.text, 1, out.length, stdout);
  free(out.text);
  return 0;
}
