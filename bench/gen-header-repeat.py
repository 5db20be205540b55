#!/usr/bin/env python3
"""Writes a main file that preprocesses a set of headers many times over,
for the preprocessor throughput benchmark (bench/prep-throughput.sh).

    gen-header-repeat.py BODY REPEATS < HEADER-PATHS > main.cc

BODY is the name of a file without an include guard that includes the
headers.  HEADER-PATHS lists, one a line, every header that BODY reaches
(as a preprocessor's -H output lists them, leading dots and blanks
allowed).  Include guards would make every inclusion after the first do
nothing, so the main file includes BODY REPEATS times and, between two
inclusions, #undefs the include guard of every listed header: each pass
reads and preprocesses all the headers again, taking the same branches.

A header's guard is found as the first two directives of the file: an
"#ifndef NAME" directly followed by "#define NAME".  Headers without such a
guard (or with #pragma once) are listed on standard error and left alone.
"""
import re
import sys

DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(\w*)")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def guard_of(path):
    try:
        with open(path, encoding="latin-1") as f:
            text = strip_comments(f.read())
    except OSError:
        return None
    directives = []
    for line in text.splitlines():
        m = DIRECTIVE.match(line)
        if m:
            directives.append((m.group(1), m.group(2)))
            if len(directives) == 2:
                break
    if len(directives) == 2 and directives[0][0] == "ifndef" and \
            directives[1] == ("define", directives[0][1]):
        return directives[0][1]
    return None


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.stderr.write("usage: gen-header-repeat.py BODY REPEATS < HEADER-PATHS\n")
        return 2
    body, repeats = sys.argv[1], int(sys.argv[2])
    guards = []
    for line in sys.stdin:
        path = line.strip().lstrip(".").strip()
        if not path:
            continue
        guard = guard_of(path)
        if guard:
            if guard not in guards:
                guards.append(guard)
        else:
            sys.stderr.write("no include guard: %s\n" % path)
    undefs = "".join("#undef %s\n" % g for g in guards)
    out = []
    for i in range(repeats):
        if i:
            out.append(undefs)
        out.append('#include "%s"\n' % body)
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
