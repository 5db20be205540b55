#!/bin/sh
# How the cost of a search path grows with its number of elements: the
# driver's dry run given a COMPILER_PATH of N and of 4N elements, next to
# clang's driver given the same COMPILER_PATH, alternating the two.
#
#   bench/search-path-growth.sh [BUILD_DIR [N [RUNS]]]
#
# Every run is `-### -c x.cc`; the driver has the fake tools of the test
# build on -B and as the whole PATH, so nothing of the machine is found or
# run.  The elements are empty (each one names the current directory).
# Each size is timed RUNS times (default 3) per program, the programs taking
# turns, and the fastest run counts; from it the fastest run without
# COMPILER_PATH is subtracted, and what is left is divided by the number of
# elements.  A cost that grows linearly keeps the time per element about
# the same from N to 4N; a quadratic one multiplies it by about 4.
set -eu

build=${1:-build/default}
n=${2:-30000}
runs=${3:-3}
driver=$build/src/vorn++
fakes=$build/tests/tools/fakes
if [ ! -x "$driver" ] || [ ! -d "$fakes" ]; then
  echo "usage: $0 [BUILD_DIR [N [RUNS]]]  (build the project first: no $driver or $fakes)" >&2
  exit 2
fi
if ! command -v python3 > /dev/null; then
  echo "$0: python3 is needed" >&2
  exit 2
fi
# A single environment string holds at most 128 KiB.
if [ "$((4 * n))" -gt 130000 ]; then
  echo "$0: 4N elements must fit in one environment string: N at most 32500" >&2
  exit 2
fi
driver=$(cd "$(dirname "$driver")" && pwd)/vorn++
fakes=$(cd "$fakes" && pwd)
clang=$(command -v clang-14 || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
cd "$work"
echo 'int x;' > x.cc

# COMPILER_PATH of N empty elements: N - 1 colons.
elements() { python3 -c "import sys; sys.stdout.write(':' * ($1 - 1))"; }

# The seconds one run of the command takes, the environment given first;
# its output is dropped.
seconds() {
  python3 - "$@" <<'EOF'
import os, subprocess, sys, time
env = dict(os.environ)
args = sys.argv[1:]
while args and '=' in args[0]:
    name, value = args.pop(0).split('=', 1)
    if name == 'COMPILER_PATH' and value == '-':
        env.pop(name, None)
    else:
        env[name] = value
start = time.perf_counter()
subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
print('%.6f' % (time.perf_counter() - start))
EOF
}

# The fastest of RUNS runs of each program with the COMPILER_PATH $1 ("-"
# for none), taking turns; sets best_vorn and best_clang.
measure() {
  best_vorn=
  best_clang=
  i=0
  while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    t=$(seconds TMPDIR="$work/tmp" PATH="$fakes" COMPILER_PATH="$1" "$driver" -### -B"$fakes/" -c x.cc)
    best_vorn=$(python3 -c "print(min(float(x) for x in '$t $best_vorn'.split()))")
    if [ -n "$clang" ]; then
      t=$(seconds COMPILER_PATH="$1" "$clang" -### -c x.cc)
      best_clang=$(python3 -c "print(min(float(x) for x in '$t $best_clang'.split()))")
    fi
  done
}

measure -
base_vorn=$best_vorn
base_clang=$best_clang

row() { printf '%-28s %12s %16s %12s %16s\n' "$@"; }
per() { python3 -c "print('%.3f' % (max($1 - $2, 0) * 1e6 / $3))"; }
row "COMPILER_PATH elements" "vorn++ s" "vorn++ us/elem" "clang-14 s" "clang-14 us/elem"
row 0 "$base_vorn" - "${base_clang:--}" -
for size in "$n" "$((4 * n))"; do
  measure "$(elements "$size")"
  if [ -n "$clang" ]; then
    row "$size" "$best_vorn" "$(per "$best_vorn" "$base_vorn" "$size")" \
      "$best_clang" "$(per "$best_clang" "$base_clang" "$size")"
  else
    row "$size" "$best_vorn" "$(per "$best_vorn" "$base_vorn" "$size")" - -
  fi
done

# A run that only prints its commands must leave no temporary file.
if [ -n "$(ls "$work/tmp")" ]; then
  echo "a dry run left temporary files behind" >&2
  exit 1
fi
