#!/bin/sh
# What a driver run that only prints its commands costs, next to starting
# a trivial program of the machine.
#
#   bench/driver-dry-run.sh [BUILD_DIR] [RUNS]
#
# Runs 'vorn++ -### -c x.cc' (with the fake tools of the test build on -B
# and PATH, so nothing of the machine is found) and /bin/true RUNS times
# each (default 1000) and prints the time per run in microseconds.
set -eu

build=${1:-build/default}
runs=${2:-1000}
driver=$build/src/vorn++
fakes=$build/tests/tools/fakes
if [ ! -x "$driver" ] || [ ! -d "$fakes" ]; then
  echo "usage: $0 [BUILD_DIR] [RUNS]  (build the project first: no $driver or $fakes)" >&2
  exit 2
fi
driver=$(cd "$(dirname "$driver")" && pwd)/vorn++
fakes=$(cd "$fakes" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
echo 'int x;' > "$work/x.cc"
cd "$work"

# Microseconds since the epoch.
now() { date +%s%N | sed 's/...$//'; }

# Runs the command RUNS times; prints the microseconds per run.
per_run() {
  start=$(now)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" > /dev/null 2>&1
    i=$((i + 1))
  done
  end=$(now)
  echo $(((end - start) / runs))
}

# The driver's environment for every run (no 'env' in the loop, whose own
# start would count).
export TMPDIR="$work/tmp"
PATH="$fakes:$PATH"
export PATH

# One run first: the command must work, and leave no temporary file.
"$driver" -### -B"$fakes/" -c x.cc > /dev/null 2>&1
if [ -n "$(ls "$work/tmp")" ]; then
  echo "a dry run left temporary files behind" >&2
  exit 1
fi

true_us=$(per_run /bin/true)
driver_us=$(per_run "$driver" -### -B"$fakes/" -c x.cc)

echo "runs:                          $runs"
echo "/bin/true:                     $true_us us per run"
echo "vorn++ -### -c x.cc:           $driver_us us per run"
echo "driver cost beyond the start:  $((driver_us - true_us)) us per run"
