// Regular expressions: the suite's own engine.
//
// A pattern text is compiled into a byte-coded program (one opcode byte and
// its operands per instruction) under a syntax word of dialect bits, so one
// compiler serves basic and extended POSIX expressions and their variants.
// A backtracking matcher runs the program against a text given as two pieces
// matched as if concatenated, searching for the leftmost and, unless the
// pattern asks for the first match, longest match.  On top sit three
// interfaces: the POSIX-style compile / execute / error text / free, one with
// explicit syntax, text pieces and registers, and a single-pattern one with a
// static pattern.
//
// The engine takes its memory from the C library's allocator and reports
// exhaustion through its results (error 12, search result -2) instead of
// ending the process.  The locale is consulted only for the ignore-case
// table, the '[:class:]' names of bracket lists and the word characters.
#ifndef VORN_SUPPORT_REGEX_H
#define VORN_SUPPORT_REGEX_H

#include <cstddef>

// Bits of the syntax word.
enum : unsigned long {
  REGEX_LIST_BACKSLASH_ESCAPES = 0x1,      // '\' inside [...] escapes the next byte
  REGEX_BACKSLASH_PLUS_QUESTION = 0x2,     // '\+' and '\?' are the operators
  REGEX_CLASS_NAMES = 0x4,                 // '[:alpha:]' and friends inside lists
  REGEX_ANCHORS_ANYWHERE = 0x8,            // '^' and '$' are anchors everywhere
  REGEX_OPERATORS_ANYWHERE = 0x10,         // '*', '+', '?', '{' operators everywhere
  REGEX_LONE_OPERATOR_ERROR = 0x20,        // repeating nothing is error 13
  REGEX_DOT_MATCHES_NEWLINE = 0x40,        // '.' matches a newline
  REGEX_DOT_NOT_NUL = 0x80,                // '.' does not match NUL
  REGEX_NEGATED_LIST_NOT_NEWLINE = 0x100,  // '[^...]' does not match a newline
  REGEX_INTERVALS = 0x200,                 // '{m,n}' intervals are recognised
  REGEX_LIMITED_OPERATORS = 0x400,         // no '+', '?' nor alternation
  REGEX_NEWLINE_ALTERNATES = 0x800,        // a newline separates alternatives
  REGEX_PLAIN_BRACES = 0x1000,             // '{' '}' rather than '\{' '\}'
  REGEX_PLAIN_PARENS = 0x2000,             // '(' ')' rather than '\(' '\)'
  REGEX_NO_BACK_REFERENCES = 0x4000,       // '\1'..'\9' are ordinary
  REGEX_PLAIN_BAR = 0x8000,                // '|' rather than '\|'
  REGEX_EMPTY_RANGE_ERROR = 0x10000,       // 'z-a' in a list is error 11
  REGEX_UNMATCHED_CLOSE_ORDINARY = 0x20000,  // an unmatched ')' is ordinary
  REGEX_FIRST_MATCH = 0x40000,             // stop at the first match found
  REGEX_NO_WORD_OPERATORS = 0x80000,       // no '\<' '\>' '\b' '\B' '\w' '\W' '\`' '\''
  REGEX_INVALID_INTERVAL_ORDINARY = 0x200000,  // a bad interval is ordinary text
};

// The syntax words of the POSIX interface.
enum : unsigned long {
  REGEX_SYNTAX_POSIX_EXTENDED = 0x3b2fc,
  REGEX_SYNTAX_POSIX_BASIC = 0x102c6,
  REGEX_SYNTAX_POSIX_EXTENDED_NEWLINE = 0x3b3bc,
  REGEX_SYNTAX_POSIX_BASIC_NEWLINE = 0x10386,
};

// Error codes; regex_posix_error gives their texts.
enum regex_error_code {
  REGEX_SUCCESS = 0,
  REGEX_NO_MATCH = 1,
  REGEX_BAD_PATTERN = 2,
  REGEX_BAD_COLLATION = 3,
  REGEX_BAD_CLASS_NAME = 4,
  REGEX_TRAILING_BACKSLASH = 5,
  REGEX_BAD_BACK_REFERENCE = 6,
  REGEX_UNMATCHED_BRACKET = 7,
  REGEX_UNMATCHED_OPEN_PAREN = 8,
  REGEX_UNMATCHED_BRACE = 9,
  REGEX_BAD_INTERVAL = 10,
  REGEX_BAD_RANGE_END = 11,
  REGEX_NO_MEMORY = 12,
  REGEX_BAD_REPETITION = 13,
  REGEX_PREMATURE_END = 14,
  REGEX_TOO_BIG = 15,
  REGEX_UNMATCHED_CLOSE_PAREN = 16,
};

// Bits of regex_pattern::flags.
enum : unsigned char {
  REGEX_CAN_BE_EMPTY = 0x01,        // the pattern can match the empty string
  REGEX_REGISTER_MODE_MASK = 0x06,  // register mode, shifted left by one
  REGEX_FASTMAP_ACCURATE = 0x08,    // the fastmap is up to date
  REGEX_NO_SUB = 0x10,              // no sub-match registers wanted
  REGEX_NOT_BOL = 0x20,             // the text start is not a line start
  REGEX_NOT_EOL = 0x40,             // the text end is not a line end
  REGEX_NEWLINE_ANCHOR = 0x80,      // '^' and '$' also match at newlines
};

// Register modes (regex_pattern::flags bits 0x02-0x04).
enum regex_register_mode {
  REGEX_REGISTERS_UNALLOCATED = 0,
  REGEX_REGISTERS_REALLOCATE = 1,
  REGEX_REGISTERS_FIXED = 2,
};

// What the matcher asks of a program's loops (regex-internal.h).
struct regex_loop_table;

// A compiled pattern.  Zero-initialise a record before its first compile.
struct regex_pattern {
  unsigned char *program;     // the compiled program (owned)
  unsigned long allocated;    // bytes allocated for the program
  unsigned long used;         // bytes of program in use
  unsigned long syntax;       // syntax word the pattern was compiled with
  char *fastmap;              // 256 entries or null: bytes that may start a match
  unsigned char *translate;   // 256 entries or null: byte map applied before comparing
  unsigned long group_count;  // number of parenthesised groups
  unsigned char flags;        // REGEX_CAN_BE_EMPTY ... REGEX_NEWLINE_ANCHOR
  regex_loop_table *loops;    // null or owned: found by the POSIX compile or a search's
                              // first need, dropped by a new compile; a record whose
                              // program is freed by hand frees it with regex_free_loops
};

// Where each group matched: offsets into the (joined) text, -1 when the
// group did not take part.  Entry 0 is the whole match.
struct regex_registers {
  unsigned num_regs;
  int *start;
  int *end;
};

// One entry of the POSIX interface's match array.
struct regex_match_entry {
  int start;
  int end;
};

// Flags of regex_posix_compile and regex_posix_execute.
enum : int {
  REGEX_POSIX_EXTENDED = 1,
  REGEX_POSIX_ICASE = 2,
  REGEX_POSIX_NEWLINE = 4,
  REGEX_POSIX_NOSUB = 8,
};
enum : int {
  REGEX_POSIX_NOT_BOL = 1,
  REGEX_POSIX_NOT_EOL = 2,
};

// Bounds the backtracking stack: at most regex_max_failures * 19 items.
extern int regex_max_failures;

// Pattern compiler.
int regex_build_program(const char *pattern, size_t length, unsigned long syntax,
                        regex_pattern *compiled);
const char *regex_compile_pattern(const char *pattern, size_t length,
                                  regex_pattern *compiled);
unsigned long regex_set_syntax(unsigned long syntax);
// Sets the bits of the range from START to the byte at *POSITION (which is
// advanced past it) in BITMAP (32 bytes); 0 or an error code.
int regex_compile_range(unsigned char start, const char **position, const char *end,
                        const unsigned char *translate, unsigned long syntax,
                        unsigned char *bitmap);

// Matcher.
int regex_compile_fastmap(regex_pattern *compiled);
void regex_set_registers(regex_pattern *compiled, regex_registers *regs, unsigned count,
                         int *starts, int *ends);
int regex_search(regex_pattern *compiled, const char *text, int length, int start,
                 int range, regex_registers *regs);
int regex_search_split_text(regex_pattern *compiled, const char *text1, int length1,
                            const char *text2, int length2, int start, int range,
                            regex_registers *regs, int stop);
int regex_match(regex_pattern *compiled, const char *text, int length, int position,
                regex_registers *regs);
int regex_match_split(regex_pattern *compiled, const char *text1, int length1,
                      const char *text2, int length2, int position,
                      regex_registers *regs, int stop);
int regex_match_at(regex_pattern *compiled, const char *text1, int length1,
                   const char *text2, int length2, int position, regex_registers *regs,
                   int stop);

// POSIX-style interface.
int regex_posix_compile(regex_pattern *compiled, const char *pattern, int flags);
int regex_posix_execute(const regex_pattern *compiled, const char *text, size_t count,
                        regex_match_entry *matches, int flags);
size_t regex_posix_error(int code, const regex_pattern *compiled, char *buffer,
                         size_t size);
void regex_posix_free(regex_pattern *compiled);

// Single-pattern interface.
const char *regex_compile_single(const char *pattern);
int regex_execute_single(const char *text);

#endif
