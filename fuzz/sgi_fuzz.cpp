/*
 * libFuzzer entry passing each input to the shared SGI image reader body.
 */
#include "fuzz/sgi_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return sgi_fuzz_one(data, size);
}
