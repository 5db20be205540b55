// Tracking of Unicode bidirectional control characters.
//
// The embedding, override and isolate controls open contexts that a PDF or
// PDI closes; text that leaves a context open can display in an order that
// differs from the order the compiler reads it in.  The lexer reports each
// control character it meets in identifiers, literals and comments; a
// process-wide stack keeps the open contexts, and at the end of each such
// token (or comment line) the contexts still open are reported and the
// stack is emptied.
#ifndef VORN_LIBPREP_BIDI_H
#define VORN_LIBPREP_BIDI_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map.h"

struct preproc_reader;

enum bidi_kind : uint32_t {
  BIDI_NONE = 0,
  BIDI_LRE = 1,
  BIDI_RLE = 2,
  BIDI_LRO = 3,
  BIDI_RLO = 4,
  BIDI_LRI = 5,
  BIDI_RLI = 6,
  BIDI_FSI = 7,
  BIDI_PDF = 8,
  BIDI_PDI = 9,
  BIDI_LRM = 10,
  BIDI_RLM = 11,
};

enum bidi_frame_flag : uint8_t {
  BIDI_FRAME_PDF = 1,  // an embedding or override, closed by PDF
  BIDI_FRAME_UCN = 2,  // opened by a UCN
};

struct bidi_frame {
  location_t location;  // the opening character, with its range
  uint32_t kind;
  uint8_t flags;
};

// The open contexts: 16 frames inline, the rest in a heap vector that
// starts at 16 frames and doubles.
struct bidi_stack {
  static const uint32_t INLINE_FRAMES = 16;
  uint32_t count;
  bidi_frame inline_frames[INLINE_FRAMES];
  uint32_t capacity;  // of the heap vector
  bidi_frame *heap;   // frames INLINE_FRAMES and up
};

// The process's stack (zeroed before main, its heap vector freed at exit).
const bidi_stack &bidi_contexts();

// Stack operations.
void bidi_reset();
void bidi_pop();
uint32_t bidi_depth();
const bidi_frame &bidi_frame_at(uint32_t index);
// The kind that would close frame INDEX: PDI for an isolate, PDF for an
// embedding or override; BIDI_NONE when there is no such frame.
bidi_kind bidi_closing_kind(uint32_t index);
bidi_kind bidi_top_closing_kind();
bool bidi_top_is_ucn();
location_t bidi_top_location();

// Updates the stack for a control character of KIND.
void bidi_on_char(bidi_kind kind, bool ucn, location_t location);
// "U+202A (LEFT-TO-RIGHT EMBEDDING)" and so on, for kinds 1-11.
const char *bidi_kind_name(bidi_kind kind);

// The kind of the UTF-8 character at P (LEFT bytes available), or none.
bidi_kind bidi_kind_of_utf8(const unsigned char *p, size_t left);
// The kind of the UCN whose digits start at P ("\u" when !LONG_FORM, else
// "\U"; LEFT bytes available), or none.
bidi_kind bidi_kind_of_ucn(const unsigned char *p, size_t left, bool long_form);

// As the two above for the reader's current line, also giving the
// character's location (its first to last column, as a range).
bidi_kind bidi_recognise_utf8(preproc_reader *reader, const unsigned char *p,
                              location_t *location);
bidi_kind bidi_recognise_ucn(preproc_reader *reader, const unsigned char *p, bool long_form,
                             location_t *location);

// Reports the control character as the warning level asks, then updates
// the stack.
void warn_bidi_control_char(preproc_reader *reader, bidi_kind kind, bool ucn, location_t location);
// At the end of an identifier, literal, comment or comment line ending at
// POS: reports the contexts left open and empties the stack.
void warn_unclosed_bidi_contexts(preproc_reader *reader, const unsigned char *pos);

#endif
