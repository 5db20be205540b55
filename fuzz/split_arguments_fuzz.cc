// Splits arbitrary text into arguments, writes them back in response-file
// form and checks that splitting that text gives the same arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();  // the splitter reads up to the first NUL
  char **args = split_argument_string(text.c_str());
  if (!args) abort();

  char *written = nullptr;
  size_t written_size = 0;
  FILE *stream = open_memstream(&written, &written_size);
  if (write_argument_file(args, stream) != 0) abort();
  fclose(stream);

  char **again = split_argument_string(written);
  // A file of white space only holds no arguments; otherwise the round trip
  // must give the same vector.
  int count = count_arguments(args);
  if (!(count == 1 && args[0][0] == '\0')) {
    if (count_arguments(again) != count) abort();
    for (int i = 0; i < count; ++i)
      if (strcmp(args[i], again[i]) != 0) abort();
  }
  free_argument_vector(again);
  free_argument_vector(args);
  free(written);
  return 0;
}
