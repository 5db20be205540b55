// Assertions: #assert, #unassert and the "#" predicate test of #if.
//
// A predicate is kept on the identifier "#" followed by its name, whose
// value is the chain of its answers; an answer is the list of tokens
// between the parentheses, its first token stripped of the white space
// before it so that answers compare equal however they were spaced.  The
// identifier's kind stays void, so that macro code never mistakes the
// chain for a definition.
#include <cstdlib>
#include <cstring>

#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/lex-token.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "support/alloc.h"

struct assert_answer {
  assert_answer *next;
  unsigned count;
  preproc_token tokens[1];
};

namespace {

assert_answer *&answers_of(ident_node *node) {
  return *reinterpret_cast<assert_answer **>(&node->value.pointer);
}

// The tokens up to ")" as an answer in the reader's pool; null after an
// error.
assert_answer *read_answer(preproc_reader *reader) {
  unsigned room = 8, count = 0;
  preproc_token *tokens = static_cast<preproc_token *>(checked_malloc(room * sizeof *tokens));
  for (;;) {
    const preproc_token *token = directive_token(reader, false);
    if (token->kind == TK_CLOSE_PAREN) break;
    if (token->kind == TK_EOF) {
      preproc_error_here(reader, DL_ERROR, "missing ')' to complete answer");
      free(tokens);
      return nullptr;
    }
    if (count == room) {
      room *= 2;
      tokens = static_cast<preproc_token *>(checked_realloc(tokens, room * sizeof *tokens));
    }
    tokens[count++] = *token;
  }
  if (count == 0) {
    preproc_error_here(reader, DL_ERROR, "predicate's answer is empty");
    free(tokens);
    return nullptr;
  }
  tokens[0].flags &= uint16_t(~TOK_WHITE_BEFORE);
  size_t size = sizeof(assert_answer) + (count - 1) * sizeof(preproc_token);
  assert_answer *answer = static_cast<assert_answer *>(_cpp_pool_alloc(reader, size));
  answer->next = nullptr;
  answer->count = count;
  memcpy(answer->tokens, tokens, count * sizeof *tokens);
  free(tokens);
  return answer;
}

bool answers_equal(const assert_answer *a, const assert_answer *b) {
  if (a->count != b->count) return false;
  for (unsigned i = 0; i < a->count; ++i)
    if (!_cpp_tokens_equal(&a->tokens[i], &b->tokens[i])) return false;
  return true;
}

// The link to the answer of NODE equal to ANSWER, or to the chain's end.
assert_answer **find_answer(ident_node *node, const assert_answer *answer) {
  assert_answer **link = &answers_of(node);
  while (*link && !answers_equal(*link, answer)) link = &(*link)->next;
  return link;
}

ident_node *predicate_node(preproc_reader *reader, const ident_node *name) {
  size_t length = name->length;
  unsigned char *text = static_cast<unsigned char *>(checked_malloc(length + 1));
  text[0] = '#';
  memcpy(text + 1, name->text, length);
  ident_node *node = lookup_identifier(reader, text, length + 1);
  free(text);
  return node;
}

}  // namespace

// read_assertion: predicate [ "(" answer ")" ].
ident_node *read_assertion(preproc_reader *reader, unsigned directive, assert_answer **answer) {
  *answer = nullptr;
  ++reader->state.prevent_expansion;
  ident_node *result = nullptr;
  const preproc_token *predicate = directive_token(reader, false);
  if (predicate->kind == TK_EOF) {
    preproc_error_here(reader, DL_ERROR, "assertion without predicate");
  } else if (predicate->kind != TK_NAME) {
    preproc_error_at_line(reader, DL_ERROR, predicate->location, 0,
                          "predicate must be an identifier");
  } else {
    const ident_node *name = predicate->value.ident.node;
    const preproc_token *paren = directive_token(reader, false);
    bool ok = true;
    if (paren->kind == TK_OPEN_PAREN) {
      *answer = read_answer(reader);
      ok = *answer != nullptr;
    } else if (directive == D_UNASSERT && paren->kind == TK_EOF) {
      // No answer: every answer goes.
    } else if (directive == D_IF) {
      _cpp_backup_tokens(reader, 1);
    } else {
      preproc_error_here(reader, DL_ERROR, "missing '(' after predicate");
      ok = false;
    }
    if (ok) result = predicate_node(reader, name);
  }
  --reader->state.prevent_expansion;
  return result;
}

bool evaluate_assertion(preproc_reader *reader, int *value) {
  assert_answer *answer;
  ident_node *node = read_assertion(reader, D_IF, &answer);
  *value = 0;
  if (!node) {
    // Let the expression parser see the end of the line.
    if (reader->cur_token > reader->cur_run->base && reader->cur_token[-1].kind == TK_EOF)
      _cpp_backup_tokens(reader, 1);
    return true;
  }
  if (answers_of(node)) *value = answer ? *find_answer(node, answer) != nullptr : 1;
  return false;
}

void assert_directive(preproc_reader *reader) {
  assert_answer *answer;
  ident_node *node = read_assertion(reader, D_ASSERT, &answer);
  if (!node) return;
  if (*find_answer(node, answer)) {
    preproc_warning_here(reader, PW_NONE, "\"%s\" re-asserted",
                         reinterpret_cast<const char *>(node->text) + 1);
    return;
  }
  answer->next = answers_of(node);
  answers_of(node) = answer;
  check_directive_end(reader, PW_NONE);
}

void unassert_directive(preproc_reader *reader) {
  assert_answer *answer;
  ident_node *node = read_assertion(reader, D_UNASSERT, &answer);
  if (!node) return;
  if (!answer) {
    answers_of(node) = nullptr;
  } else {
    assert_answer **link = find_answer(node, answer);
    if (*link) *link = (*link)->next;
  }
  check_directive_end(reader, PW_NONE);
}
