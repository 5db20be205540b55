// A reader over a line-map set, with a diagnostic hook that records every
// diagnostic, and input buffers made from test text.
#ifndef VORN_TESTS_LIBPREP_READER_FIXTURE_H
#define VORN_TESTS_LIBPREP_READER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input.h"
#include "libprep/input-buffer.h"
#include "libprep/line-map-annotated.h"
#include "libprep/line-map-fixture.h"
#include "libprep/macro.h"
#include "libprep/reader.h"
#include "libprep/spell.h"

struct recorded_diagnostic {
  int level;
  int reason;
  location_t location;
  int column;
  unsigned range_count;
  std::string message;
};

// The diagnostics of the running test.
inline std::vector<recorded_diagnostic> &recorded_diagnostics() {
  static std::vector<recorded_diagnostic> list;
  return list;
}

inline bool record_diagnostic(preproc_reader *, int level, int reason,
                              annotated_location *location, const char *format, va_list *args) {
  recorded_diagnostic d;
  d.level = level;
  d.reason = reason;
  d.location = location->location_at(0);
  d.column = location->expand_range(0).column;
  d.range_count = location->range_count();
  char text[512];
  // The library's formats used in these tests are plain printf formats.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, sizeof text, format, *args);
#pragma clang diagnostic pop
  d.message = text;
  recorded_diagnostics().push_back(d);
  return true;
}

class ReaderFixture : public LineMapFixture {
 protected:
  void SetUp() override {
    LineMapFixture::SetUp();
    saved_line_table = global_line_table;
    global_line_table = &set;
    reader = preproc_reader_create(LANG_KOLU17, nullptr, &set);
    reader->cb.report_diagnostic = record_diagnostic;
    recorded_diagnostics().clear();
    enter("t.c");
    line(1);
  }
  void TearDown() override {
    release_buffer();
    preproc_reader_destroy(reader);
    global_line_table = saved_line_table;
    LineMapFixture::TearDown();
  }

  // A new reader and line maps for the next case of a table.
  void start_afresh() {
    TearDown();
    SetUp();
  }

  // Makes TEXT the reader's buffer, terminated as a file's text is: a
  // newline after it (not part of the text) and zero bytes.
  input_buffer *push_text(const std::string &text, bool clean = false) {
    release_buffer();
    unsigned char *copy = static_cast<unsigned char *>(calloc(text.size() + 17, 1));
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\n';
    buffer = input_buffer();
    buffer.buf = buffer.next_line = buffer.to_free = copy;
    buffer.limit = copy + text.size();
    buffer.from_stage3 = clean;
    reader->buffer = &buffer;
    return &buffer;
  }

  void release_buffer() {
    if (reader && reader->buffer == &buffer) reader->buffer = nullptr;
    free(const_cast<unsigned char *>(buffer.to_free));
    free(buffer.notes);
    buffer = input_buffer();
  }

  // The cleaned current line, without its newline.
  std::string cleaned_line() const {
    const unsigned char *end = buffer.line_base;
    while (*end != '\n') ++end;
    return std::string(reinterpret_cast<const char *>(buffer.line_base), end - buffer.line_base);
  }

  // The spellings of the tokens the reader gives up to the end of the
  // file, padding left out, one blank between two.
  std::string spell_to_end() {
    std::string out;
    for (const preproc_token *t = cpp_next_token(reader); t->kind != TK_EOF;
         t = cpp_next_token(reader)) {
      if (t->kind == TK_PADDING) continue;
      if (!out.empty()) out += ' ';
      out += reinterpret_cast<const char *>(cpp_token_text(reader, t));
    }
    return out;
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> list;
    for (const recorded_diagnostic &d : recorded_diagnostics()) list.push_back(d.message);
    return list;
  }

  preproc_reader *reader = nullptr;
  input_buffer buffer = input_buffer();
  linemap_set *saved_line_table = nullptr;
};

#endif
