#!/usr/bin/env python3
"""Writes on standard output a spec file that defines the spec unused_spec
as LEVELS nested texts around "X": braced constructs, each the body of the
one before ('%{' ATOM LEVELS times, "X", then '}' LEVELS times), or, for an
ATOM that does not end in ':', spec-function calls, each in the arguments
of the one before (ATOM LEVELS times, "X", then ')' LEVELS times).

    deep-spec.py LEVELS ATOM   (ATOM as 'a:', '!a:', 'a|b:', 'a*:', '.c:',
                                '%:gt(1 0):' or '%:if-exists-else(/n ')
"""
import sys

levels = int(sys.argv[1])
atom = sys.argv[2]
if not atom.endswith(":"):
    nest = atom * levels + "X" + ")" * levels
else:
    nest = ("%{" + atom) * levels + "X" + "}" * levels
sys.stdout.write("*unused_spec:\n" + nest + "\n")
