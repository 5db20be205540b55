#!/bin/sh
# What a long compilation directory costs the stack-trace library's
# lookups: the same program built with a short one and with one of 400
# bytes, whose file names (directory, "/", name) are then too long for the
# buffer a lookup keeps on its stack.
#
#   bench/stackwalk-long-names.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [RUNS]
#
# Generates a C program of 3,000 functions and builds it twice with
# clang -g -O0 -no-pie, once with -fdebug-compilation-dir of 10 bytes and
# once of 400 bytes, and takes a pc in the middle of every function.  Then
# BUILD_DIR's tests/tools/stackwalk-lookup looks every pc up ROUNDS times
# (default 100) on one thread, and on each of 8 threads sharing one
# threaded context, timing the lookups (the tool's own measure, which
# leaves out starting the process); each measurement is taken RUNS times
# (default 3), the two programs alternating, and the best time is kept.
# Prints the times, and the ratio of the long directory's time to the short
# one's for one thread and for 8 (the aim: within 1.3x on one thread, 2x on
# 8).  Checks first that both programs give the same frames, up to the
# directory.
# WORK_DIR defaults to build/bench/stackwalk-long-names of this checkout.
set -eu

build=${1:-build/default}
rounds=${3:-100}
runs=${4:-3}
lookup=$build/tests/tools/stackwalk-lookup
if [ ! -x "$lookup" ] || ! [ "$rounds" -gt 0 ] 2> /dev/null || ! [ "$runs" -gt 0 ] 2> /dev/null
then
  echo "usage: $0 [BUILD_DIR] [WORK_DIR] [ROUNDS] [RUNS]  (BUILD_DIR must hold $lookup)" >&2
  exit 2
fi
for tool in clang llvm-nm-14 python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$0: $tool is needed" >&2
    exit 2
  fi
done
lookup=$(cd "$(dirname "$lookup")" && pwd)/stackwalk-lookup
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-$here/../build/bench/stackwalk-long-names}
mkdir -p "$work"
cd "$work"

python3 - <<'EOF'
functions = 3000
with open("prog.c", "w") as out:
    for k in range(functions):
        out.write("__attribute__((noinline)) int f%d(int x) {\n"
                  "  int y = x * %d;\n  return y + %d;\n}\n" % (k, k + 1, k))
    out.write("int main(int argc, char **argv) {\n  int t = 0;\n")
    for k in range(functions):
        out.write("  t += f%d(argc);\n" % k)
    out.write("  return t == 42;\n}\n")
# A short directory of 10 bytes and a long one of 400.
short = "/short/dir"
part = "/generated-build-directory"
long = (part * (400 // len(part) + 1))[:400]
open("short-dir", "w").write(short)
open("long-dir", "w").write(long)
EOF
short_dir=$(cat short-dir)
long_dir=$(cat long-dir)
clang -g -O0 -fno-pie -no-pie -fdebug-compilation-dir="$short_dir" -o prog-short prog.c
clang -g -O0 -fno-pie -no-pie -fdebug-compilation-dir="$long_dir" -o prog-long prog.c

# A pc in the middle of every function f0 .. f2999.
llvm-nm-14 -S --defined-only prog-short |
  python3 -c 'import sys
for line in sys.stdin:
    f = line.split()
    if len(f) == 4 and f[2] in "Tt" and f[3][0] == "f" and f[3][1:].isdigit():
        print(hex(int(f[0], 16) + int(f[1], 16) // 2))' > addresses
echo "addresses: $(wc -l < addresses); directories of ${#short_dir} and ${#long_dir} bytes"

# Both programs have the same code; their frames differ only in the
# directory.
"$lookup" prog-short < addresses > short.txt
"$lookup" prog-long < addresses > long.txt
python3 - "$short_dir" "$long_dir" <<'EOF'
import sys
short, long = sys.argv[1], sys.argv[2]
a = open("short.txt").read()
b = open("long.txt").read()
if short + "/prog.c:" not in a or a.replace(short, long) != b:
    sys.exit("the two programs' frames differ beyond their directories")
EOF

# The lookups' time in one run of "stackwalk-lookup --repeat ROUNDS
# --threads N PROGRAM".
run_time() {
  "$lookup" --repeat "$rounds" --threads "$2" "$1" < addresses | sed -n 's/.* seconds //p'
}

# The smaller of two times (the first when there is no second).
smaller() {
  awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'
}

for threads in 1 8; do
  short_time=""
  long_time=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then
      short_time=$(smaller "$(run_time prog-short "$threads")" "$short_time")
      long_time=$(smaller "$(run_time prog-long "$threads")" "$long_time")
    else
      long_time=$(smaller "$(run_time prog-long "$threads")" "$long_time")
      short_time=$(smaller "$(run_time prog-short "$threads")" "$short_time")
    fi
    i=$((i + 1))
  done
  awk -v n="$threads" -v r="$rounds" -v s="$short_time" -v l="$long_time" 'BEGIN {
    printf "%d thread%s x %d rounds: short directory %.3f s, long directory %.3f s, ratio %.2fx\n",
      n, (n == 1 ? "" : "s"), r, s, l, (s > 0 ? l / s : 0) }'
done
