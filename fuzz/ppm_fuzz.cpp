/*
 * libFuzzer entry loading input as a PPM, whole and row by row, from an in-memory file.
 */
#include "fuzz/ppm_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ppm_fuzz_one(data, size);
}
