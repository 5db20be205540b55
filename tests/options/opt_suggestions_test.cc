// Option suggestions: the candidate spellings, suggestions for misspelled
// options and the completions of "--completion=".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "opt-suggestions.h"

namespace {

// Checks the option suggester in three stages: the spellings made from one table row, the single
// best suggestion for a misspelled option, and the list of completions for a prefix. The helpers
// copy each result into std::string values and free the C strings and vectors, so the tests
// compare plain containers. Candidates carry no leading dash, while completions do. The suggester
// builds its candidate list on first use and keeps it, so a test that inspects the list has to ask
// for a suggestion first.
std::vector<std::string> spellings(size_t identifier, const char *text) {
  vec<const char *> *list = nullptr;
  add_misspelling_candidates(&list, &option_table[identifier], text);
  std::vector<std::string> result;
  for (uint32_t i = 0; i < vec_length(list); ++i) {
    result.push_back((*list)[i]);
    free(const_cast<char *>((*list)[i]));
  }
  vec_release(list);
  return result;
}

TEST(MisspellingCandidates, PrefixSpellings) {
  // The text goes in with its dash and comes out without it, so "-stack-protector" stands for the
  // long form "--stack-protector". The negative form puts "no-" after the leading "f".
  EXPECT_EQ(spellings(OPT_fstack_protector, "-fstack-protector"),
            (std::vector<std::string>{"fstack-protector", "fno-stack-protector", "-stack-protector",
                                      "-no-stack-protector"}));
  // The two-word spellings are written without a blank.
  EXPECT_EQ(spellings(OPT_mlong_calls, "-mlong-calls"),
            (std::vector<std::string>{"mlong-calls", "mno-long-calls", "-machine-long-calls",
                                      "-machine-no-long-calls", "-machine=long-calls", "-machine=no-long-calls",
                                      "-machinelong-calls", "-machinelong-calls"}));
  // A row that rejects negative forms gets no negating spelling.
  EXPECT_EQ(spellings(OPT_mthumb, "-mthumb"),
            (std::vector<std::string>{"mthumb", "-machine-thumb", "-machine=thumb", "-machinethumb"}));
  EXPECT_EQ(spellings(OPT_Wall, "-Wall"), (std::vector<std::string>{"Wall", "Wno-all", "-warn-all", "-warn-no-all"}));
  // A joined value gives no negative form: only the short spelling and the two long ones, with and
  // without the "=".
  EXPECT_EQ(spellings(OPT_std_eq_c99, "-std=c99"), (std::vector<std::string>{"std=c99", "-std=c99", "-stdc99"}));
  EXPECT_EQ(spellings(OPT__param_eq_max_unroll_times_eq, "--param=max-unroll-times="),
            (std::vector<std::string>{"-param=max-unroll-times=", "-param max-unroll-times="}));
  // The guard "-gno-" is never suggested.
  EXPECT_EQ(spellings(OPT_gno_, "-gno-"), std::vector<std::string>{});
}

TEST(MisspellingCandidates, MissingPiecesAreInternalErrors) {
  vec<const char *> *list = nullptr;
  // EXPECT_DEATH runs the call in a child process and matches the pattern against its stderr. The
  // two calls leave out one argument each, first the option row and then the text.
  EXPECT_DEATH(add_misspelling_candidates(&list, nullptr, "-c"), "in add_misspelling_candidates");
  EXPECT_DEATH(add_misspelling_candidates(&list, &option_table[OPT_c], nullptr), "in add_misspelling_candidates");
}

class Suggester : public ::testing::Test {
 protected:
  // Every test gets its own suggester, so each starts with no candidate list, which
  // BuiltOnFirstUseOnly depends on.
  void SetUp() override { suggester = option_suggester_create(); }
  // Runs even when an ASSERT leaves the test early, so the suggester is released then too.
  void TearDown() override { option_suggester_destroy(suggester); }

  std::string suggest(const char *text) {
    const char *found = suggest_option(suggester, text);
    // A null result means that nothing was close enough. It becomes "(none)" here, so tables can
    // hold it as ordinary text. The string found is not freed, unlike the completions below.
    return found ? found : "(none)";
  }

  std::vector<std::string> complete(const char *prefix) {
    vec<char *> *results = nullptr;
    get_completions(suggester, prefix, &results);
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < vec_length(results); ++i) {
      lines.push_back((*results)[i]);
      // The completions belong to the caller: each string is freed once its copy has been made,
      // then the vector is released.
      free((*results)[i]);
    }
    vec_release(results);
    return lines;
  }

  option_suggester *suggester;
};

TEST_F(Suggester, BuiltOnFirstUseOnly) {
  EXPECT_EQ(suggester->candidates, nullptr);
  suggest("Wal");
  ASSERT_NE(suggester->candidates, nullptr);
  // The size after the first call is the reference. If a later call built the list again or
  // appended to it, the count would change.
  uint32_t count = vec_length(suggester->candidates);
  suggest("Wextar");
  EXPECT_EQ(vec_length(suggester->candidates), count);
  // The list already exists at this point, and asking directly for another build has to abort. The
  // child process dies, while the suggester in the parent stays usable for TearDown.
  EXPECT_DEATH(build_option_suggestions(suggester, nullptr), "in build_option_suggestions");
}

struct suggestion_case {
  // Given without the leading dash, in the same form as the candidates.
  const char *text;
  // The exact candidate expected, or "(none)" when no suggestion may be made.
  const char *expected;
};

TEST_F(Suggester, Table) {
  const suggestion_case cases[] = {
      {"fsanitze=address", "fsanitize=address"},
      {"fsanitize=adress", "fsanitize=address"},
      {"fsanitize-recover=udefined", "fsanitize-recover=undefined"},
      // "all" is spelled only negated for "-fsanitize=".
      {"fsanitize=al", "fsanitize="},
      {"fno-sanitize=al", "fno-sanitize=all"},
      {"Wextar", "Wextra"},
      {"Wno-unused-paramter", "Wno-unused-parameter"},
      {"fvisibility=hiden", "fvisibility=hidden"},
      {"fdiagnostics-color=allways", "fdiagnostics-color=always"},
      {"-param max-unrol-times=", "-param max-unroll-times="},
      {"-machine-thum", "-machine-thumb"},
      {"stdlib=libc+", "stdlib=libc++"},
      {"mtunee=", "mtune="},
      {"v", "(none)"},
      {"c", "(none)"},
      {"totally-unrelated-word", "(none)"},
  };
  // One suggester serves the whole table, so the candidate list is built for the first entry and
  // reused by the others.
  for (const suggestion_case &c : cases) EXPECT_EQ(suggest(c.text), c.expected) << c.text;
}

// Real option names misspelt by a letter dropped, added or swapped, and a
// few misspelt at both ends or beyond any close spelling, with what the
// search over the whole candidate list suggests for them.  The search is
// tuned for speed; its answers must stay these.
TEST_F(Suggester, FixedListOfMisspellings) {
  // Shows where the limit lies. "fPIc" differs from "fPIC" in one letter and is corrected, and
  // "xomit-frame-pointex" is still found with a wrong letter at each end, but "WALL", with three
  // letters in the wrong case, gets nothing.
  const suggestion_case cases[] = {
      {"fdiagnsotics-plain-output", "fdiagnostics-plain-output"},
      {"finitderived", "finit-derived"},
      {"funconstrainedc-ommons", "funconstrained-commons"},
      {"Wselecotr", "Wselector"},
      {"fptrwtch", "fptrwatch"},
      {"Wunused-but-set-paarmeter", "Wunused-but-set-parameter"},
      {"franodm-seed", "frandom-seed"},
      {"freport-ubg", "freport-bug"},
      {"ftagret-help", "ftarget-help"},
      {"Woverride-initside-effects", "Woverride-init-side-effects"},
      {"fsched-spec-nisn-heuristic", "fsched-spec-insn-heuristic"},
      {"fcilplus", "fcilkplus"},
      {"fprmofile-use", "fprofile-use"},
      {"Wvoatile", "Wvolatile"},
      {"Wvector-operatkion-performance", "Wvector-operation-performance"},
      {"fihdent", "fident"},
      {"Wodl-style-declaration", "Wold-style-declaration"},
      {"Wqpointer-sign", "Wpointer-sign"},
      {"fcomupare-debug-second", "fcompare-debug-second"},
      {"fipa-struct-rorg", "fipa-struct-reorg"},
      {"Wrealloce-lhs-all", "Wrealloc-lhs-all"},
      {"Wobjc-troot-class", "Wobjc-root-class"},
      {"fthremadsafe-statics", "fthreadsafe-statics"},
      {"fkowlu-tm", "fkolu-tm"},
      {"fprefetch-loop-rrays", "fprefetch-loop-arrays"},
      {"fobjc-nilchek", "fobjc-nilcheck"},
      {"Wvolatiel-register-var", "Wvolatile-register-var"},
      {"Wlal", "Wall"},
      {"fomit-frame-pointre", "fomit-frame-pointer"},
      {"xomit-frame-pointex", "fomit-frame-pointer"},
      {"WALL", "(none)"},
      {"Wextr", "Wextra"},
      {"fno-exceptoins", "fno-exceptions"},
      {"mthmub", "mthumb"},
      {"std=c+17", "std=c++17"},
      {"fPIc", "fPIC"},
      {"Qunused-argument", "Wunused-dummy-argument"},
      {"fno-rtti-", "fno-rtti"},
      {"fdiagnostics-colour=always", "fdiagnostics-color=always"},
      {"Wunusedvariable", "Wunused-variable"},
      {"mno-thumb-interwrok", "mno-thumb-interwork"},
      {"gdwarf4x", "gdwarf"},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "(none)"},
  };
  for (const suggestion_case &c : cases) EXPECT_EQ(suggest(c.text), c.expected) << c.text;
}

TEST_F(Suggester, SanitizerAllOnlyInItsNegativeForm) {
  // Called only to have the candidate list built; its answer is ignored. Without it the loop below
  // would have no candidates to copy.
  suggest("x");
  std::vector<std::string> all;
  // Copied into strings so that the searches below compare text; on the raw list std::find would
  // compare pointers.
  for (uint32_t i = 0; i < vec_length(suggester->candidates); ++i) all.push_back((*suggester->candidates)[i]);
  auto has = [&all](const char *text) { return std::find(all.begin(), all.end(), text) != all.end(); };
  EXPECT_TRUE(has("fno-sanitize=all"));
  // The counterpart of the "fsanitize=al" entry in Table: with this spelling absent, the closest
  // candidate there is the bare "fsanitize=".
  EXPECT_FALSE(has("fsanitize=all"));
  EXPECT_TRUE(has("fsanitize-recover=all"));
  EXPECT_TRUE(has("fno-sanitize-recover=all"));
  EXPECT_TRUE(has("fsanitize=shadow-call-stack"));
  EXPECT_TRUE(has("fno-sanitize=address"));
  // Enumeration values, then the bare option.
  auto first_value = std::find(all.begin(), all.end(), "fdiagnostics-color=always");
  auto bare = std::find(all.begin(), all.end(), "fdiagnostics-color=");
  // Stops the test if the value is missing, since the order check after it would then say nothing
  // about the value.
  ASSERT_NE(first_value, all.end());
  // Iterators into one vector compare by position, so this checks the order in which the two were
  // added.
  EXPECT_LT(first_value, bare);
}

TEST_F(Suggester, Completions) {
  // The dash is part of both the prefix and the result, so the lines can be used on a command line
  // as they are.
  EXPECT_EQ(complete("-fsanitize=ad"), (std::vector<std::string>{"-fsanitize=address"}));
  EXPECT_EQ(complete("-Wno-unused-p"), (std::vector<std::string>{"-Wno-unused-parameter"}));
  // Table order, with the enumeration's values before the bare option.
  EXPECT_EQ(complete("-fdiagnostics-color"),
            (std::vector<std::string>{"-fdiagnostics-color", "-fdiagnostics-color=always", "-fdiagnostics-color=auto",
                                      "-fdiagnostics-color=never", "-fdiagnostics-color="}));
  // One leading '-' of the prefix is ignored: "--he" completes the
  // spellings that begin with "-he".
  std::vector<std::string> help = complete("--he");
  // An ASSERT and not an EXPECT, because front() on an empty vector is undefined.
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.front(), "--help");
  // An empty prefix, a null one and one that matches nothing all give an empty list; in
  // particular, an empty prefix does not list every option.
  EXPECT_TRUE(complete("").empty());
  EXPECT_TRUE(complete(nullptr).empty());
  EXPECT_TRUE(complete("-zzzz").empty());
}

TEST_F(Suggester, DuplicatesAreKept) {
  // "--machine" "X" and "--machine" "no-X" spell alike without the blank.
  std::vector<std::string> lines = complete("--machinelong-c");
  // The row for "-mlong-calls" yields "-machinelong-calls" twice, as PrefixSpellings shows, and
  // completion passes both on. Removing duplicates in the list would change this output.
  EXPECT_EQ(lines, (std::vector<std::string>{"--machinelong-calls", "--machinelong-calls"}));
}

TEST_F(Suggester, PrintCompletions) {
  // Capturing has to start before the call, as the completions go straight to standard output.
  // Reading the captured text also ends the capture.
  testing::internal::CaptureStdout();
  print_completions(suggester, "-fsanitize=ad");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-fsanitize=address\n");
}

TEST(OptionSuggester, DestroyingAnUnbuiltSuggester) {
  // No suggestion was asked for, so the candidate list is still null when the suggester is
  // destroyed.
  option_suggester_destroy(option_suggester_create());
  // A null suggester is accepted and must not crash.
  option_suggester_destroy(nullptr);
}

}  // namespace
