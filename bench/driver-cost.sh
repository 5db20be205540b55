#!/bin/sh
# What driver runs cost, in instructions counted by callgrind (stable on a
# busy machine, unlike wall-clock time), next to a trivial static program
# and to clang's driver doing the same dry run.
#
#   bench/driver-cost.sh [BUILD_DIR]
#
# Runs, with the fake tools of the test build on -B and as the whole PATH
# (so nothing of the machine is found or run):
#   vorn++ -### -c x.cc                   the dry run of one compilation
#   ... with 300 options (-I, -D, -W)      the cost of options
#   ... with 300 options, the -W ones 100 distinct unknown "-Wno-..."
#   ... with 1, 100 and 1000 inputs        the cost of each extra input
#   vorn++ --version, vorn++ --help
#   clang-14 -### -c x.cc                  for reference
#   a trivial program linked with -static  the cost of a process start
#
# valgrind cannot read the DWARF 5 of the build, so the counts are taken on
# copies without debug sections.  llvm-objcopy-14 refuses a static program
# whose allocated relocation section (.rela.plt, the IRELATIVE relocations
# of the C library) links to the symbol table; that link means nothing in
# an executable, and the copy gets 0 there first.
set -eu

build=${1:-build/default}
driver=$build/src/vorn++
fakes=$build/tests/tools/fakes
if [ ! -x "$driver" ] || [ ! -d "$fakes" ]; then
  echo "usage: $0 [BUILD_DIR]  (build the project first: no $driver or $fakes)" >&2
  exit 2
fi
for tool in valgrind llvm-objcopy-14 clang++ python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$0: $tool is needed" >&2
    exit 2
  fi
done
fakes=$(cd "$fakes" && pwd)
valgrind=$(command -v valgrind)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

# A copy of the program $1 without debug sections, at $2.
strip_copy() {
  cp "$1" "$2.full"
  python3 - "$2.full" <<'EOF'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
section_offset, = struct.unpack_from('<Q', data, 0x28)
entry_size, count = struct.unpack_from('<HH', data, 0x3a)
for i in range(count):
    at = section_offset + i * entry_size
    kind, = struct.unpack_from('<I', data, at + 4)
    flags, = struct.unpack_from('<Q', data, at + 8)
    if kind == 4 and flags & 2:  # SHT_RELA, SHF_ALLOC
        struct.pack_into('<I', data, at + 0x28, 0)
open(path, 'wb').write(data)
EOF
  llvm-objcopy-14 --strip-debug "$2.full" "$2"
  rm "$2.full"
}

strip_copy "$driver" "$work/vorn++"
printf 'int main() { return 0; }\n' > "$work/trivial.cc"
clang++ -O2 -static "$work/trivial.cc" -o "$work/trivial"

cd "$work"
i=0
while [ "$i" -lt 1000 ]; do
  i=$((i + 1))
  echo "int x$i;" > "in$i.cc"
done
cp in1.cc x.cc

# The instructions one run of the command takes (standard output and the
# run's own standard error are dropped).
count() {
  env TMPDIR="$work/tmp" PATH="$fakes" "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null \
    "$@" 2>&1 > /dev/null | sed -n 's/^==[0-9]*== Collected : //p'
}

# The first N inputs.
inputs() {
  n=$1
  i=0
  list=
  while [ "$i" -lt "$n" ]; do
    i=$((i + 1))
    list="$list in$i.cc"
  done
  echo "$list"
}

options=
unknown_options=
i=0
while [ "$i" -lt 100 ]; do
  i=$((i + 1))
  options="$options -I/usr/include/dir$i -DMACRO_$i=$i -Wunused-variable"
  unknown_options="$unknown_options -I/usr/include/dir$i -DMACRO_$i=$i -Wno-unknown-warning-$i"
done

dry="./vorn++ -### -B$fakes/ -c"
trivial=$(count ./trivial)
one=$(count $dry x.cc)
# shellcheck disable=SC2086
many_options=$(count $dry x.cc $options)
# shellcheck disable=SC2086
unknown_warnings=$(count $dry x.cc $unknown_options)
# shellcheck disable=SC2046
inputs1=$(count $dry $(inputs 1))
# shellcheck disable=SC2046
inputs100=$(count $dry $(inputs 100))
# shellcheck disable=SC2046
inputs1000=$(count $dry $(inputs 1000))
version=$(count ./vorn++ --version)
help=$(count ./vorn++ --help)
clang=
if command -v clang-14 > /dev/null; then
  clang=$(count "$(command -v clang-14)" -### -c x.cc)
fi

# A run that only prints its commands must leave no temporary file.
if [ -n "$(ls "$work/tmp")" ]; then
  echo "a dry run left temporary files behind" >&2
  exit 1
fi

row() { printf '%-44s %12s\n' "$1" "$2"; }
row "run" "instructions"
row "trivial static program" "$trivial"
row "vorn++ -### -c x.cc" "$one"
row "vorn++ -### -c x.cc, 300 options" "$many_options"
row "  ... 100 of them unknown -Wno- warnings" "$unknown_warnings"
row "vorn++ -### -c, 1 input" "$inputs1"
row "vorn++ -### -c, 100 inputs" "$inputs100"
row "vorn++ -### -c, 1000 inputs" "$inputs1000"
row "  each extra input (100 inputs)" "$(((inputs100 - inputs1) / 99))"
row "  each extra input (1000 inputs)" "$(((inputs1000 - inputs1) / 999))"
row "vorn++ --version" "$version"
row "vorn++ --help" "$help"
if [ -n "$clang" ]; then
  row "clang-14 -### -c x.cc" "$clang"
fi
