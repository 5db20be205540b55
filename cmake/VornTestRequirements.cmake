# What the tests need besides the build itself: programs, headers and
# libraries, each looked for once here and handed to the tests that use it.
#
# In CI -- the environment variable CI set and not empty when CMake
# configures; .ci/run sets it for ./check -- each is required: a missing
# one stops the configuration, naming it, its package and what needs it.
# Elsewhere a missing one is reported here as a warning, and the tests that
# need it are skipped, each saying what it lacks.
if(NOT "$ENV{CI}" STREQUAL "")
  set(VORN_TESTS_REQUIRE_ALL ON)
else()
  set(VORN_TESTS_REQUIRE_ALL OFF)
endif()

function(vorn_test_requirement_missing what package purpose)
  if(VORN_TESTS_REQUIRE_ALL)
    message(FATAL_ERROR "${what} not found (package ${package}), which CI requires for "
                        "${purpose}")
  endif()
  message(WARNING "${what} not found (package ${package}): ${purpose} will be skipped")
endfunction()

# Sets VAR to the path of program NAME on PATH, or to "" when there is
# none.  It is looked for again at every configuration, so that a tool
# removed since the last one is noticed.
function(vorn_test_program var name package purpose)
  find_program(path ${name} NO_CACHE)
  if(NOT path)
    vorn_test_requirement_missing(${name} ${package} "${purpose}")
    set(path "")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# Sets VAR to PATH when that file exists, or to "" when it does not.
function(vorn_test_file var path package purpose)
  if(NOT EXISTS ${path})
    vorn_test_requirement_missing(${path} ${package} "${purpose}")
    set(path "")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

vorn_test_program(VORN_LLVM_OBJCOPY llvm-objcopy-14 llvm-14
                  "the stack-trace tests of separate and compressed debugging information")
vorn_test_program(VORN_XZ xz xz-utils
                  "the stack-trace tests of xz-compressed debugging information")
vorn_test_program(VORN_CLANG_14 clang-14 clang "the lit tests that preprocess real headers")
vorn_test_file(VORN_LIBCXX_HEADERS /usr/lib/llvm-14/include/c++/v1/vector libc++-14-dev
               "the lit tests that preprocess real headers")
vorn_test_file(VORN_C_HEADERS /usr/include/stdio.h libc6-dev
               "the lit tests that preprocess real headers")
# A read-only directory stops root only without the power to override
# permissions, which setpriv drops for the command it runs.
execute_process(COMMAND id -u OUTPUT_VARIABLE VORN_USER_ID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(VORN_USER_ID STREQUAL "0")
  vorn_test_program(VORN_SETPRIV setpriv util-linux
                    "the lit test of an unwritable output directory, run as root")
else()
  set(VORN_SETPRIV "")
endif()
