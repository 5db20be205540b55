// The usage text, the bug-report pointer, the --version answer and the
// configuration banner.
#include <string>

#include "testlib/capture.h"
#include "vorn-config.h"
#include "testlib/vorn-fixture.h"

namespace {

// Captures what the driver prints about itself and compares it with the expected text. The usage
// text, the version notice and the bug-report pointer go to stdout, while the banner goes to a
// stream handed in by the caller. The wording depends on a little state: the verbose flag removes
// one line of the usage, and a version read from a spec file changes the end of the banner.
class HelpTextTest : public DriverTest {};

// An array rather than a pointer, so that sizeof less one for the final null gives the length of
// the text.
const char sub_process_line[] = "  (Use '-v --help' to display command line options of sub-processes).\n";

TEST_F(HelpTextTest, UsageText) {
  std::string text = capture_stdout([] { print_usage(); });
  // 40 is the exact length of the expected beginning, newline included.
  EXPECT_EQ(text.compare(0, 40, "Usage: vorn++ [options] file...\nOptions:"), 0) << text;
  // Searching for the neighbouring lines as one string also fixes their order: the sub-process
  // hint stands between --help and --version.
  EXPECT_NE(text.find("  --help={common|optimizers|params|target|warnings|[^]{joined|separate|undocumented}}[,...].\n"
                      "                           Display specific types of command line options.\n" +
                      std::string(sub_process_line) +
                      "  --version                Display compiler version information.\n"),
            std::string::npos);
  EXPECT_NE(text.find("  -print-libvorn-file-name  Display the name of the compiler's companion library.\n"),
            std::string::npos);
  const std::string ending =
      "                           guessing the language based on the file's extension.\n"
      "\n"
      "Options starting with -g, -f, -m, -O, -W, or --param are automatically\n"
      " passed on to the various sub-processes invoked by vorn++.  In order to pass\n"
      " other options on to these processes the -W<letter> options must be used.\n";
  // Guards the subtraction below, which would wrap around for a shorter text.
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // An option added to or removed from the usage text changes this count.
  EXPECT_EQ(lines, 59u);
}

TEST_F(HelpTextTest, UsageUnderVerboseLeavesOutTheSubProcessLine) {
  std::string plain = capture_stdout([] { print_usage(); });
  global_opts.verbose_flag = 1;
  std::string verbose = capture_stdout([] { print_usage(); });
  EXPECT_EQ(verbose.find(sub_process_line), std::string::npos);
  size_t at = plain.find(sub_process_line);
  ASSERT_NE(at, std::string::npos);
  // Cutting the one line out of the plain text must give the verbose text exactly, which shows
  // that the flag changes nothing else.
  EXPECT_EQ(plain.erase(at, sizeof sub_process_line - 1), verbose);
}

TEST_F(HelpTextTest, BugReportPointer) {
  std::string address = std::string("<") + VORN_BUG_REPORT_URL + ">";
  // The flag adds the full stop after the address; finish_run() prints the form without it when
  // help was requested.
  EXPECT_EQ(capture_stdout([] { print_bug_report_pointer(true); }),
            "\nFor bug reporting instructions, please see:\n" + address + ".\n");
  EXPECT_EQ(capture_stdout([] { print_bug_report_pointer(false); }),
            "\nFor bug reporting instructions, please see:\n" + address + "\n");
  EXPECT_EQ(address.substr(address.size() - 7), "/bugs/>");
}

TEST_F(HelpTextTest, VersionNotice) {
  std::string text = capture_stdout([] { print_version_notice(); });
  // 34 covers the whole first line with its newline; of the rest only one word is checked.
  EXPECT_EQ(text.compare(0, 34, "vorn++ (Halvern for armv7) 12.4.0\n"), 0) << text;
  EXPECT_NE(text.find("warranty"), std::string::npos);
}

TEST_F(HelpTextTest, VersionBanner) {
  std::string banner = capture([](FILE *stream) { print_version_banner(stream); });
  // The comparison is exact, down to the blank before the last newline.
  EXPECT_EQ(banner, std::string("Target: armv7-kolueabi-freebsd15.1\n"
                                "Configured with: ") +
                        VORN_CONFIGURE_LINE +
                        "\nThread model: posix\n"
                        "Supported LTO compression algorithms: zlib\n"
                        "vorn version 12.4.0 (Halvern for armv7) \n");
}

TEST_F(HelpTextTest, BannerOfASpecFileWithAnotherVersion) {
  TempDir dir;
  // The spec file replaces the version with 12.5.1 while the driver stays at 12.4.0. As the two
  // differ, the last line names both instead of the single version expected in the test above.
  read_spec_file(dir.write("specs", "*version:\n12.5.1\n").c_str(), false, true);
  std::string banner = capture([](FILE *stream) { print_version_banner(stream); });
  const std::string last = "vorn driver version 12.4.0 (Halvern for armv7) executing vorn version 12.5.1\n";
  ASSERT_GE(banner.size(), last.size());
  EXPECT_EQ(banner.substr(banner.size() - last.size()), last);
}

}  // namespace
