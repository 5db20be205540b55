// Traditional mode: the line scanner.
//
// A logical line of the current buffer is copied byte by byte into the
// reader's output buffer, which grows to 1.5 times what is needed whenever
// its room falls below the rest of the line plus three bytes.  While
// copying, the scanner follows quoted stretches (a quote is closed by the
// same quote; a backslash takes the next quote or backslash with it; with
// the angled-headers flag "<" is closed by ">"), replaces or keeps
// comments, recognises a "#" that starts a line of the base buffer as a
// directive and hands the line to the directive machinery, and, while a
// macro is being defined, cuts the output at each parameter name into the
// definition's blocks.  The buffer's newline ends the line and moves the
// line map on; line notes (splices) are processed as the scan reaches them
// so that diagnostics carry the right line.
//
// A macro's expansion is a text context over its replacement, pushed on the
// scan; the newline ending the replacement pops it and the scan goes on
// where the invocation ended.  Each push or pop keeps the end of the line it
// leaves or returns to, so a line's end is looked for once per text however
// many expansions the line holds.  A macro is disabled from the push of its
// outermost context to the pop of that context, and its record counts its
// open contexts.  A disabled function-like macro may be entered again
// through the arguments it was given (its arguments are not expanded before
// they are put in, so "f(f(1))" enters it inside itself), while it is inside
// at most twenty expansions of itself; an invocation whose name, "(" or
// closing ")" comes from its own replacement, directly or through the
// replacements of the macros it invokes, refers to itself and is left as
// text with an error where the first expansion meets it.  Where each stretch
// of text comes from is kept for that (traditional-origin.h): a
// replacement's own text and, stretch by stretch, the arguments it holds.
// The text a line's expansions make is bounded only by memory.
#include "libprep/traditional.h"

#include <cstdlib>
#include <cstring>

#include "invariant.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/lex.h"
#include "libprep/line-clean.h"
#include "libprep/literal.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-run.h"
#include "libprep/traditional-internal.h"
#include "libprep/traditional-origin.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// Makes room for NEED more bytes at the output cursor.
void ensure_room(preproc_reader *reader, size_t need) {
  if (reader->trad_out_base &&
      size_t(reader->trad_out_limit - reader->trad_out_cur) >= need)
    return;
  size_t used = size_t(reader->trad_out_cur - reader->trad_out_base);
  size_t size = (used + need) * 3 / 2;
  reader->trad_out_base = static_cast<unsigned char *>(
      checked_realloc(reader->trad_out_base, size));
  reader->trad_out_cur = reader->trad_out_base + used;
  reader->trad_out_limit = reader->trad_out_base + size;
}

void put(preproc_reader *reader, const unsigned char *text, size_t length) {
  ensure_room(reader, length + 3);
  memcpy(reader->trad_out_cur, text, length);
  reader->trad_out_cur += length;
}

// Puts TEXT, NUL-terminated: the library's text, or a literal's.
void put_string(preproc_reader *reader, const unsigned char *text) {
  put(reader, text, strlen(reinterpret_cast<const char *>(text)));
}
void put_string(preproc_reader *reader, const char *text) {
  put_string(reader, reinterpret_cast<const unsigned char *>(text));
}

// The line the buffer's newline at CUR - 1 ends: the next one is wanted.
void end_line(preproc_reader *reader, input_buffer *buffer,
              const unsigned char *cur, bool in_args) {
  buffer->cur = cur;
  buffer->need_line = true;
  // As in the lexer, the buffer's last newline starts no new line.
  if (!(in_args && reader->state.in_directive) && cur < buffer->limit)
    advance_source_line(reader, 0);
}

// The comment BASE..END just read becomes one blank (in a directive other
// than a definition), disappears, or is kept, closed if it was OPEN.
void output_comment(preproc_reader *reader, const unsigned char *base,
                    const unsigned char *end, bool open, bool defining) {
  const preproc_options &opts = reader->opts;
  if (reader->state.in_directive && !defining) {
    put_string(reader, " ");
  } else if (!(opts.drop_comments ||
               (defining && opts.drop_comments_in_macros))) {
    put(reader, base, size_t(end - base));
    if (open)
      put_string(reader, "*/");
  }
}

// "/*" at BASE outside quotes: the comment is read and then replaced by a
// blank (in a directive other than a definition), dropped, or kept.  Kept
// in text that is RESCANNED (a definition, arguments being collected),
// where a newline would end the text, its line ends become blanks, as the
// line ends between arguments do.
const unsigned char *scan_comment(preproc_reader *reader,
                                  const unsigned char *base, bool defining,
                                  bool rescanned) {
  input_buffer *buffer = reader->buffer;
  location_t line = reader_current_line(reader);
  unsigned column = unsigned(base - buffer->line_base + 1);
  bool open = skip_block_comment(reader, base);
  if (open)
    preproc_error_at_line(reader, DL_ERROR, line, column,
                          "unterminated comment");
  comment_text comment = read_comment_text(reader, base);
  size_t from = size_t(reader->trad_out_cur - reader->trad_out_base);
  output_comment(reader, comment.text, comment.text + comment.length, open,
                 defining);
  if (rescanned)
    for (unsigned char *out = reader->trad_out_base + from;
         out < reader->trad_out_cur; ++out)
      if (*out == '\n')
        *out = ' ';
  return buffer->cur;
}

// Whether the line whose "#" is just before CUR is a directive.  In the
// assembler language, a "#" followed by anything but a directive name or
// the line's end is ordinary text: a comment, or a line number such as
// "# 33 "f.c"" that the assembler reads itself.
bool starts_directive(preproc_reader *reader, const unsigned char *cur) {
  const unsigned char *p = trad_skip_blanks(cur, true);
  if (*p == '\n')
    return true;
  bool assembler = reader->opts.language_row == LANG_ASM;
  if (char_is_digit(*p))
    return !assembler;
  if (!char_is_idstart(*p))
    return !assembler;
  const unsigned char *end = p;
  while (char_is_idnum(*end))
    ++end;
  ident_node *node = lookup_identifier(reader, p, size_t(end - p));
  return ident_is_directive(node) || !assembler;
}

// Runs the directive whose "#" is just before CUR.
void run_directive(preproc_reader *reader, input_buffer *buffer,
                   const unsigned char *cur) {
  buffer->cur = cur;
  dispatch_directive(reader, false);
  // A directive that left its line unread (one the directive machinery
  // does not know) must not have the rest of its line output as text.
  if (reader->buffer == buffer && !buffer->need_line) {
    const unsigned char *end = buffer->cur;
    while (*end != '\n')
      ++end;
    end_line(reader, buffer, end + 1, false);
  }
}

// A macro expansion being scanned: its text runs to the newline that ends
// it, after which scanning resumes where the invocation ended, with the
// line end known there as it was before the push.  Its text has ORIGIN,
// but for the arguments in it: the scan's runs from RUNS_BEGIN up to
// RUNS_END map it (none for a text without arguments), and CURSOR is the
// run the scan has reached.
struct text_context {
  ident_node *macro;
  unsigned char *owned; // freed when popped, or null
  const unsigned char *resume;
  const unsigned char *resume_line_start;
  const unsigned char *resume_line_end;
  const unsigned char *text;
  uint32_t origin;
  unsigned runs_begin;
  unsigned runs_end;
  unsigned cursor;
};

// What to do with the current identifier: 0 nothing; 1 a function-like
// macro name was seen and "(" is expected; 2 its arguments are collected.
// In an #if line: 3 after "defined", 4 inside its parentheses; 5 after
// "#", 6 after "#" and a name (an assertion), 7 inside its parentheses.
// States 3-7 keep macros unexpanded.
enum scan_state {
  STATE_NONE = 0,
  STATE_NAME = 1,
  STATE_ARGS = 2,
  STATE_DEFINED = 3,
  STATE_DEFINED_PAREN = 4,
  STATE_HASH = 5,
  STATE_ASSERTION = 6,
  STATE_ASSERTION_PAREN = 7,
};

// A built-in taking an operand whose name was output at NAME_OFFSET.
// BLANKS_END: only blanks are known to follow its name up to there.
struct pending_builtin {
  ident_node *node;
  size_t name_offset;
  size_t blanks_end;
};

struct line_scan {
  preproc_reader *reader;
  trad_macro_text *defining;
  bool in_args;
  const unsigned char *cur;
  unsigned char quote = 0; // the character that closes the open stretch
  text_context *contexts = nullptr;
  unsigned context_count = 0;
  unsigned context_capacity = 0;
  // The pending invocation.
  int state = STATE_NONE;
  ident_node *node = nullptr;
  size_t name_offset = 0;
  location_t name_line = 0; // where its errors are reported
  uint32_t name_origin = 0;  // the origin of the text its name was read from
  unsigned depth = 0;
  size_t *offsets = nullptr; // start and end output offsets of each argument
  unsigned offset_count = 0;
  unsigned offset_capacity = 0;
  // The origins of the arguments' text, by output offset.  Arguments are
  // copied to the output byte for byte: the text being scanned from
  // COLLECTED_FROM on goes to the output from COLLECTED_OUT on, and the
  // runs it crosses are added when the scan leaves the stretch (at a
  // comment, at the end of a text or line, at the closing ")").
  trad_origin_runs collected;
  const unsigned char *collected_from = nullptr;
  size_t collected_out = 0;
  // The origins of the expansions entered on this line, the runs of the
  // texts of the contexts, and where the last replacement's arguments went.
  trad_origin_tree origins;
  trad_origin_runs runs;
  trad_inserted_args inserted;
  // The built-ins taking an operand met in a directive whose ")" has not
  // closed an operand yet, innermost last: at the line's end each reads
  // what follows its name, as the token reader does.
  pending_builtin *pending = nullptr;
  unsigned pending_count = 0;
  unsigned pending_capacity = 0;
  // The stretch [line_start, line_end) of the text being scanned holds no
  // newline and *line_end is one: the end of the line is known for any
  // position inside it without looking again.
  const unsigned char *line_start = nullptr;
  const unsigned char *line_end = nullptr;
};

// The newline ending the line of the text being scanned at the cursor.
// It is looked for only when the cursor has left the known stretch: once
// per text, as a push or pop keeps the stretch of the text it returns to.
const unsigned char *current_line_end(line_scan *scan) {
  const unsigned char *cur = scan->cur;
  if (!scan->line_start || cur < scan->line_start || cur > scan->line_end) {
    const unsigned char *end = cur;
    while (*end != '\n')
      ++end;
    scan->line_start = cur;
    scan->line_end = end;
  }
  return scan->line_end;
}

// Scanning moves to other text: the known line end no longer applies.
void forget_line_end(line_scan *scan) { scan->line_start = scan->line_end = nullptr; }

// A function-like macro may be invoked again inside its own expansion,
// through its arguments, up to this many enclosing expansions of it.
constexpr unsigned MAX_REENTERED_EXPANSIONS = 20;

bool in_if_line(const preproc_reader *reader) {
  return reader->in_if_expression && reader->state.in_directive;
}

// An identifier of an #if line that is the operand of "defined" or of an
// assertion, or "defined" itself: true when it is not to be expanded.
bool if_line_operand(line_scan *scan, ident_node *node) {
  switch (scan->state) {
  case STATE_DEFINED_PAREN:
  case STATE_ASSERTION_PAREN:
    return true;
  case STATE_DEFINED:
    scan->state = STATE_NONE;
    return true;
  case STATE_HASH:
    scan->state = STATE_ASSERTION;
    return true;
  default:
    if (node != scan->reader->spec_nodes.n_defined)
      return false;
    scan->state = STATE_DEFINED;
    return true;
  }
}

size_t out_offset(const preproc_reader *reader) {
  return size_t(reader->trad_out_cur - reader->trad_out_base);
}

// How many expansions of the disabled NODE enclose the scan.  A user
// macro's record counts its text contexts as they are pushed and popped;
// a built-in's text is a number or a name in quotes, which invokes
// nothing, so a disabled built-in is in one expansion.
unsigned enclosing_expansions(const ident_node *node) {
  return ident_kind_of(node) == IDENT_MACRO ? node->value.macro->trad_expanding
                                            : 1;
}

// The origin of the text at POS, in the text being scanned.
uint32_t origin_at(line_scan *scan, const unsigned char *pos) {
  if (!scan->context_count)
    return 0;
  text_context &top = scan->contexts[scan->context_count - 1];
  if (top.runs_begin == top.runs_end)
    return top.origin;
  const trad_origin_run *runs = scan->runs.runs;
  const size_t offset = size_t(pos - top.text);
  while (top.cursor + 1 < top.runs_end && runs[top.cursor + 1].offset <= offset)
    ++top.cursor;
  return runs[top.cursor].origin;
}

// Arguments are collected from POS, in the text being scanned, on.
void collect_origins_from(line_scan *scan, const unsigned char *pos) {
  scan->collected_out = out_offset(scan->reader);
  scan->collected_from = pos;
  trad_origin_runs_add(&scan->collected, scan->collected_out, origin_at(scan, pos));
}

// The scan of arguments has reached POS, the text before it copied to the
// output since the last stretch began: the runs it crossed are collected.
void collect_origins_to(line_scan *scan, const unsigned char *pos) {
  VORN_ASSERT(out_offset(scan->reader) - scan->collected_out == size_t(pos - scan->collected_from),
              "arguments are copied byte for byte between comments and the ends of texts");
  if (!scan->context_count)
    return;
  text_context &top = scan->contexts[scan->context_count - 1];
  const trad_origin_run *runs = scan->runs.runs;
  const size_t offset = size_t(pos - top.text);
  while (top.cursor + 1 < top.runs_end && runs[top.cursor + 1].offset <= offset) {
    ++top.cursor;
    const unsigned char *start = top.text + runs[top.cursor].offset;
    trad_origin_runs_add(&scan->collected,
                         scan->collected_out + size_t(start - scan->collected_from),
                         runs[top.cursor].origin);
  }
}

// Whether the invocation of the disabled NODE whose "(" has just been read
// is NODE referring to itself: its name or its "(" derives from an
// expansion of NODE (its closing ")" is asked about when it comes).  NODE
// invoked again through the arguments it was given (or those of a macro it
// invokes) is not.
bool refers_to_itself(line_scan *scan, const ident_node *node) {
  return trad_origin_derives_from(&scan->origins, scan->name_origin, node) ||
         trad_origin_derives_from(&scan->origins, origin_at(scan, scan->cur - 1), node);
}

// The origin of the ")" that has just closed the arguments, the last
// character collected (a run may start just after it).
uint32_t closing_paren_origin(const line_scan *scan) {
  const trad_origin_runs &collected = scan->collected;
  const size_t paren = out_offset(scan->reader) - 1;
  unsigned last = collected.count - 1;
  if (collected.runs[last].offset > paren)
    --last;
  return collected.runs[last].origin;
}

// Scanning continues in TEXT (ended by a newline) as NODE's expansion,
// whose own text has ORIGIN and whose arguments the scan's runs from
// RUNS_BEGIN on map.
void push_text(line_scan *scan, ident_node *node, const unsigned char *text,
               unsigned char *owned, uint32_t origin, unsigned runs_begin) {
  if (scan->context_count == scan->context_capacity) {
    scan->context_capacity = scan->context_capacity * 2 + 4;
    scan->contexts = static_cast<text_context *>(checked_realloc(
        scan->contexts, scan->context_capacity * sizeof(text_context)));
  }
  if (ident_kind_of(node) == IDENT_MACRO)
    ++node->value.macro->trad_expanding;
  scan->contexts[scan->context_count++] = {
      node,       owned,  scan->cur,  scan->line_start,     scan->line_end,
      text,       origin, runs_begin, scan->runs.count, runs_begin};
  ident_set_flags(node, IDENT_DISABLED);
  scan->cur = text;
  forget_line_end(scan);
}

void pop_text(line_scan *scan) {
  text_context &top = scan->contexts[--scan->context_count];
  free(top.owned);
  scan->runs.count = top.runs_begin;
  // Back in the buffer's text with no invocation pending, no origin is
  // referred to any more.
  if (!scan->context_count && scan->state != STATE_NAME && scan->state != STATE_ARGS)
    trad_origin_tree_clear(&scan->origins);
  scan->cur = top.resume;
  scan->line_start = top.resume_line_start;
  scan->line_end = top.resume_line_end;
  // The outermost expansion of the macro enables it again; a built-in's
  // expansion is never inside another of it.
  if (ident_kind_of(top.macro) != IDENT_MACRO ||
      --top.macro->value.macro->trad_expanding == 0)
    ident_clear_flags(top.macro, IDENT_DISABLED);
}

void recursion_error(preproc_reader *reader, const ident_node *node) {
  preproc_error_here(reader, DL_ERROR,
                     "detected recursion whilst expanding macro \"%s\"",
                     reinterpret_cast<const char *>(node->text));
}

void mark_used(preproc_reader *reader, ident_node *node) {
  if (ident_kind_of(node) != IDENT_MACRO)
    return;
  if (!ident_has_flag(node, IDENT_USED))
    _cpp_notify_macro_use(reader, node, reader_current_line(reader));
  node->value.macro->bits |= MACRO_USED;
}

// Built-ins that take an operand in parentheses: the run of kinds from
// BT_HAS_ATTRIBUTE to BT_HAS_INCLUDE_NEXT.
static_assert(BT_HAS_STD_ATTRIBUTE == BT_HAS_ATTRIBUTE + 1 &&
                  BT_HAS_BUILTIN == BT_HAS_ATTRIBUTE + 2 &&
                  BT_HAS_INCLUDE == BT_HAS_ATTRIBUTE + 3 &&
                  BT_HAS_INCLUDE_NEXT == BT_HAS_ATTRIBUTE + 4,
              "the built-ins taking an operand are one run of kinds");
bool builtin_takes_operand(const ident_node *node) {
  return ident_kind_of(node) == IDENT_BUILTIN &&
         node->value.builtin_kind >= BT_HAS_ATTRIBUTE &&
         node->value.builtin_kind <= BT_HAS_INCLUDE_NEXT;
}

// TEXT[0..LENGTH) and a newline, in memory of its own: a text to scan.
unsigned char *line_copy(const unsigned char *text, size_t length) {
  unsigned char *copy = static_cast<unsigned char *>(checked_malloc(length + 1));
  memcpy(copy, text, length);
  copy[length] = '\n';
  return copy;
}

// A built-in's text, as a text to scan.
unsigned char *builtin_text_line(const unsigned char *text) {
  return line_copy(text, strlen(reinterpret_cast<const char *>(text)));
}

// An object-like macro or operand-less built-in NODE whose name was output
// at NAME, read from text of origin ORIGIN: its text replaces the name.
// The text keeps ORIGIN: only a function-like macro is asked whether it
// refers to itself (a disabled object-like one always does), and the
// invocations the text holds derive from ORIGIN's macros as they would
// through NODE.
void expand_object_like(line_scan *scan, ident_node *node,
                        unsigned char *name, uint32_t origin) {
  preproc_reader *reader = scan->reader;
  if (ident_has_flag(node, IDENT_DISABLED)) {
    recursion_error(reader, node);
    return;
  }
  reader->trad_out_cur = name;
  if (ident_kind_of(node) == IDENT_MACRO) {
    mark_used(reader, node);
    push_text(scan, node, node->value.macro->expansion.text, nullptr, origin,
              scan->runs.count);
    return;
  }
  unsigned char *copy = builtin_text_line(
      _cpp_builtin_macro_text(reader, node, reader_current_line(reader)));
  push_text(scan, node, copy, copy, origin, scan->runs.count);
}

void add_pending(line_scan *scan, const pending_builtin &pending) {
  if (scan->pending_count == scan->pending_capacity) {
    scan->pending_capacity = scan->pending_capacity * 2 + 4;
    scan->pending = static_cast<pending_builtin *>(checked_realloc(
        scan->pending, scan->pending_capacity * sizeof(pending_builtin)));
  }
  scan->pending[scan->pending_count++] = pending;
}

void add_offset(line_scan *scan, size_t offset) {
  if (scan->offset_count == scan->offset_capacity) {
    scan->offset_capacity = scan->offset_capacity * 2 + 8;
    scan->offsets = static_cast<size_t *>(checked_realloc(
        scan->offsets, scan->offset_capacity * sizeof(size_t)));
  }
  scan->offsets[scan->offset_count++] = offset;
}

bool blank_text(const unsigned char *p, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!char_is_nvspace(p[i]))
      return false;
  return true;
}

// Whether the scan is of a directive's own line, not of an operand being
// expanded again.  A built-in taking an operand runs there only: outside
// directives (where such built-ins are not allowed), and within an operand,
// the text stays as it is.  The end of that line ends every invocation.
bool on_directive_line(const preproc_reader *reader) {
  return reader->state.in_directive && !reader->overlay_active;
}

bool is_include_query(const ident_node *node) {
  return node->value.builtin_kind == BT_HAS_INCLUDE ||
         node->value.builtin_kind == BT_HAS_INCLUDE_NEXT;
}

// The output from FROM on, the raw text of built-in NODE's operand from its
// "(" up to the ")" closing it, scanned again over the buffer so that the
// macros in it are expanded as text (an include query's "<...>" is one
// stretch, as in an #include line): the expanded text, in memory of its
// own, and its length in *LENGTH.
unsigned char *expanded_operand(line_scan *scan, const ident_node *node, size_t from,
                                size_t *length) {
  preproc_reader *reader = scan->reader;
  reader_state &state = reader->state;
  input_buffer *buffer = reader->buffer;
  const bool need_line = buffer->need_line;
  const size_t expanded = out_offset(reader);
  unsigned char *operand = line_copy(reader->trad_out_base + from, expanded - from);
  const uint8_t angled = state.angled_headers;
  state.angled_headers = is_include_query(node);
  _cpp_push_line_overlay(reader, operand, expanded - from);
  _cpp_trad_scan_line(reader, nullptr, true);
  _cpp_pop_line_overlay(reader);
  buffer->need_line = need_line;
  state.angled_headers = angled;
  free(operand);
  *length = out_offset(reader) - expanded;
  operand = line_copy(reader->trad_out_base + expanded, *length);
  reader->trad_out_cur = reader->trad_out_base + expanded;
  return operand;
}

// Writes the spelling of the tokens the lexer has looked ahead at and not
// given out (up to an EOF), each after a blank.
void put_lookaheads(preproc_reader *reader) {
  token_run *run = reader->cur_run;
  const preproc_token *token = reader->cur_token;
  for (unsigned i = 0; i < reader->lookaheads; ++i, ++token) {
    if (token == run->limit) {
      run = run->next;
      token = run->base;
    }
    if (token->kind == TK_EOF) return;
    put_string(reader, " ");
    const unsigned char *text = cpp_token_text(reader, token);
    put_string(reader, text);
  }
}

// The built-in PENDING, taking an operand, reads its operand from TEXT
// (LENGTH bytes, its macros expanded), as tokens from an overlay, with
// expansion prevented: its names have been expanded, and a macro of this
// mode is a text that the token reader cannot enter.  Its name and TEXT
// are replaced by its value.  TEXT is its "(operand)", whose rest is its
// own, or, without "(", the rest of the line (KEEP_REST): what it leaves
// unread there follows its value, read by the directive next, as after the
// token reader's built-in.
void run_operand_builtin(line_scan *scan, const pending_builtin &pending,
                         unsigned char *text, size_t length, bool keep_rest) {
  preproc_reader *reader = scan->reader;
  input_buffer *buffer = reader->buffer;
  const bool need_line = buffer->need_line;
  _cpp_push_line_overlay(reader, text, length);
  ++reader->state.prevent_expansion;
  const unsigned char *value =
      _cpp_builtin_macro_text(reader, pending.node, reader_current_line(reader));
  --reader->state.prevent_expansion;
  reader->trad_out_cur = reader->trad_out_base + pending.name_offset;
  put_string(reader, value);
  if (keep_rest) {
    put_lookaheads(reader);
    if (buffer->cur < buffer->limit) {
      put_string(reader, " ");
      put(reader, buffer->cur, size_t(buffer->limit - buffer->cur));
    }
  }
  // What the built-in looked at is the lexer's; the directive's own tokens
  // are lexed from the text put out here.
  reader->lookaheads = 0;
  _cpp_pop_line_overlay(reader);
  buffer->need_line = need_line;
  free(text);
}

// The built-in, whose "(operand)" has just been output, replaces its
// invocation.
void expand_operand_builtin(line_scan *scan) {
  if (!on_directive_line(scan->reader))
    return;
  const pending_builtin pending = scan->pending[--scan->pending_count];
  size_t length;
  unsigned char *text = expanded_operand(scan, pending.node, scan->offsets[0] - 1, &length);
  run_operand_builtin(scan, pending, text, length, false);
}

// The directive line has ended: each built-in still waiting for its
// operand, one without "(", innermost first, reads the line after its name
// (expanded already).
void finish_pending_builtins(line_scan *scan) {
  preproc_reader *reader = scan->reader;
  while (scan->pending_count) {
    const pending_builtin pending = scan->pending[--scan->pending_count];
    size_t after = pending.name_offset + pending.node->length;
    size_t length = out_offset(reader) - after;
    unsigned char *text = line_copy(reader->trad_out_base + after, length);
    run_operand_builtin(scan, pending, text, length, true);
  }
}

// The ")" closing the arguments has been output: the invocation's text is
// replaced by the macro's replacement for the arguments.
void finish_invocation(line_scan *scan) {
  preproc_reader *reader = scan->reader;
  ident_node *node = scan->node;
  scan->state = STATE_NONE;
  collect_origins_to(scan, scan->cur);
  add_offset(scan, out_offset(reader) - 1);
  unsigned argc = scan->offset_count / 2;
  mark_used(reader, node);
  if (ident_kind_of(node) != IDENT_MACRO) {
    expand_operand_builtin(scan);
    return;
  }
  // A disabled macro whose ")" comes from its own expansion refers to
  // itself, however its name and "(" came: that expansion would close
  // every invocation of it the same way, one level deeper each time.
  if (ident_has_flag(node, IDENT_DISABLED) &&
      trad_origin_derives_from(&scan->origins, closing_paren_origin(scan), node)) {
    recursion_error(reader, node);
    return;
  }
  macro_record *macro = node->value.macro;
  const unsigned char *base = reader->trad_out_base;
  if (argc == 1 && macro->param_count == 0 &&
      blank_text(base + scan->offsets[0], scan->offsets[1] - scan->offsets[0]))
    argc = 0;
  if (!check_argument_count(reader, macro, node, argc))
    return;
  const unsigned char **args = static_cast<const unsigned char **>(
      checked_malloc((argc + 1) * sizeof(unsigned char *)));
  size_t *lengths =
      static_cast<size_t *>(checked_malloc((argc + 1) * sizeof(size_t)));
  for (unsigned i = 0; i < argc; ++i) {
    args[i] = base + scan->offsets[2 * i];
    lengths[i] = scan->offsets[2 * i + 1] - scan->offsets[2 * i];
  }
  trad_macro_text text = trad_record_text(macro);
  size_t length;
  unsigned char *replacement = trad_replacement(&text, args, lengths, &length, &scan->inserted);
  free(args);
  free(lengths);
  const uint32_t origin = trad_origin_add(&scan->origins, node, scan->name_origin);
  const unsigned runs_begin = scan->runs.count;
  trad_origin_runs_of_replacement(&scan->runs, origin, &scan->inserted, &scan->collected,
                                  scan->offsets);
  reader->trad_out_cur = reader->trad_out_base + scan->name_offset;
  push_text(scan, node, replacement, replacement, origin, runs_begin);
}

// "(" outside quotes.
void open_paren(line_scan *scan) {
  if (scan->state == STATE_ARGS) {
    ++scan->depth;
    return;
  }
  if (scan->state == STATE_DEFINED || scan->state == STATE_ASSERTION) {
    ++scan->state;
    return;
  }
  if (scan->state != STATE_NAME)
    return;
  ident_node *node = scan->node;
  if (ident_has_flag(node, IDENT_DISABLED) &&
      (refers_to_itself(scan, node) ||
       enclosing_expansions(node) > MAX_REENTERED_EXPANSIONS)) {
    recursion_error(scan->reader, node);
    scan->state = STATE_NONE;
    return;
  }
  scan->state = STATE_ARGS;
  scan->depth = 1;
  scan->offset_count = 0;
  scan->collected.count = 0;
  collect_origins_from(scan, scan->cur);
  add_offset(scan, out_offset(scan->reader));
}

// "," or ")" outside quotes.
void argument_punctuator(line_scan *scan, unsigned char c) {
  if (c == ')' && (scan->state == STATE_DEFINED_PAREN ||
                   scan->state == STATE_ASSERTION_PAREN))
    scan->state = STATE_NONE;
  if (scan->state != STATE_ARGS)
    return;
  if (c == ')' && scan->depth == 1) {
    finish_invocation(scan);
  } else if (c == ')') {
    --scan->depth;
  } else if (scan->depth == 1) {
    add_offset(scan, out_offset(scan->reader) - 1);
    add_offset(scan, out_offset(scan->reader));
  }
}

// "/*" at BASE inside a macro's text: the comment runs to "*/" or the
// newline.
const unsigned char *scan_text_comment(line_scan *scan,
                                       const unsigned char *base) {
  preproc_reader *reader = scan->reader;
  const unsigned char *end = base + 2;
  while (*end != '\n' && !(end[0] == '*' && end[1] == '/'))
    ++end;
  bool open = *end == '\n';
  if (open)
    preproc_error_here(reader, DL_ERROR, "unterminated comment");
  else
    end += 2;
  output_comment(reader, base, end, open, scan->defining != nullptr);
  return end;
}

// A directive's line has ended inside the argument list of the pending
// invocation, which is the outermost open one: names are not expanded
// among arguments.  The list is dropped with the rest of the line: a
// macro's name stays, unexpanded, as the token reader leaves it, and a
// built-in taking an operand gives 0, its value for an operand in error.
// The directive reads no more than that, so it reports nothing else of it.
void abandon_invocation(line_scan *scan) {
  preproc_reader *reader = scan->reader;
  const ident_node *node = scan->node;
  scan->state = STATE_NONE;
  reader->trad_out_cur = reader->trad_out_base + scan->name_offset;
  if (ident_kind_of(node) == IDENT_MACRO) {
    put(reader, node->text, node->length);
    return;
  }
  VORN_ASSERT(scan->pending_count && scan->pending[scan->pending_count - 1].node == node,
              "a built-in is pending from its name on a directive line, and nothing "
              "after its \"(\" is expanded");
  --scan->pending_count;
  put_string(reader, "0");
}

// The buffer's newline has ended the line.  A pending invocation continues
// on the next line (outside directives); true when scanning goes on.
bool continue_invocation(line_scan *scan) {
  preproc_reader *reader = scan->reader;
  if (scan->state != STATE_NAME && scan->state != STATE_ARGS)
    return false;
  bool next = !reader->state.in_directive && _cpp_get_fresh_line(reader);
  // A directive line ends the invocation; it is run as usual.
  if (next && *reader->buffer->cur == '#')
    next = false;
  if (!next) {
    if (scan->state == STATE_ARGS) {
      preproc_error_at_line(reader, DL_ERROR, scan->name_line, 0,
                            "unterminated argument list invoking macro \"%s\"",
                            reinterpret_cast<const char *>(scan->node->text));
      if (on_directive_line(reader))
        abandon_invocation(scan);
    }
    return false;
  }
  scan->cur = reader->buffer->cur;
  if (scan->state == STATE_ARGS) {
    put_string(reader, " ");
    collect_origins_from(scan, scan->cur);
  }
  forget_line_end(scan);
  return true;
}

// An identifier starting at BASE (already output): a parameter of the
// macro being defined cuts a block, and a macro is expanded or awaits its
// arguments.
const unsigned char *scan_identifier(line_scan *scan,
                                     const unsigned char *base) {
  preproc_reader *reader = scan->reader;
  trad_macro_text *defining = scan->defining;
  const unsigned char *end = base + 1;
  bool dollar = reader->opts.dollar_in_identifiers;
  while (char_is_idnum(*end) || (*end == '$' && dollar))
    ++end;
  put(reader, base + 1, size_t(end - base - 1));
  if (reader->state.skipping)
    return end;
  ident_node *node = lookup_identifier(reader, base, size_t(end - base));
  unsigned char *name = reader->trad_out_cur - (end - base);
  if (defining && ident_kind_of(node) == IDENT_MACRO_ARG) {
    trad_append_block(defining, reader->trad_out_base,
                      size_t(name - reader->trad_out_base),
                      uint16_t(node->value.argument_index));
    reader->trad_out_cur = reader->trad_out_base;
    return end;
  }
  // Arguments are collected as they stand: a "defined" among them is read
  // when the replacement is.
  if (scan->state == STATE_ARGS)
    return end;
  if (in_if_line(reader) && if_line_operand(scan, node))
    return end;
  scan->state = STATE_NONE;
  if (reader->state.prevent_expansion || !ident_is_macro(node))
    return end;
  // _Pragma is an operator of the token form only.
  if (ident_kind_of(node) == IDENT_BUILTIN && node->value.builtin_kind == BT_PRAGMA)
    return end;
  if (ident_kind_of(node) == IDENT_MACRO &&
      (node->value.macro->bits & MACRO_KIND_MASK) != MACRO_KIND_TRADITIONAL)
    return end;
  reader->guard.valid = false;
  bool fun_like = ident_kind_of(node) == IDENT_MACRO
                      ? macro_is_funlike(node->value.macro)
                      : builtin_takes_operand(node);
  const uint32_t origin = origin_at(scan, base);
  scan->cur = end;
  if (!fun_like) {
    expand_object_like(scan, node, name, origin);
    return scan->cur;
  }
  scan->name_origin = origin;
  scan->state = STATE_NAME;
  scan->node = node;
  scan->name_offset = size_t(name - reader->trad_out_base);
  // In a directive, its errors are reported at the directive's line.
  scan->name_line = preproc_current_diagnostic_location(reader);
  if (ident_kind_of(node) == IDENT_BUILTIN && on_directive_line(reader))
    add_pending(scan, {node, scan->name_offset, scan->name_offset + node->length});
  return end;
}

// Whether the "<" just output starts the header name of an include query
// without "(" on a directive line: only blanks came out between the
// query's name and it.  Macros invoked there put out their text in place
// of their invocations, so a header name a macro makes is one stretch, as
// in an #include line.
bool starts_query_header_name(line_scan *scan) {
  if (!scan->pending_count || scan->state == STATE_ARGS)
    return false;
  pending_builtin &query = scan->pending[scan->pending_count - 1];
  if (!is_include_query(query.node))
    return false;
  const unsigned char *out = scan->reader->trad_out_base;
  const size_t less = out_offset(scan->reader) - 1;
  while (query.blanks_end < less && char_is_nvspace(out[query.blanks_end]))
    ++query.blanks_end;
  return query.blanks_end == less;
}

bool scan_line(line_scan *scan) {
  preproc_reader *reader = scan->reader;
  const bool dollar = reader->opts.dollar_in_identifiers;
  scan->cur = reader->buffer->cur;
  for (;;) {
    input_buffer *buffer = reader->buffer;
    const unsigned char *cur = scan->cur;
    const bool in_text = scan->context_count != 0;
    ensure_room(reader, size_t(current_line_end(scan) - cur) + 3);
    if (!in_text && !scan->in_args && !reader->overlay_active &&
        buffer->cur_note < buffer->notes_used &&
        buffer->notes[buffer->cur_note].pos <= cur) {
      buffer->cur = cur;
      _cpp_process_line_notes(reader, false);
    }
    const unsigned char *base = cur;
    unsigned char c = *cur++;
    scan->cur = cur;
    if (c == '\n') {
      if (in_text) {
        if (scan->state == STATE_ARGS)
          collect_origins_to(scan, base);
        pop_text(scan);
        if (scan->state == STATE_ARGS)
          collect_origins_from(scan, scan->cur);
        continue;
      }
      end_line(reader, buffer, cur, scan->in_args);
      if (continue_invocation(scan))
        continue;
      finish_pending_builtins(scan);
      return true;
    }
    *reader->trad_out_cur++ = c;
    if (char_is_nvspace(c))
      continue;
    const int state = scan->state;
    unsigned char &quote = scan->quote;
    if (c == '"' || c == '\'') {
      if (!quote)
        quote = c;
      else if (c == quote)
        quote = 0;
    } else if (c == '\\') {
      if (*cur == '"' || *cur == '\'' || *cur == '\\') {
        *reader->trad_out_cur++ = *cur;
        scan->cur = cur + 1;
      }
    } else if (c == '<' && !quote &&
               (reader->state.angled_headers || starts_query_header_name(scan))) {
      quote = '>';
    } else if (c == '>' && quote == '>') {
      quote = 0;
    } else if (c == '/' && *cur == '*' && !quote) {
      --reader->trad_out_cur;
      const bool collecting = scan->state == STATE_ARGS;
      if (collecting)
        collect_origins_to(scan, base);
      cur = in_text ? scan_text_comment(scan, base)
                    : scan_comment(reader, base, scan->defining != nullptr,
                                   scan->defining || collecting);
      scan->cur = cur;
      if (collecting)
        collect_origins_from(scan, cur);
      continue;
    } else if (c == '#' && !in_text && base == buffer->line_base &&
               !reader->state.in_directive && !reader->overlay_active &&
               !scan->in_args && starts_directive(reader, cur)) {
      --reader->trad_out_cur;
      run_directive(reader, buffer, cur);
      return false;
    } else if (c == '#' && !quote && in_if_line(reader)) {
      scan->state = STATE_HASH;
    } else if ((char_is_idstart(c) || (c == '$' && dollar)) &&
               (!quote || scan->defining)) {
      scan->cur = scan_identifier(scan, base);
      continue;
    } else if (c == '(' && !quote) {
      open_paren(scan);
    } else if ((c == ',' || c == ')') && !quote) {
      argument_punctuator(scan, c);
    }
    if (state == scan->state &&
        (state == STATE_NAME || state == STATE_DEFINED ||
         state == STATE_HASH || state == STATE_ASSERTION))
      scan->state = STATE_NONE;
    if (!reader->state.in_directive)
      reader->guard.valid = false;
  }
}

} // namespace

const unsigned char *trad_skip_blanks(const unsigned char *p, bool comments) {
  for (;;) {
    if (char_is_hspace(*p)) {
      ++p;
    } else if (comments && p[0] == '/' && p[1] == '*') {
      const unsigned char *q = p + 2;
      while (*q != '\n' && !(q[0] == '*' && q[1] == '/'))
        ++q;
      if (*q == '\n')
        return p;
      p = q + 2;
    } else {
      return p;
    }
  }
}

void _cpp_push_line_overlay(preproc_reader *reader, const unsigned char *text,
                            size_t length) {
  input_buffer *buffer = reader->buffer;
  reader->overlay_buffer = buffer;
  reader->overlay_saved_cur = buffer->cur;
  reader->overlay_saved_rlimit = buffer->limit;
  reader->overlay_saved_line_base = buffer->line_base;
  reader->overlay_saved_next_line = buffer->next_line;
  reader->overlay_active = true;
  buffer->need_line = false;
  buffer->cur = buffer->line_base = text;
  buffer->limit = text + length;
  // The overlay is one line: nothing follows it (a comment left open in it
  // must not read on in the buffer underneath).
  buffer->next_line = buffer->limit;
}

void _cpp_pop_line_overlay(preproc_reader *reader) {
  input_buffer *buffer = reader->overlay_buffer;
  buffer->cur = reader->overlay_saved_cur;
  buffer->limit = reader->overlay_saved_rlimit;
  buffer->line_base = reader->overlay_saved_line_base;
  buffer->next_line = reader->overlay_saved_next_line;
  buffer->need_line = true;
  reader->overlay_buffer = nullptr;
  reader->overlay_active = false;
}

bool _cpp_trad_scan_line(preproc_reader *reader, trad_macro_text *defining,
                         bool in_args) {
  line_scan scan;
  scan.reader = reader;
  scan.defining = defining;
  scan.in_args = in_args;
  bool result = scan_line(&scan);
  free(scan.contexts);
  free(scan.offsets);
  free(scan.pending);
  free(scan.collected.runs);
  free(scan.runs.runs);
  free(scan.origins.nodes);
  free(scan.inserted.args);
  return result;
}

bool trad_next_line(preproc_reader *reader) {
  for (;;) {
    input_buffer *buffer = reader->buffer;
    if (!buffer)
      return false;
    if (buffer->need_line && !_cpp_get_fresh_line(reader)) {
      pop_input_buffer(reader);
      return false;
    }
    reader->trad_out_cur = reader->trad_out_base;
    reader->trad_out_line = reader_current_line(reader);
    if (_cpp_trad_scan_line(reader, nullptr, false) && !reader->state.skipping)
      return true;
  }
}
