// Macro definition, expansion, arguments and the built-in macros, driven
// through the definition entry and the expanded token stream.
#include <pthread.h>

#include <string>

#include "libprep/errors.h"
#include "libprep/include-search.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/line-map.h"
#include "libprep/macro.h"
#include "libprep/pragma.h"
#include "libprep/reader-fixture.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "support/alloc.h"
#include "testlib/test-files.h"

namespace {

class MacroTest : public ReaderFixture {
 protected:
  // Runs "#define TEXT": TEXT is the macro name and the rest of the line.
  bool define(const std::string &text) {
    push_text(text)->need_line = true;
    const preproc_token *name = _cpp_lex_token(reader);
    reader->state.in_directive = 1;
    EXPECT_EQ(name->kind, TK_NAME);
    if (name->kind != TK_NAME) return false;
    bool ok = _cpp_define_macro_from_directive(reader, name->value.ident.node);
    reader->state.in_directive = 0;
    release_buffer();
    return ok;
  }

  // The expansion of TEXT: token spellings separated by single blanks.
  std::string expand(const std::string &text) {
    push_text(text)->need_line = true;
    return read_all();
  }

  std::string read_all() {
    std::string out = spell_to_end();
    while (reader->context->prev) _cpp_pop_context(reader);
    return out;
  }

  // The expansion of TEXT read as the rest of a directive line.
  std::string expand_in_directive(const std::string &text) {
    push_text(text)->need_line = true;
    _cpp_get_fresh_line(reader);
    reader->state.in_directive = 1;
    std::string out = read_all();
    reader->state.in_directive = 0;
    return out;
  }

  ident_node *node(const char *name) {
    return lookup_identifier(reader, reinterpret_cast<const unsigned char *>(name), strlen(name));
  }

  bool has_message(const std::string &text) {
    for (const std::string &m : messages())
      if (m == text) return true;
    return false;
  }
};

struct expansion_case {
  const char *definitions[3];
  const char *input;
  const char *output;
};

TEST_F(MacroTest, ExpandsAsDefined) {
  const expansion_case cases[] = {
      {{"a 1 + 2"}, "a a", "1 + 2 1 + 2"},
      {{"f(x, y) y x"}, "f(1, (2, 3))", "( 2 , 3 ) 1"},
      {{"f(x) [x]", "g f"}, "g(1)", "[ 1 ]"},
      {{"f(x) x"}, "f\n(2)", "2"},
      {{"f(x) x"}, "f + 1", "f + 1"},
      {{"s(x) #x"}, "s(a  \"\\n\")", "\"a \\\"\\\\n\\\"\""},
      {{"s(x) #x"}, "s(  p   +  q )", "\"p + q\""},
      {{"c(a, b) a ## b"}, "c(x, y) c(1, 2) c(, z) c(w,)", "xy 12 z w"},
      {{"h(x) x ## x"}, "h(+) h()", "++"},
      {{"p a ## ## b"}, "p", "ab"},
      {{"v(...) <__VA_ARGS__>"}, "v(1, 2, 3) v()", "< 1 , 2 , 3 > < >"},
      {{"g(x,...) x, ## __VA_ARGS__"}, "g(1) g(1,) g(1, 2)", "1 1 , 1 , 2"},
      {{"o(...) __VA_OPT__(a b) c"}, "o() o(1)", "c a b c"},
      {{"so(x, ...) #__VA_OPT__(x y)"}, "so(1) so(1, 2)", "\"\" \"1 y\""},
      {{"e() 1"}, "e()", "1"},
      {{"f(x) [x]"}, "f(E) E f()", "[ ] [ ]"},
      {{"cat(a, b) a ## b"}, "cat(,) cat(1,) + cat(, 2)", "1 + 2"},
      {{"p(x, ...) x ## __VA_OPT__(y z)"}, "p(a) p(a, 1)", "a ay z"},
      {{"q(...) a ## __VA_OPT__() b"}, "q() q(1)", "a b a b"},
      {{"w(...) __VA_OPT__(x ## y)"}, "w(E) w(1)", "xy"},
      {{"F(x, ...) a ## __VA_OPT__(x y)"}, "F(E,1) F(b,1) F(E) F(E b,1) F(,1)",
       "a y ab y a ab y a y"},
      {{"G(x, ...) __VA_OPT__(x y) ## a"}, "G(E,1) G(y E,1)", "ya y ya"},
      // A group that gives nothing is an empty operand of the "##" on
      // either side; before a "##" its last real token pastes.
      {{"H(x, ...) a ## __VA_OPT__(x) ## b"}, "H(E,1) H(,1) H(q,1) H(E,) H(E E,1) H(q E,1)",
       "ab ab aqb ab ab aqb"},
      {{"I(x, ...) a ## __VA_OPT__() ## b"}, "I(E,1) I(E)", "ab ab"},
      {{"J(x, ...) __VA_OPT__(x) ## b"}, "J(q E,1) J(E q,1) J(E,1)", "qb qb b"},
      {{"K(x, ...) __VA_OPT__(x E) ## b", "L(x, ...) a ## __VA_OPT__(E x)"},
       "K(q, 1) L(q,1) L(E,1)", "q Eb aE q aE"},
      // "X ## X" of two empty operands leaves a placemarker, which is then
      // the left operand: the real token before it does not paste.
      {{"M(X, ...) __VA_OPT__(a X ## X) ## b", "N(X, ...) __VA_OPT__(X ## X a) ## b"},
       "M(, 1) N(, 1) M(c, 1)", "a b ab a ccb"},
      {{"f(x) x"}, "f", "f"},
      {{"r r + 1"}, "r", "r + 1"},
      {{"m(x) x m", "n m(n)"}, "n", "n m"},
      {{"id(x) x", "two 2"}, "id(two) id(id(two))", "2 2"},
      {{"str(x) #x", "xstr(x) str(x)", "N 42"}, "str(N) xstr(N)", "\"N\" \"42\""},
  };
  for (const expansion_case &c : cases) {
    start_afresh();
    EXPECT_TRUE(define("E"));
    for (const char *d : c.definitions)
      if (d) EXPECT_TRUE(define(d)) << d;
    EXPECT_EQ(expand(c.input), c.output) << c.input;
    EXPECT_TRUE(messages().empty()) << c.input << ": " << messages()[0];
  }
}

TEST_F(MacroTest, RejectsBadDefinitions) {
  const struct {
    const char *definition;
    const char *message;
  } cases[] = {
      {"f(x,x) x", "duplicate macro parameter \"x\""},
      {"g(x) #y", "'#' is not followed by a macro parameter"},
      {"q(...) __VA_OPT__(", "unterminated __VA_OPT__"},
      {"a ## b", "'##' cannot appear at either end of a macro expansion"},
      {"b x ##", "'##' cannot appear at either end of a macro expansion"},
      {"f(x", "expected ')' before end of line"},
      {"f(x,) x", "expected parameter name, found \")\""},
      {"f(x y) x", "expected ',' or ')', found \"y\""},
      {"f(", "expected parameter name before end of line"},
      {"f(x... y", "expected ')' after \"...\""},
      {"q(...) __VA_OPT__ x", "__VA_OPT__ must be followed by an open parenthesis"},
      {"q(...) __VA_OPT__(## x)", "'##' cannot appear at either end of __VA_OPT__"},
      {"q(...) __VA_OPT__(x ##)", "'##' cannot appear at either end of __VA_OPT__"},
      {"q(...) __VA_OPT__(__VA_OPT__())", "__VA_OPT__ may not appear in a __VA_OPT__"},
  };
  for (const auto &c : cases) {
    recorded_diagnostics().clear();
    EXPECT_FALSE(define(c.definition)) << c.definition;
    EXPECT_TRUE(has_message(c.message)) << c.definition;
  }
  // A failed definition leaves its parameters' nodes as they were.
  EXPECT_EQ(ident_kind_of(node("x")), IDENT_VOID);
  EXPECT_EQ(ident_kind_of(node("f")), IDENT_VOID);
}

TEST_F(MacroTest, AssemblerKeepsHash) {
  set_reader_language(reader, LANG_ASM);
  EXPECT_TRUE(define("g(x) #y x"));
  EXPECT_EQ(expand("g(1)"), "# y 1");
}

TEST_F(MacroTest, RedefinitionWarnsOnlyWhenDifferent) {
  const struct {
    const char *first;
    const char *second;
    const char *warning;  // null: none
  } cases[] = {
      {"a 1", "a 1", nullptr},
      {"a 1", "a 2", "\"a\" redefined"},
      {"f(x) x", "f(y) y", "\"f\" redefined"},
      // A macro of the __STDC_ family warns even when defined again the
      // same, save the three that programs define for the C library's
      // headers.
      {"__STDC_X 1", "__STDC_X 1", "\"__STDC_X\" redefined"},
      {"__STDC_LIMIT_MACROS 1", "__STDC_LIMIT_MACROS 1", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.second);
    start_afresh();
    EXPECT_TRUE(define(c.first));
    EXPECT_TRUE(define(c.second));
    if (!c.warning) {
      EXPECT_TRUE(messages().empty());
      continue;
    }
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], c.warning);
    EXPECT_EQ(messages()[1], "this is the location of the previous definition");
  }
}

TEST_F(MacroTest, MacroTextRebuildsTheDefinition) {
  EXPECT_TRUE(define("p a ## ## b"));
  EXPECT_STREQ(reinterpret_cast<const char *>(cpp_macro_text(reader, node("p"))), "p a ## b");
  EXPECT_TRUE(define("f(x, ...) #x x ## __VA_ARGS__ + 1"));
  EXPECT_STREQ(reinterpret_cast<const char *>(cpp_macro_text(reader, node("f"))),
               "f(x,...) #x x ## __VA_ARGS__ + 1");
  EXPECT_TRUE(define("h(x...) x"));
  EXPECT_STREQ(reinterpret_cast<const char *>(cpp_macro_text(reader, node("h"))), "h(x...) x");
}

TEST_F(MacroTest, InvocationErrorsLeaveTheNameUnexpanded) {
  EXPECT_TRUE(define("e() 1"));
  EXPECT_EQ(expand("e(2)"), "e");
  EXPECT_TRUE(has_message("macro \"e\" passed 1 arguments, but takes just 0"));
  recorded_diagnostics().clear();
  EXPECT_TRUE(define("f(x, y) x"));
  EXPECT_EQ(expand("f(1)"), "f");
  EXPECT_TRUE(has_message("macro \"f\" requires 2 arguments, but only 1 given"));
  recorded_diagnostics().clear();
  EXPECT_EQ(expand("f(1, (2"), "f");
  EXPECT_TRUE(has_message("unterminated argument list invoking macro \"f\""));
}

TEST_F(MacroTest, InvalidPasteKeepsBothOperands) {
  EXPECT_TRUE(define("h(x) x ## x"));
  EXPECT_EQ(expand("h(/)"), "/ /");
  EXPECT_TRUE(has_message("pasting \"/\" and \"/\" does not give a valid preprocessing token"));
  recorded_diagnostics().clear();
  EXPECT_TRUE(define("c(a, b) a ## b"));
  EXPECT_EQ(expand("c(., a) c(\"s\", x)"), ". a \"s\" x");
  EXPECT_EQ(messages().size(), 2u);
}

// A paste that lexes to the end of its text (an unterminated raw string)
// ends the text's buffer, which frees the buffer's line notes: the next
// paste must get line notes of its own, not the freed ones.
TEST_F(MacroTest, PasteAfterAPasteThatRanToTheEndOfItsText) {
  EXPECT_TRUE(define("c(a, b) a ## b"));
  EXPECT_EQ(expand("c(R, \"(\") c(R, \"(\") c(u8, \"x\")"), "R \"(\" R \"(\" u8\"x\"");
  EXPECT_TRUE(has_message("unterminated raw string"));
}

// A paste whose right operand is an empty argument ends there; the left
// operand must not come back still marked for pasting (that repeated the
// paste for ever).
TEST_F(MacroTest, PasteWithAnEmptyRightOperandEnds) {
  EXPECT_TRUE(define("g(x, ...) x , ## , ## __VA_ARGS__ ;"));
  EXPECT_EQ(expand("g(1) g(2, 3)"), "1 , ; 2 , , 3 ;");
  EXPECT_TRUE(has_message("pasting \",\" and \",\" does not give a valid preprocessing token"));
  EXPECT_TRUE(define("k(x, y) [x ## y]"));
  EXPECT_EQ(expand("k(a, ) k(, b) k(,)"), "[ a ] [ b ] [ ]");
}

// A backslash outside any literal is written as it stands, so the result
// ends in an odd run of them only when the argument does: the last one is
// dropped, or it would escape the closing quote.
TEST_F(MacroTest, StringifyDropsAFinalBackslash) {
  EXPECT_TRUE(define("s(x) #x"));
  const struct {
    const char *input;
    const char *output;
  } cases[] = {
      {"s(a \\)", "\"a \""},
      {"s(\\)", "\"\""},
      {"s(\\ \\)", "\"\\ \""},
      {"s(\\\\\\)", "\"\\\\\""},
  };
  for (const auto &c : cases) {
    recorded_diagnostics().clear();
    EXPECT_EQ(expand(c.input), c.output) << c.input;
    EXPECT_EQ(messages(), std::vector<std::string>{"invalid string literal, ignoring final '\\'"})
        << c.input;
  }
  recorded_diagnostics().clear();
  EXPECT_EQ(expand("s(\\\\)"), "\"\\\\\"");
  EXPECT_TRUE(messages().empty());
}

// Only the quotes and backslashes of string and character literals are
// escaped (C11 6.10.3.2); a backslash elsewhere stays as it is, as in the
// standard's example str(: @\n) giving ": @\n".
TEST_F(MacroTest, StringifyEscapesOnlyInsideLiterals) {
  EXPECT_TRUE(define("str(x) #x"));
  const struct {
    const char *input;
    const char *output;
  } cases[] = {
      {"str(\\n)", "\"\\n\""},
      {"str(: @\\n)", "\": @\\n\""},
      {"str(\"a\\n\" @ '\\\\')", "\"\\\"a\\\\n\\\" @ '\\\\\\\\'\""},
      {"str(L'\\'' u8\"\\\"\")", "\"L'\\\\'' u8\\\"\\\\\\\"\\\"\""},
      {"str(\\\"x\")", "\"\\\\\"x\\\"\""},
      // C11 6.10.3.5 Example 4.
      {"str( strncmp(\"abc\\0d\", \"abc\", '\\4') == 0)",
       "\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\""},
  };
  for (const auto &c : cases) {
    recorded_diagnostics().clear();
    EXPECT_EQ(expand(c.input), c.output) << c.input;
    EXPECT_TRUE(messages().empty()) << c.input;
  }
  // What is left of a literal without its closing quote is still escaped.
  EXPECT_EQ(expand("str(\"a\\b\n)"), "\"\\\"a\\\\b\"");
}

TEST_F(MacroTest, PaintedNamesStayUnexpanded) {
  EXPECT_TRUE(define("foo foo bar"));
  EXPECT_TRUE(define("bar foo"));
  push_text("foo")->need_line = true;
  std::vector<const preproc_token *> names;
  for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF; t = cpp_next_token(reader))
    if (t->kind == TK_NAME) names.push_back(t);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0]->flags & TOK_NO_EXPAND);
  EXPECT_TRUE(names[1]->flags & TOK_NO_EXPAND);
  EXPECT_FALSE(ident_has_flag(node("foo"), IDENT_DISABLED));
}

TEST_F(MacroTest, BuiltinsGiveTheirTexts) {
  enter_builtin_macros(reader);
  reader->cb.on_source_date_epoch = [](preproc_reader *) { return time_t(0); };
  EXPECT_EQ(expand("__DATE__ __TIME__"), "\"Jan  1 1970\" \"00:00:00\"");
  EXPECT_EQ(expand("__COUNTER__ __COUNTER__ __COUNTER__"), "0 1 2");
  EXPECT_EQ(expand("__FILE__ __FILE_NAME__"), "\"t.c\" \"t.c\"");
  EXPECT_EQ(expand("__INCLUDE_LEVEL__"), "0");
}

TEST_F(MacroTest, DateOfAFiveDigitYearKeepsItsClosingQuote) {
  enter_builtin_macros(reader);
  // 1 January 10000, 00:00:00 UTC.
  reader->cb.on_source_date_epoch = [](preproc_reader *) { return time_t(253402300800); };
  EXPECT_EQ(expand("__DATE__ __TIME__"), "\"Jan  1 10000\" \"00:00:00\"");
  EXPECT_TRUE(recorded_diagnostics().empty());
}

// NAME( nested DEPTH times around INNER.
std::string nested_invocation(const char *name, unsigned depth, const char *inner = "1") {
  std::string text;
  for (unsigned i = 0; i < depth; ++i) text += std::string(name) + "(";
  text += inner;
  text.append(depth, ')');
  return text;
}

// How deeply arguments nest before the reader's stack budget is used
// depends on the build's frame sizes: an optimised build without the
// sanitizers expands at least a thousand levels.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_SANITIZED 1
#endif
#endif
#if defined(__OPTIMIZE__) && !defined(VORN_TEST_SANITIZED)
const unsigned SURE_DEPTH = 1000;
#else
const unsigned SURE_DEPTH = 50;
#endif

// The two forms of nesting: a plain one, and one whose every level also
// runs a _Pragma holding the text of the levels inside it.
struct nesting_form {
  const char *definition;
  const char *name;
};
const nesting_form NESTING_FORMS[] = {{"f(x) x", "f"}, {"P(x) _Pragma(#x) x", "P"}};

class NestingTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    enter_builtin_macros(reader);
    add_deferred_pragma(reader, nullptr, "P", 7, false, false);
  }

  // The tokens TEXT expands to outside pragma lines, spelled and
  // separated by blanks, and the number of pragma lines.
  std::string expand_counting_pragmas(const std::string &text, unsigned *pragmas) {
    push_text(text)->need_line = true;
    std::string out;
    bool in_pragma = false;
    *pragmas = 0;
    for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF;
         t = cpp_next_token(reader)) {
      if (t->kind == TK_PRAGMA) ++*pragmas, in_pragma = true;
      if (t->kind == TK_PRAGMA_EOL) in_pragma = false;
      if (in_pragma || t->kind == TK_PADDING || t->kind == TK_PRAGMA_EOL) continue;
      if (!out.empty()) out += ' ';
      out += reinterpret_cast<const char *>(cpp_token_text(reader, t));
    }
    while (reader->context->prev) _cpp_pop_context(reader);
    return out;
  }

  // Expands FORM nested DEPTH deep and then "after": either every level
  // is expanded without a diagnostic (true), or the invocation is
  // abandoned with the one nesting error and "after" is read as usual.
  bool expands_or_is_too_deep(const nesting_form &form, unsigned depth) {
    recorded_diagnostics().clear();
    EXPECT_TRUE(define(form.definition));
    unsigned pragmas = 0;
    std::string out = expand_counting_pragmas(nested_invocation(form.name, depth) + " after",
                                              &pragmas);
    if (recorded_diagnostics().empty()) {
      EXPECT_EQ(out, "1 after");
      // Every level's pragma but the innermost, whose string "1" names no
      // pragma P.
      if (form.name[0] == 'P') EXPECT_EQ(pragmas, depth - 1);
      return true;
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"macro arguments nested too deeply in "
                                                   "invocation of \"" +
                                                   std::string(form.name) + "\""});
    EXPECT_EQ(out, std::string(form.name) + " after");
    EXPECT_EQ(pragmas, 0u);
    return false;
  }
};

TEST_F(NestingTest, NestedArgumentsExpandOrAreAnErrorAtAnyDepth) {
  for (const nesting_form &form : NESTING_FORMS) {
    SCOPED_TRACE(form.definition);
    for (unsigned depth : {1u, 2u, SURE_DEPTH, 1700u, 5000u}) {
      SCOPED_TRACE(depth);
      bool expanded = expands_or_is_too_deep(form, depth);
      if (depth <= SURE_DEPTH) EXPECT_TRUE(expanded);
    }
    // Far past any stack budget: the error, and the reader is whole
    // again for the next invocation.
    EXPECT_FALSE(expands_or_is_too_deep(form, 30000));
    EXPECT_TRUE(expands_or_is_too_deep(form, 3));
  }
}

TEST_F(NestingTest, TheNestingBoundHoldsOnASmallThreadStack) {
  // A client's thread of 2 MiB (the test's own: the library starts none)
  // runs the deepest cases; the bound keeps the nesting within it.
  size_t errors_before = 0;
  std::string deep_paste;
  auto body = [&] {
    for (const nesting_form &form : NESTING_FORMS) {
      SCOPED_TRACE(form.definition);
      EXPECT_FALSE(expands_or_is_too_deep(form, 30000));
    }
    EXPECT_TRUE(expands_or_is_too_deep(NESTING_FORMS[0], SURE_DEPTH));
    // Four invocations nested 3000 deep around a paste.
    EXPECT_TRUE(define("cat(a, b) a ## b"));
    std::string line = nested_invocation("f", 3000, "cat(a, b)");
    errors_before = recorded_diagnostics().size();
    deep_paste = expand(line + "\n" + line + "\n" + line + "\n" + line);
  };
  using body_type = decltype(body);
  auto start = [](void *data) -> void * {
    (*static_cast<body_type *>(data))();
    return nullptr;
  };
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &body), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  // Each invocation is whole, or abandoned with its own error.
  size_t errors = recorded_diagnostics().size() - errors_before;
  EXPECT_TRUE((errors == 0 && deep_paste == "ab ab ab ab") ||
              (errors == 4 && deep_paste == "f f f f"))
      << errors << " errors: " << deep_paste;
}

TEST_F(MacroTest, NestedArgumentsBesideOthers) {
  // Arguments beside the nested one, and a variadic tail.
  ASSERT_TRUE(define("g(a, ...) a __VA_ARGS__"));
  const unsigned depth = SURE_DEPTH;
  std::string text;
  for (unsigned i = 0; i < depth; ++i) text += "g(x" + std::to_string(i % 10) + ", ";
  text += "end";
  text.append(depth, ')');
  std::string expected;
  for (unsigned i = 0; i < depth; ++i) expected += "x" + std::to_string(i % 10) + " ";
  EXPECT_EQ(expand(text), expected + "end");
  EXPECT_TRUE(recorded_diagnostics().empty());
}

TEST_F(MacroTest, ArgumentsTakenWholeFromAnEnclosingArgument) {
  // Arguments long enough to be taken as slices of the argument around
  // them, read where that matters: a name painted when the argument was
  // first read, stringifying, and commas inside a group.
  std::string tail;
  for (int i = 0; i < 30; ++i) tail += " a" + std::to_string(i);
  struct row {
    std::vector<std::string> definitions;
    std::string input;
    std::string output;
  };
  const row rows[] = {
      // m's own name inside its expansion stays painted through the
      // nested invocations.
      {{"h(x) x", "m h(h(m)" + tail + ")"}, "m", "m" + tail},
      {{"id(x) x", "s(x) #x"}, "id(id(s(p + q(r, t)" + tail + ")))",
       "\"p + q(r, t)" + tail + "\""},
      {{"id(x) x", "two(a, b) b a"}, "id(id(two((x, y), z" + tail + ")))",
       "z" + tail + " ( x , y )"},
      // An empty variadic argument taken as a slice is dropped, not freed.
      {{"id(x) x", "v(...) [__VA_ARGS__]"}, "id(id(v() v( )" + tail + "))", "[ ] [ ]" + tail},
  };
  for (const row &r : rows) {
    for (const std::string &definition : r.definitions) ASSERT_TRUE(define(definition));
    EXPECT_EQ(expand(r.input), r.output) << r.input;
  }
  EXPECT_TRUE(recorded_diagnostics().empty());
}

TEST_F(MacroTest, LineIsTheExpansionPoint) {
  enter_builtin_macros(reader);
  EXPECT_TRUE(define("l __LINE__"));
  std::string out = expand("l");
  EXPECT_EQ(out, "1");
}

TEST_F(MacroTest, FileNamesAreEscaped) {
  enter_builtin_macros(reader);
  enter("dir/sub/q\"\\.c");
  line(1);
  EXPECT_EQ(expand("__FILE__ __FILE_NAME__"), "\"dir/sub/q\\\"\\\\.c\" \"q\\\"\\\\.c\"");
}

TEST_F(MacroTest, HasIncludeBelongsToDirectives) {
  enter_builtin_macros(reader);
  EXPECT_EQ(expand_in_directive("__has_include(\"nonexistent-header.h\""), "0");
  EXPECT_TRUE(has_message("missing ')' after \"__has_include\" operand"));
  recorded_diagnostics().clear();
  EXPECT_EQ(expand_in_directive("__has_include(+)"), "0");
  EXPECT_TRUE(has_message("operator \"__has_include\" requires a header-name"));
  recorded_diagnostics().clear();
  // A search chain of one directory holding present.h.
  TempDir tmp;
  tmp.write("present.h", "");
  include_dir dir = include_dir();
  dir.name = checked_strdup(tmp.path().c_str());
  dir.len = uint32_t(tmp.path().size());
  set_search_chains(reader, &dir, &dir, false);
  EXPECT_EQ(expand_in_directive("__has_include(<present.h>) __has_include(\"present.h\")"), "1 1");
  EXPECT_EQ(expand_in_directive("__has_include(\"absent.h\") __has_include(<absent.h>)"), "0 0");
  EXPECT_TRUE(messages().empty()) << messages()[0];
  free_file_tables(reader);
  set_search_chains(reader, nullptr, nullptr, true);
  init_file_tables(reader);
  free(dir.name);
  EXPECT_EQ(expand_in_directive("__has_include"), "0");
  EXPECT_TRUE(has_message("missing '(' before \"__has_include\" operand"));
  recorded_diagnostics().clear();
  expand("__has_include(\"x.h\")");
  EXPECT_TRUE(has_message("\"__has_include\" used outside of preprocessing directive"));
}

// An attribute query reading its operand, "(" NAME ")", as a client's
// parser does: 1 when the NAME token it kept still spells "deprecated"
// once the ")" has been read.
int query_keeping_its_name(preproc_reader *reader, bool) {
  const preproc_token *tokens[3];
  for (const preproc_token *&token : tokens) {
    do token = cpp_next_token(reader);
    while (token->kind == TK_PADDING);
  }
  return tokens[0]->kind == TK_OPEN_PAREN && tokens[1]->kind == TK_NAME &&
         tokens[2]->kind == TK_CLOSE_PAREN &&
         strcmp(reinterpret_cast<const char *>(cpp_token_text(reader, tokens[1])),
                "deprecated") == 0;
}

// A built-in operator's operand may run over lines, with directives among
// them (each runs where it stands): the tokens read so far, the
// operator's name included, are not overwritten by the later lines.
TEST_F(MacroTest, OperandsOfBuiltInsRunOverLinesAndDirectives) {
  reader->cb.on_has_attribute = query_keeping_its_name;
  enter_builtin_macros(reader);
  EXPECT_EQ(expand("__has_attribute(deprecated) Q"), "1 Q");
  EXPECT_EQ(expand("__has_attribute(\ndeprecated\n#define Q 1 2 3\n) Q"), "1 1 2 3");
  EXPECT_EQ(expand("__has_attribute(\n#undef Q\ndeprecated\n\n) Q"), "1 Q");
  EXPECT_TRUE(messages().empty());
  // _Pragma without its operand is an error and is left as it is.
  EXPECT_EQ(expand("a _Pragma\n#define R 1 2\nnext R"), "a _Pragma 1 2");
  EXPECT_EQ(messages(), std::vector<std::string>{"_Pragma takes a parenthesized string literal"});
}

void ignore_line_change(preproc_reader *, const preproc_token *, int) {}

// The padding before a query's value takes its spacing from the name, or,
// when the operand ran onto later lines (each announced to the client),
// from the first token of the line the operand ended on, where the value
// comes out.  A line begun inside a macro's arguments is not announced:
// an operand read past them still comes out where the name stands.
TEST_F(MacroTest, AQueryValueIsSpacedAsTheLineItEndsOn) {
  struct row {
    const char *text;
    const char *source;  // the spelling of the padding's source
    bool white;          // whether white space came before it
  };
  const row rows[] = {
      {"r __has_attribute(deprecated) s", "__has_attribute", true},
      {"r __has_attribute(\ndeprecated\n) s", ")", false},
      {"r __has_attribute(\ndeprecated\n  ) s", ")", true},
      {"r __has_attribute(\n#define Q\ndeprecated) s", "deprecated", false},
      {"F(a\n  b)(deprecated) s", "__has_attribute", false},
      {"F(a\n  b)(\ndeprecated) s", "deprecated", false},
  };
  reader->cb.on_has_attribute = query_keeping_its_name;
  reader->cb.on_line_change = ignore_line_change;
  enter_builtin_macros(reader);
  EXPECT_TRUE(define("F(x) x+__has_attribute"));
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    push_text(r.text)->need_line = true;
    // The last padding before the value: the query's.
    const preproc_token *padding = nullptr;
    const preproc_token *token;
    while ((token = cpp_next_token(reader))->kind != TK_NUMBER)
      if (token->kind == TK_PADDING) padding = token;
    EXPECT_EQ(reinterpret_cast<const char *>(cpp_token_text(reader, token)), std::string("1"));
    ASSERT_NE(padding, nullptr);
    ASSERT_NE(padding->value.source, nullptr);
    EXPECT_EQ(reinterpret_cast<const char *>(cpp_token_text(reader, padding->value.source)),
              std::string(r.source));
    EXPECT_EQ((padding->value.source->flags & TOK_WHITE_BEFORE) != 0, r.white);
    read_all();
  }
  EXPECT_TRUE(messages().empty());
}

// An angled header name cut short inside a macro argument ends with the
// argument: the argument's end is not read past, and what follows the
// invocation is read as usual.
TEST_F(MacroTest, AnAngledNameCutShortEndsWithItsArgument) {
  enter_builtin_macros(reader);
  EXPECT_TRUE(define("F(x) x"));
  EXPECT_TRUE(define("G(x, y) x y"));
  struct row {
    const char *text;
    const char *output;
    const char *op;
  };
  const row rows[] = {
      {"F(__has_include(<a.h)) tail", "0 tail", "__has_include"},
      {"F(__has_include_next(<a.h)) tail", "0 tail", "__has_include_next"},
      {"G(__has_include(<a.h), 2) tail", "0 2 tail", "__has_include"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    recorded_diagnostics().clear();
    EXPECT_EQ(expand_in_directive(r.text), r.output);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "missing terminating > character",
                              std::string("missing ')' after \"") + r.op + "\" operand"}));
  }
}

TEST_F(MacroTest, UnusedMacrosOfTheMainFileAreReported) {
  reader->opts.unused_macro_warning = 1;
  reader->directive_line = set.highest_line;
  EXPECT_TRUE(define("unused 1"));
  EXPECT_TRUE(define("used 2"));
  expand("used");
  warn_unused_macros(reader);
  EXPECT_EQ(messages(), std::vector<std::string>{"macro \"unused\" is not used"});
  // Redefining an unused macro reports the old one.
  recorded_diagnostics().clear();
  EXPECT_TRUE(define("unused 1"));
  EXPECT_EQ(messages(), std::vector<std::string>{"macro \"unused\" is not used"});
}

TEST_F(MacroTest, VariadicWithoutArgumentsIsPedanticInOlderStandards) {
  reader->opts.pedantic_mode = 1;
  reader->opts.va_opt_on = 0;
  EXPECT_TRUE(define("v(x, ...) x"));
  EXPECT_EQ(expand("v(1)"), "1");
  EXPECT_TRUE(has_message("ISO C99 requires at least one argument for the \"...\" in a variadic macro"));
}

TEST_F(MacroTest, ArgumentsArePreExpandedOnce) {
  EXPECT_TRUE(define("twice(x) x x"));
  EXPECT_TRUE(define("C __COUNTER__"));
  enter_builtin_macros(reader);
  EXPECT_EQ(expand("twice(C)"), "0 0");
  EXPECT_TRUE(define("cat(a, b) a ## b"));
  // Operands of "##" are not expanded first.
  EXPECT_EQ(expand("cat(C, 1)"), "C1");
}

}  // namespace

namespace {

TEST_F(MacroTest, ImportLinesNameTheirHeaderUnit) {
  reader->opts.modules_on = 1;
  reader->opts.is_cxx = 1;
  reader->opts.input_preprocessed = 1;  // named only, not searched
  preproc_post_options(reader);
  EXPECT_TRUE(define("H \"h.h\""));
  push_text("import \"x.h\";\nimport <sys/y.h>;\nexport import \"/abs.h\";")->need_line = true;
  std::vector<std::string> names;
  for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF; t = cpp_next_token(reader))
    if (t->kind == TK_HEADER_NAME) names.push_back(reinterpret_cast<const char *>(t->value.str.text));
  EXPECT_EQ(names, (std::vector<std::string>{"./x.h", "./sys/y.h", "/abs.h"}));
}

// The keywords of module control lines are spelled as written, so that
// the output reads back as the same control lines (their internal forms
// end in a blank, which came out as a UCN that no reader takes).
TEST_F(MacroTest, ModuleKeywordsSpellAsWritten) {
  reader->opts.modules_on = 1;
  reader->opts.is_cxx = 1;
  preproc_post_options(reader);
  auto spell_lines = [&](const std::string &text, std::vector<const ident_node *> *names) {
    push_text(text)->need_line = true;
    std::string out;
    for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF;
         t = cpp_next_token(reader)) {
      if (t->kind == TK_PADDING) continue;
      if (t->kind == TK_PRAGMA_EOL) {
        out += '\n';
        continue;
      }
      if (t->kind == TK_NAME) names->push_back(t->value.ident.node);
      if (!out.empty() && out.back() != '\n') out += ' ';
      out += reinterpret_cast<const char *>(cpp_token_text(reader, t));
    }
    return out;
  };
  std::vector<const ident_node *> first, second;
  std::string out = spell_lines("export module m;\nimport n;\n", &first);
  EXPECT_EQ(out, "export  module  m ;\nimport  n ;\n");
  EXPECT_EQ(spell_lines(out, &second), out);
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[1], reader->spec_nodes.n_module_internal);
}

TEST_F(MacroTest, AnImportHeaderNameWithoutItsEndStopsAtTheLineEnd) {
  reader->opts.modules_on = 1;
  reader->opts.is_cxx = 1;
  preproc_post_options(reader);
  push_text("import <a.h;\nnext > x\n")->need_line = true;
  std::vector<unsigned> kinds;
  for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF; t = cpp_next_token(reader))
    if (t->kind != TK_PADDING) kinds.push_back(t->kind);
  EXPECT_EQ(kinds, (std::vector<unsigned>{TK_NAME, TK_PRAGMA_EOL, TK_NAME, TK_GREATER, TK_NAME}));
  EXPECT_TRUE(has_message("missing terminating > character"));
}

TEST_F(MacroTest, ImportHeaderNamesFromMacroArgumentsComeWithTheReplacement) {
  reader->opts.modules_on = 1;
  reader->opts.is_cxx = 1;
  reader->opts.input_preprocessed = 0;  // expanded, then searched
  preproc_post_options(reader);
  // The argument's "<" is read while the argument is pre-expanded; the
  // header name may only be gathered from the replacement, which holds
  // the rest of it.
  EXPECT_TRUE(define("first(a, b) a b"));
  push_text("import first(<, z.h>);\nafter")->need_line = true;
  std::vector<std::string> names;
  std::string last;
  for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF; t = cpp_next_token(reader)) {
    if (t->kind == TK_HEADER_NAME) names.push_back(reinterpret_cast<const char *>(t->value.str.text));
    if (t->kind == TK_NAME) last = reinterpret_cast<const char *>(t->value.ident.node->text);
  }
  // One header name, searched for (and, with no search path, not found).
  EXPECT_EQ(names, (std::vector<std::string>{""}));
  EXPECT_TRUE(has_message("no include path in which to search for z.h"));
  EXPECT_EQ(last, "after");
}

}  // namespace

namespace {

TEST_F(MacroTest, DefinitionWarnings) {
  const struct {
    uint8_t c99_rules;
    uint8_t pedantic;
    const char *definition;
    const char *message;  // null: none
  } cases[] = {
      {1, 0, "a+1", "ISO C99 requires whitespace after the macro name"},
      {0, 0, "a+1", "missing whitespace after the macro name"},
      {0, 0, "a 1", nullptr},
      {1, 1, "h(x...) x", "ISO C does not permit named variadic macros"},
      {1, 0, "h(x...) x", nullptr},
      {0, 1, "v(...) __VA_ARGS__", "anonymous variadic macros were introduced in C99"},
  };
  for (const auto &c : cases) {
    recorded_diagnostics().clear();
    reader->opts.c99_rules = c.c99_rules;
    reader->opts.pedantic_mode = c.pedantic;
    reader->opts.variadic_macro_warning = 1;
    EXPECT_TRUE(define(c.definition)) << c.definition;
    if (c.message)
      EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.definition;
    else
      EXPECT_TRUE(messages().empty()) << c.definition;
    _cpp_clear_node_definition(lookup_identifier(
        reader, reinterpret_cast<const unsigned char *>(c.definition), 1));
  }
}

}  // namespace

// Virtual locations: each token read from an expansion, with where its
// location resolves to.
class MacroLocationTest : public MacroTest {
 protected:
  struct located_token {
    std::string text;
    location_t location;
  };

  std::vector<located_token> expand_located(const std::string &text) {
    push_text(text)->need_line = true;
    std::vector<located_token> out;
    location_t location = 0;
    for (const preproc_token *t = cpp_next_token_with_location(reader, &location);
         t->kind != TK_EOF; t = cpp_next_token_with_location(reader, &location)) {
      if (t->kind == TK_PADDING) continue;
      out.push_back({reinterpret_cast<const char *>(cpp_token_text(reader, t)), location});
    }
    while (reader->context->prev) _cpp_pop_context(reader);
    return out;
  }

  // The column LOCATION resolves to in MODE (0 when it resolves to no
  // source position).
  int column_in(location_t location, int mode) {
    const ordinary_map *map = nullptr;
    location_t resolved = linemap_resolve_location(&set, location, mode, &map);
    if (!map) return 0;
    return linemap_expand_location(&set, map, resolved).column;
  }
  int spelling_column(location_t l) { return column_in(l, LRK_SPELLING_LOCATION); }
  int expansion_column(location_t l) { return column_in(l, LRK_MACRO_EXPANSION_POINT); }
  int definition_column(location_t l) { return column_in(l, LRK_MACRO_DEFINITION_LOCATION); }
};

TEST_F(MacroLocationTest, NestedTokenResolvesToItsDefinitionAndTheOuterName) {
  ASSERT_TRUE(define("inner   x"));  // x at column 9
  ASSERT_TRUE(define("outer inner"));
  std::vector<located_token> tokens = expand_located("  outer");
  ASSERT_EQ(tokens.size(), 1u);
  location_t x = tokens[0].location;
  EXPECT_TRUE(linemap_is_macro_location(&set, x));
  EXPECT_EQ(spelling_column(x), 9);
  EXPECT_EQ(expansion_column(x), 3);
  // One step out: the name "inner" where it stands in outer's definition.
  const line_map *map = linemap_find_map(&set, x);
  location_t inner = linemap_unwind_one_macro(&set, x, &map);
  EXPECT_TRUE(linemap_is_macro_location(&set, inner));
  EXPECT_EQ(spelling_column(inner), 7);
  EXPECT_EQ(set.macro_used, 2);
}

TEST_F(MacroLocationTest, ArgumentTokensResolveToTheInvocation) {
  ASSERT_TRUE(define("f(p) [p]"));  // p at column 7
  ASSERT_TRUE(define("obj   z"));   // z at column 7
  ASSERT_TRUE(define("cat(a,b) a##b"));
  for (unsigned level : {2, 1}) {
    SCOPED_TRACE(level);
    reader->opts.track_macro_expansion = uint8_t(level);
    std::vector<located_token> tokens = expand_located("f(  y) f(obj)");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[1].text, "y");
    location_t y = tokens[1].location;
    EXPECT_TRUE(linemap_is_macro_location(&set, y));
    EXPECT_EQ(spelling_column(y), 5);
    EXPECT_EQ(definition_column(y), 7);
    EXPECT_EQ(expansion_column(y), 1);
    EXPECT_EQ(spelling_column(tokens[0].location), 6);  // "[" in the definition
    // A pre-expanded argument: z spelled in obj's definition, expanded at
    // the second f.
    EXPECT_EQ(tokens[4].text, "z");
    EXPECT_EQ(spelling_column(tokens[4].location), 7);
    EXPECT_EQ(expansion_column(tokens[4].location), 8);

    // A pasted token takes the left operand's location.
    std::vector<located_token> pasted = expand_located("cat(  x,y)");
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, "xy");
    EXPECT_TRUE(linemap_is_macro_location(&set, pasted[0].location));
    EXPECT_EQ(spelling_column(pasted[0].location), 7);
    EXPECT_EQ(expansion_column(pasted[0].location), 1);
  }
}

TEST_F(MacroLocationTest, UntrackedTokensHaveTheInvocationLocation) {
  reader->opts.track_macro_expansion = 0;
  ASSERT_TRUE(define("f(p) [p]"));
  int maps = set.macro_used;
  std::vector<located_token> tokens = expand_located("   f(y)");
  ASSERT_EQ(tokens.size(), 3u);
  for (const located_token &t : tokens) {
    EXPECT_FALSE(linemap_is_macro_location(&set, t.location));
    EXPECT_EQ(spelling_column(t.location), 4) << t.text;
  }
  EXPECT_EQ(set.macro_used, maps);
}

TEST_F(MacroLocationTest, BuiltinTokensComeFromTheBuiltinLocation) {
  enter_builtin_macros(reader);
  ASSERT_TRUE(define("f(p) p __LINE__"));
  std::vector<located_token> tokens = expand_located("  f(__LINE__)");
  ASSERT_EQ(tokens.size(), 2u);
  for (const located_token &t : tokens) {
    EXPECT_EQ(t.text, "1");
    EXPECT_TRUE(linemap_is_macro_location(&set, t.location));
    EXPECT_EQ(linemap_resolve_location(&set, t.location, LRK_SPELLING_LOCATION, nullptr),
              set.builtin_location);
    EXPECT_EQ(expansion_column(t.location), 3);
  }
}

TEST_F(MacroLocationTest, ExpansionsAreCounted) {
  ASSERT_TRUE(define("two a b"));
  ASSERT_TRUE(define("f(p) p p"));
  uint32_t expansions = expanded_macro_count, tokens = macro_token_count;
  expand_located("two f(1)");
  EXPECT_EQ(macro_token_count - tokens, 2u + 5u);  // f: 1, avoid-paste, padding, 1, avoid-paste
  EXPECT_GE(expanded_macro_count - expansions, 2u);
}
