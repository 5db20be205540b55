/*
 * Runs short texts through the directive handling and checks which tokens survive, which
 * diagnostics are recorded and where, and what state is left in the reader, its identifiers and
 * the line map. Most tests go through run(), which clears earlier diagnostics, pushes the text as
 * a buffer and reads to its end, so at_level() speaks only of the latest run. Macros, options and
 * the language carry over from one run to the next within a test; start_afresh() is called where
 * that would disturb the next case. The later fixtures add access to the line map and include
 * directories on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "libprep/directive-fixture.h"
#include "libprep/directives-only.h"
#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/traditional.h"
#include "support/alloc.h"
#include "testlib/test-files.h"

namespace {

class Directives : public DirectiveFixture {};

TEST_F(Directives, ConditionalGroupsAreTakenOrSkipped) {
  struct row {
    const char *text;
    strings tokens;
  };
  // A taken group settles its conditional, so the 1/0 in a later #elif is never evaluated and
  // gives no error. An #ifdef or #ifndef without a valid name counts as false, which is why both
  // such rows yield the "b" of their #else.
  const row rows[] = {
      {"#if 1\na\n#else\nb\n#endif\nc", {"a", "c"}},
      {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif", {"b"}},
      {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", {"c"}},
      {"#if 1\na\n#elif 1/0\nb\n#endif", {"a"}},
      {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#else\nd\n#endif", {"d"}},
      {"#ifdef __undefined\na\n#else\nb\n#endif", {"b"}},
      {"#ifndef __undefined\na\n#endif", {"a"}},
      {"#ifndef\na\n#else\nb\n#endif", {"b"}},
      {"#ifdef 3\na\n#else\nb\n#endif", {"b"}},
      {"#if 0\n#bogus directive\n#endif\nx", {"x"}},
      {"#\n# \nz", {"z"}},
  };
  for (const row &r : rows) {
    EXPECT_EQ(run(r.text), r.tokens) << r.text;
    // Picks out the two rows with a missing or invalid macro name. The others must be silent, even
    // the one with #bogus, since that stands in a skipped group.
    bool malformed = strstr(r.text, "#ifndef\n") || strstr(r.text, "#ifdef 3");
    EXPECT_EQ(recorded_diagnostics().empty(), !malformed) << r.text;
  }
}

TEST_F(Directives, UnbalancedConditionalsAreReported) {
  run("#endif\n#else\n#elif 1\n");
  EXPECT_EQ(at_level(DL_ERROR),
            (strings{"#endif without #if", "#else without #if", "#elif without #if"}));

  run("#if 1\n#else\n#else\n#endif");
  // Each misplaced directive gives two entries at the same level: the complaint itself and a
  // pointer to where the conditional began.
  EXPECT_EQ(at_level(DL_ERROR), (strings{"#else after #else", "the conditional began here"}));
  run("#if 1\n#else\n#elif 1\n#endif");
  EXPECT_EQ(at_level(DL_ERROR), (strings{"#elif after #else", "the conditional began here"}));

  // Popping the buffer reports what is still open, by the last directive
  // seen, at the line of the conditional.
  run("x\n#if 1\n#ifdef Y\n#else\n");
  // The inner conditional comes first, named for its #else; the outer one has got no further than
  // its #if.
  EXPECT_EQ(at_level(DL_ERROR), (strings{"unterminated #else", "unterminated #if"}));
  EXPECT_FALSE(reader->state.skipping);
}

TEST_F(Directives, UnknownDirectivesAndSuggestions) {
  run("#bogus\n");
  EXPECT_EQ(at_level(DL_ERROR), (strings{"invalid preprocessing directive #bogus"}));
  // The candidate list ends with a null pointer, and the name returned is put into the message
  // after "did you mean". The run before this had no callback, so its message carries no hint.
  reader->cb.on_suggestion = [](preproc_reader *, const char *name,
                                const char *const *candidates) -> const char * {
    for (unsigned i = 0; candidates[i]; ++i)
      if (strcmp(candidates[i], "define") == 0 && strcmp(name, "defien") == 0)
        return candidates[i];
    return nullptr;
  };
  run("#defien X\n");
  ASSERT_EQ(recorded_diagnostics().size(), 1u);
  EXPECT_EQ(recorded_diagnostics()[0].message,
            "invalid preprocessing directive #defien; did you mean #define?");
}

TEST_F(Directives, ElifdefDependsOnTheStandard) {
  use_language(LANG_STDC17);
  // A name that is no directive is only reported outside skipped groups.
  run("#if 1\n#elifdef X\n#endif\n#if 0\n#elifdef X\n#endif\n");
  EXPECT_EQ(at_level(DL_ERROR), (strings{"invalid preprocessing directive #elifdef"}));
  use_language(LANG_KOLU17);
  EXPECT_EQ(run("#if 0\n#elifndef X\na\n#endif\n"), (strings{"a"}));
  EXPECT_TRUE(recorded_diagnostics().empty());
  // The directive already worked silently in this language; pedantic mode only adds a pedwarn.
  reader->opts.pedantic_mode = 1;
  run("#if 0\n#elifndef X\n#endif\n");
  EXPECT_EQ(at_level(DL_PEDWARN), (strings{"#elifndef before C2X is a VORN extension"}));
}

TEST_F(Directives, ExtensionAndTraditionalWarnings) {
  // The options are switched between the runs so that one group of warnings is seen at a time:
  // pedantic for #ident, deprecated for #assert, then traditional alone.
  reader->opts.pedantic_mode = 1;
  run("#ident \"x\"\n");
  EXPECT_EQ(at_level(DL_PEDWARN), (strings{"#ident is a VORN extension"}));
  reader->opts.pedantic_mode = 0;
  reader->opts.deprecated_warning = 1;
  run("#assert a(b)\n");
  EXPECT_EQ(at_level(DL_WARNING), (strings{"#assert is a deprecated VORN extension"}));
  reader->opts.traditional_warning = 1;
  reader->opts.deprecated_warning = 0;
  // The blank before #define causes the first warning, while #error, whose "#" is in the first
  // column, gets the opposite advice. The error that #error itself raises has another level and so
  // is not in the list.
  run(" #define A\n#if 0\n#elif 1\n#endif\n#error x\n");
  EXPECT_EQ(at_level(DL_WARNING),
            (strings{"traditional C ignores #define with the # indented",
                     "suggest not using #elif in traditional C",
                     "suggest hiding #error from traditional C with an indented #"}));
}

TEST_F(Directives, ErrorAndWarningSpellTheirLine) {
  run("#error one  two \"three\"\n#warning four\n");
  // The two blanks after "one" come out as a single one: the message is spelt from the line's
  // tokens, not copied from its text. The string keeps its quotes.
  EXPECT_EQ(at_level(DL_ERROR), (strings{"#error one two \"three\""}));
  EXPECT_EQ(at_level(DL_WARNING_SYSHDR), (strings{"#warning four"}));
  EXPECT_EQ(recorded_diagnostics()[1].reason, PW_WARNING_DIRECTIVE);
}

// Both are reported at the directive's name, not at the start of the line.
TEST_F(Directives, ErrorAndWarningAreReportedAtTheirName) {
  run("  #  error x\n# warning y\n");
  ASSERT_EQ(recorded_diagnostics().size(), 2u);
  // Columns count from 1. In "  #  error" the "e" is the sixth character, and in "# warning" the
  // "w" is the third.
  EXPECT_EQ(recorded_diagnostics()[0].column, 6);
  EXPECT_EQ(recorded_diagnostics()[1].column, 3);
}

TEST_F(Directives, ExtraTokensAndEndifLabels) {
  reader->opts.endif_label_warning = 1;
  run("#if 1\n#else X\n#endif Y\n#undef A B\n");
  EXPECT_EQ(at_level(DL_PEDWARN),
            (strings{"extra tokens at end of #else directive",
                     "extra tokens at end of #endif directive",
                     "extra tokens at end of #undef directive"}));
  // Labels after #else and #endif carry the reason of their own warning option; extra tokens after
  // #undef carry none.
  EXPECT_EQ(recorded_diagnostics()[0].reason, PW_ENDIF_LABELS);
  EXPECT_EQ(recorded_diagnostics()[2].reason, PW_NONE);
  // Inside a skipped group the labels are not checked.
  run("#if 0\n#if 1\n#endif junk\n#endif\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
}

// The callbacks are plain function pointers, so the lambdas assigned to them cannot capture
// locals. They write to these vectors instead, which the test clears before use.
std::vector<ident_node *> defined_nodes;
std::vector<ident_node *> undefined_nodes;

TEST_F(Directives, DefineAndUndefHandTheNameOn) {
  defined_nodes.clear();
  undefined_nodes.clear();
  reader->cb.on_define = [](preproc_reader *, location_t, ident_node *node) {
    defined_nodes.push_back(node);
  };
  reader->cb.on_undef = [](preproc_reader *, location_t, ident_node *node) {
    undefined_nodes.push_back(node);
  };
  run("#define A(x) x\n#undef B\n#define defined\n#define 3\n#define\n#undef\n");
  // Of the six lines only "#define A(x) x" and "#undef B" have a usable name. The other four are
  // reported, and their names must not reach a callback.
  ASSERT_EQ(defined_nodes.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char *>(defined_nodes[0]->text), "A");
  ASSERT_EQ(undefined_nodes.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char *>(undefined_nodes[0]->text), "B");
  EXPECT_EQ(at_level(DL_ERROR), (strings{"\"defined\" cannot be used as a macro name",
                                         "macro names must be identifiers",
                                         "no macro name given in #define directive",
                                         "no macro name given in #undef directive"}));
}

TEST_F(Directives, UndefOfAMacroClearsItAndWarnsWhenAsked) {
  ident_node *line = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("L"), 1);
  ident_set_kind(line, IDENT_BUILTIN);
  ident_set_flags(line, IDENT_WARN_REDEFINED);
  ident_node *file = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("F"), 1);
  ident_set_kind(file, IDENT_BUILTIN);
  // With the option off, L still warns because of its IDENT_WARN_REDEFINED flag, while F, which
  // has no such flag, is undefined silently. Both end up as IDENT_VOID either way.
  reader->opts.builtin_redefined_warning = 0;
  run("#undef L\n#undef F\n");
  EXPECT_EQ(at_level(DL_WARNING), (strings{"undefining \"L\""}));
  EXPECT_EQ(ident_kind_of(line), IDENT_VOID);
  EXPECT_EQ(ident_kind_of(file), IDENT_VOID);
  // The first run cleared F, so it has to be made a built-in again before the option can show its
  // effect.
  ident_set_kind(file, IDENT_BUILTIN);
  reader->opts.builtin_redefined_warning = 1;
  run("#undef F\n");
  ASSERT_EQ(at_level(DL_WARNING), (strings{"undefining \"F\""}));
  EXPECT_EQ(recorded_diagnostics()[0].reason, PW_BUILTIN_MACRO_REDEFINED);
}

TEST_F(Directives, IfdefSeesMacros) {
  ident_node *m = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("M"), 1);
  run("#define M\n");
  ASSERT_EQ(ident_kind_of(m), IDENT_MACRO);
  EXPECT_EQ(run("#ifdef M\na\n#endif\n#ifndef M\nb\n#endif\n#if defined(M) && !defined N\nc\n#endif"),
            (strings{"a", "c"}));
  // Testing a macro in a conditional counts as a use of it.
  EXPECT_TRUE(ident_has_flag(m, IDENT_USED));
  // With this flag set, #ifdef does not take M as defined here, although its kind is still
  // IDENT_MACRO, so the group is skipped.
  ident_set_flags(m, IDENT_CONDITIONAL);
  EXPECT_EQ(run("#ifdef M\na\n#endif\n"), strings{});
  ident_clear_flags(m, IDENT_CONDITIONAL);
  run("#undef M\n");
  EXPECT_EQ(ident_kind_of(m), IDENT_VOID);
}

TEST_F(Directives, IncludeGuardCandidates) {
  struct row {
    const char *text;
    const char *guard;
  };
  // A guard is a plain test that G is undefined, and its group must span the whole text. Adding
  // "&& 1", an #else or a directive before the #ifndef rules it out; a conditional nested inside
  // does not. G stays defined after the first row, so later rows show that the guard is found even
  // when its group is skipped.
  const row rows[] = {
      {"#ifndef G\n#define G\n#endif\n", "G"},
      {"#if !defined G\n#endif\n", "G"},
      {"#if !defined(G)\n#endif\n", "G"},
      {"#if !defined G && 1\n#endif\n", nullptr},
      {"#if 1\n#endif\n", nullptr},
      {"#ifndef G\n#if 1\n#endif\n#endif\n", "G"},
      {"#ifndef G\n#else\n#endif\n", nullptr},
      {"#define A\n#ifndef G\n#endif\n", nullptr},
  };
  for (const row &r : rows) {
    // run() does not reset these two, so without this the result of one row would leak into the
    // next.
    reader->guard.valid = true;
    reader->guard.guard_macro = nullptr;
    run(r.text);
    const ident_node *guard = reader->guard.guard_macro;
    if (r.guard) {
      ASSERT_NE(guard, nullptr) << r.text;
      EXPECT_STREQ(reinterpret_cast<const char *>(guard->text), r.guard) << r.text;
    } else {
      EXPECT_EQ(guard, nullptr) << r.text;
    }
  }
}

}  // namespace

namespace {

class LineDirectives : public DirectiveFixture {
 protected:
  // The newest ordinary map, which is where the effect of the latest #line or linemarker shows.
  const ordinary_map *last_map() { return linemap_last_ordinary_map(&set); }
};

TEST_F(LineDirectives, LineRenamesTheFileAndSetsTheLine) {
  EXPECT_EQ(run("#line 40 \"foo.c\"\nx\n"), strings{"x"});
  EXPECT_TRUE(recorded_diagnostics().empty());
  EXPECT_STREQ(last_map()->file, "foo.c");
  EXPECT_EQ(last_map()->first_line, 40u);
  EXPECT_TRUE(set.line_directive_seen);
  // Without a file name the directive changes the line only and keeps the name set before.
  run("#line 7\n");
  EXPECT_STREQ(last_map()->file, "foo.c");
  EXPECT_EQ(last_map()->first_line, 7u);
}

TEST_F(LineDirectives, LineNumbersOutOfRange) {
  struct row {
    int32_t language;
    bool pedantic;
    const char *text;
    strings pedwarns;
    strings warnings;
  };
  // Zero is questioned only in pedantic mode. 40000 lies above the 32767 that C++98 allows but
  // within the range of C99. 4294967296 is 2 to the 32nd, one more than 32 unsigned bits hold, so
  // it warns without pedantic mode too. The last row shows that a C++14 digit separator is
  // accepted in the number.
  const row rows[] = {
      {LANG_KOLU17, false, "#line 0\n", {}, {}},
      {LANG_KOLU17, true, "#line 0\n", {"line number out of range"}, {}},
      {LANG_CXX98, true, "#line 40000\n", {"line number out of range"}, {}},
      {LANG_STDC99, true, "#line 40000\n", {}, {}},
      {LANG_KOLU17, false, "#line 4294967296\n", {}, {"line number out of range"}},
      {LANG_CXX14, false, "#line 1'000\n", {}, {}},
  };
  for (const row &r : rows) {
    use_language(r.language);
    reader->opts.pedantic_mode = r.pedantic;
    run(r.text);
    EXPECT_EQ(at_level(DL_PEDWARN), r.pedwarns) << r.text;
    EXPECT_EQ(at_level(DL_WARNING), r.warnings) << r.text;
  }
}

TEST_F(LineDirectives, MalformedLinesAreReported) {
  run("#line\n#line x\n#line 12a\n#line 3 4\n# x\n");
  // For #line the end of its own line already counts as the end of the file. "12a" is quoted whole
  // because it is a single number token, and "# x" fails as an unknown directive since a name, not
  // a number, follows the "#".
  EXPECT_EQ(at_level(DL_ERROR), (strings{"unexpected end of file after #line",
                                         "\"x\" after #line is not a positive integer",
                                         "\"12a\" after #line is not a positive integer",
                                         "\"4\" is not a valid filename",
                                         "invalid preprocessing directive #x"}));
}

TEST_F(LineDirectives, LinemarkerFlags) {
  run("# 10 \"a.h\" 1\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
  EXPECT_STREQ(last_map()->file, "a.h");
  EXPECT_EQ(last_map()->reason, LC_ENTER);
  EXPECT_EQ(last_map()->first_line, 10u);
  // Entering a file records the place it was entered from.
  EXPECT_NE(last_map()->included_from, 0u);
  // Leaving is accepted because t.c is the file from which the marker before entered a.h. Flag 3
  // marks a system header and gives level 1; the 4 after it raises the level to 2.
  run("# 5 \"t.c\" 2 3 4\n");
  EXPECT_TRUE(recorded_diagnostics().empty());
  EXPECT_STREQ(last_map()->file, "t.c");
  EXPECT_EQ(last_map()->sysp, 2);
  EXPECT_EQ(last_map()->first_line, 5u);
  // A bad flag is reported; what was read so far still applies.
  run("# 10 \"b.h\" 1 5\n");
  EXPECT_EQ(at_level(DL_ERROR), (strings{"invalid flag \"5\" in line directive"}));
  EXPECT_STREQ(last_map()->file, "b.h");
  EXPECT_EQ(last_map()->reason, LC_ENTER);
}

TEST_F(LineDirectives, LinemarkerFlagOrder) {
  // Enter or leave first, then system header, then C linkage; each at
  // most once.  The first flag out of order is reported.
  const struct {
    const char *flags;
    const char *invalid;  // null: accepted
    int sysp;             // the level of an accepted marker
  } rows[] = {
      {"1", nullptr, 0},  {"3", nullptr, 1},  {"3 4", nullptr, 2}, {"1 3 4", nullptr, 2},
      {"1 3", nullptr, 1}, {"4", "4", 0},      {"1 2", "2", 0},     {"3 1", "1", 1},
      {"1 4", "4", 0},     {"3 3", "3", 1},    {"3 4 4", "4", 2},   {"0", "0", 0},
      {"1 x", "x", 0},     {"11", "11", 0},    {"1 \"3\"", "\"3\"", 0},
  };
  for (const auto &r : rows) {
    // Markers with flag 1 would otherwise nest deeper from row to row.
    start_afresh();
    // Flags are judged token by token: "11" is one invalid flag, not 1 given twice, and a quoted
    // "3" is refused and reported with its quotes.
    run(std::string("# 10 \"a.h\" ") + r.flags + "\n");
    strings expected;
    if (r.invalid)
      expected.push_back(std::string("invalid flag \"") + r.invalid + "\" in line directive");
    EXPECT_EQ(at_level(DL_ERROR), expected) << r.flags;
    EXPECT_STREQ(last_map()->file, "a.h") << r.flags;
    // A bad flag does not undo the good ones before it: "3 4 4" still ends at level 2 and "3 1" at
    // level 1. "1 4" stays at 0, because 4 is valid only after 3.
    EXPECT_EQ(last_map()->sysp, r.sysp) << r.flags;
  }
}

TEST_F(LineDirectives, LeavingAFileThatDidNotIncludeThisOneIsIgnored) {
  // No file was entered before, so there is no a.h to return to. The marker is dropped as a whole
  // and the map keeps t.c.
  run("# 10 \"a.h\" 2\n");
  EXPECT_EQ(at_level(DL_WARNING),
            (strings{"file \"a.h\" linemarker ignored due to incorrect nesting"}));
  EXPECT_STREQ(last_map()->file, "t.c");
}

TEST_F(LineDirectives, IgnoredLinemarkerLeavesTheSystemHeaderLevel) {
  // __STDC__ reads 0 in a system header: after the ignored linemarker it
  // must still read 1, as the file is not one.
  reader->opts.stdc_zero_in_system_headers = 1;
  enter_builtin_macros(reader);
  push("# 10 \"a.h\" 2 3\n__STDC__\n");
  const preproc_token *token;
  // This call expands macros, which __STDC__ needs; padding tokens that come before the result are
  // skipped.
  do token = cpp_next_token(reader);
  while (token->kind == TK_PADDING);
  EXPECT_EQ(at_level(DL_WARNING),
            (strings{"file \"a.h\" linemarker ignored due to incorrect nesting"}));
  EXPECT_STREQ(reinterpret_cast<const char *>(cpp_token_text(reader, token)), "1");
  // These checks must come before the rest is read, since reading to the end pops the buffer and
  // reader->buffer would then be null.
  EXPECT_EQ(reader->buffer->sysp, 0);
  EXPECT_EQ(last_map()->sysp, 0);
  while (reader->context->prev) _cpp_pop_context(reader);
  read_to_end();
}

TEST_F(LineDirectives, LinemarkersInAssemblerAreText) {
  use_language(LANG_ASM);
  // In assembler "# 10" is no linemarker and "#foo" no faulty directive: both lines come out token
  // by token, without a diagnostic.
  EXPECT_EQ(run("# 10 \"a.h\"\n#foo bar\n"), (strings{"#", "10", "\"a.h\"", "#", "foo", "bar"}));
  EXPECT_TRUE(recorded_diagnostics().empty());
}

TEST_F(LineDirectives, PreprocessedInputPassesConditionalsThrough) {
  reader->opts.input_preprocessed = 1;
  // The #if and the indented #define pass through as tokens, and the #if opens no group although
  // its value is 0. "#define B", with its "#" in the first column, is still run and so leaves no
  // tokens.
  EXPECT_EQ(run("#if 0\n #define A\n#define B\n"), (strings{"#", "if", "0", "#", "define", "A"}));
}

struct include_call {
  std::string directive;
  std::string header;
  // 1 for a name in angle brackets, 0 for a quoted one.
  int angle;
};
std::vector<include_call> include_calls;

TEST_F(LineDirectives, IncludeHandsTheNameToTheSearch) {
  include_calls.clear();
  reader->cb.on_include = [](preproc_reader *, location_t, const unsigned char *directive,
                             const char *header, int angle, const preproc_token **) {
    // The names are copied into strings, so the calls can be examined after the run whatever the
    // reader does with its own text.
    include_calls.push_back({reinterpret_cast<const char *>(directive), header, angle});
  };
  run("#include \"a.h\"\n#include <sys/b.h>\n#import <c.h>\n#include\n#include \"\"\n");
  // Five directives are run, but the bare #include and the one with an empty name are rejected
  // before the callback is called.
  ASSERT_EQ(include_calls.size(), 3u);
  EXPECT_EQ(include_calls[0].header, "a.h");
  EXPECT_EQ(include_calls[0].angle, 0);
  EXPECT_EQ(include_calls[1].header, "sys/b.h");
  EXPECT_EQ(include_calls[1].angle, 1);
  EXPECT_EQ(include_calls[2].directive, "import");
  // The two messages are looked up rather than compared as a full list, so other errors of the run
  // do not matter.
  strings errors = at_level(DL_ERROR);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "#include expects \"FILENAME\" or <FILENAME>"),
            errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(), "empty filename in #include"), errors.end());
}

TEST_F(LineDirectives, IncludeDepthIsLimited) {
  include_calls.clear();
  // The main text itself counts as depth 1, so with this limit the first #include is already one
  // too many.
  reader->opts.include_depth_limit = 1;
  run("#include \"a.h\"\n");
  EXPECT_EQ(at_level(DL_FATAL),
            (strings{"#include nested depth 1 exceeds maximum of 1 (use "
                     "-fmax-include-depth=DEPTH to increase the maximum)"}));
}

TEST_F(LineDirectives, UnterminatedAngledName) {
  run("#include <a.h\n");
  strings errors = at_level(DL_ERROR);
  ASSERT_FALSE(errors.empty());
  // Only the first error is pinned down; others may follow from the broken name.
  EXPECT_EQ(errors[0], "missing terminating > character");
}

// Diagnostics given where a directive's line ends name that end: the
// line's end-of-line token carries its location (it had none, so these
// were reported at no position).
TEST_F(LineDirectives, DiagnosticsAtTheLineEndHaveItsLocation) {
  const struct {
    const char *text;
    int level;
    const char *message;
    int line;
    // One past the last character of the directive's line, counting from 1: "#include" has eight
    // characters, so its end is column 9, and "#if defined(" has twelve, so its end is column 13.
    int column;
  } cases[] = {
      {"x\n#include\n", DL_ERROR, "#include expects \"FILENAME\" or <FILENAME>", 2, 9},
      {"x\n#include <a.h\n", DL_ERROR, "missing terminating > character", 2, 14},
      {"x\n#if\n#endif\n", DL_ERROR, "#if with no expression", 2, 4},
      {"#if 0\n#elif\n#endif\n", DL_ERROR, "#elif with no expression", 2, 6},
      {"#define f(a) a\n#if f(1\n#endif\n", DL_ERROR,
       "unterminated argument list invoking macro \"f\"", 2, 8},
      {"x\n#if 0x7fffffffffffffff + 1\n#endif\n", DL_PEDWARN,
       "integer overflow in preprocessor expression", 2, 27},
      {"x\n\n#line\n", DL_ERROR, "unexpected end of file after #line", 3, 6},
      {"x\n#ifdef\n#endif\n", DL_ERROR, "no macro name given in #ifdef directive", 2, 7},
      {"x\n#ident\n", DL_ERROR, "invalid #ident directive", 2, 7},
      {"x\n#define\n", DL_ERROR, "no macro name given in #define directive", 2, 8},
      {"x\n#if 1 +\n#endif\n", DL_ERROR, "operator '+' has no right operand", 2, 8},
      {"x\n#if defined(\n#endif\n", DL_ERROR, "operator \"defined\" requires an identifier", 2,
       13},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Expected lines are counted from the start of t.c, so each text needs a fresh reader.
    start_afresh();
    run(c.text);
    const recorded_diagnostic *found = nullptr;
    // A text may give further diagnostics, so the expected one is found by its message, and the
    // first with that wording is used.
    for (const recorded_diagnostic &d : recorded_diagnostics())
      if (d.message == c.message && !found) found = &d;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->level, c.level);
    expanded_source_location where = expand(found->location);
    EXPECT_STREQ(where.file, "t.c");
    EXPECT_EQ(where.line, c.line);
    EXPECT_EQ(found->column, c.column);
  }
}

}  // namespace



namespace {

// Each test here must call chain_to() before it ends, because TearDown() reads dir->name without
// checking dir.
class IncludedFiles : public DirectiveFixture {
 protected:
  void TearDown() override {
    // The base class is torn down first, because dir was handed to the reader's search chains and
    // must stay valid as long as they may be used.
    DirectiveFixture::TearDown();
    free(dir->name);
    delete dir;
  }
  void chain_to(const TempDir &tmp) {
    dir = new include_dir();
    dir->name = checked_strdup(tmp.path().c_str());
    // The same directory heads both chains, so a name is found there whether it is quoted or in
    // angle brackets.
    set_search_chains(reader, dir, dir, false);
  }
  include_dir *dir = nullptr;
};

TEST_F(IncludedFiles, IncludedTextIsReadAndItsConditionalsEndWithIt) {
  TempDir tmp;
  tmp.write("a.h", "#ifndef A_H\n#define A_H\na\n#endif\n");
  tmp.write("open.h", "#if 1\nb\n");
  chain_to(tmp);
  // The second #include of a.h is skipped: its guard macro is defined.
  EXPECT_EQ(run("#include \"a.h\"\n#include <a.h>\n#include \"open.h\"\nc\n#endif\n"),
            (strings{"a", "b", "c"}));
  // The #if opened in open.h is closed, with an error, when that file ends. It does not carry over
  // to the including text, so the #endif after "c" has nothing to match.
  EXPECT_EQ(at_level(DL_ERROR), (strings{"unterminated #if", "#endif without #if"}));
  EXPECT_STREQ(linemap_last_ordinary_map(&set)->file, "t.c");
}

}  // namespace

namespace {

// Drops whatever directives-only mode passes on: the test that uses it looks only at the
// diagnostics and the buffer.
void ignore_directives_only_call(preproc_reader *, int, void *, ...) {}

// An include cycle with two branches (a.h includes b.h and c.h, and both
// include a.h) doubles its work at each level: reaching the depth limit
// must end the run, with one fatal error, even for a client that goes on
// after it (this fixture's does).  Nothing after the limit is read, and
// the conditionals left open on the way are not reported.
TEST_F(IncludedFiles, ReachingTheIncludeDepthLimitEndsTheRun) {
  TempDir tmp;
  tmp.write("a.h", "#if 1\na\n#include \"b.h\"\n#include \"c.h\"\n#endif\n");
  tmp.write("b.h", "b\n#include \"a.h\"\n");
  tmp.write("c.h", "c\n#include \"a.h\"\n");
  chain_to(tmp);
  reader->opts.include_depth_limit = 20;
  strings tokens = run("#include \"a.h\"\nafter\n");
  ASSERT_EQ(recorded_diagnostics().size(), 1u) << recorded_diagnostics()[1].message;
  const recorded_diagnostic &d = recorded_diagnostics()[0];
  EXPECT_EQ(d.level, DL_FATAL);
  EXPECT_EQ(d.message,
            "#include nested depth 20 exceeds maximum of 20 (use -fmax-include-depth=DEPTH to "
            "increase the maximum)");
  // The main text is at depth 1 and a.h at every even depth, so depth 20 is an a.h. Its first
  // #include is on its third line, and column 15 is the end of that line, after the fourteen
  // characters of the directive.
  expanded_source_location where = expand(d.location);
  ASSERT_NE(where.file, nullptr);
  EXPECT_EQ(std::string(where.file), tmp.path() + "/a.h");
  EXPECT_EQ(where.line, 3);
  EXPECT_EQ(d.column, 15);
  // The main file is at depth 1: one line of each file on the way down to
  // the a.h at depth 20, and nothing after the limit.
  EXPECT_EQ(tokens.size(), 19u);
  // The files at depths 2 to 20 alternate between a.h and b.h, one token each, so both ends of the
  // list are "a". c.h is never reached, as the run ends before any a.h gets to its second
  // #include.
  EXPECT_EQ(tokens.front(), "a");
  EXPECT_EQ(tokens.back(), "a");
  EXPECT_EQ(reader->buffer, nullptr);

  // Traditional mode and directives-only mode read lines their own ways.
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "directives only" : "traditional");
    // The fresh reader has neither the search chains nor the depth limit set above, so both are
    // set again.
    start_afresh();
    chain_to(tmp);
    reader->opts.include_depth_limit = 20;
    // This part uses push(), which does not clear the diagnostics as run() does.
    recorded_diagnostics().clear();
    push("#include \"a.h\"\nafter\n");
    if (mode == 0) {
      reader->opts.traditional_mode = 1;
      // The cap only keeps the test from hanging if the reader fails to stop; the buffer check
      // after it would then be the one to tell.
      for (int i = 0; i < 1000 && trad_next_line(reader); ++i) {
      }
    } else {
      cpp_directive_only_process(reader, nullptr, ignore_directives_only_call);
    }
    EXPECT_EQ(reader->buffer, nullptr);
    ASSERT_EQ(recorded_diagnostics().size(), 1u) << recorded_diagnostics()[1].message;
    EXPECT_EQ(recorded_diagnostics()[0].level, DL_FATAL);
  }
}

class HeaderNames : public DirectiveFixture {
 protected:
  // As in IncludedFiles, the test must have set dir, and the base class is torn down before the
  // directory is freed.
  void TearDown() override {
    DirectiveFixture::TearDown();
    free(dir->name);
    delete dir;
  }
  include_dir *dir = nullptr;
};

// A "<" that starts the header operand begins a header name read up to
// ">" as it is written: macros named like its parts stay unexpanded.  Only
// an operand starting with neither "<" nor a string is macro-expanded.
TEST_F(HeaderNames, AngledNamesAreNotMacroExpanded) {
  TempDir tmp;
  tmp.write("stdio.h", "in_stdio\n");
  tmp.write("errno.h", "in_errno\n");
  tmp.write("foo.hpp", "in_foo\n");
  tmp.write("once.h", "in_once\n");
  dir = new include_dir();
  dir->name = checked_strdup(tmp.path().c_str());
  set_search_chains(reader, dir, dir, false);
  enter_builtin_macros(reader);
  // If <stdio.h> were macro-expanded it would turn into <foo.nope>, which does not exist, and
  // <once.h> into <twice.nope>. foo.hpp is there for the one row where expansion is due: HDR gives
  // <stdio.hpp>, in which stdio becomes foo and hpp, not being a macro, stays. These definitions
  // last through all the rows.
  run("#define stdio foo\n#define h nope\n#define errno (*__errno_location ())\n"
      "#define once twice\n");
  struct row {
    const char *text;
    strings tokens;
  };
  const row rows[] = {
      {"#include <stdio.h>\n", {"in_stdio"}},
      {"  #  include   <errno.h>  // comment\n", {"in_errno"}},
      {"#include_next <stdio.h>\n", {"in_stdio"}},
      {"#if __has_include(<stdio.h>) && !__has_include(<foo.nope>)\nyes\n#endif\n", {"yes"}},
      {"#if __has_include_next(<errno.h>)\nyes\n#endif\n", {"yes"}},
      // The third form: the macro's tokens are replaced, names included.
      {"#define HDR <stdio.hpp>\n#include HDR\n", {"in_foo"}},
      {"#import <once.h>\n", {"in_once"}},
  };
  for (const row &r : rows) {
    EXPECT_EQ(run(r.text), r.tokens) << r.text;
    // Only errors and fatal errors fail a row, so a mere warning about #import or #include_next
    // would be let through.
    EXPECT_EQ(at_level(DL_ERROR), strings{}) << r.text;
    EXPECT_EQ(at_level(DL_FATAL), strings{}) << r.text;
  }
}

}  // namespace
