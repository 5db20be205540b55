// The entry points libFuzzer calls in a target: every target defines the
// first, and a target that sets up once defines the second.  The build
// includes this header ahead of each target's source (vorn_fuzz_target),
// so that each definition has the declaration it must match.
#ifndef VORN_FUZZ_FUZZ_ENTRY_H
#define VORN_FUZZ_FUZZ_ENTRY_H

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

#endif
