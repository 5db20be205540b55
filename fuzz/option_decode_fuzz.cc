// Decodes random argument vectors against the whole option table.
//
// The first byte picks the class mask; the rest, split at newlines, are
// the words after the program name.  Every record must be well formed, the
// canonical words of every option must decode to the same option.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz-words.h"
#include "opts-records.h"

namespace {

const unsigned masks[] = {
    OPTION_CLASS_DRIVER,
    OPTION_CLASS_COMMON,
    OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON,
    OPTION_CLASS_LANG_CXX | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_TARGET,
    OPTION_CLASS_LANGUAGES | OPTION_CLASS_DRIVER | OPTION_CLASS_COMMON | OPTION_CLASS_TARGET,
    OPTION_CLASS_LANG_FORTRAN | OPTION_CLASS_DRIVER,
    0,
};

void check(bool condition) {
  if (!condition) abort();
}

void check_record(const decoded_option &d) {
  check(d.identifier < option_none || (d.identifier >= option_unknown && d.identifier <= option_input_file));
  check(d.original_text != nullptr);
  check(d.canonical_count >= 1 && d.canonical_count <= 4);
  check((d.errors & ~0xffu) == 0);
  if (d.identifier == option_unknown) check(d.argument && strcmp(d.argument, d.canonical[0]) == 0);
  if (d.identifier < option_count)
    for (uint64_t i = 0; i < d.canonical_count; ++i) check(d.canonical[i] != nullptr);
}

// The canonical words of an option decode to that option again.
void check_canonical(const decoded_option &d, unsigned mask) {
  if (d.identifier >= option_count) return;
  const char *words[5] = {};
  for (uint64_t i = 0; i < d.canonical_count; ++i) words[i] = d.canonical[i];
  decoded_option again;
  unsigned consumed = decode_cmdline_option(words, mask, &again);
  check(consumed == d.canonical_count || (d.errors & OPTION_ERROR_MISSING_ARGUMENT));
  check(again.identifier == d.identifier);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  begin_option_obstack();
  unsigned mask = masks[data[0] % (sizeof masks / sizeof masks[0])];
  fuzz_words input;
  split_fuzz_words(data + 1, size - 1, 256, input);
  const std::vector<std::string> &words = input.words;
  std::vector<const char *> &argv = input.argv;

  void *mark = obstack_alloc(&option_string_obstack, 0);
  decoded_option *decoded;
  unsigned count;
  decode_options_to_array(static_cast<unsigned>(words.size()), argv.data(), mask, &decoded, &count);
  check(count >= 1 && decoded[0].identifier == option_program_name);
  for (unsigned i = 0; i < count; ++i) {
    check_record(decoded[i]);
    check_canonical(decoded[i], mask);
  }
  free(decoded);

  for (const std::string &word : words) {
    int error = 0;
    uint64_t value = parse_integral_argument(word.c_str(), &error, word.size() % 2 == 0);
    check(error == 0 || value == UINT64_MAX);
  }
  obstack_free(&option_string_obstack, mark);
  return 0;
}
