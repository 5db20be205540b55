// Decoding a command line of 200 words against the whole option table,
// and looking single option words up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "opts-records.h"

namespace {

// A build system's compile-and-link line: include and define options,
// warnings, code-generation flags, target options, inputs and linker
// options, some of them overriding earlier ones.
const char *const line_words[] = {
    "-c", "-O2", "-g", "-Wall", "-Wextra", "-Werror=format", "-fno-strict-aliasing", "-fPIC", "-march=armv7-a",
    "-mfpu=neon", "-mfloat-abi=hard", "-mthumb", "-I", "include", "-Isrc", "-DNDEBUG", "-D", "VERSION=3",
    "-fdiagnostics-color=always", "-std=c11", "-pipe", "-MD", "-MF", "x.d", "-o", "x.o", "x.c",
    "-Wl,--as-needed", "-L/usr/lib", "-lm", "--param=max-unroll-times=4", "-fvisibility=hidden",
    "-fsanitize=address", "-fno-omit-frame-pointer", "-Wno-unused-parameter", "--sysroot=/sysroot",
    "-ffunction-sections", "-fdata-sections", "-fstack-protector-strong", "-Walloc-size-larger-than=2KiB",
};
// There are 40 words, so a line of 200 repeats the list exactly five times and never parts an
// option from its separate argument.
constexpr size_t line_word_count = sizeof line_words / sizeof line_words[0];

// Returns the program name, the requested words and a closing null, so the vector has words + 2
// entries.
std::vector<const char *> command_line(size_t words) {
  std::vector<const char *> argv = {"vorn"};
  for (size_t i = 0; argv.size() < words + 1; ++i) argv.push_back(line_words[i % line_word_count]);
  argv.push_back(nullptr);
  return argv;
}

void BM_DecodeCommandLine(benchmark::State &state) {
  // Must run before the loop, which allocates from option_string_obstack.
  begin_option_obstack();
  std::vector<const char *> argv = command_line(static_cast<size_t>(state.range(0)));
  // Leaves out the closing null but keeps the program name: 201 for 200 words.
  unsigned count = static_cast<unsigned>(argv.size() - 1);
  for (auto _ : state) {
    // A zero-size allocation marks the obstack's current position. Freeing back to it releases
    // everything allocated there since, so memory does not build up across iterations.
    void *mark = obstack_alloc(&option_string_obstack, 0);
    decoded_option *decoded;
    unsigned decoded_count;
    decode_options_to_array(count, argv.data(), OPTION_CLASS_DRIVER, &decoded, &decoded_count);
    benchmark::DoNotOptimize(decoded);
    // The decoded array comes from the heap, not the obstack, so it needs its own free.
    free(decoded);
    obstack_free(&option_string_obstack, mark);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecodeCommandLine)->Arg(200);

void BM_FindOption(benchmark::State &state) {
  // Texts are given without their first dash, which is why "--param" appears as "-param". The set
  // mixes plain names, names with joined values and a word meant to match nothing.
  const char *const texts[] = {"c", "Wall", "fno-strict-aliasing", "march=armv7-a", "-param=max-unroll-times=4",
                               "Walloc-size-larger-than=2KiB", "-he", "fdump-tree-all", "no-such-option"};
  for (auto _ : state)
    for (const char *text : texts) benchmark::DoNotOptimize(find_option(text, OPTION_CLASS_DRIVER));
  // Each iteration counts as nine items, so the rate is per word looked up.
  state.SetItemsProcessed(state.iterations() * (sizeof texts / sizeof texts[0]));
}
BENCHMARK(BM_FindOption);

}  // namespace
