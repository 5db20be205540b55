// Spec texts parsed into pieces, and the braced constructs among them:
// what the spec parser (vorn-spec-parse.cc) makes of a text, the
// interpreter (vorn-spec-eval.cc) runs, and the braces language
// (vorn-braces.cc) parses and runs for each "%{...}", with the calls of
// vorn-spec-call.cc.  Private to those modules and to switch validation
// (vorn-switch-validation.cc), which shares the bound on nesting and reads
// switch names and bodies as the braces language does.
//
// A text is parsed once: the parser reads it the way the interpreter reads
// it, escape by escape, and records what each character or escape does; the
// interpreter then runs the pieces, as often as the text is used.  The
// bodies of braced constructs and the arguments of spec-function calls are
// texts of their own, parsed when they first run: a body from a copy, a
// call's arguments where they lie in the text of the call, with the ends
// of the calls nested in them found when the outermost call was read.  A
// syntax error does not stop the parse early: it becomes a piece (or the
// end of a construct) that reports the error where the interpreter reaches
// it, so what comes before it still runs first.
#ifndef VORN_PARSED_SPEC_H
#define VORN_PARSED_SPEC_H

#include <cstdint>

#include "support/byte-set.h"
#include "support/char-class.h"
#include "vorn.h"

// The deepest the interpreter nests texts: a spec run, the specs it
// names, the bodies of constructs, spec-function arguments and results.
// The validation walk holds the constructs and calls of a spec to the same
// bound.
constexpr int MAX_SPEC_NESTING = 400;

// "spec %qs is nested too deeply", quoting the head of the LENGTH
// characters at TEXT (the text one level too deep).
[[noreturn]] void report_nested_too_deeply(const char *text, size_t length);

// The characters that end a run of plain ones in a spec text (the text's
// NUL among them): quote_for_spec writes each of the others with a
// backslash before it.
constexpr byte_set special_spec_chars = make_byte_set("\0\n \t%\\|");

// The fatal syntax errors of spec texts.
enum spec_syntax_error : uint8_t {
  SYNTAX_SPEC_INVALID,              // "spec %qs invalid"
  SYNTAX_INVALID_AFTER_W,           // "spec %qs has invalid %<%%W%c%>"
  SYNTAX_INVALID_AFTER_AT,          // "spec %qs has invalid %<%%@%c%>"
  SYNTAX_INVALID_AFTER_X,           // "spec %qs has invalid %<%%x%c%>"
  SYNTAX_BRACES_INVALID_AT,         // "braced spec %qs is invalid at %qc"
  SYNTAX_BRACES_END_IN_ESCAPE,      // "braced spec %qs ends in escape"
  SYNTAX_BRACES_BODY_INVALID,       // "braced spec body %qs is invalid"
  SYNTAX_FUNCTION_WITHOUT_ARGUMENTS,  // "no arguments for spec function"
  SYNTAX_FUNCTION_NAME,             // "malformed spec function name"
  SYNTAX_FUNCTION_ARGUMENTS,        // "malformed spec function arguments"
};

struct spec_syntax_fault {
  spec_syntax_error error;
  char character;    // the offending character, for the messages that show one
  const char *text;  // the text the message quotes
};

// A fault kept with the parsed texts, with a copy of TEXT (a NUL-terminated
// text, or null): the text parsed may be a call's arguments, which end
// with the parse.
const spec_syntax_fault *make_syntax_fault(spec_syntax_error error, const char *text, char character);
[[noreturn]] void report_syntax_fault(const spec_syntax_fault &fault);

struct parsed_spec;
struct braced_construct;

// A '(' inside the arguments of a call and the ')' that balances it, as
// offsets from where the arguments of the outermost call begin; INNER
// counts the pairs inside this one, which follow it.
struct paren_pair {
  uint32_t open;
  uint32_t close;
  uint32_t inner;
};

// The parentheses inside the arguments of a call, in text order, with the
// ')' of each: the ends of the calls nested in the arguments, found once
// when the outermost call was read.
struct call_parens {
  const char *origin;  // where the offsets count from
  const paren_pair *pairs;
  uint32_t count;
};

// A spec-function call "%:NAME(ARGUMENTS)".  An unknown NAME is reported
// when the call is made.
struct spec_call {
  const char *name;                    // NUL-terminated
  const spec_function_entry *function; // null for an unknown name
  char *arguments;                     // in the parsed text the call lies in
  uint32_t arguments_length;
  call_parens parens;                  // those inside ARGUMENTS
  parsed_spec *parsed_arguments;       // null until the first call
};

// What one piece of a text does.  START and LENGTH place the characters a
// piece reads in its text.
enum spec_piece_kind : uint8_t {
  PIECE_TEXT,             // its characters grow the argument
  PIECE_BLANK,            // a blank or tab: ends the argument, clears its flags
  PIECE_NEWLINE,          // ends the command, which runs
  PIECE_BAR,              // '|': ends the argument and begins one with '|'
  PIECE_ESCAPE,           // '%' and LETTER, which reads nothing further
  PIECE_NAMED,            // "%(NAME)", NAME at START
  PIECE_CALL,             // "%:NAME(ARGUMENTS)": CALL
  PIECE_BRACES,           // "%{...}", "%W{...}" or "%@{...}" (LETTER '{', 'W' or '@'): CONSTRUCT
  PIECE_LINKER_OPTION,    // "%x{OPTION}", OPTION at START
  PIECE_TEMP_NAME,        // a temporary name (LETTER); its suffix run at START
  PIECE_SUFFIX,           // "%.SUFFIX": COPY holds SUFFIX with its '.'
  PIECE_IGNORE_SWITCHES,  // "%<S" or "%>S" (LETTER), S at START
  PIECE_MESSAGE,          // "%e" or "%n" (LETTER): COPY holds the rest of the line
  PIECE_SYNTAX_FAULT,     // FAULT
};

struct spec_piece {
  spec_piece_kind kind;
  char letter;
  // PIECE_ESCAPE '*': the text ends or a '}' follows, so the argument ends
  // after the matched part.
  bool ends_argument;
  // PIECE_TEMP_NAME: "%O" follows the suffix run, and AFTER_OBJECT is a
  // suffix character right after it (fatal when a name is made), else 0.
  bool object_suffix;
  char after_object;
  uint32_t start;
  uint32_t length;
  union {
    braced_construct *construct;
    spec_call *call;
    const char *copy;
    const spec_syntax_fault *fault;
  };
};

struct parsed_spec {
  const char *text;  // LENGTH characters: a call's arguments are followed by the call's ')'
  uint32_t length;
  uint32_t piece_count;
  spec_piece *pieces;
};

// The parsed form of TEXT, found by its content (the text itself need not
// live on); parsed when no text with this content was met before.
parsed_spec *parsed_spec_of(const char *text);
// A copy of TEXT's first LENGTH characters parsed (a body, which its
// construct keeps).
parsed_spec *parse_spec_text(const char *text, size_t length);
// The arguments of CALL parsed where they lie (the call keeps them).
parsed_spec *parse_call_arguments(spec_call &call);
// Where parsed texts and their records live, until the interpreter is reset.
void *parsed_spec_alloc(size_t size);
char *parsed_spec_copy(const char *text, size_t length);
void release_parsed_specs();

// ---- Braced constructs ----

enum brace_atom_kind : uint8_t {
  ATOM_SWITCH,    // a switch name
  ATOM_SUFFIX,    // '.' and the input's suffix
  ATOM_LANGUAGE,  // ',' and the language of the input's compiler row
  ATOM_FUNCTION,  // "%:" and a spec-function call
  ATOM_EMPTY,     // nothing: the otherwise-alternative
};

struct brace_atom {
  brace_atom_kind kind;
  bool negated;
  // The switch name, suffix or language, without the escapes written in
  // the spec; a prefix when the atom is starred.
  switch_name name;
  spec_call *call;  // ATOM_FUNCTION
};

struct brace_alternative {
  uint32_t atom_end;  // its atoms end here; they begin where the previous ones end
  bool has_body;      // false when a syntax error cut the alternative short
  bool has_star;      // the body holds "%*" outside nested braces
  const char *body;   // without its trailing blanks
  uint32_t body_length;
  parsed_spec *parsed_body;  // null until the body first runs
};

struct braced_construct {
  bool ordered_set;
  uint32_t atom_count;
  uint32_t alternative_count;
  brace_atom *atoms;
  brace_alternative *alternatives;  // a disjunction's
  // Where the construct's syntax fails (after its last atom or body), or
  // null.  A function atom read just before the failing separator is called
  // first (when no atom held), as it was read before the separator.
  const spec_syntax_fault *fault;
  spec_call *call_before_fault;
  uint32_t length;  // from after the '{' to after the '}'
};

// The characters of a switch name in a construct; any other is written
// with a backslash.
inline bool is_switch_name_char(char c) {
  return char_is_alnum(c) || c == '_' || c == '+' || c == ',' || c == '-' || c == '.' || c == '=' ||
         c == '@';
}

// P past the name of a spec-function call (P just after "%:", a char * or
// a const char *).
template <typename Char>
Char *skip_function_name(Char *p) {
  while (char_is_alnum(*p) || *p == '-' || *p == '_') ++p;
  return p;
}

// Where the body from BODY to END ends without its trailing blanks.
inline const char *body_end_without_blanks(const char *body, const char *end) {
  while (end > body && char_is_blank(end[-1])) --end;
  return end;
}

// Parses the construct at CONSTRUCT (just after its '{'), which lies in a
// NUL-terminated parsed text: the arguments of a call when PARENS holds
// their parentheses, else a text of its own (PARENS null).
braced_construct *parse_braced_construct(char *construct, const call_parens *parens);
// Reads "NAME(ARGUMENTS)" at P (just after "%:", in a text parsed as
// parse_braced_construct's is); sets *END after the ')' and returns the
// call, or returns null with *FAULT set.
spec_call *parse_spec_call(char *p, const call_parens *parens, char **end, const spec_syntax_fault **fault);
// The end of the body that begins at BODY: the ';' or '}' that closes it
// at brace depth 1, or null at the end of the text.  *HAS_STAR tells
// whether "%*" appears at depth 1.
const char *find_body_end(const char *body, bool *has_star);
// Interprets a construct; false when a body or a call failed (the spec is
// then abandoned).
bool run_braced_construct(braced_construct &construct);
// Makes a spec-function call; false when interpreting its result failed.
// *RESULT_NONNULL tells whether the function returned a text.
bool run_spec_call(spec_call &call, bool *result_nonnull, const char *soft_matched_part);
// Drops what calls that never returned left behind.
void reset_spec_calls();
// Interprets a parsed text on the interpreter's state (a nested text, as
// do_spec_1).
int run_parsed_spec(parsed_spec &spec, const char *soft_matched_part);

// What the braces language and validation keep between uses.
void release_braces_storage();
void release_validation_scratch();

#endif
