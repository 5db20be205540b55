// A reader that reads test text through the token layer, with directives
// run as they come, and collects the spellings of the tokens that reach it.
#ifndef VORN_TESTS_LIBPREP_DIRECTIVE_FIXTURE_H
#define VORN_TESTS_LIBPREP_DIRECTIVE_FIXTURE_H

#include <string>
#include <vector>

#include "libprep/directives.h"
#include "libprep/input-buffer.h"
#include "libprep/lex-token.h"
#include "libprep/reader-fixture.h"
#include "libprep/spell.h"

typedef std::vector<std::string> strings;

class DirectiveFixture : public ReaderFixture {
 protected:
  void use_language(int32_t language) {
    set_reader_language(reader, language);
    preproc_post_options(reader);
  }

  // Pushes TEXT as a buffer of the reader's own, as the include search
  // does for a file.
  input_buffer *push(const std::string &text) {
    unsigned char *copy = static_cast<unsigned char *>(calloc(text.size() + 17, 1));
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\n';
    input_buffer *pushed = push_input_buffer(reader, copy, text.size(), false);
    pushed->to_free = copy;
    return pushed;
  }

  // The spellings of the tokens of TEXT that are not directives, up to
  // the end of the text (which pops its buffer).
  strings run(const std::string &text) {
    recorded_diagnostics().clear();
    push(text);
    return read_to_end();
  }

  strings read_to_end() {
    strings out;
    for (;;) {
      const preproc_token *token = _cpp_lex_token(reader);
      if (token->kind == TK_EOF) break;
      out.push_back(reinterpret_cast<const char *>(cpp_token_text(reader, token)));
    }
    return out;
  }

  // The diagnostics of the last run at LEVEL.
  strings at_level(int level) const {
    strings out;
    for (const recorded_diagnostic &d : recorded_diagnostics())
      if (d.level == level) out.push_back(d.message);
    return out;
  }
};

#endif
