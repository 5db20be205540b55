/*
 * Checks how the preprocessor reader hands out tokens: in order, by peeking ahead, after backing
 * up, and when a line turns out to be a C++ module line. A test typically loads its text with
 * start() and then pulls tokens from the fixture's reader, comparing spellings or the reader's own
 * counters and run pointers. Peeked and backed-up tokens are counted in reader->lookaheads and
 * must come out again before new ones are lexed. Options and hooks on the reader have to be set
 * before the first token is pulled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "reader-fixture.h"

namespace {

// Identifiers give their node's spelling and literals their stored text; for other kinds the name
// of the kind stands in, so punctuation can be compared as a string too.
const char *name_of(const preproc_token *token) {
  if (token->kind == TK_NAME) return reinterpret_cast<const char *>(token->value.ident.node->text);
  if (token_category_of(token) == TC_LITERAL)
    return reinterpret_cast<const char *>(token->value.str.text);
  return token_kind_name(token->kind);
}

class TokenLayer : public ReaderFixture {
 protected:
  void start(const std::string &text) {
    push_text(text);
    // No line of the new text has been cleaned yet; the flag makes the lexer take one first, and
    // _cpp_prepare_line clears it.
    buffer.need_line = true;
  }
  std::string next() { return name_of(_cpp_lex_token(reader)); }
  // The limit of 1000 turns a lexer that never reports TK_EOF into a failed comparison instead of
  // a hang. The end token itself is not listed.
  std::vector<std::string> rest() {
    std::vector<std::string> list;
    for (int i = 0; i < 1000; ++i) {
      const preproc_token *token = _cpp_lex_token(reader);
      if (token->kind == TK_EOF) break;
      list.push_back(name_of(token));
    }
    return list;
  }
};

typedef std::vector<std::string> strings;

// Puts all tokens on one line, with each spelling giving its index: a count of 3 yields "t0 t1 t2
// ".
std::string numbered_tokens(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "t" + std::to_string(i) + " ";
  return text;
}

TEST_F(TokenLayer, PeekingPastTheEndStopsAtEof) {
  start("a b");
  // The index counts from 0, so 2 looks beyond a and b. All three tokens, the end included, then
  // wait as lookaheads.
  const preproc_token *peeked = cpp_look_ahead_token(reader, 2);
  EXPECT_EQ(peeked->kind, TK_EOF);
  EXPECT_EQ(reader->lookaheads, 3u);
  EXPECT_EQ(reader->keep_tokens, 0u);
  // A nearer peek after a farther one still finds b, and neither consumes anything: next() below
  // begins at a.
  EXPECT_STREQ(name_of(cpp_look_ahead_token(reader, 1)), "b");
  EXPECT_EQ(next(), "a");
  EXPECT_EQ(next(), "b");
  EXPECT_EQ(_cpp_lex_token(reader)->kind, TK_EOF);
}

// A directive met while peeking is run then, once; only the tokens
// around it are replayed.
TEST_F(TokenLayer, PeekingAcrossADirectiveRunsItOnce) {
  // Reaching b runs only the first #define. The #undef and the second #define run later, inside
  // rest(), so X ends up a macro and no redefinition is reported.
  start("a\n#define X 1\nb\n#undef X\n#define X 2\n");
  EXPECT_STREQ(name_of(cpp_look_ahead_token(reader, 1)), "b");
  EXPECT_EQ(rest(), (strings{"a", "b"}));
  ident_node *x = lookup_identifier(reader, reinterpret_cast<const unsigned char *>("X"), 1);
  ASSERT_TRUE(ident_is_macro(x));
  EXPECT_TRUE(messages().empty());
  // Peeking past a directive that ends the text.
  start("c\n#define Y\n");
  EXPECT_EQ(cpp_look_ahead_token(reader, 1)->kind, TK_EOF);
  EXPECT_EQ(rest(), (strings{"c"}));
}

// The hook is a plain function pointer without room for state, so the count lives here and each
// test that uses it resets it first.
int line_changes;
void count_line_change(preproc_reader *, const preproc_token *, int) { ++line_changes; }

TEST_F(TokenLayer, LineChangeHookIsQuietWhilePeeking) {
  line_changes = 0;
  reader->cb.on_line_change = count_line_change;
  start("a\nb\nc");
  // This peek crosses from the line of a to that of b, yet the hook must stay silent and still be
  // installed afterwards.
  cpp_look_ahead_token(reader, 1);
  EXPECT_EQ(line_changes, 0);
  EXPECT_EQ(reader->cb.on_line_change, count_line_change);
  EXPECT_EQ(rest(), (strings{"a", "b", "c"}));
}

TEST_F(TokenLayer, LineChangeHookPerLine) {
  line_changes = 0;
  reader->cb.on_line_change = count_line_change;
  // b and e sit on lines already reported, and the empty line holds no token, so none of them adds
  // a call.
  start("a b\nc\n\nd e");
  EXPECT_EQ(rest(), (strings{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(line_changes, 4);  // a, c, d and the end of the file
}

TEST_F(TokenLayer, LongLineSpillsIntoASecondRun) {
  start(numbered_tokens(300));
  std::vector<std::string> tokens = rest();
  ASSERT_EQ(tokens.size(), 300u);
  EXPECT_EQ(tokens[299], "t299");
  // The first run has room for 250 tokens, so t250 and later need a second one.
  ASSERT_NE(reader->base_run.next, nullptr);
}

TEST_F(TokenLayer, BackingUpAcrossRuns) {
  start(numbered_tokens(260));
  // Reads t0 to t250; t250 is the first token of the second run. Backing up 3 therefore has to
  // step over the boundary, to t248 in the first run.
  for (int i = 0; i < 251; ++i) next();
  EXPECT_EQ(reader->cur_run, reader->base_run.next);
  _cpp_backup_tokens(reader, 3);
  EXPECT_EQ(reader->cur_run, &reader->base_run);
  EXPECT_EQ(reader->lookaheads, 3u);
  EXPECT_EQ(next(), "t248");
  EXPECT_EQ(next(), "t249");
  EXPECT_EQ(next(), "t250");
  // t248 to t250 were replayed; t251 is the first token lexed anew.
  EXPECT_EQ(next(), "t251");
}

TEST_F(TokenLayer, TemporaryTokenBeforeLookaheadsAtARunsEnd) {
  start(numbered_tokens(260));
  // t0 to t247 fill slots 0 to 247, which leaves two free slots in the first run for the five
  // tokens peeked next.
  for (int i = 0; i < 248; ++i) next();
  cpp_look_ahead_token(reader, 4);  // t248 .. t252 straddle the runs
  ASSERT_EQ(reader->lookaheads, 5u);
  preproc_token *before = reader->cur_token - 1;
  // The temporary token takes slot 248, so the five waiting tokens move up by one: t248 to slot
  // 249, the last of the run, and t249 to the start of the next run. Its location is copied from
  // the token just consumed, t247.
  preproc_token *temp = _cpp_temp_token(reader);
  EXPECT_EQ(temp, reader->base_run.base + 248);
  EXPECT_EQ(temp->location, before->location);
  EXPECT_STREQ(name_of(reader->base_run.base + 249), "t248");
  EXPECT_STREQ(name_of(reader->base_run.next->base), "t249");
  // The temporary token is not handed out by the lexer, and no waiting token is lost or doubled by
  // the move.
  EXPECT_EQ(next(), "t248");
  EXPECT_EQ(next(), "t249");
  EXPECT_EQ(next(), "t250");
  EXPECT_EQ(next(), "t251");
  EXPECT_EQ(next(), "t252");
  EXPECT_EQ(next(), "t253");
}

TEST_F(TokenLayer, BackingUpInMacroContexts) {
  preproc_token tokens[3] = {};
  token_context context = {};
  context.prev = &reader->base_context;
  context.kind = CONTEXT_DIRECT_TOKENS;
  // last is exclusive, so one token remains; backing up simply moves first down by one.
  context.range.direct.first = tokens + 2;
  context.range.direct.last = tokens + 3;
  // context is a local variable, so the reader must get its base context back before the test
  // ends.
  reader->context = &context;
  EXPECT_EQ(_cpp_remaining_tokens_num_in_context(&context), 1u);
  _cpp_backup_tokens(reader, 1);
  EXPECT_EQ(context.range.direct.first, tokens + 1);
  EXPECT_EQ(_cpp_remaining_tokens_num_in_context(&context), 2u);
  // Looking ahead reads the context's tokens first.
  EXPECT_EQ(cpp_look_ahead_token(reader, 1), tokens + 2);
  // Inside a macro context only a single step back is accepted. The death test runs in a child
  // process, so context is unchanged here.
  EXPECT_DEATH(_cpp_backup_tokens(reader, 2), "_cpp_backup_tokens");

  const preproc_token *pointers[2] = {tokens, tokens + 1};
  context.kind = CONTEXT_TOKEN_POINTERS;
  context.range.pointers.first = pointers + 1;
  context.range.pointers.last = pointers + 2;
  _cpp_backup_tokens(reader, 1);
  EXPECT_EQ(context.range.pointers.first, pointers);
  EXPECT_EQ(cpp_look_ahead_token(reader, 1), tokens + 1);

  context.kind = CONTEXT_POINTERS_WITH_LOCATIONS;
  // No record has been attached yet, and the step back must abort.
  EXPECT_DEATH(_cpp_backup_tokens(reader, 1), "_cpp_backup_tokens");
  location_t locations[2] = {5, 6};
  macro_context_record record = {nullptr, locations, locations + 1};
  context.macro.record = &record;
  context.range.pointers.first = pointers + 1;
  // The location cursor has to step back together with the token pointer, or later tokens would be
  // paired with the wrong locations.
  _cpp_backup_tokens(reader, 1);
  EXPECT_EQ(record.cursor, locations);

  context.kind = token_context_kind(7);
  EXPECT_DEATH(_cpp_remaining_tokens_num_in_context(&context), "_cpp_remaining_tokens");
  reader->context = &reader->base_context;
}

TEST_F(TokenLayer, SkippingDropsTokensUntilTheEnd) {
  // The end of the text must get through even while skipping, or the caller would never stop.
  reader->state.skipping = 1;
  start("a b\nc");
  EXPECT_EQ(_cpp_lex_token(reader)->kind, TK_EOF);
}

TEST_F(TokenLayer, TokensOutsideDirectivesEndTheGuardPattern) {
  reader->guard.valid = true;
  start("a");
  next();
  EXPECT_FALSE(reader->guard.valid);
}

TEST_F(TokenLayer, ForcedLocations) {
  set_forced_token_location(reader, 77);
  start("a b");
  const preproc_token *a = _cpp_lex_token(reader);
  // A token's location may be an ad hoc one, so it is reduced to its plain location before the
  // comparison.
  EXPECT_EQ(linemap_resolve_adhoc(&set, a->location), 77u);
  clear_forced_token_location(reader);
  EXPECT_NE(linemap_resolve_adhoc(&set, _cpp_lex_token(reader)->location), 77u);
}

TEST_F(TokenLayer, DirectiveLinesAreConsumed) {
  // Neither a directive written with a space after # nor a lone # may leave a token behind.
  start("# define X\n#\ny");
  EXPECT_EQ(rest(), (strings{"y"}));
}

// Turns on C++20 modules for the reader. The option is set after the language, and
// preproc_post_options runs last so that it sees both.
class ModuleLines : public TokenLayer {
 protected:
  void SetUp() override {
    TokenLayer::SetUp();
    set_reader_language(reader, LANG_CXX20);
    reader->opts.modules_on = 1;
    preproc_post_options(reader);
  }
};

TEST_F(ModuleLines, ModuleSemicolonIsAControlLine) {
  start("module;\nx");
  const preproc_token *keyword = _cpp_lex_token(reader);
  EXPECT_EQ(keyword->value.ident.node, reader->spec_nodes.n_module_internal);
  EXPECT_TRUE(keyword->flags & TOK_NO_EXPAND);
  // The value is 0 here, against 2 after import and 3 after the export of export import.
  EXPECT_EQ(reader->module_line_kind, 0);
  EXPECT_TRUE(reader->state.in_deferred_pragma);
}

TEST_F(ModuleLines, ModuleAssignmentIsNot) {
  start("module = 1;");
  const preproc_token *keyword = _cpp_lex_token(reader);
  EXPECT_EQ(keyword->value.ident.node, reader->spec_nodes.n_module);
  EXPECT_FALSE(keyword->flags & TOK_NO_EXPAND);
  EXPECT_FALSE(reader->state.in_deferred_pragma);
  // Only the token after module tells the two uses apart, so it was read early and must still be
  // delivered.
  EXPECT_EQ(rest(), (strings{"=", "1", ";"}));
}

TEST_F(ModuleLines, ImportTakesAHeaderName) {
  start("import <vector>;");
  const preproc_token *keyword = _cpp_lex_token(reader);
  EXPECT_EQ(keyword->value.ident.node, reader->spec_nodes.n_import_internal);
  EXPECT_EQ(reader->module_line_kind, 2);
  EXPECT_TRUE(reader->state.angled_headers);
  // Index 0 is the very next token. With angled_headers on, <vector> arrives as one header name
  // instead of three tokens.
  const preproc_token *header = cpp_look_ahead_token(reader, 0);
  EXPECT_EQ(header->kind, TK_HEADER_NAME);
}

TEST_F(ModuleLines, ExportImport) {
  start("export import foo;");
  const preproc_token *export_token = _cpp_lex_token(reader);
  EXPECT_EQ(export_token->value.ident.node, reader->spec_nodes.n_export_internal);
  EXPECT_EQ(reader->module_line_kind, 3);
  // Both keywords of the pair are swapped for their internal nodes, not just the first.
  const preproc_token *keyword = _cpp_lex_token(reader);
  EXPECT_EQ(keyword->value.ident.node, reader->spec_nodes.n_import_internal);
  EXPECT_TRUE(keyword->flags & TOK_NO_EXPAND);
}

TEST_F(ModuleLines, ExportOfSomethingElse) {
  start("export int x;");
  const preproc_token *export_token = _cpp_lex_token(reader);
  EXPECT_EQ(export_token->value.ident.node, reader->spec_nodes.n_export);
  EXPECT_FALSE(reader->state.in_deferred_pragma);
  EXPECT_EQ(rest(), (strings{"int", "x", ";"}));
}

}  // namespace
