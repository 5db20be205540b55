// Directives: the table of directive names and handlers, the dispatch of a
// line that starts with "#" and the conditional stack of each input
// buffer.
#ifndef VORN_LIBPREP_DIRECTIVES_H
#define VORN_LIBPREP_DIRECTIVES_H

#include <cstddef>
#include <cstdint>

#include "libprep/line-map.h"
#include "libprep/token.h"

struct preproc_reader;
struct input_buffer;
struct ident_node;

typedef void (*directive_handler)(preproc_reader *reader);

// Where a directive comes from.
enum directive_origin : uint8_t {
  ORIGIN_TRADITIONAL = 0,
  ORIGIN_C89 = 1,
  ORIGIN_C2X = 2,
  ORIGIN_EXTENSION = 3,
};

enum directive_flag : uint8_t {
  DIR_COND = 0x1,         // runs even while skipping
  DIR_IF_COND = 0x2,      // opens a conditional
  DIR_INCL = 0x4,         // takes a header name
  DIR_IN_I = 0x8,         // allowed in preprocessed input
  DIR_EXPAND = 0x10,      // macros are expanded in its line (traditional mode)
  DIR_DEPRECATED = 0x20,  // a deprecated extension
  DIR_ELIFDEF = 0x40,     // #elifdef and #elifndef
};

struct directive_row {
  directive_handler handler;
  const char *name;
  uint16_t length;
  directive_origin origin;
  uint8_t flags;  // directive_flag bits
};

// Row numbers of directive_table: the named directives of
// directives.def, then the linemarker's.
enum directive_number : unsigned {
#define DIRECTIVE(number, name, handler, origin, flags) D_##number,
#include "libprep/directives.def"
#undef DIRECTIVE
  D_LINEMARKER,
  DIRECTIVE_COUNT
};
const unsigned DIRECTIVE_NAME_COUNT = D_LINEMARKER;

extern const directive_row directive_table[DIRECTIVE_COUNT];
// The names of the named rows in row order, null-terminated (the list the
// suggestion hook receives).
extern const char *const directive_names[DIRECTIVE_NAME_COUNT + 1];

// The flags a linemarker may carry after its file name, as their digits:
// ENTER or LEAVE first, then SYSTEM_HEADER, then EXTERN_C.  A client that
// writes linemarkers writes the same digits.
enum linemarker_flag : unsigned {
  LINEMARKER_ENTER = 1,          // the file is entered from its includer
  LINEMARKER_LEAVE = 2,          // the includer is returned to
  LINEMARKER_SYSTEM_HEADER = 3,  // the file is a system header
  LINEMARKER_EXTERN_C = 4,       // a system header whose declarations have C linkage
};

// One open #if, #ifdef or #ifndef of an input buffer.
struct conditional_entry {
  conditional_entry *next;
  location_t line;
  const ident_node *guard_candidate;
  uint8_t skip_elses;
  uint8_t was_skipping;
  directive_number kind;  // the row of the last directive of the conditional seen
};

// The line starting with the "#" just lexed: 1 when it was taken as a
// directive, 0 when its tokens are text.
int dispatch_directive(preproc_reader *reader, bool indented);

// The steps around every handler.
void start_directive_state(preproc_reader *reader);
void finish_directive_line(preproc_reader *reader, bool skip_line);
void prepare_trad_directive_line(preproc_reader *reader);

// The tokens after "<" up to ">" joined, in heap memory.
char *read_angled_header_name(preproc_reader *reader);
ident_node *read_macro_name(preproc_reader *reader, bool for_define);
void open_conditional(preproc_reader *reader, bool skip, directive_number kind,
                      const ident_node *candidate);

// Whether NODE counts as defined for #ifdef and "defined", after noting its
// use.
bool macro_defined_for_test(preproc_reader *reader, ident_node *node, location_t location);

// The next token of the directive line: with macro expansion, or straight
// from the lexer; PADDING skipped in both.
const preproc_token *directive_token(preproc_reader *reader, bool expand);
// The extra-token check: a pedantic diagnostic with REASON when a token
// other than EOF follows.
void check_directive_end(preproc_reader *reader, int reason);
// Leaves macro contexts and skips the rest of the line.
void skip_directive_rest(preproc_reader *reader);

// The header name of an #include-like line (DIRECTIVE_NAME in messages),
// in heap memory, or null after an error; *ANGLE and *LOCATION describe it.
char *parse_include_name(preproc_reader *reader, const char *directive_name, bool *angle,
                         location_t *location, const preproc_token ***comments,
                         bool check_end);

// The name of a directive row.
const char *directive_name(unsigned row);

#endif
