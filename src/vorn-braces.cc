// Braced conditionals: the "%{...}" constructs of the spec language.
//
// A construct is either an ordered set, atoms joined by '&' whose matching
// switches are copied into the command in command-line order ('%{I*&D*}'),
// or a disjunction: alternatives separated by ';', each a list of atoms
// joined by '|' followed by ':' and a body, of which the first alternative
// that holds has its body interpreted ('%{c|S:X;:Y}').  An atom names a
// switch (a trailing '*' matches by prefix), an input suffix ('.s'), a
// language (',c++') or a spec-function call ('%:gt(...)'); '!' negates it.
//
// A construct is parsed with the text it lies in (vorn-spec-parse.cc):
// its atoms, and for each alternative where its body lies, which is parsed
// when it first runs.  Running a construct tests the atoms in order until
// one holds (a function atom's call is made only while none has held) and
// runs the body of the alternative that holds.  A syntax error is kept as
// the construct's end: the atoms and bodies before it run first, as they
// came first in the text.
//
// Switches are looked up through the switch index (vorn-switches.cc): an
// atom's name is hashed once, when it is first looked up.
#include <cstring>

#include "diagnostic.h"
#include "vorn-spec-argument.h"
#include "vorn-parsed-spec.h"

namespace {

// The atoms and alternatives of the construct being parsed (one at a
// time: the constructs inside its bodies are parsed with the bodies).
vec<brace_atom> *atom_scratch;
vec<brace_alternative> *alternative_scratch;

// The parse of one construct.
struct construct_reader {
  char *construct;  // just after the '{'
  char *p;
  const call_parens *parens;  // those of the call whose arguments hold the construct, or null
  const spec_syntax_fault *fault;
  spec_call *call_before_fault;
  bool ordered_set;  // an '&' (or a plain closing '}') was seen

  void fail(spec_syntax_error error, const char *text, char character = 0) {
    fault = make_syntax_fault(error, text, character);
  }
  void invalid_at(char c) { fail(SYNTAX_BRACES_INVALID_AT, construct, c); }
};

// name := (name-char | '\' any)*
// A name without escapes points into the text; one with escapes is copied
// without them.  False at a backslash that ends the text.
bool read_name(construct_reader &r, brace_atom &a) {
  const char *start = r.p;
  while (is_switch_name_char(*r.p)) ++r.p;
  if (*r.p != '\\') {
    a.name = make_switch_name(start, static_cast<size_t>(r.p - start), false);
    return true;
  }
  char *end = r.p;
  size_t escapes = 0;
  for (; is_switch_name_char(*end) || *end == '\\'; ++end) {
    if (*end != '\\') continue;
    if (!end[1]) {
      r.fail(SYNTAX_BRACES_END_IN_ESCAPE, r.construct);
      return false;
    }
    ++end;
    ++escapes;
  }
  char *name = static_cast<char *>(parsed_spec_alloc(static_cast<size_t>(end - start) - escapes + 1));
  size_t length = 0;
  for (const char *q = start; q < end; ++q) name[length++] = *q == '\\' ? *++q : *q;
  name[length] = '\0';
  a.name = make_switch_name(name, length, false);
  r.p = end;
  return true;
}

// atom := '!'? blank* ("%:" call | '.' name | ',' name | name) '*'? blank*
bool read_atom(construct_reader &r, brace_atom &a) {
  a = brace_atom();
  r.p = skip_blanks(r.p);
  if (*r.p == '!') {
    a.negated = true;
    r.p = skip_blanks(r.p + 1);
  }
  if (r.p[0] == '%' && r.p[1] == ':') {
    a.kind = ATOM_FUNCTION;
    a.name = make_switch_name("", 0, false);
    char *end = nullptr;
    a.call = parse_spec_call(r.p + 2, r.parens, &end, &r.fault);
    if (!a.call) return false;
    r.p = skip_blanks(end);
    return true;
  }
  a.kind = ATOM_SWITCH;
  if (*r.p == '.') {
    a.kind = ATOM_SUFFIX;
    ++r.p;
  } else if (*r.p == ',') {
    a.kind = ATOM_LANGUAGE;
    ++r.p;
  }
  if (!read_name(r, a)) return false;
  if (*r.p == '*') {
    a.name.prefix = true;
    ++r.p;
  }
  if (a.kind == ATOM_SWITCH && a.name.length == 0) a.kind = ATOM_EMPTY;
  r.p = skip_blanks(r.p);
  return true;
}

// The separator after an atom that cannot stand there: the construct ends
// with the error (after a function atom's call, which was read first).
void fail_at_separator(construct_reader &r, const brace_atom &a, char c) {
  r.invalid_at(c);
  if (a.kind == ATOM_FUNCTION) r.call_before_fault = a.call;
}

bool ordered_set_atom(const brace_atom &a) {
  return a.kind == ATOM_SWITCH && !a.negated && a.name.length > 0;
}

// construct := ordered-set | disjunction
// ordered-set := atom ('&' atom)* '}'
// disjunction := alternative (';' alternative)* '}'
// alternative := atom ('|' atom)* ':' body
void read_construct(construct_reader &r) {
  bool disjunction = false;  // a '|', ':' or ';' was seen
  bool after_semicolon = false;
  for (;;) {  // alternatives
    bool all_starred = true;
    bool first_atom = true;
    for (;;) {  // atoms
      brace_atom a;
      if (!read_atom(r, a)) return;
      char c = *r.p;
      if (c != '&' && c != '}' && c != '|' && c != ':') return fail_at_separator(r, a, c);
      if (c == '&' || (c == '}' && !disjunction)) {
        if (disjunction || !ordered_set_atom(a)) return fail_at_separator(r, a, c);
        r.ordered_set = true;
        vec_push(atom_scratch, a);
        ++r.p;
        if (c == '}') return;
        continue;
      }
      if (r.ordered_set || c == '}') return fail_at_separator(r, a, c);
      disjunction = true;
      if ((a.kind == ATOM_SUFFIX || a.kind == ATOM_LANGUAGE) && a.name.prefix) return r.invalid_at(c);
      // The otherwise-alternative: one empty atom after a ';'.
      if (a.kind == ATOM_EMPTY && (a.negated || a.name.prefix || !after_semicolon || !first_atom || c == '|'))
        return r.invalid_at(c);
      vec_push(atom_scratch, a);
      all_starred = all_starred && a.name.prefix;
      first_atom = false;
      ++r.p;
      if (c == '|') continue;

      // c == ':': the body of this alternative.
      brace_alternative alternative = {};
      alternative.atom_end = vec_length(atom_scratch);
      const char *body = r.p;
      bool has_star = false;
      const char *end = find_body_end(body, &has_star);
      if (!end) {
        vec_push(alternative_scratch, alternative);
        return r.fail(SYNTAX_BRACES_BODY_INVALID, body);
      }
      if (has_star && !all_starred) {
        vec_push(alternative_scratch, alternative);
        return r.fail(SYNTAX_BRACES_BODY_INVALID,
                      parsed_spec_copy(body, static_cast<size_t>(end - body)));
      }
      const char *trimmed = body_end_without_blanks(body, end);
      alternative.has_body = true;
      alternative.has_star = has_star;
      alternative.body = body;
      alternative.body_length = static_cast<uint32_t>(trimmed - body);
      vec_push(alternative_scratch, alternative);
      r.p += end - body + 1;
      if (*end == '}') return;
      if (a.kind == ATOM_EMPTY) return r.invalid_at(*end);
      after_semicolon = true;
      break;
    }
  }
}

// ---- Running ----

// How many switches have their ordering mark set.
int marked_for_ordering;

// Marks the live switches an ordered-set atom names.
void mark_ordered(brace_atom &a) {
  auto mark = [](int i, switch_match, void *data) {
    const switch_name &name = *static_cast<const switch_name *>(data);
    if (switch_is_live(i, name.prefix ? static_cast<int>(name.length) : -1) && !switch_table[i].ordering) {
      switch_table[i].ordering = 1;
      ++marked_for_ordering;
    }
    return false;
  };
  visit_named_switches(a.name, false, mark, &a.name);
}

// The marked switches in table order; the walk ends at the last of them
// (an ordered set that names no given switch walks nothing).
void emit_ordered() {
  for (int i = 0; i < switch_count && marked_for_ordering > 0; ++i)
    if (switch_table[i].ordering) {
      switch_table[i].ordering = 0;
      --marked_for_ordering;
      emit_switch(i, false);
    }
}

// Whether atom A holds (before its negation); false in *OK when its call
// failed.
bool atom_test(brace_atom &a, bool *ok) {
  switch (a.kind) {
    case ATOM_SWITCH:
      return switch_is_given(a.name);
    case ATOM_SUFFIX:
      return input_suffix && matches_name(input_suffix, a.name.text, a.name.length, false);
    case ATOM_LANGUAGE:
      return input_compiler && input_compiler->suffix[0] == '@' &&
             matches_name(input_compiler->suffix + 1, a.name.text, a.name.length, false);
    case ATOM_FUNCTION: {
      bool result = false;
      *ok = run_spec_call(*a.call, &result, nullptr);
      return result;
    }
    case ATOM_EMPTY:
      return true;
  }
  VORN_UNREACHABLE("the parser gives every atom one of the kinds above");
}

// A body with "%*" and the starred atom that held, which names the
// switches it runs for.
struct star_body {
  parsed_spec *body;
  uint32_t prefix_length;
};

// Runs the body of ALTERNATIVE (once, or once per live switch the held
// atom names when the body holds "%*").  False when a run failed.
bool run_body(brace_alternative &alternative, brace_atom &held) {
  if (!alternative.parsed_body)
    alternative.parsed_body = parse_spec_text(alternative.body, alternative.body_length);
  parsed_spec &body = *alternative.parsed_body;
  if (!alternative.has_star) return run_parsed_spec(body, nullptr) >= 0;
  // A body with "%*" belongs to starred atoms; the walk ends at a run
  // that failed.
  auto run = [](int i, switch_match, void *data) {
    const star_body &star = *static_cast<const star_body *>(data);
    if (!switch_is_live(i, static_cast<int>(star.prefix_length))) return false;
    if (run_parsed_spec(*star.body, switch_table[i].text + star.prefix_length) < 0) return true;
    emit_switch(i, true);
    substitution_suffix = nullptr;
    return false;
  };
  star_body star = {&body, held.name.length};
  return !visit_named_switches(held.name, false, run, &star);
}

// The alternatives of a disjunction: the body of the first that holds.
// Atoms after the last alternative belong to one that a syntax error cut
// short before its ':'; they are tested all the same.
bool run_disjunction(braced_construct &construct, bool *any_held) {
  uint32_t k = 0;  // the alternative of atom I
  for (uint32_t i = 0; i < construct.atom_count; ++i) {
    while (k < construct.alternative_count && i >= construct.alternatives[k].atom_end) ++k;
    brace_atom &a = construct.atoms[i];
    bool ok = true;
    bool result = atom_test(a, &ok);
    if (!ok) return false;
    if (result == a.negated) continue;
    *any_held = true;
    if (k == construct.alternative_count) return true;
    // Later alternatives are read but not run.
    brace_alternative &alternative = construct.alternatives[k];
    return !alternative.has_body || run_body(alternative, a);
  }
  return true;
}

}  // namespace

// body := text up to the ';' or '}' that closes it at brace depth 1.
const char *find_body_end(const char *body, bool *has_star) {
  *has_star = false;
  int depth = 1;
  // Only '%', braces and ';' matter: the text between is skipped in one
  // library scan.
  for (const char *p = body; *(p += strcspn(p, "%{};")); ++p) {
    if (*p == '%' && p[1] == '*' && depth == 1) {
      *has_star = true;
      ++p;
    } else if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) return p;
    } else if (*p == ';' && depth == 1) {
      return p;
    }
  }
  return nullptr;
}

braced_construct *parse_braced_construct(char *construct, const call_parens *parens) {
  vec_truncate(atom_scratch, 0);
  vec_truncate(alternative_scratch, 0);
  construct_reader r = {construct, construct, parens, nullptr, nullptr, false};
  read_construct(r);
  // The construct, its atoms and its alternatives in one block.
  uint32_t atom_count = vec_length(atom_scratch);
  uint32_t alternative_count = vec_length(alternative_scratch);
  size_t atoms_size = sizeof(brace_atom) * atom_count;
  size_t alternatives_size = sizeof(brace_alternative) * alternative_count;
  char *block = static_cast<char *>(
      parsed_spec_alloc(sizeof(braced_construct) + atoms_size + alternatives_size));
  braced_construct *made = reinterpret_cast<braced_construct *>(block);
  made->ordered_set = r.ordered_set;
  made->atom_count = atom_count;
  made->alternative_count = alternative_count;
  made->atoms = reinterpret_cast<brace_atom *>(block + sizeof(braced_construct));
  made->alternatives = reinterpret_cast<brace_alternative *>(block + sizeof(braced_construct) + atoms_size);
  if (atom_count) memcpy(made->atoms, atom_scratch->address(), atoms_size);
  if (alternative_count) memcpy(made->alternatives, alternative_scratch->address(), alternatives_size);
  made->fault = r.fault;
  made->call_before_fault = r.call_before_fault;
  made->length = static_cast<uint32_t>(r.p - construct);
  return made;
}

bool run_braced_construct(braced_construct &construct) {
  bool any_held = false;
  if (construct.ordered_set) {
    for (uint32_t i = 0; i < construct.atom_count; ++i) mark_ordered(construct.atoms[i]);
    if (!construct.fault) emit_ordered();
  } else if (!run_disjunction(construct, &any_held)) {
    return false;
  }
  if (!construct.fault) return true;
  if (construct.call_before_fault && !any_held) {
    bool result = false;
    if (!run_spec_call(*construct.call_before_fault, &result, nullptr)) return false;
  }
  report_syntax_fault(*construct.fault);
}

void emit_switch(int index, bool omit_first_word) {
  switch_entry &sw = switch_table[index];
  if (sw.live & SWITCH_IGNORE) return;
  if (!omit_first_word) {
    append_to_argument("-", 1);
    append_piece(sw.text, strlen(sw.text));
  }
  for (const char **arg = sw.args; arg && *arg; ++arg) {
    end_argument();
    const char *text = *arg;
    if (substitution_suffix) {
      const char *slash = strrchr(text, '/');
      const char *dot = strrchr(text, '.');
      size_t keep = dot && (!slash || dot > slash) ? static_cast<size_t>(dot - text) : strlen(text);
      append_to_argument(text, keep);
      append_piece(substitution_suffix, strlen(substitution_suffix));
    } else {
      append_piece(text, strlen(text));
    }
  }
  end_argument();
  sw.validated = 1;
}

void release_braces_storage() {
  vec_release(atom_scratch);
  vec_release(alternative_scratch);
  marked_for_ordering = 0;
}
