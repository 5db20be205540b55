// Runs arbitrary source text through the two text-level modes of the
// preprocessor: directives-only scanning, the traditional line scanner and
// traditional macro definitions.  The first input byte picks the mode and a
// few options, the second the language row; the rest is the text,
// terminated as a file's text is.  Directives-only text blocks must lie
// inside the buffer, in order, and each line must be output at most once;
// a definition's written-back text must have the length it reports.  The
// traditional scanner expands the built-in macros too, the queries answered
// by a client hook that reads their operand (fuzz-reader.h).
//
// Traditional expansion sets no bound on a line's text, and a line can
// grow exponentially: a macro whose replacement invokes two others doubles
// the text at every level of a chain of such macros, and a parameter used
// twice doubles its argument at every level of nesting.  So the harness
// keeps only definitions that cannot multiply a line: at most one name
// besides the parameters and the macro's own, and each parameter used at
// most once (inside string literals too).  The macro's own name may come
// any number of times: met inside the macro's expansion it refers to
// itself and stays as text, with an error, so "#define F() F() F()" and
// the like are fuzzed.  An expansion then puts back no more names that
// can be expanded than the invocation held, and the work per line stays
// within the input's names times the nesting of expansions.  Any other
// definition is undefined as soon as it is made.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz-reader.h"
#include "libprep/directives-only.h"
#include "libprep/ident-table.h"
#include "libprep/line-clean.h"
#include "libprep/macro.h"
#include "libprep/traditional.h"
#include "support/char-class.h"

namespace {

struct text_bounds {
  const unsigned char *start;
  const unsigned char *limit;
  const unsigned char *last_end;
};

void check_block(preproc_reader *, int task, void *data, ...) {
  if (task != DO_TEXT)
    return;
  text_bounds *bounds = static_cast<text_bounds *>(data);
  va_list args;
  va_start(args, data);
  (void)va_arg(args, unsigned);
  const unsigned char *text = va_arg(args, const unsigned char *);
  size_t length = va_arg(args, size_t);
  va_end(args);
  // The final line-end byte at the limit may be included.
  if (text < bounds->last_end || text + length > bounds->limit + 1 ||
      length == 0)
    abort();
  bounds->last_end = text + length;
}

// The names in TEXT[0..LENGTH) other than SELF's, counted as the line
// scanner reads them, with "$" always taken as part of a name.
unsigned names_in(const unsigned char *text, size_t length, const ident_node *self) {
  unsigned names = 0;
  for (size_t i = 0; i < length;) {
    if (!char_is_idstart(text[i]) && text[i] != '$') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < length && (char_is_idnum(text[i]) || text[i] == '$'))
      ++i;
    if (i - start != self->length || memcmp(text + start, self->text, self->length) != 0)
      ++names;
  }
  return names;
}

// Whether the definition of NODE can multiply the text of a line.
bool multiplies(const ident_node *node) {
  const macro_record *macro = node->value.macro;
  if (!macro_is_funlike(macro))
    return names_in(macro->expansion.text, macro->count, node) > 1;
  trad_macro_text text = trad_record_text(macro);
  unsigned names = 0;
  std::vector<bool> used(text.param_count + 1u);
  for (size_t offset = 0; offset < text.size;) {
    trad_block block = trad_block_at(&text, offset, &offset);
    names += names_in(block.text, block.length, node);
    if (!block.param_index)
      continue;
    if (used[block.param_index])
      return true;
    used[block.param_index] = true;
  }
  return names > 1;
}

void keep_bounded_definition(preproc_reader *, location_t, ident_node *node) {
  if (ident_kind_of(node) == IDENT_MACRO && multiplies(node))
    _cpp_clear_node_definition(node);
}

void run_definition(preproc_reader *reader) {
  _cpp_prepare_line(reader);
  reader->state.in_directive = 1;
  trad_macro_text text;
  if (trad_scan_definition(reader, &text)) {
    size_t length = trad_macro_text_length(&text);
    unsigned char *out = static_cast<unsigned char *>(malloc(length + 1));
    if (write_trad_macro_text(&text, out) != out + length)
      abort();
    const unsigned char *arg =
        reinterpret_cast<const unsigned char *>("\"a\\\"b\"");
    const unsigned char *args[64];
    size_t lengths[64];
    for (unsigned i = 0; i < 64; ++i)
      args[i] = arg, lengths[i] = 6;
    if (text.param_count <= 64) {
      size_t replaced = 0;
      unsigned char *result = trad_replacement(&text, args, lengths, &replaced, nullptr);
      if (replaced == 0 || result[replaced - 1] != '\n')
        abort();
      free(result);
    }
    if (trad_expansions_differ(&text, &text))
      abort();
    free(out);
    trad_macro_text_free(&text);
  }
  reader->state.in_directive = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  uint8_t options = data[0];
  int32_t language = data[1] % LANG_COUNT;
  data += 2;
  size -= 2;

  fuzz_reader input(language, data, size);
  preproc_reader *reader = input.reader();
  reader->opts.drop_comments = (options >> 2) & 1;
  reader->opts.drop_comments_in_macros = (options >> 3) & 1;
  reader->opts.digit_separators_on = (options >> 4) & 1;
  reader->opts.raw_strings_on = (options >> 5) & 1;
  reader->opts.dollar_in_identifiers = (options >> 6) & 1;
  reader->opts.modules_on = options >> 7;
  reader->opts.traditional_mode = (options & 3) != 0;
  preproc_post_options(reader);

  switch (options & 3) {
  case 0: {
    text_bounds bounds{input.buffer()->buf, input.buffer()->limit,
                       input.buffer()->buf};
    cpp_directive_only_process(reader, &bounds, check_block);
    break;
  }
  case 3:
    run_definition(reader);
    break;
  default: {
    reader->cb.on_define = keep_bounded_definition;
    fuzz_enter_builtins(reader);
    // Every call outputs one line or ends the buffer.
    size_t budget = size + 2;
    while (trad_next_line(reader))
      if (budget-- == 0)
        abort();
    break;
  }
  }
  return 0;
}
