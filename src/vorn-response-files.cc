// Response files for the children: when an @file was given on the command
// line, the arguments of %i, %o and %@{...} are collected in the response
// vector and written to a file, and "@FILE" takes their place.
//
// The file is a temporary (deleted at the end), or under -save-temps
// "BASE.args.N" beside the other saved files, N counting the response
// files of the run from 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "support/argv.h"
#include "support/temp-file.h"
#include "vorn-spec-argument.h"

namespace {

int response_file_counter;

}  // namespace

void enter_response_file() {
  if (in_response_file) fatal_error(UNKNOWN_LOCATION, "cannot open nested response file");
  in_response_file = true;
}

void close_response_file() {
  if (!in_response_file) fatal_error(UNKNOWN_LOCATION, "cannot close nonexistent response file");
  in_response_file = false;
  if (vec_length(response_args) == 0) return;

  char *name;
  if (save_temps_mode) {
    const char *base = dump_base && dump_base[0] ? dump_base
                       : dump_dir && dump_dir[0] ? dump_dir
                                                 : "a";
    bool dash_dir = base == dump_dir && dump_dir_trailing_dash;
    name = checked_asprintf(dash_dir ? "%sargs.%d" : "%s.args.%d", base, response_file_counter++);
  } else {
    // Queued at once: a failed write or close below ends the run, and the
    // exit handler must still find the file.
    name = create_temp_file("");
    queue_temp_file(name, true, false);
  }

  vec_push(response_args, static_cast<const char *>(nullptr));
  FILE *stream = fopen(name, "w");
  if (!stream) fatal_error(UNKNOWN_LOCATION, "could not open temporary response file %s", name);
  if (write_argument_file(const_cast<char **>(response_args->address()), stream) != 0)
    fatal_error(UNKNOWN_LOCATION, "could not write to temporary response file %s", name);
  if (fclose(stream) != 0)
    fatal_error(UNKNOWN_LOCATION, "could not close temporary response file %s", name);
  vec_truncate(response_args, 0);

  obstack_1grow(&driver_obstack, '@');
  obstack_grow0(&driver_obstack, name, strlen(name));
  push_argument(static_cast<const char *>(obstack_finish(&driver_obstack)), 0, 0);
  free(name);
}

void reset_response_files() { response_file_counter = 0; }
