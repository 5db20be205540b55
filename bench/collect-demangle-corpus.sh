#!/bin/sh
# Collects the demangler's corpus of real mangled names: every symbol
# starting with "_Z" that llvm-nm-14 lists in the executables of a built
# tree (the programs and the test binaries), and in the objects of the
# sample programs in bench/demangle-corpus/, compiled here with
# clang++ -stdlib=libc++ -std=c++17 -O0 (so that the standard library's
# templates stay out of line).  The names are sorted (C locale), made
# unique and written one a line to bench/demangle-corpus/names.txt.
#
# With --short-names it collects the benchmark's set of short names
# instead: every symbol starting with "_Z" of at most 40 characters in
# libc++'s and libc++abi's static libraries (libc++-14-dev), sorted and
# made unique, into bench/demangle-corpus/short-names/names.txt.
#
# Usage: bench/collect-demangle-corpus.sh [BUILD_DIR]   (default build/default)
#        bench/collect-demangle-corpus.sh --short-names
# After collecting the corpus, remake the recorded outputs with
#   build/default/tests/tools/demangle-filter --record \
#     < bench/demangle-corpus/names.txt > bench/demangle-corpus/expected.txt
# and check every change in them by hand before committing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/bench/demangle-corpus
if [ "${1:-}" = --short-names ]; then
  if [ $# -gt 1 ]; then
    echo "usage: $0 --short-names" >&2
    exit 2
  fi
  lib=/usr/lib/llvm-14/lib
  work_short=$(mktemp)
  llvm-nm-14 -j "$lib/libc++.a" "$lib/libc++abi.a" 2>/dev/null |
    grep '^_Z' | awk 'length($0) <= 40' | LC_ALL=C sort -u > "$work_short"
  if [ ! -s "$work_short" ]; then
    echo "$0: no names in $lib/libc++.a and $lib/libc++abi.a" >&2
    rm -f "$work_short"
    exit 1
  fi
  mv "$work_short" "$corpus/short-names/names.txt"
  wc -l < "$corpus/short-names/names.txt"
  exit 0
fi
build=${1:-$root/build/default}
if [ $# -gt 1 ] || [ ! -x "$build/src/vorn++" ]; then
  echo "usage: $0 [BUILD_DIR]  (a build folder: no $build/src/vorn++)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for source in "$corpus"/*.cc; do
  clang++ -stdlib=libc++ -std=c++17 -O0 -c "$source" -o "$work/$(basename "$source" .cc).o"
done

{
  find "$build" -type f -perm -u+x ! -name '*.sh' ! -name '*.py' -print | while read -r file; do
    # Only ELF files: the build tree also holds executable scripts.
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ]; then
      llvm-nm-14 -j "$file" 2>/dev/null || true
    fi
  done
  llvm-nm-14 -j "$work"/*.o
} | grep '^_Z[^@ ]*$' | LC_ALL=C sort -u > "$work/names.txt"
mv "$work/names.txt" "$corpus/names.txt"
wc -l < "$corpus/names.txt"
