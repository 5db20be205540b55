// Help output: the exact layout of one class and one language, the
// sections' headings and endings, "--help=" words and the full "--help".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "testlib/diagnostic-fixture.h"
#include "testlib/option-fixture.h"
#include "testlib/capture.h"

namespace {

// The class mask handed to the printers stands for the front end that is running. Rows outside it
// end in "[available in ...]" instead of a value.
const unsigned lang_c = OPTION_CLASS_LANG_C | OPTION_CLASS_COMMON;

// Tests capture what the printers write to stdout and compare it with whole texts, single rows or
// the list of headings. A printed row is remembered and left out of later sections until
// restart(), so a test that wants the same rows twice must call restart() in between. Warnings and
// errors do not reach the captured string; they are read through the fixture's text().
class Help : public OptionFixture {
 protected:
  void SetUp() override {
    OptionFixture::SetUp();
    // The golden texts are wrapped for 80 columns. A width taken from the surroundings would move
    // their line breaks.
    global_opts.help_terminal_width = 80;
  }

  // INCLUDE, EXCLUDE and ANY are sets of class bits that choose the rows and the heading.
  // CLASS_MASK names the running language and decides whether a row shows its value or the
  // languages that have it.
  std::string help(unsigned include, unsigned exclude, unsigned any, unsigned class_mask) {
    return capture_stdout([&] { print_specific_help(include, exclude, any, &global_opts, class_mask); });
  }

  // TEXT is what follows "--help=": words separated by commas, with "^" in front of a word to
  // exclude that class. A rejected word leaves nothing in the returned string, so such tests also
  // look at text().
  std::string help_classes(const char *text, unsigned class_mask = lang_c) {
    return capture_stdout([&] { parse_help_classes(&global_opts, class_mask, text); });
  }

  // Returns the section headings in printed order, so comparing the whole vector checks order,
  // number and wording together. The 20 characters compared are exactly "The following option"; a
  // shorter or empty line simply does not match.
  static std::vector<std::string> headings(const std::string &text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, 20, "The following option") == 0) found.push_back(line);
    return found;
  }
};

const char undocumented_golden[] = R"golden(The following options are not documented:
  -E                          Preprocess only; do not compile, assemble or link.
                              [disabled]
  -Mmodules                   Write dependencies for C++ modules.  [available in
                              C++]
  -Mno-modules                Write no dependencies for C++ modules.  [available
                              in C++]
  -W                          Same as -Wextra.
  -Wimport                    This option lacks documentation.  [ignored]
  -Wlarger-than-              Same as -Wlarger-than=.
  -Wpsabi                     Warn about changes in the processor-specific
                              calling convention.  [enabled]
  -Wsynth                     Deprecated; has no effect.  [available in C++,
                              ObjC++]
  -cpp=<file>                 Preprocess into <file> (internal use).  [available
                              in Fortran]
  -fallow-leading-underscore  Accept leading underscores in symbol names.
                              [available in Fortran]
  -fbuilding-libfortix        Compile the Fortran runtime library.  [available
                              in Fortran]
  -fbuilding-libphobos-tests  Compile the test configuration of the D runtime
                              library.  [available in D]
  -fbuilding-libvorn          Compile the support library of the compiler.
                              [disabled]
  -fbuiltin-printf            Recognize the built-in printf family in Ada.
                              [available in Ada]
  -fcompare-debug-second      Run only the second compilation of a debug
                              comparison.  [disabled]
  -fdebug-aux-vars            Give internal Fortran variables readable names in
                              debug information.  [available in Fortran]
  -fdump-internal-locations   Dump the line-map table to standard error.
                              [disabled]
  -fgo-compiling-runtime      Compile the Go runtime package.  [available in Go]
  -fhelp                      Same as --help.
  -fhelp=                     Same as --help=.
  -fkeep-gc-roots-live        Keep pointers to collected memory live.
                              [disabled]
  -flinker-output=[exec|dyn|pie|rel|nolto-rel|unknown] Tell link-time
                              optimisation what kind of output the linker
                              produces.  [available in LTO]
  -fltrans                    Run the local transformation stage of link-time
                              optimisation.  [available in LTO]
  -fltrans-output-list=<file> Write the list of local transformation outputs to
                              <file>.  [available in LTO]
  -fmodule-header=[user|system] Compile a header file as a user or system header
                              unit.  [available in C++]
  -fmodule-version-ignore     Ignore version mismatches of compiled module
                              interfaces.  [available in C++, ObjC++]
  -fno-modules                Disable C++ modules.  [available in C++]
  -fpre-include=<file>        Include the header <file> before every source
                              file.  [available in Fortran]
  -fresolution=<file>         Read the linker's symbol resolution from <file>.
                              [available in LTO]
  -fsanitize-recover          Let the sanitizers continue after reporting an
                              error.
  -fself-test=<dir>           Run the compiler's self-tests, reading test data
                              from <dir>.
  -ftarget-help               Same as --target-help.
  -funroll-completely-grow-size Allow complete unrolling that grows the code.
                              [disabled]
  -fuse-linker-plugin         Use the linker plugin during link-time
                              optimisation.  [disabled]
  -fversion                   Same as --version.
  -fwpa                       Run whole-program analysis of link-time
                              optimisation.  [available in LTO]
  -fwpa=<jobs>                Run whole-program analysis with the given number
                              of partitioning jobs.  [available in LTO]
  -gant                       This option lacks documentation.  [available in
                              Ada, AdaSCIL, AdaWhy]
  -gno-                       This option lacks documentation.
  -lang-asm                   Preprocess assembler source.
  -mapcs                      Generate stack frames that conform to the APCS.
                              [disabled]
  -mapcs-stack-check          Check the stack limit in APCS stack frames.
                              [disabled]
  -mflip-thumb                Switch between ARM and Thumb state on alternate
                              functions.  [disabled]
  -mlibarch=<arch>            Select the architecture of the libraries for
                              multilib selection (internal use).
  -mprint-tune-info           Print the processor tuning information as an
                              assembler comment.  [disabled]
  -mverbose-cost-dump         Print verbose cost information in dumps.
                              [disabled]
  -quiet                      Do not display the functions compiled or the time
                              taken.  [disabled]
  -version                    Print the version of each compiler stage.
                              [disabled]

  Known valid arguments for -flinker-output= option:
    dyn exec nolto-rel pie rel unknown

)golden";

// The status counts towards the wrapping. For -defined-only, 30 columns, 39 characters of
// description, two blanks and "[disabled]" make 81, so the status moves to its own line; -list
// comes to 79 and stays on one. The three options written with "=<...>" show no status.
const char ltoview_golden[] = R"golden(The following options are supported by the language LTOView:
  -callgraph                  Dump the call graph.  [disabled]
  -defined-only               Show only the symbols that are defined.
                              [disabled]
  -demangle                   Demangle C++ symbol names.  [disabled]
  -dump-body=<function>       Dump the body of <function>.
  -dump-level=<level>         Set the detail level of dumps.
  -help                       Display the options of the link-time optimisation
                              dump tool.  [disabled]
  -list                       List the symbols of the object files.  [disabled]
  -name-sort                  Sort the symbols by name.  [disabled]
  -objects                    Dump the contents of the object files.  [disabled]
  -print-value                Print the values of variables.  [disabled]
  -reverse-sort               Sort the symbols in reverse order.  [disabled]
  -size-sort                  Sort the symbols by size.  [disabled]
  -symbol=<name>              Dump the details of the symbol <name>.
  -tirple-stats               Dump statistics of the intermediate code.
                              [disabled]
  -tree-stats                 Dump statistics of trees.  [disabled]
  -type-stats                 Dump statistics of types.  [disabled]

)golden";

TEST_F(Help, UndocumentedOptionsGolden) {
  // With C as the running language, options of Fortran, D or Go must name their languages, while
  // those that apply here show a value or nothing.
  EXPECT_EQ(help(OPTION_CLASS_UNDOCUMENTED, 0, 0, lang_c), undocumented_golden);
}

TEST_F(Help, LanguageGolden) {
  // The included language is also the running one, so rows carry "[disabled]" and not "[available
  // in LTOView]".
  EXPECT_EQ(help(OPTION_CLASS_LANG_LTOVIEW, 0, 0, OPTION_CLASS_LANG_LTOVIEW), ltoview_golden);
}

TEST_F(Help, OptionsOfOtherLanguagesSayWhereTheyAreAvailable) {
  // Excluding C changes the heading from "supported by the language" to "specific to just the
  // language". The mask is still that of C, so the rows say where the option is available.
  std::string text = help(OPTION_CLASS_LANG_LTOVIEW, OPTION_CLASS_LANG_C, 0, lang_c);
  EXPECT_EQ(text.substr(0, text.find('\n')), "The following options are specific to just the language LTOView:");
  // The search string runs from the indent to the newline, so it fixes the column, the two blanks
  // before the status and the end of the row.
  EXPECT_NE(text.find("  -callgraph                  Dump the call graph.  [available in LTOView]\n"),
            std::string::npos);
}

TEST_F(Help, QuietHelpShowsNoValues) {
  // This must be set before help() is called, because the printer reads it while building the
  // rows. The description stays and the status goes.
  global_opts.help_quiet = 1;
  std::string text = help(OPTION_CLASS_LANG_LTOVIEW, 0, 0, OPTION_CLASS_LANG_LTOVIEW);
  EXPECT_NE(text.find("  -callgraph                  Dump the call graph.\n"), std::string::npos);
  EXPECT_EQ(text.find("[disabled]"), std::string::npos);
}

TEST_F(Help, RowsArePrintedOncePerRun) {
  // The result is dropped on purpose: this call is here to mark the rows as printed. With a
  // restart() after it, the second call would print the full list again.
  help(OPTION_CLASS_LANG_LTOVIEW, 0, 0, OPTION_CLASS_LANG_LTOVIEW);
  EXPECT_EQ(help(OPTION_CLASS_LANG_LTOVIEW, 0, 0, OPTION_CLASS_LANG_LTOVIEW),
            "The following options are supported by the language LTOView:\n"
            " All options with the desired characteristics have already been displayed\n\n");
}

TEST_F(Help, SectionsWithNothingToShow) {
  // No option is both a parameter and target specific, so the section is empty. The message
  // differs from the one for rows that were shown earlier, which tells a reader whether the
  // options exist at all.
  EXPECT_EQ(help(OPTION_CLASS_PARAM | OPTION_CLASS_TARGET, 0, 0, lang_c),
            "The following options control parameters:\n"
            " No options with the desired characteristics were found\n\n");
  // When the included set names a language, the empty section points to the "--help=" word that
  // lists that language in full.
  EXPECT_EQ(help(OPTION_CLASS_LANG_LTOVIEW | OPTION_CLASS_SEPARATE, 0, 0, lang_c),
            "The following options are supported by the language LTOView:\n"
            " None found.  Use --help=LTOView to show *all* the options supported by the LTOView front-end.\n\n");
}

TEST_F(Help, HeadingsFollowTheIncludedClasses) {
  // One request and the first line it must print. INCLUDE and ANY are separate columns because
  // either can supply the heading: OPTION_CLASS_COMMON gives the same one from both.
  struct heading_case {
    unsigned include, exclude, any;
    const char *heading;
  };
  // The first case sets two classes and expects the warnings heading, so warnings come before
  // optimizations when both are included. Swapping that precedence breaks this row while the plain
  // optimization row still passes.
  const heading_case cases[] = {
      {OPTION_CLASS_WARNING | OPTION_CLASS_OPTIMIZATION, 0, 0,
       "The following options control compiler warning messages:"},
      {OPTION_CLASS_OPTIMIZATION, 0, 0, "The following options control optimizations:"},
      {OPTION_CLASS_COMMON, 0, 0, "The following options are language-independent:"},
      {0, 0, OPTION_CLASS_LANGUAGES, "The following options are language-related:"},
      {0, 0, OPTION_CLASS_COMMON, "The following options are language-independent:"},
      {OPTION_CLASS_SEPARATE, 0, 0, "The following options take separate arguments:"},
      {OPTION_CLASS_JOINED, 0, 0, "The following options take joined arguments:"},
  };
  for (const heading_case &c : cases) {
    // The sections overlap, so rows printed for one case would otherwise be missing from the next.
    restart();
    std::string text = help(c.include, c.exclude, c.any, lang_c);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.heading);
  }
}

TEST_F(Help, LanguageIndependentMeansEveryLanguage) {
  std::string text = help(OPTION_CLASS_COMMON, 0, 0, lang_c);
  // -w is common but only for some languages; -fshow-column for all.
  EXPECT_EQ(text.find("\n  -w "), std::string::npos);
  // The newline and the indent tie the match to the start of a row. The blank after the name keeps
  // a longer option with the same beginning from matching.
  EXPECT_NE(text.find("\n  -fshow-column "), std::string::npos);
}

TEST_F(Help, LinesFitTheTerminal) {
  // This replaces the 80 from SetUp. The left column keeps its 30 columns, which leaves 20 for
  // descriptions and forces far more wrapping than the golden text has.
  global_opts.help_terminal_width = 50;
  std::string text = help(OPTION_CLASS_UNDOCUMENTED, 0, 0, lang_c);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // An entry whose left column overflows may not fit, nor may the fixed
    // heading of an enumeration.
    bool long_item = line.size() > 29 && line[29] != ' ' && line.compare(0, 3, "  -") == 0;
    // The heading for -flinker-output= is 52 characters long and is not wrapped, so it would fail
    // the limit of 50.
    bool enumeration = line.compare(0, 7, "  Known") == 0;
    if (!long_item && !enumeration) EXPECT_LE(line.size(), 50u) << line;
  }
}

TEST_F(Help, AnUnknownSectionIsAnInternalError) {
  // The internal error ends the process, so it has to happen in a child. The parent then checks
  // the exit status and the error output.
  child_outcome outcome = run_child([&] {
    // The message is sent to stderr because the parent looks for it in outcome.err.
    engine->printer->buffer->stream = stderr;
    print_specific_help(OPTION_CLASS_NO_RECORD, 0, 0, &global_opts, lang_c);
    return 0;
  });
  EXPECT_EQ(outcome.status, 4);
  EXPECT_NE(outcome.err.find("prog: internal compiler error: unrecognized 'include_flags 0x2000000' passed to "
                             "'print_specific_help'"),
            std::string::npos)
      << outcome.err;
}

TEST_F(Help, HelpClassWords) {
  // "C" selects the language and "^joined" removes options with joined arguments, which is why no
  // -fbuiltin- row appears. Excluding a class that is not a language leaves the heading at
  // "supported by". The local is not called "text", since that would hide the fixture's text()
  // needed at the end.
  std::string output = help_classes("C,^joined");
  EXPECT_EQ(headings(output), (std::vector<std::string>{"The following options are supported by the language C:"}));
  EXPECT_EQ(output.find("-fbuiltin-"), std::string::npos);
  restart();
  // "c" is the language, "com" the class; case does not matter.
  EXPECT_EQ(headings(help_classes("c")),
            (std::vector<std::string>{"The following options are supported by the language C:"}));
  EXPECT_EQ(headings(help_classes("COM")),
            (std::vector<std::string>{"The following options are language-independent:"}));
  // None of the words above may produce a diagnostic, including "c", which is also the start of
  // "com".
  EXPECT_EQ(text(), "");
}

TEST_F(Help, HelpClassWordsThatAreAmbiguousOrUnknown) {
  // A bad word does not stop the list: the three are reported in order and nothing is printed. "o"
  // is ambiguous because, with case ignored, it begins both "optimizers" and "ObjC++". A lone "^"
  // has no class to exclude, and that is an error where the other two are warnings.
  EXPECT_EQ(help_classes("o,zz,^"), "");
  EXPECT_EQ(text(),
            "prog: warning: '--help' argument 'o' is ambiguous, please be more specific\n"
            "prog: warning: unrecognized argument to '--help=' option: 'zz'\n"
            "prog: error: missing argument to '--help=^'\n");
}

TEST_F(Help, OptimizersLeaveOutWarningsAndParameters) {
  std::string text = help_classes("optimizers");
  EXPECT_EQ(headings(text), (std::vector<std::string>{"The following options control optimizations:"}));
  EXPECT_EQ(text.find("--param="), std::string::npos);
  // Parameters can also belong to other classes, so the second list starts from a state with no
  // rows marked as printed.
  restart();
  text = help_classes("params");
  EXPECT_EQ(headings(text), (std::vector<std::string>{"The following options control parameters:"}));
  // A parameter row shows its accepted range after the equals sign, here 2 to 4.
  EXPECT_NE(text.find("--param=max-combine-insns=<2,4>"), std::string::npos);
}

TEST_F(Help, NothingUnderTheDriverMask) {
  // "warnings" is a valid word, yet under the driver's mask not even a heading is printed.
  EXPECT_EQ(help_classes("warnings", OPTION_CLASS_DRIVER), "");
}

TEST_F(Help, FullHelpPrintsEverySection) {
  decoded_option d;
  // Builds the record that parsing "--help" would give, with value 1, so the handler can be called
  // without a command line.
  generate_option(OPT__help, nullptr, 1, lang_c, &d);
  // The counter is static so that the callback can change it without a capture.
  static int overrides;
  // A static keeps its value when the test is repeated in one process, so it is reset here and not
  // just initialized.
  overrides = 0;
  std::string text = capture_stdout([&] {
    common_handle_option(&global_opts, &global_opts_set, &d, lang_c, DK_UNSPECIFIED, 0, &handlers, engine,
                         [] { ++overrides; });
  });
  EXPECT_EQ(overrides, 1);
  // The handler prints and returns; this flag is what asks the caller to stop after option
  // processing.
  EXPECT_EQ(global_opts.exit_after_options, 1);
  std::vector<std::string> expected;
  // The language sections come first, in the order of option_language_names, so a new language
  // extends the expected list without a change here.
  for (unsigned i = 0; i < option_language_count; ++i)
    expected.push_back(std::string("The following options are specific to just the language ") +
                       option_language_names[i] + ":");
  expected.push_back("The following options are language-related:");
  expected.push_back("The following options control parameters:");
  expected.push_back("The following options control compiler warning messages:");
  expected.push_back("The following options control optimizations:");
  expected.push_back("The following options are target specific:");
  expected.push_back("The following options are language-independent:");
  // Comparing the full vector also proves that no extra section, such as the undocumented one, was
  // printed.
  EXPECT_EQ(headings(text), expected);
  // Undocumented options stay out unless -v or -Wextra is on.
  EXPECT_EQ(text.find("\n  -fself-test="), std::string::npos);
}

TEST_F(Help, TargetHelp) {
  decoded_option d;
  generate_option(OPT__target_help, nullptr, 1, lang_c, &d);
  std::string text = capture_stdout([&] {
    common_handle_option(&global_opts, &global_opts_set, &d, lang_c, DK_UNSPECIFIED, 0, &handlers, engine, nullptr);
  });
  EXPECT_EQ(headings(text), (std::vector<std::string>{"The following options are target specific:"}));
  // The string ends in a newline where the description wraps at 80 columns. A change to the width
  // or to the start of the description shows up here.
  EXPECT_NE(text.find("\n  -mthumb-interwork           Support calls between the Thumb and ARM\n"), std::string::npos);
  // As with --help, the handler returns normally and leaves the stopping to its caller.
  EXPECT_EQ(global_opts.exit_after_options, 1);
}

}  // namespace
