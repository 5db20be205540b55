// A program that uses the diagnostic engine the way the drivers do: no line
// table, every location 0, the program name (after its last '/') as the
// location text, colour and hyperlink modes automatic at start-up.
//
// Arguments are handled in order.  Settings:
//   -Werror -Wfatal-errors -w -freport-bug -fabort-on-error -fmax-errors=N
//   -fdiagnostics-color=never|always|auto -fdiagnostics-urls=never|always|auto
//   -fdiagnostics-parseable-fixits -fmessage-length=N
//   -fdiagnostics-format=text|json
// Actions (FORMAT is the printer's format language; "FORMAT|ARG" passes ARG
// as its one string argument):
//   error= warning= note= sorry= fatal= ice= ice-nobt= verbatim=FORMAT
//   notice=TEXT         print_notice on standard error
//   count-error         raise the error count as the driver does for a failed input
//   finish              finish the engine
//   reenter=FORMAT      report an error from the next diagnostic's end callback
//   abort-invariant     a broken invariant of this program
//   exit-error=FORMAT   report an error from an exit handler
//   show=caret-width|extra-output   print the setting on standard output
// The exit status is then the drivers': 1 when an error was counted, else 0.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic-format-json.h"
#include "diagnostic.h"
#include "pretty-print.h"

namespace {

const char *reentry_format = nullptr;
const char *exit_report_format = nullptr;

int mode_value(const char *name) {
  if (strcmp(name, "never") == 0) return 0;
  if (strcmp(name, "always") == 0) return 1;
  if (strcmp(name, "auto") == 0) return 2;
  fprintf(stderr, "harness: bad mode %s\n", name);
  exit(125);
}

// ARG's text after PREFIX, or null when ARG does not start with it.
const char *after(const char *arg, const char *prefix) {
  size_t length = strlen(prefix);
  return strncmp(arg, prefix, length) == 0 ? arg + length : nullptr;
}

// Splits "FORMAT|ARG" in place; returns ARG or null.
const char *split_argument(char *text) {
  char *bar = strchr(text, '|');
  if (!bar) return nullptr;
  *bar = '\0';
  return bar + 1;
}

void end_then_reenter(diagnostic_engine *engine, diagnostic_record *record,
                      diagnostic_kind incoming) {
  engine->end = default_diagnostic_end;
  error_at(UNKNOWN_LOCATION, reentry_format);
  default_diagnostic_end(engine, record, incoming);
}

void report_at_exit() { error_at(UNKNOWN_LOCATION, exit_report_format); }

bool apply_setting(const char *arg) {
  diagnostic_engine *engine = global_diagnostic_engine;
  const char *value;
  if (strcmp(arg, "-Werror") == 0)
    engine->warnings_are_errors = true;
  else if (strcmp(arg, "-Wfatal-errors") == 0)
    engine->fatal_errors = true;
  else if (strcmp(arg, "-w") == 0)
    engine->inhibit_warnings = true;
  else if (strcmp(arg, "-freport-bug") == 0)
    engine->report_bug = true;
  else if (strcmp(arg, "-fabort-on-error") == 0)
    engine->abort_on_error = true;
  else if (strcmp(arg, "-fdiagnostics-parseable-fixits") == 0)
    engine->extra_output = EXTRA_OUTPUT_FIXITS_V1;
  else if ((value = after(arg, "-fmax-errors=")))
    engine->max_errors = static_cast<unsigned>(atoi(value));
  else if ((value = after(arg, "-fdiagnostics-color=")))
    diagnostic_color_setup(engine, mode_value(value));
  else if ((value = after(arg, "-fdiagnostics-urls=")))
    diagnostic_urls_setup(engine, mode_value(value));
  else if ((value = after(arg, "-fdiagnostics-format=")))
    diagnostic_output_format_init(engine, strcmp(value, "json") == 0
                                              ? DIAGNOSTICS_OUTPUT_FORMAT_JSON
                                              : DIAGNOSTICS_OUTPUT_FORMAT_TEXT);
  else if ((value = after(arg, "-fmessage-length="))) {
    pp_set_wrap_width(engine->printer, atoi(value));
    diagnostic_set_caret_width(engine, atoi(value));
  } else
    return false;
  return true;
}

void show(const char *what) {
  diagnostic_engine *engine = global_diagnostic_engine;
  if (strcmp(what, "caret-width") == 0)
    printf("caret-width %d\n", engine->caret_width);
  else if (strcmp(what, "extra-output") == 0)
    printf("extra-output %d\n", engine->extra_output);
  else
    printf("unknown %s\n", what);
}

bool apply_action(char *arg) {
  const char *format;
  if ((format = after(arg, "verbatim="))) {
    const char *text = split_argument(const_cast<char *>(format));
    print_verbatim(format, text);
    return true;
  }
  if ((format = after(arg, "notice="))) {
    print_notice(stderr, "%s\n", format);
    return true;
  }
  if ((format = after(arg, "reenter="))) {
    reentry_format = format;
    global_diagnostic_engine->end = end_then_reenter;
    return true;
  }
  if ((format = after(arg, "exit-error="))) {
    exit_report_format = format;
    atexit(report_at_exit);
    return true;
  }
  if ((format = after(arg, "show="))) {
    show(format);
    return true;
  }
  if (strcmp(arg, "count-error") == 0) {
    ++global_diagnostic_engine->counts[DK_ERROR];
    return true;
  }
  if (strcmp(arg, "finish") == 0) {
    diagnostic_engine_finish(global_diagnostic_engine);
    return true;
  }
  if (strcmp(arg, "abort-invariant") == 0) VORN_UNREACHABLE("asked to break an invariant on purpose");

  struct kind_action {
    const char *prefix;
    diagnostic_kind kind;
  };
  static const kind_action actions[] = {
      {"error=", DK_ERROR},       {"warning=", DK_WARNING}, {"note=", DK_NOTE},
      {"sorry=", DK_SORRY},       {"fatal=", DK_FATAL},     {"ice=", DK_ICE},
      {"ice-nobt=", DK_ICE_NOBT},
  };
  for (const kind_action &action : actions) {
    if (!(format = after(arg, action.prefix))) continue;
    const char *text = split_argument(const_cast<char *>(format));
    switch (action.kind) {
      case DK_ERROR:
        error_at(UNKNOWN_LOCATION, format, text);
        break;
      case DK_WARNING:
        warning_at(UNKNOWN_LOCATION, 0, format, text);
        break;
      case DK_NOTE:
        inform(UNKNOWN_LOCATION, format, text);
        break;
      case DK_SORRY:
        sorry_at_input(format, text);
        break;
      case DK_FATAL:
        fatal_error(UNKNOWN_LOCATION, format, text);
      case DK_ICE:
        internal_error(format, text);
      default:
        internal_error_no_backtrace(format, text);
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  const char *slash = strrchr(argv[0], '/');
  program_base_name = slash ? slash + 1 : argv[0];
  diagnostic_engine_init(global_diagnostic_engine, 0);
  diagnostic_color_setup(global_diagnostic_engine, -1);
  diagnostic_urls_setup(global_diagnostic_engine, -1);
  for (int i = 1; i < argc; ++i) {
    if (!apply_setting(argv[i]) && !apply_action(argv[i])) {
      fprintf(stderr, "harness: unknown argument %s\n", argv[i]);
      return 125;
    }
  }
  return any_errors_seen() ? 1 : 0;
}
