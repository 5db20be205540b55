#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "libprep/directives-only.h"
#include "libprep/errors.h"
#include "libprep/spell.h"
#include "reader-fixture.h"

namespace {

// What the client saw: "T<line ends>:<text>", "P<line>" and "K<token>".
struct seen_calls {
  linemap_set *set;
  std::vector<std::string> calls;
};

uint32_t line_of(linemap_set *set, location_t location) {
  return ordinary_map_line(linemap_last_ordinary_map(set), location);
}

void record_call(preproc_reader *reader, int task, void *data, ...) {
  seen_calls *seen = static_cast<seen_calls *>(data);
  va_list args;
  va_start(args, data);
  if (task == DO_TEXT) {
    unsigned line_ends = va_arg(args, unsigned);
    const unsigned char *text = va_arg(args, const unsigned char *);
    size_t length = va_arg(args, size_t);
    seen->calls.push_back(
        "T" + std::to_string(line_ends) + ":" +
        std::string(reinterpret_cast<const char *>(text), length));
  } else if (task == DO_POSITION) {
    // Which line that is depends on the directive having read its own
    // line; the line map's progress is tested apart.
    (void)va_arg(args, location_t);
    seen->calls.push_back("P");
  } else {
    const preproc_token *token = va_arg(args, const preproc_token *);
    (void)va_arg(args, location_t);
    // Keywords are handed on in their internal forms, spelt with a blank.
    const unsigned char *text =
        token->kind == TK_NAME ? token->value.ident.node->text
        : token->kind == TK_PRAGMA_EOL
            ? reinterpret_cast<const unsigned char *>("EOL")
            : cpp_token_text(reader, token);
    seen->calls.push_back("K" +
                          std::string(reinterpret_cast<const char *>(text)));
  }
  va_end(args);
}

using calls = std::vector<std::string>;

class DirectivesOnly : public ReaderFixture {
protected:
  calls process(const std::string &text) {
    push_text(text);
    line(1);
    seen_calls seen{&set, {}};
    cpp_directive_only_process(reader, &seen, record_call);
    return seen.calls;
  }

  // The line of the first diagnostic.
  uint32_t diagnostic_line() const {
    return line_of(const_cast<linemap_set *>(&set),
                   recorded_diagnostics().at(0).location);
  }
};

TEST_F(DirectivesOnly, TextAroundAnIndentedDirectiveIsPassedWithItsLineEnds) {
  EXPECT_EQ(process("a\n  #define X 1\nb"), (calls{"T1:a\n", "P", "T1:b\n"}));
  // The buffer is finished and popped.
  EXPECT_EQ(reader->buffer, nullptr);
}

TEST_F(DirectivesOnly, TextWithoutDirectivesPassesInOneBlock) {
  EXPECT_EQ(process("int a;\r\nint b;\n"), (calls{"T2:int a;\r\nint b;\n"}));
  EXPECT_EQ(process(""), calls{});
}

struct hash_case {
  const char *text;
  calls expected;
};

// Where a "#" is and is not a directive: comments and splices before it
// leave it at the start of its line; literals and comments around it hide
// it.
TEST_F(DirectivesOnly, DirectivesAreFoundOnlyAtTheStartOfALine) {
  const hash_case cases[] = {
      {"// c\n#if 1\nx\n#endif\n", {"T1:// c\n", "P", "T1:x\n"}},
      {"/* c */ #define X\nx\n", {"T0:/* c */", "P", "T1:x\n"}},
      {"\\\n#define X\nx\n", {"T1:\\\n", "P", "T1:x\n"}},
      {"/* a\n#define X */\n", {"T2:/* a\n#define X */\n"}},
      {"// a \\\n#define X\n", {"T2:// a \\\n#define X\n"}},
      {"x \\\n#define X\n", {"T2:x \\\n#define X\n"}},
      {"\"a\\\n#b\"\n", {"T2:\"a\\\n#b\"\n"}},
      {"'a\n#b'\n", {"T2:'a\n#b'\n"}},
      {"c = '#';\n#define Q\ny\n", {"T1:c = '#';\n", "P", "T1:y\n"}},
      {"a # b\n", {"T1:a # b\n"}},
      {"/**/#define Q\n", {"T0:/**/"}},
  };
  for (const hash_case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(process(c.text), c.expected);
  }
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

// A comment that ends on a directive's line before the "#" is passed on
// whole: dropping its end left the output with a comment never closed.
TEST_F(DirectivesOnly, TextBeforeTheHashOfADirectiveIsPassedOn) {
  EXPECT_EQ(process("a\n/* x\n y */ #define Q\nb\n"),
            (calls{"T2:a\n/* x\n y */", "P", "T1:b\n"}));
  EXPECT_EQ(process("/* x\n*/\t #if 1\nc\n#endif\n"),
            (calls{"T1:/* x\n*/", "P", "T1:c\n"}));
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

// In assembler input a "#" followed by a number, or by a name that is no
// directive, starts a line of text: the line is passed on (it was lost).
TEST_F(DirectivesOnly, AssemblerLinesThatAreNoDirectivesAreText) {
  set_reader_language(reader, LANG_ASM);
  EXPECT_EQ(process("a\n# 33 \"f.s\"\n# comment\n#define Q\nb\n"),
            (calls{"T3:a\n# 33 \"f.s\"\n# comment\n", "P", "T1:b\n"}));
  // A quote without its match ends with its line, so the directive after
  // it is still found.
  EXPECT_EQ(process("# it's\n  #define R\nc\n"), (calls{"T1:# it's\n", "P", "T1:c\n"}));
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_TRUE(ident_is_macro(
      lookup_identifier(reader, reinterpret_cast<const unsigned char *>("R"), 1)));
}

TEST_F(DirectivesOnly, DigitSeparatorsAreNotLiterals) {
  reader->opts.digit_separators_on = 1;
  EXPECT_EQ(process("n = 1'2'3;\n#define Q\nm = 0x1'f;\n"),
            (calls{"T1:n = 1'2'3;\n", "P", "T1:m = 0x1'f;\n"}));
  // A quote after a name, or before a non-identifier character, opens a
  // literal.
  EXPECT_EQ(process("c = u'#';\nk = 1'#';\n#define Q\n"),
            (calls{"T2:c = u'#';\nk = 1'#';\n"}));
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(DirectivesOnly, WithoutDigitSeparatorsAQuoteInANumberOpensALiteral) {
  reader->opts.digit_separators_on = 0;
  EXPECT_EQ(process("n = 1'2'3'4;\n#x\n"), (calls{"T2:n = 1'2'3'4;\n#x\n"}));
  EXPECT_EQ(messages(), std::vector<std::string>{"unterminated literal"});
}

TEST_F(DirectivesOnly, RawStringEndsOnlyAtItsDelimiter) {
  reader->opts.raw_strings_on = 1;
  EXPECT_EQ(process("s = R\"xyz(a)\"\n#no )x\" )xyz\";\n#define Q\nt\n"),
            (calls{"T2:s = R\"xyz(a)\"\n#no )x\" )xyz\";\n", "P", "T1:t\n"}));
  // The prefixes, and a name that merely ends in R.
  EXPECT_EQ(process("u8R\"(\n#a)\"\n#define Q\n"),
            (calls{"T2:u8R\"(\n#a)\"\n"}));
  EXPECT_EQ(process("LR\"(\n#a)\"\n"), (calls{"T2:LR\"(\n#a)\"\n"}));
  EXPECT_EQ(process("xR\"(\\\"\"\n#define Q\n"), (calls{"T1:xR\"(\\\"\"\n"}));
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(DirectivesOnly, WithoutRawStringsTheRPrefixIsAName) {
  reader->opts.raw_strings_on = 0;
  EXPECT_EQ(process("R\"(\\\")\"\n#d\n"), (calls{"T1:R\"(\\\")\"\n"}));
}

struct error_case {
  const char *text;
  const char *message;
  uint32_t line;
  int column;
};

TEST_F(DirectivesOnly, BadCommentsAndLiteralsAreReportedAndTheScanGoesOn) {
  reader->opts.raw_strings_on = 1;
  const error_case cases[] = {
      {"a\n /* open\n", "unterminated comment", 2, 2},
      {"a \\\nb\n x = 'c\n", "unterminated literal", 3, 6},
      {"x \"y\nz\n", "unterminated literal", 1, 3},
      {"R\"abcdefghijklmnopq(x)abcdefghijklmnopq\"\n",
       "raw string delimiter longer than 16 characters", 1, 19},
      {"R\"a b(x)a b\"\n", "invalid character ' ' in raw string delimiter", 1,
       4},
      {"R\"a\\(x)\"\n", "invalid character '\\' in raw string delimiter", 1, 4},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.text);
    recorded_diagnostics().clear();
    line(1);
    calls seen = process(c.text);
    ASSERT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(diagnostic_line(), c.line);
    EXPECT_EQ(recorded_diagnostics()[0].column, c.column);
    // Everything is still passed on.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(seen[0].find(':') + 1), c.text);
  }
}

TEST_F(DirectivesOnly, ABadDelimiterLeavesAnOrdinaryLiteral) {
  reader->opts.raw_strings_on = 1;
  // Scanned as an ordinary string, the literal ends at the second quote,
  // so the "#" below it starts a directive.
  EXPECT_EQ(process("R\"a b(\"\n#x\ny\n"),
            (calls{"T1:R\"a b(\"\n", "P", "T1:y\n"}));
}

TEST_F(DirectivesOnly, SkippedTextIsNotPassedOn) {
  reader->state.skipping = 1;
  EXPECT_EQ(process("a\n#x\nb\n"), calls{});
}

TEST_F(DirectivesOnly, TheLineMapFollowsSplicesCommentsAndLiterals) {
  process("a\\\nb\n/*\n\n*/\"\\\n\"\n");
  EXPECT_EQ(line_of(&set, reader_current_line(reader)), 6u);
}

TEST_F(DirectivesOnly, OrdinaryTextInvalidatesTheIncludeGuard) {
  reader->guard.valid = true;
  process("/* c */\n// d\n\n");
  EXPECT_TRUE(reader->guard.valid);
  process("x\n");
  EXPECT_FALSE(reader->guard.valid);
}

class DirectivesOnlyModules : public DirectivesOnly {
protected:
  void SetUp() override {
    DirectivesOnly::SetUp();
    set_reader_language(reader, LANG_CXX20);
    reader->opts.modules_on = 1;
    preproc_post_options(reader);
  }
};

TEST_F(DirectivesOnlyModules, ModuleControlLinesArePassedAsTokens) {
  EXPECT_EQ(process("x\n  import foo;\ny\nexport module m;\n"),
            (calls{"T1:x\n", "Kimport ", "Kfoo", "K;", "KEOL", "P", "T1:y\n",
                   "Kexport ", "Kmodule ", "Km", "K;", "KEOL"}));
}

// A macro invocation left open on a control line ends with the line,
// which still ends as usual; the next line is text again.
TEST_F(DirectivesOnlyModules, AnInvocationLeftOpenEndsWithTheLine) {
  EXPECT_EQ(process("#define f(a) a\nimport f(x;\ny)\n"),
            (calls{"P", "Kimport ", "Kf", "KEOL", "P", "T1:y)\n"}));
}

TEST_F(DirectivesOnlyModules, OtherUsesOfTheKeywordsAreText) {
  const char *texts[] = {
      "module = 1;\n", "import::x;\n",    "importer x;\n", "module \"a\";\n",
      "x import a;\n", "export int a;\n", "import <<a;\n", "import u8\"a\";\n",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(process(text), calls{std::string("T1:") + text});
  }
}

} // namespace

namespace {

TEST_F(DirectivesOnlyModules,
       ALineTheLexerDoesNotTakeForAControlLineStaysText) {
  // A byte that cannot start a UTF-8 identifier after the keyword.
  EXPECT_EQ(process("import \xa7x;\n#d\ny\n"),
            (calls{"T1:import \xa7x;\n", "P", "T1:y\n"}));
}

} // namespace
