// Quoted option lists (COLLECT_VORN_OPTIONS): random words are written as
// the driver writes them, every word in single quotes with a quote inside
// written as '\'', and must read back unchanged, also after every word got
// its "-Xassembler".  The input, split at newlines, gives the words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "block-pool.h"
#include "fuzz-options.h"
#include "fuzz-words.h"
#include "opts-helpers.h"

namespace {

std::string quote_words(const std::vector<std::string> &words) {
  std::string list;
  for (const std::string &word : words) {
    list += list.empty() ? "'" : " '";
    for (char c : word) list += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list += '\'';
  }
  return list;
}

std::vector<std::string> read_words(const char *list, obstack *ob) {
  int count;
  const char **words = parse_quoted_option_list(list, ob, &count);
  if (words[count] != nullptr) abort();
  return std::vector<std::string>(words, words + count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_set_up_options();
  fuzz_words input;
  split_fuzz_words(data, size, 64, input);
  std::vector<std::string> words(input.words.begin() + 1, input.words.end());  // without the program name
  std::string list = quote_words(words);

  obstack ob;
  obstack_begin(&ob, 0);
  if (read_words(list.c_str(), &ob) != words) abort();
  prepend_xassembler_options(list.c_str(), &ob);
  obstack_1grow(&ob, '\0');
  const char *prefixed = static_cast<const char *>(obstack_finish(&ob));
  std::vector<std::string> expected;
  for (const std::string &word : words) {
    expected.push_back("-Xassembler");
    expected.push_back(word);
  }
  if (read_words(prefixed, &ob) != expected) abort();
  obstack_free(&ob, nullptr);
  return 0;
}
