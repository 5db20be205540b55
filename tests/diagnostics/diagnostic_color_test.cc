/*
 * Checks the choice of terminal colours and of the hyperlink format. Colours come from a
 * process-wide table of named escape sequences, which VORN_COLORS can override row by row; lookups
 * read that table, so the variable must be parsed before they can see it. The ColourTable tests
 * change the table in place and the fixture puts it back. Decisions that depend on the terminal go
 * through run_with_stderr(), which is given a kind of standard error and an environment and hands
 * the answer back as a number.
 */
#include "diagnostic-color.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testlib/terminal.h"

namespace {

// Written out apart from the program's own table, so that a changed default or a changed order
// shows up as a failure. The order matters: tests compare row by row and also use fixed indices.
const char *const DEFAULT_SEQUENCES[COLOUR_TABLE_ROWS][2] = {
    {"error", "\033[01;31m\033[K"},        {"warning", "\033[01;35m\033[K"},
    {"note", "\033[01;36m\033[K"},         {"range1", "\033[32m\033[K"},
    {"range2", "\033[34m\033[K"},          {"locus", "\033[01m\033[K"},
    {"quote", "\033[01m\033[K"},           {"path", "\033[01;36m\033[K"},
    {"fixit-insert", "\033[32m\033[K"},    {"fixit-delete", "\033[31m\033[K"},
    {"diff-filename", "\033[01m\033[K"},   {"diff-hunk", "\033[36m\033[K"},
    {"diff-delete", "\033[31m\033[K"},     {"diff-insert", "\033[32m\033[K"},
    {"type-diff", "\033[01;32m\033[K"},
};

// Returns a copy, so that comparisons are of text and the value outlives a later replacement of
// the row.
std::string start_of(const char *name) {
  return color_start_sequence(true, name, strlen(name));
}

// The table as the program started with it (constant-initialised, so
// copied before any test runs).
const std::vector<colour_entry> original_table(colour_table,
                                               colour_table + COLOUR_TABLE_ROWS + 1);

// Every test leaves the table as it was at start-up and VORN_COLORS unset.
class ColourTable : public testing::Test {
 protected:
  void TearDown() override { restore_defaults(); }

  static void restore_defaults() {
    // The size includes the terminating row, which is restored with the others.
    for (size_t i = 0; i < original_table.size(); ++i) {
      // An overridden row holds the only pointer to a heap string, so it is freed before the
      // default is written over it. Copying the default also resets owned, which keeps a second
      // call from freeing the same string again.
      if (colour_table[i].owned) free(const_cast<char *>(colour_table[i].start));
      colour_table[i] = original_table[i];
    }
    unsetenv("VORN_COLORS");
  }
};

TEST_F(ColourTable, DefaultsInOrderWithATerminatingRow) {
  for (size_t i = 0; i < COLOUR_TABLE_ROWS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(colour_table[i].name, DEFAULT_SEQUENCES[i][0]);
    EXPECT_STREQ(colour_table[i].start, DEFAULT_SEQUENCES[i][1]);
    EXPECT_EQ(colour_table[i].name_length, strlen(DEFAULT_SEQUENCES[i][0]));
    EXPECT_EQ(colour_table[i].owned, 0);
  }
  EXPECT_EQ(colour_table[COLOUR_TABLE_ROWS].name, nullptr);
}

TEST_F(ColourTable, StartAndStopSequences) {
  EXPECT_STREQ(color_start_sequence(true, "error", 5), "\033[01;31m\033[K");
  // The name is compared by length and bytes, so a longer text may hold it.
  EXPECT_STREQ(color_start_sequence(true, "notepad", 4), "\033[01;36m\033[K");
  // Part of a name is no match: three bytes give "not", which no row is called. A failed lookup
  // gives an empty string rather than null, so callers can print the result as it is.
  EXPECT_STREQ(color_start_sequence(true, "note", 3), "");
  EXPECT_STREQ(color_start_sequence(true, "bogus", 5), "");
  EXPECT_STREQ(color_start_sequence(false, "error", 5), "");
  EXPECT_STREQ(color_stop_sequence(true), "\033[m\033[K");
  EXPECT_STREQ(color_stop_sequence(false), "");
}

// One value of the variable, what parse_colour_env() returns for it, and the rows it alters. Rows
// missing from the map are still checked, against their defaults.
struct EnvCase {
  const char *value;  // VORN_COLORS, null for unset
  bool result;
  std::map<std::string, std::string> changed;  // rows that no longer hold the default
};

TEST_F(ColourTable, VornColorsScanner) {
  // Entries are name=value, separated by colons, with digits and semicolons as the value. An
  // unknown name or one without '=' is skipped, and the last of two entries for a name wins. A
  // malformed entry ends the scan but keeps what came before: "warning=35:error==1" sets warning
  // and leaves error alone. The result is false only for the empty string; a malformed value still
  // gives true.
  const EnvCase cases[] = {
      {nullptr, true, {}},
      {"", false, {}},
      {"error=01;32:bogus=7:note=4",
       true,
       {{"error", "\033[01;32m\033[K"}, {"note", "\033[4m\033[K"}}},
      // The scan stops at 'x' before the entry ends: nothing changes.
      {"error=1x:note=4", true, {}},
      {"=01:note=4", true, {}},
      {"note", true, {}},
      {"note=", true, {{"note", "\033[m\033[K"}}},
      {"note=1=2:error=4", true, {}},
      {"warning=35:error==1", true, {{"warning", "\033[35m\033[K"}}},
      {"note:error=7", true, {{"error", "\033[7m\033[K"}}},
      {"locus=01;4;;:quote=", true, {{"locus", "\033[01;4;;m\033[K"}, {"quote", "\033[m\033[K"}}},
      {"error=33:error=34", true, {{"error", "\033[34m\033[K"}}},
      {"ERROR=1:range1=7:", true, {{"range1", "\033[7m\033[K"}}},
      {"::type-diff=5::", true, {{"type-diff", "\033[5m\033[K"}}},
      {"diff-insert=1:fixit-insert=2 ", true, {{"diff-insert", "\033[1m\033[K"}}},
  };
  for (const EnvCase &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("VORN_COLORS", c.value, 1);
    else
      unsetenv("VORN_COLORS");
    EXPECT_EQ(parse_colour_env(), c.result);
    for (const auto &row : DEFAULT_SEQUENCES) {
      auto change = c.changed.find(row[0]);
      EXPECT_EQ(start_of(row[0]), change == c.changed.end() ? row[1] : change->second) << row[0];
    }
    // The parser touches only the rows a value names, so without this a case would inherit the
    // overrides of the one before.
    restore_defaults();
  }
}

TEST_F(ColourTable, ReplacedSequencesAreOwned) {
  setenv("VORN_COLORS", "path=4", 1);
  parse_colour_env();
  // Row 7 is "path", the one named in the variable, and row 0 is "error", which still holds its
  // default.
  EXPECT_EQ(colour_table[7].owned, 1);
  EXPECT_EQ(colour_table[0].owned, 0);
  // Replacing an owned sequence frees it (the sanitizer build checks).
  setenv("VORN_COLORS", "path=5", 1);
  parse_colour_env();
  EXPECT_EQ(start_of("path"), "\033[5m\033[K");
}

TEST_F(ColourTable, ColourModes) {
  unsetenv("VORN_COLORS");
  EXPECT_FALSE(colorize_init(DIAGNOSTICS_COLOR_NO));
  EXPECT_TRUE(colorize_init(DIAGNOSTICS_COLOR_YES));
  // An empty VORN_COLORS turns colour off even when it is forced.
  setenv("VORN_COLORS", "", 1);
  EXPECT_FALSE(colorize_init(DIAGNOSTICS_COLOR_YES));
  // "Never" does not even read the variable.
  setenv("VORN_COLORS", "note=4", 1);
  EXPECT_FALSE(colorize_init(DIAGNOSTICS_COLOR_NO));
  EXPECT_EQ(start_of("note"), "\033[01;36m\033[K");
  // The same setting takes effect now, which shows that the previous call left it unread rather
  // than rejected it.
  EXPECT_TRUE(colorize_init(DIAGNOSTICS_COLOR_YES));
  EXPECT_EQ(start_of("note"), "\033[4m\033[K");
}

// A null term or colors means the variable is unset, which is not the same as empty: without TERM
// there is no colour, while an empty TERM is accepted.
struct AutoColourCase {
  stderr_kind stderr_to;
  const char *term;
  const char *colors;
  int expected;
};

TEST(AutomaticColour, DecidedByTermAndTerminal) {
  // Colour needs both a terminal and a TERM that is set and is not "dumb". VORN_COLORS can still
  // turn it off by being empty, but a malformed value such as "error=1x" does not.
  const AutoColourCase cases[] = {
      {stderr_kind::terminal, "xterm", nullptr, 1},
      {stderr_kind::terminal, "vt100", nullptr, 1},
      {stderr_kind::terminal, "dumb", nullptr, 0},
      {stderr_kind::terminal, nullptr, nullptr, 0},
      {stderr_kind::terminal, "", nullptr, 1},
      {stderr_kind::file, "xterm", nullptr, 0},
      {stderr_kind::terminal, "xterm", "", 0},
      {stderr_kind::terminal, "xterm", "error=1x", 1},
  };
  for (const AutoColourCase &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.stderr_to == stderr_kind::terminal ? "tty" : "file")
                                    << " TERM=" << (c.term ? c.term : "(unset)"));
    int status = run_with_stderr(c.stderr_to, {{"TERM", c.term}, {"VORN_COLORS", c.colors}},
                                 [] { return colorize_init(DIAGNOSTICS_COLOR_AUTO) ? 1 : 0; });
    EXPECT_EQ(status, c.expected);
  }
}

TEST(AutomaticColour, ForcedColourIgnoresTheTerminal) {
  // A file and TERM=dumb would each rule out automatic colour, so a result of 1 shows that neither
  // was consulted.
  int status = run_with_stderr(stderr_kind::file, {{"TERM", "dumb"}, {"VORN_COLORS", nullptr}},
                               [] { return colorize_init(DIAGNOSTICS_COLOR_YES) ? 1 : 0; });
  EXPECT_EQ(status, 1);
}

// The mode is 0 for never, 1 for always and 2 for automatic. Null strings stand for unset
// variables.
struct UrlCase {
  int mode;
  stderr_kind stderr_to;
  const char *term, *colorterm, *vorn_urls, *term_urls;
  int expected;
};

TEST(UrlFormat, DecisionTable) {
  const stderr_kind tty = stderr_kind::terminal, file = stderr_kind::file;
  // VORN_URLS comes before TERM_URLS, and being set is enough: an empty value gives no links even
  // when TERM_URLS is "st". "st" and "no" are matched exactly, and other non-empty values, "ST"
  // included, give the BEL form. In automatic mode COLORTERM=gnome-terminal rules links out even
  // against VORN_URLS=st. With neither setting, a plain "xterm" or "linux" gets none, but "xterm"
  // with COLORTERM=truecolor does.
  const UrlCase cases[] = {
      {0, tty, "xterm-256color", nullptr, "st", "st", URL_FORMAT_NONE},
      // Automatic: a terminal with a usable TERM first.
      {2, tty, nullptr, nullptr, "st", nullptr, URL_FORMAT_NONE},
      {2, tty, "dumb", nullptr, "st", nullptr, URL_FORMAT_NONE},
      {2, file, "xterm-256color", nullptr, "st", nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm-256color", "gnome-terminal", "st", nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm-256color", "xfce4-terminal", nullptr, nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm", nullptr, nullptr, nullptr, URL_FORMAT_NONE},
      {2, tty, "linux", nullptr, nullptr, nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm", "truecolor", nullptr, nullptr, URL_FORMAT_BEL},
      {2, tty, "xterm-256color", nullptr, nullptr, nullptr, URL_FORMAT_BEL},
      {2, tty, "xterm", nullptr, "st", nullptr, URL_FORMAT_ST},
      {2, tty, "xterm", nullptr, "no", nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm", nullptr, "yes", nullptr, URL_FORMAT_BEL},
      {2, tty, "xterm", nullptr, "", nullptr, URL_FORMAT_NONE},
      {2, tty, "xterm", nullptr, "ST", nullptr, URL_FORMAT_BEL},
      {2, tty, "xterm", nullptr, nullptr, "st", URL_FORMAT_ST},
      {2, tty, "xterm", nullptr, nullptr, "no", URL_FORMAT_NONE},
      {2, tty, "linux", nullptr, nullptr, "bel", URL_FORMAT_BEL},
      {2, tty, "xterm", nullptr, "bel", "st", URL_FORMAT_BEL},
      // Always: only the two settings count.
      {1, file, nullptr, nullptr, nullptr, nullptr, URL_FORMAT_BEL},
      {1, file, "dumb", "gnome-terminal", nullptr, nullptr, URL_FORMAT_BEL},
      {1, file, "xterm", nullptr, nullptr, nullptr, URL_FORMAT_BEL},
      {1, file, nullptr, nullptr, "st", "no", URL_FORMAT_ST},
      {1, file, nullptr, nullptr, nullptr, "no", URL_FORMAT_NONE},
      {1, file, nullptr, nullptr, "", "st", URL_FORMAT_NONE},
      {1, tty, nullptr, nullptr, nullptr, "st", URL_FORMAT_ST},
  };
  for (const UrlCase &c : cases) {
    // The quotes tell an empty value from an unset one in failure messages.
    auto show = [](const char *v) { return v ? std::string("\"") + v + "\"" : "unset"; };
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << (c.stderr_to == tty ? " tty" : " file")
                 << " TERM=" << show(c.term) << " COLORTERM=" << show(c.colorterm)
                 << " VORN_URLS=" << show(c.vorn_urls) << " TERM_URLS=" << show(c.term_urls));
    // A lambda cannot capture a member such as c.mode by its name, so the value is copied to a
    // local first.
    int mode = c.mode;
    int status = run_with_stderr(c.stderr_to,
                                 {{"TERM", c.term},
                                  {"COLORTERM", c.colorterm},
                                  {"VORN_URLS", c.vorn_urls},
                                  {"TERM_URLS", c.term_urls}},
                                 [mode] { return determine_url_format(mode); });
    EXPECT_EQ(status, c.expected);
  }
}

TEST(ColourModeDeath, UnknownModesAreInternalErrors) {
  EXPECT_EXIT(colorize_init(3), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in colorize_init, at diagnostic-color.cc:[0-9]+");
  // diagnostic_color_setup() accepts a negative mode as automatic, but colorize_init() itself
  // refuses one.
  EXPECT_EXIT(colorize_init(-1), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in colorize_init");
  EXPECT_EXIT(determine_url_format(3), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in determine_url_format, at diagnostic-color.cc:[0-9]+");
}

}  // namespace
