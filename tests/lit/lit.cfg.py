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

# Real-header input for the preprocessor's smoke tests: clang 14 (for its
# own headers and its predefined macros) and libc++ 14.
import shutil
if shutil.which("clang-14") and os.path.isdir("/usr/lib/llvm-14/include/c++/v1") and \
        os.path.isfile("/usr/include/stdio.h"):
    config.available_features.add("real-headers")
