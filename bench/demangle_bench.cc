// The demangler over the corpus of real names (bench/demangle-corpus),
// beside LLVM's in-process demangler on the same names in the same run.
// Each benchmark demangles the whole corpus per iteration with the
// options of a full demangle and frees every result; items per second is
// names per second.  DemangleRatio times both in turn within each
// iteration and reports their rates and the ratio (above 1: ours is
// faster).  The ratio is taken from the thread's CPU time, which other
// load on the machine disturbs less than the wall clock.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demangle/demangle.h"
#include "llvm/Demangle/Demangle.h"

namespace {

const std::vector<std::string> &corpus() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> lines;
    std::ifstream in(DEMANGLE_CORPUS_DIR "/names.txt");
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }();
  return names;
}

// One pass of each demangler over NAMES; the number of names demangled.
long vorn_pass(const std::vector<std::string> &names) {
  long done = 0;
  for (const std::string &name : names) {
    char *text = demangle_symbol(name.c_str(), DEMANGLE_WITH_PARAMS | 0x2);
    done += text != nullptr;
    free(text);
  }
  return done;
}

long llvm_pass(const std::vector<std::string> &names) {
  long done = 0;
  for (const std::string &name : names) {
    int status = 0;
    char *text = llvm::itaniumDemangle(name.c_str(), nullptr, nullptr, &status);
    done += text != nullptr;
    free(text);
  }
  return done;
}

bool have_corpus(benchmark::State &state) {
  if (!corpus().empty()) return true;
  state.SkipWithError("no corpus at " DEMANGLE_CORPUS_DIR "/names.txt");
  return false;
}

void BM_DemangleVorn(benchmark::State &state) {
  if (!have_corpus(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(vorn_pass(corpus()));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(corpus().size()));
}
BENCHMARK(BM_DemangleVorn)->Unit(benchmark::kMillisecond);

void BM_DemangleLLVM(benchmark::State &state) {
  if (!have_corpus(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(llvm_pass(corpus()));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(corpus().size()));
}
BENCHMARK(BM_DemangleLLVM)->Unit(benchmark::kMillisecond);

double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_DemangleRatio(benchmark::State &state) {
  if (!have_corpus(state)) return;
  double vorn_seconds = 0, llvm_seconds = 0;
  for (auto _ : state) {
    double start = thread_seconds();
    benchmark::DoNotOptimize(vorn_pass(corpus()));
    double middle = thread_seconds();
    benchmark::DoNotOptimize(llvm_pass(corpus()));
    double end = thread_seconds();
    vorn_seconds += middle - start;
    llvm_seconds += end - middle;
  }
  double names = static_cast<double>(state.iterations()) * static_cast<double>(corpus().size());
  state.counters["vorn_names_per_s"] = names / vorn_seconds;
  state.counters["llvm_names_per_s"] = names / llvm_seconds;
  state.counters["ratio"] = llvm_seconds / vorn_seconds;
}
BENCHMARK(BM_DemangleRatio)->Unit(benchmark::kMillisecond);

}  // namespace
