#!/bin/sh
# The invariant macros refuse a check without its reason when it is
# compiled.  invariant-reasons.cc must compile cleanly as it stands, and
# each of its FAULT_ cases must fail with the error that names the fault.
#
# usage: invariant-reasons.sh COMPILER SOURCE-DIR
set -u
compiler=$1
source_dir=$2
fixture=$source_dir/tests/diagnostics/invariant-reasons.cc

compile() {
  "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Werror \
    -I"$source_dir/src" "$@" "$fixture" 2>&1
}

if ! out=$(compile); then
  printf 'the fixture without a fault does not compile:\n%s\n' "$out"
  exit 1
fi

status=0
# expect_refusal CASE ERROR: compiling with CASE fails, reporting ERROR.
expect_refusal() {
  if out=$(compile -D"$1"); then
    echo "$1: compiled"
    status=1
  elif ! printf '%s\n' "$out" | grep -qF -- "$2"; then
    printf '%s: refused without "%s":\n%s\n' "$1" "$2" "$out"
    status=1
  fi
}

missing='too few arguments provided to function-like macro invocation'
empty='an invariant states why it holds: give a non-empty reason'
not_literal="expected ')'"
expect_refusal FAULT_ASSERT_WITHOUT_REASON "$missing"
expect_refusal FAULT_ASSERT_REASON_IN_CONDITION "$missing"
expect_refusal FAULT_ASSERT_EMPTY_REASON "$empty"
expect_refusal FAULT_ASSERT_REASON_NOT_LITERAL "$not_literal"
expect_refusal FAULT_UNREACHABLE_WITHOUT_REASON "$empty"
expect_refusal FAULT_UNREACHABLE_REASON_NOT_LITERAL "$not_literal"
expect_refusal FAULT_UNREACHABLE_AT_WITHOUT_REASON "$missing"
expect_refusal FAULT_UNREACHABLE_AT_EMPTY_REASON "$empty"
expect_refusal FAULT_UNREACHABLE_AT_REASON_NOT_LITERAL "$not_literal"
exit $status
