# The C++ library and runtime the build links with.
#
# clang++ on Debian compiles and links against the platform's C++ library
# unless told otherwise.  With VORN_LIBCXX (on by default; the
# benchmark and fuzzing presets turn it off) every target -- the programs,
# the libraries, GoogleTest and the tests -- is compiled and linked with
# LLVM's C++ library instead: libc++ with libc++abi, whose shared library
# unwinds with LLVM's unwinder (libunwind).  The benchmark and fuzzing
# builds keep the platform's library because their prebuilt peers are built
# on it: Debian's Google Benchmark, the libFuzzer runtime and
# libLLVMDemangle.a.
option(VORN_LIBCXX "Build with LLVM's C++ library (libc++ and libc++abi)" ON)
if(VORN_LIBCXX)
  add_compile_options(-stdlib=libc++)
  add_link_options(-stdlib=libc++)
endif()

# Options of a program linked fully static (the drivers; see
# vorn_program_link).  Such a program carries its runtime: with VORN_LIBCXX
# that is libc++ and libc++abi, LLVM's unwinder (libunwind.a) and
# compiler-rt's builtins in place of the platform's compiler runtime.
# The static C library's printf asks for two 128-bit floating-point
# comparisons (__letf2, __unordtf2) that compiler-rt does not build for
# x86-64; those two helpers are taken from the platform's compiler runtime
# (the archive the compiler names, libgcc.a), named so that nothing else
# of it is linked but the exception helper they call.
set(VORN_STATIC_LINK_OPTIONS -static)
if(VORN_LIBCXX)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -rtlib=libgcc -print-libgcc-file-name
                  OUTPUT_VARIABLE VORN_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${VORN_LIBGCC}")
    message(FATAL_ERROR "libgcc.a not found (${CMAKE_CXX_COMPILER} names '${VORN_LIBGCC}'): "
                        "the static programs take __letf2 and __unordtf2 from it "
                        "(package libgcc-12-dev, which clang depends on)")
  endif()
  list(APPEND VORN_STATIC_LINK_OPTIONS -rtlib=compiler-rt -unwindlib=libunwind
       LINKER:--undefined=__letf2 LINKER:--undefined=__unordtf2 ${VORN_LIBGCC})
endif()

# The driver programs are linked fully static: a driver run that only
# prints its commands costs little more than a process start, and the
# dynamic loader relocating the shared C++ runtime would cost several times
# the driver's own work.  The C library's character-set converter still
# loads its conversion modules (gconv) at run time from the installed C
# library.  Sanitizer builds stay dynamic (the sanitizer runtimes need the
# dynamic loader), ThreadSanitizer's too; VORN_STATIC=OFF builds dynamic programs for a platform
# without static C or C++ libraries.
option(VORN_STATIC "Link the driver programs statically" ON)
function(vorn_program_link target)
  if(VORN_STATIC AND NOT VORN_SANITIZE AND NOT VORN_TSAN)
    target_link_options(${target} PRIVATE ${VORN_STATIC_LINK_OPTIONS})
  endif()
endfunction()
