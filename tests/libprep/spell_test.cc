/*
 * Lexes short texts and checks how the resulting tokens are spelled, compared, classified and
 * printed. Tokens are taken raw from the tokeniser and copied into vectors, and the copies go to
 * the library calls under test. A second fixture builds on the first to ask whether two
 * neighbouring tokens need a blank between them, and backs the answers by writing tokens tightly
 * and lexing the result again. Language options live in the shared reader, so a change affects
 * both the texts lexed and the questions asked after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libprep/errors.h"
#include "libprep/lex.h"
#include "libprep/reader.h"
#include "libprep/spell.h"
#include "libprep/token-output.h"
#include "libprep/token-run.h"
#include "reader-fixture.h"
#include "testlib/capture.h"

namespace {

class Spelling : public ReaderFixture {
 protected:
  void use_language(int32_t language) {
    set_reader_language(reader, language);
    preproc_post_options(reader);
  }

  // The next token of the tokeniser, in the next slot of the token runs.
  const preproc_token *raw_token() {
    // A full run has no slot left at cur_token, so step to the base of the next run before lexing.
    // A run already linked is reused; one is added only at the end of the chain.
    if (reader->cur_token == reader->cur_run->limit) {
      if (!reader->cur_run->next) _cpp_next_token_run(reader->cur_run);
      reader->cur_run = reader->cur_run->next;
      reader->cur_token = reader->cur_run->base;
    }
    return _cpp_lex_raw_token(reader);
  }

  // The tokens of TEXT, copied out of the token runs.
  std::vector<preproc_token> lex(const std::string &text) {
    push_text(text);
    // Makes the tokeniser fetch a line from the text just pushed before it reads a token.
    buffer.need_line = true;
    std::vector<preproc_token> tokens;
    // Straight from the tokeniser: a "#" or "%:" starting the line is a
    // token here, not a directive.
    for (const preproc_token *t = raw_token(); t->kind != TK_EOF; t = raw_token())
      tokens.push_back(*t);
    // The closing TK_EOF is not among them, so an empty text gives an empty vector.
    return tokens;
  }
  preproc_token one(const std::string &text) {
    std::vector<preproc_token> tokens = lex(text);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A text
    // without tokens therefore yields a zeroed token instead of an access past the end.
    EXPECT_EQ(tokens.size(), 1u) << text;
    return tokens.empty() ? preproc_token() : tokens[0];
  }

  // With for_string true an identifier comes back as the source wrote it, while text_of() gives
  // its extended characters as eight-digit UCNs.
  std::string spell(const preproc_token &token, bool for_string) {
    std::vector<unsigned char> buffer(cpp_token_spelling_bound(&token) + 1);
    unsigned char *end = cpp_write_token_spelling(reader, &token, buffer.data(), for_string);
    // The bound has to cover the spelling itself; the extra byte in the buffer does not count
    // towards it.
    EXPECT_LE(size_t(end - buffer.data()), cpp_token_spelling_bound(&token));
    return std::string(reinterpret_cast<char *>(buffer.data()), end - buffer.data());
  }
  std::string text_of(const preproc_token &token) {
    return reinterpret_cast<const char *>(cpp_token_text(reader, &token));
  }
};

TEST_F(Spelling, IdentifiersWithUcns) {
  preproc_token ucn = one("\\u00c0x");
  EXPECT_EQ(text_of(ucn), "\\U000000c0x");
  EXPECT_EQ(spell(ucn, true), "\\u00c0x");
  // The bytes c3 80 encode U+00C0 and f0 9f 98 80 encode U+1F600, so text_of() gives the same form
  // for U+00C0 here as for the UCN above.
  preproc_token utf8 = one("\xc3\x80y\xf0\x9f\x98\x80");
  EXPECT_EQ(text_of(utf8), "\\U000000c0y\\U0001f600");
  EXPECT_EQ(spell(utf8, true), "\xc3\x80y\xf0\x9f\x98\x80");
  EXPECT_EQ(spell(one("plain"), false), "plain");
}

TEST_F(Spelling, UcnOfOneCharacter) {
  // Ten characters, a backslash, U and eight digits, plus a terminator that the zero fill
  // provides.
  unsigned char out[11] = {};
  EXPECT_EQ(utf8_to_ucn(out, reinterpret_cast<const unsigned char *>("\xf0\x9f\x98\x80")), 4u);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "\\U0001f600");
  // The result is the number of UTF-8 bytes read, not of characters written: two for c3 a9, with
  // the z after them left alone.
  EXPECT_EQ(utf8_to_ucn(out, reinterpret_cast<const unsigned char *>("\xc3\xa9z")), 2u);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "\\U000000e9");
}

TEST_F(Spelling, OperatorsDigraphsAndNames) {
  // In C++ "and" and "xor_eq" are operators and a literal may carry a suffix such as _x, which the
  // expected type names rely on.
  use_language(LANG_CXX17);
  // An operator's type name is the spelling used in the source, so a digraph or a named operator
  // keeps its own form; other tokens give the name of their kind.
  struct {
    const char *text;
    const char *spelling;
    const char *type_name;
  } cases[] = {
      {"%:", "%:", "%:"},     {"%:%:", "%:%:", "%:%:"}, {"<:", "<:", "<:"},
      {"<%", "<%", "<%"},     {"#", "#", "#"},          {"and", "and", "and"},
      {"xor_eq", "xor_eq", "xor_eq"}, {"->*", "->*", "->*"}, {"'a'", "'a'", "CHAR"},
      {"u8\"s\"_x", "u8\"s\"_x", "UTF8STRING_USERDEF"}, {"n", "n", "NAME"},
  };
  for (const auto &c : cases) {
    preproc_token token = one(c.text);
    EXPECT_EQ(spell(token, false), c.spelling) << c.text;
    EXPECT_EQ(text_of(token), c.spelling) << c.text;
    EXPECT_STREQ(cpp_token_type_name(token.kind, token.flags), c.type_name) << c.text;
  }
  EXPECT_STREQ(cpp_token_type_name(TK_EOF, 0), "EOF");
  // The shift operator has no named form, so the flag changes nothing and the symbol is returned.
  EXPECT_STREQ(cpp_token_type_name(TK_LSHIFT, TOK_NAMED_OP), "<<");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Spelling, KindsWithoutSpelling) {
  preproc_token padding = {};
  padding.kind = TK_PADDING;
  EXPECT_EQ(spell(padding, false), "");
  // ASSERT, because the lines below index the first diagnostic.
  ASSERT_EQ(recorded_diagnostics().size(), 1u);
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_ICE);
  EXPECT_EQ(messages()[0], "unspellable token PADDING");
  // The bound is not zero even for a token that spells as nothing.
  EXPECT_EQ(cpp_token_spelling_bound(&padding), 6u);
}

TEST_F(Spelling, TokenEquality) {
  std::vector<preproc_token> a = lex("x 1 'c' + ## y");
  std::vector<preproc_token> b = lex("x 1 'c' + ## y");
  ASSERT_EQ(a.size(), 6u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(_cpp_tokens_equal(&a[i], &b[i])) << i;
  // Each token differs from its counterpart in kind or value except the "##" at index 4, the one
  // pair expected to be equal.
  std::vector<preproc_token> c = lex("w 2 'd' - ## z");
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(_cpp_tokens_equal(&a[i], &c[i]), i == 4) << i;
  // Spacing is part of a token.
  std::vector<preproc_token> d = lex("x  1'c'");
  // Both tokens are 'c', but a[2] follows a blank and d[2] touches the 1 before it.
  EXPECT_FALSE(_cpp_tokens_equal(&a[2], &d[2]));
  // Copies of one "##", so the number changed below is their only difference: it takes part in the
  // comparison.
  preproc_token paste_a = a[4], paste_b = a[4];
  paste_b.value.token_number = 3;
  EXPECT_FALSE(_cpp_tokens_equal(&paste_a, &paste_b));
  preproc_token arg_a = {}, arg_b = {};
  arg_a.kind = arg_b.kind = TK_MACRO_ARG;
  arg_b.value.macro_arg.index = 1;
  EXPECT_FALSE(_cpp_tokens_equal(&arg_a, &arg_b));
  // With the index back at 0 the two arguments match again, which shows that the index alone made
  // them differ.
  arg_b.value.macro_arg.index = 0;
  EXPECT_TRUE(_cpp_tokens_equal(&arg_a, &arg_b));
}

TEST_F(Spelling, ValueVariants) {
  use_language(LANG_CXX17);
  std::vector<preproc_token> tokens = lex("x and \"s\" ## ;");
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(token_value_variant(&tokens[0]), TV_IDENTIFIER);
  // A named operator has an operator's kind but still carries its identifier, so the flags matter
  // here as well as the kind.
  EXPECT_EQ(token_value_variant(&tokens[1]), TV_IDENTIFIER);
  EXPECT_EQ(token_value_variant(&tokens[2]), TV_TEXT);
  EXPECT_EQ(token_value_variant(&tokens[3]), TV_TOKEN_NUMBER);
  EXPECT_EQ(token_value_variant(&tokens[4]), TV_NONE);
  preproc_token other = {};
  // Rows of int hold both enumerations; the first column is cast back to token_kind in the loop.
  // These kinds don't come out of the text above, so a zeroed token is given each kind in turn.
  const int expected[][2] = {{TK_PADDING, TV_SOURCE}, {TK_MACRO_ARG, TV_MACRO_ARG},
                             {TK_PRAGMA, TV_PRAGMA},  {TK_PRAGMA_EOL, TV_NONE},
                             {TK_EOF, TV_NONE},       {TK_AT_NAME, TV_IDENTIFIER}};
  for (const auto &row : expected) {
    other.kind = token_kind(row[0]);
    EXPECT_EQ(token_value_variant(&other), row[1]) << row[0];
  }
}

class Output : public Spelling {
 protected:
  // The two texts are lexed separately because together they could already merge: "+" and "+" in
  // one text would be a single "++".
  bool needs_space(const std::string &a, const std::string &b) {
    preproc_token first = one(a);
    preproc_token second = one(b);
    return needs_separating_space(reader, &first, &second);
  }

  // TEXT's tokens written with a blank only where one is needed.
  std::string tight(const std::string &text) {
    std::vector<preproc_token> tokens = lex(text);
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
      // The pair is judged from the tokens alone, whatever blanks stood between them in TEXT.
      if (i > 0 && needs_separating_space(reader, &tokens[i - 1], &tokens[i])) out += ' ';
      out += text_of(tokens[i]);
    }
    return out;
  }
};

// A blank is due when the two spellings could run together: "-" and ">" would become "->", whereas
// "+" and "-" stay apart. The answer may be cautious, as for "1" and "+", which would still lex as
// two tokens. Order counts too: x before a string could be read as its prefix, but after one it
// cannot in this language.
TEST_F(Output, PasteAvoidance) {
  struct {
    const char *a;
    const char *b;
    bool blank;
  } cases[] = {
      {"+", "+", true},    {"+", "-", false},   {"-", ">", true},    {"-", "-", true},
      {"x", "1", true},    {"1", "e", true},    {".", "1", true},    {"x", "y", true},
      {"x", "+", false},   {"=", "=", true},    {"<<", "=", true},   {"&&", "=", false},
      {"<", "<:", true},   {"<", "%>", true},   {">", ">=", true},   {"<=", ">", true},
      {"/", "/", true},    {"/", "*", true},    {"%", ":", true},    {":", ">", true},
      {"#", "%:", true},   {"#", "#", true},    {"->", "*", true},
      {".", ".", true},    {"1", "+", true},    {"1", "x", true},    {"1", "'a'", true},
      {"x", "'a'", true},  {"x", "\"s\"", true}, {"\"s\"", "x", false}, {"&", "&", true},
      {"|", "|", true},    {"x", "1.5", true},  {"x", "L'a'", true}, {"1", "u8\"s\"", true},
      {"1", "\"s\"", false}, {"x", ".5", false}, {")", "(", false},
  };
  for (const auto &c : cases) EXPECT_EQ(needs_space(c.a, c.b), c.blank) << c.a << " " << c.b;
}

TEST_F(Output, PasteAvoidanceByLanguage) {
  use_language(LANG_CXX17);
  EXPECT_TRUE(needs_space("\"s\"", "_x"));
  EXPECT_TRUE(needs_space("'c'", "_x"));
  // The u8 would be taken as a suffix of the first string, which an opening quote cannot be.
  EXPECT_TRUE(needs_space("\"s\"", "u8\"t\""));
  EXPECT_FALSE(needs_space("\"s\"", "\"t\""));
  EXPECT_TRUE(needs_space(".", "*"));
  EXPECT_TRUE(needs_space("and", "x"));  // a named operator is a name
  EXPECT_FALSE(needs_space("and", "="));
  EXPECT_TRUE(needs_space("\\", "x"));
  // A user-defined suffix grows; "<::" is "<" and "::".
  EXPECT_TRUE(needs_space("'c'_x", "y"));
  EXPECT_TRUE(needs_space("\"s\"_x", "1"));
  EXPECT_TRUE(needs_space("<:", ":"));
  EXPECT_TRUE(needs_space("<:", "::"));
  // "[" and "<:" are the same operator, so it is the spelling that decides: "[:" joins into
  // nothing.
  EXPECT_FALSE(needs_space("[", ":"));
  // C99 has neither literal suffixes nor the ".*" operator, so two of the answers above turn
  // around.
  use_language(LANG_STDC99);
  EXPECT_FALSE(needs_space("\"s\"", "_x"));
  EXPECT_FALSE(needs_space(".", "*"));
  preproc_token at = {};
  at.kind = TK_OTHER;
  at.value.str.text = reinterpret_cast<const unsigned char *>("@");
  at.value.str.length = 1;
  preproc_token name = one("x");
  EXPECT_FALSE(needs_separating_space(reader, &at, &name));
  // Only the option changes between the two calls; in Objective-C "@" directly before a name can
  // form one token.
  reader->opts.is_objc = 1;
  EXPECT_TRUE(needs_separating_space(reader, &at, &name));
}

TEST_F(Output, PasteAvoidanceForMalformedText) {
  // An unterminated literal is an OTHER that starts with its quote.
  EXPECT_TRUE(needs_space("L", "'abc"));
  EXPECT_TRUE(needs_space("1", "'abc"));
  EXPECT_FALSE(needs_space("1", "\"abc"));
  // Stray UTF-8 bytes must not join into a character.
  EXPECT_TRUE(needs_space("\xc3", "\xa9"));
  // In this order the continuation byte comes first, and no character can start with it.
  EXPECT_FALSE(needs_space("\xa9", "\xc3"));
}

TEST_F(Output, NamesHoldingCharactersNamedByUcnsOnly) {
  use_language(LANG_CXX17);
  // C++ takes a UCN that may not be in a name into it, after an error.
  // Only a character outside the basic character set is written back as a
  // UCN: a UCN naming a basic character does not read back.
  preproc_token token = one("a\\u0001b");
  EXPECT_EQ(text_of(token), "a\\U00000001b");
  // U+0040 and U+0060 are printable but outside the basic character set, so they stay UCNs. The
  // form feed, space and digit below belong to it and are written as themselves.
  EXPECT_EQ(tight("a\\u0001b \\u0040 \\u0060"), "a\\U00000001b \\U00000040 \\U00000060");
  EXPECT_EQ(text_of(one("a\\u000cb")), "a\fb");
  EXPECT_EQ(text_of(one("a\\u0020b")), "a b");
  EXPECT_EQ(text_of(one("\\u00333")), "33");
  EXPECT_EQ(tight("x\\u0033"), "x3");
  // A UCN beyond any encoding keeps a character in its name.
  EXPECT_EQ(tight("\\Ucccccccc a\\Ucccccccc"), "\\U00000001 a\\U00000001");
  // A code point beyond Unicode, written in UTF-8 and as a UCN.
  preproc_token utf8 = one("\xfb\x99\x99\x99\x99");
  // The lead byte fb gives 3 and each 99 adds the six bits 0x19, which makes 0x3659659.
  EXPECT_EQ(text_of(utf8), "\\U03659659");
  // Both spellings lead to one identifier node, so they are the same name.
  EXPECT_EQ(one("\\U03659659").value.ident.node, utf8.value.ident.node);
}

TEST_F(Output, TightOutputLexesTheSame) {
  // Blanks keep the tokens apart here, and tight() drops those it can. In "1.5e + 3" the first
  // must stay, since "1.5e+3" would be a single number.
  const char *texts[] = {
      "a + + b - - c - > d x 1 1 e . 1 < : < % % > % : % : # # - >*",
      "x L'a' u8\"s\" 1 .5 x .5 1.5e + 3 & & | | < < = > > = / / / *",
  };
  for (const char *text : texts) {
    std::vector<preproc_token> before = lex(text);
    std::string out = tight(text);
    std::vector<preproc_token> after = lex(out);
    // The loop indexes both vectors by the size of the first, so a difference in count has to stop
    // the test.
    ASSERT_EQ(before.size(), after.size()) << out;
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(text_of(before[i]), text_of(after[i])) << out;
  }
}

TEST_F(Output, PrintsTokens) {
  use_language(LANG_CXX17);
  // Blanks and comments between tokens shrink to one blank, tokens that touched stay together, and
  // a newline ends the line.
  EXPECT_EQ(capture([this](FILE *stream) {
              push_text("a  +b /* c */ %: \\u00c0 and \"s\"");
              buffer.need_line = true;
              print_rest_of_line(reader, stream);
            }),
            "a +b %: \\U000000c0 and \"s\"\n");
  // A header name is put in quotes around its own angle brackets, and the padding token adds
  // nothing.
  EXPECT_EQ(capture([](FILE *stream) {
              preproc_token token = {};
              token.kind = TK_HEADER_NAME;
              token.value.str.text = reinterpret_cast<const unsigned char *>("<stdio.h>");
              token.value.str.length = 9;
              print_token(&token, stream);
              token.kind = TK_PADDING;
              print_token(&token, stream);
            }),
            "\"<stdio.h>\"");
}

TEST_F(Output, LineToString) {
  push_text("A  B");
  buffer.need_line = true;
  // The name is written in front with a "#" and a blank; a null name, as below, adds no prefix.
  // The caller frees the result.
  unsigned char *line = cpp_line_to_string(reader, "define");
  EXPECT_STREQ(reinterpret_cast<char *>(line), "#define A B");
  free(line);

  // A line longer than the first buffer.
  std::string text;
  // Ten pieces of 21 characters and ninety of 22 make 2190.
  for (int i = 0; i < 100; ++i) text += "name" + std::to_string(i) + " \"literal text\" ";
  push_text(text);
  buffer.need_line = true;
  line = cpp_line_to_string(reader, nullptr);
  // The returned line has no blank at its end, so the one after the last piece is removed.
  text.pop_back();
  EXPECT_EQ(reinterpret_cast<char *>(line), text);
  free(line);
}

}  // namespace
