// Round trip of token spelling and paste avoidance.  The first input byte
// picks the language row; the rest is lexed, and the tokens are written
// back as a printer would: each spelled for output, a newline
// before the first token of a line, a blank only where
// needs_separating_space asks for one.  Lexing that text again must give
// the same tokens.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libprep/spell.h"
#include "libprep/token-output.h"
#include "support/char-class.h"
#include "fuzz-reader.h"

namespace {

struct lexed {
  unsigned kind;
  std::string text;
};

// Whether TOKEN is a name holding a basic character that cannot stand in
// a name (a blank, an operator character, a digit at its start): only a
// UCN naming it, an error, puts it there, and such a name is written back
// with the character itself, which does not read back as one name.  The
// internal forms of module keywords end in a blank and read back as the
// keywords.
bool splits_on_reading(const preproc_reader *reader, const preproc_token *token) {
  if (token->kind != TK_NAME) return false;
  const ident_node *node = token->value.ident.node;
  const auto &nodes = reader->spec_nodes;
  if (node == nodes.n_module_internal || node == nodes.n_import_internal ||
      node == nodes.n_export_internal)
    return false;
  if (node->length && char_is_digit(node->text[0])) return true;
  for (size_t i = 0; i < node->length; ++i) {
    unsigned char c = node->text[i];
    if (c && strchr(" \t\v\f!\"#%&'()*+,-./:;<=>?[\\]^{|}~", c)) return true;
  }
  return false;
}

// Lexes TEXT[0..SIZE); with OUT, also writes the tokens back into it.
// SPLICED is set when a line ends in a backslash that nothing written
// after it can keep from splicing (an unterminated literal runs to the end
// of its line and would take in the "/**/" that parts other tokens), or
// when a name cannot read back as one.
std::vector<lexed> lex(int32_t language, const uint8_t *data, size_t size, std::string *out,
                       bool *spliced) {
  fuzz_reader fuzz(language);
  preproc_reader *reader = fuzz.reader();
  // Trigraphs are replaced before tokens exist; no spacing keeps "??" and
  // "=" apart.
  reader->opts.trigraphs_on = 0;
  preproc_post_options(reader);
  fuzz.start(data, size);

  std::vector<lexed> tokens;
  preproc_token previous = {};
  for (const preproc_token *token = fuzz_next_token(fuzz); token->kind != TK_EOF;
       token = fuzz_next_token(fuzz)) {
    // Literals may hold NUL bytes: the spelling's length is what was written.
    std::string spelling(cpp_token_spelling_bound(token), '\0');
    unsigned char *start = reinterpret_cast<unsigned char *>(&spelling[0]);
    spelling.resize(size_t(cpp_write_token_spelling(reader, token, start, false) - start));
    if (out && !tokens.empty()) {
      // A backslash ending a line, blanks after it or not, would splice
      // it to the next one.
      size_t last = out->find_last_not_of(" \t\f\v");
      bool splices = last != std::string::npos && (*out)[last] == '\\';
      if ((token->flags & TOK_LINE_START) && splices) {
        if (previous.kind == TK_OTHER && tokens.back().text.find_first_of("'\"") != std::string::npos)
          *spliced = true;
        *out += "/**/\n";
      } else if (token->flags & TOK_LINE_START)
        *out += '\n';
      else if (needs_separating_space(reader, &previous, token))
        *out += ' ';
    }
    if (splits_on_reading(reader, token)) *spliced = true;
    if (out) *out += spelling;
    tokens.push_back({token->kind, spelling});
    previous = *token;
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int32_t language = data[0] % LANG_COUNT;
  // NUL bytes are blanks to the tokeniser, except that they cut short an
  // unterminated literal, which then no longer runs to the end of its line;
  // carriage returns end lines in ways a printer does not reproduce.  Both
  // become blanks.
  std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
  for (char &c : input)
    if (c == '\0' || c == '\r') c = ' ';
  std::string written;
  bool spliced = false;
  std::vector<lexed> first = lex(language, reinterpret_cast<const uint8_t *>(input.data()),
                                 input.size(), &written, &spliced);
  if (spliced) return 0;
  std::vector<lexed> second = lex(language, reinterpret_cast<const uint8_t *>(written.data()),
                                  written.size(), nullptr, &spliced);
  if (first.size() != second.size()) abort();
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i].kind != second[i].kind || first[i].text != second[i].text) abort();
  return 0;
}
