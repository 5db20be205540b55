// The language hook of vorn-cpp, the preprocessor-only driver: every run
// preprocesses (see cpp-spec.cc); nothing is done before linking.
#include "driver-hooks/driver-hooks.h"
#include "vorn.h"

void lang_specific_driver(decoded_option **options, unsigned *count, int *) {
  rewrite_for_preprocessor(options, count);
}

int pre_link_hook() { return 0; }
