#!/usr/bin/env python3
"""What misspelt options cost the driver, next to clang-14's driver given
the same command line.

    bench/misspelt-options.py [BUILD_DIR] [RUNS] [OLD_BUILD_DIR]

The command line is `-### -c x.c` followed by 300 misspelt options: option
names of the option table (src/opt-data/options.def) that take no
argument, each with one letter dropped, added or swapped with its
neighbour (`-fscehdule-insns2`), drawn with a fixed seed.  A misspelling
that the driver does not report as an unrecognized option (it is another
option's spelling, or a joined option takes it) is drawn again.  Every
reported option gets the closest known spelling searched for, which is
what this measures.

BUILD_DIR's src/vorn (default build/default) and clang-14 run the command
line alternately, RUNS times each (default 10), with the fake tools of the
test build on -B and as the whole PATH; the time is the CPU time (user and
system) of each run, read from the kernel's account of the child.  Prints
each tool's best and median time, the median per misspelt option and the
ratio of the medians (above 1: vorn costs more), and how many of the
options the driver suggested a spelling for.  With OLD_BUILD_DIR, the
driver's messages there must be byte for byte those of BUILD_DIR (a faster
search must suggest exactly what the old one did), and the script fails
otherwise.
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

COUNT = 300
SEED = 54


def usage():
    sys.stderr.write("usage: %s [BUILD_DIR] [RUNS] [OLD_BUILD_DIR]\n" % sys.argv[0])
    sys.exit(2)


def table_options(source):
    """The texts of the option table's rows that take no argument."""
    options = []
    text = None
    classes = []
    with open(source) as table:
        for line in table:
            if line.startswith("-"):
                if text is not None:
                    options.append((text, classes))
                text = line.strip()
                classes = []
            elif line.startswith("  class"):
                classes = line.split()[1:]
    if text is not None:
        options.append((text, classes))
    return [text for text, classes in options
            if "joined" not in classes and "separate" not in classes
            and re.fullmatch(r"-[fWm][a-z0-9-]{4,}", text)]


def misspell(text, rng):
    """TEXT with one letter dropped, added or swapped with the next, past
    its first two characters (the "-f", "-W" or "-m" stays)."""
    at = rng.randrange(2, len(text) - 1)
    how = rng.choice(("drop", "add", "swap"))
    if how == "drop":
        return text[:at] + text[at + 1:]
    if how == "add":
        return text[:at] + rng.choice("abcdefghijklmnopqrstuvwxyz") + text[at:]
    return text[:at] + text[at + 1] + text[at] + text[at + 2:]


def cpu_run(argv, env, cwd):
    """Runs ARGV; its CPU time in seconds and its standard error."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=err)
        _, _, usage_of = os.wait4(child.pid, 0)
        child.returncode = 0
        err.seek(0)
        return usage_of.ru_utime + usage_of.ru_stime, err.read().decode("utf-8", "replace")


def reported(stderr):
    return set(re.findall(r"unrecognized command-line option '([^']*)'", stderr))


def main():
    args = sys.argv[1:]
    if len(args) > 3:
        usage()
    build = args[0] if args else "build/default"
    runs = args[1] if len(args) > 1 else "10"
    old = args[2] if len(args) > 2 else None
    if not runs.isdigit() or int(runs) < 1:
        usage()
    runs = int(runs)
    for folder in [build] + ([old] if old else []):
        if not os.access(os.path.join(folder, "src/vorn"), os.X_OK) or \
                not os.path.isdir(os.path.join(folder, "tests/tools/fakes")):
            sys.stderr.write("%s: %s holds no src/vorn or tests/tools/fakes\n" % (sys.argv[0], folder))
            usage()
    clang = shutil.which("clang-14")
    if not clang:
        sys.stderr.write("%s: clang-14 is needed\n" % sys.argv[0])
        sys.exit(2)
    here = os.path.dirname(os.path.abspath(__file__))
    names = table_options(os.path.join(here, "..", "src", "opt-data", "options.def"))
    known = set(names)

    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "x.c"), "w") as source:
            source.write("int x;\n")

        def driver_line(folder, options):
            fakes = os.path.abspath(os.path.join(folder, "tests/tools/fakes"))
            argv = [os.path.abspath(os.path.join(folder, "src/vorn")), "-B", fakes + "/",
                    "-###", "-c", "x.c"] + options
            env = {"PATH": fakes, "LC_ALL": "C", "TMPDIR": work}
            return argv, env

        # Draw the misspellings; keep those the driver reports.
        rng = random.Random(SEED)
        chosen = []
        while len(chosen) < COUNT:
            batch = []
            while len(batch) < COUNT - len(chosen):
                wrong = misspell(rng.choice(names), rng)
                if wrong not in known and wrong not in chosen and wrong not in batch:
                    batch.append(wrong)
            argv, env = driver_line(build, batch)
            _, stderr = cpu_run(argv, env, work)
            seen = reported(stderr)
            chosen += [wrong for wrong in batch if wrong in seen]

        vorn_argv, vorn_env = driver_line(build, chosen)
        clang_argv = [clang, "-###", "-c", "x.c"] + chosen
        clang_env = {"PATH": os.path.dirname(clang), "LC_ALL": "C", "TMPDIR": work}
        vorn_times, clang_times = [], []
        messages = None
        for _ in range(runs):
            seconds, messages = cpu_run(vorn_argv, vorn_env, work)
            vorn_times.append(seconds)
            seconds, _ = cpu_run(clang_argv, clang_env, work)
            clang_times.append(seconds)

        suggested = len(re.findall(r"did you mean '", messages))
        print("%d misspelt options, e.g. %s" % (len(chosen), " ".join(chosen[:4])))
        for name, times in (("vorn", vorn_times), ("clang-14", clang_times)):
            print("%-8s CPU best %.3f s, median %.3f s, %.3f ms per option (median), %d runs"
                  % (name, min(times), statistics.median(times),
                     1000 * statistics.median(times) / len(chosen), runs))
        print("ratio vorn/clang-14 of the medians: %.2f"
              % (statistics.median(vorn_times) / statistics.median(clang_times)))
        print("vorn suggested a spelling for %d of %d" % (suggested, len(chosen)))
        if old:
            old_argv, old_env = driver_line(old, chosen)
            _, old_messages = cpu_run(old_argv, old_env, work)
            def without_dirs(text):
                return text.replace(os.path.abspath(old), "@B").replace(os.path.abspath(build), "@B")
            if without_dirs(old_messages) != without_dirs(messages):
                print("the messages differ from %s's" % old)
                sys.exit(1)
            print("messages identical to %s's" % old)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
