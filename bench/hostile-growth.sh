#!/bin/sh
# Growth of the cost of hostile shapes of input, next to clang in the same
# run: traditional-mode preprocessing against clang's -traditional-cpp, and
# the driver's dry run against clang's driver.  Each case runs at two
# sizes, with the time per byte or per element, so that a cost growing
# faster than the input shows as a per-unit time that grows with the size.
#
#   bench/hostile-growth.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build/default, an optimised build) holds
# tests/tools/prep-client, src/vorn++ and the fake tools; each command
# runs RUNS times (default 3), the two tools alternating, and the best
# wall time counts.  CLANG names the peer (default clang-14).  LINE_SIZES,
# CHAIN_SIZES and PATH_SIZES give the two sizes of each case (defaults
# "40000 160000", "25000 100000" and "30000 120000"; one environment
# string holds at most 128 KiB, so a search path has fewer than 131,072
# elements).
#
# Cases, each preprocessed with -P in traditional mode:
#   long-line   "#define X 1" and one line of N uses "X " (2N bytes): the
#               time per byte of that line;
#   deep-chain  "#define M0 M1", "#define M1 M2" ... down to "M(N-1)"
#               naming no macro, and one line "M0": an expansion N contexts
#               deep, the time per level.
# and, with the fake tools on -B and as the whole PATH (nothing of the
# machine is found or run):
#   search-path `vorn++ -### -c x.cc` with a COMPILER_PATH of N empty
#               elements, against `clang-14 -### -c x.cc` with the same
#               COMPILER_PATH: the time per element (the two drivers' output
#               is not compared).
#
# and, apart from the others because its diagnostics are its output:
#   null-pairs  N lines of "a", NUL, "b c", NUL, "d": two "null character"
#               warnings on every line, each of which measures its column
#               on its source line; preprocessed with -P by prep-client and
#               by clang without its source-line display
#               (-fno-caret-diagnostics), the time per line (NULL_SIZES,
#               default "16000 64000").  The output column says whether the
#               two tools warned at the same lines and columns.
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
path_sizes=${PATH_SIZES:-30000 120000}
client=$build/tests/tools/prep-client
driver=$build/src/vorn++
fakes=$build/tests/tools/fakes
if [ ! -x "$client" ] || [ ! -x "$driver" ] || [ ! -d "$fakes" ]; then
  echo "usage: $0 [BUILD_DIR] [RUNS]  (build the project first: no $client, $driver or $fakes)" >&2
  exit 2
fi
case $runs in
  '' | *[!0-9]* | 0)
    echo "usage: $0 [BUILD_DIR] [RUNS]  (RUNS is a positive count)" >&2
    exit 2
    ;;
esac
client=$(cd "$(dirname "$client")" && pwd)/prep-client
driver=$(cd "$(dirname "$driver")" && pwd)/vorn++
fakes=$(cd "$fakes" && pwd)
if ! command -v "$clang" > /dev/null 2>&1; then
  echo "$0: $clang not found (set CLANG)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
mkdir tmp
echo 'int x;' > x.cc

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
    search-path)
      # N empty elements: N - 1 colons.
      awk -v n="$2" 'BEGIN { for (i = 1; i < n; i++) printf ":" }' > path
      ;;
  esac
}

# The command of tool $1 (vorn or clang) for case $2, on the input made.
run_tool() {
  case $1-$2 in
    vorn-search-path)
      env TMPDIR="$work/tmp" PATH="$fakes" COMPILER_PATH="$(cat path)" \
        "$driver" -### -B"$fakes/" -c x.cc ;;
    clang-search-path) env COMPILER_PATH="$(cat path)" "$clang" -### -c x.cc ;;
    vorn-*) "$client" -P -traditional input.c -o vorn.out ;;
    clang-*) "$clang" -x c -E -P -traditional-cpp input.c -o clang.out ;;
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

# Sets vorn_best and clang_best to the best wall time of "$1 vorn" and
# "$1 clang" (with the arguments after $1) over RUNS runs, the two
# alternating.
best_times() {
  command=$1
  shift
  vorn_best= clang_best=
  i=0
  while [ "$i" -lt "$runs" ]; do
    t=$(timed "$command" vorn "$@")
    if [ -z "$vorn_best" ] || [ "$t" -lt "$vorn_best" ]; then vorn_best=$t; fi
    t=$(timed "$command" clang "$@")
    if [ -z "$clang_best" ] || [ "$t" -lt "$clang_best" ]; then clang_best=$t; fi
    i=$((i + 1))
  done
}

# Prints the row of case $1 with $2 units and output verdict $3, from the
# best times; with a fourth word "no-peer" the case has no clang column.
report_row() {
  awk -v name="$1" -v u="$2" -v vt="$vorn_best" -v ct="$clang_best" -v same="$3" \
    -v peer="${4:-}" 'BEGIN {
    if (peer == "no-peer")
      printf "%-11s %8d %9.3f %9s %12.1f %12s %7s %s\n", name, u, vt / 1e9, "-",
        vt / u, "-", "-", same
    else
      printf "%-11s %8d %9.3f %9.3f %12.1f %12.1f %6.2fx %s\n", name, u, vt / 1e9,
        ct / 1e9, vt / u, ct / u, vt / ct, same }'
}

# The words of a file, one a line (spacing differs between the tools).
words() { tr -s ' \t\n' '\n\n\n' < "$1" | sed '/^$/d'; }

status=0
printf '%-11s %8s %9s %9s %12s %12s %7s %s\n' case units "vorn s" "clang s" \
  "vorn ns/unit" "clang ns/unit" ratio output
for case_name in long-line deep-chain search-path; do
  case $case_name in
    long-line) sizes=$line_sizes ;;
    deep-chain) sizes=$chain_sizes ;;
    search-path) sizes=$path_sizes ;;
  esac
  for n in $sizes; do
    make_input "$case_name" "$n"
    if [ "$case_name" = search-path ]; then
      if ! run_tool vorn "$case_name" > vorn.out 2> vorn.err; then
        echo "vorn++ failed on $case_name $n:" >&2
        head -5 vorn.err >&2
        status=1
        continue
      fi
      same=-
    else
      if ! run_tool vorn "$case_name" 2> vorn.err || [ -s vorn.err ]; then
        echo "prep-client failed or warned on $case_name $n:" >&2
        head -5 vorn.err >&2
        status=1
        continue
      fi
      run_tool clang "$case_name"
      words vorn.out > vorn.words
      words clang.out > clang.words
      if cmp -s vorn.words clang.words; then same=same; else same=DIFFER; status=1; fi
    fi
    best_times run_tool "$case_name"
    # The long line's unit is its byte; the chain's, its level; the search
    # path's, its element.
    if [ "$case_name" = long-line ]; then units=$((2 * n)); else units=$n; fi
    report_row "$case_name" "$units" "$same"
  done
done
# Diagnostics by the line: each warning reads its line back through the
# source-file cache.
run_nulls() {
  case $1 in
    vorn) "$client" -P input.c -o vorn.out ;;
    clang) "$clang" -E -P -fno-caret-diagnostics input.c -o clang.out ;;
  esac
}
for n in ${NULL_SIZES:-16000 64000}; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "a%cb c%cd\n", 0, 0 }' > input.c
  # Each tool's warnings as file:line:column, one a line.
  run_nulls vorn 2> vorn.err || status=1
  run_nulls clang 2> clang.err || status=1
  grep 'warning:' vorn.err | cut -d: -f1-3 > vorn.words
  grep 'warning:' clang.err | cut -d: -f1-3 > clang.words
  if [ "$(wc -l < vorn.words)" -eq $((2 * n)) ] && cmp -s vorn.words clang.words; then
    same=same
  else
    same=DIFFER
    status=1
  fi
  best_times run_nulls
  report_row null-pairs "$n" "$same"
done
# Hostile spec files, each read by `vorn++ -### -c x.cc -specs=FILE` with
# the fake tools on -B and as the whole PATH; the spec "compcplus" that the
# compilation uses is redefined (or, for call-unused, a spec nothing uses
# is defined).  SPEC_SIZES, SWITCH_SIZES and REFUSED_SIZES give the two
# sizes of each case (defaults "100 390", "10000 40000" and
# "150000 600000").
#   call-nest     N spec-function calls, each in the arguments of the one
#                 before and each with 6 KB of words of its own (so that
#                 none returns a text): the time per byte of the spec;
#   call-unused   N such calls in a spec nothing uses, refused as the file
#                 is read (N is past the bound): the time per byte of the
#                 spec file;
#   ordered-set   an ordered set of N atoms "%{Dm0&Dm1&...}" with the N
#                 switches -Dm0 -Dm1 ... on the command line: the time per
#                 switch, against `clang-14 -### -c x.cc` with the same
#                 switches (the two drivers' output is not compared);
#   ignore        "%<Dm0 %<Dm1 ..." with the same N switches, likewise.
spec_sizes=${SPEC_SIZES:-100 390}
switch_sizes=${SWITCH_SIZES:-10000 40000}
refused_sizes=${REFUSED_SIZES:-150000 600000}

# Writes the spec file of case $1 at size $2 to spec.specs, and the
# switches of the command line to switches (one a line).
make_spec_input() {
  : > switches
  case $1 in
    call-nest | call-unused)
      if [ "$1" = call-nest ]; then name=compcplus; words=1000; else name=unused_spec; words=0; fi
      awk -v n="$2" -v name="$name" -v words="$words" 'BEGIN {
        chunk = ""
        for (i = 0; i < words; i++) chunk = chunk " word" (i % 10)
        printf "*%s:\n", name
        for (i = 0; i < n; i++) printf "%%:if-exists-else(/n%s ", chunk
        for (i = 0; i < n; i++) printf ")"
        print "" }' > spec.specs
      ;;
    ordered-set | ignore)
      awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) print "-Dm" i }' > switches
      awk -v n="$2" -v kind="$1" 'BEGIN {
        print "*compcplus:"
        if (kind == "ordered-set") {
          printf "%%{"
          for (i = 0; i < n; i++) printf "%sDm%d", (i ? "&" : ""), i
          print "}"
        } else {
          for (i = 0; i < n; i++) printf "%%<Dm%d ", i
          print ""
        } }' > spec.specs
      ;;
  esac
}

# The command of tool $1 (vorn or clang) for a spec case, on the input made.
run_spec_tool() {
  # shellcheck disable=SC2046
  set -- "$1" $(cat switches)
  if [ "$1" = vorn ]; then
    shift
    env TMPDIR="$work/tmp" PATH="$fakes" "$driver" -### -B"$fakes/" -specs=spec.specs -c x.cc "$@"
  else
    shift
    # Clang has nothing like a spec file: the call cases have no peer.
    case $case_name in
      call-*) ;;
      *) "$clang" -### -c x.cc "$@" ;;
    esac
  fi
}

# The timed run of a spec case: the refusal is the expected outcome of
# call-unused.
run_spec_case() { run_spec_tool "$1" || [ "$case_name" = call-unused ]; }

for case_name in call-nest call-unused ordered-set ignore; do
  case $case_name in
    call-nest) sizes=$spec_sizes ;;
    call-unused) sizes=$refused_sizes ;;
    *) sizes=$switch_sizes ;;
  esac
  for n in $sizes; do
    make_spec_input "$case_name" "$n"
    run_spec_tool vorn > vorn.out 2> vorn.err && code=0 || code=$?
    if [ "$case_name" = call-unused ]; then
      # Refused as it is read, with a message of bounded length.
      if [ "$code" != 1 ] || ! grep -q 'is nested too deeply' vorn.err ||
        [ "$(wc -c < vorn.err)" -gt 1000 ]; then
        echo "vorn++ did not refuse $case_name $n in a short message:" >&2
        head -c 300 vorn.err | head -3 >&2
        status=1
        continue
      fi
    elif [ "$code" != 0 ]; then
      echo "vorn++ failed on $case_name $n:" >&2
      head -c 300 vorn.err | head -3 >&2
      status=1
      continue
    fi
    best_times run_spec_case
    # The unit of the calls is the byte of the spec file; of the others,
    # the switch.
    case $case_name in
      call-*) report_row "$case_name" "$(wc -c < spec.specs)" - no-peer ;;
      *) report_row "$case_name" "$n" - ;;
    esac
  done
done

# A dry run must leave no temporary file.
if [ -n "$(ls tmp)" ]; then
  echo "a dry run left temporary files behind" >&2
  status=1
fi
exit "$status"
