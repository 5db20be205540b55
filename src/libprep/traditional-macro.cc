// Traditional mode: macro texts.
//
// A definition is read after its name: an optional parameter list, then the
// replacement, scanned by the line scanner with expansion prevented while
// the parameters are marked as macro arguments, so that each parameter name
// the scanner meets (inside string literals too) ends a block.  The
// replacement of an invocation is the blocks with the argument texts put
// after them; inside a string literal of the replacement an argument is
// escaped so that the literal stays one literal.  Two replacements are the
// same when their parameter indices agree and their texts agree after every
// run of white space outside quotes has been reduced to one blank.
#include <cstdlib>
#include <cstring>

#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/token-run.h"
#include "libprep/traditional-internal.h"
#include "libprep/traditional.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// A stored block starts with the text length in 4 bytes and the parameter index in 2, so its text
// begins at offset 6. trad_append_block and trad_block_at must agree on this layout.
const size_t BLOCK_HEADER = 6;

// Rounds header plus text up to a multiple of 8: a length of 2 gives 8 bytes, a length of 3 gives
// 16. The stored size is not recorded anywhere, so trad_block_at finds the next block by doing the
// same sum.
size_t block_size(size_t length) {
  return (BLOCK_HEADER + length + 7) & ~size_t(7);
}

// White space other than a carriage return: blank, tab, form feed,
// vertical tab and newline.
bool is_space_but_cr(unsigned char c) { return c != '\r' && char_is_space(c); }

// A parameter's node while the definition is read, and what it was.
struct saved_param {
  ident_node *node;
  uint32_t word;
  ident_value value;
};

// The nodes marked so far, in order, so that restore_parameters can undo the marking on success
// and on failure alike.
struct param_list {
  saved_param *saved = nullptr;
  unsigned count = 0;
};

// Enters NODE in two arrays: LIST keeps its former state for the undo, TEXT keeps the node itself
// for the life of the definition.
void mark_parameter(trad_macro_text *text, param_list *list, ident_node *node) {
  list->saved = static_cast<saved_param *>(
      checked_realloc(list->saved, (list->count + 1) * sizeof(saved_param)));
  // The word and value are saved before the lines below overwrite them.
  list->saved[list->count++] = {node, node->word, node->value};
  text->params = static_cast<ident_node **>(checked_realloc(
      text->params, (text->param_count + 1) * sizeof(ident_node *)));
  text->params[text->param_count++] = node;
  ident_set_kind(node, IDENT_MACRO_ARG);
  // The count has already been raised, so indices start at 1 and 0 stays free to mean a block
  // without a parameter. Users of the index subtract 1 to reach params.
  node->value.argument_index = text->param_count;
}

// Undoes the marks newest first, so a node entered twice ends with the state it had before the
// first mark. The list is empty afterwards, and a second call does nothing.
void restore_parameters(param_list *list) {
  while (list->count) {
    saved_param &p = list->saved[--list->count];
    p.node->word = p.word;
    p.node->value = p.value;
  }
  free(list->saved);
  list->saved = nullptr;
}

// parameter-list: "(" [identifier { "," identifier }] ")", blanks and
// comments allowed between.  Returns the position after it, or null.
const unsigned char *scan_parameters(preproc_reader *reader,
                                     const unsigned char *p,
                                     trad_macro_text *text, param_list *list) {
  bool dollar = reader->opts.dollar_in_identifiers;
  for (;;) {
    // P stands on the "(" or on the "," just handled, hence the step of one before skipping.
    p = trad_skip_blanks(p + 1, true);
    if (char_is_idstart(*p) || (*p == '$' && dollar)) {
      const unsigned char *end = p + 1;
      while (char_is_idnum(*end) || (*end == '$' && dollar))
        ++end;
      mark_parameter(text, list, lookup_identifier(reader, p, size_t(end - p)));
      p = trad_skip_blanks(end, true);
      if (*p == ',')
        continue;
      if (*p == ')')
        return p + 1;
    } else if (*p == ')' && text->param_count == 0) {
      // An empty list is accepted only before the first parameter, so "()" is valid while "(a,)"
      // falls through to the failure below.
      return p + 1;
    }
    // On failure the buffer is moved past a stray ")" or left at the character that did not fit.
    // Parameters already marked stay marked, and the caller must restore them.
    reader->buffer->cur = *p == ')' ? p + 1 : p;
    return nullptr;
  }
}

// Copies TEXT[0..LENGTH) with every run of white space outside quotes made
// one blank.
std::size_t canonical_text(const unsigned char *text, size_t length,
                           unsigned char *out) {
  // OUT needs room for LENGTH bytes at most, since no input byte yields more than one output byte.
  // White space at either end is reduced, not removed.
  unsigned char *start = out;
  unsigned char quote = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (!quote && is_space_but_cr(c)) {
      while (i + 1 < length && is_space_but_cr(text[i + 1])) ++i;
      *out++ = ' ';
      continue;
    }
    *out++ = c;
    // Within quotes a backslash takes the next character with it, so an escaped quote does not end
    // the literal.
    if (c == '\\' && quote && i + 1 < length) {
      *out++ = text[++i];
    } else if (c == '"' || c == '\'') {
      // A quote of the other sort inside an open literal is ordinary text: the apostrophe in
      // "it's" leaves the double quote open.
      quote = !quote ? c : (quote == c ? 0 : quote);
    }
  }
  return size_t(out - start);
}

bool texts_differ(const unsigned char *x, size_t x_length,
                  const unsigned char *y, size_t y_length) {
  // The extra byte keeps the request above zero for an empty text.
  unsigned char *a = static_cast<unsigned char *>(checked_malloc(x_length + 1));
  unsigned char *b = static_cast<unsigned char *>(checked_malloc(y_length + 1));
  size_t la = canonical_text(x, x_length, a);
  size_t lb = canonical_text(y, y_length, b);
  // The lengths are compared first, so memcmp runs only when both copies hold LA bytes.
  bool differ = la != lb || memcmp(a, b, la) != 0;
  free(a);
  free(b);
  return differ;
}

bool blocks_differ(const trad_block &x, const trad_block &y) {
  return x.param_index != y.param_index ||
         texts_differ(x.text, x.length, y.text, y.length);
}

// Copies LENGTH bytes of DATA into the reader's pool.
unsigned char *pool_copy(preproc_reader *reader, const unsigned char *data,
                         size_t length, size_t extra) {
  // The EXTRA bytes after the copy are left unset for the caller to fill.
  unsigned char *copy =
      static_cast<unsigned char *>(_cpp_pool_alloc(reader, length + extra));
  memcpy(copy, data, length);
  return copy;
}

// A heap text that doubles from 64 bytes. It has no destructor: trad_replacement hands the data to
// its caller.
struct growing_text {
  unsigned char *data = nullptr;
  size_t length = 0;
  size_t capacity = 0;

  void add(unsigned char c) {
    if (length == capacity) {
      capacity = capacity ? capacity * 2 : 64;
      data = static_cast<unsigned char *>(checked_realloc(data, capacity));
    }
    data[length++] = c;
  }
  void add(const char *text) {
    while (*text)
      add(static_cast<unsigned char>(*text++));
  }
};

// Follows the quotes of replacement text: whether a string literal is open
// after TEXT[0..LENGTH), starting with QUOTE open.
unsigned char follow_quotes(const unsigned char *text, size_t length,
                            unsigned char quote) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (c == '\\' && quote) {
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = !quote ? c : (quote == c ? 0 : quote);
    }
  }
  // The result is the open quote character itself, or 0, which lets trad_replacement tell a string
  // from a character constant.
  return quote;
}

// An argument inserted into a string literal of the replacement.
void add_argument_in_string(growing_text *out, const unsigned char *arg,
                            size_t length) {
  // Tracks strings within the argument, because backslashes are doubled only there. The argument
  // "a\n" with its quotes becomes \"a\\n\", while a backslash outside a string is copied as it is.
  bool in_string = false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = arg[i];
    if (c == '"') {
      out->add("\\\"");
      in_string = !in_string;
    } else if (c == '\\' && in_string) {
      out->add("\\\\");
      if (i + 1 < length) {
        // The escaped character is taken here so that an escaped quote does not flip in_string.
        c = arg[++i];
        if (c == '"')
          out->add("\\\"");
        else
          out->add(c);
      }
    } else {
      out->add(c);
    }
  }
}

} // namespace

// DATA must not lie in TEXT's own blocks, which may move when they grow.
void trad_append_block(trad_macro_text *text, const unsigned char *data,
                       size_t length, uint16_t param_index) {
  size_t size = block_size(length);
  if (text->size + size > text->capacity) {
    text->capacity = (text->size + size) * 2;
    text->blocks = static_cast<unsigned char *>(
        checked_realloc(text->blocks, text->capacity));
  }
  unsigned char *block = text->blocks + text->size;
  uint32_t length32 = uint32_t(length);
  memcpy(block, &length32, 4);
  memcpy(block + 4, &param_index, 2);
  memcpy(block + BLOCK_HEADER, data, length);
  // Clears the padding up to the next multiple of 8.
  memset(block + BLOCK_HEADER + length, 0, size - BLOCK_HEADER - length);
  text->size += size;
}

// The returned text points into TEXT's blocks and is valid only until they grow or are freed.
// Passing the same variable as OFFSET and NEXT is fine, as OFFSET is a copy.
trad_block trad_block_at(const trad_macro_text *text, size_t offset,
                         size_t *next) {
  trad_block block;
  const unsigned char *p = text->blocks + offset;
  memcpy(&block.length, p, 4);
  memcpy(&block.param_index, p + 4, 2);
  block.text = p + BLOCK_HEADER;
  *next = offset + block_size(block.length);
  return block;
}

// For texts that own heap arrays; a view made by trad_record_text points at the macro's storage
// and must not come here.
void trad_macro_text_free(trad_macro_text *text) {
  free(text->blocks);
  free(text->params);
  *text = trad_macro_text();
}

// On success TEXT owns its arrays and the caller frees them; on failure it is left empty.
bool trad_scan_definition(preproc_reader *reader, trad_macro_text *text) {
  *text = trad_macro_text();
  input_buffer *buffer = reader->buffer;
  const unsigned char *cur = buffer->cur;
  param_list params;
  // Only a "(" at the current position opens a parameter list; after a blank it would be part of
  // the replacement.
  if (*cur == '(') {
    text->fun_like = true;
    cur = scan_parameters(reader, cur, text, &params);
    if (!cur) {
      preproc_error_here(reader, DL_ERROR,
                         "syntax error in macro parameter list");
      restore_parameters(&params);
      trad_macro_text_free(text);
      return false;
    }
  }
  buffer->cur = trad_skip_blanks(cur, reader->opts.drop_comments_in_macros);
  reader->trad_out_cur = reader->trad_out_base;
  ++reader->state.prevent_expansion;
  _cpp_trad_scan_line(reader, text, false);
  --reader->state.prevent_expansion;
  // The marks are needed only during the scan, and the nodes are shared with the rest of the
  // reader.
  restore_parameters(&params);
  unsigned char *end = reader->trad_out_cur;
  while (end > reader->trad_out_base && is_space_but_cr(end[-1])) --end;
  // The text after the last parameter becomes the closing block, with index 0. It is appended even
  // when empty, so a scanned definition has at least one block.
  trad_append_block(text, reader->trad_out_base,
                    size_t(end - reader->trad_out_base), 0);
  reader->trad_out_cur = reader->trad_out_base;
  return true;
}

bool trad_expansions_differ(const trad_macro_text *a,
                            const trad_macro_text *b) {
  size_t oa = 0, ob = 0;
  for (;;) {
    // When either side runs out, the replacements match only if both ended together.
    if (oa >= a->size || ob >= b->size)
      return (oa >= a->size) != (ob >= b->size);
    trad_block x = trad_block_at(a, oa, &oa);
    trad_block y = trad_block_at(b, ob, &ob);
    if (blocks_differ(x, y))
      return true;
  }
}

// The exact number of bytes write_trad_macro_text writes. For a parameter x and replacement (x),
// the blocks "(" and ")" plus the name give 3.
size_t trad_macro_text_length(const trad_macro_text *text) {
  size_t length = 0;
  for (size_t offset = 0; offset < text->size;) {
    trad_block block = trad_block_at(text, offset, &offset);
    length += block.length;
    if (block.param_index)
      length += text->params[block.param_index - 1]->length;
  }
  return length;
}

// Writes no terminator and checks no bounds: OUT must hold trad_macro_text_length bytes. Returns
// the position after the last one.
unsigned char *write_trad_macro_text(const trad_macro_text *text,
                                     unsigned char *out) {
  for (size_t offset = 0; offset < text->size;) {
    trad_block block = trad_block_at(text, offset, &offset);
    memcpy(out, block.text, block.length);
    out += block.length;
    if (block.param_index) {
      const ident_node *param = text->params[block.param_index - 1];
      memcpy(out, param->text, param->length);
      out += param->length;
    }
  }
  return out;
}

// Returns a heap text the caller frees. With replacement "x" in quotes and argument a"b, the
// blocks give one quote each, the argument becomes a\"b, and the newline makes 7 bytes.
unsigned char *trad_replacement(const trad_macro_text *text,
                                const unsigned char *const *args,
                                const size_t *arg_lengths, size_t *length,
                                trad_inserted_args *inserted) {
  growing_text out;
  unsigned char quote = 0;
  if (inserted)
    inserted->count = 0;
  for (size_t offset = 0; offset < text->size;) {
    trad_block block = trad_block_at(text, offset, &offset);
    for (uint32_t i = 0; i < block.length; ++i)
      out.add(block.text[i]);
    // Only the replacement's own text moves the quote state; quotes in arguments do not affect
    // later blocks.
    quote = follow_quotes(block.text, block.length, quote);
    if (!block.param_index)
      continue;
    const unsigned char *arg = args[block.param_index - 1];
    size_t arg_length = arg_lengths[block.param_index - 1];
    // Kept as an offset, because the data may move while the argument is added.
    const size_t start = out.length;
    if (quote == '"') {
      add_argument_in_string(&out, arg, arg_length);
    } else {
      for (size_t i = 0; i < arg_length; ++i)
        out.add(arg[i]);
    }
    if (!inserted)
      continue;
    if (inserted->count == inserted->capacity) {
      // Grows 0, 4, 12, 28. The array is kept between calls, as only the count is reset at the
      // start.
      inserted->capacity = inserted->capacity * 2 + 4;
      inserted->args = static_cast<trad_inserted_arg *>(
          checked_realloc(inserted->args, inserted->capacity * sizeof(trad_inserted_arg)));
    }
    inserted->args[inserted->count++] = {start, out.length - start, block.param_index,
                                         quote == '"'};
  }
  // The newline is counted in the length, so even an empty replacement returns allocated data.
  out.add('\n');
  *length = out.length;
  return out.data;
}

macro_record *trad_build_definition(preproc_reader *reader) {
  trad_macro_text text;
  // Scanning comes first, so a bad definition takes no macro record from the pool.
  if (!trad_scan_definition(reader, &text))
    return nullptr;
  macro_record *macro = static_cast<macro_record *>(
      _cpp_pool_alloc(reader, sizeof(macro_record)));
  _cpp_make_macro(reader, MACRO_KIND_TRADITIONAL, macro);
  if (text.fun_like) {
    macro->bits |= MACRO_FUNLIKE;
    macro->param_count = uint16_t(text.param_count);
    if (text.param_count)
      macro->parameters = reinterpret_cast<ident_node **>(
          pool_copy(reader, reinterpret_cast<unsigned char *>(text.params),
                    text.param_count * sizeof(ident_node *), 0));
    // For a function-like macro the count is the byte size of all blocks, headers and padding
    // included; for an object-like one it is the text length alone.
    macro->count = uint32_t(text.size);
    macro->expansion.text = pool_copy(reader, text.blocks, text.size, 0);
  } else {
    // An object-like replacement is the single, final block.
    size_t next;
    trad_block block = trad_block_at(&text, 0, &next);
    unsigned char *copy = pool_copy(reader, block.text, block.length, 1);
    // The newline ends the text but is not in the count.
    copy[block.length] = '\n';
    macro->count = block.length;
    macro->expansion.text = copy;
  }
  // Freed only now, since the block read above points into these arrays.
  trad_macro_text_free(&text);
  return macro;
}

// A borrowed view of a function-like record, for reading only: nothing may be appended to it or
// freed through it.
trad_macro_text trad_record_text(const macro_record *macro) {
  trad_macro_text text = trad_macro_text();
  text.blocks = const_cast<unsigned char *>(macro->expansion.text);
  text.size = macro->count;
  text.capacity = macro->count;
  text.params = macro->parameters;
  text.param_count = macro->param_count;
  text.fun_like = true;
  return text;
}

bool trad_expansions_differ(const macro_record *a, const macro_record *b) {
  if ((a->bits & MACRO_KIND_MASK) != (b->bits & MACRO_KIND_MASK) ||
      macro_is_funlike(a) != macro_is_funlike(b))
    return true;
  // Object-like records hold plain text without block headers, so they are compared directly.
  if (!macro_is_funlike(a))
    return texts_differ(a->expansion.text, a->count, b->expansion.text,
                        b->count);
  trad_macro_text x = trad_record_text(a);
  trad_macro_text y = trad_record_text(b);
  return trad_expansions_differ(&x, &y);
}
