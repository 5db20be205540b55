// Built-in macros: the replacement text of each built-in kind, the clock
// behind __DATE__ and __TIME__ (fixed by the client's source-date-epoch
// hook, else the system clock), and the unused-macro check.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "diagnostic.h"
#include "libprep/errors.h"
#include "libprep/if-expr.h"
#include "libprep/lex-token.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-run.h"
#include "support/alloc.h"

namespace {

const char *node_name(const ident_node *node) { return reinterpret_cast<const char *>(node->text); }

// Twenty-one bytes hold the longest 64-bit value, 18446744073709551615, which has 20 digits, plus
// the NUL.
const unsigned char *number_text(preproc_reader *reader, unsigned long value) {
  unsigned char *text = _cpp_unaligned_alloc(reader, 21);
  snprintf(reinterpret_cast<char *>(text), 21, "%lu", value);
  return text;
}

// NAME quoted as a string literal, with backslash, quote and newline escaped.
const unsigned char *quoted_text(preproc_reader *reader, const char *name) {
  size_t length = strlen(name);
  // At worst each byte needs a backslash, hence twice the length; the 3 covers the two quotes and
  // the NUL. For a"b the length is 3, so 9 bytes are reserved and 7 are written.
  unsigned char *text = _cpp_unaligned_alloc(reader, length * 2 + 3);
  unsigned char *p = text;
  *p++ = '"';
  for (const char *s = name; *s; ++s) {
    if (*s == '\\' || *s == '"') {
      *p++ = '\\';
      *p++ = static_cast<unsigned char>(*s);
    } else if (*s == '\n') {
      *p++ = '\\';
      *p++ = 'n';
    } else {
      *p++ = static_cast<unsigned char>(*s);
    }
  }
  *p++ = '"';
  *p = 0;
  return text;
}

// The file comes from the map covering highest_line, not from the location of the macro being
// expanded. A missing line table, map or file yields an empty name rather than null, so callers
// can scan the result directly.
const char *current_file_name(preproc_reader *reader) {
  linemap_set *set = reader->line_maps;
  const ordinary_map *map = set ? linemap_find_ordinary_map(set, set->highest_line) : nullptr;
  return map && map->file ? map->file : "";
}

const unsigned char *file_text(preproc_reader *reader, builtin_kind kind) {
  const char *name;
  if (kind == BT_BASE_FILE) {
    if (!reader->main_file)
      VORN_UNREACHABLE_AT("libprep/macro", __LINE__, "_cpp_builtin_macro_text",
                          "macros expand only once the main file has been entered");
    name = file_name_of(reader->main_file);
  } else {
    name = current_file_name(reader);
    if (kind == BT_FILE_NAME) {
      const char *slash = strrchr(name, '/');
      if (slash) name = slash + 1;
    }
  }
  // The hook sees the name after BT_FILE_NAME has stripped the directory (src/a/b.h becomes b.h)
  // and before quoting, so its result is escaped too.
  if (reader->cb.on_remap_file_name) name = reader->cb.on_remap_file_name(name);
  return quoted_text(reader, name);
}

void warn_date_time(preproc_reader *reader, const ident_node *node) {
  if (reader->opts.date_time_warning)
    preproc_warning_here(reader, PW_DATE_TIME, "macro \"%s\" might prevent reproducible builds",
                         node_name(node));
}

// Fills both cached strings from a single clock reading, so __DATE__ and __TIME__ describe the
// same moment. A failure stores strings as well, which leaves date non-null; the caller tests that
// field, so neither the conversion nor the warning is repeated.
void fill_date_time(preproc_reader *reader) {
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now;
  int status = cpp_read_clock(reader, &now);
  struct tm broken;
  struct tm *tb = nullptr;
  // A time supplied by the client's hook is broken down in UTC, so the text does not depend on the
  // machine's time zone; the system clock is shown in local time. Status -3 leaves tb null and
  // falls through to the warning.
  if (status == -1)
    tb = gmtime_r(&now, &broken);
  else if (status == -2)
    tb = localtime_r(&now, &broken);
  if (tb) {
    // Room for any year an int holds, not just four digits.
    const size_t date_size = 32;
    unsigned char *date = _cpp_unaligned_alloc(reader, date_size);
    // tm_year counts from 1900, so 124 prints as 2024; %2d pads a one-digit day with a space.
    snprintf(reinterpret_cast<char *>(date), date_size, "\"%s %2d %4d\"",
             months[tb->tm_mon % 12], tb->tm_mday, tb->tm_year + 1900);
    unsigned char *time_text = _cpp_unaligned_alloc(reader, 11);
    snprintf(reinterpret_cast<char *>(time_text), 11, "\"%02d:%02d:%02d\"", tb->tm_hour,
             tb->tm_min, tb->tm_sec);
    reader->date_time.date = date;
    reader->date_time.time = time_text;
    return;
  }
  preproc_errno_error(reader, DL_WARNING, "could not determine date and time");
  reader->date_time.date = reinterpret_cast<const unsigned char *>("\"??? ?? ????\"");
  reader->date_time.time = reinterpret_cast<const unsigned char *>("\"??:??:??\"");
}

// Modification time of the current buffer's file, kept in the buffer so that later uses there
// return the same string and a failed lookup warns once. With no buffer, or no file behind it, the
// text is 1 and nothing is cached.
const unsigned char *timestamp_text(preproc_reader *reader) {
  input_buffer *buffer = reader->buffer;
  if (!buffer) return reinterpret_cast<const unsigned char *>("1");
  if (buffer->timestamp) return buffer->timestamp;
  if (!buffer->file) return reinterpret_cast<const unsigned char *>("1");
  const struct stat *st = file_stat_of(buffer->file);
  struct tm broken;
  // Cleared first so that the warning below cannot report an errno left over from an earlier call.
  errno = 0;
  struct tm *tb = st ? localtime_r(&st->st_mtime, &broken) : nullptr;
  char asc[64];
  if (tb && asctime_r(tb, asc)) {
    // asctime_r ends its text with a newline. With the usual 25 characters the copy fills text[1]
    // to text[25], the closing quote overwrites the newline at text[25], and the NUL lands in
    // text[26], the last of 27 bytes.
    size_t length = strlen(asc);
    unsigned char *text = _cpp_unaligned_alloc(reader, length + 2);
    text[0] = '"';
    memcpy(text + 1, asc, length);
    text[length] = '"';  // replaces the final newline
    text[length + 1] = 0;
    buffer->timestamp = text;
  } else {
    preproc_errno_error(reader, DL_WARNING, "could not determine file timestamp");
    buffer->timestamp = reinterpret_cast<const unsigned char *>("\"??? ??? ?? ??:??:?? ????\"");
  }
  return buffer->timestamp;
}

const preproc_token *next_non_padding(preproc_reader *reader) {
  const preproc_token *token;
  do token = cpp_next_token(reader);
  while (token->kind == TK_PADDING);
  return token;
}

bool peeked_eof(preproc_reader *reader) {
  return cpp_look_ahead_token(reader, 0)->kind == TK_EOF;
}

// header-name: '<' tokens '>' | HEADER_NAME | STRING; the name without its
// delimiters in *NAME (malloc'd), or false.  An angled name cut short by
// the end of its line (or of the macro argument it stands in) sets *CUT:
// that end has been read, and must be given back once the operand is done.
bool read_header_operand(preproc_reader *reader, const preproc_token *token, char **name,
                         bool *angle, bool *cut) {
  if (token->kind == TK_LESS) {
    const preproc_token *end = nullptr;
    *name = read_expanded_angled_header_name(reader, &end);
    *cut = end != nullptr;
    *angle = true;
    return *name != nullptr;
  }
  if (token->kind == TK_HEADER_NAME || token->kind == TK_STRING) {
    const unsigned char *text = token->value.str.text;
    uint32_t length = token->value.str.length;
    // Shorter text has no pair of delimiters, and length - 2 would wrap round in unsigned
    // arithmetic.
    if (length < 2) return false;
    // For "a.h" with its quotes the length is 5: 4 bytes are allocated, 3 are copied from text +
    // 1, and the NUL goes to copy[3]. Escapes inside a string are copied as they stand.
    char *copy = static_cast<char *>(checked_malloc(length - 1));
    memcpy(copy, text + 1, length - 2);
    copy[length - 2] = 0;
    *name = copy;
    *angle = token->kind == TK_HEADER_NAME && text[0] == '<';
    return true;
  }
  return false;
}

// Reads a parenthesised header-name from the token stream and returns 1 if that header is found,
// else 0. Errors are reported but reading carries on where it can: after a missing '(' the operand
// is still read, and no ')' is then demanded. The end of input is peeked at rather than consumed,
// except inside an angled name, where it is pushed back through cut.
unsigned long has_include_value(preproc_reader *reader, const ident_node *node, bool next) {
  const char *op = node_name(node);
  if (!reader->state.in_directive)
    preproc_error_here(reader, DL_ERROR, "\"%s\" used outside of preprocessing directive", op);
  // In force just while the '(' and the operand's first token are read; the early return has to
  // clear it as well as the normal path.
  reader->state.angled_headers = 1;
  bool paren = false;
  const preproc_token *token;
  if (peeked_eof(reader)) {
    preproc_error_here(reader, DL_ERROR, "missing '(' before \"%s\" operand", op);
    reader->state.angled_headers = 0;
    return 0;
  }
  token = next_non_padding(reader);
  if (token->kind == TK_OPEN_PAREN) {
    paren = true;
    // When nothing follows the '(', token stays the '(' itself, and the TK_OPEN_PAREN test below
    // turns that into the header-name error.
    if (!peeked_eof(reader)) token = next_non_padding(reader);
  } else {
    preproc_error_here(reader, DL_ERROR, "missing '(' before \"%s\" operand", op);
  }
  reader->state.angled_headers = 0;
  unsigned long result = 0;
  char *name = nullptr;
  bool angle = false, cut = false;
  if (token->kind == TK_OPEN_PAREN || token->kind == TK_EOF ||
      !read_header_operand(reader, token, &name, &angle, &cut)) {
    // After '<' the failure came from read_expanded_angled_header_name, which has already reported
    // the missing '>'.
    if (token->kind != TK_LESS)
      preproc_error_here(reader, DL_ERROR, "operator \"%s\" requires a header-name", op);
  } else if (!if_evaluation_skipping(reader)) {
    result = header_exists(reader, name, angle, next ? INCLUDE_NEXT : INCLUDE_PLAIN) ? 1 : 0;
  }
  free(name);
  // A name cut short lacks its ")" at the end that cut it, where the name's
  // error stands; that end is then given back for whoever reads on (the
  // directive, the macro argument), never read past.
  if (paren &&
      (cut || peeked_eof(reader) || next_non_padding(reader)->kind != TK_CLOSE_PAREN))
    preproc_error_here(reader, DL_ERROR, "missing ')' after \"%s\" operand", op);
  if (cut) _cpp_backup_tokens(reader, 1);
  return result;
}

}  // namespace

// Joins the spellings of expanded tokens up to '>' into a malloc'd string that the caller frees.
// Whitespace after '<' is dropped, whitespace between tokens shrinks to one space, and whitespace
// before '>' is lost because the loop ends first. On a premature end it returns null and, if END
// is given, hands back the token that stopped it, which has already been consumed.
char *read_expanded_angled_header_name(preproc_reader *reader, const preproc_token **end) {
  size_t capacity = 64, used = 0;
  char *text = static_cast<char *>(checked_malloc(capacity));
  for (;;) {
    const preproc_token *token = cpp_next_token(reader);
    if (token->kind == TK_PADDING) continue;
    if (token->kind == TK_GREATER) break;
    // A module control line ends as a pragma line does: the name may not
    // run on into the next line.
    if (token->kind == TK_EOF || token->kind == TK_PRAGMA_EOL) {
      preproc_error_here(reader, DL_ERROR, "missing terminating > character");
      if (end) *end = token;
      free(text);
      return nullptr;
    }
    // The 2 extra bytes are for a separating space and the final NUL, which is written after the
    // loop with no further check. A need of 72 grows the buffer to 144.
    size_t need = used + cpp_token_spelling_bound(token) + 2;
    if (need > capacity) text = static_cast<char *>(checked_realloc(text, capacity = need * 2));
    if ((token->flags & TOK_WHITE_BEFORE) && used) text[used++] = ' ';
    unsigned char *written =
        cpp_write_token_spelling(reader, token, reinterpret_cast<unsigned char *>(text + used), true);
    used = size_t(reinterpret_cast<char *>(written) - text);
  }
  text[used] = 0;
  return text;
}

// Returns -1 for the client's time, -2 for the system clock, or -3 with errno set on failure. The
// cached state is 0 before the first call, then -1, -2 or the positive errno. The clock is read
// once, so later callers get the same time, or the same failure with its errno put back.
int cpp_read_clock(preproc_reader *reader, time_t *time_out) {
  date_time_cache &cache = reader->date_time;
  if (cache.source_time_state == 0) {
    time_t t = -1;
    if (reader->cb.on_source_date_epoch) t = reader->cb.on_source_date_epoch(reader);
    if (t != time_t(-1)) {
      cache.source_time_state = -1;
    } else {
      errno = 0;
      // The value -1 alone does not prove a failure, so errno must be set too; that is why it is
      // cleared first.
      t = time(nullptr);
      cache.source_time_state = (t == time_t(-1) && errno) ? errno : -2;
    }
    cache.source_time = t;
  }
  *time_out = cache.source_time;
  if (cache.source_time_state > 0) {
    errno = cache.source_time_state;
    return -3;
  }
  return cache.source_time_state;
}

const unsigned char *_cpp_builtin_macro_text(preproc_reader *reader, ident_node *node,
                                             location_t location) {
  builtin_kind kind = node->value.builtin_kind;
  linemap_set *set = reader->line_maps;
  switch (kind) {
    case BT_LINE: {
      // Traditional mode takes the newest line in the table instead of the caller's location. With
      // no table, or a zero location, the number is 0.
      location_t at = reader->opts.traditional_mode || !set ? (set ? set->highest_line : 0)
                                                            : location;
      return number_text(reader, set && at ? linemap_expansion_line(set, at) : 0);
    }
    case BT_FILE:
    case BT_FILE_NAME:
    case BT_BASE_FILE:
      return file_text(reader, kind);
    case BT_INCLUDE_LEVEL:
      // A depth of 1 gives 0 and a depth of 2 gives 1; a depth of 0 also gives 0 instead of
      // wrapping round.
      return number_text(reader, set && set->depth ? set->depth - 1 : 0);
    case BT_DATE:
    case BT_TIME:
      warn_date_time(reader, node);
      if (!reader->date_time.date) fill_date_time(reader);
      return kind == BT_DATE ? reader->date_time.date : reader->date_time.time;
    case BT_TIMESTAMP:
      warn_date_time(reader, node);
      return timestamp_text(reader);
    case BT_STDC:
      return reinterpret_cast<const unsigned char *>(reader->buffer && reader->buffer->sysp ? "0"
                                                                                          : "1");
    case BT_COUNTER:
      if (reader->opts.directives_only_mode == 1 && reader->state.in_directive)
        preproc_error_here(reader, DL_ERROR,
                           "__COUNTER__ expanded inside directive with -fdirectives-only");
      return number_text(reader, reader->counter++);
    case BT_HAS_ATTRIBUTE:
    case BT_HAS_STD_ATTRIBUTE:
      return number_text(reader, reader->cb.on_has_attribute
                                     ? unsigned(reader->cb.on_has_attribute(
                                           reader, kind == BT_HAS_STD_ATTRIBUTE))
                                     : 0);
    case BT_HAS_BUILTIN:
      return number_text(reader,
                         reader->cb.on_has_builtin ? unsigned(reader->cb.on_has_builtin(reader)) : 0);
    case BT_HAS_INCLUDE:
    case BT_HAS_INCLUDE_NEXT:
      return number_text(reader, has_include_value(reader, node, kind == BT_HAS_INCLUDE_NEXT));
    case BT_PRAGMA:
      break;
  }
  // _Pragma is an operator, run by the expander; a value outside the
  // enumeration is a broken node.
  preproc_error_here(reader, DL_ICE, "invalid built-in macro \"%s\"", node_name(node));
  return reinterpret_cast<const unsigned char *>("1");
}

int _cpp_check_unused_macro(preproc_reader *reader, ident_node *node, void *) {
  if (ident_kind_of(node) != IDENT_MACRO) return 1;
  const macro_record *macro = node->value.macro;
  // A null record marks a deferred definition, which has no line to report yet.
  if (!macro || (macro->bits & MACRO_USED) || !reader->line_maps) return 1;
  const ordinary_map *map = linemap_find_ordinary_map(reader->line_maps, macro->line);
  // Limits the warning to lines in a file that was not itself included, so unused macros from
  // headers stay quiet.
  if (map && map->included_from == 0)
    preproc_warning_at_line(reader, PW_UNUSED_MACROS, macro->line, 0, "macro \"%s\" is not used",
                            node_name(node));
  return 1;
}

void warn_unused_macros(preproc_reader *reader) {
  for_each_identifier(reader, _cpp_check_unused_macro, nullptr);
}
