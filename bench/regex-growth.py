#!/usr/bin/env python3
"""How the cost of regular-expression searches grows with the text, in
this build and in an older one given on the command line.

    bench/regex-growth.py OLD_BUILD_DIR [BUILD_DIR] [RUNS]

The families are loops whose passes may be empty -- a position test or a
back reference inside counted loops inside other loops -- whose searches
walk many ways to the same place, and two patterns one writes with a
position test in a counted loop.  Each family is searched at a few
lengths of text, chosen so that the search takes from microseconds to
about a second in the older build of commit 28804bd.  Then a loop whose
body is long beside its nine-byte core, `(x` + 128 times `c*d*` + `|b*a)*z`,
and the core `(x|b*a)*z` alone, on 3,000 `a` and a `z`: what a pass costs
must not depend on the size of the loop's body.

The searches go through the POSIX interface (extended syntax, four match
entries), which the two builds share: a small program, written out by
this script into a temporary folder, is compiled with clang++ and libc++
against each build's src/libvorn_support.a and the header of this source
tree (the older library ignores what the record has grown since).  Each
search runs in a child of its own, RUNS times (default 3) for each
build, the builds alternating; the child repeats the search until a tenth
of a second of CPU time has passed and reports the CPU time per search,
and the best of the runs counts.  A search that takes more than TIMEOUT
seconds (default 20) of one child is reported as such.  Both builds must
report the same match, or the script fails.

Prints, per family and length: the text's length, the time per search in
each build, and the ratio this/older (below 1: this build is faster).
Needs clang++ with libc++ (libc++-14-dev) and python3.
"""
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = float(os.environ.get("TIMEOUT", "20"))

# (pattern, piece, end, times): the text is the piece repeated, then the end.
FAMILIES = [
    (r"((\B|a){3})*x", "a", "", [8, 14, 20]),
    (r"(((\B|a){2}){2})*x", "a", "", [8, 12, 16]),
    (r"(((\B|a){3}){3})*x", "a", "", [6, 9, 12]),
    (r"((a?){3})*\2", "a", "b", [8, 14, 20]),
    (r"(((a?){3}){3})+\3", "a", "b", [5, 8, 11]),
    (r"(((^|a)*){2,})*", "a", "b", [7, 10, 13]),
    (r"((a*)*(|a)*(a*$)**){3}{2,3}\2", "a", "b", [4, 6, 8]),
    (r"(((((|^){3}){3}){3}){3}){3}cd", "c", "", [1, 100]),
    (r"((^|,)[a-z]*){3}x", "ab,", "", [100, 1000]),
    (r"(\b[a-z]*\b ?){2,}x", "ab ", "", [10, 14, 18]),
]
LONG_BODY = "(x" + "c*d*" * 128 + "|b*a)*z"
CORE = "(x|b*a)*z"

TIMER = r'''
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "support/regex.h"

static double cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  std::string text;
  for (long i = atol(argv[3]); i > 0; --i) text += argv[2];
  text += argv[4];
  regex_pattern compiled{};
  if (regex_posix_compile(&compiled, argv[1], REGEX_POSIX_EXTENDED) != 0) return 3;
  regex_match_entry matches[4];
  long searches = 0;
  double start = cpu(), now = start;
  int result = 1;
  while (searches == 0 || now - start < 0.1) {
    result = regex_posix_execute(&compiled, text.c_str(), 4, matches, 0);
    ++searches;
    now = cpu();
  }
  if (result == 0) printf("%d %d", matches[0].start, matches[0].end);
  else printf("none");
  printf(" %.9f\n", (now - start) / searches);
  regex_posix_free(&compiled);
  return 0;
}
'''


def usage():
    sys.stderr.write("usage: %s OLD_BUILD_DIR [BUILD_DIR] [RUNS]\n" % sys.argv[0])
    sys.exit(2)


def build_timer(work, folder, name, source_dir):
    library = os.path.join(folder, "src", "libvorn_support.a")
    if not os.path.isfile(library):
        sys.stderr.write("%s: %s holds no src/libvorn_support.a\n" % (sys.argv[0], folder))
        usage()
    timer = os.path.join(work, name)
    subprocess.run(["clang++", "-std=c++17", "-O2", "-stdlib=libc++",
                    "-I", os.path.join(source_dir, "src"), os.path.join(work, "timer.cc"),
                    library, "-o", timer], check=True)
    return timer


def time_search(timer, pattern, piece, times, end):
    """The match and the CPU seconds per search, or None past TIMEOUT."""
    try:
        out = subprocess.run([timer, pattern, piece, str(times), end], capture_output=True,
                             text=True, timeout=TIMEOUT, check=True).stdout.split()
    except subprocess.TimeoutExpired:
        return None
    return " ".join(out[:-1]), float(out[-1])


def best_of(runs, timers, pattern, piece, times, end):
    """Per build: (match, best seconds) or None."""
    best = [None] * len(timers)
    for _ in range(runs):
        for i, timer in enumerate(timers):
            if best[i] is not None and best[i][1] is None:
                continue  # it timed out once
            got = time_search(timer, pattern, piece, times, end)
            if got is None:
                best[i] = (None, None)
            elif best[i] is None or got[1] < best[i][1]:
                best[i] = got
    return best


def shown(seconds):
    if seconds is None:
        return "> %.0f s" % TIMEOUT
    if seconds < 1e-6:
        return "%.1f ns" % (seconds * 1e9)
    if seconds < 1e-3:
        return "%.1f us" % (seconds * 1e6)
    if seconds < 1:
        return "%.2f ms" % (seconds * 1e3)
    return "%.2f s" % seconds


def main():
    args = sys.argv[1:]
    if not 1 <= len(args) <= 3:
        usage()
    old = args[0]
    build = args[1] if len(args) > 1 else "build/default"
    runs = args[2] if len(args) > 2 else "3"
    if not runs.isdigit() or int(runs) < 1:
        usage()
    runs = int(runs)
    if not shutil.which("clang++"):
        sys.stderr.write("%s: clang++ is needed\n" % sys.argv[0])
        sys.exit(2)
    source_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    work = tempfile.mkdtemp()
    failed = False
    try:
        with open(os.path.join(work, "timer.cc"), "w") as out:
            out.write(TIMER)
        timers = [build_timer(work, build, "this", source_dir),
                  build_timer(work, old, "older", source_dir)]
        print("%-36s %6s %12s %12s %8s" % ("pattern", "bytes", "this", "older", "ratio"))
        for pattern, piece, end, lengths in FAMILIES:
            for times in lengths:
                this, older = best_of(runs, timers, pattern, piece, times, end)
                ratio = "%.2f" % (this[1] / older[1]) if this[1] and older[1] else "-"
                print("%-36s %6d %12s %12s %8s" % (pattern, len(piece) * times + len(end),
                                                    shown(this[1]), shown(older[1]), ratio))
                if this[0] is not None and older[0] is not None and this[0] != older[0]:
                    print("    the matches differ: %s here, %s there" % (this[0], older[0]))
                    failed = True
        for name, pattern in (("core " + CORE, CORE), ("long body (x c*d* x 128 |b*a)*z", LONG_BODY)):
            this, older = best_of(runs, timers, pattern, "a", 3000, "z")
            print("%-36s %6d %12s %12s %8s   per byte: %s here, %s there"
                  % (name, 3001, shown(this[1]), shown(older[1]),
                     "%.2f" % (this[1] / older[1]) if this[1] and older[1] else "-",
                     shown(this[1] / 3001) if this[1] else "-",
                     shown(older[1] / 3001) if older[1] else "-"))
    finally:
        shutil.rmtree(work)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
