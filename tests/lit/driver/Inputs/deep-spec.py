#!/usr/bin/env python3
"""Writes on standard output a spec file that defines the spec unused_spec
as LEVELS braced constructs, each the body of the one before, around "X":
'%{' ATOM LEVELS times, "X", then '}' LEVELS times.

    deep-spec.py LEVELS ATOM      (ATOM as 'a:', '!a:', 'a|b:', 'a*:', '.c:')
"""
import sys

levels = int(sys.argv[1])
atom = sys.argv[2]
sys.stdout.write("*unused_spec:\n" + ("%{" + atom) * levels + "X" + "}" * levels + "\n")
