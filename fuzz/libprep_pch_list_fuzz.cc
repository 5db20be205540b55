// Reads arbitrary bytes as the file list of a precompiled header, then
// looks a file made of the same bytes up in it, as entering a header does.
// A list cut short is refused but keeps the entries read; the lookup never
// reads past the list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libprep/pch-list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!stream) return 0;
  bool whole = read_pch_file_list(nullptr, stream);
  fclose(stream);
  const pch_file_list *list = current_pch_file_list();
  if (whole && !list) abort();
  if (list && 16 + list->count * 32 > size) abort();
  source_file file = {};
  file.fd = -1;
  file.buffer = data;
  file.file_status.st_size = off_t(size);
  file.flags = SOURCE_FILE_BUFFER_VALID;
  file_in_pch_list(&file, false);
  file_in_pch_list(&file, true);
  clear_pch_file_list();
  return 0;
}
