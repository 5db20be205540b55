// Calls the ARM spec functions with random argument vectors.
//
// The first byte picks the function; the rest, split at newlines, are the
// pieces.  Calls are well formed by construction, so the fatal errors for
// malformed lists (odd counts, unknown keys) and the broken invariants that
// only a broken spec reaches never fire: each piece becomes one key-value
// pair (the key chosen by its first byte among the function's keys), every
// canonicalisation names an architecture or a processor, and "arch" always
// has a value.  A value is either the rest of the piece or, by its second
// byte, a table name (or nothing) followed by the rest (so that '+feature' suffixes of
// real rows are reached).  Unknown names and features are ordinary errors,
// printed to a null stream.  Each result must have the form its caller
// relies on; a canonical name must list only plain features of its
// architecture, each once and in list order, so that it reads back without
// an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/config/arm/arm-common.h"
#include "diagnostic.h"
#include "options-data.h"
#include "pretty-print.h"

namespace {

void check(bool condition) {
  if (!condition) abort();
}

std::string table_name(uint8_t choice, uint8_t index) {
  switch (choice % 4) {
    case 0:
      return arm_all_architectures[index % arm_arch_count].common.name;
    case 1:
      return arm_all_cpus[index % arm_cpu_count].common.name;
    case 2:
      return arm_all_fpus[index % arm_fpu_count].name;
    default:
      return "";
  }
}

// A value from the piece after its key byte.
std::string make_value(const std::string &piece) {
  if (piece.size() < 2) return piece;
  return table_name(static_cast<uint8_t>(piece[0]), static_cast<uint8_t>(piece[1])) + piece.substr(2);
}

const arm_arch_row *arch_named(const std::string &name) {
  for (const arm_arch_row *row = arm_all_architectures; row->common.name; ++row)
    if (name == row->common.name) return row;
  return nullptr;
}

// TEXT is "" or an architecture followed by distinct plain features of its
// list, in list order.
void check_canonical(const char *text) {
  check(text != nullptr);
  if (!*text) return;
  std::string s = text;
  size_t plus = s.find('+');
  const arm_arch_row *arch = arch_named(s.substr(0, plus));
  check(arch != nullptr);
  long last = -1;
  while (plus != std::string::npos) {
    size_t next = s.find('+', plus + 1);
    std::string feature = s.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
    check(arch->common.features != nullptr);
    long index = -1;
    for (long i = 0; arch->common.features[i].name; ++i)
      if (feature == arch->common.features[i].name) index = i;
    check(index > last);
    check(!arch->common.features[index].remove && !arch->common.features[index].alias);
    last = index;
    plus = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  program_base_name = "vorn";
  diagnostic_engine_init(global_diagnostic_engine, option_count);
  global_diagnostic_engine->printer->buffer->stream = fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  unsigned function = data[0] % 5;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size() && pieces.size() < 64) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start).c_str());  // a NUL ends a piece
    start = end + 1;
  }

  static const char *const canon_keys[] = {"arch", "cpu", "fpu", "abi"};
  static const char *const be8_words[] = {"little", "big", "be8", "arch"};
  std::vector<std::string> words;
  bool has_arch_or_cpu = false;
  for (const std::string &piece : pieces) {
    uint8_t key = piece.empty() ? 0 : static_cast<uint8_t>(piece[0]);
    std::string value = make_value(piece.empty() ? piece : piece.substr(1));
    const char *word = function == 4 ? be8_words[key % 4]
                       : function == 3 ? "arch"
                       : function == 2 ? canon_keys[key % 2]
                                       : canon_keys[key % 4];
    words.push_back(word);
    if (function != 4 || strcmp(word, "arch") == 0) words.push_back(value);
    has_arch_or_cpu |= strcmp(word, "arch") == 0 || strcmp(word, "cpu") == 0;
  }
  if (function <= 1 && !has_arch_or_cpu) words.insert(words.begin(), {"cpu", "generic-armv7-a"});
  if (function == 3 && words.empty()) return 0;

  std::vector<const char *> argv;
  for (const std::string &w : words) argv.push_back(w.c_str());
  int argc = static_cast<int>(argv.size());
  const char *result;
  switch (function) {
    case 0:
      check_canonical(canon_arch_for_driver(argc, argv.data()));
      break;
    case 1:
      check_canonical(canon_arch_for_multilib(argc, argv.data()));
      break;
    case 2:
      result = select_target_mode(argc, argv.data());
      check(strcmp(result, "-marm") == 0 || strcmp(result, "-mthumb") == 0);
      break;
    case 3:
      result = arm_asm_auto_mfpu(argc, argv.data());
      check(*result == '\0' || strncmp(result, "-mfpu=", 6) == 0);
      break;
    default:
      result = arm_be8_option(argc, argv.data());
      check(*result == '\0' || strcmp(result, "--be8") == 0);
      break;
  }
  return 0;
}
