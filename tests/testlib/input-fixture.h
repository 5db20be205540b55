// A global line table over small temporary source files.
//
// Each test gets a fresh line table installed as the global one and a
// temporary directory; add_source writes a file there and enters it in the
// table with one line per text line, so that locations can be made in it.
// The engine's source-file cache is discarded after each test.
#ifndef VORN_TESTS_TESTLIB_INPUT_FIXTURE_H
#define VORN_TESTS_TESTLIB_INPUT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "input.h"
#include "libprep/line-map-fixture.h"
#include "testlib/capture.h"
#include "testlib/test-files.h"

class InputFixture : public LineMapFixture {
 protected:
  void SetUp() override {
    LineMapFixture::SetUp();
    global_line_table = &set;
  }

  void TearDown() override {
    source_file_cache_discard();
    global_line_table = nullptr;
    LineMapFixture::TearDown();
  }

  // The path of NAME in the temporary directory, kept for the whole test
  // (line maps point at it).
  const char *path_of(const std::string &name) {
    paths.push_back(dir.path() + "/" + name);
    return paths.back().c_str();
  }

  static const unsigned MAX_TEST_COLUMN = 127;

  // Writes CONTENTS to NAME and enters LINES lines of it in the line table
  // (by default as many as the text has), each line getting locations for
  // columns up to 127.  Returns the path the maps point at.
  const char *add_source(const std::string &name, const std::string &contents, unsigned sysp = 0,
                         int lines = -1) {
    const char *path = path_of(name);
    dir.write(name, contents);
    if (lines < 0) lines = count_lines(contents);
    enter(path, sysp);
    first_map[path] = set.ordinary_used - 1;
    for (int i = 1; i <= lines; ++i) line(static_cast<uint32_t>(i), 80);
    // Every column of the last line belongs to this map, not the next one.
    if (lines > 0) column(MAX_TEST_COLUMN);
    return path;
  }

  static int count_lines(const std::string &text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
  }

  // The location of LINE and COLUMN of FILE, a path from add_source.
  location_t loc(const char *file, uint32_t line_number, unsigned column_number) {
    const ordinary_map *map = map_at(first_map.at(file));
    return linemap_location_for_line_column(&set, map, line_number, column_number);
  }

  TempDir dir;
  std::deque<std::string> paths;
  std::map<const char *, int> first_map;
};

#endif
