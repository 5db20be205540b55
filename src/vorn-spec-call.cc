// Spec-function calls: "%:NAME(ARGUMENTS)" in a spec text or as the atom
// of a braced construct.
//
// call := NAME '(' ARGUMENTS ')'     ARGUMENTS with balanced parentheses
//
// A call is parsed with the text it lies in; its arguments are a text of
// their own, parsed where they lie when the call is first made.  The
// arguments end at the ')' that balances the '(' (every parenthesis
// counts): reading the outermost call of a nest finds the ')' of every '('
// inside its arguments in one pass, and the calls nested in them take
// their ends from there, so a nest costs what its text does.
//
// Making the call saves the argument being built and the command and
// response vectors, and interprets the arguments into fresh vectors (every
// separately inserted text ending its argument at once, while the
// spec-function depth is above 0); the words are the function's argument
// vector.  The saved state comes back, and the text the function returns
// (if any) is interpreted in place of the call.  The functions themselves
// are in vorn-specfn.cc.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/alloc.h"
#include "vorn-spec-argument.h"
#include "vorn-parsed-spec.h"

namespace {

// The state a call saves while its arguments are interpreted; kept on a
// stack of its own so that it stays reachable however the call ends.
struct saved_call_state {
  const char *partial;  // the argument built so far, or null
  bool partial_in_progress;
  vec<const char *> *command;
  vec<const char *> *response;
  bool in_response_file;
  argument_flags flags;
  const char *substitution_suffix;
};
vec<saved_call_state> *saved_states;

const int ARGUMENT_VECTOR_ROOM = 10;

// Vectors of finished calls, emptied, for the next calls.
vec<vec<const char *> *> *spare_vectors;

void spare_argument_vector(vec<const char *> *v) {
  vec_truncate(v, 0);
  vec_push(spare_vectors, v);
}

const spec_function_entry *find_spec_function(const char *name, size_t length) {
  for (const spec_function_entry *f = spec_function_table; f->name; ++f)
    if (f->name[0] == name[0] && strncmp(f->name, name, length) == 0 && f->name[length] == '\0')
      return f;
  return nullptr;
}

spec_call *no_call(spec_syntax_error error, const spec_syntax_fault **fault) {
  *fault = make_syntax_fault(error, nullptr, 0);
  return nullptr;
}

// The parentheses of the arguments being read, and the pairs still open.
vec<paren_pair> *pair_scratch;
vec<uint32_t> *open_scratch;

// Finds the ')' that balances the '(' before ARGUMENTS, and every pair of
// parentheses between; null at the end of the text.
char *find_arguments_end(char *arguments, call_parens *parens) {
  vec_truncate(pair_scratch, 0);
  vec_truncate(open_scratch, 0);
  char *p = arguments;
  for (;; ++p) {
    p += strcspn(p, "()");
    if (!*p) return nullptr;
    uint32_t offset = static_cast<uint32_t>(p - arguments);
    if (*p == '(') {
      vec_push(open_scratch, vec_length(pair_scratch));
      vec_push(pair_scratch, paren_pair{offset, 0, 0});
    } else if (vec_length(open_scratch) == 0) {
      break;
    } else {
      uint32_t open = vec_pop(open_scratch);
      paren_pair &pair = (*pair_scratch)[open];
      pair.close = offset;
      pair.inner = vec_length(pair_scratch) - open - 1;
    }
  }
  uint32_t count = vec_length(pair_scratch);
  paren_pair *pairs = nullptr;
  if (count) {
    pairs = static_cast<paren_pair *>(parsed_spec_alloc(sizeof(paren_pair) * count));
    memcpy(pairs, pair_scratch->address(), sizeof(paren_pair) * count);
  }
  *parens = call_parens{arguments, pairs, count};
  return p;
}

// The ')' of the call whose '(' is at OPEN, inside the arguments of a call
// whose parentheses are ENCLOSING, and the parentheses inside its own.
char *arguments_end_within(const call_parens &enclosing, const char *open, call_parens *parens) {
  uint32_t offset = static_cast<uint32_t>(open - enclosing.origin);
  const paren_pair *end = enclosing.pairs + enclosing.count;
  const paren_pair *pair = std::lower_bound(
      enclosing.pairs, end, offset, [](const paren_pair &p, uint32_t at) { return p.open < at; });
  VORN_ASSERT(pair != end && pair->open == offset, "every '(' of a call's arguments has its pair");
  *parens = call_parens{enclosing.origin, pair + 1, pair->inner};
  return const_cast<char *>(enclosing.origin) + pair->close;
}

void save_call_state() {
  saved_call_state saved;
  saved.partial = nullptr;
  saved.partial_in_progress = arg_in_progress;
  if (arg_in_progress || obstack_object_size(&driver_obstack) > 0) {
    obstack_1grow(&driver_obstack, '\0');
    saved.partial = static_cast<const char *>(obstack_finish(&driver_obstack));
    arg_in_progress = false;
  }
  saved.command = command_args;
  saved.response = response_args;
  saved.in_response_file = in_response_file;
  saved.flags = this_argument;
  saved.substitution_suffix = substitution_suffix;
  vec_push(saved_states, saved);
  command_args = new_argument_vector();
  response_args = new_argument_vector();
  in_response_file = false;
  this_argument = argument_flags();
  substitution_suffix = nullptr;
}

// Only the vectors go: the words stay in the driver obstack, which is never
// released during a run, so a result that is one of them (as the ARM
// functions return) stays valid while it is interpreted.
void restore_call_state() {
  spare_argument_vector(command_args);
  spare_argument_vector(response_args);
  saved_call_state saved = vec_pop(saved_states);
  command_args = saved.command;
  response_args = saved.response;
  in_response_file = saved.in_response_file;
  this_argument = saved.flags;
  substitution_suffix = saved.substitution_suffix;
  if (saved.partial) {
    obstack_grow(&driver_obstack, saved.partial, strlen(saved.partial));
    arg_in_progress = saved.partial_in_progress;
  }
}

}  // namespace

vec<const char *> *new_argument_vector() {
  if (vec_length(spare_vectors) > 0) return vec_pop(spare_vectors);
  vec<const char *> *v = nullptr;
  vec_reserve_exact(v, ARGUMENT_VECTOR_ROOM);
  return v;
}

spec_call *parse_spec_call(char *p, const call_parens *parens, char **end, const spec_syntax_fault **fault) {
  const char *name = p;
  p = skip_function_name(p);
  size_t name_length = static_cast<size_t>(p - name);
  if (*p != '(') return no_call(*p ? SYNTAX_FUNCTION_NAME : SYNTAX_FUNCTION_WITHOUT_ARGUMENTS, fault);
  char *arguments = p + 1;
  call_parens inner = {};
  char *close = parens ? arguments_end_within(*parens, p, &inner) : find_arguments_end(arguments, &inner);
  if (!close) return no_call(SYNTAX_FUNCTION_ARGUMENTS, fault);
  spec_call *call = static_cast<spec_call *>(parsed_spec_alloc(sizeof(spec_call)));
  call->name = parsed_spec_copy(name, name_length);
  call->function = find_spec_function(name, name_length);
  call->arguments = arguments;
  call->arguments_length = static_cast<uint32_t>(close - arguments);
  call->parens = inner;
  call->parsed_arguments = nullptr;
  *end = close + 1;
  return call;
}

bool run_spec_call(spec_call &call, bool *result_nonnull, const char *soft_matched_part) {
  ++spec_function_depth;
  if (!call.function) fatal_error(UNKNOWN_LOCATION, "unknown spec function %qs", call.name);
  if (!call.parsed_arguments) call.parsed_arguments = parse_call_arguments(call);

  save_call_state();
  if (run_parsed_spec(*call.parsed_arguments, soft_matched_part) < 0)
    fatal_error(UNKNOWN_LOCATION, "error in arguments to spec function %qs", call.function->name);
  finish_current_argument();

  int argc = static_cast<int>(vec_length(command_args));
  vec_push(command_args, static_cast<const char *>(nullptr));
  const char *result = call.function->handler(argc, command_args->address());
  restore_call_state();

  bool ok = !result || run_parsed_spec(*parsed_spec_of(result), nullptr) >= 0;
  *result_nonnull = result != nullptr;
  --spec_function_depth;
  return ok;
}

char *quote_for_spec(char *text) {
  size_t extra = 0;
  for (const char *p = text; *p; ++p) extra += special_spec_chars.has[static_cast<unsigned char>(*p)];
  if (!text[0]) {
    free(text);
    return checked_strdup("%\"");
  }
  if (extra == 0) return text;
  char *quoted = static_cast<char *>(checked_malloc(strlen(text) + extra + 1));
  char *out = quoted;
  for (const char *p = text; *p; ++p) {
    if (special_spec_chars.has[static_cast<unsigned char>(*p)]) *out++ = '\\';
    *out++ = *p;
  }
  *out = '\0';
  free(text);
  return quoted;
}

void reset_spec_calls() {
  // A call that never returned left its vectors in place of the caller's.
  while (vec_length(saved_states) > 0) {
    saved_call_state saved = vec_pop(saved_states);
    vec_release(command_args);
    vec_release(response_args);
    command_args = saved.command;
    response_args = saved.response;
  }
  while (vec_length(spare_vectors) > 0) {
    vec<const char *> *v = vec_pop(spare_vectors);
    vec_release(v);
  }
  vec_release(spare_vectors);
  vec_release(pair_scratch);
  vec_release(open_scratch);
  spec_function_depth = 0;
}
