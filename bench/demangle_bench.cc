// The demangler beside LLVM's in-process demangler on the same names in
// the same run, over three sets of real names (bench/demangle-corpus):
//   corpus       names.txt, the build's own symbols and the sample
//                programs': ordinary names, most of them short;
//   long_names   long-names/names.txt, the symbols of long-names.cc: long
//                template argument lists (tuples, variants, type and value
//                lists) and return types full of expressions;
//   short_names  short-names/names.txt, the symbols of libc++'s and
//                libc++abi's libraries of at most 40 characters, where
//                what every call and every function name costs besides
//                the name's parts (setting up, the result, a function's
//                declarator and parameter list) weighs most.
// Each benchmark demangles a whole set per iteration with the options of
// a full demangle and frees every result; items per second is names per
// second.  DemangleRatio first demangles the set once with both and fails
// unless both read every name (a name one of them refuses costs it less
// and would bias the ratio), reporting how many of the two outputs are
// spelt differently (`differ`); it then times both in turn within each
// iteration and reports their rates and the ratio (above 1: ours is
// faster).  The ratio is taken from the thread's CPU time, which other
// load on the machine disturbs less than the wall clock.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "demangle/demangle.h"
#include "llvm/Demangle/Demangle.h"

namespace {

typedef std::vector<std::string> name_set;

name_set read_names(const std::string &path) {
  name_set lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

const name_set &corpus() {
  static const name_set names = read_names(DEMANGLE_CORPUS_DIR "/names.txt");
  return names;
}

const name_set &long_names() {
  static const name_set names = read_names(DEMANGLE_CORPUS_DIR "/long-names/names.txt");
  return names;
}

const name_set &short_names() {
  static const name_set names = read_names(DEMANGLE_CORPUS_DIR "/short-names/names.txt");
  return names;
}

char *vorn_demangle(const std::string &name) {
  return demangle_symbol(name.c_str(), DEMANGLE_WITH_PARAMS | 0x2);
}

char *llvm_demangle(const std::string &name) {
  int status = 0;
  return llvm::itaniumDemangle(name.c_str(), nullptr, nullptr, &status);
}

// One pass of a demangler over NAMES; the number of names demangled.
template <char *(*demangle)(const std::string &)> long pass(const name_set &names) {
  long done = 0;
  for (const std::string &name : names) {
    char *text = demangle(name);
    done += text != nullptr;
    free(text);
  }
  return done;
}

bool have_names(benchmark::State &state, const name_set &names) {
  if (!names.empty()) return true;
  state.SkipWithError("no names under " DEMANGLE_CORPUS_DIR);
  return false;
}

void BM_DemangleVorn(benchmark::State &state, const name_set &(*set)()) {
  const name_set &names = set();
  if (!have_names(state, names)) return;
  for (auto _ : state) benchmark::DoNotOptimize(pass<vorn_demangle>(names));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}
BENCHMARK_CAPTURE(BM_DemangleVorn, corpus, corpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleVorn, long_names, long_names)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleVorn, short_names, short_names)->Unit(benchmark::kMillisecond);

void BM_DemangleLLVM(benchmark::State &state, const name_set &(*set)()) {
  const name_set &names = set();
  if (!have_names(state, names)) return;
  for (auto _ : state) benchmark::DoNotOptimize(pass<llvm_demangle>(names));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}
BENCHMARK_CAPTURE(BM_DemangleLLVM, corpus, corpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleLLVM, long_names, long_names)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleLLVM, short_names, short_names)->Unit(benchmark::kMillisecond);

// What the two demanglers make of NAMES: how many each refuses, and how
// many names both read but spell differently.
struct agreement {
  long vorn_refused = 0;
  long llvm_refused = 0;
  long differ = 0;
};

agreement compare(const name_set &names) {
  agreement result;
  for (const std::string &name : names) {
    char *ours = vorn_demangle(name);
    char *theirs = llvm_demangle(name);
    result.vorn_refused += ours == nullptr;
    result.llvm_refused += theirs == nullptr;
    result.differ += ours && theirs && strcmp(ours, theirs) != 0;
    free(ours);
    free(theirs);
  }
  return result;
}

double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_DemangleRatio(benchmark::State &state, const name_set &(*set)()) {
  const name_set &names = set();
  if (!have_names(state, names)) return;
  agreement check = compare(names);
  if (check.vorn_refused != 0 || check.llvm_refused != 0) {
    std::string message = "not every name is read: vorn refuses " +
                          std::to_string(check.vorn_refused) + ", llvm refuses " +
                          std::to_string(check.llvm_refused);
    state.SkipWithError(message.c_str());
    return;
  }
  double vorn_seconds = 0, llvm_seconds = 0;
  for (auto _ : state) {
    double start = thread_seconds();
    benchmark::DoNotOptimize(pass<vorn_demangle>(names));
    double middle = thread_seconds();
    benchmark::DoNotOptimize(pass<llvm_demangle>(names));
    double end = thread_seconds();
    vorn_seconds += middle - start;
    llvm_seconds += end - middle;
  }
  double count = static_cast<double>(state.iterations()) * static_cast<double>(names.size());
  state.counters["names"] = static_cast<double>(names.size());
  state.counters["differ"] = static_cast<double>(check.differ);
  state.counters["vorn_names_per_s"] = count / vorn_seconds;
  state.counters["llvm_names_per_s"] = count / llvm_seconds;
  state.counters["ratio"] = llvm_seconds / vorn_seconds;
}
BENCHMARK_CAPTURE(BM_DemangleRatio, corpus, corpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleRatio, long_names, long_names)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemangleRatio, short_names, short_names)->Unit(benchmark::kMillisecond);

}  // namespace
