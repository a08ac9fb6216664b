// libFuzzer entry over the colour-list reader; the body is fuzz/colorlist_harness.h.
#include "fuzz/colorlist_harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Point blocks report their faults on the standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!colorlist_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}
