// The spec interpreter: words, escapes, temporary names, response files.
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/temp-file.h"
#include "testlib/vorn-fixture.h"

namespace {

// Runs short spec texts through the interpreter and checks the argument words of each finished
// command, along with the diagnostics and driver state left behind. A test first sets up shared
// driver state, such as switches, search prefixes, dump names or the output table, then runs a
// spec through command_of or commands_of. That state carries over from one run to the next within
// a test, and several tests rely on this. Specs that end the process run through in_child, so the
// test itself goes on. Tests that point output_files at a local array set it back to null before
// they return.
class SpecEvalTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The expected words come from this name: %i gives dir/x.cc, %B gives x.cc and %b gives x. A
    // test that needs another input calls this again.
    set_current_input("dir/x.cc");
  }

  // Compares names by content, not by pointer. An empty queue is a null pointer, so the loop does
  // not run and the answer is false.
  bool queued(temp_file_node *queue, const std::string &name) {
    for (; queue; queue = queue->next)
      if (name == queue->name) return true;
    return false;
  }

  // Test files go here. The framework builds a new fixture object for each test, so no test sees
  // another's files. It is unrelated to the "dir/" in the input name.
  TempDir dir;
};

struct word_case {
  const char *spec;
  words expected;
};

TEST_F(SpecEvalTest, WordsAndSimpleEscapes) {
  // Several rows show one escape alone and glued to text: -L%M gives "-L." while a lone %M gives
  // no word at all, and %R behaves likewise. A bar starts a new argument, so a|b gives "a" and
  // "|b", and %" ends the argument in progress and adds an empty one.
  const word_case cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"prog a\\ b x\\%y", {"prog", "a b", "x%y"}},
      {"prog 100%%", {"prog", "100%"}},
      {"prog %\" last", {"prog", "", "last"}},
      {"prog x%\"y", {"prog", "x", "", "y"}},
      {"prog a|b", {"prog", "a", "|b"}},
      {"prog %O x%O", {"prog", ".o", "x.o"}},
      {"prog %b %B", {"prog", "x", "x.cc"}},
      {"prog %i", {"prog", "dir/x.cc"}},
      {"prog %(linker)", {"prog", "wrapld2"}},
      {"prog %(nosuch)x", {"prog", "x"}},
      {"prog -L%M", {"prog", "-L."}},
      {"prog %M", {"prog"}},
      {"prog --sysroot=%R", {"prog", "--sysroot=/"}},
      {"prog %R", {"prog"}},
  };
  for (const word_case &c : cases) EXPECT_EQ(command_of(c.spec), c.expected) << c.spec;
}

// A named spec is read as if its text stood in place of the escape. "pre", "mid" and "post"
// therefore make one word, while the space inside "-a1 -a2" still separates two.
TEST_F(SpecEvalTest, NamedSpecsContinueTheArgumentInProgress) {
  define_spec("part", "mid", false);
  EXPECT_EQ(command_of("prog pre%(part)post"), (words{"prog", "premidpost"}));
  define_spec("asm", "-a1 -a2", false);
  EXPECT_EQ(command_of("as %a"), (words{"as", "-a1", "-a2"}));
  define_spec("lib", "-lc", false);
  define_spec("startfile", "crt1.o", false);
  define_spec("endfile", "crtn.o", false);
  define_spec("link", "-X", false);
  define_spec("libvorn", "-lvorn", false);
  define_spec("compc", "-c1", false);
  define_spec("compcplus", "-c2", false);
  // The words follow the order of the escapes, not of the definitions. %G stands for libvorn, %1
  // for compc and %2 for compcplus.
  EXPECT_EQ(command_of("ld %l %S %L %G %E %1 %2"),
            (words{"ld", "-X", "crt1.o", "-lc", "-lvorn", "crtn.o", "-c1", "-c2"}));
}

TEST_F(SpecEvalTest, PreprocessorSpecComesFromTheCompilerRow) {
  compiler_entry row = {"@x", "", "-row-cpp", 0, 0};
  define_spec("cpp", "-plain-cpp", false);
  EXPECT_EQ(command_of("cpp %C"), (words{"cpp", "-plain-cpp"}));
  // Once a compiler row is current, its own preprocessor text takes precedence over the spec named
  // "cpp", which served until now.
  input_compiler = &row;
  EXPECT_EQ(command_of("cpp %C"), (words{"cpp", "-row-cpp"}));
}

TEST_F(SpecEvalTest, NewlinesEndCommands) {
  std::vector<words> commands = commands_of("one a\ntwo b\n\nthree");
  // The empty line between "two b" and "three" makes no command, and the last command needs no
  // newline to end it.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], (words{"one", "a"}));
  EXPECT_EQ(commands[1], (words{"two", "b"}));
  EXPECT_EQ(commands[2], (words{"three"}));
}

TEST_F(SpecEvalTest, BarBeforeNewlineJoinsCommandsOnlyWithPipe) {
  std::vector<words> commands = commands_of("compc -o - |\nas -");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (words{"compc", "-o", "-"}));
  // With this option set, the newline after the bar no longer ends the command, so both programs
  // land in one word list with "|" as a word between them. Without it the bar is dropped and two
  // commands result.
  global_opts.opt_pipe = 1;
  commands = commands_of("compc -o - |\nas -");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], (words{"compc", "-o", "-", "|", "as", "-"}));
  // A final "|" is dropped.
  commands = commands_of("compc |");
  EXPECT_EQ(commands[0], (words{"compc"}));
}

TEST_F(SpecEvalTest, CollectOptionsAreExportedBeforeEveryCommand) {
  add_switch("c");
  add_switch("o", {"it's.o"});
  add_switch("v");
  add_switch("Wall");
  // %<v takes -v out of the exported text, while %>Wall leaves -Wall in it. The two spaces before
  // '-Wall' in the expected value show where -v stood. A single quote inside an argument is
  // written as '\''.
  commands_of("%<v %>Wall prog");
  EXPECT_STREQ(getenv("COLLECT_VORN_OPTIONS"), "'-c' '-o' 'it'\\''s.o'  '-Wall'");
  dump_dir = checked_strdup("d'ir/");
  dump_dir_length = static_cast<int>(strlen(dump_dir));
  // This spec does not mention -v, yet -v stays out of the export: the mark set by the earlier run
  // remains in the switch table.
  commands_of("prog");
  EXPECT_STREQ(getenv("COLLECT_VORN_OPTIONS"),
               "'-c' '-o' 'it'\\''s.o'  '-Wall' '-dumpdir' 'd'\\''ir/'");
  clear_switch_table();
  commands_of("prog");
  EXPECT_STREQ(getenv("COLLECT_VORN_OPTIONS"), "'-dumpdir' 'd'\\''ir/'");
}

TEST_F(SpecEvalTest, LinkerOptionsAreCollectedOnce) {
  // The second --a is not added again, so %X gives each option once, in the order of first
  // appearance.
  EXPECT_EQ(command_of("ld %x{--a} %x{--b} %x{--a} %X"), (words{"ld", "--a", "--b"}));
  ASSERT_EQ(vec_length(linker_option_vector), 2u);
}

TEST_F(SpecEvalTest, OptionVectorsInsertSeparateWords) {
  collect_assembler_option("-a", 2);
  // The second argument is the length of the text. An option of length 0 is still kept and later
  // gives an empty word, and "-b x" stays one word despite its space.
  collect_assembler_option("", 0);
  collect_assembler_option("-b x", 4);
  collect_preprocessor_option("-DP", 3);
  EXPECT_EQ(command_of("as %Y %Z"), (words{"as", "-a", "", "-b x", "-DP"}));
  // Glued to a preceding text, the first one continues that argument.
  EXPECT_EQ(command_of("as pre%Y"), (words{"as", "pre-a", "", "-b x"}));
}

TEST_F(SpecEvalTest, TemporaryNamesLiveForTheWholeRun) {
  // %g gives the same name each time for one suffix, %u a new name each time, and %U repeats the
  // latest %u. So words 1 and 2 agree, 3 and 4 differ, and 5 equals 4.
  words first = command_of("prog %g.s %g.s %u.s %u.s %U.s");
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[1], first[2]);
  EXPECT_NE(first[3], first[4]);
  EXPECT_NE(first[1], first[3]);
  EXPECT_EQ(first[4], first[5]);
  for (size_t i = 1; i < first.size(); ++i) {
    EXPECT_EQ(first[i].substr(first[i].size() - 2), ".s");
    // The files already exist once the names are made, although the command itself creates nothing
    // here.
    EXPECT_TRUE(file_exists(first[i])) << first[i];
    EXPECT_TRUE(queued(always_delete_queue, first[i]));
  }
  // A later spec run of the same driver run names the same file.
  words second = command_of("prog %g.s");
  EXPECT_EQ(second[1], first[1]);
}

TEST_F(SpecEvalTest, ObjectSuffixJoinsTheTemporarySuffix) {
  // %O directly after a temporary name counts as part of its suffix, so %g%O and %g.o name one
  // file, and %g.x%O ends in ".x.o".
  words names = command_of("prog %g.o %g%O %g.x%O %g.x%O");
  EXPECT_EQ(names[1], names[2]);
  EXPECT_EQ(names[3], names[4]);
  EXPECT_EQ(names[3].substr(names[3].size() - 4), ".x.o");
  // Text straight after the joined %O is fatal, so this run needs a process of its own.
  child_outcome outcome = in_child([&] { run_spec_string("prog %g%Ox"); });
  EXPECT_EQ(outcome.err, fatal_text("spec 'prog %g%Ox' has invalid '%0x'"));
}

TEST_F(SpecEvalTest, DevNullStandsForDiscardedOutput) {
  EXPECT_EQ(command_of("prog -o %j"), (words{"prog", "-o", "/dev/null"}));
  EXPECT_EQ(command_of("prog %j.x"), (words{"prog", "/dev/null.x"}));
  // With temporaries saved, %j no longer discards the output: it takes the suffix and the input's
  // base name, giving x.s.
  save_temps_mode = 2;
  words saved = command_of("prog %j.s");
  EXPECT_EQ(saved[1], "x.s");
}

TEST_F(SpecEvalTest, PipeReplacesTheTemporaryBetweenCompilerAndAssembler) {
  global_opts.opt_pipe = 1;
  // With pipes on, %|.s becomes "-" and %m.s%O gives no word, suffix and %O included, so the
  // assembler's next word is "next".
  std::vector<words> commands = commands_of("compc -o %|.s |\nas %m.s%O next");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], (words{"compc", "-o", "-", "|", "as", "next"}));
}

TEST_F(SpecEvalTest, SecondCompareDebugPassMarksNames) {
  // The value -1 selects the second pass, in which ".gk" goes in before the suffix of %g.s and
  // after the base name given by %b.
  compare_debug_mode = -1;
  words names = command_of("prog %g.s %b");
  EXPECT_EQ(names[1].substr(names[1].size() - 5), ".gk.s");
  EXPECT_EQ(names[2], "x.gk");
}

TEST_F(SpecEvalTest, SavedTemporariesUseTheDumpNames) {
  save_temps_mode = 2;
  dump_dir = checked_strdup("out/");
  dump_dir_length = static_cast<int>(strlen(dump_dir));
  out_base = checked_strdup("base");
  // The length goes with the text and must match it. Names are then built as "out/" plus "base"
  // plus the suffix.
  out_base_length = 4;
  EXPECT_EQ(command_of("prog %g.s %u.i %b %B"), (words{"prog", "out/base.s", "out/base.i", "out/base", "out/base.cc"}));
  // After %w the plain input base is used, without the dump directory or the output base.
  EXPECT_EQ(command_of("prog %w%b"), (words{"prog", "x"}));
  // The length alone decides: out_base still holds "base", but with length 0 the name falls back
  // to the input's base x.
  out_base_length = 0;
  EXPECT_EQ(command_of("prog %g.s"), (words{"prog", "out/x.s"}));
  EXPECT_EQ(always_delete_queue, nullptr);  // saved files are kept
}

TEST_F(SpecEvalTest, SavedTemporaryNeverOverwritesTheInput) {
  std::string input = dir.write("same.s", "source");
  set_current_input(input.c_str());
  save_temps_mode = 2;
  // With this dump directory the saved name for %g.s would be the input file itself. The
  // interpreter has to choose another name, which is then queued for deletion like an ordinary
  // temporary.
  dump_dir = concat_strings(dir.path().c_str(), "/", nullptr);
  dump_dir_length = static_cast<int>(strlen(dump_dir));
  words names = command_of("prog %g.s");
  EXPECT_NE(names[1], input);
  EXPECT_TRUE(queued(always_delete_queue, names[1]));
  // The same file under another name is recognised too.
  std::string other_name = dir.path() + "/./same.s";
  // The path now differs as text but still leads to the same file, so comparing the strings alone
  // would miss the clash.
  set_current_input(other_name.c_str());
  names = command_of("prog %g.s");
  EXPECT_NE(names[1], dir.path() + "/same.s");
  EXPECT_EQ(read_file(input), "source");
}

TEST_F(SpecEvalTest, SuffixOfEmptyBaseIsShortened) {
  save_temps_mode = 2;
  // A name ending in a slash has an empty base. "dump/" plus ".res" would give a hidden file, so
  // the dot is dropped and dump/res results.
  set_current_input("dir/");
  dump_dir = checked_strdup("dump/");
  dump_dir_length = static_cast<int>(strlen(dump_dir));
  EXPECT_EQ(command_of("prog %g.res"), (words{"prog", "dump/res"}));
  // With the dash flag set the dot is kept, giving dump/prog-.res, because the name already has
  // text before it.
  dump_dir_trailing_dash = 1;
  free(dump_dir);
  dump_dir = checked_strdup("dump/prog-");
  dump_dir_length = static_cast<int>(strlen(dump_dir));
  EXPECT_EQ(command_of("prog %u.res"), (words{"prog", "dump/prog-.res"}));
}

TEST_F(SpecEvalTest, OutputFileFlagRecordsTheOutputAndQueuesItOnFailure) {
  const char *outputs[1] = {nullptr};
  // The table has one slot for the single input. It lives on this test's stack, hence the reset at
  // the end.
  output_files = outputs;
  input_count = 1;
  EXPECT_EQ(command_of("prog -o %w%b.o"), (words{"prog", "-o", "x.o"}));
  EXPECT_STREQ(outputs[0], "x.o");
  EXPECT_TRUE(queued(failure_delete_queue, "x.o"));
  EXPECT_FALSE(queued(always_delete_queue, "x.o"));
  // %V takes the recorded output back, leaving the slot null.
  command_of("prog %V");
  EXPECT_EQ(outputs[0], nullptr);
  // For %d the file name is only the part after the equals sign: the argument is -out=gone.x, the
  // queued name gone.x.
  command_of("prog %d-out=gone.x %W{o*}");
  EXPECT_TRUE(queued(always_delete_queue, "gone.x"));
  output_files = nullptr;
  input_count = 0;
}

TEST_F(SpecEvalTest, OutputFileFlagDuringTheLinkStep) {
  const char *outputs[1] = {"a.o"};
  output_files = outputs;
  input_count = 1;
  // The number equals input_count, so there is no slot for it. Neither %w nor %V may write to the
  // table, and a.o has to survive both.
  input_file_number = 1;  // past the last input, as in the link step
  EXPECT_EQ(command_of("ld -o %w%b.out %V"), (words{"ld", "-o", "x.out"}));
  EXPECT_STREQ(outputs[0], "a.o");
  output_files = nullptr;
  input_count = 0;
}

TEST_F(SpecEvalTest, OutputSwitchWithW) {
  add_switch("o", {"target.o"});
  // The switch is copied as two words, and its argument, not the "-o", is queued for deletion on
  // failure.
  EXPECT_EQ(command_of("as %W{o*}"), (words{"as", "-o", "target.o"}));
  EXPECT_TRUE(queued(failure_delete_queue, "target.o"));
}

TEST_F(SpecEvalTest, IgnoredSwitchesAreMarked) {
  add_switch("dumpdir", {"d"});
  add_switch("dumpbase", {"b"});
  // Added as not known to the driver. %> then sets both flags on it but does not validate it,
  // while %< validates the two known switches.
  add_switch("Wunknown", {}, false);
  command_of("%<dumpdir %<dumpbase* %>Wunknown");
  EXPECT_EQ(switch_table[0].live, static_cast<uint32_t>(SWITCH_IGNORE));
  EXPECT_TRUE(switch_table[0].validated);
  EXPECT_EQ(switch_table[1].live, static_cast<uint32_t>(SWITCH_IGNORE));
  EXPECT_EQ(switch_table[2].live, static_cast<uint32_t>(SWITCH_IGNORE | SWITCH_KEEP_FOR_COLLECT));
  EXPECT_FALSE(switch_table[2].validated);  // unknown options need a user spec
}

TEST_F(SpecEvalTest, IgnoringFindsEverySwitchOfTheNameInterleavedWithOthers) {
  struct ignore_case {
    const char *spec;
    std::vector<bool> ignored;  // per switch: da, Wa, db, dab, Wb, d
  };
  // A name without a star must match exactly, and with a star it matches as a prefix: %<da* marks
  // da and dab (entries 0 and 3) but not db.
  const ignore_case cases[] = {
      {"%<da", {true, false, false, false, false, false}},
      {"%<da*", {true, false, false, true, false, false}},
      {"%<d*", {true, false, true, true, false, true}},
      {"%<W* %<d", {false, true, false, false, true, true}},
      {"%<*", {true, true, true, true, true, true}},
      {"%<x*", {false, false, false, false, false, false}},
  };
  for (const ignore_case &c : cases) {
    // Marks made by one case would otherwise still be in the table for the next.
    reset_shared_driver_state();
    add_switch("da");
    add_switch("Wa");
    add_switch("db");
    command_of("p %{zz:x}");  // the switches are indexed before the last ones come
    add_switch("dab");
    add_switch("Wb");
    add_switch("d");
    command_of(c.spec);
    for (int i = 0; i < switch_count; ++i)
      EXPECT_EQ((switch_table[i].live & SWITCH_IGNORE) != 0, c.ignored[i]) << c.spec << " " << i;
  }
}

TEST_F(SpecEvalTest, ErrorAndNoteEscapes) {
  // %n takes its text up to the newline and the run goes on, so "next" joins the unfinished "prog"
  // command. %e ends the run with -1 before that command is complete.
  EXPECT_EQ(run_spec_string("prog %na note\nnext %eno good\nnever"), -1);
  EXPECT_EQ(diagnostics(), "vorn++: note: a note\nvorn++: error: no good\n");
  ASSERT_EQ(recorded_commands().size(), 0u);  // "prog next" never completed
}

TEST_F(SpecEvalTest, UnrecognizedEscapesAndUnsetSoftMatchAreErrorsThatGoOn) {
  // Each faulty escape reports its error and adds nothing, while the words around it are kept.
  EXPECT_EQ(command_of("prog %q x %*"), (words{"prog", "x"}));
  EXPECT_EQ(diagnostics(),
            "vorn++: error: spec failure: unrecognized spec option 'q'\n"
            "vorn++: error: spec failure: '%*' has not been initialized by pattern match\n");
}

TEST_F(SpecEvalTest, InvalidSpecsAreFatal) {
  // Two kinds of message are expected: a spec that ends too early is reported as invalid as a
  // whole, and a wrong character after an escape is quoted by itself. The last spec ends in a
  // single backslash with nothing to escape.
  expect_fatal_specs({
      {"prog %", "spec 'prog %' invalid"},
      {"prog %(link", "spec 'prog %(link' invalid"},
      {"prog %x{--a", "spec 'prog %x{--a' invalid"},
      {"prog %xa", "spec 'prog %xa' has invalid '%xa'"},
      {"prog %Wx", "spec 'prog %Wx' has invalid '%Wx'"},
      {"prog %@x", "spec 'prog %@x' has invalid '%@x'"},
      {"prog %W", "spec 'prog %W' invalid"},
      {"prog a\\", "spec 'prog a\\' invalid"},
  });
}

TEST_F(SpecEvalTest, RecursiveSpecsEndWithAnError) {
  // The spec names itself, so expansion would never end without a depth limit. Reaching that limit
  // exits with status 1.
  define_spec("loop", "x %(loop)", false);
  child_outcome outcome = in_child([&] { run_spec_string("%(loop)"); });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("is nested too deeply"), std::string::npos);
}

TEST_F(SpecEvalTest, LibraryFilesAreLookedUpAlongTheStartfileList) {
  dir.write("crt1.o", "");
  std::string prefix = dir.path() + "/";
  add_search_prefix(&startfile_prefixes, prefix.c_str(), nullptr, 0, 0, 0);
  std::string absolute = dir.path() + "/crt1.o";
  // A name that is found becomes its full path. One that is not found, relative or absolute, stays
  // as written without an error.
  EXPECT_EQ(command_of("ld crt1.o%s missing.o%s /nonexistent/x.o%s"),
            (words{"ld", absolute, "missing.o", "/nonexistent/x.o"}));
  EXPECT_EQ(command_of(("ld " + absolute + "%s").c_str()), (words{"ld", absolute}));
}

TEST_F(SpecEvalTest, LinkerScripts) {
  dir.write("link.ld", "");
  std::string prefix = dir.path() + "/";
  add_search_prefix(&startfile_prefixes, prefix.c_str(), nullptr, 0, 0, 0);
  // A script that is found gives two words, --script and its path. One that is not found gives an
  // error and no words, and the x after it is still read.
  EXPECT_EQ(command_of("ld %Tlink.ld %Tnone.ld x"),
            (words{"ld", "--script", dir.path() + "/link.ld", "x"}));
  EXPECT_EQ(diagnostics(),
            "vorn++: error: unable to locate default linker script 'none.ld' in the library search paths\n");
}

TEST_F(SpecEvalTest, LibraryDirectoryOptions) {
  std::string lib = dir.path() + "/lib/";
  ASSERT_EQ(mkdir(lib.c_str(), 0755), 0);
  add_search_prefix(&startfile_prefixes, lib.c_str(), nullptr, 1, 0, 0);
  add_search_prefix(&startfile_prefixes, "/usr/lib/", nullptr, 1, 0, 0);
  add_search_prefix(&startfile_prefixes, "/nonexistent/", nullptr, 1, 0, 0);
  // Only the directory made here gives an option, without its trailing slash. The standard
  // /usr/lib/ and the directory that does not exist give none.
  EXPECT_EQ(command_of("ld %D"), (words{"ld", "-L" + dir.path() + "/lib"}));
}

TEST_F(SpecEvalTest, IncludeOptions) {
  std::string base = dir.path() + "/inc/";
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "include").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "include-fixed").c_str(), 0755), 0);
  add_search_prefix(&include_prefixes, base.c_str(), nullptr, 1, 0, 0);
  relocated_exec_prefix = checked_strdup("/opt/lib/vorn/");
  multiarch_dir = "arm";
  EXPECT_EQ(command_of("cc %I"),
            (words{"cc", "-imultiarch", "arm", "-iprefix", "/opt/lib/vorn/", "-isystem",
                   base + "include", "-isystem", base + "include-fixed"}));
  // The header root is the two settings joined, /root and /hdr. It comes after -iprefix and before
  // the -isystem pairs.
  sysroot_replaced = 1;
  target_system_root = "/root";
  target_sysroot_hdrs_suffix = "/hdr";
  multiarch_dir = nullptr;
  EXPECT_EQ(command_of("cc %I"),
            (words{"cc", "-iprefix", "/opt/lib/vorn/", "-isysroot", "/root/hdr", "-isystem",
                   base + "include", "-isystem", base + "include-fixed"}));
}

TEST_F(SpecEvalTest, CombinedInputsAndOutputs) {
  compiler_entry row = {"@c", "", nullptr, 1, 0};
  add_input_file("a.c", nullptr);
  add_input_file("b.c", "c");
  add_input_file("-lm", "*");
  // The library shares the compiler row too, so it is its language "*" that keeps it out of the
  // combined %i and leaves it unmarked as compiled.
  for (int i = 0; i < 3; ++i) input_table[i].compiler = &row;
  input_compiler = &row;
  combine_inputs = 1;
  EXPECT_EQ(command_of("cc %i"), (words{"cc", "a.c", "b.c"}));
  EXPECT_TRUE(input_table[0].compiled);
  EXPECT_FALSE(input_table[2].compiled);
  // The null slot stands for an input without an output, and %o skips it.
  const char *outputs[3] = {"a.o", nullptr, "-lm"};
  output_files = outputs;
  EXPECT_EQ(command_of("ld %o"), (words{"ld", "a.o", "-lm"}));
  output_files = nullptr;
}

TEST_F(SpecEvalTest, ResponseFilesWhenTheCommandLineHadOne) {
  add_switch("L", {"a dir"});
  add_switch("Lb");
  at_file_given = 1;
  words command = command_of("ld %@{L*} end");
  ASSERT_EQ(command.size(), 3u);
  EXPECT_EQ(command[1][0], '@');
  std::string file = command[1].substr(1);
  // The file holds one word per line, with a backslash before the space inside a word, so "a dir"
  // is read back as one argument.
  EXPECT_EQ(read_file(file), "-L\na\\ dir\n-Lb\n");
  EXPECT_TRUE(queued(always_delete_queue, file));
  EXPECT_EQ(command[2], "end");

  const char *outputs[1] = {"o.o"};
  output_files = outputs;
  input_count = 1;
  save_temps_mode = 2;
  // The kept response file is named after the dump base, here in the
  // test's own directory.
  const std::string base = dir.path() + "/db";
  dump_base = checked_strdup(base.c_str());
  // %o puts its words into a response file without being asked by %@, as the @file setting is
  // still on.
  command = command_of("ld %o");
  EXPECT_EQ(command, (words{"ld", "@" + base + ".args.0"}));
  EXPECT_EQ(read_file(base + ".args.0"), "o.o\n");
  output_files = nullptr;
  input_count = 0;
  // Without an @file on the command line, no response file is made.
  at_file_given = 0;
  EXPECT_EQ(command_of("ld %@{L*}"), (words{"ld", "-L", "a dir", "-Lb"}));
}

TEST_F(SpecEvalTest, NestedResponseFileIsFatal) {
  add_switch("L", {"x"});
  at_file_given = 1;
  child_outcome outcome = in_child([&] { run_spec_string("ld %@{L*:%@{L*}}"); });
  EXPECT_EQ(outcome.err, fatal_text("cannot open nested response file"));
  // No response file is open here: the one opened above belonged to the other child process.
  outcome = in_child([&] { close_response_file(); });
  EXPECT_EQ(outcome.err, fatal_text("cannot close nonexistent response file"));
}

TEST_F(SpecEvalTest, QuoteForSpec) {
  // An empty word needs %" because no text would give no argument. In the last row each of the
  // five characters gets its own backslash.
  const std::pair<const char *, const char *> cases[] = {
      {"", "%\""}, {"a b", "a\\ b"}, {"plain", "plain"}, {"%|\\\t\n", "\\%\\|\\\\\\\t\\\n"}};
  for (const auto &c : cases) {
    char *quoted = quote_for_spec(checked_strdup(c.first));
    EXPECT_STREQ(quoted, c.second);
    // Read back, the quoted text is the original word.
    std::string spec = std::string("prog ") + quoted;
    EXPECT_EQ(command_of(spec.c_str()), (words{"prog", c.first}));
    free(quoted);
  }
}

TEST_F(SpecEvalTest, SubstitutionSuffixReplacesArgumentSuffixes) {
  add_switch("MD");
  add_switch("o", {"dir.x/out.o"});
  EXPECT_EQ(command_of("cc %{o*:%.d%*}"), (words{"cc", "dir.x/out.d"}));
  clear_switch_table();
  // This name has no suffix, so .d is appended. The dot in the directory name dir.x must not be
  // taken for the start of one.
  add_switch("o", {"dir.x/out"});
  EXPECT_EQ(command_of("cc %{o*:%.d%*}"), (words{"cc", "dir.x/out.d"}));
}

}  // namespace
