#!/bin/sh
# Preprocessing throughput of the preprocessor library (through the test
# client prep-client) next to clang's, on the same inputs in one run.
#
#   bench/prep-throughput.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build/default, an optimised build) holds
# tests/tools/prep-client.  Each input is preprocessed RUNS times (default
# 5) by each tool, the two tools alternating (client then clang, clang then
# client, and so on), so that a change in the machine's load falls on both
# alike.  CLANG names the peer (default clang-14), MACRO_BLOCKS and
# HEADER_REPEATS size the two inputs (defaults 2000 and 15: clang needs
# more than a second for each on a current machine).
#
# The inputs, both preprocessed with -std=c++17 -P and the same -include
# file of predefined macros (clang's own for C++17, less the macros the
# library defines itself):
#   macro-heavy  macro expansion: a generated file of nested function-like,
#                variadic, pasting and stringizing macros
#                (bench/gen-macro-heavy.py), little text read and nothing
#                that depends on the platform.
#   libc++       reading real headers: lexing, directives, include-guard
#                and search-path work and the skipping of conditional
#                blocks, in <vector> <map> <string> <iostream> <memory>
#                <algorithm> <functional> <thread> <regex> <variant> read
#                HEADER_REPEATS times over: a main file includes a
#                guard-free body file that includes them, and #undefs
#                every header's include guard between two inclusions
#                (bench/gen-header-repeat.py).  Search order: libc++,
#                clang's resource headers, /usr/include/x86_64-linux-gnu,
#                /usr/include.
#
# libc++ configures itself by asking the compiler: __has_builtin,
# __has_feature, __has_attribute and the like.  Clang answers from its own
# knowledge, the test client answers 0 (or lacks the query, which libc++
# then defines as 0), so left alone the two would take different branches
# and read different text (the client never reads <atomic>, for one).  The
# libc++ input therefore defines every query libc++ makes as a macro with
# one answer for both tools (queries.h below: nothing is known, the
# client's answers), and both run with -w, since both warn that a built-in
# macro is redefined.  glibc's C headers would not do without this either
# (sys/cdefs.h asks __has_attribute and __has_builtin), and libc++ is the
# larger and more varied text, so it stays the input for real headers.
#
# Before timing, the outputs of each input must be the same tokens (white
# space aside, and without the "#pragma GCC system_header" lines that the
# client passes on and clang consumes): so both did the same work.  An
# input whose outputs differ is reported with its first difference and no
# ratio, and the script exits with status 1, as it does when a run fails
# or prints a diagnostic.
#
# The libc++ input holds about 125,000 lines per pass.  After about
# 327,000 lines (the 3rd pass) the line maps' locations pass the limit up
# to which a token's source range is packed into its location, and from
# there every token longer than a character gets an ad-hoc entry of the
# line maps (kept in runs sorted by location, not hashed), which the test
# client maps with huge pages where the system allows.  The script does not
# measure memory; measured apart (maximum resident size from
# /usr/bin/time -f %M, one run each of the 15-pass input), the client
# needed 1.33 times clang's peak: 179 MB against 134 MB.
# HEADER_REPEATS=2 measures the packed regime alone (clang then needs well
# under a second).
#
# Reported per input: the input bytes (the main file plus the text of every
# file entered, as clang's -H lists them, counted each time it is entered),
# the output bytes of each tool and the number of tokens (the same for
# both), the best time of each, the throughput in MB/s of input (10^6
# bytes) from the best times, and the ratio vorn/clang of the throughputs
# twice: from the best times, and as the median of the ratios of the RUNS
# pairs of runs (above 1: the library is faster).  On a busy machine the
# median of the pairs is the steadier figure.
set -eu

build=${1:-build/default}
runs=${2:-5}
clang=${CLANG:-clang-14}
blocks=${MACRO_BLOCKS:-2000}
repeats=${HEADER_REPEATS:-15}
client=$build/tests/tools/prep-client
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$client" ] || ! [ "$runs" -gt 0 ] 2> /dev/null; then
  echo "usage: $0 [BUILD_DIR] [RUNS]  (BUILD_DIR must hold $client; RUNS is a count)" >&2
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

# Every query libc++ 14 makes of the compiler, with one answer.
cat > queries.h <<'EOF'
#define __has_builtin(x) 0
#define __has_feature(x) 0
#define __has_extension(x) 0
#define __has_attribute(x) 0
#define __has_cpp_attribute(x) 0
#define __has_declspec_attribute(x) 0
#define __is_identifier(x) 1
EOF

python3 "$here/gen-macro-heavy.py" "$blocks" > macro-heavy.cc
for h in vector map string iostream memory algorithm functional thread regex variant; do
  echo "#include <$h>"
done > libcxx-body.h
# shellcheck disable=SC2086
"$clang" -x c++ -std=c++17 -nostdinc -w $include_dirs -include predefined.h -include queries.h -E -H \
  libcxx-body.h -o /dev/null 2> body-headers
python3 "$here/gen-header-repeat.py" libcxx-body.h "$repeats" < body-headers > libcxx-repeat.cc \
  2> /dev/null

# Nanoseconds since the epoch.
now() { date +%s%N; }

# The wall time of one run of the command, in nanoseconds.
elapsed() {
  start=$(now)
  "$@"
  end=$(now)
  echo $((end - start))
}

size_of() { wc -c < "$1" | tr -d ' '; }

# Whether files $1 and $2 hold the same tokens; prints their count, or
# where they first differ.
same_tokens() {
  python3 - "$1" "$2" <<'EOF'
import re
import sys
TOKEN = re.compile(r'''
    (?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)"
  | (?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"
  | (?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'
  | \.?[0-9](?:[eEpP][+-]|[0-9a-zA-Z_.']|)*
  | [A-Za-z_$][A-Za-z0-9_$]*
  | %:%:|\.\.\.|<<=|>>=|->\*|<=>|::|\.\*|->|\+\+|--|<<|>>|&&|\|\||[-+*/%&|^!=<>]=|\#\#|<:|:>|<%|%>|%:
  | \S
''', re.X)
SYSTEM_HEADER = re.compile(r'(?m)^[ \t]*#[ \t]*pragma[ \t]+GCC[ \t]+system_header[ \t]*$')

def tokens(path):
    text = SYSTEM_HEADER.sub('', open(path, encoding='latin-1').read())
    return [m.group(0) for m in TOKEN.finditer(text)]

a, b = tokens(sys.argv[1]), tokens(sys.argv[2])
if a == b:
    print(len(a))
    sys.exit(0)
n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
print("outputs differ: %d and %d tokens, first at token %d:" % (len(a), len(b), n))
print("  vorn:  " + " ".join(a[max(0, n - 8):n + 8]))
print("  clang: " + " ".join(b[max(0, n - 8):n + 8]))
sys.exit(1)
EOF
}

status=0
printf '%-12s %10s %9s %9s %8s %7s %7s %9s %10s %6s %6s\n' input "in bytes" "vorn out" "clang out" \
  tokens "vorn s" "clang s" "vorn MB/s" "clang MB/s" best median
for input in macro-heavy libcxx; do
  # shellcheck disable=SC2086
  case $input in
    macro-heavy)
      file=macro-heavy.cc
      set -- -std=c++17 -P $include_dirs -include predefined.h "$file" ;;
    libcxx)
      file=libcxx-repeat.cc
      set -- -std=c++17 -P -w $include_dirs -include predefined.h -include queries.h "$file" ;;
  esac
  # The bytes read: the main file, and every file entered as clang lists
  # them (-H), each time it is entered.
  "$clang" -x c++ -nostdinc -E -H "$@" -o /dev/null 2> entered
  in_bytes=$( (cat "$file"; sed -n 's/^\.* //p' entered | tr '\n' '\0' | xargs -0 cat) | wc -c)
  if ! "$client" "$@" -o vorn.out 2> vorn.err || [ -s vorn.err ]; then
    echo "prep-client failed or warned on $input:" >&2
    head -20 vorn.err >&2
    status=1
    continue
  fi
  if ! "$clang" -x c++ -nostdinc -E "$@" -o clang.out 2> clang.err || [ -s clang.err ]; then
    echo "$clang failed or warned on $input:" >&2
    head -20 clang.err >&2
    status=1
    continue
  fi
  if ! tokens=$(same_tokens vorn.out clang.out); then
    echo "$input: $tokens" >&2
    status=1
    continue
  fi
  vorn_out=$(size_of vorn.out)
  clang_out=$(size_of clang.out)
  # RUNS pairs, the first tool of a pair alternating.
  : > times
  i=0
  while [ "$i" -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then
      v=$(elapsed "$client" "$@" -o vorn.out)
      c=$(elapsed "$clang" -x c++ -nostdinc -E "$@" -o clang.out)
    else
      c=$(elapsed "$clang" -x c++ -nostdinc -E "$@" -o clang.out)
      v=$(elapsed "$client" "$@" -o vorn.out)
    fi
    echo "$v $c" >> times
    i=$((i + 1))
  done
  awk -v name="$input" -v bytes="$in_bytes" -v vo="$vorn_out" -v co="$clang_out" \
    -v tokens="$tokens" '
    { v[NR] = $1; c[NR] = $2; r[NR] = $2 / $1 }
    END {
      vt = v[1]; ct = c[1]
      for (i = 2; i <= NR; ++i) {
        if (v[i] < vt) vt = v[i]
        if (c[i] < ct) ct = c[i]
      }
      # The median of the paired ratios (insertion sort: RUNS is small).
      for (i = 2; i <= NR; ++i)
        for (j = i; j > 1 && r[j - 1] > r[j]; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
      vr = bytes / (vt / 1e9) / 1e6; cr = bytes / (ct / 1e9) / 1e6
      printf "%-12s %10d %9d %9d %8d %7.3f %7.3f %9.2f %10.2f %5.2fx %5.2fx\n", name, bytes, vo, co, tokens,
        vt / 1e9, ct / 1e9, vr, cr, vr / cr, median }' times
done
exit "$status"
