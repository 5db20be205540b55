#!/bin/sh
# Growth of traditional-mode preprocessing on hostile shapes of input, next
# to clang's -traditional-cpp in the same run: each case at two sizes, with
# the time per byte or per element, so that a cost growing faster than the
# input shows as a per-unit time that grows with the size.
#
#   bench/hostile-growth.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build/default, an optimised build) holds
# tests/tools/prep-client; each command runs RUNS times (default 3), the
# two tools alternating, and the best wall time counts.  CLANG names the
# peer (default clang-14).  LINE_SIZES and CHAIN_SIZES give the two sizes
# of each case (defaults "40000 160000" and "25000 100000").
#
# Cases, each preprocessed with -P in traditional mode:
#   long-line   "#define X 1" and one line of N uses "X " (2N bytes): the
#               time per byte of that line;
#   deep-chain  "#define M0 M1", "#define M1 M2" ... down to "M(N-1)"
#               naming no macro, and one line "M0": an expansion N contexts
#               deep, the time per level.
#
# Reported per case and size: the unit count, the best time of each tool,
# the time per unit in nanoseconds, the ratio vorn/clang of the times
# (above 1: the library is slower), and whether the two outputs hold the
# same words.  A run that fails, or whose output differs, is reported and
# the script exits with status 1.
set -eu

build=${1:-build/default}
runs=${2:-3}
clang=${CLANG:-clang-14}
line_sizes=${LINE_SIZES:-40000 160000}
chain_sizes=${CHAIN_SIZES:-25000 100000}
client=$build/tests/tools/prep-client
if [ ! -x "$client" ]; then
  echo "usage: $0 [BUILD_DIR] [RUNS]  (build the project first: no $client)" >&2
  exit 2
fi
case $runs in
  '' | *[!0-9]* | 0)
    echo "usage: $0 [BUILD_DIR] [RUNS]  (RUNS is a positive count)" >&2
    exit 2
    ;;
esac
client=$(cd "$(dirname "$client")" && pwd)/prep-client
if ! command -v "$clang" > /dev/null 2>&1; then
  echo "$0: $clang not found (set CLANG)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

# Writes the input of case $1 at size $2 to input.c.
make_input() {
  case $1 in
    long-line)
      awk -v n="$2" 'BEGIN {
        print "#define X 1"
        for (i = 0; i < n; i++) printf "X "
        print "" }' > input.c
      ;;
    deep-chain)
      awk -v n="$2" 'BEGIN {
        for (i = 0; i < n - 1; i++) printf "#define M%d M%d\n", i, i + 1
        print "M0" }' > input.c
      ;;
  esac
}

now() { date +%s%N; }

# Runs the command and prints its wall time in nanoseconds.
timed() {
  start=$(now)
  "$@" > /dev/null 2>&1
  end=$(now)
  echo $((end - start))
}

# The words of a file, one a line (spacing differs between the tools).
words() { tr -s ' \t\n' '\n\n\n' < "$1" | sed '/^$/d'; }

status=0
printf '%-11s %8s %9s %9s %12s %12s %7s %s\n' case units "vorn s" "clang s" \
  "vorn ns/unit" "clang ns/unit" ratio output
for case_name in long-line deep-chain; do
  if [ "$case_name" = long-line ]; then sizes=$line_sizes; else sizes=$chain_sizes; fi
  for n in $sizes; do
    make_input "$case_name" "$n"
    if ! "$client" -P -traditional input.c -o vorn.out 2> vorn.err || [ -s vorn.err ]; then
      echo "prep-client failed or warned on $case_name $n:" >&2
      head -5 vorn.err >&2
      status=1
      continue
    fi
    "$clang" -x c -E -P -traditional-cpp input.c -o clang.out
    words vorn.out > vorn.words
    words clang.out > clang.words
    if cmp -s vorn.words clang.words; then same=same; else same=DIFFER; status=1; fi
    # Each tool's best time, the two alternating.
    vorn_best= clang_best=
    i=0
    while [ "$i" -lt "$runs" ]; do
      t=$(timed "$client" -P -traditional input.c -o vorn.out)
      if [ -z "$vorn_best" ] || [ "$t" -lt "$vorn_best" ]; then vorn_best=$t; fi
      t=$(timed "$clang" -x c -E -P -traditional-cpp input.c -o clang.out)
      if [ -z "$clang_best" ] || [ "$t" -lt "$clang_best" ]; then clang_best=$t; fi
      i=$((i + 1))
    done
    # The long line's unit is its byte; the chain's, its level.
    if [ "$case_name" = long-line ]; then units=$((2 * n)); else units=$n; fi
    awk -v name="$case_name" -v u="$units" -v vt="$vorn_best" -v ct="$clang_best" \
      -v same="$same" 'BEGIN {
        printf "%-11s %8d %9.3f %9.3f %12.1f %12.1f %6.2fx %s\n", name, u, vt / 1e9,
          ct / 1e9, vt / u, ct / u, vt / ct, same }'
  done
done
exit "$status"
