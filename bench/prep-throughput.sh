#!/bin/sh
# Preprocessing throughput of the preprocessor library (through the test
# client prep-client) next to clang's, on the same inputs in one run.
#
#   bench/prep-throughput.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build/default, an optimised build) holds
# tests/tools/prep-client; each command runs RUNS times (default 3) and
# the best wall time counts.  CLANG names the peer (default clang-14),
# MACRO_BLOCKS and HEADER_REPEATS size the two inputs (defaults 2000 and
# 15: clang needs more than a second for each on a current machine).
#
# Inputs, both preprocessed with -std=c++17 -P and the same -include file
# of predefined macros (clang's own for C++17, less the macros the library
# defines itself), so both take the same branches:
#   macro-heavy  a generated file of nested function-like, variadic,
#                pasting and stringizing macros (bench/gen-macro-heavy.py);
#   libc++       <vector> <map> <string> <iostream> <memory> <algorithm>
#                <functional> <thread> <regex> <variant> read HEADER_REPEATS
#                times over: a main file includes a guard-free body file
#                that includes them, and #undefs every header's include
#                guard between two inclusions (bench/gen-header-repeat.py).
#                Search order: libc++, clang's resource headers,
#                /usr/include/x86_64-linux-gnu, /usr/include.
#
# The libc++ input holds about 125,000 lines per pass.  After about
# 327,000 lines (the 3rd pass) the line maps' locations pass the limit up
# to which a token's source range is packed into its location, and from
# there every token longer than a character gets an ad-hoc entry of the
# line maps (kept in runs sorted by location, not hashed): the run then
# needs about twice clang's memory, which the test client maps with huge
# pages where the system allows.  HEADER_REPEATS=2 measures the packed
# regime alone (clang then needs well under a second).
#
# Reported per input: the input bytes (the main file plus the text of every
# file entered, as clang's -H lists them, counted each time it is entered),
# the output bytes of each tool, the best time of each, the throughput in
# MB/s of input (10^6 bytes), and the ratio vorn/clang of the throughputs
# (above 1: the library is faster).  A run that fails, or prints a
# diagnostic, is reported and the script exits with status 1.
set -eu

build=${1:-build/default}
runs=${2:-3}
clang=${CLANG:-clang-14}
blocks=${MACRO_BLOCKS:-2000}
repeats=${HEADER_REPEATS:-15}
client=$build/tests/tools/prep-client
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$client" ]; then
  echo "usage: $0 [BUILD_DIR] [RUNS]  (build the project first: no $client)" >&2
  exit 2
fi
client=$(cd "$(dirname "$client")" && pwd)/prep-client
if ! command -v "$clang" > /dev/null 2>&1; then
  echo "$0: $clang not found (set CLANG)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

libcxx=/usr/lib/llvm-14/include/c++/v1
resource=$("$clang" -print-resource-dir)/include
include_dirs="-isystem $libcxx -isystem $resource -isystem /usr/include/x86_64-linux-gnu -isystem /usr/include"

# The predefined macros: clang's for C++17 without those the library
# defines itself (the client's -dM of an empty file lists them).
: > empty.cc
"$client" -std=c++17 -dM empty.cc | awk '{ print $2 }' > own-names
"$clang" -x c++ -std=c++17 -dM -E /dev/null |
  awk 'NR == FNR { own[$1] = 1; next } !($2 in own)' own-names - > predefined.h

python3 "$here/gen-macro-heavy.py" "$blocks" > macro-heavy.cc
for h in vector map string iostream memory algorithm functional thread regex variant; do
  echo "#include <$h>"
done > libcxx-body.h
# shellcheck disable=SC2086
"$clang" -x c++ -std=c++17 -nostdinc $include_dirs -include predefined.h -E -H libcxx-body.h \
  -o /dev/null 2> body-headers
python3 "$here/gen-header-repeat.py" libcxx-body.h "$repeats" < body-headers > libcxx-repeat.cc \
  2> /dev/null

# Nanoseconds since the epoch.
now() { date +%s%N; }

# The best wall time of RUNS runs of the command, in nanoseconds.
best_time() {
  best=
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(now)
    "$@"
    end=$(now)
    t=$((end - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}

size_of() { wc -c < "$1" | tr -d ' '; }

status=0
printf '%-12s %10s %10s %10s %8s %8s %8s %8s %7s\n' input "in bytes" "vorn out" "clang out" \
  "vorn s" "clang s" "vorn MB/s" "clang MB/s" ratio
for input in macro-heavy.cc libcxx-repeat.cc; do
  # shellcheck disable=SC2086
  set -- -std=c++17 -P $include_dirs -include predefined.h "$input"
  # The bytes read: the main file, and every file entered as clang lists
  # them (-H), each time it is entered.
  "$clang" -x c++ -nostdinc -E -H "$@" -o /dev/null 2> entered
  in_bytes=$( (cat "$input"; sed -n 's/^\.* //p' entered | tr '\n' '\0' | xargs -0 cat) | wc -c)
  if ! "$client" "$@" -o vorn.out 2> vorn.err || [ -s vorn.err ]; then
    echo "prep-client failed or warned on $input:" >&2
    head -20 vorn.err >&2
    status=1
    continue
  fi
  "$clang" -x c++ -nostdinc -E "$@" -o clang.out
  vorn_ns=$(best_time "$client" "$@" -o vorn.out 2> /dev/null)
  clang_ns=$(best_time "$clang" -x c++ -nostdinc -E "$@" -o clang.out)
  awk -v name="${input%.cc}" -v bytes="$in_bytes" -v vo="$(size_of vorn.out)" \
    -v co="$(size_of clang.out)" -v vt="$vorn_ns" -v ct="$clang_ns" 'BEGIN {
      vr = bytes / (vt / 1e9) / 1e6; cr = bytes / (ct / 1e9) / 1e6
      printf "%-12s %10d %10d %10d %8.3f %8.3f %8.2f %8.2f %6.2fx\n", name, bytes, vo, co,
        vt / 1e9, ct / 1e9, vr, cr, vr / cr }'
done
exit "$status"
