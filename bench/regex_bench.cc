// Compiling and matching regular expressions: the version pattern the
// driver's version check uses, and a few typical patterns on longer texts.
#include <benchmark/benchmark.h>

#include <string>

#include "support/regex.h"

namespace {

// Times regular expressions in two ways: one helper compiles, runs and frees the pattern in every
// iteration, while the other compiles once and times only execution. The registered benchmarks
// pass each helper a pattern, flags and a text. Results go through DoNotOptimize so that the calls
// are not discarded.
const char VERSION_PATTERN[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";

void compile_and_match(benchmark::State &state, const char *pattern, int flags,
                       const std::string &text) {
  // Four entries hold the whole match and the three groups of VERSION_PATTERN.
  regex_match_entry matches[4];
  for (auto _ : state) {
    regex_pattern compiled{};
    int code = regex_posix_compile(&compiled, pattern, flags);
    int result = code ? -1 : regex_posix_execute(&compiled, text.c_str(), 4, matches, 0);
    benchmark::DoNotOptimize(result);
    regex_posix_free(&compiled);
  }
}

void match_only(benchmark::State &state, const char *pattern, int flags,
                const std::string &text) {
  regex_pattern compiled{};
  // Compiling before the loop keeps its cost out of the timing.
  if (regex_posix_compile(&compiled, pattern, flags) != 0) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  regex_match_entry matches[4];
  for (auto _ : state) {
    int result = regex_posix_execute(&compiled, text.c_str(), 4, matches, 0);
    benchmark::DoNotOptimize(result);
  }
  // Throughput counts the full text per iteration, even when a match ends early.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  regex_posix_free(&compiled);
}

std::string prose() {
  std::string text;
  // Each sentence is 45 bytes, so the text has 9000.
  for (int i = 0; i < 200; ++i) text += "the quick brown fox jumps over the lazy dog; ";
  return text;
}

void BM_VersionCompileAndMatch(benchmark::State &state) {
  compile_and_match(state, VERSION_PATTERN, REGEX_POSIX_EXTENDED | REGEX_POSIX_NOSUB, "12.4.0");
}
BENCHMARK(BM_VersionCompileAndMatch);

void BM_VersionMatch(benchmark::State &state) {
  match_only(state, VERSION_PATTERN, REGEX_POSIX_EXTENDED, "12.4.0");
}
BENCHMARK(BM_VersionMatch);

void BM_IdentifierCompileAndMatch(benchmark::State &state) {
  // The match starts at offset 5, after the blanks and operator.
  compile_and_match(state, "[[:alpha:]_][[:alnum:]_]*", REGEX_POSIX_EXTENDED, "  += x_1");
}
BENCHMARK(BM_IdentifierCompileAndMatch);

void BM_LiteralSearch(benchmark::State &state) {
  // No match exists: each of the 200 "lazy " prefixes fails at the "d" of "dog".
  match_only(state, "lazy cat", REGEX_POSIX_EXTENDED, prose());
}
BENCHMARK(BM_LiteralSearch);

void BM_AlternationSearch(benchmark::State &state) {
  match_only(state, "(cat|cow|crow)s?", REGEX_POSIX_EXTENDED, prose());
}
BENCHMARK(BM_AlternationSearch);

void BM_IgnoreCaseWords(benchmark::State &state) {
  match_only(state, "\\<DOG\\>;$", REGEX_POSIX_EXTENDED | REGEX_POSIX_ICASE, prose());
}
BENCHMARK(BM_IgnoreCaseWords);

void BM_LongLoop(benchmark::State &state) {
  // The star must consume 10000 letters before the final "b" matches.
  match_only(state, "a*b", REGEX_POSIX_EXTENDED, std::string(10000, 'a') + "b");
}
BENCHMARK(BM_LongLoop);

void BM_BackReference(benchmark::State &state) {
  // Only the tail matches: the group takes "ov" and the back-reference repeats it, at offset 9000.
  match_only(state, "(o[a-z]*)\\1", REGEX_POSIX_EXTENDED, prose() + "ovovo");
}
BENCHMARK(BM_BackReference);

}  // namespace
