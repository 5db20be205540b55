// Bidirectional control characters: recognition, the context stack and the
// warnings.  See bidi.h.
#include "libprep/bidi.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic-path.h"
#include "diagnostic-show-locus.h"
#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map-annotated.h"
#include "libprep/reader.h"
#include "support/alloc.h"
#include "support/char-class.h"

namespace {

// The one stack of the process.  Constructed before main runs; its heap
// vector is freed when the process exits.
struct process_bidi_stack {
  bidi_stack stack;
  process_bidi_stack() {
    // The inline frames stay uninitialised: with a count of 0 no index is valid yet, and push
    // fills each frame before it is read.
    stack.count = 0;
    stack.capacity = 0;
    stack.heap = nullptr;
  }
  ~process_bidi_stack() {
    free(stack.heap);
    stack.heap = nullptr;
    stack.capacity = 0;
    stack.count = 0;
  }
};

process_bidi_stack the_stack;

bidi_stack &contexts() { return the_stack.stack; }

// The lowest frames live inline and the rest on the heap, so index INLINE_FRAMES is heap[0]. INDEX
// is not checked and must be below the count. A reference to a heap frame dies at the next push
// that grows the vector.
bidi_frame &frame(uint32_t index) {
  bidi_stack &s = contexts();
  return index < bidi_stack::INLINE_FRAMES ? s.inline_frames[index]
                                           : s.heap[index - bidi_stack::INLINE_FRAMES];
}

void push(bidi_kind kind, bool ucn, bool closed_by_pdf, location_t location) {
  bidi_stack &s = contexts();
  if (s.count >= bidi_stack::INLINE_FRAMES) {
    // Capacity counts heap frames alone and goes 0, 16, 32, 64. Popping never lowers it, so a
    // stack that shrinks and grows again reuses its memory.
    uint32_t index = s.count - bidi_stack::INLINE_FRAMES;
    if (index == s.capacity) {
      s.capacity = s.capacity ? s.capacity * 2 : 16;
      s.heap = static_cast<bidi_frame *>(checked_realloc(s.heap, s.capacity * sizeof(bidi_frame)));
    }
  }
  // The storage must exist by now, since frame() does no check of its own.
  bidi_frame &f = frame(s.count++);
  f.location = location;
  f.kind = kind;
  // The PDF bit records which character closes the frame: set for embeddings and overrides, clear
  // for isolates, which a PDI closes.
  f.flags = uint8_t((closed_by_pdf ? BIDI_FRAME_PDF : 0) | (ucn ? BIDI_FRAME_UCN : 0));
}

// Indexed by bidi_kind, so the order here must follow the enumerators' values. The null entry
// stands for BIDI_NONE.
const char *const kind_names[12] = {
    nullptr,
    "U+202A (LEFT-TO-RIGHT EMBEDDING)",
    "U+202B (RIGHT-TO-LEFT EMBEDDING)",
    "U+202D (LEFT-TO-RIGHT OVERRIDE)",
    "U+202E (RIGHT-TO-LEFT OVERRIDE)",
    "U+2066 (LEFT-TO-RIGHT ISOLATE)",
    "U+2067 (RIGHT-TO-LEFT ISOLATE)",
    "U+2068 (FIRST STRONG ISOLATE)",
    "U+202C (POP DIRECTIONAL FORMATTING)",
    "U+2069 (POP DIRECTIONAL ISOLATE)",
    "U+200E (LEFT-TO-RIGHT MARK)",
    "U+200F (RIGHT-TO-LEFT MARK)",
};

// The kind of U+2xxx given its last two hex digits' value, or none.
bidi_kind kind_of_code_point(uint32_t c) {
  // C is the whole code point, as both decoders build it: 0x202A, not 0x2A.
  switch (c) {
    case 0x200E:
      return BIDI_LRM;
    case 0x200F:
      return BIDI_RLM;
    case 0x202A:
      return BIDI_LRE;
    case 0x202B:
      return BIDI_RLE;
    case 0x202C:
      return BIDI_PDF;
    case 0x202D:
      return BIDI_LRO;
    case 0x202E:
      return BIDI_RLO;
    case 0x2066:
      return BIDI_LRI;
    case 0x2067:
      return BIDI_RLI;
    case 0x2068:
      return BIDI_FSI;
    case 0x2069:
      return BIDI_PDI;
    default:
      return BIDI_NONE;
  }
}

// Labels the ranges of the unpaired warning: the primary range is where
// the contexts end, every other range names the context it marks.
class bidi_context_label : public source_range_label {
 public:
  // Range 0 is the primary one, so range N describes frame N - 1. This reads the live stack, which
  // therefore must stay unchanged until the warning has been issued.
  owned_label_text get_text(unsigned range_index) const override {
    if (range_index == 0) return owned_label_text::borrow("end of bidirectional context");
    const bidi_frame &f = bidi_frame_at(range_index - 1);
    return owned_label_text::borrow(bidi_kind_name(static_cast<bidi_kind>(f.kind)));
  }
};

// The location of columns FIRST to LAST of the current line.
location_t columns_location(preproc_reader *reader, unsigned first, unsigned last) {
  linemap_set *set = reader->line_maps;
  // Without an ordinary map there is no line to place a column on.
  if (!set || !linemap_last_ordinary_map(set)) return UNKNOWN_LOCATION;
  location_t start = linemap_location_for_column(set, first);
  if (last == first) return start;
  location_t finish = linemap_location_for_column(set, last);
  return linemap_combine_location(set, start, source_range{start, finish}, nullptr);
}

// Columns count bytes from 1: P at line_base gives 1.
unsigned column_of(const preproc_reader *reader, const unsigned char *p) {
  return unsigned(p - reader->buffer->line_base + 1);
}

}  // namespace

const bidi_stack &bidi_contexts() { return contexts(); }

// Drops the frames but keeps the heap vector for the next contexts.
void bidi_reset() { contexts().count = 0; }

void bidi_pop() {
  if (contexts().count) --contexts().count;
}

uint32_t bidi_depth() { return contexts().count; }

const bidi_frame &bidi_frame_at(uint32_t index) { return frame(index); }

// An index past the top gives BIDI_NONE, which matches no closing character, so callers need not
// test for an empty stack first.
bidi_kind bidi_closing_kind(uint32_t index) {
  if (index >= contexts().count) return BIDI_NONE;
  return frame(index).flags & BIDI_FRAME_PDF ? BIDI_PDF : BIDI_PDI;
}

bidi_kind bidi_top_closing_kind() {
  uint32_t count = contexts().count;
  return count ? bidi_closing_kind(count - 1) : BIDI_NONE;
}

bool bidi_top_is_ucn() {
  uint32_t count = contexts().count;
  return count && (frame(count - 1).flags & BIDI_FRAME_UCN);
}

location_t bidi_top_location() {
  uint32_t count = contexts().count;
  return count ? frame(count - 1).location : UNKNOWN_LOCATION;
}

// Applies one character to the stack: openers push a frame, closers remove frames, and the two
// marks change nothing because they open no context.
void bidi_on_char(bidi_kind kind, bool ucn, location_t location) {
  switch (kind) {
    case BIDI_NONE:
    case BIDI_LRM:
    case BIDI_RLM:
      return;
    case BIDI_LRE:
    case BIDI_RLE:
    case BIDI_LRO:
    case BIDI_RLO:
      push(kind, ucn, true, location);
      return;
    case BIDI_LRI:
    case BIDI_RLI:
    case BIDI_FSI:
      push(kind, ucn, false, location);
      return;
    case BIDI_PDF:
      // A PDF closes nothing but an embedding or override on top. After LRE, LRI a PDF is ignored,
      // because the isolate shields the embedding below it.
      if (bidi_top_closing_kind() == BIDI_PDF) bidi_pop();
      return;
    case BIDI_PDI:
      // A PDI closes the nearest isolate together with every embedding or override opened inside
      // it. With LRE, LRI, RLE the search skips index 2, finds the isolate at 1 and leaves a count
      // of 1. If no isolate is open the stack stays as it is.
      for (uint32_t i = contexts().count; i-- > 0;) {
        if (!(frame(i).flags & BIDI_FRAME_PDF)) {
          contexts().count = i;
          return;
        }
      }
      return;
  }
  VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "on_char",
                      "every bidirectional kind returns from the switch above");
}

const char *bidi_kind_name(bidi_kind kind) {
  if (kind == BIDI_NONE || kind > BIDI_RLM)
    VORN_UNREACHABLE_AT("libprep/lex", __LINE__, "to_str",
                        "only the kind of a bidirectional character is named");
  return kind_names[kind];
}

// E2 80 8E/8F, E2 80 AA-AE, E2 81 A6-A9.
bidi_kind bidi_kind_of_utf8(const unsigned char *p, size_t left) {
  // The length test comes first, so no byte past LEFT is read.
  if (left < 3 || p[0] != 0xE2 || (p[1] != 0x80 && p[1] != 0x81) || (p[2] & 0xC0) != 0x80)
    return BIDI_NONE;
  // The lead byte E2 contributes 0x2000. E2 80 AE gives 0x2000 | 0 | 0x2E = 0x202E, and E2 81 A6
  // gives 0x2000 | 0x40 | 0x26 = 0x2066.
  uint32_t c = 0x2000 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  return kind_of_code_point(c);
}

// P points at the first hex digit, after the backslash and the u or U. Eight digits just fill the
// 32 bits of C, so the shift loses nothing.
bidi_kind bidi_kind_of_ucn(const unsigned char *p, size_t left, bool long_form) {
  size_t digits = long_form ? 8 : 4;
  if (left < digits) return BIDI_NONE;
  uint32_t c = 0;
  for (size_t i = 0; i < digits; ++i) {
    unsigned v = char_digit_value(p[i]);
    if (v >= 16) return BIDI_NONE;
    c = c << 4 | v;
  }
  return kind_of_code_point(c);
}

bidi_kind bidi_recognise_utf8(preproc_reader *reader, const unsigned char *p,
                              location_t *location) {
  // The buffer's text ends in a newline and zero bytes: three bytes can be
  // read at any position before the end.
  bidi_kind kind = bidi_kind_of_utf8(p, 3);
  // *LOCATION is written just when a character is recognised; otherwise the caller's value stays.
  if (kind != BIDI_NONE) {
    unsigned column = column_of(reader, p);
    *location = columns_location(reader, column, column + 2);
  }
  return kind;
}

bidi_kind bidi_recognise_ucn(preproc_reader *reader, const unsigned char *p, bool long_form,
                             location_t *location) {
  size_t digits = long_form ? 8 : 4;
  // Stop at the line's end: a shorter escape is no control character.
  size_t left = 0;
  while (left < digits && p[left] != '\n') ++left;
  bidi_kind kind = bidi_kind_of_ucn(p, left, long_form);
  if (kind != BIDI_NONE) {
    // The range starts two columns earlier, at the backslash. With digits from column 7, the short
    // form covers 5 to 10 and the long form 5 to 14.
    unsigned column = column_of(reader, p);  // of the first digit
    *location = columns_location(reader, column - 2, column + unsigned(digits) - 1);
  }
  return kind;
}

// Judges the character against the stack as it stands before the character takes effect. In the
// warning level, bit 1 asks for pairing checks, bit 2 for a report of the characters themselves,
// and bit 4 extends both to those written as UCNs.
void warn_bidi_control_char(preproc_reader *reader, bidi_kind kind, bool ucn,
                            location_t location) {
  if (kind == BIDI_NONE) return;
  unsigned level = reader->opts.bidi_warning_level;
  if (level & 3) {
    // The character properly closes the innermost context, so it is not reported as problematic. A
    // difference in spelling between opener and closer is reported at level 5 alone, that is bits
    // 1 and 4 without 2.
    if (bidi_top_closing_kind() == kind) {
      if (level == 5 && bidi_top_is_ucn() != ucn) {
        annotated_location rich(reader->line_maps, location);
        // The second range shows where the context being closed was opened.
        rich.append_range(bidi_top_location(), SHOW_RANGE_WITHOUT_CARET, nullptr);
        preproc_warning_at_annotated(reader, PW_BIDIRECTIONAL, &rich,
                                     "UTF-8 vs UCN mismatch when closing a context by \"%s\"",
                                     bidi_kind_name(kind));
      }
    } else if ((level & 2) && ((level & 4) || !ucn)) {
      annotated_location rich(reader->line_maps, location);
      if (kind == BIDI_PDF || kind == BIDI_PDI)
        preproc_warning_at_annotated(reader, PW_BIDIRECTIONAL, &rich,
                                     "\"%s\" is closing an unopened context", bidi_kind_name(kind));
      else
        preproc_warning_at_annotated(reader, PW_BIDIRECTIONAL, &rich,
                                     "found problematic Unicode character \"%s\"",
                                     bidi_kind_name(kind));
    }
  }
  // This runs at every level, even with warnings off, and must follow the checks above: a closer
  // applied earlier would already have removed the context it is compared with.
  bidi_on_char(kind, ucn, location);
}

void warn_unclosed_bidi_contexts(preproc_reader *reader, const unsigned char *pos) {
  uint32_t count = bidi_depth();
  unsigned level = reader->opts.bidi_warning_level;
  // The innermost context alone decides whether bit 4 is needed.
  if (count && (level & 1) && ((level & 4) || !bidi_top_is_ucn())) {
    unsigned column = column_of(reader, pos);
    location_t location = columns_location(reader, column, column);
    bidi_context_label label;
    annotated_location rich(reader->line_maps, location, &label);
    // Frames are appended from the bottom up, after the primary range, which is the numbering the
    // label relies on to name them.
    for (uint32_t i = 0; i < count; ++i)
      rich.append_range(frame(i).location, SHOW_RANGE_WITHOUT_CARET, &label);
    preproc_warning_at_annotated(reader, PW_BIDIRECTIONAL, &rich,
                                 count > 1
                                     ? "unpaired UTF-8 bidirectional control characters detected"
                                     : "unpaired UTF-8 bidirectional control character detected");
  }
  // The reset is unconditional, so contexts never carry over even when nothing was reported. It
  // has to come after the warning, whose label still reads the frames.
  bidi_reset();
}
