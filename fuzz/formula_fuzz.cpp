// libFuzzer entry over the formula parsers; the body is fuzz/formula_harness.h.
#include "fuzz/formula_harness.h"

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
    if (!formula_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}
