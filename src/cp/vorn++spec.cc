// The language hook of the C++ driver.
//
// Before the driver acts on its command line, the hook rewrites it so that
// C++ is what the run compiles and links:
//   - a C, header or preprocessed source named without an -x before it
//     ('a.c', 'a.h', 'a.i') is wrapped as '-x c++ a.c -x none' (or
//     c++-header, c++-cpp-output);
//   - when the run links C++ code, the C++ library and then the math
//     library are added after the user's own options, with the user's first
//     '-lm' and '-lc' moved behind them; -static-libcorelib++ brackets the
//     C++ library with '-Wl,-Bstatic' and '-Wl,-Bdynamic';
//   - "-shared-libvorn" is added unless the run is static.
// One scan decides, per record, what happens to it (the flag word) and
// whether libraries are added (the library mode); a second pass builds the
// new array.  The old array is left as it is: the driver object owns it.
#include <cstring>

#include "diagnostic.h"
#include "opts-records.h"
#include "support/alloc.h"
#include "vorn.h"

namespace {

// What happens to one record of the command line.
enum record_flags : unsigned {
  WRAP_IN_LANGUAGE = 0x2,  // a source to be put under -x c++ ... -x none
  MATH_LIBRARY = 0x4,      // '-l m'
  C_LIBRARY = 0x8,         // '-l c'
  DROP_RECORD = 0x10,      // left out of the new array
};

// Whether libraries are added: never, not yet seen to be needed, the C++
// library, the C++ library linked statically (unless -static).
enum library_mode : int {
  LIBRARIES_NEVER = -1,
  LIBRARIES_UNDECIDED = 0,
  LIBRARIES_ADD = 1,
  LIBRARIES_ADD_STATIC = 2,
};

// The -stdlib= choices.
const int64_t STDLIB_CORELIB = 1;

struct hook_scan {
  unsigned *flags = nullptr;  // per record, element 0 unused
  int mode = LIBRARIES_UNDECIDED;
  unsigned added_rows = 0;    // language wrappers: 2 per wrapped file
  bool need_math = true;      // no '-l m' seen yet
  bool profiling = false;     // -p or -pg
  bool static_link = false;   // -static
  bool shared_support = true; // no -static-libvorn
  bool language_seen = false; // an -x since the last input
  int64_t library_choice = 2; // -stdlib=
};

bool ends_with(const char *name, size_t length, const char *suffix) {
  size_t suffix_length = strlen(suffix);
  return length >= suffix_length && memcmp(name + length - suffix_length, suffix, suffix_length) == 0;
}

// A header suffix counts only with at least one character before it.
bool is_header_name(const char *name, size_t length) {
  static const char *const suffixes[] = {".H", ".h", ".hp", ".hh", ".hpp", ".hxx", ".h++", ".HPP", ".tcc"};
  for (const char *suffix : suffixes)
    if (length > strlen(suffix) && ends_with(name, length, suffix)) return true;
  return false;
}

bool is_cxx_language(const char *language) {
  static const char *const names[] = {"c++", "c++-cpp-output", "objective-c++", "objective-c++-cpp-output"};
  for (const char *name : names)
    if (strcmp(language, name) == 0) return true;
  return false;
}

void raise_mode(hook_scan &scan) {
  if (scan.mode == LIBRARIES_UNDECIDED) scan.mode = LIBRARIES_ADD;
}

void scan_input_file(hook_scan &scan, unsigned index, const char *name) {
  size_t length = strlen(name);
  if (length < 2) return;
  if (scan.language_seen) {
    scan.language_seen = false;
    return;
  }
  if (length >= 3 && (ends_with(name, length, ".c") || ends_with(name, length, ".h") ||
                      ends_with(name, length, ".i"))) {
    scan.flags[index] |= WRAP_IN_LANGUAGE;
    scan.added_rows += 2;
  }
  if (scan.mode == LIBRARIES_UNDECIDED && (length < 3 || !is_header_name(name, length)))
    scan.mode = LIBRARIES_ADD;
}

void scan_record(hook_scan &scan, unsigned index, const decoded_option &option) {
  switch (option.identifier) {
    case OPT_E:
    case OPT_M:
    case OPT_MM:
    case OPT_S:
    case OPT_c:
    case OPT_fsyntax_only:
    case OPT_nodefaultlibs:
    case OPT_nostdlib:
    case OPT_r:
      scan.mode = LIBRARIES_NEVER;
      break;
    case OPT_Wl_comma:
    case OPT_Xlinker:
      raise_mode(scan);
      break;
    case OPT_l:
      if (strcmp(option.argument, "m") == 0) {
        scan.flags[index] |= MATH_LIBRARY;
        scan.need_math = false;
      } else if (strcmp(option.argument, "c") == 0) {
        scan.flags[index] |= C_LIBRARY;
      } else {
        raise_mode(scan);
      }
      break;
    case OPT_p:
    case OPT_pg:
      scan.profiling = true;
      break;
    case OPT_static:
      scan.static_link = true;
      break;
    case OPT_static_libvorn:
      scan.shared_support = false;
      break;
    case OPT_static_libcorelibxx:
      if (scan.mode >= 0) scan.mode = LIBRARIES_ADD_STATIC;
      scan.flags[index] |= DROP_RECORD;
      break;
    case OPT_stdlib_eq:
      scan.library_choice = option.value;
      break;
    case OPT_x:
      scan.language_seen = true;
      if (scan.mode == LIBRARIES_UNDECIDED && is_cxx_language(option.argument)) scan.mode = LIBRARIES_ADD;
      break;
    case option_input_file:
      scan_input_file(scan, index, option.argument);
      break;
    default:
      break;
  }
}

// The language a wrapped source is compiled as, from its last character.
const char *wrapped_language(const char *name) {
  switch (name[strlen(name) - 1]) {
    case 'c': return "c++";
    case 'h': return "c++-header";
    case 'i': return "c++-cpp-output";
    default:
      VORN_UNREACHABLE_AT("cp/vorn++spec", __LINE__, "lang_specific_driver",
                          "the scan wraps only names that end in \".c\", \".h\" or \".i\"");
  }
}

struct array_builder {
  decoded_option *records;
  unsigned count;
  unsigned capacity;

  decoded_option &next() {
    VORN_ASSERT(count < capacity, "the capacity counted every option added");
    return records[count++];
  }
  void copy(const decoded_option &option) { next() = option; }
  void generate(size_t identifier, const char *argument) {
    generate_option(identifier, argument, 1, OPTION_CLASS_DRIVER, &next());
  }
};

}  // namespace

void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries) {
  decoded_option *old = *options;
  unsigned old_count = *count;
  hook_scan scan;
  scan.flags = static_cast<unsigned *>(checked_calloc(old_count ? old_count : 1, sizeof(unsigned)));

  for (unsigned i = 1; i < old_count; ++i) {
    if (old[i].errors & OPTION_ERROR_MISSING_ARGUMENT) continue;
    scan_record(scan, i, old[i]);
  }

  bool add_libraries = scan.mode > 0;
  array_builder out;
  out.capacity = old_count + scan.added_rows + (scan.need_math ? 1 : 0) + (add_libraries ? 4 : 0) + 1;
  out.records = static_cast<decoded_option *>(checked_malloc(out.capacity * sizeof(decoded_option)));
  out.count = 0;

  out.copy(old[0]);
  const decoded_option *kept_math = nullptr;
  const decoded_option *kept_c = nullptr;
  for (unsigned i = 1; i < old_count; ++i) {
    unsigned flags = scan.flags[i];
    if (add_libraries && (flags & MATH_LIBRARY) && !kept_math) {
      kept_math = &old[i];
    } else if (add_libraries && (flags & C_LIBRARY) && !kept_c) {
      kept_c = &old[i];
    } else if (flags & WRAP_IN_LANGUAGE) {
      out.generate(OPT_x, wrapped_language(old[i].argument));
      out.copy(old[i]);
      out.generate(OPT_x, "none");
    } else if (!(flags & DROP_RECORD)) {
      out.copy(old[i]);
    }
  }

  if (add_libraries) {
    bool bracket = scan.mode == LIBRARIES_ADD_STATIC && !scan.static_link;
    if (bracket) out.generate(OPT_Wl_comma, "-Bstatic");
    out.generate(OPT_l, scan.library_choice == STDLIB_CORELIB ? "corelib++" : "c++");
    ++*added_libraries;
    if (bracket) out.generate(OPT_Wl_comma, "-Bdynamic");
  }
  if (kept_math) {
    out.copy(*kept_math);
  } else if (scan.need_math && add_libraries) {
    out.generate(OPT_l, scan.profiling ? "m_p" : "m");
    ++*added_libraries;
  }
  if (kept_c) out.copy(*kept_c);
  if (scan.shared_support && !scan.static_link) out.generate(OPT_shared_libvorn, nullptr);

  free(scan.flags);
  *options = out.records;
  *count = out.count;
}

int pre_link_hook() { return 0; }
