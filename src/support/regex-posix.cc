// POSIX-style and single-pattern interfaces of the regular-expression engine.
//
// The POSIX compile picks one of four syntax words from its flags, builds
// the ignore-case table from the locale when asked, compiles the whole
// pattern text and computes the fastmap and the loop table.  The POSIX
// execute searches the whole text on a copy of the pattern record (so the
// caller's record never changes) with fixed registers sized to the caller's
// match array.  The single-pattern interface keeps one static pattern
// compiled with the current syntax word.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "support/regex-internal.h"

namespace {

regex_pattern single_pattern;
bool single_ready = false;  // the static pattern holds a complete program

constexpr unsigned long SINGLE_PROGRAM = 200;

// The locale's upper-to-lower mapping below its single-byte limit.
unsigned char *make_case_table() {
  unsigned char *table = static_cast<unsigned char *>(malloc(256));
  if (!table) return nullptr;
  int limit = regex_locale_byte_limit();
  for (int byte = 0; byte < 256; ++byte) {
    bool fold = byte < limit && isupper(byte);
    table[byte] = static_cast<unsigned char>(fold ? tolower(byte) : byte);
  }
  return table;
}

unsigned long posix_syntax(int flags) {
  bool extended = flags & REGEX_POSIX_EXTENDED;
  if (flags & REGEX_POSIX_NEWLINE)
    return extended ? REGEX_SYNTAX_POSIX_EXTENDED_NEWLINE : REGEX_SYNTAX_POSIX_BASIC_NEWLINE;
  return extended ? REGEX_SYNTAX_POSIX_EXTENDED : REGEX_SYNTAX_POSIX_BASIC;
}

}  // namespace

int regex_posix_compile(regex_pattern *compiled, const char *pattern, int flags) {
  compiled->program = nullptr;
  compiled->allocated = 0;
  compiled->used = 0;
  compiled->translate = nullptr;
  compiled->loops = nullptr;
  compiled->flags = 0;
  compiled->fastmap = static_cast<char *>(malloc(256));
  if (!compiled->fastmap) return REGEX_NO_MEMORY;
  if (flags & REGEX_POSIX_ICASE) {
    compiled->translate = make_case_table();
    if (!compiled->translate) {
      regex_posix_free(compiled);
      return REGEX_NO_MEMORY;
    }
  }
  if (flags & REGEX_POSIX_NEWLINE) compiled->flags |= REGEX_NEWLINE_ANCHOR;
  if (flags & REGEX_POSIX_NOSUB) compiled->flags |= REGEX_NO_SUB;
  int code = regex_build_program(pattern, strlen(pattern), posix_syntax(flags), compiled);
  if (code == REGEX_UNMATCHED_CLOSE_PAREN) code = REGEX_UNMATCHED_OPEN_PAREN;
  if (code != REGEX_SUCCESS) {
    // Nothing of a failed compile is of use to the caller: release it all.
    regex_posix_free(compiled);
    return code;
  }
  if (regex_compile_fastmap(compiled) == -2) {
    free(compiled->fastmap);
    compiled->fastmap = nullptr;
    compiled->flags &= static_cast<unsigned char>(~REGEX_FASTMAP_ACCURATE);
  }
  // Without the table (memory ran out) each search finds the loops anew.
  regex_find_loops(compiled);
  return REGEX_SUCCESS;
}

int regex_posix_execute(const regex_pattern *compiled, const char *text, size_t count,
                        regex_match_entry *matches, int flags) {
  regex_pattern copy = *compiled;
  copy.flags = static_cast<unsigned char>(copy.flags & ~(REGEX_NOT_BOL | REGEX_NOT_EOL));
  if (flags & REGEX_POSIX_NOT_BOL) copy.flags |= REGEX_NOT_BOL;
  if (flags & REGEX_POSIX_NOT_EOL) copy.flags |= REGEX_NOT_EOL;
  regex_put_register_mode(&copy, REGEX_REGISTERS_FIXED);
  int length = static_cast<int>(strlen(text));
  int result = 1;
  if (count == 0 || (copy.flags & REGEX_NO_SUB)) {
    result = regex_search(&copy, text, length, 0, length, nullptr) >= 0 ? 0 : 1;
  } else {
    regex_registers regs;
    regs.num_regs = static_cast<unsigned>(count);
    regs.start = static_cast<int *>(malloc(count * sizeof *regs.start));
    regs.end = static_cast<int *>(malloc(count * sizeof *regs.end));
    if (regs.start && regs.end && regex_search(&copy, text, length, 0, length, &regs) >= 0) {
      for (size_t i = 0; i < count; ++i) matches[i] = regex_match_entry{regs.start[i], regs.end[i]};
      result = 0;
    }
    free(regs.start);
    free(regs.end);
  }
  // A loop table the search found for the copy, when the compile could
  // not, goes with the copy.
  if (copy.loops != compiled->loops) regex_free_loops(&copy);
  return result;
}

size_t regex_posix_error(int code, const regex_pattern *compiled, char *buffer, size_t size) {
  (void)compiled;
  if (code < 0 || code > REGEX_UNMATCHED_CLOSE_PAREN) abort();  // no such code: a caller's fault
  const char *message = regex_error_texts[code];
  size_t length = strlen(message) + 1;
  if (size != 0) {
    size_t copied = length <= size ? length - 1 : size - 1;
    memcpy(buffer, message, copied);
    buffer[copied] = '\0';
  }
  return length;
}

void regex_posix_free(regex_pattern *compiled) {
  free(compiled->program);
  compiled->program = nullptr;
  compiled->allocated = 0;
  compiled->used = 0;
  free(compiled->fastmap);
  compiled->fastmap = nullptr;
  compiled->flags &= static_cast<unsigned char>(~REGEX_FASTMAP_ACCURATE);
  free(compiled->translate);
  compiled->translate = nullptr;
  regex_free_loops(compiled);
}

const char *regex_compile_single(const char *pattern) {
  if (!pattern) return single_ready ? nullptr : "No previous regular expression";
  if (!single_pattern.program) {
    single_pattern.program = static_cast<unsigned char *>(malloc(SINGLE_PROGRAM));
    if (!single_pattern.program) return regex_error_texts[REGEX_NO_MEMORY];
    single_pattern.allocated = SINGLE_PROGRAM;
    single_pattern.fastmap = static_cast<char *>(malloc(256));
    if (!single_pattern.fastmap) {
      free(single_pattern.program);
      single_pattern.program = nullptr;
      single_pattern.allocated = 0;
      return regex_error_texts[REGEX_NO_MEMORY];
    }
  }
  single_pattern.flags |= REGEX_NEWLINE_ANCHOR;
  int code = regex_build_program(pattern, strlen(pattern), regex_current_syntax(), &single_pattern);
  single_ready = code == REGEX_SUCCESS;
  return code == REGEX_SUCCESS ? nullptr : regex_error_texts[code];
}

int regex_execute_single(const char *text) {
  if (!single_ready) return 0;  // nothing compiled, or the last compile failed
  int length = static_cast<int>(strlen(text));
  return regex_search(&single_pattern, text, length, 0, length, nullptr) >= 0;
}
