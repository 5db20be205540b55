#!/bin/sh
# Checks that the build's programs and libraries hold no code of the
# platform's C++ library: no symbol of theirs, defined or referred to, may
# be one that the platform's library defines and LLVM's do not.
#
# usage: no-platform-cxx-symbols.sh LLVM_NM PLATFORM_LIBRARY BUILD_DIR
#            LLVM_LIBRARY... -- PROGRAM...
#
# PLATFORM_LIBRARY is the platform's shared C++ library (libstdc++.so.6);
# the names it defines are those of its dynamic symbol table.  The
# LLVM_LIBRARYs are libc++, libc++abi and libunwind, shared and static:
# the names they define too are the ones both libraries share by the C++
# ABI (operator new, the type_info classes, std::exception...), which say
# nothing about where the code came from.  The PROGRAMs must exist; every
# other program, shared object and static library under BUILD_DIR (outside
# CMake's own files) is checked as well.
set -u

usage() {
  echo "usage: no-platform-cxx-symbols.sh LLVM_NM PLATFORM_LIBRARY BUILD_DIR LLVM_LIBRARY... -- PROGRAM..." >&2
  exit 2
}
[ $# -ge 6 ] || usage
nm=$1
platform=$2
build=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/platform-cxx.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
trap 'exit 2' HUP INT TERM

# A symbol version ("@GLIBCXX_3.4") is not part of the name.
names() {
  sed 's/@.*//' | LC_ALL=C sort -u
}

: >"$work/llvm"
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  "$nm" -j --defined-only "$1" >>"$work/llvm" 2>/dev/null || {
    echo "$nm could not read $1" >&2
    exit 1
  }
  shift
done
[ $# -ge 2 ] || usage
shift
names <"$work/llvm" >"$work/llvm-names"
"$nm" -j -D --defined-only "$platform" | names >"$work/platform-names" || exit 1
LC_ALL=C comm -23 "$work/platform-names" "$work/llvm-names" >"$work/platform-only"
# The platform's library defines thousands of names LLVM's do not; a
# handful means a listing failed.
if [ "$(wc -l <"$work/platform-only")" -lt 1000 ]; then
  echo "only $(wc -l <"$work/platform-only") names of $platform are its own" >&2
  exit 1
fi

for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "missing program: $program" >&2
    exit 1
  fi
  printf '%s\n' "$program"
done >"$work/objects"
find "$build" -type f ! -path '*/CMakeFiles/*' \
  \( -name '*.a' -o -name '*.so' -o -perm -u+x \) >"$work/files"
while IFS= read -r file; do
  case $(head -c 4 "$file" | od -An -c | tr -d ' \n') in
    177ELF | '!<ar') printf '%s\n' "$file" >>"$work/objects" ;;
  esac
done <"$work/files"

found=0
checked=0
while IFS= read -r object; do
  checked=$((checked + 1))
  "$nm" -j "$object" 2>/dev/null | names >"$work/names"
  LC_ALL=C comm -12 "$work/names" "$work/platform-only" >"$work/hits"
  if [ -s "$work/hits" ]; then
    found=1
    echo "$object: $(wc -l <"$work/hits") symbols of $platform, among them:" >&2
    head -5 "$work/hits" | sed 's/^/  /' >&2
  fi
done <"$work/objects"
[ "$found" -eq 0 ] || exit 1
echo "$checked programs and libraries hold no symbol of $platform"
