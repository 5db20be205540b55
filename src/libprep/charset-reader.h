// The reader's character sets: its five execution character sets, the
// checking of universal character names, and which code points may appear
// in identifiers, with the tracking of Unicode normalisation that lets the
// lexer warn about identifiers not in NFC or NFKC.
//
// The identifier sets and normalisation data are one table of code-point
// ranges (ucnid-table.inc, generated from the Unicode character database
// and the standards' annexes), searched by binary search; a second table
// lists the canonical compositions, for characters that may compose with
// the one before them.
#ifndef VORN_LIBPREP_CHARSET_READER_H
#define VORN_LIBPREP_CHARSET_READER_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map.h"

struct preproc_reader;
struct string_location_reader;

// Normalisation levels, from best to worst.
enum normalisation_level : uint32_t {
  NORMALIZED_KC = 0,        // NFKC (and NFC)
  NORMALIZED_C = 1,         // NFC but not NFKC
  NORMALIZED_IDENTIFIER_C = 2,  // not NFC (a Hangul jamo sequence)
  NORMALIZED_NONE = 3,      // not NFC
};

// The normalisation state of one identifier, kept by the lexer.
struct normalisation_tracker {
  uint32_t previous;    // the previous starter
  uint8_t prev_class;   // combining class of the previous character
  uint32_t level;       // normalisation_level
};

// Identifier positions for _cpp_valid_ucn.
enum ucn_position : int { UCN_IN_LITERAL = 0, UCN_IDENT_START = 1, UCN_IDENT_REST = 2 };

// The flags of a range of the identifier table.
enum ucnid_flag : uint16_t {
  UCNID_C99 = 0x1,
  UCNID_N99 = 0x2,
  UCNID_CXX = 0x4,
  UCNID_C11 = 0x8,
  UCNID_N11 = 0x10,
  UCNID_CXX23 = 0x20,
  UCNID_NXX23 = 0x40,
  UCNID_CID = 0x80,
  UCNID_NFC = 0x100,
  UCNID_NKC = 0x200,
  UCNID_CTX = 0x400,
};

struct ucnid_range {
  uint16_t flags;
  uint8_t combine;  // canonical combining class
  uint32_t end;     // last code point of the range
};

// The range of the table holding C (below 0x110000).
const ucnid_range *find_ucnid_range(uint32_t c);

// Sets up the five converters from the charset and precision options;
// called by the client before any literal is interpreted.
void init_reader_converters(preproc_reader *reader);
void close_reader_converters(preproc_reader *reader);
// The target names of the narrow and wide converters.
const char *narrow_charset_name(const preproc_reader *reader);
const char *wide_charset_name(const preproc_reader *reader);

// The narrow execution character of the basic source character C; 0 after
// an internal error.
unsigned char host_char_to_exec(preproc_reader *reader, uint32_t c);

// Checks the UCN whose digits start at *CURSOR (after "\u" or "\U").  See
// charset-ident.cc.
bool _cpp_valid_ucn(preproc_reader *reader, const unsigned char **cursor,
                    const unsigned char *limit, int identifier_position,
                    normalisation_tracker *state, uint32_t *code_point, source_range *char_range,
                    string_location_reader *location_reader);
// 0 when C may not appear in an identifier, 1 when it may, 2 when it may
// but not at the start.  Updates STATE (when given).
int check_ucn_ident_char(preproc_reader *reader, uint32_t c, normalisation_tracker *state);
// Decodes the UTF-8 character at *CURSOR; MODE 0 only decodes, 1 and 2
// also check it as an identifier character at the start or inside.
bool check_utf8_ident_char(preproc_reader *reader, const unsigned char **cursor,
                           const unsigned char *limit, int mode, normalisation_tracker *state,
                           uint32_t *code_point);
// False when C and PREVIOUS have a canonical composition (so a sequence
// holding them is not in NFC), true when they do not.
bool composes_with_previous(preproc_reader *reader, uint32_t c, uint32_t previous);

#endif
