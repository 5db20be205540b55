// Releasing the lists option handlers keep in an options record.
//
// A run keeps them until it ends; tests and fuzz targets that reinitialise
// the global records free them first.  Their strings live in the option
// obstack or on the command line.
#ifndef VORN_TESTS_TESTLIB_OPTION_LISTS_H
#define VORN_TESTS_TESTLIB_OPTION_LISTS_H

#include <cstdlib>

#include "opts-records.h"

inline void release_option_lists(options_struct *options) {
  if (deferred_option_list *deferred = options->common_deferred_options) {
    vec_release(deferred->options);
    free(deferred);
    options->common_deferred_options = nullptr;
  }
  option_string_list **lists[] = {&options->help_requests, &options->ignored_attribute_names,
                                  &options->instrument_exclude_files, &options->instrument_exclude_functions};
  for (option_string_list **list : lists) {
    if (!*list) continue;
    vec_release((*list)->items);
    free(*list);
    *list = nullptr;
  }
}

#endif
