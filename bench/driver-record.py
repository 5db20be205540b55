#!/usr/bin/env python3
"""Records what the drivers do for a few hundred varied command lines, so
that two builds can be compared run for run.

    bench/driver-record.py record BUILD_DIR OUT_DIR
    bench/driver-record.py compare OUT_DIR_A OUT_DIR_B

`record` runs every case of the table below with one of the three programs
of BUILD_DIR (src/vorn++, src/vorn, src/vorn-cpp), the fake tools of the
test build (tests/tools/fakes) on -B and as the whole PATH, a TMPDIR of its
own and a fresh working directory.  For each case it writes one file to
OUT_DIR holding the command line, the exit status, standard output,
standard error, what the fake tools logged (their arguments, working
directory, exported variables, the lines of @files, bytes read from
standard input; under -pipe sorted by call, as the stages run at once,
and a run that a stage's SIGPIPE ended made again), the files the run
left in the working directory (with their contents) and in TMPDIR.
Names that change from run to run are replaced: the working directory by
@W, the shared data directory (spec files, response files) by @D, the
build by @B, and each temporary name by @T1, @T2 ... in the order the
record first mentions them, and the random seed of -fcompare-debug by @R.

`compare` lists the cases whose records differ (with a diff of the first
few) and exits 1 when any does.

The cases: hand-written ones for each mechanism (input kinds, -x, -save-
temps, -pipe, -v, the -M family, response files, user spec files with
their own constructs, renames, suffixes, self specs and %<, -fcompare-debug,
failing tools, queries), then random command lines drawn with a fixed seed
from pools of inputs and options, from one input to sixty.
"""
import difflib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------------------
# The shared data: spec files and response files (in @D).

SPEC_FILES = {
    "user.specs": """\
*cpp_options:
+ %{myopt:-DMYOPT} %<Wunused-variable %{Wmy*:-Wmine%*}

*myspec:
%{O*:opt=%*} %{!g:nog} %{.c:dotc;.cc:dotcc;:other} %{,c++:lang=c++}

*compc_options:
+ %(myspec) %{frob*:%<frob*} %{fzap|fzip:-fzapped} %{!fno-thing:%{fthing*:thing%*}}

*asm:
%{v:-asm-verbose} %(asm_cpu_spec) -ownasm %{Wa*} %{I*&D*}

*myempty:


%rename link old_link
*link:
%(old_link) %{myl:-lmine} %{L*&D*} %x{--from-spec} %x{--from-spec}
""",
    "suffix.specs": """\
.zz:
compc %{!c:-nc} %i -o %g.s %{O2:-two;O1:-one;:-none} %{v} %(myspec)
as %g.s -o %w%b.o %{c:%W{o*}}

.yy:
@c

*myspec:
%{D*:-D%*} %{U*} %{!D*:nodefs} %{m*}

*startfile:
+ %{myst:mystart.o%s}
""",
    "self.specs": """\
*self_spec:
%{myself:-DSELF -fselfmade} %{mdrop:%<mdrop}

*compcplus:
%{fselfmade:selfmade}
""",
    "include.specs": """\
%include <@D/user.specs>
%include_noerr <@D/missing.specs>
*endfile:
+ %{myend:myend.o}
""",
    "nested.specs": """\
*deep:
%{a:%{b:%{c:%{d:abcd;:abc};:ab};:a};:none} %{!a:%{!b:%{!c:nonabc}}} %{a*:%{b*:%*}}

*link:
+ %(deep) %{v&L*} %{o*:%.q%{o*}} %{e*}
""",
    "pieces.specs": """\
*asm_options:
+ %{!c:%{S:%W{o*}}} %@{L*} %{v:%:version-compare(>= 4.0 -v -version-ok)} %{fmy*:%<fmy*} \\%literal %" %{mx=*:mx_%*}

*cpp_unique_options:
+ %{myp|mq:-pq} %{!myp:%{!mq:-nopq}}
""",
    "bad.specs": """\
*broken:
%{a:b
""",
    "badbraces.specs": """\
*link:
%{a&b:x}
""",
}

RESPONSE_FILES = {
    "opts.rsp": "-O2 -DRESP=1 -I inc\n-Wall\n",
    "inputs.rsp": "x.c y.c\n-c\n",
    "quoted.rsp": "'-DQ=a b' \"-DR=c d\" -DS=e\\ f\n",
    "nested.rsp": "@@D/opts.rsp -g\n",
    "many.rsp": " ".join("in%d.c" % i for i in range(1, 21)) + "\n",
}

INPUTS = {
    "x.c": "int x;\n", "y.c": "int y;\n", "x.cc": "int x;\n", "x.cpp": "int x;\n",
    "x.C": "int x;\n", "x.cxx": "int x;\n", "x.i": "int x;\n", "x.ii": "int x;\n",
    "x.s": "nop\n", "x.S": "nop\n", "x.sx": "nop\n", "x.o": "obj\n", "x.h": "int h;\n",
    "x.hh": "int h;\n", "x.hpp": "int h;\n", "lib.a": "ar\n", "z.f90": "end\n", "x.zz": "zz\n",
    "x.yy": "yy\n", "x.q": "q\n", "noext": "n\n", "x.ld": "SECTIONS {}\n",
}
for i in range(1, 61):
    INPUTS["in%d.c" % i] = "int v%d;\n" % i

# ---------------------------------------------------------------------------
# The cases: (program, words, environment additions).

HAND = [
    ("vorn++", ["-###", "-c", "x.cc"], {}),
    ("vorn++", ["-c", "x.cc"], {}),
    ("vorn++", ["x.cc"], {}),
    ("vorn", ["x.c"], {}),
    ("vorn", ["-###", "x.c", "y.c", "x.o", "lib.a", "-lm"], {}),
    ("vorn", ["x.c", "y.c", "x.o", "lib.a", "-lm", "-o", "prog"], {}),
    ("vorn-cpp", ["x.c"], {}),
    ("vorn-cpp", ["-###", "x.c", "-o", "x.out"], {}),
    ("vorn-cpp", ["-M", "x.c"], {}),
    ("vorn", ["-E", "x.c", "-o", "x.pre"], {}),
    ("vorn", ["-S", "x.c"], {}),
    ("vorn", ["-S", "x.c", "-o", "out.s"], {}),
    ("vorn", ["-c", "x.s"], {}),
    ("vorn", ["-c", "x.S"], {}),
    ("vorn", ["-c", "x.sx", "-v"], {}),
    ("vorn", ["-c", "x.i"], {}),
    ("vorn++", ["-c", "x.ii"], {}),
    ("vorn++", ["-###", "x.h"], {}),
    ("vorn++", ["x.hh", "x.hpp"], {}),
    ("vorn", ["x.h"], {}),
    ("vorn", ["z.f90"], {}),
    ("vorn", ["noext"], {}),
    ("vorn", ["missing.c"], {}),
    ("vorn", [], {}),
    ("vorn++", ["-c"], {}),
    ("vorn", ["-x", "c", "noext", "-c"], {}),
    ("vorn", ["-x", "c++", "x.c", "-x", "none", "y.c", "-c"], {}),
    ("vorn", ["-x", "assembler-with-cpp", "x.s", "-c"], {}),
    ("vorn", ["-x", "assembler", "x.S", "-c"], {}),
    ("vorn", ["-x", "c-header", "x.h"], {}),
    ("vorn", ["-x", "cpp-output", "x.c", "-S"], {}),
    ("vorn", ["-x", "bogus", "x.c"], {}),
    ("vorn", ["-x"], {}),
    ("vorn++", ["-x", "c++", "-", "-E"], {}),
    ("vorn", ["-save-temps", "x.c"], {}),
    ("vorn", ["-save-temps", "-c", "x.c", "y.c"], {}),
    ("vorn", ["-save-temps=obj", "-c", "x.c", "-o", "sub/x.o"], {}),
    ("vorn", ["-save-temps=cwd", "x.c", "-o", "sub/prog"], {}),
    ("vorn", ["-save-temps", "-pipe", "x.c"], {}),
    ("vorn", ["-pipe", "x.c", "y.c"], {}),
    ("vorn", ["-pipe", "-c", "x.c", "-v"], {}),
    ("vorn", ["-pipe", "-###", "-c", "x.S"], {}),
    ("vorn", ["-v"], {}),
    ("vorn", ["-v", "x.c"], {}),
    ("vorn", ["-###", "-v", "-c", "x.c"], {}),
    ("vorn", ["-M", "x.c", "y.c"], {}),
    ("vorn", ["-MM", "x.c"], {}),
    ("vorn", ["-MD", "-c", "x.c"], {}),
    ("vorn", ["-MMD", "-c", "x.c", "-o", "sub/x.o"], {}),
    ("vorn", ["-MD", "-MF", "deps.d", "-MT", "tgt", "-MQ", "q$t", "-MP", "-c", "x.c"], {}),
    ("vorn", ["-MD", "-E", "x.c", "-o", "x.pre"], {}),
    ("vorn", ["-M", "-MG", "-MF", "out.d", "x.c"], {}),
    ("vorn", ["@@D/opts.rsp", "-c", "x.c"], {}),
    ("vorn", ["@@D/inputs.rsp"], {}),
    ("vorn", ["-###", "@@D/quoted.rsp", "-c", "x.c"], {}),
    ("vorn", ["@@D/nested.rsp", "-c", "x.c", "-Lsub", "-Llib"], {}),
    ("vorn", ["@@D/many.rsp", "-o", "many"], {}),
    ("vorn", ["@@D/missing.rsp", "x.c", "-c"], {}),
    ("vorn", ["@@D/opts.rsp", "-Llib", "-Lsub", "x.c", "y.c"], {}),
    ("vorn", ["-specs=@D/user.specs", "-c", "x.c", "-O2", "-Wall", "-Wunused-variable", "-frob", "-fzap"], {}),
    ("vorn++", ["-specs=@D/user.specs", "x.cc", "-O1", "-O3", "-Wmyfoo", "-myopt", "-Ifoo", "-DA", "-Ibar", "-DB"], {}),
    ("vorn++", ["-###", "-specs=@D/user.specs", "x.cc", "-g", "-fthing-one", "-myl", "-Lsub", "-DZ"], {}),
    ("vorn", ["-specs=@D/user.specs", "-specs=@D/suffix.specs", "x.zz", "-O2", "-DA", "-UB", "-mthumb"], {}),
    ("vorn", ["-specs=@D/suffix.specs", "-c", "x.zz", "x.yy", "-o", "zz.o"], {}),
    ("vorn", ["-specs=@D/suffix.specs", "-###", "x.zz", "-myst", "-O1"], {}),
    ("vorn++", ["-specs=@D/self.specs", "-myself", "-mdrop", "x.cc", "-c"], {}),
    ("vorn++", ["-specs=@D/self.specs", "-###", "-mdrop", "x.cc"], {}),
    ("vorn", ["-specs=@D/include.specs", "-v", "x.c", "-myend", "-myopt"], {}),
    ("vorn", ["-specs=@D/nested.specs", "-###", "x.c", "-a", "-b", "-c"], {}),
    ("vorn", ["-specs=@D/nested.specs", "-###", "x.c", "-a", "-bxyz", "-v", "-Lsub"], {}),
    ("vorn", ["-specs=@D/nested.specs", "x.c", "-b", "-o", "out.q.x", "-efoo"], {}),
    ("vorn", ["-specs=@D/nested.specs", "-specs=@D/user.specs", "x.c", "y.c", "-c"], {}),
    ("vorn", ["-specs=@D/pieces.specs", "-###", "@@D/opts.rsp", "x.c", "-Lsub", "-v", "-fmyx", "-mx=3"], {}),
    ("vorn", ["-specs=@D/pieces.specs", "-c", "x.c", "-S", "-o", "o.s", "-myp"], {}),
    ("vorn", ["-specs=@D/pieces.specs", "x.c", "y.c", "-mq", "-Llib"], {}),
    ("vorn", ["-specs=@D/bad.specs", "x.c"], {}),
    ("vorn", ["-specs=@D/badbraces.specs", "x.c"], {}),
    ("vorn", ["-specs=@D/missing.specs", "x.c"], {}),
    ("vorn", ["-fcompare-debug", "-c", "x.c"], {}),
    ("vorn", ["-fcompare-debug", "-c", "x.c", "y.c", "-g"], {}),
    ("vorn", ["-fcompare-debug=-gtoggle", "-###", "-c", "x.c"], {}),
    ("vorn", ["-fcompare-debug", "-save-temps", "-c", "x.c"], {}),
    ("vorn", ["-fcompare-debug", "-c", "x.c"], {"FAKE_COMPC_SECOND_DUMP": "different"}),
    ("vorn", ["-c", "x.c"], {"VORN_COMPARE_DEBUG": "1"}),
    ("vorn", ["-c", "x.c", "y.c"], {"FAKE_COMPC_EXIT": "1"}),
    ("vorn", ["x.c", "y.c"], {"FAKE_AS_EXIT": "3"}),
    ("vorn", ["x.c", "-pass-exit-codes"], {"FAKE_WRAPLD2_EXIT": "5"}),
    ("vorn", ["x.c", "-o", "prog"], {"FAKE_COMPC_EXIT_WHEN": "-quiet", "FAKE_COMPC_EXIT": "2"}),
    ("vorn", ["-c", "x.c", "-o", "x.o"], {"FAKE_COMPC_SIGNAL": "11"}),
    ("vorn", ["-c", "x.c"], {"FAKE_COMPC_SIGNAL": "15"}),
    ("vorn", ["-c", "x.c", "-freport-bug"], {"FAKE_COMPC_EXIT": "4"}),
    ("vorn", ["-dumpspecs"], {}),
    ("vorn", ["-specs=@D/user.specs", "-dumpspecs"], {}),
    ("vorn", ["-dumpversion"], {}),
    ("vorn", ["-dumpmachine"], {}),
    ("vorn", ["--version"], {}),
    ("vorn", ["--help"], {}),
    ("vorn", ["--help", "-v"], {}),
    ("vorn", ["--target-help"], {}),
    ("vorn", ["-print-search-dirs"], {}),
    ("vorn", ["-print-prog-name=as"], {}),
    ("vorn", ["-print-file-name=libc.a"], {}),
    ("vorn", ["-print-libgcc-file-name"], {}),
    ("vorn", ["-print-multi-lib"], {}),
    ("vorn", ["-print-multi-directory"], {}),
    ("vorn", ["-print-sysroot"], {}),
    ("vorn", ["--completion=-fno-s"], {}),
    ("vorn", ["--completion=-Wno-un"], {}),
    ("vorn", ["-Wl,--gc-sections,-Map=out.map", "-Wa,-mfoo", "-Wp,-DP", "-Xlinker", "-z", "-Xassembler", "-q", "x.c"], {}),
    ("vorn", ["-###", "-Wa,--noexec", "-Xpreprocessor", "-dD", "-c", "x.c"], {}),
    ("vorn", ["-O2", "-O0", "-c", "x.c", "-###"], {}),
    ("vorn", ["-fno-foo", "-ffoo", "-fbar", "-fno-bar", "-c", "x.c", "-###"], {}),
    ("vorn", ["-Wall", "-Wno-all", "-Wextra", "-Wno-unknown-thing", "-c", "x.c", "-###"], {}),
    ("vorn", ["-Wno-unknown-thing", "-c", "x.c"], {}),
    ("vorn", ["-frob", "-Wfoo", "-mbogus", "x.c", "-c"], {}),
    ("vorn", ["-gsplit-dwarf", "-c", "x.c"], {}),
    ("vorn", ["-g", "-g3", "-c", "x.c", "-###"], {}),
    ("vorn", ["-flto", "x.c", "y.c", "-###"], {}),
    ("vorn", ["-flto", "-fno-use-linker-plugin", "x.c", "-###"], {}),
    ("vorn", ["-shared", "-fPIC", "x.c", "-o", "libx.so"], {}),
    ("vorn", ["-static", "x.c", "-###"], {}),
    ("vorn", ["-pie", "-fpie", "x.c", "-###"], {}),
    ("vorn", ["-nostdlib", "-nostartfiles", "x.c", "-###"], {}),
    ("vorn", ["-fsyntax-only", "x.c", "y.c"], {}),
    ("vorn", ["-fsyntax-only", "-###", "x.c"], {}),
    ("vorn", ["-dumpdir", "dd/", "-c", "x.c", "-save-temps"], {}),
    ("vorn", ["-dumpbase", "base", "-S", "x.c", "-save-temps"], {}),
    ("vorn", ["-dumpbase-ext", ".c", "-dumpbase", "q.c", "-S", "x.c"], {}),
    ("vorn", ["-o", "x.c", "-c", "x.c"], {}),
    ("vorn", ["-o"], {}),
    ("vorn", ["-c", "x.c", "-o", "a.o", "y.c"], {}),
    ("vorn", ["-time", "-###", "x.c"], {}),
    ("vorn", ["-wrapper", "as,--x,,-y", "-c", "x.c", "-###"], {}),
    ("vorn", ["-B", "sub/", "-c", "x.c", "-###"], {}),
    ("vorn", ["--sysroot=/sys", "-isysroot", "/isys", "x.c", "-###"], {}),
    ("vorn", ["-mcpu=cortex-a9", "-mfpu=auto", "-march=armv7-a", "-c", "x.c", "-###"], {}),
    ("vorn", ["-mcpu=generic-armv7-a", "-mfloat-abi=hard", "-c", "x.s", "-###"], {}),
    ("vorn", ["-fopenmp", "x.c", "-###"], {}),
    ("vorn", ["-fsanitize=address", "x.c", "-###"], {}),
    ("vorn", ["-fsanitize=address", "-static", "x.c"], {}),
    ("vorn", ["-fprofile-arcs", "-pthread", "x.c", "-###"], {}),
    ("vorn", ["-T", "x.ld", "x.c", "-###"], {}),
    ("vorn", ["-fvtable-verify=std", "x.c"], {}),
    ("vorn", ["-pg", "-fomit-frame-pointer", "-c", "x.c"], {}),
    ("vorn", ["-std=c11", "-ansi", "-pedantic", "-Wpedantic", "-trigraphs", "-c", "x.c", "-###"], {}),
    ("vorn", ["-D", "A", "-DB=2", "-U", "C", "-UD", "-I", "inc", "-iquote", "q", "-isystem", "s", "-c", "x.c", "-###"], {}),
    ("vorn++", ["-static-libstdc++", "-shared-libvorn", "x.cc", "-###"], {}),
    ("vorn++", ["-nostdlib++", "x.cc", "-###"], {}),
    ("vorn++", ["-lm", "x.cc", "-###"], {}),
    ("vorn++", ["x.c", "-###"], {}),
    ("vorn++", ["-fcompare-debug", "-c", "x.cc"], {}),
    ("vorn-cpp", ["-dM", "x.c", "-###"], {}),
    ("vorn-cpp", ["-traditional-cpp", "x.c", "-C", "-P"], {}),
    ("vorn-cpp", ["x.c", "y.c"], {}),
    ("vorn-cpp", ["-", "-###"], {}),
    ("vorn", ["-c", "x.c", "y.c", "x.s", "-o", "dir-missing/x.o"], {}),
    ("vorn", ["-combine", "x.c", "y.c", "-###"], {}),
    ("vorn", ["-fdump-final-insns=fi", "-c", "x.c"], {}),
    ("vorn", ["-Q", "-c", "x.c", "-###"], {}),
    ("vorn", ["-E", "-", "-###"], {}),
    ("vorn", ["-c", "-"], {}),
]


def random_cases(count, seed):
    rng = random.Random(seed)
    input_pool = ["x.c", "y.c", "x.cc", "x.cpp", "x.C", "x.cxx", "x.i", "x.ii", "x.s", "x.S",
                  "x.sx", "x.o", "x.h", "x.hh", "lib.a", "-lm", "-lpthread", "z.f90", "noext",
                  "missing.c", "x.q"]
    option_pool = [
        ["-O2"], ["-O0"], ["-Os"], ["-O"], ["-g"], ["-g0"], ["-ggdb3"], ["-Wall"], ["-Wextra"],
        ["-Werror"], ["-w"], ["-Wno-unused-variable"], ["-Wno-bogus-warning"], ["-Wbogus"],
        ["-fPIC"], ["-fno-PIC"], ["-fno-common"], ["-fcommon"], ["-fbogus"], ["-fno-bogus"],
        ["-mthumb"], ["-marm"], ["-mno-thumb"], ["-mcpu=cortex-a7"], ["-march=armv7-a"],
        ["-mfpu=neon"], ["-mfloat-abi=softfp"], ["-mbig-endian"], ["-mbogus"],
        ["-DFOO"], ["-DBAR=1"], ["-D", "SEP"], ["-UFOO"], ["-U", "SEP"], ["-Iinc"], ["-I", "sub"],
        ["-Lsub"], ["-L", "lib"], ["-v"], ["-pipe"], ["-save-temps"], ["-save-temps=obj"],
        ["-o", "outfile"], ["-std=c99"], ["-std=gnu++17"], ["-pedantic"], ["-ansi"], ["-p"],
        ["-pg"], ["-static"], ["-shared"], ["-pie"], ["-no-pie"], ["-rdynamic"], ["-s"], ["-r"],
        ["-nostdlib"], ["-nodefaultlibs"], ["-nostartfiles"], ["-pthread"], ["-flto"],
        ["-fno-lto"], ["-fsyntax-only"], ["-fcompare-debug"], ["-fstack-protector-strong"],
        ["-fopenmp"], ["-coverage"], ["-MD"], ["-MMD"], ["-MP"], ["-MF", "dep.d"], ["-MT", "t"],
        ["-M"], ["-MM"], ["-H"], ["-C"], ["-P"], ["-dD"], ["-undef"], ["-nostdinc"],
        ["-Wl,-z,relro"], ["-Wa,-g"], ["-Wp,-DWP"], ["-Xlinker", "--x"], ["-x", "c"],
        ["-x", "c++"], ["-x", "none"], ["-x", "assembler"], ["-frob"], ["-fzap"],
        ["-specs=@D/user.specs"], ["-specs=@D/nested.specs"], ["-specs=@D/pieces.specs"],
        ["-specs=@D/suffix.specs"], ["-specs=@D/self.specs"], ["-myopt"], ["-myself"],
        ["-a"], ["-b"], ["-fthing-x"], ["@@D/opts.rsp"], ["@@D/quoted.rsp"], ["-time"],
        ["-dumpdir", "dd-"], ["-dumpbase", "db"], ["-fdiagnostics-color=never"],
        ["-fdiagnostics-plain-output"], ["--param", "max-unroll-times=4"], ["-Q"],
        ["-Wno-error=foo"], ["-Werror=unused"], ["-fdump-tree-all"], ["-da"], ["-T", "x.ld"],
        ["-e", "start"], ["-u", "sym"], ["-z", "now"], ["-Xassembler", "-k"], ["-E"],
    ]
    stop_pool = [[], [], ["-c"], ["-c"], ["-S"], ["-E"]]
    programs = ["vorn++"] * 10 + ["vorn"] * 7 + ["vorn-cpp"] * 3
    cases = []
    for n in range(count):
        program = rng.choice(programs)
        words = []
        dry = rng.random() < 0.45
        if dry:
            words.append("-###")
        words += rng.choice(stop_pool)
        if rng.random() < 0.1:
            inputs = ["in%d.c" % i for i in range(1, rng.randint(10, 60) + 1)]
        else:
            inputs = rng.sample(input_pool, rng.randint(1, 4))
        options = [rng.choice(option_pool) for _ in range(rng.randint(0, 8))]
        items = [[i] for i in inputs] + options
        rng.shuffle(items)
        for item in items:
            words += item
        env = {}
        if not dry and rng.random() < 0.08:
            env[rng.choice(["FAKE_COMPC_EXIT", "FAKE_AS_EXIT", "FAKE_WRAPLD2_EXIT",
                            "FAKE_COMPCPLUS_EXIT"])] = str(rng.randint(1, 3))
        if "-time" in words and not dry:
            words.remove("-time")  # times vary from run to run
        cases.append((program, words, env))
    return cases


def all_cases():
    return HAND + random_cases(320, 33)


# ---------------------------------------------------------------------------
# Recording.

def setup_data(data):
    os.makedirs(data, exist_ok=True)
    for name, text in list(SPEC_FILES.items()) + list(RESPONSE_FILES.items()):
        with open(os.path.join(data, name), "w") as f:
            f.write(text.replace("@D", data))


def setup_work(work):
    os.makedirs(os.path.join(work, "tmp"))
    for d in ("sub", "inc", "lib", "dd"):
        os.makedirs(os.path.join(work, d))
    for name, text in INPUTS.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)


def snapshot(work):
    files = {}
    for root, dirs, names in os.walk(work):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, work)
            if rel == "log":
                continue
            try:
                with open(path, "rb") as f:
                    files[rel] = f.read()
            except OSError as e:
                files[rel] = ("<unreadable %s>" % e.strerror).encode()
    return files


class Normaliser:
    def __init__(self, work, data, build):
        self.subs = [(work, "@W"), (data, "@D"), (os.path.abspath(build), "@B")]
        self.temp = re.compile(re.escape(work) + r"/tmp/cc[A-Za-z0-9]{6}")
        self.names = {}
        # -fcompare-debug's random seed comes from /dev/urandom.
        self.seed = re.compile(r"-frandom-seed=0x[0-9a-f]+")

    def temp_name(self, match):
        text = match.group(0)
        if text not in self.names:
            self.names[text] = "@T%d" % (len(self.names) + 1)
        return self.names[text]

    def __call__(self, text):
        text = self.temp.sub(self.temp_name, text)
        text = self.seed.sub("-frandom-seed=@R", text)
        for path, mark in self.subs:
            text = text.replace(path, mark)
        return text


def run_case(build, fakes, data, root, index, case):
    program, words, env_extra = case
    work = os.path.join(root, "run%d" % index)
    setup_work(work)
    words = [w.replace("@D", data) for w in words]
    env = {"PATH": fakes, "TMPDIR": os.path.join(work, "tmp"), "TERM": "dumb",
           "FAKE_TOOL_LOG": os.path.join(work, "log")}
    env.update(env_extra)
    argv = [os.path.join(build, "src", program), "-B" + fakes + "/"] + words
    stdin = b"int stdin_input;\n"
    proc = subprocess.run(argv, cwd=work, env=env, input=stdin, capture_output=True, timeout=120)
    # Under -pipe the fake assembler may end before the compiler has
    # written all it writes (it does not read its standard input), which
    # then dies of SIGPIPE (status 2) or not, as the two happen to run:
    # such a run is made again, from a fresh directory.
    tries = 1
    while "-pipe" in words and proc.returncode == 2 and tries < 20:
        shutil.rmtree(work)
        setup_work(work)
        proc = subprocess.run(argv, cwd=work, env=env, input=stdin, capture_output=True, timeout=120)
        tries += 1
    before = set(INPUTS) | {"tmp", "sub", "inc", "lib", "dd"}
    files = snapshot(work)
    log = b""
    if os.path.exists(os.path.join(work, "log")):
        with open(os.path.join(work, "log"), "rb") as f:
            log = f.read()
    norm = Normaliser(work, data, build)
    log = log.decode("utf-8", "replace")
    if "-pipe" in words:
        # The stages of a pipeline run at once: their records come in any
        # order.
        blocks = re.split(r"(?m)^(?=\[[^]\n]*\] args:)", log)
        log = "".join(sorted(blocks, key=lambda b: norm.temp.sub("@T", b)))
    out = ["program: " + program,
           "words: " + " ".join(norm(w) for w in words),
           "env: " + " ".join("%s=%s" % kv for kv in sorted(env_extra.items())),
           "status: %d" % proc.returncode,
           "--- stdout", norm(proc.stdout.decode("utf-8", "replace")),
           "--- stderr", norm(proc.stderr.decode("utf-8", "replace")),
           "--- tools", norm(log),
           "--- files"]
    for rel, content in sorted(files.items()):
        if rel in before and content == INPUTS.get(rel, "").encode():
            continue
        text = content.decode("utf-8", "replace")
        out.append("%s: %s" % (norm(rel if not rel.startswith("tmp/") else os.path.join(work, rel)),
                               norm(text)[:400]))
    shutil.rmtree(work)
    return "\n".join(out) + "\n"


USAGE = """usage: driver-record.py record BUILD_DIR OUT_DIR
       driver-record.py compare OUT_DIR_A OUT_DIR_B
"""


def refuse(message):
    """Says what is wrong with the arguments, then how to call; status 2."""
    sys.stderr.write("driver-record.py: %s\n%s" % (message, USAGE))
    return 2


def build_problem(build):
    """What keeps BUILD from being recorded, or None: it must hold the three
    programs and the test build's fake tools."""
    for program in ("vorn++", "vorn", "vorn-cpp"):
        path = os.path.join(build, "src", program)
        if not os.access(path, os.X_OK):
            return "%s is not a build folder: %s is missing" % (build, path)
    fakes = os.path.join(build, "tests", "tools", "fakes")
    if not os.path.isdir(fakes):
        return "%s has no fake tools (%s): build it with the tests" % (build, fakes)
    return None


def recording_problem(folder):
    """What keeps FOLDER from being compared, or None: it must be a
    recording, a folder of case files."""
    if not os.path.isdir(folder):
        return "no recording at %s" % folder
    if not any(name.startswith("case") and name.endswith(".txt") for name in os.listdir(folder)):
        return "%s holds no recorded case" % folder
    return None


def record(build, out_dir):
    problem = build_problem(build)
    if problem:
        return refuse(problem)
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        return refuse("%s exists and is not a folder" % out_dir)
    fakes = os.path.abspath(os.path.join(build, "tests", "tools", "fakes"))
    build = os.path.abspath(build)
    os.makedirs(out_dir, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vorn-record-")
    data = os.path.join(root, "data")
    setup_data(data)
    cases = all_cases()
    for index, case in enumerate(cases):
        text = run_case(build, fakes, data, root, index, case)
        with open(os.path.join(out_dir, "case%03d.txt" % index), "w") as f:
            f.write(text)
    shutil.rmtree(root)
    print("%d cases recorded in %s" % (len(cases), out_dir))
    return 0


def compare(a, b):
    for folder in (a, b):
        problem = recording_problem(folder)
        if problem:
            return refuse(problem)
    names = sorted(set(os.listdir(a)) | set(os.listdir(b)))
    differing = []
    for name in names:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        ta = open(pa).read().splitlines() if os.path.exists(pa) else []
        tb = open(pb).read().splitlines() if os.path.exists(pb) else []
        if ta != tb:
            differing.append(name)
            if len(differing) <= 5:
                sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(ta, tb, pa, pb, lineterm=""))
    print("%d cases compared, %d differ%s" % (len(names), len(differing),
                                              (": " + " ".join(differing)) if differing else ""))
    return 1 if differing else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "record":
        return record(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3])
    sys.stderr.write(USAGE)
    return 2


if __name__ == "__main__":
    sys.exit(main())
