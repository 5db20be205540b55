// Option processing under a fuzz target: one quiet engine for the whole
// run, the handler list of a compiler run, and the options a fuzz run must
// not process because they end the process, change it or flood the output.
#ifndef VORN_FUZZ_FUZZ_OPTIONS_H
#define VORN_FUZZ_FUZZ_OPTIONS_H

#include <cstdio>

#include "diagnostic.h"
#include "hooks.h"
#include "options.h"
#include "opts.h"

// Begins the option obstack and points the engine at /dev/null, once.
inline void fuzz_set_up_options() {
  static bool done;
  if (done) return;
  done = true;
  begin_option_obstack();
  program_base_name = "vorn";
  diagnostic_engine_init(global_diagnostic_engine, static_cast<int>(option_count));
  FILE *sink = fopen("/dev/null", "w");
  if (sink) global_diagnostic_engine->printer->buffer->stream = sink;
}

inline bool fuzz_keep_quiet(const decoded_option *) { return true; }
inline void fuzz_ignore_other_language(const decoded_option *, unsigned) {}

// The common handler, then the target's.
inline option_handlers fuzz_option_handlers() {
  option_handlers handlers = {};
  handlers.unknown_option = fuzz_keep_quiet;
  handlers.wrong_language = fuzz_ignore_other_language;
  handlers.handler_count = 2;
  handlers.handlers[0] = {common_handle_option, OPTION_CLASS_COMMON};
  handlers.handlers[1] = {target_handle_option, OPTION_CLASS_TARGET};
  return handlers;
}

// Options that end the process at the first error (-Wfatal-errors,
// -fmax-errors=), change it (-d letters), keep every later diagnostic for
// a document written at the end (-fdiagnostics-format=) or print the whole
// help.
inline bool fuzz_ends_or_floods(size_t identifier) {
  return identifier == OPT_Wfatal_errors || identifier == OPT_fmax_errors_eq || identifier == OPT_d ||
         identifier == OPT_fdiagnostics_format_eq || identifier == OPT__help || identifier == OPT__target_help ||
         identifier == OPT_fhelp || identifier == OPT_ftarget_help;
}

#endif
