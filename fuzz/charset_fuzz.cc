// Feeds arbitrary bytes to the built-in converters, the input-buffer
// conversion and the display-width cursor.  Whatever one direction accepts
// must convert back to the same bytes, and the terminated input buffer must
// end in its sentinel.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libprep/charset.h"

namespace {

bool run(const char *to, const char *from, const std::string &in, std::string *out) {
  charset_converter converter = make_charset_converter(nullptr, to, from);
  conversion_buffer buffer = {};
  bool ok = converter.convert(&converter, reinterpret_cast<const unsigned char *>(in.data()),
                              in.size(), &buffer);
  if (ok) out->assign(reinterpret_cast<char *>(buffer.text), buffer.length);
  free(buffer.text);
  close_charset_converter(&converter);
  return ok;
}

// A text that FROM accepts converts to TO and back unchanged.
void round_trip(const char *from, const char *to, const std::string &in) {
  std::string there, back;
  if (!run(to, from, in, &there)) return;
  if (!run(from, to, there, &back) || back != in) abort();
}

void terminated_input(const std::string &in) {
  unsigned char *buffer = static_cast<unsigned char *>(malloc(in.size() + 1));
  if (!in.empty()) memcpy(buffer, in.data(), in.size());
  unsigned char *allocation;
  size_t length;
  unsigned char *text =
      convert_input_buffer(nullptr, "UTF-16BE", buffer, in.size() + 1, in.size(), &allocation,
                           &length);
  if (!text) return;
  char sentinel = length > 0 && text[length - 1] == '\r' ? '\r' : '\n';
  if (text[length] != sentinel) abort();
  for (int i = 1; i < 16; ++i)
    if (text[length + i] != 0) abort();
  free(allocation);
}

void display_width(const std::string &in) {
  const column_width_policy policy = {8, 1, codepoint_display_width};
  int length = int(in.size());
  int columns = byte_to_display_column(in.data(), in.size(), length, policy);
  if (columns < 0 || display_to_byte_column(in.data(), in.size(), columns, policy) > length)
    abort();
  // Widths are never negative, so skipping the whole width lands on it.
  cpp_display_width_computation dw = make_display_width_computation(in.data(), in.size(), policy);
  if (skip_display_columns(&dw, columns) != columns) abort();
  while (dw.bytes_left > 0) next_codepoint_width(&dw, nullptr);
  if (dw.display_columns != columns) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string in(reinterpret_cast<const char *>(data), size);
  round_trip("UTF-8", "UTF-32LE", in);
  round_trip("UTF-8", "UTF-16BE", in);
  round_trip("UTF-16LE", "UTF-8", in);
  round_trip("UTF-32BE", "UTF-8", in);
  terminated_input(in);
  display_width(in);
  return 0;
}
