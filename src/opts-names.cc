// Texts made from option names: the option tags and documentation
// addresses of diagnostics, and the producer string that records the
// options an object was compiled with.
//
// The producer text leaves out what does not change the generated code
// (output and dump names, diagnostics settings, include and library paths,
// macros, warnings) so that two compilations that differ only in these
// record the same text.
#include <cstring>

#include "opts-helpers.h"
#include "support/alloc.h"
#include "vec.h"

namespace {

// Where the suite's manuals are published.
const char documentation_root_url[] = "https://docs.vorn-compiler.org/onlinedocs/";

const char compiler_version[] = "12.4.0";

bool is_warning_kind(diagnostic_kind kind) { return kind == DK_WARNING || kind == DK_PEDWARN; }

// The manual page documenting option TEXT of class CLASS_FLAGS.
const char *option_html_page(const char *text, uint32_t class_flags) {
  if (strstr(text, "analyzer-")) return "vorn/Static-Analyzer-Options.html";
  if (strstr(text, "flto")) return "vorn/Optimize-Options.html";
  const uint32_t c_family_and_fortran = OPTION_CLASS_LANG_C | OPTION_CLASS_LANG_CXX | OPTION_CLASS_LANG_FORTRAN;
  if ((class_flags & c_family_and_fortran) == OPTION_CLASS_LANG_FORTRAN)
    return "fortix/Error-and-Warning-Options.html";
  return "vorn/Warning-Options.html";
}

// Options that never reach the producer text.
const unsigned producer_omitted[] = {
    OPT____,
    OPT__output_pch_eq,
    OPT__sysroot_eq,
    OPT_D,
    OPT_I,
    OPT_L,
    OPT_U,
    OPT_d,
    OPT_dumpbase,
    OPT_dumpbase_ext,
    OPT_dumpdir,
    OPT_fchecking,
    OPT_fchecking_eq,
    OPT_fcompare_debug,
    OPT_fdebug_prefix_map_eq,
    OPT_fdiagnostics_color_eq,
    OPT_fdiagnostics_format_eq,
    OPT_fdiagnostics_show_caret,
    OPT_fdiagnostics_show_labels,
    OPT_fdiagnostics_show_line_numbers,
    OPT_fdiagnostics_show_location_eq,
    OPT_fdiagnostics_show_option,
    OPT_ffile_prefix_map_eq,
    OPT_fltrans_output_list_eq,
    OPT_fmacro_prefix_map_eq,
    OPT_fpreprocessed,
    OPT_fprofile_prefix_map_eq,
    OPT_frecord_vorn_switches,
    OPT_fresolution_eq,
    OPT_fverbose_asm,
    OPT_grecord_vorn_switches,
    OPT_nostdinc,
    OPT_nostdincxx,
    OPT_o,
    OPT_quiet,
    OPT_v,
    OPT_version,
    OPT_w,
};

bool omitted_from_producer(uint64_t identifier) {
  if (identifier >= option_count) return true;  // program name, input files, unknown options
  for (unsigned omitted : producer_omitted)
    if (identifier == omitted) return true;
  const option_row &row = option_table[identifier];
  if (row.class_flags & OPTION_CLASS_NO_RECORD) return true;
  return strncmp(row.text, "-M", 2) == 0 || strncmp(row.text, "-W", 2) == 0 || strncmp(row.text, "-i", 2) == 0 ||
         strncmp(row.text, "-fdump", 6) == 0;
}

}  // namespace

char *diagnostic_option_name(diagnostic_engine *engine, int option, diagnostic_kind original_kind,
                             diagnostic_kind kind) {
  if (option == 0) {
    // An untagged warning that -Werror turned into an error.
    if ((kind == DK_WARNING || is_warning_kind(original_kind)) && engine->warnings_are_errors)
      return checked_strdup("-Werror");
    return nullptr;
  }
  const char *text = option_table[option].text;
  if (is_warning_kind(original_kind) && kind == DK_ERROR) return concat_strings("-Werror=", text + 2, nullptr);
  return checked_strdup(text);
}

char *diagnostic_option_url(diagnostic_engine *, int option) {
  if (option == 0) return nullptr;
  const option_row &row = option_table[option];
  return concat_strings(documentation_root_url, option_html_page(row.text, row.class_flags), "#index", row.text,
                        nullptr);
}

char *producer_option_text(const decoded_option *decoded, unsigned count) {
  vec<const char *> *words = nullptr;
  size_t length = 1;
  for (unsigned i = 0; i < count; ++i) {
    const decoded_option &option = decoded[i];
    if (omitted_from_producer(option.identifier)) continue;
    // The LTO job count does not change the code.
    if (option.identifier == OPT_flto_eq) {
      vec_push<const char *>(words, "-flto");
      length += sizeof "-flto";
      continue;
    }
    for (uint64_t w = 0; w < option.canonical_count; ++w) {
      vec_push(words, option.canonical[w]);
      length += strlen(option.canonical[w]) + 1;
    }
  }
  char *text = static_cast<char *>(checked_malloc(length));
  char *end = text;
  for (uint32_t i = 0; i < vec_length(words); ++i) {
    if (i) *end++ = ' ';
    size_t word_length = strlen((*words)[i]);
    memcpy(end, (*words)[i], word_length);
    end += word_length;
  }
  *end = '\0';
  vec_release(words);
  return text;
}

char *producer_string(const char *language, const decoded_option *decoded, unsigned count) {
  char *options = producer_option_text(decoded, count);
  char *result = concat_strings(language, " ", compiler_version, " ", options, nullptr);
  free(options);
  return result;
}
