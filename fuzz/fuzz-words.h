// Argument vectors from fuzz input: the bytes split at newlines, each word
// ending at its first NUL, after the program name "vorn".
#ifndef VORN_FUZZ_FUZZ_WORDS_H
#define VORN_FUZZ_FUZZ_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct fuzz_words {
  std::vector<std::string> words;
  std::vector<const char *> argv;  // null-terminated
};

// At most LIMIT words (the program name included) from SIZE bytes at DATA.
inline void split_fuzz_words(const uint8_t *data, size_t size, size_t limit, fuzz_words &out) {
  std::string text(reinterpret_cast<const char *>(data), size);
  out.words = {"vorn"};
  size_t start = 0;
  while (start <= text.size() && out.words.size() < limit) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::string &word : out.words) word = word.c_str();  // a NUL ends a word
  out.argv.clear();
  for (const std::string &word : out.words) out.argv.push_back(word.c_str());
  out.argv.push_back(nullptr);
}

#endif
