// Spec and path set-up: the main spec file or the built-in specs, the
// option defaults, the link spec behind the system root, the start-file
// directories, the system-root suffix, the user's spec files and the
// switch sets of -fcompare-debug.
#include <unistd.h>

#include "testlib/capture.h"
#include "vorn-command-fixture.h"

namespace {

// Each test runs set_up_run on one command line and then reads the state it leaves: specs, switch
// table, search prefixes and diagnostics. A test that needs its own main spec file writes it into
// the directory first and passes dash_b(), because set-up looks for the file while it runs.
class SetUpTest : public CommandLineTest {
 protected:
  // -B for a directory of the test.
  std::string dash_b() { return "-B" + dir.path() + "/"; }

  // Compares the whole text without its leading dash and ignores arguments, so "o" matches -o
  // whatever file it names.
  bool switch_given(const switch_table_set &set, const char *text) {
    for (int i = 0; i < set.count; ++i)
      if (strcmp(set.table[i].text, text) == 0) return true;
    return false;
  }

  // An exact comparison: the stored prefixes end in a slash, so the one asked for must too.
  bool startfile_dir(const char *prefix) {
    for (search_prefix *p = startfile_prefixes.head; p; p = p->next)
      if (strcmp(p->prefix, prefix) == 0) return true;
    return false;
  }

  TempDir dir;
};

TEST_F(SetUpTest, WithoutASpecsFileTheBuiltInSpecsAreInstalled) {
  // The notice goes to stderr, so stderr points at the captured stream during set-up and is put
  // back before the lambda returns.
  std::string err = capture([this](FILE *stream) {
    FILE *saved = stderr;
    stderr = stream;
    set_up_run({"-v", "-c", "x.cc"});
    stderr = saved;
  });
  EXPECT_NE(err.find("Using built-in specs.\n"), std::string::npos) << err;
  // The second argument is the length of the name, here 19 characters.
  EXPECT_NE(lookup_spec("fbsd_dynamic_linker", 19), nullptr);
  // The link spec is told where the system root is.
  EXPECT_EQ(std::string(link_spec).rfind("%(sysroot_spec) %{!static|static-pie:--eh-frame-hdr} ", 0), 0u)
      << link_spec;
  EXPECT_TRUE(startfile_dir("/usr/lib/"));
}

TEST_F(SetUpTest, ASpecsFileReplacesTheBuiltInSpecs) {
  dir.write("specs", "*asm:\n-from-the-file\n\n");
  set_up_run({dash_b(), "-c", "x.cc"});
  EXPECT_STREQ(asm_spec, "-from-the-file");
  // No target specs and no rewrite of the built-in values.
  EXPECT_EQ(lookup_spec("fbsd_dynamic_linker", 19), nullptr);
  EXPECT_EQ(std::string(link_spec).find("--eh-frame-hdr"), std::string::npos);
  // The system-root reference is put in front of a link spec from a file as well.
  EXPECT_EQ(std::string(link_spec).rfind("%(sysroot_spec) ", 0), 0u);
}

TEST_F(SetUpTest, OptionDefaultsGiveTheProcessorUnlessOneIsChosen) {
  set_up_run({"-c", "x.cc"});
  EXPECT_NE(find_switch("mcpu=generic-armv7-a"), nullptr);
  EXPECT_NE(find_switch("mtls-dialect=kolu"), nullptr);
}

TEST_F(SetUpTest, AnArchitectureKeepsTheDefaultProcessorOut) {
  set_up_run({"-march=armv7-a", "-mtls-dialect=kolu2", "-c", "x.cc"});
  EXPECT_EQ(find_switch("mcpu=generic-armv7-a"), nullptr);
  // The text kolu begins kolu2, so this also relies on find_switch comparing whole texts.
  EXPECT_EQ(find_switch("mtls-dialect=kolu"), nullptr);
}

TEST_F(SetUpTest, UserSpecFilesComeLastAndValidateTheirSwitches) {
  std::string file = dir.write("user.specs", "*link:\n-user-link %{frobnicate:-f}\n\n");
  set_up_run({"-specs=" + file, "-frobnicate", "-fnot-named-anywhere", "x.cc"});
  // The match is exact: had the file been read before the system-root reference was added, the
  // text would begin with %(sysroot_spec).
  EXPECT_STREQ(link_spec, "-user-link %{frobnicate:-f}");
  ASSERT_NE(find_switch("frobnicate"), nullptr);
  // The %{frobnicate:-f} in the user's link spec is what validates this switch; no spec names the
  // other one.
  EXPECT_TRUE(find_switch("frobnicate")->validated);
  ASSERT_NE(find_switch("fnot-named-anywhere"), nullptr);
  EXPECT_FALSE(find_switch("fnot-named-anywhere")->validated);
}

TEST_F(SetUpTest, TheSysrootSuffixIsOneWord) {
  // With -mthumb the braces give thumb, which joins the slash before it to make the single word
  // /thumb; without it the result would be /arm.
  dir.write("specs", "*sysroot_suffix_spec:\n/%{mthumb:thumb;:arm}\n\n");
  set_up_run({dash_b(), "-mthumb", "-c", "x.cc"});
  EXPECT_STREQ(target_sysroot_suffix, "/thumb");
  EXPECT_EQ(diagnostics(), "");
  // Start files are looked for under the root and the suffix.
  EXPECT_TRUE(startfile_dir("/thumb/usr/lib/"));
  // The root is printed directly before the suffix: / and /thumb give //thumb.
  global_opts.opt_print_sysroot = 1;
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 0); }), "//thumb\n");
}

TEST_F(SetUpTest, NoSysrootSuffixLeavesItOut) {
  // The file does supply a suffix, so a null result comes from the option.
  dir.write("specs", "*sysroot_suffix_spec:\n/arm\n\n");
  set_up_run({dash_b(), "--no-sysroot-suffix", "-c", "x.cc"});
  EXPECT_EQ(target_sysroot_suffix, nullptr);
}

TEST_F(SetUpTest, TwoWordsOfASuffixAreAnError) {
  dir.write("specs",
            "*sysroot_suffix_spec:\n/a /b\n\n"
            "*sysroot_hdrs_suffix_spec:\n/h1 /h2\n\n");
  // The first error does not end set-up: the headers suffix is still evaluated and reports its own
  // error, in this order.
  set_up_run({dash_b(), "-c", "x.cc"});
  EXPECT_EQ(target_sysroot_suffix, nullptr);
  EXPECT_EQ(target_sysroot_hdrs_suffix, nullptr);
  EXPECT_EQ(diagnostics(),
            "vorn++: error: spec failure: more than one argument to 'SYSROOT_SUFFIX_SPEC'\n"
            "vorn++: error: spec failure: more than one argument to 'SYSROOT_HEADERS_SUFFIX_SPEC'\n");
}

TEST_F(SetUpTest, TheHeadersSuffixIsComputedWhenConfigured) {
  dir.write("specs", "*sysroot_hdrs_suffix_spec:\n/hdrs\n\n");
  set_up_run({dash_b(), "-c", "x.cc"});
  EXPECT_STREQ(target_sysroot_hdrs_suffix, "/hdrs");
  global_opts.opt_print_sysroot_headers_suffix = 1;
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(handle_print_requests(), 0); }), "/hdrs\n");
}

TEST_F(SetUpTest, CompareDebugPreparesTheSecondSwitchSet) {
  set_up_run({"-fcompare-debug", "-MD", "-o", "x.o", "-c", "x.cc"});
  EXPECT_EQ(compare_debug_mode, 1);
  const switch_table_set &first = compare_debug_switch_sets[0];
  const switch_table_set &second = compare_debug_switch_sets[1];
  // The first set is the live table.
  EXPECT_EQ(first.table, switch_table);
  EXPECT_EQ(first.count, switch_count);
  for (const char *text : {"w", "S", "fcompare-debug-second", "gtoggle"}) {
    EXPECT_TRUE(switch_given(second, text)) << text;
    EXPECT_FALSE(switch_given(first, text)) << text;
  }
  // The user's outputs are ignored there; the second compilation writes
  // to nowhere.
  int outputs = 0;
  // The second set holds two -o entries, the user's x.o marked as ignored and an added /dev/null.
  // The count proves that both were met, since the checks inside the loop would pass if neither
  // were there.
  for (int i = 0; i < second.count; ++i) {
    const switch_entry &sw = second.table[i];
    if (strcmp(sw.text, "MD") == 0) EXPECT_TRUE(sw.live & SWITCH_IGNORE);
    if (strcmp(sw.text, "o") != 0) continue;
    ++outputs;
    if (strcmp(sw.args[0], "x.o") == 0) EXPECT_TRUE(sw.live & SWITCH_IGNORE);
    else EXPECT_STREQ(sw.args[0], "/dev/null");
  }
  EXPECT_EQ(outputs, 2);
  // The ignore mark belongs to one set: the same -MD and -o x.o stay live in the first.
  for (int i = 0; i < first.count; ++i) EXPECT_FALSE(first.table[i].live & SWITCH_IGNORE) << first.table[i].text;
}

TEST_F(SetUpTest, TheSecondCompilationOfAnOuterDriverUsesTheLiveTable) {
  set_up_run({"-fcompare-debug", "-fcompare-debug-second", "-c", "x.cc"});
  // No second set is made here; the extra switches, such as w, go straight into the live table,
  // and the mode turns negative.
  EXPECT_EQ(compare_debug_switch_sets[1].table, nullptr);
  EXPECT_LT(compare_debug_mode, 0);
  EXPECT_NE(find_switch("w"), nullptr);
}

TEST_F(SetUpTest, WithoutCompareDebugThereAreNoSets) {
  set_up_run({"-c", "x.cc"});
  // Even the first set stays empty, although a live switch table exists.
  EXPECT_EQ(compare_debug_switch_sets[0].table, nullptr);
  EXPECT_EQ(compare_debug_switch_sets[1].table, nullptr);
}

TEST_F(SetUpTest, AMovedInstallationGetsTheMachineSuffix) {
  set_up_run({"-c", "x.cc"}, "/opt/elsewhere/bin/vorn++");
  // Stops the test on null, from which the string below could not be built.
  ASSERT_NE(relocated_exec_prefix, nullptr);
  std::string prefix = relocated_exec_prefix;
  std::string tail = "lib/vorn/armv7-kolueabi-freebsd15.1/12.4.0/";
  EXPECT_EQ(prefix.compare(prefix.size() - tail.size(), tail.size(), tail), 0) << prefix;
}

}  // namespace
