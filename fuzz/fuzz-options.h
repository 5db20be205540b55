// Option processing under a fuzz target: one quiet engine for the whole
// run, the handler list of a compiler run, and the options a fuzz run must
// not process because they end the process, change it or flood the output.
#ifndef VORN_FUZZ_FUZZ_OPTIONS_H
#define VORN_FUZZ_FUZZ_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "diagnostic.h"
#include "fuzz-words.h"
#include "hooks.h"
#include "options.h"
#include "opts.h"
#include "testlib/option-lists.h"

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

// One fuzzed command line: its words, the class mask it is decoded under,
// the decoded records and the option-obstack mark that ends the run.
struct fuzz_command_line {
  unsigned mask;
  fuzz_words input;
  option_handlers handlers;
  void *mark;
  decoded_option *decoded;
  unsigned count;
};

// Fresh options records and the decoded words of DATA (at least one byte):
// the first byte picks the mask among the COUNT MASKS, the rest split at
// newlines gives the words after the program name.
inline void fuzz_decode_command_line(const uint8_t *data, size_t size, const unsigned *masks, size_t count,
                                     fuzz_command_line &line) {
  fuzz_set_up_options();
  line.mask = masks[data[0] % count];
  split_fuzz_words(data + 1, size - 1, 64, line.input);
  init_options_struct(&global_opts, &global_opts_set);
  line.handlers = fuzz_option_handlers();
  line.mark = obstack_alloc(&option_string_obstack, 0);
  decode_options_to_array(static_cast<unsigned>(line.input.words.size()), line.input.argv.data(), line.mask,
                          &line.decoded, &line.count);
}

// Reads every decoded option but input files (which go to the driver's
// input table) and, outside the driver, those fuzz_ends_or_floods names.
inline void fuzz_read_command_line(fuzz_command_line &line) {
  for (unsigned i = 1; i < line.count; ++i) {
    size_t identifier = line.decoded[i].identifier;
    if (identifier == option_input_file) continue;
    if (line.mask != OPTION_CLASS_DRIVER && fuzz_ends_or_floods(identifier)) continue;
    read_cmdline_option(&global_opts, &global_opts_set, &line.decoded[i], 0, line.mask, &line.handlers,
                        global_diagnostic_engine);
  }
}

// Frees what the run made.
inline void fuzz_release_command_line(fuzz_command_line &line) {
  free(line.decoded);
  release_option_lists(&global_opts);
  obstack_free(&option_string_obstack, line.mark);
}

#endif
