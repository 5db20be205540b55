#!/bin/sh
# Collects the demangler's corpus of real mangled names: every symbol
# starting with "_Z" that llvm-nm-14 lists in the executables of a built
# tree (the programs and the test binaries), and in the objects of the
# sample programs in bench/demangle-corpus/, compiled here with
# clang++ -stdlib=libc++ -std=c++17 -O0 (so that the standard library's
# templates stay out of line).  The names are sorted (C locale), made
# unique and written one a line to bench/demangle-corpus/names.txt.
#
# Usage: bench/collect-demangle-corpus.sh [BUILD_DIR]   (default build/default)
# After collecting, remake the recorded outputs with
#   build/default/tests/tools/demangle-filter --record \
#     < bench/demangle-corpus/names.txt > bench/demangle-corpus/expected.txt
# and check every change in them by hand before committing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
if [ $# -gt 1 ] || [ ! -x "$build/src/vorn++" ]; then
  echo "usage: $0 [BUILD_DIR]  (a build folder: no $build/src/vorn++)" >&2
  exit 2
fi
corpus=$root/bench/demangle-corpus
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
