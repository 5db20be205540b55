// Texts around options: debug-format names, struct-debug detail, file-name
// pieces, the option tags and addresses of diagnostics, the producer string
// and the quoted option lists of COLLECT_VORN_OPTIONS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block-pool.h"
#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"
#include "opts-helpers.h"

namespace {

// Checks helpers that turn option state into text or read such text back, comparing whole strings.
// OptionTexts uses the fixture's records and engine as they are; ProducerText adds an array of
// decoded options that is replaced on each run, and QuotedLists adds an obstack on which word
// lists and prefixed lists are built. Heap strings returned by the helpers pass through owned(),
// which copies and frees them. Struct-debug levels live in global arrays, so their test sets them
// before each row and puts them back at the end.
class OptionTexts : public OptionFixture {};

// ---- Debug formats ----

TEST_F(OptionTexts, DebugFormatNames) {
  // Names follow the bits from the lowest up: 0x24 is 0x04 (dwarf-2) plus 0x20 (ctf). The mask
  // 0x7e has bits 1 to 6 set and gives six names; no bits at all give "none".
  struct {
    uint32_t mask;
    const char *names;
  } const cases[] = {
      {0, "none"},          {0x2, "stabs"},           {0x24, "dwarf-2 ctf"},
      {0x44, "dwarf-2 btf"}, {0x18, "xcoff vms"}, {0x7e, "stabs dwarf-2 xcoff vms ctf btf"},
  };
  for (const auto &c : cases) EXPECT_STREQ(debug_format_names(c.mask), c.names) << c.mask;
  EXPECT_EQ(count_set_bits(0), 0u);
  EXPECT_EQ(count_set_bits(0x24), 2u);
  EXPECT_EQ(count_set_bits(0xffffffff), 32u);
}

// dwarf_selected takes the record, while the other predicates have no parameter and follow
// global_opts, which is why changing its mask is enough to steer them.
TEST_F(OptionTexts, FormatPredicates) {
  process({"-gdwarf", "-gctf"});
  EXPECT_TRUE(dwarf_selected(&global_opts));
  EXPECT_TRUE(ctf_selected());
  EXPECT_FALSE(btf_selected());
  EXPECT_TRUE(ctf_or_btf_selected());
  EXPECT_FALSE(format_above_btf_selected());
  // Overwrites the whole mask with the btf bit, so the dwarf and ctf choices made above are gone.
  global_opts.debug_formats = 0x40;
  EXPECT_FALSE(dwarf_selected(&global_opts));
  EXPECT_TRUE(btf_selected());
  EXPECT_TRUE(ctf_or_btf_selected());
  // The next bit above btf's 0x40, which belongs to neither ctf nor btf.
  global_opts.debug_formats = 0x80;
  EXPECT_TRUE(format_above_btf_selected());
  EXPECT_FALSE(ctf_or_btf_selected());
}

// ---- Struct-debug detail ----

TEST_F(OptionTexts, StructDebugDetail) {
  // Levels are none 0, base 1, sys 2 and any 3. A prefix that is left out covers all its choices:
  // "ind:base" sets index 2 in both arrays, while "dfn:ord:sys" changes only ordinary[0], to 2.
  // Items separated by commas apply one after the other, so in "gen:base,ind:none" the second item
  // lowers the indirect entry again, from 1 to 0.
  struct struct_case {
    const char *text;
    int ordinary[3];  // definition, direct, indirect
    int generic[3];
    const char *messages;
  } const cases[] = {
      {"none", {0, 0, 0}, {0, 0, 0}, ""},
      {"ind:base", {3, 3, 1}, {3, 3, 1}, ""},
      {"dfn:ord:sys", {2, 3, 3}, {3, 3, 3}, ""},
      {"dfn:ord:sys,ind:gen:none", {2, 3, 3}, {3, 3, 0}, ""},
      {"gen:base,ind:none", {3, 3, 0}, {1, 1, 0}, ""},
      {"dir:base", {3, 1, 3}, {3, 1, 3},
       "prog: error: '-femit-struct-debug-detailed=dir:...' must allow at least as much as "
       "'-femit-struct-debug-detailed=ind:...'\n"},
      // An unknown level counts as "any" and what is left is unknown.
      {"dfn:most", {3, 3, 3}, {3, 3, 3},
       "prog: error: argument 'most' to '-femit-struct-debug-detailed' not recognized\n"
       "prog: error: argument 'most' to '-femit-struct-debug-detailed' unknown\n"},
      {"base;none", {1, 1, 1}, {1, 1, 1}, "prog: error: argument ';none' to '-femit-struct-debug-detailed' unknown\n"},
  };
  for (const struct_case &c : cases) {
    // Parsing changes only the entries a text names, so without this reset to 3 a row such as
    // "ind:base" would inherit levels from the row before.
    for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage)
      struct_debug_ordinary[usage] = struct_debug_generic[usage] = 3;
    restart();
    parse_struct_debug_detailed(&global_opts, UNKNOWN_LOCATION, c.text);
    for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage) {
      EXPECT_EQ(struct_debug_ordinary[usage], c.ordinary[usage]) << c.text << " usage " << usage;
      EXPECT_EQ(struct_debug_generic[usage], c.generic[usage]) << c.text << " usage " << usage;
    }
    EXPECT_EQ(text(), c.messages) << c.text;
  }
  // The last row leaves 1 in all entries and the arrays outlive the test, so the levels go back to
  // 3.
  for (unsigned usage = 0; usage < STRUCT_USAGE_COUNT; ++usage)
    struct_debug_ordinary[usage] = struct_debug_generic[usage] = 3;
}

// ---- File names ----

TEST_F(OptionTexts, StripFileExtension) {
  // Only the part after the last dot can go, and only if it has one to three characters: "a.cpp"
  // is cut, "a.text" with four is not. A dot at the start (".c") or at the end ("ab.") is kept.
  struct {
    const char *name, *stripped;
  } const cases[] = {
      {"a.c", "a"},   {"a.cpp", "a"}, {"a.cc", "a"}, {"a.text", "a.text"}, {".c", ".c"},
      {"ab.", "ab."}, {"x.y.z", "x.y"}, {"", ""},      {"c", "c"},
  };
  for (const auto &c : cases) {
    // The function cuts in place, so it needs a writable copy. The string's size does not change;
    // the comparison sees the cut because it reads c_str() up to the first terminator.
    std::string name = c.name;
    strip_file_extension(&name[0], name.size());
    EXPECT_STREQ(name.c_str(), c.stripped) << c.name;
  }
}

TEST_F(OptionTexts, BaseNameLength) {
  // The length runs from the start of the last path component to its last dot: "name.ext.c" gives
  // 8 for "name.ext". A dot in a directory, as in "a.b/c", does not count, and ".profile" gives 0
  // because its only dot comes first.
  struct {
    const char *path, *start;
    size_t length;
  } const cases[] = {
      {"dir/sub/name.ext.c", "name.ext.c", 8},
      {"name", "name", 4},
      {"a.b/c", "c", 1},
      {".profile", ".profile", 0},
      {"dir/", "", 0},
  };
  for (const auto &c : cases) {
    const char *start = nullptr;
    EXPECT_EQ(base_name_length(c.path, &start), c.length) << c.path;
    EXPECT_STREQ(start, c.start) << c.path;
  }
}

// ---- Diagnostic option tags and addresses ----

std::string owned(char *text) {
  // Takes ownership of heap text: copies it and then frees it. Null becomes "(null)", since a
  // std::string cannot be made from a null pointer; free accepts null.
  std::string result = text ? text : "(null)";
  free(text);
  return result;
}

TEST_F(OptionTexts, OptionNamesOfDiagnostics) {
  // The last two arguments are the kind before and after reclassification. "-Werror=" appears only
  // when a warning or pedwarn became an error; what was an error from the start keeps the plain
  // name.
  EXPECT_EQ(owned(diagnostic_option_name(engine, OPT_Wunused, DK_WARNING, DK_WARNING)), "-Wunused");
  EXPECT_EQ(owned(diagnostic_option_name(engine, OPT_Wunused, DK_WARNING, DK_ERROR)), "-Werror=unused");
  EXPECT_EQ(owned(diagnostic_option_name(engine, OPT_Wpedantic, DK_PEDWARN, DK_ERROR)), "-Werror=pedantic");
  EXPECT_EQ(owned(diagnostic_option_name(engine, OPT_Wunused, DK_ERROR, DK_ERROR)), "-Wunused");
  EXPECT_EQ(owned(diagnostic_option_name(engine, 0, DK_WARNING, DK_ERROR)), "(null)");
  // The same call without an option gave null just above. With this flag set, a changed kind is
  // put down to plain -Werror, also from error to warning, while an unchanged error still names
  // nothing.
  engine->warnings_are_errors = true;
  EXPECT_EQ(owned(diagnostic_option_name(engine, 0, DK_WARNING, DK_ERROR)), "-Werror");
  EXPECT_EQ(owned(diagnostic_option_name(engine, 0, DK_PEDWARN, DK_ERROR)), "-Werror");
  EXPECT_EQ(owned(diagnostic_option_name(engine, 0, DK_ERROR, DK_WARNING)), "-Werror");
  EXPECT_EQ(owned(diagnostic_option_name(engine, 0, DK_ERROR, DK_ERROR)), "(null)");
}

// An address is the root, a manual page chosen for the option, and an index anchor made of the
// option's text without its first dash. Option 0 has no address.
TEST_F(OptionTexts, OptionAddressesOfDiagnostics) {
  std::string root = "https://docs.vorn-compiler.org/onlinedocs/";
  EXPECT_EQ(owned(diagnostic_option_url(engine, 0)), "(null)");
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_Wshadow)), root + "vorn/Warning-Options.html#index-Wshadow");
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_Wanalyzer_double_free)),
            root + "vorn/Static-Analyzer-Options.html#index-Wanalyzer-double-free");
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_flto_partition_eq)),
            root + "vorn/Optimize-Options.html#index-flto-partition=");
  // Fortran alone (also with the common class), and Fortran shared with C.
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_Wunused)),
            root + "fortix/Error-and-Warning-Options.html#index-Wunused");
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_Wampersand)),
            root + "fortix/Error-and-Warning-Options.html#index-Wampersand");
  EXPECT_EQ(owned(diagnostic_option_url(engine, OPT_Wmissing_include_dirs)),
            root + "vorn/Warning-Options.html#index-Wmissing-include-dirs");
}

// ---- Producer string ----

class ProducerText : public OptionFixture {
 protected:
  void SetUp() override {
    OptionFixture::SetUp();
    // Null lets the first producer() call and TearDown free the pointer without a check.
    decoded = nullptr;
  }
  void TearDown() override {
    free(decoded);
    OptionFixture::TearDown();
  }
  // May be called repeatedly in a test: it drops the array of the call before, then decodes into a
  // new one, which stays alive until the next call or TearDown.
  std::string producer(const std::vector<const char *> &words) {
    free(decoded);
    decode(words, OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON, &decoded, &decoded_count);
    return owned(producer_string("C17", decoded, decoded_count));
  }
  decoded_option *decoded;
  unsigned decoded_count = 0;
};

// With nothing to record the space after the version remains, whereas a list of options does not
// end with one. The input file x.c leaves no trace.
TEST_F(ProducerText, KeepsWhatChangesTheCode) {
  EXPECT_EQ(producer({}), "C17 12.4.0 ");
  EXPECT_EQ(producer({"x.c"}), "C17 12.4.0 ");
  EXPECT_EQ(producer({"-O2", "-g", "-fno-common", "--param=max-inline-insns-auto=5", "-mthumb", "x.c"}),
            "C17 12.4.0 -O2 -g -fno-common --param=max-inline-insns-auto=5 -mthumb");
  // The number is dropped: -flto=8 is recorded as -flto.
  EXPECT_EQ(producer({"-flto=8", "-O1"}), "C17 12.4.0 -flto -O1");
}

// Separate arguments such as "out.o" must go together with their option. -O3 stands last to show
// that recording goes on after the words left out.
TEST_F(ProducerText, LeavesOutNamesPathsDiagnosticsAndWarnings) {
  EXPECT_EQ(producer({"-o", "out.o", "-I", "inc", "-DX=1", "-UY", "-Lk", "-dumpbase", "b", "-dumpdir", "d/",
                      "-Wall", "-Wno-unused", "-MD", "-iquote", "q", "-fdump-tree-all",
                      "-fdiagnostics-color=never", "-fdiagnostics-show-caret", "-fverbose-asm", "-quiet", "-v",
                      "-w", "--sysroot=/s", "-fpreprocessed", "-fcompare-debug", "-nostdinc", "-O3"}),
            "C17 12.4.0 -O3");
  // Options of the no-record class.
  EXPECT_EQ(producer({"-mlibarch=armv7-a", "-Os"}), "C17 12.4.0 -Os");
}

// ---- Quoted option lists ----

class QuotedLists : public OptionFixture {
 protected:
  void SetUp() override {
    OptionFixture::SetUp();
    obstack_begin(&ob, 0);
  }
  void TearDown() override {
    // Null releases the whole obstack, including the lists and texts the test built on it.
    obstack_free(&ob, nullptr);
    OptionFixture::TearDown();
  }
  // Copies the words into strings of its own. The list ends with a null pointer that the count
  // does not include.
  std::vector<std::string> words(const char *text) {
    int count = -1;
    const char **list = parse_quoted_option_list(text, &ob, &count);
    std::vector<std::string> result(list, list + count);
    EXPECT_EQ(list[count], nullptr) << text;
    return result;
  }
  // prepend_xassembler_options leaves its text as an unfinished object on the obstack, so the
  // terminator is added here before the object is finished; otherwise the text would have no end.
  std::string prepended(const char *text) {
    prepend_xassembler_options(text, &ob);
    obstack_1grow(&ob, '\0');
    return static_cast<const char *>(obstack_finish(&ob));
  }
  obstack ob;
};

TEST_F(QuotedLists, WordsAndEscapedQuotes) {
  // The parentheses around the expected lists keep the commas inside the braces from splitting the
  // macro's arguments.
  typedef std::vector<std::string> words_t;
  // Text outside quotes is skipped. Within a word, a closing quote, an escaped quote and an
  // opening quote together stand for one quote character, so the word goes on as it's.
  EXPECT_EQ(words("'-c' 'it'\\''s'"), (words_t{"-c", "it's"}));
  EXPECT_EQ(words(""), words_t{});
  EXPECT_EQ(words("no quotes at all"), words_t{});
  EXPECT_EQ(words("'a'  junk 'b c' ''"), (words_t{"a", "b c", ""}));
  // The first quote opens the word, the next four characters are the escape for one quote, and the
  // last one closes it.
  EXPECT_EQ(words("''\\'''"), (words_t{"'"}));
  EXPECT_EQ(words("'x'\\''y'\\''z'"), (words_t{"x'y'z"}));
}

TEST_F(QuotedLists, AnUnterminatedWordIsFatal) {
  // The third text looks closed, but its last quote belongs to the escape and reopens the word.
  for (const char *text : {"'-c' 'open", "'", "'a'\\''"}) {
    // The fatal error ends the process, so each text runs in a child of its own. Status 0 would
    // mean that the parser had returned.
    child_outcome outcome = run_child([&] {
      engine->printer->buffer->stream = stderr;
      words(text);
      return 0;
    });
    EXPECT_EQ(outcome.status, 1) << text;
    EXPECT_EQ(outcome.err, "prog: fatal error: malformed 'COLLECT_VORN_OPTIONS'\ncompilation terminated.\n") << text;
  }
}

TEST_F(QuotedLists, AssemblerOptionsArePrefixed) {
  // Each word gets its own prefix, and a space comes before the first item too, so the result can
  // be appended directly to an existing list.
  EXPECT_EQ(prepended("'-a' 'b c'"), " '-Xassembler' '-a' '-Xassembler' 'b c'");
  EXPECT_EQ(prepended(""), "");
  // A quote in a word is written back escaped, so that the list reads back
  // into the same words.
  std::string list = prepended("'it'\\''s'");
  EXPECT_EQ(list, " '-Xassembler' 'it'\\''s'");
  // Parses on the obstack that holds the text itself, which works because prepended() has already
  // finished that object.
  EXPECT_EQ(words(list.c_str()), (std::vector<std::string>{"-Xassembler", "it's"}));
}

// Takes the address of the list pointer, because the first call replaces the null with a new list;
// the second call appends to that list.
TEST_F(QuotedLists, PushStringMakesTheListOnFirstUse) {
  option_string_list *list = nullptr;
  push_string(&list, "a");
  push_string(&list, "b");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(vec_length(list->items), 2u);
  EXPECT_STREQ((*list->items)[0], "a");
  EXPECT_STREQ((*list->items)[1], "b");
  // The vector is a separate allocation reached through the list, so it has to go first. The
  // strings are literals and are not freed.
  vec_release(list->items);
  free(list);
}

}  // namespace
