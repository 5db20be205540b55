// A preprocessor client for the end-to-end tests: preprocesses one file
// with the preprocessor library, as a compiler's -E run would, and writes
// the preprocessed text (or the macro definitions, or the dependency rules).
//
//   prep-client [OPTION...] FILE        (FILE "-" reads standard input)
//   -std=VALUE  -I DIR  -iquote DIR  -isystem DIR  -idirafter DIR
//   -D NAME[=VALUE]  -U NAME  -include FILE
//   -P  -C  -traditional  -fdirectives-only  -dM  -dD
//   -M  -MM  -MD  -MMD  -MF FILE  -MT TARGET  -MQ TARGET  -MP  -MG
//   -ftrack-macro-expansion=0|1|2  -o FILE  -w  -Werror
//
// The run, in order: the options are read; the diagnostic engine and a
// line-map set (5 range bits, as a compiler sets them) are made; a reader
// is created for the language, its options and hooks set, the search
// chain built (quote directories, then -I, -isystem and -idirafter; the
// bracket search starts at the first -I directory); the main file is
// entered; the built-in macros are defined under "<built-in>", the -D and
// -U options run under "<command-line>", and the -include files are read
// one after the other from there before the main file is renamed back.
// Then the text is produced: tokens with their spacing (or traditional
// lines, or directives-only text blocks), and at the end the dependency
// rules or the macro table.
//
// The text follows the source lines: a token keeps its line's indentation
// and white space before it becomes one blank (or a blank is put where two
// tokens would otherwise lex as one); the output steps down to the next
// line with up to 8 newlines, with a line marker past that, on a change of
// file or backwards (no markers and no blank lines under -P).  -M and -MM
// write the rules instead of the text and silence warnings; -dM writes the
// macro table instead of the text.
//
// The library defines only its own macros: a platform's predefined macros
// come in through -include.  __has_attribute, __has_cpp_attribute and
// __has_builtin answer 0.  Diagnostics go through the engine with the line
// table; the exit status is 0, 1 after errors (warnings under -Werror
// included) and 4 after an internal error (the engine ends the process).
#include <malloc.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "input.h"
#include "libprep/charset-reader.h"
#include "libprep/client-defs.h"
#include "libprep/directives-only.h"
#include "libprep/directives.h"
#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/line-map-annotated.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/mkdeps.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-output.h"
#include "libprep/traditional.h"
#include "support/alloc.h"

namespace {

// A -D or -U option, in command-line order.
struct definition_option {
  bool undefine;
  const char *text;
};

// The include directories of one kind, in command-line order.
enum dir_kind { DIR_QUOTE, DIR_BRACKET, DIR_SYSTEM, DIR_AFTER, DIR_KINDS };

struct client_options {
  int32_t language = LANG_KOLU17;
  std::vector<const char *> dirs[DIR_KINDS];
  std::vector<definition_option> definitions;
  std::vector<const char *> includes;
  bool no_line_markers = false;
  bool keep_comments = false;
  bool traditional = false;
  bool directives_only = false;
  bool dump_macros = false;     // -dM
  bool dump_defines = false;    // -dD
  int dep_style = 0;            // 1 -MM/-MMD, 2 -M/-MD
  bool deps_only = false;       // -M or -MM: the rules replace the text
  const char *dep_file = nullptr;
  std::vector<std::pair<const char *, bool>> dep_targets;  // name, quote it
  bool dep_phony = false;
  bool dep_missing = false;
  int track_macro_expansion = 2;
  const char *output = nullptr;
  bool no_warnings = false;
  bool werror = false;
  const char *input = nullptr;
};

// What the output writer knows about the line it is on.
struct output_state {
  FILE *stream = stdout;
  const char *file = nullptr;  // of the last line marker
  uint32_t line = 0;           // the source line the output is at
  bool printed = false;        // the current output line holds text
  int indent = -1;  // blanks before the line's first token; -1: no line begun
  const preproc_token *prev = nullptr;    // last token written on the line
  const preproc_token *source = nullptr;  // the padding's spacing source
  bool avoid_paste = false;
  bool markers = true;
  bool silent = false;  // -dM and -M: nothing but the final report
};

preproc_reader *the_reader;
linemap_set the_line_maps;
output_state out;
client_options opts;
const char *const BUILT_IN_NAME = "<built-in>";
const char *const COMMAND_LINE_NAME = "<command-line>";
size_t next_include;          // the next -include file to read
const char *main_map_name;    // the main file's map name
bool at_command_line = false;  // the -include files are still being read

[[noreturn]] void usage(const char *text) {
  fprintf(stderr, "prep-client: %s\n", text);
  exit(1);
}

// Options.

// The language row of a -std= value, or -1.
int32_t language_of(const char *value) {
  struct row {
    const char *name;
    int32_t language;
  };
  static const row rows[] = {
      {"c89", LANG_STDC89},          {"c90", LANG_STDC89},
      {"iso9899:1990", LANG_STDC89}, {"iso9899:199409", LANG_STDC94},
      {"c99", LANG_STDC99},          {"c9x", LANG_STDC99},
      {"iso9899:1999", LANG_STDC99}, {"iso9899:199x", LANG_STDC99},
      {"c11", LANG_STDC11},          {"c1x", LANG_STDC11},
      {"iso9899:2011", LANG_STDC11}, {"c17", LANG_STDC17},
      {"c18", LANG_STDC17},          {"iso9899:2017", LANG_STDC17},
      {"iso9899:2018", LANG_STDC17}, {"c2x", LANG_STDC2X},
      {"kolu89", LANG_KOLU89},       {"kolu90", LANG_KOLU89},
      {"kolu99", LANG_KOLU99},       {"kolu9x", LANG_KOLU99},
      {"kolu11", LANG_KOLU11},       {"kolu1x", LANG_KOLU11},
      {"kolu17", LANG_KOLU17},       {"kolu18", LANG_KOLU17},
      {"kolu", LANG_KOLU17},         {"kolu2x", LANG_KOLU2X},
      {"c++98", LANG_CXX98},         {"c++03", LANG_CXX98},
      {"kolu++98", LANG_KOLUCXX98},  {"kolu++03", LANG_KOLUCXX98},
      {"c++11", LANG_CXX11},         {"c++0x", LANG_CXX11},
      {"kolu++11", LANG_KOLUCXX11},  {"kolu++0x", LANG_KOLUCXX11},
      {"c++14", LANG_CXX14},         {"c++1y", LANG_CXX14},
      {"kolu++14", LANG_KOLUCXX14},  {"kolu++1y", LANG_KOLUCXX14},
      {"c++17", LANG_CXX17},         {"c++1z", LANG_CXX17},
      {"kolu++17", LANG_KOLUCXX17},  {"kolu++1z", LANG_KOLUCXX17},
      {"c++20", LANG_CXX20},         {"c++2a", LANG_CXX20},
      {"kolu++20", LANG_KOLUCXX20},  {"kolu++2a", LANG_KOLUCXX20},
      {"c++23", LANG_CXX23},         {"c++2b", LANG_CXX23},
      {"kolu++23", LANG_KOLUCXX23},  {"kolu++2b", LANG_KOLUCXX23},
      {"asm", LANG_ASM},
  };
  for (const row &r : rows)
    if (strcmp(r.name, value) == 0) return r.language;
  return -1;
}

// An option that takes a value, joined ("-Idir") or as the next argument.
// Returns the value and advances *I past what it used, or null when ARG is
// not NAME.
const char *option_value(int argc, char **argv, int *i, const char *name) {
  const char *arg = argv[*i];
  size_t length = strlen(name);
  if (strncmp(arg, name, length) != 0) return nullptr;
  if (arg[length]) return arg + length;
  if (*i + 1 >= argc) {
    fprintf(stderr, "prep-client: missing argument to %s\n", name);
    exit(1);
  }
  return argv[++*i];
}

// Flags without a value; false when ARG is none of them.
bool take_flag(const char *arg) {
  struct flag_row {
    const char *name;
    bool *field;
  };
  const flag_row rows[] = {
      {"-P", &opts.no_line_markers},       {"-C", &opts.keep_comments},
      {"-traditional", &opts.traditional}, {"-traditional-cpp", &opts.traditional},
      {"-fdirectives-only", &opts.directives_only}, {"-dM", &opts.dump_macros},
      {"-dD", &opts.dump_defines},         {"-MP", &opts.dep_phony},
      {"-MG", &opts.dep_missing},          {"-w", &opts.no_warnings},
      {"-Werror", &opts.werror},
  };
  for (const flag_row &row : rows)
    if (strcmp(arg, row.name) == 0) return *row.field = true;
  struct dep_row {
    const char *name;
    int style;
    bool only;
  };
  static const dep_row deps[] = {
      {"-M", 2, true}, {"-MM", 1, true}, {"-MD", 2, false}, {"-MMD", 1, false}};
  for (const dep_row &row : deps)
    if (strcmp(arg, row.name) == 0) {
      opts.dep_style = row.style;
      opts.deps_only = opts.deps_only || row.only;
      return true;
    }
  return false;
}

// Options with a value; false when ARG is none of them.
bool take_valued(int argc, char **argv, int *i) {
  const char *value;
  // Longer names first: "-isystem" and "-idirafter" before "-I" cannot
  // clash, but "-include" must come before "-i...".
  if ((value = option_value(argc, argv, i, "-include"))) {
    opts.includes.push_back(value);
  } else if ((value = option_value(argc, argv, i, "-iquote"))) {
    opts.dirs[DIR_QUOTE].push_back(value);
  } else if ((value = option_value(argc, argv, i, "-isystem"))) {
    opts.dirs[DIR_SYSTEM].push_back(value);
  } else if ((value = option_value(argc, argv, i, "-idirafter"))) {
    opts.dirs[DIR_AFTER].push_back(value);
  } else if ((value = option_value(argc, argv, i, "-I"))) {
    opts.dirs[DIR_BRACKET].push_back(value);
  } else if ((value = option_value(argc, argv, i, "-D"))) {
    opts.definitions.push_back({false, value});
  } else if ((value = option_value(argc, argv, i, "-U"))) {
    opts.definitions.push_back({true, value});
  } else if ((value = option_value(argc, argv, i, "-MF"))) {
    opts.dep_file = value;
  } else if ((value = option_value(argc, argv, i, "-MT"))) {
    opts.dep_targets.push_back({value, false});
  } else if ((value = option_value(argc, argv, i, "-MQ"))) {
    opts.dep_targets.push_back({value, true});
  } else if ((value = option_value(argc, argv, i, "-o"))) {
    opts.output = value;
  } else {
    return false;
  }
  return true;
}

void read_options(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strncmp(arg, "-std=", 5) == 0) {
      opts.language = language_of(arg + 5);
      if (opts.language < 0) usage("unknown -std= value");
    } else if (strncmp(arg, "-ftrack-macro-expansion=", 24) == 0) {
      opts.track_macro_expansion = atoi(arg + 24);
      if (opts.track_macro_expansion < 0 || opts.track_macro_expansion > 2)
        usage("-ftrack-macro-expansion= takes 0, 1 or 2");
    } else if (arg[0] == '-' && arg[1] && !take_flag(arg) && !take_valued(argc, argv, &i)) {
      fprintf(stderr, "prep-client: unknown option %s\n", arg);
      exit(1);
    } else if (arg[0] != '-' || !arg[1]) {
      if (opts.input) usage("more than one input file");
      opts.input = arg;
    }
  }
  if (!opts.input) usage("no input file");
}

// Diagnostics.

diagnostic_kind kind_of_level(int level) {
  switch (level) {
    case DL_WARNING:
    case DL_WARNING_SYSHDR:
      return DK_WARNING;
    case DL_PEDWARN:
      return DK_PEDWARN;
    case DL_ERROR:
      return DK_ERROR;
    case DL_NOTE:
      return DK_NOTE;
    case DL_FATAL:
      return DK_FATAL;
    default:
      return DK_ICE;
  }
}

void end_output_line();

bool report_diagnostic(preproc_reader *, int level, int, annotated_location *location,
                       const char *format, va_list *args) {
  diagnostic_engine *engine = global_diagnostic_engine;
  // Output written so far must come before a fatal report ends the run.
  if (level == DL_FATAL || level == DL_ICE) end_output_line();
  fflush(out.stream);
  bool saved = engine->warn_system_headers;
  if (level == DL_WARNING_SYSHDR) engine->warn_system_headers = true;
  bool shown =
      emit_diagnostic_common(location, nullptr, 0, format, args, kind_of_level(level));
  engine->warn_system_headers = saved;
  return shown;
}

// Output of lines and line markers.

void end_output_line() {
  if (out.printed) {
    putc_unlocked('\n', out.stream);
    ++out.line;
  }
  out.printed = false;
  out.indent = -1;
  out.prev = nullptr;
  out.source = nullptr;
  out.avoid_paste = false;
}

// Appends FLAG to the flags of a line marker.
void add_flag(std::string *flags, linemarker_flag flag) {
  *flags += ' ';
  *flags += char('0' + flag);
}

void write_line_marker(uint32_t line, const char *file, const char *flags) {
  end_output_line();
  out.line = line;
  out.file = file;
  if (!out.markers || out.silent) return;
  fprintf(out.stream, "# %u \"", line);
  for (const char *c = file; *c; ++c) {
    if (*c == '\\' || *c == '"') putc_unlocked('\\', out.stream);
    if (*c == '\n')
      fputs("\\n", out.stream);
    else
      putc_unlocked(*c, out.stream);
  }
  fprintf(out.stream, "\"%s\n", flags);
}

// Moves the output to the source line of LOCATION: a few newlines for a
// short step forward in the same file, else a line marker.
void move_to_line(const expanded_source_location &where) {
  if (out.silent || !where.file) return;
  end_output_line();
  uint32_t line = uint32_t(where.line);
  bool same_file = out.file && (where.file == out.file || strcmp(where.file, out.file) == 0);
  // Definitions of "<built-in>" and "<command-line>" all sit on line 1:
  // one marker for the lot.
  if (same_file && line < out.line && where.file[0] == '<') return;
  if (same_file && line >= out.line && line - out.line <= 8) {
    if (out.markers)
      for (; out.line < line; ++out.line) putc_unlocked('\n', out.stream);
    out.line = line;
    return;
  }
  std::string flags;
  if (where.sysp) add_flag(&flags, LINEMARKER_SYSTEM_HEADER);
  write_line_marker(line, where.file, flags.c_str());
}

void move_to_line(location_t location) {
  if (!out.silent) move_to_line(expand_source_location(location));
}

// A source line begins: the output moves to it, and its first token will
// keep the line's indentation (the token's own white-space flag gives the
// last blank).  A line that gives no token leaves no output line.
void on_line_change(preproc_reader *, const preproc_token *token, int parsing_args) {
  if (token->kind == TK_EOF || parsing_args || out.silent) return;
  expanded_source_location where = expand_source_location(token->location);
  move_to_line(where);
  out.indent = where.column > 2 ? where.column - 2 : 0;
}

void write_token(preproc_reader *reader, const preproc_token *token) {
  bool space;
  if (out.avoid_paste) {
    const preproc_token *source = out.source ? out.source : token;
    space = (source->flags & TOK_WHITE_BEFORE) ||
            (out.prev && needs_separating_space(reader, out.prev, token)) ||
            (!out.prev && token->kind == TK_HASH);
  } else {
    space = (token->flags & TOK_WHITE_BEFORE) != 0;
  }
  if (!out.printed) {
    // Only a line begun by its source line may start with blanks.
    for (int i = 0; i < out.indent; ++i) putc_unlocked(' ', out.stream);
    if (out.indent < 0) space = false;
  }
  if (space) putc_unlocked(' ', out.stream);
  out.indent = -1;
  out.avoid_paste = false;
  out.source = nullptr;
  out.prev = token;
  print_token(token, out.stream);
  out.printed = true;
  // A comment holding newlines moves the output down as many lines.
  if (token->kind == TK_COMMENT)
    for (uint32_t i = 0; i < token->value.str.length; ++i)
      if (token->value.str.text[i] == '\n') ++out.line;
}

void note_padding(const preproc_token *token) {
  out.avoid_paste = true;
  const preproc_token *source = token->value.source;
  if (!out.source || (!(out.source->flags & TOK_WHITE_BEFORE) && !source))
    out.source = source;
}

// Hooks that write directives back: #pragma, #ident, -dD.

void on_unknown_pragma(preproc_reader *reader, location_t location) {
  if (out.silent) return;
  move_to_line(location);
  fputs("#pragma ", out.stream);
  print_rest_of_line(reader, out.stream);
  ++out.line;
}

void on_ident(preproc_reader *, location_t location, const preproc_string *text) {
  if (out.silent) return;
  move_to_line(location);
  fprintf(out.stream, "#ident %.*s\n", int(text->length), text->text);
  ++out.line;
}

void on_define(preproc_reader *reader, location_t location, ident_node *node) {
  if (out.silent) return;
  move_to_line(location);
  fprintf(out.stream, "#define %s\n", cpp_macro_text(reader, node));
  ++out.line;
}

void on_undef(preproc_reader *, location_t location, ident_node *node) {
  if (out.silent) return;
  move_to_line(location);
  fprintf(out.stream, "#undef %s\n", reinterpret_cast<const char *>(node->text));
  ++out.line;
}

// __has_attribute, __has_cpp_attribute and __has_builtin: the operand,
// "(" to the matching ")", is read and the answer is 0 (nothing is known).
int skip_query_operand(preproc_reader *reader) {
  const preproc_token *token;
  do token = cpp_next_token(reader);
  while (token->kind == TK_PADDING);
  if (token->kind != TK_OPEN_PAREN) {
    preproc_error_here(reader, DL_ERROR, "missing '(' after query operator");
    if (token->kind == TK_EOF) _cpp_backup_tokens(reader, 1);
    return 0;
  }
  for (int depth = 1; depth > 0;) {
    token = cpp_next_token(reader);
    if (token->kind == TK_EOF) {
      preproc_error_here(reader, DL_ERROR, "missing ')' after query operand");
      _cpp_backup_tokens(reader, 1);
      break;
    }
    if (token->kind == TK_OPEN_PAREN) ++depth;
    if (token->kind == TK_CLOSE_PAREN) --depth;
  }
  return 0;
}

int answer_attribute(preproc_reader *reader, bool) { return skip_query_operand(reader); }
int answer_builtin(preproc_reader *reader) { return skip_query_operand(reader); }

// The -include files and the main file's rename.

void rename_to_main_file() {
  at_command_line = false;
  notify_file_change(the_reader, LC_RENAME, main_map_name, 1, 0);
}

// Reads the next -include file from "<command-line>", or renames the map
// back to the main file when none is left.  A file that cannot be entered
// (reported) is passed over.
void next_command_line_include() {
  while (next_include < opts.includes.size()) {
    input_buffer *before = the_reader->buffer;
    enter_command_line_include(the_reader, opts.includes[next_include++]);
    if (the_reader->buffer != before) return;
  }
  rename_to_main_file();
}

void on_file_change(preproc_reader *, const ordinary_map *map) {
  if (!map) return;
  if (at_command_line && map->reason == LC_LEAVE && map->file == COMMAND_LINE_NAME) {
    std::string flags;
    add_flag(&flags, LINEMARKER_LEAVE);
    write_line_marker(map->first_line, map->file, flags.c_str());
    next_command_line_include();
    return;
  }
  // The main file's own entry carries no flag.
  std::string flags;
  if (map->reason == LC_ENTER && map->included_from) add_flag(&flags, LINEMARKER_ENTER);
  if (map->reason == LC_LEAVE) add_flag(&flags, LINEMARKER_LEAVE);
  if (map->sysp == 1 || map->sysp == 2) add_flag(&flags, LINEMARKER_SYSTEM_HEADER);
  if (map->sysp == 2) add_flag(&flags, LINEMARKER_EXTERN_C);
  write_line_marker(map->first_line, map->file, flags.c_str());
}

// Set-up.

// Large line-map arrays (past the packed-range limit every token's range
// takes an ad-hoc entry: millions in a large run) live in mappings of
// their own, grown with mremap and advised to use huge pages where the
// system allows, so that they do not cost a page fault per 4 KB.  Smaller
// blocks, and every block where mremap is missing, are the C library's;
// so are all blocks under the address sanitizer, whose leak checker does
// not look for pointers in mappings of the program's own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PREP_CLIENT_SANITIZED 1
#endif
#endif
#if defined(__linux__) && defined(MREMAP_MAYMOVE) && !defined(PREP_CLIENT_SANITIZED)
struct big_block {
  void *start;
  size_t mapped;
};
big_block big_blocks[8];
int big_block_count;

void *line_map_realloc(void *block, size_t size) {
  const size_t big = size_t(4) << 20, huge_page = size_t(2) << 20;
  big_block *found = nullptr;
  for (int i = 0; block && i < big_block_count; ++i)
    if (big_blocks[i].start == block) found = &big_blocks[i];
  if (!found && (size < big || big_block_count == 8)) return checked_realloc(block, size);
  size_t want = (size + huge_page - 1) & ~(huge_page - 1);
  if (found) {
    if (want <= found->mapped) return block;
    void *moved = mremap(found->start, found->mapped, want, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) report_out_of_memory(size);
    found->start = moved;
    found->mapped = want;
    return moved;
  }
  void *start = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return checked_realloc(block, size);
  madvise(start, want, MADV_HUGEPAGE);
  if (block) {
    size_t old = malloc_usable_size(block);
    memcpy(start, block, old < size ? old : size);
    free(block);
  }
  big_blocks[big_block_count++] = {start, want};
  return start;
}
#else
void *line_map_realloc(void *block, size_t size) { return checked_realloc(block, size); }
#endif

void set_up_line_maps() {
  linemap_prepare_set(&the_line_maps, BUILTINS_LOCATION);
  the_line_maps.reallocator = line_map_realloc;
  the_line_maps.default_range_bits = 5;
  global_line_table = &the_line_maps;
}

// The line maps live until the process ends, as a compiler's do: a large
// run makes hundreds of thousands of macro maps, and freeing their token
// arrays one by one would only cost time at exit.
void release_line_maps() { global_line_table = nullptr; }

// The search chain; the client owns the records (freed after the reader).
std::vector<include_dir *> chain;

include_dir *new_dir(const char *name, int system_level) {
  include_dir *dir = static_cast<include_dir *>(calloc(1, sizeof(include_dir)));
  size_t length = strlen(name);
  while (length > 1 && name[length - 1] == '/') --length;
  dir->name = strndup(name, length);
  dir->system_level = uint8_t(system_level);
  dir->user_supplied = true;
  if (!chain.empty()) chain.back()->next = dir;
  chain.push_back(dir);
  return dir;
}

void set_up_search_chain() {
  include_dir *quote = nullptr;
  include_dir *bracket = nullptr;
  static const int system_levels[DIR_KINDS] = {0, 0, 1, 1};
  for (int kind = 0; kind < DIR_KINDS; ++kind)
    for (const char *name : opts.dirs[kind]) {
      include_dir *dir = new_dir(name, system_levels[kind]);
      if (!quote) quote = dir;
      if (kind != DIR_QUOTE && !bracket) bracket = dir;
    }
  if (!quote) return;
  set_search_chains(the_reader, quote, bracket, false);
  // Without -I, -isystem or -idirafter directories an angled name has no
  // directory to be looked for in; the -iquote ones are not for it.
  if (!bracket) the_reader->bracket_include = nullptr;
}

void free_search_chain() {
  for (include_dir *dir : chain) {
    free(dir->name);
    free(dir->canonical_name);
    free(dir);
  }
  chain.clear();
}

void set_reader_options() {
  preproc_options *o = reader_options(the_reader);
  o->drop_comments = !opts.keep_comments;
  o->traditional_mode = opts.traditional;
  o->directives_only_mode = opts.directives_only;
  o->track_macro_expansion = uint8_t(opts.track_macro_expansion);
  o->dep_style = opts.dep_style;
  o->dep_phony_targets = opts.dep_phony;
  o->dep_missing_files = opts.dep_missing;

  preproc_callbacks *cb = reader_callbacks(the_reader);
  cb->report_diagnostic = report_diagnostic;
  cb->on_has_attribute = answer_attribute;
  cb->on_has_builtin = answer_builtin;
  cb->on_file_change = on_file_change;
  cb->on_line_change = on_line_change;
  cb->on_unknown_pragma = on_unknown_pragma;
  cb->on_ident = on_ident;
  if (opts.dump_defines) {
    cb->on_define = on_define;
    cb->on_undef = on_undef;
  }
}

void start_map(const char *name) { notify_file_change(the_reader, LC_RENAME, name, 1, 0); }

// The built-in macros, the -D and -U options and the first -include file.
void run_command_line() {
  start_map(BUILT_IN_NAME);
  init_builtin_macros(the_reader, true);
  start_map(COMMAND_LINE_NAME);
  for (const definition_option &d : opts.definitions) {
    if (d.undefine)
      undefine_macro(the_reader, d.text);
    else
      define_macro_from_string(the_reader, d.text);
  }
  at_command_line = true;
  next_command_line_include();
}

// The text.

void write_tokens() {
  for (;;) {
    location_t location;
    const preproc_token *token = cpp_next_token_with_location(the_reader, &location);
    if (token->kind == TK_EOF) break;
    if (out.silent) continue;
    if (token->kind == TK_PADDING) {
      note_padding(token);
      continue;
    }
    if (token->kind == TK_PRAGMA_EOL) continue;
    write_token(the_reader, token);
  }
}

void write_traditional() {
  while (the_reader->buffer) {
    if (!trad_next_line(the_reader)) continue;
    if (out.silent) continue;
    move_to_line(the_reader->trad_out_line);
    fwrite(the_reader->trad_out_base, 1, size_t(the_reader->trad_out_cur - the_reader->trad_out_base),
           out.stream);
    out.printed = true;
  }
}

void directives_only_block(preproc_reader *reader, int task, void *data, ...) {
  va_list args;
  va_start(args, data);
  if (task == DO_TEXT) {
    unsigned line_ends = va_arg(args, unsigned);
    const unsigned char *text = va_arg(args, const unsigned char *);
    size_t length = va_arg(args, size_t);
    if (!out.silent && length) {
      fwrite(text, 1, length, out.stream);
      out.printed = text[length - 1] != '\n';
    }
    out.line += line_ends;
  } else if (task == DO_POSITION) {
    move_to_line(va_arg(args, location_t));
  } else if (task == DO_TOKEN) {
    const preproc_token *token = va_arg(args, const preproc_token *);
    if (!out.silent && token->kind != TK_PADDING && token->kind != TK_PRAGMA_EOL)
      write_token(reader, token);
  }
  va_end(args);
}

// -dM: every macro's definition, in the identifier table's order.
int write_macro(preproc_reader *reader, ident_node *node, void *data) {
  if (ident_kind_of(node) == IDENT_MACRO && node->value.macro)
    fprintf(static_cast<FILE *>(data), "#define %s\n", cpp_macro_text(reader, node));
  return 1;
}

FILE *open_output(const char *name) {
  if (!name || strcmp(name, "-") == 0) return stdout;
  FILE *stream = fopen(name, "w");
  if (!stream) fatal_error(UNKNOWN_LOCATION, "opening output file %s: %m", name);
  return stream;
}

// The dependency file of -MD and -MMD: -MF, else the output's (or the
// input's) name with its suffix replaced by ".d".
std::string dependency_file_name() {
  if (opts.dep_file) return opts.dep_file;
  if (opts.deps_only) return opts.output ? opts.output : "-";
  std::string base = opts.output ? opts.output : opts.input;
  size_t slash = base.rfind('/');
  if (!opts.output && slash != std::string::npos) base = base.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    base.resize(dot);
  return base + ".d";
}

void set_up_dependencies() {
  if (!opts.dep_style) return;
  deps_record *record = reader_dependencies(the_reader);
  for (const auto &target : opts.dep_targets)
    deps_push_target(record, target.first, target.second);
}

void write_text() {
  if (opts.traditional)
    write_traditional();
  else if (opts.directives_only)
    cpp_directive_only_process(the_reader, nullptr, directives_only_block);
  else
    write_tokens();
  end_output_line();
}

int run() {
  the_reader = preproc_reader_create(opts.language, nullptr, &the_line_maps);
  set_reader_options();
  set_up_search_chain();
  preproc_post_options(the_reader);
  init_reader_converters(the_reader);
  set_up_dependencies();

  out.markers = !opts.no_line_markers;
  out.silent = opts.dump_macros || opts.deps_only;
  if (!opts.deps_only) out.stream = open_output(opts.output);

  const char *input = strcmp(opts.input, "-") == 0 ? "" : opts.input;
  main_map_name = preproc_enter_main_file(the_reader, input, false);
  if (main_map_name) {
    run_command_line();
    write_text();
  }
  if (opts.dump_macros) for_each_identifier(the_reader, write_macro, out.stream);

  FILE *deps = nullptr;
  std::string deps_name;
  if (opts.dep_style) {
    deps_name = dependency_file_name();
    deps = open_output(deps_name.c_str());
  }
  preproc_finish(the_reader, deps);
  if (deps && deps != stdout) fclose(deps);
  preproc_reader_destroy(the_reader);
  free_search_chain();
  if (out.stream != stdout) fclose(out.stream);
  else fflush(stdout);
  return main_map_name ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *slash = strrchr(argv[0], '/');
  program_base_name = slash ? slash + 1 : argv[0];
  read_options(argc, argv);
  diagnostic_engine_init(global_diagnostic_engine, 0);
  diagnostic_engine *engine = global_diagnostic_engine;
  engine->inhibit_warnings = opts.no_warnings || opts.deps_only;
  engine->warnings_are_errors = opts.werror;
  engine->show_column = true;
  set_up_line_maps();
  int status = run();
  bool failed = engine->counts[DK_ERROR] || engine->counts[DK_FATAL] ||
                engine->counts[DK_WERROR] || engine->counts[DK_SORRY];
  diagnostic_engine_finish(engine);
  release_line_maps();
  return failed ? 1 : status;
}
