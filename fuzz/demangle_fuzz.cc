// Demangles outside input under options chosen by the first byte and
// checks that the entry points agree: the allocated result and the text
// collected through the callback are the same (or both fail), the result
// holds no NUL, the bits without a meaning change nothing, and the
// constructor and destructor kinds stay in range.  Crashes, leaks and
// runaways are caught by the sanitizers and libFuzzer's limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demangle/demangle.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

void collect(const char *text, size_t length, void *opaque) {
  check(text[length] == '\0');
  static_cast<std::string *>(opaque)->append(text, length);
}

// One bit of the option byte per option.
int pick_options(uint8_t byte) {
  static const int bits[] = {DEMANGLE_WITH_PARAMS,   DEMANGLE_JAVA_STYLE,
                             DEMANGLE_FULL_STD_NAMES, DEMANGLE_ACCEPT_TYPES,
                             DEMANGLE_RETURN_LAST,   DEMANGLE_OMIT_RETURN,
                             0x2,                    DEMANGLE_NO_LIMITS};
  int options = 0;
  for (int i = 0; i < 8; ++i)
    if (byte & (1 << i)) options |= bits[i];
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int options = pick_options(data[0]);
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  name = name.c_str();  // the entry points take NUL-terminated names

  char *text = demangle_symbol(name.c_str(), options);
  std::string collected;
  int ok = demangle_with_callback(name.c_str(), options, collect, &collected);
  check((text != nullptr) == (ok == 1));
  if (text) {
    check(collected == text);
    check(strlen(text) == collected.size());
  }

  char *same = demangle_symbol(name.c_str(), options ^ 0x4002);
  check((text == nullptr) == (same == nullptr));
  if (text) check(strcmp(text, same) == 0);
  free(same);
  free(text);

  int ctor = demangle_ctor_kind(name.c_str());
  int dtor = demangle_dtor_kind(name.c_str());
  check(ctor >= 0 && ctor <= 5 && dtor >= 0 && dtor <= 5 && !(ctor && dtor));
  return 0;
}
