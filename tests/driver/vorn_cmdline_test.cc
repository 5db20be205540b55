// Command-line processing: the names of -o, -dumpdir, -dumpbase and
// -dumpbase-ext, the checks of the output name, the warnings, the
// compare-debug mode and the installation prefixes.
#include <unistd.h>

#include "prefix.h"
#include "vorn-command-fixture.h"

namespace {

std::string text_or_none(const char *text) { return text ? text : "(none)"; }

// The dump and output names a command line leaves; null is none.
struct naming_case {
  std::vector<std::string> words;
  const char *dump_dir;
  const char *dump_base;
  const char *dump_base_ext;
  const char *out_base;
  int out_base_length;
  int trailing_dash;
};

TEST_F(CommandLineTest, OutputAndDumpNames) {
  const naming_case cases[] = {
      // The dump directory is the output's directory.
      {{"-c", "dir/a.c", "-o", "out/a.o"}, "out/", nullptr, nullptr, "a", 1, 0},
      // A linked program named unlike its one source names the dumps.
      {{"dir/a.c", "-o", "out/prog"}, "out/prog-", nullptr, nullptr, nullptr, 0, 1},
      // ... and one named like it gives only the output base, with its
      // length left at 0.
      {{"prog.c", "-o", "prog"}, nullptr, nullptr, nullptr, "prog", 0, 0},
      {{"a.c"}, nullptr, nullptr, nullptr, "a", 0, 0},
      {{"a.c", "b.c"}, "a-", nullptr, nullptr, nullptr, 0, 1},
      {{"x.c", "-o", "a.out"}, "a-", nullptr, nullptr, nullptr, 0, 1},
      {{"a.c", "-o", "prog.exe"}, "prog-", nullptr, nullptr, nullptr, 0, 1},
      {{"prog.c", "-o", "prog.exe"}, nullptr, nullptr, nullptr, "prog", 0, 0},
      {{"a.c", "-o", "prog", "-dumpbase-ext", ".c"}, "prog-", nullptr, nullptr, nullptr, 0, 1},
      // Linker items are not compiled inputs.
      {{"prog.c", "-o", "prog", "-lm", "-Wl,-q"}, nullptr, nullptr, nullptr, "prog", 0, 0},
      // A dump base folds into the directory for several inputs, and for a
      // link without -dumpdir.
      {{"a.c", "b.c", "-dumpbase", "x"}, "x-", nullptr, nullptr, nullptr, 0, 1},
      {{"-c", "a.c", "b.c", "-dumpbase", "x"}, "x-", nullptr, nullptr, nullptr, 0, 1},
      {{"dir/a.c", "-o", "out/prog", "-dumpbase", "b"}, "out/b-", nullptr, nullptr, nullptr, 0, 1},
      {{"a.c", "b.c", "-dumpbase", "x.c", "-dumpbase-ext", ".c"}, "x-", nullptr, nullptr, nullptr, 0, 1},
      // With one compiled input and -c it is the output base.
      {{"-c", "a.c", "-dumpbase", "x.c", "-dumpbase-ext", ".c"}, nullptr, "x.c", ".c", "x", 1, 0},
      {{"-c", "a.c", "-dumpbase", "x", "-dumpbase-ext", ".cc"}, nullptr, "x", nullptr, "x", 1, 0},
      {{"-c", "a.c", "-dumpbase", "x.c", "-dumpbase-ext", "x.c"}, nullptr, "x.c", nullptr, "x.c", 3, 0},
      // A dump base with a directory of its own drops the dump directory.
      {{"-c", "a.c", "-o", "out/a.o", "-dumpbase", "dir/x"}, nullptr, "dir/x", nullptr, "dir/x", 5, 0},
      // An empty dump base.
      {{"-c", "a.c", "-o", "out/a.o", "-dumpbase", ""}, "out/", "", nullptr, nullptr, 0, 0},
      {{"a.c", "-o", "out/prog", "-dumpbase", ""}, "out/", "", nullptr, "prog", 0, 0},
      // '-o -' and '-o /dev/null' never name the dump directory.
      {{"a.c", "-o", "-"}, nullptr, nullptr, nullptr, "a", 0, 0},
      {{"-c", "a.c", "-o", "/dev/null"}, nullptr, nullptr, nullptr, nullptr, 0, 0},
      {{"-c", "dir/a.c", "-o", "-"}, nullptr, nullptr, nullptr, nullptr, 0, 0},
      // -save-temps=cwd keeps the dumps in the working directory.
      {{"-save-temps=cwd", "-o", "out/a.o", "-c", "a.c"}, nullptr, nullptr, nullptr, "a", 1, 0},
      {{"-save-temps=obj", "-o", "out/a.o", "-c", "a.c"}, "out/", nullptr, nullptr, "a", 1, 0},
      // An explicit dump directory stays, unless a later -save-temps=
      // replaces it.
      {{"-dumpdir", "dd/", "a.c", "-o", "prog"}, "dd/", nullptr, nullptr, nullptr, 0, 0},
      {{"-dumpdir", "dd/", "-c", "a.c", "-o", "out/a.o"}, "dd/", nullptr, nullptr, "a", 1, 0},
      {{"-dumpdir", "dd/", "-save-temps=obj", "-o", "out/prog", "a.c"}, "out/", nullptr, nullptr,
       nullptr, 0, 0},
      {{"-save-temps=obj", "-dumpdir", "dd/", "-o", "out/prog", "a.c"}, "dd/", nullptr, nullptr,
       nullptr, 0, 0},
      {{"-dumpdir", "dd/", "-dumpbase", "", "a.c", "-o", "prog"}, "dd/", "", nullptr, "prog", 0, 0},
  };
  for (const naming_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    process(c.words);
    EXPECT_EQ(text_or_none(dump_dir), text_or_none(c.dump_dir));
    EXPECT_EQ(dump_dir_length, c.dump_dir ? static_cast<int>(strlen(c.dump_dir)) : 0);
    EXPECT_EQ(text_or_none(dump_base), text_or_none(c.dump_base));
    EXPECT_EQ(text_or_none(dump_base_ext), text_or_none(c.dump_base_ext));
    EXPECT_EQ(text_or_none(out_base), text_or_none(c.out_base));
    EXPECT_EQ(out_base_length, c.out_base_length);
    EXPECT_EQ(dump_dir_trailing_dash, c.trailing_dash);
    // Each case starts from a fresh driver.
    restart();
  }
}

TEST_F(CommandLineTest, SaveTempsModeSettlesOnOn) {
  process({"-save-temps=obj", "-c", "a.c"});
  EXPECT_EQ(save_temps_mode, 2);
}

TEST_F(CommandLineTest, OutputNameChecksAreFatal) {
  TempDir dir;
  std::string source = dir.write("x.cc", "int x;\n");
  std::string other_spelling = dir.path() + "/./x.cc";
  expect_fatal({{"-o x.cc x.cc", "input file 'x.cc' is the same as output file"},
                {"-o " + other_spelling + " " + source,
                 "input file '" + source + "' is the same as output file"},
                {"-o  x.cc", "output filename may not be empty"}},
               [this](const char *line) { process(split_words(line)); });
}

TEST_F(CommandLineTest, LinkerItemsMayShareTheOutputName) {
  process({"a.cc", "-Wl,prog", "-o", "prog"});
  EXPECT_EQ(diagnostics(), "");
}

TEST_F(CommandLineTest, LanguageAfterTheLastInputIsWarned) {
  process({"-c", "a.cc", "-x", "c"});
  EXPECT_EQ(diagnostics(), "vorn++: warning: '-x c' after last input file has no effect\n");
}

TEST_F(CommandLineTest, LanguageBeforeAnInputOrNoneIsQuiet) {
  process({"-x", "c", "a.cc", "-x", "none"});
  EXPECT_EQ(diagnostics(), "");
  EXPECT_EQ(inputs(), (std::vector<std::string>{"a.cc:c"}));
}

TEST_F(CommandLineTest, PipeIsDroppedUnderSaveTemps) {
  process({"-pipe", "-save-temps", "-c", "a.cc"});
  EXPECT_EQ(diagnostics(), "vorn++: warning: '-pipe' ignored because '-save-temps' specified\n");
  EXPECT_EQ(global_opts.opt_pipe, 0);
}

TEST_F(CommandLineTest, CompareDebugFromTheEnvironment) {
  struct env_case {
    const char *value;
    int mode;
    const char *switch_text;
  } cases[] = {
      {"0", 0, nullptr}, {"", 0, nullptr}, {"1", 1, "fcompare-debug=-gtoggle"},
      {"-O1", 1, "fcompare-debug=-O1"},
  };
  for (const env_case &c : cases) {
    SCOPED_TRACE(c.value);
    setenv("VORN_COMPARE_DEBUG", c.value, 1);
    process({"-c", "a.cc"});
    EXPECT_EQ(compare_debug_mode, c.mode);
    if (c.switch_text) {
      const switch_entry *sw = find_switch(c.switch_text);
      ASSERT_NE(sw, nullptr);
      EXPECT_TRUE(sw->known);
      EXPECT_FALSE(sw->validated);
    } else {
      EXPECT_EQ(find_switch("fcompare-debug="), nullptr);
    }
    restart();
  }
}

TEST_F(CommandLineTest, NegatedCompareDebugTurnsItOff) {
  setenv("VORN_COMPARE_DEBUG", "1", 1);
  process({"-fcompare-debug", "-fno-compare-debug", "-c", "a.cc"});
  // The environment decides once the options turned the mode off.
  EXPECT_EQ(compare_debug_mode, 1);
  EXPECT_STREQ(compare_debug_switch, "-gtoggle");
  EXPECT_NE(find_switch("fcompare-debug="), nullptr);
}

TEST_F(CommandLineTest, HelpReachesTheCompilersThroughADummyInput) {
  process({"--help"});
  EXPECT_EQ(inputs(), (std::vector<std::string>{"help-dummy:c"}));
  EXPECT_EQ(help_requested, 1);
  // Handed on to the assembler and the linker (the preprocessor only in
  // the preprocessor-only driver).
  EXPECT_EQ(vec_length(preprocessor_option_vector), 0u);
  ASSERT_EQ(vec_length(assembler_option_vector), 1u);
  EXPECT_STREQ((*assembler_option_vector)[0], "--help");
  ASSERT_EQ(vec_length(linker_option_vector), 1u);
  EXPECT_STREQ((*linker_option_vector)[0], "--help");
}

TEST_F(CommandLineTest, VersionWithAnInputAddsNoDummy) {
  process({"--version", "-c", "a.cc"});
  EXPECT_EQ(inputs(), (std::vector<std::string>{"a.cc"}));
}

TEST_F(CommandLineTest, DebugToggle) {
  process({"-gtoggle", "-c", "a.cc"});
  EXPECT_EQ(global_opts.debug_info_level, 2);
}

TEST_F(CommandLineTest, TablesEndWithATerminatingRow) {
  process({"-c", "a.cc", "-O2"});
  ASSERT_EQ(input_count, 1);
  EXPECT_EQ(input_table[1].name, nullptr);
  EXPECT_EQ(switch_table[switch_count].text, nullptr);
  EXPECT_STREQ(compiler_version_text, "12.4.0");
}

TEST_F(CommandLineTest, UndefinedEnvironmentAllowedForBareQueries) {
  process({"--version"});
  // The hook's "-shared-libvorn" counts among the options.
  EXPECT_EQ(undefined_env_allowed, 0);
}

TEST_F(CommandLineTest, CompilerPathDirectoriesComeFirstAfterDashB) {
  setenv("COMPILER_PATH", "/cp/one::/cp/two/", 1);
  process({"-B", "/bdir/", "-c", "a.cc"});
  ASSERT_NE(exec_prefixes.head, nullptr);
  std::vector<std::string> exec;
  for (search_prefix *p = exec_prefixes.head; p; p = p->next) exec.push_back(p->prefix);
  ASSERT_GE(exec.size(), 4u);
  EXPECT_EQ(exec[0], "/bdir/");
  EXPECT_EQ(exec[1], "/cp/one/");
  EXPECT_EQ(exec[2], "./");
  EXPECT_EQ(exec[3], "/cp/two/");
  EXPECT_EQ(include_prefixes.head->next->prefix, std::string("/cp/one/"));
}

// The prefixes of an installation that moved: VORN_EXEC_PREFIX names its
// lib/vorn/ directory.  The moved root replaces the configured prefix, so
// the tool directory follows ASMTOOLS_ROOT, and the installation's own
// libexec and lib directories are searched.
TEST_F(CommandLineTest, MovedInstallationFromTheEnvironment) {
  child_outcome outcome = in_child(
      [this] {
        process({"-c", "a.cc"});
        std::string exec;
        for (search_prefix *p = exec_prefixes.head; p; p = p->next) exec += std::string(p->prefix) + "\n";
        std::string startfile;
        for (search_prefix *p = startfile_prefixes.head; p; p = p->next)
          startfile += std::string(p->prefix) + "\n";
        bool ok = std::string(install_prefix) == "/opt/v" && exec ==
                      "/opt/v/libexec/vorn/\n/tools/armv7-kolueabi-freebsd15.1/bin/\n" &&
                  startfile == "/opt/v/lib/vorn/\n" &&
                  std::string(libexec_prefix) == "/opt/v/lib/vorn/../../libexec/vorn/";
        if (!ok)
          fprintf(stderr, "install %s\nexec:\n%sstartfile:\n%slibexec %s\n", install_prefix,
                  exec.c_str(), startfile.c_str(), libexec_prefix);
        fflush(stderr);
        _exit(ok ? 0 : 1);
      },
      {{"VORN_EXEC_PREFIX", "/opt/v/lib/vorn/"}, {"ASMTOOLS_ROOT", "/tools"}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Run from a directory of its own, the driver finds the installation
// relative to itself and tells its children.
TEST_F(CommandLineTest, MovedInstallationFromTheProgramPath) {
  TempDir dir;
  std::string bin = dir.path() + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::string program = bin + "/vorn++";
  child_outcome outcome = in_child([&] {
    process({"-c", "a.cc"}, program.c_str());
    const char *exported = getenv("VORN_EXEC_PREFIX");
    std::string expected = bin + "/../lib/vorn/";
    bool ok = relocated_exec_prefix && expected == relocated_exec_prefix && exported &&
              expected == exported && std::string(install_prefix) == bin + "/.." &&
              exec_prefixes.head && std::string(exec_prefixes.head->prefix) == bin + "/../libexec/vorn/" &&
              startfile_prefixes.head && std::string(startfile_prefixes.head->prefix) == expected;
    if (!ok)
      fprintf(stderr, "relocated %s exported %s install %s exec %s\n", relocated_exec_prefix,
              exported, install_prefix, exec_prefixes.head ? exec_prefixes.head->prefix : "-");
    fflush(stderr);
    _exit(ok ? 0 : 1);
  });
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

}  // namespace
