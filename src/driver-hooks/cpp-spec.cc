// The preprocessor-only driver's rewriting of its command line.
//
// Whatever the user wrote becomes a preprocessing run.  One scan over the
// records notes what is missing and where the file operands are:
//   - "-E" is added after the program name unless given;
//   - "-S" and "-c" cannot be honoured and end the run;
//   - the first file operand is the input: unless an -x came before it, a
//     name without a known source suffix is preprocessed as C ("-x c"), and
//     an assembler source ending in ".s" as "-x assembler-with-cpp";
//   - the second file operand is the output: its record becomes "-o NAME";
//     a third is fatal;
//   - "-" (standard input) is no operand position, but naming it means no
//     "-" need be added; with no input at all "-" is added at the end.
// When anything must change, a new array is built in one pass; the old
// array is left as it is (the driver object owns it).
#include <cstring>

#include "diagnostic.h"
#include "driver-hooks/driver-hooks.h"
#include "support/alloc.h"
#include "vorn.h"

namespace {

struct cpp_scan {
  bool add_dash_e = true;       // no "-E" given
  bool add_stdin = true;        // no input (nor "-") named
  bool check_suffix = true;     // no "-x" seen yet
  int inputs = 0;               // file operands other than "-": 0, 1 or 2
  unsigned language_at = 0;     // the first input, when it needs a "-x"
  const char *language = nullptr;
  unsigned output_at = 0;       // the second input, which becomes "-o"
};

// The language the first input must be preprocessed as, or null when its
// suffix already names a source the preprocessor knows.
const char *language_for(const char *name) {
  static const char *const known[] = {".c", ".C", ".S", ".m", ".cc", ".cxx", ".cpp", ".cp", ".c++", ".sx"};
  size_t length = strlen(name);
  for (const char *suffix : known)
    if (name_ends_with(name, length, suffix)) return nullptr;
  return name_ends_with(name, length, ".s") ? "assembler-with-cpp" : "c";
}

void scan_file_operand(cpp_scan &scan, unsigned index, const char *name) {
  if (strcmp(name, "-") == 0) {
    scan.add_stdin = false;
    return;
  }
  if (scan.inputs == 0) {
    scan.add_stdin = false;
    if (scan.check_suffix && (scan.language = language_for(name))) scan.language_at = index;
  } else if (scan.inputs == 1) {
    scan.output_at = index;
  } else {
    fatal_error(UNKNOWN_LOCATION, "too many input files");
  }
  ++scan.inputs;
}

void scan_record(cpp_scan &scan, unsigned index, const decoded_option &option) {
  switch (option.identifier) {
    case OPT_E:
      scan.add_dash_e = false;
      break;
    case OPT_S:
    case OPT_c:
      fatal_error(UNKNOWN_LOCATION, "%qs is not a valid option to the preprocessor",
                  option.original_text);
    case OPT_x:
      scan.check_suffix = false;
      break;
    case option_input_file:
      scan_file_operand(scan, index, option.argument);
      break;
    default:
      break;
  }
}

}  // namespace

void rewrite_for_preprocessor(decoded_option **options, unsigned *count) {
  cpp_driver_mode = 1;
  const decoded_option *old = *options;
  unsigned old_count = *count;
  cpp_scan scan;
  for (unsigned i = 1; i < old_count; ++i) scan_record(scan, i, old[i]);

  unsigned new_count = old_count + scan.add_dash_e + (scan.language_at != 0) + scan.add_stdin;
  if (new_count == old_count && scan.output_at == 0) return;

  decoded_option *out = static_cast<decoded_option *>(checked_malloc(new_count * sizeof(decoded_option)));
  unsigned n = 0;
  out[n++] = old[0];
  if (scan.add_dash_e) generate_option(OPT_E, nullptr, 1, OPTION_CLASS_DRIVER, &out[n++]);
  for (unsigned i = 1; i < old_count; ++i) {
    if (i == scan.language_at) generate_option(OPT_x, scan.language, 1, OPTION_CLASS_DRIVER, &out[n++]);
    if (i == scan.output_at)
      generate_option(OPT_o, old[i].argument, 1, OPTION_CLASS_DRIVER, &out[n++]);
    else
      out[n++] = old[i];
  }
  if (scan.add_stdin) init_input_file_option("-", &out[n++]);
  VORN_ASSERT(n == new_count, "the scan counted every option written");
  *options = out;
  *count = new_count;
}
