#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libprep/directives.h"
#include "libprep/line-clean.h"
#include "libprep/lex-token.h"
#include "libprep/line-map-fixture.h"
#include "libprep/reader.h"
#include "reader-fixture.h"

namespace {

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

struct Reader {
  preproc_reader *reader;
  explicit Reader(int32_t language, ident_table *table = nullptr)
      : reader(preproc_reader_create(language, table, nullptr)) {}
  ~Reader() { preproc_reader_destroy(reader); }
  ident_node *node(const char *name) {
    return ident_table_lookup(reader->idents, u(name), strlen(name), false);
  }
  std::vector<std::string> definitions(bool hosted = true) {
    const char *out[8];
    unsigned n = standard_macro_definitions(reader, hosted, out);
    return std::vector<std::string>(out, out + n);
  }
};

bool contains(const std::vector<std::string> &list, const std::string &item) {
  for (const std::string &s : list)
    if (s == item) return true;
  return false;
}

bool any_starts_with(const std::vector<std::string> &list, const std::string &prefix) {
  for (const std::string &s : list)
    if (s.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

TEST(ReaderCreate, DefaultsAndLanguageRow) {
  Reader r(LANG_CXX17);
  const preproc_options &o = r.reader->opts;
  EXPECT_EQ(o.language_row, LANG_CXX17);
  EXPECT_EQ(o.is_cxx, 1);
  EXPECT_EQ(o.strict_standard, 1);
  EXPECT_EQ(o.trigraphs_on, 0);
  EXPECT_EQ(o.u8_char_literals_on, 1);
  EXPECT_EQ(o.va_opt_on, 0);
  EXPECT_EQ(o.elifdef_on, 0);
  EXPECT_EQ(o.drop_comments, 1);
  EXPECT_EQ(o.trigraph_warning, 2);
  EXPECT_EQ(o.track_macro_expansion, 2);
  EXPECT_STREQ(o.narrow_charset_option, "UTF-8");
  EXPECT_EQ(o.wide_charset_option, nullptr);
  EXPECT_EQ(o.c90_c99_compat_warning, -1);
  EXPECT_EQ(o.arith_precision, 64u);
  EXPECT_EQ(o.wchar_bits, 32u);
  EXPECT_EQ(o.include_depth_limit, 200u);
  EXPECT_EQ(o.is_objc, 0);
  EXPECT_EQ(o.modules_on, 0);
  EXPECT_EQ(r.reader->state.save_comments, 0);
  EXPECT_EQ(r.reader->avoid_paste.kind, TK_PADDING);
  EXPECT_EQ(r.reader->avoid_paste.location, 0u);
  EXPECT_EQ(r.reader->endarg.kind, TK_EOF);
  EXPECT_EQ(r.reader->endarg.flags, 0);
  EXPECT_EQ(r.reader->cur_token, r.reader->base_run.base);
  EXPECT_EQ(r.reader->base_run.limit - r.reader->base_run.base, 250);
  EXPECT_EQ(r.reader->context, &r.reader->base_context);
  EXPECT_EQ(r.reader->date_time.source_time, time_t(-1));
  EXPECT_STREQ(r.reader->no_search_path.name, "");
  EXPECT_TRUE(r.reader->owns_idents);
  EXPECT_EQ(r.reader->idents->slot_count, 8192u);
}

TEST(ReaderCreate, SetLanguageCopiesOnlyTheRow) {
  Reader r(LANG_KOLU89);
  r.reader->opts.pedantic_mode = 1;
  set_reader_language(r.reader, LANG_STDC2X);
  EXPECT_EQ(r.reader->opts.language_row, LANG_STDC2X);
  EXPECT_EQ(r.reader->opts.binary_literals_on, 1);
  EXPECT_EQ(r.reader->opts.digraphs_on, 1);
  EXPECT_EQ(r.reader->opts.va_opt_on, 0);
  EXPECT_EQ(r.reader->opts.pedantic_mode, 1);
}

TEST(ReaderCreate, TrigraphMapIsFilledOnce) {
  Reader r(LANG_KOLU89);
  const char *pairs = "=#([/\\)]'^<{!|>}-~";
  for (const char *p = pairs; *p; p += 2)
    EXPECT_EQ(trigraph_translation[uint8_t(p[0])], uint8_t(p[1])) << p[0];
  EXPECT_EQ(trigraph_translation[uint8_t('?')], 0);
  EXPECT_EQ(trigraph_translation[uint8_t('a')], 0);
}

TEST(ReaderIdentifiers, DirectivesAndSpecialNodes) {
  Reader r(LANG_KOLU17);
  for (unsigned row = 0; row < DIRECTIVE_NAME_COUNT; ++row) {
    ident_node *node = r.node(directive_names[row]);
    ASSERT_NE(node, nullptr) << directive_names[row];
    EXPECT_TRUE(ident_is_directive(node));
    EXPECT_EQ(ident_index(node), row);
  }
  EXPECT_EQ(directive_names[DIRECTIVE_NAME_COUNT], nullptr);
  auto &nodes = r.reader->spec_nodes;
  EXPECT_EQ(nodes.n_defined, r.node("defined"));
  EXPECT_EQ(nodes.n_true, r.node("true"));
  EXPECT_FALSE(ident_has_flag(nodes.n_defined, IDENT_DIAGNOSE));
  EXPECT_TRUE(ident_has_flag(nodes.n__VA_ARGS__, IDENT_DIAGNOSE));
  EXPECT_TRUE(ident_has_flag(nodes.n__VA_OPT__, IDENT_DIAGNOSE));
  // Nodes come from the reader's own obstack.
  EXPECT_TRUE(obstack_contains(&r.reader->ident_obstack, nodes.n_false));
  ident_node *fresh = lookup_identifier(r.reader, u("fresh"), 5);
  EXPECT_EQ(lookup_identifier(r.reader, u("fresh"), 5), fresh);
  EXPECT_FALSE(identifier_is_macro(r.reader, u("fresh"), 5));
  EXPECT_FALSE(identifier_is_macro(r.reader, u("missing"), 7));
  ident_set_kind(fresh, IDENT_MACRO);
  EXPECT_TRUE(identifier_is_macro(r.reader, u("fresh"), 5));
}

TEST(ReaderIdentifiers, ClientTableOutlivesTheReader) {
  ident_table *table = ident_table_create(5);
  {
    Reader r(LANG_KOLU17, table);
    EXPECT_EQ(r.reader->idents, table);
    EXPECT_FALSE(r.reader->owns_idents);
    EXPECT_EQ(table->reader, r.reader);
  }
  EXPECT_EQ(table->reader, nullptr);
  EXPECT_NE(ident_table_lookup(table, u("define"), 6, false), nullptr);
  ident_table_destroy(table);
}

int has_attribute(preproc_reader *, bool) { return 1; }
int has_builtin(preproc_reader *) { return 1; }

TEST(ReaderBuiltins, EnteredRowsFollowModeAndHooks) {
  // The attribute queries follow the has-attribute hook and __has_builtin
  // the has-builtin hook, each on its own.
  struct row {
    int32_t language;
    bool traditional, stdc_zero, attribute_hook, builtin_hook;
    bool has_pragma, has_stdc, has_attribute, has_builtin;
  } rows[] = {
      {LANG_KOLU17, false, false, true, true, true, false, true, true},
      {LANG_KOLU17, false, false, false, false, true, false, false, false},
      {LANG_KOLU17, false, false, true, false, true, false, true, false},
      {LANG_KOLU17, false, false, false, true, true, false, false, true},
      {LANG_ASM, false, false, true, true, true, false, false, false},
      {LANG_KOLU17, false, true, true, true, true, true, true, true},
      {LANG_STDC17, false, true, true, true, true, false, true, true},  // strict: no built-in __STDC__
      {LANG_KOLU17, true, true, true, true, false, false, true, true},
  };
  for (const row &c : rows) {
    Reader r(c.language);
    r.reader->opts.traditional_mode = c.traditional;
    r.reader->opts.stdc_zero_in_system_headers = c.stdc_zero;
    if (c.attribute_hook) r.reader->cb.on_has_attribute = has_attribute;
    if (c.builtin_hook) r.reader->cb.on_has_builtin = has_builtin;
    enter_builtin_macros(r.reader);
    auto is_builtin = [&](const char *name) {
      ident_node *node = r.node(name);
      return node && ident_kind_of(node) == IDENT_BUILTIN;
    };
    SCOPED_TRACE(testing::Message() << c.language << " attribute hook " << c.attribute_hook
                                    << " builtin hook " << c.builtin_hook);
    EXPECT_TRUE(is_builtin("__LINE__"));
    EXPECT_TRUE(is_builtin("__has_include_next"));
    EXPECT_EQ(is_builtin("_Pragma"), c.has_pragma);
    EXPECT_EQ(is_builtin("__STDC__"), c.has_stdc);
    EXPECT_EQ(is_builtin("__has_attribute"), c.has_attribute);
    EXPECT_EQ(is_builtin("__has_c_attribute"), c.has_attribute);
    EXPECT_EQ(is_builtin("__has_cpp_attribute"), c.has_attribute);
    EXPECT_EQ(is_builtin("__has_builtin"), c.has_builtin);
    // The definitions agree on __STDC__.
    auto definitions = r.definitions();
    EXPECT_EQ(contains(definitions, "__STDC__ 1"), !c.traditional && !c.has_stdc);
  }
}

TEST(ReaderBuiltins, KindsAndRedefinitionWarnings) {
  Reader r(LANG_KOLU17);
  enter_builtin_macros(r.reader);
  ident_node *date = r.node("__DATE__");
  EXPECT_EQ(date->value.builtin_kind, 1u);
  EXPECT_FALSE(ident_has_flag(date, IDENT_WARN_REDEFINED));
  ident_node *counter = r.node("__COUNTER__");
  EXPECT_EQ(counter->value.builtin_kind, 10u);
  EXPECT_TRUE(ident_has_flag(counter, IDENT_WARN_REDEFINED));
  // A popped macro gets its built-in row back.
  ident_set_kind(counter, IDENT_VOID);
  counter->value.pointer = nullptr;
  reenter_builtin_macro(r.reader, u("__COUNTER__"), 11);
  EXPECT_EQ(ident_kind_of(counter), IDENT_BUILTIN);
  EXPECT_EQ(counter->value.builtin_kind, 10u);
  // Prefixes and other names are not rows.
  reenter_builtin_macro(r.reader, u("__COUNTER"), 9);
  EXPECT_EQ(r.node("__COUNTER"), nullptr);
}

TEST(ReaderBuiltins, StandardDefinitionsByLanguage) {
  struct row {
    int32_t language;
    const char *present;  // null: none of the prefix
    const char *absent_prefix;
  } rows[] = {
      {LANG_CXX17, "__cplusplus 201703L", "__STDC_VERSION__"},
      {LANG_KOLUCXX98, "__cplusplus 199711L", "__STDC_UTF_16__"},
      {LANG_CXX98, "__cplusplus 199711L", "__STDC_UTF_32__"},
      {LANG_CXX11, "__STDC_UTF_16__ 1", "__STDC_VERSION__"},
      {LANG_KOLUCXX11, "__cplusplus 201103L", nullptr},
      {LANG_KOLUCXX14, "__cplusplus 201402L", nullptr},
      {LANG_CXX23, "__cplusplus 202100L", nullptr},
      {LANG_KOLUCXX20, "__cplusplus 202002L", nullptr},
      {LANG_STDC89, nullptr, "__STDC_VERSION__"},
      {LANG_KOLU89, nullptr, "__STDC_VERSION__"},
      {LANG_STDC94, "__STDC_VERSION__ 199409L", nullptr},
      {LANG_STDC99, "__STDC_VERSION__ 199901L", "__STDC_UTF_16__"},
      {LANG_KOLU99, "__STDC_VERSION__ 199901L", nullptr},
      {LANG_KOLU11, "__STDC_VERSION__ 201112L", nullptr},
      {LANG_STDC17, "__STDC_VERSION__ 201710L", nullptr},
      {LANG_STDC2X, "__STDC_VERSION__ 202000L", nullptr},
      {LANG_KOLU2X, "__STDC_VERSION__ 202000L", "__cplusplus"},
      {LANG_ASM, "__ASSEMBLER__ 1", "__STDC_VERSION__"},
  };
  for (const row &c : rows) {
    Reader r(c.language);
    auto definitions = r.definitions();
    SCOPED_TRACE(c.language);
    if (c.present) EXPECT_TRUE(contains(definitions, c.present));
    if (c.absent_prefix) EXPECT_FALSE(any_starts_with(definitions, c.absent_prefix));
    EXPECT_EQ(definitions.back(), "__STDC_HOSTED__ 1");
  }
  // A C row the client made C++ defines C++98's value, and is no C++98 row.
  Reader made_cxx(LANG_STDC11);
  made_cxx.reader->opts.is_cxx = 1;
  auto definitions = made_cxx.definitions();
  EXPECT_TRUE(contains(definitions, "__cplusplus 199711L"));
  EXPECT_TRUE(contains(definitions, "__STDC_UTF_16__ 1"));
  EXPECT_FALSE(any_starts_with(definitions, "__STDC_VERSION__"));
  Reader objc(LANG_KOLU11);
  objc.reader->opts.is_objc = 1;
  definitions = objc.definitions(false);
  EXPECT_TRUE(contains(definitions, "__STDC_HOSTED__ 0"));
  EXPECT_EQ(definitions.back(), "__OBJC__ 1");
}

// A row whose C standard is not C99 defines its own __STDC_VERSION__ and
// the c99_rules option cannot change it; for the C90 and C99 rows, and a
// C++ row its client made C, the option decides between C99's value and
// none.
TEST(ReaderBuiltins, StdcVersionOfTheRowOrOfTheC99Option) {
  const struct {
    int32_t language;
    uint8_t c99_rules;
    const char *version;  // null: no __STDC_VERSION__
  } rows[] = {
      {LANG_KOLU89, 1, "__STDC_VERSION__ 199901L"}, {LANG_STDC89, 1, "__STDC_VERSION__ 199901L"},
      {LANG_STDC99, 0, nullptr},                    {LANG_KOLU99, 0, nullptr},
      {LANG_STDC94, 1, "__STDC_VERSION__ 199409L"}, {LANG_STDC11, 0, "__STDC_VERSION__ 201112L"},
      {LANG_KOLU2X, 0, "__STDC_VERSION__ 202000L"}, {LANG_CXX17, 1, "__STDC_VERSION__ 199901L"},
      {LANG_CXX98, 0, nullptr},
  };
  for (const auto &c : rows) {
    Reader r(c.language);
    r.reader->opts.is_cxx = 0;
    r.reader->opts.c99_rules = c.c99_rules;
    auto definitions = r.definitions();
    SCOPED_TRACE(c.language);
    if (c.version)
      EXPECT_TRUE(contains(definitions, c.version));
    else
      EXPECT_FALSE(any_starts_with(definitions, "__STDC_VERSION__"));
  }
}

TEST(ReaderPostOptions, TrigraphWarningFollowsTheRow) {
  for (int32_t row = 0; row < LANG_COUNT; ++row) {
    Reader r(row);
    preproc_post_options(r.reader);
    EXPECT_EQ(r.reader->opts.trigraph_warning, language_flags_table[row].trigraphs_on ? 0 : 1)
        << row;
  }
  Reader given(LANG_KOLU17);
  given.reader->opts.trigraph_warning = 0;
  preproc_post_options(given.reader);
  EXPECT_EQ(given.reader->opts.trigraph_warning, 0);
  Reader traditional(LANG_STDC89);
  traditional.reader->opts.traditional_mode = 1;
  preproc_post_options(traditional.reader);
  EXPECT_EQ(traditional.reader->opts.trigraphs_on, 0);
  EXPECT_EQ(traditional.reader->opts.trigraph_warning, 0);
}

TEST(ReaderPostOptions, PreprocessedInputAndCxx) {
  Reader r(LANG_CXX11);
  r.reader->opts.traditional_warning = 1;
  r.reader->opts.input_preprocessed = 1;
  r.reader->opts.traditional_mode = 1;
  preproc_post_options(r.reader);
  EXPECT_EQ(r.reader->opts.traditional_warning, 0);
  EXPECT_EQ(r.reader->opts.traditional_mode, 0);
  EXPECT_EQ(r.reader->state.prevent_expansion, 1);
  Reader directives_only(LANG_KOLU11);
  directives_only.reader->opts.input_preprocessed = 1;
  directives_only.reader->opts.directives_only_mode = 1;
  preproc_post_options(directives_only.reader);
  EXPECT_EQ(directives_only.reader->state.prevent_expansion, 0);
}

TEST(ReaderPostOptions, ModuleIdentifiers) {
  Reader r(LANG_CXX20);
  r.reader->opts.modules_on = 1;
  preproc_post_options(r.reader);
  for (const char *name : {"export", "module", "import", "__import"})
    EXPECT_TRUE(ident_has_flag(r.node(name), IDENT_MODULE_KEYWORD)) << name;
  for (const char *name : {"export ", "module ", "import "}) {
    ASSERT_NE(r.node(name), nullptr) << name;
    EXPECT_FALSE(ident_has_flag(r.node(name), IDENT_MODULE_KEYWORD)) << name;
  }
  Reader off(LANG_CXX20);
  preproc_post_options(off.reader);
  EXPECT_EQ(off.node("module "), nullptr);
}

TEST(ReaderPostOptions, OperatorNames) {
  Reader cxx(LANG_CXX11);
  preproc_post_options(cxx.reader);
  ident_node *bitor_node = cxx.node("bitor");
  ASSERT_NE(bitor_node, nullptr);
  EXPECT_EQ(bitor_node->word & 0xFF, unsigned(TK_OR) << 1);
  EXPECT_TRUE(ident_has_flag(bitor_node, IDENT_OPERATOR));
  EXPECT_FALSE(ident_has_flag(bitor_node, IDENT_DIAGNOSE));
  EXPECT_EQ(ident_index(cxx.node("and")), unsigned(TK_AND_AND));
  EXPECT_EQ(ident_index(cxx.node("xor_eq")), unsigned(TK_XOR_EQ));

  Reader c(LANG_KOLU11);
  preproc_post_options(c.reader);
  EXPECT_EQ(c.node("bitor"), nullptr);

  Reader warned(LANG_KOLU11);
  warned.reader->opts.cxx_operator_name_warning = 1;
  preproc_post_options(warned.reader);
  ident_node *and_node = warned.node("and");
  ASSERT_NE(and_node, nullptr);
  EXPECT_EQ(ident_flags(and_node), unsigned(IDENT_DIAGNOSE | IDENT_WARN_OPERATOR));

  Reader off(LANG_CXX11);
  off.reader->opts.cxx_operator_names_on = 0;
  preproc_post_options(off.reader);
  EXPECT_EQ(off.node("not"), nullptr);
}

TEST(ReaderPostOptions, OperatorAlternativeNames) {
  EXPECT_STREQ(operator_alternative_name(TK_AND_AND), "and");
  EXPECT_STREQ(operator_alternative_name(TK_NOT_EQ), "not_eq");
  EXPECT_STREQ(operator_alternative_name(TK_COMPL), "compl");
  EXPECT_EQ(operator_alternative_name(TK_LSHIFT), nullptr);
  EXPECT_EQ(operator_alternative_name(TK_NAME), nullptr);
}

void on_define(preproc_reader *, location_t, ident_node *) {}

TEST(ReaderCallbacks, ReplacedWhole) {
  Reader r(LANG_KOLU17);
  r.reader->cb.on_has_attribute = has_attribute;
  preproc_callbacks replacement = {};
  replacement.on_define = on_define;
  set_reader_callbacks(r.reader, &replacement);
  EXPECT_EQ(reader_callbacks(r.reader)->on_define, on_define);
  EXPECT_EQ(reader_callbacks(r.reader)->on_has_attribute, nullptr);
  EXPECT_EQ(reader_options(r.reader), &r.reader->opts);
}

class ReaderMainFile : public LineMapFixture {};

TEST_F(ReaderMainFile, LoneMapIsNotFolded) {
  enter("x.i");
  EXPECT_FALSE(fold_verbatim_rename(&set));
}

TEST_F(ReaderMainFile, FoldsAVerbatimRename) {
  enter("x.i");
  location_t first_start = map_at(0)->start;
  line(1);
  linemap_start_map(&set, LC_RENAME_VERBATIM, 0, "x.c", 1);
  ASSERT_EQ(set.ordinary_used, 2);
  EXPECT_TRUE(fold_verbatim_rename(&set));
  EXPECT_EQ(set.ordinary_used, 1);
  EXPECT_EQ(map_at(0)->start, first_start);
  EXPECT_EQ(map_at(0)->reason, LC_ENTER);
  EXPECT_STREQ(map_at(0)->file, "x.c");
  EXPECT_EQ(set.highest_location, first_start);
  EXPECT_EQ(set.highest_line, first_start);
  EXPECT_EQ(set.ordinary_cache, 0);
  // An entered file is left alone, and so is a lone map.
  linemap_start_map(&set, LC_ENTER, 0, "y.h", 1);
  EXPECT_FALSE(fold_verbatim_rename(&set));
  EXPECT_EQ(set.ordinary_used, 2);
}

std::vector<std::string> directories;
void record_directory(preproc_reader *, const char *directory) { directories.push_back(directory); }

class WorkingDirectoryLine : public ReaderFixture {
 protected:
  void start(const std::string &text) {
    directories.clear();
    reader->lookaheads = 0;  // drop what an earlier case gave back
    push_text(text);
    buffer.need_line = true;
  }
  std::string next_name() {
    const preproc_token *token = _cpp_lex_token(reader);
    if (token->kind == TK_NAME) return reinterpret_cast<const char *>(token->value.ident.node->text);
    return token_kind_name(token->kind);
  }
};

TEST_F(WorkingDirectoryLine, GoesToTheHookAndIsConsumed) {
  reader->cb.on_dir_change = record_directory;
  start("# 1 \"/work/dir//\"\nx\n");
  read_working_directory_line(reader);
  EXPECT_EQ(directories, std::vector<std::string>{"/work/dir/"});
  EXPECT_EQ(next_name(), "x");
}

TEST_F(WorkingDirectoryLine, WithoutTheHookTheLineIsStillConsumed) {
  start("# 1 \"/work/dir//\"\nx\n");
  read_working_directory_line(reader);
  EXPECT_EQ(next_name(), "x");
}

TEST_F(WorkingDirectoryLine, AnyOtherLineIsLeftAlone) {
  reader->cb.on_dir_change = record_directory;
  // The line is given back and runs as a linemarker.
  start("# 1 \"x.c\"\ny\n");
  read_working_directory_line(reader);
  EXPECT_TRUE(directories.empty());
  EXPECT_EQ(next_name(), "y");
  start("# 2 \"/d//\"\nz\n");
  read_working_directory_line(reader);
  EXPECT_TRUE(directories.empty());
  EXPECT_EQ(next_name(), "z");
  start("int x;\n");
  read_working_directory_line(reader);
  EXPECT_EQ(next_name(), "int");
}

}  // namespace
