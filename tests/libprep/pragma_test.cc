#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libprep/client-defs.h"
#include "libprep/directive-fixture.h"
#include "libprep/errors.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader.h"
#include "libprep/source-file.h"
#include "libprep/spell.h"

namespace {

class Pragmas : public DirectiveFixture {
 protected:
  ident_node *node(const char *name) {
    return lookup_identifier(reader, reinterpret_cast<const unsigned char *>(name), strlen(name));
  }
};

int handler_runs = 0;
void count_handler(preproc_reader *) { ++handler_runs; }
int unknown_pragmas = 0;
void count_unknown(preproc_reader *, location_t) { ++unknown_pragmas; }

TEST_F(Pragmas, RegisteredHandlersRunAndUnknownOnesGoToTheHook) {
  handler_runs = unknown_pragmas = 0;
  add_pragma_handler(reader, nullptr, "mine", count_handler, false);
  add_pragma_handler(reader, "space", "inner", count_handler, false);
  reader->cb.on_unknown_pragma = count_unknown;
  run("#pragma mine\n#pragma space inner\n#pragma space other\n#pragma nothing\n#pragma\n");
  EXPECT_EQ(handler_runs, 2);
  EXPECT_EQ(unknown_pragmas, 3);
  EXPECT_TRUE(recorded_diagnostics().empty());
}

std::string unknown_pragma_text;
void read_unknown(preproc_reader *reader, location_t) {
  for (int i = 0; i < 2; ++i) {
    const preproc_token *t = cpp_next_token(reader);
    while (t->kind == TK_PADDING) t = cpp_next_token(reader);
    unknown_pragma_text += reinterpret_cast<const char *>(cpp_token_text(reader, t));
    unknown_pragma_text += ' ';
  }
}

TEST_F(Pragmas, UnknownPragmaNamedByAMacroIsGivenBackWhole) {
  unknown_pragma_text.clear();
  add_deferred_pragma(reader, "space", "inner", 1, false, true);
  reader->cb.on_unknown_pragma = read_unknown;
  run("#define M other\n#pragma space M\n#pragma space plain\n");
  EXPECT_EQ(unknown_pragma_text, "space other space plain ");
}

TEST_F(Pragmas, RegistrationErrors) {
  struct row {
    const char *space;
    const char *name;
    bool expansion;
    const char *message;
  };
  add_pragma_handler(reader, "space", "inner", count_handler, false);
  add_pragma_handler(reader, nullptr, "top", count_handler, false);
  const row rows[] = {
      {"space", "inner", false, "#pragma space inner is already registered"},
      {nullptr, "top", false, "#pragma top is already registered"},
      {nullptr, "space", false, "registering \"space\" as both a pragma and a pragma namespace"},
      {"top", "x", false, "registering \"top\" as both a pragma and a pragma namespace"},
      {"space", "y", true, "registering pragmas in namespace \"space\" with mismatched name expansion"},
      {nullptr, "z", true, "registering pragma \"z\" with name expansion and no namespace"},
      {"VORN", "poison", false, "#pragma VORN poison is already registered"},
  };
  for (const row &r : rows) {
    recorded_diagnostics().clear();
    EXPECT_EQ(pragma_registry_insert(reader, r.space, r.name, r.expansion), nullptr) << r.message;
    EXPECT_EQ(messages(), strings{r.message});
    EXPECT_EQ(recorded_diagnostics()[0].level, DL_ICE);
  }
  recorded_diagnostics().clear();
  add_pragma_handler(reader, nullptr, "null", nullptr, false);
  EXPECT_EQ(messages(), strings{"registering pragma with NULL handler"});
}

TEST_F(Pragmas, DeferredPragmasBecomeTokens) {
  add_deferred_pragma(reader, "omp", "parallel", 7, false, false);
  push("#pragma omp parallel for\nx\n");
  const preproc_token *token = _cpp_lex_token(reader);
  ASSERT_EQ(token->kind, TK_PRAGMA);
  EXPECT_EQ(token->value.pragma, 7u);
  strings rest;
  for (token = _cpp_lex_token(reader); token->kind != TK_PRAGMA_EOL; token = _cpp_lex_token(reader))
    rest.push_back(reinterpret_cast<const char *>(cpp_token_text(reader, token)));
  EXPECT_EQ(rest, strings{"for"});
  EXPECT_EQ(read_to_end(), strings{"x"});
  EXPECT_EQ(reader->state.prevent_expansion, 0);
}

TEST_F(Pragmas, PoisonMarksNamesAndWarnsForMacros) {
  ident_node *m = node("M");
  ident_set_kind(m, IDENT_MACRO);
  run("#pragma VORN poison X M\n#pragma VORN poison M\n#pragma VORN poison 3\n");
  EXPECT_TRUE(ident_has_flag(node("X"), IDENT_POISONED));
  EXPECT_TRUE(ident_has_flag(m, IDENT_POISONED | IDENT_DIAGNOSE));
  EXPECT_EQ(ident_kind_of(m), IDENT_VOID);
  EXPECT_EQ(messages(), (strings{"poisoning existing macro \"M\"",
                                 "invalid #pragma VORN poison directive"}));
  // A poisoned name can no longer be defined, and every use is diagnosed.
  run("#define X\nX\n");
  EXPECT_EQ(messages(),
            (strings{"attempt to use poisoned \"X\"", "attempt to use poisoned \"X\""}));
}

TEST_F(Pragmas, OnceAndSystemHeaderInTheMainFile) {
  run("#pragma once\n#pragma VORN system_header\n");
  EXPECT_EQ(messages(), (strings{"#pragma once in main file",
                                 "#pragma system_header ignored outside include file"}));
}

TEST_F(Pragmas, WarningAndErrorPragmas) {
  run("#pragma VORN warning \"careful\"\n#pragma VORN error \"stop\"\n#pragma VORN warning x\n");
  EXPECT_EQ(at_level(DL_WARNING), strings{"careful"});
  EXPECT_EQ(at_level(DL_ERROR), (strings{"stop", "invalid \"#pragma VORN warning\" directive"}));
}

TEST_F(Pragmas, PushAndPopMacro) {
  ident_node *x = node("X");
  run("#pragma push_macro(\"X\")\n");
  ident_set_kind(x, IDENT_MACRO);
  run("#pragma pop_macro(\"X\")\n");
  // X was undefined when pushed: it is undefined again.
  EXPECT_EQ(ident_kind_of(x), IDENT_VOID);
  EXPECT_TRUE(recorded_diagnostics().empty());
  run("#pragma push_macro(X)\n#pragma pop_macro \"X\"\n");
  EXPECT_EQ(messages(), (strings{"invalid #pragma push_macro directive",
                                 "invalid #pragma pop_macro directive"}));
  // A pop without a push does nothing.
  run("#pragma pop_macro(\"Y\")\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
  EXPECT_EQ(reader->pushed_macros, nullptr);
}

TEST_F(Pragmas, PushMacroOfABuiltinReentersIt) {
  enter_builtin_macros(reader);
  ident_node *line = node("__LINE__");
  ASSERT_EQ(ident_kind_of(line), IDENT_BUILTIN);
  run("#pragma push_macro(\"__LINE__\")\n#undef __LINE__\n");
  EXPECT_EQ(ident_kind_of(line), IDENT_VOID);
  run("#pragma pop_macro(\"__LINE__\")\n");
  EXPECT_EQ(ident_kind_of(line), IDENT_BUILTIN);
}

TEST_F(Pragmas, PragmaOperatorRunsTheString) {
  push("(\"VORN poison P\") y\n");
  EXPECT_TRUE(run_pragma_operator(reader, 0));
  EXPECT_TRUE(ident_has_flag(node("P"), IDENT_POISONED));
  EXPECT_EQ(read_to_end(), strings{"y"});
  push("(L\"VORN warning \\\"w\\\"\")\n");
  EXPECT_TRUE(run_pragma_operator(reader, 0));
  EXPECT_EQ(messages(), strings{"w"});
  read_to_end();
  recorded_diagnostics().clear();
  // Prefixed strings lose their whole prefix.
  push("(u8\"VORN poison Q\")\n");
  EXPECT_TRUE(run_pragma_operator(reader, 0));
  EXPECT_TRUE(ident_has_flag(node("Q"), IDENT_POISONED));
  read_to_end();
  push("(x)\n");
  EXPECT_FALSE(run_pragma_operator(reader, 0));
  EXPECT_EQ(messages(), strings{"_Pragma takes a parenthesized string literal"});
  read_to_end();
}

// The operand may run over lines with directives among its tokens: each
// directive runs where it stands, and the string reaches the pragma whole
// although the directives' tokens were lexed after it.
TEST_F(Pragmas, PragmaOperandRunsOverLinesAndDirectives) {
  struct row {
    const char *operand;
    const char *poisoned;
    const char *defined;
  };
  const row rows[] = {
      {"(\"VORN poison P1\"\n#define D1 R S\n) y\n", "P1", "D1"},
      {"(\n#define D2 1\n\"VORN poison P2\"\n#undef D2\n#define D2 2 3 4\n) y\n", "P2",
       "D2"},
      {"\n#define D3\n(\"VORN poison P3\"\n\n)\ny\n", "P3", "D3"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.operand);
    recorded_diagnostics().clear();
    push(r.operand);
    EXPECT_TRUE(run_pragma_operator(reader, 0));
    EXPECT_TRUE(ident_has_flag(node(r.poisoned), IDENT_POISONED));
    EXPECT_EQ(ident_kind_of(node(r.defined)), IDENT_MACRO);
    EXPECT_EQ(read_to_end(), strings{"y"});
    EXPECT_TRUE(recorded_diagnostics().empty());
  }
}

// Each call of the line-change hook: the line of its token and the
// argument-collecting state it was given.
std::vector<std::pair<uint32_t, int>> line_changes;
void record_line_change(preproc_reader *reader, const preproc_token *token, int parsing_args) {
  line_changes.push_back({linemap_expansion_line(reader->line_maps, token->location), parsing_args});
}

// Once a _Pragma's line has been written, the line-change hook takes the
// output back to the line the source stands on: the line of the operand's
// ")" when the operand ran over lines (a #line among them included) or
// when it follows an invocation whose arguments ran over lines (the pragma
// itself, or a macro holding it); the line of a macro's invocation when
// the pragma came with its arguments.
TEST_F(Pragmas, TheLineAfterAPragmaOperatorIsAnnouncedAgain) {
  struct row {
    const char *text;
    std::vector<std::pair<uint32_t, int>> changes;
    const char *output;
  };
  const row rows[] = {
      {"a _Pragma(\"x\"\n\n) b\n", {{1, 0}, {3, 0}, {3, 0}, {4, 0}}, "a b"},
      {"a _Pragma(\"x\") b\nc\n", {{1, 0}, {1, 0}, {2, 0}, {3, 0}}, "a b c"},
      {"x _Pragma(\n#line 70\n\"x\") y\n", {{1, 0}, {70, 0}, {70, 0}, {71, 0}}, "x y"},
      {"#define F(p) p\nF(a\n) _Pragma(\"x\") b\n", {{2, 0}, {3, 2}, {3, 0}, {4, 0}}, "a b"},
      {"#define F(p) p\nF\n(a) _Pragma(\"x\") b\n", {{2, 0}, {3, 1}, {3, 0}, {4, 0}}, "a b"},
      {"#define F(p) p\nF(F(a\n)\nb) _Pragma(\"x\") c\n",
       {{2, 0}, {3, 2}, {4, 2}, {4, 0}, {5, 0}},
       "a b c"},
      {"#define F(p) p\n#define P _Pragma(\"x\")\nF(a\nb) P c\n",
       {{3, 0}, {4, 2}, {4, 0}, {5, 0}},
       "a b c"},
      {"#define F(p) p\nF(a\n_Pragma(\"x\") b) c\n", {{2, 0}, {3, 2}, {2, 0}, {4, 0}}, "a b c"},
      {"#define F(p) p\nF(a\nb) F(c\n_Pragma(\"x\") d) e\n",
       {{2, 0}, {3, 2}, {4, 2}, {3, 0}, {5, 0}},
       "a b c d e"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    start_afresh();
    enter_builtin_macros(reader);
    reader->cb.on_line_change = record_line_change;
    line_changes.clear();
    push(r.text);
    EXPECT_EQ(spell_to_end(), r.output);
    EXPECT_EQ(line_changes, r.changes);
    EXPECT_TRUE(recorded_diagnostics().empty());
  }
}

TEST_F(Pragmas, Assertions) {
  struct row {
    const char *expr;
    bool value;
  };
  reader->opts.deprecated_warning = 0;
  run("#assert machine(arm)\n#assert machine(x86 64)\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
  const row rows[] = {
      {"#machine(arm)", true}, {"#machine", true}, {"#machine( x86 64 )", true},
      {"#machine(x86)", false}, {"#system", false},
  };
  for (const row &r : rows) {
    strings got = run(std::string("#if ") + r.expr + "\nT\n#else\nF\n#endif\n");
    EXPECT_EQ(got, strings{r.value ? "T" : "F"}) << r.expr;
  }
  run("#assert machine(arm)\n");
  EXPECT_EQ(messages(), strings{"\"machine\" re-asserted"});
  run("#unassert machine(arm)\n#if #machine(arm)\nT\n#endif\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
  EXPECT_EQ(run("#if #machine\nT\n#endif\n"), strings{"T"});
  run("#unassert machine\n");
  EXPECT_EQ(run("#if #machine\nT\n#endif\n"), strings{});
  run("#assert\n#assert 3\n#assert m()\n#assert m(a\n#assert m\n");
  EXPECT_EQ(messages(), (strings{"assertion without predicate", "predicate must be an identifier",
                                 "predicate's answer is empty", "missing ')' to complete answer",
                                 "missing '(' after predicate"}));
}

TEST_F(Pragmas, ClientDefinitions) {
  reader->opts.deprecated_warning = 0;
  assert_predicate(reader, "cpu=arm");
  assert_predicate(reader, "os(linux)");
  EXPECT_EQ(run("#if #cpu(arm) && #os(linux)\nT\n#endif\n"), strings{"T"});
  unassert_predicate(reader, "cpu=arm");
  EXPECT_EQ(run("#if #cpu\nT\n#endif\n"), strings{});
}

TEST_F(Pragmas, NamesCanBeCopiedOutAndBack) {
  add_pragma_handler(reader, "space", "inner", count_handler, false);
  char **names = copy_out_pragma_names(reader);
  strings got;
  for (char **n = names; *n; ++n) got.push_back(*n);
  // Eight built-ins, two namespaces and "inner".
  EXPECT_EQ(got.size(), 11u);
  reenter_pragma_names(reader, names);
  handler_runs = 0;
  run("#pragma space inner\n");
  EXPECT_EQ(handler_runs, 1);
}

}  // namespace
