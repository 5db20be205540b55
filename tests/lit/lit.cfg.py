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
for var in ["TMPDIR", "TMP", "TEMP", "COLUMNS", "VORN_COLORS", "VORN_URLS"]:
    config.environment.pop(var, None)

config.substitutions.append(("%tools", config.vorn_tools_dir))
