// libFuzzer entry over the texture list reader; the body is fuzz/texture_list_harness.h.
#include "fuzz/texture_list_harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad lists are answered with a message each.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!texture_list_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}
