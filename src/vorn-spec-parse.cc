// Spec texts parsed into pieces, each text once.
//
// text := (plain-char+ | blank | newline | '|' | '\' any | '%' escape)*
//
// The parser reads a text the way the interpreter would, and records what
// each part does (vorn-parsed-spec.h): runs of plain characters (also those
// written "\c" and "%%"), blanks, newlines, bars and escapes with what they
// read after their letter.  A "%{...}" construct is parsed by the braces
// language (vorn-braces.cc); the bodies it holds and the arguments of
// spec-function calls are parsed when they first run.  A syntax error
// becomes a piece that reports it when it is reached; nothing after it is
// read, as the error ends the run.
//
// A call's arguments are parsed where they lie, in the text of the call:
// while they are parsed, their closing ')' is the end of the text.  The
// ')' of every call nested in them was found when the outermost call was
// read (vorn-spec-call.cc), so a nest of calls is read once however deep
// it is, and nothing of it is copied.
//
// Parsed texts are kept by their content, in a hash table of the text's
// hash and a comparison of its characters, with a copy of the text the
// pieces point into: a text met again, wherever it lies, runs from the
// pieces made the first time.  Everything lives in one obstack until the
// interpreter is reset.
#include <cstring>

#include "block-pool.h"
#include "diagnostic.h"
#include "hash-table.h"
#include "support/char-class.h"
#include "vorn-parsed-spec.h"

namespace {

obstack parsed_storage;

// ---- The parsed texts by content ----

struct parsed_text_entry {
  parsed_spec *key;
  uint32_t hash;
};

text_key text_of(const parsed_text_entry &entry) { return text_key{entry.key->text, entry.key->length}; }
typedef text_key_traits<parsed_text_entry, text_of> parsed_text_traits;

struct parsed_text_table {
  hash_table<parsed_text_traits> table;
  bool made;
};
parsed_text_table parsed_texts;

// ---- Parsing ----

// The pieces of the text being parsed (one at a time: bodies and call
// arguments are parsed later, on their own).
vec<spec_piece> *piece_scratch;

spec_piece make_piece(spec_piece_kind kind, uint32_t start, uint32_t length) {
  spec_piece piece = {};
  piece.kind = kind;
  piece.start = start;
  piece.length = length;
  return piece;
}

void add_piece(const spec_piece &piece) { vec_push(piece_scratch, piece); }

// Characters at START: they extend a run of characters right before them.
void add_text(uint32_t start, uint32_t length) {
  if (vec_length(piece_scratch) > 0) {
    spec_piece &last = vec_last(piece_scratch);
    if (last.kind == PIECE_TEXT && last.start + last.length == start) {
      last.length += length;
      return;
    }
  }
  add_piece(make_piece(PIECE_TEXT, start, length));
}

// A blank after a blank does nothing more: the argument is already ended
// and its flags cleared.
void add_blank(uint32_t at) {
  if (vec_length(piece_scratch) > 0 && vec_last(piece_scratch).kind == PIECE_BLANK) return;
  add_piece(make_piece(PIECE_BLANK, at, 1));
}

// Ends the parse with a piece that reports FAULT.
void add_fault(const spec_syntax_fault *fault, uint32_t at) {
  spec_piece piece = make_piece(PIECE_SYNTAX_FAULT, at, 0);
  piece.fault = fault;
  add_piece(piece);
}

bool is_suffix_char(char c) { return c == '.' || char_is_alnum(c); }

// The parse of one text: where it is, whether a syntax error ended it, and
// the parentheses of the call whose arguments it is (or null).
struct text_reader {
  char *text;
  char *p;
  bool ended;
  const call_parens *parens;

  uint32_t offset(const char *at) const { return static_cast<uint32_t>(at - text); }
  void end_with(const spec_syntax_fault *fault) {
    add_fault(fault, offset(p));
    ended = true;
  }
  void fault(spec_syntax_error error, char character = 0) { end_with(make_syntax_fault(error, text, character)); }
};

// temp := ('g' | 'u' | 'U' | 'j' | 'm' | '|') [.a-zA-Z0-9]* ["%O"]
void read_temp_name(text_reader &r, char letter) {
  const char *start = r.p;
  while (is_suffix_char(*r.p)) ++r.p;
  spec_piece piece = make_piece(PIECE_TEMP_NAME, r.offset(start), r.offset(r.p) - r.offset(start));
  piece.letter = letter;
  if (r.p[0] == '%' && r.p[1] == 'O') {
    r.p += 2;
    piece.object_suffix = true;
    if (is_suffix_char(*r.p)) piece.after_object = *r.p;
  }
  add_piece(piece);
}

// braces := ('{' | "W{" | "@{") construct
void read_braces(text_reader &r, char letter) {
  braced_construct *construct = parse_braced_construct(r.p, r.parens);
  spec_piece piece = make_piece(PIECE_BRACES, r.offset(r.p), construct->length);
  piece.letter = letter;
  piece.construct = construct;
  add_piece(piece);
  r.p += construct->length;
  // The construct reports its own syntax error, and nothing after it runs.
  r.ended = construct->fault != nullptr;
}

// A LETTER that must be followed by '{': SYNTAX the error otherwise.
bool brace_follows(text_reader &r, spec_syntax_error syntax) {
  if (*r.p == '{') return true;
  if (!*r.p)
    r.fault(SYNTAX_SPEC_INVALID);
  else
    r.fault(syntax, *r.p);
  return false;
}

// One escape; R.P is after the '%'.
void read_escape(text_reader &r) {
  const char *at = r.p;
  char c = *r.p++;
  switch (c) {
    case '\0':
      --r.p;
      r.fault(SYNTAX_SPEC_INVALID);
      return;
    case '%':
      add_text(r.offset(at), 1);
      return;
    case '(': {
      const char *name = r.p;
      while (*r.p && *r.p != ')') ++r.p;
      if (!*r.p) return r.fault(SYNTAX_SPEC_INVALID);
      add_piece(make_piece(PIECE_NAMED, r.offset(name), r.offset(r.p) - r.offset(name)));
      ++r.p;
      return;
    }
    case ':': {
      const spec_syntax_fault *fault = nullptr;
      char *end = nullptr;
      spec_call *call = parse_spec_call(r.p, r.parens, &end, &fault);
      if (!call) return r.end_with(fault);
      spec_piece piece = make_piece(PIECE_CALL, r.offset(r.p), r.offset(end) - r.offset(r.p));
      piece.call = call;
      add_piece(piece);
      r.p = end;
      return;
    }
    case '{':
      return read_braces(r, '{');
    case 'W':
      if (brace_follows(r, SYNTAX_INVALID_AFTER_W)) {
        ++r.p;
        read_braces(r, 'W');
      }
      return;
    case '@':
      if (brace_follows(r, SYNTAX_INVALID_AFTER_AT)) {
        ++r.p;
        read_braces(r, '@');
      }
      return;
    case 'x': {
      if (!brace_follows(r, SYNTAX_INVALID_AFTER_X)) return;
      const char *start = ++r.p;
      while (*r.p && *r.p != '}') ++r.p;
      if (!*r.p) return r.fault(SYNTAX_SPEC_INVALID);
      add_piece(make_piece(PIECE_LINKER_OPTION, r.offset(start), r.offset(r.p) - r.offset(start)));
      ++r.p;
      return;
    }
    case 'g':
    case 'u':
    case 'U':
    case 'j':
    case 'm':
    case '|':
      return read_temp_name(r, c);
    case '.': {
      // SUFFIX runs from its '.' to a blank, tab, '%' or the end.
      const char *start = at;
      while (*r.p && !char_is_blank(*r.p) && *r.p != '%') ++r.p;
      uint32_t length = r.offset(r.p) - r.offset(start);
      spec_piece piece = make_piece(PIECE_SUFFIX, r.offset(start), length);
      piece.copy = parsed_spec_copy(start, length);
      add_piece(piece);
      return;
    }
    case '<':
    case '>': {
      // S runs to a blank, tab or line end.
      const char *start = r.p;
      while (*r.p && !char_is_blank(*r.p) && *r.p != '\n') ++r.p;
      spec_piece piece =
          make_piece(PIECE_IGNORE_SWITCHES, r.offset(start), r.offset(r.p) - r.offset(start));
      piece.letter = c;
      add_piece(piece);
      return;
    }
    case 'e':
    case 'n': {
      // The rest of the line; "%n" takes its newline too.
      const char *start = r.p;
      while (*r.p && *r.p != '\n') ++r.p;
      uint32_t length = r.offset(r.p) - r.offset(start);
      spec_piece piece = make_piece(PIECE_MESSAGE, r.offset(start), length);
      piece.letter = c;
      piece.copy = parsed_spec_copy(start, length);
      add_piece(piece);
      if (c == 'n' && *r.p == '\n') ++r.p;
      return;
    }
    default: {
      // Every other letter reads nothing more: the interpreter knows what
      // it does, or reports it as unknown.
      spec_piece piece = make_piece(PIECE_ESCAPE, r.offset(at), 1);
      piece.letter = c;
      piece.ends_argument = c == '*' && (*r.p == '}' || *r.p == '\0');
      add_piece(piece);
      return;
    }
  }
}

parsed_spec *parse_text(char *text, uint32_t length, const call_parens *parens) {
  vec_truncate(piece_scratch, 0);
  text_reader r = {text, text, false, parens};
  while (*r.p && !r.ended) {
    const char *at = r.p;
    char c = *r.p++;
    switch (c) {
      case '\n':
        add_piece(make_piece(PIECE_NEWLINE, r.offset(at), 1));
        break;
      case ' ':
      case '\t':
        add_blank(r.offset(at));
        break;
      case '%':
        read_escape(r);
        break;
      case '\\':
        if (!*r.p) {
          r.fault(SYNTAX_SPEC_INVALID);
          break;
        }
        add_text(r.offset(r.p), 1);
        ++r.p;
        break;
      case '|':
        add_piece(make_piece(PIECE_BAR, r.offset(at), 1));
        break;
      default:
        // The plain characters up to the next special one, in one go.
        while (!special_spec_chars.has[static_cast<unsigned char>(*r.p)]) ++r.p;
        add_text(r.offset(at), r.offset(r.p) - r.offset(at));
        break;
    }
  }
  // The text's record and its pieces in one block.
  uint32_t count = vec_length(piece_scratch);
  size_t pieces_size = sizeof(spec_piece) * count;
  char *block = static_cast<char *>(parsed_spec_alloc(sizeof(parsed_spec) + pieces_size));
  parsed_spec *spec = reinterpret_cast<parsed_spec *>(block);
  spec->text = text;
  spec->length = length;
  spec->piece_count = count;
  spec->pieces = reinterpret_cast<spec_piece *>(block + sizeof(parsed_spec));
  if (count) memcpy(spec->pieces, piece_scratch->address(), pieces_size);
  return spec;
}

}  // namespace

const spec_syntax_fault *make_syntax_fault(spec_syntax_error error, const char *text, char character) {
  spec_syntax_fault *fault = static_cast<spec_syntax_fault *>(parsed_spec_alloc(sizeof(spec_syntax_fault)));
  *fault = spec_syntax_fault{error, character, text ? parsed_spec_copy(text, strlen(text)) : nullptr};
  return fault;
}

void report_syntax_fault(const spec_syntax_fault &fault) {
  const char *text = fault.text;
  char c = fault.character;
  switch (fault.error) {
    case SYNTAX_SPEC_INVALID:
      fatal_error(UNKNOWN_LOCATION, "spec %qs invalid", text);
    case SYNTAX_INVALID_AFTER_W:
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%W%c%>", text, c);
    case SYNTAX_INVALID_AFTER_AT:
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%@%c%>", text, c);
    case SYNTAX_INVALID_AFTER_X:
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%x%c%>", text, c);
    case SYNTAX_BRACES_INVALID_AT:
      fatal_error(UNKNOWN_LOCATION, "braced spec %qs is invalid at %qc", text, c);
    case SYNTAX_BRACES_END_IN_ESCAPE:
      fatal_error(UNKNOWN_LOCATION, "braced spec %qs ends in escape", text);
    case SYNTAX_BRACES_BODY_INVALID:
      fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid", text);
    case SYNTAX_FUNCTION_WITHOUT_ARGUMENTS:
      fatal_error(UNKNOWN_LOCATION, "no arguments for spec function");
    case SYNTAX_FUNCTION_NAME:
      fatal_error(UNKNOWN_LOCATION, "malformed spec function name");
    case SYNTAX_FUNCTION_ARGUMENTS:
      fatal_error(UNKNOWN_LOCATION, "malformed spec function arguments");
  }
  VORN_UNREACHABLE("every syntax fault is one of the kinds above, and each ends the run");
}

void report_nested_too_deeply(const char *text, size_t length) {
  // The text may be as long as a spec file: the message quotes its head,
  // cut before a character's continuation bytes.
  const size_t head_length = 100;
  char *quoted = nullptr;
  if (length <= head_length) {
    quoted = parsed_spec_copy(text, length);
  } else {
    size_t head = head_length;
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xc0) == 0x80) --head;
    quoted = static_cast<char *>(parsed_spec_alloc(head + 4));
    memcpy(quoted, text, head);
    memcpy(quoted + head, "...", 4);
  }
  fatal_error(UNKNOWN_LOCATION, "spec %qs is nested too deeply", quoted);
}

void *parsed_spec_alloc(size_t size) {
  if (!parsed_storage.chunk) obstack_begin(&parsed_storage, 0);
  return obstack_alloc(&parsed_storage, size);
}

char *parsed_spec_copy(const char *text, size_t length) {
  char *copy = static_cast<char *>(parsed_spec_alloc(length + 1));
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

parsed_spec *parse_spec_text(const char *text, size_t length) {
  return parse_text(parsed_spec_copy(text, length), static_cast<uint32_t>(length), nullptr);
}

parsed_spec *parse_call_arguments(spec_call &call) {
  // The ')' ends the text while it is read, and is put back.
  char *end = call.arguments + call.arguments_length;
  char close = *end;
  *end = '\0';
  parsed_spec *spec = parse_text(call.arguments, call.arguments_length, &call.parens);
  *end = close;
  return spec;
}

parsed_spec *parsed_spec_of(const char *text) {
  size_t length = strlen(text);
  uint32_t hash = text_hash(text, length);
  parsed_text_table &store = parsed_texts;
  if (!store.made) {
    store.table.create(64, false, false);
    store.made = true;
  }
  text_key key = {text, length};
  if (parsed_text_entry *entry = store.table.slot_for_hash(key, hash, false)) return entry->key;
  parsed_spec *spec = parse_spec_text(text, length);
  *store.table.slot_for_hash(key, hash, true) = parsed_text_entry{spec, hash};
  return spec;
}

void release_parsed_specs() {
  if (parsed_texts.made) parsed_texts.table.dispose();
  parsed_texts = parsed_text_table();
  if (parsed_storage.chunk) obstack_free(&parsed_storage, nullptr);
  parsed_storage = obstack();
  vec_release(piece_scratch);
}
