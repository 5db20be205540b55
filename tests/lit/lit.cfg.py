# lit configuration of the end-to-end tests.
#
# Each test runs with a PATH that holds only the test tools, FileCheck and
# the basic shell utilities, so no compiler, assembler or linker of the
# machine can ever be reached by accident.
import os
import lit.formats

config.name = "vorn"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".test"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.vorn_obj_root, "tests", "lit")

shell_dirs = ["/usr/bin", "/bin"]
config.environment["PATH"] = os.pathsep.join(
    [config.vorn_tools_dir, config.llvm_tools_dir] + shell_dirs)
# Nothing the drivers read or export may leak in from the caller.
for var in ["TMPDIR", "TMP", "TEMP", "COLUMNS", "VORN_COLORS", "VORN_URLS", "TERM_URLS",
            "COLORTERM", "VORN_EXEC_PREFIX", "VORN_COMPARE_DEBUG", "VORN_ROOT",
            "ASMTOOLS_ROOT", "VORN_EXTRA_DIAGNOSTIC_OUTPUT", "COMPILER_PATH", "LIBRARY_PATH",
            "LPATH", "MAKEFLAGS", "SOURCE_DATE_EPOCH", "COLLECT_VORN", "COLLECT_VORN_OPTIONS",
            "COLLECT_AS_OPTIONS", "COLLECT_LTO_JOINER", "OFFLOAD_TARGET_NAMES"]:
    config.environment.pop(var, None)
config.environment["TERM"] = "dumb"

config.substitutions.append(("%tools", config.vorn_tools_dir))
# The preprocessor library's test client.
config.substitutions.append(("%client", os.path.join(config.vorn_tools_dir, "prep-client")))
config.substitutions.append(("%fakes", config.vorn_fakes_dir))
# The drivers, where the build puts them ("%vorn" last: it begins the
# other two names).
config.substitutions.append(("%vornxx", os.path.join(config.vorn_program_dir, "vorn++")))
config.substitutions.append(("%vorncpp", os.path.join(config.vorn_program_dir, "vorn-cpp")))
config.substitutions.append(("%vorn", os.path.join(config.vorn_program_dir, "vorn")))
# The build tree and the CMake that made it (for the install step).
config.substitutions.append(("%buildroot", config.vorn_obj_root))
config.substitutions.append(("%cmake", config.cmake_command))

# A feature the build's tools or the machine lack: in CI (where the build
# requires everything) the run stops naming it; elsewhere the tests that
# need it are reported UNSUPPORTED, and this says why.
def lacking(what, tests):
    if config.vorn_require_all:
        lit_config.fatal("%s, which CI requires for %s" % (what, tests))
    lit_config.warning("%s: %s are skipped (UNSUPPORTED)" % (what, tests))

# Real-header input for the preprocessor's smoke tests: clang 14 (for its
# own headers and its predefined macros), libc++ 14 and the C library's
# headers.  The build looked for each; they are looked at again here.
real_header_needs = [("clang-14", config.clang_14), ("libc++'s headers", config.libcxx_headers),
                     ("the C library's headers", config.c_headers)]
real_header_lacks = [name for name, path in real_header_needs
                     if not path or not os.path.exists(path)]
if real_header_lacks:
    lacking(" and ".join(real_header_lacks) + " not found", "the real-header tests")
else:
    config.available_features.add("real-headers")

# A read-only directory stops only a writer that cannot override
# permissions, and root can.  "%honour-permissions" runs a command without
# that power: for root, setpriv drops it from the command's bounding set.
# The feature "permissions-honoured" says that a read-only directory then
# stops a write here.
import stat
import subprocess
import tempfile
honour_permissions = []
if os.geteuid() == 0 and config.setpriv:
    honour_permissions = [config.setpriv, "--bounding-set=-dac_override,-dac_read_search", "--"]
with tempfile.TemporaryDirectory() as probe_dir:
    read_only = os.path.join(probe_dir, "ro")
    os.mkdir(read_only, stat.S_IRUSR | stat.S_IXUSR)
    probe = subprocess.run(honour_permissions + ["/bin/sh", "-c", "> \"$0\"", os.path.join(read_only, "probe")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0 and not os.path.exists(os.path.join(read_only, "probe")):
        config.available_features.add("permissions-honoured")
    else:
        lacking("a read-only directory does not stop a write here%s" %
                ("" if os.geteuid() != 0 or config.setpriv else " (root, and no setpriv)"),
                "the tests of unwritable directories")
    os.chmod(read_only, stat.S_IRWXU)
config.substitutions.append(("%honour-permissions", " ".join(honour_permissions)))
