// String helpers of option handling: lists of strings, the quoted option
// lists of COLLECT_VORN_OPTIONS, and file-name pieces for dump names.
//
// A quoted list is what the driver exports to its children: every word in
// single quotes, separated by blanks, with a quote inside a word written as
// "'\''" (close the quote, an escaped quote, open again).  Parsing undoes
// exactly that: outside quotes everything is skipped; inside, "'\''" is one
// quote and a lone quote ends the word.  The words are unquoted in place in
// a copy of the text made in the caller's obstack.
#include <cstring>

#include "block-pool.h"
#include "opts-helpers.h"
#include "opts.h"
#include "support/alloc.h"
#include "vec.h"

void push_string(option_string_list **list, const char *text) {
  if (!*list) *list = static_cast<option_string_list *>(checked_calloc(1, sizeof **list));
  vec_push((*list)->items, text);
}

const char **parse_quoted_option_list(const char *text, obstack *ob, int *count) {
  // The copy comes first, so that the vector can grow after it.
  char *storage = static_cast<char *>(obstack_copy0(ob, text, strlen(text)));
  int words = 0;
  size_t out = 0;
  for (size_t in = 0; storage[in] != '\0'; ++in) {
    if (storage[in] != '\'') continue;
    char *word = storage + out;
    obstack_grow(ob, &word, sizeof word);
    ++words;
    ++in;
    for (;;) {
      if (storage[in] == '\0') fatal_error(current_input_location, "malformed %<COLLECT_VORN_OPTIONS%>");
      if (strncmp(storage + in, "'\\''", 4) == 0) {
        storage[out++] = '\'';
        in += 4;
      } else if (storage[in] == '\'') {
        break;
      } else {
        storage[out++] = storage[in++];
      }
    }
    storage[out++] = '\0';
  }
  const char *end = nullptr;
  obstack_grow(ob, &end, sizeof end);
  *count = words;
  return static_cast<const char **>(obstack_finish(ob));
}

void prepend_xassembler_options(const char *text, obstack *ob) {
  obstack words_obstack;
  obstack_begin(&words_obstack, 0);
  int count;
  const char **words = parse_quoted_option_list(text, &words_obstack, &count);
  for (int i = 0; i < count; ++i) {
    static const char prefix[] = " '-Xassembler' '";
    obstack_grow(ob, prefix, sizeof prefix - 1);
    // A quote inside the word is written as the list writes it, so that
    // the result parses back into the same words.
    for (const char *p = words[i]; *p; ++p) {
      if (*p == '\'')
        obstack_grow(ob, "'\\''", 4);
      else
        obstack_1grow(ob, *p);
    }
    obstack_1grow(ob, '\'');
  }
  obstack_free(&words_obstack, nullptr);
}

void strip_file_extension(char *name, size_t length) {
  // The '.' may stand 2 to 4 characters from the end, with a character
  // before it.
  for (size_t back = 2; back < 5 && length > back; ++back) {
    if (name[length - back] == '.') {
      name[length - back] = '\0';
      return;
    }
  }
}

size_t base_name_length(const char *path, const char **start) {
  const char *base = path;
  const char *dot = nullptr;
  const char *p = path;
  for (; *p; ++p) {
    if (*p == '/') {
      base = p + 1;
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  *start = base;
  return static_cast<size_t>((dot ? dot : p) - base);
}
