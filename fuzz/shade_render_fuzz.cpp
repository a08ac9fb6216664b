// libFuzzer entry over the renderer fed by scene texts; the body is fuzz/shade_render_harness.h.
#include "fuzz/shade_render_harness.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!shade_render_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}
