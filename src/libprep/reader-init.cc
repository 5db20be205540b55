// The reader's identifiers, built-in macros, post-option step, main-file
// entry and finish step.
//
// Identifier set-up interns the directive names (each node gets the
// directive flag and its table row) and the special identifiers the lexer
// and the expander test by pointer.  The built-in macros are table rows
// whose nodes become built-ins carrying their kind; the standard
// predefined macros (__STDC_VERSION__, __cplusplus and the rest) follow from
// the language row and a few options and are defined as ordinary macros.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "block-pool.h"
#include "libprep/client-defs.h"
#include "libprep/directives.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "support/alloc.h"

namespace {

struct builtin_row {
  const char *name;
  uint32_t length;
  builtin_kind kind;
  bool warn_if_redefined;
};

#define BUILTIN(name, kind, warn) {name, sizeof(name) - 1, kind, warn}
const builtin_row builtin_macro_table[17] = {
    BUILTIN("__TIMESTAMP__", BT_TIMESTAMP, false),
    BUILTIN("__TIME__", BT_TIME, false),
    BUILTIN("__DATE__", BT_DATE, false),
    BUILTIN("__FILE__", BT_FILE, false),
    BUILTIN("__FILE_NAME__", BT_FILE_NAME, false),
    BUILTIN("__BASE_FILE__", BT_BASE_FILE, false),
    BUILTIN("__LINE__", BT_LINE, true),
    BUILTIN("__INCLUDE_LEVEL__", BT_INCLUDE_LEVEL, true),
    BUILTIN("__COUNTER__", BT_COUNTER, true),
    BUILTIN("__has_attribute", BT_HAS_ATTRIBUTE, true),
    BUILTIN("__has_c_attribute", BT_HAS_STD_ATTRIBUTE, true),
    BUILTIN("__has_cpp_attribute", BT_HAS_ATTRIBUTE, true),
    BUILTIN("__has_builtin", BT_HAS_BUILTIN, true),
    BUILTIN("__has_include", BT_HAS_INCLUDE, true),
    BUILTIN("__has_include_next", BT_HAS_INCLUDE_NEXT, true),
    BUILTIN("_Pragma", BT_PRAGMA, true),
    BUILTIN("__STDC__", BT_STDC, true),
};
#undef BUILTIN

// Rows before "_Pragma", and before "__STDC__".
const unsigned BUILTINS_TRADITIONAL = 15;
const unsigned BUILTINS_WITHOUT_STDC = 16;
const unsigned BUILTINS_ALL = 17;

struct operator_name_row {
  const char *name;
  token_kind kind;
};

const operator_name_row operator_name_table[11] = {
    {"and", TK_AND_AND}, {"and_eq", TK_AND_EQ}, {"bitand", TK_AND},    {"bitor", TK_OR},
    {"compl", TK_COMPL}, {"not", TK_NOT},       {"not_eq", TK_NOT_EQ}, {"or", TK_OR_OR},
    {"or_eq", TK_OR_EQ}, {"xor", TK_XOR},       {"xor_eq", TK_XOR_EQ},
};

ident_node *intern(preproc_reader *reader, const char *name) {
  return lookup_identifier(reader, reinterpret_cast<const unsigned char *>(name), strlen(name));
}

// Nodes of a table the reader owns: 32 zeroed bytes from its identifier
// obstack.
ident_node *node_from_reader(ident_table *table) {
  void *node = obstack_alloc(&table->reader->ident_obstack, sizeof(ident_node));
  memset(node, 0, sizeof(ident_node));
  return static_cast<ident_node *>(node);
}

void enter_builtin_row(preproc_reader *reader, const builtin_row &row) {
  ident_node *node =
      lookup_identifier(reader, reinterpret_cast<const unsigned char *>(row.name), row.length);
  ident_set_kind(node, IDENT_BUILTIN);
  if (row.warn_if_redefined) ident_set_flags(node, IDENT_WARN_REDEFINED);
  node->value.builtin_kind = row.kind;
}

// How many rows of the built-in table the reader enters.
unsigned builtin_row_count(const preproc_options &opts) {
  if (opts.traditional_mode) return BUILTINS_TRADITIONAL;
  if (!opts.stdc_zero_in_system_headers || opts.strict_standard) return BUILTINS_WITHOUT_STDC;
  return BUILTINS_ALL;
}

// Whether the row of KIND is entered: a query built-in only when the client
// can answer it (the has-attribute hook for the attribute queries, the
// has-builtin hook for __has_builtin), and never for assembler.
bool query_row_wanted(const preproc_reader *reader, builtin_kind kind) {
  if (kind != BT_HAS_ATTRIBUTE && kind != BT_HAS_STD_ATTRIBUTE && kind != BT_HAS_BUILTIN)
    return true;
  if (reader->opts.language_row == LANG_ASM) return false;
  return kind == BT_HAS_BUILTIN ? reader->cb.on_has_builtin != nullptr
                                : reader->cb.on_has_attribute != nullptr;
}

// A C or assembler row made C++ by its client defines C++98's value.
const char *cplusplus_definition(int32_t row) {
  const char *definition = language_flags_table[row].cplusplus_definition;
  return definition ? definition : language_flags_table[LANG_CXX98].cplusplus_definition;
}

// The C language definition of the options' row, or null.  A row with a C
// standard other than C99 defines its __STDC_VERSION__; for the others
// (C90 and C99, and rows a client made C) the c99_rules option decides
// between C99's value and none.
const char *c_language_definition(const preproc_options &opts) {
  if (opts.language_row == LANG_ASM) return "__ASSEMBLER__ 1";
  const language_flags &row = language_flags_table[opts.language_row];
  const language_flags &c99 = language_flags_table[LANG_STDC99];
  if (row.stdc_version_definition && row.stdc_version != c99.stdc_version)
    return row.stdc_version_definition;
  return opts.c99_rules ? c99.stdc_version_definition : nullptr;
}

void enter_module_identifiers(preproc_reader *reader) {
  auto &nodes = reader->spec_nodes;
  nodes.n_export_internal = intern(reader, "export ");
  nodes.n_module_internal = intern(reader, "module ");
  nodes.n_import_internal = intern(reader, "import ");
  nodes.n_export = intern(reader, "export");
  nodes.n_module = intern(reader, "module");
  nodes.n_import = intern(reader, "import");
  nodes.n__import = intern(reader, "__import");
  for (ident_node *node : {nodes.n_export, nodes.n_module, nodes.n_import, nodes.n__import})
    ident_set_flags(node, IDENT_MODULE_KEYWORD);
}

void mark_operator_names(preproc_reader *reader) {
  const preproc_options &opts = reader->opts;
  unsigned flags = opts.is_cxx && opts.cxx_operator_names_on ? IDENT_OPERATOR : 0;
  if (opts.cxx_operator_name_warning) flags |= IDENT_DIAGNOSE | IDENT_WARN_OPERATOR;
  if (flags == 0) return;
  for (const operator_name_row &row : operator_name_table) {
    ident_node *node = intern(reader, row.name);
    ident_set_operator_index(node, row.kind);
    ident_set_flags(node, flags);
  }
}

}  // namespace

void init_reader_identifiers(preproc_reader *reader, ident_table *table) {
  if (!table) {
    table = ident_table_create(13);
    table->alloc_node = node_from_reader;
    obstack_begin_sized(&reader->ident_obstack, 0, alignof(void *), pool_chunk_alloc,
                        pool_chunk_free);
    reader->owns_idents = true;
  }
  table->reader = reader;
  reader->idents = table;

  for (unsigned row = 0; row < DIRECTIVE_NAME_COUNT; ++row)
    ident_set_directive(intern(reader, directive_names[row]), row);
  init_internal_pragmas(reader);

  auto &nodes = reader->spec_nodes;
  nodes.n_defined = intern(reader, "defined");
  nodes.n_true = intern(reader, "true");
  nodes.n_false = intern(reader, "false");
  nodes.n__VA_ARGS__ = intern(reader, "__VA_ARGS__");
  nodes.n__VA_OPT__ = intern(reader, "__VA_OPT__");
  ident_set_flags(nodes.n__VA_ARGS__, IDENT_DIAGNOSE);
  ident_set_flags(nodes.n__VA_OPT__, IDENT_DIAGNOSE);
}

ident_node *lookup_identifier(preproc_reader *reader, const unsigned char *text, size_t length) {
  return ident_table_lookup(reader->idents, text, length, true);
}

bool identifier_is_macro(preproc_reader *reader, const unsigned char *text, size_t length) {
  ident_node *node = ident_table_lookup(reader->idents, text, length, false);
  return node && ident_is_macro(node);
}

void for_each_identifier(preproc_reader *reader, ident_walk_fn callback, void *data) {
  ident_table_for_each(reader->idents, callback, data);
}

void enter_builtin_macros(preproc_reader *reader) {
  const preproc_options &opts = reader->opts;
  unsigned count = builtin_row_count(opts);
  for (unsigned i = 0; i < count; ++i) {
    const builtin_row &row = builtin_macro_table[i];
    if (query_row_wanted(reader, row.kind)) enter_builtin_row(reader, row);
  }
}

void reenter_builtin_macro(preproc_reader *reader, const unsigned char *name, size_t length) {
  for (const builtin_row &row : builtin_macro_table) {
    // Lengths first, then the bytes with the terminating NUL.
    if (row.length == length && memcmp(row.name, name, length + 1) == 0) {
      enter_builtin_row(reader, row);
      return;
    }
  }
}

unsigned standard_macro_definitions(const preproc_reader *reader, bool hosted,
                                    const char *out[8]) {
  const preproc_options &opts = reader->opts;
  unsigned n = 0;
  if (!opts.traditional_mode && builtin_row_count(opts) != BUILTINS_ALL) out[n++] = "__STDC__ 1";
  if (opts.is_cxx) {
    out[n++] = cplusplus_definition(opts.language_row);
  } else if (const char *definition = c_language_definition(opts)) {
    out[n++] = definition;
  }
  if (opts.unicode_prefix_literals && !cxx_standard_is(opts.language_row, LANG_CXX98)) {
    out[n++] = "__STDC_UTF_16__ 1";
    out[n++] = "__STDC_UTF_32__ 1";
  }
  out[n++] = hosted ? "__STDC_HOSTED__ 1" : "__STDC_HOSTED__ 0";
  if (opts.is_objc) out[n++] = "__OBJC__ 1";
  return n;
}

void init_builtin_macros(preproc_reader *reader, bool hosted) {
  enter_builtin_macros(reader);
  const char *definitions[8];
  unsigned count = standard_macro_definitions(reader, hosted, definitions);
  for (unsigned i = 0; i < count; ++i) define_macro_text(reader, definitions[i]);
}

void preproc_post_options(preproc_reader *reader) {
  preproc_options &opts = reader->opts;
  if (opts.is_cxx) opts.traditional_warning = 0;
  if (opts.input_preprocessed) {
    if (!opts.directives_only_mode) reader->state.prevent_expansion = 1;
    opts.traditional_mode = 0;
  }
  if (opts.trigraph_warning == 2) opts.trigraph_warning = !opts.trigraphs_on;
  if (opts.traditional_mode) {
    opts.trigraphs_on = 0;
    opts.trigraph_warning = 0;
  }
  if (opts.modules_on) enter_module_identifiers(reader);
  mark_operator_names(reader);
}

const char *operator_alternative_name(token_kind kind) {
  for (const operator_name_row &row : operator_name_table)
    if (row.kind == kind) return row.name;
  return nullptr;
}
