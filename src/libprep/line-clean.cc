// Line cleaning and line notes; see line-clean.h for the algorithm.
#include "libprep/line-clean.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "support/byte-set.h"
#include "libprep/errors.h"
#include "libprep/ident-table.h"
#include "libprep/input-buffer.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/char-class.h"

unsigned char trigraph_translation[256];

void init_trigraph_translation() {
  static const char pairs[] = "=#([/\\)]'^<{!|>}-~";
  for (const char *p = pairs; *p; p += 2)
    trigraph_translation[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
}

namespace {

// The bytes the line scanner must look at: line ends, backslashes (a
// splice) and question marks (a trigraph).  Everything else is copied, or
// passed over while nothing has been removed from the line yet.
constexpr byte_set line_scan = make_byte_set("\n\r\\?");

}  // namespace

// The scanner passes over ordinary bytes with one look-up each in a table
// built at compile time, so it has nothing to prepare.
void _cpp_setup_line_scanner() {}

void push_line_note(input_buffer *buffer, const unsigned char *pos, unsigned type) {
  if (buffer->notes_used == buffer->notes_cap) {
    buffer->notes_cap = buffer->notes_cap * 2 + 200;
    buffer->notes = static_cast<line_note *>(
        checked_realloc(buffer->notes, buffer->notes_cap * sizeof(line_note)));
  }
  buffer->notes[buffer->notes_used].pos = pos;
  buffer->notes[buffer->notes_used].type = type;
  ++buffer->notes_used;
}

namespace {

// Whether only white space that may stand between a backslash and the
// newline it splices (space, tab, vertical tab, form feed, NUL) lies
// between FROM and TO.
bool only_splice_blanks(const unsigned char *from, const unsigned char *to) {
  for (; from < to; ++from)
    if (!char_is_nvspace(*from)) return false;
  return true;
}

// The bytes of the line end at S: "\r\n" is one line end, except that the
// newline terminating the text is never swallowed into a pair (the text
// must stay terminated whatever precedes its end).
size_t newline_length(const input_buffer *buffer, const unsigned char *s) {
  return s[0] == '\r' && s[1] == '\n' && s + 1 != buffer->limit ? 2 : 1;
}

// Ends the logical line at D (the cleaned text's end) and records where the
// next physical line starts.
void end_line(input_buffer *buffer, unsigned char *d, const unsigned char *next_line) {
  *d = '\n';
  buffer->line_end = d;
  push_line_note(buffer, d + 1, NOTE_LINE_END);
  buffer->next_line = next_line;
}

// A clean buffer: its line ends at the first "\n" or "\r" ("\r\n" is one
// line end).
void prepare_clean_line(input_buffer *buffer, unsigned char *s) {
  while (*s != '\n' && *s != '\r') ++s;
  end_line(buffer, s, s + newline_length(buffer, s));
}

// The scan proper.  S reads the physical text and D writes the cleaned
// line; they are equal until a splice or a replaced trigraph has removed
// bytes.  BACKSLASH is the cleaned position of the last backslash.
void prepare_dirty_line(preproc_reader *reader, input_buffer *buffer, unsigned char *s) {
  unsigned char *d = s;
  unsigned char *backslash = nullptr;
  bool trigraphs = reader->opts.trigraphs_on;
  for (;;) {
    // Ordinary bytes: nothing to do while the line is unchanged, else
    // moved down over what was removed.
    if (d == s) {
      while (!line_scan.has[*s]) ++s;
      d = s;
    } else {
      while (!line_scan.has[*s]) *d++ = *s++;
    }
    unsigned char c = *s;
    if (c == '\n' || c == '\r') {
      size_t newline = newline_length(buffer, s);
      if (s != buffer->limit && backslash && only_splice_blanks(backslash + 1, d)) {
        push_line_note(buffer, backslash, d == backslash + 1 ? NOTE_SPLICE : NOTE_SPACED_SPLICE);
        d = backslash;
        backslash = nullptr;
        s += newline;
        continue;
      }
      end_line(buffer, d, s + newline);
      return;
    }
    if (c == '?' && s[1] == '?' && trigraph_translation[s[2]]) {
      push_line_note(buffer, d, s[2]);
      if (trigraphs) {
        unsigned char translated = trigraph_translation[s[2]];
        if (translated == '\\') backslash = d;
        *d++ = translated;
        s += 3;
        continue;
      }
    } else if (c == '\\') {
      backslash = d;
    }
    *d++ = c;
    ++s;
  }
}

// The line note check inside comments: only the ??/ trigraph is reported,
// as converted when it made a splice (the next note is at its position) and
// as ignored when nothing but horizontal white space follows it on the line.
bool report_trigraph_in_comment(const input_buffer *buffer, const line_note *note, bool on) {
  if (note->type != '/') return false;
  if (on) {
    return buffer->cur_note < buffer->notes_used &&
           buffer->notes[buffer->cur_note].pos == note->pos;
  }
  const unsigned char *p = note->pos + 3;
  while (char_is_blank(*p)) ++p;
  return *p == '\n';
}

}  // namespace

void _cpp_prepare_line(preproc_reader *reader) {
  input_buffer *buffer = reader->buffer;
  buffer->cur_note = 0;
  buffer->notes_used = 0;
  buffer->cur = buffer->line_base = buffer->next_line;
  buffer->need_line = false;
  // The buffer's text is the reader's own copy: cleaning edits it in place.
  unsigned char *s = const_cast<unsigned char *>(buffer->next_line);
  if (buffer->from_stage3)
    prepare_clean_line(buffer, s);
  else
    prepare_dirty_line(reader, buffer, s);
}

void advance_source_line(preproc_reader *reader, unsigned max_column_hint) {
  linemap_set *set = reader->line_maps;
  if (!set) return;
  const ordinary_map *map = linemap_last_ordinary_map(set);
  if (!map) return;
  uint32_t line = ordinary_map_line(map, set->highest_line);
  linemap_begin_line(set, line + 1, max_column_hint);
}

void _cpp_process_line_notes(preproc_reader *reader, bool in_comment) {
  input_buffer *buffer = reader->buffer;
  for (;;) {
    if (buffer->cur_note >= buffer->notes_used) return;
    const line_note *note = &buffer->notes[buffer->cur_note];
    // The sentinel after the line's newline is never handled: the lexer
    // fetches a new line (and new notes) before its cursor gets past it.
    if (note->pos > buffer->cur || note->type == NOTE_LINE_END) return;
    ++buffer->cur_note;
    unsigned column = unsigned(note->pos - buffer->line_base + 1);
    location_t line = reader_current_line(reader);

    if (note->type == NOTE_SPLICE || note->type == NOTE_SPACED_SPLICE) {
      if (note->type == NOTE_SPACED_SPLICE && !in_comment)
        preproc_warning_at_line(reader, PW_NONE, line, column,
                                "backslash and newline separated by space");
      // The text's terminating newline ended the line (it lies past the
      // limit), and nothing follows the splice on it: the file ends in a
      // backslash-newline.  A splice earlier in a last line that merely
      // lacks its own newline is no such end.
      if (buffer->next_line > buffer->limit && note->pos == buffer->line_end) {
        preproc_pedwarning_at_line(reader, PW_NONE, line, column,
                                   "backslash-newline at end of file");
        buffer->next_line = buffer->limit;
      }
      buffer->line_base = note->pos;
      advance_source_line(reader, 0);
    } else if (note->type < 256 && trigraph_translation[note->type]) {
      bool on = reader->opts.trigraphs_on;
      if (reader->opts.trigraph_warning &&
          (!in_comment || report_trigraph_in_comment(buffer, note, on))) {
        if (on)
          preproc_warning_at_line(reader, PW_TRIGRAPHS, line, column,
                                  "trigraph ??%c converted to %c", int(note->type),
                                  int(trigraph_translation[note->type]));
        else
          preproc_warning_at_line(reader, PW_TRIGRAPHS, line, column,
                                  "trigraph ??%c ignored, use -trigraphs to enable",
                                  int(note->type));
      }
    } else if (note->type != NOTE_HANDLED) {
      VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "_cpp_process_line_notes",
                          "a note is a splice, a trigraph, the line's end, or one already handled");
    }
  }
}

bool token_is_identifier(const preproc_token *token, const char *text) {
  return token->kind == TK_NAME &&
         strcmp(reinterpret_cast<const char *>(token->value.ident.node->text), text) == 0;
}
