/*
 * libFuzzer entry that runs each input through the 3D Studio writer fuzz body.
 */
#include "fuzz/threeds_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return threeds_fuzz::fuzz_one(data, size);
}
