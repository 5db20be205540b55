// The spec store: built-in specs, definitions, spec files, self specs.
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "testlib/capture.h"
#include "testlib/vorn-fixture.h"

namespace {

// Fills the spec store from the built-in tables, from single definitions, from spec files and from
// self specs, then checks it by looking up values or walking the list from spec_list. Most tests
// write a small spec file with read_text and compare what value_of returns. Later reads within a
// test build on what earlier ones defined, so their order is part of the test. Files that must be
// rejected are read in a child process, since the error ends it.
class SpecStoreTest : public DriverTest {
 protected:
  std::string value_of(const char *name) {
    spec_entry *entry = lookup_spec(name, strlen(name));
    return entry ? *entry->value_slot : "<none>";
  }

  std::vector<std::string> list_names() {
    std::vector<std::string> names;
    for (spec_entry *entry = spec_list; entry; entry = entry->next) names.push_back(entry->name);
    return names;
  }

  // Each call writes the same file.specs anew. The false argument marks the file as not the main
  // one, so % directives work in it, and "user" decides whether its specs count as user-defined.
  std::string read_text(const std::string &text, bool user = true) {
    std::string path = dir.write("file.specs", text);
    read_spec_file(path.c_str(), false, user);
    return path;
  }

  TempDir dir;
};

TEST_F(SpecStoreTest, BuiltinSpecsAreInstalledInListOrder) {
  init_builtin_specs();
  std::vector<std::string> names = list_names();
  ASSERT_EQ(names.size(), 50u);
  EXPECT_EQ(names.front(), "asm");
  // The static specs come first and the target's own follow, so static_spec_count is the index of
  // the first target spec.
  EXPECT_EQ(names[static_spec_count - 1], "self_spec");
  EXPECT_EQ(names[static_spec_count], "subtarget_cpp_spec");
  EXPECT_EQ(names.back(), "fbsd_dynamic_linker");
  EXPECT_EQ(value_of("fbsd_dynamic_linker"), "/libexec/ld-elf.so.1");
  EXPECT_EQ(value_of("linker"), "wrapld2");
  EXPECT_EQ(value_of("version"), "12.4.0");
  EXPECT_EQ(value_of("multilib"), ". ;");
  EXPECT_EQ(value_of("startfile_prefix_spec"), "/usr/lib/ ");
  // Searching backwards from position 0 can only match at the start, so a result of 0 means
  // "begins with this text".
  EXPECT_EQ(value_of("link").rfind("%{!static|static-pie:--eh-frame-hdr} ", 0), 0u);
  EXPECT_EQ(value_of("libvorn"),
            "%{static|static-libvorn|static-pie:-lvorn -lvorn_eh}%{!static:%{!static-libvorn:"
            "%{!static-pie:%{!shared-libvorn:-lvorn --push-state --as-needed -lvorn_s --pop-state}"
            "%{shared-libvorn:-lvorn_s%{!shared: -lvorn}}}}}");
  // A second installation changes nothing.
  init_builtin_specs();
  EXPECT_EQ(list_names().size(), 50u);
}

TEST_F(SpecStoreTest, ListWithoutBuiltinInstallationHasOnlyTheStaticEntries) {
  define_spec("foo", "bar", false);
  std::vector<std::string> names = list_names();
  ASSERT_EQ(names.size(), static_cast<size_t>(static_spec_count + 1));
  EXPECT_EQ(names.front(), "foo");  // later definitions come first
  EXPECT_EQ(names[1], "asm");
  // Without the installation libvorn still has its plain default; the long conditional text and
  // the target specs such as asm_cpu_spec come with init_builtin_specs.
  EXPECT_EQ(value_of("libvorn"), "-lvorn");
  EXPECT_EQ(value_of("asm_cpu_spec"), "<none>");
}

TEST_F(SpecStoreTest, DefineAppendsAfterPlusAndBlank) {
  // A plus followed by a blank appends and keeps that blank: "bar" and " baz" give "bar baz".
  // Without the blank, as in the next file, the plus is ordinary text and the whole value is
  // replaced.
  read_text("*foo:\nbar\n\n*foo:\n+ baz\n");
  EXPECT_EQ(value_of("foo"), "bar baz");
  read_text("*foo:\n+baz");
  EXPECT_EQ(value_of("foo"), "+baz");
  spec_entry *entry = lookup_spec("foo", 3);
  EXPECT_TRUE(entry->user_defined);
  EXPECT_TRUE(entry->owned);
}

TEST_F(SpecStoreTest, SetStaticSpecReplacesABuiltinValue) {
  // The spec is named by the address of its variable, and both the list entry and the variable
  // show the new value. The literal goes with false, the heap copy below with true.
  set_static_spec(&linker_spec, "ld", false);
  EXPECT_EQ(value_of("linker"), "ld");
  EXPECT_STREQ(linker_spec, "ld");
  set_static_spec(&linker_spec, checked_strdup("wrapld2"), true);
  EXPECT_EQ(value_of("linker"), "wrapld2");
}

// Only the static specs are set through their slots: an unknown slot is
// an internal error, and so is a target spec's, though its spec is
// installed with the built-in ones.  (The child prints no backtrace, which
// would only cost time here.)
TEST_F(SpecStoreTest, SetStaticSpecOfAnotherSlotIsAnInternalError) {
  init_builtin_specs();
  spec_entry *target = lookup_spec("asm_cpu_spec", strlen("asm_cpu_spec"));
  ASSERT_NE(target, nullptr);
  const char *unknown = nullptr;
  for (const char **slot : {&unknown, target->value_slot}) {
    child_outcome outcome = in_child([&] {
      set_backtrace_provider(nullptr);
      set_static_spec(slot, "x", false);
    });
    EXPECT_EQ(outcome.status, 4);
    EXPECT_NE(outcome.err.find("internal compiler error: set_static_spec"), std::string::npos) << outcome.err;
  }
}

TEST_F(SpecStoreTest, DumpedSpecsReadBackToTheSameValues) {
  init_builtin_specs();
  std::map<std::string, std::string> before;
  for (spec_entry *entry = spec_list; entry; entry = entry->next)
    before[entry->name] = *entry->value_slot;
  // Kept separately because the link command is not an entry of the list; the dump writes it after
  // the last one.
  std::string link_command = link_command_spec;
  std::string dump = capture([](FILE *out) { print_specs(out); });
  EXPECT_EQ(dump.rfind("*asm:\n", 0), 0u);
  EXPECT_NE(dump.find("\n\n*fbsd_dynamic_linker:\n/libexec/ld-elf.so.1\n\n*link_command:\n"),
            std::string::npos);

  // Empties the store first, so that the values compared below come from the dump and not from the
  // earlier installation.
  reset_spec_store();
  read_text(dump);
  // The format cannot carry white space at the start of a value.
  auto trimmed = [](const std::string &s) { return s.substr(s.find_first_not_of(" \t") == std::string::npos ? s.size() : s.find_first_not_of(" \t")); };
  for (const auto &spec : before) EXPECT_EQ(value_of(spec.first.c_str()), trimmed(spec.second)) << spec.first;
  EXPECT_EQ(link_command_spec, link_command);
  // An empty value has to come back as an empty spec, not as a missing one.
  EXPECT_EQ(value_of("asm_debug_option"), "");
}

TEST_F(SpecStoreTest, CarriageReturnsCommentsAndBlankLines) {
  // "\r\n" and a lone "\r" both end a line. The backslash joins "value" with " two", and the
  // comment is cut from the "#" on, which leaves the blank before it: "value two ".
  read_text("# comment\r\n*one:\r\nvalue one\r\n\r\n*two:\rvalue\\\r\n two # tail\r\n\r\n");
  EXPECT_EQ(value_of("one"), "value one");
  EXPECT_EQ(value_of("two"), "value two ");
  read_text("\r*three:\nx\ry\n");
  EXPECT_EQ(value_of("three"), "x\ny");
}

TEST_F(SpecStoreTest, EmptyBodiesAndNamesWithBlanks) {
  // Blank lines right after the name give an empty value, and blanks between a name and its colon
  // are not part of the name.
  read_text("*empty:\n\n\n*next  :\nvalue\n");
  EXPECT_EQ(value_of("empty"), "");
  EXPECT_EQ(value_of("next"), "value");
}

TEST_F(SpecStoreTest, OtherNamesBecomeCompilerRows) {
  read_text(".foo:\n@c\n\n*link_command:\nmylink %o\n");
  // Only ".foo" adds a row. "link_command" has a star and sets the link command instead, as does
  // the empty name in the second file. The row after the last one must keep its null suffix as the
  // end mark.
  EXPECT_EQ(compiler_count, default_compiler_count + 1);
  EXPECT_STREQ(compiler_table[compiler_count - 1].suffix, ".foo");
  EXPECT_STREQ(compiler_table[compiler_count - 1].spec, "@c");
  EXPECT_EQ(compiler_table[compiler_count].suffix, nullptr);
  EXPECT_STREQ(link_command_spec, "mylink %o");
  read_text(":\nanother link");
  EXPECT_STREQ(link_command_spec, "another link");
}

TEST_F(SpecStoreTest, RenameKeepsTheOldValueUnderTheNewName) {
  std::string old_value = value_of("link");
  // The rename frees "link" for a new definition, which can then refer to the old text. The
  // reference is stored as written and not expanded.
  read_text("%rename link old_link\n*link:\n%(old_link) -foo\n");
  EXPECT_EQ(value_of("old_link"), old_value);
  EXPECT_EQ(value_of("link"), "%(old_link) -foo");
}

TEST_F(SpecStoreTest, RenameToTheSameNameDoesNothing) {
  read_text("%rename asm asm\n");
  // Renaming onto another existing spec is fatal, so a spec's own name has to be let through as a
  // special case.
  EXPECT_EQ(value_of("asm").rfind("%{mbig-endian:-EB}", 0), 0u);
}

TEST_F(SpecStoreTest, MainSpecFileHasNoDirectives) {
  std::string path = dir.write("specs", "*odd:\n%rename a b\n");
  // With true for the main file, a line starting with % is ordinary body text.
  read_spec_file(path.c_str(), true, false);
  EXPECT_EQ(value_of("odd"), "%rename a b");
}

TEST_F(SpecStoreTest, IncludeSearchesTheStartfileList) {
  dir.write("inner.specs", "*inner:\nfrom inner\n");
  std::string prefix = dir.path() + "/";
  add_search_prefix(&startfile_prefixes, prefix.c_str(), nullptr, 0, 0, 0);
  // The missing file is skipped without an error, and reading goes on: "after" shows that the rest
  // of the file is still used.
  read_text("%include <inner.specs>\n%include_noerr <missing.specs>\n*after:\nyes\n");
  EXPECT_EQ(value_of("inner"), "from inner");
  EXPECT_TRUE(lookup_spec("inner", 5)->user_defined);
  EXPECT_EQ(value_of("after"), "yes");
  std::string absolute = dir.path() + "/inner.specs";
  // An included file inherits the user setting of the file that includes it, so reading the same
  // spec again with false clears the mark.
  read_text("%include <" + absolute + ">\n", false);
  EXPECT_FALSE(lookup_spec("inner", 5)->user_defined);
}

TEST_F(SpecStoreTest, IncludeNoerrNotesAMissingFileUnderVerbose) {
  global_opts.verbose_flag = 1;
  child_outcome outcome = in_child([&] { read_text("%include_noerr <missing.specs>\n"); });
  // The missing file stays harmless under -v as well: the child ends normally and only prints a
  // note.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("could not find specs file missing.specs\n"), std::string::npos);
  EXPECT_NE(outcome.err.find("Reading specs from "), std::string::npos);
}

TEST_F(SpecStoreTest, MalformedFilesAreFatalWithTheirOffset) {
  // The offset counts the characters read when the error is noticed. In the third row
  // "*x:\nab\n\n" takes 8 and "*y:\n" 4 more, giving 12; in "%include missing.specs" the
  // directive, the blank and the name give 8 + 1 + 13 = 22.
  expect_fatal({
      {"foo\n", "specs file malformed after 3 characters"},
      {"*x:", "specs file malformed after 3 characters"},
      {"*x:\nab\n\n*y:\n", "specs file malformed after 12 characters"},
      {"%include missing.specs\n", "specs %include syntax malformed after 22 characters"},
      {"%include <missing.specs\n", "specs %include syntax malformed after 23 characters"},
      {"%include <missing.specs>\n", "cannot read spec file 'missing.specs': No such file or directory"},
      {"%rename 1a b\n", "specs %rename syntax malformed after 12 characters"},
      {"%rename asm\n", "specs %rename syntax malformed after 11 characters"},
      {"%rename asm b c\n", "specs %rename syntax malformed after 15 characters"},
      {"%rename nosuch other\n", "specs nosuch spec was not found to be renamed"},
      {"%frob\n", "specs unknown % command after 5 characters"},
      {"%include\n", "specs unknown % command after 8 characters"},
  }, [&](const char *text) { read_text(text); });
}

TEST_F(SpecStoreTest, RenameOntoAnExistingSpecIsFatal) {
  child_outcome outcome = in_child([&] { read_text("%rename asm link\n"); });
  // The path read_text writes to, rebuilt here because the call runs in the child and its return
  // value is lost.
  std::string path = dir.path() + "/file.specs";
  EXPECT_EQ(outcome.err,
            fatal_text(path + ": attempt to rename spec 'asm' to already defined spec 'link'"));
}

TEST_F(SpecStoreTest, UnreadableFileIsFatal) {
  child_outcome outcome = in_child([&] { read_spec_file("/nonexistent/specs", false, true); });
  EXPECT_EQ(outcome.err, fatal_text("cannot read spec file '/nonexistent/specs': No such file or directory"));
}

TEST_F(SpecStoreTest, SelfIncludeEndsWithAnErrorInsteadOfACrash) {
  std::string path = dir.path() + "/loop.specs";
  dir.write("loop.specs", "%include <" + path + ">\n");
  child_outcome outcome = in_child([&] { read_spec_file(path.c_str(), false, true); });
  // A process killed by a signal, as after a stack overflow, would not count as exited; the depth
  // limit must end the recursion first.
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("specs %include nesting too deep"), std::string::npos);
}

// Holds the options seen by record_handled, which is passed as a plain function and so cannot
// carry state of its own. The vector lives for the whole process, so tests clear it first.
std::vector<std::string> &handled_options() {
  static std::vector<std::string> handled;
  return handled;
}

void record_handled(const decoded_option *option) {
  handled_options().push_back(option->canonical[0]);
}

TEST_F(SpecStoreTest, OptionDefaultsRunAsSelfSpecs) {
  handled_options().clear();
  self_spec_option_handler = record_handled;
  apply_option_default_spec("cpu", "%{!march=*:%{!mcpu=*:-mcpu=%(VALUE)}}");
  // With neither -march nor -mcpu given, the "cpu" default is handled as an option, while this one
  // adds nothing to the expected list.
  apply_option_default_spec("arch", "%{!march=*:%{!mcpu=*:-march=%(VALUE)}}");
  apply_option_default_spec("tls", "%{!mtls-dialect=*:-mtls-dialect=%(VALUE)}");
  EXPECT_EQ(handled_options(), (std::vector<std::string>{"-mcpu=generic-armv7-a", "-mtls-dialect=kolu"}));

  handled_options().clear();
  // An explicit -march suppresses the "cpu" default, so the handler is not called.
  add_switch("march=armv7-a");
  apply_option_default_spec("cpu", "%{!march=*:%{!mcpu=*:-mcpu=%(VALUE)}}");
  EXPECT_TRUE(handled_options().empty());
}

TEST_F(SpecStoreTest, SelfSpecRecordsOutputAndCompareDebugSwitchesDirectly) {
  handled_options().clear();
  self_spec_option_handler = record_handled;
  add_switch("v");
  // "%<v" marks the existing switch ignored for good but leaves it in the table. -o with its
  // argument and -fcompare-debug are appended there directly, which makes three entries; only
  // -Wall goes to the handler.
  run_self_spec("%<v -o out.o -fcompare-debug -Wall");
  ASSERT_EQ(switch_count, 3);
  EXPECT_EQ(switch_table[0].live, static_cast<uint32_t>(SWITCH_IGNORE | SWITCH_IGNORE_FOR_GOOD));
  EXPECT_STREQ(switch_table[1].text, "o");
  ASSERT_NE(switch_table[1].args, nullptr);
  EXPECT_STREQ(switch_table[1].args[0], "out.o");
  EXPECT_FALSE(switch_table[1].validated);
  EXPECT_STREQ(switch_table[2].text, "fcompare-debug");
  // The entry after the last switch must keep a null text as the end mark.
  EXPECT_EQ(switch_table[3].text, nullptr);
  EXPECT_EQ(handled_options(), std::vector<std::string>{"-Wall"});
}

TEST_F(SpecStoreTest, SelfSpecWordsMustBeOptions) {
  // A word without a dash is rejected even after a valid option, and a lone dash has its own
  // message.
  child_outcome outcome = in_child([&] { run_self_spec("-v file.c"); });
  EXPECT_EQ(outcome.err, fatal_text("switch 'file.c' does not start with '-'"));
  outcome = in_child([&] { run_self_spec("-"); });
  EXPECT_EQ(outcome.err, fatal_text("spec-generated switch is just '-'"));
}

}  // namespace
