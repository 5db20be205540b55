#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "libprep/charset-literal.h"
#include "libprep/errors.h"
#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/line-clean.h"
#include "reader-fixture.h"

namespace {

struct lexed {
  std::string text;  // spelling, or the kind's name
  unsigned kind;
  unsigned flags;
  const preproc_token *token;
};

class Lexer : public ReaderFixture {
 protected:
  void use_language(int32_t language) { set_reader_language(reader, language); }

  // The tokens of TEXT up to the end of the file (not included).
  std::vector<lexed> lex(const std::string &text) {
    push_text(text);
    buffer.need_line = true;
    std::vector<lexed> tokens;
    for (int i = 0; i < 2000; ++i) {
      const preproc_token *token = _cpp_lex_direct(reader);
      if (token->kind == TK_EOF) {
        eof = *token;
        break;
      }
      tokens.push_back({spelling(token), token->kind, token->flags, token});
    }
    return tokens;
  }

  static std::string spelling(const preproc_token *token) {
    switch (token_category_of(token)) {
      case TC_IDENTIFIER:
        return reinterpret_cast<const char *>(token->value.ident.node->text);
      case TC_LITERAL:
        return std::string(reinterpret_cast<const char *>(token->value.str.text),
                           token->value.str.length);
      default:
        return token_kind_name(token->kind);
    }
  }

  static std::vector<std::string> texts(const std::vector<lexed> &tokens) {
    std::vector<std::string> list;
    for (const lexed &t : tokens) list.push_back(t.text);
    return list;
  }

  std::vector<std::string> lex_texts(const std::string &text) { return texts(lex(text)); }

  preproc_token eof = {};
};

typedef std::vector<std::string> strings;

TEST_F(Lexer, PunctuatorsLongestFirst) {
  use_language(LANG_KOLUCXX20);
  EXPECT_EQ(lex_texts("a+=b++ - -> ->* ... .* . <<= >>= <=> && || != == ## # ::"),
            (strings{"a", "+=", "b", "++", "-", "->", "->*", "...", ".*", ".", "<<=", ">>=",
                     "<=>", "&&", "||", "!=", "==", "##", "#", "::"}));
  use_language(LANG_KOLUCXX17);
  EXPECT_EQ(lex_texts("a<=>b"), (strings{"a", "<=", ">", "b"}));
  use_language(LANG_STDC11);  // no "::" token
  EXPECT_EQ(lex_texts("p->*q .*r ::"), (strings{"p", "->", "*", "q", ".", "*", "r", ":", ":"}));
  use_language(LANG_KOLU11);
  EXPECT_EQ(lex_texts("::"), (strings{"::"}));
}

// Every operator kind lexes from its own spelling, and no two kinds share
// a spelling or a name: the kinds and their table agree.
TEST_F(Lexer, EveryOperatorKindLexesFromItsSpelling) {
  use_language(LANG_KOLUCXX23);  // every operator, "::" and "<=>" included
  std::set<std::string> texts_seen;
  for (unsigned kind = 0; kind < TK_KIND_COUNT; ++kind) {
    const char *text = token_kind_name(token_kind(kind));
    EXPECT_TRUE(texts_seen.insert(text).second) << text;
    if (token_spelling_table[kind].category != TC_OPERATOR) continue;
    std::vector<lexed> tokens = lex(std::string(text) + " ");
    ASSERT_EQ(tokens.size(), 1u) << text;
    EXPECT_EQ(tokens[0].kind, kind) << text;
  }
}

TEST_F(Lexer, ColonsAndDigraphs) {
  use_language(LANG_CXX11);
  EXPECT_EQ(lex_texts("a<::b>"), (strings{"a", "<", "::", "b", ">"}));
  std::vector<lexed> tokens = lex("<::>");
  ASSERT_EQ(texts(tokens), (strings{"[", "]"}));
  EXPECT_TRUE(tokens[0].flags & TOK_DIGRAPH);
  EXPECT_TRUE(tokens[1].flags & TOK_DIGRAPH);
  EXPECT_EQ(lex_texts("<:::"), (strings{"[", "::"}));
  use_language(LANG_CXX98);
  EXPECT_EQ(lex_texts("<::"), (strings{"[", ":"}));
  tokens = lex("%: %:%: <% %>");
  ASSERT_EQ(texts(tokens), (strings{"#", "##", "{", "}"}));
  for (const lexed &t : tokens) EXPECT_TRUE(t.flags & TOK_DIGRAPH) << t.text;
  use_language(LANG_STDC89);  // no digraphs
  EXPECT_EQ(lex_texts("<: %:"), (strings{"<", ":", "%", ":"}));
  use_language(LANG_STDC11);
  tokens = lex("a::b");
  ASSERT_EQ(texts(tokens), (strings{"a", ":", ":", "b"}));
  EXPECT_TRUE(tokens[1].flags & TOK_COLON_COLON);
  EXPECT_FALSE(tokens[2].flags & TOK_COLON_COLON);
}

TEST_F(Lexer, Numbers) {
  use_language(LANG_KOLUCXX14);
  EXPECT_EQ(lex_texts("1e+5 0x1p-3 .5 1.2.3 12abc 1'000'000 1'e+2"),
            (strings{"1e+5", "0x1p-3", ".5", "1.2.3", "12abc", "1'000'000", "1'e", "+", "2"}));
  EXPECT_TRUE(messages().empty());
  use_language(LANG_CXX11);  // no extended number syntax, no separators
  EXPECT_EQ(lex_texts("0x1p-3 1e-2"), (strings{"0x1p", "-", "3", "1e-2"}));
  use_language(LANG_KOLUCXX14);
  EXPECT_EQ(lex_texts("1''2 3"), (strings{"1''2", "3"}));
  EXPECT_EQ(messages(), strings{"adjacent digit separators"});
}

TEST_F(Lexer, Identifiers) {
  std::vector<lexed> tokens = lex("alpha _b9 alpha");
  ASSERT_EQ(texts(tokens), (strings{"alpha", "_b9", "alpha"}));
  EXPECT_EQ(tokens[0].token->value.ident.node, tokens[2].token->value.ident.node);
  EXPECT_EQ(tokens[0].token->value.ident.node,
            lookup_identifier(reader, reinterpret_cast<const unsigned char *>("alpha"), 5));
  EXPECT_EQ(tokens[0].token->value.ident.spelling, tokens[0].token->value.ident.node);
  EXPECT_EQ(_cpp_lookup_lexed_identifier(reader, "alpha"), tokens[0].token->value.ident.node);
}

TEST_F(Lexer, DollarsAndExtendedCharacters) {
  reader->opts.pedantic_mode = 1;
  EXPECT_EQ(lex_texts("a$b $c"), (strings{"a$b", "$c"}));
  EXPECT_EQ(messages(), strings{"'$' in identifier or number"});
  reader->opts.dollar_in_identifiers = 0;
  EXPECT_EQ(lex_texts("a$b"), (strings{"a", "$", "b"}));

  use_language(LANG_KOLU11);
  std::vector<lexed> tokens = lex("caf\xC3\xA9 caf\\u00e9 \xC3\x97");
  ASSERT_EQ(texts(tokens), (strings{"caf\xC3\xA9", "caf\xC3\xA9", "\xC3\x97"}));
  EXPECT_EQ(tokens[0].kind, TK_NAME);
  EXPECT_EQ(tokens[0].token->value.ident.node, tokens[1].token->value.ident.node);
  EXPECT_STREQ(reinterpret_cast<const char *>(tokens[1].token->value.ident.spelling->text),
               "caf\\u00e9");
  EXPECT_EQ(tokens[2].kind, TK_OTHER);  // U+00D7 is no identifier character
}

TEST_F(Lexer, NotInNfcIsReported) {
  use_language(LANG_KOLU11);
  std::vector<lexed> tokens = lex("\\u03B1\\u0301 x");
  ASSERT_EQ(tokens.size(), 2u);
  ASSERT_EQ(messages(), strings{"`\\u03B1\\u0301' is not in NFC"});
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_WARNING);
  EXPECT_EQ(recorded_diagnostics()[0].reason, PW_NORMALIZE);
  recorded_diagnostics().clear();
  use_language(LANG_CXX11);
  lex("\\u03B1\\u0301");
  ASSERT_EQ(recorded_diagnostics().size(), 1u);
  EXPECT_EQ(recorded_diagnostics()[0].level, DL_PEDWARN);
  recorded_diagnostics().clear();
  lex("\\u00AA");  // NFC but not NFKC: only below the default level
  EXPECT_TRUE(messages().empty());
  reader->opts.normalisation_warning = 0;
  lex("\\u00AA");
  EXPECT_EQ(messages(), strings{"`\\u00AA' is not in NFKC"});
}

TEST_F(Lexer, BasicLetterWithCombiningMarkIsNotInNfc) {
  // A followed by U+0300 composes to U+00C0: written apart it is not NFC,
  // whether the mark is a UCN or UTF-8, after a short or a long run of
  // basic characters, or after an earlier extended character.
  use_language(LANG_KOLU11);
  struct row {
    const char *text;
    bool reported;
  } rows[] = {
      {"A\\u0300", true},
      {"A\xCC\x80", true},  // the mark in UTF-8
      {"xyzA\\u0300", true},
      {"\\u00E9A\\u0300", true},
      {"\\u00C0", false},
      {"Q\\u0300", false},  // no precomposed Q with grave
      {"A_\\u0300", false},
      {"1A\\u0300", true},  // in a number
  };
  for (const row &r : rows) {
    recorded_diagnostics().clear();
    std::string text = r.text;
    lex(text);
    EXPECT_EQ(messages().size(), r.reported ? 1u : 0u) << r.text;
    if (r.reported && !messages().empty())
      EXPECT_NE(messages()[0].find("' is not in NFC"), std::string::npos) << messages()[0];
  }
}

TEST_F(Lexer, IdentifierChecks) {
  use_language(LANG_CXX11);
  preproc_post_options(reader);
  std::vector<lexed> tokens = lex("a and b not c");
  ASSERT_EQ(texts(tokens), (strings{"a", "&&", "b", "!", "c"}));
  EXPECT_TRUE(tokens[1].flags & TOK_NAMED_OP);
  EXPECT_EQ(tokens[1].kind, TK_AND_AND);

  lex("__VA_ARGS__");
  EXPECT_EQ(messages(), strings{"__VA_ARGS__ can only appear in the expansion of a C++11 variadic macro"});
  recorded_diagnostics().clear();
  reader->state.va_args_ok = 1;
  lex("__VA_ARGS__");
  EXPECT_TRUE(messages().empty());

  ident_node *poisoned = _cpp_lookup_lexed_identifier(reader, "gets");
  ident_set_flags(poisoned, IDENT_POISONED | IDENT_DIAGNOSE);
  lex("gets");
  EXPECT_EQ(messages(), strings{"attempt to use poisoned \"gets\""});
  recorded_diagnostics().clear();
  reader->state.skipping = 1;
  lex("gets");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Lexer, OperatorNameWarningInC) {
  reader->opts.cxx_operator_name_warning = 1;
  preproc_post_options(reader);
  std::vector<lexed> tokens = lex("xor");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].kind, TK_NAME);
  EXPECT_EQ(messages(), strings{"identifier \"xor\" is a special operator name in C++"});
}

TEST_F(Lexer, LineStartsWhiteSpaceAndEnd) {
  std::vector<lexed> tokens = lex("a  b\n  c\n");
  ASSERT_EQ(texts(tokens), (strings{"a", "b", "c"}));
  EXPECT_EQ(tokens[0].flags, unsigned(TOK_LINE_START));
  EXPECT_EQ(tokens[1].flags, unsigned(TOK_WHITE_BEFORE));
  EXPECT_EQ(tokens[2].flags, unsigned(TOK_LINE_START | TOK_WHITE_BEFORE));
  EXPECT_EQ(eof.flags, unsigned(TOK_LINE_START));
  EXPECT_EQ(eof.location, set.highest_line);
  // Line maps follow the lines.
  EXPECT_EQ(ordinary_map_line(map_at(0), linemap_resolve_adhoc(&set, tokens[2].token->location)), 2u);
}

TEST_F(Lexer, NulsAndFormFeeds) {
  lex(std::string("a \0\0 b", 6));
  EXPECT_EQ(messages(), strings{"null character(s) ignored"});
  recorded_diagnostics().clear();
  reader->opts.pedantic_mode = 1;
  reader->state.in_directive = 1;
  push_text("a \f b\n");
  buffer.need_line = false;
  _cpp_prepare_line(reader);
  _cpp_lex_raw_token(reader);
  _cpp_lex_raw_token(reader);
  EXPECT_EQ(messages(), strings{"form feed in preprocessing directive"});
}

TEST_F(Lexer, TokenRanges) {
  std::vector<lexed> tokens = lex("ab  cdef");
  ASSERT_EQ(tokens.size(), 2u);
  source_range range = linemap_location_range(&set, tokens[1].token->location);
  EXPECT_EQ(ordinary_map_column(map_at(0), range.start), 5u);
  EXPECT_EQ(ordinary_map_column(map_at(0), range.finish), 8u);
}

TEST_F(Lexer, LongLinesSpillIntoMoreRuns) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "x ";
  std::vector<lexed> tokens = lex(line);
  EXPECT_EQ(tokens.size(), 300u);
  ASSERT_NE(reader->base_run.next, nullptr);
  EXPECT_EQ(tokens[260].token, reader->base_run.next->base + 10);
  // The next line starts again in the first run.
  lex("y\nz");
  EXPECT_EQ(reader->cur_run, &reader->base_run);
}

TEST_F(Lexer, Literals) {
  use_language(LANG_KOLUCXX11);
  std::vector<lexed> tokens = lex("\"s\\\"t\" 'c' L\"w\" u8\"u\" U'x' u'y' \"e\"_km R \"r\"");
  ASSERT_EQ(texts(tokens), (strings{"\"s\\\"t\"", "'c'", "L\"w\"", "u8\"u\"", "U'x'", "u'y'",
                                    "\"e\"_km", "R", "\"r\""}));
  EXPECT_EQ(tokens[0].kind, TK_STRING);
  EXPECT_EQ(tokens[1].kind, TK_CHAR);
  EXPECT_EQ(tokens[2].kind, TK_WSTRING);
  EXPECT_EQ(tokens[3].kind, TK_UTF8STRING);
  EXPECT_EQ(tokens[4].kind, TK_CHAR32);
  EXPECT_EQ(tokens[5].kind, TK_CHAR16);
  EXPECT_EQ(tokens[6].kind, TK_STRING_USERDEF);
  EXPECT_TRUE(messages().empty());
  use_language(LANG_STDC89);  // no u prefixes
  EXPECT_EQ(lex_texts("u\"x\""), (strings{"u", "\"x\""}));
}

TEST_F(Lexer, RawStrings) {
  use_language(LANG_KOLUCXX11);
  std::vector<lexed> tokens = lex("R\"(a\\b)\" u8R\"x(y)\")x\" LR\"()\"_s R x");
  ASSERT_EQ(texts(tokens), (strings{"R\"(a\\b)\"", "u8R\"x(y)\")x\"", "LR\"()\"_s", "R", "x"}));
  EXPECT_EQ(tokens[0].kind, TK_STRING);
  EXPECT_EQ(tokens[1].kind, TK_UTF8STRING);
  EXPECT_EQ(tokens[2].kind, TK_WSTRING_USERDEF);
  EXPECT_TRUE(messages().empty());
  use_language(LANG_STDC11);  // no raw strings in strict C
  EXPECT_EQ(lex_texts("R\"(x)\""), (strings{"R", "\"(x)\""}));
}

TEST_F(Lexer, RawStringsKeepThePhysicalText) {
  use_language(LANG_KOLUCXX11);
  reader->opts.trigraphs_on = 1;
  std::vector<lexed> tokens = lex("R\"d(one\ntwo \\\nthree ?\?= \\ \n)d\" after");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "R\"d(one\ntwo \\\nthree ?\?= \\ \n)d\"");
  EXPECT_EQ(tokens[1].text, "after");
  auto line_of = [&](const lexed &t) {
    return ordinary_map_line(map_at(0), linemap_resolve_adhoc(&set, t.token->location));
  };
  EXPECT_EQ(line_of(tokens[1]), line_of(tokens[0]) + 3);
  // A ??/ that made a splice comes back whole.
  tokens = lex("R\"(a?\?/\nb)\"");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].text, "R\"(a?\?/\nb)\"");
}

TEST_F(Lexer, ARawStringPrefixIsSplicedAsUsual) {
  use_language(LANG_KOLUCXX11);
  // Only the text after the opening quote is kept as written.
  std::vector<lexed> tokens = lex("L\\\nR\\\n\"d(x\\\ny)d\" z");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, TK_WSTRING);
  EXPECT_EQ(tokens[0].text, "LR\"d(x\\\ny)d\"");
  preproc_string out = {};
  ASSERT_TRUE(translate_string_tokens(reader, tokens[0].token, 1, &out, TK_WSTRING));
  free(const_cast<unsigned char *>(out.text));
  auto line_of = [&](const lexed &t) {
    return ordinary_map_line(map_at(0), linemap_resolve_adhoc(&set, t.token->location));
  };
  EXPECT_EQ(line_of(tokens[1]), line_of(tokens[0]) + 3);
}

TEST_F(Lexer, RawStringErrors) {
  use_language(LANG_KOLUCXX11);
  std::vector<lexed> tokens = lex("R\"12345678901234567(x)12345678901234567\" y");
  ASSERT_EQ(texts(tokens), (strings{"R\"12345678901234567(x)12345678901234567\"", "y"}));
  EXPECT_EQ(tokens[0].kind, TK_OTHER);
  EXPECT_EQ(messages(), strings{"raw string delimiter longer than 16 characters"});
  EXPECT_EQ(recorded_diagnostics()[0].column, 19);
  recorded_diagnostics().clear();
  tokens = lex("R\"a b(x)a b\" y");
  EXPECT_EQ(messages(), strings{"invalid character ' ' in raw string delimiter"});
  ASSERT_EQ(texts(tokens), (strings{"R\"a b(x)a b\"", "y"}));
  recorded_diagnostics().clear();
  tokens = lex("R\"ab\nc");
  EXPECT_EQ(messages(), strings{"invalid new-line in raw string delimiter"});
  EXPECT_EQ(tokens[0].kind, TK_OTHER);
  recorded_diagnostics().clear();
  tokens = lex("x R\"(never\nclosed");
  EXPECT_EQ(texts(tokens), (strings{"x"}));
  EXPECT_EQ(messages(), strings{"unterminated raw string"});
  EXPECT_EQ(eof.flags, unsigned(TOK_LINE_START));
  recorded_diagnostics().clear();
  reader->state.in_directive = 1;
  push_text("R\"(in a directive\nmore)\"");
  _cpp_prepare_line(reader);
  const preproc_token *other = _cpp_lex_direct(reader);
  EXPECT_EQ(other->kind, TK_OTHER);
  EXPECT_EQ(spelling(other), "R\"(in a directive");
  EXPECT_EQ(messages(), strings{"unterminated raw string"});
}

TEST_F(Lexer, UnterminatedLiterals) {
  std::vector<lexed> tokens = lex("x = \"abc\\\" d\ny");
  ASSERT_EQ(texts(tokens), (strings{"x", "=", "\"abc\\\" d", "y"}));
  EXPECT_EQ(tokens[2].kind, TK_OTHER);
  EXPECT_EQ(messages(), strings{"missing terminating \" character"});
  recorded_diagnostics().clear();
  use_language(LANG_ASM);
  tokens = lex("'x");
  EXPECT_EQ(tokens[0].kind, TK_OTHER);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Lexer, HeaderNames) {
  reader->state.angled_headers = 1;
  std::vector<lexed> tokens = lex("<stdio.h> <a");
  ASSERT_EQ(texts(tokens), (strings{"<stdio.h>", "<", "a"}));
  EXPECT_EQ(tokens[0].kind, TK_HEADER_NAME);
}

TEST_F(Lexer, Comments) {
  std::vector<lexed> tokens = lex("a /* x */b // rest\nc");
  ASSERT_EQ(texts(tokens), (strings{"a", "b", "c"}));
  EXPECT_TRUE(tokens[1].flags & TOK_WHITE_BEFORE);
  tokens = lex("a /* x\n y */ b");
  ASSERT_EQ(texts(tokens), (strings{"a", "b"}));
  auto line_of = [&](const lexed &t) {
    return ordinary_map_line(map_at(0), linemap_resolve_adhoc(&set, t.token->location));
  };
  EXPECT_EQ(line_of(tokens[1]), line_of(tokens[0]) + 1);
  lex("a /* x");
  EXPECT_EQ(messages(), strings{"unterminated comment"});
  recorded_diagnostics().clear();
  reader->opts.comment_warning = 1;
  lex("/* a /* b */ c // d \\\n e\nf");
  EXPECT_EQ(messages(), (strings{"\"/*\" within comment", "multi-line comment"}));
  recorded_diagnostics().clear();
  reader->opts.traditional_mode = 1;
  EXPECT_EQ(lex_texts("a//b"), (strings{"a", "/", "/", "b"}));
}

TEST_F(Lexer, StrictC90LineComments) {
  use_language(LANG_STDC89);
  EXPECT_EQ(lex_texts("x//*y*/z"), (strings{"x", "/", "z"}));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(lex_texts("x // y\nz // w"), (strings{"x", "z"}));
  EXPECT_EQ(messages(), (strings{"C++ style comments are not allowed in ISO C90",
                                 "(this will be reported only once per input file)"}));
}

// Only the C90 rows (C90 and its 1994 amendment) lack line comments: with
// extensions a pedantic warning, in the strict rows an error.  Neither a
// C++ row nor assembler is C90.
TEST_F(Lexer, LineCommentsInC90RowsOnly) {
  for (int32_t row = 0; row < LANG_COUNT; ++row) {
    start_afresh();
    use_language(row);
    reader->opts.pedantic_mode = 1;
    lex("x // y");
    const int none = -1;
    int level = none;
    for (const recorded_diagnostic &d : recorded_diagnostics())
      if (d.message == "C++ style comments are not allowed in ISO C90") level = d.level;
    int expected = row == LANG_KOLU89                            ? DL_PEDWARN
                   : row == LANG_STDC89 || row == LANG_STDC94 ? DL_ERROR
                                                                : none;
    EXPECT_EQ(level, expected) << row;
  }
}

TEST_F(Lexer, SavedComments) {
  reader->state.save_comments = 1;
  std::vector<lexed> tokens = lex("a /* x */ b // y");
  ASSERT_EQ(texts(tokens), (strings{"a", "/* x */", "b", "// y"}));
  EXPECT_EQ(tokens[1].kind, TK_COMMENT);
  EXPECT_EQ(tokens[3].kind, TK_COMMENT);
  ASSERT_EQ(reader->comment_count, 2u);
  EXPECT_STREQ(reader->comments[0].text, "/* x */");
  EXPECT_STREQ(reader->comments[1].text, "// y");
  EXPECT_EQ(reader->comments[1].location, linemap_resolve_adhoc(&set, tokens[3].token->location));

  // In a directive a line comment becomes a block comment that cannot
  // close early.
  reader->state.in_directive = 1;
  push_text("// a/*b*/");
  _cpp_prepare_line(reader);
  const preproc_token *comment = _cpp_lex_direct(reader);
  EXPECT_EQ(spelling(comment), "/* a|*b*|*/");
  EXPECT_STREQ(reader->comments[2].text, "/* a|*b*|*/");
}

TEST_F(Lexer, ManySavedComments) {
  reader->state.save_comments = 1;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "/**/";
  EXPECT_EQ(lex(text).size(), 300u);
  EXPECT_EQ(reader->comment_count, 300u);
  EXPECT_EQ(reader->comment_capacity, 512u);
}

TEST_F(Lexer, FallthroughComments) {
  struct row {
    const char *comment;
    bool level2, level3, level4;
  } rows[] = {
      {"/* falls through */", true, true, false},
      {"/* FALLTHRU */", true, true, true},
      {"/* FALLTHROUGH */", true, true, true},
      {"// fall-through", true, true, false},
      {"/* Else, fall through! */", true, false, false},  // level 3: "Else" is no word
      {"/* else, fall through! */", true, true, false},
      {"/* intentionally fall through */", true, true, false},
      {"/* INTENTIONAL FALLTHRU. */", true, true, false},  // level 4 wants it alone
      {"/* Fall Through */", true, true, false},
      {"/* fall through - to the next case */", true, true, false},
      {"/* -fallthrough */", true, false, false},
      {"/*-fallthrough*/", true, true, true},
      {"/*@fallthrough@*/", true, true, true},
      {"//lint -fallthrough \t", true, true, true},
      {"/* we fall thru here, really */", true, false, false},
      {"/* nothing to see */", false, false, false},
  };
  for (const row &c : rows) {
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE(std::string(c.comment) + " at level " + std::to_string(level));
      reader->opts.fallthrough_warning = uint8_t(level);
      std::vector<lexed> tokens = lex(std::string(c.comment) + "\nx y");
      ASSERT_EQ(tokens.size(), 2u);
      bool expected = level == 1 || (level == 2 && c.level2) || (level == 3 && c.level3) ||
                      (level == 4 && c.level4);
      EXPECT_EQ(bool(tokens[0].flags & TOK_AFTER_FALLTHROUGH), expected);
      EXPECT_FALSE(tokens[1].flags & TOK_AFTER_FALLTHROUGH);  // one token only
    }
  }
}

// The texts the comment hook was handed.
std::vector<std::string> &hooked_comments() {
  static std::vector<std::string> list;
  return list;
}
void record_comment(preproc_reader *, location_t, const unsigned char *text, size_t length) {
  hooked_comments().push_back(std::string(reinterpret_cast<const char *>(text), length));
}

TEST_F(Lexer, CommentsAreTheTextTheLexerReads) {
  // A comment is its text from "/" to its end with its line splices
  // removed (and trigraphs replaced when they are on): the comment token,
  // the copy kept for the client and the hook's text all hold it, never a
  // byte the cleaning of a line left behind.
  const struct {
    const char *source;
    const char *comment;
    bool trigraphs;
  } cases[] = {
      {"a /* first line \\\nsecond line\nthird line */ b",
       "/* first line second line\nthird line */"},
      {"a /* one \\\ntwo \\\nthree\nfour */ b", "/* one two three\nfour */"},
      {"a /* x \\  \t\ny\nz */ b", "/* x y\nz */"},  // blanks after the backslash
      {"a /* x *\\\n/ b", "/* x */"},                    // a splice inside "*/"
      {"a /* x\r\ny\r\n*/ b", "/* x\ny\n*/"},
      {"a // one \\\ntwo\nb", "// one two"},
      {"a /* ?\?/\nx\ny */ b", "/* x\ny */", true},
      {"a /* ?\?= x\ny */ b", "/* # x\ny */", true},
      {"a /* ?\?= x\ny */ b", "/* ?\?= x\ny */"},
  };
  reader->cb.on_comment = record_comment;
  reader->state.save_comments = 1;
  reader->opts.trigraph_warning = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    reader->opts.trigraphs_on = c.trigraphs;
    hooked_comments().clear();
    unsigned saved = reader->comment_count;
    std::vector<lexed> tokens = lex(c.source);
    ASSERT_EQ(texts(tokens), (strings{"a", c.comment, "b"}));
    EXPECT_EQ(hooked_comments(), strings{c.comment});
    ASSERT_EQ(reader->comment_count, saved + 1);
    EXPECT_STREQ(reader->comments[saved].text, c.comment);
  }
  EXPECT_TRUE(messages().empty());
  // An unterminated comment runs to the end of the file.
  hooked_comments().clear();
  reader->opts.trigraphs_on = 0;
  EXPECT_EQ(lex_texts("a /* x \\\ny\nz"), (strings{"a", "/* x y\nz"}));
  EXPECT_EQ(hooked_comments(), strings{"/* x y\nz"});
  EXPECT_EQ(messages(), strings{"unterminated comment"});
}

TEST_F(Lexer, BidiInLiteralsAndComments) {
  lex("\"\xE2\x80\xAE\" /* \xE2\x80\xAB */");
  EXPECT_EQ(messages(), (strings{"unpaired UTF-8 bidirectional control character detected",
                                 "unpaired UTF-8 bidirectional control character detected"}));
}

TEST_F(Lexer, EndOfFileIsStable) {
  lex("a");
  const preproc_token *again = _cpp_lex_raw_token(reader);
  EXPECT_EQ(again->kind, TK_EOF);
  EXPECT_TRUE(lex("").empty());
}

}  // namespace

namespace {

int diagnostics_without_maps;
bool count_diagnostic(preproc_reader *, int, int, annotated_location *location, const char *,
                      va_list *) {
  EXPECT_EQ(location->location_at(0), UNKNOWN_LOCATION);
  ++diagnostics_without_maps;
  return true;
}

TEST(LexerWithoutLineMaps, ReportsAtTheUnknownLocation) {
  preproc_reader *reader = preproc_reader_create(LANG_KOLU17, nullptr, nullptr);
  reader->cb.report_diagnostic = count_diagnostic;
  reader->opts.comment_warning = 1;
  std::string text = "a /* /* */ \"b\n";
  input_buffer buffer = input_buffer();
  buffer.need_line = true;
  // Cleaning writes into the text: give it a copy it may change.
  std::string copy = text + std::string(16, '\0');
  buffer.buf = buffer.next_line = reinterpret_cast<const unsigned char *>(&copy[0]);
  buffer.limit = buffer.buf + text.size() - 1;
  reader->buffer = &buffer;
  diagnostics_without_maps = 0;
  int tokens = 0;
  while (_cpp_lex_direct(reader)->kind != TK_EOF) ++tokens;
  EXPECT_EQ(tokens, 2);
  EXPECT_EQ(diagnostics_without_maps, 2);  // "/*" within comment, missing quote
  reader->buffer = nullptr;
  free(buffer.notes);
  preproc_reader_destroy(reader);
}

}  // namespace
