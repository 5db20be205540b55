// The language hook of vorn, the C driver: only an Objective-C run is
// adjusted (see c-spec.cc); nothing is done before linking.
#include "driver-hooks/driver-hooks.h"
#include "vorn.h"

void lang_specific_driver(decoded_option **options, unsigned *count, int *) {
  rewrite_for_c(options, count);
}

int pre_link_hook() { return 0; }
