/*
 * Checks how a dependency record is filled and what comes out of it. The tests put targets,
 * prerequisites, a module and imports into a record, then compare the lists it holds, the make
 * rules written from it, or its binary saved form, byte for byte. Names are cleaned on the way in
 * and quoted on the way out, so list checks see unquoted text and rule checks see quoted text.
 * Order of calls matters: the vpath list goes in before the names it should shorten, and an
 * implicit target after explicit ones. The last tests reach the same code through a reader.
 */
#include "libprep/mkdeps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "libprep/reader-fixture.h"
#include "testlib/capture.h"

namespace {

// A record for one test, destroyed with it.
struct DepsTest : ::testing::Test {
  // gtest builds a new fixture object for each test, so a test starts with an empty record and
  // cannot see names added by another.
  deps_record *record = deps_create();
  ~DepsTest() override { deps_destroy(record); }

  // Keeps the order of NAMES, which the output depends on: the first prerequisite is the one that
  // gets no phony rule.
  void add_deps(const std::vector<const char *> &names) {
    for (const char *name : names) deps_add_dep(record, name);
  }
  // LIMIT is the column limit, with 0 for no wrapping. Module and phony rules are off unless a
  // test asks for them, so plain tests compare the main rule alone.
  std::string rules(unsigned limit, bool modules = false, bool phony = false) {
    return capture(
        [&](FILE *stream) { deps_write_make_rules(record, stream, limit, modules, phony); });
  }
};

// Copies the C strings into a vector so that a whole list can be compared at once, order and count
// included. The copies stay valid after the record is destroyed.
std::vector<std::string> names_of(const deps_name_list &list) {
  return std::vector<std::string>(list.names, list.names + list.count);
}

// A readable stream holding BYTES.
FILE *stream_of(const std::string &bytes) {
  // The temporary file is removed when it is closed, so a caller must fclose the stream it gets.
  FILE *stream = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), stream);
  // Moves back to the start, as reading would otherwise begin at the end of what was just written.
  // It is also the positioning call C requires between writing and reading one stream.
  rewind(stream);
  return stream;
}

// The result check sits inside the callback, so a failed write is reported as such and not only as
// a difference in the bytes.
std::string saved_form(const deps_record *record) {
  return capture([&](FILE *stream) { EXPECT_EQ(deps_write_binary(record, stream), 0); });
}

// Gives the eight bytes of LENGTH in the host's own byte order, the form in which the saved record
// holds its count and its name lengths.
std::string saved_length(uint64_t length) {
  return std::string(reinterpret_cast<const char *>(&length), sizeof length);
}

// ---- Line wrapping -------------------------------------------------------

TEST_F(DepsTest, LongListBreaksBeforeColumn72) {
  deps_push_target(record, "foo.o", true);
  add_deps({"src/module_a/file_01.h", "src/module_a/file_02.h", "src/module_a/file_03.h",
            "src/module_a/file_04.h", "src/module_a/file_05.h", "src/module_a/file_06.h"});
  // Each name has 22 characters. "foo.o:" and two names with their blanks reach column 52, and 52
  // + 22 = 74 is over 72, so the third name moves down. The next line holds three names, 69
  // columns, since 69 + 22 = 91 would be too wide. The " \" that ends a line is not counted.
  EXPECT_EQ(rules(72),
            "foo.o: src/module_a/file_01.h src/module_a/file_02.h \\\n"
            " src/module_a/file_03.h src/module_a/file_04.h src/module_a/file_05.h \\\n"
            " src/module_a/file_06.h\n");
}

struct WidthCase {
  unsigned limit;
  const char *expected;
};

// gtest finds this overload by argument-dependent lookup and uses it to show the parameter of a
// failing case, which would otherwise appear as raw bytes.
void PrintTo(const WidthCase &c, std::ostream *out) { *out << "limit " << c.limit; }

class DepsWidthTest : public DepsTest, public ::testing::WithParamInterface<WidthCase> {};

// "x.o:" and one 15-character name fill 20 columns. At limit 34 a second name does not fit, as 20
// + 15 = 35. At 35 it does, although the blank before it brings the line to 36 columns: the check
// leaves that blank out. This makes 34 and 35 the pair that pins the exact boundary.
TEST_P(DepsWidthTest, SmallLimitsAreRaisedTo34) {
  deps_push_target(record, "x.o", true);
  add_deps({"one/two/aaaaa.h", "one/two/bbbbb.h", "one/two/ccccc.h", "one/two/ddddd.h"});
  EXPECT_EQ(rules(GetParam().limit), GetParam().expected);
}

// Shared by the limits 1, 10, 33 and 34, which must give the same text, and by the reader test
// below that passes 10.
const char *const at_34 =
    "x.o: one/two/aaaaa.h \\\n one/two/bbbbb.h one/two/ccccc.h \\\n one/two/ddddd.h\n";

INSTANTIATE_TEST_SUITE_P(
    Limits, DepsWidthTest,
    ::testing::Values(
        WidthCase{1, at_34}, WidthCase{10, at_34}, WidthCase{33, at_34}, WidthCase{34, at_34},
        WidthCase{35,
                  "x.o: one/two/aaaaa.h one/two/bbbbb.h \\\n one/two/ccccc.h one/two/ddddd.h\n"},
        WidthCase{0, "x.o: one/two/aaaaa.h one/two/bbbbb.h one/two/ccccc.h one/two/ddddd.h\n"}));

// Zero means no limit and must not be raised to 34 like other small values. The 200 names make a
// line of several thousand characters, so a break at some hidden default width would show.
TEST_F(DepsTest, LimitZeroNeverBreaks) {
  deps_push_target(record, "big.o", true);
  std::string expected = "big.o:";
  for (int i = 0; i < 200; ++i) {
    std::string name = "include/header_" + std::to_string(i) + ".h";
    deps_add_dep(record, name.c_str());
    expected += " " + name;
  }
  EXPECT_EQ(rules(0), expected + "\n");
}

// A target alone gives no rule. The second call turns on module and phony rules as well, which add
// nothing here because the record has no module, no import and no second prerequisite.
TEST_F(DepsTest, NothingIsWrittenWithoutPrerequisites) {
  deps_push_target(record, "a.o", true);
  EXPECT_EQ(rules(72), "");
  EXPECT_EQ(rules(72, true, true), "");
}

// ---- Name clean-up -------------------------------------------------------

struct CleanCase {
  const char *vpath;  // or null
  const char *name;
  const char *cleaned;
};

void PrintTo(const CleanCase &c, std::ostream *out) {
  *out << '"' << c.name << "\" vpath \"" << (c.vpath ? c.vpath : "-") << '"';
}

class DepsCleanTest : public DepsTest, public ::testing::WithParamInterface<CleanCase> {};

// The stored lists are compared, not the written rules, so this shows that cleaning happens when a
// name is added. One name is used for both lists because targets and prerequisites must be cleaned
// alike.
TEST_P(DepsCleanTest, TargetsAndPrerequisitesAreCleaned) {
  const CleanCase &c = GetParam();
  // Has to come before the two additions below, since names are shortened as they enter the
  // record. A null vpath leaves the record without a list.
  if (c.vpath) deps_set_vpath_list(record, c.vpath);
  deps_add_dep(record, c.name);
  deps_push_target(record, c.name, false);
  EXPECT_EQ(names_of(record->prerequisites), std::vector<std::string>{c.cleaned});
  EXPECT_EQ(names_of(record->targets), std::vector<std::string>{c.cleaned});
}

// A vpath directory is removed before leading "./" parts, and is not tried again after them: with
// "src", "src/./x.h" becomes "./x.h" and then "x.h", while "./src/x.h" only loses its "./". A
// match must end at a slash, so "srcdir/x.h" stays whole. Only leading "./" parts go, which is why
// "a/./b.h" is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, DepsCleanTest,
    ::testing::Values(
        CleanCase{nullptr, "./././a.h", "a.h"}, CleanCase{nullptr, ".//a.h", "a.h"},
        CleanCase{nullptr, "././/./b/c.h", "b/c.h"}, CleanCase{nullptr, "a/./b.h", "a/./b.h"},
        CleanCase{nullptr, "../x.h", "../x.h"}, CleanCase{nullptr, ".h", ".h"},
        CleanCase{"src", "src/x.h", "x.h"}, CleanCase{"src", "src/../x.h", "src/../x.h"},
        CleanCase{"src", "srcdir/x.h", "srcdir/x.h"}, CleanCase{"src", "src/./x.h", "x.h"},
        CleanCase{"src", "./src/x.h", "src/x.h"},
        // The last directory given is tried first.
        CleanCase{"a:a/b", "a/b/x.h", "x.h"}, CleanCase{"a/b:a", "a/b/x.h", "b/x.h"},
        // A directory followed by "../" gives way to the next.
        CleanCase{"src:src/..", "src/../x.h", "x.h"},
        // Empty pieces never strip the root of an absolute name.
        CleanCase{"src::", "/usr/x.h", "/usr/x.h"}, CleanCase{":src", "src/y.h", "y.h"},
        // Nothing left: the name stays as given.
        CleanCase{nullptr, ".//", ".//"}, CleanCase{"src", "src/", "src/"}));

// Three colons make four pieces, with the one after the final colon counted too. Empty pieces keep
// their place in the array with length 0.
TEST_F(DepsTest, VpathListKeepsEmptyPieces) {
  deps_set_vpath_list(record, "a::bc:");
  // Fatal on a mismatch, because the loop below indexes four entries and would read past a shorter
  // array.
  ASSERT_EQ(record->vpath_count, 4u);
  const char *texts[] = {"a", "", "bc", ""};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(record->vpath[i].text, texts[i]);
    EXPECT_EQ(record->vpath[i].length, strlen(texts[i]));
  }
}

// ---- Quoting for make ----------------------------------------------------

struct QuoteCase {
  const char *name;
  const char *quoted;
};

void PrintTo(const QuoteCase &c, std::ostream *out) {
  *out << ::testing::PrintToString(std::string(c.name));
}

class DepsQuoteTest : public DepsTest, public ::testing::WithParamInterface<QuoteCase> {};

// The target is pushed with true, which asks for quoting on output. With limit 0 the rule stays on
// one line, so the expected text is just the quoted name on both sides of the colon.
TEST_P(DepsQuoteTest, TargetsAndPrerequisitesAreQuoted) {
  deps_push_target(record, GetParam().name, true);
  deps_add_dep(record, GetParam().name);
  std::string quoted = GetParam().quoted;
  EXPECT_EQ(rules(0), quoted + ": " + quoted + "\n");
}

// For a blank, n backslashes before it become 2n + 1: one gives three, two give five. "#" gets a
// single backslash and those before it are left alone, so one becomes two in all. "$" is doubled.
// In the last case the pair before "x" is copied, and only the one before the final blank is
// doubled.
INSTANTIATE_TEST_SUITE_P(
    Names, DepsQuoteTest,
    ::testing::Values(QuoteCase{"plain.h", "plain.h"}, QuoteCase{"a b", "a\\ b"},
                      QuoteCase{"a\tb", "a\\\tb"}, QuoteCase{"x#y", "x\\#y"},
                      QuoteCase{"$(x)", "$$(x)"}, QuoteCase{"a b#c$d", "a\\ b\\#c$$d"},
                      // Backslashes right before a blank are doubled, then
                      // the blank gets its own.
                      QuoteCase{"a\\ b", "a\\\\\\ b"}, QuoteCase{"a\\\\ b", "a\\\\\\\\\\ b"},
                      QuoteCase{"a\\\tb", "a\\\\\\\tb"},
                      // Other backslashes are copied.
                      QuoteCase{"a\\b", "a\\b"}, QuoteCase{"a\\", "a\\"},
                      QuoteCase{"a\\#b", "a\\\\#b"}, QuoteCase{"\\\\x\\ ", "\\\\x\\\\\\ "}));

// Each of the 5000 blanks turns into two characters and the "$" into two more, so a 5001-character
// name is written as 10002. The "$" at the end shows that the tail survives the growth.
TEST_F(DepsTest, LongNamesGrowTheQuotingBuffer) {
  std::string name(5000, ' ');
  name += "$";
  deps_push_target(record, "t.o", true);
  deps_add_dep(record, name.c_str());
  std::string quoted;
  for (int i = 0; i < 5000; ++i) quoted += "\\ ";
  EXPECT_EQ(rules(0), "t.o: " + quoted + "$$\n");
}

// Passing false marks a target as already quoted. Such targets are moved ahead of the others, so
// one number, quoted_count, splits the list: here indexes 0 and 1 are written as they stand, and
// indexes 2 and 3 are quoted.
TEST_F(DepsTest, AlreadyQuotedTargetsLeadAndAreWrittenAsGiven) {
  deps_push_target(record, "a b", true);
  deps_push_target(record, "b$", true);
  deps_push_target(record, "c\\ d", false);
  deps_push_target(record, "$$e", false);
  deps_add_dep(record, "x.c");
  EXPECT_EQ(record->quoted_count, 2u);
  EXPECT_EQ(names_of(record->targets), (std::vector<std::string>{"c\\ d", "$$e", "a b", "b$"}));
  EXPECT_EQ(rules(0), "c\\ d $$e a\\ b b$$: x.c\n");
}

// The count of already-quoted targets does not wrap at 65536.
TEST_F(DepsTest, ManyAlreadyQuotedTargetsStayUnquoted) {
  // Four more than 65536, so a 16-bit count would come out as 4 and nearly all targets would be
  // quoted a second time.
  const size_t count = 65540;
  for (size_t i = 0; i < count; ++i) deps_push_target(record, "$$", false);
  deps_add_dep(record, "x.c");
  EXPECT_EQ(record->quoted_count, count);
  std::string text = rules(0);
  // A "$$" that was quoted again would be written as "$$$$", which contains this run of three.
  EXPECT_EQ(text.find("$$$"), std::string::npos);
  // Each target takes two characters and a blank follows all but the last: 3 * count - 1. The
  // ending ": x.c" with its newline adds 6, which gives 3 * count + 5.
  EXPECT_EQ(text.size(), count * 3 + 5);
}

// ---- Implicit target -----------------------------------------------------

struct ImplicitCase {
  const char *source;
  const char *target;
};

void PrintTo(const ImplicitCase &c, std::ostream *out) { *out << '"' << c.source << '"'; }

class DepsImplicitTest : public DepsTest, public ::testing::WithParamInterface<ImplicitCase> {};

// The directory is dropped first and the suffix is then sought in what remains, so the dot in
// "a.d/src" is not taken for a suffix. Only the last suffix is replaced: "x.tar.gz" gives
// "x.tar.o". An empty source name gives "-" with no suffix added.
TEST_P(DepsImplicitTest, ObjectNamedAfterSource) {
  deps_add_implicit_target(record, GetParam().source);
  EXPECT_EQ(names_of(record->targets), std::vector<std::string>{GetParam().target});
  // The derived name counts as unquoted, so a blank in it is escaped when the rules are written.
  EXPECT_EQ(record->quoted_count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, DepsImplicitTest,
                         ::testing::Values(ImplicitCase{"", "-"},
                                           ImplicitCase{"dir/file.c", "file.o"},
                                           ImplicitCase{"Makefile", "Makefile.o"},
                                           ImplicitCase{"a.d/src", "src.o"},
                                           ImplicitCase{"x.tar.gz", "x.tar.o"},
                                           ImplicitCase{"/abs/dir/my file.cc", "my file.o"}));

// The implicit name is a fallback: once a target has been given, the call changes nothing. It
// therefore has to follow the explicit targets.
TEST_F(DepsTest, ImplicitTargetOnlyWithoutTargets) {
  deps_push_target(record, "given.o", true);
  deps_add_implicit_target(record, "file.c");
  EXPECT_EQ(names_of(record->targets), std::vector<std::string>{"given.o"});
}

// The stored target is "my file.o". The backslash shows up only in the rule, and the directory is
// kept for the prerequisite but not for the target.
TEST_F(DepsTest, ImplicitTargetIsQuotedOnOutput) {
  deps_add_implicit_target(record, "dir/my file.c");
  deps_add_dep(record, "dir/my file.c");
  EXPECT_EQ(rules(72), "my\\ file.o: dir/my\\ file.c\n");
}

// ---- Phony targets -------------------------------------------------------

TEST_F(DepsTest, PhonyRuleForEveryPrerequisiteButTheFirst) {
  // The first prerequisite is normally the source itself. An empty rule for each later one lets
  // make carry on when a header has been deleted, instead of stopping for lack of a rule to build
  // it.
  deps_push_target(record, "a.o", true);
  add_deps({"a.c", "b.h"});
  EXPECT_EQ(rules(72, false, true), "a.o: a.c b.h\nb.h:\n");
  EXPECT_EQ(rules(72, false, false), "a.o: a.c b.h\n");
}

// A phony rule must spell a name just as the main rule does, or make would treat the two as
// different files.
TEST_F(DepsTest, PhonyRulesAreQuoted) {
  deps_push_target(record, "a.o", true);
  add_deps({"a.c", "c d.h", "$x.h"});
  EXPECT_EQ(rules(72, false, true), "a.o: a.c c\\ d.h $$x.h\nc\\ d.h:\n$$x.h:\n");
}

TEST_F(DepsTest, SinglePrerequisiteHasNoPhonyRule) {
  deps_push_target(record, "a.o", true);
  deps_add_dep(record, "a.c");
  EXPECT_EQ(rules(72, false, true), "a.o: a.c\n");
}

// ---- Module rules --------------------------------------------------------

struct DepsModuleTest : DepsTest {
  // Gives each module test one target and one source, so the main rule is present and the
  // order-only rule has a target to name.
  void SetUp() override {
    deps_push_target(record, "m.o", true);
    deps_add_dep(record, "m.cc");
  }
};

// The interface file joins m.o as a target both for the source and for the imports. "hello.c++m"
// is a phony name that leads to the interface file, so importers need not know its path. The "|"
// makes m.o an order-only prerequisite: it is built first, but its being newer does not make the
// interface file out of date.
TEST_F(DepsModuleTest, InterfaceUnitWithImports) {
  deps_add_module_target(record, "hello", "cache/hello.cmi", false);
  deps_push_module_import(record, "foo");
  deps_push_module_import(record, "bar.baz");
  EXPECT_EQ(rules(0, true),
            "m.o cache/hello.cmi: m.cc\n"
            "m.o cache/hello.cmi: foo.c++m bar.baz.c++m\n"
            "hello.c++m: cache/hello.cmi\n"
            ".PHONY: hello.c++m\n"
            "cache/hello.cmi:| m.o\n"
            "CXX_IMPORTS += foo.c++m bar.baz.c++m\n");
}

// With module rules off, even the main rule leaves out the interface file, so the output is that
// of an ordinary source.
TEST_F(DepsModuleTest, ModuleRulesOnlyWhenAskedFor) {
  deps_add_module_target(record, "hello", "cache/hello.cmi", false);
  deps_push_module_import(record, "foo");
  EXPECT_EQ(rules(0, false), "m.o: m.cc\n");
}

// The final true marks a header unit. Its interface file is still a target of the main rule and
// still has a phony name, but no rule ties it to m.o.
TEST_F(DepsModuleTest, HeaderUnitHasNoOrderOnlyRule) {
  deps_add_module_target(record, "./h.h", "cache/h.h.cmi", true);
  EXPECT_EQ(rules(0, true),
            "m.o cache/h.h.cmi: m.cc\n"
            "./h.h.c++m: cache/h.h.cmi\n"
            ".PHONY: ./h.h.c++m\n");
}

// A null file name leaves nothing to build for the module, so its own name does not appear at all.
// The imports are still prerequisites of m.o.
TEST_F(DepsModuleTest, ModuleWithoutInterfaceFileHasNoTargetRules) {
  deps_add_module_target(record, "hello", nullptr, false);
  deps_push_module_import(record, "foo");
  EXPECT_EQ(rules(0, true),
            "m.o: m.cc\n"
            "m.o: foo.c++m\n"
            "CXX_IMPORTS += foo.c++m\n");
}

// The blank, "#" and "$" are escaped in each place the names appear, including the variable
// assignment. The ".c++m" suffix follows the quoted name unchanged.
TEST_F(DepsModuleTest, ModuleNamesAreQuotedWithTheirSuffix) {
  deps_add_module_target(record, "my mod", "my#mod.cmi", false);
  deps_push_module_import(record, "a$b");
  EXPECT_EQ(rules(0, true),
            "m.o my\\#mod.cmi: m.cc\n"
            "m.o my\\#mod.cmi: a$$b.c++m\n"
            "my\\ mod.c++m: my\\#mod.cmi\n"
            ".PHONY: my\\ mod.c++m\n"
            "my\\#mod.cmi:| m.o\n"
            "CXX_IMPORTS += a$$b.c++m\n");
}

// The phony name has 25 + 5 = 30 characters. With its colon it fills 31 columns, and 31 + 5 for
// "a.cmi" passes 34. After ".PHONY:" the sum is 7 + 30 = 37, so that line breaks as well.
TEST_F(DepsModuleTest, ModuleLinesWrap) {
  std::string name(25, 'x');
  deps_add_module_target(record, name.c_str(), "a.cmi", false);
  std::string target = name + ".c++m";
  EXPECT_EQ(rules(34, true), "m.o a.cmi: m.cc\n" + target + ": \\\n a.cmi\n.PHONY: \\\n " + target +
                                 "\na.cmi:| m.o\n");
}

// The heading counts towards the width: "CXX_IMPORTS +=" takes 14 columns and alpha.c++m brings it
// to 25. Adding 9 for beta.c++m gives exactly 34, which still fits; gamma.c++m does not. Only this
// line is searched for, as the import rule before it wraps separately.
TEST_F(DepsModuleTest, ImportListContinuesAfterItsHeading) {
  for (const char *name : {"alpha", "beta", "gamma", "delta"})
    deps_push_module_import(record, name);
  std::string text = rules(34, true);
  EXPECT_NE(text.find("CXX_IMPORTS += alpha.c++m beta.c++m \\\n gamma.c++m delta.c++m\n"),
            std::string::npos)
      << text;
}

// Of the two targets only the first is named after "|", and as it came already quoted, its single
// "$" is not doubled. With no prerequisites there is no main rule, yet the module rules are still
// written.
TEST_F(DepsTest, OrderOnlyRuleTakesTheFirstTargetAsWritten) {
  deps_push_target(record, "a$", false);
  deps_push_target(record, "b$", true);
  deps_add_module_target(record, "m", "m.cmi", false);
  EXPECT_EQ(rules(0, true), "m.c++m: m.cmi\n.PHONY: m.c++m\nm.cmi:| a$\n");
}

// The order-only rule needs a target to name, so it is left out instead of being written with
// nothing after the "|".
TEST_F(DepsTest, ModuleWithoutTargetsHasNoOrderOnlyRule) {
  deps_add_module_target(record, "m", "m.cmi", false);
  EXPECT_EQ(rules(0, true), "m.c++m: m.cmi\n.PHONY: m.c++m\n");
}

// ---- Broken invariants ---------------------------------------------------

TEST_F(DepsTest, SecondModuleTargetIsAnInternalError) {
  deps_add_module_target(record, "a", "a.cmi", false);
  // The statement runs in a child process, which must die with the function's name in its error
  // output. The record in this process keeps its one module target.
  EXPECT_DEATH(deps_add_module_target(record, "b", "b.cmi", false), "deps_add_module_target");
}

// An empty name must be refused on entry: it would be invisible in a rule, and the restoring code
// rejects a saved name of length 0.
TEST_F(DepsTest, EmptyPrerequisiteIsAnInternalError) {
  EXPECT_DEATH(deps_add_dep(record, ""), "deps_add_dep");
}

TEST(DepsLifetime, DestroyAcceptsNull) { deps_destroy(nullptr); }

// ---- Save and restore ----------------------------------------------------

TEST_F(DepsTest, SavedFormIsCountThenLengthsAndBytes) {
  // The saved form is 31 bytes: 8 for the count, 8 + 3 for the first name and 8 + 4 for the
  // second. No terminator is stored, so the length is the only mark of where a name ends.
  add_deps({"a.h", "bc.h"});
  EXPECT_EQ(saved_form(record),
            saved_length(2) + saved_length(3) + "a.h" + saved_length(4) + "bc.h");
}

// The name passed as self is dropped while the others keep their order, so a file restoring a
// saved list does not come to depend on itself.
TEST_F(DepsTest, RoundTripAddsAllButSelf) {
  add_deps({"main.h", "sub dir/b.h", "c.h", "d.h"});
  FILE *stream = stream_of(saved_form(record));
  deps_record *restored = deps_create();
  EXPECT_EQ(deps_read_binary(restored, stream, "c.h"), 0);
  EXPECT_EQ(names_of(restored->prerequisites),
            (std::vector<std::string>{"main.h", "sub dir/b.h", "d.h"}));
  fclose(stream);
  deps_destroy(restored);
}

// With a null self the names are read and discarded. The stream must still end up just past them,
// so that whatever was saved next can be read: here the four bytes of "tail".
TEST_F(DepsTest, RestoreWithoutSelfReadsButAddsNothing) {
  add_deps({"a.h", "b.h"});
  std::string saved = saved_form(record);
  FILE *stream = stream_of(saved + "tail");
  EXPECT_EQ(deps_read_binary(record, stream, nullptr), 0);
  EXPECT_EQ(record->prerequisites.count, 2u);
  // Zero-filled and longer than the text, so the four bytes read are followed by a NUL and can be
  // compared as a string.
  char rest[8] = {};
  EXPECT_EQ(fread(rest, 1, sizeof rest, stream), 4u);
  EXPECT_STREQ(rest, "tail");
  fclose(stream);
}

// Both kinds of self are tried because a null self adds no names and so might seem to need no
// record. It fails all the same.
TEST_F(DepsTest, RestoreWithoutARecordFails) {
  add_deps({"a.h"});
  std::string saved = saved_form(record);
  for (const char *self : {"self", static_cast<const char *>(nullptr)}) {
    FILE *stream = stream_of(saved);
    EXPECT_EQ(deps_read_binary(nullptr, stream, self), -1) << (self ? self : "(no self)");
    fclose(stream);
  }
}

TEST_F(DepsTest, EmptyRecordRoundTrips) {
  std::string saved = saved_form(record);
  EXPECT_EQ(saved, saved_length(0));
  FILE *stream = stream_of(saved);
  EXPECT_EQ(deps_read_binary(record, stream, "self"), 0);
  EXPECT_EQ(record->prerequisites.count, 0u);
  fclose(stream);
}

// The two names make 50 bytes, so the cuts run from 0 to 49 and fall inside the count, inside both
// lengths, between fields and inside both names. Cut 0 shows that an empty stream is an error and
// not an empty record. A fresh record is used each time because a cut may come after a name was
// already added.
TEST_F(DepsTest, EveryTruncationFailsWithMinusOne) {
  add_deps({"a.h", "long/name/of/a/header.h"});
  std::string saved = saved_form(record);
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    FILE *stream = stream_of(saved.substr(0, cut));
    deps_record *restored = deps_create();
    EXPECT_EQ(deps_read_binary(restored, stream, "self"), -1) << "cut at " << cut;
    fclose(stream);
    deps_destroy(restored);
  }
}

struct CorruptCase {
  const char *what;
  std::string bytes;
};

void PrintTo(const CorruptCase &c, std::ostream *out) { *out << c.what; }

class DepsCorruptTest : public DepsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(DepsCorruptTest, RestoreFailsWithMinusOne) {
  FILE *stream = stream_of(GetParam().bytes);
  EXPECT_EQ(deps_read_binary(record, stream, "self"), -1);
  fclose(stream);
}

// The name with a NUL is built with an explicit length, as the string would otherwise stop after
// "a". The huge lengths promise far more than the stream holds, and UINT64_MAX plus one for a
// terminator wraps to 0. The huge count is followed by one good name, so the failure comes when
// the second is missing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DepsCorruptTest,
    ::testing::Values(CorruptCase{"empty name", saved_length(1) + saved_length(0)},
                      CorruptCase{"name holding a NUL",
                                  saved_length(1) + saved_length(3) + std::string("a\0b", 3)},
                      CorruptCase{"huge length", saved_length(1) + saved_length(uint64_t(1) << 62) +
                                                     std::string(100, 'x')},
                      CorruptCase{"largest length",
                                  saved_length(1) + saved_length(UINT64_MAX) + "x"},
                      CorruptCase{"huge count", saved_length(UINT64_MAX) + saved_length(1) + "a"}),
    [](const ::testing::TestParamInfo<CorruptCase> &info) {
      // gtest accepts only letters, digits and underscores in test names, so blanks are dropped:
      // "huge count" becomes "hugecount". Two cases must not become equal this way.
      std::string name;
      for (const char *p = info.param.what; *p; ++p)
        if (*p != ' ') name += *p;
      return name;
    });

TEST_F(DepsTest, FailedWriteReturnsMinusOne) {
  add_deps({"a.h"});
  // Opened for reading only, so that writing to the stream fails.
  FILE *stream = fopen("/dev/null", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(deps_write_binary(record, stream), -1);
  fclose(stream);
}

// ---- Rules of a reader's record -------------------------------------------

struct EmitCase {
  uint8_t modules;
  uint8_t phony_targets;
  const char *expected;
};

// The fields are cast because a uint8_t would be printed as a character, which for 0 and 1 is not
// visible.
void PrintTo(const EmitCase &c, std::ostream *out) {
  *out << "modules " << int(c.modules) << " phony " << int(c.phony_targets);
}

// A reader whose dependency record belongs to the test.
class DepsEmitReaderTest : public ReaderFixture {
 protected:
  void TearDown() override {
    // The record is the test's: the reader does not free it here.
    deps_destroy(reader->deps);
    // Cleared before the base class runs its own teardown, so that nothing there can reach the
    // destroyed record. A test that made no record passes through here with a null pointer, which
    // deps_destroy accepts.
    reader->deps = nullptr;
    ReaderFixture::TearDown();
  }
  std::string emitted(unsigned limit) {
    return capture([&](FILE *stream) { deps_emit_rules(reader, stream, limit); });
  }
};

class DepsEmitTest : public DepsEmitReaderTest, public ::testing::WithParamInterface<EmitCase> {};

// All four cases use the same record and differ only in the two reader options. With both on, the
// phony rule for b.h comes after the main rule and before the module rules.
TEST_P(DepsEmitTest, ReaderOptionsChooseTheRules) {
  reader->deps = deps_create();
  deps_add_implicit_target(reader->deps, "src/m.cc");
  deps_add_dep(reader->deps, "src/m.cc");
  deps_add_dep(reader->deps, "./b.h");
  deps_add_module_target(reader->deps, "m", "m.cmi", false);
  reader->opts.dep_modules = GetParam().modules;
  reader->opts.dep_phony_targets = GetParam().phony_targets;
  EXPECT_EQ(emitted(0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DepsEmitTest,
    ::testing::Values(
        EmitCase{0, 0, "m.o: src/m.cc b.h\n"}, EmitCase{0, 1, "m.o: src/m.cc b.h\nb.h:\n"},
        EmitCase{1, 0, "m.o m.cmi: src/m.cc b.h\nm.c++m: m.cmi\n.PHONY: m.c++m\nm.cmi:| m.o\n"},
        EmitCase{1, 1,
                 "m.o m.cmi: src/m.cc b.h\nb.h:\nm.c++m: m.cmi\n.PHONY: m.c++m\n"
                 "m.cmi:| m.o\n"}));

TEST_F(DepsEmitReaderTest, ColumnLimitIsPassedOn) {
  reader->deps = deps_create();
  deps_push_target(reader->deps, "x.o", true);
  for (const char *name :
       {"one/two/aaaaa.h", "one/two/bbbbb.h", "one/two/ccccc.h", "one/two/ddddd.h"})
    deps_add_dep(reader->deps, name);
  // A limit of 10 is raised to 34 here too, so the result is the same text as for a bare record.
  EXPECT_EQ(emitted(10), at_34);
}

// An option that asks for rules must not matter when there is no record to write them from.
TEST_F(DepsEmitReaderTest, NothingWithoutARecord) {
  reader->opts.dep_phony_targets = 1;
  EXPECT_EQ(emitted(72), "");
}

}  // namespace

// The reader's own dependency output: the record is made on first request
// and released with the reader; the rules wrap at 72 columns.
TEST_F(ReaderFixture, ReaderRecordsAndWritesItsDependencies) {
  // Fatal checks guard the pointer, since the steps below depend on whether a record exists at
  // this moment.
  ASSERT_EQ(reader->deps, nullptr);
  deps_add_main_target(reader, "dir/main.c");
  ASSERT_NE(reader->deps, nullptr);
  deps_add_dependency(reader, "dir/main.c");
  std::string header(60, 'h');
  deps_add_dependency(reader, (header + ".h").c_str());
  deps_add_dependency(reader, "./x.h");
  std::string text = capture([&](FILE *stream) { deps_write_rules(reader, stream); });
  // "main.o: dir/main.c" fills 18 columns, and 18 + 62 for the long header passes 72, so it moves
  // down. It then ends at column 63, where "x.h" still fits. The target is named after the source
  // without its directory, and "./" is gone from "x.h".
  EXPECT_EQ(text, "main.o: dir/main.c \\\n " + header + ".h x.h\n");
  free_deps(reader);
  EXPECT_EQ(reader->deps, nullptr);
  // After free_deps the pointer is null again, so this addition has to create a second record.
  deps_add_dependency(reader, "y.h");
  ASSERT_NE(reader->deps, nullptr);
  // The reader releases a record it still holds.
}
