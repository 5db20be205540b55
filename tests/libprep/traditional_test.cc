#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "libprep/line-clean.h"
#include "libprep/macro.h"
#include "libprep/spell.h"
#include "libprep/traditional.h"
#include "reader-fixture.h"

namespace {

using lines = std::vector<std::pair<uint32_t, std::string>>;

class Traditional : public ReaderFixture {
protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    reader->opts.traditional_mode = 1;
    reader->opts.drop_comments = 1;
  }
  void TearDown() override {
    for (trad_macro_text &text : definitions)
      trad_macro_text_free(&text);
    ReaderFixture::TearDown();
  }

  uint32_t line_of(location_t location) {
    return ordinary_map_line(linemap_last_ordinary_map(&set), location);
  }

  // The output lines of TEXT with their line numbers.
  lines output(const std::string &text) {
    push_text(text);
    line(1);
    buffer.need_line = true;
    lines seen;
    for (int i = 0; i < 100 && trad_next_line(reader); ++i)
      seen.push_back(
          {line_of(reader->trad_out_line),
           std::string(reinterpret_cast<const char *>(reader->trad_out_base),
                       reader->trad_out_cur - reader->trad_out_base)});
    return seen;
  }

  // Reads TEXT as what follows a macro name in a #define line.
  trad_macro_text *define(const std::string &text) {
    push_text(text);
    _cpp_prepare_line(reader);
    reader->state.in_directive = 1;
    definitions.emplace_back();
    bool ok = trad_scan_definition(reader, &definitions.back());
    reader->state.in_directive = 0;
    return ok ? &definitions.back() : nullptr;
  }

  std::string blocks(const trad_macro_text *text) {
    std::string list;
    for (size_t offset = 0; offset < text->size;) {
      trad_block block = trad_block_at(text, offset, &offset);
      list += "[" +
              std::string(reinterpret_cast<const char *>(block.text),
                          block.length) +
              "]" + std::to_string(block.param_index);
    }
    return list;
  }

  static std::string replace(const trad_macro_text *text,
                             const std::vector<std::string> &args) {
    std::vector<const unsigned char *> texts;
    std::vector<size_t> lengths;
    for (const std::string &arg : args) {
      texts.push_back(reinterpret_cast<const unsigned char *>(arg.data()));
      lengths.push_back(arg.size());
    }
    size_t length = 0;
    unsigned char *result =
        trad_replacement(text, texts.data(), lengths.data(), &length, nullptr);
    std::string s(reinterpret_cast<const char *>(result), length);
    free(result);
    return s;
  }

  // Checks the output and the diagnostics of each case's text.
  template <class Case, size_t N> void check(const Case (&cases)[N]) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.text);
      recorded_diagnostics().clear();
      EXPECT_EQ(output(c.text), c.expected);
      EXPECT_EQ(messages(), c.messages);
    }
  }

  std::deque<trad_macro_text> definitions; // stable addresses
};

struct output_case {
  const char *text;
  lines expected;
};

TEST_F(Traditional, CommentsVanishQuotesProtectTheirText) {
  const output_case cases[] = {
      {"a /* c */ b", {{1, "a  b"}}},
      {"cat(x)/**/y", {{1, "cat(x)y"}}},
      {"'/*' x", {{1, "'/*' x"}}},
      {"\"a\\\"/*\" b /**/", {{1, "\"a\\\"/*\" b "}}},
      {"a /* c\n d */ b\ne", {{1, "a  b"}, {3, "e"}}},
      {"s = \"it's\" /**/;", {{1, "s = \"it's\" ;"}}},
  };
  for (const output_case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(output(c.text), c.expected);
  }
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(Traditional, KeptCommentsAreCopiedAndClosed) {
  reader->opts.drop_comments = 0;
  EXPECT_EQ(output("a /* c */ b"), (lines{{1, "a /* c */ b"}}));
  EXPECT_EQ(output("a /* c"), (lines{{1, "a /* c*/"}}));
  EXPECT_EQ(messages(), std::vector<std::string>{"unterminated comment"});
  EXPECT_EQ(recorded_diagnostics()[0].column, 3);
}

TEST_F(Traditional, OutputLinesCarryTheirSourceLines) {
  EXPECT_EQ(output("a\nb \\\nc\n\nd\n"),
            (lines{{1, "a"}, {2, "b c"}, {4, ""}, {5, "d"}}));
}

TEST_F(Traditional, ALongLineGrowsTheOutputBuffer) {
  std::string text(20000, 'x');
  EXPECT_EQ(output(text + "\ny"), (lines{{1, text}, {2, "y"}}));
}

TEST_F(Traditional, OnlyAHashThatStartsALineIsADirective) {
  const output_case cases[] = {
      {"#define X\nx", {{2, "x"}}},
      {"#\nx", {{2, "x"}}},
      {"#/* c */define X\nx", {{2, "x"}}},
      {"# whatever\nx", {{2, "x"}}},
      {"  # define Z\n", {{1, "  # define Z"}}},
      {"a # b\n", {{1, "a # b"}}},
  };
  for (const output_case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(output(c.text), c.expected);
  }
}

// A line number after the "#" is text in assembler too: the assembler
// reads such lines itself (they were deleted).
TEST_F(Traditional, AssemblerLinesWithAHashAndNoDirectiveAreText) {
  set_reader_language(reader, LANG_ASM);
  EXPECT_EQ(output("# comment here\n#define X\n# 33 \"f.s\"\n#7\nx"),
            (lines{{1, "# comment here"}, {3, "# 33 \"f.s\""}, {4, "#7"}, {5, "x"}}));
  EXPECT_TRUE(messages().empty());
}

TEST_F(Traditional, ALineNumberAfterTheHashIsALinemarkerOutsideAssembler) {
  EXPECT_EQ(output("# 33 \"f.c\"\nx"), (lines{{33, "x"}}));
  EXPECT_STREQ(linemap_last_ordinary_map(&set)->file, "f.c");
}

TEST_F(Traditional, ParametersCutTheReplacementIntoBlocks) {
  reader->opts.drop_comments_in_macros = 1;
  trad_macro_text *cat = define("(a,b) a/**/b");
  ASSERT_NE(cat, nullptr);
  EXPECT_TRUE(cat->fun_like);
  EXPECT_EQ(cat->param_count, 2u);
  EXPECT_EQ(blocks(cat), "[]1[]2[]0");
  EXPECT_EQ(replace(cat, {"x", "y"}), "xy\n");
  // The parameters' nodes are themselves again.
  EXPECT_EQ(ident_kind_of(cat->params[0]), IDENT_VOID);
}

TEST_F(Traditional, CommentsInADefinitionAreKeptWithoutTheDropOption) {
  reader->opts.drop_comments = 0;
  reader->opts.drop_comments_in_macros = 0;
  trad_macro_text *cat = define("(a,b) a/**/b");
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(replace(cat, {"x", "y"}), "x/**/y\n");
  // A comment that spans lines keeps its text with the line ends made
  // blanks: a newline would end the replacement when it is scanned.
  trad_macro_text *spanning = define("(a,b) a/* one \\\ntwo\nthree */b");
  ASSERT_NE(spanning, nullptr);
  EXPECT_EQ(replace(spanning, {"x", "y"}), "x/* one two three */y\n");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Traditional, ArgumentsAreSubstitutedInsideStringLiterals) {
  trad_macro_text *str = define("(x) \"x\"");
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(blocks(str), "[\"]1[\"]0");
  EXPECT_EQ(replace(str, {"hello"}), "\"hello\"\n");
  // Quotes of the argument get a backslash; backslashes in its strings are
  // doubled.
  EXPECT_EQ(replace(str, {"say \"a\\\"b\\n\""}),
            "\"say \\\"a\\\\\\\"b\\\\n\\\"\"\n");
  // Outside a string literal the argument goes in as it is.
  trad_macro_text *plain = define("(x) x \"x\" x");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(replace(plain, {"\"q\""}), "\"q\" \"\\\"q\\\"\" \"q\"\n");
}

// The replacement tells where each argument went: its place and length in
// the replacement, escaped or not.
TEST_F(Traditional, AReplacementTellsWhereItsArgumentsWent) {
  trad_macro_text *m = define("(x, y) [y] \"x\" x");
  ASSERT_NE(m, nullptr);
  const unsigned char *args[] = {reinterpret_cast<const unsigned char *>("\"q\""),
                                 reinterpret_cast<const unsigned char *>("yy")};
  const size_t lengths[] = {3, 2};
  trad_inserted_args inserted;
  size_t length = 0;
  unsigned char *text = trad_replacement(m, args, lengths, &length, &inserted);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(text), length),
            "[yy] \"\\\"q\\\"\" \"q\"\n");
  ASSERT_EQ(inserted.count, 3u);
  const trad_inserted_arg expected[] = {{1, 2, 2, false}, {6, 5, 1, true}, {13, 3, 1, false}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inserted.args[i].offset, expected[i].offset) << i;
    EXPECT_EQ(inserted.args[i].length, expected[i].length) << i;
    EXPECT_EQ(inserted.args[i].param_index, expected[i].param_index) << i;
    EXPECT_EQ(inserted.args[i].in_string, expected[i].in_string) << i;
  }
  free(text);
  free(inserted.args);
}

TEST_F(Traditional, ObjectLikeReplacementLosesItsSurroundingBlanks) {
  trad_macro_text *m = define("   1 +   2  /* c */ ");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->fun_like);
  EXPECT_EQ(blocks(m), "[1 +   2]0");
  // A name followed by a blank is object-like even with a parenthesis.
  trad_macro_text *o = define(" (a) a");
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->fun_like);
  EXPECT_EQ(blocks(o), "[(a) a]0");
}

TEST_F(Traditional, ParameterListsAreChecked) {
  const char *bad[] = {"(a,) a", "(a b) a", "(1) a", "(a", "(a,,b)"};
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    recorded_diagnostics().clear();
    EXPECT_EQ(define(text), nullptr);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"syntax error in macro parameter list"});
  }
  // The cursor moves past a ")" where the list stopped on one.
  define("(a,) rest");
  EXPECT_EQ(*buffer.cur, ' ');
  ASSERT_NE(define("( ) x"), nullptr);
  ASSERT_NE(define("( a /* c */ , b ) a"), nullptr);
  EXPECT_EQ(definitions.back().param_count, 2u);
}

TEST_F(Traditional, ReplacementTextIsWrittenBackWithParameterNames) {
  trad_macro_text *m = define("(first, second) first + second * 2");
  ASSERT_NE(m, nullptr);
  std::string written(trad_macro_text_length(m), '\0');
  unsigned char *out = reinterpret_cast<unsigned char *>(&written[0]);
  EXPECT_EQ(write_trad_macro_text(m, out), out + written.size());
  EXPECT_EQ(written, "first + second * 2");
}

struct differ_case {
  const char *a;
  const char *b;
  bool differ;
};

TEST_F(Traditional, RedefinitionsDifferOnlyBeyondWhiteSpaceOutsideQuotes) {
  const differ_case cases[] = {
      {"(a) a  +\t\"x  y\"", "(a) a + \"x  y\"", false},
      {"(a) a + \"x  y\"", "(a) a + \"x y\"", true},
      {"(a,b) a", "(a,b) b", true},
      {"(a) a+1", "(a) a + 1", true},
      {" 1", " 1 ", false},
      {" 1", " 2", true},
  };
  for (const differ_case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    trad_macro_text *a = define(c.a);
    trad_macro_text *b = define(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(trad_expansions_differ(a, b), c.differ);
  }
}

TEST_F(Traditional, ALineOverlayIsUndone) {
  push_text("abc\ndef");
  _cpp_prepare_line(reader);
  const unsigned char *cur = buffer.cur, *limit = buffer.limit,
                      *line_base = buffer.line_base,
                      *next_line = buffer.next_line;
  static const unsigned char text[] = "(x)\n";
  _cpp_push_line_overlay(reader, text, 4);
  EXPECT_EQ(buffer.cur, text);
  // No line follows the overlay's: a comment left open in it ends there.
  EXPECT_GE(buffer.next_line, buffer.limit);
  EXPECT_FALSE(buffer.need_line);
  EXPECT_TRUE(reader->overlay_active);
  _cpp_pop_line_overlay(reader);
  EXPECT_EQ(buffer.cur, cur);
  EXPECT_EQ(buffer.limit, limit);
  EXPECT_EQ(buffer.line_base, line_base);
  EXPECT_EQ(buffer.next_line, next_line);
  EXPECT_TRUE(buffer.need_line);
  EXPECT_FALSE(reader->overlay_active);
}

struct expansion_case {
  const char *text;
  lines expected;
  std::vector<std::string> messages;
};

// Each case's text starts with its definitions; the reader is shared, so
// the cases use names of their own.
TEST_F(Traditional, MacrosAreExpandedAsText) {
  const expansion_case cases[] = {
      {"#define X 1 +  2\nX X\n", {{2, "1 +  2 1 +  2"}}, {}},
      {"#define cat(a,b) a/**/b\ncat(x,y)\n", {{2, "xy"}}, {}},
      {"#define str(x) \"x\"\nstr(hello)\n", {{2, "\"hello\""}}, {}},
      {"#define str2(x) \"x\"\nstr2(\"a\\n\")\n",
       {{2, "\"\\\"a\\\\n\\\"\""}}, {}},
      {"#define f2(a, b) [b|a]\nf2((1, 2), 3) f2\n", {{2, "[ 3|(1, 2)] f2"}},
       {}},
      {"#define f3(a) <a>\n#define g f3\ng(1)\n", {{3, "<1>"}}, {}},
      {"#define e() E\ne() e( )\n", {{2, "E E"}}, {}},
      {"#define Y \"Y\" Y\n\"Y\" Y\n", {{2, "\"Y\" \"Y\" Y"}},
       {"detected recursion whilst expanding macro \"Y\""}},
      {"#define f4(a) a\nf4(1, 2)\n", {{2, "f4(1, 2)"}},
       {"macro \"f4\" passed 2 arguments, but takes just 1",
        "macro \"f4\" defined here"}},
      {"#define f5(a) (a)\nf5\n(1\n, 2)\n", {{2, "f5(1 , 2)"}},
       {"macro \"f5\" passed 2 arguments, but takes just 1",
        "macro \"f5\" defined here"}},
  };
  check(cases);
}

TEST_F(Traditional, InvocationsContinueOnLaterLines) {
  EXPECT_EQ(output("#define f(a) <a>\nf\n(1\n+ 2) x\ny\n"),
            (lines{{2, "<1 + 2> x"}, {5, "y"}}));
}

TEST_F(Traditional, AnUnterminatedArgumentListIsReported) {
  EXPECT_EQ(output("#define f(a) <a>\nf(1,\n2"), (lines{{2, "f(1, 2"}}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "unterminated argument list invoking macro \"f\""}));
}

TEST_F(Traditional, ADirectiveEndsAPendingInvocation) {
  EXPECT_EQ(output("#define f(a) <a>\nf\n#define Y 2\nY\n"),
            (lines{{2, "f"}, {4, "2"}}));
}

// A macro invoking itself, in its replacement or through the replacements
// of the macros it invokes, is reported where its first expansion meets
// the invocation, which stays as text.  So is an invocation whose name,
// "(" or ")" alone comes from there.  A macro invoked again through the arguments
// it was given, or after its expansion has ended, is expanded.
TEST_F(Traditional, SelfReferencesAreReportedWhereTheFirstExpansionMeetsThem) {
  auto recursion = [](const char *name, size_t count) {
    return std::vector<std::string>(
        count, std::string("detected recursion whilst expanding macro \"") + name + "\"");
  };
  const expansion_case cases[] = {
      {"#define f(a) f(a)\nf(1)\n", {{2, "f(1)"}}, recursion("f", 1)},
      {"#define F1()F1()F1()\nF1()\n", {{2, "F1()F1()"}}, recursion("F1", 2)},
      {"#define F2()F2()F2()F2()\nF2() F2()\n", {{2, "F2()F2()F2() F2()F2()F2()"}},
       recursion("F2", 6)},
      {"#define twice(a) twice(a a)\ntwice(1) x\n", {{2, "twice(1 1) x"}},
       recursion("twice", 1)},
      {"#define A() B()B()\n#define B() A()A()\nA()\n", {{3, "A()A()A()A()"}},
       recursion("A", 4)},
      {"#define G(x) x(x)x(x)\nG(G)\n", {{2, "G(G)G(G)"}}, recursion("G", 2)},
      {"#define H(x) H x H x\nH(())\n", {{2, "H () H ()"}}, recursion("H", 2)},
      {"#define g(x) [x] g(\ng(1) 2) 3)\n", {{2, "[1] g( 2) 3)"}}, recursion("g", 1)},
      // Its name and "(" from another macro's replacement, that macro
      // invoked from its argument, its ")" from its own replacement.
      {"#define FE() GE(FE()\n#define GE(x) x) x)\nFE() )\n", {{3, "GE(FE() ) GE(FE() )"}},
       recursion("GE", 2)},
      {"#define I(x) x\nI(I(I(1)))\n", {{2, "1"}}, {}},
      {"#define MN(a,b) ((a)<(b)?(a):(b))\n#define CL(x) MN(x,9)\nMN(CL(y), 5)\n",
       {{3, "((((y)<(9)?(y):(9)))<( 5)?(((y)<(9)?(y):(9))):( 5))"}},
       {}},
      {"#define k(x) [x] k\nk(1)(2)(3)\n", {{2, "[1] [2] [3] k"}}, {}},
      {"#define ko k\nko(1)\n", {{2, "[1] k"}}, {}},
      // An argument put beside the replacement's own text, or in a string
      // literal of it, or read past a comment or the end of a text.
      {"#define MX(a,b) ((a)>(b)?(a):(b))\n#define AB(x) MX(x, -(x))\nAB(AB(y))\n",
       {{3, "((((y)>( -(y))?(y):( -(y))))>( -(((y)>( -(y))?(y):( -(y)))))?"
            "(((y)>( -(y))?(y):( -(y)))):( -(((y)>( -(y))?(y):( -(y))))))"}},
       {}},
      {"#define Q(x) \"x\" x\nQ(Q(1))\n", {{2, "\"Q(1)\" \"1\" 1"}}, {}},
      {"#define I2(x) x\nI2(I2/**/(1))\n", {{2, "1"}}, {}},
      {"#define I3(x) <x>\n#define OPEN I3(\nOPEN I3(2))\n", {{3, "< <2>>"}}, {}},
  };
  check(cases);
}

// The work of a self-referring macro is that of its replacement: one
// expansion of a replacement invoking the macro N times puts out N
// invocations and N errors, and a pair of macros each invoking the other
// N times puts out N * N.
TEST_F(Traditional, SelfReferencesCostTheirReplacement) {
  for (int n = 1; n <= 64; n += 9) {
    SCOPED_TRACE(n);
    const std::string self = "S" + std::to_string(n), other = "T" + std::to_string(n);
    std::string self_calls, other_calls;
    for (int i = 0; i < n; ++i) {
      self_calls += self + "()";
      other_calls += other + "()";
    }
    recorded_diagnostics().clear();
    lines seen = output("#define " + self + "() " + self_calls + "\n" + self + "()\n");
    EXPECT_EQ(seen, (lines{{2, self_calls}}));
    EXPECT_EQ(messages().size(), size_t(n));
    recorded_diagnostics().clear();
    std::string expected;
    for (int i = 0; i < n; ++i)
      expected += self_calls;
    seen = output("#define " + other + "() " + self_calls + "\n#undef " + self + "\n#define " +
                  self + "() " + other_calls + "\n" + self + "()\n");
    EXPECT_EQ(seen, (lines{{4, expected}}));
    EXPECT_EQ(messages().size(), size_t(n * n));
  }
}

// A long line of expansions comes out whole: after each expansion the
// scanner goes on with the end of the line it returns to still known.
// Object-like, function-like and nested expansions, quoted names and
// comments alternate along the line.
TEST_F(Traditional, ALongLineOfExpansionsComesOutWhole) {
  const char *unit = "X f(X) \"X\" /* X */ N ";
  const char *unit_out = "1 <1> \"X\"  [1 1] ";
  std::string line, line_out;
  for (int i = 0; i < 40000; ++i) {
    line += unit;
    line_out += unit_out;
  }
  lines seen = output("#define X 1\n#define f(a) <a>\n#define N [X X]\n" +
                      line + "\nX\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 4u);
  EXPECT_EQ(seen[0].second.size(), line_out.size());
  EXPECT_TRUE(seen[0].second == line_out);
  EXPECT_EQ(seen[1], (std::pair<uint32_t, std::string>{5, "1"}));
  EXPECT_TRUE(messages().empty());
}

// A line's expansions may make as much text as they need: 5,000 uses of a
// macro of 1,000 bytes give 5,000 copies of its text, and a macro that
// multiplies its argument each time it is entered again gives every copy.
TEST_F(Traditional, ExpansionsMakeAsMuchTextAsTheyNeed) {
  std::string body;
  for (int i = 0; body.size() < 1000; ++i)
    body += "w" + std::to_string(i) + " ";
  body.pop_back();
  std::string uses, expected;
  for (int i = 0; i < 5000; ++i) {
    uses += "B ";
    expected += body + " ";
  }
  lines seen = output("#define B " + body + "\n" + uses + "\nafter\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 2u);
  EXPECT_EQ(seen[0].second.size(), expected.size());
  EXPECT_TRUE(seen[0].second == expected);
  EXPECT_EQ(seen[1], (std::pair<uint32_t, std::string>{3, "after"}));
  EXPECT_TRUE(messages().empty());

  // A macro doubling its argument, invoked in its own argument twenty
  // deep: every level is entered, 2^20 copies.
  std::string copies, call = "1";
  for (int i = 0; i < (1 << 20); ++i)
    copies += i ? " 1" : "1";
  for (int i = 0; i < 20; ++i)
    call = "dbl(" + call + ")";
  seen = output("#define dbl(a) a a\n" + call + " x\ny\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second.size(), copies.size() + 2);
  EXPECT_TRUE(seen[0].second == copies + " x");
  EXPECT_EQ(seen[1], (std::pair<uint32_t, std::string>{3, "y"}));
  EXPECT_TRUE(messages().empty());
}

// A chain of macros each naming the next expands as deep as it goes, and
// every macro of it is enabled again afterwards.
TEST_F(Traditional, DeepChainsExpandAndEnableTheirMacrosAgain) {
  const int depth = 100000;
  std::string text;
  for (int i = 0; i < depth - 1; ++i)
    text += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  text += "#define M" + std::to_string(depth - 1) + " end M0\n";
  lines seen = output(text + "M0 M7\nM0\n");
  ASSERT_EQ(seen.size(), 2u);
  // M7's chain reaches M0, whose chain stops at the disabled M7.
  EXPECT_EQ(seen[0], (std::pair<uint32_t, std::string>{depth + 1, "end M0 end M7"}));
  EXPECT_EQ(seen[1], (std::pair<uint32_t, std::string>{depth + 2, "end M0"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "detected recursion whilst expanding macro \"M0\"",
                            "detected recursion whilst expanding macro \"M7\"",
                            "detected recursion whilst expanding macro \"M0\""}));
}

// A function-like macro invoked again at the end of a long chain of
// function-like macros' replacements refers to itself: its first expansion
// leaves the invocation as text.
TEST_F(Traditional, ASelfReferenceThroughAChainIsReportedAtTheFirstExpansion) {
  const int chain = 1000;
  std::string text = "#define f(x) <g0(x)>\n";
  for (int i = 0; i < chain - 1; ++i)
    text += "#define g" + std::to_string(i) + "(x) g" + std::to_string(i + 1) +
            "(x)\n";
  text += "#define g" + std::to_string(chain - 1) + "(x) f(x)\n";
  lines seen = output(text + "f(1)\nf(2)\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, "<f(1)>");
  EXPECT_EQ(seen[1].second, "<f(2)>");
  EXPECT_EQ(messages(),
            std::vector<std::string>(
                2, "detected recursion whilst expanding macro \"f\""));
}

TEST_F(Traditional, RedefinedRecordsAreComparedAsText) {
  EXPECT_EQ(output("#define X  a   b\n#define X a b\n#define f(x) x  +1\n"
                   "#define f(x) x +1\nX f(2)\n"),
            (lines{{5, "a b 2 +1"}}));
  EXPECT_TRUE(messages().empty());
  output("#define X a b\n#define X a c\n");
  EXPECT_EQ(messages(), (std::vector<std::string>{"\"X\" redefined",
                                                  "this is the location of "
                                                  "the previous definition"}));
}

TEST_F(Traditional, DirectiveLinesAreScannedAsText) {
  const expansion_case cases[] = {
      {"#define ONE 1\n#if ONE\na\n#else\nb\n#endif\nc\n",
       {{3, "a"}, {7, "c"}}, {}},
      {"#define D\n#if defined D && defined(D) && defined /**/ ( D )\nyes\n"
       "#endif\n",
       {{3, "yes"}}, {}},
      {"#define Z 0\n#if Z\nno\n#elif !Z\nyes\n#endif\n", {{5, "yes"}}, {}},
      {"#define U 1\n#undef U\nU\n", {{3, "U"}}, {}},
      {"#assert machine(vax)\n#define machine pdp\n#define vax 11\n"
       "#if #machine(vax) && #machine\nok\n#endif\n",
       {{5, "ok"}},
       {"#assert is a deprecated VORN extension",
        "assertions are a deprecated extension",
        "assertions are a deprecated extension"}},
      {"#define N 70\n#line N\nx\n", {{70, "x"}}, {}},
      {"#if 1 /* a\n*/ + 1\nyes\n#endif\n", {{3, "yes"}}, {}},
  };
  check(cases);
}

TEST_F(Traditional, BuiltInsAreExpanded) {
  enter_builtin_macros(reader);
  const expansion_case cases[] = {
      {"\n__LINE__ \"__LINE__\"\n", {{1, ""}, {2, "2 \"__LINE__\""}}, {}},
      {"#if __has_include(\"no-such-header.h\")\nno\n#else\nyes\n#endif\n",
       {{4, "yes"}},
       {"no include path in which to search for no-such-header.h"}},
      {"#if __has_include(<no-such-header.h>) || 0\nno\n#endif\nz\n",
       {{4, "z"}},
       {"no include path in which to search for no-such-header.h"}},
      {"_Pragma(\"x\")\n", {{1, "_Pragma(\"x\")"}}, {}},
  };
  check(cases);
}

// An attribute query that reads its operand: 1 for "(deprecated)".
int deprecated_only(preproc_reader *reader, bool) {
  std::string operand;
  for (const preproc_token *token = cpp_next_token(reader);
       token->kind != TK_EOF; token = cpp_next_token(reader))
    if (token->kind != TK_PADDING)
      operand += reinterpret_cast<const char *>(cpp_token_text(reader, token));
  return operand == "(deprecated)";
}

// The operand of a built-in is expanded as text first; the header then
// looked up (named by the message of a reader without a search path) is
// the one the expansion spells, and a header name in "<...>" is taken as
// it stands.
TEST_F(Traditional, OperandsOfBuiltInsAreExpandedAsText) {
  reader->cb.on_has_attribute = deprecated_only;
  enter_builtin_macros(reader);
  const expansion_case cases[] = {
      {"#define HDR <stddef.h>\n#if __has_include(HDR)\nno\n#else\nyes\n"
       "#endif\n",
       {{5, "yes"}},
       {"no include path in which to search for stddef.h"}},
      {"#define H \"a.h\"\n#if __has_include(H) || 0\nno\n#endif\nz\n",
       {{5, "z"}},
       {"no include path in which to search for a.h"}},
      {"#define F(x) <x.h>\n#define linux 1\n"
       "#if __has_include_next(F(sys)) || __has_include(<linux/v.h>)\n"
       "#endif\n",
       {},
       {"no include path in which to search for sys.h",
        "no include path in which to search for linux/v.h"}},
      {"#define A deprecated\n#if __has_attribute(A) && __has_attribute(B)\n"
       "no\n#elif __has_attribute( A )\nyes\n#endif\n",
       {{5, "yes"}},
       {}},
      // What the built-in read beyond its operand does not end the line.
      {"#if __has_include() || 1\nyes\n#endif\n",
       {{2, "yes"}},
       {"operator \"__has_include\" requires a header-name",
        "missing ')' after \"__has_include\" operand"}},
      {"#define R R\n#if __has_include(R)\n#endif\n",
       {},
       {"detected recursion whilst expanding macro \"R\"",
        "operator \"__has_include\" requires a header-name"}},
  };
  check(cases);
}

// In an #if line a built-in taking an operand reads, without "(", what
// follows its name, and what it leaves goes to the expression; with "(",
// its operand up to its ")", and what it leaves there is its own.  An
// argument list left open to the line's end gives one error, naming the
// invocation open outermost, and the directive reads the operator's value
// 0 or the macro's name.  A header name in "<" and ">" that a macro makes
// is taken as written, in every form.  The errors are reported at the
// directive's line, even when what they are about starts on a later line
// of it; a line not evaluated runs nothing.
TEST_F(Traditional, OperandBuiltInsOfDirectivesReadTheirOperands) {
  struct diagnosed_case {
    const char *text;
    lines expected;
    std::vector<std::pair<uint32_t, std::string>> diagnostics;
  };
  const char *const no_path = "no include path in which to search for a.h";
  const char *const no_path_n = "no include path in which to search for N.h";
  const char *const no_paren = "missing '(' before \"__has_include\" operand";
  const std::string open = "unterminated argument list invoking macro ";
  const diagnosed_case cases[] = {
      {"#if __has_include\n#endif\nz\n", {{3, "z"}}, {{1, no_paren}}},
      {"\n#if __has_include(defined(X))\n#endif\n",
       {{1, ""}},
       {{2, "operator \"__has_include\" requires a header-name"},
        {2, "missing ')' after \"__has_include\" operand"}}},
      {"#if __has_include(__has_include(<a.h>)) || 1\nyes\n#endif\n",
       {{2, "yes"}},
       {{1, "operator \"__has_include\" requires a header-name"},
        {1, "missing ')' after \"__has_include\" operand"}}},
      {"#define H <a.h>\n#if __has_include H || 1\nyes\n#endif\n",
       {{3, "yes"}},
       {{2, no_paren}, {2, no_path}}},
      {"#if __has_include(\"a.h\"\n#endif\n", {}, {{1, open + "\"__has_include\""}}},
      {"#if __has_attribute(__has_include(\n#endif\n",
       {},
       {{1, open + "\"__has_attribute\""}}},
      {"#define F(x) x\n#if __has_attribute(F(\n#endif\n",
       {},
       {{2, open + "\"__has_attribute\""}}},
      {"#define F(x) x\n#if 1 + \\\n F(__has_attribute(\n#endif\n",
       {},
       {{2, open + "\"F\""}}},
      {"#define F(x) x\n#if F(1) == 1 && __has_include(<a.h> ||\nno\n#endif\nz\n",
       {{5, "z"}},
       {{2, open + "\"__has_include\""}}},
      {"#define N stdio\n#define HN <N.h>\n#if __has_include HN\n#endif\n",
       {},
       {{3, no_paren}, {3, no_path_n}}},
      {"#define N stdio\n#define HN <N.h>\n#if __has_include(HN)\n#endif\n",
       {},
       {{3, no_path_n}}},
      {"#define N stdio\n#define GN() <N.h>\n#if __has_include /**/ GN ( )\n#endif\n",
       {},
       {{3, no_paren}, {3, no_path_n}}},
      {"#define N stdio\n#define GN() <N.h>\n#if __has_include(GN())\n#endif\n",
       {},
       {{3, no_path_n}}},
      {"#define TWO 2\n#if __has_include <a.h> || 1 < TWO\nyes\n#endif\n",
       {{3, "yes"}},
       {{2, no_paren}, {2, no_path}}},
      {"#if 1 +\n#endif\n", {}, {{1, "operator '+' has no right operand"}}},
      {"#if 0\n#if __has_include\n#endif\n#elif 1\nyes\n#elif __has_include\n#endif\n",
       {{5, "yes"}},
       {}},
  };
  // The attribute queries exist with a client that answers them; their
  // operands here are left open, so the answer is never asked for.
  reader->cb.on_has_attribute = [](preproc_reader *, bool) { return 0; };
  enter_builtin_macros(reader);
  for (const diagnosed_case &c : cases) {
    SCOPED_TRACE(c.text);
    recorded_diagnostics().clear();
    EXPECT_EQ(output(c.text), c.expected);
    std::vector<std::pair<uint32_t, std::string>> seen;
    for (const recorded_diagnostic &d : recorded_diagnostics())
      seen.push_back({line_of(d.location), d.message});
    EXPECT_EQ(seen, c.diagnostics);
  }
}

TEST_F(Traditional, DefinitionTextIsWrittenBackFromTheRecord) {
  output("#define show(a, b) a + \"b\"  \n#define plain  1 2\n");
  EXPECT_STREQ(reinterpret_cast<const char *>(
                   cpp_macro_text(reader, lookup_identifier(reader, reinterpret_cast<const unsigned char *>("show"), 4))),
               "show(a,b) a + \"b\"");
  EXPECT_STREQ(reinterpret_cast<const char *>(
                   cpp_macro_text(reader, lookup_identifier(reader, reinterpret_cast<const unsigned char *>("plain"), 5))),
               "plain 1 2");
}

} // namespace
