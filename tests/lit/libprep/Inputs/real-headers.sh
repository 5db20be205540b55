#!/bin/sh
# Preprocesses real headers one at a time with the preprocessor client, as
# a compiler would for a file holding only "#include <HEADER>", and fails
# when any run reports an error or ends with a status other than 0.
#
#   real-headers.sh CLIENT LANGUAGE STD CLANG_STD WORKDIR HEADER...
#
# LANGUAGE is c or c++, STD the client's -std= value and CLANG_STD the
# same standard as clang names it.  The platform's predefined macros come from
# clang-14 -dM -E for the same language and standard, less the ones the
# library defines itself: every name the client's own -dM lists, and the
# built-in macros, which -dM does not list.  clang's own headers ask
# __has_feature and __has_extension, which clang answers itself; the file
# gives them as macros answering 0, as clang does for what it is not told
# to enable.  The include directories are clang's: for C++ libc++'s first,
# then clang's resource directory and the C library's.
set -u
client=$1 language=$2 std=$3 clang_std=$4 work=$5
shift 5
mkdir -p "$work" || exit 1
cd "$work" || exit 1

: > empty.h
"$client" -dM -std="$std" empty.h | sed -n 's/^#define \([A-Za-z_0-9]*\).*/\1/p' > own-names
for name in __FILE__ __LINE__ __DATE__ __TIME__ __TIMESTAMP__ __COUNTER__ \
            __INCLUDE_LEVEL__ __BASE_FILE__ __FILE_NAME__ __has_include \
            __has_include_next __has_attribute __has_cpp_attribute \
            __has_c_attribute __has_builtin _Pragma; do
  echo "$name" >> own-names
done
clang-14 -dM -E -x "$language" -std="$clang_std" /dev/null > clang-macros || exit 1
awk 'NR == FNR { own[$1] = 1; next }
     { name = $2; sub(/\(.*/, "", name); if (!(name in own)) print }' \
    own-names clang-macros > platform.h
printf '#define __has_feature(x) 0\n#define __has_extension(x) 0\n' >> platform.h

resource=$(clang-14 -print-resource-dir)/include
dirs="-isystem $resource -isystem /usr/include/x86_64-linux-gnu -isystem /usr/include"
[ "$language" = c++ ] && dirs="-isystem /usr/lib/llvm-14/include/c++/v1 $dirs"

failed=0
count=0
for header in "$@"; do
  echo "#include <$header>" > one.c
  "$client" -std="$std" -include platform.h $dirs one.c > one.i 2> one.err
  status=$?
  count=$((count + 1))
  # The header must have been entered (its line marker is in the text).
  if [ $status -ne 0 ] || grep -q 'error' one.err || ! grep -qF "/$header\" 1" one.i; then
    echo "FAILED: <$header> (status $status)"
    cat one.err
    failed=$((failed + 1))
  fi
done
echo "$count headers, $failed failed"
[ $failed -eq 0 ]
