// The fixed texts the driver prints about itself: the usage text of
// --help, the pointer to the bug-reporting instructions, the --version
// answer and the configuration lines of -v.
#include <cstdio>
#include <cstring>

#include "diagnostic.h"
#include "vorn-config.h"
#include "vorn.h"

namespace {

// The usage text between its first line and its closing paragraph.  The
// line marked by sub_process_help_line is left out under -v.
const char *const usage_lines[] = {
    "Options:\n",
    "  -pass-exit-codes         Exit with highest error code from a phase.\n",
    "  --help                   Display this information.\n",
    "  --target-help            Display target specific command line options (including assembler and linker options).\n",
    "  --help={common|optimizers|params|target|warnings|[^]{joined|separate|undocumented}}[,...].\n",
    "                           Display specific types of command line options.\n",
    "  (Use '-v --help' to display command line options of sub-processes).\n",
    "  --version                Display compiler version information.\n",
    "  -dumpspecs               Display all of the built in spec strings.\n",
    "  -dumpversion             Display the version of the compiler.\n",
    "  -dumpmachine             Display the compiler's target processor.\n",
    "  -foffload=<targets>      Specify offloading targets.\n",
    "  -print-search-dirs       Display the directories in the compiler's search path.\n",
    "  -print-libvorn-file-name  Display the name of the compiler's companion library.\n",
    "  -print-file-name=<lib>   Display the full path to library <lib>.\n",
    "  -print-prog-name=<prog>  Display the full path to compiler component <prog>.\n",
    "  -print-multiarch         Display the target's normalized KOLU triplet, used as\n",
    "                           a component in the library path.\n",
    "  -print-multi-directory   Display the root directory for versions of libvorn.\n",
    "  -print-multi-lib         Display the mapping between command line options and\n",
    "                           multiple library search directories.\n",
    "  -print-multi-os-directory Display the relative path to OS libraries.\n",
    "  -print-sysroot           Display the target libraries directory.\n",
    "  -print-sysroot-headers-suffix Display the sysroot suffix used to find headers.\n",
    "  -Wa,<options>            Pass comma-separated <options> on to the assembler.\n",
    "  -Wp,<options>            Pass comma-separated <options> on to the preprocessor.\n",
    "  -Wl,<options>            Pass comma-separated <options> on to the linker.\n",
    "  -Xassembler <arg>        Pass <arg> on to the assembler.\n",
    "  -Xpreprocessor <arg>     Pass <arg> on to the preprocessor.\n",
    "  -Xlinker <arg>           Pass <arg> on to the linker.\n",
    "  -save-temps              Do not delete intermediate files.\n",
    "  -save-temps=<arg>        Do not delete intermediate files.\n",
    "  -no-canonical-prefixes   Do not canonicalize paths when building relative\n",
    "                           prefixes to other vorn components.\n",
    "  -pipe                    Use pipes rather than intermediate files.\n",
    "  -time                    Time the execution of each subprocess.\n",
    "  -specs=<file>            Override built-in specs with the contents of <file>.\n",
    "  -std=<standard>          Assume that the input sources are for <standard>.\n",
    "  --sysroot=<directory>    Use <directory> as the root directory for headers\n",
    "                           and libraries.\n",
    "  -B <directory>           Add <directory> to the compiler's search paths.\n",
    "  -v                       Display the programs invoked by the compiler.\n",
    "  -###                     Like -v but options quoted and commands not executed.\n",
    "  -E                       Preprocess only; do not compile, assemble or link.\n",
    "  -S                       Compile only; do not assemble or link.\n",
    "  -c                       Compile and assemble, but do not link.\n",
    "  -o <file>                Place the output into <file>.\n",
    "  -pie                     Create a dynamically linked position independent\n",
    "                           executable.\n",
    "  -shared                  Create a shared library.\n",
    "  -x <language>            Specify the language of the following input files.\n",
    "                           Permissible languages include: c c++ assembler none\n",
    "                           'none' means revert to the default behavior of\n",
    "                           guessing the language based on the file's extension.\n",
    "\n",
};
// The index counts strings from zero, not options: "Options:" is 0 and the two strings of --help=
// take 4 and 5, which puts the "(Use '-v --help'" line at 6. Adding or removing a string above
// that line means changing this number too, or -v drops a different line and keeps this one.
const size_t sub_process_help_line = 6;

// Unlike the usage lines this text is a printf format: its single %s takes the program name, and a
// literal percent sign added here would have to be doubled.
const char *const closing_paragraph =
    "Options starting with -g, -f, -m, -O, -W, or --param are automatically\n"
    " passed on to the various sub-processes invoked by %s.  In order to pass\n"
    " other options on to these processes the -W<letter> options must be used.\n";

// The --version notice after the version line.
const char *const version_notice =
    "Copyright (C) 2025 The vorn developers.\n"
    "This is free software; see the source for copying conditions.  There is NO\n"
    "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n";

}  // namespace

// Everything goes to stdout, in three parts: the first line and the closing paragraph are
// formatted with the program name, while the table between them is copied out unchanged.
void print_usage() {
  printf("Usage: %s [options] file...\n", program_base_name);
  // The bound comes from the array itself, so new lines need no count. fputs adds no newline and
  // interprets nothing, so each string carries its own line end and may hold a bare percent sign.
  for (size_t i = 0; i < sizeof usage_lines / sizeof usage_lines[0]; ++i)
    if (i != sub_process_help_line || !verbose_requested()) fputs(usage_lines[i], stdout);
  printf(closing_paragraph, program_base_name);
}

// The caller chooses the stream, unlike the other printers here, which write to stdout.
// version_spec must already be set, because strcmp reads it without a null test.
void print_version_banner(FILE *stream) {
  print_notice(stream, "Target: %s\n", VORN_TARGET_ALIAS);
  print_notice(stream, "Configured with: %s\n", VORN_CONFIGURE_LINE);
  print_notice(stream, "Thread model: %s\n", VORN_THREAD_MODEL);
  // This call leaves the line open and the next one ends it, so the name of a further algorithm
  // belongs between the two.
  print_notice(stream, "Supported LTO compression algorithms: zlib");
  print_notice(stream, "\n");
  // Equal texts mean that the driver runs its own version, and one number is enough. Otherwise
  // both are shown: a driver 2.0 with version_spec "1.9" reports "vorn driver version 2.0", then
  // the package text, then "executing vorn version 1.9". The format has no blank before
  // "executing", so the package text has to bring its own.
  if (strcmp(version_spec, VORN_VERSION) == 0)
    print_notice(stream, "vorn version %s %s\n", VORN_VERSION, VORN_PKG_VERSION);
  else
    print_notice(stream, "vorn driver version %s %sexecuting vorn version %s\n", VORN_VERSION,
                 VORN_PKG_VERSION, version_spec);
}

// FULL_STOP tells whether the address ends a sentence. The stop is printed after the closing angle
// bracket, so that it cannot be read as part of the address.
void print_bug_report_pointer(bool full_stop) {
  // The leading newline sets the pointer off from whatever was printed before it; puts supplies
  // the newline at the end.
  puts("\nFor bug reporting instructions, please see:");
  if (full_stop)
    printf("<%s>.\n", bug_report_url);
  else
    printf("<%s>\n", bug_report_url);
}

// The package text comes before the version number here, the reverse of the banner's order, and
// again no blank separates the two in the format.
void print_version_notice() {
  printf("%s %s%s\n", program_base_name, VORN_PKG_VERSION, VORN_VERSION);
  fputs(version_notice, stdout);
}
