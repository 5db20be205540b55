// The driver's option handler: what each driver option leaves in the
// switch table, the input table, the option vectors and the driver state.
#include <sys/stat.h>

#include "vorn-command-fixture.h"

namespace {

// Passes whole command lines to process() and compares what they leave behind: the switch table,
// the inputs, the option vectors and the driver's globals. The tables are first flattened into
// lists of strings, so one comparison covers content, order and the absence of extra entries.
// State builds up while a command line is handled, so a test that runs several lines in a loop
// calls restart() between them.
std::vector<std::string> vector_items(vec<const char *> *v) {
  std::vector<std::string> items;
  for (uint32_t i = 0; i < vec_length(v); ++i) items.push_back((*v)[i]);
  return items;
}

class OptionHandlerTest : public CommandLineTest {
 protected:
  // The switches as "TEXT[ ARG...]", with '!' for a switch not validated
  // and '?' for an unknown one.
  std::vector<std::string> switches() {
    std::vector<std::string> out;
    for (int i = 0; i < switch_count; ++i) {
      const switch_entry &sw = switch_table[i];
      // The '?' comes before the '!', so an unknown switch that is also not validated reads
      // '?!frobnicate'. The text lacks the first dash only: '--sysroot=/sr' shows as
      // '-sysroot=/sr'.
      std::string text = std::string(sw.known ? "" : "?") + (sw.validated ? "" : "!") + sw.text;
      // The argument list may be null; otherwise a null pointer ends it.
      for (const char **arg = sw.args; arg && *arg; ++arg) text += std::string(" ") + *arg;
      out.push_back(text);
    }
    return out;
  }
};

typedef std::vector<std::string> strings;

TEST_F(OptionHandlerTest, SwitchesKeptAndValidated) {
  process({"-c", "a.cc", "-o", "x", "-o", "y", "-O2", "-pipe", "-save-temps", "-specs=s1",
           "--sysroot=/sr", "-F", "fw", "-L", "lib", "-fuse-ld=mold", "-Wno-frobnicate", "-frobnicate",
           "-v", "-###", "-x", "c", "-time"});
  // Both -o entries stay in the table, although output_file_name keeps only the last. The separate
  // arguments of -F and -L are joined to their switch, while that of -o stays an argument. -x,
  // -### and -time leave no entry, and shared-libvorn comes last without having been given.
  EXPECT_EQ(switches(), (strings{"!c", "!o x", "!o y", "!O2", "pipe", "save-temps", "specs=s1",
                                  "-sysroot=/sr", "!Ffw", "!Llib", "!fuse-ld=mold", "!Wno-frobnicate",
                                  "?!frobnicate", "!v", "shared-libvorn"}));
  EXPECT_STREQ(output_file_name, "y");
  EXPECT_EQ(output_given, 1);
  EXPECT_STREQ(target_system_root, "/sr");
  EXPECT_EQ(sysroot_replaced, 1);
  EXPECT_STREQ(linker_suffix, ".mold");
  EXPECT_EQ(verbose_only_count, 1);
  EXPECT_EQ(global_opts.verbose_flag, 1);
  EXPECT_EQ(vector_items(user_spec_files), (strings{"s1"}));
  EXPECT_EQ(stop_before_link, 1);
}

TEST_F(OptionHandlerTest, PiecesGoToTheirVectorsAndTheLinker) {
  process({"-Wa,-a,,-b", "-Xassembler", "-c1", "-Wp,-DX,-DY", "-Xpreprocessor", "-p1", "-Wl,x,y",
           "-Xlinker", "z", "-l", "m", "-c", "a.cc"});
  // -Wa is split at its commas, and the two adjacent commas still yield a piece between them.
  // -Xassembler adds the word after it to the same vector, behind the earlier pieces.
  EXPECT_EQ(vector_items(assembler_option_vector), (strings{"-a", "", "-b", "-c1"}));
  EXPECT_EQ(vector_items(preprocessor_option_vector), (strings{"-DX", "-DY", "-p1"}));
  // Linker pieces and libraries are stored as inputs marked '*', in command-line order with the
  // source files, so their place relative to the files is kept.
  EXPECT_EQ(inputs(), (strings{"x:*", "y:*", "z:*", "-lm:*", "a.cc"}));
  EXPECT_EQ(switches(), (strings{"!c", "shared-libvorn"}));
}

TEST_F(OptionHandlerTest, LanguagesFollowDashX) {
  process({"-x", "c++", "a.cc", "-x", "none", "b.c", "-c"});
  // A language holds for the files after it: a.cc gets c++, and 'none' ends that before b.c is
  // read.
  EXPECT_EQ(inputs(), (strings{"a.cc:c++", "b.c"}));
}

TEST_F(OptionHandlerTest, DashBAddsASlashOnlyForADirectory) {
  TempDir dir;
  std::string existing = dir.path() + "/tools";
  ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
  process({"-B", existing, "-Bnodir", "-c", "a.cc"});
  for (search_path_list *list : {&exec_prefixes, &startfile_prefixes, &include_prefixes}) {
    ASSERT_NE(list->head, nullptr);
    EXPECT_EQ(list->head->prefix, existing + "/");
    EXPECT_EQ(list->head->priority, 0);
    ASSERT_NE(list->head->next, nullptr);
    EXPECT_EQ(std::string(list->head->next->prefix), "nodir");
  }
  // The slash is added only in the search lists; the switch keeps the directory as it was typed.
  EXPECT_EQ(switches(), (strings{"B " + existing, "B nodir", "!c", "shared-libvorn"}));
}

TEST_F(OptionHandlerTest, DumpOptionsKeepTheLastValue) {
  // -dumpdir follows -save-temps=obj here, so the explicit directory has the last word and the
  // flag checked below ends at 0.
  process({"-dumpbase", "a", "-dumpbase", "b", "-dumpbase-ext", ".x", "-save-temps=obj",
           "-dumpdir", "d/", "-c", "a.cc"});
  EXPECT_STREQ(dump_base, "b");
  EXPECT_STREQ(dump_dir, "d/");
  EXPECT_EQ(save_temps_sets_dump_dir, 0);
}

TEST_F(OptionHandlerTest, UnknownSaveTempsIsFatal) {
  expect_fatal({{"-save-temps=foo", "'-save-temps=foo' is an unknown '-save-temps' option"}},
               [this](const char *option) { process({option, "-c", "a.cc"}); });
}

TEST_F(OptionHandlerTest, CompareDebugOptions) {
  struct compare_case {
    std::vector<std::string> words;
    int mode;
    const char *switch_text;
    const char *debug_switch;
  } cases[] = {
      {{"-fcompare-debug"}, 1, "!fcompare-debug=-gtoggle", "-gtoggle"},
      {{"-fcompare-debug=-O2"}, 1, "!fcompare-debug=-O2", "-O2"},
      {{"-fno-compare-debug"}, 0, "!fcompare-debug=", nullptr},
      {{"-fcompare-debug="}, 0, "!fcompare-debug=", nullptr},
  };
  for (const compare_case &c : cases) {
    SCOPED_TRACE(c.words[0]);
    std::vector<std::string> words = c.words;
    words.push_back("-c");
    words.push_back("a.cc");
    process(words);
    EXPECT_EQ(compare_debug_mode, c.mode);
    EXPECT_EQ(switches()[0], c.switch_text);
    EXPECT_STREQ(compare_debug_switch, c.debug_switch);
    // The children see a fixed build time.
    EXPECT_NE(getenv("SOURCE_DATE_EPOCH"), nullptr);
    // Without a fresh start, the first entry of the switch table would still be the option of an
    // earlier row.
    restart();
  }
}

TEST_F(OptionHandlerTest, SourceDateEpochIsNotOverwritten) {
  // Set before the options are handled, since -fcompare-debug supplies a build time only where the
  // environment has none.
  setenv("SOURCE_DATE_EPOCH", "42", 1);
  process({"-fcompare-debug", "-c", "a.cc"});
  EXPECT_STREQ(getenv("SOURCE_DATE_EPOCH"), "42");
}

TEST_F(OptionHandlerTest, VersionAndHelpRequests) {
  process({"--version", "--target-help", "--help=common", "-c", "a.cc"});
  EXPECT_EQ(version_requested, 1);
  EXPECT_EQ(subprocess_help_level, 2);
  // --version and --target-help are passed on to the assembler and the linker, but --help=common
  // is not.
  EXPECT_EQ(vector_items(assembler_option_vector), (strings{"--version", "--target-help"}));
  EXPECT_EQ(vector_items(linker_option_vector), (strings{"--version", "--target-help"}));
}

TEST_F(OptionHandlerTest, OptionVariablesOnly) {
  process({"-print-libvorn-file-name", "-fwpa", "-pass-exit-codes", "-no-canonical-prefixes",
           "-wrapper", "w,x", "--no-sysroot-suffix", "-print-search-dirs", "-c", "a.cc"});
  EXPECT_STREQ(global_opts.opt_print_file_name, "libvorn.a");
  EXPECT_STREQ(global_opts.flag_wpa, "");
  EXPECT_EQ(global_opts.opt_pass_exit_codes, 1);
  EXPECT_STREQ(global_opts.opt_wrapper, "w,x");
  EXPECT_EQ(global_opts.opt_print_search_dirs, 1);
  // Of the options above, only -fwpa also leaves a switch; the others show up in the option
  // variables alone or not at all.
  EXPECT_EQ(switches(), (strings{"!fwpa", "!c", "shared-libvorn"}));
}

TEST_F(OptionHandlerTest, TimesReportIsOpenedForAppending) {
  TempDir dir;
  std::string report = dir.write("times", "old\n");
  process({"-time=" + report, "-c", "a.cc"});
  ASSERT_NE(times_report_file, nullptr);
  fputs("new\n", times_report_file);
  // The stream is still open, so its buffer must be flushed before the file is read back by name.
  fflush(times_report_file);
  EXPECT_EQ(read_file(report), "old\nnew\n");
}

TEST_F(OptionHandlerTest, UnknownOffloadTarget) {
  process({"-foffload=nvptx", "-c", "a.cc"});
  EXPECT_EQ(diagnostics(),
            "vorn++: error: VORN is not configured to support 'nvptx' as '-foffload=' argument\n"
            "vorn++: note: valid '-foffload=' arguments are: default disable\n");
  // An unknown target is reported without ending the run, and the list is left non-null. After
  // 'disable' and then 'default' it is null instead.
  ASSERT_NE(offload_target_list, nullptr);
  EXPECT_STREQ(offload_target_list, "");
}

TEST_F(OptionHandlerTest, OffloadHintForACloseName) {
  process({"-foffload=defualt", "-c", "a.cc"});
  EXPECT_NE(diagnostics().find("valid '-foffload=' arguments are: default disable; did you mean "
                               "'default'?"),
            std::string::npos)
      << diagnostics();
}

TEST_F(OptionHandlerTest, OffloadListSettings) {
  // A value that starts with a dash is taken as options, not as a target, and is stored under the
  // -foffload-options spelling.
  process({"-foffload=disable", "-foffload=default", "-foffload=-O2", "-c", "a.cc"});
  EXPECT_EQ(offload_target_list, nullptr);
  EXPECT_EQ(diagnostics(), "");
  EXPECT_EQ(switches(), (strings{"!foffload-options=-O2", "!c", "shared-libvorn"}));
}

TEST_F(OptionHandlerTest, OffloadOptionsNeedATarget) {
  // Only the second option is an error: '-O2' starts with a dash and needs no target, while
  // 'nvptx' names a target without '=' and options.
  process({"-foffload-options=-O2", "-foffload-options=nvptx", "-c", "a.cc"});
  EXPECT_EQ(diagnostics(), "vorn++: error: '='options missing after '-foffload-options='target\n");
}

// Options of other languages are kept for the specs; those the driver
// rejects are reported at once.
TEST_F(OptionHandlerTest, ForeignOptions) {
  process({"-fno-rtti", "-quiet", "-c", "a.cc"});
  EXPECT_EQ(diagnostics(), "vorn++: error: unrecognized command-line option '-quiet'\n");
  EXPECT_EQ(switches(), (strings{"!fno-rtti", "!c", "shared-libvorn"}));
}

}  // namespace
