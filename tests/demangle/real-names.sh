#!/bin/sh
# Demangles every mangled name of the project's own build and requires a
# result for each.
#
# usage: real-names.sh LLVM_NM DEMANGLE_FILTER BUILD_DIR PROGRAM...
#
# The names are the symbols ('_Z...') of the given programs, which must
# exist, and of every other program, static library and shared object in
# BUILD_DIR, as llvm-nm lists them; a symbol version ("@GLIBCXX_3.4") is not
# part of the name and is dropped.  Each distinct name goes through the
# demangle filter with the options of a full demangle; any name it refuses
# is listed and fails the test.
#
# One kind of name is outside the mangling grammar the demangler reads:
# clang's mark of a function overload with the enable_if attribute
# ("Ua9enable_ifI...E" after the name), which libc++'s <math.h> puts on
# its isnan, isinf and isfinite overloads and which an unoptimised build
# emits.  Such a name must go through the filter, but may be refused.
set -u

if [ $# -lt 4 ]; then
  echo "usage: real-names.sh LLVM_NM DEMANGLE_FILTER BUILD_DIR PROGRAM..." >&2
  exit 2
fi
nm=$1
filter=$2
build=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/real-names.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
trap 'exit 2' HUP INT TERM

for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "missing program: $program" >&2
    exit 1
  fi
done
if ! "$nm" -j "$@" >"$work/symbols"; then
  echo "$nm could not read the programs" >&2
  exit 1
fi
# Everything else the build made; files that are not objects (scripts,
# data) are passed over.  One llvm-nm reads them all: its start-up is
# most of its time.
find "$build" -type f ! -path '*/CMakeFiles/*' \
  \( -name '*.a' -o -name '*.so' -o -perm -u+x \) >"$work/files"
: >"$work/objects"
while IFS= read -r file; do
  case $(head -c 4 "$file" | od -An -c | tr -d ' \n') in
    177ELF | '!<ar') printf '%s\n' "$file" >>"$work/objects" ;;
  esac
done <"$work/files"
if [ -s "$work/objects" ]; then
  tr '\n' '\0' <"$work/objects" | xargs -0 "$nm" -j >>"$work/symbols" 2>/dev/null
fi

grep '^_Z' "$work/symbols" | sed 's/@.*//' | LC_ALL=C sort -u >"$work/names"
count=$(wc -l <"$work/names")
# A build has thousands of such names; a handful means the listing failed.
if [ "$count" -lt 1000 ]; then
  echo "only $count mangled names found in $build" >&2
  exit 1
fi

"$filter" <"$work/names" >"$work/demangled"
status=$?
lines=$(wc -l <"$work/demangled")
if [ "$lines" -ne "$count" ]; then
  echo "the filter printed $lines lines for $count names" >&2
  exit 1
fi
grep '^FAILED: ' "$work/demangled" | grep -v '^FAILED: _Z[0-9]*[A-Za-z_0-9]*Ua9enable_ifI' \
  >"$work/refused"
failed=$(wc -l <"$work/refused")
extension=$(grep -c '^FAILED: _Z[0-9]*[A-Za-z_0-9]*Ua9enable_ifI' "$work/demangled")
if [ "$failed" -ne 0 ] || { [ "$status" -ne 0 ] && [ "$extension" -eq 0 ]; }; then
  cat "$work/refused" >&2
  echo "$failed of $count names were not demangled (filter status $status)" >&2
  exit 1
fi
echo "$((count - extension)) names demangled; $extension with clang's enable_if mark refused"
