# Compiler flags shared by every target of the project.
#
# The project is built with clang++ only (the presets name it, and clang
# for the C that GoogleTest's build enables); the checks below refuse any
# other compiler so that a configure without the presets cannot silently
# fall back to the machine's default c++ or cc.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "vorn is built with clang++; configure with a preset "
                      "(cmake --preset default) or -DCMAKE_CXX_COMPILER=clang++")
endif()
if(VORN_BUILD_TESTS AND NOT CMAKE_C_COMPILER MATCHES "clang")
  message(FATAL_ERROR "GoogleTest's build compiles C as well, with clang only; configure "
                      "with a preset or -DCMAKE_C_COMPILER=clang")
endif()

set(VORN_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
                  -Wimplicit-fallthrough -Wformat=2 -Wmissing-prototypes)
if(VORN_WERROR)
  list(APPEND VORN_WARNINGS -Werror)
endif()

if(VORN_FUZZ)
  set(VORN_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VORN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer does not combine with AddressSanitizer; its build tests
# only the stack-trace library's threaded use (see tests/CMakeLists.txt).
if(VORN_TSAN)
  if(VORN_SANITIZE)
    message(FATAL_ERROR "VORN_TSAN and VORN_SANITIZE (or VORN_FUZZ) exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The system's own code runs without exceptions; tests and tools keep the
# defaults so that GoogleTest works unchanged.
function(vorn_system_target target)
  target_compile_options(${target} PRIVATE ${VORN_WARNINGS} -fno-exceptions)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

function(vorn_test_target target)
  target_compile_options(${target} PRIVATE ${VORN_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src
                                               ${PROJECT_SOURCE_DIR}/tests)
endfunction()
