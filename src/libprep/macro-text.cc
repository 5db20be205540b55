// The text of a macro definition as a #define line would give it:
// "NAME(PARAMS) BODY", rebuilt from the record.  The bound on its length is
// computed first so that the reader's scratch buffer is grown once.
#include <cstdlib>
#include <cstring>

#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/traditional.h"
#include "support/alloc.h"

namespace {

// An upper bound, not the exact length: the writers below check no limits, so each byte they can
// emit must be counted here.
size_t text_bound(const ident_node *node, const macro_record *macro, unsigned count) {
  size_t bound = node->length * 10 + 2;
  if (macro_is_funlike(macro)) {
    // Room for "(", ")" and "..." takes five bytes, yet 4 is enough: each parameter adds one for a
    // comma and the last has none. "(a,b...)" has six bytes of punctuation, 4 + 2.
    bound += 4;
    for (unsigned i = 0; i < macro->param_count; ++i)
      bound += macro->parameters[i]->length * 10 + 1;
  }
  for (unsigned i = 0; i < count; ++i) {
    const preproc_token *token = &macro->expansion.tokens[i];
    bound += token->kind == TK_MACRO_ARG ? token->value.macro_arg.spelling->length * 10
                                         : cpp_token_spelling_bound(token);
    // A space before, " ##" after and a "#" in front.
    bound += 1 + 3 + 1;
  }
  return bound;
}

// __VA_ARGS__ is written as "..." alone, while a named variadic parameter keeps its name:
// "(a,...)" against "(a,rest...)".
unsigned char *write_parameters(unsigned char *p, const macro_record *macro,
                                const ident_node *va_args) {
  *p++ = '(';
  for (unsigned i = 0; i < macro->param_count; ++i) {
    const ident_node *param = macro->parameters[i];
    if (param != va_args) {
      p = write_identifier_name(p, param);
      if (i + 1 < macro->param_count) *p++ = ',';
    }
    if (i + 1 == macro->param_count && macro_is_variadic(macro)) {
      memcpy(p, "...", 3);
      p += 3;
    }
  }
  *p++ = ')';
  return p;
}

}  // namespace

// The result lives in the reader's scratch buffer, so the next call overwrites it or moves it.
// Null means that NODE has no macro record, as for a built-in.
const unsigned char *cpp_macro_text(preproc_reader *reader, ident_node *node) {
  if (ident_kind_of(node) == IDENT_MACRO && !node->value.macro)
    fetch_deferred_macro(reader, reader->directive_line, node);
  // Tested afresh, since the fetch may leave the node without a definition.
  if (ident_kind_of(node) != IDENT_MACRO || !node->value.macro) return nullptr;
  macro_record *macro = node->value.macro;
  // The client gets its own index (lazy 3 passes 2), once per record, and before anything is
  // measured, so that the bound covers what it changes.
  if (macro->lazy && reader->cb.on_lazy_macro) {
    reader->cb.on_lazy_macro(reader, macro, macro->lazy - 1);
    macro->lazy = 0;
  }
  bool traditional = (macro->bits & MACRO_KIND_MASK) == MACRO_KIND_TRADITIONAL;
  // A traditional expansion holds text in the union, so a count of 0 keeps both token loops off
  // it.
  unsigned count = traditional ? 0 : macro_real_token_count(macro);
  // A function-like traditional record holds blocks cut at its parameters.
  trad_macro_text blocks = traditional && macro_is_funlike(macro) ? trad_record_text(macro)
                                                                  : trad_macro_text();
  size_t trad_length = !traditional             ? 0
                       : macro_is_funlike(macro) ? trad_macro_text_length(&blocks)
                                                 : macro->count;
  size_t bound = text_bound(node, macro, count) + trad_length + 1;
  if (reader->macro_buffer_length < bound) {
    reader->macro_buffer = static_cast<unsigned char *>(checked_realloc(reader->macro_buffer, bound));
    reader->macro_buffer_length = bound;
  }
  unsigned char *p = write_identifier_name(reader->macro_buffer, node);
  if (macro_is_funlike(macro)) p = write_parameters(p, macro, reader->spec_nodes.n__VA_ARGS__);
  *p++ = ' ';
  if (traditional && macro_is_funlike(macro)) {
    p = write_trad_macro_text(&blocks, p);
  } else if (traditional) {
    memcpy(p, macro->expansion.text, macro->count);
    p += macro->count;
  }
  for (unsigned i = 0; i < count; ++i) {
    const preproc_token *token = &macro->expansion.tokens[i];
    // The order restores the source form: "a" with TOK_PASTE_LEFT, then parameter "x" with
    // TOK_WHITE_BEFORE and TOK_STRINGIFY, gives "a ## #x".
    if (token->flags & TOK_WHITE_BEFORE) *p++ = ' ';
    if (token->flags & TOK_STRINGIFY) *p++ = '#';
    if (token->kind == TK_MACRO_ARG)
      p = write_identifier_name(p, token->value.macro_arg.spelling);
    else
      p = cpp_write_token_spelling(reader, token, p, false);
    if (token->flags & TOK_PASTE_LEFT) {
      memcpy(p, " ##", 3);
      p += 3;
    }
  }
  *p = 0;
  return reader->macro_buffer;
}
