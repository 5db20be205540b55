#!/bin/sh
# Checks that two builds of the preprocessor test client give the same
# output, diagnostics and exit status, byte for byte: for changes that
# must not change what the library produces (speed work).
#
#   bench/prep-compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [OPTION...]
#
# Each build folder (build/default, for one) holds the client as
# tests/tools/prep-client.  Inputs: the benchmark's generated macro-heavy
# file (C++17, tracking at each level 0, 1 and 2), every header of the C
# library (glibc's libc6-dev) directly under /usr/include (-std=c17; the
# other libraries' headers there are not read) and every libc++ header of
# /usr/lib/llvm-14/include/c++/v1 (-std=c++17), each with the platform's
# predefined macros as clang-14 reports them (less the library's own) and,
# for the headers, the search order of a compiler (libc++, clang's
# resource headers, /usr/include/x86_64-linux-gnu, /usr/include).  The
# OPTIONs are added to every run (e.g. -P).  Prints each input that
# differs and a count; exits 1 when any differs, 2 on wrong arguments.
set -eu

usage() {
  echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [OPTION...]${1:+  ($1)}" >&2
  exit 2
}

# The client of build folder $1, as an absolute path.
client_of() {
  [ -d "$1" ] || usage "$1 is not a build folder"
  [ -x "$1/tests/tools/prep-client" ] || usage "no $1/tests/tools/prep-client: build it first"
  echo "$(cd "$1/tests/tools" && pwd)/prep-client"
}

[ $# -ge 2 ] || usage
old=$(client_of "$1")
new=$(client_of "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
clang=${CLANG:-clang-14}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

libcxx=/usr/lib/llvm-14/include/c++/v1
resource=$("$clang" -print-resource-dir)/include
: > empty.c
for lang in c c++; do
  std=c17
  [ "$lang" = c ] || std=c++17
  "$old" -std=$std -dM empty.c | awk '{ print $2 }' > own-names
  "$clang" -x $lang -std=$std -dM -E /dev/null |
    awk 'NR == FNR { own[$1] = 1; next } !($2 in own)' own-names - > "predefined-$lang.h"
done
python3 "$here/gen-macro-heavy.py" 300 > macro-heavy.cc

differ=0
checked=0
# Runs both clients with the arguments given; reports a difference.
compare() {
  old_status=0
  new_status=0
  "$old" "$@" -o old.out > /dev/null 2> old.err || old_status=$?
  "$new" "$@" -o new.out > /dev/null 2> new.err || new_status=$?
  checked=$((checked + 1))
  if [ "$old_status" != "$new_status" ] || ! cmp -s old.out new.out || ! cmp -s old.err new.err; then
    echo "differs: $*"
    differ=$((differ + 1))
  fi
}

for level in 0 1 2; do
  compare -std=c++17 -ftrack-macro-expansion=$level -include predefined-c++.h "$@" macro-heavy.cc
done
c_dirs="-isystem $resource -isystem /usr/include/x86_64-linux-gnu -isystem /usr/include"
c_headers=$(dpkg-query -L libc6-dev | grep '^/usr/include/[^/]*\.h$' | sort) ||
  usage "dpkg-query cannot list the C library's headers (libc6-dev)"
for header in $c_headers; do
  printf '#include <%s>\n' "$(basename "$header")" > c-input.c
  # shellcheck disable=SC2086
  compare -std=c17 $c_dirs -include predefined-c.h "$@" c-input.c
done
for header in "$libcxx"/*; do
  [ -f "$header" ] || continue
  printf '#include <%s>\n' "$(basename "$header")" > cxx-input.cc
  # shellcheck disable=SC2086
  compare -std=c++17 -isystem "$libcxx" $c_dirs -include predefined-c++.h "$@" cxx-input.cc
done
echo "$checked inputs compared, $differ differ"
[ "$differ" -eq 0 ]
