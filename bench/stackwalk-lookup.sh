#!/bin/sh
# How fast the stack-trace library symbolises a large program, next to
# llvm-symbolizer-14 on the same addresses.
#
#   bench/stackwalk-lookup.sh [BUILD_DIR] [WORK_DIR] [RUNS]
#
# Generates a C++ program of TRANSLATION_UNITS files (default 20) that
# instantiate libc++ containers for many types of their own, builds it with
# clang++ -g -O1 -stdlib=libc++ (one compiler run, so one core) as a
# non-PIE executable with more than 50 MB of .debug_info, and takes a pc in
# the middle of every function that llvm-nm-14 lists.  Then both
# symbolisers run over that list under /usr/bin/time, RUNS times each
# (default 5), the two alternating (the library then llvm-symbolizer,
# llvm-symbolizer then the library, and so on), so that a change in the
# machine's load falls on both alike: the library through BUILD_DIR's
# tests/tools/stackwalk-lookup, and llvm-symbolizer-14.  Prints each
# tool's best time and largest peak memory, the ratio of the best times and
# the median of the ratios of the RUNS pairs (above 1: the library is
# faster; on a busy machine the median is the steadier figure), and checks
# that both give the same file:line for every frame (function names are not
# compared: the library prints them mangled).
#
# The program takes one long compiler run (about 13 minutes and 221 MB),
# so it is kept in WORK_DIR (default build/bench/stackwalk-lookup of this
# checkout) and reused by the next run made with the same
# TRANSLATION_UNITS; remove the folder to build it again.  Before that
# compile the script checks that every tool it needs is there and that a
# small program using the same parts of libc++ compiles, links and runs
# the same way, so that a missing library stops it at once.
set -eu

build=${1:-build/default}
runs=${3:-5}
lookup=$build/tests/tools/stackwalk-lookup
if [ ! -x "$lookup" ] || ! [ "$runs" -gt 0 ] 2> /dev/null; then
  echo "usage: $0 [BUILD_DIR] [WORK_DIR] [RUNS]  (BUILD_DIR must hold $lookup; RUNS is a count)" >&2
  exit 2
fi
for tool in llvm-nm-14 llvm-readelf-14 llvm-symbolizer-14 python3 /usr/bin/time; do
  if ! command -v "$tool" > /dev/null; then
    echo "$0: $tool is needed" >&2
    exit 2
  fi
done
lookup=$(cd "$(dirname "$lookup")" && pwd)/stackwalk-lookup
units=${TRANSLATION_UNITS:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-$here/../build/bench/stackwalk-lookup}
mkdir -p "$work"
cd "$work"

# How the program is compiled and linked.
build_program() {
  clang++ -g -O1 -stdlib=libc++ -fno-pie -no-pie "$@"
}

# Stops the script unless a small program that uses the same parts of
# libc++ compiles, links and runs as the program will.
check_build() {
  if ! command -v clang++ > /dev/null; then
    echo "$0: clang++ is needed to build the program" >&2
    exit 2
  fi
  cat > link-check.cc <<'EOF'
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
int main(int argc, char **) {
  std::map<int, std::string> m;
  std::unordered_map<std::string, int> u;
  std::set<long> s{argc};
  std::vector<std::unique_ptr<int>> p;
  p.push_back(std::make_unique<int>(argc));
  m[argc] = std::to_string(argc);
  u[m[argc]] = argc;
  std::sort(p.begin(), p.end());
  std::function<long()> f = [&] { return (long)(u.size() + s.size()); };
  return f() == 2 ? 0 : 1;
}
EOF
  if ! build_program -o link-check link-check.cc 2> link-check.err || ! ./link-check; then
    echo "$0: a small program does not build and run with clang++ -stdlib=libc++ -no-pie" \
      "(libc++-14-dev and libc++abi-14-dev are needed):" >&2
    head -20 link-check.err >&2
    exit 2
  fi
  rm -f link-check link-check.cc link-check.err
}

if [ ! -x program ] || [ "$(cat units 2> /dev/null)" != "$units" ]; then
  check_build
  echo "generating and building the program ($units files, one compiler run)..." >&2
  python3 - "$units" <<'EOF'
import sys
units = int(sys.argv[1])
functions = 40
headers = ("map", "vector", "string", "functional", "algorithm", "memory",
           "unordered_map", "set")
for unit in range(units):
    with open("unit%d.cc" % unit, "w") as out:
        for header in headers:
            out.write("#include <%s>\n" % header)
        out.write("namespace unit%d {\n" % unit)
        for j in range(functions):
            out.write("""
struct S%(j)d { int a; std::string name; std::vector<int> v; long w = %(j)d; };
__attribute__((noinline)) long use%(j)d(int k) {
  std::map<int, S%(j)d> m;
  std::unordered_map<std::string, S%(j)d> u;
  std::set<long> s;
  std::vector<std::unique_ptr<S%(j)d>> p;
  for (int x = 0; x < k; ++x) {
    m[x].a = x;
    m[x].name = std::to_string(x);
    u[m[x].name] = m[x];
    s.insert(x * %(k)d);
    p.push_back(std::make_unique<S%(j)d>());
  }
  std::function<long(const S%(j)d &)> f = [](const S%(j)d &q) { return q.w + q.a; };
  long t = 0;
  for (auto &e : m) t += f(e.second);
  std::sort(p.begin(), p.end(), [](auto &a, auto &b) { return a.get() < b.get(); });
  return t + (long)s.size() + (long)u.size();
}
""" % {"j": j, "k": j + 1})
        out.write("long run(int k) {\n  long t = 0;\n")
        for j in range(functions):
            out.write("  t += use%d(k);\n" % j)
        out.write("  return t;\n}\n}  // namespace unit%d\n" % unit)
with open("main.cc", "w") as out:
    for unit in range(units):
        out.write("namespace unit%d { long run(int); }\n" % unit)
    out.write("int main(int argc, char **) {\n  long t = 0;\n")
    for unit in range(units):
        out.write("  t += unit%d::run(argc);\n" % unit)
    out.write("  return t == 42;\n}\n")
EOF
  rm -f program units
  build_program -o program.tmp main.cc unit*.cc
  mv program.tmp program
  echo "$units" > units
else
  echo "reusing the program of $(pwd)" >&2
fi

info_size=$(llvm-readelf-14 -S -W program |
  python3 -c 'import sys
for line in sys.stdin:
    f = line.replace("[ ", "[").split()
    if len(f) > 5 and f[1] == ".debug_info": print(int(f[5], 16))')
echo "program: $(wc -c < program) bytes, .debug_info $info_size bytes"

# A pc in the middle of every function with a size.
llvm-nm-14 -S --defined-only program |
  python3 -c 'import sys
for line in sys.stdin:
    f = line.split()
    if len(f) == 4 and f[2] in "TtWw" and int(f[1], 16) > 1:
        print(hex(int(f[0], 16) + int(f[1], 16) // 2))' > addresses
echo "addresses: $(wc -l < addresses)"

# Runs a symboliser under /usr/bin/time; prints "seconds kilobytes".
measure() {
  output=$1
  shift
  /usr/bin/time -f '%e %M' -o time.out "$@" < addresses > "$output"
  cat time.out
}
ours() { measure ours.txt "$lookup" program; }
theirs() { measure theirs.txt llvm-symbolizer-14 --obj=program --print-address --no-demangle; }

# RUNS pairs, the first tool of a pair alternating.
: > times
i=0
while [ "$i" -lt "$runs" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    o=$(ours)
    t=$(theirs)
  else
    t=$(theirs)
    o=$(ours)
  fi
  echo "$o $t" >> times
  i=$((i + 1))
done
awk '
  { ot[NR] = $1; om[NR] = $2; tt[NR] = $3; tm[NR] = $4; r[NR] = ($1 > 0 ? $3 / $1 : 0) }
  END {
    obest = ot[1]; tbest = tt[1]; opeak = om[1]; tpeak = tm[1]
    for (i = 2; i <= NR; ++i) {
      if (ot[i] < obest) obest = ot[i]
      if (tt[i] < tbest) tbest = tt[i]
      if (om[i] > opeak) opeak = om[i]
      if (tm[i] > tpeak) tpeak = tm[i]
    }
    # The median of the paired ratios (insertion sort: RUNS is small).
    for (i = 2; i <= NR; ++i)
      for (j = i; j > 1 && r[j - 1] > r[j]; --j) { x = r[j]; r[j] = r[j - 1]; r[j - 1] = x }
    median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "runs: %d of each tool, alternating\n", NR
    printf "stackwalk-lookup:   best %.2f s, peak %d KB\n", obest, opeak
    printf "llvm-symbolizer-14: best %.2f s, peak %d KB\n", tbest, tpeak
    printf "ratio (llvm-symbolizer / stackwalk): best %.2fx, median of pairs %.2fx\n",
      (obest > 0 ? tbest / obest : 0), median
  }' times

# The same file:line for every frame of every address (llvm-symbolizer
# adds a column, which is dropped).
python3 - <<'EOF'
import sys
def frames(path, columns):
    result = {}
    for block in open(path).read().split("\n\n"):
        lines = block.strip("\n").split("\n")
        if not lines or not lines[0]:
            continue
        locations = []
        for location in lines[2::2]:
            if columns:
                location = location.rsplit(":", 1)[0]
            locations.append(location)
        result[lines[0]] = locations
    return result
ours = frames("ours.txt", False)
theirs = frames("theirs.txt", True)
differ = [a for a in theirs if ours.get(a) != theirs[a]]
print("addresses compared: %d, differing: %d" % (len(theirs), len(differ)))
for a in differ[:5]:
    print("  %s: stackwalk %s, llvm-symbolizer %s" % (a, ours.get(a), theirs[a]))
sys.exit(1 if differ or len(ours) != len(theirs) else 0)
EOF
