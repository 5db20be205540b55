// The C driver's rewriting of its command line.
//
// Its one adjustment concerns Objective-C: a run that names an Objective-C
// source (".m", or preprocessed ".mi") and asks for neither -static nor
// -static-libvorn gets "-shared-libvorn" appended, so that the compiler's
// support library is linked in its shared form.  Every other command line
// is left as it is.
#include <cstring>

#include "driver-hooks/driver-hooks.h"
#include "support/alloc.h"

namespace {

// At least one character must come before the suffix.
bool is_objective_c_source(const char *name) {
  size_t length = strlen(name);
  return (length >= 3 && name_ends_with(name, length, ".m")) || (length >= 4 && name_ends_with(name, length, ".mi"));
}

}  // namespace

void rewrite_for_c(decoded_option **options, unsigned *count) {
  const decoded_option *old = *options;
  unsigned old_count = *count;
  if (old_count < 2) return;
  bool objective_c = false;
  for (unsigned i = 1; i < old_count; ++i) {
    uint64_t identifier = old[i].identifier;
    if (identifier == OPT_static || identifier == OPT_static_libvorn) return;
    if (identifier == option_input_file && is_objective_c_source(old[i].argument)) objective_c = true;
  }
  if (!objective_c) return;

  decoded_option *out = static_cast<decoded_option *>(checked_malloc((old_count + 1) * sizeof(decoded_option)));
  memcpy(out, old, old_count * sizeof(decoded_option));
  generate_option(OPT_shared_libvorn, nullptr, 1, OPTION_CLASS_DRIVER, &out[old_count]);
  *options = out;
  *count = old_count + 1;
}
