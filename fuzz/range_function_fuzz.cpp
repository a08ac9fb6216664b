// libFuzzer entry over the range editor's function texts; the body is
// fuzz/range_function_harness.h.
#include "fuzz/range_function_harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Evaluating guarded built-ins out of their domain prints warnings.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!range_function_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}
