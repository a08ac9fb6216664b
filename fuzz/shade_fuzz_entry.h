#pragma once
// The libFuzzer set-up the scene-text fuzz programs share: memory a text
// cannot have is refused as a real machine refuses it, and the standard
// output, where image and colour-list readers name their faults, goes
// nowhere. Included by exactly one source file of each program.
#include <cstdio>

// A text may ask for any number of vertices: such a reservation is refused
// as memory that cannot be had, the way a real machine refuses it.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=512";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Image and colour-list readers name their faults on the standard streams.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}
