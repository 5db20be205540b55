// Argument vectors and response files.
//
// Splitting reads a text character by character with three states: plain,
// inside single quotes and inside double quotes.  A backslash escapes the
// next character in every state; unquoted white space ends an argument.
// Response-file expansion replaces '@NAME' in place and then looks at the
// same position again, so arguments read from a file may name further
// files; a budget of '@' arguments (`response_file_budget`) stops a file
// that names itself.
#include "support/argv.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "support/alloc.h"
#include "support/char-class.h"

char **copy_argument_vector(char *const *vector) {
  if (!vector) return nullptr;
  int count = count_arguments(vector);
  char **copy = static_cast<char **>(checked_malloc((count + 1) * sizeof(char *)));
  for (int i = 0; i < count; ++i) copy[i] = checked_strdup(vector[i]);
  copy[count] = nullptr;
  return copy;
}

void free_argument_vector(char **vector) {
  if (!vector) return;
  for (char **p = vector; *p; ++p) free(*p);
  free(vector);
}

int count_arguments(char *const *vector) {
  int count = 0;
  if (vector)
    while (vector[count]) ++count;
  return count;
}

// split_argument_string:
//   text := space* argument (space+ argument)* space*
//   argument := (plain | '\' any | "'" (not "'" | '\' any)* "'"
//                | '"' (not '"' | '\' any)* '"')*
char **split_argument_string(const char *text) {
  if (!text) return nullptr;
  char *scratch = static_cast<char *>(checked_malloc(strlen(text) + 1));
  char **vector = nullptr;
  int count = 0, slots = 0;
  const char *p = text;
  while (char_is_space(*p)) ++p;
  for (;;) {
    if (slots == 0 || count >= slots - 1) {
      slots = slots == 0 ? 8 : slots * 2;
      vector = static_cast<char **>(checked_realloc(vector, slots * sizeof(char *)));
    }
    char *out = scratch;
    char quote = 0;
    for (; *p; ++p) {
      if (*p == '\\') {
        if (p[1] == '\0') break;
        *out++ = *++p;
      } else if (quote) {
        if (*p == quote)
          quote = 0;
        else
          *out++ = *p;
      } else if (char_is_space(*p)) {
        break;
      } else if (*p == '\'' || *p == '"') {
        quote = *p;
      } else {
        *out++ = *p;
      }
    }
    if (*p == '\\') ++p;  // a trailing backslash escapes nothing
    *out = '\0';
    vector[count++] = checked_strdup(scratch);
    vector[count] = nullptr;
    while (char_is_space(*p)) ++p;
    if (*p == '\0') break;
  }
  free(scratch);
  return vector;
}

int write_argument_file(char *const *vector, FILE *stream) {
  if (!stream) return 1;
  for (; *vector; ++vector) {
    const char *arg = *vector;
    if (*arg == '\0' && fputs("\"\"", stream) == EOF) return 1;
    for (; *arg; ++arg) {
      if ((char_is_space(*arg) || *arg == '"' || *arg == '\'' || *arg == '\\') &&
          fputc('\\', stream) == EOF)
        return 1;
      if (fputc(*arg, stream) == EOF) return 1;
    }
    if (fputc('\n', stream) == EOF) return 1;
  }
  return 0;
}

namespace {

// Reads a whole response file.  Null when it cannot be opened or sized, or
// when a read fails; the argument then stays as it is.
char *read_response_file(const char *name) {
  FILE *f = fopen(name, "r");
  if (!f) return nullptr;
  char *buffer = nullptr;
  long size;
  if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    buffer = static_cast<char *>(checked_malloc(static_cast<size_t>(size) + 1));
    size_t got = fread(buffer, 1, static_cast<size_t>(size), f);
    if (got < static_cast<size_t>(size) && ferror(f)) {
      free(buffer);
      buffer = nullptr;
    } else {
      buffer[got] = '\0';
    }
  }
  fclose(f);
  return buffer;
}

bool only_white_space(const char *text) {
  while (char_is_space(*text)) ++text;
  return *text == '\0';
}

}  // namespace

void expand_response_files(int *argc_pointer, char ***argv_pointer) {
  int argc = *argc_pointer;
  char **argv = *argv_pointer;
  char **const original = argv;
  int budget = response_file_budget;
  if (argc < 2) return;

  for (int i = 1; i < argc;) {
    const char *arg = argv[i];
    if (arg[0] != '@') {
      ++i;
      continue;
    }
    if (--budget == 0) {
      fprintf(stderr, "%s: error: too many @-files encountered\n", argv[0]);
      exit_with_hook(1);
    }
    const char *name = arg + 1;
    struct stat st;
    if (stat(name, &st) != 0) {
      ++i;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      fprintf(stderr, "%s: error: @-file refers to a directory\n", argv[0]);
      exit_with_hook(1);
    }
    char *contents = read_response_file(name);
    if (!contents) {
      ++i;
      continue;
    }
    char **list = only_white_space(contents) ? nullptr : split_argument_string(contents);
    free(contents);
    int added = count_arguments(list);

    if (argv == original) argv = copy_argument_vector(argv);
    free(argv[i]);
    argv = static_cast<char **>(checked_realloc(argv, (argc + added + 1) * sizeof(char *)));
    memmove(argv + i + added, argv + i + 1, (argc - i) * sizeof(char *));
    if (added) memcpy(argv + i, list, added * sizeof(char *));
    argc += added - 1;
    free(list);
    // Position i is examined again: the file may have named further files.
  }
  *argc_pointer = argc;
  *argv_pointer = argv;
}
