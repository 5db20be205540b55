// The global options records and their initialisation.
//
// Initialising an options record is one copy of the generated image followed
// by the few settings that depend on the target rather than on an option's
// declared default.
#include "options.h"

#include <cstring>

#include "diagnostic.h"

options_struct global_opts;
options_struct global_opts_set;

void init_options_struct(options_struct *options, options_struct *options_set) {
  // String options point into the option obstack, which decoding fills;
  // a run sets up that obstack before any options record.
  VORN_ASSERT(option_obstack_begun());
  memcpy(options, &options_initial_image, sizeof *options);
  if (options_set) memset(options_set, 0, sizeof *options_set);
  // ARM's plain char is unsigned; the C front ends decide short enums from
  // the target's default (the value 2).
  options->flag_signed_char = 0;
  options->flag_short_enums = 2;
}
